// The maker's service: the rules that read its answers, the remote switches,
// the startup report, the product list and its cache, the Help menu's
// commands, run against velmora-maker-service on 127.0.0.1.
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSslConfiguration>
#include <QTcpServer>
#include <memory>
#include <sys/stat.h>

#include "FakeHttpServer.h"
#include "MakerServiceRig.h"
#include "TestSupport.h"
#include "platform/Desktop.h"
#include "platform/KQLog.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "platform/UrlImageView.h"
#include "support/GlobalFun.h"
#include "support/KQConfigManager.h"
#include "support/KQProductsWindowCtl.h"
#include "support/MacAppHelper.h"
#include "support/MakerKeys.h"
#include "support/MakerRules.h"
#include "support/MakerService.h"
#include "support/ProductListCache.h"

using namespace Qt::StringLiterals;

namespace {
QJsonObject product(const QString &name, const QString &screenshot, const QString &link = {}, const QString &desc = {})
{
    return {{u"name"_s, name},
            {u"desc"_s, desc.isEmpty() ? name + u" does things"_s : desc},
            {u"imageurl"_s, QString()},
            {u"currentversion"_s, u"1.0"_s},
            {u"appstorelink"_s, link.isEmpty() ? u"https://store.example/"_s + name : link},
            {u"screenshot"_s, screenshot}};
}

QByteArray bytes(const QJsonArray &list) { return QJsonDocument(list).toJson(QJsonDocument::Compact); }

QJsonArray twoProducts() { return {product(u"Alpha"_s, u"alpha"_s), product(u"Beta"_s, u"beta"_s)}; }

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

void setSetting(const char *key, const QString &value) { Preferences::shared().setValue(QLatin1String(key), value); }

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();  // closed again when probe goes
}
}  // namespace

class TestMaker : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // The rules.
    void configAnswer_data();
    void configAnswer();
    void remoteAnswer_data();
    void remoteAnswer();
    void argumentsAreEscaped_data();
    void argumentsAreEscaped();
    void screenshotsAndLinks_data();
    void screenshotsAndLinks();
    void cacheIsCreatedFromTheDefaultAndReplacedByRename();

    // The remote switches and the startup report.
    void configRequestAsksWithItsArguments();
    void httpsWhereTheServiceOffersIt();
    void configAnswerFromTheService_data();
    void configAnswerFromTheService();
    void noNetworkLogsOnlyTheConfigFailure();
    void startupReportSameUserEveryRun();
    void emptyHostSendsNothing();

    // The product list.
    void productListAtLaunch_data();
    void productListAtLaunch();
    void slidesOpenOnlyWebLinks();
    void screenshotAddressesLoad();
    void helpCommandsFollowTheirSettings();

    // The service itself.
    void serviceServesOnlyItsFolder();

private:
    std::unique_ptr<TempPreferences> mPrefs;
    QStringList mLog;
    QTemporaryDir mDir;
};

void TestMaker::init()
{
    mPrefs = std::make_unique<TempPreferences>();
    mLog.clear();
    KQLogging::setSink([this](const QString &line) { mLog << line; });
}

void TestMaker::cleanup()
{
    KQLogging::setSink(nullptr);
    mPrefs.reset();
}

// --- rules ----------------------------------------------------------------------

void TestMaker::configAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("supportVOB");
    QTest::addColumn<bool>("experimental");
    QTest::newRow("VOB false, experimental missing") << QByteArray(R"({"SupportVOBKey": false})") << false << true;
    QTest::newRow("both given") << QByteArray(R"({"SupportVOBKey": true, "ExperimentalKey": false})") << true << false;
    QTest::newRow("numbers: 0 is false, others true")
        << QByteArray(R"({"SupportVOBKey": 0, "ExperimentalKey": -2.5})") << false << true;
    QTest::newRow("empty object") << QByteArray("{}") << true << true;
    QTest::newRow("empty body") << QByteArray() << true << true;
    QTest::newRow("not JSON") << QByteArray("<html>Not Found</html>") << true << true;
    QTest::newRow("an array is no object") << QByteArray(R"([{"SupportVOBKey": false}])") << true << true;
    QTest::newRow("text, null: as if missing")
        << QByteArray(R"({"SupportVOBKey": "false", "ExperimentalKey": null})") << true << true;
    QTest::newRow("invalid UTF-8 is not JSON")
        << QByteArray("{\"SupportVOBKey\": false, \"x\": \"\xC3\x28\"}") << true << true;
    QTest::newRow("byte-order mark allowed") << QByteArray("\xEF\xBB\xBF{\"ExperimentalKey\": false}") << true << false;
}

void TestMaker::configAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, supportVOB);
    QFETCH(bool, experimental);
    const MakerRules::ConfigSwitches s = MakerRules::configAnswer(body);
    QCOMPARE(s.supportVOB, supportVOB);
    QCOMPARE(s.experimental, experimental);
}

void TestMaker::remoteAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QJsonArray>("current");
    using A = MakerRules::RemoteAnswer;
    const QJsonArray current = twoProducts();
    QJsonArray descOnly = current;
    descOnly[0] = product(u"Alpha"_s, u"alpha"_s, {}, u"Another text"_s);
    QJsonArray shot = current;
    shot[1] = product(u"Beta"_s, u"beta-2"_s);
    QJsonArray name = current;
    name[0] = product(u"Alpha 2"_s, u"alpha"_s);
    QJsonArray link = current;
    link[1] = product(u"Beta"_s, u"beta"_s, u"https://store.example/other"_s);
    QJsonArray swapped{current.at(1), current.at(0)};
    QJsonArray longer = current;
    longer.append(product(u"Gamma"_s, u"gamma"_s));
    QJsonArray missingBoth{QJsonObject{{u"name"_s, u"Alpha"_s}}, QJsonObject{{u"name"_s, u"Beta"_s}}};

    QTest::newRow("same list") << bytes(current) << int(A::Unchanged) << current;
    QTest::newRow("only a description differs") << bytes(descOnly) << int(A::Unchanged) << current;
    QTest::newRow("one screenshot differs") << bytes(shot) << int(A::Changed) << current;
    QTest::newRow("a name differs") << bytes(name) << int(A::Changed) << current;
    QTest::newRow("a store link differs") << bytes(link) << int(A::Changed) << current;
    QTest::newRow("same products, other order") << bytes(swapped) << int(A::Changed) << current;
    QTest::newRow("longer") << bytes(longer) << int(A::Changed) << current;
    QTest::newRow("shorter") << bytes(QJsonArray{current.at(0)}) << int(A::Changed) << current;
    QTest::newRow("empty list") << QByteArray("[]") << int(A::Changed) << current;
    QTest::newRow("members missing count as differing from present ones")
        << bytes(missingBoth) << int(A::Changed) << current;
    QTest::newRow("an object") << QByteArray(R"({"name": "Alpha"})") << int(A::Ignore) << current;
    QTest::newRow("not JSON") << QByteArray("<html>") << int(A::Ignore) << current;
    QTest::newRow("empty body") << QByteArray() << int(A::Ignore) << current;
    QByteArray broken = bytes(shot);
    broken.replace("beta-2", "beta\xFF");
    QTest::newRow("invalid UTF-8") << broken << int(A::Ignore) << current;
    // Entries without the compared members (or not objects) equal each other.
    QTest::newRow("bare entries") << QByteArray(R"([{"desc": "x"}, 3])") << int(A::Unchanged)
                                  << QJsonArray{QJsonObject(), QJsonObject{{u"desc"_s, u"y"_s}}};
    QTest::newRow("empty to empty") << QByteArray("[]") << int(A::Unchanged) << QJsonArray();
}

void TestMaker::remoteAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(int, answer);
    QFETCH(QJsonArray, current);
    QCOMPARE(int(MakerRules::remoteAnswer(body, current)), answer);
}

void TestMaker::argumentsAreEscaped_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("ampersand and equals") << u"12 & sysver=0"_s;
    QTest::newRow("plus is not a space") << u"1.0+deb12u1"_s;
    QTest::newRow("hash and question mark") << u"a#b?c"_s;
    QTest::newRow("percent and slash") << u"100%/x"_s;
    QTest::newRow("non-ASCII") << u"Debian 测试 é"_s;
}

void TestMaker::argumentsAreEscaped()
{
    QFETCH(QString, value);
    FakeHttpServer server;
    server.route(u"/common_task/getconfig.php"_s, FakeResponse::ok("{}"));
    const QUrl url = MakerRules::endpoint(server.baseUrl(), u"/common_task/getconfig.php"_s,
                                          MakerRules::configArguments(value, u"org.velmora.Velmora"_s, value));
    QVERIFY(HttpClient::get(url).ok());
    const QList<FakeRequest> seen = server.requests();
    QCOMPARE(seen.size(), 1);
    const QByteArray raw = seen.first().rawQuery;
    // Four arguments, each whole: nothing in a value split the query.
    QCOMPARE(raw.count('&'), 3);
    QCOMPARE(raw.count('='), 4);
    QVERIFY2(!raw.contains('+') && !raw.contains(' ') && !raw.contains('#'), raw.constData());
    const QUrlQuery q(QString::fromLatin1(raw));
    QCOMPARE(q.queryItemValue(u"appver"_s, QUrl::FullyDecoded), value);
    QCOMPARE(q.queryItemValue(u"sysver"_s, QUrl::FullyDecoded), value);
    QCOMPARE(q.queryItemValue(u"appstore"_s), u"0"_s);
    // The scheme of the host setting is kept: https where the service offers it.
    QCOMPARE(MakerRules::endpoint(u"https://maker.example"_s, u"/x"_s, {}).toString(), u"https://maker.example/x"_s);
    QVERIFY(MakerRules::endpoint(QString(), u"/x"_s, {}).isEmpty());
}

void TestMaker::screenshotsAndLinks_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("screenshotUrl");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<bool>("openable");
    QTest::newRow("http address") << u"http://example.org/a.png"_s << u"http://example.org/a.png"_s << QString()
                                  << true;
    QTest::newRow("https address too") << u"https://example.org/a.png"_s << u"https://example.org/a.png"_s << QString()
                                       << true;
    QTest::newRow("resource name") << u"screenshot_one"_s << QString() << u"screenshot_one"_s << false;
    QTest::newRow("mailto") << u"mailto:x@example.org"_s << QString() << QString() << false;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << QString() << QString() << false;
    QTest::newRow("file") << u"file:///etc/passwd"_s << QString() << QString() << false;
    QTest::newRow("a path is no resource") << u"../services/defaults.json"_s << QString() << QString() << false;
    QTest::newRow("http without host") << u"http://"_s << QString() << QString() << false;
    QTest::newRow("empty") << QString() << QString() << QString() << false;
}

void TestMaker::screenshotsAndLinks()
{
    QFETCH(QString, value);
    QFETCH(QString, screenshotUrl);
    QFETCH(QString, resource);
    QFETCH(bool, openable);
    const MakerRules::Screenshot shot = MakerRules::screenshotSource(value);
    QCOMPARE(shot.url.toString(), screenshotUrl);
    QCOMPARE(shot.resource, resource);
    QCOMPARE(!MakerRules::openableLink(value).isEmpty(), openable);
    QVERIFY(MakerRules::resourceImage(resource).isNull());  // we ship no images
}

void TestMaker::cacheIsCreatedFromTheDefaultAndReplacedByRename()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"docs/.zan_products.json"_s);
    // The list we ship is empty, and becomes the first cache.
    ProductListCache shipped(path);
    QVERIFY(shipped.prepare());
    QCOMPARE(MakerRules::parseProductList(readFile(path)), std::optional<QJsonArray>(QJsonArray()));
    QVERIFY(shipped.read().isEmpty());

    // An existing cache is kept as it is.
    const QString other = dir.filePath(u"default.json"_s);
    QVERIFY(writeFile(other, bytes(twoProducts())));
    QVERIFY(ProductListCache(path, other).prepare());
    QCOMPARE(readFile(path), QByteArray("[]\n"));

    // Replacing writes a new file beside it and renames it into place: the
    // old file is never emptied and written again, and nothing is left over.
    struct stat before { };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    QVERIFY(shipped.replace(bytes(twoProducts())));
    struct stat after { };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QVERIFY2(before.st_ino != after.st_ino, "replaced by a rename, not rewritten in place");
    QCOMPARE(readFile(path), bytes(twoProducts()));
    QCOMPARE(QDir(dir.filePath(u"docs"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{u".zan_products.json"_s});
    QCOMPARE(shipped.read(), twoProducts());

    // A cache that is not a list reads as no list.
    QVERIFY(shipped.replace("{\"name\": 1}"));
    QVERIFY(shipped.read().isEmpty());
}

// --- remote switches and startup report -----------------------------------------

void TestMaker::configRequestAsksWithItsArguments()
{
    FakeHttpServer server;
    server.route(u"/common_task/getconfig.php"_s, FakeResponse::ok(R"({"ExperimentalKey": false})"));
    setSetting(Services::kMakerHost, server.baseUrl());
    KQConfigManager &config = KQConfigManager::sharedInstance();
    QSignalSpy finished(&config, &KQConfigManager::configRequestFinished);
    config.getOnlineConfig();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), true);
    const QList<FakeRequest> seen = server.requests();
    QCOMPARE(seen.size(), 1);
    const QUrlQuery &q = seen.first().query;
    QCOMPARE(q.queryItemValue(u"appver"_s), QStringLiteral(VELMORA_VERSION));
    QCOMPARE(q.queryItemValue(u"appid"_s), u"org.velmora.Velmora"_s);
    QCOMPARE(q.queryItemValue(u"sysver"_s, QUrl::FullyDecoded), GlobalFun::getSystemVersionString());
    QCOMPARE(q.queryItemValue(u"appstore"_s), u"0"_s);
    QCOMPARE(Preferences::shared().value(QLatin1String(MakerKeys::kExperimental)).toBool(), false);
}

void TestMaker::httpsWhereTheServiceOffersIt()
{
    // A service with a certificate speaks https only; a host setting in
    // https reaches it, and the certificate is checked (here against one
    // made for 127.0.0.1 that this process trusts).
    QTemporaryDir dir;
    const QString cert = dir.filePath(u"cert.pem"_s);
    const QString key = dir.filePath(u"key.pem"_s);
    QProcess openssl;
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"1"_s,
                                 u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s,
                                 u"-keyout"_s, key, u"-out"_s, cert});
    if (!openssl.waitForStarted(5000))
        QSKIP("openssl is missing (scripts/deps.txt installs it): the https service is not tested");
    QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
    const QString answer = dir.filePath(u"config.json"_s);
    QVERIFY(writeFile(answer, R"({"SupportVOBKey": false})"));
    const QStringList arguments{u"--config"_s, answer, u"--tls-cert"_s, cert, u"--tls-key"_s, key};
    KQConfigManager &config = KQConfigManager::sharedInstance();
    QSignalSpy finished(&config, &KQConfigManager::configRequestFinished);
    {
        // Not trusted: the request fails and nothing is stored.
        MakerServiceRig service(arguments);
        QVERIFY2(service.start(), qPrintable(service.errors()));
        QVERIFY(service.baseUrl().startsWith(u"https://127.0.0.1:"_s));
        setSetting(Services::kMakerHost, service.baseUrl());
        config.getOnlineConfig();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.takeFirst().first().toBool(), false);
        QVERIFY(!Preferences::shared().isStored(QLatin1String(MakerKeys::kSupportVOB)));
        QVERIFY(mLog.last().startsWith(u"get configure error : "_s));
    }
    // Trusted (a service on another port, so no connection is reused).
    MakerServiceRig service(arguments);
    QVERIFY2(service.start(), qPrintable(service.errors()));
    setSetting(Services::kMakerHost, service.baseUrl());
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificates(QSslCertificate::fromPath(cert));
    QSslConfiguration::setDefaultConfiguration(trusting);
    config.getOnlineConfig();
    const bool answered = finished.wait(10000);
    QSslConfiguration::setDefaultConfiguration(before);
    QVERIFY(answered);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(Preferences::shared().boolValue(QLatin1String(MakerKeys::kSupportVOB)), false);
}

void TestMaker::configAnswerFromTheService_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("supportVOB");
    QTest::addColumn<bool>("experimental");
    QTest::newRow("VOB false") << QByteArray(R"({"SupportVOBKey": false})") << false << true;
    QTest::newRow("empty answer") << QByteArray() << true << true;
    QTest::newRow("not JSON") << QByteArray("Service Unavailable") << true << true;
}

void TestMaker::configAnswerFromTheService()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, supportVOB);
    QFETCH(bool, experimental);
    const QString file = mDir.filePath(u"config.json"_s);
    QVERIFY(writeFile(file, answer));
    MakerServiceRig service({u"--config"_s, file});
    QVERIFY2(service.start(), qPrintable(service.errors()));
    setSetting(Services::kMakerHost, service.baseUrl());
    KQConfigManager &config = KQConfigManager::sharedInstance();
    // The opposite of what the answer stores, so that each write shows.
    config.setSupportVOB(!supportVOB);
    config.setExperimental(!experimental);

    QSignalSpy finished(&config, &KQConfigManager::configRequestFinished);
    config.getOnlineConfig();
    QVERIFY(finished.wait(10000));
    // Stored on disk at once: a fresh reader of the file sees them.
    QSettings onDisk(mPrefs->path(), QSettings::IniFormat);
    QCOMPARE(onDisk.value(QLatin1String(MakerKeys::kSupportVOB)).toBool(), supportVOB);
    QCOMPARE(onDisk.value(QLatin1String(MakerKeys::kExperimental)).toBool(), experimental);
    QVERIFY(config.supportVOB());
    QVERIFY(config.experimental());
    QVERIFY2(mLog.isEmpty(), qPrintable(mLog.join(u'\n')));
}

void TestMaker::noNetworkLogsOnlyTheConfigFailure()
{
    setSetting(Services::kMakerHost, u"http://127.0.0.1:%1"_s.arg(closedPort()));
    KQConfigManager &config = KQConfigManager::sharedInstance();
    config.setSupportVOB(false);
    config.setExperimental(false);
    const QString cache = mDir.filePath(u"no-network.json"_s);
    QVERIFY(writeFile(cache, bytes(twoProducts())));

    QMainWindow main;
    MacAppHelper::Seams seams;
    seams.products.cachePath = cache;
    seams.launchDelayMs = 60000;
    MacAppHelper helper(seams);
    helper.awakeFromNib(&main);  // the startup report and the product list
    QSignalSpy products(helper.recWndCtl(), &KQProductsWindowCtl::remoteRequestFinished);
    QSignalSpy finished(&config, &KQConfigManager::configRequestFinished);
    config.getOnlineConfig();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(products.count() == 1 || products.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(RequestQueue::shared().pendingCount(), 0, 10000);  // the report has failed too

    // The switches stay; the cached list is still shown; the failed startup
    // report says nothing. The product list has its own line.
    QCOMPARE(Preferences::shared().boolValue(QLatin1String(MakerKeys::kSupportVOB)), false);
    QCOMPARE(helper.recWndCtl()->products(), twoProducts());
    QStringList configLines, others;
    for (const QString &line : std::as_const(mLog))
        (line.startsWith(u"get configure error : "_s) ? configLines : others) << line;
    QCOMPARE(configLines.size(), 1);
    QCOMPARE(others.size(), 1);
    QVERIFY2(others.first().startsWith(u"error : "_s), qPrintable(others.first()));
}

void TestMaker::startupReportSameUserEveryRun()
{
    const QString reports = mDir.filePath(u"reports.jsonl"_s);
    QFile::remove(reports);
    MakerServiceRig service({u"--report-log"_s, reports});
    QVERIFY2(service.start(), qPrintable(service.errors()));
    setSetting(Services::kMakerHost, service.baseUrl());
    MacAppHelper::Seams seams;
    seams.products.cachePath = mDir.filePath(u"report-run.json"_s);
    seams.launchDelayMs = 60000;
    for (int run = 1; run <= 2; ++run) {
        QMainWindow main;
        MacAppHelper helper(seams);
        helper.awakeFromNib(&main);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(reports).count('\n'), qsizetype(run), 10000);
        // The next run starts from what this one left on disk.
        Preferences::useFileForTesting(mPrefs->path());
    }
    const QList<QByteArray> lines = readFile(reports).trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    const QString guid = GlobalFun::getGUID();
    QCOMPARE(guid.size(), 36);
    for (const QByteArray &line : lines) {
        const QJsonObject r = QJsonDocument::fromJson(line).object();
        QCOMPARE(r.value(u"channelid"_s).toString(), u"5"_s);
        QCOMPARE(r.value(u"userid"_s).toString(), guid);
        QCOMPARE(r.value(u"appver"_s).toString(), GlobalFun::getAppBuildVersion());
        QCOMPARE(r.value(u"appid"_s).toString(), u"org.velmora.Velmora"_s);
        QCOMPARE(r.value(u"sysver"_s).toString(), GlobalFun::getSystemVersionString());
    }
}

void TestMaker::emptyHostSendsNothing()
{
    // The shipped default: no maker service.
    QVERIFY(Services::value(QLatin1String(Services::kMakerHost)).isEmpty());
    QVERIFY(MakerService::configUrl().isEmpty() && MakerService::reportUrl().isEmpty()
            && MakerService::productsUrl().isEmpty());
    const int pendingBefore = RequestQueue::shared().pendingCount();
    QMainWindow main;
    MacAppHelper::Seams seams;
    seams.products.cachePath = mDir.filePath(u"no-host.json"_s);
    seams.launchDelayMs = 0;
    MacAppHelper helper(seams);
    helper.awakeFromNib(&main);
    KQConfigManager::sharedInstance().getOnlineConfig();
    QCOMPARE(RequestQueue::shared().pendingCount(), pendingBefore);
    QTest::qWait(50);  // the launch timer has had its turn: an empty list shows nothing
    QVERIFY(!helper.recWndCtl()->window()->isVisible());
    QCOMPARE(mLog, QStringList{u"maker service: no host is set (Services/MakerHost); nothing is sent to it"_s});
    // Nothing asked for an identifier or wrote a switch.
    QVERIFY(!Preferences::shared().isStored(u"guid"_s));
    QVERIFY(!Preferences::shared().isStored(QLatin1String(MakerKeys::kSupportVOB)));
    QVERIFY(!helper.menuCommand(u"recommendedAppsDown"_s)->isEnabled());
}

// --- product list -----------------------------------------------------------------

void TestMaker::productListAtLaunch_data()
{
    QTest::addColumn<QByteArray>("cacheBefore");  // null: no cache file yet
    QTest::addColumn<QByteArray>("defaultList");  // null: the list we ship
    QTest::addColumn<QByteArray>("remote");       // null: not served (404)
    QTest::addColumn<QVariant>("storedShow");     // invalid: not stored
    QTest::addColumn<int>("launchDelayMs");
    QTest::addColumn<QByteArray>("cacheAfter");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("reTicked");

    const QByteArray two = bytes(twoProducts());
    QJsonArray descOnly = twoProducts();
    descOnly[1] = product(u"Beta"_s, u"beta"_s, {}, u"Now with more"_s);
    QJsonArray shot = twoProducts();
    shot[1] = product(u"Beta"_s, u"beta-2"_s);
    QJsonArray three = twoProducts();
    three.append(product(u"Gamma"_s, u"gamma"_s));
    QByteArray huge = "[";
    while (huge.size() <= MakerKeys::kMaxBodyBytes)
        huge += R"({"name": "padding padding padding padding"},)";
    huge += "{}]";
    const QVariant none;
    const int never = 60000;

    QTest::newRow("first launch: the default list is copied; an equal remote list changes nothing")
        << QByteArray() << two << bytes(descOnly) << none << never << two << false << false;
    QTest::newRow("one screenshot changed: cache replaced, window opens, box re-ticked")
        << two << QByteArray() << bytes(shot) << QVariant(false) << never << bytes(shot) << true << true;
    QTest::newRow("stored false: not shown at launch")
        << two << QByteArray() << two << QVariant(false) << 0 << two << false << false;
    QTest::newRow("stored false, the list changed: shown all the same")
        << two << QByteArray() << bytes(shot) << QVariant(false) << 0 << bytes(shot) << true << true;
    QTest::newRow("stored true: shown at launch")
        << two << QByteArray() << two << QVariant(true) << 0 << two << true << false;
    QTest::newRow("another length counts as changed")
        << two << QByteArray() << bytes(three) << QVariant(false) << never << bytes(three) << true << true;
    QTest::newRow("the shipped empty list never opens the window")
        << QByteArray() << QByteArray() << QByteArray("[]") << none << 0 << QByteArray("[]\n") << false << false;
    QTest::newRow("a list that became empty is stored but not shown")
        << two << QByteArray() << QByteArray("[]") << QVariant(false) << 0 << QByteArray("[]") << false << true;
    QTest::newRow("an object changes nothing")
        << two << QByteArray() << QByteArray(R"({"name": "x"})") << QVariant(false) << 0 << two << false << false;
    QByteArray broken = bytes(shot);
    broken.replace("beta-2", "beta\xC0\xAF");
    QTest::newRow("invalid UTF-8 changes nothing")
        << two << QByteArray() << broken << QVariant(false) << 0 << two << false << false;
    QTest::newRow("over 1 MB changes nothing")
        << two << QByteArray() << huge << QVariant(false) << 0 << two << false << false;
    QTest::newRow("no list on the service changes nothing")
        << two << QByteArray() << QByteArray() << QVariant(false) << 0 << two << false << false;
}

void TestMaker::productListAtLaunch()
{
    QFETCH(QByteArray, cacheBefore);
    QFETCH(QByteArray, defaultList);
    QFETCH(QByteArray, remote);
    QFETCH(QVariant, storedShow);
    QFETCH(int, launchDelayMs);
    QFETCH(QByteArray, cacheAfter);
    QFETCH(bool, shown);
    QFETCH(bool, reTicked);

    QTemporaryDir dir;
    const QString folder = dir.filePath(u"jsons"_s);
    QVERIFY(QDir().mkpath(folder));
    if (!remote.isNull())
        QVERIFY(writeFile(folder + u"/products.json"_s, remote));
    MakerServiceRig service({u"--products"_s, folder});
    QVERIFY2(service.start(), qPrintable(service.errors()));
    setSetting(Services::kMakerHost, service.baseUrl());
    if (storedShow.isValid())
        Preferences::shared().setValue(QLatin1String(MakerKeys::kShowProductsStartUp), storedShow.toBool());

    MacAppHelper::Seams seams;
    seams.products.cachePath = dir.filePath(u"Documents/.zan_products.json"_s);
    if (!cacheBefore.isNull()) {
        QVERIFY(QDir().mkpath(dir.filePath(u"Documents"_s)));
        QVERIFY(writeFile(seams.products.cachePath, cacheBefore));
    }
    if (!defaultList.isNull()) {
        seams.products.defaultListPath = dir.filePath(u"default.json"_s);
        QVERIFY(writeFile(seams.products.defaultListPath, defaultList));
    }
    seams.launchDelayMs = launchDelayMs;
    QMainWindow main;
    MacAppHelper helper(seams);
    helper.awakeFromNib(&main);
    KQProductsWindowCtl *ctl = helper.recWndCtl();
    QSignalSpy finished(ctl, &KQProductsWindowCtl::remoteRequestFinished);
    QVERIFY(finished.wait(10000));
    QTest::qWait(20);  // a launch timer of 0 ms has had its turn

    QCOMPARE(readFile(seams.products.cachePath), cacheAfter);
    QCOMPARE(ctl->products(), MakerRules::parseProductList(cacheAfter).value_or(QJsonArray()));
    QCOMPARE(ctl->window()->isVisible(), shown);
    if (shown) {
        QCOMPARE(ctl->window()->parentWidget(), &main);
        QCOMPARE(ctl->window()->windowModality(), Qt::WindowModal);
        QVERIFY(ctl->sliderView()->isAdvancing());
        QCOMPARE(ctl->sliderView()->count(), ctl->products().size());
        QCOMPARE(ctl->lblProductName()->text(), u"Alpha"_s);
    }
    if (reTicked) {
        QVERIFY(ctl->btnShowState()->isChecked());
        QSettings onDisk(mPrefs->path(), QSettings::IniFormat);
        QCOMPARE(onDisk.value(QLatin1String(MakerKeys::kShowProductsStartUp)).toBool(), true);
    } else {
        QCOMPARE(Preferences::shared().value(QLatin1String(MakerKeys::kShowProductsStartUp)), storedShow);
    }
    const bool failed = remote.isNull() || remote.size() > MakerKeys::kMaxBodyBytes;
    QCOMPARE(mLog.filter(QRegularExpression(u"^error : "_s)).size(), failed ? 1 : 0);

    // Closing ends the sheet and the automatic advance.
    ctl->closeDown();
    QVERIFY(!ctl->window()->isVisible());
    QVERIFY(!ctl->sliderView()->isAdvancing());
}

void TestMaker::slidesOpenOnlyWebLinks()
{
    RecordingDesktop desktop;
    KQProductsWindowCtl::Options options;
    options.cachePath = mDir.filePath(u"links.json"_s);
    KQProductsWindowCtl ctl(options);
    const QStringList links{u"https://store.example/a"_s, u"http://store.example/b"_s,  u"mailto:x@example.org"_s,
                            u"javascript:alert(1)"_s,     u"file:///home/me/.bashrc"_s, QString()};
    QJsonArray products;
    for (int i = 0; i < links.size(); ++i) {
        QJsonObject p = product(u"P%1"_s.arg(i), u"shot"_s);
        p.insert(u"appstorelink"_s, links.at(i));
        products.append(p);
    }
    ctl.setProducts(products);
    QCOMPARE(ctl.sliderView()->count(), links.size());
    for (int i = -1; i <= links.size(); ++i)
        ctl.slideShowViewDidClickSlide(ctl.sliderView(), i);
    QCOMPARE(desktop.calls().size(), 2);
    QCOMPARE(desktop.calls().at(0).target, links.at(0));
    QCOMPARE(desktop.calls().at(1).target, links.at(1));

    // The shown slide names its product; indexes outside the list change nothing.
    ctl.slideShowViewDidShowSlide(ctl.sliderView(), 2);
    QCOMPARE(ctl.lblProductName()->text(), u"P2"_s);
    ctl.slideShowViewDidShowSlide(ctl.sliderView(), int(links.size()));
    ctl.slideShowViewDidShowSlide(ctl.sliderView(), -1);
    QCOMPARE(ctl.lblProductName()->text(), u"P2"_s);
    // A click on the slide show itself reaches the same rule.
    ctl.sliderView()->showSlide(0);
    ctl.sliderView()->resize(400, 300);
    QTest::mouseClick(ctl.sliderView(), Qt::LeftButton, {}, QPoint(200, 150));
    QCOMPARE(desktop.calls().size(), 3);
    QCOMPARE(desktop.calls().last().target, links.at(0));
}

void TestMaker::screenshotAddressesLoad()
{
    // A PNG on the service, named by an http screenshot; an https one is an
    // address too, and a resource name loads no address.
    QTemporaryDir dir;
    QImage png(32, 20, QImage::Format_RGB32);
    png.fill(Qt::darkCyan);
    QVERIFY(png.save(dir.filePath(u"shot.png"_s)));
    MakerServiceRig service({u"--products"_s, dir.path()});
    QVERIFY2(service.start(), qPrintable(service.errors()));
    KQProductsWindowCtl::Options options;
    options.cachePath = mDir.filePath(u"shots.json"_s);
    KQProductsWindowCtl ctl(options);
    const QString http = service.baseUrl() + u"/jsons/shot.png"_s;
    const QString https = u"https://127.0.0.1:1/shot.png"_s;
    ctl.setProducts({product(u"A"_s, http), product(u"B"_s, https), product(u"C"_s, u"shot"_s)});
    const QList<QWidget *> slides = ctl.sliderView()->slides();
    QCOMPARE(slides.size(), 3);
    auto *a = qobject_cast<UrlImageView *>(slides.at(0));
    auto *b = qobject_cast<UrlImageView *>(slides.at(1));
    auto *c = qobject_cast<UrlImageView *>(slides.at(2));
    QVERIFY(a && b && c);
    QCOMPARE(b->imageUrl(), QUrl(https));
    QVERIFY(c->imageUrl().isEmpty() && !c->isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(a->hasImage(), 10000);
    QCOMPARE(a->image().size(), QSize(32, 20));
}

void TestMaker::helpCommandsFollowTheirSettings()
{
    RecordingDesktop desktop;
    QMainWindow main;
    MacAppHelper::Seams seams;
    seams.products.cachePath = mDir.filePath(u"help.json"_s);
    seams.launchDelayMs = 60000;
    MacAppHelper helper(seams);
    helper.awakeFromNib(&main);
    QVERIFY(helper.helpMenu());
    QCOMPARE(main.menuBar()->actions().last(), helper.helpMenu()->menuAction());
    const QStringList commands{u"feedbackDown"_s, u"websiteDown"_s, u"rateDown"_s, u"moreProductsDown"_s};

    // Nothing set, an empty list: every command is off and does nothing.
    for (const QString &name : commands) {
        QVERIFY2(!helper.menuCommand(name)->isEnabled(), qPrintable(name));
        helper.menuCommand(name)->trigger();
    }
    helper.feedbackDown();
    helper.websiteDown();
    helper.rateDown();
    helper.moreProductsDown();
    QVERIFY(desktop.calls().isEmpty());
    QVERIFY(!helper.recWndCtl()->window()->isVisible());

    setSetting(Services::kMakerSupportAddress, u"help+velmora@example.org?cc=x@example.org"_s);
    setSetting(Services::kMakerWebsite, u"https://velmora.example/"_s);
    setSetting(Services::kMakerStoreLink, u"appstream://org.velmora.Velmora"_s);  // not a web address
    helper.recWndCtl()->setProducts(twoProducts());
    helper.refreshMenuStates();
    QVERIFY(helper.menuCommand(u"feedbackDown"_s)->isEnabled());
    QVERIFY(helper.menuCommand(u"websiteDown"_s)->isEnabled());
    QVERIFY(!helper.menuCommand(u"rateDown"_s)->isEnabled());
    QVERIFY(helper.menuCommand(u"moreProductsDown"_s)->isEnabled());
    helper.feedbackDown();
    helper.websiteDown();
    helper.rateDown();
    QCOMPARE(desktop.calls().size(), 2);
    // The address cannot add a header of its own; the subject names the product.
    QCOMPARE(QUrl(desktop.calls().at(0).target).toEncoded(),
             QByteArray("mailto:help%2Bvelmora@example.org%3Fcc%3Dx@example.org?subject=About%20Velmora"));
    QCOMPARE(desktop.calls().at(1).target, u"https://velmora.example/"_s);

    setSetting(Services::kMakerStoreLink, u"https://store.example/org.velmora.Velmora"_s);
    helper.refreshMenuStates();
    QVERIFY(helper.menuCommand(u"rateDown"_s)->isEnabled());
    helper.menuCommand(u"rateDown"_s)->trigger();
    QCOMPARE(desktop.calls().last().target, u"https://store.example/org.velmora.Velmora"_s);

    // The product window's own buttons follow the website and developer page.
    helper.moreProductsDown();
    KQProductsWindowCtl *ctl = helper.recWndCtl();
    QVERIFY(ctl->window()->isVisible());
    QVERIFY(ctl->btnViewSite()->isEnabled());
    QVERIFY(!ctl->btnMoreApp()->isEnabled());
    QVERIFY(ctl->btnMoreApp()->isDefault());
    ctl->btnViewSite()->click();
    QCOMPARE(desktop.calls().last().target, u"https://velmora.example/"_s);
    // Unticking the box is stored at once.
    ctl->btnShowState()->click();
    QCOMPARE(
        QSettings(mPrefs->path(), QSettings::IniFormat).value(QLatin1String(MakerKeys::kShowProductsStartUp)).toBool(),
        false);
    QVERIFY(!ctl->showAtLaunch());
    ctl->btnClose()->click();
    QVERIFY(!ctl->window()->isVisible());
}

// --- the service --------------------------------------------------------------------

void TestMaker::serviceServesOnlyItsFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(u"jsons/sub"_s)));
    QVERIFY(writeFile(dir.filePath(u"jsons/products.json"_s), "[]"));
    QVERIFY(writeFile(dir.filePath(u"jsons/.hidden"_s), "secret"));
    QVERIFY(writeFile(dir.filePath(u"jsons/sub/inner.json"_s), "secret"));
    QVERIFY(writeFile(dir.filePath(u"outside.json"_s), "secret"));
    const QString reports = dir.filePath(u"reports.jsonl"_s);
    MakerServiceRig service({u"--products"_s, dir.filePath(u"jsons"_s), u"--report-log"_s, reports});
    QVERIFY2(service.start(), qPrintable(service.errors()));
    auto get = [&](const QString &path) { return HttpClient::get(QUrl(service.baseUrl() + path)); };

    const HttpResult list = get(u"/jsons/products.json"_s);
    QVERIFY(list.ok());
    QCOMPARE(list.body, QByteArray("[]"));
    QCOMPARE(list.header("Content-Type"), QByteArray("application/json"));
    for (const QString &path :
         {u"/jsons/..%2Foutside.json"_s, u"/jsons/.hidden"_s, u"/jsons/sub/inner.json"_s, u"/jsons/sub%2Finner.json"_s,
          u"/jsons/missing.json"_s, u"/jsons/productsXjson"_s, u"/common_task/getconfigXphp"_s, u"/other"_s}) {
        const HttpResult r = get(path);
        QVERIFY2(r.status == 404 && !r.body.contains("secret"), qPrintable(path));
    }
    // Without a configuration file the answer is an empty object.
    QCOMPARE(get(u"/common_task/getconfig.php"_s).body, QByteArray("{}"));
    // A report whose values hold line breaks is still one line of the log.
    QVERIFY(get(u"/common_task/reportstartup.php?appver=1&userid=a%0A%7B%22x%22%3A1%7D&channelid=5"_s).ok());
    const QByteArray logged = readFile(reports);
    QCOMPARE(logged.count('\n'), 1);
    const QJsonObject record = QJsonDocument::fromJson(logged).object();
    QCOMPARE(record.value(u"userid"_s).toString(), u"a\n{\"x\":1}"_s);
    QCOMPARE(record.value(u"channelid"_s).toString(), u"5"_s);
}

QTEST_MAIN(TestMaker)
#include "tst_maker.moc"
