// The rename pattern panel, the rename sheet and the rename run, offscreen,
// driven through their own slots: questions are answered by ScriptedAlerts,
// folder choosers by ScriptedFilePanels, the desktop is recorded, and a
// small hub owns a real library and progress sheet. Runs go over real files;
// the disk is checked afterwards.
#include <QtTest>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMutex>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <pthread.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "library/KQLibraryTableModel.h"
#include "library/KQLibraryViewController.h"
#include "library/KQLoadingWndCtl.h"
#include "library/KQMainWndHub.h"
#include "library/LibraryKeys.h"
#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/FilePanel.h"
#include "platform/KQLog.h"
#include "platform/KQNotificationCenter.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/SerialQueue.h"
#include "prefs/KQTrustedPathViewCtl.h"
#include "rename/KQRenameViewCtl.h"
#include "rename/KQRenameWndCtl.h"
#include "rename/RenameKeys.h"
#include "rename/RenameNaming.h"
#include "rename/RenameTokenEngine.h"

using namespace Qt::StringLiterals;

namespace {
// The hub as far as renaming needs it: a real library and progress sheet,
// previous / next, and the relay of the progress sheet's Cancel.
class FakeHub : public QObject, public KQMainWndHub {
public:
    // The sheet gets this hub through setMainCtl, so the library must exist before the sheet is
    // built and wired up. The search type default is registered before the library controller is
    // constructed.
    FakeHub()
    {
        Preferences::shared().registerDefaults({{LibraryKeys::kSearchType, 1}});
        mMainWindow.resize(900, 600);
        // The controller is handed the main window at construction. The hub keeps a raw pointer
        // and does not delete it itself.
        mLibrary = new KQLibraryViewController(&mMainWindow);
        rename = std::make_unique<KQRenameWndCtl>();
        rename->setMainCtl(this);
        // Cancel on the progress window arrives as a notification, and the lambda turns it into
        // the flag the rename run checks. With the hub as context object the connection ends when
        // the hub is destroyed, so no call reaches a dead sheet.
        connect(KQNotificationCenter::defaultCenter(), &KQNotificationCenter::KQLoadingPrgWndCanceledNotification, this,
                [this] { rename->setBRenameCanceled(true); });
        mMainWindow.show();
    }
    // The sheet goes first, while the main window, library and progress window that it reaches
    // through this hub are still alive.
    ~FakeHub() override { rename.reset(); }

    QWidget *window() const override { return const_cast<QWidget *>(&mMainWindow); }
    KQLibraryViewController *libViewCtl() const override { return mLibrary; }
    // The interface's accessors are const but return mutable pointers, and mLoading is held by
    // value, so the constness has to be cast away here, as for the main window.
    KQLoadingWndCtl *loadWndCtl() const override { return const_cast<KQLoadingWndCtl *>(&mLoading); }
    void previousDown() override { mLibrary->selectPrevFile(); }
    void nextDown() override { mLibrary->selectNextFile(); }
    // Records the file instead of refreshing an editor, so a test can check both which file is
    // shown after a run and that it happens once.
    void flushEditPanelWithItem(const OrvaAudioFilePtr &file) override { shownAfterRun << file; }

    KQLoadingWndCtl &loading() { return mLoading; }
    QList<OrvaAudioFilePtr> shownAfterRun;

private:
    QWidget mMainWindow;
    KQLibraryViewController *mLibrary = nullptr;
    KQLoadingWndCtl mLoading;

public:
    std::unique_ptr<KQRenameWndCtl> rename;
};

QByteArray contents(const QString &path)
{
    // The marker keeps a missing or unreadable file distinct from an empty one, so comparing it
    // with real bytes read earlier fails.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Patterns are strings of pieces joined by commas. Taking token texts from the engine by type
// keeps the tests free of spelling them out; for example tok(Title) + ",_," + tok(Filename) gives
// "Title,_,Filename" in English.
QString tok(int type) { return RenameTokenEngine::tokenText(type); }

void makeProtected(const QString &folder)
{
    // Dropping the write bits on a folder forbids creating, renaming or deleting entries in it,
    // while the files inside can still be read. This only works for an ordinary user, since root
    // ignores these bits.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser);
}
void makeWritable(const QString &folder)
{
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                      | QFile::WriteUser | QFile::ExeUser);
}
}  // namespace

// QtTest calls each private slot as a test, once per row when a slot of the same name ending in
// _data supplies rows. init and cleanup run around every row, so each one starts with new
// preferences, folders, alerts and hub, and rows cannot influence each other through them.
class TestRename : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPreferences> mPrefs;
    // Removed from disk with everything in it when reset. It holds src for the library's files and
    // out for the output folder; some tests add ro as a protected folder.
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<ScriptedAlerts> mAlerts;
    std::unique_ptr<RecordingDesktop> mDesktop;
    std::unique_ptr<FakeHub> mHub;
    QStringList mLog;
    // Guards mLog, because the log sink can be called from the rename worker while the test thread
    // reads.
    QMutex mLogLock;

    KQRenameWndCtl &sheet() { return *mHub->rename; }
    KQLibraryViewController *lib() { return mHub->libViewCtl(); }
    QString src() const { return mDir->filePath(u"src"_s); }
    QString out() const { return mDir->filePath(u"out"_s); }
    QStringList log()
    {
        // Returns a copy taken under the lock, so callers can search it without holding the lock
        // while a worker goes on logging.
        QMutexLocker lock(&mLogLock);
        return mLog;
    }

    // Copies of sample.mp3 under these names in `folder` (src by default),
    // loaded into the library in this order; the first is selected.
    QList<OrvaAudioFilePtr> load(const QStringList &names, const QString &folder = {})
    {
        QStringList paths;
        for (const QString &name : names)
            paths << TestSupport::copyFixture(u"sample.mp3"_s, folder.isEmpty() ? src() : folder, name);
        // The spy exists before the import starts, so the finished signal cannot be missed. A
        // timeout gives an empty list, which is why callers check for that before using first().
        QSignalSpy done(lib(), &KQLibraryViewController::importFinished);
        lib()->loadMediasWithPaths(paths, -1);
        if (!done.wait(20000))
            return {};
        // run() takes the library's selected item as the shown file, so a selection must exist.
        // The returned list is the whole library: a second load also returns the files of the
        // first.
        lib()->selectRow(0);
        return lib()->aryItems();
    }
    static void setTitle(const OrvaAudioFilePtr &f, const QString &title)
    {
        // Changes only the values held in memory, under the key that dicMap gives for Title. The
        // tag on disk keeps "Sample Title", which is how later checks can tell a file that was
        // read again from one that was not.
        f->dicReadInfo()[f->dicMap().value(u"Title"_s)] = title;
    }

    // A run from the sheet over the shown file, or every shown file.
    bool run(const QString &pattern, bool all, const QString &output = {})
    {
        KQRenameWndCtl &w = sheet();
        // The file is shown before the pattern is set, because showing it fills the field with the
        // file's own, the last typed or the default pattern and would overwrite one set earlier.
        w.flushWithAudioItem(lib()->selectedItem());
        w.renameViewCtl()->tokenField()->setStringValue(pattern);
        if (output.isEmpty()) {
            // setChecked does not emit clicked(), unlike the click() used where the permission
            // question is tested. This lets a run start in place on a protected folder.
            w.radioInPlace()->setChecked(true);
        } else {
            w.radioOutput()->setChecked(true);
            w.lblOutput()->setText(output);
        }
        w.chkApplyAll()->setChecked(all);
        // renameDown returns before the files are done, as the work happens on the sheet's queue.
        // The spy is set up first and the wait spins the event loop; false means the run did not
        // finish within 20 seconds.
        QSignalSpy done(&w, &KQRenameWndCtl::renameRunFinished);
        w.renameDown();
        return done.wait(20000);
    }
    QStringList openedFolders() const
    {
        // Other desktop calls are filtered out. The list keeps order and duplicates, so comparing
        // it with a single folder also proves that the folder was opened just once.
        QStringList folders;
        for (const DesktopCall &c : mDesktop->calls())
            if (c.kind == DesktopCall::OpenFolder)
                folders << c.target;
        return folders;
    }
    static QStringList audioIn(const QString &folder)
    {
        // Hidden files are included because some patterns give names starting with a dot, such as
        // "..mp3". Sorting by name gives expected lists a fixed order, so "Three_c.mp3" comes
        // before "Two_b.mp3".
        return QDir(folder).entryList({u"*.mp3"_s}, QDir::Files | QDir::Hidden, QDir::Name);
    }

private slots:
    // Expected texts such as "Title" and "Alert" are English, so the language is fixed before any
    // test runs.
    void initTestCase() { L10n::install(u"en"_s); }
    void init()
    {
        // The temporary preferences come first, so that every setting written from here on,
        // including by the hub's constructor, stays out of the user's own.
        mPrefs = std::make_unique<TempPreferences>();
        // A run pauses between files for this many seconds. Zero keeps the tests fast; the cancel
        // test sets its own value.
        Preferences::shared().setValue(RenameKeys::kRenamePauseSeconds, 0.0);
        mDir = std::make_unique<QTemporaryDir>();
        QVERIFY(mDir->isValid());
        QDir(mDir->path()).mkpath(u"src"_s);
        QDir(mDir->path()).mkpath(u"out"_s);
        mAlerts = std::make_unique<ScriptedAlerts>();
        mDesktop = std::make_unique<RecordingDesktop>();
        {
            QMutexLocker lock(&mLogLock);
            mLog.clear();
        }
        // The sink is installed before the hub is built, so lines logged during construction are
        // caught too. It captures this, and cleanup therefore has to remove it.
        KQLogging::setSink([this](const QString &line) {
            QMutexLocker lock(&mLogLock);
            mLog << line;
        });
        mHub = std::make_unique<FakeHub>();
    }
    void cleanup()
    {
        // The hub goes first, since its sheet and worker may still use the log sink, the alerts,
        // the desktop and the files. Only then are those taken down, roughly in the reverse order
        // of init.
        mHub.reset();
        KQLogging::setSink(nullptr);
        // A folder left without write permission could not be emptied, and the temporary folder
        // would stay behind on disk. This runs after failed tests too.
        for (const QString &sub : {u"src"_s, u"out"_s, u"ro"_s})
            if (QFileInfo::exists(mDir->filePath(sub)))
                makeWritable(mDir->filePath(sub));
        mDesktop.reset();
        mAlerts.reset();
        mDir.reset();
        mPrefs.reset();
        // One test installs Chinese, so English is put back for the next.
        L10n::install(u"en"_s);
    }

    // --- the pattern panel -------------------------------------------------

    void panelShowsAFileWithItsPattern_data()
    {
        // "own" is the pattern kept on the file and "stored" the one in the preferences; "field"
        // and "preview" are what the panel must show. Commas only separate pieces: "Title,!"
        // becomes "Sample Title" plus "!" plus the extension, so "Sample Title!.mp3".
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("preview");
        QTest::newRow("the file's own pattern wins") << u"x"_s << u"Title"_s << u"x"_s << u"x.mp3"_s;
        QTest::newRow("else the last one typed") << QString() << u"Title,!"_s << u"Title,!"_s << u"Sample Title!.mp3"_s;
        // With neither pattern set, the default is resolved against the sample's tags: track 3,
        // "_", "Sample Artist", "_" and the base name "a" give "3_Sample Artist_a.mp3".
        QTest::newRow("else the default")
            << QString() << QString() << u"Track,_,Artist,_,Filename"_s << u"3_Sample Artist_a.mp3"_s;
        // Token names are stored in the language in use at the time. They must be recognised in
        // another language and shown in the current one, or they would end up as plain text in the
        // file name.
        QTest::newRow("stored while running in Chinese")
            << QString() << u"音轨号,_,标题"_s << u"Track,_,Title"_s << u"3_Sample Title.mp3"_s;
    }
    void panelShowsAFileWithItsPattern()
    {
        QFETCH(QString, own);
        QFETCH(QString, stored);
        QFETCH(QString, field);
        QFETCH(QString, preview);
        const auto items = load({u"a.mp3"_s});
        // QVERIFY returns from the test on failure, which keeps first() from being called on an
        // empty list after an import that timed out.
        QVERIFY(!items.isEmpty());
        items.first()->setRenameTokenStr(own);
        if (!stored.isEmpty())
            Preferences::shared().setValue(RenameKeys::kLastRenameToken, stored);
        KQRenameViewCtl *panel = sheet().renameViewCtl();
        panel->flushWithAudioItem(items.first());
        QCOMPARE(panel->tokenField()->stringValue(), field);
        QCOMPARE(panel->lblPreview()->text(), preview);
        QCOMPARE(panel->lblWarning()->text(), QString());
        // Tokens are drawn as tokens, the rest as text.
        const QStringList pieces = panel->tokenField()->pieces();
        for (int i = 0; i < pieces.size(); ++i)
            QCOMPARE(panel->tokenField()->isTokenAt(i), panel->isTagTokenField(pieces.at(i)));
        // Nothing shown: preview and warning go.
        panel->flushWithAudioItem(nullptr);
        QCOMPARE(panel->lblPreview()->text(), QString());
        QCOMPARE(panel->lblWarning()->text(), QString());
    }

    void patternEditsAreStoredAndAnEmptyOneRefused()
    {
        const auto items = load({u"a.mp3"_s});
        QVERIFY(!items.isEmpty());
        KQRenameWndCtl &w = sheet();
        w.flushWithAudioItem(items.first());
        w.presentAsSheet();
        // The folder is writable, so choosing in place must not ask anything. The alert count is
        // checked here so that the later count of 1 belongs to the emptied pattern alone.
        w.radioInPlace()->click();
        QCOMPARE(mAlerts->count(), 0);
        TokenField *field = w.renameViewCtl()->tokenField();
        field->setStringValue(tok(RenameTokenEngine::Title));
        field->setFocus();
        // Real key events are needed, since they go through the field's editing path and lead to
        // storing and logging. The comma closes the first piece and "x" becomes the second, giving
        // "Title,x".
        QTest::keyClicks(field, u",x"_s);
        QCOMPARE(field->stringValue(), u"Title,x"_s);
        QCOMPARE(w.renameViewCtl()->lblPreview()->text(), u"Sample Titlex.mp3"_s);
        QCOMPARE(Preferences::shared().stringValue(RenameKeys::kLastRenameToken), u"Title,x"_s);
        // The line logged before the change carries the value from before the first key, the one
        // after it the value reached at the end.
        QVERIFY(log().contains(u"token will change : Title"_s));
        QVERIFY(log().contains(u"token changed : Title,x"_s));

        // Deleting every piece: the alert, then the file-name token.
        QTest::keyClick(field, Qt::Key_Backspace);
        // The first Backspace removes the piece "x" and the second removes Title. Only the now
        // empty pattern raises the alert; the fallback to Filename is also stored, and as it
        // yields the name the file already has, the warning appears.
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(mAlerts->count(), 1);
        QCOMPARE(mAlerts->asked().first().title, u"Alert"_s);
        QCOMPARE(mAlerts->asked().first().message, L10n::text("alert_rename_format_empty"));
        QCOMPARE(mAlerts->asked().first().buttons, QStringList{u"OK"_s});
        QCOMPARE(field->stringValue(), u"Filename"_s);
        QCOMPARE(Preferences::shared().stringValue(RenameKeys::kLastRenameToken), u"Filename"_s);
        QCOMPARE(w.renameViewCtl()->lblPreview()->text(), u"a.mp3"_s);
        QCOMPARE(w.renameViewCtl()->lblWarning()->text(), L10n::text("rename_warning_same"));

        // With no file shown an edit is only logged.
        w.renameViewCtl()->flushWithAudioItem(nullptr);
        // The stored key is removed first, so that any write by the following edit would show up
        // as a stored value. Emptying the field without a shown file must neither raise a second
        // alert nor store the fallback.
        Preferences::shared().remove(RenameKeys::kLastRenameToken);
        field->setStringValue(u"x"_s);
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(mAlerts->count(), 1);
        QVERIFY(!Preferences::shared().isStored(RenameKeys::kLastRenameToken));
    }

    void paletteHandsOutTokens()
    {
        const auto items = load({u"a.mp3"_s});
        KQRenameViewCtl *panel = sheet().renameViewCtl();
        sheet().flushWithAudioItem(items.first());
        sheet().presentAsSheet();
        TokenField *palette = panel->preTokenField();
        // The palette lists the tokens in the order of the engine's texts. The enum values
        // therefore serve as piece indexes below, as in pieceRect(Year).
        QCOMPARE(palette->pieces(), RenameTokenEngine::tokenTexts());
        QVERIFY(!palette->isEditable());
        for (int i = 0; i < 13; ++i)
            QVERIFY(palette->isTokenAt(i));
        panel->tokenField()->setStringValue(u"x"_s);
        // Dragged into the pattern.
        std::unique_ptr<QMimeData> data(palette->mimeDataForPiece(RenameTokenEngine::Album));
        // A point near the right edge lies behind the existing piece "x", so the dropped token is
        // appended and not inserted before it.
        const QPoint end(panel->tokenField()->width() - 4, panel->tokenField()->height() / 2);
        // Enter and drop are sent directly to the field, since a real drag would need a nested
        // loop driven by the window system. The drop must update the preview just as typing does.
        QDragEnterEvent enter(end, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(panel->tokenField(), &enter);
        QDropEvent drop(QPointF(end), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(panel->tokenField(), &drop);
        QCOMPARE(panel->tokenField()->stringValue(), u"x,Album"_s);
        QCOMPARE(panel->lblPreview()->text(), u"xSample Album.mp3"_s);
        // Or double-clicked in.
        QTest::mouseDClick(palette, Qt::LeftButton, {}, palette->pieceRect(RenameTokenEngine::Year).center());
        QCOMPARE(panel->tokenField()->stringValue(), u"x,Album,Year"_s);
        // Tokens added by mouse count as edits: the pattern is stored without any key having been
        // pressed.
        QCOMPARE(Preferences::shared().stringValue(RenameKeys::kLastRenameToken), u"x,Album,Year"_s);
    }

    void dateMenuSetsTheShownFileOnly()
    {
        const auto items = load({u"a.mp3"_s, u"b.mp3"_s});
        QCOMPARE(items.size(), 2);
        KQRenameViewCtl *panel = sheet().renameViewCtl();
        const QString created = tok(RenameTokenEngine::DateCreated);
        const QString modified = tok(RenameTokenEngine::DateModified);
        // Only the date tokens of the pattern have the menu.
        TokenField *field = panel->tokenField();
        QVERIFY(panel->tokenFieldHasMenuForRepresentedObject(field, created));
        QVERIFY(panel->tokenFieldHasMenuForRepresentedObject(field, modified));
        QVERIFY(!panel->tokenFieldHasMenuForRepresentedObject(field, tok(RenameTokenEngine::Title)));
        // The same token in the palette has no menu, so the answer depends on the field as well as
        // on the token.
        QVERIFY(!panel->tokenFieldHasMenuForRepresentedObject(panel->preTokenField(), modified));
        QMenu *menu = panel->tokenFieldMenuForRepresentedObject(field, modified);
        QVERIFY(menu);
        QCOMPARE(menu->title(), u"set Menu"_s);
        QCOMPARE(menu->font().pointSize(), 12);
        QStringList titles;
        for (QAction *a : menu->actions())
            titles << a->text();
        QCOMPARE(titles, RenameTokenEngine::datePatterns());
        // The registered default is ticked, as stored.
        Preferences::shared().registerDefaults({{RenameKeys::kLastRenameDateStyle, u"yyyy-MM-dd"_s}});
        menu = panel->dateMenu();
        QVERIFY(menu->actions().at(0)->isChecked());

        QFile f(items.at(0)->filePath());
        // setFileTime works only on an open file. The fixed time makes the expected preview
        // independent of when the test runs.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime(QDate(2024, 1, 5), QTime(9, 30)), QFileDevice::FileModificationTime));
        f.close();
        // The file is shown again after its time was changed, and the pattern is set after that
        // because showing a file replaces the pattern.
        panel->flushWithAudioItem(items.at(0));
        field->setStringValue(modified);
        panel->dateMenuClicked(menu->actions().at(7));  // "yy/MM/dd HH:mm"
        QCOMPARE(items.at(0)->dateFmt(), u"yy/MM/dd HH:mm"_s);
        // The chosen style belongs to the shown file; the second file keeps "yyyy-MM-dd" although
        // the choice is also stored as the last one used.
        QCOMPARE(items.at(1)->dateFmt(), u"yyyy-MM-dd"_s);
        // A slash cannot be part of a file name, so "24/01/05 09:30" becomes "24_01_05 09:30". The
        // colon is kept.
        QCOMPARE(panel->lblPreview()->text(), u"24_01_05 09:30.mp3"_s);
        QCOMPARE(Preferences::shared().stringValue(RenameKeys::kLastRenameDateStyle), u"yy/MM/dd HH:mm"_s);
        // The menu is fetched again to see the new tick. Of its eight entries just the one
        // clicked, at index 7, may be checked.
        menu = panel->dateMenu();
        for (int i = 0; i < 8; ++i)
            QCOMPARE(menu->actions().at(i)->isChecked(), i == 7);
    }

    void panelBaseOperations()
    {
        const auto items = load({u"a.mp3"_s});
        // A panel on its own, without sheet or hub, which shows that these operations depend on
        // neither.
        KQRenameViewCtl panel;
        panel.flushWithAudioItem(items.first());
        panel.tokenField()->setStringValue(u"Title,x"_s);
        QVERIFY(panel.getApplyAllItems().isEmpty());
        QCOMPARE(items.first()->renameTokenStr(), u"Title,x"_s);  // stored on the file all the same
        panel.chkApplyall()->setChecked(true);
        // With the box ticked the call also returns what is to be applied to the other files: one
        // entry, holding the pattern under the key "String".
        const QList<ApplyAllEntry> entries = panel.getApplyAllItems();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().value(u"String"_s).toString(), u"Title,x"_s);
        panel.somethingAfterSave();
        QVERIFY(!panel.chkEnabled()->isChecked());
        QVERIFY(!panel.chkApplyall()->isChecked());
        panel.setAllControlState(false);
        QVERIFY(!panel.tokenField()->isEnabled() && !panel.preTokenField()->isEnabled());
        QVERIFY(!panel.chkEnabled()->isEnabled() && !panel.chkApplyall()->isEnabled());
        // Enabling the editor controls brings back the token field but not the checkboxes, so the
        // two calls do not undo each other completely.
        panel.setEditorControlState(true);
        QVERIFY(panel.tokenField()->isEnabled() && !panel.chkEnabled()->isEnabled());
    }

    // --- the sheet ---------------------------------------------------------

    void sheetLoadsTheStoredChoice_data()
    {
        // Tag 0 is in place and tag 1 the output folder; "storedTag" is what the preferences hold
        // and "tag" what the sheet must show. Only a writable source folder lets a stored 0 stand.
        QTest::addColumn<int>("storedTag");
        QTest::addColumn<bool>("protectedFolder");
        QTest::addColumn<bool>("storedFolderExists");
        QTest::addColumn<int>("tag");
        QTest::newRow("in place, writable") << 0 << false << true << 0;
        QTest::newRow("in place, folder protected: to the output folder") << 0 << true << true << 1;
        QTest::newRow("output folder") << 1 << false << true << 1;
        QTest::newRow("stored folder gone: the default") << 1 << false << false << 1;
    }
    void sheetLoadsTheStoredChoice()
    {
        QFETCH(int, storedTag);
        QFETCH(bool, protectedFolder);
        QFETCH(bool, storedFolderExists);
        QFETCH(int, tag);
        QVERIFY(!load({u"a.mp3"_s}).isEmpty());
        // Protected only after the load, which has to write the fixture copy into the folder.
        if (protectedFolder)
            makeProtected(src());
        Preferences::shared().setValue(RenameKeys::kDefaultRenamePathOption, storedTag);
        const QString stored = storedFolderExists ? out() : mDir->filePath(u"gone"_s);
        Preferences::shared().setValue(RenameKeys::kDefaultRenameOutputPath, stored);
        QTemporaryDir home;
        // Preferences and the home folder are set before window(), the call here that brings up
        // the sheet with the stored choice. When the stored folder is gone, the default lies under
        // this temporary home instead of the user's real one.
        sheet().setRealHomeDirectory([&home] { return home.path(); });
        sheet().window();
        QCOMPARE(sheet().mtrixOption()->checkedId(), tag);
        QCOMPARE(mAlerts->count(), 0);  // switched without a word
        QCOMPARE(sheet().lblOutput()->isEnabled(), tag == 1);
        QCOMPARE(sheet().btnBrowser()->isEnabled(), tag == 1);
        QCOMPARE(sheet().lblOutput()->text(), storedFolderExists ? out() : home.path() + u"/Music/Velmora"_s);
        QCOMPARE(sheet().window()->windowModality(), Qt::WindowModal);
        // Opened again later on a file whose folder became protected, it
        // offers the output folder in the same way.
        if (tag == 0) {
            // Only the first row is still in place here. It shows that the folder is checked each
            // time the sheet is presented and not just when it is first built.
            makeProtected(src());
            sheet().presentAsSheet();
            QCOMPARE(sheet().mtrixOption()->checkedId(), 1);
            QVERIFY(sheet().lblOutput()->isEnabled());
            QCOMPARE(mAlerts->count(), 0);
            makeWritable(src());
        }
        // Cancel hides it and stores the choice.
        sheet().presentAsSheet();
        sheet().cancelDown();
        QVERIFY(!sheet().window()->isVisible());
        // Every row expects 1: three rows start on the output folder, and the first was moved
        // there when its folder became protected.
        QCOMPARE(Preferences::shared().intValue(RenameKeys::kDefaultRenamePathOption), 1);
        QCOMPARE(Preferences::shared().stringValue(RenameKeys::kDefaultRenameOutputPath), sheet().lblOutput()->text());
    }

    void titleAndStepButtonsFollowTheLibrary()
    {
        auto items = load({u"a.mp3"_s});
        sheet().flushWithAudioItem(items.first());
        QCOMPARE(sheet().lblTitle()->text(), u"a.mp3"_s);
        QVERIFY(!sheet().btnPrev()->isEnabled());
        QVERIFY(!sheet().btnNext()->isEnabled());
        // The new files join the one already loaded, so items is now a, b, c and the first is
        // still a. With more than one file both step buttons become usable.
        items = load({u"b.mp3"_s, u"c.mp3"_s});
        sheet().flushWithAudioItem(items.first());
        QVERIFY(sheet().btnPrev()->isEnabled() && sheet().btnNext()->isEnabled());
        // The step goes from the sheet through the hub to the library's selection, and the sheet
        // then shows the newly selected file. From b, two steps back lead to a and then round to
        // c.
        sheet().nextDown();
        QCOMPARE(sheet().lblTitle()->text(), u"b.mp3"_s);
        QCOMPARE(sheet().renameViewCtl()->audioFile(), items.at(1));
        sheet().prevDown();
        sheet().prevDown();
        QCOMPARE(sheet().lblTitle()->text(), u"c.mp3"_s);  // wraps round, as the library does
    }

    void inPlaceAsksForAWritableFolder_data()
    {
        QTest::addColumn<int>("answer");       // 0 Authorize, 1 Cancel
        QTest::addColumn<QString>("chooser");  // "cancel", "protected", "writable"
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("granted");
        // "tag" is where the choice must settle and "granted" whether the folder ends up in the
        // trusted list. The third row shows that these differ: picking the folder records it as
        // trusted even though it is still protected and the choice returns to the output folder.
        QTest::newRow("cancel") << 1 << QString() << 1 << false;
        QTest::newRow("authorize, chooser cancelled") << 0 << u"cancel"_s << 1 << false;
        QTest::newRow("authorize, folder still protected") << 0 << u"protected"_s << 1 << true;
        QTest::newRow("authorize, folder writable by then") << 0 << u"writable"_s << 0 << true;
    }
    void inPlaceAsksForAWritableFolder()
    {
        QFETCH(int, answer);
        QFETCH(QString, chooser);
        QFETCH(int, tag);
        QFETCH(bool, granted);
        const auto items = load({u"a.mp3"_s});
        QVERIFY(!items.isEmpty());
        makeProtected(src());
        sheet().flushWithAudioItem(items.first());
        sheet().presentAsSheet();
        // Presenting the sheet on a protected folder has already switched it to the output folder,
        // so the click below is a real change to in place.
        QCOMPARE(sheet().mtrixOption()->checkedId(), 1);
        QList<FilePanelRequest> asked;
        // Stands in for the folder chooser and records each request. Making the folder writable
        // inside the call imitates permissions that changed while the chooser was open.
        FilePanel::setResponder([&](const FilePanelRequest &r) {
            asked << r;
            if (chooser == u"cancel"_s)
                return QStringList();
            if (chooser == u"writable"_s)
                makeWritable(src());
            return QStringList{src()};
        });
        // The responder holds references to locals of this test. A failed check returns early, so
        // a scope guard removes it on every way out.
        auto restoreChooser = qScopeGuard([] { FilePanel::setResponder(nullptr); });
        // The answer is queued before the click, because the question is asked and answered within
        // it. 0 picks Authorize, the first button, and 1 picks Cancel.
        mAlerts->answer(answer);
        sheet().radioInPlace()->click();
        // Right after the click in place is still the choice, whatever the answer was. The return
        // to the output folder comes later, through the event loop.
        QVERIFY(!sheet().lblOutput()->isEnabled());
        const AlertRequest permission = mAlerts->asked().first();
        QCOMPARE(permission.title, u"Alert"_s);
        QVERIFY(permission.message.startsWith(u"Permission denied to rename the file!"_s));
        QCOMPARE(permission.buttons, (QStringList{L10n::text("Authorize"), L10n::text("Cancel")}));
        QCOMPARE(asked.size(), answer == 0 ? 1 : 0);
        if (!asked.isEmpty()) {
            QVERIFY(!asked.first().chooseFiles && asked.first().chooseFolders && !asked.first().multiple);
            QCOMPARE(asked.first().directory, src());
            QCOMPARE(asked.first().prompt, L10n::text("Authorize"));
            QCOMPARE(asked.first().parent, sheet().window());
        }
        // The output folder comes back a moment later when in place cannot work.
        QTRY_COMPARE_WITH_TIMEOUT(sheet().mtrixOption()->checkedId(), tag, 2000);
        // In the row that should stay in place the wait above succeeds at once, since tag 0 is
        // already checked. The extra 150 ms give a late switch time to happen before the second
        // check.
        QTest::qWait(150);
        QCOMPARE(sheet().mtrixOption()->checkedId(), tag);
        QCOMPARE(sheet().lblOutput()->isEnabled(), tag == 1);
        const QList<QUrl> trusted = KQTrustedPathViewCtl::sharedInstance()->aryItems();
        QCOMPARE(trusted.contains(QUrl::fromLocalFile(src())), granted);
        // A grant that leaves the folder protected is said at once.
        const bool toldNotWritable =
            mAlerts->count() == 2 && mAlerts->asked().last().title == L10n::text("NotWritablePath");
        QCOMPARE(toldNotWritable, chooser == u"protected"_s);
    }

    void outputFolderMustBeWritable_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("missing") << u"missing"_s;
        QTest::newRow("protected") << u"ro"_s;
        QTest::newRow("a file") << u"src/a.mp3"_s;
        QTest::newRow("empty") << QString();
    }
    void outputFolderMustBeWritable()
    {
        QFETCH(QString, folder);
        const auto items = load({u"a.mp3"_s});
        QDir(mDir->path()).mkdir(u"ro"_s);
        makeProtected(mDir->filePath(u"ro"_s));
        // An empty name is kept empty and not joined to the temporary folder, which would turn it
        // into a real path.
        const QString path = folder.isEmpty() ? QString() : mDir->filePath(folder);
        sheet().flushWithAudioItem(items.first());
        sheet().presentAsSheet();
        sheet().radioOutput()->setChecked(true);
        sheet().lblOutput()->setText(path);
        sheet().renameDown();
        // One alert and nothing else: the check comes before any work, so the sheet stays open, no
        // progress appears and the file keeps its path.
        QCOMPARE(mAlerts->count(), 1);
        QCOMPARE(mAlerts->asked().first().title, L10n::text("NotWritablePath"));
        QCOMPARE(mAlerts->asked().first().message, QString());
        QVERIFY2(sheet().window()->isVisible(), "the sheet stays");
        QVERIFY(!mHub->loading().isShown());
        QCOMPARE(items.first()->filePath(), src() + u"/a.mp3"_s);
        // Browsing to such a folder changes nothing either.
        ScriptedFilePanels panels;
        // The answers are used in order: the first browse gets the protected folder and is refused
        // with an alert, the second gets the writable one and is accepted. The alert total of 2
        // includes the one from renameDown.
        panels.answer({mDir->filePath(u"ro"_s)});
        panels.answer({out()});
        sheet().lblOutput()->setText(out() + u"/x"_s);
        sheet().browseDown();
        QCOMPARE(sheet().lblOutput()->text(), out() + u"/x"_s);
        QCOMPARE(mAlerts->count(), 2);
        sheet().browseDown();
        QCOMPARE(sheet().lblOutput()->text(), out());
        QVERIFY(panels.asked().first().chooseFolders && !panels.asked().first().chooseFiles);
    }

    // --- the run -----------------------------------------------------------

    void runOverRealFiles_data()
    {
        QTest::addColumn<QString>("where");  // in place, output folder, another file system
        QTest::newRow("in place") << u"in place"_s;
        QTest::newRow("output folder") << u"output"_s;
        QTest::newRow("output folder on another file system") << u"shm"_s;
    }
    void runOverRealFiles()
    {
        QFETCH(QString, where);
        // Declared outside the branch so that the second folder exists until the end of the test
        // and is then removed.
        std::unique_ptr<QTemporaryDir> shm;
        QString output;
        if (where == u"output"_s) {
            output = out();
        } else if (where == u"shm"_s) {
            shm = std::make_unique<QTemporaryDir>(u"/dev/shm/velmora-rename-XXXXXX"_s);
            struct stat a {
            }, b{};
            // A rename cannot cross file systems, so this row is meant to exercise the copying
            // route. That holds only if the two folders report different device numbers; otherwise
            // the row is skipped and not passed for the wrong reason.
            if (!shm->isValid() || ::stat(QFile::encodeName(shm->path()).constData(), &a) != 0
                || ::stat(QFile::encodeName(src()).constData(), &b) != 0 || a.st_dev == b.st_dev)
                QSKIP("NO SECOND FILE SYSTEM: /dev/shm is missing or on the same device as the temporary folder");
            output = shm->path();
        }
        const auto items = load({u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s});
        QCOMPARE(items.size(), 3);
        const QStringList titles{u"One"_s, u"Two"_s, u"Three"_s};
        QList<QByteArray> before;
        QStringList oldPaths;
        for (int i = 0; i < 3; ++i) {
            setTitle(items.at(i), titles.at(i));
            // Bytes and paths are kept from before the run, since the items point at their new
            // paths afterwards. The new titles are in memory only, so these are the untouched
            // bytes of the fixture.
            before << contents(items.at(i)->filePath());
            oldPaths << items.at(i)->filePath();
        }
        QSignalSpy progress(&mHub->loading(), &KQLoadingWndCtl::progressChanged);
        QVERIFY(run(tok(RenameTokenEngine::Title) + u",_,"_s + tok(RenameTokenEngine::Filename), true, output));

        const QString folder = output.isEmpty() ? src() : output;
        QCOMPARE(audioIn(folder), (QStringList{u"One_a.mp3"_s, u"Three_c.mp3"_s, u"Two_b.mp3"_s}));
        if (!output.isEmpty())
            QCOMPARE(audioIn(src()), QStringList());
        for (int i = 0; i < 3; ++i) {
            // The old file name already carries its extension, so "One", "_" and "a.mp3" give
            // "One_a.mp3". Each item is checked by its index, which also shows that the library's
            // order did not change.
            const QString expected = folder + u'/' + titles.at(i) + u'_' + QFileInfo(oldPaths.at(i)).fileName();
            QVERIFY(!QFileInfo::exists(oldPaths.at(i)));
            QCOMPARE(contents(expected), before.at(i));
            // The library's rows point at the new paths.
            QCOMPARE(lib()->aryItems().at(i)->filePath(), expected);
            QCOMPARE(lib()->tableModel()->itemAt(i)->filePath(), expected);
            // Read again from disk: the edited title is gone with the rename.
            QCOMPARE(items.at(i)->title(), u"Sample Title"_s);
        }
        // Progress after every file, named as it is now; the sheet is closed.
        QCOMPARE(progress.count(), 3);
        // The first value is the share done, 3 of 3 files after the last signal.
        QCOMPARE(progress.last().at(0).toDouble(), 1.0);
        QCOMPARE(progress.last().at(1).toString(), u"Renaming Three_c.mp3"_s);
        QCOMPARE(mHub->loading().lblPrgTip()->text(), L10n::text("Renaming"));
        QVERIFY(!mHub->loading().isShown());
        // Three renamed files open their folder once, and the editor is refreshed once with the
        // selected file.
        QCOMPARE(openedFolders(), QStringList{folder});
        QCOMPARE(mHub->shownAfterRun, QList<OrvaAudioFilePtr>{lib()->selectedItem()});
        const QStringList lines = log();
        QVERIFY(lines.contains(u"destPath:%1/One_a.mp3"_s.arg(folder)));
        // The log names the route taken: "copied" across file systems, "renamed" within one. The
        // result on disk looks the same either way, so only the log tells them apart.
        const QString route = where == u"shm"_s ? u"copied"_s : u"renamed"_s;
        QVERIFY(lines.contains(u"%1 %2 -> %3/One_a.mp3"_s.arg(route, oldPaths.first(), folder)));
    }

    void realWorldFilesKeepTheirBytes()
    {
        const QString corpus = TestSupport::sharedDir() + u"/fixtures/real-world"_s;
        if (TestSupport::sharedDir().isEmpty() || !QFileInfo(corpus).isDir())
            QSKIP("NO ../shared: the real-world corpus is missing, so its files were not renamed");
        QStringList paths;
        for (const QString &name : QDir(corpus).entryList(QDir::Files)) {
            if (name.endsWith(u".md"_s))
                continue;
            const QString copy = src() + u'/' + name;
            QVERIFY(QFile::copy(corpus + u'/' + name, copy));
            // QFile::copy takes over the permissions of the original, so a read-only corpus would
            // give read-only copies.
            QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner);
            paths << copy;
        }
        QSignalSpy imported(lib(), &KQLibraryViewController::importFinished);
        lib()->loadMediasWithPaths(paths, -1);
        QVERIFY(imported.wait(30000));
        const OrvaAudioFileList items = lib()->aryItems();
        // Without this the loops below could pass over next to nothing and prove nothing.
        QVERIFY(items.size() > 10);
        lib()->selectRow(0);
        const QString pattern = u"%1,_,%2,_,%3"_s.arg(tok(RenameTokenEngine::Artist), tok(RenameTokenEngine::Title),
                                                      tok(RenameTokenEngine::Filename));
        // Keyed by object and not by path, because paths change in the run. The list in items
        // keeps the objects alive, so the addresses stay valid as keys.
        QHash<const OrvaAudioFile *, QByteArray> bytes;
        QHash<const OrvaAudioFile *, QString> expected;
        for (const OrvaAudioFilePtr &f : items) {
            bytes.insert(f.get(), contents(f->filePath()));
            // As built, and fitted to the folder where a tag is very long.
            const QString built = RenameTokenEngine::getDestNameWithTokenString(pattern, f);
            // Computed before the run: the pattern contains the file name, so building it
            // afterwards would start from the new name and give a different result.
            expected.insert(f.get(), RenameNaming::planRename(built, f->filePath(), {}).name);
        }
        QVERIFY(run(pattern, true));
        for (const OrvaAudioFilePtr &f : items) {
            const QString name = expected.value(f.get());
            // Common file systems limit a name to 255 bytes, not characters, so the encoded form
            // is measured.
            QVERIFY2(!name.contains(u'/') && QFile::encodeName(name).size() <= 255, qPrintable(name));
            QCOMPARE(f->fileName(), name);
            QCOMPARE(QFileInfo(f->filePath()).absolutePath(), src());
            QCOMPARE(contents(f->filePath()), bytes.value(f.get()));
        }
        // Counts all files that were copied in, so one overwritten by a clash or left behind next
        // to its renamed copy would change the total.
        QCOMPARE(QDir(src()).entryList(QDir::Files).size(), paths.size());  // nothing lost, nothing doubled
    }

    void clashesSkipsAndUnsafeNames()
    {
        const auto items = load({u"keep.mp3"_s, u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s, u"d.mp3"_s, u"e.mp3"_s});
        QCOMPARE(items.size(), 6);
        setTitle(items.at(0), u"keep"_s);  // the name it has already
        setTitle(items.at(1), u"dup"_s);   // two files, one name
        setTitle(items.at(2), u"dup"_s);
        setTitle(items.at(3), QString());     // no name at all
        setTitle(items.at(4), u"../../x"_s);  // trying to leave the folder
        setTitle(items.at(5), u"."_s);        // a name no file can have... with the extension it can
        // Listed before the run to show that the title "../../x" created nothing beside src and
        // out.
        const QStringList parentBefore = QDir(mDir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QSignalSpy progress(&mHub->loading(), &KQLoadingWndCtl::progressChanged);
        QVERIFY(run(tok(RenameTokenEngine::Title), true));
        // Traced by title: "keep" gives the present name; the two "dup" become "dup.mp3" and
        // "dup(1).mp3"; the empty title leaves c.mp3 alone; in "../../x" the slashes turn into
        // underscores; "." plus ".mp3" makes "..mp3".
        QCOMPARE(audioIn(src()),
                 (QStringList{u".._.._x.mp3"_s, u"..mp3"_s, u"c.mp3"_s, u"dup(1).mp3"_s, u"dup.mp3"_s, u"keep.mp3"_s}));
        QCOMPARE(QDir(mDir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), parentBefore);
        QCOMPARE(items.at(2)->filePath(), src() + u"/dup(1).mp3"_s);
        QCOMPARE(items.at(3)->filePath(), src() + u"/c.mp3"_s);
        // Skipped files still count in the progress.
        QCOMPARE(progress.count(), 6);
        QCOMPARE(progress.at(0).at(1).toString(), u"Renaming keep.mp3"_s);
        const QStringList lines = log();
        // Only keep.mp3 is skipped for having its name already. The file with an empty title is
        // skipped for another reason and has its own log line.
        QCOMPARE(lines.count(u"重命名，名字相同，直接跳过"_s), 1);
        QVERIFY(lines.contains(u"rename skipped, the pattern gives %1/c.mp3 no name"_s.arg(src())));
    }

    void dotNamesAreSkipped()
    {
        const auto items = load({u"a.mp3"_s});
        // Without an extension a name of dots would be the folder itself.
        const QString bare = src() + u"/bare"_s;
        QVERIFY(QFile::rename(items.first()->filePath(), bare));
        // The file was moved behind the library's back, so the item has to be told its new path
        // before the run.
        items.first()->setFilePath(bare);
        // The pattern is plain text without a token, and the source has no extension to add, so
        // the name stays "..". The run still has to finish normally.
        QVERIFY(run(u".."_s, false));
        QVERIFY(QFileInfo::exists(bare));
        QVERIFY(log().contains(u"rename skipped, the pattern gives %1 the name \"..\""_s.arg(bare)));
        QVERIFY(openedFolders().isEmpty());
    }

    void nothingRenamedOpensNoFolder()
    {
        const auto items = load({u"a.mp3"_s, u"b.mp3"_s});
        // The file name token alone gives each file the name it already has, so both are skipped.
        // The run must still report its end and close the progress window.
        QVERIFY(run(tok(RenameTokenEngine::Filename), true));
        QCOMPARE(audioIn(src()), (QStringList{u"a.mp3"_s, u"b.mp3"_s}));
        QVERIFY(openedFolders().isEmpty());
        QVERIFY(!mHub->loading().isShown());
    }

    void onlyTheShownFilesOrTheCurrentOne()
    {
        const auto items = load({u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s});
        setTitle(items.at(0), u"rock one"_s);
        setTitle(items.at(1), u"pop"_s);
        setTitle(items.at(2), u"rock two"_s);
        // The search matches the titles set in memory, "rock one" and "rock two". With the box
        // ticked the run covers these two and leaves b alone.
        lib()->searchField()->setText(u"rock"_s);
        QVERIFY(lib()->filteredItems());
        QCOMPARE(lib()->filteredItems()->size(), 2);
        lib()->selectRow(0);
        QVERIFY(run(u"x_,"_s + tok(RenameTokenEngine::Filename), true));
        QCOMPARE(audioIn(src()), (QStringList{u"b.mp3"_s, u"x_a.mp3"_s, u"x_c.mp3"_s}));
        // Without the box only the file the sheet shows.
        lib()->searchField()->clear();
        // Selected only after the search is cleared, because rows count the shown files: row 1 is
        // b again only in the full list.
        lib()->selectRow(1);
        QVERIFY(run(u"y_,"_s + tok(RenameTokenEngine::Filename), false));
        QCOMPARE(audioIn(src()), (QStringList{u"x_a.mp3"_s, u"x_c.mp3"_s, u"y_b.mp3"_s}));
    }

    void dateAndLengthMakeOneName()
    {
        const auto items = load({u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s});
        QFile f(items.at(0)->filePath());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime(QDate(2024, 1, 5), QTime(12, 0)), QFileDevice::FileModificationTime));
        f.close();
        // The format is set on this file alone. Its slashes become underscores, and as its title
        // is emptied below, the date is the whole name: "2024_01_05.mp3".
        items.at(0)->setDateFmt(u"yyyy/MM/dd"_s);
        // 300 characters take 600 bytes in UTF-8, far over the limit of 255. Both files get this
        // title so that the shortened names also clash.
        const QString longTitle = QString(300, QChar(0x00e9));  // é, two bytes each
        setTitle(items.at(1), longTitle);
        setTitle(items.at(2), longTitle);
        const QString pattern = tok(RenameTokenEngine::DateModified) + u',' + tok(RenameTokenEngine::Title);
        setTitle(items.at(0), QString());
        QVERIFY(run(pattern, true));
        QCOMPARE(items.at(0)->filePath(), src() + u"/2024_01_05.mp3"_s);
        const QStringList names = audioIn(src());
        QCOMPARE(names.size(), 3);
        for (int i = 1; i < 3; ++i) {
            const QString name = QFileInfo(items.at(i)->filePath()).fileName();
            QVERIFY2(QFile::encodeName(name).size() <= 255, qPrintable(name));
            QVERIFY(name.endsWith(u".mp3"_s));
            QVERIFY(QFileInfo::exists(items.at(i)->filePath()));
        }
        // The number for the clash must fit within the limit as well: if it were added after the
        // shortening the name would be too long, and if it were cut off the two names would be
        // equal.
        QVERIFY(QFileInfo(items.at(2)->filePath()).fileName().endsWith(u"(1).mp3"_s));
        QVERIFY(log().filter(u"copy audio file error"_s).isEmpty());
    }

    void cancelStopsBeforeTheNextFile()
    {
        // Longer than the 20 seconds run() waits. A cancel that did not end the pause would
        // therefore make run() return false.
        Preferences::shared().setValue(RenameKeys::kRenamePauseSeconds, 30.0);
        const auto items = load({u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s});
        // Cancels as soon as the first file is reported, through the progress window and the hub's
        // relay like a user's click. Single shot, so that the second run below is not cancelled as
        // well.
        connect(
            &mHub->loading(), &KQLoadingWndCtl::progressChanged, this, [this] { mHub->loading().cancelDown(); },
            Qt::SingleShotConnection);
        // The 30 s pause after the first file is cut short by the cancel.
        QVERIFY(run(u"z_,"_s + tok(RenameTokenEngine::Filename), true));
        QCOMPARE(audioIn(src()), (QStringList{u"b.mp3"_s, u"c.mp3"_s, u"z_a.mp3"_s}));
        QVERIFY(!mHub->loading().isShown());
        QVERIFY(log().contains(u"rename canceled: 2 of 3 files left as they were"_s));
        // The next run is not cancelled by the last one's Cancel.
        Preferences::shared().setValue(RenameKeys::kRenamePauseSeconds, 0.0);
        QVERIFY(run(u"z_,"_s + tok(RenameTokenEngine::Filename), true));
        // The second run covers all three files again, so the one renamed before gets the prefix
        // twice and becomes "z_z_a.mp3".
        QCOMPARE(audioIn(src()), (QStringList{u"z_b.mp3"_s, u"z_c.mp3"_s, u"z_z_a.mp3"_s}));
    }

    void unsavedEditsGoWithTheRename()
    {
        const auto items = load({u"a.mp3"_s});
        // The artist is changed in memory only. The new name uses the edited value, but the file
        // is then read again, so the edit is dropped and both the modified status and the encoding
        // flag are cleared.
        items.first()->setArtist(u"Edited"_s);
        items.first()->setStatus(OrvaAudioFile::StatusModified);
        items.first()->setEncodingChanged(true);
        QVERIFY(run(tok(RenameTokenEngine::Artist), false));
        QCOMPARE(items.first()->filePath(), src() + u"/Edited.mp3"_s);
        QCOMPARE(items.first()->artist(), u"Sample Artist"_s);
        QCOMPARE(items.first()->status(), int(OrvaAudioFile::StatusSaved));
        QVERIFY(!items.first()->encodingChanged());
    }

    void protectedSourceFolder_data()
    {
        QTest::addColumn<bool>("toOutput");
        QTest::newRow("in place: left where it is") << false;
        QTest::newRow("to the output folder: copied, original stays") << true;
    }
    void protectedSourceFolder()
    {
        QFETCH(bool, toOutput);
        // init does not create this folder, but cleanup makes it writable again if it exists.
        QDir(mDir->path()).mkdir(u"ro"_s);
        const QString ro = mDir->filePath(u"ro"_s);
        const auto items = load({u"a.mp3"_s}, ro);
        QVERIFY(!items.isEmpty());
        const QByteArray before = contents(items.first()->filePath());
        makeProtected(ro);
        QVERIFY(run(u"n_,"_s + tok(RenameTokenEngine::Filename), false, toOutput ? out() : QString()));
        // The original must remain with the same bytes in both rows, since nothing can be removed
        // from a protected folder.
        QCOMPARE(audioIn(ro), QStringList{u"a.mp3"_s});
        QCOMPARE(contents(ro + u"/a.mp3"_s), before);
        const QStringList lines = log();
        if (toOutput) {
            QCOMPARE(items.first()->filePath(), out() + u"/n_a.mp3"_s);
            QCOMPARE(contents(out() + u"/n_a.mp3"_s), before);
            // The copy to the output folder succeeds and only removing the original fails. That is
            // logged once, the item points at the copy, and it counts as renamed, so the folder is
            // opened and no failure is told.
            QCOMPARE(lines.filter(u"remove audio file while rename error : "_s).size(), 1);
            QCOMPARE(openedFolders(), QStringList{out()});
        } else {
            QCOMPARE(items.first()->filePath(), ro + u"/a.mp3"_s);
            QCOMPARE(lines.filter(u"copy audio file error : "_s).size(), 1);
            QVERIFY(openedFolders().isEmpty());
        }
        // A file left with its old name is told once the run ends, with the reason.
        QStringList told;
        for (const AlertRequest &r : mAlerts->asked())
            if (r.title == L10n::text("rename_failed_title").arg(1))
                told << r.message;
        if (toOutput) {
            QVERIFY(told.isEmpty());
        } else {
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.first().startsWith(ro + u"/a.mp3: "_s), qPrintable(told.first()));
            // The message starts with the path and ": ", and "/a.mp3: " is 8 characters long.
            // Anything beyond that length is the reason, whose wording is left open.
            QVERIFY(told.first().size() > ro.size() + 8);
        }
    }

    void sheetLaysOutInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << u"en"_s;
        QTest::newRow("zh_CN") << u"zh_CN"_s;
    }
    void sheetLaysOutInBothLanguages()
    {
        QFETCH(QString, language);
        // The language must be installed before the hub is built again; the sheet made in init has
        // English texts.
        L10n::install(language);
        mHub = std::make_unique<FakeHub>();  // texts are taken when the sheet is built
        const auto items = load({u"05 Intro.mp3"_s, u"b.mp3"_s});
        QTemporaryDir home;
        sheet().setRealHomeDirectory([&home] { return home.path(); });
        sheet().flushWithAudioItem(items.first());
        sheet().presentAsSheet();
        QDialog *dlg = sheet().window();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        // No pattern is stored, so this is the default one. The result is the same in both
        // languages, because token names differ but the values do not.
        QCOMPARE(sheet().renameViewCtl()->lblPreview()->text(), u"3_Sample Artist_05 Intro.mp3"_s);
        // At the default size no text is cut: every control gets its width.
        for (QWidget *w : dlg->findChildren<QWidget *>()) {
            // Line edits scroll their text, and the title label and widgets with an ignored width
            // policy are exempt from the width rule. Of the rest only buttons and labels are
            // measured, since these would show cut text.
            if (!w->isVisible() || qobject_cast<QLineEdit *>(w) || w == sheet().lblTitle()
                || w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
                continue;
            if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QLabel *>(w))
                continue;
            const QString name =
                w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
            // The message names the widget and both widths, so a failure in one language can be
            // traced without running the sheet by hand.
            QVERIFY2(
                w->width() >= w->minimumSizeHint().width(),
                qPrintable(u"%1 is %2 wide, needs %3"_s.arg(name).arg(w->width()).arg(w->minimumSizeHint().width())));
        }
        // Every palette token is inside the palette.
        TokenField *palette = sheet().renameViewCtl()->preTokenField();
        for (int i = 0; i < 13; ++i)
            QVERIFY(palette->rect().contains(palette->pieceRect(i)));
        // Pictures are saved only when this variable names a folder. They are an aid for looking
        // at the layout and no check depends on them.
        const QString shots = qEnvironmentVariable("VELMORA_SNAPSHOT_DIR");
        if (!shots.isEmpty())
            dlg->grab().save(shots + u"/rename_sheet_%1.png"_s.arg(language));
        // With a warning shown, the sheet still holds everything.
        sheet().renameViewCtl()->tokenField()->setStringValue(tok(RenameTokenEngine::Composer));
        // The pattern was set by code and not typed, so the preview and warning are refreshed
        // explicitly before they are checked.
        sheet().renameViewCtl()->flushPreview();
        QVERIFY(!sheet().renameViewCtl()->lblWarning()->text().isEmpty());
        QVERIFY(dlg->rect().contains(sheet().btnRename()->geometry()));
        if (!shots.isEmpty())
            dlg->grab().save(shots + u"/rename_sheet_warning_%1.png"_s.arg(language));
    }

    void runsQueueOnOneWorker()
    {
        QCOMPARE(sheet().dispatchQueue()->name(), u"bgRename"_s);
        QCOMPARE(sheet().dispatchQueue(), sheet().dispatchQueue());
        QByteArray threadName;
        std::atomic<bool> ran{false};
        // The task refers to locals of this test, so the test waits for it before going on. The
        // thread name is written before the atomic flag is set, which makes it readable once the
        // flag is seen as true.
        sheet().dispatchQueue()->async([&] {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            threadName = name;
            ran = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(ran.load(), 5000);
        QCOMPARE(threadName, QByteArray("bgRename"));
        // Two runs started one after the other run in turn.
        const auto items = load({u"a.mp3"_s});
        KQRenameWndCtl &w = sheet();
        w.flushWithAudioItem(items.first());
        w.radioInPlace()->setChecked(true);
        QSignalSpy done(&w, &KQRenameWndCtl::renameRunFinished);
        w.renameViewCtl()->tokenField()->setStringValue(u"1_,"_s + tok(RenameTokenEngine::Filename));
        w.renameDown();
        // The field is changed while the first run may still be waiting or working. Each run must
        // keep the pattern it was started with: a becomes "1_a" and then "2_1_a", whereas sharing
        // the field would put "2_" in front twice.
        w.renameViewCtl()->tokenField()->setStringValue(u"2_,"_s + tok(RenameTokenEngine::Filename));
        w.renameDown();
        QVERIFY(done.wait(20000));
        // The first finished signal must not close the progress window while another run is
        // queued; it goes away only after the second.
        QVERIFY2(mHub->loading().isShown(), "the second run still shows its progress");
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 20000);
        QVERIFY(!mHub->loading().isShown());
        QCOMPARE(audioIn(src()), QStringList{u"2_1_a.mp3"_s});
    }
};

// Creates the QApplication that the widgets need and runs the test class. The moc include after it
// is required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestRename)
#include "tst_rename.moc"
