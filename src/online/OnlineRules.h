#pragma once
// The pure rules of the cover and lyric lookups: the QianQian search encoding
// and verification code, the lyric trimming rule, how values are escaped into
// request addresses, and the request addresses themselves. No network, no
// widgets; every function is safe on any thread.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace OnlineRules {
// The lowercase hex of the string's UTF-16LE bytes, no byte-order mark: "ab" -> "61006200".
QString utf16string(const QString &text);

// The QianQian verification code of a lyric id, as a signed decimal text.
QString CreateQianQianCode(const QString &artist, const QString &title, qint32 lrcID);

// A leading integer as C's strtol reads it, into 32 bits: white space skipped,
// an optional sign, the decimal digits that follow; 0 without digits; values
// beyond the range stop at its ends.
qint32 leadingInt32(const QString &text);

// QianQian matches on the title and artist without spaces or apostrophes, in
// lower case (locale-independent).
QString qianQianNormalized(const QString &text);

// Strips every bracketed tag ("[ti:Song]", "[00:12.34]") and the white space
// at both ends. With trim false, or an empty lyric, the text comes back as it
// is. A "]" before the first "[" stays: the tag ends at the first "]" after it.
QString trimUselessInfoInLRC(const QString &lyric, bool trim);
// The same with the user's "TrimLRCTime" setting.
QString trimUselessInfoInLRC(const QString &lyric);

// Percent-encodes a whole address from UTF-8: everything but the characters
// RFC 2396 allows in a URL (letters, digits, - _ . ! ~ * ' ( ) ; / ? : @ & = + $ , #)
// becomes %XX (uppercase), "%" and space included.
QByteArray wholeUrlEscape(const QString &text);
// One value inside a query or path: as wholeUrlEscape, and also "&", "=", "+",
// "#" and "?" are escaped, so a value cannot end its argument, start another
// or cut the query short ("Simon & Garfunkel", "Who?").
QByteArray escapeUrlValue(const QString &value);

// Request addresses. `base` is a service's base address (scheme and host,
// from Services); values are escaped with escapeUrlValue unless said otherwise.
// "/2.0/?method=album.getinfo&api_key=K&album=A&artist=B"
QUrl lastfmAlbumUrl(const QString &base, const QString &apiKey, const QString &album, const QString &artist);
// The same address unescaped, for the log line "url string:%1".
QString lastfmAlbumText(const QString &base, const QString &apiKey, const QString &album, const QString &artist);
// "/dll/lyricsvr.dll?sh?Artist=<hex>&Title=<hex>&Flags=0" of the already normalised texts.
QUrl qianQianSearchUrl(const QString &base, const QString &normalizedArtist, const QString &normalizedTitle);
// "/dll/lyricsvr.dll?dl?Id=<id>&Code=<code>"; the id is the reply's text, escaped.
QUrl qianQianDownloadUrl(const QString &base, const QString &idText, const QString &code);
// "/x?op=12&count=1&title=T$$A$$$$"
QUrl baiduSearchUrl(const QString &base, const QString &title, const QString &artist);
QString baiduSearchText(const QString &base, const QString &title, const QString &artist);
// "/bdlrc/<id / 100>/<id>.lrc"
QString baiduLyricPath(int lrcId);

// MusicBrainz release search for an album by an artist (JSON):
// "/ws/2/release/?query=release:"<album>" AND artist:"<artist>"&fmt=json&limit=10".
QUrl musicBrainzReleaseSearchUrl(const QString &base, const QString &artist, const QString &album);
// A phrase of the search's (Lucene) query syntax: quoted, with " and \ escaped.
QString luceneQuoted(const QString &text);
// A MusicBrainz id in its canonical form (lowercase, no braces); empty when
// the text is not one. Ids from replies go into paths only through this.
QString canonicalMbid(const QString &text);
// The Cover Art Archive's front image of a release, 500 px: "/release/<mbid>/front-500".
QUrl coverArtArchiveFrontUrl(const QString &base, const QString &mbid);
// LRCLIB: "/api/get?artist_name=..&track_name=..&album_name=..&duration=<s>"
// and "/api/search?track_name=..&artist_name=..[&album_name=..]".
QUrl lrclibGetUrl(const QString &base, const QString &artist, const QString &title, const QString &album,
                  int durationSeconds);
QUrl lrclibSearchUrl(const QString &base, const QString &artist, const QString &title, const QString &album);
// The User-Agent MusicBrainz, the Cover Art Archive and LRCLIB ask for: name,
// version and a contact ("Velmora/0.1.0 ( someone@example.org )"), from
// "Services/ClientContact", else the maker's support address or website,
// else the application id.
QByteArray identifyingUserAgent();

// The lyric web sites of the lyrics panel, in pop-up order.
struct LyricSite {
    const char *title;       // the pop-up item: the site's name
    const char *serviceKey;  // its base address in Services
    const char *format;      // path and query; %1 artist, %2 title
};
const QList<LyricSite> &lyricSites();
// The search page of site `index` for artist and title; empty when the index
// is not a site's or the site is switched off.
QUrl lyricSiteUrl(int index, const QString &artist, const QString &title);
}  // namespace OnlineRules
