#include "online/OnlineAlbumImgLRCFetcher.h"

#include "online/OnlineKeys.h"
#include "online/OnlinePacing.h"
#include "online/OnlineReplies.h"
#include "online/OnlineRules.h"
#include "platform/HttpClient.h"
#include "platform/KQLog.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/Services.h"

#include <cmath>

namespace {
HttpOptions textReplyOptions()
{
    HttpOptions o;
    o.maxBytes = OnlineAlbumImgLRCFetcher::kMaxTextReplyBytes;
    return o;
}

HttpOptions identifiedOptions()
{
    HttpOptions o = textReplyOptions();
    o.headers.append({QByteArray("User-Agent"), OnlineRules::identifyingUserAgent()});
    o.headers.append({QByteArray("Accept"), QByteArray("application/json")});
    return o;
}

// A bounded piece of a reply for the log.
QString logExcerpt(const QByteArray &body)
{
    constexpr qsizetype kMax = 1024;
    QString text = QString::fromUtf8(body.left(kMax));
    if (body.size() > kMax)
        text += QStringLiteral("...");
    return text;
}
}  // namespace

OnlineAlbumImgLRCFetcher::OnlineAlbumImgLRCFetcher() = default;

OnlineAlbumImgLRCFetcher::~OnlineAlbumImgLRCFetcher()
{
    // The window lives on the main thread; the fetcher may end elsewhere.
    if (mLrcSelWncCtl)
        mLrcSelWncCtl->deleteLater();
}

void OnlineAlbumImgLRCFetcher::setLastfmApiKey(const QString &key)
{
    mLastfmApiKey = key.trimmed();
    KQLogging::addRedactedValue(mLastfmApiKey);
}

QString OnlineAlbumImgLRCFetcher::utf16string(const QString &text) { return OnlineRules::utf16string(text); }

QString OnlineAlbumImgLRCFetcher::CreateQianQianCode(const QString &artist, const QString &title, qint32 lrcID)
{
    const QString code = OnlineRules::CreateQianQianCode(artist, title, lrcID);
    KQLog(QStringLiteral("code:%1").arg(code));
    return code;
}

void OnlineAlbumImgLRCFetcher::reportImage(const QString &url)
{
    if (mDelegate)
        mDelegate->onlineFetherDidGetImageURLString(url);
}

void OnlineAlbumImgLRCFetcher::reportLyric(const QString &lrc)
{
    if (mDelegate)
        mDelegate->onlineFetherDidGetLRC(lrc);
}

void OnlineAlbumImgLRCFetcher::reportNetError(const QString &error)
{
    if (mDelegate)
        mDelegate->onlineFetherDidRecieveNetError(error);
}

void OnlineAlbumImgLRCFetcher::beginDownloadWithTitle(const QString &title, const QString &artist, const QString &album,
                                                      double durationSeconds)
{
    if (!artist.isEmpty() && !album.isEmpty())
        fetchAlbumImgWithArtist(artist, album);
    if (artist.isEmpty() || title.isEmpty())
        return;
    switch (Preferences::shared().intValue(OnlineKeys::kServerType)) {
    case OnlineKeys::kServerQianQian: fetchLRCWithTitle(title, artist); break;
    case OnlineKeys::kServerBaidu: fetchLRCBaiduWithTitle(title, artist); break;
    case OnlineKeys::kServerLrclib: fetchLRCLrclibWithTitle(title, artist, album, durationSeconds); break;
    default: break;  // no lyric service chosen
    }
}

bool OnlineAlbumImgLRCFetcher::canAskLastfm(const QString &apiKey)
{
    return !apiKey.trimmed().isEmpty() && Services::isConfigured(QLatin1String(Services::kLastfmHost));
}

bool OnlineAlbumImgLRCFetcher::canAskCoverArtArchive()
{
    return Services::isConfigured(QLatin1String(Services::kMusicBrainzHost))
           && Services::isConfigured(QLatin1String(Services::kCoverArtArchiveHost));
}

void OnlineAlbumImgLRCFetcher::fetchAlbumImgWithArtist(const QString &artist, const QString &album)
{
    std::optional<QString> found = lastfmAlbumImage(artist, album);
    if (!found || found->isEmpty()) {
        if (std::optional<QString> archive = coverArtArchiveImage(artist, album))
            found = archive;
    }
    // Nothing could be asked: the caller says why once, not per file.
    if (found)
        reportImage(*found);
}

std::optional<QString> OnlineAlbumImgLRCFetcher::lastfmAlbumImage(const QString &artist, const QString &album)
{
    if (!canAskLastfm(mLastfmApiKey))
        return std::nullopt;
    const QString base = Services::base(QLatin1String(Services::kLastfmHost));
    KQLog(QStringLiteral("url string:%1").arg(OnlineRules::lastfmAlbumText(base, mLastfmApiKey, album, artist)));
    const QUrl url = OnlineRules::lastfmAlbumUrl(base, mLastfmApiKey, album, artist);
    KQLog(QStringLiteral("after url:%1").arg(url.toString(QUrl::FullyEncoded)));
    const HttpResult reply = HttpClient::get(url, textReplyOptions());
    if (!reply.ok()) {
        KQLog(QStringLiteral("document is null,error:%1").arg(reply.errorText));
        return QString();
    }
    const OnlineReplies::LastfmAlbum parsed = OnlineReplies::parseLastfmAlbum(reply.body);
    if (!parsed.document) {
        KQLog(QStringLiteral("document is null,error:%1").arg(parsed.error));
        return QString();
    }
    KQLog(QStringLiteral("elements:%1").arg(parsed.images));
    return parsed.url.value_or(QString());
}

std::optional<QString> OnlineAlbumImgLRCFetcher::coverArtArchiveImage(const QString &artist, const QString &album)
{
    if (!canAskCoverArtArchive())
        return std::nullopt;
    const QUrl search = OnlineRules::musicBrainzReleaseSearchUrl(
        Services::base(QLatin1String(Services::kMusicBrainzHost)), artist, album);
    const HttpResult reply = OnlinePacing::get(search, identifiedOptions(), &OnlineRateLimiter::musicBrainz());
    if (!reply.ok()) {
        KQLog(QStringLiteral("musicbrainz search failed:%1").arg(reply.errorText));
        return QString();
    }
    const OnlineReplies::MusicBrainzSearch releases = OnlineReplies::parseMusicBrainzReleases(reply.body);
    const QString mbid = OnlineReplies::bestMusicBrainzRelease(releases, OnlineReplies::kMusicBrainzMinScore);
    KQLog(QStringLiteral("musicbrainz releases:%1 chosen:%2").arg(releases.releases.size()).arg(mbid));
    if (mbid.isEmpty())
        return QString();
    return OnlineRules::coverArtArchiveFrontUrl(Services::base(QLatin1String(Services::kCoverArtArchiveHost)), mbid)
        .toString(QUrl::FullyEncoded);
}

void OnlineAlbumImgLRCFetcher::fetchLRCWithTitle(const QString &title, const QString &artist)
{
    const QString base = Services::base(QLatin1String(Services::kQianQianHost));
    if (base.isEmpty())
        return;
    const QString normTitle = OnlineRules::qianQianNormalized(title);
    const QString normArtist = OnlineRules::qianQianNormalized(artist);
    KQLog(QStringLiteral("title:%1,artist:%2").arg(normTitle, normArtist));
    const HttpResult reply =
        HttpClient::get(OnlineRules::qianQianSearchUrl(base, normArtist, normTitle), textReplyOptions());
    if (!reply.ok()) {
        reportNetError(reply.errorText);
        return;
    }
    const OnlineReplies::QianQianSearch search = OnlineReplies::parseQianQianSearch(reply.body);
    if (!search.document) {
        reportNetError(search.error);
        return;
    }
    KQLog(QStringLiteral("doc:%1").arg(logExcerpt(reply.body)));
    KQLog(QStringLiteral("elements:%1").arg(search.results.size()));
    if (search.results.isEmpty()) {
        reportLyric(QString());
        return;
    }

    QList<LRCSelectItem> items;
    int chosen = -1;
    for (const OnlineReplies::QianQianResult &r : search.results) {
        items.append({r.title, r.artist});
        if (r.title == title && r.artist == artist) {
            chosen = int(items.size()) - 1;
            break;
        }
    }
    if (chosen < 0) {
        KQLog(QStringLiteral("not find music..."));
        const int pop = Preferences::shared().intValue(OnlineKeys::kPopLRCWnd);
        if (pop == 2) {
            chosen = 0;
        } else if (pop == 0) {
            reportLyric(QString());
            return;
        } else {
            chosen = askChoice(items, title, artist);
            if (chosen < 0)
                return;  // declined: neither found nor failed
        }
    }

    const OnlineReplies::QianQianResult &result = search.results.at(chosen);
    KQLog(QStringLiteral("--%1--%2--%3").arg(result.id, result.title, result.artist));
    const QString code = CreateQianQianCode(result.artist, result.title, OnlineRules::leadingInt32(result.id));
    const HttpResult lyric =
        HttpClient::get(OnlineRules::qianQianDownloadUrl(base, result.id, code), textReplyOptions());
    std::optional<QString> text;
    if (lyric.ok())
        text = OnlineReplies::decodeQianQianLyric(lyric.body);
    else
        KQLog(QStringLiteral("lyric download failed:%1").arg(lyric.errorText));
    reportLyric(OnlineRules::trimUselessInfoInLRC(text.value_or(QString())));
}

int OnlineAlbumImgLRCFetcher::askChoice(const QList<LRCSelectItem> &items, const QString &title, const QString &artist)
{
    int status = 0;
    int row = -1;
    MainThread::postAndWait([&] {
        if (!mLrcSelWncCtl)
            mLrcSelWncCtl = new LrcSelWndCtl;
        mLrcSelWncCtl->flushWithArray(items, title, artist);
        mLrcSelWncCtl->runModal();
        status = mLrcSelWncCtl->exitStatus();
        row = mLrcSelWncCtl->selectedRow();
    });
    // Confirmed without a row: there is nothing to download, as if declined.
    if (status < 1 || row < 0 || row >= items.size())
        return -1;
    return row;
}

void OnlineAlbumImgLRCFetcher::fetchLRCBaiduWithTitle(const QString &title, const QString &artist)
{
    const QString base = Services::base(QLatin1String(Services::kBaiduHost));
    if (base.isEmpty())
        return;
    KQLog(QStringLiteral("baidu url str:%1").arg(OnlineRules::baiduSearchText(base, title, artist)));
    const HttpResult reply = HttpClient::get(OnlineRules::baiduSearchUrl(base, title, artist), textReplyOptions());
    if (!reply.ok()) {
        reportNetError(reply.errorText);
        return;
    }
    const OnlineReplies::BaiduSearch search = OnlineReplies::parseBaiduSearch(reply.body);
    if (!search.document) {
        reportNetError(search.error);
        return;
    }
    KQLog(QStringLiteral("elements:%1").arg(logExcerpt(reply.body)));
    if (search.count)
        KQLog(QStringLiteral("count:%1").arg(*search.count));
    if (!search.count || *search.count <= 0) {
        reportLyric(QString());
        return;
    }
    if (search.lrcId)
        KQLog(QStringLiteral("get lrcid:%1").arg(*search.lrcId));
    if (!search.lrcId || *search.lrcId <= 0) {
        reportLyric(QString());
        return;
    }
    const QString path = OnlineRules::baiduLyricPath(*search.lrcId);
    const QString address = base + path;
    KQLog(QStringLiteral("lrc url str:%1").arg(address));
    const HttpResult lyric = HttpClient::get(QUrl(address, QUrl::StrictMode), textReplyOptions());
    std::optional<QString> text;
    if (lyric.ok())
        text = OnlineReplies::decodeBaiduLyric(lyric.body);
    else
        KQLog(QStringLiteral("lyric download failed:%1").arg(lyric.errorText));
    reportLyric(OnlineRules::trimUselessInfoInLRC(text.value_or(QString())));
}

void OnlineAlbumImgLRCFetcher::fetchLRCLrclibWithTitle(const QString &title, const QString &artist,
                                                       const QString &album, double durationSeconds)
{
    const QString base = Services::base(QLatin1String(Services::kLrclibHost));
    if (base.isEmpty())
        return;
    const bool trim = Preferences::shared().boolValue(OnlineKeys::kTrimLRCTime);
    const int seconds = int(std::lround(std::max(0.0, durationSeconds)));
    if (!album.isEmpty() && seconds > 0) {
        const HttpResult reply =
            OnlinePacing::get(OnlineRules::lrclibGetUrl(base, artist, title, album, seconds), identifiedOptions());
        if (reply.ok()) {
            if (const std::optional<OnlineReplies::LrclibRecord> record = OnlineReplies::parseLrclibRecord(reply.body);
                record && record->hasLyrics()) {
                reportLyric(OnlineReplies::lrclibLyric(*record, trim));
                return;
            }
        } else if (reply.status != 404) {
            // The service did not answer: asking it again now would wait as long.
            KQLog(QStringLiteral("lrclib get failed:%1").arg(reply.errorText));
            reportLyric(QString());
            return;
        }
    }
    const HttpResult reply =
        OnlinePacing::get(OnlineRules::lrclibSearchUrl(base, artist, title, album), identifiedOptions());
    if (!reply.ok()) {
        KQLog(QStringLiteral("lrclib search failed:%1").arg(reply.errorText));
        reportLyric(QString());
        return;
    }
    for (const OnlineReplies::LrclibRecord &record : OnlineReplies::parseLrclibSearch(reply.body)) {
        if (record.hasLyrics()) {
            reportLyric(OnlineReplies::lrclibLyric(record, trim));
            return;
        }
    }
    reportLyric(QString());
}
