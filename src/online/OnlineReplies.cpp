#include "online/OnlineReplies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

OnlineReplies::MusicBrainzSearch OnlineReplies::parseMusicBrainzReleases(const QByteArray &body)
{
    MusicBrainzSearch out;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return out;
    out.document = true;
    for (const QJsonValue &v : doc.object().value(QLatin1String("releases")).toArray()) {
        const QJsonObject release = v.toObject();
        const QJsonValue score = release.value(QLatin1String("score"));
        // A number in the JSON form; older replies carried a string.
        const int value = score.isString() ? score.toString().toInt() : score.toInt();
        out.releases.append({release.value(QLatin1String("id")).toString(), std::clamp(value, 0, 100),
                             release.value(QLatin1String("title")).toString()});
    }
    return out;
}

QString OnlineReplies::bestMusicBrainzRelease(const MusicBrainzSearch &search, int minScore)
{
    QString best;
    int bestScore = -1;
    for (const MusicBrainzRelease &r : search.releases) {
        const QString id = OnlineRules::canonicalMbid(r.id);
        if (id.isEmpty() || r.score < minScore || r.score <= bestScore)
            continue;
        best = id;
        bestScore = r.score;
    }
    return best;
}

namespace {
OnlineReplies::LrclibRecord lrclibRecordOf(const QJsonObject &o)
{
    OnlineReplies::LrclibRecord r;
    r.instrumental = o.value(QLatin1String("instrumental")).toBool();
    r.plainLyrics = o.value(QLatin1String("plainLyrics")).toString();
    r.syncedLyrics = o.value(QLatin1String("syncedLyrics")).toString();
    return r;
}
}  // namespace

std::optional<OnlineReplies::LrclibRecord> OnlineReplies::parseLrclibRecord(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    return lrclibRecordOf(doc.object());
}

QList<OnlineReplies::LrclibRecord> OnlineReplies::parseLrclibSearch(const QByteArray &body)
{
    QList<LrclibRecord> out;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    for (const QJsonValue &v : doc.array())
        if (v.isObject())
            out.append(lrclibRecordOf(v.toObject()));
    return out;
}

QString OnlineReplies::lrclibLyric(const LrclibRecord &record, bool trim)
{
    if (!record.hasLyrics())
        return {};
    if (!trim)
        return record.syncedLyrics.isEmpty() ? record.plainLyrics : record.syncedLyrics;
    if (!record.plainLyrics.isEmpty())
        return record.plainLyrics;
    return OnlineRules::trimUselessInfoInLRC(record.syncedLyrics, true);
}
