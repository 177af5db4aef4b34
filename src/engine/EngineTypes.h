#pragma once
// Private to src/engine: what one reading of a file yields, in plain Qt types,
// so that no TagLib object outlives the call that read the file.
#include "OrvaAudioFile.h"

#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace TagLib {
class File;
}

namespace Engine {

class OverlayStream;

enum Field {
    Title, Artist, Album, AlbumArtist, Composer, Genre, Date, Track, DiscNumber,
    Comment, Grouping, Publisher, Copyright, Lyric,
    FieldCount
};

enum class Kind { Mpeg, Flac, Mp4, Ape, OggVorbis };

// The kind a file name extension stands for (case ignored); none for an
// extension the engine does not read.
std::optional<Kind> kindForExtension(const QString &extension);
// Every extension kindForExtension knows, main formats first.
const QStringList &audioExtensions();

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
    // The ID3v2 frames as TagLib read them, in order (with `others`).
    QList<QByteArray> id3v2Frames;
    // The pictures in file order, when asked for.
    QList<OrvaPicture> pictures;
};

struct ReadOptions {
    bool withOthers = false;    // fill ReadState::others and id3v2Frames
    bool withPictures = false;  // fill ReadState::pictures
};

// Reads the file (read-only, never blocking on what is not a regular file);
// false with a reason in `error` when it is not readable audio. An undo
// journal left by a crash is rolled back first.
bool readFile(const QString &path, ReadState &out, QString *error, const ReadOptions &opt = {});
// The same through a stream over the file (or over a save held in memory).
// `then`, when given, is called with TagLib's object of the file and what was
// read, before that object goes: a save goes on with it (writeFile) rather
// than have TagLib read the file a second time.
using ReadHook = std::function<void(TagLib::File &file, const ReadState &read)>;
bool readStream(OverlayStream &stream, const QString &path, ReadState &out, QString *error, const ReadOptions &opt = {},
                const ReadHook &then = {});
// Reads only the pictures (in file order).
bool readPictures(const QString &path, QList<OrvaPicture> &out, QString *error);
// Checks the file for structures TagLib 1.13 would silently drop on a save;
// empty when the file is safe to rewrite, otherwise the reason. `base` is
// the file read with its others.
QString unsafeToRewrite(const OverlayStream &file, Kind kind, const ReadState &base);
// The last bytes (up to 4 KiB) of the audio, tags before and after it left
// out; empty for kinds where the audio is not one run of bytes at the end.
QByteArray audioTail(const OverlayStream &file, Kind kind);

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

// Writes the plan through TagLib into `stream` (held in memory, see
// OverlayStream). `tagsWritten` receives the TagBit set the file should
// carry afterwards.
bool writeStream(OverlayStream &stream, const WritePlan &plan, unsigned *tagsWritten, QString *error);
// The same through TagLib's object `file` of `stream`, as readStream hands it on.
bool writeFile(TagLib::File &file, OverlayStream &stream, const WritePlan &plan, unsigned *tagsWritten, QString *error);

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
