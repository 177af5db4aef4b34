/*
 * Turns a borrowed list of audio files into table rows for a Qt view. The view pulls through
 * rowCount, data and headerData, and cellText gives the text of a cell by column identifier. The
 * model keeps a pointer to the list, so the owner must keep the list alive and announce changes:
 * beginInsertItems, then the insertion, then endInsertItems for added rows; itemChanged for one
 * row; reload or setItems for anything else. A null list counts as empty.
 */
#include "library/KQLibraryTableModel.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "platform/L10n.h"
#include "support/GlobalFun.h"

using namespace Qt::StringLiterals;

namespace {
// The order must follow the Column enum: cellText, data and headerData index this list by column
// number, and kHeaderKeys below runs in the same order.
const QStringList kIdentifiers{u"Tilte"_s, u"Artist"_s, u"Number"_s, u"Status"_s};
const char *const kHeaderKeys[] = {"lib_col_title", "lib_col_artist", "lib_col_number", "lib_col_status"};

// Small drawn status marks: a green dot (saved), a red dot (modified), an
// amber caution triangle (missing on disk), a hollow grey ring (no status).
QIcon drawStatusIcon(int status)
{
    // Two sizes go into one icon so that Qt can pick the sharper one on a dense display. Measures
    // are fractions of the side: at 16 pixels the dot starts at 3.2 and is 9.6 wide, at 32 both
    // double.
    QIcon icon;
    for (int side : {16, 32}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = side;
        const QRectF dot(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
        switch (status) {
        case OrvaAudioFile::StatusSaved:
            p.setPen(QPen(QColor(40, 140, 40), s / 16));
            p.setBrush(QColor(80, 200, 80));
            p.drawEllipse(dot);
            break;
        case OrvaAudioFile::StatusModified:
            p.setPen(QPen(QColor(170, 30, 30), s / 16));
            p.setBrush(QColor(230, 60, 60));
            p.drawEllipse(dot);
            break;
        case OrvaAudioFile::StatusMissing: {
            QPainterPath tri;
            tri.moveTo(s * 0.5, s * 0.08);
            tri.lineTo(s * 0.95, s * 0.9);
            tri.lineTo(s * 0.05, s * 0.9);
            tri.closeSubpath();
            p.setPen(QPen(QColor(150, 110, 0), s / 16));
            p.setBrush(QColor(250, 200, 40));
            p.drawPath(tri);
            // The round cap matters: it makes the single point under the line show as a dot as
            // wide as the stroke.
            p.setPen(QPen(Qt::black, s / 9, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(s * 0.5, s * 0.36), QPointF(s * 0.5, s * 0.62));
            p.drawPoint(QPointF(s * 0.5, s * 0.76));
            break;
        }
        case OrvaAudioFile::StatusNone:
            p.setPen(QPen(QColor(150, 150, 150), s / 12));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(dot);
            break;
        // A status without a case leaves the pixmaps transparent, which still gives a non-null
        // icon; statusIcon therefore checks the range itself.
        default:
            break;
        }
        // The painter must let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}
}  // namespace

KQLibraryTableModel::KQLibraryTableModel(QObject *parent) : QAbstractTableModel(parent) {}

QStringList KQLibraryTableModel::columnIdentifiers() { return kIdentifiers; }

QString KQLibraryTableModel::columnIdentifier(int column)
{
    // An index outside the list, such as -1 or 4, gives an empty string.
    return column >= 0 && column < kIdentifiers.size() ? kIdentifiers.at(column) : QString();
}

int KQLibraryTableModel::columnForIdentifier(const QString &identifier) { return int(kIdentifiers.indexOf(identifier)); }

QString KQLibraryTableModel::numberText(int row) { return QString::asprintf("%02d", row + 1); }

QString KQLibraryTableModel::cellText(const QString &identifier, const OrvaAudioFile &file, int row)
{
    if (identifier == kIdentifiers[ColNumber])
        return numberText(row);
    if (identifier == kIdentifiers[ColTitle])
        return file.fileName();
    if (identifier == kIdentifiers[ColArtist])
        return GlobalFun::convertStringToGEncoding(file.artist());
    return {};
}

// The icons hold pixmaps, so the first call must come after the GUI application object exists.
QIcon KQLibraryTableModel::statusIcon(int status)
{
    // Drawn once per process.
    static const QIcon icons[4] = {drawStatusIcon(0), drawStatusIcon(1), drawStatusIcon(2), drawStatusIcon(3)};
    return status >= 0 && status < 4 ? icons[status] : QIcon();
}

// A reset makes views drop their selection and current index, so a caller that wants to keep them
// has to save and restore them around this call.
void KQLibraryTableModel::setItems(const OrvaAudioFileList *items)
{
    beginResetModel();
    mItems = items;
    endResetModel();
}

void KQLibraryTableModel::reload()
{
    beginResetModel();
    endResetModel();
}

void KQLibraryTableModel::endInsertItems()
{
    // Rows are counted from the first one inserted on: their numbers moved.
    const int first = mPendingInsertFirst;
    // This must come before dataChanged, which may only name rows the views already know. With ten
    // rows and two inserted at row 3, rows 3 to 11 are announced: the file that read "04" is now
    // row 5 and reads "06".
    endInsertRows();
    const int last = rowCount() - 1;
    if (first >= 0 && first <= last)
        emit dataChanged(index(first, ColNumber), index(last, ColNumber), {Qt::DisplayRole});
}

// No roles are named, so text, icon and tooltip are all refreshed. A row out of range is ignored.
void KQLibraryTableModel::itemChanged(int row)
{
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

OrvaAudioFilePtr KQLibraryTableModel::itemAt(int row) const
{
    return mItems && row >= 0 && row < mItems->size() ? mItems->at(row) : nullptr;
}

// Files are matched by object, not by path: another object for the same path is not found.
int KQLibraryTableModel::rowOfItem(const OrvaAudioFile *file) const
{
    if (!mItems || !file)
        return -1;
    // Status changes of a save or download run come in list order: try the
    // row after the last one found before scanning the whole list.
    const qsizetype n = mItems->size();
    // With the last hit at row 4, row 5 is tried first, then row 4 again for a repeated change of
    // the same file. At the start the hint is -1, so row 0 is tried and -1 fails the range check.
    for (qsizetype guess : {mLastRowFound + 1, mLastRowFound}) {
        if (guess >= 0 && guess < n && mItems->at(guess).get() == file) {
            mLastRowFound = guess;
            return int(guess);
        }
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (mItems->at(i).get() == file) {
            mLastRowFound = i;
            return int(i);
        }
    }
    return -1;
}

int KQLibraryTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no rows below them.
    return parent.isValid() || !mItems ? 0 : int(mItems->size());
}

int KQLibraryTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant KQLibraryTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !mItems || index.row() >= mItems->size())
        return {};
    const OrvaAudioFilePtr &file = mItems->at(index.row());
    // A null entry in the list shows as a row of blank cells.
    if (!file)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == ColStatus)
            return {};
        // value() gives an empty identifier for a column out of range, for which cellText returns
        // empty text.
        return cellText(kIdentifiers.value(index.column()), *file, index.row());
    case Qt::DecorationRole:
        if (index.column() == ColStatus) {
            const QIcon icon = statusIcon(file->status());
            // An invalid variant, unlike one holding a null icon, makes the delegate leave out the
            // decoration.
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        return {};
    case Qt::ToolTipRole:
        return index.column() == ColTitle ? QVariant(file->filePath()) : QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == ColNumber || index.column() == ColStatus)
            return QVariant(Qt::AlignCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant KQLibraryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers are left to the base class, which numbers them from 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The identifier stays the same in every language, while the display text below is translated.
    if (role == IdentifierRole)
        return kIdentifiers.at(section);
    if (role == Qt::DisplayRole)
        return L10n::text(kHeaderKeys[section]);
    return {};
}

Qt::ItemFlags KQLibraryTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
