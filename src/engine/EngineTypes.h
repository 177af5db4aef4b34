#pragma once
// Private to src/engine: what one reading of a file yields, in plain Qt types,
// so that no TagLib object outlives the call that read the file.
#include "OrvaAudioFile.h"

#include <QStringList>
#include <array>

namespace Engine {

enum Field {
    Title, Artist, Album, AlbumArtist, Composer, Genre, Date, Track, DiscNumber,
    Comment, Grouping, Publisher, Copyright, Lyric,
    FieldCount
};

enum class Kind { Mpeg, Flac, Mp4, Ape, OggVorbis };

// Which tags a file carries (bit set).
enum TagBit : unsigned {
    TagId3v2 = 1, TagId3v1 = 2, TagApe = 4, TagXiph = 8, TagMp4 = 16
};

const QString &fieldName(int f);   // "Title" ... "Lyric"
const QString &fieldKey(int f);    // the dicReadInfo key of the field
const QString &picturesKey();      // the dicReadInfo key of the pictures
int fieldForName(const QString &name);  // -1 when unknown (case-insensitive)

using Values = std::array<QString, FieldCount>;

struct AudioProps {
    int lengthMs = 0;
    int bitrate = 0;
    int sampleRate = 0;
    int channels = 0;
};

// One reading of a file's tags and properties.
struct ReadState {
    Kind kind = Kind::Mpeg;
    Values values;
    unsigned eightBit = 0;      // bit per field: text came from 8-bit (Latin-1) storage
    unsigned tags = 0;          // TagBit set
    int id3v2Version = 0;       // 2, 3 or 4 when an ID3v2 tag is there
    AudioProps props;
    QString fileKind;
    QString tagVersion;
    int pictureCount = 0;
    qint64 fileSize = 0;
    // Tag data the engine does not edit, one line per item, sorted; used to
    // check that a save kept it. Filled only when asked for.
    QStringList others;
    // Text of items beside the engine's fields, keyed the same way, so that a
    // field's own lines can be left out of the comparison.
};

struct ReadOptions {
    bool withOthers = false;    // fill ReadState::others
};

// Reads the file; false with a reason in `error` when it is not readable audio.
bool readFile(const QString &path, ReadState &out, QString *error, const ReadOptions &opt = {});
// Reads only the pictures (in file order).
bool readPictures(const QString &path, QList<OrvaPicture> &out, QString *error);
// Checks the file for structures TagLib 1.13 would silently drop on a save;
// empty when the file is safe to rewrite, otherwise the reason.
QString unsafeToRewrite(const QString &path, Kind kind);

// The edits one save applies.
struct WritePlan {
    Kind kind = Kind::Mpeg;
    Values values;             // the values to hold after the save
    unsigned changed = 0;      // bit per field: differs from the file
    // Bit per field not changed whose text the file holds as 8-bit bytes: where
    // a write has to copy it into another tag, it goes as the same bytes, so
    // that a later choice of their real encoding can still read them.
    unsigned legacyBytes = 0;
    bool picturesChanged = false;
    QList<OrvaPicture> pictures;
    bool stripApe = false;
    bool stripId3v1 = false;
    QString legacyEncoding;    // for ID3v1 text that is not Latin-1; empty = none
};

// Writes the plan into the file at `path` (a private temporary copy).
// `tagsWritten` receives the TagBit set the file should carry afterwards.
bool writeFile(const QString &path, const WritePlan &plan, unsigned *tagsWritten, QString *error);

// Strict decoding / encoding in a legacy encoding (ICU converter name).
bool decodeLegacy(const QByteArray &bytes, const QString &encodingId, QString *out);
bool encodeLegacy(const QString &text, const QString &encodingId, QByteArray *out);

QString sniffMime(const QByteArray &data);

// The picture type a file of `kind` stores for `type`: the byte of an ID3v2
// frame, the 32-bit number of a FLAC picture. Types beyond the standard 0-20
// that a file already holds are kept as they are.
int storedPictureType(int type, Kind kind);

bool isAscii(const QString &s);
bool isLatin1(const QString &s);

// The item keys pictures get in an APE tag, in order; a type already taken
// moves to the first free one (APE keys are unique).
QStringList apeCoverKeysFor(const QList<OrvaPicture> &pictures);
int apeCoverType(const QString &upperKey);  // -1 when not a cover key

}  // namespace Engine
