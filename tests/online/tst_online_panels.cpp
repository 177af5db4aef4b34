// The lyrics panel and the lyric choice window, offscreen: what the panel
// shows and writes back, its alignment setting, the site search address, the
// choice window's answers; both rendered in English and Chinese.
#include <QtTest>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextOption>
#include <QToolButton>

#include "TestSupport.h"
#include "online/KQLyricsViewController.h"
#include "online/LrcSelWndCtl.h"
#include "platform/Desktop.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"

using namespace Qt::StringLiterals;

// Drives the lyrics panel and the choice window through their real widgets, on copies of one MP3
// fixture. QtTest runs init and cleanup around every test function and every data row, so each row
// gets its own TempPreferences, while mDir and the copies in it last as long as the test object. A
// _data slot feeds the slot of the same name, and its column names must match the QFETCH names
// there.
class TestOnlinePanels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void panelShowsAndWritesBack();
    void typingMarksTheFileOnlyWhenTheUserTypes();
    void alignment_data();
    void alignment();
    void siteSearch_data();
    void siteSearch();

    void choiceWindowAnswers();
    void renderInBothLanguages_data();
    void renderInBothLanguages();

private:
    OrvaAudioFilePtr openCopy(const QString &name);
    // Held by pointer so that init can make a new one for each row. The alignment row that expects
    // nothing stored would fail if the key written by another row were still there.
    std::unique_ptr<TempPreferences> mPrefs;
    QTemporaryDir mDir;
};

void TestOnlinePanels::initTestCase() { L10n::install(u"en"_s); }

void TestOnlinePanels::init() { mPrefs = std::make_unique<TempPreferences>(); }

void TestOnlinePanels::cleanup() { mPrefs.reset(); }

// Gives null when the fixture could not be copied, so callers verify the pointer before using it.
// Tests change titles and lyrics, hence a copy and not the fixture itself. The name matters too:
// the panel can search by it.
OrvaAudioFilePtr TestOnlinePanels::openCopy(const QString &name)
{
    const QString path = TestSupport::copyFixture(u"sample.mp3"_s, mDir.path(), name);
    return path.isEmpty() ? nullptr : OrvaAudioFileMgr::createAudioFileWithPath(path);
}

void TestOnlinePanels::panelShowsAndWritesBack()
{
    const OrvaAudioFilePtr file = openCopy(u"no lyric.mp3"_s);
    QVERIFY(file);
    // The comparisons with an empty text below mean something only if the file starts without a
    // lyric.
    QVERIFY(file->lyric().isEmpty());

    KQLyricsViewController panel;
    // Put in the view before any file is shown. If flushWithAudioItem did not replace it, the
    // write back would store it as this file's lyric.
    panel.txtContent()->setPlainText(u"left over"_s);
    panel.flushWithAudioItem(file);
    QCOMPARE(panel.txtContent()->toPlainText(), QString());
    // Written back whatever the status, even with nothing typed: the empty
    // text, never what the view held before.
    panel.serializeToAudioItem();
    QCOMPARE(file->lyric(), QString());
    QCOMPARE(file->status(), int(OrvaAudioFile::StatusSaved));

    file->setLyric(u"Line one\nLine two"_s);
    // The lyric was changed on the file, not in the panel, so the file is handed over again before
    // the view is compared.
    panel.flushWithAudioItem(file);
    QCOMPARE(panel.txtContent()->toPlainText(), u"Line one\nLine two"_s);
    panel.txtContent()->clear();  // the user empties it: the lyric goes
    panel.serializeToAudioItem();
    QCOMPARE(file->lyric(), QString());
    // A null file is allowed and empties the view.
    panel.flushWithAudioItem(nullptr);
    QCOMPARE(panel.txtContent()->toPlainText(), QString());
    panel.serializeToAudioItem();  // no file: nothing to write, nothing breaks
}

// Text set by the program and text typed by the user must differ in effect: setLyricText leaves
// the status at saved, a key press turns it to modified.
void TestOnlinePanels::typingMarksTheFileOnlyWhenTheUserTypes()
{
    const OrvaAudioFilePtr file = openCopy(u"typing.mp3"_s);
    QVERIFY(file);
    KQLyricsViewController panel;
    panel.flushWithAudioItem(file);
    panel.setLyricText(u"downloaded"_s);
    QCOMPARE(file->status(), int(OrvaAudioFile::StatusSaved));
    QTest::keyClicks(panel.txtContent(), u"x"_s);
    QCOMPARE(file->status(), int(OrvaAudioFile::StatusModified));
    panel.serializeToAudioItem();
    // The two pieces are looked for separately, so the test does not fix whether the x lands
    // before or after the downloaded text.
    QVERIFY(file->lyric().contains(u"downloaded"_s));
    QVERIFY(file->lyric().contains(u"x"_s));
}

// Segments 0, 1 and 2 stand for left, centred and right. An invalid QVariant means that the key is
// left unset.
void TestOnlinePanels::alignment_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("segment");
    QTest::addColumn<int>("alignment");
    QTest::newRow("nothing stored: centred") << QVariant() << 1 << int(Qt::AlignHCenter);
    QTest::newRow("left") << QVariant(0) << 0 << int(Qt::AlignLeft);
    QTest::newRow("right") << QVariant(2) << 2 << int(Qt::AlignRight);
    // 7 is no segment. It falls back to 1, the same as with nothing stored, and is not clamped to
    // the nearest segment, 2.
    QTest::newRow("out of range: centred") << QVariant(7) << 1 << int(Qt::AlignHCenter);
}

void TestOnlinePanels::alignment()
{
    QFETCH(QVariant, stored);
    QFETCH(int, segment);
    QFETCH(int, alignment);
    // Must come before the panel is made, because the panel is compared right after its
    // construction. With nothing stored the key stays absent, so the isStored check below shows
    // that the panel wrote it.
    if (stored.isValid())
        Preferences::shared().setValue(u"LyricAligenKey"_s, stored);
    KQLyricsViewController panel;
    QCOMPARE(panel.ctlAligenSelectedSegment(), segment);
    QCOMPARE(int(panel.txtContent()->document()->defaultTextOption().alignment()), alignment);
    // Stored at once, before the user touched anything.
    QVERIFY(Preferences::shared().isStored(u"LyricAligenKey"_s));
    // For the stored 7 this expects 1: the bad value is replaced in the preferences, not just
    // ignored.
    QCOMPARE(Preferences::shared().intValue(u"LyricAligenKey"_s), segment);
    QCOMPARE(panel.txtContent()->font().pointSize(), 13);

    panel.ctlAligenSegment(2)->click();
    QCOMPARE(int(panel.txtContent()->document()->defaultTextOption().alignment()), int(Qt::AlignRight));
    QCOMPARE(Preferences::shared().intValue(u"LyricAligenKey"_s), 2);
}

void TestOnlinePanels::siteSearch_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<int>("site");
    QTest::addColumn<QString>("address");  // empty: nothing opened
    // With an empty title the file name without its extension is searched. The plus joins artist
    // and title, while the space inside "07 Song" becomes %20.
    QTest::newRow("07 Song, empty title, site 2")
        << u"07 Song.mp3"_s << QString() << u"X"_s << 2 << u"https://search.azlyrics.com/search.php?q=X+07%20Song"_s;
    QTest::newRow("title wins over the name") << u"07 Song.mp3"_s << u"Who?"_s << u"Simon & Garfunkel"_s << 3
                                              << u"https://genius.com/search?q=Simon%20%26%20Garfunkel+Who%3F"_s;
    // Site 0 puts artist and title into the path with a colon between them, and the slash in
    // "Up/Down" stays as it is.
    QTest::newRow("site 0 takes the path") << u"a.mp3"_s << u"Two Rooms"_s << u"Up/Down"_s << 0
                                           << u"https://www.musixmatch.com/search/Up/Down:Two%20Rooms"_s;
    // -1 is the current index of a QComboBox with nothing selected.
    QTest::newRow("no site chosen") << u"a.mp3"_s << u"T"_s << u"A"_s << -1 << QString();
}

void TestOnlinePanels::siteSearch()
{
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(int, site);
    QFETCH(QString, address);
    // Made before the panel, so that a search at any point below shows up in its list of calls.
    RecordingDesktop desktop;
    KQLyricsViewController panel;
    panel.searchLyricDown();  // no file shown: nothing
    QVERIFY(desktop.calls().isEmpty());

    const OrvaAudioFilePtr file = openCopy(fileName);
    QVERIFY(file);
    // Set even when empty: the first row needs a file without a title, whatever tag the fixture
    // carries.
    file->setTitle(title);
    file->setArtist(artist);
    panel.flushWithAudioItem(file);
    panel.pBtnSites()->setCurrentIndex(site);
    panel.btnSearchLyric()->click();
    if (address.isEmpty()) {
        QVERIFY(desktop.calls().isEmpty());
        return;
    }
    QCOMPARE(desktop.calls().size(), 1);
    QCOMPARE(desktop.calls().first().kind, DesktopCall::OpenUrl);
    // Compared in encoded form, since a decoded address would hide whether a space or an ampersand
    // had been escaped.
    QCOMPARE(QUrl(desktop.calls().first().target).toEncoded(), address.toLatin1());
}

// One window object answers several questions in a row. exitStatus is 1 only after a confirmation,
// and every flushWithArray sets it back to 0.
void TestOnlinePanels::choiceWindowAnswers()
{
    LrcSelWndCtl ctl;
    QCOMPARE(ctl.exitStatus(), 0);
    // Attached before the first fill, so the model's change signals are checked during each
    // flushWithArray. In QtTest mode a violation fails this test.
    QAbstractItemModelTester tester(ctl.tbView()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QList<LRCSelectItem> items{{u"Zeta"_s, u"B"_s}, {u"Alpha"_s, u"A"_s}, {u"Mid"_s, u"C"_s}};
    ctl.flushWithArray(items, u"Song"_s, u"Singer"_s);
    // In the order the service sent them.
    QCOMPARE(ctl.numberOfRowsInTableView(), 3);
    QCOMPARE(ctl.tbView()->model()->index(0, 0).data().toString(), u"Zeta"_s);
    QCOMPARE(ctl.tbView()->model()->index(1, 1).data().toString(), u"A"_s);
    QCOMPARE(ctl.tableViewObjectValue(u"Artist"_s, 2), u"C"_s);
    // An unknown column name, or a row past the end such as 3 of 3, gives an empty text.
    QCOMPARE(ctl.tableViewObjectValue(u"Other"_s, 0), QString());
    QCOMPARE(ctl.tableViewObjectValue(u"Title"_s, 3), QString());
    QCOMPARE(ctl.lblTip()->text(), L10n::text("LyricSelTip").arg(u"Song"_s, u"Singer"_s));
    QVERIFY(ctl.lblTip()->text().indexOf(u"Song"_s) < ctl.lblTip()->text().indexOf(u"Singer"_s));
    // The first row is selected as soon as the list is filled, so there is a choice before the
    // user touches the table.
    QCOMPARE(ctl.selectedRow(), 0);

    ctl.tbView()->selectRow(2);
    ctl.btnDone()->click();
    QCOMPARE(ctl.exitStatus(), 1);
    QCOMPARE(ctl.selectedRow(), 2);

    // The next question starts unanswered: closing the window is no confirmation.
    ctl.flushWithArray(items, u"Song"_s, u"Singer"_s);
    QCOMPARE(ctl.exitStatus(), 0);
    ctl.window()->show();
    ctl.window()->close();
    QCOMPARE(ctl.exitStatus(), 0);
    QVERIFY(!ctl.window()->isVisible());

    ctl.btnCancel()->click();
    QCOMPARE(ctl.exitStatus(), 0);
    // A double click confirms the row.
    ctl.tbView()->selectRow(1);
    ctl.tbViewDoubleClicked();
    QCOMPARE(ctl.exitStatus(), 1);
    QCOMPARE(ctl.selectedRow(), 1);

    // With no rows there is nothing to preselect, and selectedRow gives -1 instead of 0.
    ctl.flushWithArray({}, u"Song"_s, u"Singer"_s);
    QCOMPARE(ctl.selectedRow(), -1);
}

void TestOnlinePanels::renderInBothLanguages_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << u"en"_s;
    QTest::newRow("zh_CN") << u"zh_CN"_s;
}

void TestOnlinePanels::renderInBothLanguages()
{
    QFETCH(QString, language);
    // Installed before the widgets are made, so that they are built with texts in this language.
    L10n::install(language);
    // The pictures go beside the test program, one per window and language. They are for looking
    // at: the test checks that they can be taken and saved, not what they show.
    const QString out = QDir(QCoreApplication::applicationDirPath()).filePath(u"screens"_s);
    QDir().mkpath(out);

    const OrvaAudioFilePtr file = openCopy(u"render.mp3"_s);
    QVERIFY(file);
    // Latin and Chinese lines with a blank one between, so both scripts are drawn whichever
    // language the controls use.
    file->setLyric(u"Baby\nJustin Bieber\n\nOh woah\nOh woah\n我们的歌"_s);
    KQLyricsViewController panel;
    panel.resize(560, 380);
    panel.flushWithAudioItem(file);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QImage panelShot = panel.grab().toImage();
    QVERIFY(!panelShot.isNull());
    QVERIFY(panelShot.save(out + u"/lyrics-"_s + language + u".png"_s));
    // Every control keeps its text whole at this width.
    QVERIFY(panel.btnSearchLyric()->width() >= panel.btnSearchLyric()->sizeHint().width());
    QVERIFY(panel.pBtnSites()->width() >= panel.pBtnSites()->minimumSizeHint().width());

    LrcSelWndCtl ctl;
    ctl.flushWithArray(
        {{u"Baby"_s, u"Justin Bieber"_s}, {u"Baby (Live)"_s, u"Justin Bieber"_s}, {u"哭砂"_s, u"黃莺莺"_s}}, u"baby"_s,
        u"justin bieber"_s);
    ctl.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(ctl.window()));
    const QImage choiceShot = ctl.window()->grab().toImage();
    QVERIFY(choiceShot.save(out + u"/lyric-choice-"_s + language + u".png"_s));
    QVERIFY(ctl.btnDone()->width() >= ctl.btnDone()->sizeHint().width());
    ctl.window()->hide();
    // initTestCase installs English only once, so it is put back here for whatever runs next.
    L10n::install(u"en"_s);
}

QTEST_MAIN(TestOnlinePanels)
#include "tst_online_panels.moc"
