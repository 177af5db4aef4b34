#include "support/MakerRules.h"

#include "support/MakerKeys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {
bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

bool switchValue(const QJsonObject &answer, QLatin1String key)
{
    const QJsonValue v = answer.value(key);
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0.0;
    return true;  // missing, or a text, null, list ...: as if missing
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}
}  // namespace

QUrl MakerRules::endpoint(const QString &base, const QString &path, const Arguments &arguments)
{
    if (base.isEmpty())
        return {};
    QByteArray query;
    for (const auto &[key, value] : arguments) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    QUrl url(base + path, QUrl::StrictMode);
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

MakerRules::Arguments MakerRules::configArguments(const QString &appVersion, const QString &appId,
                                                  const QString &systemVersion)
{
    return {{QStringLiteral("appver"), appVersion},
            {QStringLiteral("appid"), appId},
            {QStringLiteral("sysver"), systemVersion},
            {QStringLiteral("appstore"), QStringLiteral("0")}};
}

MakerRules::Arguments MakerRules::reportArguments(const QString &appVersion, const QString &appId,
                                                  const QString &systemVersion, const QString &userId)
{
    return {{QStringLiteral("appver"), appVersion},
            {QStringLiteral("appid"), appId},
            {QStringLiteral("sysver"), systemVersion},
            {QStringLiteral("channelid"), QString::number(MakerKeys::kChannelId)},
            {QStringLiteral("userid"), userId}};
}

std::optional<QJsonValue> MakerRules::parseJson(const QByteArray &body)
{
    QByteArray bytes = body;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (!isValidUtf8(bytes))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (doc.isArray())
        return QJsonValue(doc.array());
    if (doc.isObject())
        return QJsonValue(doc.object());
    return std::nullopt;
}

MakerRules::ConfigSwitches MakerRules::configAnswer(const QByteArray &body)
{
    const std::optional<QJsonValue> parsed = parseJson(body);
    const QJsonObject answer = parsed && parsed->isObject() ? parsed->toObject() : QJsonObject();
    return {switchValue(answer, QLatin1String("SupportVOBKey")), switchValue(answer, QLatin1String("ExperimentalKey"))};
}

std::optional<QJsonArray> MakerRules::parseProductList(const QByteArray &body)
{
    const std::optional<QJsonValue> parsed = parseJson(body);
    if (!parsed || !parsed->isArray())
        return std::nullopt;
    return parsed->toArray();
}

bool MakerRules::productListsEqual(const QJsonArray &a, const QJsonArray &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QJsonObject x = a.at(i).toObject();
        const QJsonObject y = b.at(i).toObject();
        for (const char *key : {"name", "screenshot", "appstorelink"})
            if (x.value(QLatin1String(key)) != y.value(QLatin1String(key)))
                return false;
    }
    return true;
}

MakerRules::RemoteAnswer MakerRules::remoteAnswer(const QByteArray &body, const QJsonArray &current)
{
    const std::optional<QJsonArray> list = parseProductList(body);
    if (!list)
        return RemoteAnswer::Ignore;
    return productListsEqual(*list, current) ? RemoteAnswer::Unchanged : RemoteAnswer::Changed;
}

QString MakerRules::member(const QJsonValue &product, const char *name)
{
    return product.toObject().value(QLatin1String(name)).toString();
}

MakerRules::Screenshot MakerRules::screenshotSource(const QString &value)
{
    if (value.startsWith(u"http://", Qt::CaseInsensitive) || value.startsWith(u"https://", Qt::CaseInsensitive)) {
        const QUrl url(value, QUrl::StrictMode);
        return {isWebAddress(url) ? url : QUrl(), QString()};
    }
    if (value.isEmpty() || value.startsWith(u'.') || value.contains(u'/') || value.contains(u':')
        || value.contains(u'\\'))
        return {};
    return {QUrl(), value};
}

QImage MakerRules::resourceImage(const QString &name)
{
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    const QString base = QStringLiteral(":/maker/images/") + name;
    for (const QString &path : {base, base + QStringLiteral(".png"), base + QStringLiteral(".jpg")}) {
        QImage image(path);
        if (!image.isNull())
            return image;
    }
    return {};
}

QUrl MakerRules::openableLink(const QString &value)
{
    const QUrl url(value.trimmed(), QUrl::StrictMode);
    return isWebAddress(url) ? url : QUrl();
}

QUrl MakerRules::feedbackMailto(const QString &address, const QString &product)
{
    const QString to = address.trimmed();
    if (to.isEmpty())
        return {};
    const QByteArray link = "mailto:" + QUrl::toPercentEncoding(to, "@")
                            + "?subject=" + QUrl::toPercentEncoding(QStringLiteral("About %1").arg(product));
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}
