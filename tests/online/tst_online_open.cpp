// Covers from MusicBrainz and the Cover Art Archive, lyrics from LRCLIB:
// the request rules and readers (fed the sample replies in replies/, written
// from the services' documentation, see replies/README.md), and the fetcher
// against fakes on 127.0.0.1 that insist on an identifying User-Agent. Time
// comes from a fake clock: the one-request-a-second pacing and the waits
// after a 503 are checked without sleeping.
#include <QtTest>

#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "online/OnlineAlbumImgLRCFetcher.h"
#include "online/OnlinePacing.h"
#include "online/OnlineReplies.h"
#include "online/OnlineRules.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/Services.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(FakeResponse)

namespace {
const QString kRelease = u"b84ee12a-09ef-421b-82de-0441a926375b"_s;  // the best of musicbrainz-release-search.json

QByteArray sample(const QString &name)
{
    QFile file(QStringLiteral(VELMORA_ONLINE_REPLIES) + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Time that moves only when someone waits.
class FakeClock : public OnlineClock {
public:
    qint64 nowMs() override { return now.load(); }
    void sleepMs(qint64 ms) override
    {
        if (ms <= 0)
            return;
        now += ms;
        slept += ms;
        QMutexLocker lock(&mutex);
        sleeps << ms;
    }
    std::atomic<qint64> now{1'000'000};
    std::atomic<qint64> slept{0};
    QMutex mutex;
    QList<qint64> sleeps;
};

class Recorder : public OnlineAlbumImgLRCFetcherDelegate {
public:
    void onlineFetherDidGetImageURLString(const QString &url) override
    {
        mEvents << u"image:"_s + (url.isNull() ? u"(none)"_s : url);
    }
    void onlineFetherDidGetLRC(const QString &lrc) override
    {
        mEvents << u"lrc:"_s + (lrc.isNull() ? u"(none)"_s : lrc);
    }
    void onlineFetherDidRecieveNetError(const QString &) override { mEvents << u"error"_s; }
    QStringList events() const { return mEvents; }

private:
    QStringList mEvents;
};

// A fake of MusicBrainz, the Cover Art Archive, LRCLIB and Last.fm, all on
// one server. Requests without the identifying User-Agent are refused, as
// MusicBrainz does.
struct OpenServices {
    OpenServices()
    {
        for (const QString &key : Services::keys())
            if (key.endsWith(u"Host"_s))
                Preferences::shared().setValue(key, server.baseUrl());
        Preferences::shared().setValue(QLatin1String(Services::kClientContact), u"tests@velmora.example"_s);
    }
    static bool identified(const FakeRequest &r)
    {
        return r.header("User-Agent") == HttpClient::defaultUserAgent() + " ( tests@velmora.example )";
    }
    void mb(const FakeResponse &response, FakeClock *clock = nullptr)
    {
        server.route(u"/ws/2/release/"_s, [response, clock, this](const FakeRequest &r) {
            if (clock) {
                QMutexLocker lock(&mutex);
                mbTimes << clock->nowMs();
            }
            return identified(r) ? response : FakeResponse::withStatus(403, "{\"error\": \"no User-Agent\"}");
        });
    }
    void lrclib(const FakeResponse &get, const FakeResponse &search)
    {
        server.route(u"/api/get"_s,
                     [get](const FakeRequest &r) { return identified(r) ? get : FakeResponse::withStatus(403); });
        server.route(u"/api/search"_s,
                     [search](const FakeRequest &r) { return identified(r) ? search : FakeResponse::withStatus(403); });
    }
    QStringList paths() const
    {
        QStringList out;
        for (const FakeRequest &r : server.requests())
            out << r.path;
        return out;
    }
    FakeHttpServer server;
    QMutex mutex;
    QList<qint64> mbTimes;
};

FakeResponse json(const QByteArray &body) { return FakeResponse::ok(body, "application/json"); }
}  // namespace

class TestOnlineOpen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void requestAddresses();
    void userAgentNamesAContact_data();
    void userAgentNamesAContact();
    void musicBrainzReplies_data();
    void musicBrainzReplies();
    void lrclibLyricChoice_data();
    void lrclibLyricChoice();

    void coverFallbackOrder_data();
    void coverFallbackOrder();
    void coverBadInput_data();
    void coverBadInput();
    void musicBrainzAtMostOnceASecond();
    void lrclibGetThenSearch_data();
    void lrclibGetThenSearch();

private:
    std::unique_ptr<TempPreferences> mPrefs;
    std::unique_ptr<FakeClock> mClock;
};

void TestOnlineOpen::initTestCase() { HttpClient::setDefaultLimitsForTesting({300, 3000, 1024 * 1024}); }

void TestOnlineOpen::cleanupTestCase() { HttpClient::setDefaultLimitsForTesting({}); }

void TestOnlineOpen::init()
{
    mPrefs = std::make_unique<TempPreferences>();
    Preferences::shared().registerDefaults({{u"TrimLRCTime"_s, true}, {u"PopLRCWnd"_s, 1}, {u"ServerType"_s, 2}});
    mClock = std::make_unique<FakeClock>();
    OnlineClock::setForTesting(mClock.get());
    OnlineRateLimiter::musicBrainz().reset();
}

void TestOnlineOpen::cleanup()
{
    OnlineClock::setForTesting(nullptr);
    mClock.reset();
    mPrefs.reset();
}

void TestOnlineOpen::requestAddresses()
{
    const QString base = u"https://mb.example"_s;
    QCOMPARE(OnlineRules::musicBrainzReleaseSearchUrl(base, u"Simon & Garfunkel"_s, u"Say \"Hi\" \\o/"_s).toEncoded(),
             QByteArray("https://mb.example/ws/2/release/?query=release:%22Say%20%5C%22Hi%5C%22%20%5C%5Co/%22%20AND%20"
                        "artist:%22Simon%20%26%20Garfunkel%22&fmt=json&limit=10"));
    QCOMPARE(OnlineRules::coverArtArchiveFrontUrl(u"https://caa.example"_s, kRelease.toUpper()).toEncoded(),
             "https://caa.example/release/" + kRelease.toLatin1() + "/front-500");
    // Only a MusicBrainz id goes into the path.
    for (const QString &bad : {u"../../etc/passwd"_s, u"b84ee12a-09ef-421b-82de-0441a926375b/../x"_s, QString()})
        QVERIFY(OnlineRules::coverArtArchiveFrontUrl(u"https://caa.example"_s, bad).isEmpty());
    QCOMPARE(OnlineRules::lrclibGetUrl(u"https://lrclib.example"_s, u"A & B"_s, u"Who?"_s, u"X+Y"_s, 233).toEncoded(),
             QByteArray("https://lrclib.example/api/get?artist_name=A%20%26%20B&track_name=Who%3F&album_name=X%2BY"
                        "&duration=233"));
    QCOMPARE(OnlineRules::lrclibSearchUrl(u"https://lrclib.example"_s, u"A"_s, u"T"_s, QString()).toEncoded(),
             QByteArray("https://lrclib.example/api/search?track_name=T&artist_name=A"));
}

void TestOnlineOpen::userAgentNamesAContact_data()
{
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QString>("support");
    QTest::addColumn<QByteArray>("inParentheses");
    QTest::newRow("the contact setting") << u"me@example.org"_s << u"help@maker.example"_s
                                         << QByteArray("me@example.org");
    QTest::newRow("else the maker's address")
        << QString() << u"help@maker.example"_s << QByteArray("help@maker.example");
    QTest::newRow("else the application id") << QString() << QString() << QByteArray("org.velmora.Velmora");
    QTest::newRow("no line breaks into the header")
        << u"a@b.example\r\nX-Evil: 1"_s << QString() << QByteArray("a@b.exampleX-Evil: 1");
}

void TestOnlineOpen::userAgentNamesAContact()
{
    QFETCH(QString, contact);
    QFETCH(QString, support);
    QFETCH(QByteArray, inParentheses);
    Preferences::shared().setValue(QLatin1String(Services::kClientContact), contact);
    Preferences::shared().setValue(QLatin1String(Services::kMakerSupportAddress), support);
    QCOMPARE(OnlineRules::identifyingUserAgent(), "Velmora/" VELMORA_VERSION " ( " + inParentheses + " )");
}

void TestOnlineOpen::musicBrainzReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("document");
    QTest::addColumn<QString>("best");
    QTest::newRow("sample: the first of the best scores")
        << sample(u"musicbrainz-release-search.json"_s) << true << kRelease;
    QTest::newRow("sample: no hits") << sample(u"musicbrainz-release-search-empty.json"_s) << true << QString();
    QTest::newRow("below the threshold") << QByteArray(
        "{\"releases\":[{\"id\":\"9e8d7c6b-5a49-4382-9170-6f5e4d3c2b1a\",\"score\":89}]}")
                                         << true << QString();
    QTest::newRow("score as text, id checked")
        << QByteArray("{\"releases\":[{\"id\":\"../x\",\"score\":100},"
                      "{\"id\":\"9E8D7C6B-5A49-4382-9170-6F5E4D3C2B1A\",\"score\":\"95\"}]}")
        << true << u"9e8d7c6b-5a49-4382-9170-6f5e4d3c2b1a"_s;
    QTest::newRow("another shape") << QByteArray("{\"release-groups\":[{\"id\":\"x\"}]}") << true << QString();
    QTest::newRow("an array") << QByteArray("[1,2]") << false << QString();
    QTest::newRow("HTML") << QByteArray("<html>Service unavailable</html>") << false << QString();
    QTest::newRow("empty") << QByteArray() << false << QString();
}

void TestOnlineOpen::musicBrainzReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, document);
    QFETCH(QString, best);
    QVERIFY(!QByteArray(QTest::currentDataTag()).startsWith("sample") || !body.isEmpty());
    const OnlineReplies::MusicBrainzSearch search = OnlineReplies::parseMusicBrainzReleases(body);
    QCOMPARE(search.document, document);
    QCOMPARE(OnlineReplies::bestMusicBrainzRelease(search, OnlineReplies::kMusicBrainzMinScore), best);
}

void TestOnlineOpen::lrclibLyricChoice_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<QString>("lyric");
    const QByteArray get = sample(u"lrclib-get.json"_s);
    QTest::newRow("trim off: synced, time tags kept")
        << get << false
        << u"[00:17.12] First line of the song\n[00:21.50] Second line of "
           "the song\n[00:26.00] \n[00:31.04] A line after a pause\n[00:36.00] "_s;
    QTest::newRow("trim on: plain") << get << true
                                    << u"First line of the song\nSecond line of the song\n\nA line after a pause"_s;
    QTest::newRow("trim on, only synced: trimmed by the rule")
        << QByteArray("{\"plainLyrics\":null,\"syncedLyrics\":\"[00:01.00]One\\n[00:02.00]Two\"}") << true
        << u"One\nTwo"_s;
    QTest::newRow("trim off, only plain")
        << QByteArray("{\"plainLyrics\":\"Plain\",\"syncedLyrics\":null}") << false << u"Plain"_s;
    QTest::newRow("instrumental") << sample(u"lrclib-instrumental.json"_s) << false << QString();
    QTest::newRow("not found") << sample(u"lrclib-get-404.json"_s) << true << QString();
}

void TestOnlineOpen::lrclibLyricChoice()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, trim);
    QFETCH(QString, lyric);
    QVERIFY(!body.isEmpty());
    const auto record = OnlineReplies::parseLrclibRecord(body);
    QVERIFY(record);
    QCOMPARE(OnlineReplies::lrclibLyric(*record, trim), lyric);
}

void TestOnlineOpen::coverFallbackOrder_data()
{
    QTest::addColumn<bool>("key");
    QTest::addColumn<QByteArray>("lastfm");
    QTest::addColumn<QStringList>("paths");  // asked, in order
    QTest::addColumn<QString>("image");      // reported; %1 the server
    const QByteArray found = "<lfm><album><image size=\"extralarge\">http://img.example/l.jpg</image></album></lfm>";
    const QByteArray nothing = "<lfm><album><image size=\"extralarge\"></image></album></lfm>";
    const QString archive = u"image:%1/release/"_s + kRelease + u"/front-500"_s;
    QTest::newRow("key: Last.fm answers")
        << true << found << QStringList{u"/2.0/"_s} << u"image:http://img.example/l.jpg"_s;
    QTest::newRow("key: Last.fm finds nothing, then the archive")
        << true << nothing << QStringList{u"/2.0/"_s, u"/ws/2/release/"_s} << archive;
    QTest::newRow("no key: the archive alone") << false << found << QStringList{u"/ws/2/release/"_s} << archive;
}

void TestOnlineOpen::coverFallbackOrder()
{
    QFETCH(bool, key);
    QFETCH(QByteArray, lastfm);
    QFETCH(QStringList, paths);
    QFETCH(QString, image);
    OpenServices fake;
    fake.server.route(u"/2.0/"_s, FakeResponse::ok(lastfm, "text/xml"));
    fake.mb(json(sample(u"musicbrainz-release-search.json"_s)));
    Recorder rec;
    OnlineAlbumImgLRCFetcher fetcher;
    fetcher.setDelegate(&rec);
    if (key)
        fetcher.setLastfmApiKey(u"0123456789abcdef0123456789abcdef"_s);
    fetcher.fetchAlbumImgWithArtist(u"Up/Down"_s, u"Two Rooms"_s);
    QCOMPARE(fake.paths(), paths);
    QCOMPARE(rec.events(), QStringList{image.contains(u"%1"_s) ? image.arg(fake.server.baseUrl()) : image});
    if (paths.contains(u"/ws/2/release/"_s)) {
        const FakeRequest mb = fake.server.requests(u"/ws/2/release/"_s).first();
        QCOMPARE(mb.query.queryItemValue(u"query"_s, QUrl::FullyDecoded),
                 u"release:\"Two Rooms\" AND artist:\"Up/Down\""_s);
        QCOMPARE(mb.query.queryItemValue(u"fmt"_s), u"json"_s);
    }
}

void TestOnlineOpen::coverBadInput_data()
{
    QTest::addColumn<QList<FakeResponse>>("replies");  // the search's answers in turn
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("found");
    QTest::addColumn<qint64>("waited");  // fake time slept for a retry
    const FakeResponse ok = json(sample(u"musicbrainz-release-search.json"_s));
    QTest::newRow("503 once, then the answer")
        << QList<FakeResponse>{FakeResponse::withStatus(503).withHeader("Retry-After", "3"), ok} << 2 << true
        << qint64(3000);
    QTest::newRow("503 twice: not found")
        << QList<FakeResponse>{FakeResponse::withStatus(503), FakeResponse::withStatus(503), ok} << 2 << false
        << qint64(1000);
    QTest::newRow("503 asking for an hour waits at most 10 s")
        << QList<FakeResponse>{FakeResponse::withStatus(503).withHeader("Retry-After", "3600"), ok} << 2 << true
        << qint64(10000);
    QTest::newRow("no hits") << QList<FakeResponse>{json(sample(u"musicbrainz-release-search-empty.json"_s))} << 1
                             << false << qint64(0);
    QTest::newRow("another shape") << QList<FakeResponse>{json("{\"releases\": \"none\"}")} << 1 << false << qint64(0);
    QTest::newRow("stalled") << QList<FakeResponse>{FakeResponse::stall()} << 1 << false << qint64(0);
    QTest::newRow("50 MB") << QList<FakeResponse>{FakeResponse::stream(50LL * 1024 * 1024)} << 1 << false << qint64(0);
    QTest::newRow("reset") << QList<FakeResponse>{FakeResponse::reset()} << -1 << false << qint64(0);
}

void TestOnlineOpen::coverBadInput()
{
    QFETCH(QList<FakeResponse>, replies);
    QFETCH(int, requests);
    QFETCH(bool, found);
    QFETCH(qint64, waited);
    OpenServices fake;
    auto turn = std::make_shared<std::atomic<int>>(0);
    fake.server.route(u"/ws/2/release/"_s, [replies, turn](const FakeRequest &) {
        return replies.at(std::min<int>((*turn)++, int(replies.size()) - 1));
    });
    Recorder rec;
    OnlineAlbumImgLRCFetcher fetcher;
    fetcher.setDelegate(&rec);
    fetcher.fetchAlbumImgWithArtist(u"Up/Down"_s, u"Two Rooms"_s);
    if (requests >= 0)
        QCOMPARE(int(fake.server.requests().size()), requests);
    QCOMPARE(rec.events().size(), 1);
    QCOMPARE(rec.events().first().contains(kRelease), found);
    if (!found)
        QVERIFY(rec.events().first() == u"image:"_s || rec.events().first() == u"image:(none)"_s);
    QCOMPARE(mClock->slept.load(), waited);
}

void TestOnlineOpen::musicBrainzAtMostOnceASecond()
{
    OpenServices fake;
    fake.mb(json(sample(u"musicbrainz-release-search.json"_s)), mClock.get());
    Recorder rec;
    {
        OnlineAlbumImgLRCFetcher fetcher;
        fetcher.setDelegate(&rec);
        for (int i = 0; i < 5; ++i)
            fetcher.fetchAlbumImgWithArtist(u"Artist"_s, u"Album %1"_s.arg(i));
    }
    // A new fetcher (a new batch) keeps to the same pace.
    OnlineAlbumImgLRCFetcher next;
    next.setDelegate(&rec);
    next.fetchAlbumImgWithArtist(u"Artist"_s, u"Album 5"_s);
    QCOMPARE(fake.mbTimes.size(), 6);
    for (qsizetype i = 1; i < fake.mbTimes.size(); ++i)
        QVERIFY2(fake.mbTimes.at(i) - fake.mbTimes.at(i - 1) >= 1000, qPrintable(QString::number(i)));
    // The replies came at once, so the waits are the pace itself: 5 seconds for 6 requests.
    QCOMPARE(mClock->slept.load(), qint64(5000));
    QCOMPARE(rec.events().size(), 6);
}

void TestOnlineOpen::lrclibGetThenSearch_data()
{
    QTest::addColumn<FakeResponse>("get");
    QTest::addColumn<FakeResponse>("search");
    QTest::addColumn<QString>("album");
    QTest::addColumn<double>("duration");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("event");
    const FakeResponse get = json(sample(u"lrclib-get.json"_s));
    const FakeResponse notFound = FakeResponse::withStatus(404, sample(u"lrclib-get-404.json"_s));
    const FakeResponse search = json(sample(u"lrclib-search.json"_s));
    const QString album = u"Baldur's Gate 3 (Original Game Soundtrack)"_s;
    const QStringList both{u"/api/get"_s, u"/api/search"_s};
    QTest::newRow("get, trim off: synced")
        << get << search << album << 232.6 << false << QStringList{u"/api/get"_s}
        << u"lrc:[00:17.12] First line of the song\n[00:21.50] Second line of the song\n"
           "[00:26.00] \n[00:31.04] A line after a pause\n[00:36.00] "_s;
    QTest::newRow("get, trim on: plain")
        << get << search << album << 232.6 << true << QStringList{u"/api/get"_s}
        << u"lrc:First line of the song\nSecond line of the song\n\nA line after a pause"_s;
    QTest::newRow("404, then search: first record with lyrics")
        << notFound << search << album << 233.0 << true << both << u"lrc:Found by the search\nSecond line"_s;
    QTest::newRow("instrumental, then search")
        << json(sample(u"lrclib-instrumental.json"_s)) << search << album << 233.0 << false << both
        << u"lrc:[00:10.00] Found by the search\n[00:14.20] Second line"_s;
    QTest::newRow("no album: search only")
        << get << search << QString() << 233.0 << true << QStringList{u"/api/search"_s}
        << u"lrc:Found by the search\nSecond line"_s;
    QTest::newRow("no duration: search only") << get << search << album << 0.0 << true << QStringList{u"/api/search"_s}
                                              << u"lrc:Found by the search\nSecond line"_s;
    QTest::newRow("nothing anywhere") << notFound << json("[]") << album << 233.0 << true << both << u"lrc:(none)"_s;
    QTest::newRow("search of another shape")
        << notFound << json("{\"items\":[]}") << album << 233.0 << true << both << u"lrc:(none)"_s;
    QTest::newRow("get stalls: no second wait")
        << FakeResponse::stall() << search << album << 233.0 << true << QStringList{u"/api/get"_s} << u"lrc:(none)"_s;
    QTest::newRow("search 50 MB") << notFound << FakeResponse::stream(50LL * 1024 * 1024) << album << 233.0 << true
                                  << both << u"lrc:(none)"_s;
}

void TestOnlineOpen::lrclibGetThenSearch()
{
    QFETCH(FakeResponse, get);
    QFETCH(FakeResponse, search);
    QFETCH(QString, album);
    QFETCH(double, duration);
    QFETCH(bool, trim);
    QFETCH(QStringList, paths);
    QFETCH(QString, event);
    OpenServices fake;
    fake.lrclib(get, search);
    Preferences::shared().setValue(u"ServerType"_s, 3);
    Preferences::shared().setValue(u"TrimLRCTime"_s, trim);
    Recorder rec;
    OnlineAlbumImgLRCFetcher fetcher;
    fetcher.setDelegate(&rec);
    fetcher.beginDownloadWithTitle(u"I Want to Live"_s, u"Borislav Slavov"_s, album, duration);
    QStringList asked = fake.paths();
    asked.removeAll(u"/ws/2/release/"_s);  // the cover lookup of a file with an album
    QCOMPARE(asked, paths);
    QCOMPARE(rec.events().filter(u"lrc:"_s), QStringList{event});
    const QList<FakeRequest> gets = fake.server.requests(u"/api/get"_s);
    if (!gets.isEmpty()) {
        QCOMPARE(gets.first().query.queryItemValue(u"duration"_s), u"233"_s);
        QCOMPARE(gets.first().query.queryItemValue(u"album_name"_s, QUrl::FullyDecoded), album);
        QCOMPARE(gets.first().query.queryItemValue(u"artist_name"_s, QUrl::FullyDecoded), u"Borislav Slavov"_s);
        QCOMPARE(gets.first().query.queryItemValue(u"track_name"_s, QUrl::FullyDecoded), u"I Want to Live"_s);
    }
}

QTEST_MAIN(TestOnlineOpen)
#include "tst_online_open.moc"
