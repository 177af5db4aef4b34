/*
 * Keeps the library's audio files and shows them in a table with search, sorting and a segment
 * bar. mAryItems holds the whole library; mFilteredItems points at the list on show, which is
 * mAryItems itself when no keyword narrows it, and mFilteredIndexset then holds the positions of
 * the matches. An import starts in loadMediasWithPaths, works on its own thread and comes back
 * through posted calls to insertImported and finally endImport, so the lists are changed on the
 * main thread. Changes end in notifyContentChange, which tells the delegate and updates the
 * buttons.
 */
#include "library/KQLibraryViewController.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "library/KQLibraryDragDrop.h"
#include "library/KQLibraryImport.h"
#include "library/KQLibraryTableModel.h"
#include "library/KQLoadingWndCtl.h"
#include "library/KQMainWndHub.h"
#include "library/KQSegmentBar.h"
#include "library/KQTipOverlayMgr.h"
#include "platform/Alert.h"
#include "platform/FilePanel.h"
#include "platform/KQLog.h"
#include "platform/KQNotificationCenter.h"
#include "platform/L10n.h"
#include "prefs/KQTrustedPathViewCtl.h"

using namespace Qt::StringLiterals;

// buildUi has to run first: the later steps, notifyContentChange among them, use the table and the
// model it creates.
KQLibraryViewController::KQLibraryViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"KQLibraryViewController"_s);
    connect(KQNotificationCenter::defaultCenter(), &KQNotificationCenter::KQAudioItemStatusChangeNotification, this,
            &KQLibraryViewController::audioStatusChanged);
    buildUi();
    mLoadWndCtl = new KQLoadingWndCtl(this);
    configureSearchMenu();
    mTableView->setReloadDelegate(this);
    notifyContentChange();
}

KQLibraryViewController::~KQLibraryViewController()
{
    // Stop the runs and wait for their threads; their posted results find
    // this controller gone and are dropped.
    mLoadCanceled.store(true);
    // Destroying a run joins its thread. This has to happen here, while the members still exist,
    // because the threads read mLoadCanceled through a pointer; setting the flag first keeps the
    // wait short.
    mImports.clear();
    if (mLoadWndCtl)
        mLoadWndCtl->endLoading();
}

void KQLibraryViewController::buildUi()
{
    mSearchField = new QLineEdit(this);
    mSearchField->setObjectName(u"searchField"_s);
    mSearchField->setClearButtonEnabled(true);
    mBtnSort = new QToolButton(this);
    mBtnSort->setObjectName(u"btnSort"_s);
    mBtnSort->setToolTip(L10n::text("lib_sort_tip"));
    mBtnSort->setIcon(QIcon::fromTheme(u"view-sort-ascending"_s));

    mTableView = new MyTableView(this);
    mTableView->setObjectName(u"tableView"_s);
    auto *model = new KQLibraryDragDropModel(this);
    mModel = model;
    mModel->setItems(mFilteredItems);
    mTableView->setModel(mModel);
    // The table takes rows dragged inside it and files dropped from the desktop.
    model->install(mTableView);

    QHeaderView *header = mTableView->horizontalHeader();
    header->setSectionResizeMode(KQLibraryTableModel::ColNumber, QHeaderView::Interactive);
    header->setSectionResizeMode(KQLibraryTableModel::ColStatus, QHeaderView::Fixed);
    header->setSectionResizeMode(KQLibraryTableModel::ColTitle, QHeaderView::Stretch);
    header->setSectionResizeMode(KQLibraryTableModel::ColArtist, QHeaderView::Interactive);
    header->resizeSection(KQLibraryTableModel::ColNumber, 44);
    header->resizeSection(KQLibraryTableModel::ColArtist, 120);
    // Shown as Number, Status, Tilte, Artist.
    header->moveSection(header->visualIndex(KQLibraryTableModel::ColNumber), 0);
    // Moving sections changes what is seen, not the model's column numbers. From Title, Artist,
    // Number, Status the first move gives Number, Title, Artist, Status; Status is then looked up
    // at its place 3 and moved to 1.
    header->moveSection(header->visualIndex(KQLibraryTableModel::ColStatus), 1);
    // A click on a column header sorts the shown list (sortByColumn).
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Wide enough for its heading in the running language, not only the icon
    // (taken once the sort indicator has its room).
    header->resizeSection(KQLibraryTableModel::ColStatus,
                          qMax(44, header->sectionSizeHint(KQLibraryTableModel::ColStatus)));
    // -1 shows no indicator, so the list starts in its own order. It is set before the connection
    // below, so that this does not itself call sortByColumn.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &KQLibraryViewController::sortByColumn);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(mSearchField, 1);
    top->addWidget(mBtnSort);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(mTableView, 1);

    // The selection model comes into being with setModel, so this connection has to follow it.
    // While reloadData rebuilds the selection, mReloading keeps the intermediate changes from
    // reaching the delegate.
    connect(mTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!mReloading)
            notifySelectionChanged();
    });
    connect(mTableView, &QAbstractItemView::doubleClicked, this, &KQLibraryViewController::tableViewDoubleClicked);
    connect(mSearchField, &QLineEdit::textChanged, this, &KQLibraryViewController::searchKeywordChanged);
    connect(mBtnSort, &QToolButton::clicked, this, &KQLibraryViewController::sortBtnDown);
}

void KQLibraryViewController::setSegmentCtl(KQSegmentBar *bar)
{
    // Returning early for the same bar avoids a second connection, which would run
    // bottomSegmentDown twice for one click.
    if (mSegmentCtl == bar)
        return;
    // The old bar may live on, so its clicks are cut off from this controller. Passing null just
    // detaches it.
    if (mSegmentCtl)
        disconnect(mSegmentCtl, nullptr, this, nullptr);
    mSegmentCtl = bar;
    if (bar)
        connect(bar, &KQSegmentBar::clicked, this, &KQLibraryViewController::bottomSegmentDown);
    refreshSegmentStates();
}

// --- selection -------------------------------------------------------------

int KQLibraryViewController::selectedRow() const
{
    // The current row counts only while it is selected: a Ctrl-click can deselect a row and leave
    // it current. With row 3 current but deselected and rows 1 and 7 selected, the answer is 7.
    QItemSelectionModel *sel = mTableView->selectionModel();
    if (!sel)
        return -1;
    const QModelIndex current = sel->currentIndex();
    if (current.isValid() && sel->isRowSelected(current.row(), {}))
        return current.row();
    // No current row among the selected ones: the last selected row stands for it.
    int best = -1;
    for (const QModelIndex &idx : sel->selectedRows())
        best = std::max(best, idx.row());
    return best;
}

OrvaAudioFilePtr KQLibraryViewController::selectedItem() const
{
    const int row = selectedRow();
    // The row comes from the view and the file from the list, so the range is checked against the
    // list itself.
    if (row < 0 || !mFilteredItems || row > mFilteredItems->size() - 1)
        return nullptr;
    return mFilteredItems->at(row);
}

void KQLibraryViewController::selectRow(int row)
{
    if (row < 0 || row >= mModel->rowCount())
        return;
    // Setting the current index and the selection in one call makes selectedRow return this row,
    // and the selection signal then informs the delegate.
    const QModelIndex idx = mModel->index(row, 0);
    mTableView->selectionModel()->setCurrentIndex(
        idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    mTableView->scrollTo(idx);
}

// Resets the model and puts the selection back by row number, not by file: after a reordering the
// same rows are selected, possibly with other files in them. Since signals are muted meanwhile, a
// caller whose change affects the selected file must call notifySelectionChanged itself, as
// clearLibrary does.
void KQLibraryViewController::reloadData()
{
    QList<int> rows;
    int current = -1;
    if (QItemSelectionModel *sel = mTableView->selectionModel()) {
        for (const QModelIndex &idx : sel->selectedRows())
            rows.append(idx.row());
        current = sel->currentIndex().row();
    }
    mReloading = true;
    mModel->setItems(mFilteredItems);
    const int count = mModel->rowCount();
    QItemSelection selection;
    // Rows beyond the new end are dropped: with rows 2 and 9 selected and five rows left, only row
    // 2 comes back.
    for (int r : std::as_const(rows))
        if (r < count)
            selection.select(mModel->index(r, 0), mModel->index(r, KQLibraryTableModel::ColumnCount - 1));
    QItemSelectionModel *sel = mTableView->selectionModel();
    // NoUpdate moves the current index without selecting it; the saved selection is applied
    // afterwards in one step. An empty one simply clears.
    if (current >= 0 && current < count)
        sel->setCurrentIndex(mModel->index(current, 0), QItemSelectionModel::NoUpdate);
    sel->select(selection, QItemSelectionModel::ClearAndSelect);
    mReloading = false;
    mTableView->refreshState(false);
}

void KQLibraryViewController::notifySelectionChanged()
{
    const OrvaAudioFilePtr item = selectedItem();
    // The disk is checked before the delegate is called, so that it gets the item with its new
    // status. This works one way: a file that exists keeps the status it has.
    if (item && !QFileInfo::exists(item->filePath()))
        item->setStatus(OrvaAudioFile::StatusMissing);
    if (mDelegate)
        mDelegate->libraryDidSelectObj(this, item);
    refreshQuickLookContent();
    // The bar's selection-bound segments follow the selection at once.
    refreshSegmentStates();
}

void KQLibraryViewController::notifyContentChange()
{
    if (mDelegate)
        mDelegate->libraryContentDidChanged(this);
    mTableView->refreshState(false);
    refreshSegmentStates();
}

void KQLibraryViewController::refreshSegmentStates()
{
    // Clear and sort depend on the rows on show, not on the whole library: a keyword without
    // matches disables both, even if the library holds files.
    const bool selected = selectedItem() != nullptr;
    const bool hasRows = mModel->rowCount() > 0;
    if (mSegmentCtl) {
        for (int seg : {KQSegmentBar::SegRemove, KQSegmentBar::SegReveal, KQSegmentBar::SegPreview, KQSegmentBar::SegInfo})
            mSegmentCtl->setEnabled(seg, selected);
        mSegmentCtl->setEnabled(KQSegmentBar::SegClear, hasRows);
    }
    if (mBtnSort)
        mBtnSort->setEnabled(hasRows);
}

void KQLibraryViewController::audioStatusChanged(OrvaAudioFile *file)
{
    // Only the row of that file needs new cells; an unknown sender reloads all.
    if (!file) {
        reloadData();
        return;
    }
    const int row = mModel->rowOfItem(file);
    // A file hidden by the keyword has no row, so there is nothing to refresh.
    if (row >= 0)
        mModel->itemChanged(row);
}

void KQLibraryViewController::selectPrevFile()
{
    const int count = mModel->rowCount();
    const int row = selectedRow();
    if (count == 0 || row < 0)
        return;
    // Wraps around: with five rows, the one before row 0 is row 4. Without a selection there is no
    // starting point and nothing happens.
    selectRow(row == 0 ? count - 1 : row - 1);
}

void KQLibraryViewController::selectNextFile()
{
    const int count = mModel->rowCount();
    const int row = selectedRow();
    if (count == 0 || row < 0)
        return;
    selectRow(row >= count - 1 ? 0 : row + 1);
}

// --- clear -------------------------------------------------------------------

bool KQLibraryViewController::holdsUnsavedWork(const OrvaAudioFile &file)
{
    // One status value cannot say both missing and modified: when notifySelectionChanged marks a
    // file missing, an earlier Modified is overwritten. A missing file is therefore asked for its
    // edits directly, and a changed encoding counts whatever the status is.
    const int status = file.status();
    return status == OrvaAudioFile::StatusModified || file.encodingChanged()
           || (status == OrvaAudioFile::StatusMissing && file.hasUnsavedEdits());
}

bool KQLibraryViewController::anyUnsavedWork(const OrvaAudioFileList &files)
{
    return std::any_of(files.cbegin(), files.cend(),
                       [](const OrvaAudioFilePtr &f) { return f && holdsUnsavedWork(*f); });
}

bool KQLibraryViewController::confirmRemoving(const OrvaAudioFileList &files)
{
    if (!anyUnsavedWork(files))
        return true;
    // The answer is the index of the button, so 0 is Remove; any other result keeps the files.
    return Alert::ask(L10n::text("Warning"), L10n::text("RemoveUnsavedTip"),
                      {L10n::text("Remove"), L10n::text("Cancel")}, sheetParent()) == 0;
}

void KQLibraryViewController::clearLibraryDown()
{
    // What the clear removes: the matches of a keyword, else everything.
    if (!confirmRemoving(mFilteredItems ? *mFilteredItems : OrvaAudioFileList{}))
        return;
    clearLibrary();
}

// Removes without asking; the question about unsaved work is put by clearLibraryDown before it
// gets here.
void KQLibraryViewController::clearLibrary()
{
    if (mFilteredIndexset) {
        // Only the matches go; the re-applied keyword then matches nothing.
        QList<int> positions = *mFilteredIndexset;
        // Going from the highest position down keeps the remaining ones valid: for 1, 4 and 2 the
        // order is 4, 2, 1. Equal positions stand side by side after sorting, which unique needs;
        // a repeated 4 would otherwise remove the file that moved up into that place.
        std::sort(positions.begin(), positions.end(), std::greater<int>());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (int pos : std::as_const(positions))
            if (pos >= 0 && pos < mAryItems.size())
                mAryItems.removeAt(pos);
        searchKeywordChanged();
    } else {
        mAryItems.clear();
        reloadData();
    }
    // Needed even though the table has changed, because reloadData mutes the selection signal.
    notifySelectionChanged();
    notifyContentChange();
}

// --- import --------------------------------------------------------------------

QWidget *KQLibraryViewController::sheetParent() const
{
    if (KQMainWndHub *hub = sharedMainWndController(); hub && hub->window())
        return hub->window();
    return window();
}

QWidget *KQLibraryViewController::tipView() const
{
    // The window itself, not its central widget: a splitter there would take
    // the tip in as one more pane and squeeze the others while it shows.
    return sheetParent();
}

void KQLibraryViewController::importDown()
{
    FilePanelRequest req;
    req.chooseFiles = true;
    req.chooseFolders = true;
    req.multiple = true;
    req.fileTypes = KQLibraryImport::audioExtensions();
    req.title = L10n::text("import_panel_title");
    req.parent = sheetParent();
    const QStringList paths = FilePanel::run(req);
    if (paths.isEmpty())
        return;
    // Index 0 puts the new files at the top: three files land in rows 0, 1 and 2, in their given
    // order.
    loadMediasWithPaths(paths, 0);
}

void KQLibraryViewController::loadMediasWithPaths(const QStringList &paths, int index)
{
    mLoadCanceled.store(false);
    // What the library holds now; the run checks its candidates against it.
    QSet<QString> snapshot;
    // The run gets its own set of paths, so its thread can look for duplicates without reading
    // mAryItems, which the main thread may be changing.
    snapshot.reserve(mAryItems.size());
    for (const OrvaAudioFilePtr &f : std::as_const(mAryItems))
        snapshot.insert(f->filePath());
    // Overlap works both ways. If run A is loading when run B starts, A's snapshot lacks what B
    // will add and B's lacks what A has still to add, so both are marked and insertImported checks
    // their files again.
    const bool overlapping = !mImports.empty();
    for (auto &run : mImports)
        run->overlapping = true;
    auto run = std::make_unique<KQLibraryImport>(this, mNextImportId++, paths, index, std::move(snapshot),
                                                 &mLoadCanceled, KQTrustedPathViewCtl::sharedInstance());
    run->overlapping = overlapping;
    KQLibraryImport *raw = run.get();
    // The run is listed before it starts, because its posted results are matched by id against
    // mImports. The raw pointer is taken first since the move empties run.
    mImports.push_back(std::move(run));
    mRunningImports.fetch_add(1);
    raw->start();
    mLoadWndCtl->startLoading(L10n::text("ImportingPrgTip"), sheetParent());
}

// Called for a run with its next files, or with an empty list when there is just progress to show,
// as during the folder scan.
void KQLibraryViewController::insertImported(quint64 runId, const OrvaAudioFileList &files, double fraction,
                                             const QString &text)
{
    // The run is looked up by id because a posted call can arrive after the run has been removed;
    // it is then dropped.
    auto it = std::find_if(mImports.begin(), mImports.end(), [&](const auto &r) { return r->id() == runId; });
    if (it == mImports.end())
        return;
    KQLibraryImport *run = it->get();
    OrvaAudioFileList fresh;
    if (run->overlapping && !files.isEmpty()) {
        // Another run added files since this one took its snapshot.
        QSet<QString> present;
        // The set is built again for every batch, since the other run may have inserted files
        // between two of them. Runs without overlap are spared this pass over the whole library.
        for (const OrvaAudioFilePtr &f : std::as_const(mAryItems))
            present.insert(f->filePath());
        for (const OrvaAudioFilePtr &f : files) {
            if (present.contains(f->filePath())) {
                KQLog(u"already exsist..."_s);
                ++run->lateDuplicates;
            } else {
                // Adding the path at once also catches a second file with the same path in this
                // batch.
                present.insert(f->filePath());
                fresh.append(f);
            }
        }
    } else {
        fresh = files;
    }
    // Late duplicates are gone by now, so they take up no positions. With position 0, ten files in
    // the library and three new ones, the batch goes to 0 and the next position is 3. With
    // position 5, three files and one new one, it is appended at 3 and the position stays 5.
    if (!fresh.isEmpty()) {
        // Consecutive positions from the run's index; past the end appends.
        const KQLibraryImport::Placement place =
            KQLibraryImport::placeBatch(run->insertPos, mAryItems.size(), fresh.size());
        const qsizetype at = place.at;
        run->insertPos = place.nextPos;
        // With a keyword active the table shows another list, and announcing rows for it would put
        // the model out of step. Such files wait for searchKeywordChanged in endImport.
        const bool shown = mFilteredItems == &mAryItems;
        // The model must hear of the rows before the list grows, and the last row is inclusive:
        // three files at 4 are rows 4 to 6.
        if (shown)
            mModel->beginInsertItems(int(at), int(at + fresh.size() - 1));
        // Opening the gap with null entries moves the files behind it once for the whole batch
        // instead of once per file. The nulls are overwritten before the model ends the insertion.
        mAryItems.insert(at, fresh.size(), OrvaAudioFilePtr());
        std::copy(fresh.begin(), fresh.end(), mAryItems.begin() + at);
        if (shown) {
            mModel->endInsertItems();
            mTableView->refreshState(false);
        }
    }
    mLoadWndCtl->updateProgress(fraction, text);
}

void KQLibraryViewController::endImport(quint64 runId, int duplicates, const KQLibraryImport::Refusals &refusals)
{
    auto it = std::find_if(mImports.begin(), mImports.end(), [&](const auto &r) { return r->id() == runId; });
    if (it == mImports.end())
        return;
    // The run counts what it found against its snapshot; the late ones turned up on insertion.
    // They are read before erase destroys the run.
    duplicates += (*it)->lateDuplicates;
    mImports.erase(it);  // its thread has posted this as its last act; joining is quick
    mRunningImports.fetch_sub(1);

    // A run started while another one went on (files handed over by the
    // desktop) shares the sheet: it stays up, keeping the window from
    // changing the list, until the last run has ended.
    const bool last = mImports.empty();
    if (last)
        mLoadWndCtl->endLoading();
    if (duplicates > 0)
        KQTipOverlayMgr::sharedInstance()->showTip(
            QString::asprintf("%ld file(s) not imported because dumplicate found!", long(duplicates)), tipView());
    // Applies the keyword to the grown library, as batches inserted while it was active did not
    // reach the table.
    searchKeywordChanged();
    notifyContentChange();
    // The message comes after the list and the buttons have been brought up to date.
    if (refusals.count > 0)
        tellRefusals(refusals);
    if (last)
        focusTableAfterImport();
    // Sent for each run that ends, even if another one is still loading.
    emit importFinished();
}

void KQLibraryViewController::tellRefusals(const KQLibraryImport::Refusals &refusals)
{
    // Once per run: how many files did not make it, and the first few with the reason.
    QStringList lines;
    for (const KQLibraryImport::Refusal &r : refusals.first)
        lines << L10n::text("import_refused_line").arg(QDir::toNativeSeparators(r.path), r.reason);
    // The list holds at most kShown entries while the count goes on: twelve refusals give five
    // lines, then one for the other seven.
    if (refusals.count > refusals.first.size())
        lines << L10n::text("import_refused_more").arg(refusals.count - refusals.first.size());
    AlertRequest request;
    request.title = L10n::text("import_refused_title").arg(refusals.count);
    request.message = lines.join(QLatin1Char('\n'));
    request.style = AlertRequest::Warning;
    request.parent = sheetParent();
    Alert::run(request);
}

void KQLibraryViewController::focusTableAfterImport()
{
    // The sheet gave the window back its focus; where that was a button (the
    // import segment) or nothing, the arrow keys belong to the list. Typing
    // in a field goes on where it was.
    QWidget *wnd = sheetParent();
    QWidget *focus = wnd ? wnd->focusWidget() : nullptr;
    // The cast matches any kind of button, tool buttons included; a search field with the focus is
    // neither and keeps it.
    if (!focus || focus == mTableView || qobject_cast<QAbstractButton *>(focus))
        mTableView->setFocus(Qt::OtherFocusReason);
}
