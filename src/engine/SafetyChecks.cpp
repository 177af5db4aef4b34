// Looking at a file's raw bytes: its kind, and the structures that TagLib 1.13
// reads incompletely and would therefore drop on a save (a second or trailing
// ID3v2 tag, ID3v2 frames it failed to parse, a damaged or repeated FLAC
// comment block, an ID3v2 tag in front of Monkey's Audio), and the MP4
// tables it rewrites without checking them against their atom.
#include "TagMaps.h"

#include "OverlayStream.h"

#include <QFileInfo>
#include <QMap>

#include <taglib/mp4atom.h>
#include <taglib/tfile.h>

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

// The length of the MPEG audio frame whose header is at `p` (four bytes), 0
// when that is no valid header. `stream` receives what the frames of one
// stream share: version, layer and sample rate.
int mpegFrameLength(const quint8 *p, int *stream)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (p[1] >> 3) & 3;  // 0: MPEG-2.5, 2: MPEG-2, 3: MPEG-1
    const int layer = 3 - ((p[1] >> 1) & 3);  // 0: I, 1: II, 2: III
    const int rateIndex = p[2] >> 4;
    const int sampleIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer == 3 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return 0;
    static const short kbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int rate = kRates[sampleIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int bitrate = kbps[mpeg1 ? 0 : 1][layer][rateIndex] * 1000;
    const int padding = (p[2] >> 1) & 1;
    *stream = ((p[1] & 0x1E) << 2) | sampleIndex;
    if (layer == 0)
        return (12 * bitrate / rate + padding) * 4;
    return (layer == 2 && !mpeg1 ? 72 : 144) * bitrate / rate + padding;
}

// True when MPEG audio runs right up to `stop`: the last two frames before
// it follow one another, of one stream, and the second ends there. No tag
// can end there then. (The longest frame, MPEG-2.5 layer II, is 2,881 bytes.)
bool framesEndAt(const OverlayStream &in, qint64 from, qint64 stop)
{
    constexpr int kLongest = 2881;
    const qint64 window = qMin<qint64>(stop - from, 2 * kLongest);
    if (window < 8)
        return false;
    const QByteArray bytes = in.read(stop - window, window);
    if (bytes.size() != window)
        return false;
    const auto *b = reinterpret_cast<const quint8 *>(bytes.constData());
    auto frameBefore = [&](qint64 end, int wantStream) -> qint64 {
        for (qint64 at = end - 4; at >= 0 && end - at <= kLongest; --at) {
            int stream = 0;
            if (b[at] == 0xFF && mpegFrameLength(b + at, &stream) == end - at
                && (wantStream < 0 || stream == wantStream))
                return at;
        }
        return -1;
    };
    const qint64 last = frameBefore(window, -1);
    if (last < 0)
        return false;
    int stream = 0;
    mpegFrameLength(b + last, &stream);
    return frameBefore(last, stream) >= 0;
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
    // An ID3v2 tag appended near the end. Readers that look for one find it
    // where it ends: at the end of the file, before an ID3v1 tag, or before
    // an APE tag.
    qint64 end = size;
    if (size - 128 >= frontEnd && in.read(size - 128, 3) == "TAG")
        end -= 128;
    qint64 apeStart = -1;
    if (end - 32 >= frontEnd) {
        const QByteArray footer = in.read(end - 32, 32);
        if (footer.startsWith("APETAGEX")) {
            const bool hasHeader = (le32(footer.constData() + 20) & 0x80000000u) != 0;
            apeStart = end - qint64(le32(footer.constData() + 12)) - (hasHeader ? 32 : 0);
        }
    }
    const QString stale = QStringLiteral("an ID3v2 tag is stored at the end of the file; a save would leave it stale");
    // A tag with a footer says where it starts, however large it is.
    for (const qint64 stop : {size, end, apeStart}) {
        if (stop - 20 < frontEnd)
            continue;
        const QByteArray foot = in.read(stop - 10, 10);
        if (!foot.startsWith("3DI") || !isSyncsafe(foot.constData() + 6))
            continue;
        const qint64 start = stop - 20 - qint64(syncsafe(foot.constData() + 6));
        qint64 total = 0;
        if (start > 0 && start >= frontEnd && id3Header(in.read(start, 10), 0, &total) && start + total == stop)
            return stale;
    }
    // One without a footer (which the standard asks for, but not every
    // tagger writes) would lie where the audio ends. Where the audio frames
    // are seen to run right up to there, as they do in most files, nothing
    // else ends there; otherwise the tag is looked for by its header, within
    // the last 512 KiB, read in pieces: one buffer of half a megabyte per
    // save costs more in fresh pages than the search itself.
    if (framesEndAt(in, frontEnd, apeStart >= 0 ? apeStart : end))
        return {};
    const qint64 tailStart = qMax<qint64>(frontEnd, size - 512 * 1024);
    constexpr qint64 kPiece = 64 * 1024;
    for (qint64 pos = tailStart; pos + 3 <= size; pos += kPiece) {
        // Ten bytes more than the piece, so that a header across its end is seen whole.
        const QByteArray piece = in.read(pos, qMin(kPiece + 10, size - pos));
        const char *data = piece.constData();
        const char *last = data + qMin<qsizetype>(piece.size(), kPiece);
        // memchr for the first letter: a three-byte memmem over half a
        // megabyte of audio costs ten times as much, at every save.
        for (const char *hit = data; hit < last && (hit = static_cast<const char *>(std::memchr(hit, 'I', size_t(last - hit))));
             ++hit) {
            const qsizetype at = hit - data;
            if (at + 3 > piece.size() || hit[1] != 'D' || hit[2] != '3')
                continue;
            qint64 total = 0;
            if (pos + at == 0 || !id3Header(piece, at, &total))
                continue;
            const qint64 stop = pos + at + total;
            if (stop == end || stop == size || (stop + 8 <= size && in.read(stop, 8) == "APETAGEX"))
                return stale;
        }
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

// TagLib's own atom parser run over the file through a read-only view, so
// that the atoms checked are exactly the ones its save will rewrite.
class ReadOnlyView : public TagLib::IOStream {
public:
    explicit ReadOnlyView(const OverlayStream &in) : m_in(in) { }
    TagLib::FileName name() const override { return "mp4 check"; }
    TagLib::ByteVector readBlock(unsigned long length) override
    {
        const QByteArray b = m_in.read(m_pos, qint64(qMin<unsigned long>(length, 1u << 30)));
        m_pos += b.size();
        return TagLib::ByteVector(b.constData(), unsigned(b.size()));
    }
    void writeBlock(const TagLib::ByteVector &) override { }
    void insert(const TagLib::ByteVector &, unsigned long, unsigned long) override { }
    void removeBlock(unsigned long, unsigned long) override { }
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position p) override
    {
        // As OverlayStream: a seek before the start fails.
        const qint64 base = p == Beginning ? 0 : p == Current ? m_pos : m_in.size();
        qint64 to = 0;
        if (!__builtin_add_overflow(base, qint64(offset), &to) && to >= 0)
            m_pos = to;
    }
    long tell() const override { return long(m_pos); }
    long length() override { return long(m_in.size()); }
    void truncate(long) override { }

private:
    const OverlayStream &m_in;
    qint64 m_pos = 0;
};
class AtomsOnly : public TagLib::File {
public:
    explicit AtomsOnly(TagLib::IOStream *s) : TagLib::File(s) { }
    TagLib::Tag *tag() const override { return nullptr; }
    TagLib::AudioProperties *audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

// A save that moves the audio makes TagLib rewrite every chunk offset table
// (stco, co64) entry by entry, as many entries as the table's count says,
// and the base offset of each movie fragment (tfhd). A count larger than the
// table, or a table running past its parent or the file, has it write over
// the atoms that follow or far past the end (four billion entries: a hang).
// TagLib also takes the lengths of the tag atoms (ilst and the free atoms
// beside it) as they stand: one claiming gigabytes past its parent has it
// allocate that much padding. So no atom of the movie may run past its
// parent.
QString checkMp4Atoms(const TagLib::MP4::AtomList &atoms, const OverlayStream &in, qint64 parentEnd, int depth)
{
    for (const TagLib::MP4::Atom *a : atoms) {
        const qint64 end = qint64(a->offset) + a->length;
        const QString name = QString::fromLatin1(a->name.data(), int(a->name.size()));
        const bool table = a->name == "stco" || a->name == "co64";
        const bool fragment = a->name == "tfhd";
        if (end > parentEnd || end > in.size())
            return QStringLiteral("its MP4 atom %1 runs past the end of %2")
                .arg(name, depth ? QStringLiteral("its parent") : QStringLiteral("the file"));
        if (table) {
            const QByteArray head = in.read(a->offset + 12, 4);
            const qint64 count = head.size() == 4 ? qint64(be32(head.constData())) : 0;
            const qint64 entry = a->name == "stco" ? 4 : 8;
            if (a->length < 16 || 16 + count * entry > a->length)
                return QStringLiteral("its MP4 chunk offset table (%1) claims %2 entries, more than it holds")
                    .arg(name)
                    .arg(count);
        }
        if (fragment) {
            const QByteArray flags = in.read(a->offset + 9, 3);
            if (flags.size() == 3 && (quint8(flags[2]) & 1) && a->length < 24)
                return QStringLiteral("its MP4 fragment header (tfhd) is too short for the offset it says it holds");
        }
        if (depth < 64) {
            const QString why = checkMp4Atoms(a->children, in, end, depth + 1);
            if (!why.isEmpty())
                return why;
        }
    }
    return {};
}

QString checkMp4(const OverlayStream &in)
{
    ReadOnlyView view(in);
    AtomsOnly file(&view);
    TagLib::MP4::Atoms atoms(&file);
    // Only what a save rewrites: the movie and its fragments.
    TagLib::MP4::AtomList rewritten;
    for (TagLib::MP4::Atom *a : atoms.atoms)
        if (a->name == "moov" || a->name == "moof")
            rewritten.append(a);
    return checkMp4Atoms(rewritten, in, in.size(), 0);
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
    case Kind::Mp4: return checkMp4(file);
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
