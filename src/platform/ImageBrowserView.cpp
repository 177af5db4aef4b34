#include "platform/ImageBrowserView.h"

#include <QAbstractListModel>
#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStyledItemDelegate>
#include <algorithm>

const QString ImageBrowserView::kQImageType = QStringLiteral("QImage");

namespace {
constexpr int kSmallestEdge = 64;
constexpr int kLargestEdge = 320;
constexpr int kCellPadding = 6;  // between the thumbnail and its cell's edge
constexpr int kUidRole = Qt::UserRole + 1;
}  // namespace

// The rows of the grid are the data source's items; data() only hands on
// what the items hold (no decoding happens here).
class ImageBrowserModel : public QAbstractListModel {
public:
    explicit ImageBrowserModel(ImageBrowserView *view) : QAbstractListModel(view), mView(view) { }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (parent.isValid() || !mView->dataSource())
            return 0;
        return std::max(0, mView->dataSource()->numberOfItemsInImageBrowser(mView));
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount() || !mView->dataSource())
            return {};
        const ImageBrowserItem *item = mView->dataSource()->imageBrowserItemAtIndex(mView, index.row());
        if (!item)
            return {};
        switch (role) {
        case Qt::DecorationRole: return item->imageRepresentation();
        case Qt::DisplayRole: {
            const QString title = item->imageTitle();
            return title.isEmpty() ? QVariant() : QVariant(title);
        }
        case kUidRole: return item->imageUID();
        default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    }

    void resetAll()
    {
        beginResetModel();
        endResetModel();
    }
    void changed(int row)
    {
        const QModelIndex i = index(row);
        emit dataChanged(i, i, {Qt::DecorationRole});
    }

private:
    ImageBrowserView *mView;
};

namespace {
// Draws a thumbnail fitted into its cell, a placeholder while it is made,
// and a rounded highlight behind a selected one.
class ThumbnailDelegate : public QStyledItemDelegate {
public:
    explicit ThumbnailDelegate(ImageBrowserView *view) : QStyledItemDelegate(view), mView(view) { }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const int edge = mView->iconSize().width() + 2 * kCellPadding;
        const int caption = index.data(Qt::DisplayRole).isValid() ? mView->fontMetrics().height() + 4 : 0;
        return {edge, edge + caption};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect cell = option.rect;
        const QPalette &pal = option.palette;
        if (option.state & QStyle::State_Selected) {
            QColor back = pal.color(QPalette::Highlight);
            back.setAlpha(90);
            QPainterPath path;
            path.addRoundedRect(QRectF(cell).adjusted(1, 1, -1, -1), 6, 6);
            painter->fillPath(path, back);
            painter->setPen(QPen(pal.color(QPalette::Highlight), 1.5));
            painter->drawPath(path);
        }
        const int edge = mView->iconSize().width();
        const QRect box(cell.left() + (cell.width() - edge) / 2, cell.top() + kCellPadding, edge, edge);
        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        if (image.isNull()) {
            painter->setPen(QPen(pal.color(QPalette::Mid), 1, Qt::DashLine));
            painter->drawRoundedRect(QRectF(box).adjusted(8, 8, -8, -8), 4, 4);
        } else {
            QSizeF fit = image.deviceIndependentSize();
            fit.scale(box.size(), Qt::KeepAspectRatio);
            const QRectF target(box.left() + (box.width() - fit.width()) / 2,
                                box.top() + (box.height() - fit.height()) / 2, fit.width(), fit.height());
            painter->drawImage(target, image);
            painter->setPen(QPen(pal.color(QPalette::Mid), 1));
            painter->drawRect(target.adjusted(-0.5, -0.5, 0.5, 0.5));
        }
        const QVariant title = index.data(Qt::DisplayRole);
        if (title.isValid()) {
            painter->setPen(pal.color(QPalette::Text));
            const QRect line(cell.left(), box.bottom() + 2, cell.width(), mView->fontMetrics().height());
            painter->drawText(line, Qt::AlignHCenter | Qt::AlignTop,
                              mView->fontMetrics().elidedText(title.toString(), Qt::ElideMiddle, line.width()));
        }
        painter->restore();
    }

private:
    ImageBrowserView *mView;
};
}  // namespace

QString ImageBrowserView::rowDragType() { return QStringLiteral("application/x-velmora-image-browser-rows"); }

ImageBrowserView::ImageBrowserView(QWidget *parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    // Static: the view never rearranges items on its own; a drop inside the
    // grid becomes a move in the data source's list.
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setSpacing(4);
    setItemDelegate(new ThumbnailDelegate(this));
    mModel = new ImageBrowserModel(this);
    setModel(mModel);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!mAllowsEmptySelection && !selectionModel()->hasSelection() && mModel->rowCount() > 0) {
            keepSelection();  // selects again and comes back here
            return;
        }
        if (mDelegate)
            mDelegate->imageBrowserSelectionDidChange(this);
    });
    setZoomValue(mZoom);
}

ImageBrowserView::~ImageBrowserView() = default;

void ImageBrowserView::reloadData()
{
    // Items that are still there stay selected (a reorder keeps the moved ones).
    QSet<QString> selected;
    for (const QModelIndex &i : selectionModel()->selectedIndexes())
        selected.insert(i.data(kUidRole).toString());
    const QSignalBlocker quiet(selectionModel());
    mModel->resetAll();
    QItemSelection keep;
    for (int row = 0; row < mModel->rowCount(); ++row) {
        const QModelIndex i = mModel->index(row);
        if (selected.contains(i.data(kUidRole).toString()))
            keep.select(i, i);
    }
    selectionModel()->select(keep, QItemSelectionModel::ClearAndSelect);
    if (!keep.isEmpty())
        selectionModel()->setCurrentIndex(keep.indexes().first(), QItemSelectionModel::NoUpdate);
    keepSelection();
    viewport()->update();
    if (mDelegate)
        mDelegate->imageBrowserSelectionDidChange(this);
}

void ImageBrowserView::reloadItemAtIndex(int index)
{
    if (index >= 0 && index < mModel->rowCount())
        mModel->changed(index);
}

int ImageBrowserView::cellEdgeForZoom(double value)
{
    return kSmallestEdge + int(std::clamp(value, 0.0, 1.0) * (kLargestEdge - kSmallestEdge) + 0.5);
}

int ImageBrowserView::largestCellEdge() { return kLargestEdge; }

void ImageBrowserView::setZoomValue(double value)
{
    mZoom = std::clamp(value, 0.0, 1.0);
    const int edge = cellEdgeForZoom(mZoom);
    setIconSize(QSize(edge, edge));
    setGridSize(QSize(edge + 2 * kCellPadding + spacing(), edge + 2 * kCellPadding + spacing()));
    doItemsLayout();
}

void ImageBrowserView::setAllowsEmptySelection(bool on)
{
    mAllowsEmptySelection = on;
    keepSelection();
}

void ImageBrowserView::keepSelection()
{
    if (mAllowsEmptySelection || selectionModel()->hasSelection() || mModel->rowCount() == 0)
        return;
    QModelIndex pick = currentIndex();
    if (!pick.isValid() || pick.row() >= mModel->rowCount())
        pick = mModel->index(0);
    selectionModel()->setCurrentIndex(pick, QItemSelectionModel::ClearAndSelect);
}

QList<int> ImageBrowserView::selectionIndexes() const
{
    QList<int> rows;
    for (const QModelIndex &i : selectionModel()->selectedIndexes())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void ImageBrowserView::setSelectionIndexes(const QList<int> &indexes)
{
    QItemSelection sel;
    for (int row : indexes)
        if (row >= 0 && row < mModel->rowCount())
            sel.select(mModel->index(row), mModel->index(row));
    if (sel.isEmpty() && !mAllowsEmptySelection && mModel->rowCount() > 0)
        return;  // keep what is selected
    selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    if (!sel.isEmpty())
        selectionModel()->setCurrentIndex(sel.indexes().first(), QItemSelectionModel::NoUpdate);
}

QItemSelectionModel::SelectionFlags ImageBrowserView::selectionCommand(const QModelIndex &index,
                                                                       const QEvent *event) const
{
    // A click on empty space would clear the selection.
    if (!index.isValid() && !mAllowsEmptySelection && event && event->type() == QEvent::MouseButtonPress)
        return QItemSelectionModel::NoUpdate;
    return QListView::selectionCommand(index, event);
}

int ImageBrowserView::destinationForPosition(const QPoint &pos) const
{
    const int count = mModel->rowCount();
    // Items run left to right, then down: the drop goes before the first
    // item that the position comes before in that reading order.
    for (int row = 0; row < count; ++row) {
        const QRect r = visualRect(mModel->index(row));
        if (pos.y() < r.top())
            return row;
        if (pos.y() <= r.bottom() && pos.x() < r.center().x())
            return row;
    }
    return count;
}

QList<int> ImageBrowserView::draggedIndexes(const QMimeData *data)
{
    QList<int> rows;
    if (!data || !data->hasFormat(rowDragType()))
        return rows;
    QByteArray bytes = data->data(rowDragType());
    QDataStream in(&bytes, QIODevice::ReadOnly);
    in >> rows;
    if (in.status() != QDataStream::Ok)
        return {};
    return rows;
}

void ImageBrowserView::startDrag(Qt::DropActions)
{
    const QList<int> rows = selectionIndexes();
    if (rows.isEmpty())
        return;
    auto *data = new QMimeData;
    if (mSource)
        mSource->imageBrowserWriteItemsAtIndexesToPasteboard(this, rows, data);
    if (mAllowsReordering) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << rows;
        data->setData(rowDragType(), bytes);
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const QImage first = mModel->index(rows.first()).data(Qt::DecorationRole).value<QImage>();
    if (!first.isNull()) {
        const QPixmap pixmap = QPixmap::fromImage(first.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        drag->setPixmap(pixmap);
        drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    }
    // Other programs get copies; a drop inside the grid is a move.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void ImageBrowserView::dragEnterEvent(QDragEnterEvent *event)
{
    const bool fromGrid = event->source() == this;
    Qt::DropAction action = Qt::IgnoreAction;
    if (fromGrid)
        action = mAllowsReordering ? Qt::MoveAction : Qt::IgnoreAction;
    else if (mDropTarget)
        action = mDropTarget->draggingEntered(this, event->mimeData(), false);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
    if (fromGrid)
        setDropMarker(destinationForPosition(event->position().toPoint()));
}

void ImageBrowserView::dragMoveEvent(QDragMoveEvent *event)
{
    const bool fromGrid = event->source() == this;
    Qt::DropAction action = Qt::IgnoreAction;
    if (fromGrid)
        action = mAllowsReordering ? Qt::MoveAction : Qt::IgnoreAction;
    else if (mDropTarget)
        action = mDropTarget->draggingUpdated(this, event->mimeData(), false);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        setDropMarker(-1);
        return;
    }
    event->setDropAction(action);
    event->accept();
    if (fromGrid)
        setDropMarker(destinationForPosition(event->position().toPoint()));
}

void ImageBrowserView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropMarker(-1);
    event->accept();
}

void ImageBrowserView::dropEvent(QDropEvent *event)
{
    setDropMarker(-1);
    if (event->source() == this) {
        const QList<int> rows = draggedIndexes(event->mimeData());
        if (!mAllowsReordering || rows.isEmpty() || !mSource) {
            event->ignore();
            return;
        }
        mSource->imageBrowserMoveItemsAtIndexesToIndex(this, rows, destinationForPosition(event->position().toPoint()));
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (mDropTarget && mDropTarget->performDragOperation(this, event->mimeData(), false)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ImageBrowserView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        const QList<int> rows = selectionIndexes();
        if (!rows.isEmpty() && mSource) {
            mSource->imageBrowserRemoveItemsAtIndexes(this, rows);
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void ImageBrowserView::setDropMarker(int destination)
{
    if (destination == mDropMarker)
        return;
    mDropMarker = destination;
    viewport()->update();
}

void ImageBrowserView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    const int count = mModel->rowCount();
    if (mDropMarker < 0 || count == 0)
        return;
    // A bar in the gap where the dragged thumbnails would land.
    const bool atEnd = mDropMarker >= count;
    const QRect r = visualRect(mModel->index(atEnd ? count - 1 : mDropMarker));
    const int x = atEnd ? r.right() + 1 : r.left() - 1;
    QPainter painter(viewport());
    painter.fillRect(QRect(x - 1, r.top() + 4, 3, r.height() - 8), palette().color(QPalette::Highlight));
}
