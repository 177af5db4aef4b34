/*
 * Checks the platform layer piece by piece: preferences, translations, text encodings, file and
 * alert dialogs, window placement, keyboard focus, desktop calls, bookmarks and the way from a
 * worker to the main thread. Tests that would otherwise touch the user's settings, open a file
 * panel or start another program first create a helper on the stack (TempPreferences,
 * ScriptedFilePanels, RecordingDesktop) and then call the same static functions as the program
 * does. The real dialogs are built through factory functions and inspected or clicked, but not run
 * modally. Tests with a "_data" partner run once for each of its rows.
 */
#include <QtTest>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <memory>

#include "TestSupport.h"
#include "platform/Alert.h"
#include "platform/Bookmarks.h"
#include "platform/Desktop.h"
#include "platform/FilePanel.h"
#include "platform/FocusKeeper.h"
#include "platform/KQNotificationCenter.h"
#include "platform/L10n.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/TextEncodings.h"
#include "platform/WindowPlacement.h"

using namespace Qt::StringLiterals;

// There are no fields: what the tests share is process-wide, such as the preferences and the
// installed language, so each test sets up the state it needs.
class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void storedValueWinsOverDefault();
    void l10nFallsBackToKey();

    void catalogueHasGroupedEncodings_data();
    void catalogueHasGroupedEncodings();
    void catalogueEntriesAllOpen();
    void strictDecoding_data();
    void strictDecoding();
    void strictEncoding_data();
    void strictEncoding();

    void scriptedFilePanelAnswersInTurn();
    void openDialogGivesEachChosenPathOnce_data();
    void openDialogGivesEachChosenPathOnce();
    void openDialogColumnsShowTheirTexts();
    void windowBesideTheMainWindow_data();
    void windowBesideTheMainWindow();
    void keyboardGoesWhereItCanBeUsed_data();
    void keyboardGoesWhereItCanBeUsed();
    void desktopOpensOnlyWebAndMailAddresses_data();
    void desktopOpensOnlyWebAndMailAddresses();
    void desktopRevealsExistingFilesOnly();

    void bookmarkResolvesSameFolder();
    void bookmarkIsStaleWhenFolderReplaced();
    void bookmarkRefusesGarbageAndMissing();

    void workerReachesMainThreadInOrder();

    void alertDialog_data();
    void alertDialog();
};

void TestPlatform::storedValueWinsOverDefault()
{
    // Created before the shared preferences are used, so that the values below go to its file,
    // whose path is read back further down.
    TempPreferences temp;
    Preferences &p = Preferences::shared();
    // Stored before the defaults are registered, to show that a default arriving later does not
    // replace the value 6.
    p.setValue(QStringLiteral("SearchType"), 6);
    p.registerDefaults({{QStringLiteral("SearchType"), 1}, {QStringLiteral("TrimLRCTime"), true}});
    QCOMPARE(p.intValue(QStringLiteral("SearchType")), 6);
    QVERIFY(p.boolValue(QStringLiteral("TrimLRCTime")));
    // A default can be read but does not count as stored, so callers can still tell whether a
    // value was ever set.
    QVERIFY(!p.isStored(QStringLiteral("TrimLRCTime")));
    // Writes pending values out; the separate QSettings below reads the file itself and would not
    // see what is still in memory.
    p.flush();
    QSettings onDisk(temp.path(), QSettings::IniFormat);
    QCOMPARE(onDisk.value(QStringLiteral("SearchType")).toInt(), 6);
    QVERIFY2(!onDisk.contains(QStringLiteral("TrimLRCTime")), "defaults are never written");
    // Removing the stored 6 uncovers the registered default again, so the value becomes 1 and not
    // 0.
    p.remove(QStringLiteral("SearchType"));
    QCOMPARE(p.intValue(QStringLiteral("SearchType")), 1);
}

void TestPlatform::l10nFallsBackToKey()
{
    L10n::install(QStringLiteral("zh_CN"));
    QCOMPARE(L10n::text("OK"), QStringLiteral("好"));
    // An unknown key comes back unchanged, so a missing translation shows the key's text instead
    // of nothing.
    QCOMPARE(L10n::text("No Such Key Anywhere"), QStringLiteral("No Such Key Anywhere"));
    // Shows that the language can be switched back while running, and leaves English installed for
    // the tests that follow.
    L10n::install(QStringLiteral("en"));
    QCOMPARE(L10n::text("OK"), QStringLiteral("OK"));
}

// Each row pairs an encoding id with a word that its display name must contain.
void TestPlatform::catalogueHasGroupedEncodings_data()
{
    QTest::addColumn<QString>("groupWord");
    QTest::addColumn<QString>("id");
    const char *rows[][2] = {
        {"Unicode", "UTF-8"},
        {"Chinese", "GB18030"},
        {"Chinese", "Big5"},
        {"Japanese", "Shift_JIS"},
        {"Japanese", "EUC-JP"},
        {"Western", "ISO-8859-1"},
        {"Western", "windows-1252"},
        {"Korean", "EUC-KR"},
        {"Cyrillic", "windows-1251"},
        {"Greek", "ISO-8859-7"},
        {"Central European", "windows-1250"},
        {"Arabic", "windows-1256"},
        {"Hebrew", "windows-1255"},
        {"Thai", "windows-874"},
        {"Turkish", "windows-1254"},
        {"Vietnamese", "windows-1258"},
        {"Baltic", "windows-1257"},
    };
    // The id doubles as the row's tag; the ids are all different, so a failure names its encoding.
    for (const auto &row : rows)
        QTest::newRow(row[1]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

void TestPlatform::catalogueHasGroupedEncodings()
{
    QFETCH(QString, groupWord);
    QFETCH(QString, id);
    const QString name = TextEncodings::displayNameForId(id);
    QVERIFY2(name.contains(groupWord, Qt::CaseInsensitive), qPrintable(name));
    // The way back from the name must lead to the same id. If two encodings shared a display name,
    // the map could hold just one of them and the other's row would fail here.
    QCOMPARE(TextEncodings::nameToId().value(name), id);
}

void TestPlatform::catalogueEntriesAllOpen()
{
    const auto &entries = TextEncodings::catalogue();
    QVERIFY2(entries.size() >= 30, qPrintable(QString::number(entries.size())));
    // Whatever the catalogue lists must have a working converter; otherwise it would offer an
    // encoding that fails as soon as it is used.
    for (const auto &e : entries)
        QVERIFY2(TextEncodings::isAvailable(e.id), qPrintable(e.id));
    // A loosely written id is still recognised: "utf8" finds the entry for UTF-8.
    QCOMPARE(TextEncodings::displayNameForId(QStringLiteral("utf8")), QStringLiteral("Unicode (UTF-8)"));
    // An unknown charset gives an empty name, "not available" and no decoded text. There is no
    // silent fallback to another encoding.
    QVERIFY(TextEncodings::displayNameForId(QStringLiteral("no-such-charset")).isEmpty());
    QVERIFY(!TextEncodings::isAvailable(QStringLiteral("no-such-charset")));
    QVERIFY(!TextEncodings::decode("abc", QStringLiteral("no-such-charset")));
}

// Malformed input must give no value at all, rather than text with replacement characters. The
// invalid rows leave the text empty because it is not compared.
void TestPlatform::strictDecoding_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");
    QTest::newRow("utf8 accented") << u"UTF-8"_s << QByteArray("caf\xc3\xa9") << true << u"café"_s;
    // C3 opens a two-byte sequence, but 28 is not a continuation byte, which would have to lie
    // between 80 and BF.
    QTest::newRow("utf8 broken sequence") << u"UTF-8"_s << QByteArray("\xc3\x28") << false << QString();
    // These three bytes have the form of a UTF-8 sequence but stand for U+D800, half of a
    // surrogate pair, which UTF-8 does not allow.
    QTest::newRow("utf8 lone surrogate") << u"UTF-8"_s << QByteArray("\xed\xa0\x80") << false << QString();
    // Latin-1 maps each byte to the code point of the same number, so no byte can be invalid: E9
    // is é, FF is U+00FF.
    QTest::newRow("latin1 any byte") << u"ISO-8859-1"_s << QByteArray("\xe9\xff") << true << u"é\u00ff"_s;
    QTest::newRow("gb18030 chinese") << u"GB18030"_s << QByteArray("\xd6\xd0\xce\xc4") << true << u"中文"_s;
    // D6 needs a second byte. The decoder sees nothing wrong until the input ends, so the end
    // itself has to be checked for an unfinished character.
    QTest::newRow("gb18030 truncated") << u"GB18030"_s << QByteArray("\xd6") << false << QString();
    QTest::newRow("gb18030 invalid") << u"GB18030"_s << QByteArray("\xff") << false << QString();
    QTest::newRow("shift jis japanese") << u"Shift_JIS"_s << QByteArray("\x93\xfa\x96\x7b") << true << u"日本"_s;
    // 81 is a lead byte, but 20 lies below the range of trail bytes, which starts at 40.
    QTest::newRow("shift jis bad trail") << u"Shift_JIS"_s << QByteArray("\x81\x20") << false << QString();
    QTest::newRow("euc-kr invalid") << u"EUC-KR"_s << QByteArray("\xff\xff") << false << QString();
    QTest::newRow("big5 bad trail") << u"Big5"_s << QByteArray("\xa1\x20") << false << QString();
    // Empty input is valid and gives an empty text, which is different from no value.
    QTest::newRow("empty") << u"Shift_JIS"_s << QByteArray() << true << QString();
}

void TestPlatform::strictDecoding()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QString, text);
    const auto decoded = TextEncodings::decode(bytes, id);
    // Checked first, because reading the text of an empty optional is undefined; the comparison
    // below runs for valid rows alone.
    QCOMPARE(decoded.has_value(), valid);
    if (valid)
        QCOMPARE(*decoded, text);
}

// The counterpart of the decoding table: a character that the target encoding lacks must make the
// whole conversion fail, not turn into a question mark.
void TestPlatform::strictEncoding_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("latin1") << u"ISO-8859-1"_s << u"café"_s << true << QByteArray("caf\xe9");
    QTest::newRow("latin1 refuses cjk") << u"ISO-8859-1"_s << u"日本"_s << false << QByteArray();
    QTest::newRow("gb18030") << u"GB18030"_s << u"中文"_s << true << QByteArray("\xd6\xd0\xce\xc4");
    QTest::newRow("shift jis refuses hangul") << u"Shift_JIS"_s << u"한"_s << false << QByteArray();
    // Each character U+4E2D takes three bytes, so 300 characters become 900 bytes. An output
    // buffer sized by the length of the text would be too small, so this row covers the growing.
    QTest::newRow("long text grows") << u"UTF-8"_s << QString(300, QChar(0x4e2d)) << true
                                     << QByteArray("\xe4\xb8\xad").repeated(300);
}

void TestPlatform::strictEncoding()
{
    QFETCH(QString, id);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);
    const auto encoded = TextEncodings::encode(text, id);
    QCOMPARE(encoded.has_value(), valid);
    if (valid)
        QCOMPARE(*encoded, bytes);
}

void TestPlatform::scriptedFilePanelAnswersInTurn()
{
    // While this object exists, panel calls are answered from its list and recorded, so no dialog
    // opens and waits for a user.
    ScriptedFilePanels panels;
    // One answer, a list of two paths, is queued; the second panel call below finds none left.
    panels.answer({QStringLiteral("/music/a.mp3"), QStringLiteral("/music/folder")});
    FilePanelRequest r;
    r.chooseFolders = true;
    r.multiple = true;
    r.fileTypes = QStringList{QStringLiteral("mp3"), QStringLiteral("flac")};
    // The extra brackets keep the commas of the braced list from being read as separate macro
    // arguments.
    QCOMPARE(FilePanel::run(r), (QStringList{QStringLiteral("/music/a.mp3"), QStringLiteral("/music/folder")}));
    QVERIFY2(FilePanel::chooseFolder(QStringLiteral("Pick")).isEmpty(), "no answer left means cancel");
    // The cancelled call is recorded too, so both requests can be inspected.
    QCOMPARE(panels.count(), 2);
    QCOMPARE(panels.asked().at(0).fileTypes, r.fileTypes);
    // chooseFolder() builds its own request: choosing files must be off and the title must be the
    // one passed in.
    QVERIFY(!panels.asked().at(1).chooseFiles);
    QCOMPARE(panels.asked().at(1).title, QStringLiteral("Pick"));
}

namespace {
// A folder to choose from: two subfolders and a file.
struct ChoiceFolder {
    QTemporaryDir dir;
    ChoiceFolder()
    {
        QDir(dir.path()).mkpath(u"album"_s);
        QDir(dir.path()).mkpath(u"more"_s);
        // The long name makes the name column need more width than short names would, which the
        // column test relies on. The suffix is one of the types importRequest asks for, so the
        // file is listed.
        QFile f(dir.filePath(u"A rather long file name of a live recording.mp3"_s));
        f.open(QIODevice::WriteOnly);
    }
};

// The shown view of the files in the dialog (list or detail).
QAbstractItemView *shownFileView(QFileDialog *dialog)
{
    for (auto *view : dialog->findChildren<QAbstractItemView *>())
        if (view->isVisible() && qobject_cast<QFileSystemModel *>(view->model()) && !qobject_cast<QHeaderView *>(view))
            return view;
    return nullptr;
}

// A request in which files, folders and multiple choice are all allowed, the mix used by both
// dialog tests.
FilePanelRequest importRequest(const QString &folder)
{
    FilePanelRequest r;
    r.chooseFiles = r.chooseFolders = r.multiple = true;
    r.fileTypes = {u"mp3"_s, u"flac"_s};
    r.directory = folder;
    return r;
}
}  // namespace

// In the detail view a selected row covers several columns, so one folder yields several selected
// cells. The rows check that its path still comes out once, for one folder, for two, and in the
// list view.
void TestPlatform::openDialogGivesEachChosenPathOnce_data()
{
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("detail view, a folder") << int(QFileDialog::Detail) << QStringList{u"album"_s};
    QTest::newRow("detail view, two folders") << int(QFileDialog::Detail) << QStringList{u"album"_s, u"more"_s};
    QTest::newRow("list view, a folder") << int(QFileDialog::List) << QStringList{u"album"_s};
}

void TestPlatform::openDialogGivesEachChosenPathOnce()
{
    QFETCH(int, viewMode);
    QFETCH(QStringList, rows);
    ChoiceFolder folder;
    const FilePanelRequest request = importRequest(folder.dir.path());
    std::unique_ptr<QFileDialog> dialog(FilePanel::makeDialogForTesting(request));
    dialog->setViewMode(QFileDialog::ViewMode(viewMode));
    dialog->show();
    QAbstractItemView *view = shownFileView(dialog.get());
    QVERIFY(view);
    // The plain cast holds because shownFileView has already checked the model's type.
    auto *model = static_cast<QFileSystemModel *>(view->model());
    QStringList expected;
    for (const QString &row : rows) {
        const QModelIndex index = model->index(folder.dir.filePath(row));
        QVERIFY(index.isValid());
        // Select without Clear adds to the selection, so the second folder joins the first. Rows
        // extends it over all the columns, which is the case that could repeat a path.
        view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        expected << folder.dir.filePath(row);
    }
    // Open takes the selected rows as they are.
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QPushButton *open = buttons->button(QDialogButtonBox::Open);
    QVERIFY(open && open->isEnabled());
    // Presses the real button, so the dialog's own accept logic runs; show() did not block, and
    // the result can be read right afterwards.
    open->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // The order counts as well: the paths must come in the order in which the rows were selected.
    QCOMPARE(FilePanel::chosenPathsForTesting(dialog.get(), request), expected);
}

void TestPlatform::openDialogColumnsShowTheirTexts()
{
    ChoiceFolder folder;
    std::unique_ptr<QFileDialog> dialog(FilePanel::makeDialogForTesting(importRequest(folder.dir.path())));
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    // Widths are measured on a window that is really on the screen, after its layout has been
    // done.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *tree = qobject_cast<QTreeView *>(shownFileView(dialog.get()));
    QVERIFY(tree);
    // The model lists the folder in the background. The three rows are the two subfolders and the
    // file; measuring earlier could miss the long name.
    QTRY_VERIFY_WITH_TIMEOUT(tree->model()->rowCount(tree->rootIndex()) == 3, 5000);
    // Lets work triggered by the arriving rows, such as adjusting the columns, finish before the
    // widths are read.
    QCoreApplication::processEvents();
    QHeaderView *header = tree->header();
    // Hidden columns take no room and are skipped. The width hint is asked through the base class
    // because QTreeView makes sizeHintForColumn protected, while QAbstractItemView has it public.
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        // Room for the column's title and for every cell of it: nothing elided.
        const int needed =
            std::max(header->sectionSizeHint(c), static_cast<QAbstractItemView *>(tree)->sizeHintForColumn(c));
        QVERIFY2(header->sectionSize(c) >= needed,
                 qPrintable(u"column %1: %2 < %3"_s.arg(c).arg(header->sectionSize(c)).arg(needed)));
    }
    // The whole dialog fits on its screen.
    QVERIFY(dialog->screen()->availableGeometry().size().width() >= dialog->frameGeometry().width());
}

void TestPlatform::windowBesideTheMainWindow_data()
{
    // A 1920 x 1040 screen (a panel takes the last 40 rows), a 460 x 400 window.
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QPoint>("expected");
    // The gap is 8 pixels: 100 + 1100 + 8 = 1208, and 1208 + 460 = 1668 still fits into 1920. The
    // tops are lined up at 100.
    QTest::newRow("room on the right") << QRect(100, 100, 1100, 720) << QPoint(1208, 100);
    // On the right it would end at 700 + 1100 + 8 + 460 = 2268, beyond 1920, so it goes left: 700
    // - 8 - 460 = 232.
    QTest::newRow("only on the left") << QRect(700, 50, 1100, 720) << QPoint(232, 50);
    // Lined up at 800 the window would end at 1200, so it is moved up to 1040 - 400 = 640 while
    // the side stays the right one.
    QTest::newRow("top lined up, kept on the screen") << QRect(100, 800, 1100, 200) << QPoint(1208, 640);
    // Neither side has 468 pixels free, so it goes below: 50 + 500 + 8 = 558, ending at 958, with
    // the left edges lined up.
    QTest::newRow("wide window: under it") << QRect(100, 50, 1700, 500) << QPoint(100, 558);
    // Below would start at 1008 and end at 1408, past the bottom, so it goes above: 600 - 8 - 400
    // = 192.
    QTest::newRow("wide window low down: over it") << QRect(100, 600, 1700, 400) << QPoint(100, 192);
    // All four sides fail, so covering the main window is accepted: the window sits at the right
    // edge, 1920 - 460 = 1460, and at the top.
    QTest::newRow("no room anywhere: on the screen") << QRect(0, 0, 1900, 1000) << QPoint(1460, 0);
    // The right side still works from a negative start: -300 + 1100 + 8 = 808. The top of -50 is
    // brought back to 0.
    QTest::newRow("main window partly off the screen") << QRect(-300, -50, 1100, 720) << QPoint(808, 0);
}

void TestPlatform::windowBesideTheMainWindow()
{
    QFETCH(QRect, anchor);
    QFETCH(QPoint, expected);
    const QRect available(0, 0, 1920, 1040);
    const QSize size(460, 400);
    const QPoint at = WindowPlacement::beside(anchor, size, available);
    QCOMPARE(at, expected);
    // Holds for each row whatever side was chosen: the window must lie wholly inside the available
    // area.
    QVERIFY(available.contains(QRect(at, size)));
}

void TestPlatform::keyboardGoesWhereItCanBeUsed_data()
{
    QTest::addColumn<QString>("focus");     // the window the toolkit holds as active
    QTest::addColumn<bool>("dialog");       // a window-modal dialog is up on the main window
    QTest::addColumn<QString>("expected");  // what the keeper activates ("" nothing)
    QTest::newRow("main window, nothing in front") << u"main"_s << false << QString();
    // A hidden window that still counts as active would swallow the keys, so the main window has
    // to take over.
    QTest::newRow("a hidden window") << u"hidden"_s << false << u"main"_s;
    QTest::newRow("a hidden window, a dialog up") << u"hidden"_s << true << u"dialog"_s;
    QTest::newRow("main window blocked by its dialog") << u"main"_s << true << u"dialog"_s;
    QTest::newRow("the dialog itself") << u"dialog"_s << true << QString();
    // The dialog is modal to the main window alone, so another visible window keeps the keyboard.
    QTest::newRow("another window of ours") << u"other"_s << true << QString();
    // No active window of our own means that the user is elsewhere; the keeper must not pull the
    // focus back.
    QTest::newRow("another program") << QString() << true << QString();
}

void TestPlatform::keyboardGoesWhereItCanBeUsed()
{
    QFETCH(QString, focus);
    QFETCH(bool, dialog);
    QFETCH(QString, expected);
    QWidget main;
    main.resize(300, 200);
    main.show();
    QWidget other;
    other.show();
    QWidget hidden;
    // Shown once and then hidden, so that it has a window handle. Without one windowHandle() would
    // be null, and the row could not be told from "another program".
    hidden.show();
    hidden.hide();
    // The main window as parent, together with window modality, makes this the dialog that blocks
    // it. It is shown just in the rows that ask for it.
    QDialog modal(&main);
    modal.setWindowModality(Qt::WindowModal);
    if (dialog)
        modal.show();
    const FocusKeeper keeper(&main);
    const QHash<QString, QWidget *> windows{
        {u"main"_s, &main}, {u"hidden"_s, &hidden}, {u"dialog"_s, &modal}, {u"other"_s, &other}};
    // The active window is handed in as an argument, so the test does not depend on which window
    // the system really activates.
    const QWindow *focused = focus.isEmpty() ? nullptr : windows.value(focus)->windowHandle();
    QCOMPARE(keeper.rightfulWindow(focused), expected.isEmpty() ? nullptr : windows.value(expected));
}

void TestPlatform::desktopOpensOnlyWebAndMailAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << u"http://example.org/lyrics?q=a"_s << true;
    // QUrl turns the scheme into lower case while parsing, so capitals in an address must make no
    // difference.
    QTest::newRow("https upper case") << u"HTTPS://example.org/"_s << true;
    QTest::newRow("mailto") << u"mailto:support@example.org"_s << true;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
    QTest::newRow("ftp") << u"ftp://example.org/"_s << false;
    // A web scheme is not enough, a host is needed too. The mailto row has no host either and is
    // accepted, so this rule applies to web addresses.
    QTest::newRow("no host") << u"http:///path"_s << false;
    QTest::newRow("relative") << u"/home/user"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestPlatform::desktopOpensOnlyWebAndMailAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    RecordingDesktop desktop;
    QCOMPARE(Desktop::openUrl(QUrl(address)), opened);
    // A refused address must not reach the desktop at all; returning false after trying would not
    // do.
    QCOMPARE(desktop.calls().size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(desktop.calls().first().kind, DesktopCall::OpenUrl);
}

void TestPlatform::desktopRevealsExistingFilesOnly()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("song.mp3"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    RecordingDesktop desktop;
    QVERIFY(Desktop::revealFile(file));
    QVERIFY(!Desktop::revealFile(dir.filePath(QStringLiteral("missing.mp3"))));
    // The path exists, but openFolder also has to check that it is a folder.
    QVERIFY2(!Desktop::openFolder(file), "a file is not a folder");
    QVERIFY(Desktop::openFolder(dir.path()));
    // Four calls, two of them refused: just the accepted ones are recorded, in the order they were
    // made.
    QCOMPARE(desktop.calls().size(), 2);
    QCOMPARE(desktop.calls().at(0).kind, DesktopCall::RevealFile);
    QCOMPARE(desktop.calls().at(0).target, file);
    QCOMPARE(desktop.calls().at(1).kind, DesktopCall::OpenFolder);
}

void TestPlatform::bookmarkResolvesSameFolder()
{
    QTemporaryDir dir;
    const QByteArray record = Bookmarks::create(dir.path());
    QVERIFY(!record.isEmpty());
    const auto resolved = Bookmarks::resolve(record);
    QVERIFY(resolved);
    // The record leads back to the path it was made from, and since the folder is the same one it
    // is not stale.
    QCOMPARE(resolved->path, dir.path());
    QVERIFY(!resolved->stale);
    QVERIFY(Bookmarks::startAccessing(resolved->path));
}

void TestPlatform::bookmarkIsStaleWhenFolderReplaced()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Music"));
    QVERIFY(QDir().mkdir(folder));
    // Made while the first "Music" exists; the record has to identify that very folder and not
    // just its path.
    const QByteArray record = Bookmarks::create(folder);
    // The old folder is kept elsewhere so its inode cannot be reused.
    QVERIFY(QDir().rename(folder, dir.filePath(QStringLiteral("Old"))));
    QVERIFY(QDir().mkdir(folder));
    const auto resolved = Bookmarks::resolve(record);
    // A replaced folder still resolves, with stale set, so the caller can choose what to do. That
    // differs from a missing folder, which gives no result.
    QVERIFY(resolved);
    QCOMPARE(resolved->path, folder);
    QVERIFY(resolved->stale);
}

void TestPlatform::bookmarkRefusesGarbageAndMissing()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Gone"));
    QVERIFY(QDir().mkdir(folder));
    const QByteArray record = Bookmarks::create(folder);
    QVERIFY(QDir().rmdir(folder));
    // The record itself is intact, but its folder is gone, so there is nothing to resolve.
    QVERIFY(!Bookmarks::resolve(record));
    QVERIFY(Bookmarks::create(folder).isEmpty());
    QVERIFY(Bookmarks::create(QString()).isEmpty());
    QVERIFY(!Bookmarks::resolve(QByteArray("not a record")));
    // The first nine bytes of a real record: a good beginning must not be enough when the rest is
    // missing.
    QVERIFY(!Bookmarks::resolve(Bookmarks::create(dir.path()).left(9)));
}

void TestPlatform::workerReachesMainThreadInOrder()
{
    QStringList seen;
    bool ranOnMain = false;
    int notified = 0;
    QObject receiver;
    // Adds 1 on the main thread and 100 on any other, so a final count of 1 proves the thread and
    // the single delivery at once.
    connect(KQNotificationCenter::defaultCenter(), &KQNotificationCenter::KQLoadingPrgWndCanceledNotification,
            &receiver, [&] { notified += MainThread::isMainThread() ? 1 : 100; });
    // The lists and flags are captured by reference without a lock; that works because the posted
    // code runs on the main thread, which is also the one that reads them.
    QThread *worker = QThread::create([&] {
        MainThread::post([&] { seen << QStringLiteral("first"); });
        MainThread::post([&] { seen << QStringLiteral("second"); });
        // Holds the worker until the main thread has run the code, so ranOnMain is set before the
        // notification is posted.
        MainThread::postAndWait([&] { ranOnMain = MainThread::isMainThread(); });
        KQNotificationCenter::defaultCenter()->postLoadingPrgWndCanceled();
    });
    worker->start();
    // Must run events while it waits. A plain worker->wait() would block both sides, since the
    // worker in turn waits for the main thread in postAndWait.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
    // The notification is delivered through the event loop and may still be queued when the worker
    // has finished, so it gets a wait of its own.
    QTRY_COMPARE_WITH_TIMEOUT(notified, 1, 10000);
    delete worker;
    QVERIFY(ranOnMain);
    QCOMPARE(seen, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    bool direct = false;
    // Queued here, the code could never run, because the thread that has to run it would be the
    // one waiting.
    MainThread::postAndWait([&] { direct = true; });
    QVERIFY2(direct, "on the main thread postAndWait runs at once");
}

QTEST_MAIN(TestPlatform)
// The dialog behind Alert::run: the title of several lines (a save report)
// is the main text inside it, never the window caption.
void TestPlatform::alertDialog_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("icon");
    QTest::newRow("warning") << int(AlertRequest::Warning) << int(QMessageBox::Warning);
    QTest::newRow("information") << int(AlertRequest::Informational) << int(QMessageBox::Information);
    QTest::newRow("critical") << int(AlertRequest::Critical) << int(QMessageBox::Critical);
}

void TestPlatform::alertDialog()
{
    QFETCH(int, style);
    QFETCH(int, icon);
    AlertRequest r;
    r.title = QStringLiteral("0 file(s) saved.\n\n1 files are not writeable,including:\nro.mp3\n");
    r.message = QStringLiteral("More");
    r.buttons = {QStringLiteral("Replace"), QStringLiteral("Stop"), QStringLiteral("Keep Both Files")};
    r.checkBoxText = QStringLiteral("Apply all");
    r.style = AlertRequest::Style(style);
    // The caller owns the dialog, hence the unique_ptr. It is examined without being shown, so
    // nothing waits for a click.
    std::unique_ptr<QMessageBox> box(Alert::makeDialog(r));
    QCOMPARE(box->windowTitle(), QGuiApplication::applicationDisplayName());
    QCOMPARE(box->text(), r.title);
    QCOMPARE(box->informativeText(), r.message);
    QCOMPARE(int(box->icon()), icon);
    // The pointer is tested first, since a box without a check box returns null.
    QVERIFY(box->checkBox() && box->checkBox()->text() == r.checkBoxText);
    // The first button of the request becomes the default, the one that the Return key presses.
    QCOMPARE(box->defaultButton()->text(), r.buttons.first());
}

#include "tst_platform.moc"
