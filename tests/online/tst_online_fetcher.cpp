// The cover and lyric fetcher against fake Last.fm, QianQian and Baidu
// servers on 127.0.0.1: the requests it sends, what it reports for each kind
// of reply, the lyric choice asked from a worker thread, and the replies that
// must end in "nothing found" or a network error instead of a hang.
#include <QtTest>

#include <QLabel>
#include <QTableView>
#include <QThread>

#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "online/LrcSelWndCtl.h"
#include "online/OnlineAlbumImgLRCFetcher.h"
#include "online/OnlineRules.h"
#include "platform/HttpClient.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/Services.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(FakeResponse)

namespace {
constexpr int kIdleMs = 300;
const QString kKey = u"0123456789abcdef0123456789abcdef"_s;

// What the delegate heard, in order: "image:<url>", "lrc:<text>", "error"; a
// null report shows as "(none)".
class Recorder : public OnlineAlbumImgLRCFetcherDelegate {
public:
    void onlineFetherDidGetImageURLString(const QString &url) override { add(u"image:"_s, url); }
    void onlineFetherDidGetLRC(const QString &lrc) override { add(u"lrc:"_s, lrc); }
    void onlineFetherDidRecieveNetError(const QString &) override { add(u"error"_s, u""_s); }
    QStringList events() const
    {
        QMutexLocker lock(&mMutex);
        return mEvents;
    }

private:
    void add(const QString &kind, const QString &value)
    {
        QMutexLocker lock(&mMutex);
        mEvents << kind + (value.isNull() ? u"(none)"_s : value);
    }
    mutable QMutex mMutex;
    QStringList mEvents;
};

QByteArray qianQianResults(const QList<std::array<const char *, 3>> &rows)  // id, title, artist
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<result>\r\n";
    for (const auto &r : rows)
        body += QByteArray("\t<lrc id=\"") + r[0] + "\" artist=\"" + r[2] + "\" title=\"" + r[1] + "\"></lrc>\r\n";
    return body + "</result>\r\n";
}

// The id asked for by a QianQian download request, empty for a search.
QString downloadedId(const FakeRequest &r)
{
    if (!r.rawQuery.startsWith("dl?"))
        return {};
    return QUrlQuery(QString::fromLatin1(r.rawQuery.mid(3))).queryItemValue(u"Id"_s);
}

QStringList capturedLog;
}  // namespace

class TestOnlineFetcher : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void albumRequestCarriesTheValuesAndHidesTheKey();
    void noKeyNoAlbumRequest();
    void albumOutcomes_data();
    void albumOutcomes();
    void lookupOrderAndInputs();

    void qianQianChoice_data();
    void qianQianChoice();
    void qianQianRealCapture_data();
    void qianQianRealCapture();
    void baiduLookups_data();
    void baiduLookups();
    void noLyricService();

    void lyricSearchFailuresAreNetErrors_data();
    void lyricSearchFailuresAreNetErrors();
    void lyricDownloadFailuresAreNothingFound_data();
    void lyricDownloadFailuresAreNothingFound();

    void choiceAskedFromAWorker();

private:
    void pointServicesAt(const FakeHttpServer &server);
    std::unique_ptr<TempPreferences> mPrefs;
};

void TestOnlineFetcher::initTestCase()
{
    L10n::install(u"en"_s);
    HttpClient::setDefaultLimitsForTesting({kIdleMs, 3000, 1024 * 1024});
    KQLogging::setSink([](const QString &line) {
        static QMutex mutex;
        QMutexLocker lock(&mutex);
        capturedLog << line;
    });
}

void TestOnlineFetcher::cleanupTestCase()
{
    KQLogging::setSink(nullptr);
    HttpClient::setDefaultLimitsForTesting({});
}

void TestOnlineFetcher::init()
{
    mPrefs = std::make_unique<TempPreferences>();
    Preferences::shared().registerDefaults(
        {{u"TrimLRCTime"_s, true}, {u"PopLRCWnd"_s, 1}, {u"ServerType"_s, 2}, {u"ArtWorkDownloadOptionsKey"_s, 0}});
    capturedLog.clear();
}

void TestOnlineFetcher::cleanup()
{
    LrcSelWndCtl::setModalRunnerForTesting(nullptr);
    mPrefs.reset();
}

void TestOnlineFetcher::pointServicesAt(const FakeHttpServer &server)
{
    // Every service at the fake: nothing may leave this machine.
    for (const QString &key : Services::keys())
        if (key.endsWith(u"Host"_s))
            Preferences::shared().setValue(key, server.baseUrl());
}

void TestOnlineFetcher::albumRequestCarriesTheValuesAndHidesTheKey()
{
    FakeHttpServer server;
    pointServicesAt(server);
    server.route(u"/2.0/"_s, FakeResponse::ok("<lfm status=\"ok\"><album><image size=\"extralarge\">"
                                              "http://img.example/c.jpg</image></album></lfm>",
                                              "text/xml"));
    Recorder rec;
    OnlineAlbumImgLRCFetcher fetcher;
    fetcher.setDelegate(&rec);
    fetcher.setLastfmApiKey(kKey);
    fetcher.fetchAlbumImgWithArtist(u"Up/Down"_s, u"Two Rooms"_s);

    QCOMPARE(rec.events(), QStringList{u"image:http://img.example/c.jpg"_s});
    const QList<FakeRequest> sent = server.requests(u"/2.0/"_s);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().rawQuery,
             "method=album.getinfo&api_key=" + kKey.toLatin1() + "&album=Two%20Rooms&artist=Up/Down");
    // The key reaches the service and never the log.
    bool sawUrl = false, sawAfter = false;
    for (const QString &line : std::as_const(capturedLog)) {
        QVERIFY2(!line.contains(kKey), qPrintable(line));
        sawUrl = sawUrl || (line.contains(u"url string:"_s) && line.contains(u"api_key=***&album=Two Rooms"_s));
        sawAfter = sawAfter || (line.contains(u"after url:"_s) && line.contains(u"api_key=***&album=Two%20Rooms"_s));
    }
    QVERIFY(sawUrl);
    QVERIFY(sawAfter);
}

void TestOnlineFetcher::noKeyNoAlbumRequest()
{
    FakeHttpServer server;
    pointServicesAt(server);
    Preferences::shared().setValue(QLatin1String(Services::kMusicBrainzHost), QString());
    Recorder rec;
    OnlineAlbumImgLRCFetcher fetcher;
    fetcher.setDelegate(&rec);
    fetcher.beginDownloadWithTitle(u"T"_s, u"A"_s, u"B"_s);
    QVERIFY(server.requests().isEmpty());
    QVERIFY(rec.events().isEmpty());

    // A switched-off service is not asked either, key or not.
    fetcher.setLastfmApiKey(kKey);
    Preferences::shared().setValue(QLatin1String(Services::kLastfmHost), QString());
    fetcher.fetchAlbumImgWithArtist(u"A"_s, u"B"_s);
    QVERIFY(server.requests().isEmpty());
    QVERIFY(rec.events().isEmpty());
}

void TestOnlineFetcher::albumOutcomes_data()
{
    QTest::addColumn<FakeResponse>("response");
    QTest::addColumn<QString>("event");
    QTest::newRow("several images, the extralarge one")
        << FakeResponse::ok("<lfm><album><image size=\"large\">l</image><image size=\"extralarge\">http://x/e.png"
                            "</image><image size=\"mega\">m</image></album></lfm>")
        << u"image:http://x/e.png"_s;
    QTest::newRow("extralarge with empty text") << FakeResponse::ok("<lfm><album><image size=\"small\">s</image>"
                                                                    "<image size=\"extralarge\"/></album></lfm>")
                                                << u"image:"_s;
    QTest::newRow("album not found") << FakeResponse::ok("<lfm status=\"failed\"><error code=\"6\">x</error></lfm>")
                                     << u"image:(none)"_s;
    QTest::newRow("malformed XML") << FakeResponse::ok("<lfm><album><image size=\"extralarge\">x</lfm>")
                                   << u"image:(none)"_s;
    QTest::newRow("invalid key, 403") << FakeResponse::withStatus(403,
                                                                  "<lfm status=\"failed\"><error code=\"10\"/></lfm>")
                                      << u"image:(none)"_s;
    QTest::newRow("stall") << FakeResponse::stall() << u"image:(none)"_s;
    QTest::newRow("reset") << FakeResponse::reset() << u"image:(none)"_s;
    QTest::newRow("50 MB") << FakeResponse::stream(50LL * 1024 * 1024) << u"image:(none)"_s;
}

void TestOnlineFetcher::albumOutcomes()
{
    QFETCH(FakeResponse, response);
    QFETCH(QString, event);
    FakeHttpServer server;
    pointServicesAt(server);
    Preferences::shared().setValue(QLatin1String(Services::kCoverArtArchiveHost), QString());  // Last.fm alone
    server.route(u"/2.0/"_s, response);
    Recorder rec;
    OnlineAlbumImgLRCFetcher fetcher;
    fetcher.setDelegate(&rec);
    fetcher.setLastfmApiKey(kKey);
    QElapsedTimer clock;
    clock.start();
    fetcher.fetchAlbumImgWithArtist(u"A"_s, u"B"_s);
    QCOMPARE(rec.events(), QStringList{event});
    QVERIFY2(clock.elapsed() < 5000, "ended by the client's limits");
    if (event == u"image:(none)" && QByteArray(QTest::currentDataTag()) != "album not found")
        QVERIFY(capturedLog.filter(u"document is null,error:"_s).size() == 1);
}

void TestOnlineFetcher::lookupOrderAndInputs()
{
    FakeHttpServer server;
    pointServicesAt(server);
    Preferences::shared().setValue(u"ServerType"_s, 0);
    server.route(u"/2.0/"_s,
                 FakeResponse::ok("<lfm><album><image size=\"extralarge\">http://x/i.jpg</image></album></lfm>"));
    server.route(u"/dll/lyricsvr.dll"_s, [](const FakeRequest &r) {
        return r.rawQuery.startsWith("sh?") ? FakeResponse::ok(qianQianResults({{"5", "T", "A"}}))
                                            : FakeResponse::ok("[00:01]Words");
    });
    Recorder rec;
    OnlineAlbumImgLRCFetcher fetcher;
    fetcher.setDelegate(&rec);
    fetcher.setLastfmApiKey(kKey);
    fetcher.beginDownloadWithTitle(u"T"_s, u"A"_s, u"B"_s);
    QCOMPARE(rec.events(), (QStringList{u"image:http://x/i.jpg"_s, u"lrc:Words"_s}));

    // Without an album only the lyric is looked up; without an artist nothing.
    server.clearRequests();
    Recorder noAlbum;
    fetcher.setDelegate(&noAlbum);
    fetcher.beginDownloadWithTitle(u"T"_s, u"A"_s, QString());
    QCOMPARE(noAlbum.events(), QStringList{u"lrc:Words"_s});
    QVERIFY(server.requests(u"/2.0/"_s).isEmpty());
    Recorder noArtist;
    fetcher.setDelegate(&noArtist);
    server.clearRequests();
    fetcher.beginDownloadWithTitle(u"T"_s, QString(), u"B"_s);
    QVERIFY(noArtist.events().isEmpty());
    QVERIFY(server.requests().isEmpty());
}

void TestOnlineFetcher::qianQianChoice_data()
{
    QTest::addColumn<QByteArray>("results");
    QTest::addColumn<int>("popLRCWnd");
    QTest::addColumn<int>("answer");  // the choice window: row to confirm, -1 Cancel
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("downloaded");  // the id fetched, empty: none
    QTest::addColumn<QStringList>("events");
    const QByteArray three = qianQianResults({{"11", "It's late", "Night Owls"},
                                              {"12", "It's Late (live)", "Night Owls"},
                                              {"13", "It's Late", "Night Owls"}});
    const QByteArray caseOnly = qianQianResults({{"21", "IT'S LATE", "Night Owls"}, {"22", "It's late", "night owls"}});
    QTest::newRow("exact match third, taken without asking")
        << three << 1 << 0 << false << u"13"_s << QStringList{u"lrc:Lyric 13"_s};
    QTest::newRow("case differences, 0 gives up")
        << caseOnly << 0 << 0 << false << QString() << QStringList{u"lrc:(none)"_s};
    QTest::newRow("case differences, 2 takes the first")
        << caseOnly << 2 << 0 << false << u"21"_s << QStringList{u"lrc:Lyric 21"_s};
    QTest::newRow("asked, second confirmed") << caseOnly << 1 << 1 << true << u"22"_s << QStringList{u"lrc:Lyric 22"_s};
    QTest::newRow("asked, cancelled: no report at all") << caseOnly << 1 << -1 << true << QString() << QStringList{};
    QTest::newRow("no result") << qianQianResults({}) << 1 << 0 << false << QString() << QStringList{u"lrc:(none)"_s};
}

void TestOnlineFetcher::qianQianChoice()
{
    QFETCH(QByteArray, results);
    QFETCH(int, popLRCWnd);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QString, downloaded);
    QFETCH(QStringList, events);
    FakeHttpServer server;
    pointServicesAt(server);
    Preferences::shared().setValue(u"ServerType"_s, 0);
    Preferences::shared().setValue(u"PopLRCWnd"_s, popLRCWnd);
    server.route(u"/dll/lyricsvr.dll"_s, [results](const FakeRequest &r) {
        if (r.rawQuery.startsWith("sh?"))
            return FakeResponse::ok(results);
        return FakeResponse::ok("[00:00.10]Lyric " + downloadedId(r).toUtf8());
    });
    QList<QStringList> shown;
    LrcSelWndCtl::setModalRunnerForTesting([&](LrcSelWndCtl *ctl) {
        QStringList rows;
        for (const LRCSelectItem &item : ctl->aryItems())
            rows << item.title + u'/' + item.artist;
        shown << rows;
        if (answer < 0) {
            ctl->cancelDown();
            return;
        }
        ctl->tbView()->selectRow(answer);
        ctl->doneDown();
    });
    Recorder rec;
    OnlineAlbumImgLRCFetcher fetcher;
    fetcher.setDelegate(&rec);
    fetcher.beginDownloadWithTitle(u"It's Late"_s, u"Night Owls"_s, QString());

    QCOMPARE(rec.events(), events);
    QCOMPARE(shown.size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(shown.first(), (QStringList{u"IT'S LATE/Night Owls"_s, u"It's late/night owls"_s}));
    const QList<FakeRequest> sent = server.requests(u"/dll/lyricsvr.dll"_s);
    QVERIFY(!sent.isEmpty());
    // The search carries the encodings of "nightowls" and "itslate".
    QCOMPARE(sent.first().rawQuery, "sh?Artist=" + OnlineRules::utf16string(u"nightowls"_s).toLatin1()
                                        + "&Title=" + OnlineRules::utf16string(u"itslate"_s).toLatin1() + "&Flags=0");
    QCOMPARE(sent.size(), downloaded.isEmpty() ? 1 : 2);
    if (!downloaded.isEmpty())
        QCOMPARE(downloadedId(sent.at(1)), downloaded);
    const QByteArray tag(QTest::currentDataTag());
    const bool noExactMatch = !tag.startsWith("exact") && tag != "no result";
    QCOMPARE(capturedLog.filter(u"not find music..."_s).size(), noExactMatch ? 1 : 0);
}

void TestOnlineFetcher::qianQianRealCapture_data()
{
    QTest::addColumn<bool>("trim");
    QTest::newRow("trim on") << true;
    QTest::newRow("trim off") << false;
}

void TestOnlineFetcher::qianQianRealCapture()
{
    QFETCH(bool, trim);
    // The 2013 capture: the download of "Baby" by "Justin Bieber", id 155050.
    QByteArray lyric = "[00:00.00]Baby\n[00:00.50]Justin Bieber \n[00:01.00]\n[00:02.44]Oh woah\n[03:28.15]";
    const QString shared = TestSupport::sharedDir();
    if (!shared.isEmpty()) {
        QFile real(shared + u"/fixtures/services/qianqian-download.lrc"_s);
        if (real.open(QIODevice::ReadOnly))
            lyric = real.readAll();
    }
    FakeHttpServer server;
    pointServicesAt(server);
    Preferences::shared().setValue(u"ServerType"_s, 0);
    Preferences::shared().setValue(u"TrimLRCTime"_s, trim);
    server.route(u"/dll/lyricsvr.dll"_s, [lyric](const FakeRequest &r) {
        if (r.rawQuery.startsWith("sh?"))
            return FakeResponse::ok(qianQianResults({{"155050", "Baby", "Justin Bieber"}}), "text/html; charset=UTF-8");
        return r.rawQuery == "dl?Id=155050&Code=-277916630" ? FakeResponse::ok(lyric)
                                                            : FakeResponse::ok("<result errcode=\"32006\"/>");
    });
    Recorder rec;
    OnlineAlbumImgLRCFetcher fetcher;
    fetcher.setDelegate(&rec);
    fetcher.fetchLRCWithTitle(u"Baby"_s, u"Justin Bieber"_s);
    const QString text = QString::fromUtf8(lyric);
    QCOMPARE(rec.events(), QStringList{u"lrc:"_s + (trim ? OnlineRules::trimUselessInfoInLRC(text, true) : text)});
    QVERIFY(capturedLog.filter(u"code:-277916630"_s).size() == 1);
    QVERIFY(capturedLog.filter(u"--155050--Baby--Justin Bieber"_s).size() == 1);
}

void TestOnlineFetcher::baiduLookups_data()
{
    QTest::addColumn<QByteArray>("search");
    QTest::addColumn<QString>("path");  // the lyric file asked for, empty: none
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("event");
    const QByteArray gbLyric = "[ti:x]\n[00:01.00]\xd6\xd0\xce\xc4\n";  // 中文 in GB 18030
    QTest::newRow("id 99") << QByteArray("<result><count>1</count><url><lrcid>99</lrcid></url></result>")
                           << u"/bdlrc/0/99.lrc"_s << gbLyric << u"lrc:中文"_s;
    QTest::newRow("count 0") << QByteArray("<result><count>0</count></result>") << QString() << QByteArray()
                             << u"lrc:(none)"_s;
    QTest::newRow("no id") << QByteArray("<result><count>1</count><url></url></result>") << QString() << QByteArray()
                           << u"lrc:(none)"_s;
    QTest::newRow("bytes invalid in GB 18030")
        << QByteArray("<result><count>1</count><url><lrcid>64644</lrcid></url></result>") << u"/bdlrc/646/64644.lrc"_s
        << QByteArray("[00:01]\xff\xff\x80") << u"lrc:(none)"_s;
    QTest::newRow("only [ar:X]") << QByteArray("<result><count>1</count><url><lrcid>7</lrcid></url></result>")
                                 << u"/bdlrc/0/7.lrc"_s << QByteArray("[ar:X]") << u"lrc:"_s;
}

void TestOnlineFetcher::baiduLookups()
{
    QFETCH(QByteArray, search);
    QFETCH(QString, path);
    QFETCH(QByteArray, file);
    QFETCH(QString, event);
    FakeHttpServer server;
    pointServicesAt(server);
    Preferences::shared().setValue(u"ServerType"_s, 1);
    server.route(u"/x"_s, FakeResponse::ok(search));
    if (!path.isEmpty())
        server.route(path, FakeResponse::ok(file));
    Recorder rec;
    OnlineAlbumImgLRCFetcher fetcher;
    fetcher.setDelegate(&rec);
    fetcher.beginDownloadWithTitle(u"Two Rooms"_s, u"A & B"_s, QString());
    QCOMPARE(rec.events(), QStringList{event});
    const QList<FakeRequest> sent = server.requests();
    QCOMPARE(sent.first().rawQuery, QByteArray("op=12&count=1&title=Two%20Rooms$$A%20%26%20B$$$$"));
    QCOMPARE(sent.size(), path.isEmpty() ? 1 : 2);
    if (!path.isEmpty())
        QCOMPARE(sent.at(1).path, path);
}

void TestOnlineFetcher::noLyricService()
{
    FakeHttpServer server;
    pointServicesAt(server);
    Recorder rec;
    OnlineAlbumImgLRCFetcher fetcher;
    fetcher.setDelegate(&rec);
    for (int type : {2, 4, -1}) {
        Preferences::shared().setValue(u"ServerType"_s, type);
        fetcher.beginDownloadWithTitle(u"T"_s, u"A"_s, QString());
    }
    QVERIFY(server.requests().isEmpty());
    QVERIFY(rec.events().isEmpty());
}

void TestOnlineFetcher::lyricSearchFailuresAreNetErrors_data()
{
    QTest::addColumn<int>("serverType");
    QTest::addColumn<FakeResponse>("response");
    for (int type : {0, 1}) {
        const char *name = type == 0 ? "qianqian" : "baidu";
        QTest::addRow("%s: stall", name) << type << FakeResponse::stall();
        QTest::addRow("%s: stall after part", name) << type << FakeResponse::stallAfter(QByteArray(500, ' '), 10);
        QTest::addRow("%s: reset", name) << type << FakeResponse::reset();
        QTest::addRow("%s: 50 MB", name) << type << FakeResponse::stream(50LL * 1024 * 1024, false);
        QTest::addRow("%s: empty body", name) << type << FakeResponse::ok("");
        QTest::addRow("%s: server error", name) << type << FakeResponse::withStatus(500, "<result/>");
    }
}

void TestOnlineFetcher::lyricSearchFailuresAreNetErrors()
{
    QFETCH(int, serverType);
    QFETCH(FakeResponse, response);
    FakeHttpServer server;
    pointServicesAt(server);
    Preferences::shared().setValue(u"ServerType"_s, serverType);
    server.route(serverType == 0 ? u"/dll/lyricsvr.dll"_s : u"/x"_s, response);
    Recorder rec;
    OnlineAlbumImgLRCFetcher fetcher;
    fetcher.setDelegate(&rec);
    QElapsedTimer clock;
    clock.start();
    fetcher.beginDownloadWithTitle(u"T"_s, u"A"_s, QString());
    QCOMPARE(rec.events(), QStringList{u"error"_s});
    QVERIFY(server.requests().size() <= 2);  // Qt may retry a GET once on a reset
    QVERIFY2(clock.elapsed() < 5000, "ended by the client's limits");
}

void TestOnlineFetcher::lyricDownloadFailuresAreNothingFound_data()
{
    QTest::addColumn<FakeResponse>("response");
    QTest::newRow("stall") << FakeResponse::stall();
    QTest::newRow("reset") << FakeResponse::reset();
    QTest::newRow("50 MB") << FakeResponse::stream(50LL * 1024 * 1024);
    QTest::newRow("not UTF-8") << FakeResponse::ok("[00:01]caf\xe9");
    QTest::newRow("404") << FakeResponse::withStatus(404, "[00:01]gone");
}

void TestOnlineFetcher::lyricDownloadFailuresAreNothingFound()
{
    QFETCH(FakeResponse, response);
    FakeHttpServer server;
    pointServicesAt(server);
    Preferences::shared().setValue(u"ServerType"_s, 0);
    server.route(u"/dll/lyricsvr.dll"_s, [response](const FakeRequest &r) {
        return r.rawQuery.startsWith("sh?") ? FakeResponse::ok(qianQianResults({{"1", "T", "A"}})) : response;
    });
    Recorder rec;
    OnlineAlbumImgLRCFetcher fetcher;
    fetcher.setDelegate(&rec);
    fetcher.beginDownloadWithTitle(u"T"_s, u"A"_s, QString());
    QCOMPARE(rec.events(), QStringList{u"lrc:(none)"_s});
}

void TestOnlineFetcher::choiceAskedFromAWorker()
{
    FakeHttpServer server;
    pointServicesAt(server);
    Preferences::shared().setValue(u"ServerType"_s, 0);
    server.route(u"/dll/lyricsvr.dll"_s, [](const FakeRequest &r) {
        if (r.rawQuery.startsWith("sh?"))
            return FakeResponse::ok(
                qianQianResults({{"1", "Song (a)", "X"}, {"2", "Song (b)", "X"}, {"3", "Song", "Y"}}));
        return FakeResponse::ok("[00:01]From " + downloadedId(r).toUtf8());
    });
    QList<LrcSelWndCtl *> windows;
    QStringList tips;
    bool onMain = true;
    int answer = 2;
    LrcSelWndCtl::setModalRunnerForTesting([&](LrcSelWndCtl *ctl) {
        onMain = onMain && MainThread::isMainThread();
        windows << ctl;
        tips << ctl->lblTip()->text();
        if (answer < 0) {
            ctl->cancelDown();
            return;
        }
        ctl->tbView()->selectRow(answer);
        ctl->doneDown();
    });

    Recorder rec;
    OnlineAlbumImgLRCFetcher fetcher;
    fetcher.setDelegate(&rec);
    const auto lookUp = [&] {
        std::unique_ptr<QThread> worker(QThread::create([&] { fetcher.fetchLRCWithTitle(u"Song"_s, u"X"_s); }));
        QSignalSpy done(worker.get(), &QThread::finished);
        worker->start();
        QVERIFY(done.wait(5000));
    };
    lookUp();
    QCOMPARE(rec.events(), QStringList{u"lrc:From 3"_s});
    answer = -1;
    lookUp();
    QCOMPARE(rec.events(), QStringList{u"lrc:From 3"_s});  // the cancelled one reported nothing
    QVERIFY(onMain);
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows.at(0), windows.at(1));  // one window for the fetcher's life
    QCOMPARE(fetcher.lrcSelWncCtl(), windows.first());
    QVERIFY(tips.first().contains(u"Song"_s));
    QVERIFY(tips.first().contains(u"X"_s));
}

QTEST_MAIN(TestOnlineFetcher)
#include "tst_online_fetcher.moc"
