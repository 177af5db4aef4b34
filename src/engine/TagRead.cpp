// Reading a file with TagLib into plain values. Every TagLib object lives only
// inside these functions, so nothing stays open once a file is read.
#include "TagMaps.h"

#include "FileAccess.h"
#include "OverlayStream.h"
#include "UndoJournal.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <fcntl.h>
#include <unistd.h>

#include <taglib/apefile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/privateframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/unknownframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

using namespace TagLib;

namespace Engine {

namespace {

// Several values of one field become one text: "A" and "B" read as "A; B". An empty list gives an
// empty string, which setValue() then ignores.
QString joined(const StringList &l)
{
    if (l.size() == 1)
        return qs(l.front());
    QStringList parts;
    for (const auto &s : l)
        parts << qs(s);
    return parts.join(QStringLiteral("; "));
}

// The first non-empty value of a field wins and later ones are dropped, so the order in which
// readStream() visits the tags is their order of priority. The eightBit bit is set only for the
// value that was kept, and only when it has characters beyond ASCII; makeWritePlan() turns those
// bits, less the edited fields, into legacyBytes.
void setValue(ReadState &st, int f, const QString &v, bool eightBit)
{
    if (!st.values[f].isEmpty() || v.isEmpty())
        return;
    st.values[f] = v;
    if (eightBit && !isAscii(v))
        st.eightBit |= 1u << f;
}

// The COMM frame that holds the user's comment: the first one without a
// description, else the first that is not one of iTunes' private ones.
}  // namespace

// Returns null when the tag has no COMM frame that qualifies. The frame stays owned by the tag.
// Both readId3v2() and othersOfId3v2() rely on this choice, so the comment that is shown is also
// the one frame counted as editable.
ID3v2::CommentsFrame *userComment(ID3v2::Tag *tag)
{
    const auto &list = tag->frameListMap()["COMM"];
    ID3v2::CommentsFrame *fallback = nullptr;
    for (auto *fr : list) {
        auto *c = dynamic_cast<ID3v2::CommentsFrame *>(fr);
        if (!c)
            continue;
        if (c->description().isEmpty())
            return c;
        if (!fallback && !c->description().startsWith("iTun") && !c->description().startsWith("Songs-DB"))
            fallback = c;
    }
    return fallback;
}

namespace {

void readId3v2(ID3v2::Tag *tag, ReadState &st)
{
    const auto &map = tag->frameListMap();
    for (int f = 0; f < FieldCount; ++f) {
        // These two live in COMM and USLT, which TagLib models with frame classes of their own, so
        // the cast to a text frame below would not match them. They are read after the loop.
        if (f == Comment || f == Lyric)
            continue;
        auto it = map.find(id3Frame(f));
        if (it == map.end() || it->second.isEmpty())
            continue;
        // Only the first frame with this id is read. Several strings inside that one frame are
        // kept, through joined().
        auto *tf = dynamic_cast<ID3v2::TextIdentificationFrame *>(it->second.front());
        if (!tf)
            continue;
        const bool latin1 = tf->textEncoding() == String::Latin1;
        // TCON may hold ID3v1 genre numbers instead of names. TagLib's genre() resolves them, so
        // "17" reads as "Rock", where the raw field list would show the number.
        if (f == Genre)
            setValue(st, f, qs(tag->genre()), latin1);
        else
            setValue(st, f, joined(tf->fieldList()), latin1);
    }
    if (auto *c = userComment(tag))
        setValue(st, Comment, qs(c->text()), c->textEncoding() == String::Latin1);
    auto it = map.find("USLT");
    if (it != map.end() && !it->second.isEmpty()) {
        if (auto *l = dynamic_cast<ID3v2::UnsynchronizedLyricsFrame *>(it->second.front()))
            setValue(st, Lyric, qs(l->text()), l->textEncoding() == String::Latin1);
    }
    st.pictureCount = int(map.contains("APIC") ? map["APIC"].size() : 0);
}

// ID3v1 does not record an encoding, so its free text is passed as eight-bit. Year, track and
// genre are numbers or names from a fixed table and need no such mark. This reader runs after the
// other tags of a file, so it only fills fields they left empty.
void readId3v1(ID3v1::Tag *tag, ReadState &st)
{
    setValue(st, Title, qs(tag->title()), true);
    setValue(st, Artist, qs(tag->artist()), true);
    setValue(st, Album, qs(tag->album()), true);
    setValue(st, Comment, qs(tag->comment()), true);
    // Zero is how ID3v1 says there is no year or track, so it must not show up as the text "0".
    if (tag->year())
        setValue(st, Date, QString::number(tag->year()), false);
    if (tag->track())
        setValue(st, Track, QString::number(tag->track()), false);
    setValue(st, Genre, qs(tag->genre()), false);
}

// countPictures is true only for Monkey's Audio files. In an MP3 the pictures come from ID3v2
// alone, and counting APE covers too would make pictureCount disagree with the picture list.
void readApe(APE::Tag *tag, ReadState &st, bool countPictures)
{
    const auto &items = tag->itemListMap();
    for (int f = 0; f < FieldCount; ++f) {
        for (const char *k : apeKeys(f)) {
            auto it = items.find(k);
            if (it != items.end() && it->second.type() == APE::Item::Text) {
                setValue(st, f, joined(it->second.values()), false);
                // The first key that holds a text item ends the search, even when its text is
                // empty. A binary item under the same key is passed over and the next key is
                // tried.
                break;
            }
        }
    }
    if (countPictures) {
        for (const auto &kv : items) {
            if (kv.second.type() == APE::Item::Binary && apeCoverType(qs(kv.first).toUpper()) >= 0)
                ++st.pictureCount;
        }
    }
}

// Keys are tried in order and the first one present decides, so with both DATE and YEAR in the
// comment, DATE is the one read.
QString xiphValue(const Ogg::FieldListMap &map, const std::vector<const char *> &keys)
{
    for (const char *k : keys) {
        auto it = map.find(k);
        if (it != map.end() && !it->second.isEmpty())
            return joined(it->second);
    }
    return {};
}

void readXiph(Ogg::XiphComment *xc, ReadState &st)
{
    const auto &map = xc->fieldListMap();
    for (int f = 0; f < FieldCount; ++f) {
        QString v = xiphValue(map, xiphKeys(f));
        // Totals sit under keys of their own and are folded into the "n/total" form used for every
        // format: TRACKNUMBER=3 with TRACKTOTAL=12 reads as "3/12". A number that already has a
        // slash is left as it is, and a total without a number is not shown.
        if ((f == Track || f == DiscNumber) && !v.isEmpty() && !v.contains(QLatin1Char('/'))) {
            const QString total = xiphValue(map, xiphTotalKeys(f));
            if (!total.isEmpty())
                v += QLatin1Char('/') + total;
        }
        setValue(st, f, v, false);
    }
}

// Zero means unset in trkn and disk: (3,12) gives "3/12", (3,0) gives "3" and (0,0) gives nothing.
// (0,12) keeps its total as "0/12", which normalised() treats as equal to "/12" when a save is
// verified.
QString pairText(const MP4::Item::IntPair &p)
{
    if (p.first <= 0 && p.second <= 0)
        return {};
    if (p.second > 0)
        return QStringLiteral("%1/%2").arg(p.first).arg(p.second);
    return QString::number(p.first);
}

void readMp4(MP4::Tag *tag, ReadState &st)
{
    const auto &items = tag->itemMap();
    for (int f = 0; f < FieldCount; ++f) {
        for (const char *k : mp4Keys(f)) {
            auto it = items.find(mp4Key(k));
            if (it == items.end())
                continue;
            QString v;
            if (f == Track || f == DiscNumber)
                v = pairText(it->second.toIntPair());
            else if (qstrcmp(k, "gnre") == 0)
                v = qs(ID3v1::genre(it->second.toInt() - 1));
            else
                v = joined(it->second.toStringList());
            // Unlike the APE and Vorbis readers, an atom that is present but empty does not end
            // the search; the next name for the field is still tried.
            if (!v.isEmpty()) {
                setValue(st, f, v, false);
                break;
            }
        }
    }
    auto covr = items.find("covr");
    if (covr != items.end())
        st.pictureCount = int(covr->second.toCoverArtList().size());
}

// --- what a save must keep: one line per item the engine does not own ---

int ownerOfId3Frame(const ByteVector &id)
{
    // The result is a field number, -2 for a picture or -1 for a frame that belongs to no field.
    // ownerTag() turns it into the second column of an `others` line.
    for (int f = 0; f < FieldCount; ++f) {
        if (id == id3Frame(f))
            return f;
    }
    // These older date frames count as part of Date, so a save that edits the date may drop or
    // replace them, while any other save has to keep them.
    if (id == "TYER" || id == "TDAT" || id == "TIME" || id == "TORY" || id == "TRDA")
        return Date;
    if (id == "APIC")
        return -2;
    return -1;
}

QString ownerTag(int owner)
{
    // verifyWritten() acts on this column. "P" lines are skipped there because pictures are
    // compared separately, a field number lets the line go only when that field was edited, and
    // "-" marks data that may neither vanish nor appear.
    return owner == -2 ? QStringLiteral("P") : owner < 0 ? QStringLiteral("-") : QString::number(owner);
}

// Each frame becomes one line: format, owner, frame id, text, extra. The owner has to stay in the
// second column, ahead of any free text, because the text may itself contain the separator.
void othersOfId3v2(ID3v2::Tag *tag, QStringList &out)
{
    for (auto *fr : tag->frameList()) {
        const ByteVector id = fr->frameID();
        int owner = ownerOfId3Frame(id);
        QString extra;
        // The text form of these frames says little about their payload, so its size is added, or
        // for UFID the identifier in hex. A frame that comes back with another size then no longer
        // matches its line from before the save.
        if (auto *p = dynamic_cast<ID3v2::AttachedPictureFrame *>(fr))
            extra = QString::number(p->picture().size());
        else if (auto *u = dynamic_cast<ID3v2::UnknownFrame *>(fr))
            extra = QString::number(u->data().size());
        else if (auto *pr = dynamic_cast<ID3v2::PrivateFrame *>(fr))
            extra = QString::number(pr->data().size());
        else if (auto *g = dynamic_cast<ID3v2::GeneralEncapsulatedObjectFrame *>(fr))
            extra = QString::number(g->object().size());
        else if (auto *uf = dynamic_cast<ID3v2::UniqueFileIdentifierFrame *>(fr))
            extra = QString::fromLatin1(qb(uf->identifier()).toHex());
        // By its id every COMM frame would belong to the Comment field. Only the one userComment()
        // picks is edited, so the rest are marked as foreign and must survive even when the
        // comment is changed.
        if (id == "COMM") {
            auto *c = dynamic_cast<ID3v2::CommentsFrame *>(fr);
            if (c && c != userComment(tag))
                owner = -1;
        }
        out << QStringLiteral("ID3v2|%1|%2|%3|%4").arg(ownerTag(owner), QString::fromLatin1(qb(id)),
                                                      qs(fr->toString()), extra);
    }
}

// `keys` is one of the per-format tables, such as xiphKeys or apeKeys. All the names of a field
// are searched, not only the first, so YEAR in a Vorbis comment belongs to Date just as DATE does.
// The match is exact, so callers pass the key in upper case.
int ownerOfKey(const QString &key, const std::vector<const char *> &(*keys)(int))
{
    for (int f = 0; f < FieldCount; ++f) {
        for (const char *k : keys(f)) {
            if (key == QLatin1String(k))
                return f;
        }
    }
    return -1;
}

void othersOfXiph(Ogg::XiphComment *xc, QStringList &out)
{
    for (const auto &kv : xc->fieldListMap()) {
        const QString key = qs(kv.first).toUpper();
        int owner = ownerOfKey(key, xiphKeys);
        // The totals are missing from xiphKeys() but are shown as part of Track and DiscNumber, so
        // an edit of the number may rewrite them. Without this they would count as foreign data,
        // and such a save would be reported as losing them.
        if (owner < 0) {
            if (key == QLatin1String("TRACKTOTAL") || key == QLatin1String("TOTALTRACKS"))
                owner = Track;
            else if (key == QLatin1String("DISCTOTAL") || key == QLatin1String("TOTALDISCS"))
                owner = DiscNumber;
            else if (key == QLatin1String("METADATA_BLOCK_PICTURE") || key == QLatin1String("COVERART"))
                owner = -2;
        }
        // Each value gets its own line. If a key held two values and one is lost, verifyWritten()
        // finds one line without a partner.
        for (const auto &v : kv.second)
            out << QStringLiteral("Xiph|%1|%2|%3").arg(ownerTag(owner), key, qs(v));
    }
}

// `where` becomes the first column. verifyWritten() looks for the prefix "APE|" when the plan
// strips the APE tag, so the text passed here and the one tested there must agree.
void othersOfApe(APE::Tag *tag, QStringList &out, const QString &where)
{
    for (const auto &kv : tag->itemListMap()) {
        const QString key = qs(kv.first).toUpper();
        int owner = ownerOfKey(key, apeKeys);
        QString value;
        if (kv.second.type() == APE::Item::Text) {
            value = joined(kv.second.values());
        } else {
            // Items that are not text are described by their size. Cover items are marked as
            // pictures here, as their contents are compared through the picture list.
            value = QString::number(kv.second.binaryData().size());
            if (apeCoverType(key) >= 0)
                owner = -2;
        }
        out << QStringLiteral("%1|%2|%3|%4").arg(where, ownerTag(owner), key, value);
    }
}

// The atom name selects the accessor, since calling the wrong one would not give the stored value.
// An atom not listed here is tried as strings first, and failing that is described by the sizes of
// its data blocks, for instance "12,40,".
void othersOfMp4(MP4::Tag *tag, QStringList &out)
{
    for (const auto &kv : tag->itemMap()) {
        const QString key = qs(kv.first);
        int owner = -1;
        for (int f = 0; f < FieldCount && owner < 0; ++f) {
            for (const char *k : mp4Keys(f)) {
                if (key == qs(mp4Key(k)))
                    owner = f;
            }
        }
        QString value;
        const MP4::Item &item = kv.second;
        // TagLib 1.13 does not say which kind of value an item holds; the
        // atom name does.
        static const QStringList bools = {QStringLiteral("cpil"), QStringLiteral("pgap"), QStringLiteral("pcst"),
                                          QStringLiteral("hdvd"), QStringLiteral("shwm")};
        static const QStringList ints = {QStringLiteral("tmpo"), QStringLiteral("\u00A9mvi"),
                                         QStringLiteral("\u00A9mvc"), QStringLiteral("gnre")};
        static const QStringList uints = {QStringLiteral("tvsn"), QStringLiteral("tves"), QStringLiteral("cnID"),
                                          QStringLiteral("sfID"), QStringLiteral("atID"), QStringLiteral("geID"),
                                          QStringLiteral("cmID")};
        static const QStringList bytes = {QStringLiteral("rtng"), QStringLiteral("stik"), QStringLiteral("akID")};
        // The number of covers is enough here: the line is owned by "P", and the images are
        // checked by samePictures().
        if (key == QLatin1String("covr")) {
            owner = -2;
            value = QString::number(item.toCoverArtList().size());
        } else if (key == QLatin1String("trkn") || key == QLatin1String("disk")) {
            value = QStringLiteral("%1/%2").arg(item.toIntPair().first).arg(item.toIntPair().second);
        } else if (bools.contains(key)) {
            value = QString::number(item.toBool());
        } else if (ints.contains(key)) {
            value = QString::number(item.toInt());
        } else if (uints.contains(key)) {
            value = QString::number(item.toUInt());
        } else if (bytes.contains(key)) {
            value = QString::number(item.toByte());
        } else if (key == QLatin1String("plID")) {
            value = QString::number(item.toLongLong());
        } else if (!item.toStringList().isEmpty()) {
            value = joined(item.toStringList());
        } else {
            for (const auto &b : item.toByteVectorList())
                value += QString::number(b.size()) + QLatin1Char(',');
        }
        out << QStringLiteral("MP4|%1|%2|%3").arg(ownerTag(owner), key, value);
    }
}

// ID3v1 has a fixed set of fields, so the same lines are written each time, empty ones included,
// and two reads of an unchanged tag agree line by line. Each line is owned by its field and may
// therefore change only when that field was edited.
void othersOfId3v1(ID3v1::Tag *tag, QStringList &out)
{
    out << QStringLiteral("ID3v1|%1|title|%2").arg(Title).arg(qs(tag->title()))
        << QStringLiteral("ID3v1|%1|artist|%2").arg(Artist).arg(qs(tag->artist()))
        << QStringLiteral("ID3v1|%1|album|%2").arg(Album).arg(qs(tag->album()))
        << QStringLiteral("ID3v1|%1|comment|%2").arg(Comment).arg(qs(tag->comment()))
        << QStringLiteral("ID3v1|%1|year|%2").arg(Date).arg(tag->year())
        << QStringLiteral("ID3v1|%1|track|%2").arg(Track).arg(tag->track())
        << QStringLiteral("ID3v1|%1|genre|%2").arg(Genre).arg(qs(tag->genre()));
}

void takeProps(const AudioProperties *p, ReadState &st)
{
    if (!p)
        return;
    st.props.lengthMs = p->lengthInMilliseconds();
    st.props.bitrate = p->bitrate();
    st.props.sampleRate = p->sampleRate();
    st.props.channels = p->channels();
}

QString interned(const QString &s)
{
    // fileKind / tagVersion texts repeat across a library; share one copy.
    // Returned by value: a reference into the pool would dangle once another
    // loading thread grows it.
    static QStringList pool;
    static QMutex lock;
    // The lock covers both the search and the append. The search is linear and entries are never
    // removed, which suits the few distinct texts passed in, not arbitrary strings.
    QMutexLocker g(&lock);
    for (const QString &p : pool) {
        if (p == s)
            return p;
    }
    pool << s;
    return pool.last();
}

QString mpegKind(const MPEG::Properties *p)
{
    QString v;
    switch (p->version()) {
    case MPEG::Header::Version1: v = QStringLiteral("MPEG-1"); break;
    case MPEG::Header::Version2: v = QStringLiteral("MPEG-2"); break;
    case MPEG::Header::Version2_5: v = QStringLiteral("MPEG-2.5"); break;
    }
    // Gives texts such as "MPEG-1 Layer 3".
    return QStringLiteral("%1 Layer %2").arg(v).arg(p->layer());
}


// One tag of a file: its values, its version text and, when asked, the items
// that the engine does not edit.
void takeId3v2(ID3v2::Tag *tag, ReadState &st, QStringList &versions, const ReadOptions &opt)
{
    // The version is needed as a number as well as in the text for display, so it is stored before
    // the text is built from it.
    st.tags |= TagId3v2;
    st.id3v2Version = int(tag->header()->majorVersion());
    readId3v2(tag, st);
    versions << QStringLiteral("ID3v2.%1").arg(st.id3v2Version);
    if (opt.withOthers) {
        othersOfId3v2(tag, st.others);
        // The bare frame ids are kept next to the descriptive lines, in tag order and with
        // repeats. Unlike st.others, this list is not sorted in readStream().
        for (auto *fr : tag->frameList())
            st.id3v2Frames << qb(fr->frameID());
    }
}

void takeApe(APE::Tag *tag, bool countPictures, ReadState &st, QStringList &versions, const ReadOptions &opt)
{
    st.tags |= TagApe;
    readApe(tag, st, countPictures);
    versions << QStringLiteral("APEv2");
    if (opt.withOthers)
        othersOfApe(tag, st.others, QStringLiteral("APE"));
}

void takeId3v1(ID3v1::Tag *tag, ReadState &st, QStringList &versions, const ReadOptions &opt)
{
    st.tags |= TagId3v1;
    readId3v1(tag, st);
    versions << QStringLiteral("ID3v1");
    if (opt.withOthers)
        othersOfId3v1(tag, st.others);
}
}  // namespace

namespace {
void addId3Pictures(ID3v2::Tag *tag, QList<OrvaPicture> &out)
{
    for (auto *fr : tag->frameListMap()["APIC"]) {
        auto *p = dynamic_cast<ID3v2::AttachedPictureFrame *>(fr);
        if (!p)
            continue;
        OrvaPicture pic;
        pic.data = qb(p->picture());
        pic.mimeType = qs(p->mimeType());
        // Some tags carry a bare format name such as "JPG" instead of a MIME type. Anything
        // without a slash is replaced by what the image bytes themselves show.
        if (pic.mimeType.isEmpty() || !pic.mimeType.contains(QLatin1Char('/')))
            pic.mimeType = sniffMime(pic.data);
        // The type is one byte, which TagLib reads as a signed char: 128-255
        // came out negative, and a save wrote them back as 0.
        pic.pictureType = int(quint8(p->type()));
        pic.description = qs(p->description());
        out << pic;
    }
}

// Serves both FLAC picture blocks and the pictures of a Vorbis comment, since TagLib hands out
// both as FLAC::Picture. The data is copied into Qt types, so the result outlives the TagLib file.
void addFlacPictures(const List<FLAC::Picture *> &list, QList<OrvaPicture> &out)
{
    for (auto *p : list) {
        OrvaPicture pic;
        pic.data = qb(p->data());
        pic.mimeType = qs(p->mimeType());
        if (pic.mimeType.isEmpty())
            pic.mimeType = sniffMime(pic.data);
        pic.pictureType = int(p->type());
        pic.description = qs(p->description());
        out << pic;
    }
}
QString mp4CoverMime(int format, const QByteArray &data)
{
    switch (format) {
    case MP4::CoverArt::JPEG: return QStringLiteral("image/jpeg");
    case MP4::CoverArt::PNG: return QStringLiteral("image/png");
    case MP4::CoverArt::GIF: return QStringLiteral("image/gif");
    case MP4::CoverArt::BMP: return QStringLiteral("image/bmp");
    // Covers the formats that name no image type; the bytes decide instead.
    default: return sniffMime(data);
    }
}

// An MP4 cover has an image and a format but no picture type or description, so those two keep
// their defaults. pictureView() leaves them out for MP4 for the same reason.
void addMp4Pictures(MP4::Tag *tag, QList<OrvaPicture> &out)
{
    const auto &items = tag->itemMap();
    auto it = items.find("covr");
    if (it == items.end())
        return;
    for (const auto &c : it->second.toCoverArtList()) {
        OrvaPicture pic;
        pic.data = qb(c.data());
        pic.mimeType = mp4CoverMime(c.format(), pic.data);
        out << pic;
    }
}

// Every cover item of the tag, whatever its number: a save that could not
// keep them all is refused rather than cut short.
void addApePictures(APE::Tag *tag, QList<OrvaPicture> &out)
{
    for (const auto &kv : tag->itemListMap()) {
        const int type = apeCoverType(qs(kv.first).toUpper());
        if (type < 0 || kv.second.type() != APE::Item::Binary)
            continue;
        const QByteArray raw = qb(kv.second.binaryData());
        // An APE cover item is a UTF-8 description, a NUL, then the image. "front.jpg", NUL, bytes
        // gives the description "front.jpg" and the bytes after the NUL. With no NUL at all the
        // whole value is taken as the image.
        const qsizetype nul = raw.indexOf('\0');
        OrvaPicture pic;
        pic.data = nul >= 0 ? raw.mid(nul + 1) : raw;
        pic.description = nul >= 0 ? QString::fromUtf8(raw.left(nul)) : QString();
        pic.mimeType = sniffMime(pic.data);
        pic.pictureType = type;
        out << pic;
    }
}
}  // namespace

Kind detectKind(const OverlayStream &in, const QString &path, bool *known);

bool readFile(const QString &path, ReadState &st, QString *error, const ReadOptions &opt)
{
    st = ReadState();
    // This comes before the open so that the size and bytes read below are those the file has once
    // leftovers of an interrupted save have been dealt with.
    Journal::recoverLeftovers();
    struct stat sb {};
    const int fd = openRegular(path, O_RDONLY, error, &sb);
    if (fd < 0)
        return false;
    // Declared before the stream, so it is destroyed after it: the descriptor stays open for as
    // long as the stream may read from it, and is closed on every way out.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    OverlayStream stream(fd, qint64(sb.st_size), path, true);
    return readStream(stream, path, st, error, opt);
}

// Works on a stream rather than a path, so a save laid over a file can be read back the same way
// as a file on disk. `st` is reset first and filled as parsing goes on, so after a false return it
// may be partly filled and must not be used. `path` only helps to detect the kind.
bool readStream(OverlayStream &stream, const QString &path, ReadState &st, QString *error, const ReadOptions &opt,
                const ReadHook &then)
{
    st = ReadState();
    st.fileSize = stream.size();
    // Checked first so that an empty file gets a message of its own instead of being called an
    // unsupported kind.
    if (st.fileSize == 0) {
        *error = QStringLiteral("the file is empty");
        return false;
    }
    bool known = false;
    st.kind = detectKind(stream, path, &known);
    if (!known) {
        *error = QStringLiteral("not an audio file of a supported kind");
        return false;
    }
    QStringList versions;
    // What is read is complete; `then` may go on with the file TagLib holds.
    auto finish = [&](TagLib::File &f) {
        // A failed read can look to TagLib like a tag that is simply not there. The stream
        // remembers the failure, and checking it after all parsing keeps an incomplete result from
        // passing as the file's true contents.
        if (stream.readFailed()) {
            *error = QStringLiteral("reading the file failed: %1").arg(sysError(EIO));
            return false;
        }
        // TagLib computes lengths in int without range checks: a damaged header
        // (a huge frame count over a tiny sample rate) comes out negative.
        if (st.props.lengthMs < 0 || st.props.bitrate < 0 || st.props.channels <= 0) {
            *error = QStringLiteral("the audio header is damaged (length %1 ms, %2 channels)")
                         .arg(st.props.lengthMs).arg(st.props.channels);
            return false;
        }
        st.fileKind = interned(st.fileKind);
        // The texts are joined in the order the tags were read, for example "ID3v2.3, APEv2,
        // ID3v1".
        st.tagVersion = interned(versions.join(QStringLiteral(", ")));
        // Sorting makes the list independent of the order of items within the tags, which a save
        // may change without losing anything.
        st.others.sort();
        // Called last, when `st` is final, and only on success. `f` is a local of the case that
        // called finish(), so the hook must not keep a reference to it or to its tags.
        if (then)
            then(f, st);
        return true;
    };

    switch (st.kind) {
    case Kind::Mpeg: {
        MPEG::File f(&stream, ID3v2::FrameFactory::instance(), true, AudioProperties::Average);
        // For MPEG a length of zero is refused as well: frame headers can turn up by chance in
        // other data, and a stream without playing time is not taken as audio. The other kinds let
        // zero pass, and finish() turns away only negative lengths.
        if (!f.isValid() || !f.audioProperties() || f.audioProperties()->sampleRate() <= 0
            || f.audioProperties()->lengthInMilliseconds() <= 0) {
            *error = QStringLiteral("no decodable MPEG audio");
            return false;
        }
        takeProps(f.audioProperties(), st);
        st.fileKind = mpegKind(f.audioProperties());
        // ID3v2, then APE, then ID3v1: setValue() keeps the first value it gets, so this order
        // decides which tag is shown when they differ. Swapping the calls would let the
        // 30-character ID3v1 texts hide the full ones.
        if (f.hasID3v2Tag())
            takeId3v2(f.ID3v2Tag(), st, versions, opt);
        if (f.hasAPETag())
            takeApe(f.APETag(), false, st, versions, opt);
        if (f.hasID3v1Tag())
            takeId3v1(f.ID3v1Tag(), st, versions, opt);
        if (opt.withPictures && f.hasID3v2Tag())
            addId3Pictures(f.ID3v2Tag(), st.pictures);
        return finish(f);
    }
    case Kind::Flac: {
        FLAC::File f(&stream, ID3v2::FrameFactory::instance(), true, AudioProperties::Average);
        if (!f.isValid() || !f.audioProperties() || f.audioProperties()->sampleRate() <= 0) {
            *error = QStringLiteral("damaged or unreadable FLAC stream");
            return false;
        }
        takeProps(f.audioProperties(), st);
        st.fileKind = QStringLiteral("FLAC");
        if (f.hasXiphComment()) {
            st.tags |= TagXiph;
            readXiph(f.xiphComment(), st);
            versions << QStringLiteral("Xiph Comment");
            if (opt.withOthers)
                othersOfXiph(f.xiphComment(), st.others);
        }
        // FLAC files sometimes carry ID3 tags too. They come after the Vorbis comment and so only
        // fill its gaps.
        if (f.hasID3v2Tag())
            takeId3v2(f.ID3v2Tag(), st, versions, opt);
        if (f.hasID3v1Tag())
            takeId3v1(f.ID3v1Tag(), st, versions, opt);
        // Replaces the count readId3v2() may have taken from APIC frames, because for FLAC only
        // the picture blocks are listed in st.pictures.
        st.pictureCount = int(f.pictureList().size());
        if (opt.withOthers) {
            for (auto *p : f.pictureList())
                st.others << QStringLiteral("FLAC|P|picture|%1").arg(p->data().size());
        }
        if (opt.withPictures)
            addFlacPictures(f.pictureList(), st.pictures);
        return finish(f);
    }
    case Kind::Mp4: {
        MP4::File f(&stream, true, AudioProperties::Average);
        if (!f.isValid() || !f.audioProperties() || f.audioProperties()->sampleRate() <= 0) {
            *error = QStringLiteral("damaged or unreadable MP4 file");
            return false;
        }
        takeProps(f.audioProperties(), st);
        // Any codec other than ALAC is labelled as AAC here.
        st.fileKind = f.audioProperties()->codec() == MP4::Properties::ALAC ? QStringLiteral("Apple Lossless")
                                                                            : QStringLiteral("MPEG-4 AAC");
        if (f.hasMP4Tag()) {
            st.tags |= TagMp4;
            readMp4(f.tag(), st);
            versions << QStringLiteral("iTunes MP4");
            if (opt.withOthers)
                othersOfMp4(f.tag(), st.others);
            if (opt.withPictures)
                addMp4Pictures(f.tag(), st.pictures);
        }
        return finish(f);
    }
    case Kind::Ape: {
        APE::File f(&stream, true, AudioProperties::Average);
        if (!f.isValid() || !f.audioProperties() || f.audioProperties()->sampleRate() <= 0) {
            *error = QStringLiteral("damaged or unreadable Monkey's Audio file");
            return false;
        }
        takeProps(f.audioProperties(), st);
        // The version is stored as thousandths: 3990 is shown as "3.99".
        st.fileKind = QStringLiteral("Monkey's Audio %1").arg(f.audioProperties()->version() / 1000.0, 0, 'f', 2);
        if (f.hasAPETag())
            takeApe(f.APETag(), true, st, versions, opt);
        if (f.hasID3v1Tag())
            takeId3v1(f.ID3v1Tag(), st, versions, opt);
        if (opt.withPictures && f.hasAPETag())
            addApePictures(f.APETag(), st.pictures);
        return finish(f);
    }
    case Kind::OggVorbis: {
        Ogg::Vorbis::File f(&stream, true, AudioProperties::Average);
        if (!f.isValid() || !f.audioProperties() || f.audioProperties()->sampleRate() <= 0) {
            *error = QStringLiteral("damaged or unreadable Ogg Vorbis file");
            return false;
        }
        takeProps(f.audioProperties(), st);
        st.fileKind = QStringLiteral("Ogg Vorbis");
        if (auto *xc = f.tag()) {
            st.tags |= TagXiph;
            readXiph(xc, st);
            st.pictureCount = int(xc->pictureList().size());
            versions << QStringLiteral("Xiph Comment");
            if (opt.withOthers) {
                othersOfXiph(xc, st.others);
                // TagLib takes decoded pictures out of the field map, so othersOfXiph() does not
                // meet them and they are listed here, with owner "P".
                for (auto *p : xc->pictureList())
                    st.others << QStringLiteral("Xiph|P|picture|%1").arg(p->data().size());
            }
            if (opt.withPictures)
                addFlacPictures(xc->pictureList(), st.pictures);
        }
        return finish(f);
    }
    }
    return false;
}

bool readPictures(const QString &path, QList<OrvaPicture> &out, QString *error)
{
    ReadState st;
    ReadOptions opt;
    opt.withPictures = true;
    if (!readFile(path, st, error, opt)) {
        // Clears the caller's list, so that pictures from an earlier read are not mistaken for
        // those of this file.
        out.clear();
        return false;
    }
    out = st.pictures;
    return true;
}

// Gives picture i the key at index i. The result is shorter than the input when there are more
// pictures than keys, and makeWritePlan() refuses a save on exactly that difference.
QStringList apeCoverKeysFor(const QList<OrvaPicture> &pictures)
{
    const auto &names = apeCoverNames();
    QStringList keys;
    std::vector<bool> used(names.size(), false);
    for (const auto &p : pictures) {
        // A type outside the table, such as 200, is treated as 0, "OTHER".
        int t = (p.pictureType >= 0 && p.pictureType < int(names.size())) ? p.pictureType : 0;
        // An APE key can occur only once, so a second picture of the same type moves to the lowest
        // free key. Two pictures of type 3 become "Cover Art (FRONT)" and "Cover Art (OTHER)"; a
        // third would get "Cover Art (ICON)". The moved picture reads back with the type of its
        // new key.
        if (used[t]) {
            t = -1;
            for (size_t i = 0; i < used.size(); ++i) {
                if (!used[i]) {
                    t = int(i);
                    break;
                }
            }
        }
        if (t < 0)
            break;  // more pictures than APE has keys for
        used[t] = true;
        keys << QStringLiteral("Cover Art (%1)").arg(QLatin1String(names[t]));
    }
    return keys;
}

// Expects the key in upper case, as the names in the table are. Returns the picture type, or -1
// for a key that is not a cover or has an unknown name, which callers use as the test for cover
// items.
int apeCoverType(const QString &upperKey)
{
    if (!upperKey.startsWith(QLatin1String("COVER ART (")) || !upperKey.endsWith(QLatin1Char(')')))
        return -1;
    // The prefix is 11 characters and the closing bracket one more, hence 12. "COVER ART (FRONT)"
    // has 17, which leaves the 5 of "FRONT", entry 3 of the table.
    const QString name = upperKey.mid(11, upperKey.size() - 12);
    const auto &names = apeCoverNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1String(names[i]))
            return int(i);
    }
    return -1;
}

}  // namespace Engine
