// The engine saving a file that anyone may have made: open it, set a title
// and add a picture, save. Either the save is refused and the file is byte
// for byte as it was, or the file opens again with the title and pictures as
// set and every other value as it read before. No temporary file stays.
#include "FuzzSupport.h"

#include "engine/OrvaAudioFile.h"

#include <QDir>
#include <algorithm>

// Writes the input to the scratch folder, opens it and notes its values, pictures and audio
// properties before editing. After the save a second object is opened from the same path and
// compared with those notes, the new title and the extended picture list. The helpers turn values
// and pictures into string lists, so that a failed comparison can show what differs.
VELMORA_FUZZ_INIT

namespace {
const QString kTitle = QStringLiteral("Fuzzed title \u2713 \u65B0");

OrvaPicture newPicture()
{
    static const char png[] = "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01"
                              "\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xDE\x00\x00\x00\x0C\x49\x44\x41"
                              "\x54\x78\x9C\x63\xF8\xDF\xC0\x00\x00\x04\x01\x01\x80\xC5\x2A\x18\x5D\x00\x00\x00"
                              "\x00\x49\x45\x4E\x44\xAE\x42\x60\x82";
    OrvaPicture p;
    // The array holds zero bytes, the first right after eight others, so the size comes from
    // sizeof less the closing zero; taken as a C string the picture would be cut to eight bytes.
    p.data = QByteArray(png, sizeof png - 1);
    p.mimeType = QStringLiteral("image/png");
    p.pictureType = 3;
    p.description = QStringLiteral("fuzz cover");
    return p;
}

// The order must match kNames, and the title must stay first: the check after the save treats
// index 0 apart and names the others by their index.
QStringList values(const OrvaAudioFile &f)
{
    return {f.title(), f.artist(),     f.album(),   f.albumArtist(), f.composer(),  f.genre(),     f.date(),
            f.track(), f.discNumber(), f.comment(), f.grouping(),    f.publisher(), f.copyright(), f.lyric()};
}

const char *const kNames[] = {"Title", "Artist",     "Album",   "AlbumArtist", "Composer",  "Genre",     "Date",
                              "Track", "DiscNumber", "Comment", "Grouping",    "Publisher", "Copyright", "Lyric"};

// What the format keeps of a picture: MP4 only the image, APE no order.
QStringList pictureView(const QList<OrvaPicture> &pics, const QString &kind)
{
    const bool mp4 = kind.startsWith(QLatin1String("MPEG-4")) || kind == QLatin1String("Apple Lossless");
    const bool ape = kind.startsWith(QLatin1String("Monkey"));
    QStringList out;
    for (const OrvaPicture &p : pics) {
        // Base64 holds no "|", so the image cannot run into the next part. The new picture gives
        // its Base64 text alone for MP4, that text and "|fuzz cover" for APE, and that text and
        // "|image/png|3|fuzz cover" for the rest.
        QString line = QString::fromLatin1(p.data.toBase64());
        if (ape)
            line += QLatin1Char('|') + p.description;
        else if (!mp4)
            line += QStringLiteral("|%1|%2|%3").arg(p.mimeType).arg(p.pictureType).arg(p.description);
        out << line;
    }
    // Sorting both sides drops the order but keeps duplicates, so a picture lost or doubled still
    // shows.
    if (ape)
        out.sort();
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Run run;
    // A file left by an earlier input would fail the check below that the folder holds this input
    // alone.
    Fuzz::clearScratch();
    const QString name = QStringLiteral("input." FUZZ_EXT);
    const QString path = QDir(Fuzz::scratchDir()).filePath(name);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!Fuzz::writeFile(path, bytes))
        Fuzz::fail(QStringLiteral("cannot write %1").arg(path));

    OrvaAudioFilePtr file = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    if (!file)
        return 0;
    const QStringList before = values(*file);
    const QString kind = file->fileKind();
    QList<OrvaPicture> pictures = file->albumImg();
    pictures << newPicture();
    const double duration = file->duration();
    const int sampleRate = file->sampleRate();
    const int channels = file->channels();

    file->setTitle(kTitle);
    file->setAlbumImg(pictures);
    QString error;
    const bool saved = file->saveNew(path, &error);
    // Checked before the result is looked at, so that it covers refused and completed saves alike.
    Fuzz::check(Fuzz::scratchEntries() == QStringList{name},
                QStringLiteral("the save left files behind: %1").arg(Fuzz::scratchEntries().join(QLatin1Char(' '))));
    if (!saved) {
        Fuzz::check(!error.isEmpty(), QStringLiteral("a refused save gave no reason"));
        Fuzz::check(Fuzz::readFile(path) == bytes, QStringLiteral("a refused save changed the file: %1").arg(error));
        // The edit has to stay in the object although the file kept its old bytes.
        Fuzz::check(file->title() == kTitle, QStringLiteral("a refused save dropped the edit"));
        return 0;
    }
    Fuzz::check(!file->hasUnsavedEdits(), QStringLiteral("edits still pending after a save"));

    // A new object reads the file from disk; the old one was given the edited values and would
    // prove nothing.
    OrvaAudioFilePtr again = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    Fuzz::check(bool(again),
                QStringLiteral("the saved file does not open: %1").arg(Fuzz::takeLog().join(QLatin1Char('\n'))));
    const QStringList after = values(*again);
    Fuzz::check(after[0] == kTitle, QStringLiteral("the title reads \"%1\"").arg(after[0]));
    // Starts at 1 because the title was changed on purpose; the cut to 200 characters shortens
    // only the message.
    for (int i = 1; i < before.size(); ++i)
        Fuzz::check(after[i] == before[i], QStringLiteral("%1 was \"%2\" and reads \"%3\" after the save")
                                               .arg(QLatin1String(kNames[i]), before[i].left(200), after[i].left(200)));
    const QStringList want = pictureView(pictures, kind);
    const QStringList have = pictureView(again->albumImg(), kind);
    Fuzz::check(have == want, QStringLiteral("the pictures read back as %1 instead of %2")
                                  .arg(have.join(QLatin1Char(' ')).left(300), want.join(QLatin1Char(' ')).left(300)));
    Fuzz::check(again->sampleRate() == sampleRate && again->channels() == channels
                    && qAbs(again->duration() - duration) < 0.01,
                QStringLiteral("the audio properties changed"));
    Fuzz::check(again->fileKind() == kind,
                QStringLiteral("the kind changed from %1 to %2").arg(kind, again->fileKind()));
    return 0;
}
