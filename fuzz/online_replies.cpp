// The readers of the cover and lyric services' replies, each fed the same
// bytes: Last.fm (strict XML), QianQian and Baidu (repaired XML, lyric
// bodies), MusicBrainz and LRCLIB (JSON). FUZZ_READER picks one, so that each
// has a target, a corpus and figures of its own.
#include "FuzzSupport.h"

#include "online/OnlineReplies.h"
#include "online/OnlineRules.h"

// The build compiles in one of five branches, and each hands the whole input to its parsers. The
// first four check that a reply without a document yields no values; three of them then pass
// parsed ids to the rules that build addresses or paths. Lengths are summed into a total that the
// return value depends on.
VELMORA_FUZZ_INIT

using namespace OnlineReplies;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Run run;
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype total = 0;
#if FUZZ_READER == 1
    const LastfmAlbum album = parseLastfmAlbum(body);
    Fuzz::check(album.document || (album.images == 0 && !album.url), QStringLiteral("an image from no document"));
    // An address needs at least one image counted, while images without an address are accepted: a
    // count of 2 and no address passes, a count of 0 with an address fails.
    Fuzz::check(album.images >= 0 && (!album.url || album.images > 0),
                QStringLiteral("an image address without images"));
    total += album.url ? album.url->size() : 0;
#elif FUZZ_READER == 2
    const QianQianSearch search = parseQianQianSearch(body);
    Fuzz::check(search.document || search.results.isEmpty(), QStringLiteral("results from no document"));
    for (const QianQianResult &r : search.results) {
        total += r.id.size() + r.title.size() + r.artist.size();
        // The download address is built from the reply's id text.
        const QString code = OnlineRules::CreateQianQianCode(r.artist, r.title, OnlineRules::leadingInt32(r.id));
        const QUrl url = OnlineRules::qianQianDownloadUrl(QStringLiteral("http://127.0.0.1"), r.id, code);
        // The id is text from the reply, so the host is compared after the address is built; an
        // empty address is accepted as well, since it leads nowhere.
        Fuzz::check(url.isEmpty() || url.host() == QLatin1String("127.0.0.1"),
                    QStringLiteral("a reply's id moved the download to %1").arg(url.host()));
    }
    // The same bytes are also tried as a lyric body, whatever the search parser made of them.
    if (const std::optional<QString> lyric = decodeQianQianLyric(body))
        total += lyric->size();
#elif FUZZ_READER == 3
    const BaiduSearch search = parseBaiduSearch(body);
    Fuzz::check(search.document || (!search.count && !search.lrcId), QStringLiteral("values from no document"));
    if (search.lrcId) {
        const QString path = OnlineRules::baiduLyricPath(*search.lrcId);
        // The fixed prefix and the ban on ".." together keep the path below that one folder.
        Fuzz::check(path.startsWith(QLatin1String("/bdlrc/")) && !path.contains(QLatin1String("..")),
                    QStringLiteral("the lyric path %1").arg(path));
    }
    if (const std::optional<QString> lyric = decodeBaiduLyric(body))
        total += lyric->size();
#elif FUZZ_READER == 4
    const MusicBrainzSearch search = parseMusicBrainzReleases(body);
    Fuzz::check(search.document || search.releases.isEmpty(), QStringLiteral("releases from no document"));
    const QString best = bestMusicBrainzRelease(search, kMusicBrainzMinScore);
    if (!best.isEmpty()) {
        // Making a canonical id canonical again must change nothing, so a difference shows that an
        // id came through in another form.
        Fuzz::check(OnlineRules::canonicalMbid(best) == best,
                    QStringLiteral("the release id %1 is not canonical").arg(best));
        const QUrl cover = OnlineRules::coverArtArchiveFrontUrl(QStringLiteral("https://127.0.0.1"), best);
        Fuzz::check(cover.host() == QLatin1String("127.0.0.1") && cover.path().endsWith(QLatin1String("/front-500")),
                    QStringLiteral("the cover address %1").arg(cover.toString()));
    }
    for (const MusicBrainzRelease &r : search.releases)
        total += r.id.size() + r.title.size() + r.score;
#elif FUZZ_READER == 5
    // The same bytes go to both parsers, and each record is read with both values of the flag.
    if (const std::optional<LrclibRecord> record = parseLrclibRecord(body))
        total += lrclibLyric(*record, false).size() + lrclibLyric(*record, true).size();
    for (const LrclibRecord &r : parseLrclibSearch(body))
        total += lrclibLyric(r, false).size() + lrclibLyric(r, true).size() + r.hasLyrics();
#else
#error "FUZZ_READER names the reader: 1 Last.fm, 2 QianQian, 3 Baidu, 4 MusicBrainz, 5 LRCLIB"
#endif
    return total < 0;
}
