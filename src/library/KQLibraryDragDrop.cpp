#include "library/KQLibraryDragDrop.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "library/JKDropInTipsView.h"
#include "library/KQLibraryViewController.h"
#include "library/MyTableView.h"
#include "platform/KQLog.h"

using namespace Qt::StringLiterals;

namespace {
const QString kUriList = u"text/uri-list"_s;

// Every drop on the table is a copy. A file manager that proposes a move
// (Shift held) would otherwise be refused by the view, which takes only the
// model's actions, or be told the files moved and might remove them. So the
// event is made a copy before the view sees it, and again after, since the
// view may accept it with the action first proposed.
// (The empty-library placeholder lets drag events through to the viewport.)
class CopyDropFilter : public QObject {
public:
    explicit CopyDropFilter(QWidget *viewport) : QObject(viewport), mViewport(viewport) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        if (mForwarding || watched != mViewport
            || (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop))
            return false;
        auto *drop = static_cast<QDropEvent *>(event);
        const bool copyPossible = drop->possibleActions() & Qt::CopyAction;
        if (copyPossible)
            drop->setDropAction(Qt::CopyAction);
        mForwarding = true;
        QCoreApplication::sendEvent(mViewport, drop);
        mForwarding = false;
        if (drop->isAccepted() && copyPossible)
            drop->setDropAction(Qt::CopyAction);
        return true;
    }

private:
    QWidget *mViewport;
    bool mForwarding = false;
};
}  // namespace

QString KQLibraryDragDropModel::rowDragType() { return u"application/x-velmora-TableSortDragType"_s; }

KQLibraryDragDropModel::KQLibraryDragDropModel(KQLibraryViewController *controller)
    : KQLibraryTableModel(controller), mController(controller)
{
}

void KQLibraryDragDropModel::install(MyTableView *table)
{
    table->setDragEnabled(true);
    table->setAcceptDrops(true);
    table->viewport()->setAcceptDrops(true);
    table->setDropIndicatorShown(true);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    table->setDefaultDropAction(Qt::CopyAction);
    table->setDragDropOverwriteMode(false);
    table->viewport()->installEventFilter(new CopyDropFilter(table->viewport()));
}

QStringList KQLibraryDragDropModel::droppedPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

QMimeData *KQLibraryDragDropModel::writeRows(const QList<int> &rows)
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    mDraggingIndexset = sorted;
    auto *data = new QMimeData;
    data->setData(rowDragType(), {});
    KQLog(u"drag begin,types:%1"_s.arg(data->formats().join(u", "_s)));
    return data;
}

bool KQLibraryDragDropModel::validateDrop(const QMimeData *data, int /*row*/, bool onto) const
{
    // Only rows of this table and local files can be dropped, and only between rows.
    const bool known = data && (data->hasFormat(rowDragType()) || !droppedPaths(data).isEmpty());
    const bool ok = known && !onto;
    setHighlighted(ok);
    return ok;
}

bool KQLibraryDragDropModel::acceptDrop(const QMimeData *data, int row, bool onto)
{
    setHighlighted(false);
    if (!data || onto)
        return false;
    row = std::clamp(row, 0, rowCount());
    if (data->hasFormat(rowDragType())) {
        if (mDraggingIndexset.isEmpty())
            return false;
        const QList<int> rows = std::exchange(mDraggingIndexset, {});
        return mController->moveRows(rows, row);
    }
    const QStringList paths = droppedPaths(data);
    if (paths.isEmpty())
        return false;
    KQLog(u"accept drop,%1"_s.arg(paths.join(u", "_s)));
    mController->loadMediasWithPaths(paths, row);
    return true;
}

void KQLibraryDragDropModel::setHighlighted(bool on) const
{
    if (MyTableView *table = mController->tableView())
        table->refreshState(on);
}

Qt::ItemFlags KQLibraryDragDropModel::flags(const QModelIndex &index) const
{
    // Rows are drop targets only so that a drop onto one can be told apart
    // (and refused); the root takes drops between rows.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return KQLibraryTableModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

Qt::DropActions KQLibraryDragDropModel::supportedDropActions() const { return Qt::CopyAction; }
Qt::DropActions KQLibraryDragDropModel::supportedDragActions() const { return Qt::CopyAction; }

QStringList KQLibraryDragDropModel::mimeTypes() const { return {rowDragType(), kUriList}; }

QMimeData *KQLibraryDragDropModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &idx : indexes)
        if (idx.isValid())
            rows.append(idx.row());
    return const_cast<KQLibraryDragDropModel *>(this)->writeRows(rows);
}

// Qt gives a drop between rows as (row, invalid parent), a drop onto a row
// as (-1, that row's index), and a drop below the last row as (-1, invalid).
bool KQLibraryDragDropModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                             const QModelIndex &parent) const
{
    return validateDrop(data, row < 0 ? rowCount() : row, parent.isValid());
}

bool KQLibraryDragDropModel::dropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                          const QModelIndex &parent)
{
    return acceptDrop(data, row < 0 ? rowCount() : row, parent.isValid());
}
