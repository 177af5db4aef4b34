#include "library/KQMainWndHub.h"

#include <atomic>

namespace {
std::atomic<KQMainWndHub *> gHub{nullptr};
}

KQMainWndHub *sharedMainWndController() { return gHub.load(); }

void registerSharedMainWndController(KQMainWndHub *hub) { gHub.store(hub); }
