// Saving and export, driven through the save sheet's own slots offscreen:
// questions are answered by ScriptedAlerts, the desktop is recorded, and a
// small hub owns a real library and progress sheet.
#include <QApplication>
#include <QDateTime>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QDateTime>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

#include "MountedDisk.h"
#include "TestSupport.h"

#include <sys/stat.h>
#include "editing/ApplyAll.h"
#include "editing/KQConfirmExportWndCtl.h"
#include "editing/SaveKeys.h"
#include "library/KQLibraryViewController.h"
#include "library/KQLoadingWndCtl.h"
#include "library/KQMainWndHub.h"
#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/FilePanel.h"
#include "platform/KQNotificationCenter.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/TextEncodings.h"
#include "support/GlobalFun.h"

using namespace Qt::StringLiterals;

namespace {
// The hub as far as saving needs it: a real library and progress sheet, the
// apply-to-all entries the panels would give, and the cancel relay.
class FakeHub : public QObject, public KQMainWndHub {
public:
    // The order matters little to the widgets but much to the sheet: mSave gets its hub pointer
    // before any test can start a run, and the cancel relay is in place by then too. Nothing is
    // loaded into the library here, so a test starts with whatever list an empty library gives.
    FakeHub()
    {
        mMainWindow.resize(800, 500);
        mLibrary = new KQLibraryViewController(&mMainWindow);
        mSave.setMainCtl(this);
        // The progress sheet's cancel button reaches the save in two steps: it posts this
        // notification, and the hub turns that into a flag on mSave. No run is torn down here; the
        // save has to look at the flag itself. The tests that click loading().btnCancel() depend
        // on this path.
        connect(KQNotificationCenter::defaultCenter(), &KQNotificationCenter::KQLoadingPrgWndCanceledNotification,
                this, [this] { mSave.setBSaveCanceled(true); });
        mMainWindow.show();
    }

    // The interface's getters are const but hand out mutable pointers, while the window and both
    // sheets are held by value, hence the casts. That is well defined because the hub is itself
    // created as a non-const object in init().
    QWidget *window() const override { return const_cast<QWidget *>(&mMainWindow); }
    KQLibraryViewController *libViewCtl() const override { return mLibrary; }
    KQLoadingWndCtl *loadWndCtl() const override { return const_cast<KQLoadingWndCtl *>(&mLoading); }
    KQConfirmExportWndCtl *confirmWndCtl() const override { return const_cast<KQConfirmExportWndCtl *>(&mSave); }

    // Entries are applied to the listed files alone, not to the whole library, so a file hidden by
    // a keyword keeps its tags even when it is saved in the same run. Before there is a filtered
    // list the pointer is null, and an empty list stands in for it. The counter lets tests tell
    // one flush per run from none.
    void flushApplyAllAttrib() override
    {
        ++flushCalls;
        const OrvaAudioFileList *shown = mLibrary->filteredItems();
        applyAllEntries(entries, shown ? *shown : OrvaAudioFileList{}, trackAuto);
    }
    // Keeps each call with its argument instead of clearing anything. An empty list therefore
    // means the save never got this far, as after a cancel, while a single false means it finished
    // with the clear box unticked.
    void doSomethingAfterSave(bool clear) override { afterSave << clear; }

    KQConfirmExportWndCtl &save() { return mSave; }
    KQLoadingWndCtl &loading() { return mLoading; }

    // Each entry is a map with a "MapKey" naming the tag and a "String" holding its new value;
    // applyAllEndToEnd() shows the shape. Empty by default, so a flush in the other tests brings
    // no entries along.
    QList<ApplyAllEntry> entries;
    bool trackAuto = false;
    int flushCalls = 0;
    QList<bool> afterSave;

private:
    // Members are destroyed in reverse order, so mSave goes first, while the progress sheet and
    // the window with the library are still alive. A save that finishes its batch while being
    // destroyed can then still reach them through the hub; keep mSave last.
    QWidget mMainWindow;
    KQLibraryViewController *mLibrary = nullptr;
    KQLoadingWndCtl mLoading;
    KQConfirmExportWndCtl mSave;
};

// Opens the file afresh, so the answer is what is on disk and not what an item holds in memory.
// The marker for a file that cannot be opened matches no title used in the tests, so such a
// failure shows up in the comparison.
QString readTitle(const QString &path)
{
    auto f = OrvaAudioFileMgr::createAudioFileWithPath(path);
    return f ? f->title() : u"<unreadable>"_s;
}

// ffprobe's view of a tag of the file ("" when absent).
QString probeTag(const QString &path, const QString &tag)
{
    QProcess p;
    // The writer options drop the section wrapper and the key, leaving the bare value: for a title
    // tag the output is "New a.mp3" and not "TAG:title=New a.mp3".
    p.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format_tags=%1"_s.arg(tag), u"-of"_s,
                           u"default=nw=1:nk=1"_s, path});
    // A timeout, a missing ffprobe and a non-zero exit all end in the marker text, so they cannot
    // be mistaken for a tag that is absent, which gives an empty string.
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return u"<ffprobe failed>"_s;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
}  // namespace

// Each test runs against a fresh set of preferences, folders, recorders and hub. The usual path is
// makeItems() or loadIntoLibrary(), then runSave(), then checks on three sides: the items' status
// in memory, the files read back from disk, and what the alerts and the desktop recorded.
class TestSave : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPreferences> mPrefs;
    // Held by pointer, like its neighbours, so that init() can build the set anew for each test
    // and cleanup() can take it down in a chosen order. It also lets one test destroy the hub in
    // the middle of a run.
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<ScriptedAlerts> mAlerts;
    std::unique_ptr<RecordingDesktop> mDesktop;
    std::unique_ptr<FakeHub> mHub;

    QString src() const { return mDir->filePath(u"src"_s); }
    QString out() const { return mDir->filePath(u"out"_s); }

    // Copies of sample.mp3 in the source folder, opened through the engine,
    // each with an edited title ("New <name>").
    QList<OrvaAudioFilePtr> makeItems(const QStringList &names)
    {
        // One file that fails to open gives an empty list, not a shorter one, so callers need only
        // check isEmpty() before they index into the result.
        QList<OrvaAudioFilePtr> items;
        for (const QString &name : names) {
            const QString path = TestSupport::copyFixture(u"sample.mp3"_s, src(), name);
            auto f = OrvaAudioFileMgr::createAudioFileWithPath(path);
            if (!f)
                return {};
            // The new title lives in memory only. Until a save, the file on disk still says
            // "Sample Title", which is how conflict() proves that an export left its source alone.
            f->setTitle(u"New "_s + name);
            // Marked by hand so that tests can tell a saved item from one that kept its edits: the
            // status must turn to StatusSaved after a write and stay StatusModified after a stop,
            // a loss or a failure.
            f->setStatus(OrvaAudioFile::StatusModified);
            items << f;
        }
        return items;
    }
    static QStringList numbered(const QString &prefix, int count)
    {
        QStringList names;
        // The number is padded to two digits with zeros, so numbered("s", 10) gives s01.mp3 to
        // s10.mp3 and sorting by name agrees with sorting by number.
        for (int i = 1; i <= count; ++i)
            names << u"%1%2.mp3"_s.arg(prefix).arg(i, 2, 10, QLatin1Char('0'));
        return names;
    }

    // The same files, loaded into the hub's library.
    QList<OrvaAudioFilePtr> loadIntoLibrary(const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names)
            paths << TestSupport::copyFixture(u"sample.mp3"_s, src(), name);
        // The spy has to exist before the load starts, and the wait runs the event loop in which
        // the import finishes. A timeout gives an empty list, which the callers catch by comparing
        // the size.
        QSignalSpy done(mHub->libViewCtl(), &KQLibraryViewController::importFinished);
        mHub->libViewCtl()->loadMediasWithPaths(paths, -1);
        if (!done.wait(20000))
            return {};
        // These are the library's own items, with titles and status as loaded. Tests that need an
        // edit make it themselves, unlike with makeItems().
        return mHub->libViewCtl()->aryItems();
    }

    // A different MP3 already at `path` (3 s long, so it cannot pass for a copy).
    static bool putOtherFile(const QString &path)
    {
        // The tone's title "Old Target" marks the file that was there first, so a later read tells
        // whether it was kept or replaced. -y overwrites without asking and -nostdin keeps ffmpeg
        // off the terminal. QProcess::execute() gives a negative value when the program cannot
        // start or crashes, so that also counts as false.
        return QProcess::execute(u"ffmpeg"_s, {u"-nostdin"_s, u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s,
                                               u"-i"_s, u"sine=frequency=220:duration=3"_s, u"-c:a"_s,
                                               u"libmp3lame"_s, u"-metadata"_s, u"title=Old Target"_s, path}) == 0;
    }

    // Runs a save from the sheet: copy mode when `folder` is given.
    bool runSave(const QList<OrvaAudioFilePtr> &items, bool saveAll, const QString &folder = {})
    {
        // Returns whether the run ended within the time limit, not whether files were saved: a run
        // that was stopped or cancelled, or that lost every file, still gives true. Answers to
        // expected questions must be queued before the call.
        KQConfirmExportWndCtl &save = mHub->save();
        save.startWithItems(items, saveAll);
        if (folder.isEmpty()) {
            save.radioInPlace()->setChecked(true);
        } else {
            save.radioOutput()->setChecked(true);
            save.lblOutput()->setText(folder);
        }
        // setChecked() does not emit clicked(), so the slot behind the radio pair is called by
        // hand. The folder is put in the field first, so the slot finds the choice and the path
        // together. Tests that use click() do not need this call.
        save.mtrixOutPathDown();
        // The spy comes before saveDown() and the wait after it. saveDown() returns with the run
        // still to be carried on by the event loop, and it is wait() that turns that loop until
        // the signal comes.
        QSignalSpy done(&save, &KQConfirmExportWndCtl::saveRunFinished);
        save.saveDown();
        return done.wait(30000);
    }

    // The report is taken to be the last alert shown, since conflict questions come up during the
    // run and the report after it. With no alert at all the result is an empty string.
    QString report() const { return mAlerts->asked().isEmpty() ? QString() : mAlerts->asked().last().title; }
    // Conflict questions are recognised by their check box, the "apply all" tick; the report has
    // none. Three conflicts answered one by one therefore count as 3, and the closing report does
    // not make it 4.
    int conflictQuestions() const
    {
        int n = 0;
        for (const AlertRequest &r : mAlerts->asked())
            n += r.checkBoxText.isEmpty() ? 0 : 1;
        return n;
    }
    // Takes the target of each recorded desktop call, whatever its kind. Comparing the result with
    // a list of one folder thus also proves that the desktop was called exactly once.
    QStringList revealed() const
    {
        QStringList folders;
        for (const DesktopCall &c : mDesktop->calls())
            folders << c.target;
        return folders;
    }

private slots:
    // English is fixed for the whole run because several tests compare against literal text, such
    // as "Saving 2 file(s) in library" or the paragraph about lost files.
    void initTestCase() { L10n::install(u"en"_s); }

    void init()
    {
        mPrefs = std::make_unique<TempPreferences>();
        // Written only after the temporary preferences are in place and before the hub exists, so
        // that the hub's save sheet cannot have read another value when it was built.
        Preferences::shared().setValue(QLatin1String(SaveKeys::kSavePauseSeconds), 0.0);
        mDir = std::make_unique<QTemporaryDir>();
        QVERIFY(mDir->isValid());
        QDir(mDir->path()).mkpath(u"src"_s);
        QDir(mDir->path()).mkpath(u"out"_s);
        mAlerts = std::make_unique<ScriptedAlerts>();
        mDesktop = std::make_unique<RecordingDesktop>();
        // The hub comes last because its save sheet reads preferences and checks the default
        // folder while it is being built. By then the scripted alerts and the recording desktop
        // must be there to catch whatever it shows.
        mHub = std::make_unique<FakeHub>();
    }
    void cleanup()
    {
        // Torn down in the reverse of init(): the hub goes first, while the folders, preferences
        // and recorders it may still use exist. This also covers a test that returned early from a
        // failed check with its sheet open. If a test has already dropped the hub, the reset does
        // nothing.
        mHub.reset();
        mDesktop.reset();
        mAlerts.reset();
        mDir.reset();
        mPrefs.reset();
    }

    // --- the sheet -----------------------------------------------------------

    void sheetHeadingAndClearBox()
    {
        auto items = makeItems({u"a.mp3"_s, u"b.mp3"_s});
        QVERIFY(!items.isEmpty());
        KQConfirmExportWndCtl &save = mHub->save();
        save.startWithItems(items, true);
        QCOMPARE(save.lblTopTip()->text(), u"Saving 2 file(s) in library"_s);
        QVERIFY(!save.chkClear()->isHidden());
        // The tick is set and the sheet then cancelled, to show that the choice does not survive:
        // on the next opening the box is unticked again. Otherwise a save of one file could clear
        // the library through a box that is not even shown.
        save.chkClear()->setChecked(true);
        save.cancelDown();
        QVERIFY(save.bSaveCanceled());
        save.startWithItems({items.first()}, false);
        QCOMPARE(save.lblTopTip()->text(), u"Saving a.mp3"_s);
        // isHidden() asks whether the box itself was hidden and does not depend on whether its
        // window is on screen, unlike isVisible().
        QVERIFY(save.chkClear()->isHidden());
        QVERIFY(!save.chkClear()->isChecked());
        // Window modality blocks the sheet's parent window and not the whole application. The
        // status check after the cancel makes sure that backing out leaves the edits marked as
        // unsaved.
        QCOMPARE(save.window()->windowModality(), Qt::WindowModal);
        save.cancelDown();
        QCOMPARE(items.first()->status(), int(OrvaAudioFile::StatusModified));
    }

    void pathFieldShowsTheWholePath()
    {
        const QString folder = mDir->filePath(u"out/Exports of the whole collection/Albums in lossless formats"_s);
        QVERIFY(QDir().mkpath(folder));
        auto items = makeItems({u"a.mp3"_s});
        QVERIFY(!items.isEmpty());
        KQConfirmExportWndCtl &save = mHub->save();
        save.startWithItems(items, true);
        save.radioOutput()->click();
        save.lblOutput()->setText(folder);
        QVERIFY(QTest::qWaitForWindowExposed(save.window()));
        // The width the text takes in the field's own font. The field must be strictly wider,
        // since its frame and margins need room as well; the check is repeated because the layout
        // may settle only after some events.
        const int needed = save.lblOutput()->fontMetrics().horizontalAdvance(folder);
        QTRY_VERIFY2_WITH_TIMEOUT(save.lblOutput()->width() > needed,
                                  qPrintable(u"%1 <= %2"_s.arg(save.lblOutput()->width()).arg(needed)), 3000);
        save.cancelDown();
    }

    void radioPairEnablesFolder()
    {
        // The sheet is never started here: click() alone runs the slot behind the radio pair. In
        // place, the field and the browse button are off and the current path is empty; with the
        // output radio, the current path follows the field.
        KQConfirmExportWndCtl &save = mHub->save();
        save.radioInPlace()->click();
        QVERIFY(!save.lblOutput()->isEnabled());
        QVERIFY(!save.btnBrowser()->isEnabled());
        QVERIFY(save.strCurOutPath().isEmpty());
        save.radioOutput()->click();
        QVERIFY(save.lblOutput()->isEnabled());
        QCOMPARE(save.strCurOutPath(), save.lblOutput()->text());
        save.cancelDown();
        // The choice is in the preferences although the sheet was cancelled and nothing was saved,
        // so it does not depend on a finished run. The value 1 stands for the output folder radio.
        QCOMPARE(Preferences::shared().intValue(QLatin1String(SaveKeys::kDefaultOutPathKey)), 1);
    }

    void defaultPathFallback_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("deleted folder") << true;
        QTest::newRow("existing folder") << false;
    }
    void defaultPathFallback()
    {
        QFETCH(bool, deleted);
        const QString folder = mDir->filePath(u"chosen"_s);
        QVERIFY(QDir().mkpath(folder));
        // Must be set before the sheet below is built, since the stored folder is read at
        // construction.
        Preferences::shared().setValue(QLatin1String(SaveKeys::kDefaultPath), folder);
        if (deleted)
            QVERIFY(QDir(folder).removeRecursively());
        // A second sheet is needed because the hub's own was built in init(), before this test
        // stored its folder.
        KQConfirmExportWndCtl fresh;
        fresh.setMainCtl(mHub.get());
        const QString expected =
            deleted ? u"%1/Music/Velmora"_s.arg(GlobalFun::RealHomeDirectory()) : folder;
        QCOMPARE(fresh.lblOutput()->text(), expected);
        QVERIFY(mAlerts->asked().isEmpty());  // the check at load tells nobody
    }

    void folderCheck()
    {
        KQConfirmExportWndCtl &save = mHub->save();
        // An empty path is refused without a message even though the second argument asks for one.
        // For a missing folder that argument decides: false refuses silently, true adds one alert.
        QVERIFY(!save.checkFolderAvalable(QString(), true));
        QCOMPARE(mAlerts->count(), 0);
        QVERIFY(save.checkFolderAvalable(out(), true));
        QVERIFY(!save.checkFolderAvalable(mDir->filePath(u"missing"_s), false));
        QCOMPARE(mAlerts->count(), 0);
        QVERIFY(!save.checkFolderAvalable(mDir->filePath(u"missing"_s), true));
        QCOMPARE(mAlerts->count(), 1);
        QCOMPARE(mAlerts->asked().first().title, L10n::text("NotWritablePath"));
        // A writable file is not a folder to copy into.
        const QString file = TestSupport::copyFixture(u"sample.mp3"_s, out(), u"not a folder.mp3"_s);
        QVERIFY(!save.checkFolderAvalable(file, true));
        QCOMPARE(mAlerts->count(), 2);
        // The count starts again from zero, so that the single alert expected below can only come
        // from the first of the two saves.
        mAlerts->clear();

        // Save with a folder that fails the check keeps the sheet up, no run.
        auto items = makeItems({u"a.mp3"_s});
        QVERIFY(!items.isEmpty());
        // Started through the slots and not through runSave(), which would wait for a run that
        // must never begin.
        save.startWithItems(items, false);
        save.radioOutput()->click();
        save.lblOutput()->setText(mDir->filePath(u"missing"_s));
        save.saveDown();
        QVERIFY(save.window()->isVisible());
        QVERIFY(!save.isRunning());
        save.lblOutput()->clear();
        save.saveDown();  // empty path: no message, still up
        QCOMPARE(mAlerts->count(), 1);
        QVERIFY(save.window()->isVisible());
        save.cancelDown();
    }

    void browsePutsChosenFolder()
    {
        ScriptedFilePanels panels;
        // The answer is queued before browseDown(), because the scripted panel replies as soon as
        // it is asked. The checks after it make sure the panel was opened for folders and not for
        // files.
        panels.answer({out()});
        KQConfirmExportWndCtl &save = mHub->save();
        save.radioOutput()->click();
        save.browseDown();
        QCOMPARE(panels.count(), 1);
        QVERIFY(panels.asked().first().chooseFolders);
        QVERIFY(!panels.asked().first().chooseFiles);
        QCOMPARE(save.lblOutput()->text(), out());
    }

    // --- runs ----------------------------------------------------------------

    void inPlace()
    {
        auto items = makeItems({u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s});
        QVERIFY(!items.isEmpty());
        QVERIFY(runSave(items, true));
        // Saving onto the source itself is no conflict, so nothing is asked. The desktop stays
        // untouched as well, since there is no output folder to show.
        QCOMPARE(conflictQuestions(), 0);
        QVERIFY(mDesktop->calls().isEmpty());
        QCOMPARE(report(), L10n::text("FileSaveDone").arg(3));
        QCOMPARE(mAlerts->asked().last().style, AlertRequest::Informational);
        for (const auto &f : items) {
            QCOMPARE(f->status(), int(OrvaAudioFile::StatusSaved));
            QVERIFY(!f->encodingChanged());
            QCOMPARE(readTitle(f->filePath()), u"New "_s + f->fileName());
        }
        // One flush for three files: apply-to-all runs once per save, not once per file. The false
        // below is the clear box, which this test never ticks.
        QCOMPARE(mHub->flushCalls, 1);
        QCOMPARE(mHub->afterSave, QList<bool>{false});
        QVERIFY(!mHub->loading().isShown());
    }

    void singleFileReport()
    {
        auto items = makeItems({u"one.mp3"_s});
        QVERIFY(!items.isEmpty());
        QVERIFY(runSave(items, false));
        // This wording, which names the file, belongs to a single file that was really saved. A
        // single file that was stopped or could not be written gets the counting report with 0
        // instead, as conflict() and readOnlySingle() show.
        QCOMPARE(report(), L10n::text("SingleFileSaved").arg(u"one.mp3"_s));
        QCOMPARE(mHub->flushCalls, 0);  // apply-to-all belongs to a save of the library
    }

    // Return on a sheet opened again saves, whichever button had the focus
    // when it was last closed.
    void returnSavesOnEveryOpening()
    {
        auto items = makeItems({u"a.mp3"_s});
        QVERIFY(!items.isEmpty());
        KQConfirmExportWndCtl &save = mHub->save();
        save.startWithItems(items, false);
        save.radioInPlace()->click();
        QVERIFY(QTest::qWaitForWindowActive(save.window()));
        // Focus is moved to Cancel on purpose, and confirmed before the sheet closes. Without that
        // confirmation the second opening might start with the focus somewhere harmless and the
        // test would prove nothing.
        save.btnCancel()->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(save.btnCancel()), 3000);
        save.cancelDown();

        save.startWithItems(items, false);
        QVERIFY(QTest::qWaitForWindowActive(save.window()));
        QSignalSpy done(&save, &KQConfirmExportWndCtl::saveRunFinished);
        // The key goes where a real one would, to the widget with the focus, or to the window when
        // there is none. Sending it straight to the save button would hide a wrong focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : save.window(), Qt::Key_Return);
        QVERIFY2(done.wait(30000), "Return did not start the save");
        QCOMPARE(readTitle(items.first()->filePath()), u"New a.mp3"_s);
    }

    void clearBoxAsksToClear()
    {
        auto items = makeItems({u"a.mp3"_s});
        QVERIFY(!items.isEmpty());
        KQConfirmExportWndCtl &save = mHub->save();
        save.startWithItems(items, true);
        save.radioInPlace()->click();
        // The tick has to fall between startWithItems() and saveDown(), and runSave() leaves no
        // room for it, so the steps are spelled out here.
        save.chkClear()->setChecked(true);
        QSignalSpy done(&save, &KQConfirmExportWndCtl::saveRunFinished);
        save.saveDown();
        QVERIFY(done.wait(30000));
        QCOMPARE(mHub->afterSave, QList<bool>{true});
    }

    // One conflict in the output folder, each answer.
    void conflict_data()
    {
        // The answer is passed as an int because the scripted alerts take button numbers. With
        // a.mp3 taken, keeping both writes the copy under the next free name, a(1).mp3.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("writtenAt");  // empty: nothing written
        QTest::newRow("Keep Both Files") << int(KQConfirmExportWndCtl::AnswerKeepBoth) << u"a(1).mp3"_s;
        QTest::newRow("Replace") << int(KQConfirmExportWndCtl::AnswerReplace) << u"a.mp3"_s;
        QTest::newRow("Stop") << int(KQConfirmExportWndCtl::AnswerStop) << QString();
    }
    void conflict()
    {
        QFETCH(int, answer);
        QFETCH(QString, writtenAt);
        auto items = makeItems({u"a.mp3"_s});
        QVERIFY(!items.isEmpty());
        QVERIFY(putOtherFile(QDir(out()).filePath(u"a.mp3"_s)));
        const double sourceDuration = items.first()->duration();
        mAlerts->answer(answer);
        QVERIFY(runSave(items, false, out()));

        QCOMPARE(conflictQuestions(), 1);
        // The question is the first alert and the report the last, so each can be checked without
        // knowing the other. The button list is compared as a whole, which fixes the order as well
        // as the texts.
        const AlertRequest &q = mAlerts->asked().first();
        QCOMPARE(q.title, L10n::text("SingleReplaceTip").arg(u"a.mp3"_s));
        QCOMPARE(q.message, L10n::text("GeneralReplaceTip"));
        QCOMPARE(q.buttons, (QStringList{L10n::text("Replace"), L10n::text("Stop"), L10n::text("Keep Both Files")}));
        QCOMPARE(q.style, AlertRequest::Critical);

        // Stopping is still a finished run with a report: 0 saved and 1 cancelled for this single
        // file. The item keeps its edits and the old target its title, and since nothing was
        // written no folder is shown.
        if (writtenAt.isEmpty()) {
            QCOMPARE(items.first()->status(), int(OrvaAudioFile::StatusModified));
            QCOMPARE(readTitle(QDir(out()).filePath(u"a.mp3"_s)), u"Old Target"_s);
            QCOMPARE(report(), L10n::text("FileSaveDone").arg(0) + L10n::text("UserCanceledTip").arg(1));
            QVERIFY(mDesktop->calls().isEmpty());
            return;
        }
        const QString written = QDir(out()).filePath(writtenAt);
        auto back = OrvaAudioFileMgr::createAudioFileWithPath(written);
        QVERIFY(back);
        // The title alone would not prove enough, as the old audio could have been given new tags.
        // The duration settles it; the small tolerance allows for the engine's estimate differing
        // slightly after the tags are rewritten.
        QCOMPARE(back->title(), u"New a.mp3"_s);
        // The target is the source file with its new tags, not the old audio.
        QVERIFY(qAbs(back->duration() - sourceDuration) < 0.2);
        QCOMPARE(items.first()->status(), int(OrvaAudioFile::StatusSaved));
        QCOMPARE(revealed(), QStringList{out()});
        // The source file itself is not touched by an export.
        QCOMPARE(readTitle(items.first()->filePath()), u"Sample Title"_s);
        if (answer == KQConfirmExportWndCtl::AnswerKeepBoth)
            QCOMPARE(readTitle(QDir(out()).filePath(u"a.mp3"_s)), u"Old Target"_s);
        // Hidden files are listed too, because a leftover temporary file with a leading dot would
        // otherwise go unseen. Keeping both leaves a.mp3 and a(1).mp3, replacing leaves a.mp3
        // alone.
        QStringList left = QDir(out()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left.size(), answer == KQConfirmExportWndCtl::AnswerKeepBoth ? 2 : 1);  // no temporary files
    }

    // A copy is written once: the engine builds it from the source file with
    // its new tags; nothing copies the file first and rewrites it after.
    void exportWritesEachCopyOnce()
    {
        auto items = makeItems({u"a.mp3"_s, u"b.mp3"_s});
        QVERIFY(!items.isEmpty());
        QVERIFY(putOtherFile(QDir(out()).filePath(u"a.mp3"_s)));
        // Non-blocking, so that the reading loop below ends when the queue is empty instead of
        // waiting for an event that never comes.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // The watch starts only after the old a.mp3 was made, or ffmpeg's own write would be
        // counted. IN_CLOSE_WRITE fires each time a file opened for writing is closed, so a copy
        // followed by a rewrite would give two events per file and a total of 4.
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(out()).constData(), IN_CLOSE_WRITE) >= 0);
        mAlerts->answer(KQConfirmExportWndCtl::AnswerKeepBoth);
        QVERIFY(runSave(items, true, out()));
        int written = 0;
        char buf[8192];
        for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
            // Events vary in length: a fixed header followed by e->len bytes of name with padding.
            // Stepping by the header size alone would land inside the name. A read returns whole
            // events only, so no event is split between two rounds.
            for (char *p = buf; p < buf + n;) {
                auto *e = reinterpret_cast<inotify_event *>(p);
                ++written;
                p += sizeof(inotify_event) + e->len;
            }
        }
        ::close(watch);
        QCOMPARE(readTitle(QDir(out()).filePath(u"a(1).mp3"_s)), u"New a.mp3"_s);
        QCOMPARE(readTitle(QDir(out()).filePath(u"b.mp3"_s)), u"New b.mp3"_s);
        QCOMPARE(written, 2);  // one file written and closed per copy
    }

    // USB sticks are FAT: no hard links. New copies and "Keep Both Files"
    // still never replace a file that is there, and still work.
    void exportToFat()
    {
        VELMORA_SYSTEM_TEST();
        const MountedDisk fat = MountedDisk::vfat(mDir->filePath(u"stick"_s), 16);
        if (fat.path().isEmpty())
            VELMORA_SKIP_LOUDLY("cannot mount a FAT image here (needs root and dosfstools): exports to FAT are not checked");
        auto items = makeItems({u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s});
        QVERIFY(!items.isEmpty());
        QVERIFY(putOtherFile(QDir(fat.path()).filePath(u"a.mp3"_s)));
        QVERIFY(putOtherFile(QDir(fat.path()).filePath(u"c.mp3"_s)));
        // Answers are used in the order the conflicts come up: a.mp3 meets the first and is kept
        // beside the old one, b.mp3 is free and asks nothing, c.mp3 meets the second and replaces
        // its target.
        mAlerts->answer(KQConfirmExportWndCtl::AnswerKeepBoth);
        mAlerts->answer(KQConfirmExportWndCtl::AnswerReplace);
        QVERIFY(runSave(items, true, fat.path()));
        QCOMPARE(report(), L10n::text("FileSaveDone").arg(3));
        QCOMPARE(readTitle(QDir(fat.path()).filePath(u"a.mp3"_s)), u"Old Target"_s);
        QCOMPARE(readTitle(QDir(fat.path()).filePath(u"a(1).mp3"_s)), u"New a.mp3"_s);
        QCOMPARE(readTitle(QDir(fat.path()).filePath(u"b.mp3"_s)), u"New b.mp3"_s);
        QCOMPARE(readTitle(QDir(fat.path()).filePath(u"c.mp3"_s)), u"New c.mp3"_s);
        QCOMPARE(probeTag(QDir(fat.path()).filePath(u"a(1).mp3"_s), u"title"_s), u"New a.mp3"_s);
        // Sorted by name, a(1).mp3 comes before a.mp3, because "(" sorts before ".". The list is
        // exact, so an extra or missing file fails it.
        QCOMPARE(QDir(fat.path()).entryList({u"*.mp3"_s}, QDir::Files | QDir::Hidden),
                 (QStringList{u"a(1).mp3"_s, u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s}));
        // Temporary files are looked for by their own prefix, since the pattern above covers only
        // names ending in .mp3. QDir::Hidden is needed because the names start with a dot.
        QVERIFY(QDir(fat.path()).entryList({u".velmora-save-*"_s}, QDir::Files | QDir::Hidden).isEmpty());
        for (const auto &f : items)
            QCOMPARE(f->status(), int(OrvaAudioFile::StatusSaved));
    }

    // "Apply all" at the first of three conflicts, with free files between.
    void applyAll_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QStringList>("outFiles");
        // What the folder holds after a full run that makes no extra names: the three old targets
        // plus the two free files. Keeping both adds three numbered names. Stopping at c1 leaves
        // just the three that were there, as f2 and f4 come later and are never written.
        const QStringList originals{u"c1.mp3"_s, u"c3.mp3"_s, u"c5.mp3"_s, u"f2.mp3"_s, u"f4.mp3"_s};
        QTest::newRow("Keep Both, all") << int(KQConfirmExportWndCtl::AnswerKeepBoth) << true << 1
                                         << (originals + QStringList{u"c1(1).mp3"_s, u"c3(1).mp3"_s,
                                                                     u"c5(1).mp3"_s});
        QTest::newRow("Replace, all") << int(KQConfirmExportWndCtl::AnswerReplace) << true << 1 << originals;
        QTest::newRow("Replace, each") << int(KQConfirmExportWndCtl::AnswerReplace) << false << 3 << originals;
        QTest::newRow("Stop, all") << int(KQConfirmExportWndCtl::AnswerStop) << true << 1
                                    << QStringList{u"c1.mp3"_s, u"c3.mp3"_s, u"c5.mp3"_s};
    }
    void applyAll()
    {
        QFETCH(int, answer);
        QFETCH(bool, tick);
        QFETCH(int, questions);
        QFETCH(QStringList, outFiles);
        Preferences::shared().setValue(QLatin1String(SaveKeys::kStripID3V1InMP3), true);
        // Conflicts and free files alternate, so a ticked answer has to be remembered across files
        // that ask nothing.
        auto items = makeItems({u"c1.mp3"_s, u"f2.mp3"_s, u"c3.mp3"_s, u"f4.mp3"_s, u"c5.mp3"_s});
        QVERIFY(!items.isEmpty());
        for (const QString &n : {u"c1.mp3"_s, u"c3.mp3"_s, u"c5.mp3"_s})
            QVERIFY(putOtherFile(QDir(out()).filePath(n)));
        // Just as many answers are queued as questions are expected. A ticked answer is queued
        // once and must then serve c3 and c5 as well.
        for (int i = 0; i < questions; ++i)
            mAlerts->answer(answer, tick);
        QVERIFY(runSave(items, true, out()));
        QCOMPARE(conflictQuestions(), questions);
        QStringList present = QDir(out()).entryList(QDir::Files | QDir::Hidden);
        present.sort();
        outFiles.sort();
        QCOMPARE(present, outFiles);
        if (answer == KQConfirmExportWndCtl::AnswerStop) {
            // The file at which the run was stopped counts as cancelled along with those after it.
            // The stop falls on c1, the first of five, so the number is 5 and not 4.
            QCOMPARE(mHub->save().iCanceledNum(), 5);
            QVERIFY(mDesktop->calls().isEmpty());
            return;
        }
        for (const QString &n : outFiles) {
            auto back = OrvaAudioFileMgr::createAudioFileWithPath(QDir(out()).filePath(n));
            QVERIFY(back);
            // With both kept, c1.mp3 is the old file and c1(1).mp3 the new one, so a name starting
            // with "c" and without a bracket must still hold the old title. When replacing, c1.mp3
            // is new and goes through the checks below.
            const bool kept = answer == KQConfirmExportWndCtl::AnswerKeepBoth && n.startsWith(u'c') &&
                              !n.contains(u'(');
            if (kept) {
                QCOMPARE(back->title(), u"Old Target"_s);
                continue;
            }
            QVERIFY2(back->title().startsWith(u"New "_s), qPrintable(n));
            // The strip setting reaches every MP3 written, however its target was settled.
            QVERIFY2(!back->strTagVersion().contains(u"ID3v1"_s), qPrintable(back->strTagVersion()));
        }
        QCOMPARE(report(), L10n::text("FileSaveDone").arg(5));
    }

    void stopAt_data()
    {
        QTest::addColumn<int>("stopAt");  // 0-based position of the only conflict
        QTest::addColumn<bool>("reveal");
        QTest::newRow("fourth of ten") << 3 << true;
        QTest::newRow("first of ten") << 0 << false;
    }
    void stopAt()
    {
        QFETCH(int, stopAt);
        QFETCH(bool, reveal);
        const QStringList names = numbered(u"s"_s, 10);
        auto items = makeItems(names);
        QVERIFY(!items.isEmpty());
        // Only one name is taken, so the run goes through freely up to that point. With stopAt 3,
        // s01 to s03 are written and s04 raises the question: 3 saved, 10 - 3 = 7 cancelled. With
        // 0 nothing is written and the folder is not shown.
        QVERIFY(putOtherFile(QDir(out()).filePath(names.at(stopAt))));
        mAlerts->answer(KQConfirmExportWndCtl::AnswerStop);
        QVERIFY(runSave(items, true, out()));
        QCOMPARE(report(), L10n::text("FileSaveDone").arg(stopAt) + L10n::text("UserCanceledTip").arg(10 - stopAt));
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(items.at(i)->status(), int(i < stopAt ? OrvaAudioFile::StatusSaved : OrvaAudioFile::StatusModified));
        QCOMPARE(revealed(), reveal ? QStringList{out()} : QStringList{});
    }

    void lostFiles_data()
    {
        QTest::addColumn<int>("lost");
        QTest::addColumn<QString>("paragraph");
        // At most four names are listed. Six lost files give four names and an ellipsis, while
        // exactly four give no ellipsis; the second row guards that limit.
        QTest::newRow("six") << 6 << u"\n6 files lost,including:\nl01.mp3\nl02.mp3\nl03.mp3\nl04.mp3\n\n...\n"_s;
        QTest::newRow("four") << 4 << u"\n4 files lost,including:\nl01.mp3\nl02.mp3\nl03.mp3\nl04.mp3\n"_s;
    }
    void lostFiles()
    {
        QFETCH(int, lost);
        QFETCH(QString, paragraph);
        auto items = makeItems(numbered(u"l"_s, lost) + QStringList{u"kept.mp3"_s});
        QVERIFY(!items.isEmpty());
        // Removed after they were opened, so the items are still in the run and it is the save
        // that finds the files gone. kept.mp3 stands last, which proves that the run goes on past
        // the lost ones.
        for (int i = 0; i < lost; ++i)
            QVERIFY(QFile::remove(items.at(i)->filePath()));
        QVERIFY(runSave(items, true));
        QCOMPARE(mHub->save().lostFilesTip(), paragraph);
        QCOMPARE(report(), L10n::text("FileSaveDone").arg(1) + paragraph);
        QCOMPARE(items.last()->status(), int(OrvaAudioFile::StatusSaved));
        QCOMPARE(items.first()->status(), int(OrvaAudioFile::StatusModified));
    }

    // The output folder is shown only when something was written into it.
    void revealOnlyAfterAWrite_data()
    {
        QTest::addColumn<int>("lost");
        QTest::addColumn<bool>("reveal");
        QTest::newRow("every file lost") << 2 << false;
        QTest::newRow("one of two lost") << 1 << true;
    }
    void revealOnlyAfterAWrite()
    {
        QFETCH(int, lost);
        QFETCH(bool, reveal);
        auto items = makeItems(numbered(u"r"_s, 2));
        QVERIFY(!items.isEmpty());
        for (int i = 0; i < lost; ++i)
            QVERIFY(QFile::remove(items.at(i)->filePath()));
        QVERIFY(runSave(items, true, out()));
        // The paragraph comes from the sheet itself, because its wording is checked in
        // lostFiles(). Here the count matters: 2 - 2 = 0 saved shows no folder, 2 - 1 = 1 saved
        // shows it once.
        QCOMPARE(report(), L10n::text("FileSaveDone").arg(2 - lost) + mHub->save().lostFilesTip());
        QCOMPARE(revealed(), reveal ? QStringList{out()} : QStringList{});
    }

    void readOnlySingle()
    {
        auto items = makeItems({u"ro.mp3"_s});
        QVERIFY(!items.isEmpty());
        const QString path = items.first()->filePath();
        // Only the file is made read-only; its folder still allows new files and renames. A save
        // that swapped in a finished copy could succeed here, so the run has to respect the
        // permission of the file itself.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        QVERIFY(runSave(items, false));
        // Even for a single file the report uses the counting form with 0, followed by the
        // paragraph that names it.
        QCOMPARE(report(), L10n::text("FileSaveDone").arg(0) + u"\n\n1 files are not writeable,including:\nro.mp3\n"_s);
        QCOMPARE(mAlerts->asked().last().style, AlertRequest::Warning);  // it names a failure
        QCOMPARE(items.first()->status(), int(OrvaAudioFile::StatusModified));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // A file the save leaves as it is (nothing differs from what it holds) is
    // not reported as saved, and text the chosen encoding cannot read is
    // named; either way the file counts as saved for the guards.
    void honestReport_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QStringList>("edited");   // of a.flac, b.flac
        QTest::addColumn<bool>("saveAll");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("style");

        const QString utf8 = TextEncodings::utf8Id();
        QTest::newRow("one file, nothing to write")
            << utf8 << QStringList() << false << L10n::text("SingleFileUnchanged").arg(u"a.flac"_s)
            << int(AlertRequest::Informational);
        QTest::newRow("all, one without changes")
            << utf8 << QStringList{u"a.flac"_s} << true
            << L10n::text("FileSaveDone").arg(1) + L10n::text("UnchangedFilesTip").arg(1) + u"b.flac\n"_s
            << int(AlertRequest::Informational);
        // "Café" read again as GB 18030 is no valid text: it stays, and says so.
        QTest::newRow("text not valid in the chosen encoding")
            << u"GB18030"_s << QStringList() << false
            << L10n::text("SingleFileUnchanged").arg(u"a.flac"_s)
                   + L10n::text("NotConvertedFilesTip").arg(1).arg(u"Chinese Simplified (GB 18030)"_s) + u"a.flac\n"_s
            << int(AlertRequest::Warning);
    }
    void honestReport()
    {
        QFETCH(QString, encoding);
        QFETCH(QStringList, edited);
        QFETCH(bool, saveAll);
        QFETCH(QString, expected);
        QFETCH(int, style);
        QStringList paths;
        for (const QString &name : {u"a.flac"_s, u"b.flac"_s}) {
            paths << TestSupport::copyFixture(u"sample.flac"_s, src(), name);
            auto f = OrvaAudioFileMgr::createAudioFileWithPath(paths.last());
            QVERIFY(f);
            f->setTitle(u"Café"_s);
            QString error;
            // The title is written to disk before the library loads the files, so the loaded items
            // start out equal to what the files hold. Only the artist set further down makes a
            // difference worth writing.
            QVERIFY2(f->saveNew(paths.last(), &error), qPrintable(error));
        }
        QSignalSpy loaded(mHub->libViewCtl(), &KQLibraryViewController::importFinished);
        mHub->libViewCtl()->loadMediasWithPaths(paths, -1);
        QVERIFY(loaded.wait(20000));
        QList<OrvaAudioFilePtr> items = mHub->libViewCtl()->aryItems();
        if (!saveAll)
            items = {items.first()};
        QList<QByteArray> before;
        for (const auto &f : items) {
            if (edited.contains(f->fileName())) {
                f->setArtist(u"Edited"_s);
                f->setStatus(OrvaAudioFile::StatusModified);
            }
            // Set on each item, edited or not, so that the check after the run can show the flag
            // is taken back in either case. The bytes are read at the same time, to tell later
            // whether the file was rewritten.
            f->setEncodingChanged(true);
            QFile in(f->filePath());
            QVERIFY(in.open(QIODevice::ReadOnly));
            before << in.readAll();
        }
        // The encoding is global, so it is put back before any check can leave the function; that
        // is why the result of the run is held in a variable first. A check in between could pass
        // the wrong encoding on to the next test.
        GlobalFun::setGEncoding(encoding);
        const bool ran = runSave(items, saveAll);
        GlobalFun::setGEncoding(TextEncodings::utf8Id());
        QVERIFY(ran);
        QCOMPARE(report(), expected);
        QCOMPARE(int(mAlerts->asked().last().style), style);
        for (int i = 0; i < items.size(); ++i) {
            const OrvaAudioFilePtr &f = items.at(i);
            QCOMPARE(f->status(), int(OrvaAudioFile::StatusSaved));
            QVERIFY(!f->encodingChanged());
            QFile in(f->filePath());
            QVERIFY(in.open(QIODevice::ReadOnly));
            // Two yes-or-no values are compared: the bytes are unchanged exactly when the file was
            // not edited. A needless rewrite fails this, and so does an edit that never reached
            // the disk.
            QCOMPARE(in.readAll() == before.at(i), !edited.contains(f->fileName()));
        }
    }

    // A write the engine refuses keeps the edits, is not counted as saved,
    // and leaves what was at the target as it was.
    void failedWrite_data()
    {
        QTest::addColumn<bool>("toFolder");
        QTest::newRow("in place") << false;
        QTest::newRow("Replace in the output folder") << true;
    }
    void failedWrite()
    {
        QFETCH(bool, toFolder);
        auto items = makeItems({u"good.mp3"_s, u"broken.mp3"_s});
        QVERIFY(!items.isEmpty());
        {
            // The inner block closes the file before the save starts, so the junk is on disk by
            // then. The file still exists and is writable, which makes it neither lost nor
            // read-only, but one whose write fails.
            QFile f(items.last()->filePath());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(4096, 'x'));  // no longer audio the engine can write
        }
        const QString oldTarget = QDir(out()).filePath(u"broken.mp3"_s);
        if (toFolder) {
            QVERIFY(putOtherFile(oldTarget));
            mAlerts->answer(KQConfirmExportWndCtl::AnswerReplace);
        }
        QVERIFY(runSave(items, true, toFolder ? out() : QString()));
        // The good file comes first and is saved although the next one fails. The two lists
        // checked below keep the reasons apart: a file that is there but cannot be written must
        // not turn up among the lost ones.
        QCOMPARE(items.first()->status(), int(OrvaAudioFile::StatusSaved));
        QCOMPARE(items.last()->status(), int(OrvaAudioFile::StatusModified));
        QCOMPARE(report(), L10n::text("FileSaveDone").arg(1) + L10n::text("FailedFilesTip").arg(1) + u"broken.mp3\n"_s);
        QVERIFY(mHub->save().aryLostFiles().isEmpty());
        QCOMPARE(mHub->save().aryFailedFiles(), QStringList{u"broken.mp3"_s});
        if (toFolder) {
            QCOMPARE(readTitle(oldTarget), u"Old Target"_s);
            QCOMPARE(QDir(out()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // good.mp3, old broken.mp3
        }
    }

    void autoNumbering_data()
    {
        QTest::addColumn<QString>("oldTrack");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with total") << u"3/12"_s << false << u"05/12"_s;
        QTest::newRow("without total") << u"3"_s << false << u"05"_s;
        // Not in the listed library (a keyword hides it): no position to number by.
        QTest::newRow("hidden by keyword") << u"3/12"_s << true << u"3/12"_s;
    }
    void autoNumbering()
    {
        QFETCH(QString, oldTrack);
        QFETCH(bool, hidden);
        QFETCH(QString, expected);
        QStringList names = numbered(u"n"_s, 6);
        // The fifth name is changed so that the keyword "n0" finds the other five and hides just
        // this one, without moving it from index 4.
        names[4] = u"zz.mp3"_s;
        auto items = loadIntoLibrary(names);
        QCOMPARE(items.size(), 6);
        KQLibraryViewController *lib = mHub->libViewCtl();
        if (hidden) {
            lib->searchField()->setText(u"n0"_s);
            // Filtering is not waited for by setText(), so the list is polled until it holds five
            // files. A save started earlier could still find the file listed.
            QTRY_VERIFY_WITH_TIMEOUT(lib->filteredItems() && lib->filteredItems()->size() == 5, 5000);
        }
        OrvaAudioFilePtr fifth = items.at(4);
        fifth->setTrack(oldTrack);
        fifth->setBTrackNumAuto(true);
        fifth->setStatus(OrvaAudioFile::StatusModified);
        // Only one file is saved, so the number cannot come from its place in the run, which would
        // be 1. Index 4 in the list gives position 5, written as "05"; a total of 12 is carried
        // over, and where there was none, none is added.
        QVERIFY(runSave({fifth}, false));
        auto back = OrvaAudioFileMgr::createAudioFileWithPath(fifth->filePath());
        QVERIFY(back);
        QCOMPARE(back->track(), expected);
    }

    // Each file of a run is numbered by its own listed position, also the
    // ones made ready while the file before them was reported.
    void autoNumberingEveryFile()
    {
        auto items = loadIntoLibrary(numbered(u"e"_s, 4));
        QCOMPARE(items.size(), 4);
        mHub->trackAuto = true;  // the editor's file carries the choice; the flush hands it to all
        for (const auto &f : items)
            f->setStatus(OrvaAudioFile::StatusModified);
        QVERIFY(QFile::remove(items.at(1)->filePath()));  // a gap: lost, not numbered
        // It must be a save of the library: only then does the hub flush, and the flush is what
        // hands trackAuto to the items.
        QVERIFY(runSave(items, true));
        // The third file stays 03 although the second is gone, so numbers follow the list and not
        // the count of files written. The total 12 comes from the sample's own tag; the empty
        // entry marks the lost file, which has nothing to read back.
        const QStringList expected{u"01/12"_s, QString(), u"03/12"_s, u"04/12"_s};
        for (int i = 0; i < items.size(); ++i) {
            if (expected.at(i).isEmpty())
                continue;
            auto back = OrvaAudioFileMgr::createAudioFileWithPath(items.at(i)->filePath());
            QVERIFY(back);
            QCOMPARE(back->track(), expected.at(i));
        }
        QCOMPARE(mHub->save().aryLostFiles(), QStringList{u"e02.mp3"_s});
    }

    // The progress sheet's cancel after the file at `cancelAt` was written.
    void cancelFromProgress_data()
    {
        QTest::addColumn<int>("cancelAt");
        QTest::newRow("after two") << 1;
        QTest::newRow("after the last") << 5;  // the run is through: still no report
    }
    void cancelFromProgress()
    {
        QFETCH(int, cancelAt);
        auto items = makeItems(numbered(u"k"_s, 6));
        QVERIFY(!items.isEmpty());
        KQConfirmExportWndCtl &save = mHub->save();
        // The index counts from 0 and is reported once that file has been dealt with. Cancelling
        // at 1 therefore leaves files 0 and 1 saved and 2 to 5 with their edits.
        connect(&save, &KQConfirmExportWndCtl::itemProgressReported, this, [this, cancelAt](int index) {
            if (index == cancelAt)
                mHub->loading().btnCancel()->click();  // the progress sheet's own cancel
        });
        // A cancelled run also ends with saveRunFinished, so this gives true. What a cancel leaves
        // out is checked below: no report, no step after the save, and no progress sheet left on
        // screen.
        QVERIFY(runSave(items, true));
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(items.at(i)->status(),
                     int(i <= cancelAt ? OrvaAudioFile::StatusSaved : OrvaAudioFile::StatusModified));
        QVERIFY(mAlerts->asked().isEmpty());  // no report
        QVERIFY(mHub->afterSave.isEmpty());
        QVERIFY(!mHub->loading().isShown());
        QVERIFY(!save.isRunning());
    }

    // Files written in place share a journal, written once the run has
    // checked them all: one changed by another program in between is left as
    // that program wrote it and reported, the others are saved.
    // Files saved once (so that a new title fits in place), opened again and
    // edited; the run keeps their ID3v1 tags, so nothing makes them grow.
    QList<OrvaAudioFilePtr> settledItems(const QString &prefix, int count)
    {
        Preferences::shared().setValue(QLatin1String(SaveKeys::kStripID3V1InMP3), false);
        QList<OrvaAudioFilePtr> items;
        for (const auto &f : makeItems(numbered(prefix, count))) {
            QString error;
            if (!f->saveNew(f->filePath(), &error))
                return {};
            // Opened again so that the item describes the file as the first save laid it out. On
            // disk the title is now "New b01.mp3", in memory it becomes "Batched b01.mp3", and the
            // two tell later whether the batch was written.
            auto again = OrvaAudioFileMgr::createAudioFileWithPath(f->filePath());
            if (!again)
                return {};
            again->setTitle(u"Batched "_s + again->fileName());
            again->setStatus(OrvaAudioFile::StatusModified);
            items << again;
        }
        return items;
    }

    void batchedSaveLeavesAFileChangedMeanwhile()
    {
        const QList<OrvaAudioFilePtr> items = settledItems(u"b"_s, 3);
        QCOMPARE(items.size(), 3);
        const QString changed = items.first()->filePath();
        // Writing in place keeps a file's inode, while renaming a finished copy over it brings
        // another. A failed stat gives 0.
        auto inodeOf = [](const QString &path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
        };
        const quint64 inode = inodeOf(changed);
        QByteArray theirs;
        KQConfirmExportWndCtl &save = mHub->save();
        connect(&save, &KQConfirmExportWndCtl::itemProgressReported, this, [&](int index) {
            if (index != 0)
                return;
            // The first file was checked and waits in the batch: not written, not saved yet.
            QCOMPARE(items.first()->status(), int(OrvaAudioFile::StatusModified));
            QFile f(changed);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // This stands for the other program. Only the modification time moves; size and
            // content stay the same, so the run has to notice the change by the time stamp.
            QVERIFY(f.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5)), QFileDevice::FileModificationTime));
            theirs = f.readAll();
        });
        QVERIFY(runSave(items, true));
        QCOMPARE(save.aryFailedFiles(), QStringList{u"b01.mp3"_s});
        // Three files, one of them refused: 2 are saved. One changed file does not hold back the
        // rest of its batch.
        QCOMPARE(save.iSavedNum(), 2);
        QCOMPARE(items.first()->status(), int(OrvaAudioFile::StatusModified));
        QFile f(changed);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), theirs);
        for (int i = 1; i < items.size(); ++i) {
            QCOMPARE(items.at(i)->status(), int(OrvaAudioFile::StatusSaved));
            QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(items.at(i)->filePath())->title(),
                     u"Batched "_s + items.at(i)->fileName());
        }
        QCOMPARE(inodeOf(changed), inode);  // in place, never replaced by a copy
    }

    // A cancel while files wait in the batch: those checked before it are
    // written and saved, the rest keep their edits.
    void batchedSaveCancelled()
    {
        const QList<OrvaAudioFilePtr> items = settledItems(u"c"_s, 4);
        QCOMPARE(items.size(), 4);
        KQConfirmExportWndCtl &save = mHub->save();
        connect(&save, &KQConfirmExportWndCtl::itemProgressReported, this, [this](int index) {
            if (index == 1)
                mHub->loading().btnCancel()->click();
        });
        QVERIFY(runSave(items, true));
        for (int i = 0; i < items.size(); ++i) {
            // The cancel comes with index 1, so the first two files were already checked and must
            // be written. The others still have the title of their first save on disk, "New
            // c03.mp3" for example.
            const bool written = i <= 1;
            QCOMPARE(items.at(i)->status(), int(written ? OrvaAudioFile::StatusSaved : OrvaAudioFile::StatusModified));
            QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(items.at(i)->filePath())->title(),
                     written ? u"Batched "_s + items.at(i)->fileName() : u"New "_s + items.at(i)->fileName());
        }
        QVERIFY(mAlerts->asked().isEmpty());  // no report after a cancel
    }

    // The window closed while files wait in the batch: the run stops, and
    // what it checked is written before the save controller is gone.
    void closedWhileFilesWaitInTheBatch()
    {
        const QList<OrvaAudioFilePtr> items = settledItems(u"q"_s, 5);
        QCOMPARE(items.size(), 5);
        KQConfirmExportWndCtl &save = mHub->save();
        QSignalSpy progress(&save, &KQConfirmExportWndCtl::itemProgressReported);
        // The steps of runSave() without its wait, because the run has to be caught halfway.
        save.startWithItems(items, true);
        save.radioInPlace()->setChecked(true);
        save.mtrixOutPathDown();
        save.saveDown();
        QTRY_VERIFY_WITH_TIMEOUT(progress.size() >= 2, 20000);
        // Destroys the save sheet with files still waiting. The items survive, since the test
        // holds its own pointers to them, and can be compared with the disk afterwards.
        mHub.reset();
        for (int i = 0; i < items.size(); ++i) {
            const QString title = readTitle(items.at(i)->filePath());
            const bool written = title == u"Batched "_s + items.at(i)->fileName();
            QVERIFY2(written || title == u"New "_s + items.at(i)->fileName(), qPrintable(title));
            // Two progress reports were seen, so files 0 and 1 must be written. Later ones may be
            // either, as the run can have gone further before the poll noticed; in each case the
            // status has to agree with the title on disk.
            QVERIFY(written || i >= 2);
            QCOMPARE(items.at(i)->status(), int(written ? OrvaAudioFile::StatusSaved : OrvaAudioFile::StatusModified));
        }
    }

    // Apply to all end to end: the ticked artist and total reach the shown
    // files on disk (engine and ffprobe agree), not the files a keyword hides,
    // even when the whole library is saved.
    void applyAllEndToEnd()
    {
        QStringList names{u"rock 1.mp3"_s, u"jazz 1.mp3"_s, u"rock 2.mp3"_s, u"jazz 2.mp3"_s, u"rock 3.mp3"_s};
        auto all = loadIntoLibrary(names);
        QCOMPARE(all.size(), 5);
        KQLibraryViewController *lib = mHub->libViewCtl();
        lib->searchField()->setText(u"rock"_s);
        QTRY_VERIFY_WITH_TIMEOUT(lib->filteredItems() && lib->filteredItems()->size() == 3, 5000);
        // The second entry changes only the total: "3/12" becomes "3/20" and the track number 3
        // stays.
        mHub->entries = {{{u"MapKey"_s, u"Artist"_s}, {u"String"_s, u"Everyone"_s}},
                         {{u"MapKey"_s, u"TotalTrack"_s}, {u"String"_s, u"20"_s}}};
        // All five files are handed to the save, the two hidden ones included. The artist and
        // total must still reach only the three that are listed, because the hub applies the
        // entries to the filtered list.
        QVERIFY(runSave(all, true));
        for (const auto &f : all) {
            const bool shown = f->fileName().startsWith(u"rock"_s);
            auto back = OrvaAudioFileMgr::createAudioFileWithPath(f->filePath());
            QVERIFY(back);
            QCOMPARE(back->artist(), shown ? u"Everyone"_s : u"Sample Artist"_s);
            QCOMPARE(back->track(), shown ? u"3/20"_s : u"3/12"_s);
            QCOMPARE(probeTag(f->filePath(), u"artist"_s), shown ? u"Everyone"_s : u"Sample Artist"_s);
            QCOMPARE(probeTag(f->filePath(), u"track"_s), shown ? u"3/20"_s : u"3/12"_s);
        }
    }
};

int main(int argc, char **argv)
{
    // Must exist before the tests run, because init() builds widgets.
    QApplication app(argc, argv);
    // Fixes the font resolution, so that text widths such as the one in
    // pathFieldShowsTheWholePath() do not depend on the screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestSave test;
    QTEST_SET_MAIN_SOURCE_PATH
    return TestSupport::exitStatus(QTest::qExec(&test, argc, argv));
}

#include "tst_save.moc"
