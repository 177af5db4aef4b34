// Field names and keys, legacy text conversion and small helpers of the engine.
#include "EngineTypes.h"

#include "platform/TextEncodings.h"

namespace Engine {

namespace {
struct ExtensionKind {
    const char *extension;
    Kind kind;
};
// The one list of file name extensions Velmora reads: the engine's guess
// when a file's first bytes do not tell its kind, and what folder scans and
// the open dialog gather (OrvaAudioFileMgr::audioExtensions).
constexpr ExtensionKind kExtensions[] = {
    {"mp3", Kind::Mpeg},      {"flac", Kind::Flac}, {"m4a", Kind::Mp4}, {"ape", Kind::Ape},  {"ogg", Kind::OggVorbis},
    {"oga", Kind::OggVorbis}, {"m4b", Kind::Mp4},   {"mp4", Kind::Mp4}, {"mp2", Kind::Mpeg}, {"mpga", Kind::Mpeg},
};
}  // namespace

std::optional<Kind> kindForExtension(const QString &extension)
{
    for (const ExtensionKind &e : kExtensions)
        if (extension.compare(QLatin1String(e.extension), Qt::CaseInsensitive) == 0)
            return e.kind;
    return std::nullopt;
}

const QStringList &audioExtensions()
{
    static const QStringList list = [] {
        QStringList out;
        for (const ExtensionKind &e : kExtensions)
            out.append(QLatin1String(e.extension));
        return out;
    }();
    return list;
}

bool isAscii(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

bool isLatin1(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

const QString &fieldName(int f)
{
    static const std::array<QString, FieldCount> names = {
        QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Album"),
        QStringLiteral("AlbumArtist"), QStringLiteral("Composer"), QStringLiteral("Genre"),
        QStringLiteral("Date"), QStringLiteral("Track"), QStringLiteral("DiscNumber"),
        QStringLiteral("Comment"), QStringLiteral("Grouping"), QStringLiteral("Publisher"),
        QStringLiteral("Copyright"), QStringLiteral("Lyric")};
    return names[f];
}

const QString &fieldKey(int f)
{
    static const std::array<QString, FieldCount> keys = {
        QStringLiteral("TITLE"), QStringLiteral("ARTIST"), QStringLiteral("ALBUM"),
        QStringLiteral("ALBUMARTIST"), QStringLiteral("COMPOSER"), QStringLiteral("GENRE"),
        QStringLiteral("DATE"), QStringLiteral("TRACKNUMBER"), QStringLiteral("DISCNUMBER"),
        QStringLiteral("COMMENT"), QStringLiteral("GROUPING"), QStringLiteral("PUBLISHER"),
        QStringLiteral("COPYRIGHT"), QStringLiteral("LYRICS")};
    return keys[f];
}

const QString &picturesKey()
{
    static const QString key = QStringLiteral("PICTURES");
    return key;
}

int fieldForName(const QString &name)
{
    for (int f = 0; f < FieldCount; ++f) {
        if (fieldName(f).compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    return -1;
}

bool decodeLegacy(const QByteArray &bytes, const QString &encodingId, QString *out)
{
    const std::optional<QString> text = TextEncodings::decode(bytes, encodingId);
    if (!text)
        return false;
    *out = *text;
    return true;
}

bool encodeLegacy(const QString &text, const QString &encodingId, QByteArray *out)
{
    const std::optional<QByteArray> bytes = TextEncodings::encode(text, encodingId);
    if (!bytes)
        return false;
    *out = *bytes;
    return true;
}

int storedPictureType(int type, Kind kind)
{
    // FLAC keeps a 32-bit number, read into an int: one above 2^31 reads
    // negative and is written back as the same bits, not as 0.
    return kind == Kind::Mpeg ? qBound(0, type, 255) : type;
}

QString sniffMime(const QByteArray &data)
{
    if (data.startsWith("\xFF\xD8"))
        return QStringLiteral("image/jpeg");
    if (data.startsWith("\x89PNG"))
        return QStringLiteral("image/png");
    if (data.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    if (data.startsWith("BM"))
        return QStringLiteral("image/bmp");
    if (data.size() > 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

}  // namespace Engine
