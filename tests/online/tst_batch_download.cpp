// The batch download through the real hub, its progress sheet and the real
// lyrics panel, against fake Last.fm and QianQian servers on 127.0.0.1: what
// reaches the files, the progress, the failure lists and their alerts,
// cancel, the network-error stop, covers that are not images, and a run
// without a Last.fm key.
#include <QtTest>

#include <QBuffer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>

#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "app/MainWndController.h"
#include "library/KQLibraryViewController.h"
#include "library/KQLoadingWndCtl.h"
#include "online/KQBatchDownloadCtl.h"
#include "online/KQLyricsViewController.h"
#include "online/LrcSelWndCtl.h"
#include "online/OnlinePacing.h"
#include "platform/Alert.h"
#include "platform/HttpClient.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/Secrets.h"
#include "platform/Services.h"

using namespace Qt::StringLiterals;

namespace {
// init() puts this in the environment before each test, so covers are asked of Last.fm unless a
// test unsets the variable again.
const QByteArray kKey = "0123456789abcdef0123456789abcdef";

// Encodes a 40 x 30 image of one colour. Tests compare covers byte for byte with a fresh call, so
// the same format and colour must give the same bytes each time.
QByteArray imageBytes(const char *format, QColor color = Qt::blue)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit: it starts from all ones, takes the low
// bit first and is inverted at the end.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        // Without the cast a byte of 0x80 or more could be sign-extended and flip the upper 24
        // bits as well.
        crc ^= quint8(ch);
        // 0 - (crc & 1) is all ones when the bit about to be shifted out is 1 and zero otherwise,
        // so the polynomial is mixed in only for a 1 bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims width x height pixels (with a valid checksum).
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png = imageBytes("PNG");
    // IHDR: after the 8-byte signature, its length (4), type (4), then width and height; its CRC at 29.
    QDataStream s(&png, QIODevice::ReadWrite);
    // 8 + 4 + 4 = 16 is where the width starts. QDataStream writes big-endian by default, which is
    // the order PNG needs.
    s.device()->seek(16);
    s << width << height;
    s.device()->seek(29);
    // The checksum covers the chunk's type and its 13 data bytes: 4 + 13 = 17 bytes from offset
    // 12, ending at 29. It has to be computed after the new size is written.
    s << crc32(png.mid(12, 17));
    return png;
}

// The text a QianQian search carries for a field, decoded from its hex.
QString hexField(const FakeRequest &r, const char *name)
{
    // Only the end of the key is compared, so a prefix such as "sh?" in front of the first field
    // does no harm. A query without the field gives a null string.
    for (const QByteArray &part : r.rawQuery.split('&')) {
        const qsizetype eq = part.indexOf('=');
        if (eq > 0 && part.left(eq).endsWith(name)) {
            // The hex holds UTF-16 units in this machine's byte order, two bytes each: on a
            // little-endian machine "t1" travels as 74003100, four bytes and so two units.
            const QByteArray bytes = QByteArray::fromHex(part.mid(eq + 1));
            return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
        }
    }
    return {};
}

// Fake services: an album whose name starts with "nocover" has no image,
// "badcover:<path>" points at that path of the server, anything else at a
// JPEG; a title starting with "nolrc" has no lyric, "choose" offers two
// results that do not match exactly, anything else matches exactly.
struct FakeServices {
    // Writes the host preferences, so it must be built after init() has set up the temporary ones
    // and before a run reads them.
    FakeServices()
    {
        const QString base = server.baseUrl();
        // Every service at the fake: nothing may leave this machine.
        for (const QString &key : Services::keys())
            if (key.endsWith(u"Host"_s))
                Preferences::shared().setValue(key, base);
        // base is captured by value because the handler is called long after this constructor has
        // returned.
        server.route(u"/2.0/"_s, [base](const FakeRequest &r) {
            const QString album = r.query.queryItemValue(u"album"_s, QUrl::FullyDecoded);
            if (album.startsWith(u"nocover"_s))
                return FakeResponse::ok("<lfm status=\"ok\"><album><image size=\"large\">x</image></album></lfm>");
            QString image = base + u"/cover/"_s + album + u".jpg"_s;
            if (album.startsWith(u"badcover:"_s))
                image = album.mid(9).startsWith(u"/"_s) ? base + album.mid(9) : album.mid(9);
            return FakeResponse::ok("<lfm status=\"ok\"><album><image size=\"extralarge\">" + image.toUtf8()
                                    + "</image></album></lfm>");
        });
        server.route(u"/cover/album.jpg"_s, FakeResponse::ok(imageBytes("JPG"), "image/jpeg"));
        // Rig::load() names its albums album1, album2 and so on, so these routes cover libraries
        // of up to 29 files.
        for (int i = 0; i < 30; ++i)
            server.route(u"/cover/album%1.jpg"_s.arg(i), FakeResponse::ok(imageBytes("JPG"), "image/jpeg"));
        // One path serves both steps: a query starting with "dl?" fetches a lyric by its id, and
        // the rest are searches. The handler keeps this, so it sees lyricDelayMs and resetTitle as
        // they are when a request comes in.
        server.route(u"/dll/lyricsvr.dll"_s, [this](const FakeRequest &r) {
            if (r.rawQuery.startsWith("dl?")) {
                // "dl?" is cut off first, otherwise it would become part of the first key's name.
                const QString id = QUrlQuery(QString::fromLatin1(r.rawQuery.mid(3))).queryItemValue(u"Id"_s);
                if (id == u"tags")
                    return FakeResponse::ok("[ar:X]");
                // An exact match uses the title as its id, so the text names the song it belongs
                // to: t1 gets "Lyric of t1". Only this answer is delayed, not the search before
                // it.
                return FakeResponse::ok("[00:01.00]Lyric of " + id.toUtf8()).delayed(lyricDelayMs);
            }
            const QString title = hexField(r, "Title");
            const QString artist = hexField(r, "Artist");
            if (title == resetTitle)
                return FakeResponse::reset();
            if (title == u"tagsonly")
                return FakeResponse::ok("<result><lrc id=\"tags\" title=\"tagsonly\" artist=\"artist\"/></result>");
            if (title.startsWith(u"nolrc"_s))
                return FakeResponse::ok("<result></result>");
            if (title.startsWith(u"choose"_s))
                return FakeResponse::ok("<result><lrc id=\"1\" title=\"Other\" artist=\"x\"/>"
                                        "<lrc id=\"2\" title=\"Else\" artist=\"y\"/></result>");
            // Echoes the title and artist that were asked for, which makes the result an exact
            // match for whatever file is being searched.
            return FakeResponse::ok("<result><lrc id=\"" + title.toUtf8() + "\" title=\"" + title.toUtf8()
                                    + "\" artist=\"" + artist.toUtf8() + "\"/></result>");
        });
    }
    // Counts searches only, not lyric fetches. Zero shows that the run never got as far as looking
    // up that title's lyric.
    int searchesFor(const QString &title) const
    {
        int n = 0;
        for (const FakeRequest &r : server.requests(u"/dll/lyricsvr.dll"_s))
            n += r.rawQuery.startsWith("sh?") && hexField(r, "Title") == title;
        return n;
    }
    FakeHttpServer server;
    int lyricDelayMs = 0;  // read by the server thread; set before the run
    // A search for this title has its connection reset, which the run sees as a network error. Set
    // it before the run, like the delay.
    QString resetTitle;
};

// A real hub with its library, batch controller and progress sheet. Alerts are answered by a
// script, and the files and the home directory are temporary.
struct Rig {
    Rig()
    {
        Preferences::shared().setValue(u"ServerType"_s, 0);
        MainWndController::Seams seams;
        // The editor and artwork tabs are plain base controllers here, and a request to exit does
        // nothing, so it cannot end the test program.
        seams.makeEditor = [] { return new KQBaseTabItemViewCtl; };
        seams.makeArtwork = [] { return new KQBaseTabItemViewCtl; };
        seams.exitProcess = [](int) {};
        // The lambda holds this, so a Rig must stay where it was built.
        seams.realHomeDirectory = [this] { return home.path(); };
        hub = std::make_unique<MainWndController>(seams);
        hub->awakeFromNib();
    }
    KQLibraryViewController *lib() const { return hub->libViewCtl(); }
    KQBatchDownloadCtl *batch() const { return hub->batchDownloadCtl(); }
    // n copies "song 1.mp3" ... with title "t<i>", artist "artist", album "album<i>".
    bool load(int n)
    {
        QStringList paths;
        for (int i = 1; i <= n; ++i)
            paths << TestSupport::copyFixture(u"sample.mp3"_s, files.path(), u"song %1.mp3"_s.arg(i));
        // The spy is attached before the import starts. wait() counts only signals that arrive
        // while it waits, so this relies on the import finishing from the event loop and not
        // inside the call.
        QSignalSpy done(lib(), &KQLibraryViewController::importFinished);
        lib()->loadMediasWithPaths(paths, -1);
        // Fails after 20 seconds, and also when the library holds fewer or more files than were
        // copied.
        if (!done.wait(20000) || lib()->aryItems().size() != n)
            return false;
        // Index and name differ by one: file(0) is "song 1.mp3" with title t1 and album1.
        for (int i = 0; i < n; ++i) {
            const OrvaAudioFilePtr f = file(i);
            f->setTitle(u"t%1"_s.arg(i + 1));
            f->setArtist(u"artist"_s);
            f->setAlbum(u"album%1"_s.arg(i + 1));
            // Gives a known starting point: tests read the status after a run to see whether the
            // run modified the file.
            f->setStatus(OrvaAudioFile::StatusSaved);
        }
        return true;
    }
    // Tests count on the library keeping the order in which load() passed the paths.
    OrvaAudioFilePtr file(int i) const { return lib()->aryItems().at(i); }
    // Starts a run over the whole library or over the selection, then turns the event loop until
    // it ends. False means no end was reported within 20 seconds.
    bool run(bool all)
    {
        QSignalSpy finished(batch(), &KQBatchDownloadCtl::downloadFinished);
        if (all)
            hub->downloadAllDown();
        else
            hub->downloadFromInternet();
        return finished.wait(20000);
    }
    QStringList alertTitles() const
    {
        QStringList out;
        for (const AlertRequest &r : alerts.asked())
            out << r.title;
        return out;
    }

    // Members are destroyed in reverse order, so the hub goes first, while the directories and the
    // alert script it uses still exist.
    QTemporaryDir home;
    QTemporaryDir files;
    ScriptedAlerts alerts;
    std::unique_ptr<MainWndController> hub;
};

// Time that moves only when someone waits.
struct FakeClock : OnlineClock {
    qint64 nowMs() override { return now.load(); }
    // Moves the time on instead of blocking. A negative wait counts as zero, so the clock never
    // runs backwards.
    void sleepMs(qint64 ms) override { now += std::max<qint64>(0, ms); }
    // Atomic because more than one thread uses it: waits move it on while a server handler may be
    // reading it.
    std::atomic<qint64> now{5'000'000};
};

// Builds the expected text with the controller's own rule. failureRule() checks that rule against
// literal text, so the other tests can rely on it.
QString failureList(const QStringList &names)
{
    QString list;
    for (const QString &n : names)
        KQBatchDownloadCtl::appendFailure(list, n);
    return list;
}
}  // namespace

class TestBatchDownload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void failureRule();
    void allFoundSaysDone();
    void oneSelectedFileStartsAtItsFraction();
    void coverOptions_data();
    void coverOptions();
    void twentyFilesWithoutCovers();
    void lyricWithoutCover();
    void cancelDuringTheThirdOfFive();
    void networkErrorStopsTheRun();
    void declinedChoiceRecordsNothing();
    void coversThatAreNotImages_data();
    void coversThatAreNotImages();
    void withoutAKeyCoversAreNotAsked();
    void coverLoadsOffTheMainThread();
    void lyricOfOnlyTagsIsAFailure();
    void coversFromTheCoverArtArchive();

private:
    // Both are made anew by init() and dropped by cleanup(), so neither settings nor time pass
    // from one test or data row to the next.
    std::unique_ptr<TempPreferences> mPrefs;
    std::unique_ptr<FakeClock> mClock;
};

void TestBatchDownload::initTestCase()
{
    // Some checks compare with literal English text, such as the progress line for "song 5.mp3".
    L10n::install(u"en"_s);
    // Tight limits let the row with a stalled server end soon. coverLoadsOffTheMainThread() raises
    // them for itself and puts these same values back.
    HttpClient::setDefaultLimitsForTesting({300, 3000, 1024 * 1024});
}

void TestBatchDownload::cleanupTestCase() { HttpClient::setDefaultLimitsForTesting({}); }

void TestBatchDownload::init()
{
    mPrefs = std::make_unique<TempPreferences>();
    qputenv("VELMORA_LASTFM_API_KEY", kKey);
    // MusicBrainz's pace (and a 503's wait) passes on this clock, not in real time.
    mClock = std::make_unique<FakeClock>();
    OnlineClock::setForTesting(mClock.get());
    // The limiter is shared by all tests, and each new clock starts again at 5,000,000. Times
    // remembered from an earlier test would mean nothing on it.
    OnlineRateLimiter::musicBrainz().reset();
}

void TestBatchDownload::cleanup()
{
    // The runner may hold references to a finished test's local variables, so it must not outlive
    // that test.
    LrcSelWndCtl::setModalRunnerForTesting(nullptr);
    // The pointer is withdrawn before the clock it points to is destroyed.
    OnlineClock::setForTesting(nullptr);
    mClock.reset();
    qunsetenv("VELMORA_LASTFM_API_KEY");
    mPrefs.reset();
}

void TestBatchDownload::failureRule()
{
    QStringList names;
    for (int i = 1; i <= 14; ++i)
        names << u"f%1.mp3"_s.arg(i, 2, 10, QLatin1Char('0'));
    // A line break goes before each name, not between names, so the list also starts with one.
    QCOMPARE(failureList(names.mid(0, 2)), u"\nf01.mp3\nf02.mp3"_s);
    // Twelve names of 7 characters with their line breaks make 96. Dropping three characters and
    // adding three dots for the thirteenth keeps the length at 96.
    const QString twelve = failureList(names.mid(0, 12));
    QCOMPARE(twelve.count(u'\n'), 12);
    // The thirteenth turns the end of the twelfth into "...", later ones change nothing.
    QCOMPARE(failureList(names.mid(0, 13)), twelve.left(twelve.size() - 3) + u"..."_s);
    QCOMPARE(failureList(names), failureList(names.mid(0, 13)));
}

void TestBatchDownload::allFoundSaysDone()
{
    // Built before the Rig, so the hosts already point at the fake when the hub is made, and the
    // server outlives the hub.
    FakeServices fake;
    Rig rig;
    QVERIFY(rig.load(3));
    // Row 1 is the file titled t2, whose lyric the panel must show at the end. The run itself
    // still covers all three files.
    rig.lib()->selectRow(1);
    QVERIFY(rig.run(true));
    QCOMPARE(rig.alerts.count(), 0);
    QCOMPARE(rig.hub->lblStatusInfo()->text(), L10n::text("DownloadAllDone"));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rig.file(i)->lyric(), u"Lyric of t%1"_s.arg(i + 1));
        QCOMPARE(rig.file(i)->albumImg().size(), 1);
        QCOMPARE(rig.file(i)->albumImg().first().mimeType, u"image/jpeg"_s);
        QCOMPARE(rig.file(i)->status(), int(OrvaAudioFile::StatusModified));
    }
    // The shown file's lyric went into the panel too, without marking it edited by hand.
    auto *panel = qobject_cast<KQLyricsViewController *>(rig.hub->lyricViewCtl());
    QVERIFY(panel);
    QCOMPARE(panel->txtContent()->toPlainText(), u"Lyric of t2"_s);
    // By the time downloadFinished arrives, the sheet must be closed and the controller ready for
    // another run.
    QVERIFY(!rig.hub->loadWndCtl()->isShown());
    QVERIFY(!rig.batch()->isRunning());
}

void TestBatchDownload::oneSelectedFileStartsAtItsFraction()
{
    FakeServices fake;
    Rig rig;
    QVERIFY(rig.load(10));
    rig.lib()->selectRow(4);
    QList<std::pair<double, QString>> progress;
    connect(rig.hub->loadWndCtl(), &KQLoadingWndCtl::progressChanged, this, [&](double f, const QString &text) {
        progress.append({f, text});
    });
    QVERIFY(rig.run(false));
    QCOMPARE(progress.size(), 1);
    // Row 4 of 10 gives 4 / 10 = 0.4: the fraction is the file's place in the whole library,
    // although only this one file is downloaded.
    QCOMPARE(progress.first().first, 0.4);
    QCOMPARE(progress.first().second, u"Downloading \"song 5.mp3\""_s);
    QCOMPARE(rig.file(4)->lyric(), u"Lyric of t5"_s);
    QCOMPARE(rig.file(3)->lyric(), QString());
    QCOMPARE(fake.searchesFor(u"t4"_s), 0);
}

void TestBatchDownload::coverOptions_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("newAt");  // -1: not added
    QTest::newRow("0 replaces all") << 0 << 1 << 0;
    QTest::newRow("1 goes first") << 1 << 4 << 0;
    QTest::newRow("2 goes last") << 2 << 4 << 3;
    QTest::newRow("another value adds nothing") << 5 << 3 << -1;
}

void TestBatchDownload::coverOptions()
{
    QFETCH(int, option);
    QFETCH(int, count);
    QFETCH(int, newAt);
    FakeServices fake;
    Rig rig;
    QVERIFY(rig.load(1));
    // Set after the hub was built, so the test passes only if the run picks up the current value.
    Preferences::shared().setValue(u"ArtWorkDownloadOptionsKey"_s, option);
    QList<OrvaPicture> three;
    // The old covers are PNG and the downloaded one is a JPEG, so the type alone tells them apart,
    // and the colours show whether the old ones kept their order.
    for (QColor c : {Qt::red, Qt::green, Qt::yellow})
        three.append({imageBytes("PNG", c), u"image/png"_s, 3, {}});
    rig.file(0)->setAlbumImg(three);
    rig.file(0)->setStatus(OrvaAudioFile::StatusSaved);
    rig.lib()->selectRow(0);
    QVERIFY(rig.run(true));
    const QList<OrvaPicture> images = rig.file(0)->albumImg();
    QCOMPARE(images.size(), count);
    if (newAt >= 0) {
        QCOMPARE(images.at(newAt).mimeType, u"image/jpeg"_s);
        // The file must hold the very bytes the server sent, not a picture encoded again.
        QCOMPARE(images.at(newAt).data, imageBytes("JPG"));
    } else {
        QCOMPARE(images, three);
    }
    if (option == 1)
        QCOMPARE(images.mid(1), three);
    // This holds for the value 5 as well: the list stays as it was, yet the status becomes
    // modified.
    QCOMPARE(rig.file(0)->status(), int(OrvaAudioFile::StatusModified));
}

void TestBatchDownload::twentyFilesWithoutCovers()
{
    FakeServices fake;
    Rig rig;
    QVERIFY(rig.load(20));
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        rig.file(i)->setAlbum(u"nocover %1"_s.arg(i));
        names << rig.file(i)->fileName();
    }
    QVERIFY(rig.run(true));
    // Twenty failures are gathered into one alert, not one for each file.
    QCOMPARE(rig.alertTitles().size(), 1);
    const QString title = rig.alertTitles().first();
    QCOMPARE(title, L10n::text("FailedAlbumImg").arg(failureList(names)));
    QVERIFY(title.contains(u"\nsong 11.mp3\n"_s));
    QVERIFY(title.endsWith(u"\nsong 12...."_s));  // the twelfth name, "song 12.mp3", loses "mp3"
    QVERIFY(!title.contains(u"song 13"_s));
    QVERIFY(rig.hub->lblStatusInfo()->text() != L10n::text("DownloadAllDone"));
    for (int i = 0; i < 20; ++i)
        QCOMPARE(rig.file(i)->status(), int(OrvaAudioFile::StatusSaved));  // lyrics alone change no status
}

void TestBatchDownload::lyricWithoutCover()
{
    FakeServices fake;
    Rig rig;
    QVERIFY(rig.load(2));
    rig.file(0)->setAlbum(u"nocover"_s);
    rig.lib()->selectRow(0);
    QVERIFY(rig.run(false));
    QCOMPARE(rig.file(0)->lyric(), u"Lyric of t1"_s);
    QCOMPARE(rig.file(0)->status(), int(OrvaAudioFile::StatusSaved));
    QCOMPARE(rig.alertTitles(), QStringList{L10n::text("FailedAlbumImg").arg(u"\nsong 1.mp3"_s)});
    // Row 0 is selected, so its lyric also reaches the panel. The missing cover does not hold it
    // back.
    auto *panel = qobject_cast<KQLyricsViewController *>(rig.hub->lyricViewCtl());
    QCOMPARE(panel->txtContent()->toPlainText(), u"Lyric of t1"_s);
}

void TestBatchDownload::cancelDuringTheThirdOfFive()
{
    FakeServices fake;
    // Keeps each lyric on its way for a while, so the cancel comes while the third file is still
    // being worked on.
    fake.lyricDelayMs = 250;
    Rig rig;
    QVERIFY(rig.load(5));
    // Cancels from within the progress report for the third file. That file is still finished, so
    // files 0 to 2 have lyrics and the last two are never searched for.
    connect(rig.hub->loadWndCtl(), &KQLoadingWndCtl::progressChanged, this, [&](double, const QString &text) {
        if (text.contains(u"song 3"_s))
            rig.hub->loadWndCtl()->cancelDown();
    });
    QVERIFY(rig.run(true));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(rig.file(i)->lyric(), u"Lyric of t%1"_s.arg(i + 1));
    for (int i = 3; i < 5; ++i) {
        QCOMPARE(rig.file(i)->lyric(), QString());
        QVERIFY(rig.file(i)->albumImg().isEmpty());
        QCOMPARE(fake.searchesFor(u"t%1"_s.arg(i + 1)), 0);
    }
    // The flag stays set after the run has ended, and the status line must not claim that
    // everything was done.
    QVERIFY(rig.hub->bDownloadCanceled());
    QVERIFY(rig.hub->lblStatusInfo()->text() != L10n::text("DownloadAllDone"));
    QVERIFY(!rig.hub->loadWndCtl()->isShown());
}

void TestBatchDownload::networkErrorStopsTheRun()
{
    FakeServices fake;
    // The first file gets its lyric but no cover, the second loses its connection in the lyric
    // search, and the third is never reached.
    fake.resetTitle = u"t2"_s;
    Rig rig;
    QVERIFY(rig.load(3));
    rig.file(0)->setAlbum(u"nocover"_s);
    QVERIFY(rig.run(true));
    // The alert first (while the thread waits), then the failures so far.
    QCOMPARE(rig.alertTitles(),
             (QStringList{L10n::text("NetErrorTip"), L10n::text("FailedAlbumImg").arg(u"\nsong 1.mp3"_s)}));
    QCOMPARE(rig.alerts.asked().first().buttons, QStringList{L10n::text("OK")});
    QVERIFY(rig.alerts.asked().first().message.isEmpty());
    QCOMPARE(rig.file(0)->lyric(), u"Lyric of t1"_s);
    QCOMPARE(rig.file(1)->albumImg().size(), 1);  // the second file kept the cover it got
    QCOMPARE(fake.searchesFor(u"t3"_s), 0);
    QVERIFY(rig.file(2)->albumImg().isEmpty());
    QVERIFY(rig.hub->lblStatusInfo()->text() != L10n::text("DownloadAllDone"));
}

void TestBatchDownload::declinedChoiceRecordsNothing()
{
    FakeServices fake;
    Rig rig;
    QVERIFY(rig.load(2));
    rig.file(0)->setTitle(u"choose"_s);
    int asked = 0;
    // Takes the place of the modal window, which would otherwise wait for a user. Cancelling here
    // is the user declining both results.
    LrcSelWndCtl::setModalRunnerForTesting([&](LrcSelWndCtl *ctl) {
        ++asked;
        QCOMPARE(ctl->aryItems().size(), 2);
        ctl->cancelDown();
    });
    QVERIFY(rig.run(true));
    QCOMPARE(asked, 1);
    QCOMPARE(rig.file(0)->lyric(), QString());
    QCOMPARE(rig.file(1)->lyric(), u"Lyric of t2"_s);
    QCOMPARE(rig.alerts.count(), 0);  // neither found nor failed
    // A declined choice does not count as a failure, so the run still reports itself as done.
    QCOMPARE(rig.hub->lblStatusInfo()->text(), L10n::text("DownloadAllDone"));
}

void TestBatchDownload::coversThatAreNotImages_data()
{
    QTest::addColumn<QString>("album");
    QTest::newRow("not an image") << u"badcover:/page.html"_s;
    QTest::newRow("404") << u"badcover:/missing.jpg"_s;
    QTest::newRow("truncated JPEG") << u"badcover:/half.jpg"_s;
    QTest::newRow("truncated PNG") << u"badcover:/half.png"_s;
    QTest::newRow("decodes to gigapixels") << u"badcover:/bomb.png"_s;
    // This address and the next are passed on whole, because the text after "badcover:" does not
    // start with a slash.
    QTest::newRow("ftp address") << u"badcover:ftp://127.0.0.1/c.jpg"_s;
    QTest::newRow("file address") << u"badcover:file:///etc/passwd"_s;
    QTest::newRow("stalled") << u"badcover:/stall.jpg"_s;
    QTest::newRow("busy (503) twice") << u"badcover:/busy.jpg"_s;
}

void TestBatchDownload::coversThatAreNotImages()
{
    QFETCH(QString, album);
    FakeServices fake;
    fake.server.route(u"/page.html"_s, FakeResponse::ok("<html>not found</html>", "text/html"));
    // Large enough that the files cut short below keep their header and lose picture data, so
    // looking at the first bytes alone would not be enough to refuse them.
    QImage big(1200, 1200, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "JPG");
    fake.server.route(u"/half.jpg"_s, FakeResponse::ok(jpeg.left(jpeg.size() / 3), "image/jpeg"));
    QByteArray png;
    QBuffer pngBuffer(&png);
    pngBuffer.open(QIODevice::WriteOnly);
    big.save(&pngBuffer, "PNG");
    fake.server.route(u"/half.png"_s, FakeResponse::ok(png.left(png.size() / 2), "image/png"));
    // 30000 x 30000 is 900 million pixels, about 3.6 GB at four bytes each, claimed by a very
    // small file. The checksum is valid, so the size itself has to be the reason for refusing it.
    fake.server.route(u"/bomb.png"_s, FakeResponse::ok(pngClaiming(30000, 30000), "image/png"));
    fake.server.route(u"/stall.jpg"_s, FakeResponse::stall());
    fake.server.route(u"/busy.jpg"_s, FakeResponse::withStatus(503).withHeader("Retry-After", "2"));
    Rig rig;
    QVERIFY(rig.load(1));
    // The file already has a cover, so a bad download that replaced or emptied the list would
    // show.
    const QList<OrvaPicture> one{{imageBytes("PNG"), u"image/png"_s, 3, {}}};
    rig.file(0)->setAlbumImg(one);
    rig.file(0)->setAlbum(album);
    rig.file(0)->setStatus(OrvaAudioFile::StatusSaved);
    QVERIFY(rig.run(true));
    QCOMPARE(rig.file(0)->albumImg(), one);  // option 0 emptied nothing for nothing
    QCOMPARE(rig.file(0)->status(), int(OrvaAudioFile::StatusSaved));
    QCOMPARE(rig.alertTitles(), QStringList{L10n::text("FailedAlbumImg").arg(u"\nsong 1.mp3"_s)});
    if (QByteArray(QTest::currentDataTag()).startsWith("busy"))
        QCOMPARE(fake.server.requests(u"/busy.jpg"_s).size(), 2);  // waited out once, then given up
}

void TestBatchDownload::withoutAKeyCoversAreNotAsked()
{
    // Undoes what init() set, leaving the run without a key from the environment.
    qunsetenv("VELMORA_LASTFM_API_KEY");
    FakeKeychain keychain(false);
    FakeServices fake;
    // Comes after FakeServices, whose constructor writes the host preferences and would replace
    // this one.
    Preferences::shared().setValue(QLatin1String(Services::kCoverArtArchiveHost), QString());
    Rig rig;
    QVERIFY(rig.load(4));
    QVERIFY(rig.run(true));
    QVERIFY(fake.server.requests(u"/2.0/"_s).isEmpty());
    QCOMPARE(rig.alerts.count(), 1);  // said once, no file named
    QCOMPARE(rig.alertTitles().first(), L10n::text("online_covers_need_key"));
    // The missing key affects covers only; each file still gets its lyric.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(rig.file(i)->lyric(), u"Lyric of t%1"_s.arg(i + 1));
}

void TestBatchDownload::coverLoadsOffTheMainThread()
{
    FakeServices fake;
    fake.server.route(u"/slow.jpg"_s, FakeResponse::ok(imageBytes("JPG"), "image/jpeg").delayed(1500));
    HttpClient::setDefaultLimitsForTesting({4000, 10000, 1024 * 1024});  // the slow cover is no stall
    // A failed QVERIFY returns from the function early, and the guard puts the short limits back
    // even then.
    const auto restore = qScopeGuard([] { HttpClient::setDefaultLimitsForTesting({300, 3000, 1024 * 1024}); });
    Rig rig;
    QVERIFY(rig.load(1));
    rig.file(0)->setAlbum(u"badcover:/slow.jpg"_s);
    QSignalSpy finished(rig.batch(), &KQBatchDownloadCtl::downloadFinished);
    // Started directly and not through run(), which would return only once the whole download was
    // over.
    rig.hub->downloadAllDown();
    // This thread runs its events while the cover is still on its way: were the
    // cover loaded here, the check below could only run once it had arrived.
    QTRY_VERIFY_WITH_TIMEOUT(!fake.server.requests(u"/slow.jpg"_s).isEmpty(), 5000);
    // The request has arrived, but its answer is held back for 1500 ms, so the file must still be
    // without a cover and the sheet still open.
    QVERIFY(rig.file(0)->albumImg().isEmpty());
    QVERIFY(rig.hub->loadWndCtl()->isShown());
    rig.hub->loadWndCtl()->cancelDown();  // Cancel answers at once
    QVERIFY(rig.hub->bDownloadCanceled());
    QVERIFY(rig.file(0)->albumImg().isEmpty());
    QVERIFY(finished.wait(10000));
    QCOMPARE(rig.file(0)->albumImg().size(), 1);  // the file under way still finishes
}

void TestBatchDownload::lyricOfOnlyTagsIsAFailure()
{
    FakeServices fake;
    Rig rig;
    QVERIFY(rig.load(2));
    // The search finds this title, but its lyric is just "[ar:X]", with no timed line. The file
    // gets no lyric and is listed as failed.
    rig.file(1)->setTitle(u"tagsonly"_s);
    QVERIFY(rig.run(true));
    QCOMPARE(rig.file(1)->lyric(), QString());
    QCOMPARE(rig.alertTitles(), QStringList{L10n::text("FailedGetLRC").arg(u"\nsong 2.mp3"_s)});
}

void TestBatchDownload::coversFromTheCoverArtArchive()
{
    qunsetenv("VELMORA_LASTFM_API_KEY");
    FakeKeychain keychain(false);
    FakeClock &clock = *mClock;

    FakeServices fake;
    const QString withFront = u"b84ee12a-09ef-421b-82de-0441a926375b"_s;
    const QString withoutFront = u"9e8d7c6b-5a49-4382-9170-6f5e4d3c2b1a"_s;
    // The handler fills searchTimes on the server's thread, so each addition is made under this
    // lock.
    QMutex mutex;
    QList<qint64> searchTimes;
    fake.server.route(u"/ws/2/release/"_s, [&](const FakeRequest &r) {
        {
            QMutexLocker lock(&mutex);
            searchTimes << clock.nowMs();
        }
        const QString query = r.query.queryItemValue(u"query"_s, QUrl::FullyDecoded);
        QString id;
        // The quotes belong to the match, so "album1" would not also match a query for "album10".
        // album3 matches neither branch and gets an empty result.
        if (query.contains(u"\"album1\""_s))
            id = withFront;
        else if (query.contains(u"\"album2\""_s))
            id = withoutFront;
        return FakeResponse::ok(id.isEmpty() ? QByteArray("{\"count\":0,\"releases\":[]}")
                                             : "{\"count\":1,\"releases\":[{\"id\":\"" + id.toUtf8()
                                                   + "\",\"score\":100,\"title\":\"x\"}]}",
                                "application/json");
    });
    // The archive redirects to the image (its documented 307); a release without a front image is a 404.
    fake.server.route(u"/release/"_s + withFront + u"/front-500"_s, FakeResponse::redirect("/img/front.jpg", 307));
    // Magenta, unlike the blue that the Last.fm routes serve, so the check below proves where the
    // cover came from.
    fake.server.route(u"/img/front.jpg"_s, FakeResponse::ok(imageBytes("JPG", Qt::magenta), "image/jpeg"));
    Preferences::shared().setValue(QLatin1String(Services::kClientContact), u"tests@velmora.example"_s);

    Rig rig;
    QVERIFY(rig.load(3));
    QStringList progress;
    connect(rig.hub->loadWndCtl(), &KQLoadingWndCtl::progressChanged, this,
            [&](double, const QString &text) { progress << text; });
    QVERIFY(rig.run(true));

    QCOMPARE(rig.file(0)->albumImg().size(), 1);
    QCOMPARE(rig.file(0)->albumImg().first().data, imageBytes("JPG", Qt::magenta));
    QVERIFY(rig.file(1)->albumImg().isEmpty());
    QVERIFY(rig.file(2)->albumImg().isEmpty());
    // The second file has a release but no front image, the third no release at all; both end up
    // in the same list.
    QCOMPARE(rig.alertTitles(), QStringList{L10n::text("FailedAlbumImg").arg(u"\nsong 2.mp3\nsong 3.mp3"_s)});
    // One search a second across the run, and the estimate says what that costs.
    QCOMPARE(searchTimes.size(), 3);
    // These are milliseconds on the fake clock, so the pace is checked without the test really
    // waiting.
    QVERIFY(searchTimes.at(1) - searchTimes.at(0) >= 1000);
    QVERIFY(searchTimes.at(2) - searchTimes.at(1) >= 1000);
    QCOMPARE(progress.size(), 3);
    // The estimate counts the files still to do at one second each: three at the first report, one
    // at the last.
    QVERIFY2(progress.first().contains(L10n::text("online_musicbrainz_estimate").arg(u"00:00:03"_s)),
             qPrintable(progress.first()));
    QVERIFY(progress.last().contains(L10n::text("online_musicbrainz_estimate").arg(u"00:00:01"_s)));
    const QByteArray agent = HttpClient::defaultUserAgent() + " ( tests@velmora.example )";
    // Covers both the search and the image request. Neither loop is empty: three searches were
    // counted and the first cover arrived.
    for (const QString &path : {u"/ws/2/release/"_s, u"/release/"_s + withFront + u"/front-500"_s})
        for (const FakeRequest &r : fake.server.requests(path))
            QCOMPARE(r.header("User-Agent"), agent);
}

// The test class is declared in a .cpp, so moc's output for it has to be included here, after the
// class.
QTEST_MAIN(TestBatchDownload)
#include "tst_batch_download.moc"
