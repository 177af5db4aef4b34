#include "online/OnlineRules.h"

#include <QUuid>
#include <limits>

#include "online/OnlineKeys.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/Services.h"

namespace {
bool isUrlCharacter(uchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    static constexpr char kMarks[] = "-_.!~*'();/?:@&=+$,#";
    for (const char *m = kMarks; *m; ++m)
        if (c == uchar(*m))
            return true;
    return false;
}

QByteArray escape(const QString &text, const char *alsoEscape)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const uchar c = uchar(ch);
        bool keep = isUrlCharacter(c);
        for (const char *e = alsoEscape; keep && *e; ++e)
            if (c == uchar(*e))
                keep = false;
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

QUrl strictUrl(const QByteArray &encoded) { return QUrl::fromEncoded(encoded, QUrl::StrictMode); }
}  // namespace

QString OnlineRules::utf16string(const QString &text)
{
    QString out;
    out.reserve(text.size() * 4);
    static constexpr char kHex[] = "0123456789abcdef";
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        for (const uchar byte : {uchar(u & 0xFF), uchar(u >> 8)}) {
            out += QLatin1Char(kHex[byte >> 4]);
            out += QLatin1Char(kHex[byte & 0xF]);
        }
    }
    return out;
}

QString OnlineRules::CreateQianQianCode(const QString &artist, const QString &title, qint32 lrcID)
{
    const QByteArray s = artist.toUtf8() + title.toUtf8();
    const quint32 id = quint32(lrcID);
    const quint32 b0 = id & 0xFF, b1 = (id >> 8) & 0xFF, b2 = (id >> 16) & 0xFF, b3 = (id >> 24) & 0xFF;
    const quint32 x = b2 != 0 ? b2 : (b1 ^ 0xFF);
    const quint32 y = id > 0xFFFFFFu ? b3 : (~id & 0xFF);
    const quint32 t3 = (b0 << 24) | (x << 16) | (b1 << 8) | y;
    const auto byteAt = [&s](qsizetype j) { return quint32(qint32(qint8(s.at(j)))); };
    quint32 t2 = 0;
    for (qsizetype j = s.size() - 1; j >= 0; --j)
        t2 = (t2 << (4 + j % 2)) + t2 + byteAt(j);
    quint32 t1 = 0;
    for (qsizetype j = 0; j < s.size(); ++j)
        t1 = (t1 << (3 + j % 2)) + t1 + byteAt(j);
    quint32 r = t2 ^ t3;
    r = r + (t1 | id);
    r = r * (t1 | t3);
    r = r * (t2 ^ id);
    return QString::number(qint32(r));
}

qint32 OnlineRules::leadingInt32(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    constexpr qint64 kLimit = qint64(std::numeric_limits<qint32>::max()) + 1;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
        value = std::min(kLimit, value * 10 + (text.at(i).unicode() - u'0'));
    if (negative)
        return qint32(std::max(-value, qint64(std::numeric_limits<qint32>::min())));
    return qint32(std::min(value, qint64(std::numeric_limits<qint32>::max())));
}

QString OnlineRules::qianQianNormalized(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    out.remove(QLatin1Char('\''));
    return out.toLower();  // Unicode case mapping, not the locale's
}

QString OnlineRules::trimUselessInfoInLRC(const QString &lyric, bool trim)
{
    if (!trim || lyric.isEmpty())
        return lyric;
    // One pass: a tag runs from a "[" to the first "]" after it (what is left
    // before the next "[" holds none, so taking tags out one at a time from
    // the start finds the same ones). Taking each out in place would cost the
    // square of the length: minutes for a hostile reply of 8 MB.
    QString text;
    text.reserve(lyric.size());
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = lyric.indexOf(QLatin1Char('['), pos);
        const qsizetype close = open < 0 ? -1 : lyric.indexOf(QLatin1Char(']'), open);
        if (close < 0)
            break;
        text += QStringView(lyric).mid(pos, open - pos);
        pos = close + 1;
    }
    text += QStringView(lyric).mid(pos);
    return text.trimmed();
}

QString OnlineRules::trimUselessInfoInLRC(const QString &lyric)
{
    return trimUselessInfoInLRC(lyric, Preferences::shared().boolValue(OnlineKeys::kTrimLRCTime));
}

QByteArray OnlineRules::wholeUrlEscape(const QString &text) { return escape(text, ""); }

QByteArray OnlineRules::escapeUrlValue(const QString &value) { return escape(value, "&=+#?"); }

QString OnlineRules::lastfmAlbumText(const QString &base, const QString &apiKey, const QString &album,
                                     const QString &artist)
{
    return base + QStringLiteral("/2.0/?method=album.getinfo&api_key=%1&album=%2&artist=%3").arg(apiKey, album, artist);
}

QUrl OnlineRules::lastfmAlbumUrl(const QString &base, const QString &apiKey, const QString &album,
                                 const QString &artist)
{
    return strictUrl(wholeUrlEscape(base) + "/2.0/?method=album.getinfo&api_key=" + escapeUrlValue(apiKey)
                     + "&album=" + escapeUrlValue(album) + "&artist=" + escapeUrlValue(artist));
}

QUrl OnlineRules::qianQianSearchUrl(const QString &base, const QString &normalizedArtist,
                                    const QString &normalizedTitle)
{
    return strictUrl(wholeUrlEscape(base) + "/dll/lyricsvr.dll?sh?Artist=" + utf16string(normalizedArtist).toLatin1()
                     + "&Title=" + utf16string(normalizedTitle).toLatin1() + "&Flags=0");
}

QUrl OnlineRules::qianQianDownloadUrl(const QString &base, const QString &idText, const QString &code)
{
    return strictUrl(wholeUrlEscape(base) + "/dll/lyricsvr.dll?dl?Id=" + escapeUrlValue(idText)
                     + "&Code=" + escapeUrlValue(code));
}

QString OnlineRules::baiduSearchText(const QString &base, const QString &title, const QString &artist)
{
    return base + QStringLiteral("/x?op=12&count=1&title=%1$$%2$$$$").arg(title, artist);
}

QUrl OnlineRules::baiduSearchUrl(const QString &base, const QString &title, const QString &artist)
{
    return strictUrl(wholeUrlEscape(base) + "/x?op=12&count=1&title=" + escapeUrlValue(title) + "$$"
                     + escapeUrlValue(artist) + "$$$$");
}

QString OnlineRules::baiduLyricPath(int lrcId)
{
    return QStringLiteral("/bdlrc/%1/%2.lrc").arg(lrcId / 100).arg(lrcId);
}

QString OnlineRules::luceneQuoted(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QUrl OnlineRules::musicBrainzReleaseSearchUrl(const QString &base, const QString &artist, const QString &album)
{
    const QString query = QStringLiteral("release:%1 AND artist:%2").arg(luceneQuoted(album), luceneQuoted(artist));
    return strictUrl(wholeUrlEscape(base) + "/ws/2/release/?query=" + escapeUrlValue(query) + "&fmt=json&limit=10");
}

QString OnlineRules::canonicalMbid(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() != 36)
        return {};
    const QUuid id = QUuid::fromString(trimmed);
    return id.isNull() ? QString() : id.toString(QUuid::WithoutBraces);
}

QUrl OnlineRules::coverArtArchiveFrontUrl(const QString &base, const QString &mbid)
{
    const QString id = canonicalMbid(mbid);
    if (id.isEmpty())
        return {};
    return strictUrl(wholeUrlEscape(base) + "/release/" + id.toLatin1() + "/front-500");
}

QUrl OnlineRules::lrclibGetUrl(const QString &base, const QString &artist, const QString &title, const QString &album,
                               int durationSeconds)
{
    return strictUrl(wholeUrlEscape(base) + "/api/get?artist_name=" + escapeUrlValue(artist)
                     + "&track_name=" + escapeUrlValue(title) + "&album_name=" + escapeUrlValue(album)
                     + "&duration=" + QByteArray::number(durationSeconds));
}

QUrl OnlineRules::lrclibSearchUrl(const QString &base, const QString &artist, const QString &title,
                                  const QString &album)
{
    QByteArray url = wholeUrlEscape(base) + "/api/search?track_name=" + escapeUrlValue(title)
                     + "&artist_name=" + escapeUrlValue(artist);
    if (!album.isEmpty())
        url += "&album_name=" + escapeUrlValue(album);
    return strictUrl(url);
}

QByteArray OnlineRules::identifyingUserAgent()
{
    QString contact;
    for (const char *key : {Services::kClientContact, Services::kMakerSupportAddress, Services::kMakerWebsite}) {
        contact = Services::value(QLatin1String(key));
        if (!contact.isEmpty())
            break;
    }
    if (contact.isEmpty())
        contact = QStringLiteral("org.velmora.Velmora");
    // Header text: no line breaks or other control characters from a setting.
    QByteArray safe;
    for (const char ch : contact.toUtf8())
        if (uchar(ch) >= 0x20 && ch != 0x7F)
            safe += ch;
    return HttpClient::defaultUserAgent() + " ( " + safe + " )";
}

const QList<OnlineRules::LyricSite> &OnlineRules::lyricSites()
{
    static const QList<LyricSite> sites{
        {"Musixmatch", Services::kLyricSite0Host, "/%1:%2"},
        {"Lyrics.com", Services::kLyricSite1Host, "/search.php?keyword=%1+%2&what=all"},
        {"AZLyrics", Services::kLyricSite2Host, "/search.php?q=%1+%2"},
        {"Genius", Services::kLyricSite3Host, "/search?q=%1+%2"},
        {"LyricsMode", Services::kLyricSite4Host, "/search.php?category=artisttitle&search=%1+%2"},
        {"SongLyrics", Services::kLyricSite5Host, "/index.php?section=search&searchW=%1+%2"},
    };
    return sites;
}

QUrl OnlineRules::lyricSiteUrl(int index, const QString &artist, const QString &title)
{
    if (index < 0 || index >= lyricSites().size())
        return {};
    const LyricSite &site = lyricSites().at(index);
    const QString base = Services::base(QLatin1String(site.serviceKey));
    if (base.isEmpty())
        return {};
    // Filled after escaping, so a "%1" inside the artist is never read as the title's place.
    QByteArray pathAndQuery(site.format);
    const qsizetype first = pathAndQuery.indexOf("%1");
    const QByteArray a = escapeUrlValue(artist);
    pathAndQuery.replace(first, 2, a);
    pathAndQuery.replace(pathAndQuery.indexOf("%2", first + a.size()), 2, escapeUrlValue(title));
    return strictUrl(wholeUrlEscape(base) + pathAndQuery);
}
