#include "editing/KQFilenameToTagWndCtl.h"

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "editing/EditingKeys.h"
#include "editing/KQConfirmExportWndCtl.h"
#include "editing/KQEditorViewController.h"
#include "library/KQLibraryViewController.h"
#include "library/KQLoadingWndCtl.h"
#include "library/KQMainWndHub.h"
#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/KQLog.h"
#include "platform/KQNotificationCenter.h"
#include "platform/L10n.h"
#include "platform/MainThread.h"
#include "platform/Popover.h"
#include "platform/Preferences.h"

namespace {
constexpr char kHelpKey[] =
    "Convert part of filename to tags using regular expression, click \"Apply to all\" to apply batch operations";

// The files of a run go in blocks. Workers take the next block, match it
// and hand the results to the main thread, which writes the blocks in list
// order. A block is a short visit to the main thread, and no worker runs
// more than a few blocks ahead of the writing, so the main thread is never
// flooded.
constexpr int kBlockFiles = 128;
constexpr int kBlocksAheadPerWorker = 2;
constexpr int kMaxWorkers = 4;
constexpr qint64 kWriteTurnMs = 6;
constexpr qint64 kProgressEveryMs = 40;

// A label that shows as much of a long text as fits, with an ellipsis,
// instead of widening the window; text() stays the whole text.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {40, QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter),
                   fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width()));
    }
};
}  // namespace

// ---------------------------------------------------------------------------
// The run

// Block numbers that carry no block: every worker has ended, or only a
// call for another writing turn.
constexpr int kWorkersEnded = -1;
constexpr int kNoBlock = -2;

struct KQFilenameToTagWndCtl::Batch {
    int block = kNoBlock;
    std::vector<std::pair<int, NameToTag::FileTags>> results;  // position in the run's files, what was found
};

struct KQFilenameToTagWndCtl::Run {
    QPointer<KQFilenameToTagWndCtl> owner;
    OrvaAudioFileList files;  // workers read their paths, nothing else
    OrvaAudioFilePtr editorFile;
    int blockCount = 0;
    std::atomic<bool> cancel{false};
    std::vector<std::thread> workers;
    std::atomic<int> liveWorkers{0};

    // Blocks taken by workers and blocks written, under the mutex.
    std::mutex mutex;
    std::condition_variable cv;
    int nextBlock = 0;
    int writtenBlocks = 0;
    int maxAhead = kBlocksAheadPerWorker;

    // Main thread only.
    std::map<int, Batch> arrived;  // blocks that came before their turn
    bool workersEnded = false;
    bool writeQueued = false;
    int changed = 0;
    bool editorFileChanged = false;
    QElapsedTimer progressClock;
    QMetaObject::Connection cancelConnection;
    KQLoadingWndCtl *progress = nullptr;

    int scanned() const { return std::min(int(files.size()), writtenBlocks * kBlockFiles); }
    void stop()
    {
        cancel.store(true);
        {
            std::lock_guard lock(mutex);  // a worker between its check and its wait sees it
        }
        cv.notify_all();
    }
};

// ---------------------------------------------------------------------------
// Model

QString KQNameToTagTableModel::columnIdentifier(int column)
{
    switch (column) {
    case ColExpression: return QStringLiteral("expression");
    case ColArrow: return QStringLiteral("arrow");
    case ColTag: return QStringLiteral("tag");
    case ColPreview: return QStringLiteral("preview");
    default: return {};
    }
}

KQNameToTagTableModel::KQNameToTagTableModel(KQFilenameToTagWndCtl *ctl) : QAbstractTableModel(ctl), mCtl(ctl) {}

int KQNameToTagTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : mCtl->numberOfRowsInTableView();
}

int KQNameToTagTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant KQNameToTagTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const QVariant value = mCtl->tableViewObjectValue(index.column(), index.row());
    switch (index.column()) {
    case ColExpression:
    case ColPreview:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return value;
        if (role == Qt::ToolTipRole)
            return value.toString().isEmpty() ? QVariant() : value;
        break;
    case ColArrow:
        if (role == Qt::CheckStateRole)
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::ToolTipRole)
            return L10n::text("fnt_col_arrow_tip");
        break;
    case ColTag:
        if (role == Qt::EditRole)
            return value;
        if (role == Qt::DisplayRole) {
            const char *key = NameToTag::menuKey(value.toInt());
            return key ? L10n::text(key) : QString();
        }
        break;
    default: break;
    }
    return {};
}

bool KQNameToTagTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    QVariant object;
    switch (index.column()) {
    case ColExpression:
    case ColTag:
        if (role != Qt::EditRole)
            return false;
        object = value;
        break;
    case ColArrow:
        if (role != Qt::CheckStateRole)
            return false;
        object = value.typeId() == QMetaType::Bool ? value.toBool() : value.toInt() == Qt::Checked;
        break;
    default: return false;
    }
    mCtl->tableViewSetObjectValue(object, index.column(), index.row());
    return true;
}

Qt::ItemFlags KQNameToTagTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    switch (index.column()) {
    case ColExpression:
    case ColTag: f |= Qt::ItemIsEditable; break;
    case ColArrow: f |= Qt::ItemIsUserCheckable; break;
    default: break;
    }
    return f;
}

QVariant KQNameToTagTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case ColExpression: return L10n::text("fnt_col_expression");
        case ColArrow: return L10n::text("fnt_col_arrow");
        case ColTag: return L10n::text("fnt_col_tag");
        case ColPreview: return L10n::text("fnt_col_preview");
        default: break;
        }
    }
    if (role == Qt::ToolTipRole && section == ColArrow)
        return L10n::text("fnt_col_arrow_tip");
    return {};
}

void KQNameToTagTableModel::reload()
{
    beginResetModel();
    endResetModel();
}

void KQNameToTagTableModel::cellChanged(int row, int column)
{
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, column), index(row, column));
}

void KQNameToTagTableModel::rowChanged(int row)
{
    // Only the preview: an editor open on the pattern must keep what is typed.
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, ColPreview), index(row, ColPreview));
}

// ---------------------------------------------------------------------------
// Delegate

KQNameToTagDelegate::KQNameToTagDelegate(KQFilenameToTagWndCtl *ctl) : QStyledItemDelegate(ctl), mCtl(ctl) {}

QWidget *KQNameToTagDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    if (index.column() == KQNameToTagTableModel::ColTag) {
        auto *combo = new QComboBox(parent);
        combo->setFrame(false);
        for (int type = 0; type < NameToTag::TagTypeCount; ++type)
            combo->addItem(L10n::text(NameToTag::menuKey(type)), type);
        // A pick takes effect at once, not when the cell loses focus.
        auto *self = const_cast<KQNameToTagDelegate *>(this);
        connect(combo, &QComboBox::activated, self, [self, combo] { emit self->commitData(combo); });
        return combo;
    }
    if (index.column() == KQNameToTagTableModel::ColExpression) {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        const QPersistentModelIndex at(index);
        connect(edit, &QLineEdit::textEdited, this, [this, at](const QString &text) {
            if (at.isValid())
                mCtl->previewWhileEditing(at.row(), text);
        });
        return edit;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void KQNameToTagDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setCurrentIndex(index.data(Qt::EditRole).toInt());
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(index.data(Qt::EditRole).toString());
        edit->selectAll();
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void KQNameToTagDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (combo->currentIndex() != index.data(Qt::EditRole).toInt())
            model->setData(index, combo->currentIndex(), Qt::EditRole);
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void KQNameToTagDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    if (index.column() == KQNameToTagTableModel::ColExpression)
        mCtl->endEditingPreview(index.row());
    QStyledItemDelegate::destroyEditor(editor, index);
}

// ---------------------------------------------------------------------------
// Window controller

KQFilenameToTagWndCtl::KQFilenameToTagWndCtl(QObject *parent) : QObject(parent) {}

KQFilenameToTagWndCtl::~KQFilenameToTagWndCtl()
{
    stopRun();
    delete mWindow.data();
}

QString KQFilenameToTagWndCtl::learnMoreAddress()
{
    return QStringLiteral("https://en.wikipedia.org/wiki/Regular_expression");
}

QDialog *KQFilenameToTagWndCtl::window()
{
    if (!mWindow)
        windowDidLoad();
    return mWindow;
}

QToolButton *KQFilenameToTagWndCtl::segmentButton(int segment)
{
    window();
    return segment == 0 ? mSegAdd : segment == 1 ? mSegDelete : nullptr;
}

void KQFilenameToTagWndCtl::windowDidLoad()
{
    QWidget *parent = mMainCtl ? mMainCtl->window() : nullptr;
    auto *dlg = new QDialog(parent);
    dlg->setObjectName(QStringLiteral("KQFilenameToTagWndCtl"));
    dlg->setWindowModality(Qt::WindowModal);
    dlg->setWindowTitle(L10n::text("fnt_window_title"));
    mWindow = dlg;

    auto *caption = new QLabel(L10n::text("fnt_file_name"), dlg);
    caption->setObjectName(QStringLiteral("lblFileNameCaption"));
    mTitleLabel = new ElidedLabel(dlg);
    mTitleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont bold = mTitleLabel->font();
    bold.setBold(true);
    mTitleLabel->setFont(bold);
    mTitleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    mModel = new KQNameToTagTableModel(this);
    mTableView = new QTableView(dlg);
    mTableView->setObjectName(QStringLiteral("tableView"));
    mTableView->setModel(mModel);
    mTableView->setItemDelegate(new KQNameToTagDelegate(this));
    mTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    mTableView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                | QAbstractItemView::SelectedClicked);
    mTableView->verticalHeader()->hide();
    mTableView->setWordWrap(false);
    mTableView->setTextElideMode(Qt::ElideMiddle);
    QHeaderView *header = mTableView->horizontalHeader();
    header->setSectionResizeMode(KQNameToTagTableModel::ColExpression, QHeaderView::Stretch);
    header->setSectionResizeMode(KQNameToTagTableModel::ColArrow, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(KQNameToTagTableModel::ColTag, QHeaderView::Interactive);
    header->setSectionResizeMode(KQNameToTagTableModel::ColPreview, QHeaderView::Stretch);
    {
        // The tag column is as wide as its longest menu entry.
        QComboBox probe;
        for (int type = 0; type < NameToTag::TagTypeCount; ++type)
            probe.addItem(L10n::text(NameToTag::menuKey(type)));
        probe.setFrame(false);
        // One pixel more for the grid line the editor leaves free.
        header->resizeSection(
            KQNameToTagTableModel::ColTag,
            std::max(probe.sizeHint().width() + 1, header->sectionSizeHint(KQNameToTagTableModel::ColTag)));
    }
    mTableView->verticalHeader()->setDefaultSectionSize(
        std::max(mTableView->verticalHeader()->defaultSectionSize(), QComboBox().sizeHint().height()));

    // The two-segment control: add a rule, delete the selected one.
    mSegmentCtl = new QWidget(dlg);
    mSegmentCtl->setObjectName(QStringLiteral("segmentCtl"));
    auto *segLayout = new QHBoxLayout(mSegmentCtl);
    segLayout->setContentsMargins(0, 0, 0, 0);
    segLayout->setSpacing(0);
    mSegAdd = new QToolButton(mSegmentCtl);
    mSegAdd->setObjectName(QStringLiteral("segment0"));
    mSegAdd->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    mSegAdd->setText(QStringLiteral("+"));
    mSegAdd->setToolTip(L10n::text("fnt_add_rule"));
    mSegDelete = new QToolButton(mSegmentCtl);
    mSegDelete->setObjectName(QStringLiteral("segment1"));
    mSegDelete->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
    mSegDelete->setText(QStringLiteral("\u2212"));
    mSegDelete->setToolTip(L10n::text("fnt_delete_rule"));
    segLayout->addWidget(mSegAdd);
    segLayout->addWidget(mSegDelete);
    connect(mSegAdd, &QToolButton::clicked, this, [this] { segmentDown(0); });
    connect(mSegDelete, &QToolButton::clicked, this, [this] { segmentDown(1); });

    mBtnHelp = new QToolButton(dlg);
    mBtnHelp->setObjectName(QStringLiteral("btnHelp"));
    mBtnHelp->setText(QStringLiteral("?"));
    mBtnHelp->setIcon(QIcon::fromTheme(QStringLiteral("help-contents")));
    mBtnHelp->setToolTip(L10n::text("fnt_help"));
    mBtnClose = new QPushButton(L10n::text("fnt_close"), dlg);
    mBtnClose->setObjectName(QStringLiteral("btnClose"));
    mBtnApplyAll = new QPushButton(L10n::text("fnt_apply_all"), dlg);
    mBtnApplyAll->setObjectName(QStringLiteral("btnApplyAll"));
    // Return must never start a run over the whole library by accident.
    for (QPushButton *b : {mBtnClose, mBtnApplyAll}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(mBtnHelp, &QToolButton::clicked, this, &KQFilenameToTagWndCtl::helpDown);
    connect(mBtnClose, &QPushButton::clicked, this, &KQFilenameToTagWndCtl::cancelDown);
    connect(mBtnApplyAll, &QPushButton::clicked, this, &KQFilenameToTagWndCtl::applyToAllDown);
    // Escape and the window's close button close like the close button.
    connect(dlg, &QDialog::rejected, this, &KQFilenameToTagWndCtl::cancelDown);

    auto *top = new QHBoxLayout;
    top->addWidget(caption);
    top->addWidget(mTitleLabel, 1);
    auto *tools = new QHBoxLayout;
    tools->addWidget(mSegmentCtl);
    tools->addStretch(1);
    tools->addWidget(mBtnHelp);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(mBtnClose);
    buttons->addWidget(mBtnApplyAll);
    auto *layout = new QVBoxLayout(dlg);
    layout->addLayout(top);
    layout->addWidget(mTableView, 1);
    layout->addLayout(tools);
    layout->addLayout(buttons);

    // Keyboard: Delete removes the selected rule, Ctrl+N adds one, F1 helps.
    auto *del = new QShortcut(QKeySequence::Delete, mTableView);
    del->setContext(Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &KQFilenameToTagWndCtl::deleteDown);
    auto *add = new QShortcut(QKeySequence::New, dlg);
    connect(add, &QShortcut::activated, this, &KQFilenameToTagWndCtl::addExpressionDown);
    auto *help = new QShortcut(QKeySequence::HelpContents, dlg);
    connect(help, &QShortcut::activated, this, &KQFilenameToTagWndCtl::helpDown);

    // The help popover.
    mTipView = new QWidget;
    mTipView->setObjectName(QStringLiteral("tipView"));
    auto *tipLayout = new QVBoxLayout(mTipView);
    tipLayout->setContentsMargins(0, 0, 0, 0);
    mLblLightTip = new QLabel(mTipView);
    mLblLightTip->setObjectName(QStringLiteral("lblLightTip"));
    mLblLightTip->setWordWrap(true);
    mLblLightTip->setFixedWidth(320);
    mBtnLearnMore = new QPushButton(L10n::text("fnt_learn_more"), mTipView);
    mBtnLearnMore->setObjectName(QStringLiteral("btnLearnMore"));
    mBtnLearnMore->setFlat(true);
    mBtnLearnMore->setCursor(Qt::PointingHandCursor);
    QPalette link = mBtnLearnMore->palette();
    link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
    mBtnLearnMore->setPalette(link);
    connect(mBtnLearnMore, &QPushButton::clicked, this, &KQFilenameToTagWndCtl::learnMoreDown);
    tipLayout->addWidget(mLblLightTip);
    tipLayout->addWidget(mBtnLearnMore, 0, Qt::AlignLeft);
    mPopover = new Popover(dlg);
    mPopover->setContentView(mTipView);

    dlg->resize(680, 420);

    loadRules();
    reloadData();
}

void KQFilenameToTagWndCtl::showWindow()
{
    QDialog *dlg = window();
    dlg->open();
    dlg->raise();
}

bool KQFilenameToTagWndCtl::isShown() const { return mWindow && mWindow->isVisible(); }

void KQFilenameToTagWndCtl::setStrFileName(const QString &name)
{
    mStrFileName = name;
    if (mWindow) {
        mTitleLabel->setText(name);
        mTitleLabel->setToolTip(name);
        recomputeShownPreviews();
    }
}

// --- rules in the store ------------------------------------------------------

void KQFilenameToTagWndCtl::loadRules()
{
    mAryItems = NameToTag::rulesFromStored(Preferences::shared().value(EditingKeys::kFileNameToTagRulesKey));
}

void KQFilenameToTagWndCtl::storeRules()
{
    // No rules are never stored: the ones stored before stay for next time.
    if (mAryItems.isEmpty())
        return;
    Preferences &prefs = Preferences::shared();
    prefs.setValue(EditingKeys::kFileNameToTagRulesKey, NameToTag::storedValue(mAryItems));
    prefs.flush();
}

// --- the table -----------------------------------------------------------------

void KQFilenameToTagWndCtl::reloadData()
{
    window();
    mTitleLabel->setText(mStrFileName);
    mTitleLabel->setToolTip(mStrFileName);
    mLiveRow = -1;
    mModel->reload();
    recomputeShownPreviews();
    // The tag cells are pop-ups all the time, as a menu cell is.
    for (int row = 0; row < mModel->rowCount(); ++row)
        mTableView->openPersistentEditor(mModel->index(row, KQNameToTagTableModel::ColTag));
    refreshDelBtn();
}

QString KQFilenameToTagWndCtl::computePreview(int row) const
{
    const KQNameToTagItem &item = mAryItems.at(row);
    const QString &pattern = row == mLiveRow ? mLivePattern : item.regularExpression;
    return NameToTag::firstMatchStringWithSrc(mStrFileName, pattern, item.caseInsensitive);
}

void KQFilenameToTagWndCtl::recomputeShownPreviews()
{
    mShownPreviews.clear();
    for (int row = 0; row < mAryItems.size(); ++row)
        mShownPreviews.append(computePreview(row));
    if (mModel && !mAryItems.isEmpty())
        emit mModel->dataChanged(mModel->index(0, KQNameToTagTableModel::ColPreview),
                                 mModel->index(int(mAryItems.size()) - 1, KQNameToTagTableModel::ColPreview));
}

QVariant KQFilenameToTagWndCtl::tableViewObjectValue(int column, int row) const
{
    if (row < 0 || row >= mAryItems.size())
        return {};
    const KQNameToTagItem &item = mAryItems.at(row);
    switch (column) {
    case KQNameToTagTableModel::ColExpression: return item.regularExpression;
    case KQNameToTagTableModel::ColArrow: return item.caseInsensitive;
    case KQNameToTagTableModel::ColTag: return item.toTagType;
    case KQNameToTagTableModel::ColPreview: return row < mShownPreviews.size() ? mShownPreviews.at(row) : QString();
    default: return {};
    }
}

void KQFilenameToTagWndCtl::tableViewSetObjectValue(const QVariant &object, int column, int row)
{
    if (row < 0 || row >= mAryItems.size())
        return;
    KQNameToTagItem &item = mAryItems[row];
    switch (column) {
    case KQNameToTagTableModel::ColExpression: {
        const QString pattern = object.toString();
        // Leaving the cell commits it again: an unchanged pattern is not
        // checked (and complained about) once more.
        if (pattern == item.regularExpression)
            return;
        item.regularExpression = pattern;
        refreshPreview(item, row);
        break;
    }
    case KQNameToTagTableModel::ColArrow: {
        const bool on = object.toBool();
        if (on == item.caseInsensitive)
            return;
        item.caseInsensitive = on;
        refreshPreview(item, row);
        break;
    }
    case KQNameToTagTableModel::ColTag: {
        const int type = object.toInt();
        if (type < 0 || type >= NameToTag::TagTypeCount || type == item.toTagType)
            return;
        item.toTagType = type;
        break;
    }
    default: return;
    }
    if (mModel)
        mModel->cellChanged(row, column);
}

QString KQFilenameToTagWndCtl::firstMatchStringWithSrc(const QString &src, const QString &expression,
                                                       bool caseInsensitive, NameToTag::RegexError *error)
{
    return NameToTag::firstMatchStringWithSrc(src, expression, caseInsensitive, error);
}

void KQFilenameToTagWndCtl::refreshPreview(KQNameToTagItem &item, int row)
{
    NameToTag::RegexError error;
    item.preview = firstMatchStringWithSrc(mStrFileName, item.regularExpression, item.caseInsensitive, &error);
    if (row >= 0 && row < mShownPreviews.size() && row != mLiveRow)
        mShownPreviews[row] = item.preview;
    if (error.isSet()) {
        KQLog(QStringLiteral("regular expression error : %1").arg(error.logText(item.regularExpression)));
        QStringList parts;
        for (const QString &part : {error.description(), error.recoverySuggestion()})
            if (!part.isEmpty())
                parts << part;
        AlertRequest r;
        r.title = QStringLiteral("invalid pattern!");
        r.message = parts.join(QLatin1Char('\n'));
        r.buttons = {QStringLiteral("OK")};
        r.parent = mWindow;
        Alert::run(r);
    }
    if (mModel)
        mModel->rowChanged(row);
}

void KQFilenameToTagWndCtl::previewWhileEditing(int row, const QString &pattern)
{
    if (row < 0 || row >= mAryItems.size())
        return;
    mLiveRow = row;
    mLivePattern = pattern;
    if (row < mShownPreviews.size())
        mShownPreviews[row] = computePreview(row);
    mModel->rowChanged(row);
}

void KQFilenameToTagWndCtl::endEditingPreview(int row)
{
    if (mLiveRow != row)
        return;
    mLiveRow = -1;
    mLivePattern.clear();
    if (row >= 0 && row < mAryItems.size() && row < mShownPreviews.size()) {
        mShownPreviews[row] = computePreview(row);
        mModel->rowChanged(row);
    }
}

void KQFilenameToTagWndCtl::refreshDelBtn()
{
    window();
    const bool any = !mAryItems.isEmpty();
    mSegDelete->setEnabled(any);
    mBtnApplyAll->setEnabled(any);
}

int KQFilenameToTagWndCtl::selectedRow() const
{
    if (!mTableView || !mTableView->selectionModel())
        return -1;
    const QModelIndexList rows = mTableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void KQFilenameToTagWndCtl::selectRow(int row)
{
    if (row < 0 || row >= mModel->rowCount())
        return;
    mTableView->selectRow(row);
    mTableView->setCurrentIndex(mModel->index(row, KQNameToTagTableModel::ColExpression));
}

// --- commands ------------------------------------------------------------------

void KQFilenameToTagWndCtl::segmentDown(int segment)
{
    if (segment == 0)
        addExpressionDown();
    else
        deleteDown();
}

void KQFilenameToTagWndCtl::addExpressionDown()
{
    window();
    if (mRunning)
        return;
    KQNameToTagItem item;
    item.toTagType = NameToTag::TagTitle;
    item.regularExpression = NameToTag::kDefaultExpression;
    item.caseInsensitive = false;
    mAryItems.append(item);
    reloadData();
    const int row = int(mAryItems.size()) - 1;
    selectRow(row);
    mTableView->edit(mModel->index(row, KQNameToTagTableModel::ColExpression));
    refreshDelBtn();
}

void KQFilenameToTagWndCtl::deleteDown()
{
    window();
    if (mRunning)
        return;
    const int row = selectedRow();
    if (row < 0 || row >= mAryItems.size())
        return;
    mAryItems.removeAt(row);
    reloadData();
    if (!mAryItems.isEmpty())
        selectRow(std::min(row, int(mAryItems.size()) - 1));
    refreshDelBtn();
}

void KQFilenameToTagWndCtl::commitOpenEditor()
{
    if (!mTableView)
        return;
    for (int row = 0; row < mModel->rowCount(); ++row) {
        if (auto *edit = qobject_cast<QLineEdit *>(
                mTableView->indexWidget(mModel->index(row, KQNameToTagTableModel::ColExpression)))) {
            QAbstractItemDelegate *delegate = mTableView->itemDelegate();
            emit delegate->commitData(edit);
            emit delegate->closeEditor(edit, QAbstractItemDelegate::NoHint);
            return;
        }
    }
}

void KQFilenameToTagWndCtl::cancelDown()
{
    if (mRunning)
        return;
    // A pattern still being typed is kept, as leaving its cell would.
    commitOpenEditor();
    if (mPopover)
        mPopover->hide();
    if (mWindow)
        mWindow->hide();
    storeRules();
}

void KQFilenameToTagWndCtl::helpDown()
{
    window();
    mLblLightTip->setText(L10n::text(kHelpKey));
    const QPoint corner = mBtnHelp->mapToGlobal(QPoint(0, mBtnHelp->height())) + QPoint(10, 0);
    mPopover->showRelativeToRect(QRect(corner, QSize(1, 1)), Qt::BottomEdge);
}

void KQFilenameToTagWndCtl::learnMoreDown() { Desktop::openUrl(QUrl(learnMoreAddress())); }

// --- apply to all --------------------------------------------------------------

void KQFilenameToTagWndCtl::applyToAllDown()
{
    window();
    if (mRunning)
        return;
    commitOpenEditor();  // the run uses what is typed
    if (mAryItems.isEmpty())
        return;
    KQMainWndHub *hub = mMainCtl;
    KQLibraryViewController *lib = hub ? hub->libViewCtl() : nullptr;
    // Edits in the panels reach their file first: the tag editor is shown
    // again from the file afterwards.
    if (hub)
        hub->serializeEditPanelToItem();

    auto run = std::make_shared<Run>();
    run->owner = this;
    if (lib && lib->filteredItems())
        run->files = *lib->filteredItems();
    KQEditorViewController *editor = hub ? hub->editViewCtl() : nullptr;
    run->editorFile = editor ? editor->audioFile() : nullptr;
    run->blockCount = int((run->files.size() + kBlockFiles - 1) / kBlockFiles);
    run->progressClock.start();

    mRun = run;
    mRunning = true;
    run->progress = hub ? hub->loadWndCtl() : nullptr;
    if (run->progress) {
        run->progress->startLoading(L10n::text("fnt_progress_tip"), mWindow);
        run->progress->updateProgress(0, L10n::text("fnt_progress_text").arg(0).arg(run->files.size()));
    }
    run->cancelConnection =
        connect(KQNotificationCenter::defaultCenter(), &KQNotificationCenter::KQLoadingPrgWndCanceledNotification, this,
                [run] { run->stop(); });

    // The patterns are compiled here, once; each worker matches with its own
    // matchers over them.
    const NameToTag::RuleSet rules(mAryItems);
    const int workers = std::clamp(std::min(QThread::idealThreadCount() - 1, run->blockCount), 1, kMaxWorkers);
    run->maxAhead = workers * kBlocksAheadPerWorker;
    run->liveWorkers.store(workers);
    for (int w = 0; w < workers; ++w)
        run->workers.emplace_back([run, rules]() mutable { runBody(run, std::move(rules)); });
}

void KQFilenameToTagWndCtl::runBody(const std::shared_ptr<Run> &run, NameToTag::RuleSet rules)
{
    auto hand = [&run](Batch &&batch) {
        MainThread::post([run, batch = std::move(batch)]() mutable {
            if (KQFilenameToTagWndCtl *self = run->owner)
                self->applyBatch(run, std::move(batch));
        });
    };
    const int n = int(run->files.size());
    for (;;) {
        int block;
        {
            std::unique_lock lock(run->mutex);
            run->cv.wait(lock, [&run] {
                return run->cancel.load() || run->nextBlock >= run->blockCount
                       || run->nextBlock - run->writtenBlocks < run->maxAhead;
            });
            if (run->cancel.load() || run->nextBlock >= run->blockCount)
                break;
            block = run->nextBlock++;
        }
        Batch batch;
        batch.block = block;
        const int end = std::min(n, (block + 1) * kBlockFiles);
        for (int i = block * kBlockFiles; i < end && !run->cancel.load(); ++i) {
            // Only the path is read here, of a file the main thread does not
            // write until this block's turn.
            const QString path = run->files.at(i)->filePath();
            NameToTag::FileTags tags = rules.match(NameToTag::ruleNameOfPath(path));
            if (tags.matched)
                batch.results.emplace_back(i, std::move(tags));
        }
        hand(std::move(batch));
    }
    // The last one out says so, after every block it handed over.
    if (run->liveWorkers.fetch_sub(1) == 1)
        hand(Batch{kWorkersEnded, {}});
}

void KQFilenameToTagWndCtl::applyBatch(const std::shared_ptr<Run> &run, Batch &&batch)
{
    if (run != mRun)
        return;
    if (batch.block == kWorkersEnded)
        run->workersEnded = true;
    else if (batch.block >= 0)
        run->arrived.emplace(batch.block, std::move(batch));
    if (!run->writeQueued) {
        run->writeQueued = true;
        QTimer::singleShot(0, this, [this, run] {
            run->writeQueued = false;
            writeArrived(run);
        });
    }
}

void KQFilenameToTagWndCtl::writeArrived(const std::shared_ptr<Run> &run)
{
    if (run != mRun)
        return;
    // Blocks are written in list order, for a few milliseconds per turn of
    // the event loop so that input and painting come in between. After a
    // stop nothing more is written: files not reached stay as they were.
    QElapsedTimer turn;
    turn.start();
    int written = run->writtenBlocks;
    auto it = run->arrived.begin();
    for (; it != run->arrived.end() && it->first == written && !run->cancel.load() && turn.elapsed() < kWriteTurnMs;
         it = run->arrived.erase(it)) {
        for (const auto &[at, tags] : it->second.results) {
            const OrvaAudioFilePtr &file = run->files.at(at);
            if (NameToTag::applyToFile(*file, tags)) {
                ++run->changed;
                if (file == run->editorFile)
                    run->editorFileChanged = true;
            }
        }
        ++written;
    }
    if (written != run->writtenBlocks) {
        {
            std::lock_guard lock(run->mutex);
            run->writtenBlocks = written;
        }
        run->cv.notify_all();
    }

    const bool moreReady = !run->cancel.load() && it != run->arrived.end() && it->first == written;
    const bool done = run->workersEnded && (run->cancel.load() || written == run->blockCount);
    if (run->progress && (done || run->progressClock.elapsed() >= kProgressEveryMs)) {
        const double fraction = run->files.isEmpty() ? 1.0 : double(run->scanned()) / double(run->files.size());
        run->progress->updateProgress(fraction,
                                      L10n::text("fnt_progress_text").arg(run->scanned()).arg(run->files.size()));
        run->progressClock.restart();
    }
    if (done)
        finishRun(run);
    else if (moreReady)
        applyBatch(run, Batch{});  // another turn for what is waiting
}

void KQFilenameToTagWndCtl::joinWorkers(Run &run)
{
    for (std::thread &t : run.workers) {
        if (t.joinable())
            t.join();
    }
    run.workers.clear();
}

void KQFilenameToTagWndCtl::finishRun(const std::shared_ptr<Run> &run)
{
    disconnect(run->cancelConnection);
    joinWorkers(*run);  // they have all handed over their last block
    mRun.reset();
    mRunning = false;
    if (run->progress)
        run->progress->endLoading();

    KQMainWndHub *hub = mMainCtl;
    if (run->editorFileChanged && hub && hub->editViewCtl() && hub->editViewCtl()->audioFile() == run->editorFile)
        hub->editViewCtl()->flushWithAudioItem(run->editorFile);

    const bool stopped = run->cancel.load();
    KQLog(QStringLiteral("filename to tag %1: %2 of %3 files looked at, %4 changed")
              .arg(stopped ? QStringLiteral("stopped") : QStringLiteral("done"))
              .arg(run->scanned())
              .arg(run->files.size())
              .arg(run->changed));
    if (stopped) {
        emit applyToAllFinished(false);
        return;
    }
    cancelDown();
    if (!run->files.isEmpty() && hub && hub->confirmWndCtl())
        hub->confirmWndCtl()->startWithItems(run->files, true);
    emit applyToAllFinished(true);
}

void KQFilenameToTagWndCtl::stopRun()
{
    if (!mRun)
        return;
    const std::shared_ptr<Run> run = mRun;
    run->owner.clear();  // blocks still on their way are dropped
    run->stop();
    joinWorkers(*run);  // no worker waits for the main thread, so this ends
    disconnect(run->cancelConnection);
    mRun.reset();
    mRunning = false;
}
