#include "prefs/KQTrustedPathViewCtl.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <algorithm>
#include <atomic>

#include "platform/Bookmarks.h"
#include "platform/L10n.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "prefs/PrefsKeys.h"
#include "support/GlobalFun.h"

namespace {
std::atomic<KQTrustedPathViewCtl *> gShared{nullptr};
}

KQTrustedPathViewCtl *KQTrustedPathViewCtl::sharedInstance()
{
    if (KQTrustedPathViewCtl *s = gShared.load())
        return s;
    if (!MainThread::isMainThread())
        return nullptr;
    return new KQTrustedPathViewCtl;  // registers itself; kept until the process ends
}

KQTrustedPathViewCtl::KQTrustedPathViewCtl(QWidget *parent) : QWidget(parent)
{
    setObjectName(identifier());
    gShared.store(this);
}

KQTrustedPathViewCtl::~KQTrustedPathViewCtl()
{
    KQTrustedPathViewCtl *self = this;
    gShared.compare_exchange_strong(self, nullptr);
}

QString KQTrustedPathViewCtl::toolbarLabel() { return L10n::text("Trusted Paths"); }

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
        QMutexLocker lock(&mMutex);
        // The stored folders first: a folder granted in an earlier run is
        // then known here and not stored again on every run that scans it.
        loadLocked();
        if (containsPath(path))
            return;
        _aryItems.append(QUrl::fromLocalFile(path));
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
    QMutexLocker lock(&mMutex);
    // Rewriting from a list that was never read would drop every stored grant.
    loadLocked();
    QList<QByteArray> records;
    for (const QUrl &u : std::as_const(_aryItems)) {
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
