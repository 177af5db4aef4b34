#include "online/AmazonReplyParser.h"

#include <QHash>

#include "platform/XmlDocument.h"

namespace {
using Setter = void (AmazonMusicItem::*)(const QString &);

const QHash<QString, Setter> &attributeSetters()
{
    static const QHash<QString, Setter> map{
        {QStringLiteral("Artist"), &AmazonMusicItem::setArtist},
        {QStringLiteral("Binding"), &AmazonMusicItem::setBinding},
        {QStringLiteral("EAN"), &AmazonMusicItem::setEAN},
        {QStringLiteral("Format"), &AmazonMusicItem::setFormat},
        {QStringLiteral("Label"), &AmazonMusicItem::setLabel},
        {QStringLiteral("Manufacturer"), &AmazonMusicItem::setManufacturer},
        {QStringLiteral("NumberOfDiscs"), &AmazonMusicItem::setNumberOfDiscs},
        {QStringLiteral("ProductGroup"), &AmazonMusicItem::setProductGroup},
        {QStringLiteral("ProductTypeName"), &AmazonMusicItem::setProductTypeName},
        {QStringLiteral("Publisher"), &AmazonMusicItem::setPublisher},
        {QStringLiteral("ReleaseDate"), &AmazonMusicItem::setReleaseDate},
        {QStringLiteral("SKU"), &AmazonMusicItem::setSKU},
        {QStringLiteral("Studio"), &AmazonMusicItem::setStudio},
        {QStringLiteral("Title"), &AmazonMusicItem::setTitle},
    };
    return map;
}

QString imageUrl(const XmlNode &image)
{
    const XmlNode url = image.lastChild(QStringLiteral("URL"));
    return url.isNull() ? QString() : url.text();
}
}  // namespace

AmazonSearchReply AmazonReplyParser::parse(const QByteArray &body, const std::function<void(const QString &)> &log)
{
    AmazonSearchReply reply;
    QString error;
    const XmlDocument doc = XmlDocument::parse(body, XmlDocument::Mode::Recover, &error);
    if (doc.isNull()) {
        reply.parseError = error.isEmpty() ? QStringLiteral("no XML document") : error;
        return reply;
    }
    const QList<XmlNode> items = doc.select(XmlDocument::anyNamespace(QStringLiteral("//ItemSearchResponse/Items/Item")));
    for (const XmlNode &node : items) {
        auto item = std::make_shared<AmazonMusicItem>();
        for (const XmlNode &child : node.children()) {
            const QString name = child.name();
            if (log)
                log(QStringLiteral("%1:%2").arg(name, child.text()));
            if (name == u"ASIN") {
                item->setAsin(child.text());
            } else if (name == u"DetailPageURL") {
                item->setDetailPageURL(child.text());
            } else if (name == u"SmallImage") {
                item->setSmallImageURL(imageUrl(child));
            } else if (name == u"MediumImage") {
                item->setMediumImageURL(imageUrl(child));
            } else if (name == u"LargeImage") {
                item->setLargeImageURL(imageUrl(child));
            } else if (name == u"ItemAttributes") {
                const QHash<QString, Setter> &setters = attributeSetters();
                for (const XmlNode &attribute : child.children()) {
                    const auto it = setters.constFind(attribute.name());
                    if (it != setters.cend())
                        ((*item).*(*it))(attribute.text());
                }
            }
        }
        reply.items.append(std::move(item));
    }
    if (reply.items.isEmpty()) {
        // Error documents differ in root and namespace by operation and
        // version; the Error element inside is the same.
        const QList<XmlNode> errors = doc.select(XmlDocument::anyNamespace(QStringLiteral("//Error")));
        if (!errors.isEmpty()) {
            reply.errorCode = errors.first().firstChild(QStringLiteral("Code")).text();
            reply.errorMessage = errors.first().firstChild(QStringLiteral("Message")).text();
        }
    }
    return reply;
}
