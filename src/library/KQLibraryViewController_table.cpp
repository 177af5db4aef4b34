// The library controller's table commands: the button bar, removal, reveal,
// moving rows, reordering by drag and drop, and the preview panel.
#include <QItemSelectionModel>
#include <QSet>
#include <algorithm>

#include "library/KQLibraryTableModel.h"
#include "library/KQLibraryViewController.h"
#include "library/KQMainWndHub.h"
#include "library/KQSegmentBar.h"
#include "library/MyTableView.h"
#include "platform/Desktop.h"
#include "platform/L10n.h"
#include "platform/PreviewPanel.h"

using namespace Qt::StringLiterals;

namespace {
// The table's selected rows, ascending.
QList<int> selectedRows(const MyTableView *table)
{
    QList<int> rows;
    if (const QItemSelectionModel *sel = table->selectionModel())
        for (const QModelIndex &idx : sel->selectedRows())
            rows.append(idx.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString durationText(double seconds)
{
    const qint64 total = qint64(seconds + 0.5);
    if (total >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
    return QString::asprintf("%lld:%02lld", total / 60, total % 60);
}

// What the preview panel shows of a file.
PreviewItem previewItemOf(OrvaAudioFile &file)
{
    PreviewItem item;
    item.path = file.filePath();
    item.title = file.title();
    item.artist = file.artist();
    item.album = file.album();
    const QList<OrvaPicture> pictures = file.albumImg();
    // The front cover when there is one, else the first picture.
    auto front = std::find_if(pictures.begin(), pictures.end(), [](const OrvaPicture &p) { return p.pictureType == 3; });
    if (front != pictures.end())
        item.cover = front->data;
    else if (!pictures.isEmpty())
        item.cover = pictures.first().data;
    item.durationText = durationText(file.duration());
    QStringList props;
    if (!file.fileKind().isEmpty())
        props.append(file.fileKind());
    if (file.bitrate() > 0)
        props.append(u"%1 kbps"_s.arg(file.bitrate()));
    if (file.sampleRate() > 0)
        props.append(u"%1 Hz"_s.arg(file.sampleRate()));
    if (file.channels() == 1)
        props.append(L10n::text("preview_mono"));
    else if (file.channels() == 2)
        props.append(L10n::text("preview_stereo"));
    else if (file.channels() > 2)
        props.append(L10n::text("preview_channels").arg(file.channels()));
    if (!file.strTagVersion().isEmpty())
        props.append(file.strTagVersion());
    item.propertiesText = props.join(u", "_s);
    return item;
}
}  // namespace

// --- button bar ----------------------------------------------------------------

void KQLibraryViewController::bottomSegmentDown(int segment)
{
    switch (segment) {
    case KQSegmentBar::SegImport: importDown(); break;
    case KQSegmentBar::SegRemove: removeDown(); break;
    case KQSegmentBar::SegClear: clearLibraryDown(); break;
    case KQSegmentBar::SegReveal: revealFinderDown(); break;
    case KQSegmentBar::SegPreview: quicklookDown(); break;
    case KQSegmentBar::SegInfo: showInfoDown(); break;
    case KQSegmentBar::SegMoveDown: goDownDown(); break;
    default: break;
    }
}

// --- removal -------------------------------------------------------------------

void KQLibraryViewController::removeDown()
{
    const QList<int> rows = selectedRows(mTableView);
    if (rows.isEmpty() || !mFilteredItems)
        return;
    OrvaAudioFileList leaving;
    for (int row : rows)
        if (row >= 0 && row < mFilteredItems->size())
            leaving.append(mFilteredItems->at(row));
    if (!confirmRemoving(leaving))
        return;
    removeIndexset(rows);
    if (mModel->rowCount() > 0)
        selectRow(std::max(0, rows.first() - 1));
    notifyContentChange();
    notifySelectionChanged();
}

void KQLibraryViewController::removeIndexset(const QList<int> &rows)
{
    if (!mFilteredItems)
        return;
    // Rows are positions in the shown list; the files go from the library,
    // all at once (one pass, whatever the number of rows).
    QSet<const OrvaAudioFile *> doomed;
    for (int row : rows)
        if (row >= 0 && row < mFilteredItems->size())
            doomed.insert(mFilteredItems->at(row).get());
    if (doomed.isEmpty())
        return;
    mAryItems.removeIf([&](const OrvaAudioFilePtr &f) { return doomed.contains(f.get()); });
    if (mFilteredIndexset)
        searchKeywordChanged();  // the matches are recomputed from the library
    reloadData();
}

// --- reveal, information ---------------------------------------------------------

void KQLibraryViewController::revealFinderDown()
{
    if (const OrvaAudioFilePtr item = selectedItem())
        Desktop::revealFile(item->filePath());
}

void KQLibraryViewController::showInfoDown()
{
    if (KQMainWndHub *hub = sharedMainWndController())
        hub->showFileInfo();
}

void KQLibraryViewController::tableViewDoubleClicked() { showInfoDown(); }

// --- moving rows -------------------------------------------------------------------

void KQLibraryViewController::goUpDown()
{
    const QList<int> rows = selectedRows(mTableView);
    if (rows.isEmpty() || !mFilteredItems)
        return;
    const int i = rows.last();
    if (i < 1 || i >= mFilteredItems->size())
        return;
    OrvaAudioFileList &shown = mFilteredItems == &mAryItems ? mAryItems : mMatches;
    shown.swapItemsAt(i, i - 1);
    reloadData();
    selectRow(i - 1);
}

void KQLibraryViewController::goDownDown()
{
    const QList<int> rows = selectedRows(mTableView);
    if (rows.isEmpty() || !mFilteredItems)
        return;
    const int i = rows.last();
    if (i < 0 || i >= mFilteredItems->size() - 1)
        return;
    OrvaAudioFileList &shown = mFilteredItems == &mAryItems ? mAryItems : mMatches;
    shown.swapItemsAt(i, i + 1);
    reloadData();
    selectRow(i + 1);
}

bool KQLibraryViewController::moveRows(const QList<int> &rows, int row)
{
    if (!mFilteredItems || rows.isEmpty())
        return false;
    OrvaAudioFileList &shown = mFilteredItems == &mAryItems ? mAryItems : mMatches;
    QList<int> dragged;
    for (int r : rows)
        if (r >= 0 && r < shown.size())
            dragged.append(r);
    std::sort(dragged.begin(), dragged.end());
    dragged.erase(std::unique(dragged.begin(), dragged.end()), dragged.end());
    if (dragged.isEmpty())
        return false;

    row = std::clamp(row, 0, int(shown.size()));
    // The drop row counts the dragged rows above it; they leave first.
    const int above = int(std::count_if(dragged.begin(), dragged.end(), [row](int r) { return r < row; }));
    const int target = row - above;
    OrvaAudioFileList moving;
    for (int r : std::as_const(dragged))
        moving.append(shown.at(r));
    for (auto it = dragged.crbegin(); it != dragged.crend(); ++it)
        shown.removeAt(*it);
    for (qsizetype k = 0; k < moving.size(); ++k)
        shown.insert(target + k, moving.at(k));

    reloadData();
    QItemSelection selection(mModel->index(target, 0),
                             mModel->index(target + int(moving.size()) - 1, KQLibraryTableModel::ColumnCount - 1));
    QItemSelectionModel *sel = mTableView->selectionModel();
    sel->setCurrentIndex(mModel->index(target + int(moving.size()) - 1, 0), QItemSelectionModel::NoUpdate);
    sel->select(selection, QItemSelectionModel::ClearAndSelect);
    return true;
}

// --- keys ----------------------------------------------------------------------------

void KQLibraryViewController::deleteFileDown()
{
    if (selectedItem())
        removeDown();
}

void KQLibraryViewController::spaceKeyDown()
{
    if (selectedItem())
        popupQuickLookPanel();
}

// --- preview -------------------------------------------------------------------------

void KQLibraryViewController::quicklookDown()
{
    if (selectedItem())
        popupQuickLookPanel();
}

void KQLibraryViewController::popupQuickLookPanel()
{
    PreviewPanel *panel = PreviewPanel::existingPreviewPanel();
    if (panel && panel->isVisible()) {
        panel->close();
        return;
    }
    panel = PreviewPanel::sharedPreviewPanel();
    const OrvaAudioFilePtr item = selectedItem();
    panel->setItem(item ? previewItemOf(*item) : PreviewItem{});
    panel->showBeside(sheetParent());
}

void KQLibraryViewController::refreshQuickLookContent()
{
    PreviewPanel *panel = PreviewPanel::existingPreviewPanel();
    if (!panel || !panel->isVisible())
        return;
    const OrvaAudioFilePtr item = selectedItem();
    panel->setItem(item ? previewItemOf(*item) : PreviewItem{});
}
