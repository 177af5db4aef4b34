// The artwork tab while the selection steps through a library whose files each
// hold a 1 MB 3000 x 3000 JPEG cover (hard links of one generated file),
// through the real main window offscreen. Per selection change: the time the
// change itself takes on the main thread, the longest gap the main thread's
// event loop sees until the next change, and how long the thumbnail takes to
// appear; then the memory held after the walk. The same walk with a plain panel
// in the artwork tab's place gives the panel's own share. Last, a file with ten
// such covers, and a full decode of one cover for scale.
//
//   artwork_bench [files=1000]
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QRadioButton>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

#include "app/MainWndController.h"
#include "editing/KQConfirmExportWndCtl.h"
#include "editing/KQEditorViewController.h"
#include "editing/SaveKeys.h"
#include "library/KQLibraryViewController.h"
#include "online/KQArtworkViewController.h"
#include "platform/Alert.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "support/GlobalFun.h"

using namespace Qt::StringLiterals;

namespace {

long rssKb()
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// A 3000 x 3000 JPEG of about 1 MB: soft shapes with as much grain as it
// takes to reach the size.
QByteArray makeCover()
{
    QImage base(3000, 3000, QImage::Format_RGB32);
    QPainter p(&base);
    QLinearGradient g(0, 0, 3000, 3000);
    g.setColorAt(0, QColor(30, 60, 120));
    g.setColorAt(1, QColor(220, 140, 40));
    p.fillRect(base.rect(), g);
    for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor::fromHsv((i * 37) % 360, 160, 220));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint((i * 613) % 3000, (i * 379) % 3000), 150 + i * 7, 120 + i * 5);
    }
    p.end();
    QByteArray best;
    int lo = 0, hi = 64;
    for (int step = 0; step < 7; ++step) {
        const int grain = (lo + hi) / 2;
        QImage img = base;
        QRandomGenerator rng(42);
        for (int y = 0; y < img.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const int n = int(rng.bounded(2 * grain + 1)) - grain;
                const QRgb c = line[x];
                line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                               std::clamp(qBlue(c) + n, 0, 255));
            }
        }
        best = GlobalFun::imageDataRepresentationOfType(img, u"jpg"_s);
        if (best.size() < 1000 * 1000)
            lo = grain + 1;
        else if (best.size() > 1100 * 1000)
            hi = grain - 1;
        else
            break;
    }
    return best;
}

struct Walk {
    QList<double> changeMs;  // the selection change itself
    QList<double> gapMs;     // longest event-loop gap from one change to the next
    QList<double> thumbMs;   // until the thumbnail is in the grid
    long rssBeforeKb = 0;
    long rssAfterKb = 0;
    qint64 heldBytes = 0;   // what the panel holds for the shown file
    double heldWalkMs = 0;  // the same files again with no pause between changes
    double heldGapMs = 0;
    double heldLastThumbMs = 0;
    double applyTextMs = 0;  // the apply-to-all flush of a save-all: one text field
    double applyAllMs = 0;   // then the images
    long rssAfterTextKb = 0;
    long rssAfterImagesKb = 0;
    double saveRunMs = 0;      // then the save-all run that writes them
    double saveRunGapMs = 0;   // its longest main-thread gap
    long rssPeakSaveKb = 0;
};

double quantile(QList<double> v, double q)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min<qsizetype>(v.size() - 1, qsizetype(q * (v.size() - 1) + 0.5))];
}

Walk walk(const QStringList &files, bool withPanel)
{
    Walk w;
    QTemporaryDir home;
    MainWndController::Seams seams;
    seams.realHomeDirectory = [&home] { return home.path(); };
    if (!withPanel)
        seams.makeArtwork = [] { return new KQBaseTabItemViewCtl; };
    MainWndController hub(seams);
    hub.awakeFromNib();
    Preferences::shared().setValue(QLatin1String(SaveKeys::kSavePauseSeconds), 0.0);
    QSignalSpy imported(hub.libViewCtl(), &KQLibraryViewController::importFinished);
    hub.libViewCtl()->loadMediasWithPaths(files, -1);
    if (!imported.wait(600000) || hub.libViewCtl()->aryItems().size() != files.size()) {
        std::fprintf(stderr, "import failed\n");
        return w;
    }
    auto *panel = qobject_cast<KQArtworkViewController *>(hub.artworkViewCtl());
    hub.tabView()->setCurrentWidget(hub.artworkViewCtl());
    hub.mainWindow()->show();
    hub.libViewCtl()->selectRow(0);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300 || (panel && !panel->thumbnailsReady()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // The event loop's heartbeat: the time between two of its turns is how
    // long the main thread was busy with one thing.
    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = clock.nsecsElapsed();
    double longest = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, &beat, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, (now - lastBeat) / 1e6);
        lastBeat = now;
    });
    beat.start();

    malloc_trim(0);
    w.rssBeforeKb = rssKb();
    for (int i = 1; i < files.size(); ++i) {
        longest = 0;
        bool changed = false;
        double changeMs = 0;
        QElapsedTimer step;
        // The change comes as an event, as a key press would.
        QTimer::singleShot(0, &hub, [&] {
            QElapsedTimer t;
            t.start();
            hub.nextDown();
            changeMs = t.nsecsElapsed() / 1e6;
            changed = true;
            step.start();
        });
        while (!changed)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        while (panel && !panel->thumbnailsReady() && step.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double thumbMs = step.nsecsElapsed() / 1e6;
        // A few more turns, so a gap right after the thumbnail counts too.
        for (int k = 0; k < 3; ++k)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        w.changeMs << changeMs;
        w.gapMs << std::max(longest, changeMs);
        if (panel)
            w.thumbMs << thumbMs;
    }
    // Back up the list as fast as the events come, as a held arrow key
    // would: thumbnails not yet made for files passed by are dropped.
    longest = 0;
    QElapsedTimer held;
    held.start();
    for (int i = 1; i < files.size(); ++i) {
        hub.previousDown();
        QCoreApplication::processEvents();
    }
    w.heldWalkMs = held.nsecsElapsed() / 1e6;
    while (panel && !panel->thumbnailsReady() && held.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    w.heldLastThumbMs = held.nsecsElapsed() / 1e6 - w.heldWalkMs;
    w.heldGapMs = longest;
    beat.stop();
    malloc_trim(0);
    w.rssAfterKb = rssKb();
    if (panel) {
        for (const auto &photo : panel->aryPhotos())
            w.heldBytes += photo->image.data.size() + photo->thumbnail.sizeInBytes();
        // What a save-all does first (on the main thread, under the sheet):
        // one text field given to every file, then the shown file's images.
        // Any write into a file's tag map reads its pictures in first.
        hub.editViewCtl()->chkAlbum->setChecked(true);
        QElapsedTimer apply;
        apply.start();
        hub.flushApplyAllAttrib();
        w.applyTextMs = apply.nsecsElapsed() / 1e6;
        w.rssAfterTextKb = rssKb();
        hub.editViewCtl()->chkAlbum->setChecked(false);
        panel->chkApplyAll->setChecked(true);
        apply.start();
        hub.flushApplyAllAttrib();
        w.applyAllMs = apply.nsecsElapsed() / 1e6;
        malloc_trim(0);
        w.rssAfterImagesKb = rssKb();

        // The save-all run itself with both ticked (the text and the images
        // given again, every file written in place): how long, and whether
        // the main thread keeps up with the progress sheet meanwhile.
        hub.editViewCtl()->chkAlbum->setChecked(true);
        hub.editViewCtl()->lblAlbum->setText(u"Given to all by the bench"_s);
        hub.saveToFileDown();
        KQConfirmExportWndCtl *save = hub.confirmWndCtl();
        save->radioInPlace()->setChecked(true);
        save->mtrixOutPathDown();
        QSignalSpy done(save, &KQConfirmExportWndCtl::saveRunFinished);
        QTimer peak;
        QObject::connect(&peak, &QTimer::timeout, &peak, [&w] { w.rssPeakSaveKb = std::max(w.rssPeakSaveKb, rssKb()); });
        peak.start(20);
        beat.start();
        longest = 0;
        lastBeat = clock.nsecsElapsed();
        apply.start();
        save->saveDown();
        done.wait(600000);
        w.saveRunMs = apply.nsecsElapsed() / 1e6;
        w.saveRunGapMs = longest;
        beat.stop();
        peak.stop();
    }
    return w;
}

void printWalk(const char *title, const Walk &w)
{
    std::printf("%s (%lld changes)\n", title, static_cast<long long>(w.changeMs.size()));
    std::printf("  selection change on the main thread: median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                quantile(w.changeMs, 0.5), quantile(w.changeMs, 0.95), quantile(w.changeMs, 1));
    std::printf("  longest main-thread gap per change:  median %.2f ms, p95 %.2f ms, max %.2f ms (goal < 50 ms)\n",
                quantile(w.gapMs, 0.5), quantile(w.gapMs, 0.95), quantile(w.gapMs, 1));
    if (!w.thumbMs.isEmpty())
        std::printf("  thumbnail in the grid after:        median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                    quantile(w.thumbMs, 0.5), quantile(w.thumbMs, 0.95), quantile(w.thumbMs, 1));
    std::printf("  back without pauses (a held key): %.0f ms for the changes (%.2f ms each), longest gap %.2f ms,"
                " last thumbnail %.1f ms later\n",
                w.heldWalkMs, w.heldWalkMs / std::max<qsizetype>(1, w.changeMs.size()), w.heldGapMs, w.heldLastThumbMs);
    std::printf("  resident memory: %ld MB before the walks, %ld MB after (%+ld MB)\n", w.rssBeforeKb / 1024,
                w.rssAfterKb / 1024, (w.rssAfterKb - w.rssBeforeKb) / 1024);
    if (w.heldBytes)
        std::printf("  held by the panel for the shown file: %.2f MB (cover bytes and thumbnail)\n",
                    w.heldBytes / 1048576.0);
    if (w.applyAllMs > 0) {
        const long long files = static_cast<long long>(w.changeMs.size() + 1);
        std::printf("  apply-to-all to all %lld files, on the main thread: the album text %.0f ms (resident %ld MB "
                    "after), then the shown file's images %.0f ms (resident %ld MB after)\n",
                    files, w.applyTextMs, w.rssAfterTextKb / 1024, w.applyAllMs, w.rssAfterImagesKb / 1024);
        std::printf("  the save-all run writing them: %.0f ms (%.2f ms a file), longest main-thread gap %.1f ms, "
                    "resident at most %ld MB\n",
                    w.saveRunMs, w.saveRunMs / double(files), w.saveRunGapMs, w.rssPeakSaveKb / 1024);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes on window hints are noise here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type != QtDebugMsg && type != QtInfoMsg && !msg.contains(u"This plugin does not support"_s))
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;
    KQLogging::setSink([](const QString &) {});
    QTemporaryDir tmp;
    Preferences::useFileForTesting(tmp.path() + u"/bench.conf"_s);
    L10n::install(u"en"_s);
    // The save run's report is answered at once.
    Alert::setResponder([](const AlertRequest &) { return AlertResponse{}; });

    QElapsedTimer t;
    t.start();
    const QByteArray cover = makeCover();
    std::printf("cover: 3000 x 3000 JPEG of %.2f MB (made in %.1f s)\n", cover.size() / 1048576.0, t.elapsed() / 1e3);

    const QString folder = tmp.path() + u"/library"_s;
    QDir().mkpath(folder);
    const QString first = folder + u"/f0000.mp3"_s;
    if (!QFile::copy(QStringLiteral(VELMORA_BENCH_FIXTURES) + u"/sample.mp3"_s, first)) {
        std::fprintf(stderr, "no fixture sample.mp3: build the project first\n");
        return 1;
    }
    QFile::setPermissions(first, QFile::ReadOwner | QFile::WriteOwner);
    {
        auto f = OrvaAudioFileMgr::createAudioFileWithPath(first);
        OrvaPicture p;
        p.data = cover;
        p.mimeType = u"image/jpeg"_s;
        f->setAlbumImg({p});
        QString error;
        if (!f->saveNew(first, &error)) {
            std::fprintf(stderr, "cannot write the cover: %s\n", qPrintable(error));
            return 1;
        }
    }
    QStringList files{first};
    for (int i = 1; i < count; ++i) {
        const QString dst = folder + u"/f%1.mp3"_s.arg(i, 4, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(first).constData(), QFile::encodeName(dst).constData()) != 0)
            QFile::copy(first, dst);
        files << dst;
    }
    std::printf("library: %d MP3 files, each with that cover\n\n", count);

    const Walk plain = walk(files, false);
    printWalk("plain panel in the artwork tab (for comparison)", plain);
    const Walk art = walk(files, true);
    printWalk("artwork panel shown", art);
    if (!plain.gapMs.isEmpty())
        std::printf("  ratio of the median gap, artwork panel / plain panel: %.2f\n\n",
                    quantile(art.gapMs, 0.5) / std::max(0.001, quantile(plain.gapMs, 0.5)));

    // One file with ten covers.
    {
        const QString ten = folder + u"/ten.mp3"_s;
        QFile::copy(QStringLiteral(VELMORA_BENCH_FIXTURES) + u"/sample.mp3"_s, ten);
        QFile::setPermissions(ten, QFile::ReadOwner | QFile::WriteOwner);
        auto f = OrvaAudioFileMgr::createAudioFileWithPath(ten);
        QList<OrvaPicture> pics;
        for (int i = 0; i < 10; ++i) {
            OrvaPicture p;
            // Ten different pictures: a comment segment of its own after the start marker.
            p.data = cover.left(2) + QByteArray("\xFF\xFE\x00\x03", 4) + char('0' + i) + cover.mid(2);
            p.mimeType = u"image/jpeg"_s;
            pics << p;
        }
        f->setAlbumImg(pics);
        QString error;
        f->saveNew(ten, &error);
        auto shown = OrvaAudioFileMgr::createAudioFileWithPath(ten);
        KQArtworkViewController panel;
        panel.resize(700, 500);
        panel.show();
        QElapsedTimer s;
        s.start();
        panel.flushWithAudioItem(shown);
        const double flushMs = s.nsecsElapsed() / 1e6;
        while (!panel.thumbnailsReady() && s.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::printf("a file with ten covers: shown in %.2f ms on the main thread, all ten thumbnails after %.1f ms\n",
                    flushMs, s.nsecsElapsed() / 1e6);
    }

    // For scale: one cover decoded at thumbnail size and in full.
    {
        auto time = [&](int edge) {
            QElapsedTimer d;
            d.start();
            for (int i = 0; i < 5; ++i) {
                QByteArray bytes = cover;
                QBuffer b(&bytes);
                b.open(QIODevice::ReadOnly);
                QImageReader r(&b);
                if (edge > 0)
                    r.setScaledSize(QSize(edge, edge));
                r.read();
            }
            return d.nsecsElapsed() / 5e6;
        };
        const double thumb = time(320);
        const double full = time(0);
        std::printf("one cover decoded at 320 x 320: %.1f ms; in full: %.1f ms (ratio %.1f); held in full it would "
                    "take %.1f MB, the thumbnail %.2f MB\n",
                    thumb, full, full / std::max(0.001, thumb), 3000.0 * 3000 * 4 / 1048576, 320.0 * 320 * 4 / 1048576);
    }
    return 0;
}
