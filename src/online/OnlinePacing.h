#pragma once
// Keeping to what the open services ask of their clients: MusicBrainz takes
// at most one request a second from a client (across a whole batch, and
// across batches: the limiter is process-wide), and a 503 answer means "too
// fast": wait and try once more. Time comes from a clock tests replace, so
// the pacing is checked without sleeping.
#include <QMutex>

#include "platform/HttpClient.h"

class OnlineClock {
public:
    virtual ~OnlineClock() = default;
    virtual qint64 nowMs() = 0;  // monotonic
    virtual void sleepMs(qint64 ms) = 0;

    // The clock in force: the system's, unless a test installed its own.
    static OnlineClock &current();
    // Tests; nullptr restores the system's clock.
    static void setForTesting(OnlineClock *clock);
};

class OnlineRateLimiter {
public:
    explicit OnlineRateLimiter(qint64 intervalMs) : mIntervalMs(intervalMs) { }
    // Blocks until the next request may go, and takes that turn.
    void waitForTurn();
    // Forgets the last turn (tests, between cases).
    void reset();

    // One request a second to MusicBrainz, for the whole process.
    static OnlineRateLimiter &musicBrainz();

private:
    QMutex mMutex;
    qint64 mIntervalMs;
    bool mHasLast = false;
    qint64 mLastMs = 0;
};

namespace OnlinePacing {
// The longest wait a Retry-After may ask for before the one retry.
inline constexpr qint64 kMaxRetryWaitMs = 10'000;
// GET, taking a turn of `limiter` first when given; a 503 answer is waited
// out (its Retry-After, at least a second, at most kMaxRetryWaitMs) and the
// request sent once more. The second answer is the result, whatever it is.
HttpResult get(const QUrl &url, const HttpOptions &options, OnlineRateLimiter *limiter = nullptr);
}  // namespace OnlinePacing
