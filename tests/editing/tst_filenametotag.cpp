// Filling tags from file names: the matching rules and the stored rules from
// tables, the sheet driven through its own slots offscreen (questions through
// ScriptedAlerts, the browser through RecordingDesktop), and runs over a real
// library that end in the save sheet and files on disk.
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <unistd.h>

#include "TestSupport.h"
#include "editing/ApplyAll.h"
#include "editing/EditingKeys.h"
#include "editing/KQConfirmExportWndCtl.h"
#include "editing/KQEditorViewController.h"
#include "editing/KQFilenameToTagWndCtl.h"
#include "editing/NameToTagRules.h"
#include "editing/SaveKeys.h"
#include "library/KQLibraryViewController.h"
#include "library/KQLoadingWndCtl.h"
#include "library/KQMainWndHub.h"
#include "library/LibrarySearch.h"
#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/KQLog.h"
#include "platform/KQNotificationCenter.h"
#include "platform/L10n.h"
#include "platform/Popover.h"
#include "platform/Preferences.h"

using namespace Qt::StringLiterals;
using NameToTag::TagType;

Q_DECLARE_METATYPE(QList<KQNameToTagItem>)

namespace {
KQNameToTagItem rule(const QString &pattern, int type, bool caseInsensitive = false)
{
    KQNameToTagItem r;
    r.regularExpression = pattern;
    r.toTagType = type;
    r.caseInsensitive = caseInsensitive;
    return r;
}

// The main window as far as the sheet needs it: a library, the progress
// sheet, the save sheet and the tag editor, all real.
class FakeHub : public KQMainWndHub {
public:
    FakeHub()
    {
        mMainWindow.resize(1000, 700);
        mLibrary = new KQLibraryViewController(&mMainWindow);
        mSave.setMainCtl(this);
        editor.setMainCtl(this);
        QObject::connect(KQNotificationCenter::defaultCenter(),
                         &KQNotificationCenter::KQLoadingPrgWndCanceledNotification, &mSave,
                         [this] { mSave.setBSaveCanceled(true); });
        mMainWindow.show();
    }
    QWidget *window() const override { return const_cast<QWidget *>(&mMainWindow); }
    KQLibraryViewController *libViewCtl() const override { return mLibrary; }
    KQLoadingWndCtl *loadWndCtl() const override { return const_cast<KQLoadingWndCtl *>(&mLoading); }
    KQConfirmExportWndCtl *confirmWndCtl() const override { return const_cast<KQConfirmExportWndCtl *>(&mSave); }
    KQEditorViewController *editViewCtl() const override { return const_cast<KQEditorViewController *>(&editor); }
    void serializeEditPanelToItem() override
    {
        ++serializeCalls;
        editor.serializeToAudioItem();
    }
    void flushApplyAllAttrib() override
    {
        const OrvaAudioFileList *shown = mLibrary->filteredItems();
        applyAllEntries({}, shown ? *shown : OrvaAudioFileList{}, false);
    }

    // Copies of sample.mp3 under these names, loaded into the library.
    OrvaAudioFileList load(const QString &folder, const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names)
            paths << TestSupport::copyFixture(u"sample.mp3"_s, folder, name);
        QSignalSpy done(mLibrary, &KQLibraryViewController::importFinished);
        mLibrary->loadMediasWithPaths(paths, -1);
        if (!done.wait(20000))
            return {};
        return mLibrary->aryItems();
    }
    // Shows only the files whose name holds `keyword`.
    void filterByName(const QString &keyword)
    {
        QAction byName;
        byName.setData(int(LibrarySearch::FieldFileName));
        mLibrary->setSearchCategoryFrom(&byName);
        mLibrary->searchField()->setText(keyword);
    }

    KQEditorViewController editor;
    int serializeCalls = 0;

private:
    QWidget mMainWindow;
    KQLibraryViewController *mLibrary = nullptr;
    KQLoadingWndCtl mLoading;
    KQConfirmExportWndCtl mSave;
};

// ffprobe's view of a tag of the file ("" when absent).
QString probeTag(const QString &path, const QString &tag)
{
    QProcess p;
    p.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format_tags=%1"_s.arg(tag), u"-of"_s,
                           u"default=nw=1:nk=1"_s, path});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return u"<ffprobe failed>"_s;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Log lines for the life of the object.
class LogCapture {
public:
    LogCapture()
    {
        KQLogging::setSink([this](const QString &line) {
            QMutexLocker lock(&mMutex);
            mLines << line;
        });
    }
    ~LogCapture() { KQLogging::setSink(nullptr); }
    QStringList matching(const QString &part)
    {
        QMutexLocker lock(&mMutex);
        return mLines.filter(part);
    }

private:
    QMutex mMutex;
    QStringList mLines;
};

const QString kLimitLog = u"stopped at its time limit"_s;
}  // namespace

class TestFilenameToTag : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPreferences> mPrefs;
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<ScriptedAlerts> mAlerts;
    std::unique_ptr<RecordingDesktop> mDesktop;

    // Closes the pattern editor a new rule opens (Escape reverts it).
    static void closeEditor()
    {
        if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            QTest::keyClick(edit, Qt::Key_Escape);
    }
    QString storedValue() const { return Preferences::shared().stringValue(EditingKeys::kFileNameToTagRulesKey); }

private slots:
    void initTestCase()
    {
        L10n::install(u"en"_s);
        QVERIFY2(QFile::exists(TestSupport::fixture(u"sample.mp3"_s)), "fixtures missing");
    }
    void init()
    {
        mPrefs = std::make_unique<TempPreferences>();
        Preferences::shared().setValue(QLatin1String(SaveKeys::kSavePauseSeconds), 0);
        mDir = std::make_unique<QTemporaryDir>();
        QVERIFY(mDir->isValid());
        mAlerts = std::make_unique<ScriptedAlerts>();
        mDesktop = std::make_unique<RecordingDesktop>();
    }
    void cleanup()
    {
        mDesktop.reset();
        mAlerts.reset();
        mDir.reset();
        mPrefs.reset();
    }

    // --- the rules -------------------------------------------------------

    void firstMatch_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default rule") << u"07 Song 2011"_s << NameToTag::kDefaultExpression << false << u"07"_s;
        QTest::newRow("whole match, not the group") << u"3 of 12 - Intro"_s << u"of (\\d+)"_s << false << u"of 12"_s;
        QTest::newRow("no match") << u"Intro"_s << u"\\d+"_s << false << QString();
        QTest::newRow("empty pattern") << u"07 Song"_s << QString() << false << QString();
        QTest::newRow("empty source") << QString() << u"\\d+"_s << false << QString();
        QTest::newRow("case-insensitive on") << u"ABC"_s << u"abc"_s << true << u"ABC"_s;
        QTest::newRow("case-insensitive off") << u"ABC"_s << u"abc"_s << false << QString();
        QTest::newRow("dot matches a line end") << u"a\nb"_s << u"a.b"_s << false << u"a\nb"_s;
        QTest::newRow("^ at a line start") << u"x\n12"_s << u"^\\d+"_s << false << u"12"_s;
        QTest::newRow("ICU set difference") << u"aebcd"_s << u"[[a-z]-[aeiou]]+"_s << false << u"bcd"_s;
        QTest::newRow("outside the BMP") << u"01 \U0001F3B5 Tune"_s << u"(?<=\\d\\d ).+"_s << false
                                         << u"\U0001F3B5 Tune"_s;
    }
    void firstMatch()
    {
        QFETCH(QString, src);
        QFETCH(QString, pattern);
        QFETCH(bool, caseInsensitive);
        QFETCH(QString, expected);
        NameToTag::RegexError error;
        QCOMPARE(NameToTag::firstMatchStringWithSrc(src, pattern, caseInsensitive, &error), expected);
        QVERIFY(!error.isSet());
        // The compiled form, used by runs, gives the same twice over.
        NameToTag::CompiledRegex compiled(pattern, caseInsensitive);
        QCOMPARE(compiled.firstMatch(src), expected);
        QCOMPARE(compiled.firstMatch(src), expected);
    }

    void invalidPatternError_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("codeName");
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("hasHint");
        QTest::newRow("open parenthesis") << u"(\\d+"_s << u"U_REGEX_MISMATCHED_PAREN"_s << 4 << true;
        QTest::newRow("lone star") << u"*a"_s << u"U_REGEX_RULE_SYNTAX"_s << 1 << true;
        QTest::newRow("max below min") << u"a{3,1}"_s << u"U_REGEX_MAX_LT_MIN"_s << 6 << true;
        QTest::newRow("unknown property") << u"\\p{Nonsense}"_s << u"U_REGEX_PROPERTY_SYNTAX"_s << 12 << false;
    }
    void invalidPatternError()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, codeName);
        QFETCH(int, offset);
        QFETCH(bool, hasHint);
        NameToTag::RegexError error;
        QCOMPARE(NameToTag::firstMatchStringWithSrc(u"a(12) aaa"_s, pattern, false, &error), QString());
        QVERIFY(error.isSet());
        QCOMPARE(error.codeName, codeName);
        QCOMPARE(error.offset, offset);
        QVERIFY2(error.description().contains(QString::number(offset)), qPrintable(error.description()));
        QVERIFY(!error.description().startsWith(u"fnt_"_s));  // the key has a text
        QCOMPARE(!error.recoverySuggestion().isEmpty(), hasHint);
        // Without an error out the result is the same empty text.
        QCOMPARE(NameToTag::firstMatchStringWithSrc(u"a(12) aaa"_s, pattern, false), QString());
        NameToTag::CompiledRegex compiled(pattern, false);
        QVERIFY(!compiled.isValid());
        QCOMPARE(compiled.firstMatch(u"a(12) aaa"_s), QString());
    }

    // A pattern that backtracks without end stops at the limits: no match,
    // logged once for the pattern however many names it meets.
    void catastrophicPattern()
    {
        LogCapture log;
        NameToTag::CompiledRegex regex(u"(a+)+$"_s, false);
        QVERIFY(regex.isValid());
        const QString name = QString(40, u'a') + u'!';
        for (int i = 0; i < 3; ++i) {
            NameToTag::MatchOutcome outcome = NameToTag::MatchOutcome::Matched;
            QCOMPARE(regex.firstMatch(name, &outcome), QString());
            QCOMPARE(outcome, NameToTag::MatchOutcome::LimitHit);
        }
        QCOMPARE(regex.limitHits(), 3);
        QCOMPARE(log.matching(kLimitLog).size(), 1);
        // The same matcher still matches a name it can handle.
        NameToTag::MatchOutcome outcome = NameToTag::MatchOutcome::NoMatch;
        QCOMPARE(regex.firstMatch(u"aaa"_s, &outcome), u"aaa"_s);
        QCOMPARE(outcome, NameToTag::MatchOutcome::Matched);
    }

    // Rules applied to one file. "=" expects the fixture's own value.
    void composition_data()
    {
        QTest::addColumn<QList<KQNameToTagItem>>("rules");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("disc");
        const QString same = u"="_s;
        QTest::newRow("default pattern to track") << QList{rule(u"\\d{2}"_s, NameToTag::TagTrackNumber)}
                                                  << u"07 Song 2011"_s << true << same << u"07"_s << same;
        QTest::newRow("total without a leading integer")
            << QList{rule(u"^\\d+"_s, NameToTag::TagTrackNumber), rule(u"of (\\d+)"_s, NameToTag::TagTotalTracks)}
            << u"3 of 12 - Intro"_s << true << same << u"03"_s << same;
        QTest::newRow("number and total")
            << QList{rule(u"^\\d+"_s, NameToTag::TagTrackNumber), rule(u"\\d+$"_s, NameToTag::TagTotalTracks)}
            << u"3 - Intro - 12"_s << true << same << u"03/12"_s << same;
        QTest::newRow("5 of 12") << QList{rule(u"^\\d+"_s, NameToTag::TagTrackNumber),
                                          rule(u"(?<=-)\\d+"_s, NameToTag::TagTotalTracks)}
                                 << u"5-12 Song"_s << true << same << u"05/12"_s << same;
        QTest::newRow("three digits") << QList{rule(u"^\\d+"_s, NameToTag::TagTrackNumber)} << u"123 Long"_s << true
                                      << same << u"123"_s << same;
        QTest::newRow("total alone sets nothing")
            << QList{rule(u"\\d+$"_s, NameToTag::TagTotalTracks)} << u"Intro 12"_s << true << same << same << same;
        QTest::newRow("disc and total discs")
            << QList{rule(u"(?<=CD)\\d"_s, NameToTag::TagDiscNumber), rule(u"(?<=of )\\d"_s, NameToTag::TagTotalDiscs)}
            << u"CD1 of 2 - Song"_s << true << same << same << u"01/2"_s;
        QTest::newRow("last menu entry") << QList{rule(u".+"_s, NameToTag::TagUnknown)} << u"Anything"_s << true << same
                                         << same << same;
        QTest::newRow("two title rules: the later wins")
            << QList{rule(u"^\\w+"_s, NameToTag::TagTitle), rule(u"\\w+$"_s, NameToTag::TagTitle)} << u"Alpha Beta"_s
            << true << u"Beta"_s << same << same;
        QTest::newRow("case-insensitive rule") << QList{rule(u"song \\w+"_s, NameToTag::TagTitle, true)}
                                               << u"01 SONG Two"_s << true << u"SONG Two"_s << same << same;
        QTest::newRow("case-sensitive rule")
            << QList{rule(u"song \\w+"_s, NameToTag::TagTitle)} << u"01 SONG Two"_s << false << same << same << same;
        QTest::newRow("an empty match is no match")
            << QList{rule(u"x*"_s, NameToTag::TagTitle)} << u"Song"_s << false << same << same << same;
        QTest::newRow("an invalid pattern never matches")
            << QList{rule(u"(\\d+"_s, NameToTag::TagTrackNumber)} << u"07 Song"_s << false << same << same << same;
        QTest::newRow("no rule matches") << QList{rule(u"\\d+"_s, NameToTag::TagTrackNumber)} << u"Intro"_s << false
                                         << same << same << same;
    }
    void composition()
    {
        QFETCH(QList<KQNameToTagItem>, rules);
        QFETCH(QString, name);
        QFETCH(bool, modified);
        QFETCH(QString, title);
        QFETCH(QString, track);
        QFETCH(QString, disc);
        const OrvaAudioFilePtr file =
            OrvaAudioFileMgr::createAudioFileWithPath(TestSupport::copyFixture(u"sample.mp3"_s, mDir->path()));
        QVERIFY(file);
        const QString oldTitle = file->title(), oldTrack = file->track(), oldDisc = file->discNumber();
        NameToTag::RuleSet set(rules);
        QCOMPARE(NameToTag::applyToFile(*file, set.match(name)), modified);
        QCOMPARE(file->status(), modified ? int(OrvaAudioFile::StatusModified) : int(OrvaAudioFile::StatusSaved));
        QCOMPARE(file->title(), title == u"="_s ? oldTitle : title);
        QCOMPARE(file->track(), track == u"="_s ? oldTrack : track);
        QCOMPARE(file->discNumber(), disc == u"="_s ? oldDisc : disc);
        QCOMPARE(file->artist(), u"Sample Artist"_s);  // untouched by every row
    }

    // Every text tag of the menu reaches its field.
    void textTags()
    {
        const OrvaAudioFilePtr file =
            OrvaAudioFileMgr::createAudioFileWithPath(TestSupport::copyFixture(u"sample.mp3"_s, mDir->path()));
        QVERIFY(file);
        const QList<std::pair<int, QString (OrvaAudioFile::*)() const>> fields = {
            {NameToTag::TagArtist, &OrvaAudioFile::artist},
            {NameToTag::TagAlbum, &OrvaAudioFile::album},
            {NameToTag::TagAlbumArtist, &OrvaAudioFile::albumArtist},
            {NameToTag::TagYear, &OrvaAudioFile::date},
            {NameToTag::TagGenre, &OrvaAudioFile::genre},
            {NameToTag::TagPublisher, &OrvaAudioFile::publisher},
            {NameToTag::TagComposer, &OrvaAudioFile::composer},
            {NameToTag::TagCopyright, &OrvaAudioFile::copyright},
            {NameToTag::TagGrouping, &OrvaAudioFile::grouping},
            {NameToTag::TagComments, &OrvaAudioFile::comment},
            {NameToTag::TagTitle, &OrvaAudioFile::title}};
        QList<KQNameToTagItem> rules;
        for (const auto &[type, getter] : fields)
            rules << rule(u"(?<=<%1>)[^ ]+"_s.arg(type), type);
        QString name;
        for (const auto &[type, getter] : fields)
            name += u"<%1>v%1 "_s.arg(type);
        NameToTag::RuleSet set(rules);
        QVERIFY(NameToTag::applyToFile(*file, set.match(name)));
        for (const auto &[type, getter] : fields)
            QCOMPARE((file.get()->*getter)(), u"v%1"_s.arg(type));
        QCOMPARE(file->track(), u"3/12"_s);
    }

    void menuKeys()
    {
        QCOMPARE(QLatin1String(NameToTag::menuKey(0)), "Title"_L1);
        QCOMPARE(QLatin1String(NameToTag::menuKey(6)), "Year"_L1);
        QCOMPARE(QLatin1String(NameToTag::menuKey(15)), "unkown"_L1);
        QCOMPARE(NameToTag::menuKey(16), nullptr);
        // Every entry has a Chinese text.
        L10n::install(u"zh_CN"_s);
        const auto restore = qScopeGuard([] { L10n::install(u"en"_s); });
        for (int type = 0; type < NameToTag::TagTypeCount; ++type)
            QVERIFY2(L10n::text(NameToTag::menuKey(type)) != QLatin1String(NameToTag::menuKey(type)),
                     NameToTag::menuKey(type));
    }

    // --- the stored rules ------------------------------------------------

    void storedRules_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QList<KQNameToTagItem>>("expected");
        const QList<KQNameToTagItem> none;
        QTest::newRow("not JSON") << QVariant(u"{oops"_s) << none;
        QTest::newRow("an object") << QVariant(u"{\"expression\":\"x\"}"_s) << none;
        QTest::newRow("empty array") << QVariant(u"[]"_s) << none;
        QTest::newRow("array of numbers") << QVariant(u"[1,2]"_s) << none;
        QTest::newRow("one entry not an object") << QVariant(u"[{\"expression\":\"x\"},3]"_s) << none;
        QTest::newRow("a number") << QVariant(42) << none;
        QTest::newRow("a list of texts") << QVariant(QStringList{u"[{}"_s, u"{}]"_s}) << none;
        QTest::newRow("nothing stored") << QVariant() << none;
        QTest::newRow("two rules") << QVariant(
            u"[{\"toTagType\":1,\"expression\":\"^\\\\d+\",\"preview\":\"07\",\"caseInsensitive\":false},"
            "{\"toTagType\":3,\"expression\":\"abc\",\"preview\":\"\",\"caseInsensitive\":true}]"_s)
                                   << QList{[] {
                                                auto r = rule(u"^\\d+"_s, 1);
                                                r.preview = u"07"_s;
                                                return r;
                                            }(),
                                            rule(u"abc"_s, 3, true)};
        QTest::newRow("as bytes") << QVariant(QByteArray("[{\"toTagType\":7,\"expression\":\"x\"}]"))
                                  << QList{rule(u"x"_s, 7)};
        QTest::newRow("tag outside the menu sets nothing")
            << QVariant(u"[{\"toTagType\":99,\"expression\":\"x\"},{\"toTagType\":-1,\"expression\":\"y\"},"
                        "{\"toTagType\":\"2\",\"expression\":\"z\"}]"_s)
            << QList{rule(u"x"_s, 15), rule(u"y"_s, 15), rule(u"z"_s, 15)};
        QTest::newRow("members missing or mistyped")
            << QVariant(u"[{},{\"expression\":5,\"caseInsensitive\":\"yes\"}]"_s) << QList{rule({}, 0), rule({}, 0)};
    }
    void storedRules()
    {
        QFETCH(QVariant, stored);
        QFETCH(QList<KQNameToTagItem>, expected);
        QCOMPARE(NameToTag::rulesFromStored(stored), expected);

        // What the window starts with, from the same stored value.
        if (stored.isValid())
            Preferences::shared().setValue(EditingKeys::kFileNameToTagRulesKey, stored);
        KQFilenameToTagWndCtl ctl;
        ctl.window();
        QCOMPARE(ctl.aryItems(), expected);
    }

    // Written to the settings file and read back by a fresh reader (commas
    // and quotes survive the INI form).
    void storedRulesRoundTrip()
    {
        QList<KQNameToTagItem> rules{rule(u"^(\\d+), \"x\"; y=z"_s, 1), rule(u"[a-z]{2,3}"_s, 14, true)};
        rules[0].preview = u"07, \"ok\""_s;
        Preferences::shared().setValue(EditingKeys::kFileNameToTagRulesKey, NameToTag::storedValue(rules));
        Preferences::shared().flush();
        QSettings file(Preferences::shared().fileName(), QSettings::IniFormat);
        QCOMPARE(NameToTag::rulesFromStored(file.value(EditingKeys::kFileNameToTagRulesKey)), rules);
    }

    // --- the sheet ----------------------------------------------------------

    void addAndDelete()
    {
        KQFilenameToTagWndCtl ctl;
        ctl.setStrFileName(u"07 Song 2011"_s);
        ctl.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(ctl.window()));
        QVERIFY(!ctl.segmentButton(1)->isEnabled());
        QVERIFY(!ctl.btnApplyAll()->isEnabled());
        QVERIFY(ctl.segmentButton(0)->isEnabled());

        ctl.segmentDown(0);
        QCOMPARE(ctl.aryItems().size(), 1);
        QCOMPARE(ctl.aryItems().first(), rule(u"\\d{2}"_s, NameToTag::TagTitle));
        QVERIFY(ctl.segmentButton(1)->isEnabled());
        QVERIFY(ctl.btnApplyAll()->isEnabled());
        // The new row is selected and its pattern is being edited, all of it selected.
        QCOMPARE(ctl.tableView()->selectionModel()->selectedRows().value(0).row(), 0);
        auto *editor = qobject_cast<QLineEdit *>(ctl.tableView()->indexWidget(ctl.tableModel()->index(0, 0)));
        QVERIFY(editor);
        QCOMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(editor->selectedText(), u"\\d{2}"_s);
        QCOMPARE(ctl.tableModel()->index(0, KQNameToTagTableModel::ColPreview).data().toString(), u"07"_s);
        QCOMPARE(ctl.tableModel()->index(0, KQNameToTagTableModel::ColTag).data().toString(), L10n::text("Title"));

        ctl.addExpressionDown();
        ctl.addExpressionDown();
        closeEditor();
        QCOMPARE(ctl.aryItems().size(), 3);
        for (int row = 0; row < 3; ++row)
            ctl.tableViewSetObjectValue(u"r%1"_s.arg(row), KQNameToTagTableModel::ColExpression, row);
        auto patterns = [&ctl] {
            QStringList out;
            for (const auto &r : ctl.aryItems())
                out << r.regularExpression;
            return out;
        };
        auto selected = [&ctl] { return ctl.tableView()->selectionModel()->selectedRows().value(0).row(); };

        ctl.tableView()->selectRow(1);
        ctl.segmentDown(1);  // the middle one: the row at its place is selected
        QCOMPARE(patterns(), (QStringList{u"r0"_s, u"r2"_s}));
        QCOMPARE(selected(), 1);
        ctl.deleteDown();  // the last one: the new last row is selected
        QCOMPARE(patterns(), QStringList{u"r0"_s});
        QCOMPARE(selected(), 0);
        ctl.deleteDown();
        QVERIFY(ctl.aryItems().isEmpty());
        QVERIFY(!ctl.segmentButton(1)->isEnabled());
        QVERIFY(!ctl.btnApplyAll()->isEnabled());

        // Delete needs a selected row.
        ctl.addExpressionDown();
        ctl.tableView()->clearSelection();
        ctl.deleteDown();
        QCOMPARE(ctl.aryItems().size(), 1);
        // The Delete key removes the selected rule.
        ctl.tableView()->selectRow(0);
        ctl.tableView()->setFocus();
        QTest::keyClick(ctl.tableView(), Qt::Key_Delete);
        QVERIFY(ctl.aryItems().isEmpty());
    }

    // The preview follows the pattern while it is typed and the case box and
    // the file name when they change; the tag pop-up stores its index.
    void previewAndCells()
    {
        KQFilenameToTagWndCtl ctl;
        ctl.setStrFileName(u"07 Song 2011"_s);
        ctl.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(ctl.window()));
        ctl.addExpressionDown();
        KQNameToTagTableModel *model = ctl.tableModel();
        auto preview = [model] { return model->index(0, KQNameToTagTableModel::ColPreview).data().toString(); };

        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, u"\\d{4"_s);
        QCOMPARE(preview(), QString());  // incomplete: no match yet, and no complaint while typing
        QTest::keyClicks(editor, u"}"_s);
        QCOMPARE(preview(), u"2011"_s);
        QCOMPARE(ctl.aryItems().first().regularExpression, u"\\d{2}"_s);  // not stored until committed
        QTest::keyClick(editor, Qt::Key_Return);                          // commits on the next turn of the event loop
        QTRY_COMPARE(ctl.aryItems().first().regularExpression, u"\\d{4}"_s);
        QCOMPARE(ctl.aryItems().first().preview, u"2011"_s);
        QCOMPARE(preview(), u"2011"_s);
        QCOMPARE(mAlerts->count(), 0);

        // Case-insensitive box.
        QVERIFY(model->setData(model->index(0, 0), u"song"_s, Qt::EditRole));
        QCOMPARE(preview(), QString());
        QVERIFY(model->setData(model->index(0, KQNameToTagTableModel::ColArrow), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(ctl.aryItems().first().caseInsensitive);
        QCOMPARE(preview(), u"Song"_s);
        QCOMPARE(model->index(0, KQNameToTagTableModel::ColArrow).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

        // Tag pop-up: the persistent menu cell.
        auto *combo =
            qobject_cast<QComboBox *>(ctl.tableView()->indexWidget(model->index(0, KQNameToTagTableModel::ColTag)));
        QVERIFY(combo);
        QCOMPARE(combo->count(), 16);
        QCOMPARE(combo->itemText(15), L10n::text("unkown"));
        combo->setCurrentIndex(NameToTag::TagArtist);
        emit combo->activated(NameToTag::TagArtist);
        QCOMPARE(ctl.aryItems().first().toTagType, int(NameToTag::TagArtist));
        QCOMPARE(model->index(0, KQNameToTagTableModel::ColTag).data().toString(), L10n::text("Artist"));

        // Another file name: every preview computed afresh.
        ctl.setStrFileName(u"08 SONGS"_s);
        QCOMPARE(preview(), u"SONG"_s);
        QCOMPARE(ctl.titleLabel()->text(), u"08 SONGS"_s);
        QCOMPARE(KQNameToTagTableModel::columnIdentifier(KQNameToTagTableModel::ColArrow), u"arrow"_s);
    }

    void invalidPatternAlert_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("hasHint");
        QTest::newRow("with a hint") << u"(\\d+"_s << true;
        QTest::newRow("without a hint") << u"\\p{Nonsense}"_s << false;
    }
    void invalidPatternAlert()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, hasHint);
        LogCapture log;
        KQFilenameToTagWndCtl ctl;
        ctl.setStrFileName(u"07 Song"_s);
        ctl.addExpressionDown();
        ctl.tableViewSetObjectValue(pattern, KQNameToTagTableModel::ColExpression, 0);
        QCOMPARE(mAlerts->count(), 1);
        const AlertRequest &asked = mAlerts->asked().first();
        QCOMPARE(asked.title, u"invalid pattern!"_s);
        QCOMPARE(asked.buttons, QStringList{u"OK"_s});
        NameToTag::RegexError error;
        NameToTag::firstMatchStringWithSrc(QString(), pattern, false, &error);
        const QString expected =
            hasHint ? error.description() + u'\n' + error.recoverySuggestion() : error.description();
        QCOMPARE(asked.message, expected);
        QCOMPARE(log.matching(u"regular expression error : "_s).size(), 1);
        // The rule keeps its pattern, with no preview.
        QCOMPARE(ctl.aryItems().first().regularExpression, pattern);
        QCOMPARE(ctl.aryItems().first().preview, QString());
        QCOMPARE(ctl.tableModel()->index(0, KQNameToTagTableModel::ColPreview).data().toString(), QString());
        // Committing the same text again does not ask again.
        ctl.tableViewSetObjectValue(pattern, KQNameToTagTableModel::ColExpression, 0);
        QCOMPARE(mAlerts->count(), 1);
    }

    // A catastrophic pattern typed in the sheet gives an empty preview at
    // once, without the invalid-pattern alert.
    void catastrophicPreview()
    {
        LogCapture log;
        KQFilenameToTagWndCtl ctl;
        ctl.setStrFileName(QString(40, u'a') + u'!');
        ctl.addExpressionDown();
        ctl.previewWhileEditing(0, u"(a+)+$"_s);
        QCOMPARE(ctl.tableModel()->index(0, KQNameToTagTableModel::ColPreview).data().toString(), QString());
        ctl.tableViewSetObjectValue(u"(a+)+$"_s, KQNameToTagTableModel::ColExpression, 0);
        QCOMPARE(ctl.aryItems().first().preview, QString());
        QCOMPARE(mAlerts->count(), 0);
        QVERIFY(!log.matching(kLimitLog).isEmpty());
    }

    // Rules stay in memory between openings and are stored at each close
    // that leaves some; deleting all of them keeps the stored ones.
    void rulesAcrossCloses()
    {
        {
            KQFilenameToTagWndCtl ctl;
            ctl.showWindow();
            ctl.addExpressionDown();
            ctl.addExpressionDown();
            ctl.tableViewSetObjectValue(u"^\\d+"_s, KQNameToTagTableModel::ColExpression, 0);
            ctl.tableViewSetObjectValue(int(NameToTag::TagTrackNumber), KQNameToTagTableModel::ColTag, 0);
            ctl.tableViewSetObjectValue(true, KQNameToTagTableModel::ColArrow, 1);
            QVERIFY(storedValue().isEmpty());
            ctl.cancelDown();
            QVERIFY(!ctl.isShown());
        }
        const QString stored = storedValue();
        const QList<KQNameToTagItem> expected{rule(u"^\\d+"_s, NameToTag::TagTrackNumber),
                                              rule(u"\\d{2}"_s, NameToTag::TagTitle, true)};
        QCOMPARE(NameToTag::rulesFromStored(stored), expected);

        {
            // The next run of the program.
            KQFilenameToTagWndCtl ctl;
            ctl.showWindow();
            QCOMPARE(ctl.aryItems(), expected);
            ctl.tableView()->selectRow(0);
            ctl.deleteDown();
            ctl.deleteDown();
            QVERIFY(ctl.aryItems().isEmpty());
            QTest::keyClick(ctl.window(), Qt::Key_Escape);  // closes like the close button
            QVERIFY(!ctl.isShown());
            QCOMPARE(storedValue(), stored);
            // Opened again in the same run: the list as last left, empty.
            ctl.showWindow();
            QVERIFY(ctl.aryItems().isEmpty());
            ctl.btnClose()->click();
        }
        KQFilenameToTagWndCtl later;
        later.window();
        QCOMPARE(later.aryItems(), expected);
    }

    void helpAndLearnMore()
    {
        KQFilenameToTagWndCtl ctl;
        ctl.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(ctl.window()));
        ctl.helpDown();
        const char *key = "Convert part of filename to tags using regular expression, click \"Apply to all\" to apply "
                          "batch operations";
        QCOMPARE(ctl.lblLightTip()->text(), L10n::text(key));
        QVERIFY(ctl.lblLightTip()->text() != QLatin1String(key));
        QVERIFY(ctl.popover()->isVisible());
        QCOMPARE(ctl.popover()->contentView(), ctl.tipView());
        const QPoint corner = ctl.btnHelp()->mapToGlobal(QPoint(0, ctl.btnHelp()->height())) + QPoint(10, 0);
        QCOMPARE(ctl.popover()->anchor().topLeft(), corner);

        ctl.btnLearnMore()->click();
        QCOMPARE(mDesktop->calls().size(), 1);
        QCOMPARE(mDesktop->calls().first().kind, DesktopCall::OpenUrl);
        QCOMPARE(mDesktop->calls().first().target, u"https://en.wikipedia.org/wiki/Regular_expression"_s);

        ctl.cancelDown();
        QVERIFY(!ctl.popover()->isVisible());
    }

    // --- runs over the library -----------------------------------------------

    // Rules over the shown files in order; the files on disk carry the tags
    // after the save sheet wrote them in place (engine and ffprobe agree).
    void applyToAllEndToEnd()
    {
        FakeHub hub;
        const OrvaAudioFileList all = hub.load(mDir->path(), {u"rock 01 - Alpha.mp3"_s, u"jazz 05 - Hidden.mp3"_s,
                                                              u"rock intro.mp3"_s, u"rock 02 - Beta.mp3"_s});
        QCOMPARE(all.size(), 4);
        hub.filterByName(u"rock"_s);
        QTRY_VERIFY_WITH_TIMEOUT(hub.libViewCtl()->filteredItems() && hub.libViewCtl()->filteredItems()->size() == 3,
                                 5000);
        const OrvaAudioFilePtr alpha = all.at(0), hidden = all.at(1), intro = all.at(2), beta = all.at(3);
        hub.editor.flushWithAudioItem(alpha);
        QCOMPARE(hub.editor.lblTitle->text(), u"Sample Title"_s);

        KQFilenameToTagWndCtl ctl;
        ctl.setMainCtl(&hub);
        ctl.window();
        ctl.setStrFileName(u"rock 01 - Alpha"_s);
        ctl.reloadData();
        ctl.showWindow();
        ctl.addExpressionDown();
        ctl.addExpressionDown();
        ctl.tableViewSetObjectValue(u"(?<=^rock )\\d+"_s, KQNameToTagTableModel::ColExpression, 0);
        ctl.tableViewSetObjectValue(int(NameToTag::TagTrackNumber), KQNameToTagTableModel::ColTag, 0);
        // The second pattern is still being typed when Apply is pressed: it counts.
        auto *editor = qobject_cast<QLineEdit *>(ctl.tableView()->indexWidget(ctl.tableModel()->index(1, 0)));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, u"(?<= - ).+$"_s);
        QCOMPARE(ctl.tableModel()->index(1, KQNameToTagTableModel::ColPreview).data().toString(), u"Alpha"_s);

        QSignalSpy finished(&ctl, &KQFilenameToTagWndCtl::applyToAllFinished);
        ctl.applyToAllDown();
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(hub.serializeCalls > 0);

        // In memory: only matching shown files are changed.
        QCOMPARE(alpha->title(), u"Alpha"_s);
        QCOMPARE(alpha->track(), u"01"_s);
        QCOMPARE(beta->title(), u"Beta"_s);
        QCOMPARE(beta->track(), u"02"_s);
        QCOMPARE(alpha->status(), int(OrvaAudioFile::StatusModified));
        QCOMPARE(intro->status(), int(OrvaAudioFile::StatusSaved));
        QCOMPARE(intro->title(), u"Sample Title"_s);
        QCOMPARE(hidden->status(), int(OrvaAudioFile::StatusSaved));
        QCOMPARE(hidden->track(), u"3/12"_s);
        // The file in the editor is shown again.
        QCOMPARE(hub.editor.lblTitle->text(), u"Alpha"_s);

        // The sheet closed and stored its rules; the save sheet is up for the shown files.
        QVERIFY(!ctl.isShown());
        QCOMPARE(NameToTag::rulesFromStored(storedValue()).size(), 2);
        KQConfirmExportWndCtl *save = hub.confirmWndCtl();
        QTRY_VERIFY_WITH_TIMEOUT(save->window()->isVisible(), 5000);
        QVERIFY(save->bSaveAll());
        QCOMPARE(save->savingItmes(), (QList<OrvaAudioFilePtr>{alpha, intro, beta}));
        QCOMPARE(save->lblTopTip()->text(), u"Saving 3 file(s) in library"_s);
        QVERIFY(!hub.loadWndCtl()->isShown());

        save->radioInPlace()->click();
        QSignalSpy saved(save, &KQConfirmExportWndCtl::saveRunFinished);
        save->saveDown();
        QVERIFY(saved.wait(30000));
        for (const auto &[file, title, track] :
             {std::tuple{alpha, u"Alpha"_s, u"01"_s}, std::tuple{beta, u"Beta"_s, u"02"_s},
              std::tuple{intro, u"Sample Title"_s, u"3/12"_s}, std::tuple{hidden, u"Sample Title"_s, u"3/12"_s}}) {
            const auto back = OrvaAudioFileMgr::createAudioFileWithPath(file->filePath());
            QVERIFY(back);
            QCOMPARE(back->title(), title);
            QCOMPARE(back->track(), track);
            QCOMPARE(probeTag(file->filePath(), u"title"_s), title);
            QCOMPARE(probeTag(file->filePath(), u"track"_s), track);
        }
    }

    // A library of several blocks, matched by several workers: every file
    // gets its own name's values, and the files change in list order.
    void largeRunInListOrder()
    {
        FakeHub hub;
        const int n = 700;
        QStringList paths;
        const QString source = TestSupport::fixture(u"sample.mp3"_s);
        for (int i = 0; i < n; ++i) {
            const QString path = mDir->filePath(u"%1 - Song %2.mp3"_s.arg(i, 3, 10, QLatin1Char('0')).arg(n - i));
            // Links of one file are enough: nothing is written.
            if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0)
                QVERIFY(QFile::copy(source, path));
            paths << path;
        }
        QSignalSpy imported(hub.libViewCtl(), &KQLibraryViewController::importFinished);
        hub.libViewCtl()->loadMediasWithPaths(paths, -1);
        QVERIFY(imported.wait(60000));
        const OrvaAudioFileList files = hub.libViewCtl()->aryItems();
        QCOMPARE(files.size(), n);

        KQFilenameToTagWndCtl ctl;
        ctl.setMainCtl(&hub);
        ctl.showWindow();
        ctl.addExpressionDown();
        ctl.addExpressionDown();
        closeEditor();
        ctl.tableViewSetObjectValue(u"^\\d+"_s, KQNameToTagTableModel::ColExpression, 0);
        ctl.tableViewSetObjectValue(int(NameToTag::TagTrackNumber), KQNameToTagTableModel::ColTag, 0);
        ctl.tableViewSetObjectValue(u"Song \\d+"_s, KQNameToTagTableModel::ColExpression, 1);

        QList<const OrvaAudioFile *> changedOrder;
        const QMetaObject::Connection watch =
            connect(KQNotificationCenter::defaultCenter(), &KQNotificationCenter::KQAudioItemStatusChangeNotification,
                    this, [&changedOrder](OrvaAudioFile *f) { changedOrder << f; });
        QSignalSpy finished(&ctl, &KQFilenameToTagWndCtl::applyToAllFinished);
        ctl.applyToAllDown();
        QVERIFY(finished.wait(60000));
        disconnect(watch);
        QCOMPARE(finished.first().first().toBool(), true);

        QCOMPARE(changedOrder.size(), n);
        for (int i = 0; i < n; ++i) {
            QCOMPARE(changedOrder.at(i), files.at(i).get());
            QCOMPARE(files.at(i)->track(), u"%1"_s.arg(i, 2, 10, QLatin1Char('0')));
            QCOMPARE(files.at(i)->title(), u"Song %1"_s.arg(n - i));
        }
        QCOMPARE(hub.confirmWndCtl()->savingItmes(), files);
        hub.confirmWndCtl()->cancelDown();
    }

    // A catastrophic rule in a run: no file waits long on it, it is logged
    // once for the run, and the other rules still apply.
    void catastrophicRuleInRun()
    {
        LogCapture log;
        FakeHub hub;
        QStringList names;
        for (int i = 0; i < 6; ++i)
            names << QString(30, u'a') + u"!%1.mp3"_s.arg(i);
        QCOMPARE(hub.load(mDir->path(), names).size(), 6);
        KQFilenameToTagWndCtl ctl;
        ctl.setMainCtl(&hub);
        ctl.showWindow();
        ctl.addExpressionDown();
        ctl.addExpressionDown();
        ctl.tableViewSetObjectValue(u"(a+)+$"_s, KQNameToTagTableModel::ColExpression, 0);
        ctl.tableViewSetObjectValue(u"\\d$"_s, KQNameToTagTableModel::ColExpression, 1);
        ctl.tableViewSetObjectValue(int(NameToTag::TagComments), KQNameToTagTableModel::ColTag, 1);
        const int before = int(log.matching(kLimitLog).size());
        QSignalSpy finished(&ctl, &KQFilenameToTagWndCtl::applyToAllFinished);
        ctl.applyToAllDown();
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(log.matching(kLimitLog).size(), before + 1);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(hub.libViewCtl()->aryItems().at(i)->comment(), QString::number(i));
            QCOMPARE(hub.libViewCtl()->aryItems().at(i)->title(), u"Sample Title"_s);
        }
        hub.confirmWndCtl()->cancelDown();
    }

    // Cancel on the progress sheet stops the run before the next file: the
    // rest stay untouched, the sheet stays open and no save sheet opens.
    void cancelStopsRun()
    {
        FakeHub hub;
        QStringList names;
        for (int i = 0; i < 40; ++i)
            names << QString(30, u'a') + u"!%1.mp3"_s.arg(i, 2, 10, QLatin1Char('0'));
        QCOMPARE(hub.load(mDir->path(), names).size(), 40);
        KQFilenameToTagWndCtl ctl;
        ctl.setMainCtl(&hub);
        ctl.showWindow();
        ctl.addExpressionDown();
        ctl.addExpressionDown();
        ctl.tableViewSetObjectValue(u"(a+)+$"_s, KQNameToTagTableModel::ColExpression, 0);  // slow on every name
        ctl.tableViewSetObjectValue(u"\\d+$"_s, KQNameToTagTableModel::ColExpression, 1);
        QSignalSpy finished(&ctl, &KQFilenameToTagWndCtl::applyToAllFinished);
        ctl.applyToAllDown();
        QVERIFY(ctl.isRunning());
        QVERIFY(hub.loadWndCtl()->isShown());
        ctl.applyToAllDown();  // a second click while it runs is ignored
        hub.loadWndCtl()->cancelDown();
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!ctl.isRunning());
        QVERIFY(ctl.isShown());
        QVERIFY(!hub.loadWndCtl()->isShown());
        QVERIFY(!hub.confirmWndCtl()->window()->isVisible());
        int changed = 0;
        for (const auto &f : hub.libViewCtl()->aryItems())
            changed += f->status() == OrvaAudioFile::StatusModified ? 1 : 0;
        QVERIFY2(changed < 40, qPrintable(QString::number(changed)));
        QCOMPARE(hub.libViewCtl()->aryItems().last()->title(), u"Sample Title"_s);
        ctl.cancelDown();
    }

    // --- layout ---------------------------------------------------------------

    void layoutIsClean_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Chinese") << u"zh_CN"_s;
    }
    void layoutIsClean()
    {
        QFETCH(QString, language);
        L10n::install(language);
        const auto restore = qScopeGuard([] { L10n::install(u"en"_s); });
        FakeHub hub;
        KQFilenameToTagWndCtl ctl;
        ctl.setMainCtl(&hub);
        ctl.window();
        ctl.setStrFileName(u"01 - Artist Name - A Rather Long Song Title (Live at the Royal Albert Hall, 1971)"_s);
        ctl.reloadData();
        ctl.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(ctl.window()));
        ctl.addExpressionDown();
        ctl.addExpressionDown();
        ctl.addExpressionDown();
        ctl.tableViewSetObjectValue(u"^\\d+"_s, KQNameToTagTableModel::ColExpression, 0);
        ctl.tableViewSetObjectValue(int(NameToTag::TagTrackNumber), KQNameToTagTableModel::ColTag, 0);
        ctl.tableViewSetObjectValue(u"(?<= - ).+?(?= - )"_s, KQNameToTagTableModel::ColExpression, 1);
        ctl.tableViewSetObjectValue(int(NameToTag::TagAlbumArtist), KQNameToTagTableModel::ColTag, 1);
        ctl.tableViewSetObjectValue(int(NameToTag::TagUnknown), KQNameToTagTableModel::ColTag, 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // the editor of the new row
        QCoreApplication::processEvents();
        QDialog *dlg = ctl.window();

        // The controls fit their text and lie inside the sheet.
        for (QWidget *w : {static_cast<QWidget *>(ctl.btnApplyAll()), static_cast<QWidget *>(ctl.btnClose()),
                           static_cast<QWidget *>(ctl.btnHelp()), ctl.segmentCtl()}) {
            QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
            QVERIFY(dlg->rect().contains(QRect(w->mapTo(dlg, QPoint(0, 0)), w->size())));
        }
        auto *caption = dlg->findChild<QLabel *>(u"lblFileNameCaption"_s);
        QVERIFY(caption->width() >= caption->sizeHint().width());
        QVERIFY(ctl.titleLabel()->geometry().right() <= dlg->width());
        // Every column shows, its header text fits, and the tag pop-ups show their longest entry.
        QTableView *table = ctl.tableView();
        QHeaderView *header = table->horizontalHeader();
        int right = 0;
        for (int c = 0; c < KQNameToTagTableModel::ColumnCount; ++c) {
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c), qPrintable(QString::number(c)));
            right = std::max(right, header->sectionViewportPosition(c) + header->sectionSize(c));
        }
        QVERIFY(right <= table->viewport()->width());
        for (int row = 0; row < 3; ++row) {
            auto *combo = qobject_cast<QComboBox *>(
                table->indexWidget(ctl.tableModel()->index(row, KQNameToTagTableModel::ColTag)));
            QVERIFY(combo);
            QVERIFY2(combo->width() >= combo->sizeHint().width(), qPrintable(combo->currentText()));
            QVERIFY(combo->height() >= combo->sizeHint().height() - 2);
        }
        const QString shots = qEnvironmentVariable("VELMORA_SHOT_DIR");
        const QString lang = language == u"en"_s ? u"en"_s : u"zh"_s;
        if (!shots.isEmpty())
            QVERIFY(dlg->grab().save(u"%1/filenametotag_%2.png"_s.arg(shots, lang)));

        // The help popover: its text wraps inside it.
        ctl.helpDown();
        Popover *pop = ctl.popover();
        QVERIFY(pop->isVisible());
        QVERIFY(pop->rect().contains(QRect(ctl.lblLightTip()->mapTo(pop, QPoint(0, 0)), ctl.lblLightTip()->size())));
        QVERIFY(ctl.lblLightTip()->height() >= ctl.lblLightTip()->heightForWidth(ctl.lblLightTip()->width()));
        QVERIFY(ctl.btnLearnMore()->width() >= ctl.btnLearnMore()->sizeHint().width());
        if (!shots.isEmpty())
            QVERIFY(pop->grab().save(u"%1/filenametotag_help_%2.png"_s.arg(shots, lang)));
        ctl.cancelDown();
    }
};

QTEST_MAIN(TestFilenameToTag)
#include "tst_filenametotag.moc"
