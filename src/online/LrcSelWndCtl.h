#pragma once
// The lyric choice window: a modal list of lyric search results (title,
// artist) in the order the service sent them, with Done and Cancel. The
// fetcher fills it and runs it from its download thread through the main
// thread (the worker waits), then reads exitStatus and selectedRow.
// Main thread only.
#include <QAbstractTableModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include <QDialog>  // complete type for QPointer

class QLabel;
class QPushButton;
class QTableView;

// One lyric search result offered to the user.
struct LRCSelectItem {
    QString title;
    QString artist;
};

class LrcSelWndCtl;

// The table's data source: one row per item, columns "Title" and "Artist".
class LrcSelTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LrcSelTableModel(LrcSelWndCtl *ctl);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reload();

private:
    LrcSelWndCtl *mCtl;
};

class LrcSelWndCtl : public QObject {
    Q_OBJECT
public:
    explicit LrcSelWndCtl(QObject *parent = nullptr);
    ~LrcSelWndCtl() override;

    // Shows the list (shared with the caller, not copied) and the tip made
    // from the requested title and artist. A new question starts unanswered.
    void flushWithArray(const QList<LRCSelectItem> &items, const QString &title, const QString &artist);

    // Runs the window modally until it closes (tests install a runner that
    // drives the slots instead).
    void runModal();
    using ModalRunner = std::function<void(LrcSelWndCtl *)>;
    static void setModalRunnerForTesting(ModalRunner runner);

    const QList<LRCSelectItem> &aryItems() const { return mAryItems; }
    void setAryItems(const QList<LRCSelectItem> &items);
    int exitStatus() const { return mExitStatus; }
    int selectedRow() const;  // -1 when none

    // Data source.
    int numberOfRowsInTableView() const { return int(mAryItems.size()); }
    QString tableViewObjectValue(const QString &columnIdentifier, int row) const;

    QDialog *window();  // built on first use
    QTableView *tbView() { return window() ? mTbView : nullptr; }
    QLabel *lblTip() { return window() ? mLblTip : nullptr; }
    QPushButton *btnDone() { return window() ? mBtnDone : nullptr; }
    QPushButton *btnCancel() { return window() ? mBtnCancel : nullptr; }

public slots:
    void doneDown();
    void cancelDown();
    void tbViewDoubleClicked();
    // The window closed by any means: the modal run ends.
    void windowWillClose();

private:
    void buildWindow();
    QList<LRCSelectItem> mAryItems;
    int mExitStatus = 0;
    QPointer<QDialog> mWindow;
    QTableView *mTbView = nullptr;
    QLabel *mLblTip = nullptr;
    QPushButton *mBtnDone = nullptr;
    QPushButton *mBtnCancel = nullptr;
    LrcSelTableModel *mModel = nullptr;
};
