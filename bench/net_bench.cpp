// Cost of the network pieces against bare baselines, on 127.0.0.1 (the fake
// server of the tests, on its own thread):
//   1. blocking GETs through HttpClient on a worker thread against a bare
//      QTcpSocket doing the same requests (small and 1 MB bodies);
//   2. many queued GETs through RequestQueue: total time and the longest gap
//      the main thread's event loop saw while they ran;
//   3. parsing a catalogue-sized reply and selecting its items through
//      XmlDocument against bare libxml2 calls.
// Figures vary with the machine's load: run it a few times.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdio>

#include "FakeHttpServer.h"
#include "platform/HttpClient.h"
#include "platform/RequestQueue.h"
#include "platform/XmlDocument.h"

using namespace Qt::StringLiterals;

namespace {
double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// One request per connection, as the fake server closes after each reply.
qint64 bareGet(quint16 port, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return -1;
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: bench\r\n\r\n");
    QByteArray all;
    while (socket.waitForReadyRead(5000))
        all += socket.readAll();
    all += socket.readAll();
    return all.size();
}

template <typename Fn> double onWorker(Fn fn)
{
    double ms = 0;
    std::unique_ptr<QThread> t(QThread::create([&] {
        QElapsedTimer timer;
        timer.start();
        fn();
        ms = msSince(timer);
    }));
    t->start();
    t->wait();
    return ms;
}

QByteArray catalogueReply(int items)
{
    QByteArray xml = "<?xml version=\"1.0\"?><ItemSearchResponse xmlns=\"http://webservices.amazon.com/"
                     "AWSECommerceService/2011-08-01\"><Items><TotalResults>10</TotalResults>";
    for (int i = 0; i < items; ++i)
        xml += "<Item><ASIN>B00000" + QByteArray::number(i) + "</ASIN><DetailPageURL>https://example.org/dp/"
               + QByteArray::number(i)
               + "</DetailPageURL><MediumImage><URL>https://example.org/m.jpg</URL><Height Units=\"pixels\">160"
                 "</Height></MediumImage><ImageSets><ImageSet><MediumImage><URL>https://example.org/other.jpg</URL>"
                 "</MediumImage></ImageSet></ImageSets><ItemAttributes><Artist>Artist</Artist><Binding>Audio CD"
                 "</Binding><Title>Album title</Title><Publisher>Label</Publisher></ItemAttributes></Item>";
    return xml + "</Items></ItemSearchResponse>";
}
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FakeHttpServer server;
    server.route(u"/small"_s, FakeResponse::ok(QByteArray(1024, 's')));
    server.route(u"/large"_s, FakeResponse::ok(QByteArray(1024 * 1024, 'l')));
    HttpOptions big;
    big.maxBytes = 4 * 1024 * 1024;

    std::printf("1. blocking GET on a worker thread (fake server on 127.0.0.1)\n");
    struct Case {
        const char *name;
        QByteArray path;
        int count;
    };
    for (const Case &c : {Case{"1 KB body", "/small", 2000}, Case{"1 MB body", "/large", 100}}) {
        int failures = 0;
        const double client = onWorker([&] {
            for (int i = 0; i < c.count; ++i)
                failures += !HttpClient::get(server.url(QString::fromLatin1(c.path)), big).ok();
        });
        const double bare = onWorker([&] {
            for (int i = 0; i < c.count; ++i)
                failures += bareGet(server.port(), c.path) <= 0;
        });
        std::printf("   %-10s x%-5d HttpClient %8.3f ms/request   bare socket %8.3f ms/request   ratio %.2f%s\n",
                    c.name, c.count, client / c.count, bare / c.count, client / bare, failures ? "   (FAILURES)" : "");
    }

    std::printf("2. RequestQueue: 2000 queued GETs of 1 KB, callbacks on the main thread\n");
    {
        RequestQueue queue;
        QTemporaryDir cache;
        queue.setCacheDirectory(cache.path());
        RequestOptions o;
        o.useCache = false;
        int done = 0, failures = 0;
        qint64 longestGapNs = 0;
        QElapsedTimer gap;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &app, [&] {
            longestGapNs = qMax(longestGapNs, gap.nsecsElapsed());
            gap.restart();
        });
        QElapsedTimer timer;
        timer.start();
        gap.start();
        tick.start();
        for (int i = 0; i < 2000; ++i)
            queue.get(
                server.url(u"/small?%1"_s.arg(i)), &app,
                [&](const HttpResult &r) {
                    ++done;
                    failures += !r.ok();
                },
                o);
        const double queued = msSince(timer);
        longestGapNs = 0;  // from here on: the replies alone
        gap.restart();
        while (done < 2000 && timer.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        tick.stop();
        std::printf("   queueing %.1f ms, all answered after %.1f ms (%.3f ms/request), longest main-thread gap "
                    "while answering %.1f ms%s\n",
                    queued, msSince(timer), msSince(timer) / 2000, double(longestGapNs) / 1e6,
                    failures ? "   (FAILURES)" : "");
    }

    std::printf("3. XML: parse a 10-item catalogue reply and read each item's cover (x2000)\n");
    {
        const QByteArray xml = catalogueReply(10);
        const QString itemsPath = XmlDocument::anyNamespace(u"//ItemSearchResponse/Items/Item"_s);
        int found = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 2000; ++i) {
            const XmlDocument doc = XmlDocument::parse(xml, XmlDocument::Mode::Recover);
            for (const XmlNode &item : doc.select(itemsPath))
                found += !item.lastChild(u"MediumImage"_s).lastChild(u"URL"_s).text().isEmpty();
        }
        const double ours = msSince(timer);
        const QByteArray expr = itemsPath.toUtf8();
        int bareFound = 0;
        timer.restart();
        for (int i = 0; i < 2000; ++i) {
            xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr,
                                          XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR);
            xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
            xmlXPathObjectPtr obj = xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(expr.constData()), ctx);
            for (int k = 0; obj && obj->nodesetval && k < obj->nodesetval->nodeNr; ++k) {
                xmlNodePtr cover = nullptr;
                for (xmlNodePtr c = obj->nodesetval->nodeTab[k]->children; c; c = c->next)
                    if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "MediumImage"))
                        cover = c;
                for (xmlNodePtr c = cover ? cover->children : nullptr; c; c = c->next)
                    if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "URL")) {
                        xmlChar *t = xmlNodeGetContent(c);
                        bareFound += t && *t;
                        xmlFree(t);
                    }
            }
            xmlXPathFreeObject(obj);
            xmlXPathFreeContext(ctx);
            xmlFreeDoc(doc);
        }
        const double bare = msSince(timer);
        std::printf("   XmlDocument %.3f ms/reply   bare libxml2 %.3f ms/reply   ratio %.2f   (%d / %d covers)\n",
                    ours / 2000, bare / 2000, ours / bare, found, bareFound);
    }
    return 0;
}
