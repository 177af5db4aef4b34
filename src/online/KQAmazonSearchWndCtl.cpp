#include "online/KQAmazonSearchWndCtl.h"

#include <QAbstractTableModel>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "library/KQLibraryViewController.h"
#include "library/KQMainWndHub.h"
#include "online/AmazonReplyParser.h"
#include "online/AmazonUtils.h"
#include "online/ArtworkImages.h"
#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/HttpClient.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/RequestQueue.h"
#include "platform/Secrets.h"
#include "platform/Services.h"
#include "platform/SplitDivider.h"
#include "platform/UrlImageView.h"

// --- the two tables' models ----------------------------------------------------

// Rows are the controller's; the models only hand its answers to the views.
class AmazonResultModel : public QAbstractTableModel {
public:
    AmazonResultModel(KQAmazonSearchWndCtl *ctl, QTableView *table) : QAbstractTableModel(table), mCtl(ctl), mTable(table) {}
    void reload()
    {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : mCtl->numberOfRowsInTableView(mTable);
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        return mCtl->tableViewObjectValueForTableColumnRow(mTable, index.column(), index.row());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 2)
            return {};
        static const char *const keys[] = {"amazon_col_title", "amazon_col_artist", "amazon_col_publisher"};
        return L10n::text(keys[section]);
    }

private:
    KQAmazonSearchWndCtl *mCtl;
    QTableView *mTable;
};

class AmazonDetailModel : public QAbstractTableModel {
public:
    AmazonDetailModel(KQAmazonSearchWndCtl *ctl, QTableView *table) : QAbstractTableModel(table), mCtl(ctl), mTable(table) {}
    void reload()
    {
        beginResetModel();
        endResetModel();
    }
    void refresh()
    {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, 1));
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : mCtl->numberOfRowsInTableView(mTable);
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid))
            return {};
        if (role == Qt::UserRole)
            return KQAmazonSearchWndCtl::detailRowName(index.row());
        if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
            return {};
        return mCtl->tableViewObjectValueForTableColumnRow(mTable, index.column(), index.row());
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::EditRole || index.column() != 1)
            return false;
        mCtl->tableViewSetObjectValueForTableColumnRow(mTable, value.toString(), index.column(), index.row());
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (index.isValid() && index.column() == 1)
            f |= Qt::ItemIsEditable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
            return {};
        return L10n::text(section == 0 ? "amazon_col_key" : "amazon_col_value");
    }

private:
    KQAmazonSearchWndCtl *mCtl;
    QTableView *mTable;
};

namespace {
// The comments row holds several lines: it is edited in a plain text box.
class DetailDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.row() != KQAmazonSearchWndCtl::RowComments)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *edit = new QPlainTextEdit(parent);
        edit->setTabChangesFocus(true);
        return edit;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *edit = qobject_cast<QPlainTextEdit *>(editor))
            edit->setPlainText(index.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *edit = qobject_cast<QPlainTextEdit *>(editor))
            model->setData(index, edit->toPlainText(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QRect r = option.rect;
        if (qobject_cast<QPlainTextEdit *>(editor))
            r.setHeight(std::max(r.height(), 4 * option.fontMetrics.height()));
        editor->setGeometry(r);
        Q_UNUSED(index);
    }
};

// The address of a reply's link, when it is one the browser or the image
// view may load: http or https only.
QUrl webAddress(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    return url.isValid() && HttpClient::isAllowedScheme(url) && !url.host().isEmpty() ? url : QUrl();
}
}  // namespace

// --- split view ------------------------------------------------------------------

KQAmazonSplitView::KQAmazonSplitView(KQAmazonSearchWndCtl *ctl, QWidget *parent)
    : QSplitter(Qt::Horizontal, parent), mCtl(ctl)
{
}

void KQAmazonSplitView::resizeEvent(QResizeEvent *event)
{
    const QList<int> oldSizes = sizes();
    QSplitter::resizeEvent(event);
    mCtl->splitViewResizeSubviewsWithOldSize(oldSizes);
}

// --- statics ---------------------------------------------------------------------

QStringList KQAmazonSearchWndCtl::regionServiceKeys()
{
    return {QLatin1String(Services::kCatalogueHostUS), QLatin1String(Services::kCatalogueHostCA),
            QLatin1String(Services::kCatalogueHostDE), QLatin1String(Services::kCatalogueHostCN),
            QLatin1String(Services::kCatalogueHostUK), QLatin1String(Services::kCatalogueHostJP),
            QLatin1String(Services::kCatalogueHostFR), QLatin1String(Services::kCatalogueHostES),
            QLatin1String(Services::kCatalogueHostIT)};
}

QStringList KQAmazonSearchWndCtl::regionTitleKeys()
{
    return {QStringLiteral("amazon_region_us"), QStringLiteral("amazon_region_ca"), QStringLiteral("amazon_region_de"),
            QStringLiteral("amazon_region_cn"), QStringLiteral("amazon_region_uk"), QStringLiteral("amazon_region_jp"),
            QStringLiteral("amazon_region_fr"), QStringLiteral("amazon_region_es"), QStringLiteral("amazon_region_it")};
}

QString KQAmazonSearchWndCtl::detailRowName(int row)
{
    static const char *const names[DetailRowCount] = {"Artist",           "Title",     "Year",     "Publisher",
                                                      "TotalDiscsNumber", "Copyright", "Grouping", "Comments"};
    return row >= 0 && row < DetailRowCount ? QLatin1String(names[row]) : QString();
}

QImage KQAmazonSearchWndCtl::defaultImage()
{
    // A plain disc on a light square: says "no cover yet" without words.
    static const QImage image = [] {
        QImage img(240, 240, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(236, 236, 236));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(200, 200, 200), 2));
        p.drawRect(img.rect().adjusted(1, 1, -2, -2));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(205, 205, 205));
        p.drawEllipse(QPointF(120, 120), 78, 78);
        p.setBrush(QColor(236, 236, 236));
        p.drawEllipse(QPointF(120, 120), 14, 14);
        return img;
    }();
    return image;
}

// --- lifecycle -------------------------------------------------------------------

KQAmazonSearchWndCtl::KQAmazonSearchWndCtl(QObject *parent) : QObject(parent)
{
    mCoverWait.setSingleShot(true);
    connect(&mCoverWait, &QTimer::timeout, this,
            [this] { finishPendingApply(L10n::text("amazon_cover_timeout")); });
}

KQAmazonSearchWndCtl::~KQAmazonSearchWndCtl()
{
    RequestQueue::shared().cancelAll(this);
    delete mWindow.data();
}

QStringList KQAmazonSearchWndCtl::awsLocales() const
{
    QStringList out;
    for (const QString &key : regionServiceKeys())
        out << Services::base(key);
    return out;
}

QDialog *KQAmazonSearchWndCtl::window()
{
    if (!mWindow)
        loadWindow();
    return mWindow;
}

void KQAmazonSearchWndCtl::showWindow() { window()->open(); }

void KQAmazonSearchWndCtl::loadWindow()
{
    QWidget *parent = mMainCtl ? mMainCtl->window() : nullptr;
    auto *dlg = new QDialog(parent);
    dlg->setObjectName(QStringLiteral("KQAmazonSearchWndCtl"));
    dlg->setWindowTitle(L10n::text("amazon_window_title"));
    dlg->setWindowModality(Qt::WindowModal);
    dlg->setSizeGripEnabled(true);
    dlg->resize(920, 600);
    mWindow = dlg;

    // Left: search fields, the file, the results.
    mLeftView = new QWidget;
    mLeftView->setObjectName(QStringLiteral("leftView"));
    mLeftView->setMinimumWidth(splitViewConstrainMinCoordinate());
    mLblTitle = new QLineEdit;
    mLblTitle->setObjectName(QStringLiteral("lblTitle"));
    mLblTitle->setClearButtonEnabled(true);
    mLblArtist = new QLineEdit;
    mLblArtist->setObjectName(QStringLiteral("lblArtist"));
    mLblArtist->setClearButtonEnabled(true);
    mPBtnCountries = new QComboBox;
    mPBtnCountries->setObjectName(QStringLiteral("pBtnCountries"));
    for (const QString &key : regionTitleKeys())
        mPBtnCountries->addItem(L10n::text(key));
    mBtnSearch = new QPushButton(L10n::text("amazon_search"));
    mBtnSearch->setObjectName(QStringLiteral("btnSearch"));
    mLblCurFilename = new QLabel;
    mLblCurFilename->setObjectName(QStringLiteral("lblCurFilename"));
    mLblCurFilename->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mLblCurFilename->setMinimumWidth(1);  // a long name is cut, it does not widen the pane

    auto *titleLabel = new QLabel(L10n::text("amazon_label_title"));
    titleLabel->setBuddy(mLblTitle);
    auto *artistLabel = new QLabel(L10n::text("amazon_label_artist"));
    artistLabel->setBuddy(mLblArtist);
    auto *regionLabel = new QLabel(L10n::text("amazon_label_region"));
    regionLabel->setBuddy(mPBtnCountries);
    auto *fields = new QGridLayout;
    fields->addWidget(titleLabel, 0, 0);
    fields->addWidget(mLblTitle, 0, 1, 1, 2);
    fields->addWidget(artistLabel, 1, 0);
    fields->addWidget(mLblArtist, 1, 1, 1, 2);
    fields->addWidget(regionLabel, 2, 0);
    fields->addWidget(mPBtnCountries, 2, 1);
    fields->addWidget(mBtnSearch, 2, 2);
    fields->setColumnStretch(1, 1);

    mTableView = new QTableView;
    mTableView->setObjectName(QStringLiteral("tableView"));
    mResultModel = new AmazonResultModel(this, mTableView);
    mTableView->setModel(mResultModel);
    mTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    mTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTableView->setAlternatingRowColors(true);
    mTableView->setWordWrap(false);
    mTableView->verticalHeader()->hide();
    mTableView->horizontalHeader()->setStretchLastSection(true);
    mTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    mTableView->setColumnWidth(0, 200);
    mTableView->setColumnWidth(1, 140);

    auto *left = new QVBoxLayout(mLeftView);
    left->setContentsMargins(0, 0, 6, 0);
    left->addLayout(fields);
    left->addWidget(mLblCurFilename);
    left->addWidget(mTableView, 1);

    // Right: the chosen product's cover, details and commands.
    mRightView = new QWidget;
    mRightView->setObjectName(QStringLiteral("rightView"));
    mRightView->setMinimumWidth(splitViewConstrainMinCoordinate());
    mImgViewDetail = new UrlImageView;
    mImgViewDetail->setObjectName(QStringLiteral("imgViewDetail"));
    mImgViewDetail->setDefaultImage(defaultImage());
    mImgViewDetail->setFixedSize(200, 200);
    mDetailTable = new QTableView;
    mDetailTable->setObjectName(QStringLiteral("detailTable"));
    mDetailModel = new AmazonDetailModel(this, mDetailTable);
    mDetailTable->setModel(mDetailModel);
    mDetailTable->setItemDelegate(new DetailDelegate(mDetailTable));
    mDetailTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    mDetailTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mDetailTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                  | QAbstractItemView::AnyKeyPressed);
    mDetailTable->setWordWrap(true);
    mDetailTable->verticalHeader()->hide();
    mDetailTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    mDetailTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    mDetailTable->horizontalHeader()->setStretchLastSection(true);
    mBtnBuy = new QPushButton(L10n::text("amazon_buy"));
    mBtnBuy->setObjectName(QStringLiteral("btnBuy"));
    mBtnBuy->setToolTip(L10n::text("amazon_buy_tip"));
    mBtnSaveLocal = new QPushButton(L10n::text("amazon_apply"));
    mBtnSaveLocal->setObjectName(QStringLiteral("btnSaveLocal"));
    mBtnSaveLocal->setToolTip(L10n::text("amazon_apply_tip"));
    auto *commands = new QHBoxLayout;
    commands->addWidget(mBtnBuy);
    commands->addStretch(1);
    commands->addWidget(mBtnSaveLocal);
    auto *right = new QVBoxLayout(mRightView);
    right->setContentsMargins(6, 0, 0, 0);
    right->addWidget(mImgViewDetail, 0, Qt::AlignHCenter);
    right->addWidget(mDetailTable, 1);
    right->addLayout(commands);

    mSplitView = new KQAmazonSplitView(this);
    mSplitView->setObjectName(QStringLiteral("splitView"));
    mSplitView->setChildrenCollapsible(false);
    mSplitView->addWidget(mLeftView);
    mSplitView->addWidget(mRightView);
    mSplitView->setStretchFactor(0, 1);
    mSplitView->setStretchFactor(1, 1);
    mSplitView->setSizes({470, 430});

    // Bottom: previous / next file, busy indicator, status, done.
    mBtnPrevious = new QPushButton(L10n::text("amazon_previous"));
    mBtnPrevious->setObjectName(QStringLiteral("btnPrevious"));
    mBtnPrevious->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    mBtnPrevious->setToolTip(L10n::text("amazon_previous_tip"));
    mBtnNext = new QPushButton(L10n::text("amazon_next"));
    mBtnNext->setObjectName(QStringLiteral("btnNext"));
    mBtnNext->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    mBtnNext->setToolTip(L10n::text("amazon_next_tip"));
    mPrgIndicator = new QProgressBar;
    mPrgIndicator->setObjectName(QStringLiteral("prgIndicator"));
    mPrgIndicator->setRange(0, 0);  // busy, no fraction
    mPrgIndicator->setTextVisible(false);
    mPrgIndicator->setFixedWidth(60);
    mPrgIndicator->setVisible(false);
    mLblStatus = new QLabel;
    mLblStatus->setObjectName(QStringLiteral("lblStatus"));
    mLblStatus->setMinimumWidth(1);
    mLblStatus->setWordWrap(true);  // a long message takes a second line rather than being cut
    mLblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mBtnDone = new QPushButton(L10n::text("amazon_done"));
    mBtnDone->setObjectName(QStringLiteral("btnDone"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(mBtnPrevious);
    bottom->addWidget(mBtnNext);
    bottom->addWidget(mPrgIndicator);
    bottom->addWidget(mLblStatus, 1);
    bottom->addWidget(mBtnDone);

    auto *layout = new QVBoxLayout(dlg);
    layout->addWidget(mSplitView, 1);
    layout->addLayout(bottom);

    // Return in the search fields searches; other buttons never take it.
    for (QPushButton *b : {mBtnSearch, mBtnSaveLocal, mBtnBuy, mBtnPrevious, mBtnNext, mBtnDone})
        b->setAutoDefault(false);
    mBtnSearch->setDefault(true);

    connect(mBtnSearch, &QPushButton::clicked, this, &KQAmazonSearchWndCtl::searchDown);
    connect(mPBtnCountries, &QComboBox::activated, this, [this](int) { searchCountryDown(); });
    connect(mBtnSaveLocal, &QPushButton::clicked, this, &KQAmazonSearchWndCtl::saveLocalDown);
    connect(mBtnBuy, &QPushButton::clicked, this, &KQAmazonSearchWndCtl::browserDown);
    connect(mBtnPrevious, &QPushButton::clicked, this, &KQAmazonSearchWndCtl::previousDown);
    connect(mBtnNext, &QPushButton::clicked, this, &KQAmazonSearchWndCtl::nextDown);
    connect(mBtnDone, &QPushButton::clicked, this, &KQAmazonSearchWndCtl::doneDown);
    connect(dlg, &QDialog::rejected, this, &KQAmazonSearchWndCtl::doneDown);  // Escape
    connect(mTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KQAmazonSearchWndCtl::tableViewSelectionDidChange);
    connect(mImgViewDetail, &UrlImageView::imageLoaded, this, &KQAmazonSearchWndCtl::coverLoaded);
    connect(mImgViewDetail, &UrlImageView::imageFailed, this, &KQAmazonSearchWndCtl::coverFailed);

    const int stored = Preferences::shared().intValue(QLatin1String(kAWSSearverIndexKey));
    mPBtnCountries->setCurrentIndex(stored >= 0 && stored < mPBtnCountries->count() ? stored : 0);
    mBtnSaveLocal->setEnabled(false);
    mBtnBuy->setEnabled(false);
}

// --- searching -------------------------------------------------------------------

void KQAmazonSearchWndCtl::searchWithAudio(const OrvaAudioFilePtr &file)
{
    if (!file || (file->artist().isEmpty() && file->title().isEmpty()))
        return;
    window();
    finishPendingApply(L10n::text("amazon_cover_left"));
    RequestQueue::shared().cancelAll(this);
    mAudioFile = file;
    mLblTitle->setText(file->album());
    mLblArtist->setText(file->artist());
    mLblCurFilename->setText(file->fileName());
    mLblCurFilename->setToolTip(file->filePath());
    searchDown();
}

void KQAmazonSearchWndCtl::searchDown()
{
    window();
    mBtnSaveLocal->setEnabled(false);
    mBtnBuy->setEnabled(false);
    const QString artist = mLblArtist->text();
    const QString title = mLblTitle->text();
    if (artist.isEmpty() && title.isEmpty()) {
        Alert::ask(L10n::text("Alert!"), L10n::text("The Title and Artist must not be both empty!"),
                   {L10n::text("OK")}, mWindow);
        return;
    }
    const int region = std::max(0, mPBtnCountries->currentIndex());
    const QUrl endpoint = Services::baseUrl(regionServiceKeys().value(region));
    if (endpoint.isEmpty()) {
        startWithTip(QString());
        stopWithTip(QString());
        setStatus(L10n::text("amazon_region_off").arg(mPBtnCountries->currentText()), true);
        return;
    }
    const QString accessKeyId = Secrets::value(Secret::CatalogueAccessKeyId);
    const QString secretKey = Secrets::value(Secret::CatalogueSecretKey);
    const QString associateTag = Secrets::value(Secret::CatalogueAssociateTag);
    if (accessKeyId.isEmpty() || secretKey.isEmpty() || associateTag.isEmpty()) {
        startWithTip(QString());
        stopWithTip(QString());
        setStatus(L10n::text("amazon_no_credentials"), true);
        return;
    }

    const QString host = AmazonUtils::signingHost(endpoint);
    AmazonUtils::SearchArguments arguments;
    arguments.accessKeyId = accessKeyId;
    arguments.associateTag = associateTag;
    arguments.artist = artist;
    arguments.title = title;
    arguments.timestamp = AmazonUtils::utcTimestamp();
    const QString query = AmazonUtils::canonicalQuery(arguments);
    const QString signature = AmazonUtils::hmacStringForString(AmazonUtils::stringToSign(host, query), secretKey);
    const QUrl request = AmazonUtils::signedRequest(endpoint, query, signature);
    KQLog(QStringLiteral("\nreq String :\n%1").arg(AmazonUtils::redactedRequestString(request)));

    // A signed address is good once: nothing to gain from the disk cache.
    RequestOptions options;
    options.useCache = false;
    RequestQueue::shared().get(
        request, this,
        [this](const HttpResult &r) {
            // An error document of the service (bad key, bad signature ...)
            // is a reply without items; a server failure is a failed search.
            if (r.ok() || (r.error == HttpResult::Error::HttpStatus && r.status < 500 && !r.body.isEmpty()))
                requestDidFinishLoad(r.body);
            else
                requestDidFailLoadWithError(r.errorText);
        },
        options);
    startWithTip(L10n::text("Searching \"%@ %@\" on %@ ...").arg(artist, title, endpoint.host()));
}

void KQAmazonSearchWndCtl::startWithTip(const QString &tip)
{
    window();
    finishPendingApply(L10n::text("amazon_cover_left"));
    mPrgIndicator->setVisible(true);
    setStatus(tip, false);
    mAryItems.clear();
    mResultModel->reload();
    tableViewSelectionDidChange();
}

void KQAmazonSearchWndCtl::stopWithTip(const QString &tip)
{
    window();
    // Another search still on its way keeps the indicator going.
    if (RequestQueue::shared().pendingCount(this) == 0 && !isWaitingForCover())
        mPrgIndicator->setVisible(false);
    setStatus(tip, mStatusIsProblem);
}

void KQAmazonSearchWndCtl::setStatus(const QString &text, bool problem)
{
    mStatusIsProblem = problem;
    // Texts from the network may quote the request; never show a key.
    mLblStatus->setText(KQLogging::redact(text));
    mLblStatus->setToolTip(mLblStatus->text());
    QPalette palette = mLblStatus->parentWidget() ? mLblStatus->parentWidget()->palette() : QPalette();
    if (problem)
        palette.setColor(QPalette::WindowText, Qt::red);
    mLblStatus->setPalette(palette);
}

void KQAmazonSearchWndCtl::requestDidFinishLoad(const QByteArray &data)
{
    KQLog(QStringLiteral("finished..."));
    const AmazonSearchReply reply = AmazonReplyParser::parse(data, [](const QString &line) { KQLog(line); });
    if (!reply.errorCode.isEmpty())
        KQLog(QStringLiteral("catalogue error %1: %2").arg(reply.errorCode, reply.errorMessage));
    else if (!reply.parseError.isEmpty())
        KQLog(QStringLiteral("catalogue reply unreadable: %1").arg(reply.parseError));
    finishPendingApply(L10n::text("amazon_cover_left"));
    mAryItems = reply.items;
    mResultModel->reload();
    if (!mAryItems.isEmpty())
        mTableView->selectRow(0);
    tableViewSelectionDidChange();

    QString text = L10n::text("Found %ld results").arg(mAryItems.size());
    const bool none = mAryItems.isEmpty();
    if (none)
        text += L10n::text(", you can change the search condition  or the region and try again!");
    mStatusIsProblem = none;
    stopWithTip(text);
}

void KQAmazonSearchWndCtl::requestDidFailLoadWithError(const QString &error)
{
    KQLog(QStringLiteral("failed load:%1").arg(error));
    mStatusIsProblem = true;
    stopWithTip(L10n::text("Search Failed : %@").arg(error));
}

void KQAmazonSearchWndCtl::searchCountryDown()
{
    Preferences &prefs = Preferences::shared();
    prefs.setValue(QLatin1String(kAWSSearverIndexKey), pBtnCountries()->currentIndex());
    prefs.flush();
}

void KQAmazonSearchWndCtl::previousDown()
{
    if (mMainCtl)
        mMainCtl->amazonPrevDown();
}

void KQAmazonSearchWndCtl::nextDown()
{
    if (mMainCtl)
        mMainCtl->amazonNextDown();
}

void KQAmazonSearchWndCtl::doneDown()
{
    finishPendingApply(L10n::text("amazon_cover_left"));
    RequestQueue::shared().cancelAll(this);
    if (mWindow) {
        mPrgIndicator->setVisible(false);
        if (mWindow->isVisible())
            mWindow->hide();
    }
    mAudioFile.reset();
    updateApplyButtons();
}

// --- tables ----------------------------------------------------------------------

KQAmazonSearchWndCtl::MusicItemPtr KQAmazonSearchWndCtl::selectedItem() const
{
    if (!mTableView || !mTableView->selectionModel())
        return nullptr;
    const QModelIndexList rows = mTableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    const int row = rows.first().row();
    return row >= 0 && row < mAryItems.size() ? mAryItems.at(row) : nullptr;
}

int KQAmazonSearchWndCtl::numberOfRowsInTableView(const QTableView *table) const
{
    if (table == mTableView)
        return int(mAryItems.size());
    if (table == mDetailTable)
        return mShownItem ? DetailRowCount : 0;
    return 0;
}

QString KQAmazonSearchWndCtl::tableViewObjectValueForTableColumnRow(const QTableView *table, int column, int row)
{
    if (table == mTableView) {
        if (row < 0 || row >= mAryItems.size())
            return {};
        const AmazonMusicItem &item = *mAryItems.at(row);
        switch (column) {
        case 0: return item.title();
        case 1: return item.artist();
        case 2: return item.publisher();
        default: return {};
        }
    }
    if (table == mDetailTable && mShownItem && row >= 0 && row < DetailRowCount) {
        if (column == 0)
            return L10n::text(QStringLiteral("amazon_row_") + detailRowName(row));
        return detailValue(row);
    }
    return {};
}

void KQAmazonSearchWndCtl::tableViewSetObjectValueForTableColumnRow(const QTableView *table, const QString &value,
                                                                     int, int row)
{
    if (table != mDetailTable || !mShownItem)
        return;
    setDetailValue(row, value);
    mDetailModel->refresh();
}

QString KQAmazonSearchWndCtl::detailValue(int row)
{
    AmazonMusicItem &item = *mShownItem;
    switch (row) {
    case RowArtist: return item.artist();
    case RowTitle: return item.title();
    case RowYear: return item.releaseDate();
    case RowPublisher: return item.publisher();
    case RowTotalDiscsNumber: return item.numberOfDiscs();
    case RowCopyright: return item.studio();
    // The grouping the file receives is the product group: the row shows
    // and edits that, so what is seen is what is applied.
    case RowGrouping: return item.productGroup();
    case RowComments:
        // Built once from the product's format, maker, binding and label;
        // from then on it is a value like any other.
        if (item.comments().isEmpty())
            item.setComments(AmazonUtils::builtComments(item));
        return item.comments();
    default: return {};
    }
}

void KQAmazonSearchWndCtl::setDetailValue(int row, const QString &value)
{
    AmazonMusicItem &item = *mShownItem;
    switch (row) {
    case RowArtist: item.setArtist(value); break;
    case RowTitle: item.setTitle(value); break;
    case RowYear: item.setReleaseDate(value); break;
    case RowPublisher: item.setPublisher(value); break;
    case RowTotalDiscsNumber: item.setNumberOfDiscs(value); break;
    case RowCopyright: item.setStudio(value); break;
    case RowGrouping: item.setProductGroup(value); break;
    case RowComments: item.setComments(value); break;
    default: break;
    }
}

void KQAmazonSearchWndCtl::tableViewSelectionDidChange()
{
    window();
    const MusicItemPtr item = selectedItem();
    if (item != mShownItem) {
        finishPendingApply(L10n::text("amazon_cover_left"));
        mLastCoverError.clear();
    }
    mShownItem = item;
    if (item) {
        detailValue(RowComments);  // built now, so applying never depends on what was painted
        const QUrl cover = webAddress(item->mediumImageURL());
        if (cover.isEmpty() && !item->mediumImageURL().trimmed().isEmpty())
            KQLog(QStringLiteral("catalogue cover refused: %1").arg(item->mediumImageURL()));
        mImgViewDetail->setImageUrl(cover);
    } else {
        mImgViewDetail->setImageUrl(QUrl());
    }
    reloadDetailTable();
    updateApplyButtons();
}

void KQAmazonSearchWndCtl::reloadDetailTable() { mDetailModel->reload(); }

void KQAmazonSearchWndCtl::updateApplyButtons()
{
    if (!mWindow)
        return;
    const bool item = mShownItem != nullptr;
    mBtnSaveLocal->setEnabled(item && mAudioFile && !isWaitingForCover());
    mBtnBuy->setEnabled(item);
}

// --- applying --------------------------------------------------------------------

void KQAmazonSearchWndCtl::saveLocalDown()
{
    const MusicItemPtr item = selectedItem();
    if (!item || !mAudioFile || isWaitingForCover())
        return;
    const QUrl cover = webAddress(item->mediumImageURL());
    if (!cover.isEmpty() && mImgViewDetail->isLoading() && mImgViewDetail->imageUrl() == cover) {
        // The cover is on its way: apply when it is here, or without it once
        // the client's own time is up.
        mPending = {item, mAudioFile, cover};
        mPrgIndicator->setVisible(true);
        setStatus(L10n::text("amazon_waiting_cover").arg(item->title()), false);
        updateApplyButtons();
        mCoverWait.start(HttpClient::defaultLimits().deadlineMs + 1000);
        return;
    }
    QString reason;
    if (!coverPicture(cover))
        reason = cover.isEmpty() || mLastCoverError.isEmpty() ? L10n::text("amazon_cover_none") : mLastCoverError;
    applyNow(item, mAudioFile, cover, reason);
}

void KQAmazonSearchWndCtl::coverLoaded(const QUrl &url)
{
    if (isWaitingForCover() && url == mPending.cover)
        finishPendingApply(QString());
}

void KQAmazonSearchWndCtl::coverFailed(const QUrl &url, const QString &error)
{
    KQLog(QStringLiteral("catalogue cover failed: %1").arg(error));
    mLastCoverError = error;
    if (isWaitingForCover() && url == mPending.cover)
        finishPendingApply(error);
}

void KQAmazonSearchWndCtl::finishPendingApply(const QString &noCoverReason)
{
    if (!isWaitingForCover())
        return;
    const PendingApply pending = std::exchange(mPending, PendingApply{});
    mCoverWait.stop();
    applyNow(pending.item, pending.file, pending.cover, noCoverReason);
    if (RequestQueue::shared().pendingCount(this) == 0)
        mPrgIndicator->setVisible(false);
    updateApplyButtons();
}

std::optional<OrvaPicture> KQAmazonSearchWndCtl::coverPicture(const QUrl &cover) const
{
    // Only the product's own cover, once it is shown: never the default
    // image, never an empty entry.
    if (!mImgViewDetail || cover.isEmpty() || !mImgViewDetail->hasImage() || mImgViewDetail->imageUrl() != cover)
        return std::nullopt;
    // The bytes as they came when they are JPEG or PNG; anything else is
    // encoded for the file.
    OrvaPicture picture;
    const QByteArray data = mImgViewDetail->imageData();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    if (format == "jpeg" || format == "jpg") {
        picture.data = data;
        picture.mimeType = QStringLiteral("image/jpeg");
    } else if (format == "png") {
        picture.data = data;
        picture.mimeType = QStringLiteral("image/png");
    } else {
        picture = ArtworkImages::encodeForFile(mImgViewDetail->image());
    }
    if (picture.data.isEmpty())
        return std::nullopt;
    picture.pictureType = 3;  // front cover
    return picture;
}

void KQAmazonSearchWndCtl::applyNow(const MusicItemPtr &item, const OrvaAudioFilePtr &file, const QUrl &cover,
                                    const QString &noCoverReason)
{
    if (!item || !file)
        return;
    // Edits still in the panels go into the file first, so showing it again
    // afterwards loses none of them.
    if (mMainCtl)
        mMainCtl->serializeEditPanelToItem();
    const std::optional<OrvaPicture> picture = coverPicture(cover);
    writeItemToFile(*item, *file, picture ? &*picture : nullptr);
    // The values are unsaved edits of the file now: its status says so, so
    // that quitting asks before they are lost.
    file->setStatus(OrvaAudioFile::StatusModified);
    if (mMainCtl) {
        KQLibraryViewController *lib = mMainCtl->libViewCtl();
        if (!lib || lib->selectedItem() == file)
            mMainCtl->flushEditPanelWithItem(file);
    }
    if (picture)
        setStatus(L10n::text("amazon_applied").arg(item->title(), file->fileName()), false);
    else
        setStatus(L10n::text("amazon_applied_no_cover")
                      .arg(item->title(), file->fileName(),
                           noCoverReason.isEmpty() ? L10n::text("amazon_cover_none") : noCoverReason),
                  true);
}

void KQAmazonSearchWndCtl::serializeWithMusicItem(const MusicItemPtr &item)
{
    if (!item || !mAudioFile)
        return;
    const std::optional<OrvaPicture> picture = coverPicture(webAddress(item->mediumImageURL()));
    writeItemToFile(*item, *mAudioFile, picture ? &*picture : nullptr);
}

void KQAmazonSearchWndCtl::writeItemToFile(const AmazonMusicItem &item, OrvaAudioFile &file, const OrvaPicture *cover)
{
    if (cover) {
        QList<OrvaPicture> images = file.albumImg();
        images.prepend(*cover);
        file.setAlbumImg(images);
    }
    if (!item.title().isEmpty())
        file.setTitle(item.title());
    if (!item.artist().isEmpty())
        file.setArtist(item.artist());
    if (!item.releaseDate().isEmpty())
        file.setDate(item.releaseDate());
    if (!item.publisher().isEmpty())
        file.setPublisher(item.publisher());
    if (!item.numberOfDiscs().isEmpty())
        file.setDiscNumber(AmazonUtils::discNumberWithTotal(file.discNumber(), item.numberOfDiscs()));
    if (!item.studio().isEmpty())
        file.setCopyright(item.studio());
    if (!item.productGroup().isEmpty())
        file.setGrouping(item.productGroup());
    if (!item.comments().isEmpty())
        file.setComment(item.comments());
}

// --- product page ----------------------------------------------------------------

void KQAmazonSearchWndCtl::browserDown()
{
    const MusicItemPtr item = selectedItem();
    if (!item)
        return;
    const QUrl page = webAddress(item->detailPageURL());
    if (page.isEmpty()) {
        KQLog(QStringLiteral("catalogue product page refused: %1").arg(item->detailPageURL()));
        setStatus(L10n::text("amazon_bad_page"), true);
        return;
    }
    Desktop::openUrl(page);
}

// --- split view ------------------------------------------------------------------

int KQAmazonSearchWndCtl::splitViewConstrainMaxCoordinate() const
{
    return mWindow ? mWindow->width() - 300 : 0;
}

bool KQAmazonSearchWndCtl::splitViewShouldAdjustSizeOfSubview() const
{
    return mLeftView && mRightView && mLeftView->width() >= 240 && mRightView->width() >= 240;
}

int KQAmazonSearchWndCtl::dividerPosition() const
{
    const QList<int> s = mSplitView ? mSplitView->sizes() : QList<int>();
    return s.isEmpty() ? 0 : s.first();
}

void KQAmazonSearchWndCtl::setDividerPosition(int x)
{
    if (!mSplitView)
        return;
    SplitDivider::place(mSplitView, mLeftView, x, splitViewConstrainMinCoordinate(), splitViewConstrainMaxCoordinate());
}

void KQAmazonSearchWndCtl::splitViewResizeSubviewsWithOldSize(const QList<int> &oldSizes)
{
    // Both panes roomy: they share the change; otherwise the results keep
    // their width and the details take it.
    setDividerPosition(SplitDivider::afterResize(oldSizes, mSplitView->sizes(), [](const QList<int> &old, int, int) {
        return old.at(0) >= 240 && old.at(1) >= 240;
    }));
}
