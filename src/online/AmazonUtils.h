#pragma once
// The catalogue (Amazon Product Advertising API) request rules: the signed
// ItemSearch request, piece by piece as pure functions so each step can be
// checked against published vectors, plus the small rules the search window
// applies to a chosen product. No widgets, no network here.
//
// A request is "GET\n<host>\n/onca/xml\n" + canonical query, signed with
// HMAC-SHA256 under the secret key; the signature (Base64) is escaped and
// appended to the query as "&Signature=...".
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class AmazonMusicItem;

class AmazonUtils {
public:
    AmazonUtils() = delete;

    // The current time (or `time`) in UTC as "yyyy-MM-dd'T'HH:mm:ss'Z'":
    // Gregorian, four-digit year, 24-hour clock, ASCII digits whatever the locale.
    static QString utcTimestamp();
    static QString utcTimestamp(const QDateTime &time);

    // Base64 (44 characters, "=" padded) of HMAC-SHA256 over the UTF-8 bytes
    // of `text`, keyed with the UTF-8 bytes of the secret key from Secrets
    // (or of `secretKey`). The computed value is registered with the log's
    // redaction, as the credentials are.
    static QString hmacStringForString(const QString &text);
    static QString hmacStringForString(const QString &text, const QString &secretKey);

    // A URL argument: the UTF-8 bytes of `value`, every byte other than
    // A-Z a-z 0-9 - _ . ~ as "%XX" (upper-case hex).
    static QString escapeArgument(const QString &value);

    struct SearchArguments {
        QString accessKeyId;
        QString associateTag;
        QString artist;
        QString title;
        QString timestamp;  // utcTimestamp()
    };
    // The name=value texts of an ItemSearch in the music catalogue, every
    // value escaped, sorted by character code and joined with "&". Empty
    // search fields still send "Artist=" and "Title=".
    static QString canonicalQuery(const SearchArguments &arguments);

    // "GET\n<host>\n/onca/xml\n" followed directly by the canonical query.
    static QString stringToSign(const QString &host, const QString &canonicalQuery);

    // The value of the Host header for `endpoint` as the service sees it:
    // the host in lower case, with ":port" when the address names one.
    static QString signingHost(const QUrl &endpoint);

    // scheme://host[:port]/onca/xml?<canonical query>&Signature=<escaped signature>,
    // the query kept byte for byte as given.
    static QUrl signedRequest(const QUrl &endpoint, const QString &canonicalQuery, const QString &signature);

    // The request address as it may be logged: the values of AWSAccessKeyId,
    // AssociateTag and Signature replaced by "***".
    static QString redactedRequestString(const QUrl &request);

    // --- applying a product to a file ---------------------------------------

    // Row 7 of the detail table when the product has no comments yet: a line
    // "Format:%1" for a format, "Manufacturer:%1" and "Binding:%1" when present,
    // then "Label:%1" without a line break; empty when none is present.
    static QString builtComments(const AmazonMusicItem &item);

    // The disc text written when a product names its number of discs:
    // "<disc>/<numberOfDiscs>", where disc is the leading integer of the
    // file's disc text before "/" (0 without one): "1/1" + "2" gives "1/2",
    // "" + "2" gives "0/2".
    static QString discNumberWithTotal(const QString &currentDiscNumber, const QString &numberOfDiscs);
};
