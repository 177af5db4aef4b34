#include "online/OnlinePacing.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>

#include "platform/KQLog.h"

namespace {
class SystemClock : public OnlineClock {
public:
    SystemClock() { mTimer.start(); }
    qint64 nowMs() override { return mTimer.elapsed(); }
    void sleepMs(qint64 ms) override
    {
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    }

private:
    QElapsedTimer mTimer;
};

std::atomic<OnlineClock *> gTestClock{nullptr};
}  // namespace

OnlineClock &OnlineClock::current()
{
    static SystemClock system;
    OnlineClock *test = gTestClock.load();
    return test ? *test : system;
}

void OnlineClock::setForTesting(OnlineClock *clock) { gTestClock.store(clock); }

void OnlineRateLimiter::waitForTurn()
{
    OnlineClock &clock = OnlineClock::current();
    qint64 wait = 0;
    {
        QMutexLocker lock(&mMutex);
        const qint64 now = clock.nowMs();
        qint64 turn = now;
        if (mHasLast && mLastMs + mIntervalMs > now)
            turn = mLastMs + mIntervalMs;
        wait = turn - now;
        mLastMs = turn;
        mHasLast = true;
    }
    clock.sleepMs(wait);
}

void OnlineRateLimiter::reset()
{
    QMutexLocker lock(&mMutex);
    mHasLast = false;
}

OnlineRateLimiter &OnlineRateLimiter::musicBrainz()
{
    static OnlineRateLimiter limiter(1000);
    return limiter;
}

HttpResult OnlinePacing::get(const QUrl &url, const HttpOptions &options, OnlineRateLimiter *limiter)
{
    for (int attempt = 0;; ++attempt) {
        if (limiter)
            limiter->waitForTurn();
        HttpResult reply = HttpClient::get(url, options);
        if (reply.status != 503 || attempt > 0)
            return reply;
        bool ok = false;
        const qint64 seconds = reply.header("Retry-After").trimmed().toLongLong(&ok);
        const qint64 waitMs = std::clamp<qint64>(ok ? seconds * 1000 : 1000, 1000, kMaxRetryWaitMs);
        KQLog(QStringLiteral("busy (503), again in %1 ms:%2").arg(waitMs).arg(url.host()));
        OnlineClock::current().sleepMs(waitMs);
    }
}
