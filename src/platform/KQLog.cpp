#include "platform/KQLog.h"

#include <QDateTime>
#include <QMutex>
#include <QUrl>
#include <algorithm>
#include <cstdio>

namespace {
QMutex gLogMutex;
std::function<void(const QString &)> gSink;

QMutex gRedactMutex;
QStringList gRedacted;  // longest first, so a value inside another one never leaves a tail
}  // namespace

void KQLogging::addRedactedValue(const QString &value)
{
    if (value.isEmpty())
        return;
    QStringList forms{value};
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
    if (encoded != value)
        forms.append(encoded);
    QMutexLocker lock(&gRedactMutex);
    bool changed = false;
    for (const QString &f : std::as_const(forms)) {
        if (!gRedacted.contains(f)) {
            gRedacted.append(f);
            changed = true;
        }
    }
    if (changed)
        std::stable_sort(gRedacted.begin(), gRedacted.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

QString KQLogging::redact(const QString &line)
{
    QMutexLocker lock(&gRedactMutex);
    if (gRedacted.isEmpty())
        return line;
    QString out = line;
    for (const QString &value : std::as_const(gRedacted))
        out.replace(value, QStringLiteral("***"));
    return out;
}

void KQLogging::clearRedactedValuesForTesting()
{
    QMutexLocker lock(&gRedactMutex);
    gRedacted.clear();
}

void KQLogging::write(const QString &rawLine)
{
    const QString line = redact(rawLine);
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
