#pragma once
// Reads an ItemSearch reply of the catalogue into products. Pure: bytes in,
// items out; the reply is untrusted and may be malformed (it is parsed in
// repairing mode), of any namespace or version, or an error document.
//
//   const AmazonSearchReply reply = AmazonReplyParser::parse(body);
//   for (const auto &item : reply.items) ...
//
// Items are the elements //ItemSearchResponse/Items/Item, whatever their
// namespace, in document order. Only direct children of an Item count (the
// images inside ImageSets are not the product's), an image's address is the
// text of its last URL child, and a field given several times keeps the last.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "online/AmazonItem.h"

struct AmazonSearchReply {
    QList<std::shared_ptr<AmazonMusicItem>> items;
    // Set when the document is the service's error reply (Error/Code, Error/Message).
    QString errorCode;
    QString errorMessage;
    // Set when nothing could be read as XML at all.
    QString parseError;
};

namespace AmazonReplyParser {
// `log`, when given, receives "<child name>:<child text>" of every direct
// child of every Item, in order.
AmazonSearchReply parse(const QByteArray &body, const std::function<void(const QString &)> &log = {});
}  // namespace AmazonReplyParser
