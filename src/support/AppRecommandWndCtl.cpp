#include "support/AppRecommandWndCtl.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/Desktop.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/RequestQueue.h"
#include "platform/UrlImageView.h"
#include "support/MakerRules.h"
#include "support/MakerService.h"

namespace {
constexpr int kLoadingTop = 100;
}

// --- model ----------------------------------------------------------------------

QString AppRecommandTableModel::columnIdentifier(int column)
{
    switch (column) {
    case ThumbnailColumn: return QStringLiteral("thumbnail");
    case DescColumn: return QStringLiteral("desc");
    case VersionColumn: return QStringLiteral("version");
    case ButtonColumn: return QStringLiteral("button");
    default: return {};
    }
}

void AppRecommandTableModel::setItems(const QList<AppRecommendItem> *items)
{
    beginResetModel();
    mItems = items;
    endResetModel();
}

void AppRecommandTableModel::thumbnailChanged(int row)
{
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, ThumbnailColumn), index(row, ThumbnailColumn), {Qt::DecorationRole});
}

int AppRecommandTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !mItems ? 0 : int(mItems->size());
}

int AppRecommandTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant AppRecommandTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !mItems || index.row() >= mItems->size())
        return {};
    const AppRecommendItem &item = mItems->at(index.row());
    switch (index.column()) {
    case ThumbnailColumn:
        if (role == Qt::DecorationRole && !item.imgThumbnail.isNull())
            return item.imgThumbnail;
        break;
    case DescColumn:
        // The name heads its description, so each row says what it is.
        if (role == Qt::DisplayRole)
            return item.desc.isEmpty() ? item.name : item.name + u'\n' + item.desc;
        if (role == Qt::ToolTipRole && !item.desc.isEmpty())
            return item.desc;
        break;
    case VersionColumn:
        if (role == Qt::DisplayRole)
            return item.currentVersion;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        break;
    default: break;
    }
    return {};
}

QVariant AppRecommandTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case DescColumn: return L10n::text("apps_col_product");
    case VersionColumn: return L10n::text("apps_col_version");
    default: return QString();
    }
}

// --- window ---------------------------------------------------------------------

AppRecommandWndCtl::AppRecommandWndCtl(QWidget *parentWindow, QObject *parent) : QObject(parent)
{
    mThumbnailOwner = new QObject(this);
    buildWindow(parentWindow);
}

AppRecommandWndCtl::~AppRecommandWndCtl()
{
    RequestQueue::shared().cancelAll(this);
    delete mWindow.data();
}

void AppRecommandWndCtl::buildWindow(QWidget *parentWindow)
{
    auto *wnd = new QDialog(parentWindow);
    wnd->setObjectName(QStringLiteral("AppRecommandWndCtl"));
    wnd->setWindowTitle(L10n::text("apps_window_title"));
    mWindow = wnd;
    auto *layout = new QVBoxLayout(wnd);

    mModel = new AppRecommandTableModel(this);
    mModel->setItems(&mAryItems);
    mTableView = new QTableView;
    mTableView->setObjectName(QStringLiteral("tableView"));
    mTableView->setModel(mModel);
    mTableView->setSelectionMode(QAbstractItemView::NoSelection);
    mTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTableView->setShowGrid(false);
    mTableView->setFocusPolicy(Qt::NoFocus);  // nothing to select; the row buttons take the focus
    mTableView->setWordWrap(true);
    mTableView->setIconSize(QSize(kThumbnailSize, kThumbnailSize));
    mTableView->verticalHeader()->hide();
    mTableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mTableView->verticalHeader()->setDefaultSectionSize(kThumbnailSize + 12);
    QHeaderView *header = mTableView->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(AppRecommandTableModel::ThumbnailColumn, QHeaderView::Fixed);
    header->resizeSection(AppRecommandTableModel::ThumbnailColumn, kThumbnailSize + 16);
    header->setSectionResizeMode(AppRecommandTableModel::DescColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(AppRecommandTableModel::VersionColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(AppRecommandTableModel::ButtonColumn, QHeaderView::ResizeToContents);
    mTableView->installEventFilter(this);
    layout->addWidget(mTableView, 1);

    // The loading view lies over the table while the list is on its way.
    mLoadingView = new QWidget(mTableView);
    mLoadingView->setObjectName(QStringLiteral("loadingView"));
    auto *loading = new QVBoxLayout(mLoadingView);
    mPIndicator = new QProgressBar;
    mPIndicator->setObjectName(QStringLiteral("pIndicator"));
    mPIndicator->setRange(0, 0);  // busy
    mPIndicator->setTextVisible(false);
    mPIndicator->setFixedWidth(160);
    loading->addWidget(mPIndicator, 0, Qt::AlignHCenter);
    mLoadingTip = new QLabel;
    mLoadingTip->setObjectName(QStringLiteral("loadingTip"));
    mLoadingTip->setAlignment(Qt::AlignCenter);
    loading->addWidget(mLoadingTip);
    mLoadingView->hide();

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    mBtnClose = new QPushButton(L10n::text("apps_close"));
    mBtnClose->setObjectName(QStringLiteral("btnClose"));
    connect(mBtnClose, &QPushButton::clicked, this, &AppRecommandWndCtl::closeDown);
    row->addWidget(mBtnClose);
    layout->addLayout(row);
    wnd->resize(640, 480);
}

bool AppRecommandWndCtl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mTableView && event->type() == QEvent::Resize)
        placeLoadingView();
    return QObject::eventFilter(watched, event);
}

void AppRecommandWndCtl::placeLoadingView()
{
    const int width = qMin(mTableView->width(), 360);
    mLoadingView->resize(width, mLoadingView->sizeHint().height());
    mLoadingView->move((mTableView->width() - width) / 2, kLoadingTop);
    mLoadingView->raise();
}

QPushButton *AppRecommandWndCtl::gotoCell(int row) const
{
    QWidget *cell = mTableView->indexWidget(mModel->index(row, AppRecommandTableModel::ButtonColumn));
    return cell ? cell->findChild<QPushButton *>(QStringLiteral("AppGotoCell")) : nullptr;
}

void AppRecommandWndCtl::showWindow()
{
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
    RequestQueue::shared().cancelAll(this);
    mPIndicator->show();
    mLoadingTip->setText(L10n::text("Loading..."));
    placeLoadingView();
    mLoadingView->show();
    if (!MakerService::isConfigured()) {
        showFailure(QStringLiteral("no maker host is set (Services/MakerHost)"));
        return;
    }
    MakerService::get(MakerService::productsUrl(), this, [this](const HttpResult &r) {
        if (r.ok())
            requestDidFinishLoad(r);
        else
            requestDidFailLoadWithError(r, r.errorText);
    });
}

void AppRecommandWndCtl::requestDidFinishLoad(const HttpResult &request)
{
    const std::optional<QJsonArray> list = MakerRules::parseProductList(request.body);
    if (!list) {
        showFailure(QStringLiteral("the reply is not a product list"));
        return;
    }
    mLoadingView->hide();
    mPIndicator->hide();
    RequestQueue::shared().cancelAll(mThumbnailOwner);
    QList<AppRecommendItem> items;
    for (const QJsonValue &entry : *list) {
        AppRecommendItem item;
        item.name = MakerRules::member(entry, "name");
        item.desc = MakerRules::member(entry, "desc");
        item.appstoreLink = MakerRules::member(entry, "appstorelink");
        item.imageUrl = MakerRules::member(entry, "imageurl");
        item.currentVersion = MakerRules::member(entry, "currentversion");
        items.append(item);
    }
    mAryItems = items;
    mModel->setItems(&mAryItems);
    for (int row = 0; row < mAryItems.size(); ++row) {
        auto *button = new QPushButton(L10n::text("View in Appstore"));
        button->setObjectName(QStringLiteral("AppGotoCell"));
        button->setEnabled(!MakerRules::openableLink(mAryItems.at(row).appstoreLink).isEmpty());
        connect(button, &QPushButton::clicked, this, [this, row] { viewAppstoreDown(row); });
        // A cell of its own keeps the button at its natural height, centred in the row.
        auto *cell = new QWidget;
        auto *cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(8, 0, 8, 0);
        cellLayout->addWidget(button, 0, Qt::AlignVCenter);
        mTableView->setIndexWidget(mModel->index(row, AppRecommandTableModel::ButtonColumn), cell);
    }
    loadThumbnails();
    emit itemsLoaded();
}

void AppRecommandWndCtl::loadThumbnails()
{
    for (int row = 0; row < mAryItems.size(); ++row) {
        const QUrl url = MakerRules::openableLink(mAryItems.at(row).imageUrl);
        if (url.isEmpty())
            continue;
        RequestQueue::shared().get(url, mThumbnailOwner, [this, row](const HttpResult &r) {
            if (!r.ok() || row >= mAryItems.size())
                return;
            const QImage image = UrlImageView::decodeImage(r.body);
            if (image.isNull())
                return;
            mAryItems[row].imgThumbnail =
                image.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            mModel->thumbnailChanged(row);
            emit thumbnailLoaded(row);
        });
    }
}

void AppRecommandWndCtl::requestDidFailLoadWithError(const HttpResult &, const QString &error) { showFailure(error); }

void AppRecommandWndCtl::showFailure(const QString &error)
{
    KQLog(QStringLiteral("failed : %1").arg(error));
    mPIndicator->hide();
    mLoadingTip->setText(L10n::text("Failed to load products!"));
    placeLoadingView();
    mLoadingView->show();
    emit loadFailed();
}

void AppRecommandWndCtl::closeDown() { mWindow->close(); }

void AppRecommandWndCtl::viewAppstoreDown(int row)
{
    if (row < 0 || row >= mAryItems.size())
        return;
    const QString link = mAryItems.at(row).appstoreLink;
    const QUrl url = MakerRules::openableLink(link);
    if (url.isEmpty()) {
        KQLog(QStringLiteral("products: not opening \"%1\": only http and https addresses are opened").arg(link));
        return;
    }
    Desktop::openUrl(url);
}
