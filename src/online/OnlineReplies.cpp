#include "online/OnlineReplies.h"

#include "online/OnlineRules.h"
#include "platform/TextEncodings.h"
#include "platform/XmlDocument.h"

using OnlineReplies::BaiduSearch;
using OnlineReplies::LastfmAlbum;
using OnlineReplies::QianQianSearch;

LastfmAlbum OnlineReplies::parseLastfmAlbum(const QByteArray &body)
{
    LastfmAlbum out;
    const XmlDocument doc = XmlDocument::parse(body, XmlDocument::Mode::Strict, &out.error);
    if (doc.isNull())
        return out;
    out.document = true;
    out.error.clear();
    const QList<XmlNode> images = doc.select(QStringLiteral("./lfm/album/image"));
    out.images = int(images.size());
    for (const XmlNode &image : images)
        if (image.attribute(QStringLiteral("size")) == u"extralarge")
            out.url = image.text().isNull() ? QStringLiteral("") : image.text();  // present, even when empty
    return out;
}

QianQianSearch OnlineReplies::parseQianQianSearch(const QByteArray &body)
{
    QianQianSearch out;
    const XmlDocument doc = XmlDocument::parse(body, XmlDocument::Mode::Recover, &out.error);
    if (doc.isNull())
        return out;
    out.document = true;
    for (const XmlNode &lrc : doc.select(QStringLiteral("./result/lrc")))
        out.results.append({lrc.attribute(QStringLiteral("id")), lrc.attribute(QStringLiteral("title")),
                            lrc.attribute(QStringLiteral("artist"))});
    return out;
}

BaiduSearch OnlineReplies::parseBaiduSearch(const QByteArray &body)
{
    BaiduSearch out;
    const XmlDocument doc = XmlDocument::parse(body, XmlDocument::Mode::Recover, &out.error);
    if (doc.isNull())
        return out;
    out.document = true;
    const QList<XmlNode> count = doc.select(QStringLiteral("./result/count"));
    if (!count.isEmpty())
        out.count = OnlineRules::leadingInt32(count.first().text());
    const QList<XmlNode> id = doc.select(QStringLiteral("./result/url/lrcid"));
    if (!id.isEmpty())
        out.lrcId = OnlineRules::leadingInt32(id.first().text());
    return out;
}

std::optional<QString> OnlineReplies::decodeQianQianLyric(const QByteArray &body)
{
    return TextEncodings::decode(body, TextEncodings::utf8Id());
}

std::optional<QString> OnlineReplies::decodeBaiduLyric(const QByteArray &body)
{
    return TextEncodings::decode(body, QStringLiteral("GB18030"));
}
