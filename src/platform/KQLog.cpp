#include "platform/KQLog.h"

#include <QDateTime>
#include <QMutex>
#include <cstdio>

namespace {
QMutex gLogMutex;
std::function<void(const QString &)> gSink;
}  // namespace

void KQLogging::write(const QString &line)
{
    const QByteArray text = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toUtf8()
                            + line.toUtf8() + '\n';
    QMutexLocker lock(&gLogMutex);
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    if (gSink)
        gSink(line);
}

void KQLogging::setSink(std::function<void(const QString &)> sink)
{
    QMutexLocker lock(&gLogMutex);
    gSink = std::move(sink);
}
