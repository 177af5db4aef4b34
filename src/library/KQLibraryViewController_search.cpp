// The library controller's search field, keyword filter and sorting.
#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <functional>

#include "library/KQLibraryTableModel.h"
#include "library/KQLibraryViewController.h"
#include "library/LibraryKeys.h"
#include "library/LibrarySearch.h"
#include "library/MyTableView.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"

using namespace Qt::StringLiterals;

namespace {
// The tag of a menu item: its category or sort code.
int tagOf(const QAction *item) { return item ? item->data().toInt() : 0; }

// The field a column header sorts by; -1 for columns that do not sort.
int sortFieldOfColumn(int column)
{
    // The result is a LibrarySearch field, not a column number. The -1 default lets sortByColumn
    // tell a column without a sort from a real field.
    switch (column) {
    case KQLibraryTableModel::ColTitle: return LibrarySearch::FieldFileName;
    case KQLibraryTableModel::ColArtist: return LibrarySearch::FieldArtist;
    default: return -1;
    }
}

// Small marks drawn for desktops without an icon theme, where the theme's
// names give nothing and the buttons would show up blank.
QIcon drawnIcon(const std::function<void(QPainter &, double)> &draw)
{
    // Each size is drawn afresh rather than scaled, and draw gets the side length, so its shapes
    // must be fractions of it. The pen follows the same rule: 1.6 pixels wide at side 16, 3.2 at
    // side 32.
    QIcon icon;
    for (int side : {16, 32}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(70, 70, 70), side / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        draw(p, side);
        // Painting has to end before the icon takes the pixmap, because the painter is still
        // active on it until then.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// Three bars growing (ascending) or shrinking downwards, and an arrow down.
QIcon drawnSortIcon(bool ascending)
{
    // At side 16 the bars lie at y 4, 8 and 12. Ascending, their lengths are 2.88, 5.76 and 8.64;
    // descending, the same lengths come in reverse order.
    return drawnIcon([ascending](QPainter &p, double s) {
        for (int i = 0; i < 3; ++i) {
            const double y = s * (0.25 + 0.25 * i);
            const double len = s * 0.18 * (ascending ? i + 1 : 3 - i);
            p.drawLine(QPointF(s * 0.1, y), QPointF(s * 0.1 + len, y));
        }
        p.drawLine(QPointF(s * 0.78, s * 0.15), QPointF(s * 0.78, s * 0.85));
        p.drawLine(QPointF(s * 0.62, s * 0.68), QPointF(s * 0.78, s * 0.85));
        p.drawLine(QPointF(s * 0.94, s * 0.68), QPointF(s * 0.78, s * 0.85));
    });
}

// A magnifying glass.
QIcon drawnFindIcon()
{
    return drawnIcon([](QPainter &p, double s) {
        p.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.5, s * 0.5));
        // The handle starts on the rim: the circle has its centre at 0.4 and radius 0.25, so its
        // lower right diagonal point is near 0.4 + 0.25 * 0.707 = 0.577.
        p.drawLine(QPointF(s * 0.58, s * 0.58), QPointF(s * 0.88, s * 0.88));
    });
}

// Looks for a picture in three steps: the bundled image, the desktop theme's icon, then the drawn
// mark. An image that could not be loaded offers no sizes, which is what sends the search on to
// the theme.
QIcon sortImage(const QString &name, bool ascending)
{
    const QIcon bundled(u":/images/%1.png"_s.arg(name));
    if (!bundled.availableSizes().isEmpty())
        return bundled;
    return QIcon::fromTheme(ascending ? u"view-sort-ascending"_s : u"view-sort-descending"_s,
                            drawnSortIcon(ascending));
}
}  // namespace

// --- search categories -------------------------------------------------------

void KQLibraryViewController::configureSearchMenu()
{
    // The menu, its opener and the first sort icon are made only once, so a repeated call just
    // reads the stored category again and adds no second opener to the field.
    if (!mSearchMenu) {
        mSearchMenu = new QMenu(this);
        mSearchMenu->setObjectName(u"searchMenu"_s);
        // An action group is exclusive by default, so checking one category unchecks the one
        // before it.
        auto *group = new QActionGroup(mSearchMenu);
        for (const LibrarySearch::MenuEntry &entry : LibrarySearch::kSearchCategories) {
            QAction *item = mSearchMenu->addAction(L10n::text(entry.titleKey));
            item->setData(entry.code);
            item->setCheckable(true);
            group->addAction(item);
            connect(item, &QAction::triggered, this, [this, item] { setSearchCategoryFrom(item); });
        }
        // The field's leading icon opens the category menu under the field.
        QAction *opener =
            mSearchField->addAction(QIcon::fromTheme(u"edit-find"_s, drawnFindIcon()), QLineEdit::LeadingPosition);
        opener->setObjectName(u"searchCategoryOpener"_s);
        opener->setToolTip(L10n::text("search_category_tip"));
        connect(opener, &QAction::triggered, this,
                [this] { mSearchMenu->popup(mSearchField->mapToGlobal(QPoint(0, mSearchField->height()))); });
        // Only a button still without an icon gets the ascending one, which leaves a picture set
        // by sortLibrary alone.
        if (mBtnSort && mBtnSort->icon().isNull())
            mBtnSort->setIcon(sortImage(QString(LibraryImages::kSortAscending), true));
    }

    mSearchType = Preferences::shared().intValue(LibraryKeys::kSearchType);
    QAction *found = nullptr;
    for (QAction *item : mSearchMenu->actions())
        if (tagOf(item) == mSearchType)
            found = item;
    // A stored code that no category has (6, 12 ...) falls back to the file
    // name category, whose title the field then shows, and is overwritten.
    if (!found && !mSearchMenu->actions().isEmpty())
        found = mSearchMenu->actions().first();
    // Goes through the same path as a click, so the type, the placeholder, the check mark and the
    // stored preference agree from the start.
    setSearchCategoryFrom(found);
}

void KQLibraryViewController::setSearchCategoryFrom(QAction *item)
{
    // A null item gives type 0 and an empty placeholder.
    mSearchType = tagOf(item);
    mSearchField->setPlaceholderText(item ? item->text() : QString());
    // setChecked does not emit triggered, so this cannot call the method again through the menu's
    // connection.
    if (item && item->isCheckable())
        item->setChecked(true);
    Preferences &prefs = Preferences::shared();
    prefs.setValue(LibraryKeys::kSearchType, mSearchType);
    prefs.flush();
    // The shown list changes only at the next keyword change.
}

// --- filtering ---------------------------------------------------------------

const KQLibraryViewController::SearchColumn &KQLibraryViewController::searchColumn(int field)
{
    if (!mSearchColumn)
        mSearchColumn = std::make_unique<SearchColumn>();
    SearchColumn &c = *mSearchColumn;
    const quint64 revision = OrvaAudioFile::textRevision();
    const qsizetype n = mAryItems.size();
    // The size is compared first because the loop below indexes files by library position. The
    // loop then catches a changed order: after A, B, C is sorted to C, B, A the size still fits,
    // but position 0 differs and the texts are read again.
    bool valid = c.field == field && c.textRevision == revision && qsizetype(c.files.size()) == n;
    for (qsizetype i = 0; valid && i < n; ++i)
        valid = c.files[size_t(i)] == mAryItems[i].get();
    if (valid)
        return c;
    c.field = field;
    c.textRevision = revision;
    // Both vectors are refilled together in library order. Index i must mean the same file in
    // files, texts and mAryItems, since searchKeywordChanged uses it as a library position.
    c.files.clear();
    c.texts.clear();
    c.files.reserve(size_t(n));
    c.texts.reserve(size_t(n));
    LibrarySearch::visitField(field, [&](auto get) {
        for (const OrvaAudioFilePtr &f : std::as_const(mAryItems)) {
            c.files.push_back(f.get());
            c.texts.push_back(get(*f));
        }
    });
    return c;
}

void KQLibraryViewController::searchKeywordChanged()
{
    const QString keyword = mSearchField ? mSearchField->text() : QString();
    if (!keyword.isEmpty()) {
        if (mSearchType == LibrarySearch::FieldGenre)
            KQLog(u"search Genre"_s);
        else if (mSearchType == LibrarySearch::FieldDate)
            KQLog(u"search date"_s);
    }
    // No value and an empty list mean different things here: the first shows the whole library,
    // the second shows nothing.
    if (keyword.isEmpty()) {
        mFilteredIndexset.reset();
    } else {
        // A search type that is no field leaves this list empty, so a keyword then matches no
        // file.
        QList<int> positions;
        if (LibrarySearch::isField(mSearchType)) {
            const SearchColumn &column = searchColumn(mSearchType);
            const LibrarySearch::KeywordMatcher matcher(keyword);
            const qsizetype n = qsizetype(column.texts.size());
            for (qsizetype i = 0; i < n; ++i) {
                if (matcher.matches(column.texts[size_t(i)].view()))
                    positions.append(int(i));
            }
        }
        mFilteredIndexset = std::move(positions);
    }

    if (!mFilteredIndexset) {
        mMatches.clear();
        mFilteredItems = &mAryItems;
    } else if (mFilteredIndexset->isEmpty()) {
        mMatches.clear();
        mFilteredItems = nullptr;
    } else {
        // With A, B, C, D in the library and positions 1 and 3, the matches are B and D.
        // mFilteredItems points at the member itself, so assigning new contents to mMatches keeps
        // the pointer valid.
        mMatches = LibrarySearch::pick(mAryItems, *mFilteredIndexset);
        mFilteredItems = &mMatches;
    }
    // The table is reloaded only after the list and the pointer are both settled, and the
    // selection is reported last, against the new rows.
    reloadData();
    notifySelectionChanged();
}

// --- sort menu -----------------------------------------------------------------

QMenu *KQLibraryViewController::createSortSubMenuWithTag(int sortCode)
{
    // QMenu::addMenu does not take ownership of a submenu, so the parent given here is what
    // deletes it. configureSortMenu sets mSortMenu before calling this for that reason.
    auto *sub = new QMenu(mSortMenu ? static_cast<QWidget *>(mSortMenu) : this);
    // The descending tag is the ascending one plus 1: a sortCode of 200 gives the tags 200 and
    // 201.
    const std::pair<const char *, int> items[] = {{LibrarySearch::kSortAscendingKey, sortCode},
                                                  {LibrarySearch::kSortDescendingKey, sortCode + 1}};
    for (const auto &[key, tag] : items) {
        QAction *item = sub->addAction(L10n::text(key));
        item->setData(tag);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { sortStyleChanged(item); });
    }
    return sub;
}

void KQLibraryViewController::configureSortMenu()
{
    if (!mSortMenu) {
        mSortMenu = new QMenu(this);
        mSortMenu->setObjectName(u"sortMenu"_s);
        for (const LibrarySearch::MenuEntry &entry : LibrarySearch::kSortFields) {
            QMenu *sub = createSortSubMenuWithTag(LibrarySearch::sortCode(entry.code, false));
            sub->setTitle(L10n::text(entry.titleKey));
            mSortMenu->addMenu(sub);
        }
    }
    // Field 3 descending gives 301. Before the first sort from the menu both values are -1 and the
    // sum is -101.
    const int current = mLastSortType * 100 + mLastADType;
    for (QAction *field : mSortMenu->actions()) {
        if (!field->menu())
            continue;
        // The marks are set anew on each call, because the items are checkable outside an
        // exclusive group and a click toggles only the clicked one.
        for (QAction *item : field->menu()->actions())
            item->setChecked(tagOf(item) == current);
    }
}

void KQLibraryViewController::sortBtnDown()
{
    // Builds the menu on first use and brings its check marks up to date before it is shown.
    configureSortMenu();
    mSortMenu->popup(mBtnSort->mapToGlobal(QPoint(0, mBtnSort->height())));
}

void KQLibraryViewController::sortStyleChanged(QAction *item)
{
    if (!item)
        return;
    KQLog(u"sort style changed"_s);
    const int tag = tagOf(item);
    // The choice is remembered here and not in sortLibrary, so a direct call to sortLibrary or a
    // click on a column header leaves the menu's marks as they were.
    mLastSortType = LibrarySearch::sortFieldOfCode(tag);
    mLastADType = LibrarySearch::sortDirectionOfCode(tag);
    sortLibrary(mLastSortType, mLastADType != 0);
}

void KQLibraryViewController::sortLibrary(int field, bool descending)
{
    // The whole library, also while a keyword narrows the table; the shown
    // list then follows the new order.
    LibrarySearch::sortByField(mAryItems, field, descending);
    // A column's sort mark no longer tells the order.
    if (QHeaderView *header = mTableView->horizontalHeader(); header->sortIndicatorSection() >= 0)
        header->setSortIndicator(-1, Qt::AscendingOrder);
    // The filter has to run again after the sort, since the stored match positions still refer to
    // the old order. This also reloads the table and reports the selection.
    searchKeywordChanged();
    const QString image = descending ? QString(LibraryImages::kSortDescending) : QString(LibraryImages::kSortAscending);
    if (mBtnSort) {
        mBtnSort->setProperty("imageName", image);
        mBtnSort->setIcon(sortImage(image, !descending));
    }
}

// --- column headers ------------------------------------------------------------

void KQLibraryViewController::sortByColumn(int column, Qt::SortOrder order)
{
    // The list is null when a keyword matches nothing, so this check must come before the list is
    // used below.
    if (!mFilteredItems || mFilteredItems->isEmpty())
        return;
    const int field = sortFieldOfColumn(column);
    if (field < 0) {
        // Only the file name and artist headers sort; others show no mark.
        if (column >= 0)
            mTableView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    // The file is remembered rather than its row, because the sort moves rows: if B is selected in
    // B, A, it goes from row 0 to row 1.
    const OrvaAudioFilePtr selected = selectedItem();
    // Without a keyword the shown list is the library itself.
    OrvaAudioFileList &shown = mFilteredItems == &mAryItems ? mAryItems : mMatches;
    // With a keyword only the matches are reordered and the library keeps its order. The next
    // keyword change picks the matches again in library order.
    LibrarySearch::sortByField(shown, field, order == Qt::DescendingOrder);
    reloadData();
    const int row = selected ? mModel->rowOfItem(selected.get()) : -1;
    if (row >= 0)
        selectRow(row);
    else
        mTableView->clearSelection();
}
