#pragma once
// A grid of image thumbnails: a QListView in icon mode over a model that asks
// a data source for its items, with zoom, reordering by drag, the delete key,
// dragging items out as files and dropping files in.
//
// The view owns no items. The data source answers the count and the items
// and carries out removals, moves and drags out; the delegate hears of
// selection changes; the drop target decides about drags from elsewhere.
// After the data source changed its list it calls reloadData() (or
// reloadItemAtIndex() when one item's picture is ready).
#include <QImage>
#include <QList>
#include <QListView>
#include <QString>

class QMimeData;
class ImageBrowserView;
class ImageBrowserModel;

// What the grid shows of one item.
class ImageBrowserItem {
public:
    virtual ~ImageBrowserItem() = default;
    // Unique within the process; the grid tells items apart by it.
    virtual QString imageUID() const = 0;
    // What imageRepresentation() hands out (ImageBrowserView::kQImageType).
    virtual QString imageRepresentationType() const = 0;
    // The thumbnail to draw, scaled to fit the cell; a null image draws a
    // placeholder (the picture is still being made).
    virtual QImage imageRepresentation() const = 0;
    // Caption under the thumbnail; empty for none.
    virtual QString imageTitle() const { return {}; }
};

class ImageBrowserDataSource {
public:
    virtual ~ImageBrowserDataSource() = default;
    virtual int numberOfItemsInImageBrowser(ImageBrowserView *) { return 0; }
    virtual const ImageBrowserItem *imageBrowserItemAtIndex(ImageBrowserView *, int) { return nullptr; }
    // The delete key with these items selected (ascending indexes).
    virtual void imageBrowserRemoveItemsAtIndexes(ImageBrowserView *, const QList<int> &) { }
    // Items dragged inside the grid, dropped before position `destination`
    // (0 .. count). True when the list changed.
    virtual bool imageBrowserMoveItemsAtIndexesToIndex(ImageBrowserView *, const QList<int> &, int) { return false; }
    // A drag of these items starts: put what other programs receive (file
    // URLs) on `pasteboard`; returns the number of items written.
    virtual int imageBrowserWriteItemsAtIndexesToPasteboard(ImageBrowserView *, const QList<int> &, QMimeData *)
    {
        return 0;
    }
};

class ImageBrowserDelegate {
public:
    virtual ~ImageBrowserDelegate() = default;
    virtual void imageBrowserSelectionDidChange(ImageBrowserView *) { }
};

// Drags from elsewhere (files from a file manager). `fromGrid` is true for a
// drag that started in this grid; the grid itself turns those into moves.
class ImageBrowserDropTarget {
public:
    virtual ~ImageBrowserDropTarget() = default;
    virtual Qt::DropAction draggingEntered(ImageBrowserView *, const QMimeData *, bool fromGrid)
    {
        return fromGrid ? Qt::MoveAction : Qt::IgnoreAction;
    }
    virtual Qt::DropAction draggingUpdated(ImageBrowserView *view, const QMimeData *data, bool fromGrid)
    {
        return draggingEntered(view, data, fromGrid);
    }
    // True when the drop was taken.
    virtual bool performDragOperation(ImageBrowserView *, const QMimeData *, bool) { return false; }
};

class ImageBrowserView : public QListView {
    Q_OBJECT
public:
    static const QString kQImageType;
    // The private type of a drag inside the grid: the dragged indexes.
    static QString rowDragType();

    explicit ImageBrowserView(QWidget *parent = nullptr);
    ~ImageBrowserView() override;

    void setDataSource(ImageBrowserDataSource *source) { mSource = source; }
    void setDelegate(ImageBrowserDelegate *delegate) { mDelegate = delegate; }
    void setDropTarget(ImageBrowserDropTarget *target) { mDropTarget = target; }
    ImageBrowserDataSource *dataSource() const { return mSource; }

    void reloadData();
    void reloadItemAtIndex(int index);

    // Cell size follows the zoom: 0 smallest, 1 largest thumbnails.
    void setZoomValue(double value);
    double zoomValue() const { return mZoom; }
    static int cellEdgeForZoom(double value);
    static int largestCellEdge();

    void setAllowsReordering(bool on) { mAllowsReordering = on; }
    bool allowsReordering() const { return mAllowsReordering; }
    // Moves are not animated by Qt's list view; the flag is kept for callers.
    void setAnimates(bool on) { mAnimates = on; }
    bool animates() const { return mAnimates; }
    // Without an empty selection, a grid with items always has one selected.
    void setAllowsEmptySelection(bool on);
    bool allowsEmptySelection() const { return mAllowsEmptySelection; }

    QList<int> selectionIndexes() const;  // ascending
    void setSelectionIndexes(const QList<int> &indexes);

    // Where a drop at `pos` (viewport coordinates) lands: 0 .. count.
    int destinationForPosition(const QPoint &pos) const;
    // The indexes a drag of the grid carries; empty for other data.
    static QList<int> draggedIndexes(const QMimeData *data);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;

private:
    void keepSelection();
    void setDropMarker(int destination);

    ImageBrowserModel *mModel = nullptr;
    ImageBrowserDataSource *mSource = nullptr;
    ImageBrowserDelegate *mDelegate = nullptr;
    ImageBrowserDropTarget *mDropTarget = nullptr;
    double mZoom = 0.5;
    bool mAllowsReordering = true;
    bool mAnimates = true;
    bool mAllowsEmptySelection = true;
    int mDropMarker = -1;  // destination shown while a drag of the grid hovers
};
