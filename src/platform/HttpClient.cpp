#include "platform/HttpClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QLocale>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <algorithm>
#include <memory>

#include "platform/HttpTransfer_p.h"
#include "platform/L10n.h"

namespace {
QMutex gDefaultsMutex;
HttpClient::Limits gLimits;
QByteArray gUserAgent;

QByteArray builtInUserAgent() { return QByteArrayLiteral("Velmora/" VELMORA_VERSION); }

bool isLoopbackHost(const QString &host)
{
    const QString h = host.toLower();
    if (h == u"localhost" || h.endsWith(u".localhost"))
        return true;
    const QHostAddress address(h);
    return !address.isNull() && address.isLoopback();
}

// The session's proxy settings, but never for loopback: a proxy must not see
// (or swallow) traffic meant for a server on this machine.
class LoopbackDirectProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (isLoopbackHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return QNetworkProxyFactory::systemProxyForQuery(query);
    }
};

// One manager per thread, for the thread's life. At process exit (the main
// thread's copy, after the application object is gone) it is left to the OS:
// tearing down network objects without an application is not safe. It stays
// reachable from here, so that leak checkers see it is kept on purpose.
QNetworkAccessManager *volatile gLeftToTheOs = nullptr;  // volatile: the store must not be dropped

struct ThreadManager {
    std::unique_ptr<QNetworkAccessManager> manager;
    ~ThreadManager()
    {
        if (!QCoreApplication::instance())
            gLeftToTheOs = manager.release();
    }
};

QNetworkAccessManager &threadManager()
{
    thread_local ThreadManager holder;
    if (!holder.manager) {
        holder.manager = std::make_unique<QNetworkAccessManager>();
        HttpInternal::configureManager(holder.manager.get());
    }
    return *holder.manager;
}

// Qt's codes 2xx (content) and 4xx (server) stand for an HTTP error status;
// the others (connection, TLS, proxy, protocol) mean no usable answer came.
bool isServerAnswer(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return code == 0 || (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

bool sameHeaderName(const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
}  // namespace

QByteArray HttpResult::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (sameHeaderName(h.first, name))
            return h.second;
    return {};
}

bool HttpClient::isAllowedScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QByteArray HttpClient::defaultUserAgent()
{
    QMutexLocker lock(&gDefaultsMutex);
    return gUserAgent.isEmpty() ? builtInUserAgent() : gUserAgent;
}

void HttpClient::setDefaultUserAgent(const QByteArray &agent)
{
    QMutexLocker lock(&gDefaultsMutex);
    gUserAgent = agent;
}

HttpClient::Limits HttpClient::defaultLimits()
{
    QMutexLocker lock(&gDefaultsMutex);
    return gLimits;
}

void HttpClient::setDefaultLimitsForTesting(const Limits &limits)
{
    QMutexLocker lock(&gDefaultsMutex);
    gLimits = limits;
}

HttpResult HttpClient::get(const QUrl &url, const HttpOptions &options)
{
    if (!isAllowedScheme(url))
        return HttpInternal::refusedScheme(url);
    if (options.cancel && options.cancel->load() && options.cancelGraceMs <= 0)
        return HttpInternal::canceled(url);
    QNetworkAccessManager &manager = threadManager();
    HttpTransfer transfer(manager.get(HttpInternal::buildRequest(url, options)), options);
    if (!transfer.isDone()) {
        QEventLoop loop;
        QObject::connect(&transfer, &HttpTransfer::done, &loop, &QEventLoop::quit);
        if (!transfer.isDone())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return transfer.result();
}

// ---------------------------------------------------------------------------

HttpInternal::EffectiveLimits HttpInternal::limitsFor(const HttpOptions &options)
{
    const HttpClient::Limits d = HttpClient::defaultLimits();
    return {options.inactivityTimeoutMs > 0 ? options.inactivityTimeoutMs : d.inactivityTimeoutMs,
            options.deadlineMs > 0 ? options.deadlineMs : d.deadlineMs,
            options.maxBytes > 0 ? options.maxBytes : d.maxBytes};
}

QNetworkRequest HttpInternal::buildRequest(const QUrl &url, const HttpOptions &options)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // HttpTransfer counts the hops itself; Qt's own limit is only a backstop.
    request.setMaximumRedirectsAllowed(qMax(0, options.maxRedirects) + 1);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(0);  // HttpTransfer keeps the time
    bool hasAgent = false;
    for (const auto &h : options.headers) {
        request.setRawHeader(h.first, h.second);
        hasAgent = hasAgent || sameHeaderName(h.first, "User-Agent");
    }
    if (!hasAgent)
        request.setRawHeader("User-Agent", HttpClient::defaultUserAgent());
    return request;
}

void HttpInternal::configureManager(QNetworkAccessManager *manager)
{
    manager->setProxyFactory(new LoopbackDirectProxyFactory);
    manager->setAutoDeleteReplies(false);
    manager->setTransferTimeout(0);
}

HttpResult HttpInternal::refusedScheme(const QUrl &url)
{
    HttpResult r;
    r.error = HttpResult::Error::RefusedScheme;
    r.url = url;
    r.errorText = HttpInternal::text("net_error_refused_scheme", "Only http and https addresses are loaded (not %1).")
                      .arg(url.scheme().isEmpty() ? url.toString() : url.scheme());
    return r;
}

HttpResult HttpInternal::canceled(const QUrl &url)
{
    HttpResult r;
    r.error = HttpResult::Error::Canceled;
    r.url = url;
    r.errorText = HttpInternal::text("net_error_canceled", "The request was cancelled.");
    return r;
}

QString HttpInternal::text(const char *key, const char *english)
{
    const QString localised = L10n::text(key);
    return localised == QLatin1String(key) ? QString::fromUtf8(english) : localised;
}

QString HttpInternal::tooLargeText(qint64 maxBytes)
{
    return HttpInternal::text("net_error_too_large", "The reply is larger than %1 MB.")
        .arg(QLocale::c().toString(double(maxBytes) / (1024.0 * 1024.0), 'g', 3));
}

// ---------------------------------------------------------------------------

HttpTransfer::HttpTransfer(QNetworkReply *reply, const HttpOptions &options, QObject *parent)
    : QObject(parent), mReply(reply), mLimits(HttpInternal::limitsFor(options)),
      mMaxRedirects(qMax(0, options.maxRedirects))
{
    mResult.url = reply->url();
    // Bounded buffering: Qt's network thread then stops reading from the socket
    // until we took what it holds, so a refused reply is not pulled in behind our back.
    reply->setReadBufferSize(256 * 1024);
    mIdle.setSingleShot(true);
    mDeadline.setSingleShot(true);
    connect(&mIdle, &QTimer::timeout, this, [this] {
        if (mCancelSeen) {
            abortWith(HttpResult::Error::Canceled, HttpInternal::canceled(mResult.url).errorText);
            return;
        }
        abortWith(HttpResult::Error::Timeout,
                  HttpInternal::text("net_error_timeout", "No data came from the server for %1 s.")
                      .arg(QString::number(mLimits.inactivityTimeoutMs / 1000.0)));
    });
    connect(&mDeadline, &QTimer::timeout, this, [this] {
        abortWith(HttpResult::Error::Timeout,
                  HttpInternal::text("net_error_deadline", "The request took longer than %1 s.")
                      .arg(QString::number(mLimits.deadlineMs / 1000.0)));
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpTransfer::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &HttpTransfer::onReadyRead);
    connect(reply, &QNetworkReply::redirected, this, &HttpTransfer::onRedirected);
    connect(reply, &QNetworkReply::finished, this, &HttpTransfer::onFinished);
    connect(reply, &QNetworkReply::socketStartedConnecting, this, &HttpTransfer::restartIdleTimer);
    connect(reply, &QNetworkReply::requestSent, this, &HttpTransfer::restartIdleTimer);
    connect(reply, &QNetworkReply::encrypted, this, &HttpTransfer::restartIdleTimer);
    connect(reply, &QNetworkReply::downloadProgress, this, &HttpTransfer::restartIdleTimer);
    mIdle.start(mLimits.inactivityTimeoutMs);
    mDeadline.start(mLimits.deadlineMs);
    if (options.cancel) {
        mCancel = options.cancel;
        mCancelGraceMs = std::max(0, options.cancelGraceMs);
        connect(&mCancelPoll, &QTimer::timeout, this, &HttpTransfer::checkCancel);
        mCancelPoll.start(50);
        checkCancel();
    }
    if (reply->isFinished())
        QMetaObject::invokeMethod(this, &HttpTransfer::onFinished, Qt::QueuedConnection);
}

HttpTransfer::~HttpTransfer()
{
    if (mReply) {
        disconnect(mReply, nullptr, this, nullptr);
        if (!mReply->isFinished())
            mReply->abort();
        delete mReply;
    }
}

void HttpTransfer::cancelSilently()
{
    mSilent = true;
    if (!mDone)
        abortWith(HttpResult::Error::Network, QStringLiteral("cancelled"));
}

void HttpTransfer::checkCancel()
{
    if (mDone || mCancelSeen || !mCancel || !mCancel->load())
        return;
    mCancelSeen = true;
    mCancelPoll.stop();
    if (mCancelGraceMs <= 0) {
        abortWith(HttpResult::Error::Canceled, HttpInternal::canceled(mResult.url).errorText);
        return;
    }
    // From now on a pause in the data of more than the grace ends it.
    mLimits.inactivityTimeoutMs = std::min(mLimits.inactivityTimeoutMs, mCancelGraceMs);
    mIdle.start(mLimits.inactivityTimeoutMs);
}

void HttpTransfer::restartIdleTimer()
{
    if (!mDone)
        mIdle.start(mLimits.inactivityTimeoutMs);
}

void HttpTransfer::onMetaData()
{
    restartIdleTimer();
    if (!mReply || mDone)
        return;
    const QVariant length = mReply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > mLimits.maxBytes)
        abortWith(HttpResult::Error::TooLarge, HttpInternal::tooLargeText(mLimits.maxBytes));
}

void HttpTransfer::onReadyRead()
{
    restartIdleTimer();
    if (!mReply || mDone || mAbortError != HttpResult::Error::None)
        return;
    const QByteArray chunk = mReply->readAll();
    if (mResult.body.size() + chunk.size() > mLimits.maxBytes) {
        abortWith(HttpResult::Error::TooLarge, HttpInternal::tooLargeText(mLimits.maxBytes));
        return;
    }
    mResult.body.append(chunk);
}

void HttpTransfer::onRedirected(const QUrl &url)
{
    if (!mReply || mDone)
        return;
    mResult.url = url;
    if (++mRedirects > mMaxRedirects) {
        abortWith(HttpResult::Error::Network,
                  HttpInternal::text("net_error_redirects", "Too many redirects (more than %1).").arg(mMaxRedirects));
        return;
    }
    if (!HttpClient::isAllowedScheme(url)) {
        abortWith(HttpResult::Error::RefusedScheme, HttpInternal::refusedScheme(url).errorText);
        return;
    }
    mResult.body.clear();
    restartIdleTimer();
    emit mReply->redirectAllowed();
}

QUrl HttpTransfer::redirectTarget() const
{
    if (mResult.status < 300 || mResult.status >= 400)
        return {};
    QUrl location = mReply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (location.isEmpty())  // Qt leaves it unset for a scheme it cannot follow
        location = QUrl::fromEncoded(mReply->rawHeader("Location"));
    return location.isEmpty() ? QUrl() : mReply->url().resolved(location);
}

void HttpTransfer::abortWith(HttpResult::Error error, const QString &text)
{
    if (mDone || mAbortError != HttpResult::Error::None || !mReply)
        return;
    mAbortError = error;
    mAbortText = text;
    mReply->abort();  // emits finished at once
    if (!mDone)
        onFinished();
}

void HttpTransfer::onFinished()
{
    if (mDone || !mReply)
        return;
    if (mAbortError == HttpResult::Error::None)
        onReadyRead();  // whatever is left
    if (mDone)
        return;
    mDone = true;
    mIdle.stop();
    mDeadline.stop();
    mCancelPoll.stop();

    HttpResult &r = mResult;
    r.status = mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.headers = mReply->rawHeaderPairs();
    if (mAbortError == HttpResult::Error::None && mReply->url().isValid())
        r.url = mReply->url();
    if (mAbortError != HttpResult::Error::None) {
        r.error = mAbortError;
        r.errorText = mAbortText;
        r.body.clear();
    } else if (r.status >= 200 && r.status < 300 && mReply->error() == QNetworkReply::NoError) {
        r.error = HttpResult::Error::None;
        r.errorText.clear();
    } else if (const QUrl target = redirectTarget(); target.isValid()) {
        // A redirect that was not followed: Qt refuses other schemes itself,
        // and stops after too many hops.
        r.url = target;
        r.body.clear();
        if (!HttpClient::isAllowedScheme(target)) {
            r.error = HttpResult::Error::RefusedScheme;
            r.errorText = HttpInternal::refusedScheme(target).errorText;
        } else {
            r.error = HttpResult::Error::Network;
            r.errorText = mReply->errorString();
        }
    } else if (r.status >= 300 && isServerAnswer(mReply->error())) {
        r.error = HttpResult::Error::HttpStatus;
        const QString reason = mReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        r.errorText = HttpInternal::text("net_error_http_status", "The server answered %1 %2.")
                          .arg(QString::number(r.status), reason)
                          .trimmed();
    } else {
        r.error = HttpResult::Error::Network;
        r.errorText = mReply->errorString();
        r.body.clear();
    }
    if (!mSilent)
        emit done(r);
}
