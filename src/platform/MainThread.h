#pragma once
// The only way a worker thread reaches the main (GUI) thread.
// post: queued, returns at once; calls run in the order they were posted.
// postAndWait: runs fn on the main thread and blocks until it returned; called
// on the main thread it runs fn directly (no dead-lock).
#include <functional>

namespace MainThread {
void post(std::function<void()> fn);
void postAndWait(std::function<void()> fn);
bool isMainThread();
}  // namespace MainThread
