#include "online/AmazonUtils.h"

#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QUrlQuery>
#include <algorithm>

#include "editing/EditorRules.h"
#include "online/AmazonItem.h"
#include "platform/KQLog.h"
#include "platform/Secrets.h"

QString AmazonUtils::utcTimestamp() { return utcTimestamp(QDateTime::currentDateTimeUtc()); }

QString AmazonUtils::utcTimestamp(const QDateTime &time)
{
    // The C locale: the service reads Western digits and the Gregorian
    // calendar, whatever the user's locale writes.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString AmazonUtils::hmacStringForString(const QString &text)
{
    return hmacStringForString(text, Secrets::value(Secret::CatalogueSecretKey));
}

QString AmazonUtils::hmacStringForString(const QString &text, const QString &secretKey)
{
    const QByteArray digest =
        QMessageAuthenticationCode::hash(text.toUtf8(), secretKey.toUtf8(), QCryptographicHash::Sha256);
    const QString signature = QString::fromLatin1(digest.toBase64());
    // A signature lets anyone repeat the request until it expires: it is kept
    // out of the log like the keys themselves.
    KQLogging::addRedactedValue(signature);
    return signature;
}

QString AmazonUtils::escapeArgument(const QString &value)
{
    // Qt's default set of bytes left alone is exactly A-Z a-z 0-9 - . _ ~.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString AmazonUtils::canonicalQuery(const SearchArguments &a)
{
    // Every value is escaped, not only the free texts: the credentials are
    // plain letters and digits, but a stray "&" or space in a typed tag must
    // not change the request's arguments.
    QStringList parts{
        QStringLiteral("AWSAccessKeyId=") + escapeArgument(a.accessKeyId),
        QStringLiteral("AssociateTag=") + escapeArgument(a.associateTag),
        QStringLiteral("Condition=All"),
        QStringLiteral("Operation=ItemSearch"),
        QStringLiteral("ResponseGroup=") + escapeArgument(QStringLiteral("Images,ItemAttributes,Tracks")),
        QStringLiteral("SearchIndex=Music"),
        QStringLiteral("Service=AWSECommerceService"),
        QStringLiteral("Timestamp=") + escapeArgument(a.timestamp),
        QStringLiteral("Version=2011-08-01"),
        QStringLiteral("Artist=") + escapeArgument(a.artist),
        QStringLiteral("Title=") + escapeArgument(a.title),
    };
    // Escaped texts are ASCII: comparing UTF-16 code units is byte order.
    std::sort(parts.begin(), parts.end(), [](const QString &x, const QString &y) { return x < y; });
    return parts.join(QLatin1Char('&'));
}

QString AmazonUtils::stringToSign(const QString &host, const QString &canonicalQuery)
{
    return QStringLiteral("GET\n%1\n/onca/xml\n").arg(host) + canonicalQuery;
}

QString AmazonUtils::signingHost(const QUrl &endpoint)
{
    QString host = endpoint.host(QUrl::FullyEncoded).toLower();
    if (endpoint.port() != -1)
        host += QLatin1Char(':') + QString::number(endpoint.port());
    return host;
}

QUrl AmazonUtils::signedRequest(const QUrl &endpoint, const QString &canonicalQuery, const QString &signature)
{
    QUrl url;
    url.setScheme(endpoint.scheme().toLower());
    url.setHost(endpoint.host());
    url.setPort(endpoint.port());
    url.setPath(QStringLiteral("/onca/xml"));
    url.setQuery(canonicalQuery + QStringLiteral("&Signature=") + escapeArgument(signature), QUrl::StrictMode);
    return url;
}

QString AmazonUtils::redactedRequestString(const QUrl &request)
{
    static const QStringList hidden{QStringLiteral("AWSAccessKeyId"), QStringLiteral("AssociateTag"),
                                    QStringLiteral("Signature")};
    QStringList parts = request.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    for (QString &part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && hidden.contains(part.left(eq)))
            part = part.left(eq + 1) + QStringLiteral("***");
    }
    QUrl shown = request;
    shown.setQuery(QString());
    return shown.toString(QUrl::FullyEncoded) + QLatin1Char('?') + parts.join(QLatin1Char('&'));
}

QString AmazonUtils::builtComments(const AmazonMusicItem &item)
{
    QString text;
    if (!item.format().isEmpty())
        text += QStringLiteral("Format:%1\n").arg(item.format());
    if (!item.manufacturer().isEmpty())
        text += QStringLiteral("Manufacturer:%1\n").arg(item.manufacturer());
    if (!item.binding().isEmpty())
        text += QStringLiteral("Binding:%1\n").arg(item.binding());
    if (!item.label().isEmpty())
        text += QStringLiteral("Label:") + item.label();
    return text;
}

QString AmazonUtils::discNumberWithTotal(const QString &currentDiscNumber, const QString &numberOfDiscs)
{
    const QString before = currentDiscNumber.section(QLatin1Char('/'), 0, 0);
    return QString::number(EditorRules::leadingInt(before)) + QLatin1Char('/') + numberOfDiscs;
}
