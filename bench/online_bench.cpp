// A batch download of 1,000 files through the real hub against fake Last.fm
// and QianQian servers on 127.0.0.1 that answer at once, every file getting a
// cover of about 1 MB and a lyric:
//   - the run's wall time, and its own cost per file: the run's time minus a
//     bare loop making the same requests through HttpClient (the fakes' and
//     the transport's share);
//   - the longest gap the main thread's event loop saw while the run went on
//     (goal: under 50 ms), measured with a 1 ms timer;
//   - the memory the downloaded covers hold until the files are saved.
// Figures vary with the machine's load: run it a few times.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "app/MainWndController.h"
#include "library/KQLibraryViewController.h"
#include "online/KQBatchDownloadCtl.h"
#include "online/OnlineRules.h"
#include "platform/Alert.h"
#include "platform/HttpClient.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/Services.h"

using namespace Qt::StringLiterals;

namespace {
constexpr int kFiles = 1000;

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

qint64 residentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Noise compresses badly: a JPEG of about 1 MB.
QByteArray noiseJpeg(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = 0xFF000000u | (rng.generate() & 0xFFFFFFu);
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 75);
    return data;
}

// Main-thread event-loop gaps while something runs.
struct GapMeter {
    GapMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            const double now = msSince(clock);
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        longest = 0;
        timer.start();
    }
    void stop() { timer.stop(); }
    QTimer timer;
    QElapsedTimer clock;
    double last = 0;
    double longest = 0;
};
}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The fixtures the build made, as CTest would point to them.
    if (qEnvironmentVariableIsEmpty("VELMORA_FIXTURES_DIR"))
        qputenv("VELMORA_FIXTURES_DIR", VELMORA_BENCH_FIXTURES);
    qputenv("VELMORA_NO_KEYCHAIN", "1");
    qputenv("VELMORA_LASTFM_API_KEY", "0123456789abcdef0123456789abcdef");
    QApplication app(argc, argv);
    L10n::install(u"en"_s);
    TempPreferences prefs;
    ScriptedAlerts alerts;

    const QByteArray cover = noiseJpeg(1310);
    FakeHttpServer server;
    const QString base = server.baseUrl();
    for (const QString &key : Services::keys())
        if (key.endsWith(u"Host"_s))
            Preferences::shared().setValue(key, base);
    Preferences::shared().setValue(u"ServerType"_s, 0);
    const QByteArray lastfmReply = "<?xml version=\"1.0\" encoding=\"utf-8\"?><lfm status=\"ok\"><album>"
                                   "<image size=\"large\">x</image><image size=\"extralarge\">"
                                   + base.toUtf8() + "/cover.jpg</image></album></lfm>";
    server.route(u"/2.0/"_s, FakeResponse::ok(lastfmReply, "text/xml"));
    server.route(u"/cover.jpg"_s, FakeResponse::ok(cover, "image/jpeg"));
    const QByteArray search = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<result>\r\n\t<lrc id=\"155050\" "
                              "artist=\"Sample Artist\" title=\"Sample Title\"></lrc>\r\n</result>\r\n";
    QByteArray lyric;
    for (int i = 0; i < 60; ++i)
        lyric +=
            "[00:" + QByteArray::number(10 + i % 50) + ".00]A line of the song, number " + QByteArray::number(i) + "\n";
    server.route(u"/dll/lyricsvr.dll"_s, [search, lyric](const FakeRequest &r) {
        return FakeResponse::ok(r.rawQuery.startsWith("sh?") ? search : lyric);
    });

    // The same requests in a bare loop: what the fakes and the transport cost.
    const QUrl lastfmUrl =
        OnlineRules::lastfmAlbumUrl(base, u"0123456789abcdef0123456789abcdef"_s, u"Sample Album"_s, u"Sample Artist"_s);
    const QUrl searchUrl = OnlineRules::qianQianSearchUrl(base, u"sampleartist"_s, u"sampletitle"_s);
    const QUrl downloadUrl = OnlineRules::qianQianDownloadUrl(base, u"155050"_s, u"1"_s);
    double bareMs = 0;
    {
        std::unique_ptr<QThread> t(QThread::create([&] {
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < kFiles; ++i) {
                HttpClient::get(lastfmUrl);
                HttpClient::get(QUrl(base + u"/cover.jpg"_s));
                HttpClient::get(searchUrl);
                HttpClient::get(downloadUrl);
            }
            bareMs = msSince(timer);
        }));
        t->start();
        t->wait();
    }

    // Of the run's own cost: loading and checking one cover (GET, then a decode at an eighth of the size).
    double coverLoadMs = 0, coverGetMs = 0;
    {
        constexpr int kCovers = 100;
        std::unique_ptr<QThread> t(QThread::create([&] {
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < kCovers; ++i)
                KQBatchDownloadCtl::loadCover(base + u"/cover.jpg"_s, nullptr);
            coverLoadMs = msSince(timer) / kCovers;
            timer.restart();
            for (int i = 0; i < kCovers; ++i)
                HttpClient::get(QUrl(base + u"/cover.jpg"_s));
            coverGetMs = msSince(timer) / kCovers;
        }));
        t->start();
        t->wait();
    }

    QTemporaryDir files;
    QStringList paths;
    for (int i = 0; i < kFiles; ++i) {
        paths << TestSupport::copyFixture(u"sample.mp3"_s, files.path(),
                                          u"song %1.mp3"_s.arg(i, 4, 10, QLatin1Char('0')));
        if (paths.last().isEmpty()) {
            std::printf("no fixture sample.mp3 in %s: build first\n", VELMORA_BENCH_FIXTURES);
            return 1;
        }
    }
    QTemporaryDir home;
    MainWndController::Seams seams;
    seams.realHomeDirectory = [&home] { return home.path(); };
    seams.exitProcess = [](int) {};
    MainWndController hub(seams);
    hub.awakeFromNib();
    hub.mainWindow()->show();
    {
        QSignalSpy imported(hub.libViewCtl(), &KQLibraryViewController::importFinished);
        hub.libViewCtl()->loadMediasWithPaths(paths, -1);
        if (!imported.wait(120000) || hub.libViewCtl()->aryItems().size() != kFiles) {
            std::printf("import failed\n");
            return 1;
        }
    }
    hub.libViewCtl()->selectRow(0);
    const int searchesBefore = int(server.requests().size());

    const qint64 rssBefore = residentBytes();
    GapMeter gaps;
    QSignalSpy finished(hub.batchDownloadCtl(), &KQBatchDownloadCtl::downloadFinished);
    QElapsedTimer run;
    gaps.start();
    run.start();
    hub.downloadAllDown();
    if (!finished.wait(600000)) {
        std::printf("the run did not end\n");
        return 1;
    }
    const double runMs = msSince(run);
    gaps.stop();
    const qint64 rssAfter = residentBytes();

    int covers = 0, lyrics = 0;
    for (const OrvaAudioFilePtr &f : hub.libViewCtl()->aryItems()) {
        covers += f->albumImg().size() == 1 && f->albumImg().first().data.size() == cover.size();
        lyrics += !f->lyric().isEmpty();
    }
    std::printf("batch download of %d files, cover %.2f MB each, fakes on 127.0.0.1 answering at once\n", kFiles,
                cover.size() / 1048576.0);
    std::printf("  requests sent by the run       %d (4 a file)\n", int(server.requests().size()) - searchesBefore);
    std::printf("  files with the cover / lyric   %d / %d\n", covers, lyrics);
    std::printf("  run, wall time                 %.0f ms (%.2f ms a file)\n", runMs, runMs / kFiles);
    std::printf("  bare loop, same requests       %.0f ms (%.2f ms a file)\n", bareMs, bareMs / kFiles);
    std::printf("  the run's own cost             %.2f ms a file (run / bare loop %.2f)\n", (runMs - bareMs) / kFiles,
                runMs / bareMs);
    std::printf("  of which the cover check       %.2f ms a file (load and check %.2f ms, bare GET %.2f ms)\n",
                coverLoadMs - coverGetMs, coverLoadMs, coverGetMs);
    std::printf("  longest main-thread gap        %.1f ms (goal: under 50 ms)\n", gaps.longest);
    std::printf("  memory held by the new covers  %.0f MB (%.2f MB a file, until saved)\n",
                (rssAfter - rssBefore) / 1048576.0, (rssAfter - rssBefore) / 1048576.0 / kFiles);
    std::printf("  alerts at the end              %d\n", alerts.count());
    return 0;
}
