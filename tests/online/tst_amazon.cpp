// The catalogue search: the signing rules against published vectors, the
// reply parser on synthetic and real replies, and the search sheet driven
// through its own slots against a fake endpoint on 127.0.0.1 that checks
// every request's signature the way the service does (a bad one gets the
// service's SignatureDoesNotMatch reply). The whole way through the real hub
// ends with a save read back by ffprobe. With VELMORA_RENDER_DIR set, the
// sheet is saved as PNG there in both languages.
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>
#include <atomic>
#include <memory>

#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "app/MainWndController.h"
#include "editing/KQConfirmExportWndCtl.h"
#include "editing/EditorRules.h"
#include "editing/KQEditorViewController.h"
#include "editing/SaveKeys.h"
#include "library/KQLibraryViewController.h"
#include "library/KQMainWndHub.h"
#include "online/AmazonItem.h"
#include "online/AmazonReplyParser.h"
#include "online/AmazonUtils.h"
#include "online/KQAmazonSearchWndCtl.h"
#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/HttpClient.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/RequestQueue.h"
#include "platform/Secrets.h"
#include "platform/Services.h"
#include "platform/UrlImageView.h"

using namespace Qt::StringLiterals;

namespace {

// The credentials of the tests (same shapes as real ones).
const QByteArray kKeyId = "AKIAIOSFODNN7EXAMPLE";
const QByteArray kSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
const QByteArray kTag = "velmora-20";

class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value) : mName(name), mOld(qgetenv(name))
    {
        mHad = qEnvironmentVariableIsSet(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (mHad)
            qputenv(mName.constData(), mOld);
        else
            qunsetenv(mName.constData());
    }

private:
    QByteArray mName;
    QByteArray mOld;
    bool mHad = false;
};

QByteArray serviceReply(const QString &name)
{
    const QString dir = TestSupport::sharedDir();
    if (dir.isEmpty())
        return {};
    QFile f(dir + u"/fixtures/services/"_s + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// --- replies of the service's form ---------------------------------------------

struct Product {
    QString asin = u"B000W7Y1AQ"_s;
    QString title;
    QStringList artists;
    QString publisher, format, binding, label, manufacturer, discs, studio, group, typeName, date;
    QString cover;  // the direct MediumImage's last URL
    QString page = u"https://www.example.com/dp/B000W7Y1AQ"_s;
};

QString element(const char *name, const QString &text)
{
    return text.isNull() ? QString() : u"<%1>%2</%1>"_s.arg(QLatin1String(name), text.toHtmlEscaped());
}

QByteArray itemSearchReply(const QList<Product> &products,
                           const QString &ns = u"http://webservices.amazon.com/AWSECommerceService/2011-08-01"_s)
{
    QString items;
    for (const Product &p : products) {
        QString attributes;
        for (const QString &a : p.artists)
            attributes += element("Artist", a);
        attributes += element("Binding", p.binding) + element("Format", p.format) + element("Label", p.label)
                      + element("Manufacturer", p.manufacturer) + element("NumberOfDiscs", p.discs)
                      + element("ProductGroup", p.group) + element("ProductTypeName", p.typeName)
                      + element("Publisher", p.publisher) + element("ReleaseDate", p.date)
                      + element("Studio", p.studio) + element("Title", p.title) + u"<Creator Role=\"Performer\">X</Creator>"_s;
        QString images;
        if (!p.cover.isNull())
            images = u"<SmallImage><URL>http://img.invalid/small.jpg</URL></SmallImage>"
                     u"<MediumImage><URL>http://img.invalid/not-the-last.jpg</URL>%1"
                     u"<Height Units=\"pixels\">160</Height></MediumImage>"
                     u"<LargeImage><URL>http://img.invalid/large.jpg</URL></LargeImage>"_s.arg(element("URL", p.cover));
        items += u"<Item>"_s + element("ASIN", p.asin) + element("DetailPageURL", p.page) + images
                 + u"<ImageSets><ImageSet Category=\"primary\"><MediumImage><URL>http://img.invalid/imageset.jpg</URL>"
                   u"</MediumImage></ImageSet></ImageSets>"_s
                 + u"<ItemAttributes>"_s + attributes + u"</ItemAttributes>"_s
                 + u"<Tracks><Disc Number=\"1\"><Track Number=\"1\">A track, not a title</Track></Disc></Tracks>"
                   u"<BrowseNodes><BrowseNode><Name>Rock</Name></BrowseNode></BrowseNodes></Item>"_s;
    }
    return (u"<?xml version=\"1.0\" ?><ItemSearchResponse xmlns=\"%1\"><OperationRequest><RequestId>1</RequestId>"
            u"</OperationRequest><Items><Request><IsValid>True</IsValid></Request><TotalResults>%2</TotalResults>%3"
            u"</Items></ItemSearchResponse>"_s.arg(ns).arg(products.size()).arg(items))
        .toUtf8();
}

QByteArray errorReply(const QString &code, const QString &message)
{
    return (u"<?xml version=\"1.0\"?>\n<ItemSearchErrorResponse xmlns=\"http://ecs.amazonaws.com/doc/2011-08-01/\">"
            u"<Error><Code>%1</Code><Message>%2</Message></Error><RequestId>r</RequestId></ItemSearchErrorResponse>"_s
                .arg(code, message))
        .toUtf8();
}

Product greenEp()
{
    Product p;
    p.title = u"Green Ep"_s;
    p.artists = {u"Album Leaf"_s, u"The Album Leaf"_s};
    p.publisher = u"Northside Records"_s;
    p.format = u"Audio CD"_s;
    p.binding = u"Audio CD"_s;
    p.label = u"Northside"_s;
    p.discs = u"2"_s;
    p.studio = u"Northside Studio"_s;
    p.group = u"Music"_s;
    p.typeName = u"ABIS_MUSIC"_s;
    p.date = u"2007-10-02"_s;
    return p;
}

QByteArray jpegBytes(QColor colour)
{
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// --- the fake endpoint -------------------------------------------------------------

// Answers /onca/xml like the service: the signature is recomputed from the
// arguments as received (decoded, escaped again, sorted) and the Host header,
// with the test's secret. Replies come from `reply`, by the request's arguments.
class FakeCatalogue {
public:
    using Reply = std::function<FakeResponse(const QUrlQuery &)>;

    FakeCatalogue()
    {
        server.route(u"/onca/xml"_s, [this](const FakeRequest &r) { return answer(r); });
    }
    void setReply(Reply reply)
    {
        QMutexLocker lock(&mMutex);
        mReply = std::move(reply);
    }
    void setReply(const QByteArray &body) { setReply([body](const QUrlQuery &) { return FakeResponse::ok(body, "text/xml"); }); }
    int signatureFailures() const { return mFailures.load(); }

    FakeHttpServer server;

private:
    FakeResponse answer(const FakeRequest &r)
    {
        QByteArrayList canonical;
        QByteArray signature;
        QByteArray keyId;
        for (const QByteArray &part : r.rawQuery.split('&')) {
            const qsizetype eq = part.indexOf('=');
            if (eq <= 0)
                return FakeResponse::withStatus(400, errorReply(u"MissingParameters"_s, u"bad argument"_s));
            const QByteArray name = QByteArray::fromPercentEncoding(part.left(eq));
            const QByteArray value = QByteArray::fromPercentEncoding(part.mid(eq + 1));
            if (name == "Signature") {
                signature = value;
                continue;
            }
            if (name == "AWSAccessKeyId")
                keyId = value;
            canonical << QUrl::toPercentEncoding(QString::fromUtf8(name)) + '='
                             + QUrl::toPercentEncoding(QString::fromUtf8(value));
        }
        std::sort(canonical.begin(), canonical.end());
        const QByteArray toSign = "GET\n" + r.header("Host").toLower() + '\n' + r.path.toUtf8() + '\n' + canonical.join('&');
        const QByteArray expected = QMessageAuthenticationCode::hash(toSign, kSecret, QCryptographicHash::Sha256).toBase64();
        if (signature != expected) {
            ++mFailures;
            QByteArray body = serviceReply(u"amazon-error-signaturedoesnotmatch.xml"_s);
            body = body.isEmpty() ? errorReply(u"SignatureDoesNotMatch"_s, u"The request signature we calculated does not match"_s)
                                  : body.replace("ItemLookupErrorResponse", "ItemSearchErrorResponse");
            return FakeResponse::withStatus(403, body).withHeader("Content-Type", "text/xml");
        }
        if (keyId != kKeyId)
            return FakeResponse::withStatus(403, errorReply(u"InvalidClientTokenId"_s, u"unknown key"_s));
        QMutexLocker lock(&mMutex);
        return mReply ? mReply(r.query) : FakeResponse::ok(itemSearchReply({}), "text/xml");
    }

    QMutex mMutex;
    Reply mReply;
    std::atomic<int> mFailures{0};
};

// A hub that notes what the sheet asks of it.
class FakeHub : public KQMainWndHub {
public:
    void serializeEditPanelToItem() override { events << u"serialize"_s; }
    void flushEditPanelWithItem(const OrvaAudioFilePtr &f) override
    {
        events << u"flush:"_s + (f ? f->fileName() : u"-"_s);
    }
    void amazonPrevDown() override { events << u"prev"_s; }
    void amazonNextDown() override { events << u"next"_s; }
    QStringList events;
};

QString problemColour(QLabel *label) { return label->palette().color(QPalette::WindowText).name(); }

}  // namespace

class TestAmazon : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPreferences> mPrefs;
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<FakeCatalogue> mFake;
    std::unique_ptr<FakeKeychain> mKeychain;
    std::unique_ptr<ScopedEnv> mEnvKey, mEnvSecret, mEnvTag;
    FakeHub mHub;
    QMutex mLogMutex;
    QStringList mLog;
    int mCopies = 0;
    int mCoverSerial = 0;

    std::unique_ptr<KQAmazonSearchWndCtl> makeCtl()
    {
        auto ctl = std::make_unique<KQAmazonSearchWndCtl>();
        ctl->setMainCtl(&mHub);
        ctl->window();
        return ctl;
    }

    // Points every region (or only `keys`) at `server`.
    static void pointRegionsAt(const FakeHttpServer &server, const QStringList &keys = KQAmazonSearchWndCtl::regionServiceKeys())
    {
        for (const QString &key : keys)
            Preferences::shared().setValue(key, server.baseUrl());
    }

    OrvaAudioFilePtr audioFile(const QString &artist, const QString &album, const QString &title = u"Song"_s,
                               const QString &disc = {})
    {
        const QString path = TestSupport::copyFixture(u"sample.mp3"_s, mDir->path(), u"file%1.mp3"_s.arg(mCopies++));
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path);
        if (!f)
            return nullptr;
        f->setArtist(artist);
        f->setAlbum(album);
        f->setTitle(title);
        f->setDiscNumber(disc);
        f->setStatus(OrvaAudioFile::StatusSaved);
        return f;
    }

    // A cover address on the fake that no earlier test has cached.
    QString coverUrl(const QString &route = u"/images/cover.jpg"_s)
    {
        return mFake->server.baseUrl() + route + u"?n="_s + QString::number(++mCoverSerial);
    }

    static bool searchEnded(KQAmazonSearchWndCtl *ctl) { return RequestQueue::shared().pendingCount(ctl) == 0; }

    QStringList logLines()
    {
        QMutexLocker lock(&mLogMutex);
        return mLog;
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(TestSupport::fixture(u"sample.mp3"_s)))
            QSKIP("fixtures were not generated");
        HttpClient::setDefaultLimitsForTesting({1500, 4000, 512 * 1024});
        KQLogging::setSink([this](const QString &line) {
            QMutexLocker lock(&mLogMutex);
            mLog << line;
        });
    }
    void cleanupTestCase()
    {
        KQLogging::setSink(nullptr);
        HttpClient::setDefaultLimitsForTesting({});
    }

    void init()
    {
        L10n::install(u"en"_s);
        mPrefs = std::make_unique<TempPreferences>();
        mDir = std::make_unique<QTemporaryDir>();
        mFake = std::make_unique<FakeCatalogue>();
        mKeychain = std::make_unique<FakeKeychain>(false);
        mEnvKey = std::make_unique<ScopedEnv>("VELMORA_CATALOGUE_ACCESS_KEY_ID", kKeyId);
        mEnvSecret = std::make_unique<ScopedEnv>("VELMORA_CATALOGUE_SECRET_KEY", kSecret);
        mEnvTag = std::make_unique<ScopedEnv>("VELMORA_CATALOGUE_ASSOCIATE_TAG", kTag);
        pointRegionsAt(mFake->server);
        mFake->server.route(u"/images/cover.jpg"_s, FakeResponse::ok(jpegBytes(Qt::darkCyan), "image/jpeg"));
        mHub.events.clear();
        QMutexLocker lock(&mLogMutex);
        mLog.clear();
    }
    void cleanup()
    {
        mEnvKey.reset();
        mEnvSecret.reset();
        mEnvTag.reset();
        mKeychain.reset();
        mFake.reset();
        mDir.reset();
        mPrefs.reset();
    }

    // --- signing ------------------------------------------------------------------------

    // HMAC-SHA256 in Base64: RFC 4231 test case 2, and the service guide's
    // published examples (secret "1234567890").
    void signatureVectors_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("signature");
        QTest::newRow("RFC 4231 case 2")
            << u"Jefe"_s << u"what do ya want for nothing?"_s
            << QString::fromLatin1(
                   QByteArray::fromHex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843").toBase64());
        QTest::newRow("guide ItemLookup")
            << u"1234567890"_s
            << u"GET\nwebservices.amazon.com\n/onca/xml\nAWSAccessKeyId=00000000000000000000&ItemId=0679722769&"
               "Operation=ItemLookup&ResponseGroup=ItemAttributes%2COffers%2CImages%2CReviews&Service=AWSECommerceService&"
               "Timestamp=2009-01-01T12%3A00%3A00Z&Version=2009-01-06"_s
            << u"Nace+U3Az4OhN7tISqgs1vdLBHBEijWcBeCqL5xN9xg="_s;
        QTest::newRow("guide ItemSearch")
            << u"1234567890"_s
            << u"GET\necs.amazonaws.co.uk\n/onca/xml\nAWSAccessKeyId=00000000000000000000&Actor=Johnny%20Depp&"
               "AssociateTag=mytag-20&Operation=ItemSearch&ResponseGroup=ItemAttributes%2COffers%2CImages%2CReviews%2C"
               "Variations&SearchIndex=DVD&Service=AWSECommerceService&Sort=salesrank&Timestamp=2009-01-01T12%3A00%3A00Z&"
               "Version=2009-01-01"_s
            << u"TuM6E5L9u/uNqOX09ET03BXVmHLVFfJIna5cxXuHxiU="_s;
    }
    void signatureVectors()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, signature);
        QCOMPARE(AmazonUtils::hmacStringForString(text, key), signature);
        QCOMPARE(signature.size(), 44);
        // The one-argument form signs with the secret key in force.
        ScopedEnv env("VELMORA_CATALOGUE_SECRET_KEY", key.toUtf8());
        QCOMPARE(AmazonUtils::hmacStringForString(text), signature);
        // A computed signature never reaches the log.
        QCOMPARE(KQLogging::redact(u"sig "_s + signature), u"sig ***"_s);
    }

    // The whole request of the search's own shape, from its inputs to the
    // address sent (vectors computed for this argument set, secret 1234567890).
    void requestShape_data()
    {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("request");
        QTest::newRow("plain")
            << u"The Album Leaf"_s << u"Green Ep"_s
            << u"http://webservices.amazon.com/onca/xml?AWSAccessKeyId=00000000000000000000&Artist=The%20Album%20Leaf&"
               "AssociateTag=mytag-20&Condition=All&Operation=ItemSearch&ResponseGroup=Images%2CItemAttributes%2CTracks&"
               "SearchIndex=Music&Service=AWSECommerceService&Timestamp=2012-05-01T13%3A45%3A00Z&Title=Green%20Ep&"
               "Version=2011-08-01&Signature=JG0GAeiqVza3zCYxCjjORMgnwlNdwR%2FMHM0MwvcERYk%3D"_s;
        QTest::newRow("non-ASCII and brackets")
            << u"Sigur R\u00f3s"_s << u"( )"_s
            << u"http://webservices.amazon.com/onca/xml?AWSAccessKeyId=00000000000000000000&Artist=Sigur%20R%C3%B3s&"
               "AssociateTag=mytag-20&Condition=All&Operation=ItemSearch&ResponseGroup=Images%2CItemAttributes%2CTracks&"
               "SearchIndex=Music&Service=AWSECommerceService&Timestamp=2012-05-01T13%3A45%3A00Z&Title=%28%20%29&"
               "Version=2011-08-01&Signature=a6EtaPUSCDgCtmqmsYtxzmig2km3%2FgOQ4my08CXr0TM%3D"_s;
    }
    void requestShape()
    {
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(QString, request);
        AmazonUtils::SearchArguments a{u"00000000000000000000"_s, u"mytag-20"_s, artist, title,
                                       AmazonUtils::utcTimestamp(QDateTime(QDate(2012, 5, 1), QTime(13, 45), QTimeZone::utc()))};
        const QUrl endpoint(u"http://webservices.amazon.com"_s);
        const QString query = AmazonUtils::canonicalQuery(a);
        const QString toSign = AmazonUtils::stringToSign(AmazonUtils::signingHost(endpoint), query);
        QVERIFY(toSign.startsWith(u"GET\nwebservices.amazon.com\n/onca/xml\nAWSAccessKeyId="_s));
        const QUrl url = AmazonUtils::signedRequest(endpoint, query, AmazonUtils::hmacStringForString(toSign, u"1234567890"_s));
        QCOMPARE(url.toString(QUrl::FullyEncoded), request);
        // The log form hides the key id, the tag and the signature.
        const QString logged = AmazonUtils::redactedRequestString(url);
        QVERIFY2(logged.contains(u"AWSAccessKeyId=***&"_s) && logged.contains(u"AssociateTag=***&"_s)
                     && logged.endsWith(u"&Signature=***"_s),
                 qPrintable(logged));
        QVERIFY(logged.contains(u"Artist="_s + AmazonUtils::escapeArgument(artist)));
    }

    // Escaping and order of the canonical query: empty fields still go,
    // nothing a user types can add or change an argument.
    void canonicalQuery_data()
    {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no album") << u"Nightowls"_s << QString() << QStringList{u"Artist=Nightowls"_s, u"Title="_s};
        QTest::newRow("quotes") << u"Owls 'n' Cats"_s << u"x"_s << QStringList{u"Artist=Owls%20%27n%27%20Cats"_s, u"Title=x"_s};
        QTest::newRow("delimiters") << u"AC/DC & Co+1=2"_s << u"a;b?c#d"_s
                                    << QStringList{u"Artist=AC%2FDC%20%26%20Co%2B1%3D2"_s, u"Title=a%3Bb%3Fc%23d"_s};
        QTest::newRow("unreserved kept") << u"A-Z_a.z~09"_s << u"\u4e2d"_s
                                         << QStringList{u"Artist=A-Z_a.z~09"_s, u"Title=%E4%B8%AD"_s};
        QTest::newRow("both empty") << QString() << QString() << QStringList{u"Artist="_s, u"Title="_s};
    }
    void canonicalQuery()
    {
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(QStringList, expected);
        const QString query = AmazonUtils::canonicalQuery({u"KEYID"_s, u"tag-20"_s, artist, title, u"2012-05-01T13:45:00Z"_s});
        const QStringList parts = query.split(u'&');
        QStringList names;
        for (const QString &p : parts)
            names << p.section(u'=', 0, 0);
        QCOMPARE(names, (QStringList{u"AWSAccessKeyId"_s, u"Artist"_s, u"AssociateTag"_s, u"Condition"_s, u"Operation"_s,
                                     u"ResponseGroup"_s, u"SearchIndex"_s, u"Service"_s, u"Timestamp"_s, u"Title"_s,
                                     u"Version"_s}));
        for (const QString &e : expected)
            QVERIFY2(parts.contains(e), qPrintable(query));
        QVERIFY(parts.contains(u"ResponseGroup=Images%2CItemAttributes%2CTracks"_s));
        QVERIFY(parts.contains(u"Timestamp=2012-05-01T13%3A45%3A00Z"_s));
    }

    // UTC, Gregorian, ASCII digits, whatever the zone of the time given and
    // the locale of the user.
    void timestamp()
    {
        const QDateTime beijing(QDate(2012, 5, 1), QTime(21, 45, 0), QTimeZone(8 * 3600));
        QCOMPARE(AmazonUtils::utcTimestamp(beijing), u"2012-05-01T13:45:00Z"_s);
        const QLocale saved;
        for (const char *locale : {"ar_EG", "th_TH", "fa_IR"}) {
            QLocale::setDefault(QLocale(QLatin1String(locale)));
            QCOMPARE(AmazonUtils::utcTimestamp(beijing), u"2012-05-01T13:45:00Z"_s);
        }
        QLocale::setDefault(saved);
        const QString now = AmazonUtils::utcTimestamp();
        QVERIFY(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"_s).match(now).hasMatch());
        const QDateTime parsed = QDateTime::fromString(now, Qt::ISODate);
        QVERIFY(qAbs(parsed.secsTo(QDateTime::currentDateTimeUtc())) < 5);
    }

    // --- rules of applying -----------------------------------------------------------------

    void builtComments_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("binding");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("three lines") << u"Audio CD"_s << QString() << u"Audio CD"_s << u"Northside"_s
                                     << u"Format:Audio CD\nBinding:Audio CD\nLabel:Northside"_s;
        QTest::newRow("all four") << u"Import"_s << u"Hihat"_s << u"CD"_s << u"Hihat"_s
                                  << u"Format:Import\nManufacturer:Hihat\nBinding:CD\nLabel:Hihat"_s;
        QTest::newRow("no label: ends with a break") << u"Vinyl"_s << QString() << QString() << QString() << u"Format:Vinyl\n"_s;
        QTest::newRow("nothing") << QString() << QString() << QString() << QString() << QString();
    }
    void builtComments()
    {
        QFETCH(QString, format);
        QFETCH(QString, manufacturer);
        QFETCH(QString, binding);
        QFETCH(QString, label);
        QFETCH(QString, text);
        AmazonMusicItem item;
        item.setFormat(format);
        item.setManufacturer(manufacturer);
        item.setBinding(binding);
        item.setLabel(label);
        QCOMPARE(AmazonUtils::builtComments(item), text);
    }

    void discNumber_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("discs");
        QTest::addColumn<QString>("result");
        QTest::newRow("1/1 to 1/2") << u"1/1"_s << u"2"_s << u"1/2"_s;
        QTest::newRow("none to 0/2") << QString() << u"2"_s << u"0/2"_s;
        QTest::newRow("number alone") << u"3"_s << u"4"_s << u"3/4"_s;
        QTest::newRow("leading zero") << u"02/05"_s << u"3"_s << u"2/3"_s;
        QTest::newRow("not a number") << u"A/3"_s << u"2"_s << u"0/2"_s;
    }
    void discNumber()
    {
        QFETCH(QString, current);
        QFETCH(QString, discs);
        QFETCH(QString, result);
        QCOMPARE(AmazonUtils::discNumberWithTotal(current, discs), result);
    }

    // --- reading replies -----------------------------------------------------------------

    void parseSynthetic_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("errorCode");
        Product p = greenEp();
        p.cover = u"http://img.invalid/the-cover.jpg"_s;
        Product q;
        q.title = u"Second"_s;
        const QByteArray two = itemSearchReply({p, q});
        QTest::newRow("namespaced, two items") << two << 2 << u"Green Ep"_s << u"The Album Leaf"_s << p.cover << QString();
        QTest::newRow("no namespace") << itemSearchReply({p}, QString()).replace(" xmlns=\"\"", "") << 1 << u"Green Ep"_s
                                      << u"The Album Leaf"_s << p.cover << QString();
        QByteArray prefixed = itemSearchReply({p});
        prefixed.replace("<ItemSearchResponse xmlns=", "<a:ItemSearchResponse xmlns:a=")
            .replace("</ItemSearchResponse>", "</a:ItemSearchResponse>");
        QTest::newRow("prefixed namespace") << prefixed << 1 << u"Green Ep"_s << u"The Album Leaf"_s << p.cover << QString();
        QByteArray repeated = itemSearchReply({p});
        repeated.replace("<Item>", "<Item Kind=\"a\" Kind=\"b\">");
        QTest::newRow("repeated attributes") << repeated << 1 << u"Green Ep"_s << u"The Album Leaf"_s << p.cover << QString();
        QTest::newRow("cut short") << two.left(two.indexOf("<Item><ASIN", two.indexOf("</Item>"))) + "<Item><ASIN>B0"
                                   << 2 << u"Green Ep"_s << u"The Album Leaf"_s << p.cover << QString();
        QByteArray unclosed = itemSearchReply({p});
        unclosed.replace("</Publisher>", "");
        QTest::newRow("unclosed element") << unclosed << 1 << QString() << u"The Album Leaf"_s << p.cover << QString();
        QTest::newRow("error reply") << errorReply(u"SignatureDoesNotMatch"_s, u"no"_s) << 0 << QString() << QString()
                                     << QString() << u"SignatureDoesNotMatch"_s;
        QTest::newRow("other operation") << QByteArray(two).replace("ItemSearchResponse", "ItemLookupResponse") << 0
                                         << QString() << QString() << QString() << QString();
        QTest::newRow("not XML") << QByteArray("\x89PNG\r\n\x1a\n\0\0garbage", 18) << 0 << QString() << QString()
                                 << QString() << QString();
        QTest::newRow("empty") << QByteArray() << 0 << QString() << QString() << QString() << QString();
    }
    void parseSynthetic()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, cover);
        QFETCH(QString, errorCode);
        QStringList logged;
        const AmazonSearchReply reply = AmazonReplyParser::parse(body, [&logged](const QString &l) { logged << l; });
        QCOMPARE(reply.items.size(), count);
        QCOMPARE(reply.errorCode, errorCode);
        if (count == 0)
            return;
        const AmazonMusicItem &first = *reply.items.first();
        if (!title.isNull())
            QCOMPARE(first.title(), title);
        QCOMPARE(first.artist(), artist);  // the last of several
        QCOMPARE(first.mediumImageURL(), cover);  // the direct child's last URL, not the ImageSets one
        QCOMPARE(first.smallImageURL(), u"http://img.invalid/small.jpg"_s);
        QCOMPARE(first.largeImageURL(), u"http://img.invalid/large.jpg"_s);
        QCOMPARE(first.asin(), u"B000W7Y1AQ"_s);
        QCOMPARE(first.detailPageURL(), u"https://www.example.com/dp/B000W7Y1AQ"_s);
        QCOMPARE(first.numberOfDiscs(), u"2"_s);
        QCOMPARE(first.productTypeName(), u"ABIS_MUSIC"_s);
        QVERIFY(logged.contains(u"ASIN:B000W7Y1AQ"_s));
        QVERIFY(first.comments().isEmpty());  // the detail table builds them
    }

    // The real replies of the service, when ../shared holds them.
    void parseRealReplies_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("errorCode");
        QTest::newRow("music, Tracks, ImageSets") << u"amazon-itemsearch-music.xml"_s << 2 << u"\u30d6\u30e9\u30a4\u30c8\u30fb\u30b5\u30a4\u30ba\u30fb\u30e9\u30a4\u30d5"_s
                                                  << u"http://ecx.images-amazon.com/images/I/41SzK4LXFpL._SL160_.jpg"_s << QString();
        QTest::newRow("music 2009, wire form") << u"amazon-itemsearch-music-2009.xml"_s << 1 << u"Green Ep"_s
                                               << u"http://ecx.images-amazon.com/images/I/41rwJM9pcaL._SL160_.jpg"_s << QString();
        QTest::newRow("books, no images") << u"amazon-itemsearch-2011-08-01-books.xml"_s << 10 << QString() << QString() << QString();
        QTest::newRow("no match") << u"amazon-itemsearch-nomatch.xml"_s << 0 << QString() << QString()
                                  << u"AWS.ECommerceService.NoExactMatches"_s;
        QTest::newRow("no match 2011") << u"amazon-itemsearch-2011-08-01-nomatch.xml"_s << 0 << QString() << QString()
                                       << u"AWS.ECommerceService.NoExactMatches"_s;
        QTest::newRow("bad key") << u"amazon-itemsearch-error.xml"_s << 0 << QString() << QString() << u"InvalidClientTokenId"_s;
        QTest::newRow("bad signature") << u"amazon-error-signaturedoesnotmatch.xml"_s << 0 << QString() << QString()
                                       << u"SignatureDoesNotMatch"_s;
        QTest::newRow("expired") << u"amazon-itemsearch-error-requestexpired.xml"_s << 0 << QString() << QString()
                                 << u"RequestExpired"_s;
        QTest::newRow("throttled") << u"amazon-error-throttled.xml"_s << 0 << QString() << QString() << u"RequestThrottled"_s;
    }
    void parseRealReplies()
    {
        QFETCH(QString, file);
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(QString, cover);
        QFETCH(QString, errorCode);
        const QByteArray body = serviceReply(file);
        if (body.isEmpty())
            QSKIP("../shared/fixtures/services is not there: the real replies were not read");
        const AmazonSearchReply reply = AmazonReplyParser::parse(body);
        QCOMPARE(reply.items.size(), count);
        QCOMPARE(reply.errorCode, errorCode);
        if (count == 0)
            return;
        if (!title.isNull())
            QCOMPARE(reply.items.first()->title(), title);
        QCOMPARE(reply.items.first()->mediumImageURL(), cover);
        if (file == u"amazon-itemsearch-music.xml") {
            const AmazonMusicItem &second = *reply.items.at(1);
            QCOMPARE(second.title(), u"Montreal Live 89"_s);  // not a track's or a browse node's title
            QCOMPARE(second.numberOfDiscs(), u"2"_s);
            QCOMPARE(second.format(), u"Import"_s);
            QCOMPARE(AmazonUtils::builtComments(second), u"Format:Import\nManufacturer:Hihat\nBinding:CD\nLabel:Hihat"_s);
        }
        if (file == u"amazon-itemsearch-music-2009.xml") {
            QVERIFY(reply.items.first()->artist().isEmpty());  // only a Creator
            QCOMPARE(reply.items.first()->binding(), u"Audio CD"_s);
        }
    }

    // --- the sheet against the fake endpoint ----------------------------------------------------

    // A search for a file: fields, a request the fake accepts, the list, the
    // first row's cover and details, the log without secrets.
    void searchFillsTheList()
    {
        Product a = greenEp();
        a.cover = coverUrl();
        Product b;
        b.asin = u"B2"_s;
        b.title = u"Other"_s;
        b.artists = {u"Someone"_s};
        b.publisher = u"Label B"_s;
        mFake->setReply(itemSearchReply({a, b}));
        auto ctl = makeCtl();
        QAbstractItemModelTester results(ctl->tableView()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester details(ctl->detailTable()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        OrvaAudioFilePtr file = audioFile(u"The Album Leaf"_s, u"Green Ep"_s);
        QVERIFY(file);

        ctl->searchWithAudio(file);
        QCOMPARE(ctl->audioFile(), file);
        QCOMPARE(ctl->lblTitle()->text(), u"Green Ep"_s);
        QCOMPARE(ctl->lblArtist()->text(), u"The Album Leaf"_s);
        QCOMPARE(ctl->lblCurFilename()->text(), file->fileName());
        QCOMPARE(ctl->lblStatus()->text(), u"Searching \"The Album Leaf Green Ep\" on 127.0.0.1 ..."_s);
        QVERIFY(!ctl->prgIndicator()->isHidden());
        QVERIFY(!ctl->btnSaveLocal()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(ctl.get()), 5000);

        QCOMPARE(mFake->signatureFailures(), 0);
        const QList<FakeRequest> sent = mFake->server.requests(u"/onca/xml"_s);
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().rawQuery.contains("&Artist=The%20Album%20Leaf&"));
        QVERIFY(sent.first().rawQuery.contains("&Title=Green%20Ep&"));
        QVERIFY(sent.first().rawQuery.contains("&Signature="));
        QCOMPARE(ctl->aryItems().size(), 2);
        QCOMPARE(ctl->lblStatus()->text(), u"Found 2 results"_s);
        QVERIFY(!ctl->statusIsProblem());
        QVERIFY(ctl->prgIndicator()->isHidden());

        QAbstractItemModel *list = ctl->tableView()->model();
        QCOMPARE(list->rowCount(), 2);
        QCOMPARE(list->index(1, 0).data().toString(), u"Other"_s);
        QCOMPARE(list->index(1, 1).data().toString(), u"Someone"_s);
        QCOMPARE(list->index(1, 2).data().toString(), u"Label B"_s);
        QCOMPARE(ctl->selectedItem(), ctl->aryItems().first());
        QVERIFY(ctl->btnSaveLocal()->isEnabled() && ctl->btnBuy()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(ctl->imgViewDetail()->hasImage(), 5000);
        QCOMPARE(ctl->imgViewDetail()->imageUrl(), QUrl(a.cover));

        QAbstractItemModel *detail = ctl->detailTable()->model();
        QCOMPARE(detail->rowCount(), 8);
        const QStringList names{u"Artist"_s, u"Title"_s, u"Year"_s, u"Publisher"_s, u"TotalDiscsNumber"_s,
                                u"Copyright"_s, u"Grouping"_s, u"Comments"_s};
        const QStringList values{u"The Album Leaf"_s, u"Green Ep"_s, u"2007-10-02"_s, u"Northside Records"_s, u"2"_s,
                                 u"Northside Studio"_s, u"Music"_s, u"Format:Audio CD\nBinding:Audio CD\nLabel:Northside"_s};
        for (int row = 0; row < 8; ++row) {
            QCOMPARE(detail->index(row, 0).data(Qt::UserRole).toString(), names[row]);
            QCOMPARE(detail->index(row, 1).data().toString(), values[row]);
            QVERIFY(!detail->index(row, 0).flags().testFlag(Qt::ItemIsEditable));
            QVERIFY(detail->index(row, 1).flags().testFlag(Qt::ItemIsEditable));
        }
        // No row: no cover, no details, nothing to apply.
        ctl->tableView()->clearSelection();
        QCOMPARE(detail->rowCount(), 0);
        QVERIFY(!ctl->imgViewDetail()->hasImage());
        QVERIFY(!ctl->btnSaveLocal()->isEnabled() && !ctl->btnBuy()->isEnabled());

        // The request's log line hides the key id and the signature; no line
        // anywhere carries a credential.
        const QStringList lines = logLines();
        QString reqLine;
        for (const QString &l : lines)
            if (l.startsWith(u"\nreq String :\n"_s))
                reqLine = l;
        QVERIFY2(reqLine.contains(u"AWSAccessKeyId=***&"_s) && reqLine.contains(u"&Signature=***"_s), qPrintable(reqLine));
        QVERIFY(reqLine.contains(u"/onca/xml?"_s));
        QVERIFY(lines.contains(u"finished..."_s));
        QVERIFY(lines.contains(u"ASIN:B000W7Y1AQ"_s));
        const QByteArray signature = QByteArray::fromPercentEncoding(sent.first().query.queryItemValue(u"Signature"_s, QUrl::FullyEncoded).toLatin1());
        for (const QString &l : lines)
            for (const QByteArray &secret : {kKeyId, kSecret, kTag, signature})
                QVERIFY2(!l.contains(QString::fromLatin1(secret)), qPrintable(l));
    }

    // What is checked before a request goes out: nothing is sent.
    void searchGuards_data()
    {
        QTest::addColumn<QString>("fileArtist");
        QTest::addColumn<QString>("fileTitle");
        QTest::addColumn<QString>("fieldArtist");
        QTest::addColumn<QString>("fieldTitle");
        QTest::addColumn<QByteArray>("missingSecret");
        QTest::addColumn<bool>("regionOff");
        QTest::addColumn<QString>("expect");  // "nothing", "alert", "status"
        QTest::newRow("file without artist and title") << QString() << QString() << u"kept"_s << u"kept"_s << QByteArray()
                                                       << false << u"nothing"_s;
        QTest::newRow("both fields empty") << QString() << QString() << QString() << QString() << QByteArray() << false
                                           << u"alert"_s;
        QTest::newRow("no access key id") << QString() << QString() << u"A"_s << QString()
                                          << QByteArray("VELMORA_CATALOGUE_ACCESS_KEY_ID") << false << u"credentials"_s;
        QTest::newRow("no secret key") << QString() << QString() << u"A"_s << QString()
                                       << QByteArray("VELMORA_CATALOGUE_SECRET_KEY") << false << u"credentials"_s;
        QTest::newRow("no associate tag") << QString() << QString() << QString() << u"T"_s
                                          << QByteArray("VELMORA_CATALOGUE_ASSOCIATE_TAG") << false << u"credentials"_s;
        QTest::newRow("region switched off") << QString() << QString() << u"A"_s << u"T"_s << QByteArray() << true
                                             << u"region"_s;
    }
    void searchGuards()
    {
        QFETCH(QString, fileArtist);
        QFETCH(QString, fileTitle);
        QFETCH(QString, fieldArtist);
        QFETCH(QString, fieldTitle);
        QFETCH(QByteArray, missingSecret);
        QFETCH(bool, regionOff);
        QFETCH(QString, expect);
        std::unique_ptr<ScopedEnv> unset;
        if (!missingSecret.isEmpty())
            unset = std::make_unique<ScopedEnv>(missingSecret.constData(), QByteArray());
        if (regionOff)
            Preferences::shared().setValue(QLatin1String(Services::kCatalogueHostUS), QString());
        ScriptedAlerts alerts;
        auto ctl = makeCtl();
        ctl->lblArtist()->setText(fieldArtist);
        ctl->lblTitle()->setText(fieldTitle);
        if (expect == u"nothing") {
            ctl->searchWithAudio(audioFile(fileArtist, u"An Album"_s, fileTitle));
            QVERIFY(!ctl->audioFile());
            QCOMPARE(ctl->lblArtist()->text(), u"kept"_s);
            QCOMPARE(ctl->lblStatus()->text(), QString());
        } else {
            ctl->searchDown();
        }
        QTest::qWait(100);
        QCOMPARE(mFake->server.requests().size(), 0);
        QCOMPARE(RequestQueue::shared().pendingCount(ctl.get()), 0);
        QCOMPARE(alerts.count(), expect == u"alert" ? 1 : 0);
        if (expect == u"alert") {
            QCOMPARE(alerts.asked().first().title, u"Alert!"_s);
            QCOMPARE(alerts.asked().first().message, u"The Title and Artist must not be both empty!"_s);
            QCOMPARE(alerts.asked().first().buttons, QStringList{L10n::text("OK")});
        }
        if (expect == u"credentials" || expect == u"region") {
            QVERIFY2(ctl->lblStatus()->text().contains(u"Preferences > Services"_s), qPrintable(ctl->lblStatus()->text()));
            QVERIFY(ctl->statusIsProblem());
            QVERIFY(ctl->prgIndicator()->isHidden());
        }
    }

    // A reply without items, of whatever kind: the count 0 and the hint in red.
    void zeroResults_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no match") << kSecret << itemSearchReply({});
        QTest::newRow("bad signature") << QByteArray("not-the-secret-key-0000000000000000000000") << QByteArray();
        QTest::newRow("malformed") << kSecret << QByteArray("<ItemSearchResponse><Items><It");
        QTest::newRow("not XML") << kSecret << QByteArray("\xff\xfe\x00garbage", 10);
    }
    void zeroResults()
    {
        QFETCH(QByteArray, secret);
        QFETCH(QByteArray, body);
        ScopedEnv env("VELMORA_CATALOGUE_SECRET_KEY", secret);
        mFake->setReply(body);
        auto ctl = makeCtl();
        ctl->lblArtist()->setText(u"Nobody"_s);
        ctl->searchDown();
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(ctl.get()), 5000);
        QCOMPARE(mFake->signatureFailures(), secret == kSecret ? 0 : 1);
        QCOMPARE(ctl->aryItems().size(), 0);
        QCOMPARE(ctl->lblStatus()->text(),
                 u"Found 0 results, you can change the search condition  or the region and try again!"_s);
        QVERIFY(ctl->statusIsProblem());
        QCOMPARE(problemColour(ctl->lblStatus()), QColor(Qt::red).name());
        QVERIFY(ctl->prgIndicator()->isHidden());
        if (secret != kSecret)
            QCOMPARE(logLines().filter(u"catalogue error SignatureDoesNotMatch"_s).size(), 1);
    }

    // Network and server failures: "Search Failed : ..." and an empty list.
    void failures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("connection reset") << 0;
        QTest::newRow("server error 503") << 1;
        QTest::newRow("stalled") << 2;
        QTest::newRow("stalled in the body") << 3;
        QTest::newRow("huge") << 4;
        QTest::newRow("nobody listening") << 5;
    }
    void failures()
    {
        QFETCH(int, kind);
        const QByteArray throttled = serviceReply(u"amazon-error-throttled.xml"_s);
        const FakeResponse responses[] = {
            FakeResponse::reset(),
            FakeResponse::withStatus(503, throttled.isEmpty() ? errorReply(u"RequestThrottled"_s, u"slow down"_s) : throttled),
            FakeResponse::stall(),
            FakeResponse::stallAfter(itemSearchReply({greenEp()}), 100),
            FakeResponse::stream(4 * 1024 * 1024),
            FakeResponse(),
        };
        const FakeResponse response = responses[kind];
        mFake->setReply([response](const QUrlQuery &) { return response; });
        if (kind == 5) {
            FakeHttpServer gone;
            const QString base = gone.baseUrl();
            Preferences::shared().setValue(QLatin1String(Services::kCatalogueHostUS), base);
        }
        auto ctl = makeCtl();
        // A list from before is emptied by the new search.
        ctl->requestDidFinishLoad(itemSearchReply({greenEp()}));
        QCOMPARE(ctl->aryItems().size(), 1);
        ctl->lblArtist()->setText(u"Anyone"_s);
        ctl->searchDown();
        QCOMPARE(ctl->aryItems().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(ctl.get()), 8000);
        QVERIFY2(ctl->lblStatus()->text().startsWith(u"Search Failed : "_s), qPrintable(ctl->lblStatus()->text()));
        QVERIFY(ctl->lblStatus()->text().size() > int(qstrlen("Search Failed : ")));
        QVERIFY(ctl->statusIsProblem());
        QCOMPARE(ctl->aryItems().size(), 0);
        QCOMPARE(ctl->tableView()->model()->rowCount(), 0);
        QVERIFY(ctl->prgIndicator()->isHidden());
        QVERIFY(!logLines().filter(u"failed load:"_s).isEmpty());
        QVERIFY(!ctl->lblStatus()->text().contains(QString::fromLatin1(kKeyId)));
    }

    // Search clicked again while the first is on its way: both replies fill
    // the list in turn; the last to arrive decides it.
    void secondSearchWhilePending()
    {
        Product slow;
        slow.title = u"Slow Answer"_s;
        Product fast;
        fast.title = u"Fast Answer"_s;
        const QByteArray slowBody = itemSearchReply({slow});
        const QByteArray fastBody = itemSearchReply({fast, fast});
        mFake->setReply([slowBody, fastBody](const QUrlQuery &q) {
            return q.queryItemValue(u"Title"_s) == u"first"_s ? FakeResponse::ok(slowBody, "text/xml").delayed(800)
                                                               : FakeResponse::ok(fastBody, "text/xml");
        });
        auto ctl = makeCtl();
        ctl->lblArtist()->setText(u"Artist"_s);
        ctl->lblTitle()->setText(u"first"_s);
        ctl->searchDown();
        ctl->lblTitle()->setText(u"second"_s);
        ctl->searchDown();
        QCOMPARE(RequestQueue::shared().pendingCount(ctl.get()), 2);
        QTRY_COMPARE_WITH_TIMEOUT(ctl->aryItems().size(), 2, 5000);
        QCOMPARE(ctl->aryItems().first()->title(), u"Fast Answer"_s);
        QVERIFY(!ctl->prgIndicator()->isHidden());  // the first is still on its way
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(ctl.get()), 5000);
        QCOMPARE(ctl->aryItems().size(), 1);
        QCOMPARE(ctl->aryItems().first()->title(), u"Slow Answer"_s);
        QCOMPARE(ctl->lblStatus()->text(), u"Found 1 results"_s);
        QVERIFY(ctl->prgIndicator()->isHidden());
        QCOMPARE(mFake->server.requests(u"/onca/xml"_s).size(), 2);
    }

    // The region is stored (and written to disk) as soon as it is chosen,
    // the next search goes to its endpoint, and the next sheet starts with it.
    void regionIsStoredAtOnce()
    {
        FakeCatalogue japan;
        japan.setReply(itemSearchReply({greenEp()}));
        Preferences::shared().setValue(QLatin1String(Services::kCatalogueHostJP), japan.server.baseUrl());
        {
            auto ctl = makeCtl();
            QCOMPARE(ctl->pBtnCountries()->count(), 9);
            QCOMPARE(ctl->pBtnCountries()->currentIndex(), 0);
            QCOMPARE(ctl->awsLocales().size(), 9);
            QCOMPARE(ctl->awsLocales().at(5), japan.server.baseUrl());
            ctl->pBtnCountries()->setCurrentIndex(5);
            ctl->searchCountryDown();
            QSettings onDisk(mPrefs->path(), QSettings::IniFormat);
            QCOMPARE(onDisk.value(u"AWSSearverIndexKey"_s).toInt(), 5);
            ctl->lblArtist()->setText(u"The Album Leaf"_s);
            ctl->searchDown();
            QTRY_VERIFY_WITH_TIMEOUT(searchEnded(ctl.get()), 5000);
            QCOMPARE(japan.server.requests(u"/onca/xml"_s).size(), 1);
            QCOMPARE(japan.signatureFailures(), 0);
            QCOMPARE(mFake->server.requests().size(), 0);
            QCOMPARE(ctl->aryItems().size(), 1);
        }
        QCOMPARE(makeCtl()->pBtnCountries()->currentIndex(), 5);
        Preferences::shared().setValue(u"AWSSearverIndexKey"_s, 42);
        QCOMPARE(makeCtl()->pBtnCountries()->currentIndex(), 0);
    }

    // The shipped endpoints: one https address per marketplace.
    void endpoints()
    {
        Preferences::useFileForTesting(mPrefs->path() + u".fresh"_s);
        const QStringList keys = KQAmazonSearchWndCtl::regionServiceKeys();
        const QStringList hosts{u"com"_s, u"ca"_s, u"de"_s, u"cn"_s, u"co.uk"_s, u"co.jp"_s, u"fr"_s, u"es"_s, u"it"_s};
        QCOMPARE(keys.size(), 9);
        for (int i = 0; i < keys.size(); ++i) {
            QVERIFY(Services::keys().contains(keys[i]));
            QCOMPARE(Services::base(keys[i]), u"https://webservices.amazon."_s + hosts[i]);
        }
        Preferences::useFileForTesting(mPrefs->path());
    }

    // Closing cancels what is on its way and forgets the file; so does
    // destroying the controller.
    void closeCancels()
    {
        mFake->setReply(
            [body = itemSearchReply({greenEp()})](const QUrlQuery &) { return FakeResponse::ok(body, "text/xml").delayed(500); });
        auto ctl = makeCtl();
        ctl->showWindow();
        ctl->searchWithAudio(audioFile(u"The Album Leaf"_s, u"Green Ep"_s));
        QVERIFY(ctl->window()->isVisible());
        QCOMPARE(RequestQueue::shared().pendingCount(ctl.get()), 1);
        ctl->doneDown();
        QVERIFY(!ctl->window()->isVisible());
        QVERIFY(!ctl->audioFile());
        QCOMPARE(RequestQueue::shared().pendingCount(ctl.get()), 0);
        QTest::qWait(900);
        QCOMPARE(ctl->aryItems().size(), 0);
        QVERIFY(logLines().filter(u"finished..."_s).isEmpty());
        QVERIFY(ctl->prgIndicator()->isHidden());
        // Closing keeps the controller's list for the next opening.
        ctl->requestDidFinishLoad(itemSearchReply({greenEp()}));
        ctl->doneDown();
        QCOMPARE(ctl->aryItems().size(), 1);

        ctl->lblArtist()->setText(u"Again"_s);
        ctl->searchDown();
        const int before = RequestQueue::shared().pendingCount();
        QCOMPARE(RequestQueue::shared().pendingCount(ctl.get()), 1);
        ctl.reset();
        QCOMPARE(RequestQueue::shared().pendingCount(), before - 1);
        QTest::qWait(700);  // the reply, had it been kept, would reach a dead object here
    }

    // Editing the details, then applying: fields, disc numbers, the built
    // comment, the cover at the front; the file is marked modified and shown again.
    void apply_data()
    {
        QTest::addColumn<QString>("disc");
        QTest::addColumn<QString>("expectedDisc");
        QTest::newRow("disc 1/1") << u"1/1"_s << u"1/2"_s;
        QTest::newRow("no disc") << QString() << u"0/2"_s;
    }
    void apply()
    {
        QFETCH(QString, disc);
        QFETCH(QString, expectedDisc);
        Product p = greenEp();
        p.cover = coverUrl();
        mFake->setReply(itemSearchReply({p}));
        auto ctl = makeCtl();
        OrvaAudioFilePtr file = audioFile(u"The Album Leaf"_s, u"Green Ep"_s, u"Old Title"_s, disc);
        OrvaPicture old;
        old.data = jpegBytes(Qt::yellow);
        old.mimeType = u"image/jpeg"_s;
        file->setAlbumImg({old});
        file->setStatus(OrvaAudioFile::StatusSaved);
        QSignalSpy loaded(ctl->imgViewDetail(), &UrlImageView::imageLoaded);
        ctl->searchWithAudio(file);
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(ctl.get()), 5000);
        QVERIFY(loaded.count() == 1 || loaded.wait(5000));

        // Row 1 (Title) and row 3 (Publisher) corrected in place.
        QAbstractItemModel *detail = ctl->detailTable()->model();
        QVERIFY(detail->setData(detail->index(1, 1), u"Green EP (Remastered)"_s, Qt::EditRole));
        QVERIFY(detail->setData(detail->index(3, 1), u""_s, Qt::EditRole));
        QVERIFY(!detail->setData(detail->index(3, 0), u"Key text"_s, Qt::EditRole));
        QCOMPARE(detail->index(1, 1).data().toString(), u"Green EP (Remastered)"_s);
        QCOMPARE(ctl->selectedItem()->title(), u"Green EP (Remastered)"_s);

        ctl->saveLocalDown();
        QVERIFY(!ctl->isWaitingForCover());
        QCOMPARE(file->title(), u"Green EP (Remastered)"_s);
        QCOMPARE(file->artist(), u"The Album Leaf"_s);
        QCOMPARE(file->date(), u"2007-10-02"_s);
        QCOMPARE(file->publisher(), QString());  // emptied in the table: left alone
        QCOMPARE(file->discNumber(), expectedDisc);
        QCOMPARE(file->copyright(), u"Northside Studio"_s);
        QCOMPARE(file->grouping(), u"Music"_s);
        QCOMPARE(file->comment(), u"Format:Audio CD\nBinding:Audio CD\nLabel:Northside"_s);
        const QList<OrvaPicture> images = file->albumImg();
        QCOMPARE(images.size(), 2);
        QCOMPARE(images[0].data, jpegBytes(Qt::darkCyan));  // the bytes as served, first
        QCOMPARE(images[0].mimeType, u"image/jpeg"_s);
        QCOMPARE(images[1], old);
        QCOMPARE(file->status(), int(OrvaAudioFile::StatusModified));
        QCOMPARE(mHub.events, (QStringList{u"serialize"_s, u"flush:"_s + file->fileName()}));
        QVERIFY(!ctl->statusIsProblem());
    }

    // Applying while the cover is on its way waits for it; without a cover
    // (failed, refused, stalled, none) the details go in alone and the status
    // line says so. No empty image ever lands in the file.
    void applyWaitsForCover_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("coverKind");  // 0 slow but fine, 1 404, 2 stalls, 3 not http, 4 none, 5 not an image
        QTest::addColumn<bool>("withImage");
        QTest::newRow("slow cover") << u"/images/slow.jpg"_s << 0 << true;
        QTest::newRow("cover missing") << u"/images/missing.jpg"_s << 1 << false;
        QTest::newRow("cover stalls") << u"/images/stall.jpg"_s << 2 << false;
        QTest::newRow("not a web address") << QString() << 3 << false;
        QTest::newRow("no cover") << QString() << 4 << false;
        QTest::newRow("not an image") << u"/images/text.jpg"_s << 5 << false;
    }
    void applyWaitsForCover()
    {
        QFETCH(QString, route);
        QFETCH(int, coverKind);
        QFETCH(bool, withImage);
        mFake->server.route(u"/images/slow.jpg"_s, FakeResponse::ok(jpegBytes(Qt::magenta), "image/jpeg").delayed(700));
        mFake->server.route(u"/images/stall.jpg"_s, FakeResponse::stall());
        mFake->server.route(u"/images/text.jpg"_s, FakeResponse::ok("<html>not found</html>", "image/jpeg"));
        Product p = greenEp();
        p.cover = coverKind == 3 ? u"file:///etc/passwd"_s : coverKind == 4 ? QString() : coverUrl(route);
        mFake->setReply(itemSearchReply({p}));
        auto ctl = makeCtl();
        OrvaAudioFilePtr file = audioFile(u"The Album Leaf"_s, u"Green Ep"_s);
        file->setAlbumImg({});
        ctl->searchWithAudio(file);
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(ctl.get()), 5000);
        ctl->saveLocalDown();
        if (coverKind == 0 || coverKind == 2) {
            QVERIFY(ctl->isWaitingForCover());
            QVERIFY(!ctl->prgIndicator()->isHidden());
            QVERIFY(!ctl->btnSaveLocal()->isEnabled());
            QCOMPARE(file->title(), u"Song"_s);  // nothing yet
            ctl->saveLocalDown();                 // a second click does not apply twice
        }
        QTRY_VERIFY_WITH_TIMEOUT(!ctl->isWaitingForCover(), 8000);
        QCOMPARE(file->title(), u"Green Ep"_s);
        QVERIFY(ctl->prgIndicator()->isHidden());
        QVERIFY(ctl->btnSaveLocal()->isEnabled());
        const QList<OrvaPicture> images = file->albumImg();
        QCOMPARE(images.size(), withImage ? 1 : 0);
        for (const OrvaPicture &image : images)
            QVERIFY(!image.data.isEmpty());
        if (withImage) {
            QCOMPARE(images[0].data, jpegBytes(Qt::magenta));
            QVERIFY(!ctl->statusIsProblem());
        } else {
            QVERIFY2(ctl->lblStatus()->text().contains(u"without the cover"_s), qPrintable(ctl->lblStatus()->text()));
            QVERIFY(ctl->statusIsProblem());
        }
        if (coverKind == 3)
            QCOMPARE(mFake->server.requests().size(), 1);  // the search only: the address was not loaded
    }

    // Choosing another result (or closing) while waiting applies the first
    // one's details at once, without a cover that is not its own.
    void waitEndsWhenTheChoiceChanges()
    {
        mFake->server.route(u"/images/slow.jpg"_s, FakeResponse::ok(jpegBytes(Qt::magenta), "image/jpeg").delayed(1500));
        Product a = greenEp();
        a.cover = coverUrl(u"/images/slow.jpg"_s);
        Product b;
        b.title = u"Second"_s;
        b.cover = coverUrl();
        mFake->setReply(itemSearchReply({a, b}));
        auto ctl = makeCtl();
        OrvaAudioFilePtr file = audioFile(u"The Album Leaf"_s, u"Green Ep"_s);
        file->setAlbumImg({});
        ctl->searchWithAudio(file);
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(ctl.get()), 5000);
        ctl->saveLocalDown();
        QVERIFY(ctl->isWaitingForCover());
        ctl->tableView()->selectRow(1);
        QVERIFY(!ctl->isWaitingForCover());
        QCOMPARE(file->title(), u"Green Ep"_s);
        QCOMPARE(file->albumImg().size(), 0);
        QVERIFY(ctl->lblStatus()->text().contains(u"without the cover"_s));
    }

    // The product page opens in the browser only for a web address.
    void browser_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << u"https://www.amazon.com/dp/B000W7Y1AQ%3FSubscriptionId%3Dx"_s << true;
        QTest::newRow("http") << u"http://www.amazon.com/Green-Ep/dp/B000W7Y1AQ"_s << true;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("mail") << u"mailto:someone@example.com"_s << false;
        QTest::newRow("none") << QString() << false;
    }
    void browser()
    {
        QFETCH(QString, page);
        QFETCH(bool, opened);
        RecordingDesktop desktop;
        Product p = greenEp();
        p.page = page;
        auto ctl = makeCtl();
        ctl->requestDidFinishLoad(itemSearchReply({p}));
        QVERIFY(ctl->btnBuy()->isEnabled());
        ctl->browserDown();
        QCOMPARE(desktop.calls().size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(QUrl(desktop.calls().first().target), QUrl(page));
        else
            QVERIFY(ctl->statusIsProblem());
    }

    // The sheet's previous / next go through the hub.
    void previousAndNextGoToTheHub()
    {
        auto ctl = makeCtl();
        ctl->previousDown();
        ctl->nextDown();
        QCOMPARE(mHub.events, (QStringList{u"prev"_s, u"next"_s}));
    }

    // --- the whole way through the real hub --------------------------------------------------

    // The toolbar command opens the sheet and searches for the selected file;
    // previous / next search for their files; applying shows the file again in
    // the panels, and a save writes it all to disk (ffprobe reads it back).
    void throughTheHubToTheDisk()
    {
        const QString ffprobe = QStandardPaths::findExecutable(u"ffprobe"_s);
        Product p = greenEp();
        p.cover = coverUrl();
        mFake->setReply([body = itemSearchReply({p})](const QUrlQuery &) { return FakeResponse::ok(body, "text/xml"); });
        ScriptedAlerts alerts;
        MainWndController::Seams seams;
        QTemporaryDir home;
        seams.realHomeDirectory = [&home] { return home.path(); };
        MainWndController hub(seams);
        hub.awakeFromNib();
        Preferences::shared().setValue(QLatin1String(SaveKeys::kSavePauseSeconds), 0.0);
        QStringList paths;
        for (const QString &artist : {u"First Artist"_s, u"Second Artist"_s}) {
            OrvaAudioFilePtr f = audioFile(artist, u"An Album"_s);
            QString error;
            QVERIFY(f->saveNew(f->filePath(), &error));
            paths << f->filePath();
        }
        QSignalSpy imported(hub.libViewCtl(), &KQLibraryViewController::importFinished);
        hub.libViewCtl()->loadMediasWithPaths(paths, -1);
        QVERIFY(imported.wait(20000));
        hub.libViewCtl()->selectRow(0);
        const OrvaAudioFilePtr first = hub.libViewCtl()->selectedItem();
        QVERIFY(first);

        QAction *command = hub.toolbarItem(u"amazon_online"_s);
        QVERIFY(command && command->isEnabled());
        command->trigger();
        KQAmazonSearchWndCtl *ctl = hub.amazonSearchWndCtl();
        QVERIFY(ctl);
        QVERIFY(ctl->window()->isVisible());
        QCOMPARE(ctl->window()->parentWidget(), hub.mainWindow());
        QCOMPARE(ctl->audioFile(), first);
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(ctl), 5000);
        QCOMPARE(mFake->server.requests(u"/onca/xml"_s).last().query.queryItemValue(u"Artist"_s), u"First Artist"_s);

        ctl->nextDown();
        QCOMPARE(hub.libViewCtl()->selectedItem()->artist(), u"Second Artist"_s);
        QCOMPARE(ctl->audioFile(), hub.libViewCtl()->selectedItem());
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(ctl), 5000);
        QCOMPARE(mFake->server.requests(u"/onca/xml"_s).last().query.queryItemValue(u"Artist"_s), u"Second Artist"_s);
        ctl->previousDown();
        QCOMPARE(ctl->audioFile(), first);
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(ctl), 5000);
        QCOMPARE(mFake->server.requests(u"/onca/xml"_s).size(), 3);
        QCOMPARE(mFake->signatureFailures(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ctl->imgViewDetail()->hasImage(), 5000);

        ctl->saveLocalDown();
        auto *editor = hub.editViewCtl();
        QVERIFY(editor);
        QCOMPARE(editor->lblTitle->text(), u"Green Ep"_s);  // shown again in the panels
        QCOMPARE(first->status(), int(OrvaAudioFile::StatusModified));
        QVERIFY(hub.btnRestore()->isEnabled());
        ctl->doneDown();
        QVERIFY(!ctl->window()->isVisible());
        QVERIFY(!hub.appShouldTerminate());  // quitting now would ask first

        hub.saveCurrentFile();
        KQConfirmExportWndCtl *save = hub.confirmWndCtl();
        save->radioInPlace()->setChecked(true);
        save->mtrixOutPathDown();
        QSignalSpy done(save, &KQConfirmExportWndCtl::saveRunFinished);
        save->saveDown();
        QVERIFY(done.wait(30000));

        const OrvaAudioFilePtr reread = OrvaAudioFileMgr::createAudioFileWithPath(paths.first());
        QCOMPARE(reread->title(), u"Green Ep"_s);
        // Disc 0 of 2 (the tag editor writes its numbers with two digits).
        QCOMPARE(EditorRules::splitNumberPair(reread->discNumber()).total, u"2"_s);
        QCOMPARE(EditorRules::leadingInt(reread->discNumber()), 0);
        QCOMPARE(reread->comment(), u"Format:Audio CD\nBinding:Audio CD\nLabel:Northside"_s);
        QCOMPARE(reread->albumImg().value(0).data, jpegBytes(Qt::darkCyan));
        if (ffprobe.isEmpty())
            QSKIP("ffprobe is not installed: the peer check did not run");
        QProcess probe;
        probe.start(ffprobe, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format_tags:stream=codec_type,codec_name"_s,
                              u"-of"_s, u"json"_s, paths.first()});
        QVERIFY(probe.waitForFinished(20000));
        const QJsonObject json = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
        QVariantMap tags;
        const QJsonObject rawTags = json.value(u"format"_s).toObject().value(u"tags"_s).toObject();
        for (auto it = rawTags.begin(); it != rawTags.end(); ++it)
            tags.insert(it.key().toLower(), it.value().toString());
        QCOMPARE(tags.value(u"title"_s).toString(), u"Green Ep"_s);
        QCOMPARE(tags.value(u"artist"_s).toString(), u"The Album Leaf"_s);
        QCOMPARE(tags.value(u"date"_s).toString(), u"2007-10-02"_s);
        QCOMPARE(tags.value(u"publisher"_s).toString(), u"Northside Records"_s);
        QCOMPARE(tags.value(u"disc"_s).toString(), reread->discNumber());
        QCOMPARE(tags.value(u"copyright"_s).toString(), u"Northside Studio"_s);
        QCOMPARE(tags.value(u"comment"_s).toString(), u"Format:Audio CD\nBinding:Audio CD\nLabel:Northside"_s);
        bool picture = false;
        for (const QJsonValue &s : json.value(u"streams"_s).toArray())
            picture = picture || s.toObject().value(u"codec_name"_s).toString() == u"mjpeg";
        QVERIFY2(picture, "the cover is an attached picture");
        // The second file was never applied to.
        QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(paths.last())->title(), u"Song"_s);
    }

    // --- layout ---------------------------------------------------------------------------

    // In both languages, with a result shown: the controls are visible, wide
    // enough for their texts and apart; the divider keeps its limits.
    void layout_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Chinese") << u"zh_CN"_s;
    }
    void layout()
    {
        QFETCH(QString, language);
        L10n::install(language);
        Product p = greenEp();
        p.cover = coverUrl();
        p.artists = {u"The Album Leaf"_s};
        Product q;
        q.title = u"Into the Blue Again"_s;
        q.artists = {u"The Album Leaf"_s};
        q.publisher = u"Sub Pop"_s;
        mFake->setReply(itemSearchReply({p, q}));
        auto ctl = makeCtl();
        ctl->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(ctl->window()));
        ctl->searchWithAudio(audioFile(u"The Album Leaf"_s, u"Green Ep"_s));
        QTRY_VERIFY_WITH_TIMEOUT(searchEnded(ctl.get()), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(ctl->imgViewDetail()->hasImage(), 5000);
        QCoreApplication::processEvents();

        QDialog *dlg = ctl->window();
        const QList<QWidget *> controls{ctl->lblTitle(),     ctl->lblArtist(), ctl->pBtnCountries(), ctl->btnSearch(),
                                        ctl->btnSaveLocal(), ctl->btnBuy(),    ctl->btnPrevious(),   ctl->btnNext(),
                                        ctl->btnDone(),      ctl->imgViewDetail()};
        for (QWidget *w : controls) {
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
            QVERIFY2(w == ctl->imgViewDetail() || w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
            const QRect r(w->mapTo(dlg, QPoint(0, 0)), w->size());
            QVERIFY2(dlg->rect().contains(r), qPrintable(w->objectName()));
            for (QWidget *other : controls) {
                const QRect o(other->mapTo(dlg, QPoint(0, 0)), other->size());
                QVERIFY2(w == other || !r.intersects(o), qPrintable(w->objectName() + u" / "_s + other->objectName()));
            }
        }
        QCOMPARE(ctl->tableView()->model()->headerData(0, Qt::Horizontal).toString(), L10n::text("amazon_col_title"));
        QVERIFY(ctl->detailTable()->rowHeight(KQAmazonSearchWndCtl::RowComments)
                > ctl->detailTable()->rowHeight(KQAmazonSearchWndCtl::RowTitle));  // the three lines show

        // Divider limits: at least 240 from the left, at most 300 short of the width.
        dlg->resize(1000, 600);
        QCoreApplication::processEvents();
        QCOMPARE(ctl->splitViewConstrainMaxCoordinate(), 700);
        ctl->setDividerPosition(900);
        QVERIFY(ctl->dividerPosition() <= 700);
        ctl->setDividerPosition(100);
        QCOMPARE(ctl->dividerPosition(), 240);
        ctl->setDividerPosition(400);
        QVERIFY(ctl->splitViewShouldAdjustSizeOfSubview());

        const QString dir = qEnvironmentVariable("VELMORA_RENDER_DIR");
        if (!dir.isEmpty()) {
            ctl->setDividerPosition(460);
            QCoreApplication::processEvents();
            QVERIFY(dlg->grab().save(dir + u"/amazon_"_s + language + u".png"_s));
            // And the sheet telling where the credentials go.
            ScopedEnv noSecret("VELMORA_CATALOGUE_SECRET_KEY", QByteArray());
            ctl->searchDown();
            QCoreApplication::processEvents();
            QVERIFY(dlg->grab().save(dir + u"/amazon_"_s + language + u"_no_credentials.png"_s));
        }
        ctl->doneDown();
        L10n::install(u"en"_s);
    }
};

QTEST_MAIN(TestAmazon)
#include "tst_amazon.moc"
