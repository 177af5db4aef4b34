#include "platform/Services.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/KQLog.h"
#include "platform/Preferences.h"

namespace {
const QVariantMap &shippedDefaults()
{
    static const QVariantMap map = [] {
        QFile file(QStringLiteral(":/services/defaults.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            KQLog(QStringLiteral("services: the built-in defaults are missing"));
            return QVariantMap();
        }
        return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    }();
    return map;
}
}  // namespace

QStringList Services::keys() { return shippedDefaults().keys(); }

QVariantMap Services::defaults() { return shippedDefaults(); }

QString Services::defaultValue(const QString &key) { return shippedDefaults().value(key).toString(); }

QString Services::value(const QString &key)
{
    Preferences &p = Preferences::shared();
    if (p.isStored(key))
        return p.stringValue(key).trimmed();
    return p.value(key, defaultValue(key)).toString().trimmed();
}

QString Services::base(const QString &key) { return baseOf(value(key)); }

QString Services::baseOf(const QString &typed)
{
    QString text = typed.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https") || url.hasQuery()
        || url.hasFragment())
        return {};
    return text;
}

QUrl Services::baseUrl(const QString &key) { return QUrl(base(key)); }

bool Services::isConfigured(const QString &key) { return !base(key).isEmpty(); }

void Services::registerDefaults() { Preferences::shared().registerDefaults(shippedDefaults()); }
