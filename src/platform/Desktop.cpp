#include "platform/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMutex>

#include "platform/KQLog.h"
#include "platform/MainThread.h"

namespace {
QMutex gHandlerMutex;
Desktop::Handler gHandler;

bool intercepted(const DesktopCall &call)
{
    Desktop::Handler handler;
    {
        QMutexLocker lock(&gHandlerMutex);
        handler = gHandler;
    }
    if (!handler)
        return false;
    handler(call);
    return true;
}

void openLocalFolder(const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

void showItemInFileManager(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openLocalFolder(folder);
        return;
    }
    QDBusMessage msg = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    msg << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder] {
        if (watcher->isError())
            openLocalFolder(folder);
        watcher->deleteLater();
    });
}
}  // namespace

bool Desktop::isOpenableScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return false;
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool Desktop::openUrl(const QUrl &url)
{
    if (!isOpenableScheme(url)) {
        KQLog(QStringLiteral("refused to open address: %1").arg(url.toDisplayString()));
        return false;
    }
    if (intercepted({DesktopCall::OpenUrl, url.toString()}))
        return true;
    MainThread::post([url] { QDesktopServices::openUrl(url); });
    return true;
}

bool Desktop::revealFile(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !(info.exists() || info.isSymLink()))
        return false;
    const QString absolute = info.absoluteFilePath();
    if (intercepted({DesktopCall::RevealFile, absolute}))
        return true;
    MainThread::post([absolute] { showItemInFileManager(absolute); });
    return true;
}

bool Desktop::openFolder(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    const QString absolute = info.absoluteFilePath();
    if (intercepted({DesktopCall::OpenFolder, absolute}))
        return true;
    MainThread::post([absolute] { openLocalFolder(absolute); });
    return true;
}

void Desktop::setHandler(Handler handler)
{
    QMutexLocker lock(&gHandlerMutex);
    gHandler = std::move(handler);
}

RecordingDesktop::RecordingDesktop()
{
    Desktop::setHandler([this](const DesktopCall &call) { mCalls.append(call); });
}

RecordingDesktop::~RecordingDesktop() { Desktop::setHandler(nullptr); }
