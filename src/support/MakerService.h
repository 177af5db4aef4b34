#pragma once
// The maker's web service as Velmora talks to it: its base address (the
// setting Services/MakerHost; empty, the default, means there is none and
// nothing is sent), the addresses of its three requests, and the way they are
// sent (the request queue, never the cache, replies of at most 1 MB).
#include <QString>
#include <QUrl>

#include "platform/RequestQueue.h"

namespace MakerService {
QString base();
bool isConfigured();

// Each empty without a maker host.
QUrl configUrl();
QUrl reportUrl();
QUrl productsUrl();

RequestOptions requestOptions();
// Sends a GET of url for owner; 0 (and no callback) when url is empty.
RequestQueue::RequestId get(const QUrl &url, QObject *owner, RequestQueue::Callback done);
}  // namespace MakerService
