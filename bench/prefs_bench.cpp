// The preferences window: what building it costs at launch and what showing
// each pane costs the first time; then the trusted-folder store while a
// loading thread registers many folders (as an import over many folders
// does), with its pane shown and hidden, against the store alone: total
// time and the longest gap the main thread's event loop sees.
//
//   QT_QPA_PLATFORM=offscreen prefs_bench [folders=1000]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/PreferencesWindow.h"
#include "platform/Secrets.h"
#include "prefs/KQTrustedPathViewCtl.h"
#include "prefs/PrefsPanes.h"

using namespace Qt::StringLiterals;

namespace {
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

struct Run {
    double totalMs = 0;
    double longestGapMs = 0;
};

// A worker adds every folder to the store while the main thread keeps its
// event loop turning; the gap is the longest time between two timer ticks.
Run addFromWorker(KQTrustedPathViewCtl *store, const QStringList &folders)
{
    std::atomic<bool> done{false};
    QElapsedTimer total, tick;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        longest = std::max(longest, tick.nsecsElapsed() / 1e6);
        tick.restart();
    });
    total.start();
    tick.start();
    ticker.start();
    std::thread worker([&] {
        for (const QString &f : folders)
            store->addToBookmarkWithURL(QUrl::fromLocalFile(f));
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    // The last queued changes reach the table.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ticker.stop();
    return {total.nsecsElapsed() / 1e6, longest};
}
}  // namespace

int main(int argc, char **argv)
{
    qputenv("VELMORA_NO_KEYCHAIN", "1");
    QApplication app(argc, argv);
    const int folderCount = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    L10n::install(u"en"_s);
    QTemporaryDir dir;
    Preferences::useFileForTesting(dir.filePath(u"Velmora.conf"_s));
    FakeKeychain keychain;
    auto *store = new KQTrustedPathViewCtl;

    // Building the window, as the launch does (nothing is read yet).
    QList<double> builds;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        PreferencesWindow *w = PrefsPanes::createWindow(nullptr);
        builds << t.nsecsElapsed() / 1e6;
        delete w;
    }
    std::printf("preferences window built (4 panes, hidden): median %.2f ms, min %.2f, max %.2f (20 runs)\n",
                median(builds), *std::min_element(builds.begin(), builds.end()),
                *std::max_element(builds.begin(), builds.end()));

    // Each pane's first showing: its view loads and it is laid out and painted.
    PreferencesWindow *w = PrefsPanes::createWindow(nullptr);
    w->showWindow();
    QCoreApplication::processEvents();
    for (PreferencesPane *pane : w->panes()) {
        QElapsedTimer t;
        t.start();
        w->selectPaneWithIdentifier(pane->identifier());
        w->repaint();
        QCoreApplication::processEvents();
        std::printf("  first showing of %-22s %.2f ms\n", qPrintable(pane->identifier()), t.nsecsElapsed() / 1e6);
    }

    QStringList folders;
    for (int i = 0; i < folderCount * 3; ++i) {
        folders << dir.filePath(u"f%1"_s.arg(i));
        QDir().mkpath(folders.last());
    }
    const QStringList a = folders.mid(0, folderCount), b = folders.mid(folderCount, folderCount),
                      c = folders.mid(2 * folderCount, folderCount);

    // The store on its own (a hidden pane), then with the pane shown, then hidden again.
    w->hide();
    Preferences::shared().setBytesList(u"BookmarksKey"_s, {});
    const Run alone = addFromWorker(store, a);
    w->showWindow();
    w->selectPaneWithIdentifier(store->identifier());
    QCoreApplication::processEvents();
    Preferences::shared().setBytesList(u"BookmarksKey"_s, {});  // each batch starts from an empty stored array
    const Run shown = addFromWorker(store, b);
    const bool tableWhole = store->_tableView->model()->rowCount() == 2 * folderCount;
    QList<double> rebuilds;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer r;
        r.start();
        emit store->itemsChanged();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        store->_tableView->repaint();
        rebuilds << r.nsecsElapsed() / 1e6;
    }
    w->hide();
    Preferences::shared().setBytesList(u"BookmarksKey"_s, {});
    const Run hidden = addFromWorker(store, c);
    std::printf("%d folders added from a loading thread (each addition rewrites and flushes the stored array):\n",
                folderCount);
    std::printf("  pane hidden:               %8.1f ms total, longest main-thread gap %6.2f ms\n", alone.totalMs,
                alone.longestGapMs);
    std::printf("  pane shown:                %8.1f ms total, longest main-thread gap %6.2f ms (table whole: %s)\n",
                shown.totalMs, shown.longestGapMs, tableWhole ? "yes" : "NO");
    std::printf("  one table rebuild and repaint over %d folders: median %.2f ms\n", 2 * folderCount, median(rebuilds));
    std::printf("  pane hidden again:         %8.1f ms total, longest main-thread gap %6.2f ms\n", hidden.totalMs,
                hidden.longestGapMs);
    std::printf("  shown / hidden: %.2fx total, %.2fx the second hidden run\n",
                shown.totalMs / std::max(alone.totalMs, 0.001), shown.totalMs / std::max(hidden.totalMs, 0.001));

    QElapsedTimer t;
    t.start();
    w->showWindow();
    QCoreApplication::processEvents();
    std::printf("  showing the pane again over %d folders: %.2f ms\n", 3 * folderCount, t.nsecsElapsed() / 1e6);
    delete w;
    delete store;
    return 0;
}
