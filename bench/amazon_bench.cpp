// Cost of reading catalogue replies on the main thread, where the search
// sheet gets them:
//   1. AmazonReplyParser on a full page of results (10 products with track
//      lists and image sets) against the bare XmlDocument parse and item
//      selection it builds on, with and without its per-field log lines;
//   2. the largest reply the request queue lets through (8 MB): parser alone,
//      and the sheet's whole reply handling (parse, list, first row, details);
//   3. signing one request (canonical query, HMAC-SHA256, address).
// The log goes to /dev/null while measuring. Figures vary with the machine's
// load: run it a few times.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTableView>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "online/AmazonReplyParser.h"
#include "online/AmazonUtils.h"
#include "online/KQAmazonSearchWndCtl.h"
#include "platform/KQLog.h"
#include "platform/XmlDocument.h"

using namespace Qt::StringLiterals;

namespace {
double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

QByteArray product(int i)
{
    QByteArray tracks;
    for (int t = 1; t <= 12; ++t)
        tracks += "<Track Number=\"" + QByteArray::number(t) + "\">Track title number " + QByteArray::number(t) + "</Track>";
    return "<Item><ASIN>B0000" + QByteArray::number(i) + "</ASIN><DetailPageURL>https://www.example.org/dp/B0000"
           + QByteArray::number(i)
           + "%3FSubscriptionId%3Dxxxxxxxxxxxxxxxxxxxx%26tag%3Dvelmora-20</DetailPageURL>"
             "<SmallImage><URL>https://images.example.org/I/a._SL75_.jpg</URL><Height Units=\"pixels\">75</Height></SmallImage>"
             "<MediumImage><URL>https://images.example.org/I/a._SL160_.jpg</URL><Height Units=\"pixels\">160</Height></MediumImage>"
             "<LargeImage><URL>https://images.example.org/I/a.jpg</URL><Height Units=\"pixels\">500</Height></LargeImage>"
             "<ImageSets><ImageSet Category=\"primary\"><SwatchImage><URL>https://images.example.org/I/a._SL30_.jpg</URL>"
             "</SwatchImage><MediumImage><URL>https://images.example.org/I/a._SL160_.jpg</URL></MediumImage></ImageSet></ImageSets>"
             "<ItemAttributes><Artist>Some Artist</Artist><Binding>Audio CD</Binding><EAN>0724384960650</EAN>"
             "<Format>Import</Format><Label>A Label</Label><Manufacturer>A Label</Manufacturer><NumberOfDiscs>1</NumberOfDiscs>"
             "<ProductGroup>Music</ProductGroup><ProductTypeName>ABIS_MUSIC</ProductTypeName><Publisher>A Label</Publisher>"
             "<ReleaseDate>2004-06-08</ReleaseDate><Studio>A Label</Studio><Title>An Album Title</Title></ItemAttributes>"
             "<Tracks><Disc Number=\"1\">" + tracks + "</Disc></Tracks></Item>";
}

// `count` products, or as many as fill `targetBytes`.
QByteArray reply(int count, qint64 targetBytes, int *items)
{
    QByteArray xml = "<?xml version=\"1.0\"?><ItemSearchResponse xmlns=\"http://webservices.amazon.com/"
                     "AWSECommerceService/2011-08-01\"><Items><TotalResults>10</TotalResults>";
    int n = 0;
    while (count > 0 ? n < count : xml.size() < targetBytes - 4096)
        xml += product(n++);
    *items = n;
    return xml + "</Items></ItemSearchResponse>";
}

// Runs fn with stderr (the log) sent to /dev/null.
template <typename Fn> double quietly(Fn fn)
{
    std::fflush(stderr);
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    QElapsedTimer t;
    t.start();
    fn();
    const double ms = msSince(t);
    std::fflush(stderr);
    dup2(saved, 2);
    close(null);
    close(saved);
    return ms;
}
}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto logLine = [](const QString &line) { KQLog(line); };

    int pageItems = 0;
    const QByteArray page = reply(10, 0, &pageItems);
    const int rounds = 200;
    std::printf("1. a page of %d products (%lld bytes), mean of %d\n", pageItems, qint64(page.size()), rounds);
    const QString itemsPath = XmlDocument::anyNamespace(u"//ItemSearchResponse/Items/Item"_s);
    qsizetype sink = 0;
    const double bare = quietly([&] {
        for (int i = 0; i < rounds; ++i)
            sink += XmlDocument::parse(page, XmlDocument::Mode::Recover).select(itemsPath).size();
    });
    const double parsed = quietly([&] {
        for (int i = 0; i < rounds; ++i)
            sink += AmazonReplyParser::parse(page).items.size();
    });
    const double logged = quietly([&] {
        for (int i = 0; i < rounds; ++i)
            sink += AmazonReplyParser::parse(page, logLine).items.size();
    });
    std::printf("   XmlDocument parse + select %7.3f ms   parser %7.3f ms (ratio %.2f)   parser with log %7.3f ms (ratio %.2f)\n",
                bare / rounds, parsed / rounds, parsed / bare, logged / rounds, logged / bare);

    int bigItems = 0;
    const QByteArray big = reply(0, 8 * 1024 * 1024, &bigItems);
    std::printf("2. the largest reply let through: %lld bytes, %d products\n", qint64(big.size()), bigItems);
    const double bigBare = quietly([&] { sink += XmlDocument::parse(big, XmlDocument::Mode::Recover).select(itemsPath).size(); });
    const double bigParsed = quietly([&] { sink += AmazonReplyParser::parse(big).items.size(); });
    const double bigLogged = quietly([&] { sink += AmazonReplyParser::parse(big, logLine).items.size(); });
    KQAmazonSearchWndCtl ctl;
    ctl.window()->resize(920, 600);
    ctl.window()->show();
    QCoreApplication::processEvents();
    const double sheet = quietly([&] {
        ctl.requestDidFinishLoad(big);
        QCoreApplication::processEvents();
    });
    std::printf("   XmlDocument parse + select %8.1f ms   parser %8.1f ms (ratio %.2f)   parser with log %8.1f ms\n"
                "   the sheet's reply handling (parse, log, list, first row, details, one paint) %8.1f ms, %d rows\n",
                bigBare, bigParsed, bigParsed / bigBare, bigLogged, sheet, int(ctl.aryItems().size()));

    const int signs = 20000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < signs; ++i) {
        const QString q = AmazonUtils::canonicalQuery({u"AKIAIOSFODNN7EXAMPLE"_s, u"velmora-20"_s, u"Owls 'n' Cats"_s,
                                                       u"Some Album"_s, AmazonUtils::utcTimestamp()});
        const QString s = AmazonUtils::hmacStringForString(AmazonUtils::stringToSign(u"webservices.amazon.com"_s, q),
                                                           u"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"_s);
        sink += AmazonUtils::signedRequest(QUrl(u"https://webservices.amazon.com"_s), q, s).toString().size();
    }
    std::printf("3. signing a request %.4f ms each (%d)\n", msSince(t) / signs, signs);
    std::printf("(checksum %lld)\n", qint64(sink));
    return 0;
}
