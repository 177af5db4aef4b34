// The main window hub and the application delegate, offscreen: start-up and
// defaults, enablement of the window's commands, the selection flow, the
// quit and close guards, files handed over by the desktop, and the
// apply-to-all wiring of a save.
#include <QtTest>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QRadioButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <memory>

#include "TestSupport.h"
#include "app/AppKeys.h"
#include "app/MainWndController.h"
#include "app/VelmoraAppDelegate.h"
#include "editing/KQConfirmExportWndCtl.h"
#include "editing/KQEditorViewController.h"
#include "editing/KQFilenameToTagWndCtl.h"
#include "editing/KQSummaryViewController.h"
#include "editing/KQSummaryWndCtl.h"
#include "editing/SaveKeys.h"
#include "library/KQLibraryTableModel.h"
#include "library/KQLibraryViewController.h"
#include "library/KQLoadingWndCtl.h"
#include "library/KQSegmentBar.h"
#include "library/KQTipOverlayMgr.h"
#include "online/KQAmazonSearchWndCtl.h"
#include "online/KQBatchDownloadCtl.h"
#include "platform/Alert.h"
#include "platform/FilePanel.h"
#include "platform/KQLog.h"
#include "platform/KQNotificationCenter.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "rename/KQRenameViewCtl.h"
#include "rename/KQRenameWndCtl.h"
#include "rename/RenameKeys.h"
#include "platform/PreviewPanel.h"
#include "platform/PreferencesWindow.h"
#include "platform/Secrets.h"
#include "platform/Services.h"
#include "prefs/KQLyricSettingViewCtl.h"
#include "prefs/KQMP3SettingViewCtl.h"
#include "prefs/KQTrustedPathViewCtl.h"
#include "prefs/PrefsKeys.h"
#include "support/GlobalFun.h"

using namespace Qt::StringLiterals;

namespace {
// A panel that notes what the hub asks of it, in one log shared by all
// panels, and hands out the apply-to-all entries a test gives it.
struct PanelLog {
    // Entries read "panel:action:file", or "panel:afterSave" for the step after a save. Because
    // the three panels append to the same list, its order also shows which panel was asked before
    // another, which separate lists could not tell.
    QStringList events;
};

// Flushing still goes through the base class, so audioFile() follows the hub, but serializing only
// writes a log entry. Values that a test sets directly on a file are therefore not overwritten by
// a panel when the selection moves or a save begins.
class RecordingPanel : public KQBaseTabItemViewCtl {
public:
    RecordingPanel(QString name, std::shared_ptr<PanelLog> log) : mName(std::move(name)), mLog(std::move(log)) {}
    void flushWithAudioItem(const OrvaAudioFilePtr &file) override
    {
        // The base class has to see the file as well: serializeToAudioItem() below names whatever
        // audioFile() returns, and the clearing test expects audioFile() to be null once the
        // library is empty.
        KQBaseTabItemViewCtl::flushWithAudioItem(file);
        // A null file is legal here and means that the panel is to show nothing; it is logged as
        // "-", as in "editor:flush:-".
        mLog->events << mName + QStringLiteral(":flush:") + (file ? file->fileName() : QStringLiteral("-"));
    }
    void serializeToAudioItem() override
    {
        const OrvaAudioFilePtr file = audioFile();
        mLog->events << mName + QStringLiteral(":serialize:") + (file ? file->fileName() : QStringLiteral("-"));
    }
    // With the default empty list a panel adds nothing to an apply-to-all, so a test fills only
    // the panel whose entries it wants to try.
    QList<ApplyAllEntry> getApplyAllItems() override { return entries; }
    void somethingAfterSave() override { mLog->events << mName + QStringLiteral(":afterSave"); }

    QList<ApplyAllEntry> entries;

private:
    QString mName;
    // Shared ownership with the fixture: a panel may still log while the hub is being torn down,
    // and the list lives until the last holder lets go.
    std::shared_ptr<PanelLog> mLog;
};

// One call of the startSave seam. The names are copied at the moment of the call, so later changes
// to the library do not alter what was recorded.
struct SaveCall {
    QStringList names;
    bool isSaveall = false;
};

// One hub with its window, recording what must not happen for real.
struct Fixture {
    // Builds a hub the way a launch does: preferences, seams, hub, awakeFromNib(), delegate,
    // applicationDidFinishLaunching(). With fakePanels false the hub makes its real editor,
    // artwork and lyrics panels. With ownPreferences false the caller must already hold a
    // TempPreferences, which lets it store values that the start-up then finds.
    explicit Fixture(bool fakePanels = true, bool ownPreferences = true)
    {
        // Must precede the hub, whose start-up reads and registers preferences; afterwards it
        // would be too late to redirect them.
        if (ownPreferences)
            prefs = std::make_unique<TempPreferences>();
        MainWndController::Seams seams;
        if (fakePanels) {
            // The assignment yields the pointer, so the hub receives the panel while the fixture
            // keeps a plain pointer to look at it. The fixture never deletes it, and the pointer
            // is of no use once the hub has gone.
            seams.makeEditor = [this] { return editor = new RecordingPanel(QStringLiteral("editor"), log); };
            seams.makeArtwork = [this] { return artwork = new RecordingPanel(QStringLiteral("artwork"), log); };
            seams.makeLyrics = [this] { return lyrics = new RecordingPanel(QStringLiteral("lyrics"), log); };
        }
        // Takes the place of the save run: the call is only noted, nothing is written to disk and
        // no "finished" step follows. A test that wants the work after a save calls
        // doSomethingAfterSave() itself.
        seams.startSave = [this](const QList<OrvaAudioFilePtr> &items, bool all) {
            SaveCall call;
            for (const auto &f : items)
                call.names << f->fileName();
            call.isSaveall = all;
            saves << call;
        };
        // Unlike a real process exit this returns to the hub, so the code after the call runs on
        // and the test can still look at the window.
        seams.exitProcess = [this](int code) { exitCodes << code; };
        // The default music folder is created below this directory at start-up, so it has to be a
        // temporary one or each run would leave a folder in the user's home.
        seams.realHomeDirectory = [this] { return home.path(); };
        hub = std::make_unique<MainWndController>(seams);
        hub->awakeFromNib();
        delegate = std::make_unique<VelmoraAppDelegate>(hub.get());
        // Set before the launch step, so that a quit is counted from the start and does not end
        // the test program.
        delegate->setQuitFunction([this] { ++quits; });
        delegate->applicationDidFinishLaunching();
    }
    ~Fixture()
    {
        // The delegate was given a bare pointer to the hub and so has to go first. Both go before
        // the members they use: the preferences, the temporary folders and the log.
        delegate.reset();
        hub.reset();
    }

    KQLibraryViewController *lib() const { return hub->libViewCtl(); }

    // Appends copies of a fixture (or the given files) and waits for the import.
    bool load(const QStringList &paths, int index = -1)
    {
        // The library emits importFinished when the import is over, and the spy must be connected
        // before the import starts.
        QSignalSpy done(lib(), &KQLibraryViewController::importFinished);
        lib()->loadMediasWithPaths(paths, index);
        // wait() counts only signals that arrive while it runs its event loop, so this relies on
        // the import finishing after loadMediasWithPaths() has returned. It gives false after 20
        // seconds, which callers turn into a failure with QVERIFY.
        return done.wait(20000);
    }
    // Copies a fixture under the names "stem N.ext" and returns the paths in that order. N runs on
    // through the whole life of the Fixture, whatever the stem: after loadCopies(3) has made "song
    // 1.mp3" to "song 3.mp3", two copies with the stem "desktop" become "desktop 4.ogg" and
    // "desktop 5.ogg".
    QStringList copies(const QString &fixtureName, int count, const QString &stem = QStringLiteral("song"))
    {
        QStringList out;
        const QString source = TestSupport::fixture(fixtureName);
        const QString ext = QFileInfo(source).suffix();
        for (int i = 0; i < count; ++i) {
            // The running number keeps the names distinct, which matters because QFile::copy()
            // does not overwrite an existing file. Tests also rely on these exact names, for
            // instance "song 2" in the filename-to-tag test.
            const QString target = files.filePath(QStringLiteral("%1 %2.%3").arg(stem).arg(nextCopy++).arg(ext));
            QFile::copy(source, target);
            out << target;
        }
        return out;
    }
    bool loadCopies(int count) { return load(copies(QStringLiteral("sample.mp3"), count)); }

    // Null when the test brings its own preferences. As the first member it is destroyed last,
    // after everything that may read from it.
    std::unique_ptr<TempPreferences> prefs;
    QTemporaryDir home;
    QTemporaryDir files;
    int nextCopy = 1;
    std::shared_ptr<PanelLog> log = std::make_shared<PanelLog>();
    // These three stay null in a Fixture made with real panels; such tests reach the editor
    // through hub->editViewCtl() instead.
    RecordingPanel *editor = nullptr;
    RecordingPanel *artwork = nullptr;
    RecordingPanel *lyrics = nullptr;
    QList<SaveCall> saves;
    // Two separate ways out are recorded: exitCodes is filled by the alert shown on closing the
    // window, quits by the delegate's terminate().
    QList<int> exitCodes;
    int quits = 0;
    std::unique_ptr<MainWndController> hub;
    std::unique_ptr<VelmoraAppDelegate> delegate;
};

// Lists the enabled items in the fixed order of the array below, not in the order of the toolbar.
// The expected lists in enablement_data() have to keep to the same order, since they are compared
// as whole lists.
QStringList enabledToolbarItems(const MainWndController &hub)
{
    QStringList out;
    // Each of these ids has to exist in the hub, as the result of toolbarItem() is used without a
    // null check.
    for (const char *id : {"save_all", "download_all", "restore_all", "amazon_online", "filenameToTag", "Rename"})
        if (hub.toolbarItem(QLatin1String(id))->isEnabled())
            out << QLatin1String(id);
    return out;
}

// findExecutable() looks through PATH and gives an empty string when the program is not there.
bool haveFfmpeg() { return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(); }

// A silent FLAC file of the given length (8 kHz mono keeps it tiny).
bool makeSilence(const QString &path, int seconds)
{
    QProcess p;
    // The anullsrc source has no end of its own, so -t is what limits the length. -y lets ffmpeg
    // replace an existing file instead of asking, which nobody could answer here.
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                       QStringLiteral("anullsrc=r=8000:cl=mono"), QStringLiteral("-t"),
                                       QString::number(seconds), QStringLiteral("-c:a"), QStringLiteral("flac"), path});
    // waitForFinished() is also false when the program could not be started or ran longer than a
    // minute. The exit code means something only after a normal exit, so the exit status is
    // checked before it.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
}  // namespace

// QtTest runs the slots in the order of declaration. A slot with a partner ending in _data is run
// once for each row of it, and QFETCH picks the values by column name, so those names must match
// the variables. The tests build a Fixture of their own, but the shared preferences, the
// notification centre, the tip overlay and QToolTip belong to the whole process and carry over
// unless a test puts them back.
class TestApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void startUpRegistersDefaults_data();
    void startUpRegistersDefaults();
    void statusBarSumsTheShownFiles();
    void enablement_data();
    void enablement();
    void selectionWritesPanelsBackFirst();
    void selectionKeepsEditsOfTheRealEditor();
    void guards_data();
    void guards();
    void desktopFilesGoToTheEnd();
    void applyAllThroughTheHub_data();
    void applyAllThroughTheHub();
    void saveCommands();
    void saveAllWithKeyword_data();
    void saveAllWithKeyword();
    void restoreAllAsksFirst_data();
    void restoreAllAsksFirst();
    void renameWithUnsavedChanges_data();
    void renameWithUnsavedChanges();
    void cancelOfTheProgressSheetStopsEveryRun();
    void cancelOfTheProgressSheetStopsARename();
    void fileInfoFollowsTheSelection();
    void filenameToTagOpensOnTheSelection();
    void dividerLimits_data();
    void dividerLimits();
    void tabCommands();
    void defaultLayout();
    void clearingTheLibraryEmptiesThePanels();
    void menuShortcuts_data();
    void menuShortcuts();
    void keyboardIsBackAfterAnImport_data();
    void keyboardIsBackAfterAnImport();
    void tipLeavesThePanesAlone();
    void libraryGetsAShareOfAWiderWindow_data();
    void libraryGetsAShareOfAWiderWindow();
    void infoAndPreviewOpenBesideTheWindow_data();
    void infoAndPreviewOpenBesideTheWindow();
    void iconButtonsTellWhatTheyDo();
    void preferencesWindowAtLaunch();
};

void TestApp::initTestCase()
{
    // Fixes the language, as some checks compare with literal English such as "Alert" while others
    // go through L10n::text().
    L10n::install(QStringLiteral("en"));
    // Several tests close or hide their last window. By default that would quit the application
    // and break the event loops of the waits that follow.
    QApplication::setQuitOnLastWindowClosed(false);
    // A skip in initTestCase() skips the whole class, so the later tests can count on the sample
    // files being there.
    if (!QFileInfo::exists(TestSupport::fixture(QStringLiteral("sample.mp3"))))
        QSKIP("fixtures were not generated");
}

void TestApp::startUpRegistersDefaults_data()
{
    // An invalid QVariant stands for a key that was never stored, which is a different case from a
    // stored zero.
    QTest::addColumn<QVariant>("storedSearchType");
    QTest::addColumn<int>("expected");
    QTest::newRow("nothing stored: by title") << QVariant() << 1;
    QTest::newRow("stored value wins") << QVariant(4) << 4;
}

void TestApp::startUpRegistersDefaults()
{
    QFETCH(QVariant, storedSearchType);
    QFETCH(int, expected);
    // The store is set up before the hub starts, as it is at a real launch.
    TempPreferences prefs;
    // Storing the invalid variant would not be the same as storing nothing, so the key is left
    // alone in that row and the registered default has to show through.
    if (storedSearchType.isValid())
        Preferences::shared().setValue(AppKeys::kSearchType, storedSearchType);
    QStringList logLines;
    // The sink has to be in place before the Fixture is built, because the line about the home
    // directory is logged during start-up.
    KQLogging::setSink([&](const QString &line) { logLines << line; });
    Fixture f(true, false);
    // The sink refers to the local logLines, so it must be removed before this function returns.
    KQLogging::setSink(nullptr);

    QCOMPARE(sharedMainWndController(), static_cast<KQMainWndHub *>(f.hub.get()));
    QCOMPARE(Preferences::shared().intValue(AppKeys::kSearchType), expected);
    // Checked apart from the stored preference: the library view has to have taken the value over
    // at start-up, not just left it in the store.
    QCOMPARE(f.lib()->eumSearchType(), expected);
    const QString folder = f.home.path() + QStringLiteral("/Music/Velmora");
    QVERIFY2(QFileInfo(folder).isDir(), "the default folder is created under the real home");
    QCOMPARE(Preferences::shared().stringValue(AppKeys::kDefaultPath), folder);
    QCOMPARE(Preferences::shared().stringValue(AppKeys::kDefaultRenameOutputPath), folder);
    QCOMPARE(Preferences::shared().stringValue(AppKeys::kLastRenameDateStyle), QStringLiteral("yyyy-MM-dd"));
    // The same value that the preferences window is expected to show as its checked server in
    // preferencesWindowAtLaunch().
    QCOMPARE(Preferences::shared().intValue(AppKeys::kServerType), 2);
    QVERIFY(logLines.contains(QStringLiteral("home directory:") + f.home.path()));
    QCOMPARE(f.delegate->preferWndCtl()->windowTitle(), L10n::text("Preferences"));
    // The window exists from launch on but stays hidden until it is asked for.
    QVERIFY(!f.delegate->preferWndCtl()->isVisible());
    QCOMPARE(f.hub->btnDownload()->text(), L10n::text("Download"));
    QCOMPARE(f.hub->downloadAllItem()->toolTip(), L10n::text("Download artworks and lyrics of all files from internet"));
}

void TestApp::statusBarSumsTheShownFiles()
{
    if (!haveFfmpeg())
        QSKIP("ffmpeg is needed to make long files");
    Fixture f;
    QCOMPARE(f.hub->lblStatusInfo()->text(), QString());
    QStringList paths;
    // Together 61 + 120 + 3600 = 3781 seconds, that is 1 hour, 3 minutes and 1 second, shown as
    // 01:03:01. The lengths make the sum carry from seconds to minutes and fill all three fields.
    for (int seconds : {61, 120, 3600}) {
        paths << f.files.filePath(QStringLiteral("len%1.flac").arg(seconds));
        QVERIFY(makeSilence(paths.last(), seconds));
    }
    QVERIFY(f.load(paths));
    QCOMPARE(f.lib()->aryItems().size(), 3);
    const QString text = f.hub->lblStatusInfo()->text();
    QCOMPARE(text, L10n::text("StatusBarInfo").arg(QStringLiteral("3"), QStringLiteral("01:03:01")));
    // The comparison above would also hold if the translated pattern had lost its place for the
    // time, as both sides would then lack it. This check looks for the time itself.
    QVERIFY2(text.contains(QLatin1String("01:03:01")), qPrintable(text));
}

void TestApp::enablement_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("selectRow");  // -1 none, -2 none and then the last row
    QTest::addColumn<bool>("emptyArtist");
    QTest::addColumn<bool>("edited");
    // The ids expected to be enabled, in the order in which enabledToolbarItems() lists them.
    QTest::addColumn<QStringList>("toolbar");
    // save, restore, download, prev, next: 1 enabled, 0 not, x either
    QTest::addColumn<QString>("buttons");

    const QStringList none;
    // These four need files in the library but no selection; the two added below act on the
    // selected file and need one.
    const QStringList libraryOnly{QStringLiteral("save_all"), QStringLiteral("download_all"),
                                  QStringLiteral("restore_all"), QStringLiteral("amazon_online")};
    const QStringList all = libraryOnly + QStringList{QStringLiteral("filenameToTag"), QStringLiteral("Rename")};
    QTest::newRow("empty library") << 0 << -1 << false << false << none << QStringLiteral("00000");
    // Without a selection the previous button is still enabled. The next button is left open with
    // "x", so either state passes.
    QTest::newRow("files, no selection") << 3 << -1 << false << false << libraryOnly << QStringLiteral("0001x");
    QTest::newRow("selected, untouched") << 3 << 1 << false << false << all << QStringLiteral("10111");
    // Differs from the row above only in the second digit: an edit is what enables restore.
    QTest::newRow("selected, edited") << 3 << 1 << false << true << all << QStringLiteral("11111");
    // The third digit is the download button, which goes off for a file without an artist. The row
    // also uses the first file of three, where the previous button is enabled all the same.
    QTest::newRow("selected, no artist") << 3 << 0 << true << false << all << QStringLiteral("10011");
    // With a single file there is nowhere to move to, so both the previous and the next button are
    // off.
    QTest::newRow("one file") << 1 << 0 << false << false << all << QStringLiteral("10100");
    // A row chosen again after the selection was emptied.
    QTest::newRow("selected after none") << 3 << -2 << false << false << all << QStringLiteral("10111");
}

void TestApp::enablement()
{
    QFETCH(int, files);
    QFETCH(int, selectRow);
    QFETCH(bool, emptyArtist);
    QFETCH(bool, edited);
    QFETCH(QStringList, toolbar);
    QFETCH(QString, buttons);

    Fixture f;
    if (files > 0)
        QVERIFY(f.loadCopies(files));
    // Cleared explicitly, so that the rows without a selection do not depend on what an import
    // leaves selected.
    if (files > 0 && selectRow < 0)
        f.lib()->tableView()->clearSelection();
    // Walks through a selection and an empty selection first, then sets selectRow to 2 so that the
    // ordinary selection below picks the last of the three files.
    if (selectRow == -2) {
        f.lib()->selectRow(0);
        f.lib()->tableView()->clearSelection();
        QVERIFY(!f.lib()->selectedItem());
        selectRow = 2;
    }
    // The artist is emptied before the row is selected, because the state of the download button
    // is then worked out from the file as it already is.
    if (emptyArtist)
        f.lib()->aryItems().at(selectRow)->setArtist(QString());
    if (selectRow >= 0)
        f.lib()->selectRow(selectRow);
    // The recording panels have no fields to type in, so the hub is told of a change directly.
    if (edited)
        f.hub->textDidChange();

    QCOMPARE(enabledToolbarItems(*f.hub), toolbar);
    // One digit for each button, in the order of the "buttons" column: save, restore, download,
    // previous, next. For a selected and untouched file this gives "10111".
    const QString actual = QStringLiteral("%1%2%3%4%5")
                               .arg(int(f.hub->btnSaveCurrent()->isEnabled()))
                               .arg(int(f.hub->btnRestore()->isEnabled()))
                               .arg(int(f.hub->btnDownload()->isEnabled()))
                               .arg(int(f.hub->btnPrevFile()->isEnabled()))
                               .arg(int(f.hub->btnNextFile()->isEnabled()));
    // Compared digit by digit instead of as a whole string, so that an "x" can pass over its own
    // position only.
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons.at(i) != u'x')
            QCOMPARE(actual.at(i), buttons.at(i));
    // Menu commands: a few are always there, the rest need files.
    QVERIFY(f.hub->menuCommand(QStringLiteral("importFilesDown"))->isEnabled());
    QVERIFY(f.hub->menuCommand(QStringLiteral("selectNextTab"))->isEnabled());
    QCOMPARE(f.hub->menuCommand(QStringLiteral("saveToFileDown"))->isEnabled(), files > 0);
    QCOMPARE(f.hub->menuCommand(QStringLiteral("nextDown"))->isEnabled(), files > 0);
    QCOMPARE(f.hub->menuCommand(QStringLiteral("downloadAllDown"))->isEnabled(), files > 0);
    // The download command of the menu follows the download button.
    QCOMPARE(f.hub->menuCommand(QStringLiteral("downloadFromInternet"))->isEnabled(),
             f.hub->btnDownload()->isEnabled());
}

// The old file must be written back by all three panels before the first of them is given the new
// one. If the two phases were mixed, or came the other way round, edits would be lost or land in
// the wrong file.
void TestApp::selectionWritesPanelsBackFirst()
{
    Fixture f;
    QVERIFY(f.loadCopies(2));
    f.lib()->selectRow(0);
    // Drops the events of the import and of the first selection, so that the log holds just the
    // change from the first file to the second.
    f.log->events.clear();
    f.lib()->selectRow(1);
    const QStringList expected{
        QStringLiteral("editor:serialize:song 1.mp3"), QStringLiteral("artwork:serialize:song 1.mp3"),
        QStringLiteral("lyrics:serialize:song 1.mp3"), QStringLiteral("editor:flush:song 2.mp3"),
        QStringLiteral("artwork:flush:song 2.mp3"),    QStringLiteral("lyrics:flush:song 2.mp3"),
    };
    // The whole list is compared, so an extra or repeated call to a panel fails the test as well
    // as a missing one.
    QCOMPARE(f.log->events, expected);
}

void TestApp::selectionKeepsEditsOfTheRealEditor()
{
    // Needs the real panels: the recording editor takes no typing and writes nothing back.
    Fixture f(false);
    KQEditorViewController *editor = f.hub->editViewCtl();
    QVERIFY(editor);
    QVERIFY(f.loadCopies(2));
    f.lib()->selectRow(0);
    const OrvaAudioFilePtr first = f.lib()->aryItems().at(0);
    // With the old title selected, the typed characters replace it instead of being added to it.
    editor->lblTitle->selectAll();
    QTest::keyClicks(editor->lblTitle, QStringLiteral("Edited Title"));
    // The status has to change while typing, before the selection moves; the title itself is
    // checked only after the file has been left.
    QCOMPARE(first->status(), int(OrvaAudioFile::StatusModified));
    f.lib()->selectRow(1);
    QCOMPARE(first->title(), QStringLiteral("Edited Title"));
    QCOMPARE(editor->audioFile(), f.lib()->aryItems().at(1));
    // Both files are copies of one sample, so the second still has the sample's title. The edited
    // title here would mean that the field was not refilled.
    QCOMPARE(editor->lblTitle->text(), QStringLiteral("Sample Title"));
    // Back on the first file, the edit is still there.
    f.lib()->selectRow(0);
    QCOMPARE(editor->lblTitle->text(), QStringLiteral("Edited Title"));
}

void TestApp::guards_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("change");   // "", "modified", "encoding", "hidden", "missing"
    QTest::addColumn<int>("answer");       // 0 Exit, 1 Cancel
    QTest::addColumn<bool>("asks");
    // "asks" tells whether the alert must appear, "ends" whether the application or window really
    // goes. Rows that do not ask have to end, whatever stands under "answer".
    QTest::addColumn<bool>("ends");

    QTest::newRow("empty library") << 0 << QString() << 0 << false << true;
    QTest::newRow("nothing changed") << 2 << QString() << 0 << false << true;
    QTest::newRow("modified, cancel") << 2 << QStringLiteral("modified") << 1 << true << false;
    QTest::newRow("modified, exit") << 2 << QStringLiteral("modified") << 0 << true << true;
    // The status is not modified here; the changed encoding flag is enough by itself to make the
    // guard ask.
    QTest::newRow("encoding only, cancel") << 2 << QStringLiteral("encoding") << 1 << true << false;
    // Edits of a file the keyword hides, or of one whose disk went away, are
    // lost all the same.
    QTest::newRow("hidden modified file") << 2 << QStringLiteral("hidden") << 1 << true << false;
    QTest::newRow("edited file gone from disk") << 2 << QStringLiteral("missing") << 1 << true << false;
}

void TestApp::guards()
{
    QFETCH(int, files);
    QFETCH(QString, change);
    QFETCH(int, answer);
    QFETCH(bool, asks);
    QFETCH(bool, ends);

    // Each row is tried twice with a fresh Fixture, first through the delegate's terminate() and
    // then by closing the main window. Both ways must ask the same question.
    for (const bool closing : {false, true}) {
        Fixture f;
        // With two files this gives one mp3 at index 0 and one flac at index 1. The cases below
        // change the file at index 0 and use the other one as the file that stays untouched or
        // visible.
        if (files > 0)
            QVERIFY(f.load(f.copies(QStringLiteral("sample.mp3"), files - 1) +
                           f.copies(QStringLiteral("sample.flac"), 1, QStringLiteral("other"))));
        const OrvaAudioFileList &items = f.lib()->aryItems();
        if (change == QLatin1String("modified"))
            items.at(0)->setStatus(OrvaAudioFile::StatusModified);
        if (change == QLatin1String("encoding"))
            items.at(0)->setEncodingChanged(true);
        // The modified file is at index 0 while the search leaves only the file at index 1. A
        // guard that looked at the shown files alone would find nothing to ask about.
        if (change == QLatin1String("hidden")) {
            items.at(0)->setStatus(OrvaAudioFile::StatusModified);
            items.at(1)->setTitle(QStringLiteral("Other Title"));
            // Search (by title) for the other file only: the modified one is hidden.
            f.lib()->searchField()->setText(QStringLiteral("Other"));
            // A broken filter is a failure here, not a reason to skip the row.
            QTRY_VERIFY2_WITH_TIMEOUT(f.lib()->filteredItems() && f.lib()->filteredItems()->size() == 1,
                                      "the search filter did not hide the modified file", 3000);
        }
        // Selecting the file after its removal turns the status from modified to missing, so the
        // guard cannot go by the modified status alone to know that edits would be lost.
        if (change == QLatin1String("missing")) {
            items.at(0)->setTitle(QStringLiteral("Edited"));
            items.at(0)->setStatus(OrvaAudioFile::StatusModified);
            QVERIFY(QFile::remove(items.at(0)->filePath()));
            // Going to the other row first makes the choice of row 0 a real change of selection,
            // even if row 0 was the current one.
            f.lib()->selectRow(1);
            f.lib()->selectRow(0);  // selecting it finds the file gone
            QCOMPARE(items.at(0)->status(), int(OrvaAudioFile::StatusMissing));
        }
        // Created after the import and the preparation above, so the count covers only alerts
        // raised by the guard. The answer is the position of the button: 0 for Exit, 1 for Cancel.
        ScriptedAlerts alerts;
        alerts.answer(answer);
        bool ended = false;
        if (!closing) {
            f.delegate->terminate();
            // terminate() is judged by the counter from setQuitFunction(), as the test program
            // itself goes on.
            ended = f.quits == 1;
        } else {
            f.hub->mainWindow()->show();
            QVERIFY(QTest::qWaitForWindowExposed(f.hub->mainWindow()));
            f.hub->mainWindow()->close();
            // A refused close leaves the window visible. The exit seam must be used only after an
            // answered alert; a close that asks nothing ends without it.
            ended = !f.hub->mainWindow()->isVisible();
            // "Exit" in the close alert ends the process at once, with status 1.
            QCOMPARE(f.exitCodes, asks && ends ? QList<int>{1} : QList<int>{});
        }
        QCOMPARE(alerts.count(), asks ? 1 : 0);
        if (asks) {
            const AlertRequest &r = alerts.asked().first();
            QCOMPARE(r.title, L10n::text("Warning"));
            QCOMPARE(r.message, L10n::text("Exit Confirm Tip"));
            QCOMPARE(r.buttons, (QStringList{L10n::text("Exit"), L10n::text("Cancel")}));
        }
        QCOMPARE(ended, ends);
        // Checked for terminate() only: after Cancel the flag has to be false again, or the hub
        // would go on behaving as if it were shutting down.
        if (!closing)
            QCOMPARE(f.hub->isTerminating(), ends);
    }
}

void TestApp::desktopFilesGoToTheEnd()
{
    Fixture f;
    QVERIFY(f.loadCopies(3));
    // The import above has used the numbers 1 to 3, so these are "desktop 4.ogg" and "desktop
    // 5.ogg". Another format and another stem keep them apart from the files already loaded.
    const QStringList opened = f.copies(QStringLiteral("sample.ogg"), 2, QStringLiteral("desktop"));
    QStringList logLines;
    // Removed again below once the import is over, because it writes to a local list.
    KQLogging::setSink([&](const QString &line) { logLines << line; });
    QSignalSpy done(f.lib(), &KQLibraryViewController::importFinished);
    f.delegate->applicationOpenFiles(opened);
    QVERIFY(done.wait(20000));
    KQLogging::setSink(nullptr);
    const OrvaAudioFileList &items = f.lib()->aryItems();
    QCOMPARE(items.size(), 5);
    QCOMPARE(items.at(3)->filePath(), opened.at(0));
    QCOMPARE(items.at(4)->filePath(), opened.at(1));
    const QAbstractItemModel *model = f.lib()->tableView()->model();
    // The number column counts from one and pads to two digits, so the row at index 3 reads "04".
    QCOMPARE(model->index(3, KQLibraryTableModel::ColNumber).data().toString(), QStringLiteral("04"));
    QCOMPARE(model->index(4, KQLibraryTableModel::ColNumber).data().toString(), QStringLiteral("05"));
    // One log line has to carry all the paths; looking for the last of them shows that the list
    // was not cut after the first.
    QVERIFY(std::any_of(logLines.cbegin(), logLines.cend(), [&](const QString &l) {
        return l.startsWith(QLatin1String("open files:")) && l.contains(opened.at(1));
    }));
}

void TestApp::applyAllThroughTheHub_data()
{
    QTest::addColumn<QList<ApplyAllEntry>>("entries");
    QTest::addColumn<QStringList>("tracks");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<bool>("imagesKept");

    // Three shapes of track value: a number alone, a number with a total, and nothing at all.
    // applyAllThroughTheHub() sets the same three, and the two lists must stay equal because the
    // rows that change no track expect them back.
    const QStringList startTracks{QStringLiteral("3"), QStringLiteral("7/10"), QString()};
    const QStringList sampleTitles(3, QStringLiteral("Sample Title"));
    // Builds one entry as a panel would. An invalid value leaves the "String" key out entirely,
    // which the artwork row uses.
    auto entry = [](const char *key, const QVariant &value) {
        ApplyAllEntry e{{QStringLiteral("MapKey"), QLatin1String(key)}};
        if (value.isValid())
            e.insert(QStringLiteral("String"), value);
        return e;
    };
    // The total is replaced and the number kept: "3" becomes "3/12" and "7/10" becomes "7/12". An
    // empty track gets 0 as its number and becomes "0/12".
    QTest::newRow("total 12") << QList<ApplyAllEntry>{entry("TotalTrack", QStringLiteral("12"))}
                              << QStringList{QStringLiteral("3/12"), QStringLiteral("7/12"), QStringLiteral("0/12")}
                              << sampleTitles << true;
    // A total of zero changes nothing, so "7/10" keeps its 10; the row below shows the same for
    // text that is no number.
    QTest::newRow("total 0") << QList<ApplyAllEntry>{entry("TotalTrack", QStringLiteral("0"))} << startTracks
                             << sampleTitles << true;
    QTest::newRow("total not a number") << QList<ApplyAllEntry>{entry("TotalTrack", QStringLiteral("twelve"))}
                                        << startTracks << sampleTitles << true;
    // UseFilename wins over the text given along with it. Each file gets its own name without the
    // extension, so "Song A.mp3" is titled "Song A" and "ignored" must not appear.
    ApplyAllEntry useFilename = entry("Title", QStringLiteral("ignored"));
    useFilename.insert(QStringLiteral("UseFilename"), true);
    QTest::newRow("title from file name") << QList<ApplyAllEntry>{useFilename} << startTracks
                                          << QStringList{QStringLiteral("Song A"), QStringLiteral("Song B"),
                                                         QStringLiteral("Song C")}
                                          << true;
    // An artwork entry that brings no images takes the existing ones away from all files; it does
    // not mean "leave as it is".
    QTest::newRow("artwork without images") << QList<ApplyAllEntry>{entry("AlbumImg", QVariant())} << startTracks
                                            << sampleTitles << false;
}

void TestApp::applyAllThroughTheHub()
{
    QFETCH(QList<ApplyAllEntry>, entries);
    QFETCH(QStringList, tracks);
    QFETCH(QStringList, titles);
    QFETCH(bool, imagesKept);

    Fixture f;
    QStringList paths;
    for (const char *name : {"Song A", "Song B", "Song C"}) {
        paths << f.files.filePath(QLatin1String(name) + QStringLiteral(".mp3"));
        QVERIFY(QFile::copy(TestSupport::fixture(QStringLiteral("sample.mp3")), paths.last()));
    }
    QVERIFY(f.load(paths));
    const OrvaAudioFileList items = f.lib()->aryItems();
    const QStringList startTracks{QStringLiteral("3"), QStringLiteral("7/10"), QString()};
    for (int i = 0; i < 3; ++i) {
        items.at(i)->setTrack(startTracks.at(i));
        // Every file is given a picture, so that a missing one afterwards can only come from the
        // apply-to-all.
        items.at(i)->setAlbumImg({OrvaPicture{QByteArray("img"), QStringLiteral("image/png"), 3, QString()}});
    }
    // The middle file is the one in the editor, so the checks below cover files on both sides of
    // the selection.
    f.lib()->selectRow(1);
    items.at(1)->setBTrackNumAuto(true);  // the flag of the file in the editor goes to all
    // Image entries come from the artwork panel and the text fields from the editor, so the
    // entries are put where the hub would find them in use.
    const bool imageSplitAcrossPanels = !entries.isEmpty() && entries.first().value(QStringLiteral("MapKey")) ==
                                                                  QLatin1String("AlbumImg");
    (imageSplitAcrossPanels ? f.artwork : f.editor)->entries = entries;
    // Without this, the serialize event looked for below might stem from the selection and not
    // from the apply-to-all.
    f.log->events.clear();

    f.hub->flushApplyAllAttrib();

    QVERIFY(f.log->events.contains(QStringLiteral("editor:serialize:Song B.mp3")));
    for (int i = 0; i < 3; ++i) {
        const OrvaAudioFilePtr &file = items.at(i);
        QCOMPARE(file->track(), tracks.at(i));
        QCOMPARE(file->title(), titles.at(i));
        // Expected in each row, also where the track and title stay as they were: an apply-to-all
        // marks the files even if the entry itself had no effect.
        QVERIFY(file->encodingChanged());
        QVERIFY(file->bTrackNumAuto());
        // dicMap() translates the common name "AlbumImg" into the key that this file's format uses
        // in dicReadInfo(). The key has to be gone altogether when the images are dropped.
        QCOMPARE(file->dicReadInfo().contains(file->dicMap().value(QStringLiteral("AlbumImg"))), imagesKept);
    }
}

void TestApp::saveCommands()
{
    Fixture f;
    // Both commands are called directly, past their disabled buttons and menu items, so they must
    // cope with an empty library themselves.
    f.hub->saveCurrentFile();
    f.hub->saveToFileDown();
    QVERIFY2(f.saves.isEmpty(), "nothing to save in an empty library");
    QVERIFY(f.loadCopies(3));
    // Files are loaded but none has been selected since the import, so there is still no current
    // file.
    f.hub->saveCurrentFile();
    QVERIFY2(f.saves.isEmpty(), "save current needs a selected file");
    f.lib()->selectRow(2);
    f.log->events.clear();
    f.hub->saveCurrentFile();
    QCOMPARE(f.saves.size(), 1);
    QCOMPARE(f.saves.last().names, QStringList{QStringLiteral("song 3.mp3")});
    QVERIFY(!f.saves.last().isSaveall);
    // The first event after the command is the editor writing its fields back; otherwise the save
    // would miss what was typed last.
    QCOMPARE(f.log->events.first(), QStringLiteral("editor:serialize:song 3.mp3"));
    ScriptedAlerts alerts;
    f.hub->saveToFileDown();
    // Saving all asks only while a keyword hides files; without one it starts at once.
    QCOMPARE(alerts.count(), 0);
    QCOMPARE(f.saves.size(), 2);
    QCOMPARE(f.saves.last().names.size(), 3);
    QVERIFY(f.saves.last().isSaveall);

    // After a save: the panels untick their boxes, rename tokens go.
    f.lib()->aryItems().at(0)->setRenameTokenStr(QStringLiteral("token"));
    f.log->events.clear();
    // Called by hand, as the recorded saves never finish. The comparison below is exact: the
    // editor and the artwork panel are told, the lyrics panel is not.
    f.hub->doSomethingAfterSave(false);
    QCOMPARE(f.log->events, (QStringList{QStringLiteral("editor:afterSave"), QStringLiteral("artwork:afterSave")}));
    QCOMPARE(f.lib()->aryItems().at(0)->renameTokenStr(), QString());
}

void TestApp::saveAllWithKeyword_data()
{
    QTest::addColumn<int>("answer");  // Save Filtered Library, Save Whole Library, Cancel
    // The number of files handed to the save; -1 means that no save may start at all.
    QTest::addColumn<int>("saved");
    QTest::newRow("filtered") << 0 << 1;
    QTest::newRow("whole") << 1 << 3;
    QTest::newRow("cancel") << 2 << -1;
}

void TestApp::saveAllWithKeyword()
{
    QFETCH(int, answer);
    QFETCH(int, saved);
    Fixture f;
    QVERIFY(f.loadCopies(3));
    const OrvaAudioFileList items = f.lib()->aryItems();
    // One title out of three is changed, so the search below leaves exactly the file at index 1.
    items.at(1)->setTitle(QStringLiteral("Other Title"));
    f.lib()->searchField()->setText(QStringLiteral("Other"));
    // Polled, as the filter need not be applied at the moment the text is set. filteredItems() may
    // be null, hence the check before its size is read.
    QTRY_VERIFY_WITH_TIMEOUT(f.lib()->filteredItems() && f.lib()->filteredItems()->size() == 1, 3000);
    ScriptedAlerts alerts;
    alerts.answer(answer);
    f.hub->saveToFileDown();
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.asked().first().title, L10n::text("Warning!"));
    QCOMPARE(alerts.asked().first().buttons, (QStringList{L10n::text("Save Filtered Library"),
                                                          L10n::text("Save Whole Library"), L10n::text("Cancel")}));
    if (saved < 0) {
        QVERIFY(f.saves.isEmpty());
        return;
    }
    QCOMPARE(f.saves.size(), 1);
    QCOMPARE(f.saves.first().names.size(), saved);
    // True for the filtered list too: the flag tells which command started the save, not that the
    // whole library is in it.
    QVERIFY(f.saves.first().isSaveall);

    // Whatever was chosen, apply-to-all reaches only the shown file.
    f.editor->entries = {ApplyAllEntry{{QStringLiteral("MapKey"), QStringLiteral("Album")},
                                       {QStringLiteral("String"), QStringLiteral("Shared Album")}}};
    // The album goes to the file at index 1 alone. The others keep "Sample Album" and are not
    // marked as changed, even in the row where the whole library was saved.
    f.hub->flushApplyAllAttrib();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(items.at(i)->album(), i == 1 ? QStringLiteral("Shared Album") : QStringLiteral("Sample Album"));
        QCOMPARE(items.at(i)->encodingChanged(), i == 1);
    }
}

void TestApp::restoreAllAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("restored");
    QTest::newRow("confirm") << 0 << true;
    QTest::newRow("cancel") << 1 << false;
}

void TestApp::restoreAllAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, restored);
    Fixture f;
    QVERIFY(f.loadCopies(2));
    // Sets a value, the encoding flag and the status, as a restore has to undo all three. If one
    // were left over, the quit guard asked at the end would still object.
    for (const OrvaAudioFilePtr &file : f.lib()->aryItems()) {
        file->setTitle(QStringLiteral("changed"));
        file->setEncodingChanged(true);
        file->setStatus(OrvaAudioFile::StatusModified);
    }
    ScriptedAlerts alerts;
    alerts.answer(answer);
    f.hub->restoreAllDown();
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.asked().first().title, L10n::text("Warnning!"));
    QCOMPARE(alerts.asked().first().buttons, (QStringList{L10n::text("Confirm"), L10n::text("Cancel")}));
    for (const OrvaAudioFilePtr &file : f.lib()->aryItems()) {
        // "Sample Title" is what the copied file holds, so a restored title must have come from
        // there.
        QCOMPARE(file->title(), restored ? QStringLiteral("Sample Title") : QStringLiteral("changed"));
        QCOMPARE(file->status() == OrvaAudioFile::StatusModified, !restored);
        QCOMPARE(file->encodingChanged(), !restored);
    }
    // Nothing left to lose after a restore.
    QCOMPARE(f.hub->appShouldTerminate(), restored);
}

void TestApp::renameWithUnsavedChanges_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");  // Save Changes, Discard, Cancel
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("opens");
    // With nothing unsaved the answer is never used, as no question is put.
    QTest::newRow("nothing unsaved") << false << 0 << 0 << 0 << true;
    // Choosing to save starts the save and leaves the rename sheet closed; only discarding goes
    // straight on to the sheet.
    QTest::newRow("save changes") << true << 0 << 1 << 1 << false;
    QTest::newRow("discard") << true << 1 << 1 << 0 << true;
    QTest::newRow("cancel") << true << 2 << 1 << 0 << false;
}

void TestApp::renameWithUnsavedChanges()
{
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(int, asked);
    QFETCH(int, saves);
    QFETCH(bool, opens);
    Fixture f;
    QVERIFY(f.loadCopies(2));
    f.lib()->selectRow(1);
    if (modified)
        f.lib()->aryItems().at(1)->setStatus(OrvaAudioFile::StatusModified);
    ScriptedAlerts alerts;
    alerts.answer(answer);
    f.hub->renameDown();
    QCOMPARE(alerts.count(), asked);
    if (asked)
        QCOMPARE(alerts.asked().first().title, QStringLiteral("Alert"));
    QCOMPARE(f.saves.size(), saves);
    // The rename sheet opens over the main window on the selected file.
    KQRenameWndCtl *sheet = f.hub->renameWndCtl();
    // The controller can still be null when the sheet was never opened, so it is checked before
    // its window.
    QCOMPARE(sheet && sheet->window()->isVisible(), opens);
    if (opens) {
        // The parent is what ties the sheet to the main window.
        QCOMPARE(sheet->window()->parentWidget(), f.hub->window());
        QCOMPARE(sheet->renameViewCtl()->audioFile(), f.lib()->aryItems().at(1));
        sheet->cancelDown();
        // Without a selected file nothing is shown.
        f.lib()->tableView()->clearSelection();
        f.hub->renameDown();
        QVERIFY(!sheet->window()->isVisible());
    }
}

// A single notification from the progress sheet has to reach three places: the download flag of
// the hub, the import flag of the library and the save flag of the confirm window. Whichever run
// is showing the sheet then stops.
void TestApp::cancelOfTheProgressSheetStopsEveryRun()
{
    Fixture f;
    QVERIFY(!f.hub->bDownloadCanceled());
    KQNotificationCenter::defaultCenter()->postLoadingPrgWndCanceled();
    QVERIFY(f.hub->bDownloadCanceled());
    QVERIFY(f.lib()->bLoadCanceled());
    QVERIFY(f.hub->confirmWndCtl()->bSaveCanceled());
}

void TestApp::cancelOfTheProgressSheetStopsARename()
{
    Fixture f;
    QVERIFY(f.loadCopies(3));
    // The pause is longer than the 20 seconds waited below, so the test can pass only if Cancel
    // also cuts the pause short.
    Preferences::shared().setValue(RenameKeys::kRenamePauseSeconds, 30.0);
    f.lib()->selectRow(0);
    f.hub->renameDown();
    KQRenameWndCtl *sheet = f.hub->renameWndCtl();
    QVERIFY(sheet && sheet->window()->isVisible());
    sheet->radioInPlace()->setChecked(true);
    sheet->chkApplyAll()->setChecked(true);
    // The new names are built from the literal "c_" and the old file name, so a renamed file can
    // be told by how its name begins.
    sheet->renameViewCtl()->tokenField()->setStringValue(QStringLiteral("c_,Filename"));
    // The Cancel of the hub's progress sheet, pressed after the first file.
    connect(f.hub->loadWndCtl(), &KQLoadingWndCtl::progressChanged, f.hub.get(),
            [&f] { f.hub->loadWndCtl()->cancelDown(); }, Qt::SingleShotConnection);
    // Made before the run starts. The cancel connected above fires once only, at the first
    // progress report.
    QSignalSpy done(sheet, &KQRenameWndCtl::renameRunFinished);
    sheet->renameDown();
    QVERIFY(done.wait(20000));  // long before the 30 s pause after the first file
    QStringList renamed;
    for (const OrvaAudioFilePtr &file : f.lib()->aryItems())
        if (file->fileName().startsWith(QStringLiteral("c_")))
            renamed << file->fileName();
    // The file in progress is finished and the other two keep their names: Cancel stops between
    // files and takes nothing back.
    QCOMPARE(renamed.size(), 1);
}

void TestApp::fileInfoFollowsTheSelection()
{
    Fixture f;
    QVERIFY(f.loadCopies(2));
    f.lib()->tableView()->clearSelection();
    f.hub->showFileInfo();
    // The controller is there even when there is nothing to show; only its window stays hidden.
    QVERIFY(f.hub->summaryWndCtl());
    QVERIFY2(!f.hub->summaryWndCtl()->isVisible(), "nothing to show without a selected file");
    f.lib()->selectRow(0);
    f.hub->showFileInfo();
    QVERIFY(f.hub->summaryWndCtl()->isVisible());
    KQBaseTabItemViewCtl *summary = f.hub->summaryWndCtl()->summaryViewCtl();
    QCOMPARE(summary->audioFile(), f.lib()->aryItems().at(0));
    // While it is open, the summary shows every newly selected file.
    f.lib()->selectRow(1);
    QCOMPARE(summary->audioFile(), f.lib()->aryItems().at(1));
}

void TestApp::filenameToTagOpensOnTheSelection()
{
    Fixture f;
    QVERIFY(f.loadCopies(2));
    f.lib()->tableView()->clearSelection();
    f.hub->filenameToTagDown();
    KQFilenameToTagWndCtl *ctl = f.hub->filenameToTagWndCtl();
    QVERIFY(ctl);
    QVERIFY2(!ctl->isShown(), "nothing to show without a selected file");
    f.lib()->selectRow(1);
    // QAction::trigger() does nothing on a disabled action, so this also shows that selecting a
    // file has enabled the item.
    f.hub->toolbarItem(QStringLiteral("filenameToTag"))->trigger();
    QVERIFY(ctl->isShown());
    QCOMPARE(ctl->window()->parentWidget(), f.hub->window());
    // Blocks the main window under it but no unrelated window.
    QCOMPARE(ctl->window()->windowModality(), Qt::WindowModal);
    // The name is taken without its extension, here from "song 2.mp3".
    QCOMPARE(ctl->strFileName(), QStringLiteral("song 2"));
    QCOMPARE(ctl->titleLabel()->text(), QStringLiteral("song 2"));
    // Kept: the next opening shows the new selection in the same window.
    ctl->cancelDown();
    f.lib()->selectRow(0);
    f.hub->filenameToTagDown();
    // The same controller must come back, so the new file name has to be set at each opening and
    // not just when the window is built.
    QCOMPARE(f.hub->filenameToTagWndCtl(), ctl);
    QCOMPARE(ctl->strFileName(), QStringLiteral("song 1"));
    ctl->cancelDown();
}

void TestApp::dividerLimits_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");
    QTest::newRow("inside") << 1100 << 350 << 350;
    QTest::newRow("left of the minimum") << 1100 << 120 << 300;
    // The upper limit is the window width divided by 2.5: 1100 / 2.5 = 440, so a request for 800
    // ends there.
    QTest::newRow("right of width / 2.5") << 1100 << 800 << 440;
    // Here the two limits cross: 700 / 2.5 = 280 lies below the minimum of 300, and the minimum is
    // the one that holds.
    QTest::newRow("narrow window: the minimum wins") << 700 << 500 << 300;
}

void TestApp::dividerLimits()
{
    QFETCH(int, windowWidth);
    QFETCH(int, requested);
    QFETCH(int, expected);
    Fixture f;
    QMainWindow *wnd = f.hub->mainWindow();
    wnd->resize(windowWidth, 700);
    wnd->show();
    QVERIFY(QTest::qWaitForWindowExposed(wnd));
    f.hub->setDividerPosition(requested);
    QCOMPARE(f.hub->dividerPosition(), expected);
    // Growing the window keeps the divider within the limits.
    wnd->resize(windowWidth + 400, 700);
    // The layout follows a resize with a delay, so the split view must have grown before the
    // divider is read.
    QTRY_VERIFY_WITH_TIMEOUT(f.hub->splitView()->width() > windowWidth, 3000);
    QVERIFY(f.hub->dividerPosition() >= 300);
    // The same rule as in the table, with the new width. From 1100 to 1500 the limit rises to 600;
    // from 700 to 1100 it rises to 440.
    QVERIFY(f.hub->dividerPosition() <= std::max(300, int(wnd->width() / 2.5)));
}

void TestApp::tabCommands()
{
    Fixture f;
    QCOMPARE(f.hub->selectedTabItemIndex(), 0);
    f.hub->selectPreviousTab();
    // There is no wrap-around: going back from the first tab stays on the first, and below, going
    // on from the last stays on the last.
    QCOMPARE(f.hub->selectedTabItemIndex(), 0);
    const int last = f.hub->tabView()->count() - 1;
    QVERIFY(last >= 1);
    f.hub->selectNextTab();
    QCOMPARE(f.hub->selectedTabItemIndex(), 1);
    f.hub->setSelectedTabItemIndex(last);
    f.hub->selectNextTab();
    QCOMPARE(f.hub->selectedTabItemIndex(), last);
    // An index outside the tabs is ignored and leaves the current tab as it was.
    f.hub->setSelectedTabItemIndex(-1);
    QCOMPARE(f.hub->selectedTabItemIndex(), last);
    f.hub->setSelectedTabItemIndex(0);
    QCOMPARE(f.hub->selectedTabItemIndex(), 0);
    QCOMPARE(f.hub->menuCommand(QStringLiteral("selectNextTab"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    QCOMPARE(f.hub->menuCommand(QStringLiteral("saveToFileDown"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
}

// The window is shown at the size it gives itself, so the divider is compared with a value
// computed from that width, not with a fixed number. It is polled because the layout settles after
// the window appears.
void TestApp::defaultLayout()
{
    Fixture f;
    QVERIFY(f.loadCopies(2));
    QMainWindow *wnd = f.hub->mainWindow();
    wnd->show();
    QVERIFY(QTest::qWaitForWindowExposed(wnd));
    // At the window's first size the library gets all the room its limit allows.
    QTRY_COMPARE_WITH_TIMEOUT(f.hub->dividerPosition(), int(wnd->width() / 2.5), 3000);
    QHeaderView *header = f.lib()->tableView()->horizontalHeader();
    QVERIFY2(header->sectionSize(KQLibraryTableModel::ColTitle) >= 200,
             qPrintable(QString::number(header->sectionSize(KQLibraryTableModel::ColTitle))));
    // The status column's heading is not cut short.
    QVERIFY2(header->sectionSize(KQLibraryTableModel::ColStatus) >= header->sectionSizeHint(KQLibraryTableModel::ColStatus),
             qPrintable(QString::number(header->sectionSize(KQLibraryTableModel::ColStatus))));
    // Drawn when no icon theme offers one.
    QVERIFY(!f.lib()->btnSort()->icon().isNull());
    const QList<QAction *> fieldActions = f.lib()->searchField()->actions();
    QVERIFY(std::all_of(fieldActions.cbegin(), fieldActions.cend(), [](QAction *a) { return !a->icon().isNull(); }));
}

void TestApp::clearingTheLibraryEmptiesThePanels()
{
    Fixture f;
    QVERIFY(f.loadCopies(2));
    f.lib()->selectRow(1);
    // Makes sure that the editor held a file, otherwise the null checks after the clearing would
    // prove nothing.
    QVERIFY(f.editor->audioFile());
    f.hub->clearLibraryDown();
    QVERIFY(f.lib()->aryItems().isEmpty());
    QVERIFY(!f.editor->audioFile());
    QVERIFY(!f.artwork->audioFile());
    QVERIFY(!f.lyrics->audioFile());
    QVERIFY(!f.hub->btnSaveCurrent()->isEnabled());
    QVERIFY(!f.hub->btnPrevFile()->isEnabled());
    QVERIFY(!f.hub->toolbarItem(QStringLiteral("save_all"))->isEnabled());
    // The menu has to follow the buttons, or a shortcut could still start a save with no file.
    QVERIFY(!f.hub->menuCommand(QStringLiteral("saveCurrentFile"))->isEnabled());
    QCOMPARE(f.hub->lblStatusInfo()->text(), QString());
}

void TestApp::menuShortcuts_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("focus");   // "table" or "title" (the editor's title field)
    QTest::addColumn<QString>("effect");  // "row N", "tab N", "save one", "save all", "file info"

    // The test starts on row 1 of three, so next has to end on row 2 and previous on row 0. The
    // rows with the focus in the title field show that the line edit does not swallow the keys.
    const QKeySequence next(Qt::CTRL | Qt::Key_Down), previous(Qt::CTRL | Qt::Key_Up);
    QTest::newRow("next file from the table") << next << QStringLiteral("table") << QStringLiteral("row 2");
    QTest::newRow("next file while typing") << next << QStringLiteral("title") << QStringLiteral("row 2");
    QTest::newRow("previous file while typing") << previous << QStringLiteral("title") << QStringLiteral("row 0");
    QTest::newRow("next tab") << QKeySequence(Qt::CTRL | Qt::Key_PageDown) << QStringLiteral("table")
                              << QStringLiteral("tab 1");
    QTest::newRow("save") << QKeySequence(QKeySequence::Save) << QStringLiteral("title") << QStringLiteral("save one");
    QTest::newRow("save all") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) << QStringLiteral("table")
                              << QStringLiteral("save all");
    QTest::newRow("file info") << QKeySequence(Qt::CTRL | Qt::Key_I) << QStringLiteral("title")
                               << QStringLiteral("file info");
    QTest::newRow("preferences") << QKeySequence(Qt::CTRL | Qt::Key_Comma) << QStringLiteral("table")
                                 << QStringLiteral("preferences");
    QTest::newRow("filename to tag") << QKeySequence(Qt::CTRL | Qt::Key_T) << QStringLiteral("table")
                                     << QStringLiteral("filename to tag");
    QTest::newRow("rename while typing") << QKeySequence(Qt::Key_F2) << QStringLiteral("title")
                                         << QStringLiteral("rename");
    QTest::newRow("amazon search") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A) << QStringLiteral("table")
                                   << QStringLiteral("amazon");
    QTest::newRow("download") << QKeySequence(Qt::CTRL | Qt::Key_D) << QStringLiteral("title")
                              << QStringLiteral("download");
    // Both download commands are recognised by the same downloadFinished signal, so this row has
    // the same effect text as the one above.
    QTest::newRow("download all") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D) << QStringLiteral("table")
                                  << QStringLiteral("download");
}

void TestApp::menuShortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, focus);
    QFETCH(QString, effect);
    // Declared before the fixture and so destroyed after it, which covers alerts from start-up to
    // teardown.
    ScriptedAlerts alerts;
    // The title field that takes the focus in some rows exists only in the real editor.
    Fixture f(false);
    // Every service off: a download asks nothing of the network.
    for (const QString &key : Services::keys())
        Preferences::shared().setValue(key, QString());
    QVERIFY(f.loadCopies(3));
    f.lib()->selectRow(1);
    QMainWindow *wnd = f.hub->mainWindow();
    wnd->show();
    wnd->activateWindow();
    // Shortcuts are matched only in the active window, so being visible is not enough.
    QVERIFY(QTest::qWaitForWindowActive(wnd));
    // The two branches have different pointer types, so one is cast to the common base to give the
    // conditional a type.
    QWidget *target = focus == QLatin1String("title") ? static_cast<QWidget *>(f.hub->editViewCtl()->lblTitle)
                                                       : f.lib()->tableView();
    target->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(target->hasFocus(), 3000);
    QSignalSpy downloaded(f.hub->batchDownloadCtl(), &KQBatchDownloadCtl::downloadFinished);

    // The keys go to the focused widget, as they would from a keyboard, and must reach the menu
    // command from there.
    QTest::keySequence(target, keys);

    // The number stands after a four-character prefix, so "row 2" gives 2 and "tab 1" gives 1.
    if (effect.startsWith(QLatin1String("row ")))
        QCOMPARE(f.lib()->selectedRow(), effect.mid(4).toInt());
    else if (effect.startsWith(QLatin1String("tab ")))
        QCOMPARE(f.hub->selectedTabItemIndex(), effect.mid(4).toInt());
    else if (effect == QLatin1String("file info"))
        QVERIFY(f.hub->summaryWndCtl() && f.hub->summaryWndCtl()->isVisible());
    else if (effect == QLatin1String("preferences"))
        QVERIFY(f.delegate->preferWndCtl()->isVisible());
    else if (effect == QLatin1String("filename to tag"))
        QVERIFY(f.hub->filenameToTagWndCtl() && f.hub->filenameToTagWndCtl()->window()->isVisible());
    else if (effect == QLatin1String("rename"))
        QVERIFY(f.hub->renameWndCtl() && f.hub->renameWndCtl()->window()->isVisible());
    else if (effect == QLatin1String("amazon"))
        QVERIFY(f.hub->amazonSearchWndCtl() && f.hub->amazonSearchWndCtl()->window()->isVisible());
    else if (effect == QLatin1String("download"))
        QVERIFY(downloaded.wait(10000));
    else {
        // What remains is "save one" and "save all". Both reach the startSave seam, and only the
        // flag tells them apart.
        QCOMPARE(f.saves.size(), 1);
        QCOMPARE(f.saves.first().isSaveall, effect == QLatin1String("save all"));
    }
}

void TestApp::keyboardIsBackAfterAnImport_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("focus");     // where the focus is when the import starts
    QTest::addColumn<QString>("expected");  // where it is afterwards
    // The button has no use for the keyboard after the import, so the focus moves on to the table;
    // in the last row the title field keeps it because the user was typing there.
    QTest::newRow("open dialog from the import button")
        << QStringLiteral("dialog") << QStringLiteral("button") << QStringLiteral("table");
    QTest::newRow("files handed over by the desktop")
        << QStringLiteral("desktop") << QStringLiteral("table") << QStringLiteral("table");
    QTest::newRow("handed over while typing a title")
        << QStringLiteral("desktop") << QStringLiteral("title") << QStringLiteral("title");
}

void TestApp::keyboardIsBackAfterAnImport()
{
    QFETCH(QString, how);
    QFETCH(QString, focus);
    QFETCH(QString, expected);
    Fixture f(false);
    QVERIFY(f.loadCopies(1));
    QMainWindow *wnd = f.hub->mainWindow();
    wnd->show();
    wnd->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(wnd));
    // Turns the names used in the table into widgets, for the start and for the expected place of
    // the focus alike.
    auto widgetNamed = [&](const QString &name) -> QWidget * {
        if (name == QLatin1String("button"))
            return f.hub->segmentCtl()->button(KQSegmentBar::SegImport);
        if (name == QLatin1String("title"))
            return f.hub->editViewCtl()->lblTitle;
        return f.lib()->tableView();
    };
    // The title field needs a file to edit before it is of use for typing.
    if (focus == QLatin1String("title"))
        f.lib()->selectRow(0);
    widgetNamed(focus)->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(widgetNamed(focus)->hasFocus(), 3000);

    const QString folder = f.files.filePath(QStringLiteral("new"));
    QDir().mkpath(folder);
    QFile::copy(TestSupport::fixture(QStringLiteral("sample.ogg")), folder + QStringLiteral("/n.ogg"));
    ScriptedFilePanels panels;
    // The answer for the open dialog: the folder, not the file in it. The rows for the desktop
    // hand over the same folder directly and leave this answer unused.
    panels.answer({folder});
    QSignalSpy done(f.lib(), &KQLibraryViewController::importFinished);
    if (how == QLatin1String("dialog"))
        f.hub->importFilesDown();
    else
        f.delegate->applicationOpenFiles({folder});
    QVERIFY(done.wait(20000));
    // The copy loaded at first and the one file found in the folder.
    QCOMPARE(f.lib()->aryItems().size(), 2);
    // The window has the keyboard again, where it is of use.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(wnd), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), widgetNamed(expected), 3000);
}

void TestApp::tipLeavesThePanesAlone()
{
    Fixture f;
    const QStringList paths = f.copies(QStringLiteral("sample.mp3"), 2);
    QVERIFY(f.load(paths));
    QMainWindow *wnd = f.hub->mainWindow();
    wnd->resize(1100, 720);
    wnd->show();
    QVERIFY(QTest::qWaitForWindowExposed(wnd));
    // 1100 / 2.5 = 440, the widest the library may be. Waiting for it here gives the later checks
    // a settled value to compare with.
    QTRY_COMPARE_WITH_TIMEOUT(f.hub->dividerPosition(), 440, 3000);
    QVERIFY(f.load(paths));  // both again: the duplicate tip
    QLabel *tip = KQTipOverlayMgr::sharedInstance()->titleLabel();
    QVERIFY(tip && tip->isVisible());
    // The overlay manager is a single instance for the whole process, so the tip has to be
    // attached to the window of this hub and not to one from an earlier test.
    QCOMPARE(tip->window(), static_cast<QWidget *>(wnd));
    // Shown over the window, the tip is no pane of the split view.
    QCOMPARE(f.hub->splitView()->count(), 2);
    QCOMPARE(f.hub->dividerPosition(), 440);
    // Brought into the coordinates of the window, so that the tip's geometry can be compared with
    // it.
    const QRect central(f.hub->splitView()->mapTo(wnd, QPoint()), f.hub->splitView()->size());
    QVERIFY(central.contains(tip->geometry()));
    KQTipOverlayMgr::sharedInstance()->hidePrompt();
    QCOMPARE(f.hub->dividerPosition(), 440);
}

void TestApp::libraryGetsAShareOfAWiderWindow_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("least");  // the divider afterwards is at least here
    QTest::addColumn<int>("most");   // and at most here (width / 2.5)
    // From a window too narrow for the panels: the library was at its minimum.
    QTest::newRow("narrow to wide") << 800 << 1300 << 400 << 520;
    // At 1100 the divider is at 440 or less, so it has to take at least 80 of the 400 added
    // pixels; the upper bound is 1500 / 2.5 = 600.
    QTest::newRow("wide to wider") << 1100 << 1500 << 520 << 600;
    // Shrinking has to pull the divider back to 900 / 2.5 = 360 or less, but not below the minimum
    // of 300.
    QTest::newRow("narrower: within the limit") << 1100 << 900 << 300 << 360;
}

void TestApp::libraryGetsAShareOfAWiderWindow()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, least);
    QFETCH(int, most);
    Fixture f;
    QMainWindow *wnd = f.hub->mainWindow();
    wnd->resize(from, 700);
    wnd->show();
    QVERIFY(QTest::qWaitForWindowExposed(wnd));
    QTRY_VERIFY_WITH_TIMEOUT(f.hub->splitView()->width() <= from, 3000);
    wnd->resize(to, 700);
    // A tolerance of 20 pixels, because the split view need not be exactly as wide as the window.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(f.hub->splitView()->width() - to) < 20, 3000);
    const int divider = f.hub->dividerPosition();
    QVERIFY2(divider >= least && divider <= most, qPrintable(QString::number(divider)));
}

void TestApp::infoAndPreviewOpenBesideTheWindow_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("file information") << QStringLiteral("info");
    QTest::newRow("preview") << QStringLiteral("preview");
}

void TestApp::infoAndPreviewOpenBesideTheWindow()
{
    QFETCH(QString, which);
    // Keeps the preview from playing sound. The setting is static and stays in force for the tests
    // that follow.
    PreviewPanel::setPlaybackEnabled(false);
    Fixture f;
    QVERIFY(f.loadCopies(1));
    f.lib()->selectRow(0);
    QMainWindow *wnd = f.hub->mainWindow();
    // Positions are taken relative to the usable part of the screen, without panels or docks,
    // which is also the area the second window must stay in.
    const QRect screen = wnd->screen()->availableGeometry();
    // At the top of the screen, leaving room under it or beside it.
    wnd->setGeometry(screen.left() + 10, screen.top() + 30, wnd->minimumSizeHint().width(), 300);
    wnd->show();
    QVERIFY(QTest::qWaitForWindowExposed(wnd));
    QWidget *other = nullptr;
    if (which == QLatin1String("info")) {
        f.hub->showFileInfo();
        other = f.hub->summaryWndCtl()->window();
    } else {
        f.lib()->quicklookDown();
        other = PreviewPanel::existingPreviewPanel();
    }
    QVERIFY(other && other->isVisible());
    // The frame geometry includes title bar and borders, so the two windows may not overlap even
    // by their frames.
    const QRect placed = other->frameGeometry();
    const QRect main = wnd->frameGeometry();
    auto text = [](const QRect &r) { return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    QVERIFY2(screen.contains(placed), qPrintable(text(placed)));
    QVERIFY2(!placed.intersects(main), qPrintable(text(placed) + u" over "_s + text(main)));
    // Where it was is kept while it stays on the screen.
    other->close();
    // Moved by a few pixels while closed. If the second opening worked out the place afresh, this
    // offset would be lost.
    other->move(placed.topLeft() + QPoint(5, 5));
    if (which == QLatin1String("info"))
        f.hub->showFileInfo();
    else
        f.lib()->quicklookDown();
    QCOMPARE(other->frameGeometry().topLeft(), placed.topLeft() + QPoint(5, 5));
    other->close();
}

void TestApp::iconButtonsTellWhatTheyDo()
{
    Fixture f;
    QMainWindow *wnd = f.hub->mainWindow();
    wnd->show();
    QVERIFY(QTest::qWaitForWindowExposed(wnd));
    // Every button of the window that shows only an icon says what it does.
    for (QAbstractButton *b : wnd->findChildren<QAbstractButton *>()) {
        // Left out are hidden buttons, those without an icon, those with a text that explains
        // them, and buttons that sit directly in a tab bar.
        if (!b->isVisible() || b->icon().isNull() || !b->text().isEmpty() || qobject_cast<QTabBar *>(b->parentWidget()))
            continue;
        QVERIFY2(!b->toolTip().isEmpty(), qPrintable(b->objectName()));
    }
    // The tips show also while another window is in front (File Information, preview).
    QWidget front;
    // Placed to the right of the main window so that it takes the activation without covering the
    // button under test.
    front.setGeometry(wnd->geometry().right() + 20, wnd->geometry().top(), 200, 100);
    front.show();
    front.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&front));
    QToolButton *remove = f.hub->segmentCtl()->button(KQSegmentBar::SegRemove);
    const QPoint at = remove->rect().center();
    // Two moves, two pixels apart, so that the second is a real movement over the button and
    // starts the delay of the tip.
    QTest::mouseMove(remove, at - QPoint(2, 0));
    QTest::mouseMove(remove, at);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 3000);
    QCOMPARE(QToolTip::text(), remove->toolTip());
    // The tool tip is shared by the application and would otherwise still be showing when the next
    // test starts.
    QToolTip::hideText();
}

// The window is built at launch with its panes in order and nothing read yet
// (no keychain is asked before the user opens it); opened, its panes start
// from the defaults the hub registered.
void TestApp::preferencesWindowAtLaunch()
{
    // Has to exist before the hub, so that a read during start-up is counted too.
    FakeKeychain keychain;
    Fixture f;
    PreferencesWindow *w = f.delegate->preferWndCtl();
    QVERIFY(w);
    QStringList ids;
    for (PreferencesPane *pane : w->panes()) {
        ids << pane->identifier();
        // The panes exist as objects, but their widgets are built only when a pane is shown. That
        // is what lets the launch go by without reading the keychain.
        QVERIFY2(!pane->isViewLoaded(), qPrintable(pane->identifier()));
    }
    QCOMPARE(ids, (QStringList{QStringLiteral("LyricSetting"), QStringLiteral("MP3TagSetting"),
                               QStringLiteral("TrustedViewController"), QStringLiteral("ServicesSetting")}));
    // The pane in the window has to be the shared instance itself, so that changes made through
    // either are seen by both.
    QCOMPARE(static_cast<PreferencesPane *>(KQTrustedPathViewCtl::sharedInstance()), w->panes().at(2));
    QCOMPARE(keychain.readCount(), 0);

    f.delegate->preferenceDown();
    QVERIFY(w->isVisible());
    // The first pane is the one selected on opening, and by now its view has been built.
    auto *lyric = qobject_cast<KQLyricSettingViewCtl *>(w->selectedPane());
    QVERIFY(lyric);
    QCOMPARE(lyric->mtrixServer->checkedId(), 2);
    QVERIFY(!lyric->mtrixPopTip->button(1)->isEnabled());
    QVERIFY(lyric->chkTrim->isChecked());
    QVERIFY(w->selectPaneWithIdentifier(QStringLiteral("MP3TagSetting")));
    auto *mp3 = qobject_cast<KQMP3SettingViewCtl *>(w->selectedPane());
    QVERIFY(mp3->_btnStripAPE->isChecked());
    QVERIFY(mp3->_btnStipID3V1->isChecked());

    // The panes write the keys the save run reads.
    QCOMPARE(PrefsKeys::kStripAPEInMP3, QLatin1String(SaveKeys::kStripAPEInMP3));
    // The keys are defined in two headers, one for the panes and one for the save run. If they
    // drifted apart, the boxes would still work but the save would no longer see them.
    QCOMPARE(PrefsKeys::kStripID3V1InMP3, QLatin1String(SaveKeys::kStripID3V1InMP3));
    QCOMPARE(PrefsKeys::kSavePauseSeconds, QLatin1String(SaveKeys::kSavePauseSeconds));
    // The same holds for the keys shared with the application's own defaults: a pane using another
    // name would not start from the registered value.
    QCOMPARE(PrefsKeys::kServerType, AppKeys::kServerType);
    QCOMPARE(PrefsKeys::kArtWorkDownloadOptions, AppKeys::kArtWorkDownloadOptions);
    QVERIFY(w->close());
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after the
// class because TestApp is declared in this source file and not in a header.
QTEST_MAIN(TestApp)
#include "tst_app.moc"
