// Looking at a file's raw bytes: its kind, and the structures that TagLib 1.13
// reads incompletely and would therefore drop on a save (a second or trailing
// ID3v2 tag, ID3v2 frames it failed to parse, a damaged or repeated FLAC
// comment block, an ID3v2 tag in front of Monkey's Audio).
#include "TagMaps.h"

#include "OverlayStream.h"

#include <QFileInfo>
#include <QMap>

#include <cstring>

namespace Engine {

namespace {

quint32 be32(const char *p)
{
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8)
           | quint32(quint8(p[3]));
}
quint32 le32(const char *p)
{
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16)
           | (quint32(quint8(p[3])) << 24);
}
quint32 syncsafe(const char *p)
{
    return (quint32(quint8(p[0]) & 0x7F) << 21) | (quint32(quint8(p[1]) & 0x7F) << 14)
           | (quint32(quint8(p[2]) & 0x7F) << 7) | quint32(quint8(p[3]) & 0x7F);
}
bool isSyncsafe(const char *p)
{
    return !((p[0] | p[1] | p[2] | p[3]) & 0x80);
}

// An ID3v2 header at `p` (10 bytes): true with the whole tag size.
bool id3Header(const QByteArray &d, qsizetype at, qint64 *total, int *version = nullptr, int *flags = nullptr)
{
    if (at < 0 || at + 10 > d.size())
        return false;
    const char *p = d.constData() + at;
    if (p[0] != 'I' || p[1] != 'D' || p[2] != '3')
        return false;
    const int ver = quint8(p[3]);
    if (ver < 2 || ver > 4 || quint8(p[4]) == 0xFF || !isSyncsafe(p + 6))
        return false;
    *total = 10 + qint64(syncsafe(p + 6)) + ((quint8(p[5]) & 0x10) ? 10 : 0);
    if (version)
        *version = ver;
    if (flags)
        *flags = quint8(p[5]);
    return true;
}

bool validFrameId(const char *p)
{
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Frame ids of an ID3v2.3/2.4 tag as stored, walked from the raw bytes.
QList<QByteArray> rawFrameIds(const QByteArray &file, int version, int flags, qint64 total,
                              QList<QByteArray> *texts = nullptr)
{
    QByteArray body = file.mid(10, total - 10 - ((flags & 0x10) ? 10 : 0));
    if (version == 3 && (flags & 0x80))
        body.replace(QByteArray("\xFF\x00", 2), QByteArray("\xFF", 1));
    qsizetype pos = 0;
    if (flags & 0x40) {
        if (body.size() < 4)
            return {};
        pos = version == 3 ? 4 + qsizetype(be32(body.constData())) : qsizetype(syncsafe(body.constData()));
    }
    auto nextOk = [&](qsizetype at) {
        return at == body.size() || (at < body.size() && body[at] == '\0')
               || (at + 4 <= body.size() && validFrameId(body.constData() + at));
    };
    QList<QByteArray> ids;
    while (pos + 10 <= body.size()) {
        const char *p = body.constData() + pos;
        if (p[0] == '\0' || !validFrameId(p))
            break;
        qint64 size = be32(p + 4);
        if (version == 4 && isSyncsafe(p + 4)) {
            const qint64 ss = syncsafe(p + 4);
            // iTunes wrote v2.3-style sizes into v2.4 tags; take whichever
            // lands on the next frame.
            if (nextOk(pos + 10 + ss) || !nextOk(pos + 10 + size))
                size = ss;
        }
        ids << QByteArray(p, 4);
        if (texts) {
            // The body of a comment or lyrics frame that is stored plainly.
            const bool plain = version == 4 ? !(p[9] & 0x0F) : !(p[9] & 0xE0);
            const QByteArray id(p, 4);
            if (plain && (id == "COMM" || id == "USLT"))
                *texts << body.mid(pos + 10, qsizetype(size));
        }
        pos += 10 + size;
    }
    return ids;
}

// True when a comment or lyrics frame body holds more than one text after
// its description: TagLib keeps only the first of them.
bool holdsSeveralTexts(const QByteArray &body)
{
    if (body.size() < 5)
        return false;
    const char enc = body[0];
    const bool wide = enc == 1 || enc == 2;
    const QByteArray rest = body.mid(4);
    auto terminatorAt = [&](qsizetype from) -> qsizetype {
        for (qsizetype i = from; i + (wide ? 1 : 0) < rest.size(); i += wide ? 2 : 1) {
            if (rest[i] == '\0' && (!wide || rest[i + 1] == '\0'))
                return i;
        }
        return -1;
    };
    const qsizetype descEnd = terminatorAt(0);
    if (descEnd < 0)
        return false;
    QByteArray text = rest.mid(descEnd + (wide ? 2 : 1));
    // Terminators after the last text are common and harmless.
    while (!text.isEmpty() && text.endsWith('\0'))
        text.chop(1);
    if (wide && text.size() % 2)
        text.append('\0');
    for (qsizetype i = 0; i + (wide ? 1 : 0) < text.size(); i += wide ? 2 : 1) {
        if (text[i] == '\0' && (!wide || text[i + 1] == '\0'))
            return true;
    }
    return false;
}

QByteArray asStoredByTagLib(const QByteArray &id, int version)
{
    // Frames TagLib renames when it reads an ID3v2.3 tag.
    if (version != 3)
        return id;
    if (id == "TYER")
        return "TDRC";
    if (id == "TORY")
        return "TDOR";
    if (id == "IPLS")
        return "TIPL";
    return id;
}

QString checkMpeg(const OverlayStream &in, const ReadState &base)
{
    const qint64 size = in.size();
    QByteArray front = in.read(0, 10);
    qint64 frontEnd = 0;
    int version = 0, flags = 0;
    if (id3Header(front, 0, &frontEnd, &version, &flags)) {
        front = in.read(0, frontEnd + 10);
        qint64 next = 0;
        if (id3Header(front, qsizetype(frontEnd), &next))
            return QStringLiteral("a second ID3v2 tag follows the first one and would be discarded");
        if (version >= 3) {
            QList<QByteArray> texts;
            const QList<QByteArray> raw = rawFrameIds(front, version, flags, frontEnd, &texts);
            for (const QByteArray &body : texts) {
                if (holdsSeveralTexts(body))
                    return QStringLiteral("a comment or lyrics frame holds several texts; TagLib would keep only the first");
            }
            QMap<QByteArray, int> want;
            for (const auto &id : raw)
                ++want[asStoredByTagLib(id, version)];
            QMap<QByteArray, int> have;
            for (const auto &id : base.id3v2Frames)
                ++have[id];
            QStringList lost;
            for (auto it = want.cbegin(); it != want.cend(); ++it) {
                if (have.value(it.key()) < it.value())
                    lost << QString::fromLatin1(it.key());
            }
            if (!lost.isEmpty())
                return QStringLiteral("the ID3v2 tag holds frames that cannot be read and would be lost (%1)")
                    .arg(lost.join(QStringLiteral(", ")));
        }
    }
    // An ID3v2 tag appended near the end (before APE / ID3v1, or at the very end).
    const qint64 tailStart = qMax<qint64>(frontEnd, size - 512 * 1024);
    const QByteArray tail = in.read(tailStart, size - tailStart);
    qint64 end = size;
    if (tail.size() >= 128 && tail.mid(tail.size() - 128, 3) == "TAG")
        end -= 128;
    // memmem: this runs over half a megabyte of audio at every save.
    const char *tailData = tail.constData();
    for (const char *hit = tailData; (hit = static_cast<const char *>(
                                          ::memmem(hit, size_t(tail.size() - (hit - tailData)), "ID3", 3)));
         ++hit) {
        const qsizetype at = hit - tailData;
        qint64 total = 0;
        if (tailStart + at == 0 || !id3Header(tail, at, &total))
            continue;
        const qint64 stop = tailStart + at + total;
        const qsizetype rel = qsizetype(stop - tailStart);
        const bool apeAfter = rel + 8 <= tail.size() && tail.mid(rel, 8) == "APETAGEX";
        if (stop == end || stop == size || apeAfter)
            return QStringLiteral("an ID3v2 tag is stored at the end of the file; a save would leave it stale");
    }
    return {};
}

// Where the FLAC audio frames begin (after the stream marker and every
// metadata block); -1 with a reason when the metadata is damaged.
qint64 flacAudioStart(const OverlayStream &in, QString *why, int *comments = nullptr, QString *damagedComment = nullptr)
{
    const qint64 size = in.size();
    qint64 pos = 0;
    for (int i = 0; i < 4; ++i) {
        qint64 skip = 0;
        if (!id3Header(in.read(pos, 10), 0, &skip))
            break;
        pos += skip;
    }
    if (in.read(pos, 4) != "fLaC") {
        *why = QStringLiteral("no FLAC stream marker");
        return -1;
    }
    pos += 4;
    for (int n = 0; n < 4096; ++n) {
        const QByteArray h = in.read(pos, 4);
        if (h.size() < 4) {
            *why = QStringLiteral("the FLAC metadata ends early");
            return -1;
        }
        const quint8 head = quint8(h[0]);
        const int type = head & 0x7F;
        const qint64 len = (qint64(quint8(h[1])) << 16) | (qint64(quint8(h[2])) << 8) | quint8(h[3]);
        const qint64 start = pos + 4;
        if (start + len > size) {
            *why = QStringLiteral("a FLAC metadata block runs past the end of the file");
            return -1;
        }
        if (type == 4 && comments) {
            ++*comments;
            const QByteArray block = in.read(start, len);
            const char *p = block.constData();
            qint64 q = 0;
            bool ok = len >= 8;
            if (ok) {
                q = 4 + qint64(le32(p));
                ok = q + 4 <= len;
            }
            if (ok) {
                const quint32 count = le32(p + q);
                q += 4;
                for (quint32 i = 0; ok && i < count; ++i) {
                    ok = q + 4 <= len;
                    if (ok) {
                        q += 4 + qint64(le32(p + q));
                        ok = q <= len;
                    }
                }
            }
            if (!ok && damagedComment)
                *damagedComment = QStringLiteral("the FLAC comment block is damaged (its length does not match its "
                                                 "content); its tags would be lost");
        }
        pos = start + len;
        if (head & 0x80)
            return pos;
    }
    *why = QStringLiteral("the FLAC metadata has no last block");
    return -1;
}

QString checkFlac(const OverlayStream &in)
{
    QString why, damaged;
    int comments = 0;
    if (flacAudioStart(in, &why, &comments, &damaged) < 0)
        return why;
    if (!damaged.isEmpty())
        return damaged;
    if (comments > 1)
        return QStringLiteral("the file has %1 FLAC comment blocks; all but the first would be lost").arg(comments);
    return {};
}

QString checkApe(const OverlayStream &in)
{
    qint64 total = 0;
    if (id3Header(in.read(0, 10), 0, &total))
        return QStringLiteral("the Monkey's Audio file starts with an ID3v2 tag that would be left stale");
    return {};
}

}  // namespace

Kind detectKind(const OverlayStream &in, const QString &path, bool *known)
{
    *known = true;
    QByteArray magic = in.read(0, 64);
    bool hadId3 = false;
    qint64 pos = 0;
    for (int i = 0; i < 4 && magic.size() >= 10; ++i) {
        qint64 total = 0;
        if (!id3Header(magic, 0, &total))
            break;
        hadId3 = true;
        pos += total;
        magic = in.read(pos, 64);
    }
    if (magic.startsWith("fLaC"))
        return Kind::Flac;
    if (magic.startsWith("MAC "))
        return Kind::Ape;
    if (magic.startsWith("OggS")) {
        if (magic.size() >= 35 && magic.mid(28, 7) == "\x01vorbis")
            return Kind::OggVorbis;
        *known = false;  // Opus, FLAC in Ogg ...: not handled
        return Kind::OggVorbis;
    }
    if (magic.size() >= 8 && magic.mid(4, 4) == "ftyp")
        return Kind::Mp4;
    if (const std::optional<Kind> byName = kindForExtension(QFileInfo(path).suffix()))
        return *byName;
    if (hadId3)
        return Kind::Mpeg;
    if (magic.size() >= 2 && quint8(magic[0]) == 0xFF && (quint8(magic[1]) & 0xE0) == 0xE0)
        return Kind::Mpeg;
    *known = false;
    return Kind::Mpeg;
}

QString unsafeToRewrite(const OverlayStream &file, Kind kind, const ReadState &base)
{
    switch (kind) {
    case Kind::Mpeg: return checkMpeg(file, base);
    case Kind::Flac: return checkFlac(file);
    case Kind::Ape: return checkApe(file);
    case Kind::Mp4:
    case Kind::OggVorbis: return {};
    }
    return {};
}

QByteArray audioTail(const OverlayStream &file, Kind kind)
{
    const qint64 size = file.size();
    qint64 start = 0, end = size;
    if (kind == Kind::Flac) {
        QString why;
        start = flacAudioStart(file, &why);
        if (start < 0)
            return {};
    } else if (kind == Kind::Mpeg) {
        qint64 total = 0;
        if (id3Header(file.read(0, 10), 0, &total))
            start = total;
    } else {
        return {};
    }
    if (end - 128 >= start && file.read(end - 128, 3) == "TAG")
        end -= 128;
    if (kind == Kind::Mpeg && end - 32 >= start) {
        // An APE tag before the end (and before an ID3v1 tag).
        const QByteArray footer = file.read(end - 32, 32);
        if (footer.startsWith("APETAGEX")) {
            const qint64 tagSize = le32(footer.constData() + 12);
            const bool hasHeader = (le32(footer.constData() + 20) & 0x80000000u) != 0;
            end -= tagSize + (hasHeader ? 32 : 0);
        }
    }
    if (end <= start)
        return {};
    const qint64 n = qMin<qint64>(4096, end - start);
    return file.read(end - n, n);
}

}  // namespace Engine
