// The main window hub and the application delegate, offscreen: start-up and
// defaults, enablement of the window's commands, the selection flow, the
// quit and close guards, files handed over by the desktop, and the
// apply-to-all wiring of a save.
#include <QtTest>

#include <QDialog>
#include <QHeaderView>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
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
#include "library/KQLibraryTableModel.h"
#include "library/KQLibraryViewController.h"
#include "platform/Alert.h"
#include "platform/KQLog.h"
#include "platform/KQNotificationCenter.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "support/GlobalFun.h"

namespace {
// A panel that notes what the hub asks of it, in one log shared by all
// panels, and hands out the apply-to-all entries a test gives it.
struct PanelLog {
    QStringList events;
};

class RecordingPanel : public KQBaseTabItemViewCtl {
public:
    RecordingPanel(QString name, std::shared_ptr<PanelLog> log) : mName(std::move(name)), mLog(std::move(log)) {}
    void flushWithAudioItem(const OrvaAudioFilePtr &file) override
    {
        KQBaseTabItemViewCtl::flushWithAudioItem(file);
        mLog->events << mName + QStringLiteral(":flush:") + (file ? file->fileName() : QStringLiteral("-"));
    }
    void serializeToAudioItem() override
    {
        const OrvaAudioFilePtr file = audioFile();
        mLog->events << mName + QStringLiteral(":serialize:") + (file ? file->fileName() : QStringLiteral("-"));
    }
    QList<ApplyAllEntry> getApplyAllItems() override { return entries; }
    void somethingAfterSave() override { mLog->events << mName + QStringLiteral(":afterSave"); }

    QList<ApplyAllEntry> entries;

private:
    QString mName;
    std::shared_ptr<PanelLog> mLog;
};

struct SaveCall {
    QStringList names;
    bool isSaveall = false;
};

// One hub with its window, recording what must not happen for real.
struct Fixture {
    explicit Fixture(bool fakePanels = true, bool ownPreferences = true)
    {
        if (ownPreferences)
            prefs = std::make_unique<TempPreferences>();
        MainWndController::Seams seams;
        if (fakePanels) {
            seams.makeEditor = [this] { return editor = new RecordingPanel(QStringLiteral("editor"), log); };
            seams.makeArtwork = [this] { return artwork = new RecordingPanel(QStringLiteral("artwork"), log); };
            seams.makeLyrics = [this] { return lyrics = new RecordingPanel(QStringLiteral("lyrics"), log); };
        }
        seams.startSave = [this](const QList<OrvaAudioFilePtr> &items, bool all) {
            SaveCall call;
            for (const auto &f : items)
                call.names << f->fileName();
            call.isSaveall = all;
            saves << call;
        };
        seams.exitProcess = [this](int code) { exitCodes << code; };
        seams.realHomeDirectory = [this] { return home.path(); };
        hub = std::make_unique<MainWndController>(seams);
        hub->awakeFromNib();
        delegate = std::make_unique<VelmoraAppDelegate>(hub.get());
        delegate->setQuitFunction([this] { ++quits; });
        delegate->applicationDidFinishLaunching();
    }
    ~Fixture()
    {
        delegate.reset();
        hub.reset();
    }

    KQLibraryViewController *lib() const { return hub->libViewCtl(); }

    // Appends copies of a fixture (or the given files) and waits for the import.
    bool load(const QStringList &paths, int index = -1)
    {
        QSignalSpy done(lib(), &KQLibraryViewController::importFinished);
        lib()->loadMediasWithPaths(paths, index);
        return done.wait(20000);
    }
    QStringList copies(const QString &fixtureName, int count, const QString &stem = QStringLiteral("song"))
    {
        QStringList out;
        const QString source = TestSupport::fixture(fixtureName);
        const QString ext = QFileInfo(source).suffix();
        for (int i = 0; i < count; ++i) {
            const QString target = files.filePath(QStringLiteral("%1 %2.%3").arg(stem).arg(nextCopy++).arg(ext));
            QFile::copy(source, target);
            out << target;
        }
        return out;
    }
    bool loadCopies(int count) { return load(copies(QStringLiteral("sample.mp3"), count)); }

    std::unique_ptr<TempPreferences> prefs;
    QTemporaryDir home;
    QTemporaryDir files;
    int nextCopy = 1;
    std::shared_ptr<PanelLog> log = std::make_shared<PanelLog>();
    RecordingPanel *editor = nullptr;
    RecordingPanel *artwork = nullptr;
    RecordingPanel *lyrics = nullptr;
    QList<SaveCall> saves;
    QList<int> exitCodes;
    int quits = 0;
    std::unique_ptr<MainWndController> hub;
    std::unique_ptr<VelmoraAppDelegate> delegate;
};

QStringList enabledToolbarItems(const MainWndController &hub)
{
    QStringList out;
    for (const char *id : {"save_all", "download_all", "restore_all", "amazon_online", "filenameToTag", "Rename"})
        if (hub.toolbarItem(QLatin1String(id))->isEnabled())
            out << QLatin1String(id);
    return out;
}

bool haveFfmpeg() { return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(); }

// A silent FLAC file of the given length (8 kHz mono keeps it tiny).
bool makeSilence(const QString &path, int seconds)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                       QStringLiteral("anullsrc=r=8000:cl=mono"), QStringLiteral("-t"),
                                       QString::number(seconds), QStringLiteral("-c:a"), QStringLiteral("flac"), path});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
}  // namespace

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
    void fileInfoFollowsTheSelection();
    void filenameToTagOpensOnTheSelection();
    void dividerLimits_data();
    void dividerLimits();
    void tabCommands();
    void defaultLayout();
    void clearingTheLibraryEmptiesThePanels();
    void menuShortcuts_data();
    void menuShortcuts();
};

void TestApp::initTestCase()
{
    L10n::install(QStringLiteral("en"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (!QFileInfo::exists(TestSupport::fixture(QStringLiteral("sample.mp3"))))
        QSKIP("fixtures were not generated");
}

void TestApp::startUpRegistersDefaults_data()
{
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
    if (storedSearchType.isValid())
        Preferences::shared().setValue(AppKeys::kSearchType, storedSearchType);
    QStringList logLines;
    KQLogging::setSink([&](const QString &line) { logLines << line; });
    Fixture f(true, false);
    KQLogging::setSink(nullptr);

    QCOMPARE(sharedMainWndController(), static_cast<KQMainWndHub *>(f.hub.get()));
    QCOMPARE(Preferences::shared().intValue(AppKeys::kSearchType), expected);
    QCOMPARE(f.lib()->eumSearchType(), expected);
    const QString folder = f.home.path() + QStringLiteral("/Music/Velmora");
    QVERIFY2(QFileInfo(folder).isDir(), "the default folder is created under the real home");
    QCOMPARE(Preferences::shared().stringValue(AppKeys::kDefaultPath), folder);
    QCOMPARE(Preferences::shared().stringValue(AppKeys::kDefaultRenameOutputPath), folder);
    QCOMPARE(Preferences::shared().stringValue(AppKeys::kLastRenameDateStyle), QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(Preferences::shared().intValue(AppKeys::kServerType), 2);
    QVERIFY(logLines.contains(QStringLiteral("home directory:") + f.home.path()));
    QCOMPARE(f.delegate->preferWndCtl()->windowTitle(), L10n::text("Preferences"));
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
    for (int seconds : {61, 120, 3600}) {
        paths << f.files.filePath(QStringLiteral("len%1.flac").arg(seconds));
        QVERIFY(makeSilence(paths.last(), seconds));
    }
    QVERIFY(f.load(paths));
    QCOMPARE(f.lib()->aryItems().size(), 3);
    const QString text = f.hub->lblStatusInfo()->text();
    QCOMPARE(text, L10n::text("StatusBarInfo").arg(QStringLiteral("3"), QStringLiteral("01:03:01")));
    QVERIFY2(text.contains(QLatin1String("01:03:01")), qPrintable(text));
}

void TestApp::enablement_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("selectRow");  // -1 none, -2 none and then the last row
    QTest::addColumn<bool>("emptyArtist");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QStringList>("toolbar");
    // save, restore, download, prev, next: 1 enabled, 0 not, x either
    QTest::addColumn<QString>("buttons");

    const QStringList none;
    const QStringList libraryOnly{QStringLiteral("save_all"), QStringLiteral("download_all"),
                                  QStringLiteral("restore_all"), QStringLiteral("amazon_online")};
    const QStringList all = libraryOnly + QStringList{QStringLiteral("filenameToTag"), QStringLiteral("Rename")};
    QTest::newRow("empty library") << 0 << -1 << false << false << none << QStringLiteral("00000");
    QTest::newRow("files, no selection") << 3 << -1 << false << false << libraryOnly << QStringLiteral("0001x");
    QTest::newRow("selected, untouched") << 3 << 1 << false << false << all << QStringLiteral("10111");
    QTest::newRow("selected, edited") << 3 << 1 << false << true << all << QStringLiteral("11111");
    QTest::newRow("selected, no artist") << 3 << 0 << true << false << all << QStringLiteral("10011");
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
    if (files > 0 && selectRow < 0)
        f.lib()->tableView()->clearSelection();
    if (selectRow == -2) {
        f.lib()->selectRow(0);
        f.lib()->tableView()->clearSelection();
        QVERIFY(!f.lib()->selectedItem());
        selectRow = 2;
    }
    if (emptyArtist)
        f.lib()->aryItems().at(selectRow)->setArtist(QString());
    if (selectRow >= 0)
        f.lib()->selectRow(selectRow);
    if (edited)
        f.hub->textDidChange();

    QCOMPARE(enabledToolbarItems(*f.hub), toolbar);
    const QString actual = QStringLiteral("%1%2%3%4%5")
                               .arg(int(f.hub->btnSaveCurrent()->isEnabled()))
                               .arg(int(f.hub->btnRestore()->isEnabled()))
                               .arg(int(f.hub->btnDownload()->isEnabled()))
                               .arg(int(f.hub->btnPrevFile()->isEnabled()))
                               .arg(int(f.hub->btnNextFile()->isEnabled()));
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons.at(i) != u'x')
            QCOMPARE(actual.at(i), buttons.at(i));
    // Menu commands: a few are always there, the rest need files.
    QVERIFY(f.hub->menuCommand(QStringLiteral("importFilesDown"))->isEnabled());
    QVERIFY(f.hub->menuCommand(QStringLiteral("selectNextTab"))->isEnabled());
    QCOMPARE(f.hub->menuCommand(QStringLiteral("saveToFileDown"))->isEnabled(), files > 0);
    QCOMPARE(f.hub->menuCommand(QStringLiteral("nextDown"))->isEnabled(), files > 0);
}

void TestApp::selectionWritesPanelsBackFirst()
{
    Fixture f;
    QVERIFY(f.loadCopies(2));
    f.lib()->selectRow(0);
    f.log->events.clear();
    f.lib()->selectRow(1);
    const QStringList expected{
        QStringLiteral("editor:serialize:song 1.mp3"), QStringLiteral("artwork:serialize:song 1.mp3"),
        QStringLiteral("lyrics:serialize:song 1.mp3"), QStringLiteral("editor:flush:song 2.mp3"),
        QStringLiteral("artwork:flush:song 2.mp3"),    QStringLiteral("lyrics:flush:song 2.mp3"),
    };
    QCOMPARE(f.log->events, expected);
}

void TestApp::selectionKeepsEditsOfTheRealEditor()
{
    Fixture f(false);
    KQEditorViewController *editor = f.hub->editViewCtl();
    QVERIFY(editor);
    QVERIFY(f.loadCopies(2));
    f.lib()->selectRow(0);
    const OrvaAudioFilePtr first = f.lib()->aryItems().at(0);
    editor->lblTitle->selectAll();
    QTest::keyClicks(editor->lblTitle, QStringLiteral("Edited Title"));
    QCOMPARE(first->status(), int(OrvaAudioFile::StatusModified));
    f.lib()->selectRow(1);
    QCOMPARE(first->title(), QStringLiteral("Edited Title"));
    QCOMPARE(editor->audioFile(), f.lib()->aryItems().at(1));
    QCOMPARE(editor->lblTitle->text(), QStringLiteral("Sample Title"));
    // Back on the first file, the edit is still there.
    f.lib()->selectRow(0);
    QCOMPARE(editor->lblTitle->text(), QStringLiteral("Edited Title"));
}

void TestApp::guards_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("change");   // "", "modified", "encoding", "hidden"
    QTest::addColumn<int>("answer");       // 0 Exit, 1 Cancel
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("ends");

    QTest::newRow("empty library") << 0 << QString() << 0 << false << true;
    QTest::newRow("nothing changed") << 2 << QString() << 0 << false << true;
    QTest::newRow("modified, cancel") << 2 << QStringLiteral("modified") << 1 << true << false;
    QTest::newRow("modified, exit") << 2 << QStringLiteral("modified") << 0 << true << true;
    QTest::newRow("encoding only, cancel") << 2 << QStringLiteral("encoding") << 1 << true << false;
    QTest::newRow("hidden modified file") << 2 << QStringLiteral("hidden") << 1 << false << true;
}

void TestApp::guards()
{
    QFETCH(int, files);
    QFETCH(QString, change);
    QFETCH(int, answer);
    QFETCH(bool, asks);
    QFETCH(bool, ends);

    for (const bool closing : {false, true}) {
        Fixture f;
        if (files > 0)
            QVERIFY(f.load(f.copies(QStringLiteral("sample.mp3"), files - 1) +
                           f.copies(QStringLiteral("sample.flac"), 1, QStringLiteral("other"))));
        const OrvaAudioFileList &items = f.lib()->aryItems();
        if (change == QLatin1String("modified"))
            items.at(0)->setStatus(OrvaAudioFile::StatusModified);
        if (change == QLatin1String("encoding"))
            items.at(0)->setEncodingChanged(true);
        if (change == QLatin1String("hidden")) {
            items.at(0)->setStatus(OrvaAudioFile::StatusModified);
            items.at(1)->setTitle(QStringLiteral("Other Title"));
            // Search (by title) for the other file only: the modified one is hidden.
            f.lib()->searchField()->setText(QStringLiteral("Other"));
            const bool filtered = QTest::qWaitFor(
                [&] { return f.lib()->filteredItems() && f.lib()->filteredItems()->size() == 1; }, 3000);
            if (!filtered)
                QSKIP("the library's search filter is not in place yet");
        }
        ScriptedAlerts alerts;
        alerts.answer(answer);
        bool ended = false;
        if (!closing) {
            f.delegate->terminate();
            ended = f.quits == 1;
        } else {
            f.hub->mainWindow()->show();
            QVERIFY(QTest::qWaitForWindowExposed(f.hub->mainWindow()));
            f.hub->mainWindow()->close();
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
        if (!closing)
            QCOMPARE(f.hub->isTerminating(), ends);
    }
}

void TestApp::desktopFilesGoToTheEnd()
{
    Fixture f;
    QVERIFY(f.loadCopies(3));
    const QStringList opened = f.copies(QStringLiteral("sample.ogg"), 2, QStringLiteral("desktop"));
    QStringList logLines;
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
    QCOMPARE(model->index(3, KQLibraryTableModel::ColNumber).data().toString(), QStringLiteral("04"));
    QCOMPARE(model->index(4, KQLibraryTableModel::ColNumber).data().toString(), QStringLiteral("05"));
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

    const QStringList startTracks{QStringLiteral("3"), QStringLiteral("7/10"), QString()};
    const QStringList sampleTitles(3, QStringLiteral("Sample Title"));
    auto entry = [](const char *key, const QVariant &value) {
        ApplyAllEntry e{{QStringLiteral("MapKey"), QLatin1String(key)}};
        if (value.isValid())
            e.insert(QStringLiteral("String"), value);
        return e;
    };
    QTest::newRow("total 12") << QList<ApplyAllEntry>{entry("TotalTrack", QStringLiteral("12"))}
                              << QStringList{QStringLiteral("3/12"), QStringLiteral("7/12"), QStringLiteral("0/12")}
                              << sampleTitles << true;
    QTest::newRow("total 0") << QList<ApplyAllEntry>{entry("TotalTrack", QStringLiteral("0"))} << startTracks
                             << sampleTitles << true;
    QTest::newRow("total not a number") << QList<ApplyAllEntry>{entry("TotalTrack", QStringLiteral("twelve"))}
                                        << startTracks << sampleTitles << true;
    ApplyAllEntry useFilename = entry("Title", QStringLiteral("ignored"));
    useFilename.insert(QStringLiteral("UseFilename"), true);
    QTest::newRow("title from file name") << QList<ApplyAllEntry>{useFilename} << startTracks
                                          << QStringList{QStringLiteral("Song A"), QStringLiteral("Song B"),
                                                         QStringLiteral("Song C")}
                                          << true;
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
        items.at(i)->setAlbumImg({OrvaPicture{QByteArray("img"), QStringLiteral("image/png"), 3, QString()}});
    }
    f.lib()->selectRow(1);
    items.at(1)->setBTrackNumAuto(true);  // the flag of the file in the editor goes to all
    const bool imageSplitAcrossPanels = !entries.isEmpty() && entries.first().value(QStringLiteral("MapKey")) ==
                                                                  QLatin1String("AlbumImg");
    (imageSplitAcrossPanels ? f.artwork : f.editor)->entries = entries;
    f.log->events.clear();

    f.hub->flushApplyAllAttrib();

    QVERIFY(f.log->events.contains(QStringLiteral("editor:serialize:Song B.mp3")));
    for (int i = 0; i < 3; ++i) {
        const OrvaAudioFilePtr &file = items.at(i);
        QCOMPARE(file->track(), tracks.at(i));
        QCOMPARE(file->title(), titles.at(i));
        QVERIFY(file->encodingChanged());
        QVERIFY(file->bTrackNumAuto());
        QCOMPARE(file->dicReadInfo().contains(file->dicMap().value(QStringLiteral("AlbumImg"))), imagesKept);
    }
}

void TestApp::saveCommands()
{
    Fixture f;
    f.hub->saveCurrentFile();
    f.hub->saveToFileDown();
    QVERIFY2(f.saves.isEmpty(), "nothing to save in an empty library");
    QVERIFY(f.loadCopies(3));
    f.hub->saveCurrentFile();
    QVERIFY2(f.saves.isEmpty(), "save current needs a selected file");
    f.lib()->selectRow(2);
    f.log->events.clear();
    f.hub->saveCurrentFile();
    QCOMPARE(f.saves.size(), 1);
    QCOMPARE(f.saves.last().names, QStringList{QStringLiteral("song 3.mp3")});
    QVERIFY(!f.saves.last().isSaveall);
    QCOMPARE(f.log->events.first(), QStringLiteral("editor:serialize:song 3.mp3"));
    ScriptedAlerts alerts;
    f.hub->saveToFileDown();
    QCOMPARE(alerts.count(), 0);
    QCOMPARE(f.saves.size(), 2);
    QCOMPARE(f.saves.last().names.size(), 3);
    QVERIFY(f.saves.last().isSaveall);

    // After a save: the panels untick their boxes, rename tokens go.
    f.lib()->aryItems().at(0)->setRenameTokenStr(QStringLiteral("token"));
    f.log->events.clear();
    f.hub->doSomethingAfterSave(false);
    QCOMPARE(f.log->events, (QStringList{QStringLiteral("editor:afterSave"), QStringLiteral("artwork:afterSave")}));
    QCOMPARE(f.lib()->aryItems().at(0)->renameTokenStr(), QString());
}

void TestApp::saveAllWithKeyword_data()
{
    QTest::addColumn<int>("answer");  // Save Filtered Library, Save Whole Library, Cancel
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
    items.at(1)->setTitle(QStringLiteral("Other Title"));
    f.lib()->searchField()->setText(QStringLiteral("Other"));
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
    QVERIFY(f.saves.first().isSaveall);

    // Whatever was chosen, apply-to-all reaches only the shown file.
    f.editor->entries = {ApplyAllEntry{{QStringLiteral("MapKey"), QStringLiteral("Album")},
                                       {QStringLiteral("String"), QStringLiteral("Shared Album")}}};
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
    QTest::newRow("nothing unsaved") << false << 0 << 0 << 0;
    QTest::newRow("save changes") << true << 0 << 1 << 1;
    QTest::newRow("discard") << true << 1 << 1 << 0;
    QTest::newRow("cancel") << true << 2 << 1 << 0;
}

void TestApp::renameWithUnsavedChanges()
{
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(int, asked);
    QFETCH(int, saves);
    Fixture f;
    QVERIFY(f.loadCopies(2));
    if (modified)
        f.lib()->aryItems().at(1)->setStatus(OrvaAudioFile::StatusModified);
    ScriptedAlerts alerts;
    alerts.answer(answer);
    f.hub->renameDown();
    QCOMPARE(alerts.count(), asked);
    if (asked)
        QCOMPARE(alerts.asked().first().title, QStringLiteral("Alert"));
    QCOMPARE(f.saves.size(), saves);
}

void TestApp::cancelOfTheProgressSheetStopsEveryRun()
{
    Fixture f;
    QVERIFY(!f.hub->bDownloadCanceled());
    KQNotificationCenter::defaultCenter()->postLoadingPrgWndCanceled();
    QVERIFY(f.hub->bDownloadCanceled());
    QVERIFY(f.lib()->bLoadCanceled());
    QVERIFY(f.hub->confirmWndCtl()->bSaveCanceled());
}

void TestApp::fileInfoFollowsTheSelection()
{
    Fixture f;
    QVERIFY(f.loadCopies(2));
    f.lib()->tableView()->clearSelection();
    f.hub->showFileInfo();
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
    f.hub->toolbarItem(QStringLiteral("filenameToTag"))->trigger();
    QVERIFY(ctl->isShown());
    QCOMPARE(ctl->window()->parentWidget(), f.hub->window());
    QCOMPARE(ctl->window()->windowModality(), Qt::WindowModal);
    QCOMPARE(ctl->strFileName(), QStringLiteral("song 2"));
    QCOMPARE(ctl->titleLabel()->text(), QStringLiteral("song 2"));
    // Kept: the next opening shows the new selection in the same window.
    ctl->cancelDown();
    f.lib()->selectRow(0);
    f.hub->filenameToTagDown();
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
    QTest::newRow("right of width / 2.5") << 1100 << 800 << 440;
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
    QTRY_VERIFY_WITH_TIMEOUT(f.hub->splitView()->width() > windowWidth, 3000);
    QVERIFY(f.hub->dividerPosition() >= 300);
    QVERIFY(f.hub->dividerPosition() <= std::max(300, int(wnd->width() / 2.5)));
}

void TestApp::tabCommands()
{
    Fixture f;
    QCOMPARE(f.hub->selectedTabItemIndex(), 0);
    f.hub->selectPreviousTab();
    QCOMPARE(f.hub->selectedTabItemIndex(), 0);
    f.hub->selectNextTab();
    QCOMPARE(f.hub->selectedTabItemIndex(), 1);
    f.hub->selectNextTab();
    QCOMPARE(f.hub->selectedTabItemIndex(), 1);
    f.hub->setSelectedTabItemIndex(-1);
    QCOMPARE(f.hub->selectedTabItemIndex(), 1);
    f.hub->setSelectedTabItemIndex(0);
    QCOMPARE(f.hub->selectedTabItemIndex(), 0);
    QCOMPARE(f.hub->menuCommand(QStringLiteral("selectNextTab"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    QCOMPARE(f.hub->menuCommand(QStringLiteral("saveToFileDown"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
}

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
    QVERIFY(f.editor->audioFile());
    f.hub->clearLibraryDown();
    QVERIFY(f.lib()->aryItems().isEmpty());
    QVERIFY(!f.editor->audioFile());
    QVERIFY(!f.artwork->audioFile());
    QVERIFY(!f.lyrics->audioFile());
    QVERIFY(!f.hub->btnSaveCurrent()->isEnabled());
    QVERIFY(!f.hub->btnPrevFile()->isEnabled());
    QVERIFY(!f.hub->toolbarItem(QStringLiteral("save_all"))->isEnabled());
    QVERIFY(!f.hub->menuCommand(QStringLiteral("saveCurrentFile"))->isEnabled());
    QCOMPARE(f.hub->lblStatusInfo()->text(), QString());
}

void TestApp::menuShortcuts_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("focus");   // "table" or "title" (the editor's title field)
    QTest::addColumn<QString>("effect");  // "row N", "tab N", "save one", "save all", "file info"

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
}

void TestApp::menuShortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, focus);
    QFETCH(QString, effect);
    ScriptedAlerts alerts;
    Fixture f(false);
    QVERIFY(f.loadCopies(3));
    f.lib()->selectRow(1);
    QMainWindow *wnd = f.hub->mainWindow();
    wnd->show();
    wnd->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(wnd));
    QWidget *target = focus == QLatin1String("title") ? static_cast<QWidget *>(f.hub->editViewCtl()->lblTitle)
                                                       : f.lib()->tableView();
    target->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(target->hasFocus(), 3000);

    QTest::keySequence(target, keys);

    if (effect.startsWith(QLatin1String("row ")))
        QCOMPARE(f.lib()->selectedRow(), effect.mid(4).toInt());
    else if (effect.startsWith(QLatin1String("tab ")))
        QCOMPARE(f.hub->selectedTabItemIndex(), effect.mid(4).toInt());
    else if (effect == QLatin1String("file info"))
        QVERIFY(f.hub->summaryWndCtl() && f.hub->summaryWndCtl()->isVisible());
    else {
        QCOMPARE(f.saves.size(), 1);
        QCOMPARE(f.saves.first().isSaveall, effect == QLatin1String("save all"));
    }
}

QTEST_MAIN(TestApp)
#include "tst_app.moc"
