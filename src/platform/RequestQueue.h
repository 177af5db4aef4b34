#pragma once
// Asynchronous HTTP GETs for the main thread (catalogue search, remote
// configuration, product list, images), with a disk cache.
//
//   auto id = RequestQueue::shared().get(url, this, [this](const HttpResult &r) {
//       if (r.ok()) show(r.body); else status(r.errorText);
//   });
//   RequestQueue::shared().cancelAll(this);   // e.g. before a new search, on close
//
// - Call it from the main thread; the callback runs there too, always later
//   (never from inside get()), once per request, unless the request was
//   cancelled. A refused address (not http/https) fails the same way.
// - owner: the object whose requests these are (the "delegate"). cancelAll(owner)
//   drops every pending request of it without a callback, and an owner that is
//   destroyed has its requests cancelled at once, so no callback reaches a dead
//   object. A null owner is allowed (nothing to cancel by). An owner that is
//   not a QObject keeps a QObject member as its token.
// - Limits (timeouts, size, redirects, headers, User-Agent) are those of
//   HttpOptions, as for HttpClient.
// - Cache: with useCache (the default) a copy kept in the disk cache is used
//   when there is one, whatever its age, and a new 200 reply is stored for next
//   time (unless the server forbids it with "Cache-Control: no-store"); without
//   it the network is always asked and nothing is stored. The cache lives in
//   ~/.cache/Velmora/http (XDG_CACHE_HOME respected; VELMORA_CACHE_DIR, or
//   setCacheDirectory, overrides it) and holds at most 100 MB.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

#include "platform/HttpClient.h"

class QNetworkAccessManager;
class QNetworkDiskCache;
class HttpTransfer;

struct RequestOptions : HttpOptions {
    bool useCache = true;
};

class RequestQueue : public QObject {
    Q_OBJECT
public:
    using RequestId = quint64;  // never 0
    using Callback = std::function<void(const HttpResult &)>;

    // The process-wide queue, made on first use, which must be on the main
    // thread. Tests and benchmarks may also make queues of their own.
    static RequestQueue &shared();

    RequestId get(const QUrl &url, QObject *owner, Callback done, const RequestOptions &options = {});
    void cancel(RequestId id);
    void cancelAll(const QObject *owner);
    // Pending requests of owner (all when owner is null).
    int pendingCount(const QObject *owner = nullptr) const;

    // The body stored for url in the disk cache, if any (no network).
    std::optional<QByteArray> cachedBody(const QUrl &url) const;
    QString cacheDirectory() const;
    // Tests point the cache at a folder of their own (empty: the default).
    void setCacheDirectory(const QString &folder);
    void clearCache();

    explicit RequestQueue(QObject *parent = nullptr);
    ~RequestQueue() override;

private:
    struct Pending {
        HttpTransfer *transfer = nullptr;
        QPointer<QObject> owner;
        bool hasOwner = false;
        Callback done;
        QMetaObject::Connection ownerWatch;
    };
    void finish(RequestId id, const HttpResult &result);
    void drop(RequestId id);

    QNetworkAccessManager *mManager = nullptr;
    QNetworkDiskCache *mCache = nullptr;
    QHash<RequestId, Pending> mPending;
    RequestId mNextId = 1;
};
