#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {
QString userIniPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Velmora/Velmora.conf");
}
QString testIniOverride;
}  // namespace

Preferences &Preferences::shared()
{
    static Preferences instance;
    return instance;
}

Preferences::Preferences()
{
    const QByteArray env = qgetenv("VELMORA_CONFIG_FILE");
    open(!testIniOverride.isEmpty() ? testIniOverride
                                    : (env.isEmpty() ? userIniPath() : QString::fromLocal8Bit(env)));
}

void Preferences::open(const QString &iniPath)
{
    if (mSettings)
        mSettings->sync();
    mSettings = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}

void Preferences::useFileForTesting(const QString &iniPath)
{
    testIniOverride = iniPath;
    Preferences &p = shared();
    QMutexLocker lock(&p.mMutex);
    p.open(iniPath.isEmpty() ? userIniPath() : iniPath);
    p.mDefaults.clear();
}

QString Preferences::fileName() const
{
    QMutexLocker lock(&mMutex);
    return mSettings->fileName();
}

void Preferences::registerDefaults(const QVariantMap &defaults)
{
    QMutexLocker lock(&mMutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        mDefaults.insert(it.key(), it.value());
}

bool Preferences::contains(const QString &key) const
{
    QMutexLocker lock(&mMutex);
    return mSettings->contains(key) || mDefaults.contains(key);
}

bool Preferences::isStored(const QString &key) const
{
    QMutexLocker lock(&mMutex);
    return mSettings->contains(key);
}

QVariant Preferences::value(const QString &key, const QVariant &fallback) const
{
    QMutexLocker lock(&mMutex);
    if (mSettings->contains(key))
        return mSettings->value(key);
    return mDefaults.value(key, fallback);
}

void Preferences::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker lock(&mMutex);
    mSettings->setValue(key, value);
}

void Preferences::remove(const QString &key)
{
    QMutexLocker lock(&mMutex);
    mSettings->remove(key);
}

bool Preferences::boolValue(const QString &key) const
{
    const QVariant v = value(key);
    // INI files hand values back as text: "true", "1", "0" ...
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QStringLiteral("true") || s.toInt() != 0;
    }
    return v.toBool();
}

int Preferences::intValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QStringLiteral("true"))
            return 1;
        return s.toInt();
    }
    return v.toInt();
}

QString Preferences::stringValue(const QString &key) const { return value(key).toString(); }

QByteArray Preferences::bytesValue(const QString &key) const { return value(key).toByteArray(); }

QList<QByteArray> Preferences::bytesListValue(const QString &key) const
{
    QList<QByteArray> out;
    for (const QVariant &v : value(key).toList())
        out.append(v.toByteArray());
    return out;
}

void Preferences::setBytesList(const QString &key, const QList<QByteArray> &list)
{
    QVariantList v;
    for (const QByteArray &b : list)
        v.append(b);
    setValue(key, v);
}

void Preferences::flush()
{
    QMutexLocker lock(&mMutex);
    mSettings->sync();
}
