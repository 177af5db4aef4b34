#pragma once
// The rules of the maker's service, kept apart from transport and windows:
// how its addresses are built, how a configuration answer and a product list
// are read, when a remote list counts as changed, and which values of a list
// may be opened or loaded. No widgets; any thread.
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

namespace MakerRules {
using Arguments = QList<std::pair<QString, QString>>;

// base (scheme and host, as Services::base gives it) + path + the arguments
// as a query. Every value is escaped as a URL argument, so "&", "=", "+",
// "#", spaces or non-ASCII text in a version or identifier stay inside their
// argument. An empty base gives an empty address.
QUrl endpoint(const QString &base, const QString &path, const Arguments &arguments);

// appver, appid, sysver, appstore=0.
Arguments configArguments(const QString &appVersion, const QString &appId, const QString &systemVersion);
// appver, appid, sysver, channelid=5, userid.
Arguments reportArguments(const QString &appVersion, const QString &appId, const QString &systemVersion,
                          const QString &userId);

// The body as UTF-8 JSON, or nothing when it is not valid UTF-8 or not JSON.
// A leading byte-order mark is allowed.
std::optional<QJsonValue> parseJson(const QByteArray &body);

// The switches a configuration answer stores. A member that is a boolean
// gives its value, a number is true unless it is 0; a missing member, or one
// of another kind, gives true. A body that is not a JSON object counts as an
// object without members.
struct ConfigSwitches {
    bool supportVOB = true;
    bool experimental = true;
};
ConfigSwitches configAnswer(const QByteArray &body);

// The body as a product list: a JSON array in valid UTF-8, else nothing.
std::optional<QJsonArray> parseProductList(const QByteArray &body);

// Same length, and every entry equal to the one at the same place in its
// "name", "screenshot" and "appstorelink" (a member missing on both sides is
// equal; an entry that is not an object has no members).
bool productListsEqual(const QJsonArray &a, const QJsonArray &b);

enum class RemoteAnswer {
    Ignore,     // not a product list: nothing changes
    Unchanged,  // equal to the current list
    Changed,    // replace the cache with the body
};
RemoteAnswer remoteAnswer(const QByteArray &body, const QJsonArray &current);

// A text member of a product ("" when missing or not a text).
QString member(const QJsonValue &product, const char *name);

// Where a slide's image comes from: a "screenshot" beginning with "http://"
// or "https://" is an address; any other value names an image resource of
// ours (a plain file name: anything with a "/" or ":" names nothing).
struct Screenshot {
    QUrl url;
    QString resource;
};
Screenshot screenshotSource(const QString &value);
// The image resource `name` (":/maker/images/<name>", also with ".png" or
// ".jpg" added); a null image when there is none.
QImage resourceImage(const QString &name);

// value as an address that may be opened in the browser: a valid http or
// https address with a host, else empty.
QUrl openableLink(const QString &value);

// "mailto:<address>?subject=About <product>", every part percent-escaped as
// UTF-8 (an address with "?" or "&" cannot add headers). Empty without an
// address.
QUrl feedbackMailto(const QString &address, const QString &product);
}  // namespace MakerRules
