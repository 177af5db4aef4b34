#pragma once
// The table of the maker's products (Help > Recommended Apps): loaded from
// the maker's service each time the window is shown, one row per product
// with its thumbnail, name and description, version and a button that opens
// its store page. Thumbnails arrive one by one, without holding up the window.
#include <QAbstractTableModel>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>

#include "platform/HttpClient.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

struct AppRecommendItem {
    QString name;
    QString desc;
    QString imageUrl;
    QString currentVersion;
    QString appstoreLink;
    QImage imgThumbnail;
};

class AppRecommandTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ThumbnailColumn, DescColumn, VersionColumn, ButtonColumn, ColumnCount };
    // The column identifiers of the table ("thumbnail", "desc", "version", "button").
    static QString columnIdentifier(int column);

    using QAbstractTableModel::QAbstractTableModel;
    void setItems(const QList<AppRecommendItem> *items);
    void thumbnailChanged(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const QList<AppRecommendItem> *mItems = nullptr;
};

class AppRecommandWndCtl : public QObject {
    Q_OBJECT
public:
    static constexpr int kThumbnailSize = 64;

    // `parent`: the main window (the window stays above it), or none.
    explicit AppRecommandWndCtl(QWidget *parentWindow = nullptr, QObject *parent = nullptr);
    ~AppRecommandWndCtl() override;

    QDialog *window() const { return mWindow; }
    QTableView *tableView() const { return mTableView; }
    AppRecommandTableModel *model() const { return mModel; }
    QWidget *loadingView() const { return mLoadingView; }
    QProgressBar *pIndicator() const { return mPIndicator; }
    QLabel *loadingTip() const { return mLoadingTip; }
    QPushButton *btnClose() const { return mBtnClose; }
    const QList<AppRecommendItem> &aryItems() const { return mAryItems; }
    // The "View in Appstore" button of a row.
    QPushButton *gotoCell(int row) const;

    void requestDidFinishLoad(const HttpResult &request);
    void requestDidFailLoadWithError(const HttpResult &request, const QString &error);

public slots:
    // Shows the window and loads the list again.
    void showWindow();
    void closeDown();
    // Opens the store page of the product in `row`.
    void viewAppstoreDown(int row);

signals:
    void itemsLoaded();
    void loadFailed();
    void thumbnailLoaded(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow(QWidget *parentWindow);
    void placeLoadingView();
    void showFailure(const QString &error);
    void loadThumbnails();

    QPointer<QDialog> mWindow;
    QTableView *mTableView = nullptr;
    AppRecommandTableModel *mModel = nullptr;
    QWidget *mLoadingView = nullptr;
    QProgressBar *mPIndicator = nullptr;
    QLabel *mLoadingTip = nullptr;
    QPushButton *mBtnClose = nullptr;
    QList<AppRecommendItem> mAryItems;
    QObject *mThumbnailOwner = nullptr;  // owns the thumbnail requests, apart from the list's
};
