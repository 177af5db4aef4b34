#pragma once
// Internal to the platform layer: what HttpClient and RequestQueue share.
// HttpTransfer watches one QNetworkReply and enforces the limits of its
// HttpOptions (timeouts, size, redirect schemes), then reports one HttpResult.
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "platform/HttpClient.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace HttpInternal {
struct EffectiveLimits {
    int inactivityTimeoutMs;
    int deadlineMs;
    qint64 maxBytes;
};
EffectiveLimits limitsFor(const HttpOptions &options);

// A GET request with our headers, redirect policy and no HTTP cache use.
QNetworkRequest buildRequest(const QUrl &url, const HttpOptions &options);

// Proxy factory (loopback direct), no transfer timeout of Qt's own, replies kept.
void configureManager(QNetworkAccessManager *manager);

HttpResult refusedScheme(const QUrl &url);
// Ended by the caller's cancel flag.
HttpResult canceled(const QUrl &url);
// The localised text of key; the English one when no table is loaded (tools,
// tests), so error texts never come out as bare keys.
QString text(const char *key, const char *english);
QString tooLargeText(qint64 maxBytes);
}  // namespace HttpInternal

class HttpTransfer : public QObject {
    Q_OBJECT
public:
    // Takes ownership of reply (deleted later, when the transfer ends).
    HttpTransfer(QNetworkReply *reply, const HttpOptions &options, QObject *parent = nullptr);
    ~HttpTransfer() override;

    bool isDone() const { return mDone; }
    const HttpResult &result() const { return mResult; }
    // Ends the transfer without reporting (the caller lost interest).
    void cancelSilently();

signals:
    // Emitted once.
    void done(const HttpResult &result);

private:
    void restartIdleTimer();
    void checkCancel();
    void onMetaData();
    void onReadyRead();
    void onRedirected(const QUrl &url);
    void onFinished();
    void abortWith(HttpResult::Error error, const QString &text);
    QUrl redirectTarget() const;

    QPointer<QNetworkReply> mReply;
    HttpInternal::EffectiveLimits mLimits;
    int mMaxRedirects;
    int mRedirects = 0;
    QTimer mIdle;
    QTimer mDeadline;
    // The caller's cancel flag, looked at a few times a second.
    const std::atomic<bool> *mCancel = nullptr;
    int mCancelGraceMs = 0;
    bool mCancelSeen = false;
    QTimer mCancelPoll;
    HttpResult mResult;
    HttpResult::Error mAbortError = HttpResult::Error::None;
    QString mAbortText;
    bool mDone = false;
    bool mSilent = false;
};
