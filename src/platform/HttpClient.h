#pragma once
// Blocking HTTP GET on the caller's thread, for worker threads (the fetcher,
// the batch download) and for the main thread in tests.
//
//   HttpResult r = HttpClient::get(url);                       // default limits
//   HttpOptions o; o.headers.append({"Accept", "text/xml"});
//   HttpResult r = HttpClient::get(url, o);
//   if (r.ok()) parse(r.body); else KQLog(r.errorText);
//
// Every thread gets its own QNetworkAccessManager (kept for the thread's life,
// so connections are reused) and waits in a local event loop; user input is
// not processed meanwhile. A request ends, whatever the server does, at the
// first of: the reply is complete; no byte moved for the inactivity timeout
// (60 s); the total deadline (180 s); the body passes the size limit (8 MB,
// by Content-Length as soon as the headers arrive or by the bytes received;
// the transfer is aborted at once). Only http and https addresses are loaded,
// and a redirect is followed only to http or https, at most maxRedirects times.
// The reply is never cached.
//
// Proxies: the http_proxy / https_proxy / no_proxy variables of the session
// apply, except to loopback hosts (127.0.0.1, ::1, localhost), which are always
// reached directly.
//
// RequestQueue (asynchronous, main thread) applies the same options and limits.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <atomic>
#include <utility>

struct HttpOptions {
    // Extra request headers. A "User-Agent" here replaces the default one.
    QList<std::pair<QByteArray, QByteArray>> headers;
    // 0 takes the process default (HttpClient::defaultLimits()).
    int inactivityTimeoutMs = 0;
    int deadlineMs = 0;
    qint64 maxBytes = 0;
    int maxRedirects = 5;
    // A caller's stop request (HttpClient::get only; the flag must outlive
    // the call). Once it reads true, the request waits at most cancelGraceMs
    // more for data and then ends as Canceled; 0 ends it at once. A server
    // that answers within the grace is still heard, so a run that stops
    // between files lets a healthy server finish the current one.
    const std::atomic<bool> *cancel = nullptr;
    int cancelGraceMs = 0;
};

struct HttpResult {
    enum class Error {
        None,           // a 2xx reply, body complete
        Network,        // no connection, reset, TLS failure, too many redirects, cancelled ...
        Timeout,        // inactivity timeout or total deadline
        TooLarge,       // the body passed maxBytes (announced or received)
        RefusedScheme,  // the address, or a redirect, is not http/https
        HttpStatus,     // the server answered with a status outside 2xx (body kept)
        Canceled,       // the caller's cancel flag ended it (HttpOptions::cancel)
    };
    Error error = Error::Network;
    QString errorText;                                 // for the log and the user; empty when ok
    int status = 0;                                    // HTTP status of the last reply, 0 when none arrived
    QByteArray body;                                   // the body (also of an error status); empty otherwise
    QUrl url;                                          // the address finally loaded, after redirects
    QList<std::pair<QByteArray, QByteArray>> headers;  // reply headers as received

    bool ok() const { return error == Error::None; }
    // The value of a reply header (name case-insensitive), empty when absent.
    QByteArray header(const QByteArray &name) const;
};

namespace HttpClient {
// Blocks until the request ended (see above). Any thread.
HttpResult get(const QUrl &url, const HttpOptions &options = {});

// http and https only.
bool isAllowedScheme(const QUrl &url);

// "Velmora/<version>" unless changed. A User-Agent header in HttpOptions wins;
// a service that wants a contact address builds its own from this one:
//   HttpClient::defaultUserAgent() + " ( https://example.org/contact )".
QByteArray defaultUserAgent();
void setDefaultUserAgent(const QByteArray &agent);  // empty restores "Velmora/<version>"

struct Limits {
    int inactivityTimeoutMs = 60'000;
    int deadlineMs = 180'000;
    qint64 maxBytes = 8 * 1024 * 1024;
};
// The limits that options left at 0 take, for HttpClient and RequestQueue.
Limits defaultLimits();
// Tests shorten the timeouts (or the size limit) for the whole process;
// Limits{} restores the real defaults.
void setDefaultLimitsForTesting(const Limits &limits);
}  // namespace HttpClient
