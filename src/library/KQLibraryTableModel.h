#pragma once
// The library table's model: one row per file of the shown list, the columns
// "Number", "Status", "Tilte" and "Artist". It reads the list that the
// library controller owns and never touches the disk.
#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>

#include "engine/OrvaAudioFile.h"

using OrvaAudioFileList = QList<OrvaAudioFilePtr>;

class KQLibraryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Model columns; the table shows them as Number, Status, Tilte, Artist.
    // The file's own cells come first, so column 0 of a row is the same
    // whatever position the row has.
    enum Column { ColTitle, ColArtist, ColNumber, ColStatus, ColumnCount };
    // headerData(section, Horizontal, IdentifierRole) gives the column identifier.
    static constexpr int IdentifierRole = Qt::UserRole + 1;

    explicit KQLibraryTableModel(QObject *parent = nullptr);

    static QStringList columnIdentifiers();  // by model column: "Tilte", "Artist", "Number", "Status"
    static QString columnIdentifier(int column);
    static int columnForIdentifier(const QString &identifier);  // -1 when unknown
    // The cell text of one column for a file at `row` (empty for other columns).
    static QString cellText(const QString &identifier, const OrvaAudioFile &file, int row);
    static QString numberText(int row);  // "01", "02", ..., "100"
    // The status icon of a status value; a null icon for values other than 0-3.
    static QIcon statusIcon(int status);

    // The list the table shows; nullptr shows no rows. Resets the model.
    void setItems(const OrvaAudioFileList *items);
    const OrvaAudioFileList *items() const { return mItems; }
    OrvaAudioFilePtr itemAt(int row) const;
    int rowOfItem(const OrvaAudioFile *file) const;  // -1 when not shown

    // The controller wraps its changes of the shown list in these.
    void reload();  // the list changed in any way
    void beginInsertItems(int first, int last)
    {
        mPendingInsertFirst = first;
        beginInsertRows({}, first, last);
    }
    void endInsertItems();  // also renumbers the rows after the new ones
    void itemChanged(int row);  // one row's cells changed

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Drag and drop of rows and files is added by the table's interactions.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const OrvaAudioFileList *mItems = nullptr;
    mutable qsizetype mLastRowFound = -1;  // a hint only; always checked
    int mPendingInsertFirst = -1;
};
