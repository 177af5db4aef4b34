#pragma once
// Private to src/engine: where each field lives in each tag format, and the
// conversions between TagLib and Qt types. Reader and writer share these so
// that a value is written where it is read from.
#include "EngineTypes.h"

#include <taglib/tstring.h>
#include <taglib/tbytevector.h>

#include <vector>

namespace Engine {

inline QString qs(const TagLib::String &s)
{
    const std::wstring &w = s.toWString();
    return QString::fromWCharArray(w.data(), qsizetype(w.size()));
}

inline TagLib::String ts(const QString &s)
{
    return TagLib::String(s.toStdWString());
}

inline QByteArray qb(const TagLib::ByteVector &v) { return QByteArray(v.data(), qsizetype(v.size())); }
inline TagLib::ByteVector tb(const QByteArray &a) { return TagLib::ByteVector(a.constData(), unsigned(a.size())); }

// Keys of a field in Vorbis comments (upper case), first = the one written
// when the file has none of them. Track and disc totals are separate keys.
inline const std::vector<const char *> &xiphKeys(int f)
{
    static const std::vector<const char *> keys[FieldCount] = {
        {"TITLE"}, {"ARTIST"}, {"ALBUM"}, {"ALBUMARTIST", "ALBUM ARTIST"}, {"COMPOSER"},
        {"GENRE"}, {"DATE", "YEAR"}, {"TRACKNUMBER"}, {"DISCNUMBER"}, {"COMMENT", "DESCRIPTION"},
        {"GROUPING", "CONTENTGROUP"}, {"PUBLISHER", "ORGANIZATION", "LABEL"}, {"COPYRIGHT"},
        {"LYRICS", "UNSYNCEDLYRICS"}};
    return keys[f];
}
inline const std::vector<const char *> &xiphTotalKeys(int f)
{
    static const std::vector<const char *> track = {"TRACKTOTAL", "TOTALTRACKS"};
    static const std::vector<const char *> disc = {"DISCTOTAL", "TOTALDISCS"};
    static const std::vector<const char *> none;
    return f == Track ? track : f == DiscNumber ? disc : none;
}

// APE item keys (TagLib keeps them upper case).
inline const std::vector<const char *> &apeKeys(int f)
{
    static const std::vector<const char *> keys[FieldCount] = {
        {"TITLE"}, {"ARTIST"}, {"ALBUM"}, {"ALBUM ARTIST", "ALBUMARTIST"}, {"COMPOSER"},
        {"GENRE"}, {"YEAR"}, {"TRACK"}, {"DISC"}, {"COMMENT"}, {"GROUPING"},
        {"PUBLISHER", "LABEL"}, {"COPYRIGHT"}, {"LYRICS", "UNSYNCED LYRICS"}};
    return keys[f];
}

// MP4 atom names, as Latin-1 (\251 is the copyright sign).
inline const std::vector<const char *> &mp4Keys(int f)
{
    static const std::vector<const char *> keys[FieldCount] = {
        {"\251nam"}, {"\251ART"}, {"\251alb"}, {"aART"}, {"\251wrt"}, {"\251gen", "gnre"},
        {"\251day"}, {"trkn"}, {"disk"}, {"\251cmt"}, {"\251grp"},
        {"\251pub", "----:com.apple.iTunes:LABEL", "----:com.apple.iTunes:PUBLISHER"}, {"cprt"},
        {"\251lyr"}};
    return keys[f];
}
inline TagLib::String mp4Key(const char *k) { return TagLib::String(k, TagLib::String::Latin1); }

// ID3v2 text frames of the simple fields; Comment and Lyric use COMM and USLT.
inline const char *id3Frame(int f)
{
    static const char *ids[FieldCount] = {"TIT2", "TPE1", "TALB", "TPE2", "TCOM", "TCON", "TDRC",
                                          "TRCK", "TPOS", "COMM", "TIT1", "TPUB", "TCOP", "USLT"};
    return ids[f];
}

// Picture type <-> APE cover item key.
inline const std::vector<const char *> &apeCoverNames()
{
    static const std::vector<const char *> names = {
        "OTHER", "ICON", "OTHER ICON", "FRONT", "BACK", "LEAFLET", "MEDIA", "LEAD ARTIST",
        "ARTIST", "CONDUCTOR", "BAND", "COMPOSER", "LYRICIST", "RECORDING LOCATION",
        "DURING RECORDING", "DURING PERFORMANCE", "VIDEO CAPTURE", "FISH", "ILLUSTRATION",
        "BAND LOGOTYPE", "PUBLISHER LOGOTYPE"};
    return names;
}

// Splits "n/total" into its parts, trimmed; total empty when there is none.
inline void splitPair(const QString &v, QString *n, QString *total)
{
    const qsizetype slash = v.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        *n = v.trimmed();
        total->clear();
    } else {
        *n = v.left(slash).trimmed();
        *total = v.mid(slash + 1).trimmed();
    }
}

}  // namespace Engine
