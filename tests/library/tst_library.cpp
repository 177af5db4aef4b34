// The library controller offscreen: import order, duplicates, cancel,
// insertion, selection, clear, stepping, and the table, sheet and tips.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <unistd.h>

#include "TestSupport.h"
#include "library/JKDropInTipsView.h"
#include "library/KQLibraryImport.h"
#include "library/KQLibraryTableModel.h"
#include "library/KQLibraryViewController.h"
#include "library/KQLoadingWndCtl.h"
#include "library/KQMainWndHub.h"
#include "library/KQSegmentBar.h"
#include "library/KQTipOverlayMgr.h"
#include "library/MyTableView.h"
#include "platform/Alert.h"
#include "platform/FilePanel.h"
#include "platform/KQLog.h"
#include "platform/KQNotificationCenter.h"
#include "platform/L10n.h"
#include "prefs/KQTrustedPathViewCtl.h"

using namespace Qt::StringLiterals;

namespace {
// Runs a real library controller inside a main window over audio files copied into a temporary
// folder, then checks its list, table model, delegate calls, alerts, tips and loading sheet. The
// set-up before a test builds a new window, controller, preferences store and alert script, and
// the clean-up takes them down; the hub, the recorder and the singletons live on. Imports are
// asynchronous, so a test starts a run and waits for importFinished before it compares results.
// Log lines serve as hooks into the middle of a run: the log tap counts them and can fire an
// action, such as a cancel, when one is written.
class FakeHub : public KQMainWndHub {
public:
    // Not owned. init() points it at the current window and cleanup() sets it back to null,
    // because the hub outlives each window.
    QMainWindow *win = nullptr;
    QWidget *window() const override { return win; }
};

// Keeps the object passed with each selection call, null included, so a test can tell "selected
// nothing" from "not called". Tests reset it by assigning a fresh value, which leaves its address,
// and so the controller's delegate pointer, unchanged.
class DelegateRecorder : public KQLibraryViewCtlDelegate {
public:
    QList<OrvaAudioFilePtr> selections;
    int contentChanges = 0;
    void libraryDidSelectObj(KQLibraryViewController *, const OrvaAudioFilePtr &obj) override { selections << obj; }
    void libraryContentDidChanged(KQLibraryViewController *) override { ++contentChanges; }
};

// Captures log lines; optionally runs an action on the line that starts with a prefix.
class LogTap {
public:
    // The sink captures this object, so the tap has to exist before the run whose lines it should
    // see and stay alive until its destructor takes the sink away. Tests build it just before the
    // import for that reason.
    LogTap()
    {
        KQLogging::setSink([this](const QString &line) {
            // The action is copied under the lock and run after it is released. QMutex is not
            // recursive, so an action that logs would re-enter this sink and deadlock if the lock
            // were still held.
            std::function<void()> action;
            {
                QMutexLocker lock(&mMutex);
                mLines << line;
                // The text is matched anywhere in the line, not just at its start. The isEmpty()
                // test is needed because every string contains the empty string, so an unarmed tap
                // would otherwise match each line.
                if (!mTrigger.isEmpty() && line.contains(mTrigger) && mAction) {
                    action = mAction;
                    // Disarms the tap while the lock is still held, so the action fires once even
                    // if several lines match.
                    mTrigger.clear();
                }
            }
            if (action)
                action();
        });
    }
    // Removes the sink before the members it uses are destroyed. It installs none in its place,
    // whatever was set before the tap.
    ~LogTap() { KQLogging::setSink(nullptr); }
    // Arms the tap for lines still to come; lines already recorded are not looked at again. A
    // second call replaces the earlier text and action.
    void onFirst(const QString &text, std::function<void()> action)
    {
        QMutexLocker lock(&mMutex);
        mTrigger = text;
        mAction = std::move(action);
    }
    // Counts lines, not occurrences: a line that holds the text twice adds one. The count covers
    // everything since the tap was built.
    int count(const QString &text) const
    {
        QMutexLocker lock(&mMutex);
        int n = 0;
        for (const QString &l : mLines)
            n += l.contains(text) ? 1 : 0;
        return n;
    }

private:
    // Guards the members below, as lines may be logged on a different thread from the test's. It
    // is mutable so that the const count() can lock it.
    mutable QMutex mMutex;
    QStringList mLines;
    // Empty means that no action is armed.
    QString mTrigger;
    std::function<void()> mAction;
};

}  // namespace

// Qt Test runs the private slots: initTestCase() once, then init() and cleanup() around each test
// and around each data row, so a row never sees files or library entries of the row before it. A
// slot ending in _data supplies the rows for the test of the same name.
class TstLibrary : public QObject {
    Q_OBJECT

private:
    // Deleting it removes the folder and the files copied into it, which is why cleanup() does so
    // only after the window is gone.
    QTemporaryDir *mDir = nullptr;
    TempPreferences *mPrefs = nullptr;
    FakeHub mHub;
    // Owns the central widget, and through it the controller and the segment bar, so deleting the
    // window is enough to free them all.
    QMainWindow *mWin = nullptr;
    KQLibraryViewController *mCtl = nullptr;
    KQSegmentBar *mBar = nullptr;
    // A member rather than a local, because the controller keeps being given its address while the
    // windows come and go.
    DelegateRecorder mRecorder;
    // Every test answers alerts from a script: a real one would block.
    ScriptedAlerts *mAlerts = nullptr;
    // Never reset, so successive audios() calls in one test give different names: audios(3) then
    // audios(2) might yield f0 to f2 and then f3 and f4. Reused names would turn new files into
    // duplicates.
    int mFileCounter = 0;

    QString dir() const { return mDir->path(); }
    // A fresh audio file copied from a fixture ("mp3", "flac", "ogg" ...).
    QString audio(const QString &name, const QString &kind = u"mp3"_s, const QString &folder = {})
    {
        // An empty folder argument means the test's own temporary folder. mkpath() creates missing
        // parents and accepts a folder that is already there.
        const QString target = folder.isEmpty() ? dir() : folder;
        QDir().mkpath(target);
        const QString path = TestSupport::copyFixture(u"sample."_s + kind, target, name);
        // An empty path marks a failed copy. It is only warned about here and still returned,
        // since QVERIFY is meant for functions that return nothing; the test then fails on its own
        // comparison.
        if (path.isEmpty())
            qWarning("fixture sample.%s missing", qPrintable(kind));
        return path;
    }
    QStringList audios(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << audio(u"f%1.mp3"_s.arg(mFileCounter++));
        return out;
    }
    // Starts a run and spins the event loop until it ends; false means no end within 20 seconds. A
    // negative index appends.
    bool import(const QStringList &paths, int index = -1)
    {
        // The spy is connected before the run starts so that the end cannot be missed. wait()
        // looks for an emission after it is called, so this relies on importFinished arriving
        // through the event loop and not from within loadMediasWithPaths().
        QSignalSpy done(mCtl, &KQLibraryViewController::importFinished);
        mCtl->loadMediasWithPaths(paths, index);
        return done.wait(20000);
    }
    // Reads the whole library, not the filtered rows, so files hidden by a search keyword are
    // listed too.
    QStringList libraryPaths() const
    {
        QStringList out;
        for (const auto &f : mCtl->aryItems())
            out << f->filePath();
        return out;
    }
    // Goes through the model as a view would, taking the display role. An invalid index yields an
    // empty string.
    QString cell(int row, int column) const
    {
        return mCtl->tableModel()->index(row, column).data().toString();
    }

private slots:
    // A failure here makes Qt Test skip every test, which is wanted when there are no fixtures to
    // copy. The language is fixed to English because later tests compare whole messages.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(TestSupport::fixture(u"sample.mp3"_s)), "fixtures not built");
        registerSharedMainWndController(&mHub);
        L10n::install(u"en"_s);
    }

    // The order matters: alerts and preferences are replaced and the hub knows the window before
    // the controller is built, so its start-up already meets the scripted and temporary versions.
    void init()
    {
        mAlerts = new ScriptedAlerts;
        mDir = new QTemporaryDir;
        mPrefs = new TempPreferences;
        mWin = new QMainWindow;
        mHub.win = mWin;
        auto *central = new QWidget;
        mWin->setCentralWidget(central);
        mCtl = new KQLibraryViewController(central);
        mBar = new KQSegmentBar(central);
        mCtl->setSegmentCtl(mBar);
        mCtl->setDelegate(&mRecorder);
        // The central widget has no layout, so the controller keeps the size given here.
        mCtl->resize(500, 400);
        mWin->resize(800, 600);
        mWin->show();
        // Drops whatever the controller reported while it was being set up, so tests count only
        // their own calls.
        mRecorder = DelegateRecorder();
        // Watches the model during the whole test and turns inconsistent row or reset signals into
        // test failures. As a child of the controller it is deleted with it.
        new QAbstractItemModelTester(mCtl->tableModel(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     mCtl);
    }

    void cleanup()
    {
        // Has to come before the window is deleted. The tip label can be a child of that window
        // while the shared manager still holds on to it; hiding the tip takes the label out of the
        // window first.
        KQTipOverlayMgr::sharedInstance()->hidePrompt();
        // Takes the controller and the bar along through the parent chain. The preferences and the
        // folder are deleted later because the controller may use them up to this point.
        delete mWin;
        mWin = nullptr;
        mCtl = nullptr;
        mBar = nullptr;
        mHub.win = nullptr;
        delete mPrefs;
        delete mDir;
        delete mAlerts;
        mAlerts = nullptr;
    }

    // Covers three rules of a folder scan at once: the extension is matched whatever its case
    // (a.MP3), other files are dropped without fuss (b.txt), and subfolders are entered.
    void folderLoadsInNameOrder()
    {
        const QString folder = dir() + u"/music"_s;
        audio(u"a.MP3"_s, u"mp3"_s, folder);
        QFile txt(folder + u"/b.txt"_s);
        QVERIFY(txt.open(QIODevice::WriteOnly));
        txt.write("not audio");
        txt.close();
        audio(u"c.flac"_s, u"flac"_s, folder);
        audio(u"d.ogg"_s, u"ogg"_s, folder + u"/sub"_s);

        // Files by name, then the subfolder's, whatever order the file system lists them in.
        const QStringList expected{folder + u"/a.MP3"_s, folder + u"/c.flac"_s, folder + u"/sub/d.ogg"_s};
        QVERIFY(import({folder}));
        QCOMPARE(libraryPaths(), expected);
        // Compares addresses, not contents: without a keyword the filtered list is the library
        // list itself.
        QCOMPARE(mCtl->filteredItems(), &mCtl->aryItems());
        // The scanned folder is registered with the trusted-folder store.
        QVERIFY(KQTrustedPathViewCtl::sharedInstance()->aryItems().contains(QUrl::fromLocalFile(folder)));
    }

    // The scan, the open dialog and the engine share one list of extensions.
    void importGathersWhatTheEngineReads()
    {
        const QStringList list = KQLibraryImport::audioExtensions();
        QCOMPARE(list, OrvaAudioFileMgr::audioExtensions());
        // A set drops repeats, so equal sizes prove that no extension is listed twice.
        QCOMPARE(QSet<QString>(list.begin(), list.end()).size(), list.size());
        for (const char *ext : {"mp3", "flac", "m4a", "ape", "ogg", "oga", "m4b"})
            QVERIFY2(list.contains(QLatin1String(ext)), ext);
        const QString folder = dir() + u"/kinds"_s;
        // The copies are named a, b and c so that creation order and name order agree, and the
        // list can serve as the expected result. OGA in capitals also checks that case is ignored.
        const QStringList expected{audio(u"a.OGA"_s, u"ogg"_s, folder), audio(u"b.m4b"_s, u"m4a"_s, folder),
                                   audio(u"c.ape"_s, u"ape"_s, folder)};
        audio(u"d.wav"_s, u"mp3"_s, folder);  // not gathered from a folder, though the engine would read it
        QVERIFY(import({folder}));
        QCOMPARE(libraryPaths(), expected);
        // A file passed over by its extension during a folder scan is not a refusal, so no alert
        // appears. The same kind of file given directly is tried and reported, as
        // refusedFilesAreSkipped() shows.
        QCOMPARE(mAlerts->count(), 0);
    }

    // Two links lead back to the scanned folder, one directly inside it and one a level deeper.
    // The scan must end, and x.mp3 must appear once, under its plain path and not as back/x.mp3 or
    // inner/again/x.mp3.
    void symlinkCycleEnds()
    {
        const QString folder = dir() + u"/loop"_s;
        audio(u"x.mp3"_s, u"mp3"_s, folder);
        QVERIFY(QFile::link(folder, folder + u"/back"_s));
        QVERIFY(QDir().mkpath(folder + u"/inner"_s));
        QVERIFY(QFile::link(folder, folder + u"/inner/again"_s));
        QVERIFY(import({folder}));
        QCOMPARE(libraryPaths(), QStringList{folder + u"/x.mp3"_s});
    }

    // Links to folders are followed when met during a scan, and the file is listed by the path
    // through the link, not by its real location. A folder link given directly is treated
    // differently: see the "link" rows of refusedFilesAreSkipped().
    void linkInsideScannedFolderIsScanned()
    {
        const QString real = dir() + u"/elsewhere"_s;
        audio(u"in.mp3"_s, u"mp3"_s, real);
        const QString folder = dir() + u"/outer"_s;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(real, folder + u"/lnk"_s));
        QVERIFY(import({folder}));
        QCOMPARE(libraryPaths(), QStringList{folder + u"/lnk/in.mp3"_s});
    }

    void manyPathsKeepTheirOrder()
    {
        // Enough paths for the expansion to run in ranges side by side.
        QStringList paths;
        // Built side by side with the input. 8999 plain files and two folders of one file each
        // give 9001 candidates, while the one missing path adds nothing here.
        QStringList expected;
        const QString folder = dir() + u"/inside"_s;
        audio(u"in.mp3"_s, u"mp3"_s, folder);
        const QString early = dir() + u"/early"_s;  // in another range, reported first
        audio(u"e.mp3"_s, u"mp3"_s, early);
        for (int i = 0; i < 9000; ++i) {
            if (i == 10) {
                paths << early;
                expected << early + u"/e.mp3"_s;
            }
            if (i == 4500) {
                paths << folder;
                expected << folder + u"/in.mp3"_s;
            }
            // Takes the place of the plain file for this step, so the missing path sits between
            // good ones and must leave no gap in their order.
            if (i == 7000) {
                paths << dir() + u"/not-there"_s;
                continue;
            }
            // The numbers run downwards, from p8999 to p0, so a result sorted by name would not
            // match. The .bin ending shows that files given directly are passed on whatever their
            // extension; only folder scans filter by it.
            const QString p = dir() + u"/p%1.bin"_s.arg(8999 - i);
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            paths << p;
            expected << p;
        }
        // Calls the expansion directly, without a controller, so the result is there on return and
        // no event loop is needed.
        const KQLibraryImport::Expansion got = KQLibraryImport::expandPaths(paths);
        QCOMPARE(got.candidates, expected);
        // Folders are reported in the order of the input, although they are met in different
        // ranges.
        QCOMPARE(got.folders, (QStringList{early, folder}));
        QCOMPARE(got.unreadable.size(), 1);
        QCOMPARE(got.unreadable.first().path, dir() + u"/not-there"_s);
        QVERIFY(!got.stopped);
    }

    void refusedFilesAreSkipped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("times");  // how often the path is given in the run
        QTest::newRow("wav given directly") << u"wav"_s << 1;
        QTest::newRow("link to a folder given directly") << u"link"_s << 1;
        QTest::newRow("missing path") << u"missing"_s << 1;
        // Refused once, it never reached the library: no duplicate either time.
        QTest::newRow("wav given twice") << u"wav"_s << 2;
        QTest::newRow("missing path given twice") << u"missing"_s << 2;
    }
    // A path can be refused at two stages, and the log line tells which: a bad file or a folder
    // link reaches the engine and logs "load ... failed!", while a missing path already fails when
    // it is looked up and logs "lstat error". In both cases the good file next to it must still be
    // imported.
    void refusedFilesAreSkipped()
    {
        QFETCH(QString, kind);
        QFETCH(int, times);
        QString path;
        QString logged;
        if (kind == "wav"_L1) {
            path = dir() + u"/e.wav"_s;
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Has the right extension but no audio structure, so the engine is asked and turns it
            // down.
            f.write(QByteArray(4096, 'R'));
            logged = u"load %1 failed!"_s.arg(path);
        } else if (kind == "link"_L1) {
            const QString folder = dir() + u"/real"_s;
            audio(u"in.mp3"_s, u"mp3"_s, folder);
            path = dir() + u"/linked"_s;
            QVERIFY(QFile::link(folder, path));
            logged = u"load %1 failed!"_s.arg(path);  // handed to the engine as a file
        } else {
            path = dir() + u"/nothing-here.mp3"_s;
            logged = u"lstat error"_s;
        }
        const QString good = audio(u"good.mp3"_s);
        LogTap log;
        QStringList given{path, good};
        // Adds the repeats after the good file: with times = 2 the run gets path, good, path. The
        // second try thus comes after a successful import.
        for (int t = 1; t < times; ++t)
            given << path;
        QVERIFY(import(given));
        QCOMPARE(libraryPaths(), QStringList{good});
        // Each mention of the path is tried again and logged, so two mentions give two lines,
        // whereas the alert below still counts one file.
        QCOMPARE(log.count(logged), times);
        QCOMPARE(log.count(u"already exsist..."_s), 0);
        // No tip is showing if the label was never created or if it has no parent; hiding a tip
        // leaves the label alive but parentless, and an earlier test may have done that.
        QVERIFY(!KQTipOverlayMgr::sharedInstance()->titleLabel() ||
                !KQTipOverlayMgr::sharedInstance()->titleLabel()->parentWidget());
        // The user hears of it once, with the path and the reason, however often it was given.
        QCOMPARE(mAlerts->count(), 1);
        const AlertRequest &told = mAlerts->asked().first();
        QCOMPARE(told.title, u"1 file(s) could not be imported"_s);
        // The message is the path, a colon and a space, then the reason. More than four characters
        // beyond the path means at least three of actual reason.
        QVERIFY2(told.message.startsWith(path + u": "_s) && told.message.size() > path.size() + 4,
                 qPrintable(told.message));
        // One refused file takes one line, so a line break would mean that the repeated path was
        // listed twice.
        QVERIFY(!told.message.contains(u'\n'));
        QCOMPARE(told.parent, mWin);
    }

    // What cannot be imported is told once at the end: how many, and the
    // first few with the engine's reason.
    void refusalsAreToldOnce()
    {
        const QString folder = dir() + u"/mixed"_s;
        QDir().mkpath(folder);
        // QVERIFY returns from the lambda only, so a failed open marks the test as failed but the
        // test body goes on.
        auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile f(folder + u'/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(u".mp3"_s, "just some text, not audio\n");
        write(u"a empty.flac"_s, {});
        QFile flac(TestSupport::fixture(u"sample.flac"_s));
        QVERIFY(flac.open(QIODevice::ReadOnly));
        // Keeps the first 60 bytes of a real file, so the start is genuine FLAC and the failure
        // comes from what follows being absent.
        write(u"b truncated.flac"_s, flac.read(60));
        for (int i = 1; i <= 4; ++i)
            write(u"c text %1.mp3"_s.arg(i), "text");
        const QString good = audio(u"good.ogg"_s, u"ogg"_s, folder);
        QVERIFY(import({folder}));
        QCOMPARE(libraryPaths(), QStringList{good});
        QCOMPARE(mAlerts->count(), 1);
        const AlertRequest &told = mAlerts->asked().first();
        // Seven are .mp3, the empty file, the truncated one and four text files; good.ogg is
        // imported.
        QCOMPARE(told.title, u"7 file(s) could not be imported"_s);
        const QStringList lines = told.message.split(u'\n');
        // Five files with their reasons plus one closing line. With seven refusals the closing
        // line speaks of 7 - 5 = 2 more.
        QCOMPARE(lines.size(), 6);
        QVERIFY(lines[0].startsWith(folder + u"/.mp3: "_s));
        QCOMPARE(lines[1], folder + u"/a empty.flac: the file is empty"_s);
        QVERIFY(lines[2].startsWith(folder + u"/b truncated.flac: "_s));
        QCOMPARE(lines[5], u"\u2026 and 2 more"_s);
        // A cancelled run tells nothing: most of what it did not import was never tried.
        mAlerts->clear();
        LogTap log;
        // The cancel is set from within the logging of the first line that contains "load ", so
        // the run is caught in the middle and not before it starts.
        log.onFirst(u"load "_s, [this] { mCtl->setBLoadCanceled(true); });
        QVERIFY(import({folder + u"/c text 1.mp3"_s, folder + u"/c text 2.mp3"_s}));
        QCOMPARE(mAlerts->count(), 0);
    }

    // The same three files are imported twice. The second run must leave the library as it was,
    // log each file as a duplicate and sum them up in a single tip, with no alert needed.
    void duplicatesAreCountedInTheTip()
    {
        const QStringList three = audios(3);
        QVERIFY(import(three));
        QCOMPARE(libraryPaths(), three);
        LogTap log;
        QVERIFY(import(three));
        QCOMPARE(libraryPaths(), three);
        QCOMPARE(log.count(u"already exsist..."_s), 3);
        QLabel *tip = KQTipOverlayMgr::sharedInstance()->titleLabel();
        QVERIFY(tip);
        QCOMPARE(tip->text(), u"3 file(s) not imported because dumplicate found!"_s);
        // Over the window, never a child of its central widget: a splitter there takes children in as panes.
        QCOMPARE(tip->parentWidget(), mWin);
    }

    // Duplicates are also found within one run: the first mention is imported and the second
    // counts as one duplicate. A refused file given twice does not, since it never got into the
    // library.
    void pathGivenTwiceInOneRun()
    {
        const QString a = audio(u"twice.mp3"_s);
        QVERIFY(import({a, a}));
        QCOMPARE(libraryPaths(), QStringList{a});
        QCOMPARE(KQTipOverlayMgr::sharedInstance()->lastTip(), u"1 file(s) not imported because dumplicate found!"_s);
    }

    void insertionPosition_data()
    {
        QTest::addColumn<int>("index");
        // Rows where the two new files must end up in a library that already holds three.
        QTest::addColumn<QList<int>>("newAt");
        QTest::newRow("at 1") << 1 << QList<int>{1, 2};
        QTest::newRow("at 0") << 0 << QList<int>{0, 1};
        QTest::newRow("at the end") << 3 << QList<int>{3, 4};
        // An index beyond the three old files is cut back to the end, so 10 gives the same rows as
        // 3 and as -1.
        QTest::newRow("past the end") << 10 << QList<int>{3, 4};
        QTest::newRow("negative appends") << -1 << QList<int>{3, 4};
    }
    void insertionPosition()
    {
        QFETCH(int, index);
        QFETCH(QList<int>, newAt);
        const QStringList old = audios(3);
        QVERIFY(import(old));
        const QStringList fresh = audios(2);
        QVERIFY(import(fresh, index));
        const QStringList paths = libraryPaths();
        QCOMPARE(paths.size(), 5);
        QCOMPARE(paths.indexOf(fresh[0]), newAt[0]);
        QCOMPARE(paths.indexOf(fresh[1]), newAt[1]);
        // The number column follows the row, not the file: a file inserted at row 0 shows "01" and
        // those below it move on.
        QCOMPARE(cell(newAt[0], KQLibraryTableModel::ColNumber), KQLibraryTableModel::numberText(newAt[0]));
        // The old files keep their order around the new ones.
        QStringList rest = paths;
        // What remains after taking out the new files must be the old list in its old order.
        rest.removeAll(fresh[0]);
        rest.removeAll(fresh[1]);
        QCOMPARE(rest, old);
    }

    // The run hands its files over in batches; where each batch goes.
    void batchPlacement_data()
    {
        // pos is where the run wants to insert, count the list size before the batch, n the batch
        // size. The results are at, the row the batch really goes to, and nextPos, the position to
        // pass for the next batch.
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("nextPos");
        // Position 1 lies within the three rows, so the batch goes to 1 and the next one follows
        // it at 1 + 2 = 3. Without that advance later batches would land ahead of earlier ones.
        QTest::newRow("inside") << 1 << 3 << 2 << 1 << 3;
        QTest::newRow("at the end") << 3 << 3 << 2 << 3 << 5;
        QTest::newRow("negative appends") << -1 << 3 << 2 << 3 << -1;
        QTest::newRow("past the end, not reached") << 10 << 3 << 2 << 3 << 10;
        QTest::newRow("past the end, reached exactly") << 10 << 3 << 7 << 3 << 10;
        // Once the list has grown up to the position it follows the end, so a
        // later batch never lands in the middle of the files appended before.
        QTest::newRow("past the end, overtaken") << 10 << 8 << 5 << 8 << 13;
        QTest::newRow("later batch after that") << 13 << 13 << 4 << 13 << 17;
    }
    void batchPlacement()
    {
        QFETCH(int, pos);
        QFETCH(int, count);
        QFETCH(int, n);
        QFETCH(int, at);
        QFETCH(int, nextPos);
        // A pure calculation, tested without a controller. A negative position stays negative;
        // otherwise the rows agree with the larger of pos and at + n. For 10, 8, 5 the batch goes
        // to 8 and ends at 13, so 13 replaces 10.
        const KQLibraryImport::Placement p = KQLibraryImport::placeBatch(pos, count, n);
        QCOMPARE(p.at, qsizetype(at));
        QCOMPARE(p.nextPos, nextPos);
    }

    // Files chosen in the dialog go above the old ones and keep the order of the panel's answer.
    // That answer is b before a, so sorting by name would be noticed.
    void importDialogPutsFilesOnTop()
    {
        const QString old = audio(u"old.mp3"_s);
        QVERIFY(import({old}));
        const QString b = audio(u"b.mp3"_s);
        const QString a = audio(u"a.mp3"_s);
        ScriptedFilePanels panels;
        // Answers are queued in the order of the panels: the first importDown() gets the two
        // files, the second one a cancel.
        panels.answer({b, a});
        panels.cancel();
        // import() cannot be used here because importDown() starts the run itself, so the spy is
        // set up by hand, again before the start.
        QSignalSpy done(mCtl, &KQLibraryViewController::importFinished);
        mCtl->importDown();
        QVERIFY(done.wait(20000));
        QCOMPARE(libraryPaths(), (QStringList{b, a, old}));
        const FilePanelRequest &req = panels.asked().first();
        QVERIFY(req.chooseFiles && req.chooseFolders && req.multiple);
        QCOMPARE(req.fileTypes, KQLibraryImport::audioExtensions());
        QCOMPARE(req.parent, mWin);
        mCtl->importDown();  // cancelled: nothing starts
        QCOMPARE(panels.count(), 2);
        QVERIFY(!mCtl->isLoading());
        QVERIFY(!mCtl->loadWndCtl()->isShown());
    }

    void cancel_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QList<int>>("kept");  // positions of the new files that stay
        // While files are opened: the duplicate in the middle is the moment of the cancel.
        QTest::newRow("while opening") << u"already exsist..."_s << QList<int>{0, 1};
        // While the paths are looked at: the run stops before opening anything
        // (a scan of a network share may take minutes).
        QTest::newRow("while scanning") << u"lstat error"_s << QList<int>{};
    }
    // One list of paths serves both rows. The missing path logs "lstat error" while paths are
    // looked at, and the old file logs a duplicate while files are opened; the row's trigger picks
    // which of the two moments cancels the run.
    void cancel()
    {
        QFETCH(QString, trigger);
        QFETCH(QList<int>, kept);
        const QString old = audio(u"old.mp3"_s);
        QVERIFY(import({old}));
        const QStringList fresh = audios(4);
        LogTap log;
        log.onFirst(trigger, [this] { mCtl->setBLoadCanceled(true); });
        // With the duplicate as trigger, fresh[0] and fresh[1] come before it and are kept, while
        // fresh[2] and fresh[3] are never added. With the missing path as trigger none of the four
        // is added. The file from the earlier run stays in both cases.
        QVERIFY(import({dir() + u"/missing"_s, fresh[0], fresh[1], old, fresh[2], fresh[3]}));
        QStringList expected{old};
        for (int k : kept)
            expected << fresh[k];
        QCOMPARE(libraryPaths(), expected);
        QVERIFY(!mCtl->loadWndCtl()->isShown());
    }

    // A large folder takes a while to scan (minutes on a network share): a
    // cancel, or the window closing, stops the scan, not only what follows.
    void scanStopsOnCancelAndClose_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("cancel") << false;
        QTest::newRow("window closed") << true;
    }
    void scanStopsOnCancelAndClose()
    {
        QFETCH(bool, close);
        const QString folder = dir() + (close ? u"/big closed"_s : u"/big cancelled"_s);
        QVERIFY(QDir().mkpath(folder));
        const QByteArray sample = QFile::encodeName(TestSupport::fixture(u"sample.mp3"_s));
        // Hard links make 30000 regular files without copying any data. They cannot cross file
        // systems, so the fixtures and the temporary folder must be on the same one.
        for (int i = 0; i < 30000; ++i)
            QVERIFY(::link(sample.constData(), QFile::encodeName(folder + u"/t%1.mp3"_s.arg(i)).constData()) == 0);
        auto *win = new QMainWindow;
        // The close case gets a controller of its own in the second window, so that deleting it
        // leaves mCtl and the normal clean-up alone. The cancel case uses mCtl.
        KQLibraryViewController *ctl = close ? new KQLibraryViewController(win) : mCtl;
        bool scanning = false;
        connect(ctl->loadWndCtl(), &KQLoadingWndCtl::progressChanged, this, [&](double, const QString &text) {
            // Acts on the first progress report that carries the scanning text and ignores the
            // rest, so the window is deleted or the run cancelled once, and surely during the
            // scan.
            if (scanning || text != L10n::text("ScanningPrgText"))
                return;
            scanning = true;
            if (close)
                QTimer::singleShot(0, win, [win] { delete win; });  // not while its sheet is emitting
            else
                ctl->setBLoadCanceled(true);
        });
        // Becomes null when the window is destroyed; the close case has no other sign to wait for,
        // as its controller goes with the window.
        QPointer<QMainWindow> alive(win);
        QSignalSpy done(mCtl, &KQLibraryViewController::importFinished);
        ctl->loadMediasWithPaths({folder}, -1);
        if (close) {
            // The deletion runs from the event loop, which this macro keeps turning. Destroying
            // the window must succeed even though the scan is still under way.
            QTRY_VERIFY_WITH_TIMEOUT(!alive, 20000);
        } else {
            QVERIFY(done.wait(20000));
            // In the cancel case nothing else deletes the spare window.
            delete win;
            QVERIFY(mCtl->aryItems().isEmpty());
            QCOMPARE(mAlerts->count(), 0);
            QVERIFY(!mCtl->loadWndCtl()->isShown());
        }
        // Proves that the run was interrupted during the scan; otherwise a scan that ended before
        // any report could let the checks above pass for the wrong reason.
        QVERIFY(scanning);
        // Given up part way, the folder never counted as scanned.
        QVERIFY(!KQTrustedPathViewCtl::sharedInstance()->aryItems().contains(QUrl::fromLocalFile(folder)));
    }

    void sheetDuringImport()
    {
        const QStringList files = audios(3);
        // Both spies are connected before the start so that the first reports are caught as well.
        QSignalSpy progress(mCtl->loadWndCtl(), &KQLoadingWndCtl::progressChanged);
        QSignalSpy done(mCtl, &KQLibraryViewController::importFinished);
        mCtl->loadMediasWithPaths(files, -1);
        // Checked before the event loop runs again: the sheet has to be up by the time
        // loadMediasWithPaths() returns.
        QVERIFY(mCtl->loadWndCtl()->isShown());
        QCOMPARE(mCtl->loadWndCtl()->window()->windowModality(), Qt::WindowModal);
        QCOMPARE(mCtl->loadWndCtl()->window()->parentWidget(), mWin);
        QCOMPARE(mCtl->loadWndCtl()->lblPrgTip()->text(), L10n::text("ImportingPrgTip"));
        QVERIFY(done.wait(20000));
        QVERIFY(!progress.isEmpty());
        // The signal carries the fraction done and then the text. The last report must be a full
        // 1.0 and name the last file, so the bar never ends short.
        QCOMPARE(progress.last().at(0).toDouble(), 1.0);
        QCOMPARE(progress.last().at(1).toString(), u"Loading \"%1\""_s.arg(files.last()));
        QVERIFY(!mCtl->loadWndCtl()->isShown());
        QVERIFY(mRecorder.contentChanges > 0);
    }

    // Two runs are started back to back, without returning to the event loop in between. The sheet
    // must stay up when the first of them ends and close with the second.
    void overlappingRunsShareTheSheet()
    {
        const QStringList first = audios(12);
        const QStringList second = audios(3);
        const QString both = audio(u"both.mp3"_s);
        QList<std::pair<bool, bool>> atEnds;  // (a run still going, sheet shown) after each end
        // The state is read inside the signal handler, since by the time the test looks again the
        // other run may have ended too.
        connect(mCtl, &KQLibraryViewController::importFinished, this,
                [&] { atEnds.append({mCtl->isLoading(), mCtl->loadWndCtl()->isShown()}); });
        // The shared file is last in the first run and first in the second, so either run may
        // reach it before the other.
        mCtl->loadMediasWithPaths(first + QStringList{both}, -1);
        mCtl->loadMediasWithPaths(QStringList{both} + second, 0);
        QTRY_COMPARE_WITH_TIMEOUT(atEnds.size(), 2, 20000);
        QCOMPARE(atEnds.at(0), std::pair(true, true));
        QCOMPARE(atEnds.at(1), std::pair(false, false));
        // Every file once, whichever run met it first.
        QCOMPARE(mCtl->aryItems().size(), first.size() + second.size() + 1);
    }

    void controllerGoneDuringImport()
    {
        QStringList paths;
        const QString sample = TestSupport::fixture(u"sample.mp3"_s);
        for (int i = 0; i < 2000; ++i) {
            paths << dir() + u"/gone%1.mp3"_s.arg(i);
            // Symbolic links to one fixture keep 2000 files cheap. A link to a file is imported
            // like a file, unlike a link to a folder given directly.
            QVERIFY(QFile::link(sample, paths.last()));
        }
        auto *win = new QMainWindow;
        auto *ctl = new KQLibraryViewController(win);
        ctl->loadMediasWithPaths(paths, -1);
        // Waits for the first files to arrive, so that the window is deleted with the run in
        // progress and not before or after it.
        QTRY_VERIFY_WITH_TIMEOUT(!ctl->aryItems().isEmpty(), 20000);
        delete win;  // stops the run between files; what it posted later finds nobody
        // Lets the event loop deliver anything the stopped run had still posted; a late message
        // that reached the deleted controller would show up here.
        QTest::qWait(50);
        // An import by the other controller must still work afterwards, and it must hold just its
        // own file, nothing from the abandoned run.
        QVERIFY(import({audio(u"after.mp3"_s)}));
        QCOMPARE(mCtl->aryItems().size(), 1);
    }

    void missingFileGetsCautionStatus()
    {
        const QStringList files = audios(2);
        QVERIFY(import(files));
        // Removed after the import, so the library still lists a file that is no longer on disk.
        // The status is expected once its row is selected.
        QVERIFY(QFile::remove(files[1]));
        mRecorder.selections.clear();
        mCtl->selectRow(1);
        QCOMPARE(mCtl->selectedItem(), mCtl->aryItems().at(1));
        QCOMPARE(mCtl->selectedItem()->status(), int(OrvaAudioFile::StatusMissing));
        // QIcon has no comparison operator; equal cache keys show that both come from the same
        // icon.
        const QIcon shown = mCtl->tableModel()->index(1, KQLibraryTableModel::ColStatus).data(Qt::DecorationRole).value<QIcon>();
        QCOMPARE(shown.cacheKey(), KQLibraryTableModel::statusIcon(OrvaAudioFile::StatusMissing).cacheKey());
        QCOMPARE(mRecorder.selections.size(), 1);
        QCOMPARE(mRecorder.selections.first(), mCtl->aryItems().at(1));
        // The file on disk stays selected in the library; the other one is untouched.
        QCOMPARE(mCtl->aryItems().size(), 2);
        mCtl->selectRow(0);
        // Selecting an existing file must not mark it, which shows that the status depends on the
        // file and not on the act of selecting.
        QVERIFY(mCtl->aryItems().at(0)->status() != int(OrvaAudioFile::StatusMissing));
    }

    void stepping_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("selected");  // -1: none
        QTest::addColumn<int>("afterNext");
        // Both results start from the selected row; the previous step does not continue from where
        // the next step ended.
        QTest::addColumn<int>("afterPrev");
        QTest::newRow("middle") << 3 << 1 << 2 << 0;
        QTest::newRow("last wraps to first") << 3 << 2 << 0 << 1;
        QTest::newRow("first wraps to last") << 3 << 0 << 1 << 2;
        QTest::newRow("no selection") << 3 << -1 << -1 << -1;
        QTest::newRow("empty") << 0 << -1 << -1 << -1;
    }
    void stepping()
    {
        QFETCH(int, rows);
        QFETCH(int, selected);
        QFETCH(int, afterNext);
        QFETCH(int, afterPrev);
        if (rows)
            QVERIFY(import(audios(rows)));
        // Makes the "no selection" row start with nothing selected, whatever the import left
        // behind.
        mCtl->tableView()->clearSelection();
        if (selected >= 0)
            mCtl->selectRow(selected);
        mCtl->selectNextFile();
        QCOMPARE(mCtl->selectedRow(), afterNext);
        // Goes back to the starting row before stepping the other way. With three rows and row 2
        // selected, next gives 0 and previous gives 1; without this line previous would start from
        // 0 and give 2.
        if (selected >= 0)
            mCtl->selectRow(selected);
        mCtl->selectPrevFile();
        QCOMPARE(mCtl->selectedRow(), afterPrev);
        // Stepping must replace the selection, not extend it.
        if (selected >= 0)
            QCOMPARE(mCtl->tableView()->selectionModel()->selectedRows().size(), 1);
    }

    void clearWithoutKeyword()
    {
        QVERIFY(import(audios(3)));
        mCtl->selectRow(1);
        // Forgets the calls caused by the import and by selectRow(), so the counts below belong to
        // the clear alone.
        mRecorder = DelegateRecorder();
        mCtl->clearLibraryDown();
        QVERIFY(mCtl->aryItems().isEmpty());
        QCOMPARE(mCtl->tableModel()->rowCount(), 0);
        QCOMPARE(mRecorder.selections.size(), 1);
        // Clearing tells the delegate once that nothing is selected, by a null pointer, so it can
        // let go of the file it was showing.
        QCOMPARE(mRecorder.selections.first(), OrvaAudioFilePtr());
        QCOMPARE(mRecorder.contentChanges, 1);
        QVERIFY(mCtl->tableView()->dropTipView()->isVisible());
    }

    // With a keyword set, clearing removes just the files that match it and leaves the hidden ones
    // in the library.
    void clearWithKeyword()
    {
        const QString folder = dir() + u"/kw"_s;
        const QString live1 = audio(u"live one.mp3"_s, u"mp3"_s, folder);
        const QString studio = audio(u"studio.mp3"_s, u"mp3"_s, folder);
        const QString live2 = audio(u"Live two.mp3"_s, u"mp3"_s, folder);
        QVERIFY(import({live1, studio, live2}));
        mCtl->setSearchCategoryFrom(nullptr);  // category 0: the file name
        mCtl->searchField()->setText(u"live"_s);
        // Called directly so that the filter is in place for the next line.
        mCtl->searchKeywordChanged();
        QVERIFY2(mCtl->filteredIndexset(), "the keyword filter is set");
        // "live one" and "Live two" both match "live", so the search ignores case.
        QCOMPARE(mCtl->filteredIndexset()->size(), 2);
        mCtl->clearLibraryDown();
        QCOMPARE(libraryPaths(), QStringList{studio});
        // The table is empty although studio.mp3 is still in the library, because the keyword
        // stays in force and hides it. Only after the keyword is removed does the row come back.
        QCOMPARE(mCtl->tableModel()->rowCount(), 0);
        mCtl->searchField()->clear();
        mCtl->searchKeywordChanged();
        QCOMPARE(mCtl->tableModel()->rowCount(), 1);
    }

    void columns_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("number");
        QTest::newRow("first") << 0 << u"01"_s;
        QTest::newRow("tenth") << 9 << u"10"_s;
        QTest::newRow("hundredth") << 99 << u"100"_s;
    }
    void columns()
    {
        QFETCH(int, row);
        QFETCH(QString, number);
        // Rows count from zero and numbers from one, padded to two digits: row 0 gives "01", row 9
        // "10", and row 99 "100" without being cut.
        QCOMPARE(KQLibraryTableModel::numberText(row), number);
        auto *m = mCtl->tableModel();
        QStringList shown;
        QHeaderView *header = mCtl->tableView()->horizontalHeader();
        // Walks the header by visual position and maps each to its logical column, so the list is
        // in the order the user sees.
        for (int v = 0; v < header->count(); ++v)
            shown << KQLibraryTableModel::columnIdentifier(header->logicalIndex(v));
        QCOMPARE(shown, (QStringList{u"Number"_s, u"Status"_s, u"Tilte"_s, u"Artist"_s}));
        // The header must give the same identifier through its own role as the static lookup does,
        // for each logical column.
        for (int c = 0; c < m->columnCount(); ++c)
            QCOMPARE(m->headerData(c, Qt::Horizontal, KQLibraryTableModel::IdentifierRole).toString(),
                     KQLibraryTableModel::columnIdentifier(c));
    }

    void cellsOfAFile()
    {
        const QString path = audio(u"cells.mp3"_s);
        QVERIFY(import({path}));
        QCOMPARE(cell(0, KQLibraryTableModel::ColNumber), u"01"_s);
        // The title cell holds the file name here, while the artist comes from the fixture's tag.
        QCOMPARE(cell(0, KQLibraryTableModel::ColTitle), u"cells.mp3"_s);
        QCOMPARE(cell(0, KQLibraryTableModel::ColArtist), u"Sample Artist"_s);
        // An unknown column identifier gives an empty text and an unknown status a null icon, so
        // neither needs a check by the caller.
        QCOMPARE(KQLibraryTableModel::cellText(u"Unknown"_s, *mCtl->aryItems().first(), 0), QString());
        QVERIFY(KQLibraryTableModel::statusIcon(7).isNull());
    }

    // The states fall into three groups: segments 0 and 6 are enabled even in an empty library,
    // segment 2 needs rows, and 1, 3, 4 and 5 need a selection. The sort button follows the rows.
    void segmentsFollowSelectionAndRows()
    {
        // Reads all segments afresh at each call, so one comparison also catches a segment that
        // changed when it should not have.
        auto enabled = [this] {
            QList<bool> out;
            for (int s = 0; s < KQSegmentBar::SegmentCount; ++s)
                out << mBar->isEnabled(s);
            return out;
        };
        QCOMPARE(enabled(), (QList<bool>{true, false, false, false, false, false, true}));
        QVERIFY(!mCtl->btnSort()->isEnabled());
        QVERIFY(import(audios(2)));
        QCOMPARE(enabled(), (QList<bool>{true, false, true, false, false, false, true}));
        QVERIFY(mCtl->btnSort()->isEnabled());
        mCtl->selectRow(0);
        QCOMPARE(enabled(), (QList<bool>{true, true, true, true, true, true, true}));
    }

    // The placeholder shows just while the table has no rows: it goes with the first import and
    // returns after a clear.
    void placeholderFollowsRows()
    {
        JKDropInTipsView *tip = mCtl->tableView()->dropTipView();
        QVERIFY(tip);
        QVERIFY(tip->isVisible());
        QCOMPARE(tip->strPromot(), L10n::text("library_drag_tip"));
        QCOMPARE(tip->currentBackground(), QColor(236, 237, 235));
        // True switches the placeholder to its highlighted colours and false puts the plain ones
        // back; the plain background seen before is the starting state.
        mCtl->tableView()->refreshState(true);
        QCOMPARE(tip->currentBackground(), QColor(117, 187, 231));
        QCOMPARE(tip->currentArrowFill(), QColor(247, 249, 251));
        mCtl->tableView()->refreshState(false);
        QCOMPARE(tip->currentArrowFill(), QColor(162, 164, 166));
        QVERIFY(import(audios(1)));
        QVERIFY(!tip->isVisible());
        mCtl->clearLibraryDown();
        QVERIFY(tip->isVisible());
    }

    void placeholderArrow()
    {
        // A 300 x 200 view: the square's origin is (100, 50).
        const QPolygonF p = JKDropInTipsView::arrowPolygon(300, 200, 100, 50);
        // The arrow is 50 wide and 50 high, centred in the square at (150, 100). Its tip is at y =
        // 75, the head spans x from 125 to 175 at y = 100, and the shaft, 18 wide from 141 to 159,
        // runs down to y = 125. The order of the points matters for the comparison.
        const QPolygonF expected{{125, 100}, {150, 75}, {175, 100}, {159, 100}, {159, 125}, {141, 125}, {141, 100}};
        QCOMPARE(p, expected);
        // A square with a side of 100 centred in the view: x = (300 - 100) / 2 = 100 and y = (200
        // - 100) / 2 = 50.
        QCOMPARE(JKDropInTipsView::arrowSquare(300, 200, 100), QRectF(100, 50, 100, 100));
    }

    void progressSheet()
    {
        KQLoadingWndCtl sheet;
        QSignalSpy cancelled(KQNotificationCenter::defaultCenter(),
                             &KQNotificationCenter::KQLoadingPrgWndCanceledNotification);
        sheet.startLoading(u"Working"_s, mWin);
        sheet.updateProgress(0.5, u"step one"_s);
        QCOMPARE(sheet.progress(), 0.5);
        // Starting again without endLoading() resets the bar and the heading at once but keeps the
        // step text.
        sheet.startLoading(u"Again"_s, mWin);
        QCOMPARE(sheet.progress(), 0.0);
        QCOMPARE(sheet.lblSaveProgress()->text(), u"step one"_s);  // kept until endLoading
        QCOMPARE(sheet.lblPrgTip()->text(), u"Again"_s);
        // The button only announces the wish to cancel. The sheet stays up until endLoading(), so
        // whoever runs the work decides when it has really stopped.
        sheet.btnCancel()->click();
        QCOMPARE(cancelled.size(), 1);
        QVERIFY(sheet.isShown());
        sheet.window()->reject();  // Escape asks to cancel too and leaves the sheet up
        QCOMPARE(cancelled.size(), 2);
        QVERIFY(sheet.isShown());
        sheet.endLoading();
        QVERIFY(!sheet.isShown());
        QCOMPARE(sheet.lblSaveProgress()->text(), QString());
        QCOMPARE(sheet.progress(), 0.0);
    }

    void tipGeometry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << u"short tip"_s;
        QTest::newRow("long wraps") << QString(u"a rather long tip text "_s).repeated(12);
    }
    void tipGeometry()
    {
        QFETCH(QString, text);
        QWidget view;
        view.resize(400, 300);
        view.show();
        KQTipOverlayMgr *mgr = KQTipOverlayMgr::sharedInstance();
        mgr->showTip(text, &view);
        QLabel *label = mgr->titleLabel();
        QVERIFY(label);
        QCOMPARE(label->parentWidget(), &view);
        QCOMPARE(label->text(), text);
        // However long the text, the label may not be wider than the view; it has to wrap instead.
        QVERIFY(label->width() <= view.width());
        // 20 taller than the fitted text, centred on the fitted size.
        const int fitted = label->heightForWidth(label->width());
        // The extra 20 is left out of the vertical centring, so it extends the label downwards. If
        // the text needs 40 in the 300 high view, the label is 60 high and starts at y = (300 -
        // 40) / 2 = 130.
        QCOMPARE(label->height(), fitted + 20);
        QCOMPARE(label->x(), (view.width() - label->width()) / 2);
        QCOMPARE(label->y(), (view.height() - fitted) / 2);
        // Selects the long row, whose text has 23 x 12 = 276 characters, and checks that it really
        // wrapped to more than two lines.
        if (text.size() > 100)
            QVERIFY(fitted > label->fontMetrics().height() * 2);
        // Hiding detaches the label without deleting it, so the pointer can still be used below.
        // It also has to happen before the local view is destroyed, which would delete a label
        // that is still its child.
        mgr->hidePrompt();
        QVERIFY(!label->parentWidget());
    }

    void tipGoesAwayByItself()
    {
        QWidget view;
        view.resize(300, 200);
        view.show();
        KQTipOverlayMgr::sharedInstance()->showTip(u"bye"_s, &view);
        QLabel *label = KQTipOverlayMgr::sharedInstance()->titleLabel();
        QCOMPARE(label->parentWidget(), &view);
        // Waits for the display time plus two seconds of slack for slow machines. The label losing
        // its parent is the sign that the tip has gone.
        QTRY_VERIFY_WITH_TIMEOUT(!label->parentWidget(), KQTipOverlayMgr::kShowMs + 2000);
    }

    void tableKeysGoToTheDelegate_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("deletes");
        QTest::addColumn<int>("spaces");
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 1 << 0;
        QTest::newRow("delete") << int(Qt::Key_Delete) << 1 << 0;
        QTest::newRow("space") << int(Qt::Key_Space) << 0 << 1;
        QTest::newRow("other") << int(Qt::Key_A) << 0 << 0;
    }
    // Both delete keys lead to the same delegate call, space to another, and a different key to
    // neither. The table is used on its own, without a controller.
    void tableKeysGoToTheDelegate()
    {
        QFETCH(int, key);
        QFETCH(int, deletes);
        QFETCH(int, spaces);
        // Declared before the table, so it is destroyed after it and the table never holds a
        // pointer to a dead delegate.
        struct Keys : MyTableViewDelegate {
            int deletes = 0, spaces = 0;
            void deleteFileDown() override { ++deletes; }
            void spaceKeyDown() override { ++spaces; }
        } keys;
        MyTableView table;
        table.setReloadDelegate(&keys);
        LogTap log;
        QTest::keyClick(&table, Qt::Key(key));
        QCOMPARE(keys.deletes, deletes);
        QCOMPARE(keys.spaces, spaces);
        // The key press is logged once whether or not the delegate was called, and the release
        // that keyClick() also sends adds no second line.
        QCOMPARE(log.count(u"key down...:%1"_s.arg(key)), 1);
    }
};

// Provides main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstLibrary)
#include "tst_library.moc"
