#include "online/LrcSelWndCtl.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/L10n.h"

namespace {
const QString kTitleColumn = QStringLiteral("Title");
const QString kArtistColumn = QStringLiteral("Artist");

LrcSelWndCtl::ModalRunner &modalRunner()
{
    static LrcSelWndCtl::ModalRunner runner;
    return runner;
}

// Every way of closing the window (Escape, the title bar) ends the run
// without an answer of its own: exitStatus stays as the buttons left it.
class LyricSelectDialog : public QDialog {
public:
    LyricSelectDialog(LrcSelWndCtl *ctl) : mCtl(ctl) { }
    void reject() override
    {
        QDialog::reject();
        mCtl->windowWillClose();
    }

private:
    LrcSelWndCtl *mCtl;
};
}  // namespace

LrcSelTableModel::LrcSelTableModel(LrcSelWndCtl *ctl) : QAbstractTableModel(ctl), mCtl(ctl) { }

int LrcSelTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : mCtl->numberOfRowsInTableView();
}

int LrcSelTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 2; }

QVariant LrcSelTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return mCtl->tableViewObjectValue(index.column() == 0 ? kTitleColumn : kArtistColumn, index.row());
}

QVariant LrcSelTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return L10n::text(section == 0 ? "lrcsel_column_title" : "lrcsel_column_artist");
}

void LrcSelTableModel::reload()
{
    beginResetModel();
    endResetModel();
}

// ---------------------------------------------------------------------------

LrcSelWndCtl::LrcSelWndCtl(QObject *parent) : QObject(parent) { }

LrcSelWndCtl::~LrcSelWndCtl() { delete mWindow.data(); }

void LrcSelWndCtl::setModalRunnerForTesting(ModalRunner runner) { modalRunner() = std::move(runner); }

void LrcSelWndCtl::setAryItems(const QList<LRCSelectItem> &items)
{
    mAryItems = items;
    if (mModel)
        mModel->reload();
}

QDialog *LrcSelWndCtl::window()
{
    if (!mWindow)
        buildWindow();
    return mWindow;
}

void LrcSelWndCtl::buildWindow()
{
    auto *dlg = new LyricSelectDialog(this);
    dlg->setObjectName(QStringLiteral("LyricSelectWnd"));
    dlg->setWindowTitle(L10n::text("lrcsel_window_title"));
    dlg->setModal(true);
    dlg->resize(520, 360);

    mLblTip = new QLabel(dlg);
    mLblTip->setObjectName(QStringLiteral("lblTip"));
    mLblTip->setTextFormat(Qt::PlainText);
    mLblTip->setWordWrap(true);

    mModel = new LrcSelTableModel(this);
    mTbView = new QTableView(dlg);
    mTbView->setObjectName(QStringLiteral("tbView"));
    mTbView->setModel(mModel);
    mTbView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTbView->setSelectionMode(QAbstractItemView::SingleSelection);
    mTbView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTbView->setAlternatingRowColors(true);
    mTbView->verticalHeader()->hide();
    mTbView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(mTbView, &QTableView::doubleClicked, this, &LrcSelWndCtl::tbViewDoubleClicked);

    mBtnCancel = new QPushButton(L10n::text("lrcsel_cancel"), dlg);
    mBtnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(mBtnCancel, &QPushButton::clicked, this, &LrcSelWndCtl::cancelDown);
    mBtnDone = new QPushButton(L10n::text("lrcsel_done"), dlg);
    mBtnDone->setObjectName(QStringLiteral("btnDone"));
    mBtnDone->setDefault(true);
    connect(mBtnDone, &QPushButton::clicked, this, &LrcSelWndCtl::doneDown);

    auto *layout = new QVBoxLayout(dlg);
    layout->addWidget(mLblTip);
    layout->addWidget(mTbView, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(mBtnCancel);
    buttons->addWidget(mBtnDone);
    layout->addLayout(buttons);
    mWindow = dlg;

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = dlg->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dlg->move(frame.topLeft());
    }
}

void LrcSelWndCtl::flushWithArray(const QList<LRCSelectItem> &items, const QString &title, const QString &artist)
{
    window();
    // The same window answers every later question of its fetcher: an answer
    // given to an earlier one must not count for this one when the window is
    // merely closed.
    mExitStatus = 0;
    setAryItems(items);
    mLblTip->setText(L10n::text("LyricSelTip").arg(title, artist));
    if (!mAryItems.isEmpty())
        mTbView->selectRow(0);
}

void LrcSelWndCtl::runModal()
{
    if (modalRunner()) {
        modalRunner()(this);
        return;
    }
    window()->exec();
}

int LrcSelWndCtl::selectedRow() const
{
    if (!mTbView || !mTbView->selectionModel())
        return -1;
    const QModelIndexList rows = mTbView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString LrcSelWndCtl::tableViewObjectValue(const QString &columnIdentifier, int row) const
{
    if (row < 0 || row >= mAryItems.size())
        return {};
    if (columnIdentifier == kTitleColumn)
        return mAryItems.at(row).title;
    if (columnIdentifier == kArtistColumn)
        return mAryItems.at(row).artist;
    return {};
}

void LrcSelWndCtl::doneDown()
{
    mExitStatus = 1;
    if (mWindow)
        mWindow->done(QDialog::Accepted);
    windowWillClose();
}

void LrcSelWndCtl::cancelDown()
{
    mExitStatus = 0;
    if (mWindow)
        mWindow->done(QDialog::Rejected);
    windowWillClose();
}

void LrcSelWndCtl::tbViewDoubleClicked() { doneDown(); }

// The dialog's own end (done/reject) already ended the modal run; nothing of
// the answer changes here.
void LrcSelWndCtl::windowWillClose() { }
