#include "FakeHttpServer.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <sys/socket.h>

namespace {
QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

constexpr qint64 kStreamChunk = 64 * 1024;
}  // namespace

QByteArray FakeRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

FakeResponse FakeResponse::ok(const QByteArray &body, const QByteArray &contentType)
{
    FakeResponse r;
    r.body = body;
    r.headers.append({QByteArrayLiteral("Content-Type"), contentType});
    return r;
}

FakeResponse FakeResponse::withStatus(int status, const QByteArray &body)
{
    FakeResponse r;
    r.status = status;
    r.body = body;
    return r;
}

FakeResponse FakeResponse::redirect(const QByteArray &location, int status)
{
    FakeResponse r;
    r.status = status;
    r.headers.append(std::pair<QByteArray, QByteArray>("Location", location));
    return r;
}

FakeResponse FakeResponse::stall()
{
    FakeResponse r;
    r.mode = Mode::Stall;
    return r;
}

FakeResponse FakeResponse::stallAfter(const QByteArray &body, qint64 bytesSent)
{
    FakeResponse r;
    r.mode = Mode::StallAfter;
    r.body = body;
    r.stallAfterBytes = bytesSent;
    return r;
}

FakeResponse FakeResponse::reset()
{
    FakeResponse r;
    r.mode = Mode::Reset;
    return r;
}

FakeResponse FakeResponse::stream(qint64 bytes, bool withContentLength)
{
    FakeResponse r;
    r.mode = Mode::Stream;
    r.streamBytes = bytes;
    r.sendContentLength = withContentLength;
    r.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")});
    return r;
}

FakeResponse FakeResponse::rawBytes(const QByteArray &bytes)
{
    FakeResponse r;
    r.raw = bytes;
    return r;
}

FakeResponse FakeResponse::withHeader(const QByteArray &name, const QByteArray &value) const
{
    FakeResponse r = *this;
    r.headers.append({name, value});
    return r;
}

FakeResponse FakeResponse::delayed(int ms) const
{
    FakeResponse r = *this;
    r.delayMs = ms;
    return r;
}

// Lives on the server thread.
class FakeServerCore : public QObject {
public:
    explicit FakeServerCore(FakeHttpServer::Private *owner) : mOwner(owner) { }
    bool start();
    void stop();
    quint16 port() const { return mServer ? mServer->serverPort() : 0; }

private:
    struct Connection {
        QByteArray buffer;
        bool handled = false;
        qint64 streamLeft = 0;
    };
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const FakeResponse &response);
    void pumpStream(QTcpSocket *socket);

    FakeHttpServer::Private *mOwner;
    QTcpServer *mServer = nullptr;
    QHash<QTcpSocket *, Connection> mConnections;
};

struct FakeHttpServer::Private {
    mutable QMutex mutex;
    QHash<QString, Handler> routes;
    QList<FakeRequest> requests;
    int connections = 0;
    qint64 streamed = 0;
    QThread thread;
    FakeServerCore *core = nullptr;
    quint16 port = 0;
};

bool FakeServerCore::start()
{
    mServer = new QTcpServer(this);
    connect(mServer, &QTcpServer::newConnection, this, &FakeServerCore::onNewConnection);
    return mServer->listen(QHostAddress::LocalHost, 0);
}

void FakeServerCore::stop()
{
    for (auto it = mConnections.keyBegin(); it != mConnections.keyEnd(); ++it) {
        (*it)->disconnect(this);
        (*it)->abort();
        (*it)->deleteLater();
    }
    mConnections.clear();
    if (mServer)
        mServer->close();
}

void FakeServerCore::onNewConnection()
{
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        {
            QMutexLocker lock(&mOwner->mutex);
            ++mOwner->connections;
        }
        mConnections.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pumpStream(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            mConnections.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeServerCore::onReadyRead(QTcpSocket *socket)
{
    auto it = mConnections.find(socket);
    if (it == mConnections.end())
        return;
    Connection &c = *it;
    c.buffer.append(socket->readAll());
    if (c.handled)
        return;  // a stalled or streaming reply: what the client sends now is ignored
    const qsizetype end = c.buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    c.handled = true;

    FakeRequest request;
    const QList<QByteArray> lines = c.buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    const qsizetype q = request.target.indexOf('?');
    const QByteArray rawPath = q < 0 ? request.target : request.target.left(q);
    request.path = QUrl::fromPercentEncoding(rawPath);
    if (q >= 0) {
        request.rawQuery = request.target.mid(q + 1);
        request.query.setQuery(QString::fromLatin1(request.rawQuery));
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    FakeHttpServer::Handler handler;
    {
        QMutexLocker lock(&mOwner->mutex);
        mOwner->requests.append(request);
        handler = mOwner->routes.value(request.path);
    }
    const FakeResponse response = handler ? handler(request) : FakeResponse::withStatus(404, "not found");
    if (response.delayMs > 0) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(response.delayMs, this, [this, guard, response] {
            if (guard && mConnections.contains(guard))
                respond(guard, response);
        });
    } else {
        respond(socket, response);
    }
}

void FakeServerCore::respond(QTcpSocket *socket, const FakeResponse &response)
{
    using Mode = FakeResponse::Mode;
    if (response.mode == Mode::Stall)
        return;
    if (response.mode == Mode::Reset) {
        // SO_LINGER with a zero time makes close() send RST instead of FIN.
        struct linger lg = {1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        socket->abort();
        return;
    }
    if (!response.raw.isEmpty()) {
        socket->write(response.raw);
        socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonFor(response.status) + "\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    const qint64 length = response.mode == Mode::Stream ? response.streamBytes : response.body.size();
    if (response.sendContentLength)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    switch (response.mode) {
    case Mode::StallAfter: socket->write(response.body.left(response.stallAfterBytes)); return;  // and nothing more
    case Mode::Stream:
        mConnections[socket].streamLeft = response.streamBytes;
        pumpStream(socket);
        return;
    default:
        socket->write(response.body);
        socket->disconnectFromHost();
        return;
    }
}

void FakeServerCore::pumpStream(QTcpSocket *socket)
{
    auto it = mConnections.find(socket);
    if (it == mConnections.end() || it->streamLeft <= 0)
        return;
    // Keep only a little queued, so what was written is about what the client took.
    static const QByteArray filler(kStreamChunk, 'x');
    while (it->streamLeft > 0 && socket->bytesToWrite() < 2 * kStreamChunk) {
        const qint64 n = qMin(it->streamLeft, kStreamChunk);
        socket->write(filler.constData(), n);
        it->streamLeft -= n;
        QMutexLocker lock(&mOwner->mutex);
        mOwner->streamed += n;
    }
    if (it->streamLeft <= 0)
        socket->disconnectFromHost();
}

FakeHttpServer::FakeHttpServer() : d(std::make_unique<Private>())
{
    d->thread.setObjectName(QStringLiteral("FakeHttpServer"));
    d->thread.start();
    d->core = new FakeServerCore(d.get());
    d->core->moveToThread(&d->thread);
    bool listening = false;
    QMetaObject::invokeMethod(
        d->core,
        [this, &listening] {
            listening = d->core->start();
            d->port = d->core->port();
        },
        Qt::BlockingQueuedConnection);
    if (!listening)
        qFatal("FakeHttpServer: cannot listen on 127.0.0.1");
}

FakeHttpServer::~FakeHttpServer()
{
    QMetaObject::invokeMethod(
        d->core,
        [this] {
            d->core->stop();
            delete d->core;
            d->core = nullptr;
        },
        Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}

quint16 FakeHttpServer::port() const { return d->port; }

QString FakeHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(d->port); }

QUrl FakeHttpServer::url(const QString &pathAndQuery) const { return QUrl(baseUrl() + pathAndQuery); }

void FakeHttpServer::route(const QString &path, Handler handler)
{
    QMutexLocker lock(&d->mutex);
    d->routes.insert(path, std::move(handler));
}

void FakeHttpServer::route(const QString &path, const FakeResponse &fixed)
{
    route(path, [fixed](const FakeRequest &) { return fixed; });
}

void FakeHttpServer::clearRoutes()
{
    QMutexLocker lock(&d->mutex);
    d->routes.clear();
}

QList<FakeRequest> FakeHttpServer::requests() const
{
    QMutexLocker lock(&d->mutex);
    return d->requests;
}

QList<FakeRequest> FakeHttpServer::requests(const QString &path) const
{
    QList<FakeRequest> out;
    for (const FakeRequest &r : requests())
        if (r.path == path)
            out.append(r);
    return out;
}

void FakeHttpServer::clearRequests()
{
    QMutexLocker lock(&d->mutex);
    d->requests.clear();
}

int FakeHttpServer::connectionsAccepted() const
{
    QMutexLocker lock(&d->mutex);
    return d->connections;
}

qint64 FakeHttpServer::bytesStreamed() const
{
    QMutexLocker lock(&d->mutex);
    return d->streamed;
}
