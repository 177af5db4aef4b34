#pragma once
// The catalogue search sheet over the main window: searches the music
// catalogue of the Amazon Product Advertising API for the album and artist
// of a file, lists the products found, shows the chosen one's cover and
// details (which the user may correct in place), and applies them to the
// file: cover first in its image list, then the non-empty details. It also
// opens the product's page in the browser and steps to the previous or next
// file of the library through the hub.
//
// Requests are signed (AmazonUtils) and go through RequestQueue with this
// controller as their owner; replies are read by AmazonReplyParser. Nothing
// is sent without the three credentials (Secrets). Main thread only.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSplitter>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>

#include "engine/OrvaAudioFile.h"
#include "online/AmazonItem.h"

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class UrlImageView;
class KQMainWndHub;
class KQAmazonSearchWndCtl;
class AmazonResultModel;
class AmazonDetailModel;

// The split view of the sheet: after Qt resized the panes, the controller
// sets the divider again within its limits.
class KQAmazonSplitView : public QSplitter {
    Q_OBJECT
public:
    explicit KQAmazonSplitView(KQAmazonSearchWndCtl *ctl, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    KQAmazonSearchWndCtl *mCtl;
};

class KQAmazonSearchWndCtl : public QObject {
    Q_OBJECT
public:
    using MusicItemPtr = std::shared_ptr<AmazonMusicItem>;

    // Preference key: index of the region last chosen (not registered; absent is 0).
    static constexpr char kAWSSearverIndexKey[] = "AWSSearverIndexKey";
    // The Services keys of the nine marketplaces, in pop-up order: United
    // States, Canada, Germany, China, United Kingdom, Japan, France, Spain, Italy.
    static QStringList regionServiceKeys();
    // Localisation keys of their titles, in the same order.
    static QStringList regionTitleKeys();
    // The image shown while no cover is loaded ("default_image").
    static QImage defaultImage();

    // The detail table's rows, by position.
    enum DetailRow { RowArtist, RowTitle, RowYear, RowPublisher, RowTotalDiscsNumber, RowCopyright, RowGrouping,
                     RowComments, DetailRowCount };
    static QString detailRowName(int row);  // "Artist" ... "Comments"

    explicit KQAmazonSearchWndCtl(QObject *parent = nullptr);
    ~KQAmazonSearchWndCtl() override;

    KQMainWndHub *mainCtl() const { return mMainCtl; }
    void setMainCtl(KQMainWndHub *hub) { mMainCtl = hub; }
    OrvaAudioFilePtr audioFile() const { return mAudioFile; }
    void setAudioFile(const OrvaAudioFilePtr &file) { mAudioFile = file; }
    // The endpoints of the nine regions as now configured (empty: switched off).
    QStringList awsLocales() const;
    const QList<MusicItemPtr> &aryItems() const { return mAryItems; }

    // The sheet and its controls (built on first use).
    QDialog *window();
    // Opens the sheet over the main window.
    void showWindow();
    QLineEdit *lblTitle() { window(); return mLblTitle; }
    QLineEdit *lblArtist() { window(); return mLblArtist; }
    QLabel *lblCurFilename() { window(); return mLblCurFilename; }
    QComboBox *pBtnCountries() { window(); return mPBtnCountries; }
    QTableView *tableView() { window(); return mTableView; }
    QTableView *detailTable() { window(); return mDetailTable; }
    UrlImageView *imgViewDetail() { window(); return mImgViewDetail; }
    QPushButton *btnSearch() { window(); return mBtnSearch; }
    QPushButton *btnSaveLocal() { window(); return mBtnSaveLocal; }
    QPushButton *btnBuy() { window(); return mBtnBuy; }
    QPushButton *btnPrevious() { window(); return mBtnPrevious; }
    QPushButton *btnNext() { window(); return mBtnNext; }
    QPushButton *btnDone() { window(); return mBtnDone; }
    QProgressBar *prgIndicator() { window(); return mPrgIndicator; }
    QLabel *lblStatus() { window(); return mLblStatus; }
    KQAmazonSplitView *splitView() { window(); return mSplitView; }
    QWidget *leftView() { window(); return mLeftView; }
    QWidget *rightView() { window(); return mRightView; }
    // Whether the status line shows a problem (red) rather than news.
    bool statusIsProblem() const { return mStatusIsProblem; }
    // Whether an apply waits for the cover to arrive.
    bool isWaitingForCover() const { return mPending.item != nullptr; }

    // Starts a search for the file's album and artist (nothing without a
    // file, or when its artist and title are both empty).
    void searchWithAudio(const OrvaAudioFilePtr &file);

    // The product of the selected result row; nullptr without one.
    MusicItemPtr selectedItem() const;
    // Writes the product's details (and the cover the view shows) into audioFile.
    void serializeWithMusicItem(const MusicItemPtr &item);

    // Data source of the two tables (the models call these).
    int numberOfRowsInTableView(const QTableView *table) const;
    QString tableViewObjectValueForTableColumnRow(const QTableView *table, int column, int row);
    void tableViewSetObjectValueForTableColumnRow(const QTableView *table, const QString &value, int column, int row);

    // Split view limits, in the sheet's coordinates.
    int splitViewConstrainMinCoordinate() const { return 240; }
    int splitViewConstrainMaxCoordinate() const;
    bool splitViewShouldAdjustSizeOfSubview() const;
    void splitViewResizeSubviewsWithOldSize(const QList<int> &oldSizes);
    void setDividerPosition(int x);
    int dividerPosition() const;

    // Busy indicator and status line.
    void startWithTip(const QString &tip);
    void stopWithTip(const QString &tip);

    // Request queue callbacks.
    void requestDidFinishLoad(const QByteArray &data);
    void requestDidFailLoadWithError(const QString &error);

public slots:
    void searchDown();
    void searchCountryDown();
    void previousDown();
    void nextDown();
    void saveLocalDown();
    void browserDown();
    void doneDown();
    void tableViewSelectionDidChange();

private:
    struct PendingApply {
        MusicItemPtr item;
        OrvaAudioFilePtr file;
        QUrl cover;
    };
    void loadWindow();
    void setStatus(const QString &text, bool problem);
    void applyNow(const MusicItemPtr &item, const OrvaAudioFilePtr &file, const QUrl &cover,
                  const QString &noCoverReason);
    std::optional<OrvaPicture> coverPicture(const QUrl &cover) const;
    static void writeItemToFile(const AmazonMusicItem &item, OrvaAudioFile &file, const OrvaPicture *cover);
    void finishPendingApply(const QString &noCoverReason);
    void coverLoaded(const QUrl &url);
    void coverFailed(const QUrl &url, const QString &error);
    void reloadDetailTable();
    void updateApplyButtons();
    QString detailValue(int row);
    void setDetailValue(int row, const QString &value);

    KQMainWndHub *mMainCtl = nullptr;
    OrvaAudioFilePtr mAudioFile;
    QList<MusicItemPtr> mAryItems;
    MusicItemPtr mShownItem;  // the product the cover and detail table show
    PendingApply mPending;
    QTimer mCoverWait;
    QString mLastCoverError;
    bool mStatusIsProblem = false;

    QPointer<QDialog> mWindow;
    QLineEdit *mLblTitle = nullptr;
    QLineEdit *mLblArtist = nullptr;
    QLabel *mLblCurFilename = nullptr;
    QComboBox *mPBtnCountries = nullptr;
    QTableView *mTableView = nullptr;
    QTableView *mDetailTable = nullptr;
    AmazonResultModel *mResultModel = nullptr;
    AmazonDetailModel *mDetailModel = nullptr;
    UrlImageView *mImgViewDetail = nullptr;
    QPushButton *mBtnSearch = nullptr;
    QPushButton *mBtnSaveLocal = nullptr;
    QPushButton *mBtnBuy = nullptr;
    QPushButton *mBtnPrevious = nullptr;
    QPushButton *mBtnNext = nullptr;
    QPushButton *mBtnDone = nullptr;
    QProgressBar *mPrgIndicator = nullptr;
    QLabel *mLblStatus = nullptr;
    KQAmazonSplitView *mSplitView = nullptr;
    QWidget *mLeftView = nullptr;
    QWidget *mRightView = nullptr;
};
