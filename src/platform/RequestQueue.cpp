#include "platform/RequestQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

#include "platform/HttpTransfer_p.h"
#include "platform/MainThread.h"

namespace {
constexpr qint64 kCacheBytes = 100 * 1024 * 1024;

QString defaultCacheDirectory()
{
    const QString env = qEnvironmentVariable("VELMORA_CACHE_DIR");
    if (!env.isEmpty())
        return env;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/Velmora/http");
}
}  // namespace

RequestQueue &RequestQueue::shared()
{
    // Deliberately never destroyed: replies may still be owned by it at exit.
    static RequestQueue *queue = new RequestQueue;
    return *queue;
}

RequestQueue::RequestQueue(QObject *parent) : QObject(parent)
{
    mManager = new QNetworkAccessManager(this);
    HttpInternal::configureManager(mManager);
    setCacheDirectory({});
}

RequestQueue::~RequestQueue()
{
    const QList<RequestId> ids = mPending.keys();
    for (RequestId id : ids)
        drop(id);
}

QString RequestQueue::cacheDirectory() const { return mCache ? mCache->cacheDirectory() : QString(); }

void RequestQueue::setCacheDirectory(const QString &folder)
{
    auto *cache = new QNetworkDiskCache(this);
    cache->setCacheDirectory(folder.isEmpty() ? defaultCacheDirectory() : folder);
    cache->setMaximumCacheSize(kCacheBytes);
    mManager->setCache(cache);  // takes it; the old one is deleted
    mCache = cache;
}

void RequestQueue::clearCache()
{
    if (mCache)
        mCache->clear();
}

std::optional<QByteArray> RequestQueue::cachedBody(const QUrl &url) const
{
    if (!mCache)
        return std::nullopt;
    std::unique_ptr<QIODevice> device(mCache->data(url));
    if (!device)
        return std::nullopt;
    const qint64 max = HttpClient::defaultLimits().maxBytes;
    if (device->size() > max)
        return std::nullopt;
    return device->readAll();
}

RequestQueue::RequestId RequestQueue::get(const QUrl &url, QObject *owner, Callback done, const RequestOptions &options)
{
    Q_ASSERT_X(MainThread::isMainThread() || !QCoreApplication::instance(), "RequestQueue::get",
               "call from the main thread");
    const RequestId id = mNextId++;
    Pending p;
    p.owner = owner;
    p.hasOwner = owner != nullptr;
    p.done = std::move(done);
    if (owner)
        p.ownerWatch = connect(owner, &QObject::destroyed, this, [this, id] { drop(id); });

    if (!HttpClient::isAllowedScheme(url)) {
        mPending.insert(id, std::move(p));
        const HttpResult refused = HttpInternal::refusedScheme(url);
        QTimer::singleShot(0, this, [this, id, refused] { finish(id, refused); });
        return id;
    }
    QNetworkRequest request = HttpInternal::buildRequest(url, options);
    if (options.useCache) {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    }
    p.transfer = new HttpTransfer(mManager->get(request), options, this);
    connect(p.transfer, &HttpTransfer::done, this, [this, id](const HttpResult &r) { finish(id, r); });
    mPending.insert(id, std::move(p));
    return id;
}

void RequestQueue::finish(RequestId id, const HttpResult &result)
{
    auto it = mPending.find(id);
    if (it == mPending.end())
        return;
    Pending p = std::move(*it);
    mPending.erase(it);
    disconnect(p.ownerWatch);
    if (p.transfer)
        p.transfer->deleteLater();
    if (p.hasOwner && !p.owner)
        return;
    if (p.done)
        p.done(result);
}

void RequestQueue::drop(RequestId id)
{
    auto it = mPending.find(id);
    if (it == mPending.end())
        return;
    Pending p = std::move(*it);
    mPending.erase(it);
    disconnect(p.ownerWatch);
    if (p.transfer) {
        p.transfer->cancelSilently();
        p.transfer->deleteLater();
    }
}

void RequestQueue::cancel(RequestId id) { drop(id); }

void RequestQueue::cancelAll(const QObject *owner)
{
    if (!owner)
        return;
    QList<RequestId> ids;
    for (auto it = mPending.cbegin(); it != mPending.cend(); ++it)
        if (it->hasOwner && it->owner == owner)
            ids.append(it.key());
    for (RequestId id : ids)
        drop(id);
}

int RequestQueue::pendingCount(const QObject *owner) const
{
    if (!owner)
        return int(mPending.size());
    int n = 0;
    for (const Pending &p : mPending)
        if (p.hasOwner && p.owner == owner)
            ++n;
    return n;
}
