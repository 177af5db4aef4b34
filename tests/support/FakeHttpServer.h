#pragma once
// A fake web service for tests: an HTTP/1.1 server on 127.0.0.1 (port 0, so
// parallel tests never collide) running on a thread of its own, so blocking
// clients work from any thread, the main one included.
//
//   FakeHttpServer server;
//   server.route(u"/2.0/"_s, [](const FakeRequest &r) {
//       return r.query.queryItemValue(u"method"_s) == u"album.getinfo"_s
//                  ? FakeResponse::ok(body, "text/xml") : FakeResponse::status(400);
//   });
//   server.route(u"/slow"_s, FakeResponse::stall());
//   HttpResult r = HttpClient::get(server.url(u"/2.0/?method=album.getinfo"_s));
//   QCOMPARE(server.requests().size(), 1);
//
// Routes match the path exactly (the query is not part of it); a path without
// a route gets 404. Handlers run on the server's thread: they must only read
// what the test set up before the request (or lock their own data). Every
// request is recorded, also those of stalled or reset replies. Every reply
// says "Connection: close" and the server closes after it, so each request is
// a connection of its own.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <utility>

struct FakeRequest {
    QByteArray method;    // "GET"
    QByteArray target;    // the request line's target as sent: /path?query
    QString path;         // the path, percent-decoded
    QByteArray rawQuery;  // everything after the first "?", as sent
    QUrlQuery query;      // the same, parsed (keys and values percent-decoded)
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray &name) const;  // case-insensitive; empty when absent
};

struct FakeResponse {
    enum class Mode {
        Normal,      // status, headers, body
        Stall,       // read the request, then send nothing and keep the connection open
        StallAfter,  // headers announcing the whole body, then only stallAfterBytes of it, then nothing
        Reset,       // read the request, then reset the connection (RST)
        Stream,      // headers, then streamBytes filler bytes written as fast as the client reads
    };
    Mode mode = Mode::Normal;
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool sendContentLength = true;  // false: the body ends when the connection closes
    int delayMs = 0;                // wait this long before answering (any mode)
    qint64 streamBytes = 0;
    qint64 stallAfterBytes = 0;
    QByteArray raw;  // when not empty, sent as it is instead of a formatted reply

    static FakeResponse ok(const QByteArray &body, const QByteArray &contentType = "text/plain; charset=utf-8");
    static FakeResponse withStatus(int status, const QByteArray &body = {});
    static FakeResponse redirect(const QByteArray &location, int status = 302);
    static FakeResponse stall();
    static FakeResponse stallAfter(const QByteArray &body, qint64 bytesSent);
    static FakeResponse reset();
    static FakeResponse stream(qint64 bytes, bool withContentLength = true);
    static FakeResponse rawBytes(const QByteArray &bytes);
    FakeResponse withHeader(const QByteArray &name, const QByteArray &value) const;
    FakeResponse delayed(int ms) const;
};

class FakeHttpServer {
public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>" (no trailing slash): what a test stores as a service host.
    QString baseUrl() const;
    // The base address followed by pathAndQuery ("/x?a=1"), parsed tolerantly.
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;

    void route(const QString &path, Handler handler);
    void route(const QString &path, const FakeResponse &fixed);
    void clearRoutes();

    QList<FakeRequest> requests() const;
    QList<FakeRequest> requests(const QString &path) const;
    void clearRequests();
    int connectionsAccepted() const;
    // Body bytes written so far by Stream replies (all connections).
    qint64 bytesStreamed() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
