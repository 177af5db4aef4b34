#pragma once
// Readers of the web services' replies, each taking the body as received.
// Replies are untrusted: every reader copes with any bytes (another shape,
// truncation, a huge text) by reporting what it could not find.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace OnlineReplies {
// Last.fm album.getinfo (strict XML). `document` false: the reply did not
// parse (error says why). Else `url` is the text of the last
// ./lfm/album/image element sized "extralarge" (possibly empty), or none.
struct LastfmAlbum {
    bool document = false;
    QString error;
    int images = 0;  // ./lfm/album/image elements seen
    std::optional<QString> url;
};
LastfmAlbum parseLastfmAlbum(const QByteArray &body);

// QianQian search (repaired XML): ./result/lrc in document order.
struct QianQianResult {
    QString id;  // as received
    QString title;
    QString artist;
};
struct QianQianSearch {
    bool document = false;
    QString error;
    QList<QianQianResult> results;
};
QianQianSearch parseQianQianSearch(const QByteArray &body);

// Baidu search (repaired XML): the first ./result/count and the first
// ./result/url/lrcid, read as integers; none when absent.
struct BaiduSearch {
    bool document = false;
    QString error;
    std::optional<qint32> count;
    std::optional<qint32> lrcId;
};
BaiduSearch parseBaiduSearch(const QByteArray &body);

// MusicBrainz release search (JSON): the releases with their score (0 to
// 100), in the order sent. `document` false: not a JSON object.
struct MusicBrainzRelease {
    QString id;  // as received; see OnlineRules::canonicalMbid
    int score = 0;
    QString title;
};
struct MusicBrainzSearch {
    bool document = false;
    QList<MusicBrainzRelease> releases;
};
MusicBrainzSearch parseMusicBrainzReleases(const QByteArray &body);
// The best-scoring release whose score is at least `minScore` and whose id is
// a MusicBrainz id (the first of equal scores), as its canonical id; empty when none.
QString bestMusicBrainzRelease(const MusicBrainzSearch &search, int minScore);
// Below this a release is taken for another album.
inline constexpr int kMusicBrainzMinScore = 90;

// LRCLIB records (JSON): one from /api/get, a list from /api/search.
struct LrclibRecord {
    bool instrumental = false;
    QString plainLyrics;
    QString syncedLyrics;
    bool hasLyrics() const { return !instrumental && (!plainLyrics.isEmpty() || !syncedLyrics.isEmpty()); }
};
std::optional<LrclibRecord> parseLrclibRecord(const QByteArray &body);
QList<LrclibRecord> parseLrclibSearch(const QByteArray &body);
// The lyric to keep: with trimming off the synced one with its time tags
// (else the plain one); on, the plain one (else the synced one trimmed).
QString lrclibLyric(const LrclibRecord &record, bool trim);

// Lyric bodies: strict decoding, none when a byte is invalid.
std::optional<QString> decodeQianQianLyric(const QByteArray &body);  // UTF-8
std::optional<QString> decodeBaiduLyric(const QByteArray &body);     // GB 18030
}  // namespace OnlineReplies
