// Search, filter and sort: the pure rules on plain records, then the
// library controller's search field, category menu, sort menu and headers.
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QTest>
#include <QToolButton>

#include "LibraryRig.h"
#include "library/LibraryKeys.h"
#include "library/LibrarySearch.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"

using namespace Qt::StringLiterals;

namespace {
// A plain record with the getters the LibrarySearch rules call, so filtering and sorting can be
// checked without audio files or a controller. Being local to this source, it also requires those
// rules to be templates over the record type. Braces fill name, artist and date in that order, and
// the getters without a field behind them return null strings.
struct Rec {
    QString mName, mArtist, mDate;
    QString fileName() const { return mName; }
    // The title is the name up to its first dot, so "a.mp3" gives "a" and sorting by title needs
    // no separate field.
    QString title() const { return mName.section(u'.', 0, 0); }
    // Returns a reference while the other getters return values, so the rules have to compile
    // against both kinds.
    const QString &artist() const { return mArtist; }
    QString album() const { return {}; }
    QString albumArtist() const { return {}; }
    QString composer() const { return {}; }
    QString genre() const { return {}; }
    QString date() const { return mDate; }
    QString publisher() const { return {}; }
};

// Artist and date stay null, so these records differ only in name and the title cut from it.
QList<Rec> recs(const QStringList &names)
{
    QList<Rec> out;
    for (const QString &n : names)
        out.append({n, {}, {}});
    return out;
}
QStringList namesOf(const QList<Rec> &list)
{
    QStringList out;
    for (const Rec &r : list)
        out << r.mName;
    return out;
}

// An action whose data was never set reads as 0, so a search for tag 0 relies on no such action
// standing before the wanted one. The result is null when no action carries the tag.
QAction *actionWithTag(QMenu *menu, int tag)
{
    for (QAction *a : menu->actions())
        if (a->data().toInt() == tag)
            return a;
    return nullptr;
}
// The sort submenu item with `tag`, searched through every field's submenu.
QAction *sortItem(QMenu *sortMenu, int tag)
{
    for (QAction *field : sortMenu->actions())
        if (field->menu())
            if (QAction *a = actionWithTag(field->menu(), tag))
                return a;
    return nullptr;
}
// Collects the checked items of all fields instead of stopping at the first. Comparing with a
// one-element list therefore also shows that no mark was left behind under another field.
QList<int> checkedSortTags(QMenu *sortMenu)
{
    QList<int> tags;
    for (QAction *field : sortMenu->actions())
        if (field->menu())
            for (QAction *a : field->menu()->actions())
                if (a->isChecked())
                    tags << a->data().toInt();
    return tags;
}

// Captures log lines for as long as the object lives. A test creates it just before the step under
// test, so has() is not satisfied by something logged during setup.
class LogLines {
public:
    LogLines()
    {
        // The sink captures this, so the object must stay where it is until its destructor runs.
        // The mutex member already makes the class impossible to copy.
        KQLogging::setSink([this](const QString &l) {
            QMutexLocker lock(&mMutex);
            mLines << l;
        });
    }
    // The sink has to go before the members do. Otherwise the next log line would be appended to a
    // destroyed list under a destroyed mutex.
    ~LogLines() { KQLogging::setSink(nullptr); }
    bool has(const QString &text) const
    {
        QMutexLocker lock(&mMutex);
        for (const QString &l : mLines)
            if (l.contains(text))
                return true;
        return false;
    }

private:
    // Mutable so that the const has() can lock it. It keeps a line logged on another thread from
    // being appended while has() walks the list.
    mutable QMutex mMutex;
    QStringList mLines;
};
}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name without that suffix. Each controller test builds
// its own LibraryRig, so library content does not pass from one test to the next.
class TstLibrarySearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure in initTestCase keeps the remaining tests from running, so missing fixtures
        // give this one message instead of a failure in each test that loads files.
        QVERIFY2(QFile::exists(TestSupport::fixture(u"sample.mp3"_s)), "fixtures not built");
        // A language is installed before a controller is built, because later tests compare
        // placeholders and menu titles with L10n::text().
        L10n::install(u"en"_s);
    }

    // --- pure rules ---------------------------------------------------------

    void keywordTest_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("expected");
        QTest::newRow("letter case") << u"Four Beat Band"_s << u"BEAT"_s << true;
        QTest::newRow("at the end") << u"Four Beat Band"_s << u"band"_s << true;
        QTest::newRow("longer than value") << u"Beat"_s << u"Beats"_s << false;
        QTest::newRow("empty value") << QString() << u"a"_s << false;
        // The keyword's leading space counts as a character. "Beat" has nothing before its B, so "
        // beat" is not found.
        QTest::newRow("no trimming") << u"Beat"_s << u" beat"_s << false;
        QTest::newRow("no accent folding") << u"Café"_s << u"cafe"_s << false;
        QTest::newRow("Latin-1 case") << u"CAFÉ DEL MAR"_s << u"café"_s << true;
        // Lower-casing letter by letter would turn the last Σ into σ, which differs from the ς in
        // the keyword. Case folding maps Σ, σ and ς to the same letter, so this row needs folding
        // on both sides.
        QTest::newRow("Greek final sigma") << u"ΟΔΥΣΣΕΥΣ"_s << u"οδυσσευς"_s << true;
        // U+212A folds to an ordinary k, so a match may pair characters from quite different
        // blocks.
        QTest::newRow("Kelvin sign") << u"\u212Aelvin"_s << u"kel"_s << true;
        // Folding is one letter to one letter: ß stays a single letter and is not expanded to
        // "ss". Full folding would make this row match.
        QTest::newRow("sharp s is one letter") << u"Straße"_s << u"STRASSE"_s << false;
        QTest::newRow("CJK") << u"月光夜曲"_s << u"夜曲"_s << true;
        // Both letters lie outside the 16-bit range. U+10400 is stored as D801 DC00 and its lower
        // case U+10428 as D801 DC28, so folding single 16-bit units would miss the match;
        // surrogate pairs have to be joined first.
        QTest::newRow("supplementary letters") << u"\U00010400\U00010401"_s << u"\U00010428"_s << true;
        // An unpaired high surrogate must not swallow the character after it or end the scan, or
        // the b behind it would not be found.
        QTest::newRow("lone surrogate in value") << (u"a"_s + QChar(0xD800) + u"b"_s) << u"B"_s << true;
        // The first a matches, then the second a fails against B. The matcher has to count that
        // second a as a new start; if it dropped it and went on from b, "ab" at position 1 would
        // be lost.
        QTest::newRow("partial overlap restarts") << u"aab"_s << u"AB"_s << true;
    }
    void keywordTest()
    {
        QFETCH(QString, value);
        QFETCH(QString, keyword);
        QFETCH(bool, expected);
        QCOMPARE(LibrarySearch::matches(value, keyword), expected);
        // The one-pass matcher of the filter gives what QString's search gives.
        QCOMPARE(LibrarySearch::KeywordMatcher(keyword).matches(value), expected);
    }

    void filterPositions()
    {
        // The second record has a null artist and the dates come in full and year-only form, so
        // one list covers missing text and partial dates.
        const QList<Rec> lib = {{u"a.mp3"_s, u"Four Beat Band"_s, u"2009-05-01"_s},
                                {u"b.mp3"_s, {}, u"1999"_s},
                                {u"c.mp3"_s, u"beatles"_s, u"2009"_s}};
        namespace LS = LibrarySearch;
        // An empty keyword gives nullopt, meaning no filter is active. That differs from the empty
        // list two lines below, which means a filter is active and nothing matched.
        QCOMPARE(LS::filterPositions(lib, LS::FieldArtist, u""), std::nullopt);
        // Positions index the unfiltered list and come in ascending order: 0 for "Four Beat Band"
        // and 2 for "beatles".
        QCOMPARE(LS::filterPositions(lib, LS::FieldArtist, u"BEAT"), std::optional(QList<int>{0, 2}));
        QCOMPARE(LS::filterPositions(lib, LS::FieldArtist, u"zzz"), std::optional(QList<int>{}));
        // Dates are compared as text like the other fields, so "2009" is found inside
        // "2009-05-01".
        QCOMPARE(LS::filterPositions(lib, LS::FieldDate, u"2009"), std::optional(QList<int>{0, 2}));
        // 6 names no field: a keyword there matches nothing.
        QCOMPARE(LS::filterPositions(lib, 6, u"a"), std::optional(QList<int>{}));
        // pick() follows the order of the positions it is given, not the order of the list: {2, 0}
        // yields c before a.
        QCOMPARE(namesOf(LS::pick(lib, {2, 0})), (QStringList{u"c.mp3"_s, u"a.mp3"_s}));
    }

    void sortRule_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("expected");
        // Comparing character codes would put "B.mp3" before "a.mp3", so this input tells a
        // case-ignoring sort from a plain one.
        const QStringList mixed{u"B.mp3"_s, u"c.mp3"_s, u"a.mp3"_s};
        QTest::newRow("case ignored") << 0 << false << mixed << QStringList{u"a.mp3"_s, u"B.mp3"_s, u"c.mp3"_s};
        QTest::newRow("descending") << 0 << true << mixed << QStringList{u"c.mp3"_s, u"B.mp3"_s, u"a.mp3"_s};
        // The names form two groups that are equal without case. Within each the input order
        // holds: A before a, and b before B.
        QTest::newRow("equal ignoring case keep their order")
            << 0 << false << QStringList{u"b.mp3"_s, u"A.mp3"_s, u"B.mp3"_s, u"a.mp3"_s}
            << QStringList{u"A.mp3"_s, u"a.mp3"_s, u"b.mp3"_s, u"B.mp3"_s};
        // Descending is not the ascending result reversed, which would be B, b, a, A. The groups
        // swap places while b stays before B and A before a, so the comparison has to be turned
        // round, not the list.
        QTest::newRow("equal keep their order descending")
            << 0 << true << QStringList{u"b.mp3"_s, u"A.mp3"_s, u"B.mp3"_s, u"a.mp3"_s}
            << QStringList{u"b.mp3"_s, u"B.mp3"_s, u"A.mp3"_s, u"a.mp3"_s};
        // With no field to compare, the records count as equal and a stable sort leaves the input
        // order as it was.
        QTest::newRow("code 6 compares nothing") << 6 << false << mixed << mixed;
        QTest::newRow("unknown code compares nothing") << 42 << true << mixed << mixed;
    }
    void sortRule()
    {
        QFETCH(int, field);
        QFETCH(bool, descending);
        QFETCH(QStringList, input);
        QFETCH(QStringList, expected);
        QList<Rec> list = recs(input);
        LibrarySearch::sortByField(list, field, descending);
        QCOMPARE(namesOf(list), expected);
    }

    void missingTextSortsAsEmpty()
    {
        // A file without the field sorts before the others (after them
        // descending), the same way whichever operand it is.
        QList<Rec> list = {{u"1"_s, u"b"_s, {}}, {u"2"_s, {}, {}}, {u"3"_s, u"A"_s, {}}, {u"4"_s, {}, {}}};
        LibrarySearch::sortByField(list, LibrarySearch::FieldArtist, false);
        QCOMPARE(namesOf(list), (QStringList{u"2"_s, u"4"_s, u"3"_s, u"1"_s}));
        // This sort starts from the previous result 2, 4, 3, 1. The two records without an artist
        // move to the end but keep 2 before 4.
        LibrarySearch::sortByField(list, LibrarySearch::FieldArtist, true);
        QCOMPARE(namesOf(list), (QStringList{u"1"_s, u"3"_s, u"2"_s, u"4"_s}));
    }

    void codes()
    {
        using namespace LibrarySearch;
        // A sort code is the field times 100, plus 1 for descending: publisher is 9, so 9 * 100 +
        // 1 = 901. Going back, 801 splits into field 8 and direction 1, and 300 has direction 0.
        // The sort menu's items carry the same codes as their tags.
        QCOMPARE(sortCode(FieldPublisher, true), 901);
        QCOMPARE(sortFieldOfCode(801), 8);
        QCOMPARE(sortDirectionOfCode(801), 1);
        QCOMPARE(sortDirectionOfCode(300), 0);
        // Code 6 lies between used codes but names no field, so a lookup has to return null for it
        // and not a neighbouring category.
        QCOMPARE(searchCategoryForCode(6), nullptr);
        QCOMPARE(searchCategoryForCode(9), nullptr);  // publisher sorts, it is not searched
        QCOMPARE(QString::fromLatin1(searchCategoryForCode(8)->titleKey), u"search_year"_s);
    }

    // --- the controller -------------------------------------------------------

    void artistKeyword()
    {
        LibraryRig rig;
        QVERIFY(rig.load({u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s}));
        rig.file(u"a.mp3"_s)->setArtist(u"Four Beat Band"_s);
        // A null artist stands for a file without the tag, which the blank keyword at the end of
        // this test depends on.
        rig.file(u"b.mp3"_s)->setArtist(QString());
        rig.file(u"c.mp3"_s)->setArtist(u"Slow Hands"_s);
        rig.ctl->setSearchCategoryFrom(actionWithTag(rig.ctl->searchMenu(), LibrarySearch::FieldArtist));
        QCOMPARE(rig.ctl->eumSearchType(), 2);
        QCOMPARE(rig.ctl->searchField()->placeholderText(), L10n::text("search_artist"));
        rig.search(u"BEAT"_s);
        QCOMPARE(rig.shownNames(), QStringList{u"a.mp3"_s});
        // The positions refer to the whole library, while the table's row count follows the
        // filtered list.
        QCOMPARE(rig.ctl->filteredIndexset(), std::optional(QList<int>{0}));
        QCOMPARE(rig.ctl->tableModel()->rowCount(), 1);
        // A keyword every text contains still never matches a file without artist.
        rig.search(u" "_s);
        QCOMPARE(rig.shownNames(), (QStringList{u"a.mp3"_s, u"c.mp3"_s}));
    }

    // Keystrokes reuse the texts read for the previous one; any change to a
    // file's text or to the list must show at the next keystroke.
    void keywordSeesEditsMadeBetweenKeystrokes()
    {
        LibraryRig rig;
        QVERIFY(rig.load({u"a.mp3"_s, u"b.flac"_s, u"c.ogg"_s}));
        // The field's action runs even when the text is the same as before.
        auto type = [&](const QString &keyword) {
            // Setting the text the field already holds may trigger nothing, so the handler is also
            // called directly. Without that, the repeated "beat" steps below might not filter
            // again.
            rig.search(keyword);
            rig.ctl->searchKeywordChanged();
        };
        // With the same artist on each file, "beat" first finds nothing, so a later match can only
        // come from the edit made in between.
        for (const auto &f : rig.ctl->aryItems())
            f->setArtist(u"Slow Hands"_s);
        rig.ctl->setSearchCategoryFrom(actionWithTag(rig.ctl->searchMenu(), LibrarySearch::FieldArtist));
        type(u"beat"_s);
        QCOMPARE(rig.ctl->filteredItems(), nullptr);

        rig.file(u"b.flac"_s)->setArtist(u"Four Beat Band"_s);
        type(u"beat"_s);
        QCOMPARE(rig.shownNames(), QStringList{u"b.flac"_s});

        const OrvaAudioFilePtr c = rig.file(u"c.ogg"_s);
        // This writes straight into the map of read tags and goes round setArtist(). The texts
        // kept from the last keystroke must therefore notice changes that no setter reported.
        c->dicReadInfo().insert(c->dicMap().value(u"Artist"_s), u"Beat Street"_s);
        type(u"beat"_s);
        QCOMPARE(rig.shownNames(), (QStringList{u"b.flac"_s, u"c.ogg"_s}));

        // The keyword is emptied first so that the row numbers given to moveRows() refer to the
        // whole library.
        type(QString());
        // Moving row 2 to the front turns a, b, c into c, a, b. The two matches then sit at
        // positions 0 and 2, and c is shown before b.
        QVERIFY(rig.ctl->moveRows({2}, 0));  // c.ogg first
        type(u"beat"_s);
        QCOMPARE(rig.shownNames(), (QStringList{u"c.ogg"_s, u"b.flac"_s}));
        QCOMPARE(rig.ctl->filteredIndexset(), std::optional(QList<int>{0, 2}));

        rig.ctl->setSearchCategoryFrom(actionWithTag(rig.ctl->searchMenu(), LibrarySearch::FieldFileName));
        type(u"d."_s);
        QCOMPARE(rig.ctl->filteredItems(), nullptr);
        // section(0, -2) keeps the path up to the folder, so just the last part is replaced. A
        // kept file name has to be dropped when the path changes, or "d." would still find
        // nothing.
        c->setFilePath(c->filePath().section(QLatin1Char('/'), 0, -2) + u"/d.ogg"_s);
        type(u"d."_s);
        QCOMPARE(rig.shownNames(), QStringList{u"d.ogg"_s});
    }

    // The texts kept between keystrokes follow every change of the list.
    void keywordFollowsListChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("shown");  // by the keyword, after the change
        QTest::newRow("import") << u"import"_s << QStringList{u"a.mp3"_s, u"c.mp3"_s, u"d.mp3"_s};
        QTest::newRow("remove a match") << u"remove"_s << QStringList{u"c.mp3"_s};
        QTest::newRow("remove without keyword") << u"remove-all-shown"_s << QStringList{u"c.mp3"_s};
        // Row a goes down twice, a, b, c to b, a, c to b, c, a. The second step moves the same
        // file only if the selection went along with it.
        QTest::newRow("move down twice") << u"move"_s << QStringList{u"c.mp3"_s, u"a.mp3"_s};
        QTest::newRow("drag") << u"drag"_s << QStringList{u"c.mp3"_s, u"a.mp3"_s};
        QTest::newRow("sort menu") << u"sort"_s << QStringList{u"c.mp3"_s, u"a.mp3"_s};
        QTest::newRow("column header") << u"column"_s << QStringList{u"c.mp3"_s, u"a.mp3"_s};
        // Clearing with a keyword set removes the matches a and c. What remains is b, whose artist
        // does not contain "sample", so nothing is shown.
        QTest::newRow("clear the matches") << u"clear"_s << QStringList{};
    }
    void keywordFollowsListChanges()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, shown);
        LibraryRig rig;
        QVERIFY(rig.load({u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s}));
        // Giving b another artist makes the filtered rows differ from the library rows: c is
        // library row 2 but shown row 1.
        rig.file(u"b.mp3"_s)->setArtist(u"Slow Hands"_s);  // a and c keep "Sample Artist"
        rig.ctl->setSearchCategoryFrom(actionWithTag(rig.ctl->searchMenu(), LibrarySearch::FieldArtist));
        auto type = [&](const QString &keyword) {
            rig.search(keyword);
            rig.ctl->searchKeywordChanged();
        };
        type(u"sample"_s);
        QCOMPARE(rig.shownNames(), (QStringList{u"a.mp3"_s, u"c.mp3"_s}));
        if (change == "import"_L1) {
            QVERIFY(rig.load({u"d.mp3"_s}));
        } else if (change == "remove"_L1) {
            // The keyword is still set here, so row 0 is a row of the filtered list. The next
            // branch empties the keyword first and removes the same file through the full list.
            rig.selectRows({0});
            rig.ctl->removeDown();
        } else if (change == "remove-all-shown"_L1) {
            type(QString());
            rig.selectRows({0});
            rig.ctl->removeDown();
        } else if (change == "move"_L1) {
            type(QString());
            rig.selectRows({0});
            rig.ctl->goDownDown();
            rig.ctl->goDownDown();
        } else if (change == "drag"_L1) {
            type(QString());
            QVERIFY(rig.ctl->moveRows({2}, 0));
        } else if (change == "sort"_L1) {
            // The keyword stays set in this branch, because sortLibrary() reorders the library
            // itself even while a filter is active.
            rig.ctl->sortLibrary(LibrarySearch::FieldFileName, true);
        } else if (change == "column"_L1) {
            // Emptied first because a column sort with a keyword touches just the shown copy, and
            // the next keystroke would bring back library order.
            type(QString());
            rig.ctl->sortByColumn(KQLibraryTableModel::ColTitle, Qt::DescendingOrder);
        } else if (change == "clear"_L1) {
            rig.ctl->clearLibraryDown();
        }
        type(u"sample"_s);
        QCOMPARE(rig.shownNames(), shown);
        QCOMPARE(rig.ctl->tableModel()->rowCount(), shown.size());
    }

    void importWithKeywordFiltersTheNewFiles()
    {
        LibraryRig rig;
        QVERIFY(rig.load({u"a-rock.mp3"_s, u"b.mp3"_s}));
        rig.ctl->setSearchCategoryFrom(actionWithTag(rig.ctl->searchMenu(), LibrarySearch::FieldFileName));
        rig.search(u"rock"_s);
        // The 0 inserts the new files at the front. The library becomes c, d-rock, a-rock, b, so
        // the old match a-rock moves from position 0 to 2 and the positions have to be worked out
        // again.
        QVERIFY(rig.load({u"c.mp3"_s, u"d-rock.mp3"_s}, 0));
        QCOMPARE(rig.libraryNames(), (QStringList{u"c.mp3"_s, u"d-rock.mp3"_s, u"a-rock.mp3"_s, u"b.mp3"_s}));
        QCOMPARE(rig.shownNames(), (QStringList{u"d-rock.mp3"_s, u"a-rock.mp3"_s}));
        QCOMPARE(rig.ctl->filteredIndexset(), std::optional(QList<int>{1, 2}));
    }

    void noMatchThenCleared()
    {
        LibraryRig rig;
        QVERIFY(rig.load({u"c.mp3"_s, u"a.mp3"_s, u"b.mp3"_s}));
        rig.ctl->setSearchCategoryFrom(actionWithTag(rig.ctl->searchMenu(), LibrarySearch::FieldFileName));
        rig.search(u"a."_s);
        QCOMPARE(rig.shownNames(), QStringList{u"a.mp3"_s});
        // filteredItems() has three states, and this test passes through them: a separate list
        // while a keyword matches, null when it matches nothing, and the library's own list when
        // there is no keyword. Callers must check for null before using it.
        QVERIFY(rig.ctl->filteredItems() != &rig.ctl->aryItems());
        rig.search(u"zzz"_s);
        QCOMPARE(rig.ctl->filteredItems(), nullptr);
        QCOMPARE(rig.ctl->filteredIndexset(), std::optional(QList<int>{}));
        QCOMPARE(rig.ctl->tableModel()->rowCount(), 0);
        QCOMPARE(rig.ctl->selectedItem(), nullptr);
        rig.search(QString());
        QCOMPARE(rig.ctl->filteredItems(), &rig.ctl->aryItems());
        QCOMPARE(rig.ctl->filteredIndexset(), std::nullopt);
        QCOMPARE(rig.shownNames(), (QStringList{u"c.mp3"_s, u"a.mp3"_s, u"b.mp3"_s}));
    }

    void categoryChangeAloneDoesNotRefilter()
    {
        LibraryRig rig;
        QVERIFY(rig.load({u"rock.mp3"_s, u"pop.mp3"_s}));
        // Name and title are crossed over: "rock" is in the name of one file and the title of the
        // other. Each category thus shows a different single file, and it is visible which one was
        // used.
        rig.file(u"pop.mp3"_s)->setTitle(u"rock anthem"_s);
        rig.file(u"rock.mp3"_s)->setTitle(u"ballad"_s);
        rig.ctl->setSearchCategoryFrom(actionWithTag(rig.ctl->searchMenu(), LibrarySearch::FieldFileName));
        rig.search(u"rock"_s);
        QCOMPARE(rig.shownNames(), QStringList{u"rock.mp3"_s});
        // Triggers the menu item itself, so the connection from the menu and the storing of the
        // chosen category are tested too.
        rig.ctl->searchMenu()->actions().at(1)->trigger();  // title
        QCOMPARE(rig.ctl->eumSearchType(), 1);
        QCOMPARE(Preferences::shared().intValue(LibraryKeys::kSearchType), 1);
        QCOMPARE(rig.shownNames(), QStringList{u"rock.mp3"_s});
        rig.ctl->searchKeywordChanged();  // the keyword entered again
        QCOMPARE(rig.shownNames(), QStringList{u"pop.mp3"_s});
    }

    void storedSearchType_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("placeholderKey");
        QTest::newRow("year") << 8 << 8 << u"search_year"_s;
        QTest::newRow("genre") << 7 << 7 << u"search_genre"_s;
        // 6 is no category: back to the file name, and stored so.
        QTest::newRow("unused code 6") << 6 << 0 << u"search_filename"_s;
        QTest::newRow("unknown code 12") << 12 << 0 << u"search_filename"_s;
    }
    void storedSearchType()
    {
        QFETCH(int, stored);
        QFETCH(int, category);
        QFETCH(QString, placeholderKey);
        // The code is handed to the rig before its controller is examined, as if left by an
        // earlier run. The checks then cover the category in use, the placeholder, the stored
        // value and the menu mark, which must agree: a stored 12 ends up as 0 in each.
        LibraryRig rig(stored);
        QCOMPARE(rig.ctl->eumSearchType(), category);
        QCOMPARE(rig.ctl->searchField()->placeholderText(), L10n::text(placeholderKey));
        QCOMPARE(Preferences::shared().intValue(LibraryKeys::kSearchType), category);
        QVERIFY(actionWithTag(rig.ctl->searchMenu(), category)->isChecked());
    }

    void yearSearch()
    {
        LibraryRig rig(8);
        QVERIFY(rig.load({u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s}));
        rig.file(u"a.mp3"_s)->setDate(u"2009-05-01"_s);
        rig.file(u"b.mp3"_s)->setDate(u"1999"_s);
        rig.file(u"c.mp3"_s)->setDate(u"2009"_s);
        // Created after the dates are set, so the line it looks for comes from the search.
        LogLines log;
        rig.search(u"2009"_s);
        QCOMPARE(rig.shownNames(), (QStringList{u"a.mp3"_s, u"c.mp3"_s}));
        QVERIFY(log.has(u"search date"_s));
    }

    void sortMenuMarksAndImage()
    {
        LibraryRig rig;
        QVERIFY(rig.load({u"1.mp3"_s, u"2.mp3"_s, u"3.mp3"_s}));
        rig.file(u"1.mp3"_s)->setTitle(u"beta"_s);
        rig.file(u"2.mp3"_s)->setTitle(u"Gamma"_s);
        rig.file(u"3.mp3"_s)->setTitle(u"alpha"_s);
        rig.ctl->sortBtnDown();
        QMenu *menu = rig.ctl->sortMenu();
        // The menu has to open without blocking, since the test goes on while it is visible and
        // closes it itself.
        QVERIFY(menu && menu->isVisible());
        menu->close();
        QCOMPARE(menu->actions().size(), 9);
        QCOMPARE(menu->actions().at(1)->text(), L10n::text("sort_title"));
        QVERIFY(checkedSortTags(menu).isEmpty());  // nothing sorted yet

        // Tag 101 is field 1, the title, with direction 1 for descending.
        QAction *titleDescending = sortItem(menu, 101);
        QVERIFY(titleDescending);
        QCOMPARE(titleDescending->text(), L10n::text("sort_desend"));
        // Relies on each item being a child of its field's submenu. The direction texts do not
        // name a field, so the parent's title is what proves that this item belongs to the title.
        QCOMPARE(qobject_cast<QMenu *>(titleDescending->parent())->title(), L10n::text("sort_title"));
        LogLines log;
        titleDescending->trigger();
        QVERIFY(log.has(u"sort style changed"_s));
        QCOMPARE(rig.ctl->lastSortType(), 1);
        QCOMPARE(rig.ctl->lastADType(), 1);
        // Case is ignored here too: Gamma, beta, alpha. By character codes the capital G would
        // sort below the small letters and put 2.mp3 last.
        QCOMPARE(rig.libraryNames(), (QStringList{u"2.mp3"_s, u"1.mp3"_s, u"3.mp3"_s}));
        QCOMPARE(rig.ctl->btnSort()->property("imageName").toString(), u"lib_sort_desend"_s);

        rig.ctl->sortBtnDown();  // the next opening shows the mark
        menu->close();
        QCOMPARE(checkedSortTags(menu), QList<int>{101});

        sortItem(menu, 100)->trigger();
        QCOMPARE(rig.ctl->btnSort()->property("imageName").toString(), u"lib_sort_asend"_s);
        // Brings the marks up to date without showing the menu. Choosing the ascending item must
        // also have cleared the mark on 101.
        rig.ctl->configureSortMenu();
        QCOMPARE(checkedSortTags(menu), QList<int>{100});
    }

    void sortWithKeywordReordersLibrary()
    {
        LibraryRig rig;
        QVERIFY(rig.load({u"b-live.mp3"_s, u"c.mp3"_s, u"a-live.mp3"_s, u"d-live.mp3"_s}));
        rig.ctl->setSearchCategoryFrom(actionWithTag(rig.ctl->searchMenu(), LibrarySearch::FieldFileName));
        rig.search(u"live"_s);
        QCOMPARE(rig.shownNames(), (QStringList{u"b-live.mp3"_s, u"a-live.mp3"_s, u"d-live.mp3"_s}));
        rig.ctl->configureSortMenu();
        sortItem(rig.ctl->sortMenu(), 1)->trigger();  // file name, descending
        // The hidden c.mp3 is sorted along with the matches, giving d, c, b, a. The matches
        // therefore end up at 0, 2 and 3, and the filter has to be applied again after the sort.
        QCOMPARE(rig.libraryNames(), (QStringList{u"d-live.mp3"_s, u"c.mp3"_s, u"b-live.mp3"_s, u"a-live.mp3"_s}));
        QCOMPARE(rig.ctl->searchField()->text(), u"live"_s);
        QCOMPARE(rig.shownNames(), (QStringList{u"d-live.mp3"_s, u"b-live.mp3"_s, u"a-live.mp3"_s}));
        QCOMPARE(rig.ctl->filteredIndexset(), std::optional(QList<int>{0, 2, 3}));
    }

    void fileNameSortIgnoresCase()
    {
        LibraryRig rig;
        QVERIFY(rig.load({u"B.mp3"_s, u"c.mp3"_s, u"a.mp3"_s}));
        rig.ctl->configureSortMenu();
        sortItem(rig.ctl->sortMenu(), 0)->trigger();
        QCOMPARE(rig.libraryNames(), (QStringList{u"a.mp3"_s, u"B.mp3"_s, u"c.mp3"_s}));
    }

    void columnHeaderSort()
    {
        LibraryRig rig;
        QVERIFY(rig.load({u"b.mp3"_s, u"x-a.mp3"_s, u"c.mp3"_s, u"x-d.mp3"_s}));
        rig.selectRows({2});  // c.mp3
        QHeaderView *header = rig.ctl->tableView()->horizontalHeader();
        // Setting the indicator makes the header emit its change signal, so this goes through the
        // controller's connection as a click on the header would.
        header->setSortIndicator(KQLibraryTableModel::ColTitle, Qt::DescendingOrder);
        // No keyword: the library itself is sorted, the selected file stays selected.
        QCOMPARE(rig.libraryNames(), (QStringList{u"x-d.mp3"_s, u"x-a.mp3"_s, u"c.mp3"_s, u"b.mp3"_s}));
        QCOMPARE(rig.ctl->selectedItem(), rig.file(u"c.mp3"_s));
        // The number column does not sort and keeps no mark.
        header->setSortIndicator(KQLibraryTableModel::ColNumber, Qt::AscendingOrder);
        QCOMPARE(rig.libraryNames(), (QStringList{u"x-d.mp3"_s, u"x-a.mp3"_s, u"c.mp3"_s, u"b.mp3"_s}));
        // Section -1 means no column is marked, so the header does not claim an order the rows do
        // not have.
        QCOMPARE(header->sortIndicatorSection(), -1);
        // A sort from the menu takes a column's mark away.
        header->setSortIndicator(KQLibraryTableModel::ColArtist, Qt::AscendingOrder);
        rig.ctl->sortLibrary(LibrarySearch::FieldFileName, true);
        QCOMPARE(header->sortIndicatorSection(), -1);

        rig.ctl->setSearchCategoryFrom(actionWithTag(rig.ctl->searchMenu(), LibrarySearch::FieldFileName));
        rig.search(u"x-"_s);
        rig.ctl->sortByColumn(KQLibraryTableModel::ColTitle, Qt::AscendingOrder);
        // With a keyword only the shown copy is sorted; filtering again returns to library order.
        QCOMPARE(rig.shownNames(), (QStringList{u"x-a.mp3"_s, u"x-d.mp3"_s}));
        QCOMPARE(rig.libraryNames(), (QStringList{u"x-d.mp3"_s, u"x-a.mp3"_s, u"c.mp3"_s, u"b.mp3"_s}));
        // Filtering again rebuilds the shown list from the library, which drops the column's
        // order.
        rig.ctl->searchKeywordChanged();
        QCOMPARE(rig.shownNames(), (QStringList{u"x-d.mp3"_s, u"x-a.mp3"_s}));
    }

    void clearWithKeywordRemovesMatches()
    {
        LibraryRig rig;
        QVERIFY(rig.load({u"a-live.mp3"_s, u"b.mp3"_s, u"c-live.mp3"_s, u"d.mp3"_s}));
        rig.ctl->setSearchCategoryFrom(actionWithTag(rig.ctl->searchMenu(), LibrarySearch::FieldFileName));
        rig.search(u"LIVE"_s);
        rig.ctl->clearLibraryDown();
        QCOMPARE(rig.libraryNames(), (QStringList{u"b.mp3"_s, u"d.mp3"_s}));
        // The keyword outlives the clearing, so the table is empty although two files remain. They
        // appear once the keyword is emptied.
        QCOMPARE(rig.ctl->tableModel()->rowCount(), 0);
        rig.search(QString());
        QCOMPARE(rig.shownNames(), (QStringList{u"b.mp3"_s, u"d.mp3"_s}));
    }
};

// Supplies main() and the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TstLibrarySearch)
#include "tst_library_search.moc"
