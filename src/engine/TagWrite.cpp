// Writing a plan of edits into a file with TagLib. Only the fields that
// changed are touched, in every tag the file keeps; a new ID3v2 tag is made
// only when no remaining tag can hold a value. ID3v1 is patched here byte by
// byte, so that text in a legacy encoding can be kept in it.
#include "TagMaps.h"

#include "OverlayStream.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

using namespace TagLib;

namespace Engine {

// Carries a plan of edits into five kinds of audio file. writeStream builds the TagLib object for
// the plan's kind on top of the stream and passes both to writeFile, which branches on the same
// kind, applies fields and pictures through the setters of that tag format, then saves. ID3v1
// comes last: patchId3v1 works on the raw stream after TagLib has saved, because it finds its
// block by counting back from the end of the file. Sets of fields travel as bit masks, with bit f
// standing for field f.
ID3v2::CommentsFrame *userComment(ID3v2::Tag *tag);

namespace {

// ASCII text is the same in each of these encodings, so it takes the one-byte form. Otherwise the
// tag version decides: UTF-8 text frames exist only from ID3v2.4 on, so a v2.3 tag gets UTF-16.
String::Type unicodeFor(const QString &v, ID3v2::Version version)
{
    if (isAscii(v))
        return String::Latin1;
    return version == ID3v2::v4 ? String::UTF8 : String::UTF16;
}

// `asBytes`: the text stands for 8-bit bytes of a legacy encoding, kept as
// such in a Latin-1 frame rather than stored as Unicode of its mis-read form.
void setId3Field(ID3v2::Tag *tag, int f, const QString &v, ID3v2::Version version, bool asBytes = false)
{
    // The isLatin1 test is needed even for legacy bytes, because a character above U+00FF has no
    // single byte to stand for it.
    const String::Type enc = asBytes && isLatin1(v) ? String::Latin1 : unicodeFor(v, version);
    // Just the frame that userComment picks is edited or removed; the tag's other comment frames
    // are left as they are.
    if (f == Comment) {
        ID3v2::CommentsFrame *c = userComment(tag);
        if (v.isEmpty()) {
            if (c)
                tag->removeFrame(c);
        } else if (c) {
            c->setText(ts(v));
            c->setTextEncoding(enc);
        } else {
            // The tag owns a frame once addFrame has taken it, so the new frames in this function
            // are not deleted here.
            auto *n = new ID3v2::CommentsFrame(enc);
            n->setLanguage("eng");
            n->setText(ts(v));
            tag->addFrame(n);
        }
        return;
    }
    if (f == Lyric) {
        // An edit changes the first USLT frame and keeps its language and description, while an
        // empty value removes all USLT frames.
        const auto list = tag->frameListMap()["USLT"];
        if (v.isEmpty()) {
            tag->removeFrames("USLT");
        } else if (!list.isEmpty() && dynamic_cast<ID3v2::UnsynchronizedLyricsFrame *>(list.front())) {
            auto *l = static_cast<ID3v2::UnsynchronizedLyricsFrame *>(list.front());
            l->setText(ts(v));
            l->setTextEncoding(enc);
        } else {
            auto *n = new ID3v2::UnsynchronizedLyricsFrame(enc);
            n->setLanguage("eng");
            n->setText(ts(v));
            tag->addFrame(n);
        }
        return;
    }
    const ByteVector id(id3Frame(f));
    // This runs before the test for an empty value, so clearing the date also clears the older
    // pieces.
    if (f == Date) {
        // The date is one TDRC frame to TagLib; drop the v2.3 pieces it would
        // otherwise leave beside the new value.
        tag->removeFrames("TDAT");
        tag->removeFrames("TIME");
        tag->removeFrames("TYER");
    }
    const auto list = tag->frameListMap()[id];
    if (v.isEmpty()) {
        tag->removeFrames(id);
        return;
    }
    ID3v2::TextIdentificationFrame *target = nullptr;
    // Leaves one frame for the id: the first text frame is reused and the rest are removed. With
    // two text frames, the first gets the new text and the second goes. The loop walks a copy of
    // the list, since removeFrame changes the tag's own.
    for (auto *fr : list) {
        auto *t = dynamic_cast<ID3v2::TextIdentificationFrame *>(fr);
        if (!target && t)
            target = t;
        else
            tag->removeFrame(fr);
    }
    if (!target) {
        target = new ID3v2::TextIdentificationFrame(id, enc);
        tag->addFrame(target);
    }
    target->setText(ts(v));
    target->setTextEncoding(enc);
}

// The tag already has a value for the field (where setId3Field would write it).
bool id3Holds(ID3v2::Tag *tag, int f)
{
    // A comment frame with empty text counts as no value. For the other fields the presence of a
    // frame is enough, whatever its text.
    if (f == Comment) {
        const ID3v2::CommentsFrame *c = userComment(tag);
        return c && !c->text().isEmpty();
    }
    return !tag->frameListMap()[f == Lyric ? ByteVector("USLT") : ByteVector(id3Frame(f))].isEmpty();
}

// A value under any of the field's alternative keys counts, matching setApeField, which would
// reuse that key.
bool apeHolds(APE::Tag *tag, int f)
{
    for (const char *k : apeKeys(f))
        if (tag->itemListMap().contains(k))
            return true;
    return false;
}

// Replaces the whole set: the given list is everything the tag will hold afterwards, so an empty
// list leaves it without pictures.
void setId3Pictures(ID3v2::Tag *tag, const QList<OrvaPicture> &pictures, ID3v2::Version version)
{
    tag->removeFrames("APIC");
    for (const auto &p : pictures) {
        auto *fr = new ID3v2::AttachedPictureFrame;
        fr->setTextEncoding(unicodeFor(p.description, version));
        // A picture that comes without a MIME type gets one worked out from its data.
        fr->setMimeType(ts(p.mimeType.isEmpty() ? sniffMime(p.data) : p.mimeType));
        fr->setType(ID3v2::AttachedPictureFrame::Type(storedPictureType(p.pictureType, Kind::Mpeg)));
        fr->setDescription(ts(p.description));
        fr->setPicture(tb(p.data));
        tag->addFrame(fr);
    }
}

void setApeField(APE::Tag *tag, int f, const QString &v)
{
    const auto &keys = apeKeys(f);
    const char *target = keys.front();
    // Reuses the first alternative key the tag already has, so that the new value replaces the old
    // one instead of standing beside it under another key. The first key in the list is the
    // default.
    for (const char *k : keys) {
        if (tag->itemListMap().contains(k)) {
            target = k;
            break;
        }
    }
    if (v.isEmpty()) {
        // All alternatives are removed, or a value under a second key would show up again after
        // the field was cleared.
        for (const char *k : keys)
            tag->removeItem(k);
        return;
    }
    tag->addValue(target, ts(v), true);
}

void setApePictures(APE::Tag *tag, const QList<OrvaPicture> &pictures)
{
    // The keys are collected first because removing items while walking the map would invalidate
    // the iteration.
    StringList drop;
    for (const auto &kv : tag->itemListMap()) {
        if (apeCoverType(qs(kv.first).toUpper()) >= 0)
            drop.append(kv.first);
    }
    for (const auto &k : drop)
        tag->removeItem(k);
    // Key i belongs to picture i, so the key list must follow the order of the pictures and be no
    // longer than their list.
    const QStringList keys = apeCoverKeysFor(pictures);
    for (int i = 0; i < keys.size(); ++i) {
        // An APE cover item is the description in UTF-8, a zero byte, then the image data. The
        // zero byte is what tells a reader where the image starts, so it is there even when the
        // description is empty.
        QByteArray item = pictures[i].description.toUtf8();
        item.append('\0');
        item.append(pictures[i].data);
        tag->setData(ts(keys[i]), tb(item));
    }
}

// List order decides when several keys are present. Null means none is, and the caller then picks
// its own default.
const char *presentKey(Ogg::XiphComment *xc, const std::vector<const char *> &keys)
{
    for (const char *k : keys) {
        if (xc->contains(k))
            return k;
    }
    return nullptr;
}

// Fields that have total keys can be stored as one "3/12" value or as a number and a separate
// total. The style the file already uses is kept; the other fields are simply replaced under the
// key in use.
void setXiphField(Ogg::XiphComment *xc, int f, const QString &v)
{
    const auto &keys = xiphKeys(f);
    const auto &totals = xiphTotalKeys(f);
    const char *key = presentKey(xc, keys);
    if (v.isEmpty()) {
        for (const char *k : keys)
            xc->removeFields(k);
        for (const char *k : totals)
            xc->removeFields(k);
        return;
    }
    if (!key)
        key = keys.front();
    if (!totals.empty()) {
        const char *totalKey = presentKey(xc, totals);
        // True when the file has no separate total and its current value contains a slash, such as
        // "1/12".
        const bool combinedBefore = !totalKey && xc->contains(key)
                                    && xc->fieldListMap()[key].toString().find("/") >= 0;
        QString n, total;
        splitPair(v, &n, &total);
        // Written whole in two cases: the file already combines the pair, or there is no total,
        // old or new. So "3/12" over "1/12" stays one field, and a plain "3" gets no total beside
        // it.
        if (combinedBefore || (total.isEmpty() && !totalKey)) {
            xc->addField(key, ts(v), true);
            return;
        }
        xc->addField(key, ts(n), true);
        // All spellings of the total go first, so that an old one cannot contradict the new. With
        // "3/12" over a separate total, the number becomes 3 and 12 returns under the key found
        // earlier; with plain "3" the old total just disappears.
        for (const char *k : totals)
            xc->removeFields(k);
        if (!total.isEmpty())
            xc->addField(totalKey ? totalKey : totals.front(), ts(total), true);
        return;
    }
    xc->addField(key, ts(v), true);
}

// Builds the picture block for FLAC and for Ogg Vorbis comments alike. The caller hands the result
// to addPicture, which takes ownership.
FLAC::Picture *flacPicture(const OrvaPicture &p)
{
    auto *pic = new FLAC::Picture;
    pic->setType(FLAC::Picture::Type(storedPictureType(p.pictureType, Kind::Flac)));
    pic->setMimeType(ts(p.mimeType.isEmpty() ? sniffMime(p.data) : p.mimeType));
    pic->setDescription(ts(p.description));
    pic->setData(tb(p.data));
    QBuffer buf;
    buf.setData(p.data);
    QImageReader reader(&buf);
    // Asks the reader for the dimensions without decoding the whole image. If they cannot be told,
    // width, height and depth keep TagLib's defaults and the picture is still stored.
    const QSize size = reader.size();
    if (size.isValid()) {
        pic->setWidth(size.width());
        pic->setHeight(size.height());
        pic->setColorDepth(24);
    }
    return pic;
}

// Can fail only for track and disc numbers, which MP4 stores as a pair of integers; the other
// fields are stored as text.
bool setMp4Field(MP4::Tag *tag, int f, const QString &v, QString *error)
{
    const auto &keys = mp4Keys(f);
    if (v.isEmpty()) {
        for (const char *k : keys)
            tag->removeItem(mp4Key(k));
        return true;
    }
    if (f == Track || f == DiscNumber) {
        QString n, total;
        splitPair(v, &n, &total);
        bool ok1 = true, ok2 = true;
        // A missing part becomes 0, so "5" is stored as 5 and 0. The flags start out true so that
        // an empty part is not taken for a failed conversion.
        const int a = n.isEmpty() ? 0 : n.toInt(&ok1);
        const int b = total.isEmpty() ? 0 : total.toInt(&ok2);
        // Each half has 16 bits in the file, hence the limit of 65535. "70000" or "A1" is refused
        // here, before the item is touched.
        if (!ok1 || !ok2 || a < 0 || b < 0 || a > 65535 || b > 65535) {
            *error = QStringLiteral("%1 \"%2\" is not a number or number/total, which MP4 requires")
                         .arg(fieldName(f), v);
            return false;
        }
        tag->setItem(mp4Key(keys.front()), MP4::Item(a, b));
        return true;
    }
    const char *target = keys.front();
    for (const char *k : keys) {
        if (tag->contains(mp4Key(k))) {
            target = k;
            break;
        }
    }
    // "gnre" holds a genre number and cannot take text, so it is removed and the text goes under
    // the field's default key.
    if (qstrcmp(target, "gnre") == 0) {
        tag->removeItem("gnre");
        target = keys.front();
    }
    tag->setItem(mp4Key(target), MP4::Item(StringList(ts(v))));
    return true;
}

// Matches on part of the MIME type, so "image/png" and "image/x-png" both give PNG. A type that
// matches none of the three is marked as JPEG.
MP4::CoverArt::Format mp4Format(const OrvaPicture &p)
{
    const QString m = p.mimeType.isEmpty() ? sniffMime(p.data) : p.mimeType.toLower();
    if (m.contains(QLatin1String("png")))
        return MP4::CoverArt::PNG;
    if (m.contains(QLatin1String("gif")))
        return MP4::CoverArt::GIF;
    if (m.contains(QLatin1String("bmp")))
        return MP4::CoverArt::BMP;
    return MP4::CoverArt::JPEG;
}

// Tells whether ID3v1 can keep the value without loss, which decides if an ID3v2 tag has to be
// made. An empty value needs no room and so always fits.
bool v1Holds(int f, const QString &v)
{
    if (v.isEmpty())
        return true;
    switch (f) {
    case Title:
    case Artist:
    case Album:
    case Comment:
        // A comment may have 28 characters rather than 30, because a track number takes the last
        // two bytes of its space.
        return isLatin1(v) && v.size() <= (f == Comment ? 28 : 30);
    case Date:
        // The whole value must be four digits: "2020" fits, but "2020-05-01" would lose its month
        // and day.
        return QRegularExpression(QStringLiteral("^\\d{4}$")).match(v).hasMatch();
    case Track: {
        bool ok = false;
        // "3/12" does not convert to a number and so does not fit, as there is no place for a
        // total. Zero means no track in ID3v1.
        const int n = v.toInt(&ok);
        return ok && n > 0 && n <= 255;
    }
    case Genre:
        return ID3v1::genreIndex(ts(v)) < 255;
    default:
        return false;
    }
}

// Returns exactly len bytes, cut or padded with zeros, which patchId3v1 relies on to keep its
// block at 128 bytes. Latin-1 is tried before the legacy encoding, so legacy bytes carried as
// Latin-1 characters come out unchanged.
QByteArray v1Bytes(const QString &v, int len, const QString &legacy)
{
    QByteArray b;
    if (isLatin1(v)) {
        b = v.toLatin1().left(len);
    } else if (!legacy.isEmpty() && encodeLegacy(v, legacy, &b)) {
        // Shortens the text and encodes it again, rather than cutting the bytes, so that a
        // multi-byte character is not split. Twenty two-byte characters make 40 bytes; for a
        // 30-byte field five are dropped.
        QString cut = v;
        while (b.size() > len && !cut.isEmpty()) {
            cut.chop(1);
            encodeLegacy(cut, legacy, &b);
        }
    } else {
        // Neither encoding can hold the text, so the characters outside Latin-1 are lost.
        b = v.toLatin1().left(len);
    }
    b.resize(len, '\0');
    return b;
}

// Rewrites the fields of `mask` in the ID3v1 block at the end of the file.
// Fields of `mask` outside `changed` are only copied in where the block has
// nothing for them: what it holds already stays byte for byte.
bool patchId3v1(OverlayStream &f, const Values &values, unsigned mask, unsigned changed, const QString &legacy,
                QString *error)
{
    if (f.size() < 128) {
        *error = QStringLiteral("cannot update the ID3v1 tag: the file is too short");
        return false;
    }
    QByteArray block = f.read(f.size() - 128, 128);
    // Without the marker these 128 bytes are something else, possibly audio, and must not be
    // overwritten.
    if (!block.startsWith("TAG")) {
        *error = QStringLiteral("the ID3v1 tag is no longer at the end of the file");
        return false;
    }
    // Writers pad ID3v1 fields with zeros or with spaces, so both count as nothing.
    auto empty = [&block](int off, int len) {
        for (int i = off; i < off + len; ++i)
            if (block[i] != '\0' && block[i] != ' ')
                return false;
        return true;
    };
    // A zero byte followed by a non-zero one is how ID3v1.1 marks a track number. This is the
    // state before the edit, which tells how far the old comment reaches.
    const bool v11Before = block[125] == '\0' && block[126] != '\0';
    // Decides whether a field gets written: always if the user changed it, otherwise only if it is
    // in the mask and its space is empty.
    auto has = [&](int field) {
        if (!((mask >> field) & 1u))
            return false;
        if ((changed >> field) & 1u)
            return true;
        switch (field) {
        case Title: return empty(3, 30);
        case Artist: return empty(33, 30);
        case Album: return empty(63, 30);
        case Comment: return empty(97, v11Before ? 28 : 30);
        case Date: return empty(93, 4);
        case Track: return !v11Before;
        case Genre: return quint8(block[127]) == 255;
        default: return false;
        }
    };
    // The track goes before the comment, since it settles whether the comment has 28 or 30 bytes.
    if (has(Track)) {
        bool ok = false;
        // Takes the part before the slash, so "3/12" gives 3. A value such as "A1" or "300" does
        // not fit in the byte and becomes 0, meaning no track.
        int n = values[Track].section(QLatin1Char('/'), 0, 0).trimmed().toInt(&ok);
        if (!ok || n < 0 || n > 255)
            n = 0;
        // Setting a number takes over the last two bytes of a 30-byte comment. Clearing one
        // touches byte 126 only if byte 125 is zero; otherwise both bytes are comment text.
        if (n > 0) {
            block[125] = '\0';
            block[126] = char(n);
        } else if (block[125] == '\0') {
            block[126] = '\0';
        }
    }
    // Worked out again because the step above may have added or removed the track number.
    const bool v11 = block[125] == '\0' && block[126] != '\0';
    auto put = [&](int field, int off, int len) {
        if (has(field))
            block.replace(off, len, v1Bytes(values[field], len, legacy));
    };
    put(Title, 3, 30);
    put(Artist, 33, 30);
    put(Album, 63, 30);
    put(Comment, 97, v11 ? 28 : 30);
    if (has(Date)) {
        // Keeps the year of a longer date: "2020-05-01" gives "2020". If the first four characters
        // are not all digits, the year is cleared.
        QByteArray y = values[Date].left(4).toLatin1();
        if (!QRegularExpression(QStringLiteral("^\\d{4}$")).match(QString::fromLatin1(y)).hasMatch())
            y.clear();
        y.resize(4, '\0');
        block.replace(93, 4, y);
    }
    if (has(Genre)) {
        // 255 is the ID3v1 value for no genre, used for an empty value and for a name outside the
        // ID3v1 list.
        const int g = values[Genre].isEmpty() ? 255 : ID3v1::genreIndex(ts(values[Genre]));
        block[127] = char(g < 0 || g > 255 ? 255 : g);
    }
    // The block has kept its length, so this overwrites it in place and the file size stays the
    // same.
    f.seek(long(f.size() - 128));
    f.writeBlock(tb(block));
    return true;
}

// Room left in an Ogg Vorbis comment packet that has to grow: 4 KiB, or a
// 64th of the file when that is less (at least 512 bytes), so that the next
// text edits fit without moving the audio.
qint64 oggPadding(qint64 fileSize) { return qBound(qint64(512), fileSize / 64, qint64(4096)); }
// More room than this left over from a bigger comment is given back.
constexpr qint64 kMaxKeptPadding = 64 * 1024;

// With `all`, fields that have a value join the changed ones, for a tag that must carry
// everything. Changed fields with an empty value stay in the mask, so that they still get cleared.
unsigned writeMask(const WritePlan &plan, bool all)
{
    if (!all)
        return plan.changed;
    unsigned m = plan.changed;
    for (int f = 0; f < FieldCount; ++f) {
        if (!plan.values[f].isEmpty())
            m |= 1u << f;
    }
    return m;
}

}  // namespace

// The false passed to each constructor skips reading the audio properties, which writing tags does
// not need.
bool writeStream(OverlayStream &stream, const WritePlan &plan, unsigned *tagsWritten, QString *error)
{
    switch (plan.kind) {
    case Kind::Mpeg: {
        MPEG::File f(&stream, ID3v2::FrameFactory::instance(), false);
        return writeFile(f, stream, plan, tagsWritten, error);
    }
    case Kind::Flac: {
        FLAC::File f(&stream, ID3v2::FrameFactory::instance(), false);
        return writeFile(f, stream, plan, tagsWritten, error);
    }
    case Kind::OggVorbis: {
        Ogg::Vorbis::File f(&stream, false);
        return writeFile(f, stream, plan, tagsWritten, error);
    }
    case Kind::Mp4: {
        MP4::File f(&stream, false);
        return writeFile(f, stream, plan, tagsWritten, error);
    }
    case Kind::Ape: {
        APE::File f(&stream, false);
        return writeFile(f, stream, plan, tagsWritten, error);
    }
    }
    return false;
}

// `file` must be open on `stream` and match plan.kind. TagLib works through the first, while the
// ID3v1 patch and the padding size use the second directly.
bool writeFile(TagLib::File &file, OverlayStream &stream, const WritePlan &plan, unsigned *tagsWritten, QString *error)
{
    // The object TagLib made of the file, of the plan's kind.
    auto as = [&](auto *typed) {
        // A file object of another class and a file TagLib could not parse give the same result:
        // null, with the error set.
        if (!typed || !typed->isValid())
            *error = QStringLiteral("TagLib cannot read the file for writing");
        return typed && typed->isValid() ? typed : nullptr;
    };
    // UTF-8 does not count as a legacy encoding here. Blanking the name keeps v1Bytes from putting
    // UTF-8 into the ID3v1 block.
    const QString legacy = plan.legacyEncoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0
                               ? QString() : plan.legacyEncoding;
    *tagsWritten = 0;
    switch (plan.kind) {
    case Kind::Mpeg: {
        unsigned v1Mask = 0;
        bool keepV1 = false;
        {
            MPEG::File *typed = as(dynamic_cast<MPEG::File *>(&file));
            if (!typed)
                return false;
            MPEG::File &f = *typed;
            // Noted before anything is stripped or created, because the later steps depend on what
            // the file had at the start.
            const bool hasV2 = f.hasID3v2Tag(), hasV1 = f.hasID3v1Tag(), hasApe = f.hasAPETag();
            const bool keepApe = hasApe && !plan.stripApe;
            keepV1 = hasV1 && !plan.stripId3v1;
            const bool stripping = (hasApe && plan.stripApe) || (hasV1 && plan.stripId3v1);
            bool needV2 = hasV2;
            // Removing a tag may take away the only copy of a value, so in that case all known
            // values are considered, not just the changed ones.
            const unsigned wanted = writeMask(plan, stripping);
            for (int fi = 0; fi < FieldCount && !needV2; ++fi) {
                if (!((wanted >> fi) & 1u) || plan.values[fi].isEmpty())
                    continue;
                // A kept APE tag can take any text field, while ID3v1 takes what v1Holds accepts.
                // In a file with nothing but ID3v1, a 20-character Latin-1 title needs no new tag,
                // but a 40-character one does.
                if (!keepApe && !(keepV1 && v1Holds(fi, plan.values[fi])))
                    needV2 = true;
            }
            // In this kind of file pictures go into ID3v2 alone, even when an APE tag is kept.
            if (plan.picturesChanged && !plan.pictures.isEmpty())
                needV2 = true;
            // A newly made ID3v2 tag also gets all the values, or it would hold the edited field
            // and lack the rest.
            const bool fullWrite = stripping || (needV2 && !hasV2);
            const unsigned mask = writeMask(plan, fullWrite);
            // A v2.3 tag stays v2.3; a new tag or one of another version is saved as v2.4.
            ID3v2::Version version = ID3v2::v4;
            if (hasV2 && f.ID3v2Tag()->header()->majorVersion() == 3)
                version = ID3v2::v3;
            // Fields the user did not change are copied only into a tag that
            // lacks them: rewriting a frame the file has would store its text
            // again in another form (legacy bytes as Unicode of their
            // mis-read form).
            auto unchanged = [&plan](int fi) { return !((plan.changed >> fi) & 1u); };
            if (needV2) {
                ID3v2::Tag *tag = f.ID3v2Tag(true);
                for (int fi = 0; fi < FieldCount; ++fi) {
                    if (!((mask >> fi) & 1u) || (unchanged(fi) && hasV2 && id3Holds(tag, fi)))
                        continue;
                    // The legacy form applies to unchanged text only, since what the user typed is
                    // proper Unicode.
                    setId3Field(tag, fi, plan.values[fi], version, unchanged(fi) && ((plan.legacyBytes >> fi) & 1u));
                }
                if (plan.picturesChanged)
                    setId3Pictures(tag, plan.pictures, version);
                *tagsWritten |= TagId3v2;
            }
            if (keepApe) {
                for (int fi = 0; fi < FieldCount; ++fi) {
                    if (((mask >> fi) & 1u) && !(unchanged(fi) && apeHolds(f.APETag(), fi)))
                        setApeField(f.APETag(), fi, plan.values[fi]);
                }
                *tagsWritten |= TagApe;
            }
            // strip() removes the tag from the stream at once, without waiting for save().
            if (hasApe && plan.stripApe)
                f.strip(MPEG::File::APE);
            if (hasV1 && plan.stripId3v1)
                f.strip(MPEG::File::ID3v1);
            // ID3v1 is left out of the flags because it is patched separately. StripNone stops
            // TagLib from removing the tags not listed, and DoNotDuplicate stops it from copying
            // values between ID3v1 and ID3v2. With no flags set there is nothing to save.
            const int tags = (needV2 ? MPEG::File::ID3v2 : 0) | (keepApe ? MPEG::File::APE : 0);
            if (tags && !f.save(tags, File::StripNone, version, File::DoNotDuplicate)) {
                *error = QStringLiteral("TagLib could not write the tags");
                return false;
            }
            if (keepV1) {
                v1Mask = mask;
                *tagsWritten |= TagId3v1;
            }
        }
        // Runs after the save, which may have moved the end of the file. The mask is zero when,
        // for example, only pictures changed, and the block is then left alone.
        if (keepV1 && v1Mask && !patchId3v1(stream, plan.values, v1Mask, plan.changed, legacy, error))
            return false;
        return true;
    }
    case Kind::Flac: {
        FLAC::File *typed = as(dynamic_cast<FLAC::File *>(&file));
        if (!typed)
            return false;
        FLAC::File &f = *typed;
        Ogg::XiphComment *xc = f.xiphComment(true);
        for (int fi = 0; fi < FieldCount; ++fi) {
            if ((plan.changed >> fi) & 1u)
                setXiphField(xc, fi, plan.values[fi]);
        }
        if (plan.picturesChanged) {
            f.removePictures();
            for (const auto &p : plan.pictures)
                f.addPicture(flacPicture(p));
        }
        if (!f.save()) {
            *error = QStringLiteral("TagLib could not write the tags");
            return false;
        }
        *tagsWritten |= TagXiph;
        return true;
    }
    case Kind::OggVorbis: {
        Ogg::Vorbis::File *typed = as(dynamic_cast<Ogg::Vorbis::File *>(&file));
        if (!typed || !typed->tag()) {
            *error = QStringLiteral("TagLib cannot read the file for writing");
            return false;
        }
        Ogg::Vorbis::File &f = *typed;
        Ogg::XiphComment *xc = f.tag();
        // Packet 1 is the comment header, between the identification and setup headers. Its size
        // is taken before the edits to compare with the new one.
        const qint64 oldPacket = f.packet(1).size();
        for (int fi = 0; fi < FieldCount; ++fi) {
            if ((plan.changed >> fi) & 1u)
                setXiphField(xc, fi, plan.values[fi]);
        }
        if (plan.picturesChanged) {
            xc->removeAllPictures();
            for (const auto &p : plan.pictures)
                xc->addPicture(flacPicture(p));
        }
        // The comment packet is written by hand rather than by
        // Vorbis::File::save(), to give it room: zero bytes after its framing
        // bit, which readers skip. A packet that keeps its old length keeps
        // the file's pages as they are, so the save is a few bytes in place.
        ByteVector packet("\x03vorbis", 7);
        // Rendering with true adds the framing bit that a Vorbis comment packet must end with; the
        // padding has to come after it.
        packet.append(xc->render(true));
        const qint64 rendered = packet.size();
        qint64 target = rendered + oggPadding(stream.size());
        // With an old packet of 5000 bytes, a new comment of 4800 is padded back to 5000. One of
        // 5100 in a 10 MiB file becomes 9196, with 4096 spare. If the old packet had 100000 bytes,
        // 5000 leaves more than the limit unused and the packet shrinks to 9096.
        if (rendered <= oldPacket && oldPacket - rendered <= kMaxKeptPadding)
            target = oldPacket;
        packet.resize(unsigned(target), '\0');
        f.setPacket(1, packet);
        // The base class is named on purpose: Vorbis::File::save() would render the comment again
        // and replace the padded packet.
        if (!f.Ogg::File::save()) {
            *error = QStringLiteral("TagLib could not write the tags");
            return false;
        }
        *tagsWritten |= TagXiph;
        return true;
    }
    case Kind::Mp4: {
        MP4::File *typed = as(dynamic_cast<MP4::File *>(&file));
        if (!typed || !typed->tag()) {
            *error = QStringLiteral("TagLib cannot read the file for writing");
            return false;
        }
        MP4::File &f = *typed;
        MP4::Tag *tag = f.tag();
        for (int fi = 0; fi < FieldCount; ++fi) {
            // A refused value ends the write before save(), so the fields already set exist only
            // in memory and the file stays as it was.
            if (((plan.changed >> fi) & 1u) && !setMp4Field(tag, fi, plan.values[fi], error))
                return false;
        }
        if (plan.picturesChanged) {
            // With no pictures the item itself is removed, rather than stored as an empty list.
            if (plan.pictures.isEmpty()) {
                tag->removeItem("covr");
            } else {
                MP4::CoverArtList list;
                for (const auto &p : plan.pictures)
                    list.append(MP4::CoverArt(mp4Format(p), tb(p.data)));
                tag->setItem("covr", MP4::Item(list));
            }
        }
        if (!f.save()) {
            *error = QStringLiteral("TagLib could not write the tags");
            return false;
        }
        *tagsWritten |= TagMp4;
        return true;
    }
    case Kind::Ape: {
        bool keepV1 = false;
        {
            APE::File *typed = as(dynamic_cast<APE::File *>(&file));
            if (!typed)
                return false;
            APE::File &f = *typed;
            keepV1 = f.hasID3v1Tag();
            APE::Tag *tag = f.APETag(true);
            for (int fi = 0; fi < FieldCount; ++fi) {
                if ((plan.changed >> fi) & 1u)
                    setApeField(tag, fi, plan.values[fi]);
            }
            if (plan.picturesChanged)
                setApePictures(tag, plan.pictures);
            if (!f.save()) {
                *error = QStringLiteral("TagLib could not write the tags");
                return false;
            }
            *tagsWritten |= TagApe;
        }
        // Passing the changed fields as both masks means each is overwritten, whatever the block
        // held. If only pictures changed, there is nothing to patch.
        if (keepV1 && plan.changed && !patchId3v1(stream, plan.values, plan.changed, plan.changed, legacy, error))
            return false;
        if (keepV1)
            *tagsWritten |= TagId3v1;
        return true;
    }
    }
    return false;
}

}  // namespace Engine
