#include "platform/SingleInstance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include "platform/KQLog.h"

namespace {
// Message: magic, version, list of paths (QDataStream). Reply: one byte.
constexpr quint32 kMagic = 0x564C4D52;  // "VLMR"
constexpr quint32 kVersion = 1;
constexpr char kAck = 'K';
// Another process of the same user is the only possible peer; still, a
// runaway writer must not make us buffer without end.
constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;

QString runtimeDir()
{
    static const QString dir = [] {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        return runtime.isEmpty() ? QDir::tempPath() : runtime;
    }();
    return dir;
}
}  // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent) : QObject(parent), mKey(key) {}

SingleInstance::~SingleInstance()
{
    if (mServer)
        mServer->close();
}

QString SingleInstance::defaultKey() { return QStringLiteral("org.velmora.Velmora"); }

QString SingleInstance::serverNameForKey(const QString &key)
{
    return runtimeDir() + u'/' + key + QStringLiteral(".sock");
}

QString SingleInstance::lockPathForKey(const QString &key)
{
    return runtimeDir() + u'/' + key + QStringLiteral(".lock");
}

bool SingleInstance::listen()
{
    if (mServer)
        return true;
    auto lock = std::make_unique<QLockFile>(lockPathForKey(mKey));
    // A lock left by a process that died is removed by tryLock itself.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    const QString name = serverNameForKey(mKey);
    // We hold the lock, so a socket file still there belongs to a dead run.
    QLocalServer::removeServer(name);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        KQLog(QStringLiteral("single instance: cannot listen on %1: %2").arg(name, server->errorString()));
        delete server;
        return false;
    }
    mLock = std::move(lock);
    mServer = server;
    connect(mServer, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = mServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    if (socket->bytesAvailable() > kMaxMessageBytes) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.setVersion(QDataStream::Qt_6_4);
    in.startTransaction();
    quint32 magic = 0, version = 0;
    QStringList paths;
    in >> magic >> version;
    if (in.status() == QDataStream::Ok && (magic != kMagic || version != kVersion)) {
        in.abortTransaction();
        socket->abort();
        return;
    }
    in >> paths;
    if (!in.commitTransaction())
        return;  // wait for the rest
    socket->write(&kAck, 1);
    socket->flush();
    emit pathsReceived(paths);
}

bool SingleInstance::sendPaths(const QStringList &paths, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QString name = serverNameForKey(mKey);
    QLocalSocket socket;
    // The running instance may hold the lock but not listen yet: retry.
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << kMagic << kVersion << paths;
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    char reply = 0;
    socket.read(&reply, 1);
    socket.disconnectFromServer();
    return reply == kAck;
}

QStringList SingleInstance::absolutePaths(const QStringList &arguments, const QString &workingDir)
{
    QStringList out;
    const QDir base(workingDir);
    for (const QString &arg : arguments) {
        if (arg.isEmpty())
            continue;
        QString path = arg;
        if (arg.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(arg);
            // Files on another host are not ours to open.
            if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
                continue;
            path = url.toLocalFile();
        }
        out.append(QDir::cleanPath(base.absoluteFilePath(path)));
    }
    return out;
}
