#pragma once
// A named serial worker: tasks given to async() run one after another, in the
// order given, on one thread of its own (named after the queue, as the
// process's thread list shows it). A task reaches the main thread only
// through MainThread.
//
// Destroying the queue drops the tasks that have not started and waits for
// the running one; on the main thread it keeps serving posted calls while it
// waits, so a task blocked in MainThread::postAndWait can finish.
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class SerialQueue {
public:
    explicit SerialQueue(const QString &name);
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    QString name() const { return mName; }
    void async(std::function<void()> task);
    // No task is running or waiting.
    bool isIdle() const;
    // Called from a task of this queue.
    bool isCurrent() const;

private:
    void loop();
    const QString mName;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mTasks;
    bool mBusy = false;
    bool mStopping = false;
    std::thread mThread;  // started on the first task
};
