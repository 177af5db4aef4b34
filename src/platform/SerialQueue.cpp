#include "platform/SerialQueue.h"

#include <QCoreApplication>

#include <pthread.h>

#include "platform/MainThread.h"

SerialQueue::SerialQueue(const QString &name) : mName(name) { }

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
        mTasks.clear();
    }
    mWake.notify_all();
    if (!mThread.joinable())
        return;
    if (MainThread::isMainThread()) {
        // The running task may be waiting for the main thread.
        for (;;) {
            {
                std::lock_guard lock(mMutex);
                if (!mBusy)
                    break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    mThread.join();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(mMutex);
        if (mStopping)
            return;
        mTasks.push_back(std::move(task));
        if (!mThread.joinable())
            mThread = std::thread([this] { loop(); });
    }
    mWake.notify_one();
}

bool SerialQueue::isIdle() const
{
    std::lock_guard lock(mMutex);
    return !mBusy && mTasks.empty();
}

bool SerialQueue::isCurrent() const { return mThread.joinable() && std::this_thread::get_id() == mThread.get_id(); }

void SerialQueue::loop()
{
    // Linux keeps thread names to 15 bytes.
    ::pthread_setname_np(::pthread_self(), mName.left(15).toUtf8().constData());
    std::unique_lock lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mStopping || !mTasks.empty(); });
        if (mTasks.empty())
            return;  // stopping
        std::function<void()> task = std::move(mTasks.front());
        mTasks.pop_front();
        mBusy = true;
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
        mBusy = false;
    }
}
