// Library import, end to end through the library controller (offscreen),
// against a plain TagLib loop over the same files; then a 100,000-file
// library: data() over every row, selection, stepping, and memory per file.
//
//   import_bench [files=10000] [large=100000]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include "library/KQLibraryImport.h"
#include "library/KQLibraryTableModel.h"
#include "library/KQLibraryViewController.h"
#include "library/KQLoadingWndCtl.h"
#include "library/KQMainWndHub.h"
#include "library/MyTableView.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "support/GlobalFun.h"

using namespace Qt::StringLiterals;

namespace {
// makeFiles takes these in turn by index, so each kind needs a fixture named "sample." plus the
// kind.
const QStringList kKinds{u"mp3"_s, u"flac"_s, u"m4a"_s, u"ogg"_s, u"ape"_s};

class BenchHub : public KQMainWndHub {
public:
    QMainWindow *win = nullptr;
    QWidget *window() const override { return win; }
};

// Resident memory of this process in KiB, from Linux's /proc; 0 where that can't be read. A line
// "VmRSS:   123456 kB" loses its first six characters, is trimmed and split, and gives 123456.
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

// n names in `folder`, hard links of the fixtures in turn (copies where links fail).
QStringList makeFiles(const QString &folder, int n)
{
    QDir().mkpath(folder);
    QStringList out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        // With five kinds, file 7 takes index 2 and becomes f000007.m4a.
        const QString &kind = kKinds[i % kKinds.size()];
        const QString src = QStringLiteral(VELMORA_BENCH_FIXTURES) + u"/sample."_s + kind;
        const QString dst = folder + u"/f%1.%2"_s.arg(i, 6, 10, QLatin1Char('0')).arg(kind);
        if (::link(QFile::encodeName(src).constData(), QFile::encodeName(dst).constData()) != 0)
            QFile::copy(src, dst);
        out << dst;
    }
    return out;
}

// Returns the seconds needed to open every file and read three tag fields and the audio
// properties, one file after another on the calling thread.
double taglibLoop(const QStringList &files)
{
    QElapsedTimer t;
    t.start();
    size_t chars = 0;
    for (const QString &path : files) {
        TagLib::FileRef ref(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
        // A file TagLib can't read is skipped, but the time spent on it still counts.
        if (ref.isNull() || !ref.tag())
            continue;
        chars += ref.tag()->title().size() + ref.tag()->artist().size() + ref.tag()->album().size();
        if (ref.audioProperties())
            chars += size_t(ref.audioProperties()->lengthInMilliseconds() > 0);
    }
    const double s = t.nsecsElapsed() / 1e9;
    // Printing on zero also makes the sum matter, so the reads above can't be dropped as unused.
    if (chars == 0)
        std::printf("  (TagLib read nothing)\n");
    return s;
}

// The progress gap is the longest wait between two progress updates; the timer gap is the longest
// time the main thread's event loop did not get round to a 5 ms timer.
struct ImportFigures {
    double seconds = 0;
    double longestProgressGapMs = 0;
    double longestTimerGapMs = 0;
    int updates = 0;
    // Where the longest gap lies: the updates either side of it ("start" before the first).
    QString gapAfter, gapBefore;
};

QString describeUpdate(double fraction, const QString &text)
{
    QString shown = text;
    // Keeps the end of a long text, where paths differ: three dots and the last 37 characters make
    // 40.
    if (shown.size() > 40)
        shown = u"..."_s + shown.right(37);
    return u"%1 %2"_s.arg(fraction, 0, 'f', 3).arg(shown);
}

// Imports `paths` through the controller and watches the main thread meanwhile.
ImportFigures importThroughController(KQLibraryViewController *ctl, const QStringList &paths)
{
    ImportFigures fig;
    QElapsedTimer clock;
    // Both start at zero, the moment the clock starts, so the wait before the first update or tick
    // counts as a gap too.
    qint64 lastProgress = 0;
    qint64 lastTick = 0;
    QString last = u"start"_s;
    // With `ctl` as context the lambda runs on the controller's thread, even for a signal emitted
    // by another one. So it can change these locals without a lock, and it times the arrival of an
    // update, not its sending.
    auto progressConn = QObject::connect(ctl->loadWndCtl(), &KQLoadingWndCtl::progressChanged, ctl,
                                         [&](double fraction, const QString &text) {
        const qint64 now = clock.nsecsElapsed();
        const QString here = describeUpdate(fraction, text);
        // Updates at 50, 80 and 300 ms leave a gap of 220 ms, with the 80 ms update as gapAfter
        // and the 300 ms one as gapBefore. The stretch from the last update to the end of the
        // import is not measured.
        if ((now - lastProgress) / 1e6 > fig.longestProgressGapMs) {
            fig.longestProgressGapMs = (now - lastProgress) / 1e6;
            fig.gapAfter = last;
            fig.gapBefore = here;
        }
        last = here;
        lastProgress = now;
        ++fig.updates;
    });
    // A 5 ms timer ticking on the main thread shows any stall there.
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, ctl, [&] {
        const qint64 now = clock.nsecsElapsed();
        // An idle loop reads about 5 ms here, so only values well above that mean a stall.
        fig.longestTimerGapMs = std::max(fig.longestTimerGapMs, (now - lastTick) / 1e6);
        lastTick = now;
    });
    QSignalSpy done(ctl, &KQLibraryViewController::importFinished);
    // Both lambdas read this clock, so it starts before the ticker and the import.
    clock.start();
    ticker.start();
    ctl->loadMediasWithPaths(paths, -1);
    // Runs the event loop, which delivers the ticks and updates. After ten minutes it gives up,
    // and the figures are returned all the same.
    done.wait(600000);
    fig.seconds = clock.nsecsElapsed() / 1e9;
    ticker.stop();
    // The lambda refers to locals of this function, while the controller lives on and is used for
    // further imports. Left connected, it would write to dead variables.
    QObject::disconnect(progressConn);
    return fig;
}

void printGap(const ImportFigures &fig)
{
    std::printf("    longest gap between [%s] and [%s]\n", qPrintable(fig.gapAfter), qPrintable(fig.gapBefore));
}
}  // namespace

int main(int argc, char **argv)
{
    // Set before QApplication, and replaces any value from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int nFiles = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int nLarge = argc > 2 ? std::atoi(argv[2]) : 100000;

    // Declared before the window, so it is destroyed after it: the files and preferences outlast
    // the controller.
    QTemporaryDir tmp;
    Preferences::useFileForTesting(tmp.path() + u"/bench.conf"_s);
    KQLogging::setSink([](const QString &) {});  // keep the per-file log lines out of the timing

    BenchHub hub;
    QMainWindow win;
    hub.win = &win;
    registerSharedMainWndController(&hub);
    auto *ctl = new KQLibraryViewController;
    // The window owns the controller and deletes it at the end of main, before the hub, which was
    // declared earlier.
    win.setCentralWidget(ctl);
    win.resize(900, 700);
    win.show();

    // --- 10,000 files ------------------------------------------------------
    std::printf("import of %d files (hard links of the five fixtures), %d cores\n", nFiles,
                QThread::idealThreadCount());
    const QStringList files = makeFiles(tmp.path() + u"/ten"_s, nFiles);
    taglibLoop(files);  // warm the page cache for both sides
    // Larger than any real run, so the first result replaces it. The faster of two runs is kept,
    // as for the import.
    double taglib = 1e9;
    for (int i = 0; i < 2; ++i)
        taglib = std::min(taglib, taglibLoop(files));
    ImportFigures best;
    best.seconds = 1e9;
    for (int i = 0; i < 2; ++i) {
        // Empties the library so that the count check below sees this run's files alone.
        ctl->clearLibraryDown();
        const ImportFigures f = importThroughController(ctl, files);
        if (int(ctl->aryItems().size()) != nFiles)
            std::printf("  imported %lld of %d files!\n", qlonglong(ctl->aryItems().size()), nFiles);
        // Keeps all the figures of the fastest run together; the gaps are that run's own, not the
        // shortest seen.
        if (f.seconds < best.seconds)
            best = f;
    }
    std::printf("  plain TagLib loop:      %8.3f s  (%.0f files/s)\n", taglib, nFiles / taglib);
    std::printf("  library import:         %8.3f s  (%.0f files/s)\n", best.seconds, nFiles / best.seconds);
    // Above 1 the import beats the plain loop. 0.7 s for TagLib against 1.0 s for the import gives
    // 0.70, just on the goal.
    std::printf("  ratio TagLib/import:    %8.2f   (goal >= 0.7)\n", taglib / best.seconds);
    std::printf("  progress updates:       %8d\n", best.updates);
    std::printf("  longest progress gap:   %8.1f ms (goal < 200 ms)\n", best.longestProgressGapMs);
    printGap(best);
    std::printf("  longest main-loop gap:  %8.1f ms\n", best.longestTimerGapMs);
    ctl->clearLibraryDown();

    // --- 100,000 files -----------------------------------------------------
    std::printf("library of %d files\n", nLarge);
    const QStringList large = makeFiles(tmp.path() + u"/large"_s, nLarge);
    {
        QElapsedTimer e;
        e.start();
        // Called directly, without the controller: first for a list of single files, then a scan
        // of the folder that holds them.
        const qsizetype n = KQLibraryImport::expandPaths(large).candidates.size();
        const double direct = e.nsecsElapsed() / 1e6;
        e.restart();
        const qsizetype m = GlobalFun::fileListAtDirenctory(tmp.path() + u"/large"_s, KQLibraryImport::audioExtensions()).size();
        std::printf("  expanding %lld paths:   %8.1f ms; scanning their folder (%lld files): %.1f ms\n", qlonglong(n),
                    direct, qlonglong(m), e.nsecsElapsed() / 1e6);
    }
    // Taken with the library empty and the path list already built, so neither the list nor the
    // file creation counts towards the memory per file.
    const long rssBefore = rssKb();
    const ImportFigures big = importThroughController(ctl, large);
    const long rssAfter = rssKb();
    std::printf("  import:                 %8.3f s  (%.0f files/s), longest progress gap %.1f ms, main-loop gap %.1f ms\n",
                big.seconds, nLarge / big.seconds, big.longestProgressGapMs, big.longestTimerGapMs);
    printGap(big);
    // Growth divided by files: 300,000 KiB more for 100,000 files prints 3.00 KiB. Memory freed by
    // the earlier imports may be reused, which lowers the figure.
    std::printf("  memory per file:        %8.2f KiB (RSS %ld -> %ld KiB)\n",
                double(rssAfter - rssBefore) / std::max(1, nLarge), rssBefore, rssAfter);
    {
        // The same files dropped as one folder: the scan comes before any file is opened.
        ctl->clearLibraryDown();
        // This import also leaves the library filled for the table, scrolling and selection
        // figures further down.
        const ImportFigures folder = importThroughController(ctl, {tmp.path() + u"/large"_s});
        std::printf("  as one folder:          %8.3f s, longest progress gap %.1f ms (goal < 200 ms), main-loop gap %.1f ms\n",
                    folder.seconds, folder.longestProgressGapMs, folder.longestTimerGapMs);
        printGap(folder);
    }
    {
        // Closing the window while that folder is scanned: how long the
        // controller's end waits for the loading thread.
        auto *other = new QMainWindow;
        // A second controller with the window as its parent, so deleting the window deletes it
        // too; `ctl` keeps its library.
        auto *closing = new KQLibraryViewController(other);
        bool scanning = false;
        QObject::connect(
            closing->loadWndCtl(), &KQLoadingWndCtl::progressChanged, closing,
            [&](double, const QString &text) { scanning = scanning || text == L10n::text("ScanningPrgText"); });
        QElapsedTimer e;
        e.start();
        closing->loadMediasWithPaths({tmp.path() + u"/large"_s}, -1);
        // Events are pumped by hand until the scan reports itself, so the window closes in the
        // middle of it. After 60 seconds the close is timed anyway.
        while (!scanning && e.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double into = e.nsecsElapsed() / 1e6;
        // Restarted so that only the deletion is timed, not the way into the scan.
        e.restart();
        delete other;
        std::printf("  closed %.0f ms into the scan: the window's end took %.1f ms\n", into, e.nsecsElapsed() / 1e6);
    }

    KQLibraryTableModel *model = ctl->tableModel();
    QElapsedTimer t;
    t.start();
    qsizetype chars = 0;
    // Asks for text and decoration of every cell, through the index as a view does. The sum is
    // tested at the end, so the calls have a visible use.
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex idx = model->index(r, c);
            chars += idx.data(Qt::DisplayRole).toString().size();
            chars += idx.data(Qt::DecorationRole).isValid() ? 1 : 0;
        }
    const double allRows = t.nsecsElapsed() / 1e6;
    // Milliseconds times 1000 over the rows: 250 ms for 100,000 rows is 2.50 us each.
    std::printf("  data() over all rows:   %8.1f ms (%.2f us per row)\n", allRows, allRows * 1000 / std::max(1, nLarge));

    // Scrolling the real view page by page, painting each page.
    MyTableView *table = ctl->tableView();
    QScrollBar *bar = table->verticalScrollBar();
    double worstPage = 0;
    int pages = 0;
    t.restart();
    // Each step jumps 97 pages, so a sample of pages is painted, not all of them: a page step of
    // 30 moves the bar by 2910. The minimum of 1 keeps the loop moving when the page step is 0.
    for (int v = bar->minimum(); v <= bar->maximum(); v += std::max(1, bar->pageStep() * 97)) {
        QElapsedTimer page;
        page.start();
        bar->setValue(v);
        // repaint() paints before it returns; update() would only schedule it and leave the
        // painting out of the time.
        table->viewport()->repaint();
        worstPage = std::max(worstPage, page.nsecsElapsed() / 1e6);
        ++pages;
    }
    std::printf("  scroll + paint:         %8.2f ms worst page over %d pages\n", worstPage, pages);

    double worstSelect = 0;
    // Both ends, the middle and their neighbours. Finishing on the last row but one lets the
    // stepping loop below pass the end of the list early in its 200 steps.
    for (int row : {0, nLarge / 2, nLarge - 1, 1, nLarge - 2}) {
        QElapsedTimer s;
        s.start();
        ctl->selectRow(row);
        // Work that the selection leaves in the event queue is run here, inside the measured time.
        QCoreApplication::processEvents();
        worstSelect = std::max(worstSelect, s.nsecsElapsed() / 1e6);
    }
    double worstStep = 0;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer s;
        s.start();
        ctl->selectNextFile();
        QCoreApplication::processEvents();
        worstStep = std::max(worstStep, s.nsecsElapsed() / 1e6);
    }
    std::printf("  select a row:           %8.2f ms worst; next file %.2f ms worst (200 steps, with wrap-around)\n",
                worstSelect, worstStep);
    t.restart();
    ctl->reloadData();
    std::printf("  reloadData:             %8.2f ms\n", t.nsecsElapsed() / 1e6);
    if (chars == 0)
        std::printf("  (no cell text)\n");
    KQLogging::setSink(nullptr);
    return 0;
}
