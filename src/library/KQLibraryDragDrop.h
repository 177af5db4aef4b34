#pragma once
// Drag and drop on the library table: rows dragged inside the table reorder
// the shown list, files dropped from a file manager (text/uri-list) between
// rows are imported at the drop row, a drop onto a row is refused. The drop
// placeholder is highlighted while an acceptable drop hovers.
//
// KQLibraryDragDropModel is the table model with the drag and drop
// operations; install() also makes every drop a copy, so a file manager
// never deletes the files it dropped on the library.
#include <QList>
#include <QStringList>

#include "library/KQLibraryTableModel.h"

class QMimeData;
class KQLibraryViewController;
class MyTableView;

class KQLibraryDragDropModel : public KQLibraryTableModel {
    Q_OBJECT
public:
    // The private type of rows dragged inside the table (it carries no data).
    static QString rowDragType();

    explicit KQLibraryDragDropModel(KQLibraryViewController *controller);

    // Sets the table up for dragging and dropping through this model.
    void install(MyTableView *table);

    // The shown-list rows of the drag in progress (set when a drag starts).
    const QList<int> &draggingIndexset() const { return mDraggingIndexset; }

    // The drag and drop rules, with the drop row as a position between rows
    // (0 .. row count) and `onto` for a drop onto the row itself.
    QMimeData *writeRows(const QList<int> &rows);
    bool validateDrop(const QMimeData *data, int row, bool onto) const;
    bool acceptDrop(const QMimeData *data, int row, bool onto);

    // The local files among the URLs of a drop, in order.
    static QStringList droppedPaths(const QMimeData *data);

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

private:
    void setHighlighted(bool on) const;
    KQLibraryViewController *mController;
    mutable QList<int> mDraggingIndexset;  // set by mimeData(), which Qt declares const
};
