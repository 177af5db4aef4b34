#include "prefs/KQTrustedPathViewCtl.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>

#include "platform/Bookmarks.h"
#include "platform/FilePanel.h"
#include "platform/L10n.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "prefs/PrefsImages.h"
#include "prefs/PrefsKeys.h"
#include "support/GlobalFun.h"

namespace {
std::atomic<KQTrustedPathViewCtl *> gShared{nullptr};
}

// The table's rows: a copy of the list taken on the main thread, so the view
// never sees rows that a loading thread appended before the reset reached it.
class TrustedPathsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setPaths(const QStringList &paths)
    {
        beginResetModel();
        mPaths = paths;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(mPaths.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: return mPaths.at(index.row());
        case Qt::DecorationRole: return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
            return L10n::text("prefs_trusted_column");
        return {};
    }

private:
    QStringList mPaths;
};

KQTrustedPathViewCtl *KQTrustedPathViewCtl::sharedInstance()
{
    if (KQTrustedPathViewCtl *s = gShared.load())
        return s;
    if (!MainThread::isMainThread())
        return nullptr;
    return new KQTrustedPathViewCtl;  // registers itself; kept until the process ends
}

KQTrustedPathViewCtl::KQTrustedPathViewCtl(QWidget *parent) : PreferencesPane(parent)
{
    setObjectName(identifier());
    // The store serves the library and renaming as long as the process runs
    // (a loading thread may still be adding to it while windows close).
    setOutlivesWindow(true);
    buildLayout();
    gShared.store(this);
}

KQTrustedPathViewCtl::~KQTrustedPathViewCtl()
{
    KQTrustedPathViewCtl *self = this;
    gShared.compare_exchange_strong(self, nullptr);
}

QString KQTrustedPathViewCtl::toolbarLabel() const { return L10n::text("Trusted Paths"); }

QIcon KQTrustedPathViewCtl::toolbarImage() const { return PrefsImages::image(toolbarImageName()); }

void KQTrustedPathViewCtl::buildLayout()
{
    auto *info = new QLabel(L10n::text("prefs_trusted_info"));
    info->setObjectName(QStringLiteral("lblTrustedInfo"));
    info->setWordWrap(true);

    mModel = new TrustedPathsModel(this);
    _tableView = new QTableView;
    _tableView->setObjectName(QStringLiteral("_tableView"));
    _tableView->setModel(mModel);
    _tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    _tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _tableView->setAlternatingRowColors(true);
    _tableView->setShowGrid(false);
    _tableView->setTextElideMode(Qt::ElideMiddle);
    _tableView->setWordWrap(false);
    _tableView->verticalHeader()->hide();
    _tableView->horizontalHeader()->setStretchLastSection(true);
    _tableView->horizontalHeader()->setHighlightSections(false);

    btnAdd = new QPushButton(L10n::text("prefs_trusted_add"));
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setToolTip(L10n::text("prefs_trusted_add_tip"));
    btnRemove = new QPushButton(L10n::text("prefs_trusted_remove"));
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    btnRemove->setToolTip(L10n::text("prefs_trusted_remove_tip"));
    connect(btnAdd, &QPushButton::clicked, this, &KQTrustedPathViewCtl::addFolderDown);
    connect(btnRemove, &QPushButton::clicked, this, &KQTrustedPathViewCtl::removeFolderDown);
    auto *remove = new QShortcut(QKeySequence::Delete, _tableView, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &KQTrustedPathViewCtl::removeFolderDown);
    connect(_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KQTrustedPathViewCtl::updateButtons);
    connect(mModel, &QAbstractItemModel::modelReset, this, &KQTrustedPathViewCtl::updateButtons);

    // Additions from the loading thread arrive queued, on the main thread, one
    // per scanned folder: the table is rebuilt once for a burst of them, and
    // not at all while the pane is hidden.
    connect(this, &KQTrustedPathViewCtl::itemsChanged, this, [this] {
        if (mRefreshPending)
            return;
        mRefreshPending = true;
        QTimer::singleShot(0, this, [this] {
            mRefreshPending = false;
            if (isVisible())
                refreshTable();
            else
                mTableStale = true;
        });
    });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnRemove);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(info);
    layout->addWidget(_tableView, 1);
    layout->addLayout(buttons);
    updateButtons();
}

void KQTrustedPathViewCtl::updateButtons() { btnRemove->setEnabled(_tableView->selectionModel()->hasSelection()); }

void KQTrustedPathViewCtl::refreshTable()
{
    mTableStale = false;
    QStringList paths;
    for (const QUrl &u : aryItems())
        paths << u.toLocalFile();
    mModel->setPaths(paths);
}

void KQTrustedPathViewCtl::showEvent(QShowEvent *event)
{
    if (mTableStale)
        refreshTable();
    PreferencesPane::showEvent(event);
}

void KQTrustedPathViewCtl::viewDidLoad()
{
    loadBookmarks();
    refreshTable();  // also what additions put there before
}

void KQTrustedPathViewCtl::addFolderDown()
{
    FilePanelRequest request;
    request.chooseFiles = false;
    request.chooseFolders = true;
    request.multiple = true;
    request.title = L10n::text("prefs_trusted_add_title");
    request.prompt = L10n::text("prefs_trusted_add_prompt");
    request.parent = window();
    const QStringList chosen = FilePanel::run(request);
    for (const QString &path : chosen)
        addToBookmarkWithURL(QUrl::fromLocalFile(path));
    refreshTable();
}

void KQTrustedPathViewCtl::removeFolderDown()
{
    QList<int> rows;
    for (const QModelIndex &index : _tableView->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty())
        return;
    removeRows(rows);
    refreshTable();
}

bool KQTrustedPathViewCtl::containsPath(const QString &path) const
{
    return std::any_of(_aryItems.begin(), _aryItems.end(), [&](const QUrl &u) { return u.toLocalFile() == path; });
}

void KQTrustedPathViewCtl::addToBookmarkWithURL(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    {
        // Writers of the store take turns; the list itself is locked only
        // briefly, so the table never waits for a write to reach the disk.
        QMutexLocker storeLock(&mStoreMutex);
        {
            QMutexLocker lock(&mMutex);
            // The stored folders first: a folder granted in an earlier run is
            // then known here and not stored again on every run that scans it.
            loadLocked();
            if (containsPath(path))
                return;
            _aryItems.append(QUrl::fromLocalFile(path));
        }
        // The stored array is extended as it is, not rebuilt from the list:
        // reading and committing weed out whatever doubles this leaves.
        Preferences &prefs = Preferences::shared();
        QList<QByteArray> records = prefs.bytesListValue(PrefsKeys::kBookmarksKey);
        const QByteArray record = GlobalFun::BookmarkDataForURL(path);
        if (!record.isEmpty())
            records.append(record);
        prefs.setBytesList(PrefsKeys::kBookmarksKey, records);
        prefs.flush();
    }
    emit itemsChanged();
}

void KQTrustedPathViewCtl::loadLocked()
{
    if (mLoaded)
        return;
    mLoaded = true;
    // Anything that is not one of our records fails to resolve and is skipped.
    for (const QByteArray &record : Preferences::shared().bytesListValue(PrefsKeys::kBookmarksKey)) {
        const auto resolved = Bookmarks::resolve(record);
        if (!resolved || resolved->stale || containsPath(resolved->path))
            continue;
        _aryItems.append(QUrl::fromLocalFile(resolved->path));
        Bookmarks::startAccessing(resolved->path);  // stays open until the process ends
    }
}

void KQTrustedPathViewCtl::loadBookmarks()
{
    {
        QMutexLocker lock(&mMutex);
        if (mLoaded)
            return;
        loadLocked();
    }
    emit itemsChanged();
}

bool KQTrustedPathViewCtl::isLoaded() const
{
    QMutexLocker lock(&mMutex);
    return mLoaded;
}

bool KQTrustedPathViewCtl::commitEditing()
{
    QMutexLocker storeLock(&mStoreMutex);
    QList<QUrl> items;
    {
        QMutexLocker lock(&mMutex);
        // Rewriting from a list that was never read would drop every stored grant.
        loadLocked();
        items = _aryItems;
    }
    QList<QByteArray> records;
    for (const QUrl &u : std::as_const(items)) {
        const QString path = u.toLocalFile();
        if (!QFileInfo::exists(path))
            continue;
        const QByteArray record = GlobalFun::BookmarkDataForURL(path);
        if (!record.isEmpty())
            records.append(record);
    }
    Preferences &prefs = Preferences::shared();
    prefs.setBytesList(PrefsKeys::kBookmarksKey, records);
    prefs.flush();
    return true;
}

void KQTrustedPathViewCtl::removeRows(const QList<int> &rows)
{
    {
        QMutexLocker lock(&mMutex);
        QList<int> sorted = rows;
        std::sort(sorted.begin(), sorted.end(), std::greater<int>());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        for (int r : sorted)
            if (r >= 0 && r < _aryItems.size())
                _aryItems.removeAt(r);
    }
    emit itemsChanged();
}

QList<QUrl> KQTrustedPathViewCtl::aryItems() const
{
    QMutexLocker lock(&mMutex);
    return _aryItems;
}

int KQTrustedPathViewCtl::numberOfRowsInTableView() const
{
    QMutexLocker lock(&mMutex);
    return int(_aryItems.size());
}

QString KQTrustedPathViewCtl::objectValueForRow(int row) const
{
    QMutexLocker lock(&mMutex);
    return row >= 0 && row < _aryItems.size() ? _aryItems.at(row).toLocalFile() : QString();
}
