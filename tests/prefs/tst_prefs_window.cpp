// The preferences window and its panes, offscreen: what each pane shows from
// the store and writes back at commit, when the window commits, what it
// remembers across runs, the trusted folders pane, and the services pane's
// addresses, keys (a fake keychain; never the settings file or the log) and
// pauses; every pane laid out at the window's default size in both languages.
#include <QAbstractItemModelTester>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <thread>

#include "TestSupport.h"
#include "app/AppKeys.h"
#include "platform/Alert.h"
#include "platform/Bookmarks.h"
#include "platform/FilePanel.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/PreferencesWindow.h"
#include "platform/Secrets.h"
#include "platform/Services.h"
#include "prefs/KQLyricSettingViewCtl.h"
#include "prefs/KQMP3SettingViewCtl.h"
#include "prefs/KQServicesSettingViewCtl.h"
#include "prefs/KQTrustedPathViewCtl.h"
#include "prefs/PrefsImages.h"
#include "prefs/PrefsKeys.h"
#include "prefs/PrefsPanes.h"

using namespace Qt::StringLiterals;

namespace {
// A pane that records its commits and may refuse them.
class RecordingPane : public PreferencesPane {
public:
    // The log pointer is kept, not copied, so panes given the same list write one sequence and a
    // test can check the order of events between panes. The list must outlive each pane that holds
    // it.
    RecordingPane(QString id, QStringList *log) : mId(std::move(id)), mLog(log) { }
    QString identifier() const override { return mId; }
    QIcon toolbarImage() const override { return {}; }
    QString toolbarLabel() const override { return mId; }
    // The entry is written before the answer is given, so a refused commit shows in the log just
    // as an accepted one does.
    bool commitEditing() override
    {
        *mLog << u"commit:"_s + mId;
        return !refuse;
    }
    bool refuse = false;

protected:
    // Logged from the view's load hook rather than the constructor, so a missing "load:" entry
    // shows that the window has not yet built this pane's view.
    void viewDidLoad() override { *mLog << u"load:"_s + mId; }

private:
    QString mId;
    QStringList *mLog;
};

// The store as a fresh reader of the file sees it: what reached the disk.
QVariant onDisk(const TempPreferences &prefs, const QString &key)
{
    QSettings file(prefs.path(), QSettings::IniFormat);
    return file.value(key);
}

// One pixel with an alpha above zero is enough, so a faint drawing passes too. A null icon gives
// an empty image with no rows to scan, and the answer is false.
bool hasOpaquePixels(const QIcon &icon)
{
    const QImage image = icon.pixmap(32, 32).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// 1 when the no-match group is enabled, 0 when disabled, -1 when its cells disagree.
int popTipEnabled(const KQLyricSettingViewCtl *pane)
{
    // Counts the enabled buttons and compares the count with the group's size: of three buttons, 3
    // enabled gives 1, none gives 0, and 2 gives -1. Callers expect 0 or 1, so a half-enabled
    // group fails whichever state they ask for. An empty group counts as disabled.
    int enabled = 0;
    const QList<QAbstractButton *> buttons = pane->mtrixPopTip->buttons();
    for (QAbstractButton *b : buttons)
        enabled += b->isEnabled() ? 1 : 0;
    return enabled == 0 ? 0 : (enabled == buttons.size() ? 1 : -1);
}

// One window over a store of its own, with the application's registered defaults.
struct Rig {
    // The members are built before this body runs, so the temporary store is already in place when
    // the defaults go in. The short save pause is registered after the application's own defaults,
    // and pausesAreStoredWhenChanged relies on seeing 0.1 in its spin box.
    Rig()
    {
        Preferences::shared().registerDefaults(AppKeys::registeredDefaults(home.path()));
        Preferences::shared().registerDefaults({{u"savePauseSeconds"_s, 0.1}});
    }
    // The window goes first because it still shows the store as one of its panes. The members are
    // destroyed after this body, so the temporary preferences and folder are still there while
    // both objects are torn down.
    ~Rig()
    {
        delete window;
        delete store;
    }
    // A window as the application builds it; the trusted-folder store
    // outlives it (the next window of this rig shows the same store).
    PreferencesWindow *open()
    {
        // The old window is deleted without being closed, so its shown pane is not asked to
        // commit; tests call open() a second time to play a quit and restart. Pointers to the old
        // window and its panes dangle afterwards, except for the shared trusted-folder pane.
        delete window;
        window = PrefsPanes::createWindow(nullptr);
        return window;
    }
    // Finds the first pane of the wanted class in the current window, or null if there is none. It
    // works whether or not the pane's view has loaded, but open() must have been called, since the
    // window pointer is used unchecked.
    template <class T> T *pane() const
    {
        for (PreferencesPane *p : window->panes())
            if (auto *t = qobject_cast<T *>(p))
                return t;
        return nullptr;
    }
    // Declared first, so it is constructed before the trusted-folder store below and destroyed
    // after it.
    TempPreferences prefs;
    QTemporaryDir home;
    KQTrustedPathViewCtl *store = new KQTrustedPathViewCtl;  // the shared one, fresh for each rig
    PreferencesWindow *window = nullptr;
};
}  // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data supplies the
// rows for the test of the same name. initTestCase runs once before them all. The helpers at the
// end sit under plain private so that they are not run as tests. Each test builds its own store,
// directly or through a Rig, so no stored value carries over from one to the next.
class TestPrefsWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // English is the base language of the run. Tests that install another language put this
        // one back at their end, because later tests compare with translated texts.
        L10n::install(u"en"_s);
        // Many tests close the only window there is, and by default Qt would then ask the
        // application to quit in the middle of the run.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // --- the window -------------------------------------------------------------

    void toolbarHasOneItemPerPane_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Chinese") << u"zh_CN"_s;
    }
    void toolbarHasOneItemPerPane()
    {
        QFETCH(QString, language);
        L10n::install(language);
        Rig rig;
        PreferencesWindow *w = rig.open();
        QCOMPARE(w->windowTitle(), L10n::text("Preferences"));
        // These identifiers are also what selectPaneWithIdentifier takes, and the pane shown last
        // is found again under them after a restart. Their order here is the order of the toolbar.
        const QStringList ids{u"LyricSetting"_s, u"MP3TagSetting"_s, u"TrustedViewController"_s, u"ServicesSetting"_s};
        const QStringList labels{u"Download"_s, L10n::text("MP3 Tags"), L10n::text("Trusted Paths"),
                                 L10n::text("prefs_services")};
        // Checked before the loop, which would otherwise index past the end of a toolbar that is
        // too short.
        QCOMPARE(w->toolbar()->actions().size(), ids.size());
        for (int i = 0; i < ids.size(); ++i) {
            QAction *item = w->toolbar()->actions().at(i);
            QCOMPARE(item->objectName(), ids.at(i));
            QCOMPARE(item->text(), labels.at(i));
            // Comparing with L10n::text alone would also pass if the translation were missing and
            // the English text came back. In the Chinese row the label must therefore differ from
            // the English one; the English row passes this line without a test.
            QVERIFY2(item->text() != u"MP3 Tags"_s || language == u"en"_s, "the label is localised");
            QVERIFY2(hasOpaquePixels(item->icon()), qPrintable(ids.at(i)));
        }
        // The window must show the very object the rig created, not a second store, or folders
        // added by other threads would not reach the table.
        QCOMPARE(rig.pane<KQTrustedPathViewCtl>(), KQTrustedPathViewCtl::sharedInstance());
        L10n::install(u"en"_s);
    }

    // Without an icon theme the drawings serve; each name has one.
    void toolbarImagesAreDrawn()
    {
        for (const char *name : {"Download", "metadataEdit", "prefs_paths", "Services"}) {
            QVERIFY2(hasOpaquePixels(PrefsImages::drawnImage(QLatin1String(name))), name);
            QVERIFY(!PrefsImages::themeName(QLatin1String(name)).isEmpty());
        }
        QVERIFY(PrefsImages::drawnImage(u"unknown"_s).isNull());
    }

    // Follows the shared log through two rounds: one in which every pane agrees to commit, and one
    // in which the shown pane refuses.
    void commitsTheShownPaneBeforeSwitchingAndClosing()
    {
        TempPreferences prefs;
        QStringList log;
        auto *a = new RecordingPane(u"a"_s, &log);
        auto *b = new RecordingPane(u"b"_s, &log);
        auto *c = new RecordingPane(u"c"_s, &log);
        PreferencesWindow w({a, b, c}, u"Prefs"_s);
        QVERIFY2(log.isEmpty(), "nothing loads before the window shows");
        w.showWindow();
        // Showing the window loads the selected pane and no other.
        QCOMPARE(log, QStringList{u"load:a"_s});
        w.toolbarItem(u"b"_s)->trigger();
        QCOMPARE(w.selectedPane(), b);
        QVERIFY(w.selectPaneWithIdentifier(u"b"_s));  // the shown pane again: no commit
        QVERIFY(!w.selectPaneWithIdentifier(u"nope"_s));
        QVERIFY(w.close());
        // The old pane commits before the new one loads. Selecting the shown pane again and asking
        // for an unknown identifier add no entries, so the last commit comes from closing.
        QCOMPARE(log, (QStringList{u"load:a"_s, u"commit:a"_s, u"load:b"_s, u"commit:b"_s}));
        // Pane c was not selected at any point, so its view was not built; a view loads when its
        // pane is first shown.
        QVERIFY(!c->isViewLoaded());

        // A pane that refuses stays shown, and the window stays open.
        log.clear();
        w.showWindow();
        // From here pane b turns down both ways of leaving it: switching to another pane and
        // closing the window.
        b->refuse = true;
        w.toolbarItem(u"a"_s)->trigger();
        QCOMPARE(w.selectedPane(), b);
        // Triggering a checkable action moves the check mark to it before any handler runs, so
        // after a refusal the window has to set the mark back on the pane still shown.
        QVERIFY(w.toolbarItem(u"b"_s)->isChecked());
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        b->refuse = false;
        QVERIFY(w.close());
        // The three commits are the refused switch, the refused close and the accepted close. No
        // "load:b" appears on the second showing, because the view is kept once it has been
        // loaded.
        QCOMPARE(log, (QStringList{u"commit:b"_s, u"commit:b"_s, u"commit:b"_s}));
    }

    void keyboardPicksPanesAndCloses()
    {
        TempPreferences prefs;
        QStringList log;
        PreferencesWindow w({new RecordingPane(u"a"_s, &log), new RecordingPane(u"b"_s, &log)}, u"Prefs"_s);
        w.showWindow();
        // Shortcuts are delivered to the active window, so keys sent before activation could be
        // lost.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Ctrl with a digit picks the pane at that place in the toolbar, counted from 1, so 2
        // selects pane b.
        QTest::keyClick(&w, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(w.selectedPane()->identifier(), u"b"_s);
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        // The keyboard takes the same path as the mouse: Ctrl+2 commits a before b loads, and
        // Escape commits b before the window goes.
        QCOMPARE(log, (QStringList{u"load:a"_s, u"commit:a"_s, u"load:b"_s, u"commit:b"_s}));
    }

    // The pane last shown and the window's frame survive a restart; hiding
    // (as a quit does) commits nothing.
    void remembersItsPaneAndFrameAcrossRuns()
    {
        Rig rig;
        FakeKeychain keychain;
        PreferencesWindow *w = rig.open();
        QCOMPARE(w->selectedPane()->identifier(), u"LyricSetting"_s);
        w->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->selectPaneWithIdentifier(u"ServicesSetting"_s));
        w->setGeometry(QRect(QPoint(120, 90), QSize(760, 590)));
        // The resize and the move arrive as events, so they are handled here before the close that
        // follows.
        QCoreApplication::processEvents();
        QVERIFY(w->close());

        // A new window over the same preferences stands for the next run of the application.
        w = rig.open();
        QCOMPARE(w->selectedPane()->identifier(), u"ServicesSetting"_s);
        QVERIFY(w->toolbarItem(u"ServicesSetting"_s)->isChecked());
        QVERIFY2(!w->selectedPane()->isViewLoaded(), "its view loads when the window is shown");
        w->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->selectedPane()->isViewLoaded());
        QCOMPARE(w->size(), QSize(760, 590));
        QCOMPARE(w->geometry().topLeft(), QPoint(120, 90));
        // The download pane is what a first run opens on. Here the remembered pane replaces it
        // before the window is shown, so the download pane's view is not built at all.
        QVERIFY(!rig.pane<KQLyricSettingViewCtl>()->isViewLoaded());
    }

    // --- the download pane ------------------------------------------------------

    void nothingStoredShowsTheRegisteredDefaults()
    {
        Rig rig;
        PreferencesWindow *w = rig.open();
        w->showWindow();
        auto *lyric = rig.pane<KQLyricSettingViewCtl>();
        QVERIFY(lyric->chkTrim->isChecked());
        // Tag 2 is the "none" service, and this is why the no-match group checked below starts out
        // disabled.
        QCOMPARE(lyric->mtrixServer->checkedId(), 2);
        QCOMPARE(lyric->mtrixPopTip->checkedId(), 1);
        QCOMPARE(lyric->_mtrixArtworkOption->checkedId(), 0);
        QCOMPARE(popTipEnabled(lyric), 0);
        QVERIFY(w->selectPaneWithIdentifier(u"MP3TagSetting"_s));
        auto *mp3 = rig.pane<KQMP3SettingViewCtl>();
        QVERIFY(mp3->_btnStripAPE->isChecked());
        QVERIFY(mp3->_btnStipID3V1->isChecked());
        // One radio per lyric service offered, "none" among them.
        for (int tag : {0, 1, 2, 3})
            QVERIFY(lyric->mtrixServer->button(tag));
        // The loop shows that tags 0 to 3 each have a button; the size shows that there is no
        // fifth one.
        QCOMPARE(lyric->mtrixServer->buttons().size(), 4);
    }

    // Server tags are 0 for QianQian, 1 for Baidu, 2 for none and 3 for LRCLIB, and in these rows
    // only 0 enables the no-match group. The first row starts disabled with 2 stored, becomes
    // enabled on a click on 0 and disabled again on 1. The two lists are read by the same index,
    // so they must have equal lengths.
    void serverChoiceEnablesTheNoMatchGroup_data()
    {
        QTest::addColumn<int>("storedServer");
        QTest::addColumn<bool>("enabledOnLoad");
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QList<bool>>("enabledAfter");
        QTest::newRow("none, then QianQian, then Baidu") << 2 << false << QList<int>{0, 1} << QList<bool>{true, false};
        QTest::newRow("QianQian stored") << 0 << true << QList<int>{3, 0, 2} << QList<bool>{false, true, false};
    }
    void serverChoiceEnablesTheNoMatchGroup()
    {
        QFETCH(int, storedServer);
        QFETCH(bool, enabledOnLoad);
        QFETCH(QList<int>, clicks);
        QFETCH(QList<bool>, enabledAfter);
        Rig rig;
        // Stored before the window is shown, because the pane takes its values from the store when
        // its view loads.
        Preferences::shared().setValue(PrefsKeys::kServerType, storedServer);
        rig.open()->showWindow();
        auto *lyric = rig.pane<KQLyricSettingViewCtl>();
        QCOMPARE(popTipEnabled(lyric), int(enabledOnLoad));
        for (int i = 0; i < clicks.size(); ++i) {
            lyric->mtrixServer->button(clicks.at(i))->click();
            QCOMPARE(popTipEnabled(lyric), int(enabledAfter.at(i)));
        }
    }

    // Each group selects the cell of the stored tag; a tag no cell carries
    // leaves the layout's choice, which the commit then stores.
    void radioGroupsFollowTheStoredTag_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("server Baidu") << QString(PrefsKeys::kServerType) << QVariant(1) << 1;
        QTest::newRow("server LRCLIB") << QString(PrefsKeys::kServerType) << QVariant(3) << 3;
        QTest::newRow("server unknown") << QString(PrefsKeys::kServerType) << QVariant(7) << 2;
        QTest::newRow("no match: first") << QString(PrefsKeys::kPopLRCWnd) << QVariant(2) << 2;
        QTest::newRow("no match: give up") << QString(PrefsKeys::kPopLRCWnd) << QVariant(0) << 0;
        QTest::newRow("no match unknown") << QString(PrefsKeys::kPopLRCWnd) << QVariant(9) << 1;
        QTest::newRow("artwork last") << QString(PrefsKeys::kArtWorkDownloadOptions) << QVariant(2) << 2;
        QTest::newRow("artwork unknown") << QString(PrefsKeys::kArtWorkDownloadOptions) << QVariant(-1) << 0;
        QTest::newRow("artwork text") << QString(PrefsKeys::kArtWorkDownloadOptions) << QVariant(u"x"_s) << 0;
    }
    void radioGroupsFollowTheStoredTag()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(int, shown);
        Rig rig;
        Preferences::shared().setValue(key, stored);
        rig.open()->showWindow();
        auto *lyric = rig.pane<KQLyricSettingViewCtl>();
        // Any key other than the first two falls through to the artwork group, so a row for a new
        // key needs a branch of its own here.
        QButtonGroup *group = key == PrefsKeys::kServerType  ? lyric->mtrixServer
                              : key == PrefsKeys::kPopLRCWnd ? lyric->mtrixPopTip
                                                             : lyric->_mtrixArtworkOption;
        QCOMPARE(group->checkedId(), shown);
        QVERIFY(rig.window->close());
        // The commit writes the selected button's tag whether or not the user touched it, so an
        // unknown stored 7 has become 2 by now.
        QCOMPARE(onDisk(rig.prefs, key).toInt(), shown);
    }

    void lyricPaneCommitsEveryControl()
    {
        Rig rig;
        rig.open()->showWindow();
        auto *lyric = rig.pane<KQLyricSettingViewCtl>();
        // The box starts ticked from its registered default, so one click makes it false, the
        // value checked below.
        lyric->chkTrim->click();
        // The server has to be chosen before the no-match button: that group is disabled while
        // "none" is selected, and click() does nothing on a disabled button.
        lyric->mtrixServer->button(0)->click();
        lyric->mtrixPopTip->button(2)->click();
        lyric->_mtrixArtworkOption->button(1)->click();
        // Clicking changes the controls alone; nothing reaches the store until the pane is left.
        // isStored does not count the registered defaults, otherwise this would fail.
        QVERIFY(!Preferences::shared().isStored(PrefsKeys::kServerType));
        QVERIFY(rig.window->selectPaneWithIdentifier(u"MP3TagSetting"_s));
        QCOMPARE(onDisk(rig.prefs, PrefsKeys::kTrimLRCTime).toBool(), false);
        QCOMPARE(onDisk(rig.prefs, PrefsKeys::kServerType).toInt(), 0);
        QCOMPARE(onDisk(rig.prefs, PrefsKeys::kPopLRCWnd).toInt(), 2);
        QCOMPARE(onDisk(rig.prefs, PrefsKeys::kArtWorkDownloadOptions).toInt(), 1);
    }

    // --- the MP3 pane -----------------------------------------------------------

    // Unticking and leaving the pane or closing the window stores false (on
    // disk at once); quitting with the pane shown stores nothing.
    void mp3BoxesAreStoredWhenThePaneIsLeft_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("stored");
        QTest::newRow("close the window") << u"close"_s << true;
        QTest::newRow("switch panes") << u"switch"_s << true;
        QTest::newRow("quit") << u"quit"_s << false;
    }
    void mp3BoxesAreStoredWhenThePaneIsLeft()
    {
        QFETCH(QString, how);
        QFETCH(bool, stored);
        Rig rig;
        PreferencesWindow *w = rig.open();
        w->showWindow();
        QVERIFY(w->selectPaneWithIdentifier(u"MP3TagSetting"_s));
        auto *mp3 = rig.pane<KQMP3SettingViewCtl>();
        // Both boxes are ticked by default, so a single click unticks each of them.
        mp3->_btnStripAPE->click();
        mp3->_btnStipID3V1->click();
        // In the last branch rig.open() deletes the window without a close, so neither w nor mp3
        // may be used after it.
        if (how == u"close")
            QVERIFY(w->close());
        else if (how == u"switch")
            QVERIFY(w->selectPaneWithIdentifier(u"TrustedViewController"_s));
        else
            rig.open();  // the window goes away with the process, uncommitted
        for (const QLatin1String key : {PrefsKeys::kStripAPEInMP3, PrefsKeys::kStripID3V1InMP3}) {
            QCOMPARE(Preferences::shared().isStored(key), stored);
            QCOMPARE(onDisk(rig.prefs, key).isValid(), stored);
            // A missing key also converts to false, so the value means something only after the
            // checks above have shown that the key is there.
            if (stored)
                QCOMPARE(onDisk(rig.prefs, key).toBool(), false);
        }
    }

    // --- the trusted folders pane -----------------------------------------------

    void trustedPaneAddsChosenFolders()
    {
        Rig rig;
        QTemporaryDir dir;
        const QString a = dir.filePath(u"a"_s), b = dir.filePath(u"b"_s);
        // The folders are created for real, since the pane makes a bookmark record for each one.
        QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
        PreferencesWindow *w = rig.open();
        w->showWindow();
        QVERIFY(w->selectPaneWithIdentifier(u"TrustedViewController"_s));
        auto *pane = rig.pane<KQTrustedPathViewCtl>();
        // The tester stays attached to the model during all the changes that follow and reports
        // any breach of the model rules, such as a row added without its signals, as a test
        // failure.
        QAbstractItemModelTester tester(pane->_tableView->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The scripted answers are used up in order, one for each addFolderDown. The first adds a
        // once, the second adds b and passes over a, and the cancelled panel changes nothing,
        // which leaves two rows.
        ScriptedFilePanels panels;
        panels.answer({a, a});  // the same folder twice in one choice
        panels.answer({a, b});  // and again with another
        panels.cancel();
        pane->addFolderDown();
        pane->addFolderDown();
        pane->addFolderDown();
        QCOMPARE(panels.count(), 3);
        const FilePanelRequest &asked = panels.asked().first();
        QVERIFY(asked.chooseFolders && !asked.chooseFiles && asked.multiple);
        // The panel belongs to the preferences window that shows the pane.
        QCOMPARE(asked.parent, w);
        QCOMPARE(pane->_tableView->model()->rowCount(), 2);
        QCOMPARE(pane->_tableView->model()->index(0, 0).data().toString(), a);
        // The records are in the store although the pane has not been left: additions are written
        // at once, while removals wait for the commit.
        QCOMPARE(Preferences::shared().bytesListValue(PrefsKeys::kBookmarksKey).size(), 2);

        // The loading thread registers the folders it scans; the table follows.
        const QString c = dir.filePath(u"c"_s);
        QVERIFY(QDir().mkpath(c));
        // The thread is joined before the wait starts, so the folder has been added by then. The
        // table is updated through the main thread's event loop, and this is why the next line
        // polls for the row count and does not compare once.
        std::thread worker([&] { pane->addToBookmarkWithURL(QUrl::fromLocalFile(c)); });
        worker.join();
        QTRY_COMPARE_WITH_TIMEOUT(pane->_tableView->model()->rowCount(), 3, 5000);

        // While the window is hidden the table waits; shown again, it is whole.
        w->hide();
        const QString d = dir.filePath(u"d"_s);
        QVERIFY(QDir().mkpath(d));
        std::thread hidden([&] { pane->addToBookmarkWithURL(QUrl::fromLocalFile(d)); });
        hidden.join();
        QTest::qWait(30);  // the queued change and its refresh timer have run
        QCOMPARE(pane->_tableView->model()->rowCount(), 3);
        w->showWindow();
        // Compared without waiting: showing the window brings the table up to date before
        // showWindow returns.
        QCOMPARE(pane->_tableView->model()->rowCount(), 4);

        // Closing for good leaves the store to the loading threads that still use it.
        delete rig.window;
        // Cleared so that the rig's destructor does not delete the window a second time.
        rig.window = nullptr;
        QCOMPARE(KQTrustedPathViewCtl::sharedInstance(), pane);
        // The window has let go of the pane, so deleting the window did not delete the store as
        // its child.
        QVERIFY(!pane->parent());
        // The count is asked of the store itself, as there is no window left to show a table.
        QCOMPARE(pane->numberOfRowsInTableView(), 4);
    }

    // Both rows remove the first of two folders; they differ in whether the window is closed,
    // which commits, or simply replaced, which does not.
    void trustedRemovalIsStoredWhenThePaneIsLeft_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("remove then close: dropped") << true;
        QTest::newRow("remove then quit: kept") << false;
    }
    void trustedRemovalIsStoredWhenThePaneIsLeft()
    {
        QFETCH(bool, close);
        Rig rig;
        QTemporaryDir dir;
        const QString a = dir.filePath(u"a"_s), b = dir.filePath(u"b"_s);
        QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
        PreferencesWindow *w = rig.open();
        w->showWindow();
        QVERIFY(w->selectPaneWithIdentifier(u"TrustedViewController"_s));
        auto *pane = rig.pane<KQTrustedPathViewCtl>();
        pane->addToBookmarkWithURL(QUrl::fromLocalFile(a));
        pane->addToBookmarkWithURL(QUrl::fromLocalFile(b));
        // The table follows the store through the event loop, and the row must be there before it
        // can be selected.
        QTRY_COMPARE_WITH_TIMEOUT(pane->_tableView->model()->rowCount(), 2, 5000);
        QVERIFY(!pane->btnRemove->isEnabled());
        pane->_tableView->selectRow(0);
        QVERIFY(pane->btnRemove->isEnabled());
        pane->btnRemove->click();
        // The removal takes effect in memory straight away, in both rows. What differs later is
        // the stored list.
        QCOMPARE(pane->aryItems(), QList<QUrl>{QUrl::fromLocalFile(b)});
        // Removing the selected row leaves nothing selected, so the button is disabled until the
        // user picks another row.
        QVERIFY(!pane->btnRemove->isEnabled());
        if (close)
            QVERIFY(w->close());
        else
            rig.open();
        QStringList stored;
        // Reads the records back and resolves each to its path, skipping any that do not resolve.
        // After a close the list is b alone; after a quit it is still a and b, in the order they
        // were added.
        QSettings file(rig.prefs.path(), QSettings::IniFormat);
        for (const QVariant &record : file.value(PrefsKeys::kBookmarksKey).toList())
            if (const auto resolved = Bookmarks::resolve(record.toByteArray()))
                stored << resolved->path;
        QCOMPARE(stored, close ? QStringList({b}) : QStringList({a, b}));
    }

    // --- the services pane ------------------------------------------------------

    void servicesPaneListsEveryAddress()
    {
        Rig rig;
        // One address is stored beforehand, so the comparison below covers a changed address as
        // well as the built-in ones.
        Preferences::shared().setValue(QLatin1String(Services::kLastfmHost), u"http://127.0.0.1:9/"_s);
        FakeKeychain keychain;
        rig.open()->selectPaneWithIdentifier(u"ServicesSetting"_s);
        auto *pane = rig.pane<KQServicesSettingViewCtl>();
        // The pane lists the addresses in its own display order, so a copy is sorted to compare
        // with Services::keys(). Equal lists mean that no address lacks a field and none has two.
        QStringList keys = pane->hostKeys();
        keys.sort();
        QCOMPARE(keys, Services::keys());
        for (const QString &key : Services::keys())
            QCOMPARE(pane->hostField(key)->text(), Services::value(key));
        // Display order matters too: the Last.fm address comes ahead of the maker's store link.
        QVERIFY(pane->hostKeys().indexOf(QLatin1String(Services::kLastfmHost))
                < pane->hostKeys().indexOf(QLatin1String(Services::kMakerStoreLink)));
    }

    // In the first row the blanks around the typed text are dropped before storing, and the final
    // slash stays in the store but not in the base address. Storing an empty text differs from
    // storing nothing: the first switches the service off, the second gives the built-in address.
    // A text that is not a web address is stored as typed, but its base is empty.
    void servicesPaneStoresChangedAddresses_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("storedBefore");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("invalid");
        QTest::addColumn<QVariant>("storedAfter");  // invalid QVariant: not stored
        QTest::addColumn<QString>("base");
        const QString lastfm = QLatin1String(Services::kLastfmHost);
        const QString builtIn = Services::defaultValue(lastfm);
        QTest::newRow("changed") << lastfm << QVariant() << u"  https://example.org/ "_s << false
                                 << QVariant(u"https://example.org/"_s) << u"https://example.org"_s;
        QTest::newRow("emptied: switched off")
            << lastfm << QVariant() << QString() << false << QVariant(QString()) << QString();
        QTest::newRow("back to the built-in")
            << lastfm << QVariant(u"https://example.org"_s) << builtIn << false << QVariant() << builtIn;
        QTest::newRow("untouched") << lastfm << QVariant() << builtIn << false << QVariant() << builtIn;
        QTest::newRow("not a web address")
            << lastfm << QVariant() << u"ftp://example.org"_s << true << QVariant(u"ftp://example.org"_s) << QString();
        QTest::newRow("mail address taken as typed")
            << QString(QLatin1String(Services::kMakerSupportAddress)) << QVariant() << u"help@example.org"_s << false
            << QVariant(u"help@example.org"_s) << QString();
    }
    void servicesPaneStoresChangedAddresses()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, storedBefore);
        QFETCH(QString, typed);
        QFETCH(bool, invalid);
        QFETCH(QVariant, storedAfter);
        QFETCH(QString, base);
        Rig rig;
        FakeKeychain keychain;
        // Rows without an earlier value leave the key absent, which is not the same as storing an
        // empty one.
        if (storedBefore.isValid())
            Preferences::shared().setValue(key, storedBefore);
        PreferencesWindow *w = rig.open();
        QVERIFY(w->selectPaneWithIdentifier(u"ServicesSetting"_s));
        auto *pane = rig.pane<KQServicesSettingViewCtl>();
        pane->hostField(key)->setText(typed);
        // The field is judged as its text changes, before any commit.
        QCOMPARE(pane->isHostFieldInvalid(key), invalid);
        // The switch commits the pane and succeeds for the invalid address as well; a bad address
        // is marked but does not hold the user on the pane.
        QVERIFY(w->selectPaneWithIdentifier(u"LyricSetting"_s));
        QCOMPARE(onDisk(rig.prefs, key), storedAfter);
        if (!base.isEmpty() || !invalid)
            QCOMPARE(Services::base(key), base);
        else
            QVERIFY(Services::base(key).isEmpty());
    }

    void resetPutsTheBuiltInAddressBack()
    {
        Rig rig;
        FakeKeychain keychain;
        const QString key = QLatin1String(Services::kMusicBrainzHost);
        Preferences::shared().setValue(key, u"https://mirror.example.org"_s);
        rig.open()->selectPaneWithIdentifier(u"ServicesSetting"_s);
        auto *pane = rig.pane<KQServicesSettingViewCtl>();
        pane->hostResetButton(key)->click();
        QCOMPARE(pane->hostField(key)->text(), Services::defaultValue(key));
        // The reset button fills in the field, and the commit then removes the stored entry
        // because the text equals the built-in address. The service so goes on following the
        // default instead of a stored copy of it.
        QVERIFY(pane->commitEditing());
        QVERIFY(!Preferences::shared().isStored(key));
    }

    // Typed keys reach the keychain, and nothing of them the settings file or the log.
    void keysGoToTheKeychainOnly()
    {
        Rig rig;
        FakeKeychain keychain;
        // Set before the window is built, so that the pane finds one key already in the keychain.
        keychain.setEntry(u"CatalogueAssociateTag"_s, u"tag-before"_s);
        QStringList lines;
        // The sink writes into a list local to this test, so it is taken off again below, before
        // the list goes out of scope.
        KQLogging::setSink([&](const QString &line) { lines << line; });
        PreferencesWindow *w = rig.open();
        QVERIFY(w->selectPaneWithIdentifier(u"ServicesSetting"_s));
        auto *pane = rig.pane<KQServicesSettingViewCtl>();
        QVERIFY(!pane->lblKeychainUnavailable->isVisible());
        QLineEdit *lastfm = pane->secretField(Secret::LastfmApiKey);
        QLineEdit *secret = pane->secretField(Secret::CatalogueSecretKey);
        QCOMPARE(lastfm->echoMode(), QLineEdit::Password);
        QVERIFY2(pane->secretField(Secret::CatalogueAssociateTag)->text().isEmpty(), "a stored key is never shown");
        QCOMPARE(pane->secretField(Secret::CatalogueAssociateTag)->placeholderText(),
                 L10n::text("prefs_secret_in_keychain"));
        QVERIFY(!pane->secretRemoveButton(Secret::LastfmApiKey)->isEnabled());
        // Typed with a trailing blank, which must be gone from the keychain entry compared below.
        QTest::keyClicks(lastfm, u"lastfm-0123456789abcdef "_s);
        QTest::keyClicks(secret, u"s3cr3t/Value+Signing"_s);
        pane->secretRemoveButton(Secret::CatalogueAssociateTag)->click();
        // In place before the close, since that is when the commit would report a key it could not
        // store; the count of 0 shows that it had nothing to report.
        ScriptedAlerts alerts;
        QVERIFY(w->close());
        KQLogging::setSink(nullptr);

        QCOMPARE(alerts.count(), 0);
        const QMap<QString, QString> entries = keychain.entries();
        QCOMPARE(entries.value(u"LastfmApiKey"_s), u"lastfm-0123456789abcdef"_s);
        QCOMPARE(entries.value(u"CatalogueSecretKey"_s), u"s3cr3t/Value+Signing"_s);
        QVERIFY(!entries.contains(u"CatalogueAssociateTag"_s));
        QCOMPARE(Secrets::value(Secret::LastfmApiKey), u"lastfm-0123456789abcdef"_s);
        // Once a key is stored its text is cleared from the field, and the placeholder alone tells
        // the user that there is one.
        QVERIFY(lastfm->text().isEmpty());
        QCOMPARE(lastfm->placeholderText(), L10n::text("prefs_secret_in_keychain"));

        QFile file(rig.prefs.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray ini = file.readAll();
        // The second key is searched by its opening characters, ahead of its punctuation, so it
        // would be found even if the file spelled the slash or the plus sign in escaped form.
        for (const char *value : {"lastfm-0123456789abcdef", "s3cr3t", "tag-before"})
            QVERIFY2(!ini.contains(value), value);
        const QString log = lines.join(u'\n');
        for (const char *value : {"lastfm-0123456789abcdef", "s3cr3t", "tag-before"})
            QVERIFY2(!log.contains(QLatin1String(value)), qPrintable(log));
    }

    void refusedKeyStaysTypedAndIsReported()
    {
        Rig rig;
        FakeKeychain keychain;
        // From here the fake keychain refuses each write, so the commit has a key it cannot store.
        keychain.setFailWrites(true);
        PreferencesWindow *w = rig.open();
        QVERIFY(w->selectPaneWithIdentifier(u"ServicesSetting"_s));
        auto *pane = rig.pane<KQServicesSettingViewCtl>();
        pane->secretField(Secret::LastfmApiKey)->setText(u"kept-key"_s);
        ScriptedAlerts alerts;
        // The switch still succeeds: a refused key is reported by an alert and does not keep the
        // user on the pane.
        QVERIFY(w->selectPaneWithIdentifier(u"LyricSetting"_s));
        QCOMPARE(alerts.count(), 1);
        QCOMPARE(alerts.asked().first().style, AlertRequest::Critical);
        QVERIFY(alerts.asked().first().message.contains(L10n::text("prefs_secret_lastfm")));
        // The alert names the key by its label and must not repeat what was typed.
        QVERIFY(!alerts.asked().first().message.contains(u"kept-key"_s));
        // Unlike a stored key, a refused one stays in its field, so the user need not type it
        // again.
        QCOMPARE(pane->secretField(Secret::LastfmApiKey)->text(), u"kept-key"_s);
        QVERIFY(keychain.entries().isEmpty());
        keychain.setFailWrites(false);
        QVERIFY(w->selectPaneWithIdentifier(u"ServicesSetting"_s));
        QVERIFY(w->close());  // the next commit stores it
        QCOMPARE(keychain.entries().value(u"LastfmApiKey"_s), u"kept-key"_s);
    }

    // Where a key comes from, with and without a keychain service.
    void keyStatesWithAndWithoutKeychain_data()
    {
        QTest::addColumn<bool>("keychainRuns");
        QTest::addColumn<bool>("environment");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("keychain, nothing set") << true << false << L10n::text("prefs_secret_not_set");
        QTest::newRow("keychain, environment wins")
            << true << true << L10n::text("prefs_secret_from_env").arg(u"VELMORA_LASTFM_API_KEY"_s);
        QTest::newRow("no keychain, nothing set") << false << false << L10n::text("prefs_secret_not_set");
        QTest::newRow("no keychain, environment")
            << false << true << L10n::text("prefs_secret_from_env").arg(u"VELMORA_LASTFM_API_KEY"_s);
    }
    void keyStatesWithAndWithoutKeychain()
    {
        QFETCH(bool, keychainRuns);
        QFETCH(bool, environment);
        QFETCH(QString, placeholder);
        Rig rig;
        FakeKeychain keychain(keychainRuns);
        // Set before the window is built, so the pane sees it when it works out where the key
        // comes from. The variable belongs to the whole process and is unset below, or the next
        // rows would find it too.
        if (environment)
            qputenv("VELMORA_LASTFM_API_KEY", "from-the-environment");
        PreferencesWindow *w = rig.open();
        w->showWindow();
        QVERIFY(w->selectPaneWithIdentifier(u"ServicesSetting"_s));
        auto *pane = rig.pane<KQServicesSettingViewCtl>();
        // A widget on a hidden tab page reports that it is not visible, so the page with the keys
        // is brought to the front before the notice's visibility is checked.
        pane->tabServices->setCurrentIndex(1);
        QLineEdit *field = pane->secretField(Secret::LastfmApiKey);
        QCOMPARE(field->placeholderText(), placeholder);
        // Typing depends on there being a keychain to store into, not on whether the environment
        // already supplies a key.
        QCOMPARE(field->isEnabled(), keychainRuns);
        QVERIFY(field->text().isEmpty());
        QCOMPARE(pane->lblKeychainUnavailable->isVisible(), !keychainRuns);
        // Without a keychain the environment is the way left to supply keys, so the notice must
        // name the variable of each secret.
        if (!keychainRuns) {
            for (Secret s : Secrets::all())
                QVERIFY(pane->lblKeychainUnavailable->text().contains(Secrets::environmentVariable(s)));
        }
        // There is nothing in the keychain to remove, even in the rows where the environment
        // supplies the key.
        QVERIFY(!pane->secretRemoveButton(Secret::LastfmApiKey)->isEnabled());
        QVERIFY(w->close());
        qunsetenv("VELMORA_LASTFM_API_KEY");
        // A key from the environment is used from there; the commit must not copy it to the
        // keychain or, as checked next, to the settings file.
        QVERIFY(keychain.entries().isEmpty());
        QFile file(rig.prefs.path());
        // The file may not exist at all, and that passes as well.
        QVERIFY(!file.open(QIODevice::ReadOnly) || !file.readAll().contains("from-the-environment"));
    }

    void pausesAreStoredWhenChanged()
    {
        Rig rig;
        FakeKeychain keychain;
        PreferencesWindow *w = rig.open();
        QVERIFY(w->selectPaneWithIdentifier(u"ServicesSetting"_s));
        auto *pane = rig.pane<KQServicesSettingViewCtl>();
        QCOMPARE(pane->spinSavePause->value(), 0.1);
        QCOMPARE(pane->spinRenamePause->value(), PrefsKeys::kRenamePauseFallback);
        pane->spinSavePause->setValue(0.5);
        QVERIFY(w->close());
        QCOMPARE(onDisk(rig.prefs, PrefsKeys::kSavePauseSeconds).toDouble(), 0.5);
        // Just the pause that was changed is written; the other stays absent and so goes on
        // following its default.
        QVERIFY(!onDisk(rig.prefs, PrefsKeys::kRenamePauseSeconds).isValid());

        // A value that is not a number shows the default and stays until changed.
        Preferences::shared().setValue(PrefsKeys::kRenamePauseSeconds, u"soon"_s);
        w = rig.open();
        QVERIFY(w->selectPaneWithIdentifier(u"ServicesSetting"_s));
        pane = rig.pane<KQServicesSettingViewCtl>();
        QCOMPARE(pane->spinSavePause->value(), 0.5);
        QCOMPARE(pane->spinRenamePause->value(), PrefsKeys::kRenamePauseFallback);
        // The spin box shows the fallback, but its value was not changed by hand, so the commit
        // leaves the stored text alone.
        QVERIFY(pane->commitEditing());
        QCOMPARE(onDisk(rig.prefs, PrefsKeys::kRenamePauseSeconds).toString(), u"soon"_s);
    }

    // --- layout -----------------------------------------------------------------

    // Every pane at the window's default size, in both languages: each control
    // is shown whole (not squeezed below what its text needs), inside the
    // pane, and clear of the others. With VELMORA_RENDER_DIR set, every pane
    // is saved there as PNG.
    void panesFitAtTheDefaultSize_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("keychainRuns");
        QTest::newRow("English") << u"en"_s << true;
        QTest::newRow("Chinese") << u"zh_CN"_s << true;
        QTest::newRow("English, no keychain") << u"en"_s << false;
        QTest::newRow("Chinese, no keychain") << u"zh_CN"_s << false;
    }
    void panesFitAtTheDefaultSize()
    {
        QFETCH(QString, language);
        QFETCH(bool, keychainRuns);
        L10n::install(language);
        Rig rig;
        FakeKeychain keychain(keychainRuns);
        QTemporaryDir dir;
        // A long path gives the trusted folders table a wide entry while that pane is measured.
        QVERIFY(QDir().mkpath(dir.filePath(u"Music/Albums/A rather long folder name for a compilation"_s)));
        PreferencesWindow *w = rig.open();
        w->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        rig.pane<KQTrustedPathViewCtl>()->addToBookmarkWithURL(
            QUrl::fromLocalFile(dir.filePath(u"Music/Albums/A rather long folder name for a compilation"_s)));
        const QString renderDir = qEnvironmentVariable("VELMORA_RENDER_DIR");
        for (PreferencesPane *pane : w->panes()) {
            QVERIFY(w->selectPaneWithIdentifier(pane->identifier()));
            auto *services = qobject_cast<KQServicesSettingViewCtl *>(pane);
            // The services pane is checked once for each of its tabs, since controls on a hidden
            // tab are not visible and would be skipped. Each other pane goes through the loop
            // once.
            for (int tab = 0; tab < (services ? services->tabServices->count() : 1); ++tab) {
                if (services)
                    services->tabServices->setCurrentIndex(tab);
                // Lets the pending layout work finish, so that positions and sizes are final when
                // they are measured.
                QCoreApplication::processEvents();
                checkFits(pane);
                if (!renderDir.isEmpty()) {
                    // The services pane's second tab in Chinese without a keychain becomes
                    // prefs_ServicesSetting1_zh_CN_nokeychain.png. All parts go into one arg()
                    // call, which fills them in a single pass, so a percent sign in the folder
                    // name is not taken for a placeholder.
                    const QString name = u"%1/prefs_%2%3_%4%5.png"_s.arg(
                        renderDir, pane->identifier(), services ? QString::number(tab) : QString(), language,
                        keychainRuns ? QString() : u"_nokeychain"_s);
                    QVERIFY(w->grab().save(name));
                }
            }
        }
        QVERIFY(w->close());
        L10n::install(u"en"_s);
    }

private:
    // Where a control shows on the pane: in a scrolled list, only the part
    // inside the list's viewport.
    static QRect shownRect(QWidget *c, QWidget *pane)
    {
        // Starts from the control's full rectangle in pane coordinates and cuts it down by the
        // viewport of each scroll area on the way up. With a viewport covering y 50 to 249, a
        // control at y 240 that is 30 high keeps its top 10 pixels. One scrolled out of sight ends
        // up empty and overlaps nothing. The pane must be an ancestor of the control, as mapTo
        // requires.
        QRect r(c->mapTo(pane, QPoint(0, 0)), c->size());
        for (QWidget *a = c->parentWidget(); a && a != pane; a = a->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(a))
                r &= QRect(area->viewport()->mapTo(pane, QPoint(0, 0)), area->viewport()->size());
        return r;
    }

    // Collects the visible controls of the pane, then checks each one for its place, its size and
    // its distance from the others. A failing QVERIFY returns from this helper alone: the test is
    // marked as failed, and the caller goes on with the next tab or pane.
    void checkFits(PreferencesPane *pane)
    {
        QList<QWidget *> controls;
        for (QWidget *c : pane->findChildren<QWidget *>()) {
            // The buttons inside a line edit are the field's own business.
            if (!c->isVisible() || qobject_cast<QLineEdit *>(c->parentWidget())
                || qobject_cast<QAbstractSpinBox *>(c->parentWidget()))
                continue;
            // Plain containers are left out, as they naturally enclose other controls. Labels
            // whose names begin with "qt_" belong to Qt's own widgets.
            if (qobject_cast<QAbstractButton *>(c) || qobject_cast<QLineEdit *>(c) || qobject_cast<QDoubleSpinBox *>(c)
                || (qobject_cast<QLabel *>(c) && !c->objectName().startsWith(u"qt_")))
                controls << c;
        }
        // With an empty list the loop below would pass without having checked anything.
        QVERIFY(!controls.isEmpty());
        const QRect paneRect = pane->rect();
        for (QWidget *c : controls) {
            // Built before the checks so that each failure message names the pane, the class, the
            // object and its text.
            const QString what = pane->identifier() + u": "_s + QLatin1String(c->metaObject()->className()) + u" "_s
                                 + c->objectName() + u" "_s
                                 + (qobject_cast<QAbstractButton *>(c) ? qobject_cast<QAbstractButton *>(c)->text()
                                    : qobject_cast<QLabel *>(c)        ? qobject_cast<QLabel *>(c)->text()
                                                                       : QString());
            // A control in a scrolled list must fit the list's width; its
            // height is the scroll bar's business.
            QWidget *scrolled = nullptr;
            // The walk goes on up to the pane, so with nested scroll areas the outermost one's
            // content widget is the one kept.
            for (QWidget *a = c->parentWidget(); a && a != pane; a = a->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(a))
                    scrolled = area->widget();
            // Inside a scroll area the control is measured against the whole scrolled content, so
            // a row below the visible part still passes.
            const QRect r(c->mapTo(scrolled ? scrolled : pane, QPoint(0, 0)), c->size());
            QVERIFY2((scrolled ? scrolled->rect() : paneRect).contains(r), qPrintable(what));
            auto *label = qobject_cast<QLabel *>(c);
            // A label that wraps may be narrower than its text, so it is checked by height
            // instead: if its text takes three lines of 16 pixels at the width it was given, it
            // must be at least 48 high.
            if (!(label && label->wordWrap()))
                QVERIFY2(c->width() >= c->minimumSizeHint().width(), qPrintable(what));
            if (label && label->wordWrap())
                QVERIFY2(c->height() >= label->heightForWidth(c->width()), qPrintable(what));
            // A control and one nested inside it overlap by design, so such pairs are skipped. The
            // comparison uses the parts on show, otherwise rows scrolled out of view would seem to
            // cover controls beneath the list.
            for (QWidget *o : controls) {
                if (o == c || o->isAncestorOf(c) || c->isAncestorOf(o))
                    continue;
                QVERIFY2(!shownRect(c, pane).intersects(shownRect(o, pane)),
                         qPrintable(what + u" overlaps "_s + o->objectName()));
            }
        }
    }
};

// Supplies main(), which creates the QApplication and runs the tests. The class is declared in a
// source file and uses Q_OBJECT, so the generated moc file has to be included after it.
QTEST_MAIN(TestPrefsWindow)
#include "tst_prefs_window.moc"
