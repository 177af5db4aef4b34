// The audio-file engine: round trips per format, legacy text, refused and
// failed saves (injected faults, and saves killed between their steps), the
// undo journal, the real-world corpus checked by mutagen, and velmora-tags.
#include "MountedDisk.h"
#include "TestSupport.h"
#include "engine/EngineTesting.h"
#include "engine/OrvaAudioFile.h"
#include "platform/KQLog.h"

#include <QElapsedTimer>
#include <QThread>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTest>
#include <QtEndian>

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/xiphcomment.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/flacfile.h>
#include <taglib/privateframe.h>
#include <taglib/textidentificationframe.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using EngineTesting::Fault;
using EngineTesting::Step;

namespace {

// A file that cannot be opened gives the same empty array as an empty file. Tests that compare
// bytes before and after a save therefore check separately that the file exists wherever its
// removal is part of the case, as the failed-save test does.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates and rewrites the file that is there, so its inode stays the same. The tests use this
// to play another program that saves in place; the other kind, which replaces the file by a
// rename, is done by hand where a test needs it. The bytes reach the file at the latest when the
// local file object closes on return.
void writeBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// A picture of one colour, encoded in memory. The tests compare the encoded bytes, not the pixels,
// so a JPEG works as well as a PNG: what the engine gives back must be the very bytes it was
// given.
QByteArray image(const char *format, QColor color, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return out;
}

// Log lines of the engine, for the tests that check a reason was given.
struct LogCapture {
    // Both the sink and all() take the lock, because the engine may log from a thread other than
    // the test's, as it does in the named-pipe test. Without it a line could be appended while the
    // list is being joined.
    QStringList lines;
    QMutex lock;
    LogCapture()
    {
        // The sink keeps a pointer to this object. It must stay where it is while it captures, and
        // the destructor has to take the sink away before the object goes, or the next log line
        // would be written into freed memory.
        KQLogging::setSink([this](const QString &l) {
            QMutexLocker g(&lock);
            lines << l;
        });
    }
    ~LogCapture() { KQLogging::setSink(nullptr); }
    QString all()
    {
        QMutexLocker g(&lock);
        return lines.join(QLatin1Char('\n'));
    }
};

// Files may be closed a little after the call that used them returns, so the count waits for that
// first. Sockets and pipes appear in this folder as links with no real target, which is why System
// is in the filter. Only the difference between two counts means anything, as the process has
// descriptors of its own.
int openFdCount()
{
    EngineTesting::waitForClosedFiles();
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// The names begin with a dot, so without the Hidden filter the list would be empty whatever a save
// had left, and the checks for leftovers would pass for nothing.
QStringList tempsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".velmora-save-*")}, QDir::Files | QDir::Hidden);
}

// A tag-free MP3 made by ffmpeg, for fixtures built byte by byte.
QString bareMp3(const QString &folder, const QString &name)
{
    const QString out = QDir(folder).filePath(name);
    QProcess p;
    // Each option shuts off one source of metadata: tags copied from the input, an ID3v2 tag in
    // front, an ID3v1 block at the end, and the Xing information frame. What remains is plain
    // audio frames, so a test that glues bytes before or after them knows exactly what the file
    // holds.
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-c:a"),
             QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("64k"),
             QStringLiteral("-map_metadata"), QStringLiteral("-1"), QStringLiteral("-id3v2_version"),
             QStringLiteral("0"), QStringLiteral("-write_id3v1"), QStringLiteral("0"),
             QStringLiteral("-write_xing"), QStringLiteral("0"), QStringLiteral("-y"), out});
    // Waiting fails as well when ffmpeg could not be started, so a machine without it ends here
    // too. The empty string is the only sign of failure; callers test for it and then skip or
    // fail.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return out;
}

// An ID3v1 tag is 128 bytes of fixed fields: 3 for TAG, 30 title, 60 artist and album, 4 year, 30
// comment and 1 genre. The title is cut or filled with zero bytes to 30, so "Old title" is
// followed by 21 of them. It takes bytes, not text, so that a title in an old encoding can be put
// in as it is.
QByteArray id3v1Block(const QByteArray &title)
{
    QByteArray b("TAG");
    QByteArray t = title;
    t.resize(30, '\0');
    b += t;
    b += QByteArray(60, '\0');    // artist, album
    b += "2001";
    b += QByteArray(30, '\0');    // comment
    b += char(255);               // no genre
    return b;
}

// The four bytes of an ID3v2 size (seven bits each).
QByteArray syncsafeBytes(quint32 n)
{
    QByteArray b(4, '\0');
    // Filled from the last byte backwards, seven bits at a time with the top bit left clear. For
    // 300 the last byte gets 300 & 127 = 44 and the next one 300 >> 7 = 2, giving 00 00 02 2C.
    // Four bytes hold 28 bits, so the largest size is 268435455.
    for (int i = 3; i >= 0; --i, n >>= 7)
        b[i] = char(n & 0x7F);
    return b;
}

// An ID3v2 tag holding a title frame and `filler` bytes of a private frame,
// with a footer when asked (v2.4).
QByteArray rawId3(int version, bool footer, int filler = 0)
{
    // A frame is a four-letter name, a size, two flag bytes and the body. Version 4 writes the
    // size with seven bits a byte, version 3 as a plain big-endian number, so version 3 first gets
    // four zero bytes that are then filled at offset 4. The two agree up to 127; a body of 128
    // bytes is 00 00 01 00 in version 4 and 00 00 00 80 in version 3.
    auto frame = [version](const char *id, const QByteArray &body) {
        const QByteArray size = version == 4 ? syncsafeBytes(quint32(body.size())) : QByteArray(4, '\0');
        QByteArray f = QByteArray(id) + size + QByteArray(2, '\0') + body;
        if (version == 3)
            qToBigEndian<quint32>(quint32(body.size()), f.data() + 4);
        return f;
    };
    // The length is given because the text starts with a zero byte, the mark for Latin-1, and a
    // plain C string would end there. 1 + 8 letters make 9.
    QByteArray frames = frame("TIT2", QByteArray("\0Appended", 9));
    if (filler > 0)
        frames += frame("PRIV", QByteArray("bench@example.org\0", 18) + QByteArray(filler, '\x5A'));
    const char flags = footer ? '\x10' : '\0';
    // The size in the header counts the frames alone, not the header or the footer. With the title
    // frame only, that is 10 + 9 = 19, while the whole tag takes 29 bytes, or 39 with a footer.
    const QByteArray size = syncsafeBytes(quint32(frames.size()));
    QByteArray tag = QByteArray("ID3") + char(version) + '\0' + flags + size + frames;
    // The footer repeats the header with its letters turned round, so a reader that comes from the
    // end of the file can work out where the tag starts.
    if (footer)
        tag += QByteArray("3DI") + char(version) + '\0' + flags + size;
    return tag;
}

// An APE tag with a header and no items.
QByteArray apeTag()
{
    // One 32-byte block serves as header and as footer: eight letters, then little-endian numbers
    // for version, size, item count and flags. The size covers the items and the footer but not
    // the header, hence 32 for a tag with no items. The item count at offset 16 stays zero from
    // the resize.
    auto part = [](quint32 flags) {
        QByteArray b("APETAGEX");
        b.resize(32, '\0');
        qToLittleEndian<quint32>(2000, b.data() + 8);
        qToLittleEndian<quint32>(32, b.data() + 12);
        qToLittleEndian<quint32>(flags, b.data() + 20);
        return b;
    };
    // The top bit says that the tag has a header and is set in both blocks; the extra bit in the
    // first value marks that block as the header itself. A reader coming from either end can thus
    // tell which of the two it has found.
    return part(0xA0000000u) + part(0x80000000u);
}

// Gives one flat list of tags, whatever the format. If ffprobe cannot run or print JSON, the
// result is an empty object, so a comparison with an expected text fails and does not pass
// unnoticed.
QJsonObject ffprobeTags(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                        QStringLiteral("format_tags:stream_tags"), QStringLiteral("-of"),
                                        QStringLiteral("json"), path});
    p.waitForFinished(60000);
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    QJsonObject tags;
    // Keys are put in lower case because the formats spell them differently, and the first value
    // found wins. The container's tags are taken before those of the streams; Ogg files carry
    // theirs in the stream, so the second pass is needed for them.
    auto take = [&](const QJsonObject &o) {
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!tags.contains(it.key().toLower()))
                tags.insert(it.key().toLower(), it.value());
        }
    };
    take(root.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject());
    for (const auto &s : root.value(QStringLiteral("streams")).toArray())
        take(s.toObject().value(QStringLiteral("tags")).toObject());
    return tags;
}

// The script prints an object keyed by path, of which only this file's part is returned. When it
// fails, the result holds just its error output under a key of its own. A test comparing two dumps
// should therefore also check that the first one has something in it.
QJsonObject mutagenDump(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VELMORA_MUTAGEN_DUMP), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QJsonObject{{QStringLiteral("dumpFailed"), QString::fromUtf8(p.readAllStandardError())}};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object().value(path).toObject();
}

bool haveMutagen()
{
    // Uses the same interpreter by its full path as the dump does; a Python found through the
    // search path could have other modules. A missing interpreter gives a negative result, not
    // zero, so it counts as not having mutagen.
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import mutagen")}) == 0;
}

// The mutagen lines of a title, in any of the formats.
bool isTitleLine(const QString &line)
{
    // The key is the second part of a line split at the bars. Tests that change only the title
    // leave these lines out on both sides and can then ask for the rest to be equal.
    const QString key = line.section(QLatin1Char('|'), 1, 1);
    return key == QLatin1String("TIT2") || key == QLatin1String("title") || key == QStringLiteral("\u00A9nam");
}

// The call follows symbolic links, so a link and its target give the same number. An unchanged
// number after a save means that the file was written in place; a new one means that a copy was
// renamed over it. Zero stands for a file that could not be looked up.
quint64 inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// Bytes that no compression or coincidence makes alike.
QByteArray randomBytes(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    // The seed is the size, so the same size gives the same bytes in each run and a failure can be
    // repeated. Only whole groups of four bytes are filled, so the size has to be a multiple of
    // four, as the whole mebibytes asked for here are.
    QRandomGenerator gen(size);
    gen.fillRange(reinterpret_cast<quint32 *>(out.data()), size / 4);
    return out;
}

// More text than any tag's padding holds: the file must grow.
const QString &bigLyric()
{
    // 27 characters 700 times make 18900, built once and shared. Where a test sets this text, the
    // save is meant to take the way of writing a new copy, or of rewriting the whole file when the
    // folder takes none.
    static const QString text = QStringLiteral("la la la, a long song text\n").repeated(700);
    return text;
}

// Runs velmora-tags; its exit code, -1 when it crashed, -2 when it had not
// ended after `ms` (it is killed then, so a hang fails the test in seconds).
int runTool(const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr, int ms = 20000)
{
    QProcess p;
    p.start(QStringLiteral(VELMORA_TAGS_BIN), args);
    // This wait also fails when the program could not be started, so -2 covers that case as well
    // as a hang. After the kill a second wait collects the process, so that none is left behind.
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(5000);
        return -2;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    // The exit code means something only after a normal end. A crash is turned into -1, so a test
    // that expects an error, and asks for a code above zero, does not take a crash for one.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// An MP3 or FLAC of `seconds` of sine made by ffmpeg, without tags.
QString shortAudio(const QString &folder, const QString &name, double seconds)
{
    const QString out = QDir(folder).filePath(name);
    QStringList args{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                     QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                     QStringLiteral("-map_metadata"), QStringLiteral("-1")};
    // FLAC needs none of these: ffmpeg picks the encoder from the file name. For MP3 they keep out
    // the tags and the extra frame that would otherwise stand beside the audio, which matters when
    // the audio itself is only a fraction of a second.
    if (name.endsWith(QLatin1String(".mp3")))
        args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-b:a") << QStringLiteral("64k")
             << QStringLiteral("-id3v2_version") << QStringLiteral("0") << QStringLiteral("-write_id3v1")
             << QStringLiteral("0") << QStringLiteral("-write_xing") << QStringLiteral("0");
    args << QStringLiteral("-y") << out;
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return out;
}

// A file grown once by the engine, so that its tag has the room a save
// leaves (the fixtures have next to none, or more than TagLib keeps for a
// small file): edits that fit are then written in place.
QString settled(const QString &path)
{
    // The first round stores 3000 characters, which makes the tag grow and the engine leave room
    // in it. The second puts a short word in their place and so frees nearly all of the 3000. Each
    // round opens the file anew, so the second works on what the first wrote. An empty path tells
    // the caller that a step failed.
    for (const QString &publisher : {QStringLiteral("x").repeated(3000), QStringLiteral("Settled")}) {
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        if (!f)
            return {};
        f->setPublisher(publisher);
        QString error;
        if (!f->saveNew(path, &error))
            return {};
    }
    return path;
}

// The edits the kill tests make: a title that fits where the old one was,
// and with "grow" a text no padding holds.
void editForKill(OrvaAudioFile &f, const QString &mode)
{
    // The new title is two characters longer than the fixture's "Sample Title", so it needs the
    // room made by settled(). The mode "refused-grow" contains "grow" and so gets the long text
    // too; what makes it different is the fault set in the child process.
    f.setTitle(QStringLiteral("Killed halfway"));
    if (mode.contains(QLatin1String("grow")))
        f.setLyric(bigLyric());
}

}  // namespace

// Each test works on a copy in a temporary folder, saves through the engine, and then judges the
// result with a fresh object, with the raw bytes or with another program. Faults and the step hook
// belong to the whole process, so cleanup() resets them between rows. The kill tests start this
// same program again with a special first argument, which main() sends to childSave or childBatch.
// A new test needs its declaration here, and its rows in a slot of the same name ending in _data.
class TestEngine : public QObject {
    Q_OBJECT

private slots:
    // Runs after each row, also after one that failed half-way. The hook must go because most
    // hooks here refer to local variables of a test that has ended. The count of journals then
    // catches a test that leaves an unfinished save behind, which a later test would otherwise
    // meet when it reads a file.
    void cleanup()
    {
        EngineTesting::injectFault(Fault::None);
        EngineTesting::setStepHook(nullptr);
        QCOMPARE(EngineTesting::activeJournals(), 0);
    }

    void roundTrip_data();
    void roundTrip();
    void malformedFilesRefused_data();
    void malformedFilesRefused();
    void failedSaveLeavesFileAndEdits_data();
    void failedSaveLeavesFileAndEdits();
    void failedRollBackFinishedAtNextRead_data();
    void failedRollBackFinishedAtNextRead();
    void killedBetweenSteps_data();
    void killedBetweenSteps();
    void batchSharesOneJournal();
    void batchOfOneFileTwice_data();
    void batchOfOneFileTwice();
    void batchFailureLeavesEveryFile_data();
    void batchFailureLeavesEveryFile();
    void batchKilledBetweenSteps_data();
    void batchKilledBetweenSteps();
    void batchGettersWhileWritten();
    void batchFullByItsBytes();
    void batchLeavesAFileChangedMeanwhile_data();
    void batchLeavesAFileChangedMeanwhile();
    void exceptionMidWriteUndoneAtNextRead_data();
    void exceptionMidWriteUndoneAtNextRead();
    void journalOfChangedFileKeptAside();
    void journalsOfSameNamedFilesKeptApart();
    void journalWaitsForItsFolderToComeBack();
    void fileChangedDuringSave_data();
    void fileChangedDuringSave();
    void inPlaceWhenTagsFit_data();
    void inPlaceWhenTagsFit();
    void shortAudioSaves_data();
    void shortAudioSaves();
    void unwritableFolderWritesInPlace();
    void immutableFolderWritesInPlace();
    void staleTemporaryFilesRemoved();
    void permissionsKept_data();
    void permissionsKept();
    void newFileOnlyNeverReplaces_data();
    void newFileOnlyNeverReplaces();
    void apePictureLimit_data();
    void apePictureLimit();
    void gettersSafeDuringSave();
    void nonRegularFilesNeverBlock_data();
    void nonRegularFilesNeverBlock();
    void readingNeverWritesTheFile_data();
    void readingNeverWritesTheFile();
    void commentWithSeveralTexts_data();
    void commentWithSeveralTexts();
    void appendedTagsRefused_data();
    void appendedTagsRefused();
    void corpusStructuresRefused_data();
    void corpusStructuresRefused();
    void mp4OffsetTablesChecked_data();
    void mp4OffsetTablesChecked();
    void extendedAttributesKept();
    void legacyEncoding_data();
    void legacyEncoding();
    void noTagAddedAndStripOptions_data();
    void noTagAddedAndStripOptions();
    void unknownDataSurvives_data();
    void unknownDataSurvives();
    void dicReadInfoRemovalDropsTag_data();
    void dicReadInfoRemovalDropsTag();
    void noDescriptorsHeld();
    void diskFullLeavesFileIntact_data();
    void diskFullLeavesFileIntact();
    void secondObjectKeepsFirstSave();
    void mirrorFollowsHeldDicReadInfo();
    void linkedFiles_data();
    void linkedFiles();
    void realWorldCorpus();
    void tagsCommand();
    void tagsCommandSeveralFiles();
    void fuzzedFilesRefused_data();
    void fuzzedFilesRefused();
    void pictureTypeBeyondStandardKept_data();
    void pictureTypeBeyondStandardKept();
    void mp4ChunkOffsetsMoveWithTheAudio();
};

// The tag version is compared before and after the save, so a row also states that saving does not
// add a tag or change its version. The MP3 row has two tags at once, and both must be kept.
void TestEngine::roundTrip_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("fileKind");
    QTest::addColumn<QString>("tagVersion");
    QTest::newRow("mp3") << "sample.mp3" << "MPEG-1 Layer 3" << "ID3v2.3, ID3v1";
    QTest::newRow("flac") << "sample.flac" << "FLAC" << "Xiph Comment";
    QTest::newRow("m4a") << "sample.m4a" << "MPEG-4 AAC" << "iTunes MP4";
    QTest::newRow("ogg") << "sample.ogg" << "Ogg Vorbis" << "Xiph Comment";
    QTest::newRow("ape") << "sample.ape" << "Monkey's Audio 3.99" << "APEv2";
}

void TestEngine::roundTrip()
{
    QFETCH(QString, fixture);
    QFETCH(QString, fileKind);
    QFETCH(QString, tagVersion);
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(fixture, dir.path());
    QVERIFY2(!path.isEmpty(), "fixture missing");

    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    QCOMPARE(f->title(), QStringLiteral("Sample Title"));
    QCOMPARE(f->track(), QStringLiteral("3/12"));
    QCOMPARE(f->fileKind(), fileKind);
    QCOMPARE(f->strTagVersion(), tagVersion);
    QCOMPARE(f->sampleRate(), 44100);
    QCOMPARE(f->channels(), 2);
    QVERIFY(f->duration() > 0.9 && f->duration() < 1.2);

    // The texts mix Chinese, accents and a long dash, which no single-byte encoding holds
    // together. A field written in an old encoding would come back changed.
    const QString title = QStringLiteral("月亮代表我的心 — Café Noël");
    f->setTitle(title);
    f->setArtist(QStringLiteral("邓丽君"));
    f->setAlbum(QStringLiteral("Élan vital"));
    f->setAlbumArtist(QStringLiteral("Various Ärtists"));
    f->setComposer(QStringLiteral("翁清溪"));
    f->setGenre(QStringLiteral("Jazz"));
    f->setDate(QStringLiteral("1977"));
    f->setTrack(QStringLiteral("5/10"));
    f->setDiscNumber(QStringLiteral("1/2"));
    f->setComment(QStringLiteral("Über comment"));
    f->setGrouping(QStringLiteral("Grp"));
    f->setPublisher(QStringLiteral("Kolibri"));
    f->setCopyright(QStringLiteral("© 1977"));
    f->setLyric(QStringLiteral("你问我爱你有多深\nI love you"));
    // Two pictures of different format, size and type, so that a mix-up of their order or of their
    // MIME types shows in the comparison further down.
    OrvaPicture front;
    front.data = image("PNG", Qt::red, QSize(8, 6));
    front.mimeType = QStringLiteral("image/png");
    front.pictureType = 3;
    OrvaPicture other;
    other.data = image("JPEG", Qt::blue, QSize(5, 4));
    other.mimeType = QStringLiteral("image/jpeg");
    other.pictureType = 0;
    f->setAlbumImg({front, other});
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    QVERIFY(tempsIn(dir.path()).isEmpty());

    // A second object reads the file from disk. Asking the first one would only prove that it
    // remembers what was set.
    OrvaAudioFilePtr g = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(g);
    QCOMPARE(g->title(), title);
    QCOMPARE(g->artist(), f->artist());
    QCOMPARE(g->album(), f->album());
    QCOMPARE(g->albumArtist(), f->albumArtist());
    QCOMPARE(g->composer(), f->composer());
    QCOMPARE(g->genre(), f->genre());
    QCOMPARE(g->date(), f->date());
    QCOMPARE(g->track(), f->track());
    QCOMPARE(g->discNumber(), f->discNumber());
    QCOMPARE(g->comment(), f->comment());
    QCOMPARE(g->grouping(), f->grouping());
    QCOMPARE(g->publisher(), f->publisher());
    QCOMPARE(g->copyright(), f->copyright());
    QCOMPARE(g->lyric(), f->lyric());
    QCOMPARE(g->strTagVersion(), tagVersion);
    const QList<OrvaPicture> pics = g->albumImg();
    QCOMPARE(pics.size(), 2);
    QCOMPARE(pics[0].data, front.data);
    QCOMPARE(pics[1].data, other.data);
    QCOMPARE(pics[0].mimeType, front.mimeType);
    QCOMPARE(pics[1].mimeType, other.mimeType);

    // A peer reader sees the same.
    const QJsonObject tags = ffprobeTags(path);
    QCOMPARE(tags.value(QStringLiteral("title")).toString(), title);
    QCOMPARE(tags.value(QStringLiteral("artist")).toString(), f->artist());
    QCOMPARE(tags.value(QStringLiteral("album")).toString(), f->album());
    QCOMPARE(tags.value(QStringLiteral("genre")).toString(), f->genre());
    // The formats name this tag differently, so either name will do; the full tag list is printed
    // if neither has the value.
    QVERIFY2(tags.value(QStringLiteral("date")).toString() == f->date()
                 || tags.value(QStringLiteral("year")).toString() == f->date(), QJsonDocument(tags).toJson().constData());
    // Only the part before the slash is compared, "5" of "5/10", because the total is not stored
    // with the number in each format. The check of the engine's own reading above covers the whole
    // text.
    const QString track = tags.contains(QStringLiteral("track")) ? tags.value(QStringLiteral("track")).toString()
                                                                 : tags.value(QStringLiteral("tracknumber")).toString();
    QCOMPARE(track.section(QLatin1Char('/'), 0, 0), QStringLiteral("5"));
    const QString comment = tags.contains(QStringLiteral("comment")) ? tags.value(QStringLiteral("comment")).toString()
                                                                     : tags.value(QStringLiteral("description")).toString();
    QCOMPARE(comment, f->comment());
}

void TestEngine::malformedFilesRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    const QByteArray flac = fileBytes(TestSupport::fixture(QStringLiteral("sample.flac")));
    const QByteArray ogg = fileBytes(TestSupport::fixture(QStringLiteral("sample.ogg")));
    const QByteArray m4a = fileBytes(TestSupport::fixture(QStringLiteral("sample.m4a")));
    const QByteArray ape = fileBytes(TestSupport::fixture(QStringLiteral("sample.ape")));
    QTest::newRow("zero-length mp3") << "empty.mp3" << QByteArray();
    QTest::newRow("text named mp3") << "notes.mp3" << QByteArray("just some words, not audio\n").repeated(40);
    // A header that announces a tag of zero bytes, with nothing after it. The length of 10 is
    // given because the text has zero bytes inside.
    QTest::newRow("only an ID3v2 header") << "tagonly.mp3" << QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
    QTest::newRow("truncated flac") << "cut.flac" << flac.left(60);
    QTest::newRow("truncated ogg") << "cut.ogg" << ogg.left(100);
    QTest::newRow("truncated m4a") << "cut.m4a" << m4a.left(40);
    QTest::newRow("random m4a") << "noise.m4a" << QByteArray(3000, '\x5A');
    QTest::newRow("truncated ape") << "cut.ape" << ape.left(20);
    // A sound picture file: here the extension, not damage, is the reason to refuse it.
    QTest::newRow("unknown extension") << "picture.png" << image("PNG", Qt::green, QSize(4, 4));
}

// A refusal has two parts: no object is returned, and the log names the file. The caller gets a
// null pointer and no reason, so the log is the only place where a user could learn which file was
// meant.
void TestEngine::malformedFilesRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    writeBytes(path, content);
    LogCapture log;
    QVERIFY(!OrvaAudioFileMgr::createAudioFileWithPath(path, true));
    QVERIFY2(log.all().contains(path), qPrintable(log.all()));
}

void TestEngine::failedSaveLeavesFileAndEdits_data()
{
    // Each step of both ways of writing fails in turn: over the file in
    // place behind the journal (the title fits), and as a new copy renamed
    // over it (a long text makes the file grow), also when the folder takes
    // no new file and the file is rewritten whole behind the journal.
    QTest::addColumn<QList<Fault>>("faults");
    QTest::addColumn<bool>("grow");
    QTest::addColumn<bool>("removeFile");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("reason");
    const QString mp3 = QStringLiteral("sample.mp3"), flac = QStringLiteral("sample.flac");
    // No fault is needed here: the file is deleted after it was opened. The save has to notice by
    // itself and must not create the file again.
    QTest::newRow("destination vanished") << QList<Fault>{} << false << true << mp3 << "no longer exists";
    QTest::newRow("TagLib write fails") << QList<Fault>{Fault::Write} << false << false << mp3 << "TagLib";
    QTest::newRow("journal write fails") << QList<Fault>{Fault::JournalWrite} << false << false << mp3 << "undo journal";
    QTest::newRow("journal flush fails") << QList<Fault>{Fault::JournalSync} << false << false << flac << "flushing the undo journal";
    QTest::newRow("in-place write fails half-way") << QList<Fault>{Fault::InPlaceWrite} << false << false << mp3 << "put back";
    QTest::newRow("in-place flush fails") << QList<Fault>{Fault::FileSync} << false << false << flac << "put back";
    QTest::newRow("read-back differs") << QList<Fault>{Fault::ReadBack} << false << false << mp3 << "read back";
    QTest::newRow("rename fails") << QList<Fault>{Fault::Rename} << true << false << mp3 << "cannot put";
    QTest::newRow("copy cut short, MP3") << QList<Fault>{Fault::ShortWrite} << true << false << mp3 << "did not come out";
    QTest::newRow("copy cut short, FLAC") << QList<Fault>{Fault::ShortWrite} << true << false << flac << "did not come out";
    // The first fault makes the folder refuse a temporary file, which forces the whole rewrite in
    // place; the second then strikes inside that rewrite. One fault alone would end on another
    // path.
    QTest::newRow("whole rewrite fails half-way")
        << QList<Fault>{Fault::TempInFolder, Fault::InPlaceWrite} << true << false << flac << "put back";
    QTest::newRow("whole rewrite, journal flush fails")
        << QList<Fault>{Fault::TempInFolder, Fault::JournalSync} << true << false << mp3 << "undo journal";
}

void TestEngine::failedSaveLeavesFileAndEdits()
{
    QFETCH(QList<Fault>, faults);
    QFETCH(bool, grow);
    QFETCH(bool, removeFile);
    QFETCH(QString, fixture);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // The copy is settled first, so that a row without the long text really is written in place.
    // Without that room the short title could lead to a new copy, and the faults of the in-place
    // steps would never be reached.
    const QString path = settled(TestSupport::copyFixture(fixture, dir.path()));
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    const QByteArray before = fileBytes(path);
    // The time is compared as well as the bytes, so a save that was rolled back must also leave
    // the file looking untouched to programs that go by its date.
    const qint64 mtime = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    f->setTitle(QStringLiteral("Edited title"));
    if (grow)
        f->setLyric(bigLyric());
    f->setStatus(OrvaAudioFile::StatusModified);
    if (removeFile)
        QVERIFY(QFile::remove(path));
    // The faults add up, for the rows that need two. They are set only now, after the file was
    // settled and opened, so that they strike the save under test and not the preparation.
    for (Fault fault : faults)
        EngineTesting::addFault(fault);
    const int fds = openFdCount();
    QString error;
    QVERIFY(!f->saveNew(path, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(openFdCount(), fds);
    QCOMPARE(QFileInfo::exists(path), !removeFile);
    if (!removeFile) {
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(QFileInfo(path).lastModified().toMSecsSinceEpoch(), mtime);
    }
    // A failed save must not lose the user's work: the object still has the new title and still
    // counts as modified.
    QCOMPARE(f->title(), QStringLiteral("Edited title"));
    QCOMPARE(f->status(), int(OrvaAudioFile::StatusModified));
    QVERIFY(tempsIn(dir.path()).isEmpty());
    QCOMPARE(EngineTesting::activeJournals(), 0);

    // Once the fault is gone the same object saves.
    EngineTesting::injectFault(Fault::None);
    // The same object is used again, which shows that the failure left nothing in it that blocks a
    // later save. When the file was deleted there is nothing to save over, so that row ends here.
    if (!removeFile) {
        QVERIFY2(f->saveNew(path, &error), qPrintable(error));
        QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(path, true)->title(), QStringLiteral("Edited title"));
    }
}

void TestEngine::failedRollBackFinishedAtNextRead_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("in-place write fails half-way") << Fault::InPlaceWrite;
    // Every new byte is in the file, but the save said it was not done.
    QTest::newRow("read-back differs") << Fault::ReadBack;
}

void TestEngine::failedRollBackFinishedAtNextRead()
{
    // Writing in place fails, and putting the old bytes back fails too: the
    // journal stays, and the next reading of the file (here by velmora-tags,
    // then by the engine) puts them back.
    QFETCH(Fault, fault);
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.mp3"), dir.path());
    const QByteArray before = fileBytes(path);
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    f->setTitle(QStringLiteral("Half"));
    // Two faults are needed: the first breaks the save, the second breaks the attempt to put the
    // old bytes back. Only then does the journal have to outlive the save, which the count of 1
    // below confirms.
    EngineTesting::addFault(fault);
    EngineTesting::addFault(Fault::RollbackWrite);
    LogCapture log;
    QString error;
    QVERIFY(!f->saveNew(path, &error));
    QVERIFY2(error.contains(QLatin1String("put back the next time")), qPrintable(error));
    QVERIFY(fileBytes(path) != before);  // half written
    QCOMPARE(EngineTesting::activeJournals(), 1);
    EngineTesting::injectFault(Fault::None);
    QByteArray out;
    // The tool is another process and knows nothing of the failed save but what is on disk. It
    // finds the journal because it inherits the state folder that main() sets in the environment.
    QCOMPARE(runTool({QStringLiteral("show"), path}, &out), 0);
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(EngineTesting::activeJournals(), 0);
    QCOMPARE(QJsonDocument::fromJson(out).array().first().toObject().value(QStringLiteral("fields")).toObject()
                 .value(QStringLiteral("Title")).toString(), QStringLiteral("Sample Title"));
    QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(path, true)->title(), QStringLiteral("Sample Title"));
    // The journal was used and removed, not put aside as one that no longer fits its file.
    QVERIFY(EngineTesting::keptJournals().isEmpty());
}

void TestEngine::killedBetweenSteps_data()
{
    // A child process saves and is killed with SIGKILL at one step; the
    // next reading of the file (by the engine here, or by velmora-tags)
    // must find it byte-identical to before or to the intended result.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("mode");  // fit: in place; grow: a new copy; refused-grow: rewritten whole
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("byTool");
    QTest::addColumn<bool>("expectNew");
    const QString mp3 = QStringLiteral("sample.mp3"), flac = QStringLiteral("sample.flac"),
                  ogg = QStringLiteral("sample.ogg"), m4a = QStringLiteral("sample.m4a");
    // Writes the row and builds its name from the same values. The last value says which version
    // must be found afterwards.
    auto row = [](const QString &fixture, const char *mode, const char *step, bool byTool, bool expectNew) {
        QTest::addRow("%s %s, killed at %s, read by %s", qPrintable(fixture), mode, step, byTool ? "velmora-tags" : "the engine")
            << fixture << QString::fromLatin1(mode) << QString::fromLatin1(step) << byTool << expectNew;
    };
    row(mp3, "fit", "before-write", false, false);
    row(mp3, "fit", "journal-written", true, false);
    row(mp3, "fit", "journal-synced", false, false);
    row(mp3, "fit", "half-written", false, false);
    row(flac, "fit", "half-written", true, false);
    // From this step on the new version is expected: all the new bytes are in the file, though not
    // yet flushed. The rows above it, up to half-written, must come back to the old bytes.
    row(mp3, "fit", "regions-written", true, true);
    row(flac, "fit", "file-synced", false, true);
    row(mp3, "fit", "read-back", false, true);
    row(mp3, "fit", "journal-cleared", true, true);
    row(mp3, "grow", "copy-written", false, false);
    row(ogg, "grow", "copy-synced", true, false);
    // For a new copy the turning point is the rename. Before it the path still names the untouched
    // old file, after it the finished new one, so no state in between can be seen.
    row(m4a, "grow", "placed", false, true);
    row(flac, "refused-grow", "journal-synced", false, false);
    row(flac, "refused-grow", "half-written", true, false);
    row(mp3, "refused-grow", "half-written", false, false);
    row(mp3, "refused-grow", "regions-written", false, true);
    row(flac, "refused-grow", "file-synced", true, true);
}

void TestEngine::killedBetweenSteps()
{
    QFETCH(QString, fixture);
    QFETCH(QString, mode);
    QFETCH(QString, step);
    QFETCH(bool, byTool);
    QFETCH(bool, expectNew);
    QTemporaryDir dir, reference;
    const QString path = settled(TestSupport::copyFixture(fixture, dir.path()));
    const QByteArray before = fileBytes(path);
    // The intended result: the same save, not killed.
    {
        // The copy is made from the settled file and keeps its name, so both saves start from the
        // same bytes and the same format. That is what allows the two results to be compared byte
        // by byte.
        const QString other = reference.filePath(fixture);
        QVERIFY(QFile::copy(path, other));
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(other, true);
        QVERIFY(f);
        editForKill(*f, mode);
        QString error;
        QVERIFY2(f->saveNew(other, &error), qPrintable(error));
    }
    const QByteArray intended = fileBytes(reference.filePath(fixture));
    // If the edit changed nothing, old and intended bytes would be equal and the check at the end
    // would pass for either.
    QVERIFY(intended != before);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-save"), path, step, mode});
    QVERIFY(child.waitForFinished(30000));
    // A process ended by SIGKILL counts as crashed. If the child came to its end by itself,
    // because the file did not open, the save failed or the step was never reached, the test stops
    // here and shows what the child printed.
    QVERIFY2(child.exitStatus() == QProcess::CrashExit, qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));

    LogCapture log;
    // Reading is what sets off the recovery, so the bytes may be compared only after one of the
    // two branches has run.
    if (byTool) {
        QCOMPARE(runTool({QStringLiteral("show"), path}), 0);
    } else {
        OrvaAudioFilePtr g = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        QVERIFY(g);
        QCOMPARE(g->title(), expectNew ? QStringLiteral("Killed halfway") : QStringLiteral("Sample Title"));
    }
    QVERIFY2(fileBytes(path) == (expectNew ? intended : before), qPrintable(log.all()));
    QCOMPARE(EngineTesting::activeJournals(), 0);
    QVERIFY(EngineTesting::keptJournals().isEmpty());
}

namespace {
// The kill tests' edit of a file of a batch: one named grow... must grow.
QString batchEdit(const QString &path)
{
    // The choice hangs on the file name because parent and child work it out separately: the child
    // gets only paths, yet must make the same edit as the parent made for the intended result.
    return QFileInfo(path).fileName().startsWith(QLatin1String("grow")) ? QStringLiteral("grow") : QStringLiteral("fit");
}

// Settled copies of the fixtures (their edits fit), with the intended result
// of the kill tests' edit made beside them in `reference`.
QStringList batchFiles(const QString &folder)
{
    // The order matters to callers: the MP3 comes first, and tests that take one file or build a
    // rival version rely on index 0 being it. A copy that failed gives an empty path in the list,
    // so callers check for one before they go on.
    QStringList paths;
    for (const char *n : {"sample.mp3", "sample.flac", "sample.m4a", "sample.ogg"})
        paths << settled(TestSupport::copyFixture(QLatin1String(n), folder));
    return paths;
}
}  // namespace

void TestEngine::batchSharesOneJournal()
{
    // Four files saved as a batch: nothing is written until the commit, which
    // flushes one journal for all of them; a file that must grow is saved at
    // once, as a new copy.
    QTemporaryDir dir;
    QStringList paths = batchFiles(dir.path());
    // This copy is not settled and will get the long text, so it stands for the file that cannot
    // wait for the commit.
    const QString grown = TestSupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), QStringLiteral("grown.mp3"));
    QVERIFY(!paths.contains(QString()) && !grown.isEmpty());
    QList<QByteArray> before;
    QList<OrvaAudioFilePtr> files;
    for (const QString &p : std::as_const(paths)) {
        before << fileBytes(p);
        files << OrvaAudioFileMgr::createAudioFileWithPath(p, true);
        QVERIFY(files.last());
    }
    int journalFlushes = 0;
    // Counts how often a journal is flushed over the whole test. It must still be 0 after all the
    // saves have been asked for and exactly 1 after the commit, however many files there are.
    EngineTesting::setStepHook([&](Step step, const QString &) { journalFlushes += step == Step::JournalSynced; });
    OrvaSaveBatch batch;
    for (int i = 0; i < files.size(); ++i) {
        files[i]->setTitle(QStringLiteral("Batch title %1").arg(i));
        QString error;
        // Success here means only that the file was checked and its new bytes were worked out; the
        // batch now holds it. The bytes on disk are still the old ones, as the next checks show,
        // so the final answer comes from commit().
        QVERIFY2(files[i]->saveNew(paths[i], &error, OrvaAudioFile::SaveMode::Replace, &batch), qPrintable(error));
        QVERIFY(batch.holds(files[i].get()));
        QCOMPARE(fileBytes(paths[i]), before[i]);
    }
    OrvaAudioFilePtr big = OrvaAudioFileMgr::createAudioFileWithPath(grown, true);
    QVERIFY(big);
    big->setLyric(bigLyric());
    QString error;
    QVERIFY2(big->saveNew(grown, &error, OrvaAudioFile::SaveMode::Replace, &batch), qPrintable(error));
    // The growing file was finished by its own save: the batch does not hold it, and its new text
    // can be read before the commit. It therefore does not appear in the results either, of which
    // there are four for five saved files.
    QVERIFY(!batch.holds(big.get()));
    QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(grown, true)->lyric(), bigLyric());
    QCOMPARE(journalFlushes, 0);

    const QList<OrvaSaveBatch::Result> results = batch.commit();
    EngineTesting::setStepHook(nullptr);
    QCOMPARE(results.size(), files.size());
    QCOMPARE(journalFlushes, 1);
    for (int i = 0; i < files.size(); ++i) {
        // Results come in the order in which the files joined, so an index into one list fits the
        // other. Each names its object, which lets a caller match them without that.
        QCOMPARE(results[i].file, files[i].get());
        QVERIFY2(results[i].saved, qPrintable(results[i].error));
        QVERIFY(!files[i]->hasUnsavedEdits());
        QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(paths[i], true)->title(), QStringLiteral("Batch title %1").arg(i));
        // The same length as before is the sign that the new tags went into the room of the old
        // ones.
        QCOMPARE(QFileInfo(paths[i]).size(), before[i].size());
    }
    QVERIFY(batch.isEmpty());
    QCOMPARE(EngineTesting::activeJournals(), 0);
}

void TestEngine::batchOfOneFileTwice_data()
{
    QTest::addColumn<QString>("second");  // how the second object names the file
    QTest::addColumn<bool>("linkFirst");  // the object of the link saves first
    QTest::newRow("a hard link") << "hard link" << false;
    QTest::newRow("a symbolic link, after its target") << "symbolic link" << false;
    QTest::newRow("a symbolic link, before its target") << "symbolic link" << true;
    QTest::newRow("the same path") << "same path" << false;
}

void TestEngine::batchOfOneFileTwice()
{
    // Two names of one file (or one name twice), each object with an edit of
    // its own, saved in one batch: the second save reads what the first
    // wrote, so the file ends with both edits.
    QFETCH(QString, second);
    QFETCH(bool, linkFirst);
    QTemporaryDir dir;
    const QString path = settled(TestSupport::copyFixture(QStringLiteral("sample.mp3"), dir.path()));
    QString link = dir.filePath(QStringLiteral("link.mp3"));
    // A hard link is a second name for the same inode, a symbolic link a file that points to the
    // path, and in the last case both objects use one path. The engine must see through all three,
    // or the second save would overwrite the first with what it had read earlier.
    if (second == QLatin1String("hard link"))
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);
    else if (second == QLatin1String("symbolic link"))
        QVERIFY(QFile::link(path, link));
    else
        link = path;
    const quint64 inode = inodeOf(path);
    OrvaAudioFilePtr a = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    OrvaAudioFilePtr b = OrvaAudioFileMgr::createAudioFileWithPath(link, true);
    QVERIFY(a && b);
    a->setTitle(QStringLiteral("Title through one name"));
    b->setArtist(QStringLiteral("Artist through the other"));
    // The pairs can be swapped, so the object opened through the link may save first. Each object
    // is always saved under the name it was opened with.
    QList<std::pair<OrvaAudioFilePtr, QString>> order{{a, path}, {b, link}};
    if (linkFirst)
        std::swap(order[0], order[1]);
    OrvaSaveBatch batch;
    for (const auto &[f, p] : order) {
        QString error;
        QVERIFY2(f->saveNew(p, &error, OrvaAudioFile::SaveMode::Replace, &batch), qPrintable(error));
    }
    const QList<OrvaSaveBatch::Result> results = batch.commit();
    // Two results although there is only one file: they are counted by object.
    QCOMPARE(results.size(), 2);
    for (const auto &r : results)
        QVERIFY2(r.saved, qPrintable(r.error));
    QVERIFY(!a->hasUnsavedEdits() && !b->hasUnsavedEdits());
    OrvaAudioFilePtr c = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QCOMPARE(c->title(), QStringLiteral("Title through one name"));
    QCOMPARE(c->artist(), QStringLiteral("Artist through the other"));
    // Both names still lead to the inode of the start, so neither save put a new copy in place of
    // the file or of the link.
    QCOMPARE(inodeOf(path), inode);
    QCOMPARE(inodeOf(link), inode);
}

void TestEngine::batchFailureLeavesEveryFile_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("putBackFails");  // then the files are put back when next read
    QTest::newRow("journal write fails") << Fault::JournalWrite << "undo journal" << false;
    QTest::newRow("journal flush fails") << Fault::JournalSync << "undo journal" << false;
    QTest::newRow("in-place write fails half-way") << Fault::InPlaceWrite << "in place" << false;
    QTest::newRow("flush of a file fails") << Fault::FileSync << "flushing" << false;
    QTest::newRow("read-back differs") << Fault::ReadBack << "read back" << false;
    // Here the files cannot be put back at once, so the message must say that it will happen
    // later. The loop in the test then reads each file before it compares the bytes.
    QTest::newRow("write fails half-way, putting back too") << Fault::InPlaceWrite << "next time" << true;
    QTest::newRow("read-back differs, putting back fails") << Fault::ReadBack << "next time" << true;
}

void TestEngine::batchFailureLeavesEveryFile()
{
    // Any failure once the journal is written puts every file of the batch
    // back: all keep their old bytes and their objects the edits.
    QFETCH(Fault, fault);
    QFETCH(QString, reason);
    QFETCH(bool, putBackFails);
    QTemporaryDir dir;
    const QStringList paths = batchFiles(dir.path());
    QVERIFY(!paths.contains(QString()));
    QList<QByteArray> before;
    QList<OrvaAudioFilePtr> files;
    OrvaSaveBatch batch;
    for (const QString &p : paths) {
        before << fileBytes(p);
        files << OrvaAudioFileMgr::createAudioFileWithPath(p, true);
        QVERIFY(files.last());
        files.last()->setTitle(QStringLiteral("Never written"));
        QString error;
        QVERIFY2(files.last()->saveNew(p, &error, OrvaAudioFile::SaveMode::Replace, &batch), qPrintable(error));
    }
    // The fault is set only after all files have joined the batch, so the preparing saves pass and
    // the commit is what fails.
    EngineTesting::injectFault(fault);
    if (putBackFails)
        EngineTesting::addFault(Fault::RollbackWrite);
    const QList<OrvaSaveBatch::Result> results = batch.commit();
    EngineTesting::injectFault(Fault::None);
    // A failed commit still reports on each file, and each of them as not saved, even one whose
    // own bytes had been written without trouble.
    QCOMPARE(results.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        QVERIFY(!results[i].saved);
        QVERIFY2(results[i].error.contains(reason), qPrintable(results[i].error));
        // Reading the file finishes the roll back that the second fault prevented. Without it the
        // next line could find half-written bytes.
        if (putBackFails)
            QVERIFY(OrvaAudioFileMgr::createAudioFileWithPath(paths[i], true));
        QCOMPARE(fileBytes(paths[i]), before[i]);
        QCOMPARE(files[i]->title(), QStringLiteral("Never written"));
        QVERIFY(files[i]->hasUnsavedEdits());
    }
    QCOMPARE(EngineTesting::activeJournals(), 0);
    // The edits are written by the next save.
    QString error;
    // The batch has let go of the file, and its object can be saved alone with the edit it kept.
    QVERIFY2(files[0]->saveNew(paths[0], &error), qPrintable(error));
    QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(paths[0], true)->title(), QStringLiteral("Never written"));
}

void TestEngine::batchKilledBetweenSteps_data()
{
    // A child saves four files as one batch and is killed at a step; reading
    // them afterwards finds each as before or as intended, all old before any
    // file is written, all new once every one is flushed.
    QTest::addColumn<QString>("step");    // a step, or step@N: its Nth time
    QTest::addColumn<QString>("expect");  // old, new, either (each file one or the other), or how many are new
    QTest::addColumn<int>("coverMiB");    // a cover this big behind the MP3's and FLAC's title (FLAC: 15 at most)
    QTest::addColumn<bool>("withGrow");   // an MP3 that must grow, third of five: written at its turn as a copy
    QTest::addColumn<bool>("byTool");     // read afterwards by velmora-tags rather than the engine
    QTest::newRow("journal written") << "journal-written" << "old" << 0 << false << false;
    QTest::newRow("journal flushed") << "journal-synced" << "old" << 0 << false << false;
    QTest::newRow("half of the first file") << "half-written" << "old" << 0 << false << false;
    // One file is complete while the others have not been started. Either version is accepted for
    // each file, but not a mixture of the two.
    QTest::newRow("first file written") << "regions-written" << "either" << 0 << false << false;
    QTest::newRow("first file flushed") << "file-synced" << "either" << 0 << false << false;
    // No file is read back until all of them are written and flushed, so at the first read-back
    // the whole batch is already on disk.
    QTest::newRow("first file read back") << "read-back" << "new" << 0 << false << false;
    QTest::newRow("journal cleared") << "journal-cleared" << "new" << 0 << false << false;
    // The covers shift by the longer title, so the journal holds each of
    // them twice: together more than 64 MiB.
    QTest::newRow("half of the first file, 20 MiB covers") << "half-written" << "old" << 20 << false << false;
    // Later files of the batch: those before keep all their new bytes.
    QTest::newRow("half of the second file") << "half-written@2" << "1" << 0 << false << false;
    QTest::newRow("third file written, read by velmora-tags") << "regions-written@3" << "3" << 0 << false << true;
    // Three files were complete when the fourth was cut off. It goes back to its old bytes and the
    // three stay, so 3 are new.
    QTest::newRow("half of the fourth file, read by velmora-tags") << "half-written@4" << "3" << 0 << false << true;
    // A file that must grow among them: its copy is placed at its turn,
    // before the batch is written.
    QTest::newRow("copy of the growing file written") << "copy-written" << "old" << 0 << true << false;
    QTest::newRow("copy of the growing file placed") << "placed" << "1" << 0 << true << false;
    // The copy was placed before the commit and counts as 1. Of the four files written in place
    // two were complete and the third was cut off, so 1 + 2 = 3 are new.
    QTest::newRow("half of the third in place, after the copy") << "half-written@3" << "3" << 0 << true << false;
    // All four files in place are flushed, and with the copy placed earlier that makes 5.
    QTest::newRow("every file flushed, after the copy") << "file-synced@4" << "5" << 0 << true << true;
}

void TestEngine::batchKilledBetweenSteps()
{
    QFETCH(QString, step);
    QFETCH(QString, expect);
    QFETCH(int, coverMiB);
    QFETCH(bool, withGrow);
    QFETCH(bool, byTool);
    QTemporaryDir dir, reference;
    QStringList paths = batchFiles(dir.path());
    // Put in at index 2, so that files come before and after it. The name has to start with
    // "grow", as batchEdit() goes by that.
    if (withGrow)
        paths.insert(2, settled(TestSupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), QStringLiteral("grow.mp3"))));
    QVERIFY(!paths.contains(QString()));
    for (const QString &p : paths) {
        // Only these two formats get a cover. The length of a FLAC metadata block is a 24-bit
        // number, just under 16 MiB, hence the limit of 15. In the 20 MiB row that makes 20 + 15 =
        // 35 MiB of covers, or 70 when they are held twice.
        const int mib = p.endsWith(QLatin1String(".mp3"))    ? coverMiB
                        : p.endsWith(QLatin1String(".flac")) ? qMin(coverMiB, 15)
                                                             : 0;
        if (mib > 0) {
            OrvaPicture cover;
            cover.data = randomBytes(qsizetype(mib) << 20);
            cover.mimeType = QStringLiteral("image/jpeg");
            OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(p, true);
            QVERIFY(f);
            f->setAlbumImg({cover});
            QString error;
            QVERIFY2(f->saveNew(p, &error), qPrintable(error));
        }
    }
    QList<QByteArray> before, intended;
    for (const QString &p : paths) {
        before << fileBytes(p);
        // The intended bytes come from an ordinary save of a copy, not from a batch. The test
        // thereby also asks that a batch write exactly what single saves would have written.
        const QString other = reference.filePath(QFileInfo(p).fileName());
        QVERIFY(QFile::copy(p, other));
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(other, true);
        QVERIFY(f);
        editForKill(*f, batchEdit(p));
        QString error;
        QVERIFY2(f->saveNew(other, &error), qPrintable(error));
        intended << fileBytes(other);
    }
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child-batch"), step} + paths);
    QVERIFY(child.waitForFinished(30000));
    QVERIFY2(child.exitStatus() == QProcess::CrashExit, qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));

    LogCapture log;
    // One call reads all the files, so the tool's single process has to deal with the whole
    // journal.
    if (byTool)
        QCOMPARE(runTool(QStringList{QStringLiteral("show")} + paths), 0);
    int asIntended = 0;
    for (int i = 0; i < paths.size(); ++i) {
        if (!byTool)
            QVERIFY(OrvaAudioFileMgr::createAudioFileWithPath(paths[i], true));
        const QByteArray now = fileBytes(paths[i]);
        // The rule for each row: a file is wholly old or wholly new. How many may be new is
        // checked after the loop.
        QVERIFY2(now == before[i] || now == intended[i], qPrintable(paths[i] + QLatin1Char('\n') + log.all()));
        asIntended += now == intended[i];
    }
    bool counted = false;
    // For a word such as "old" the conversion fails and counted stays false. "either" then matches
    // none of the branches, and only the check inside the loop applies.
    const int newFiles = expect.toInt(&counted);
    if (expect == QLatin1String("old"))
        QCOMPARE(asIntended, 0);
    else if (expect == QLatin1String("new"))
        QCOMPARE(asIntended, int(paths.size()));
    else if (counted)
        QCOMPARE(asIntended, newFiles);
    QCOMPARE(EngineTesting::activeJournals(), 0);
    QVERIFY(EngineTesting::keptJournals().isEmpty());
}

void TestEngine::batchGettersWhileWritten()
{
    // While the batch writes its files, another thread may read any of them:
    // the texts shown, the size and properties as read, and the pictures
    // being written, never what a half-written file holds.
    QTemporaryDir dir;
    const QStringList paths = batchFiles(dir.path());
    QVERIFY(!paths.contains(QString()));
    OrvaPicture cover;
    cover.data = image("PNG", Qt::blue, QSize(64, 64));
    cover.mimeType = QStringLiteral("image/png");
    QList<OrvaAudioFilePtr> files;
    OrvaSaveBatch batch;
    for (const QString &p : paths) {
        {
            OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(p, true);
            QVERIFY(f);
            // The cover is saved first and the file opened again, so that the batch changes only
            // the title. The cover then has to be fetched from the file or from the save in
            // progress, not from an edit held by the object.
            f->setAlbumImg({cover});
            QString error;
            QVERIFY2(f->saveNew(p, &error), qPrintable(error));
        }
        files << OrvaAudioFileMgr::createAudioFileWithPath(p, true);
        QVERIFY(files.last());
        editForKill(*files.last(), QStringLiteral("fit"));
        QString error;
        QVERIFY2(files.last()->saveNew(p, &error, OrvaAudioFile::SaveMode::Replace, &batch), qPrintable(error));
        QVERIFY(batch.holds(files.last().get()));
    }
    QList<qint64> sizes;
    for (const auto &f : files)
        sizes << f->fileSize();
    int checks = 0;
    QStringList wrong;
    // The hook runs inside commit(), at moments when a file on disk is half-written or just
    // written but not yet checked.
    EngineTesting::setStepHook([&](Step s, const QString &) {
        if (s != Step::HalfWritten && s != Step::RegionsWritten)
            return;
        for (int i = 0; i < files.size(); ++i) {
            // The reader is joined before the hook returns, so the list and the counter need no
            // lock. It also means that the save waits for the reader: a getter that waited for the
            // save in turn would hang here.
            std::thread reader([&, i] {
                const QList<OrvaPicture> pics = files[i]->albumImg();
                if (pics.size() != 1 || pics[0].data != cover.data || files[i]->title() != QStringLiteral("Killed halfway")
                    || files[i]->fileSize() != sizes[i] || files[i]->duration() <= 0)
                    wrong << files[i]->fileName();
            });
            reader.join();
            ++checks;
        }
    });
    const QList<OrvaSaveBatch::Result> results = batch.commit();
    EngineTesting::setStepHook(nullptr);
    // Without this the test would pass if the hook had never met either step.
    QVERIFY(checks > 0);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));
    for (int i = 0; i < files.size(); ++i) {
        QVERIFY2(results[i].saved, qPrintable(results[i].error));
        QCOMPARE(files[i]->albumImg().size(), 1);
        QCOMPARE(files[i]->albumImg().first().data, cover.data);
    }
}

void TestEngine::batchFullByItsBytes()
{
    // Covers that move with the edited title are held in memory twice while
    // the journal is written: a batch is full at 32 MiB of them, whatever
    // the number of files.
    QTemporaryDir dir;
    OrvaPicture cover;
    // One cover of 17 MiB stays below the limit of 32, two make 34 and pass it. The bytes need not
    // be a real JPEG, as the test only stores them.
    cover.data = randomBytes(17 << 20);
    cover.mimeType = QStringLiteral("image/jpeg");
    QList<OrvaAudioFilePtr> files;
    for (const char *name : {"one.mp3", "two.mp3"}) {
        const QString path = settled(TestSupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), QLatin1String(name)));
        QVERIFY(!path.isEmpty());
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        f->setAlbumImg({cover});
        QString error;
        QVERIFY2(f->saveNew(path, &error), qPrintable(error));
        files << OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        QVERIFY(files.last());
        editForKill(*files.last(), QStringLiteral("fit"));
    }
    OrvaSaveBatch batch;
    QString error;
    QVERIFY2(files[0]->saveNew(files[0]->filePath(), &error, OrvaAudioFile::SaveMode::Replace, &batch), qPrintable(error));
    QVERIFY(batch.holds(files[0].get()));
    QVERIFY(!batch.isFull());
    QVERIFY2(files[1]->saveNew(files[1]->filePath(), &error, OrvaAudioFile::SaveMode::Replace, &batch), qPrintable(error));
    // Being full does not turn the second file away: it has joined, and the commit below saves
    // both. It only tells the caller to commit before adding more, after which the batch is empty
    // and can be used again.
    QVERIFY(batch.isFull());
    for (const auto &r : batch.commit())
        QVERIFY2(r.saved, qPrintable(r.error));
    QVERIFY(!batch.isFull());
}

void TestEngine::batchLeavesAFileChangedMeanwhile_data()
{
    QTest::addColumn<bool>("timePutBack");
    QTest::newRow("rewritten") << false;
    // As taggers do that keep a file's date: only its change time tells.
    QTest::newRow("rewritten, its modification time put back") << true;
}

void TestEngine::batchLeavesAFileChangedMeanwhile()
{
    // Between a file's check and the batch's write another program saves it
    // with tags of another layout but the same length. Our bytes, worked out
    // for the old layout, would tear its tag: the file is left as that
    // program wrote it, the others of the batch are written.
    QFETCH(bool, timePutBack);
    QTemporaryDir dir;
    const QStringList paths = batchFiles(dir.path());
    QVERIFY(!paths.contains(QString()));
    const QString other = dir.filePath(QStringLiteral("other.mp3"));
    QVERIFY(QFile::copy(paths[0], other));
    {
        OrvaAudioFilePtr o = OrvaAudioFileMgr::createAudioFileWithPath(other, true);
        QVERIFY(o);
        o->setTitle(QStringLiteral("Another program's much longer title"));
        QString error;
        QVERIFY2(o->saveNew(other, &error), qPrintable(error));
    }
    const QByteArray theirs = fileBytes(other);
    // Guards the case itself. The rival version must have the length of the file it replaces,
    // since a changed length would be noticed even by a check that looks at nothing else.
    QCOMPARE(theirs.size(), QFileInfo(paths[0]).size());
    QList<OrvaAudioFilePtr> files;
    OrvaSaveBatch batch;
    for (const QString &p : paths) {
        files << OrvaAudioFileMgr::createAudioFileWithPath(p, true);
        QVERIFY(files.last());
        editForKill(*files.last(), QStringLiteral("fit"));
        QString error;
        QVERIFY2(files.last()->saveNew(p, &error, OrvaAudioFile::SaveMode::Replace, &batch), qPrintable(error));
    }
    // Taken after the save was prepared and before the file is rewritten, so that these are the
    // times which the engine has seen.
    struct stat was {};
    QVERIFY(::stat(QFile::encodeName(paths[0]).constData(), &was) == 0);
    QThread::msleep(10);  // a later clock tick than the save's
    writeBytes(paths[0], theirs);
    if (timePutBack) {
        // Access and modification time can be set back in this way, but the change time cannot:
        // the call itself moves it on. This row therefore fails if the engine looks at length and
        // modification time only.
        const struct timespec times[2] = {was.st_atim, was.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(paths[0]).constData(), times, 0) == 0);
    }
    const QList<OrvaSaveBatch::Result> results = batch.commit();
    QCOMPARE(results.size(), paths.size());
    QVERIFY(!results[0].saved);
    QVERIFY2(results[0].error.contains(QLatin1String("changed by another program")), qPrintable(results[0].error));
    // The file must be exactly as the other program left it: neither our bytes nor the old ones
    // from the journal may be in it.
    QCOMPARE(fileBytes(paths[0]), theirs);
    QCOMPARE(files[0]->title(), QStringLiteral("Killed halfway"));
    QVERIFY(files[0]->hasUnsavedEdits());
    // Starts at 1: one file changed by another program is left out, and the rest of the batch
    // still goes through.
    for (int i = 1; i < paths.size(); ++i) {
        QVERIFY2(results[i].saved, qPrintable(results[i].error));
        QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(paths[i], true)->title(), QStringLiteral("Killed halfway"));
    }
}

void TestEngine::exceptionMidWriteUndoneAtNextRead_data()
{
    QTest::addColumn<bool>("batched");
    QTest::addColumn<QString>("step");
    QTest::newRow("one file, half written") << false << "half-written";
    QTest::newRow("batch, first file half written") << true << "half-written";
    // The first file is complete and flushed when the exception comes, yet it must go back to its
    // old bytes too, because its save is reported as failed.
    QTest::newRow("batch, first file flushed") << true << "file-synced";
}

void TestEngine::exceptionMidWriteUndoneAtNextRead()
{
    // An exception (out of memory, say) while a file is written in place
    // ends the save as failed. Whatever it left half-written is undone: at
    // once, or at the next reading of the file, never left for a later save
    // to build on.
    QFETCH(bool, batched);
    QFETCH(QString, step);
    QTemporaryDir dir;
    QStringList paths = batchFiles(dir.path());
    QVERIFY(!paths.contains(QString()));
    if (!batched)
        paths = paths.mid(0, 1);
    QList<QByteArray> before;
    QList<OrvaAudioFilePtr> files;
    OrvaSaveBatch batch;
    bool thrown = false;
    EngineTesting::setStepHook([&](Step s, const QString &) {
        // Throws once only. The flag also proves afterwards that the step was reached; otherwise
        // the test would pass without an exception.
        if (!thrown && QLatin1String(EngineTesting::stepName(s)) == step) {
            thrown = true;
            throw std::runtime_error("out of memory");
        }
    });
    QList<OrvaSaveBatch::Result> results;
    for (const QString &p : std::as_const(paths)) {
        before << fileBytes(p);
        files << OrvaAudioFileMgr::createAudioFileWithPath(p, true);
        QVERIFY(files.last());
        editForKill(*files.last(), QStringLiteral("fit"));
        // For a single file the exception strikes inside saveNew, and this is its result. In a
        // batch saveNew only prepares the file, so the results are taken from commit() after the
        // loop.
        OrvaSaveBatch::Result r{files.last().get(), false, QString()};
        r.saved = files.last()->saveNew(p, &r.error, OrvaAudioFile::SaveMode::Replace, batched ? &batch : nullptr);
        if (!batched)
            results << r;
    }
    if (batched)
        results = batch.commit();
    // Taken off before the files are read again, so that the recovery runs without it.
    EngineTesting::setStepHook(nullptr);
    QVERIFY(thrown);
    QCOMPARE(results.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        QVERIFY(!results[i].saved);
        QVERIFY2(results[i].error.contains(QLatin1String("out of memory")), qPrintable(results[i].error));
        QVERIFY(files[i]->hasUnsavedEdits());
    }
    LogCapture log;
    for (int i = 0; i < paths.size(); ++i) {
        QVERIFY(OrvaAudioFileMgr::createAudioFileWithPath(paths[i], true));
        QVERIFY2(fileBytes(paths[i]) == before[i], qPrintable(paths[i] + QLatin1Char('\n') + log.all()));
    }
    QCOMPARE(EngineTesting::activeJournals(), 0);
}

void TestEngine::journalOfChangedFileKeptAside()
{
    // A save killed half-way leaves a journal; before anyone reads the file
    // another program overwrites the bytes it was writing. Putting the old
    // bytes back would mix two versions: the journal is kept aside instead.
    QTemporaryDir dir;
    const QString path = settled(TestSupport::copyFixture(QStringLiteral("sample.mp3"), dir.path()));
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child-save"), path, QStringLiteral("half-written"), QStringLiteral("fit")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(EngineTesting::activeJournals(), 1);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Skips the ten bytes of the ID3v2 header and overwrites the next 200, which lie in the
        // part of the tag that the killed save was writing. The bytes there are now neither the
        // old ones nor the new ones of the journal.
        f.seek(10);
        f.write(QByteArray(200, '\xEE'));
    }
    const QByteArray theirs = fileBytes(path);
    LogCapture log;
    // Whether the file can still be opened after such damage is not asked. What counts is that the
    // attempt leaves its bytes alone.
    OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QCOMPARE(fileBytes(path), theirs);
    // The journal is no longer waiting to be applied but is still there, so the old bytes are not
    // lost.
    QCOMPARE(EngineTesting::activeJournals(), 0);
    QCOMPARE(EngineTesting::keptJournals().size(), 1);
    QVERIFY2(log.all().contains(QLatin1String("was not applied")), qPrintable(log.all()));
    // Put-aside journals stay until someone removes them, and other tests ask that there be none.
    QDir(EngineTesting::journalFolder() + QStringLiteral("/kept")).removeRecursively();
}

void TestEngine::journalsOfSameNamedFilesKeptApart()
{
    // Two saves of files of one name (every album has its "01.mp3") killed
    // half-way, each file then changed by another program: both journals are
    // kept aside, the second not written over the first.
    QTemporaryDir one, two;
    QStringList paths;
    // Two folders give two files with the same name, so a journal put aside under the file's name
    // alone would clash with the other one.
    for (const QTemporaryDir *dir : {&one, &two}) {
        const QString path = settled(TestSupport::copyFixture(QStringLiteral("sample.mp3"), dir->path()));
        QVERIFY(!path.isEmpty());
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child-save"), path, QStringLiteral("half-written"), QStringLiteral("fit")});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(10);
        f.write(QByteArray(200, '\xEE'));
        paths << path;
    }
    // One reading deals with both journals, also with the one for the file in the other folder.
    OrvaAudioFileMgr::createAudioFileWithPath(paths[1], true);
    QCOMPARE(EngineTesting::activeJournals(), 0);
    QCOMPARE(EngineTesting::keptJournals().size(), 2);
    QDir(EngineTesting::journalFolder() + QStringLiteral("/kept")).removeRecursively();
}

void TestEngine::journalWaitsForItsFolderToComeBack()
{
    // A batch killed half-way on a disk that is then unplugged: Velmora
    // reads other files meanwhile. The journal waits; once the disk is back
    // (here its folder, moved away and back), the file is put back.
    QTemporaryDir dir, other;
    // A folder inside the temporary one, so that it can be renamed away as a whole and back again.
    const QString album = dir.filePath(QStringLiteral("album"));
    QVERIFY(QDir().mkpath(album));
    const QStringList paths = batchFiles(album);
    QVERIFY(!paths.contains(QString()));
    QList<QByteArray> before;
    for (const QString &p : paths)
        before << fileBytes(p);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--child-batch"), QStringLiteral("half-written@2")} + paths);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QString away = dir.filePath(QStringLiteral("unplugged"));
    QVERIFY(QDir().rename(album, away));
    // Reading any file makes the engine look at the waiting journals. This one's files cannot be
    // found at that moment, which must count neither as finished nor as a reason to put it aside.
    QVERIFY(OrvaAudioFileMgr::createAudioFileWithPath(TestSupport::copyFixture(QStringLiteral("sample.mp3"), other.path()), true));
    QVERIFY(EngineTesting::keptJournals().isEmpty());
    QVERIFY(QDir().rename(away, album));
    LogCapture log;
    for (int i = 0; i < paths.size(); ++i) {
        QVERIFY(OrvaAudioFileMgr::createAudioFileWithPath(paths[i], true));
        // The child was killed at half of the second file. Index 0 was complete by then, index 1
        // has to be put back, and the later ones were never touched.
        if (i != 0)  // the first was written whole and keeps its new tags
            QVERIFY2(fileBytes(paths[i]) == before[i], qPrintable(paths[i] + QLatin1Char('\n') + log.all()));
    }
    QCOMPARE(EngineTesting::activeJournals(), 0);
    QVERIFY(EngineTesting::keptJournals().isEmpty());
}

void TestEngine::fileChangedDuringSave_data()
{
    QTest::addColumn<bool>("grow");
    QTest::addColumn<bool>("byRename");
    QTest::newRow("in place, rewritten by another program") << false << false;
    QTest::newRow("in place, replaced by rename") << false << true;
    QTest::newRow("new copy, rewritten by another program") << true << false;
    QTest::newRow("new copy, replaced by rename") << true << true;
}

void TestEngine::fileChangedDuringSave()
{
    // Between reading the file for the save and writing it, another program
    // writes it: our bytes would land in its file, or our copy would throw
    // its version away. Neither happens; the save says what happened.
    QFETCH(bool, grow);
    QFETCH(bool, byRename);
    QTemporaryDir dir;
    const QString path = settled(TestSupport::copyFixture(QStringLiteral("sample.flac"), dir.path()));
    const QString other = dir.filePath(QStringLiteral("other.flac"));
    // The rival version is a copy of the same file with another artist, saved by the engine
    // itself, so it is a sound file with different bytes.
    QVERIFY(QFile::copy(path, other));
    {
        OrvaAudioFilePtr o = OrvaAudioFileMgr::createAudioFileWithPath(other, true);
        o->setArtist(QStringLiteral("The other program"));
        QString e;
        QVERIFY(o->saveNew(other, &e));
    }
    const QByteArray theirs = fileBytes(other);
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    f->setTitle(QStringLiteral("Ours"));
    if (grow)
        f->setLyric(bigLyric());
    // The last step before each way of writing takes effect: before the first byte goes into the
    // file, or when the copy is ready and only the rename is left. A check made any earlier would
    // not see the change.
    const QString at = grow ? QStringLiteral("copy-synced") : QStringLiteral("before-write");
    EngineTesting::setStepHook([&](Step s, const QString &) {
        if (QLatin1String(EngineTesting::stepName(s)) != at)
            return;
        // The rename gives the path a new inode, while writing in place keeps the inode and
        // changes length or times. The engine has to notice both.
        if (byRename) {
            QFile::copy(other, path + QStringLiteral(".new"));
            ::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(), QFile::encodeName(path).constData());
        } else {
            QThread::msleep(10);  // a later modification time
            writeBytes(path, theirs);
        }
    });
    QString error;
    QVERIFY(!f->saveNew(path, &error));
    QVERIFY2(error.contains(QLatin1String("changed by another program")), qPrintable(error));
    QCOMPARE(fileBytes(path), theirs);
    // The edit stays in the object, so the user can look at the other program's version and save
    // again.
    QCOMPARE(f->title(), QStringLiteral("Ours"));
    QVERIFY(tempsIn(dir.path()).isEmpty());
}

void TestEngine::inPlaceWhenTagsFit_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("secondInPlace");
    QTest::newRow("mp3") << "sample.mp3" << true;
    QTest::newRow("flac") << "sample.flac" << true;
    QTest::newRow("m4a") << "sample.m4a" << true;
    QTest::newRow("ogg") << "sample.ogg" << true;
    // For this format the second edit makes another new copy, so the test asks for a changed
    // inode.
    QTest::newRow("ape: APE tags have no padding") << "sample.ape" << false;
}

void TestEngine::inPlaceWhenTagsFit()
{
    // A save that must grow the file writes a new copy and leaves room
    // (padding) in the tag; the next edit then fits and is written in place:
    // same inode, same length, only the tag's bytes changed.
    QFETCH(QString, fixture);
    QFETCH(bool, secondInPlace);
    QTemporaryDir dir;
    // Not settled, unlike in most tests here, because the first save is itself under test: it is
    // the one that has to grow the file and leave the room.
    const QString path = TestSupport::copyFixture(fixture, dir.path());
    const qint64 size0 = QFileInfo(path).size();
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    const quint64 inode0 = inodeOf(path);
    f->setLyric(bigLyric());
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    const qint64 size1 = QFileInfo(path).size();
    QVERIFY(inodeOf(path) != inode0);  // a new copy
    // The room left is at most 64 KiB (and the text is stored once).
    QVERIFY2(size1 - size0 - bigLyric().size() <= 64 * 1024 + 512,
             qPrintable(QStringLiteral("%1 -> %2").arg(size0).arg(size1)));

    const quint64 inode1 = inodeOf(path);
    const QByteArray before = fileBytes(path);
    f->setTitle(QStringLiteral("A title quite a lot longer than the one before it"));
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    const QByteArray after = fileBytes(path);
    // Compares two yes-or-no values, so the row for APE fails as well if the file is unexpectedly
    // written in place.
    QCOMPARE(inodeOf(path) == inode1, secondInPlace);
    if (secondInPlace) {
        QCOMPARE(after.size(), before.size());
        // Counts the bytes that differ at equal positions. If the audio had moved by even one
        // byte, nearly all of it would differ and the count would go far past the limit.
        qsizetype differ = 0;
        for (qsizetype i = 0; i < after.size(); ++i)
            differ += after[i] != before[i];
        QVERIFY2(differ <= 64 * 1024, qPrintable(QString::number(differ)));  // the tag's bytes, not the audio
    }
    QCOMPARE(ffprobeTags(path).value(QStringLiteral("title")).toString(), f->title());
    OrvaAudioFilePtr g = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QCOMPARE(g->title(), f->title());
    QCOMPARE(g->lyric(), bigLyric());
    QCOMPARE(g->artist(), QStringLiteral("Sample Artist"));
}

void TestEngine::shortAudioSaves_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("MP3 of 0.1 s") << "blip.mp3";
    QTest::newRow("FLAC of 0.02 s") << "blip.flac";
}

void TestEngine::shortAudioSaves()
{
    // The end-of-audio check compares audio bytes only: a file whose audio
    // is shorter than the bytes compared (sound effects) still saves.
    QFETCH(QString, name);
    QTemporaryDir dir;
    // 0.02 seconds at 44100 samples a second are 882 samples.
    const QString path = shortAudio(dir.path(), name, name.endsWith(QLatin1String("mp3")) ? 0.1 : 0.02);
    if (path.isEmpty())
        QSKIP("ffmpeg could not make the file");
    for (const QString &title : {QStringLiteral("Blip"), QStringLiteral("Blip, with a longer title that moves the audio")}) {
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        QVERIFY(f);
        f->setTitle(title);
        // The first round changes the title alone; the second adds the long text, so the file
        // grows and its audio moves. The check at the end of the audio has to hold in both cases.
        f->setLyric(title == QStringLiteral("Blip") ? QString() : bigLyric());
        QString error;
        QVERIFY2(f->saveNew(path, &error), qPrintable(error));
        QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(path, true)->title(), title);
        QCOMPARE(ffprobeTags(path).value(QStringLiteral("title")).toString(), title);
    }
}

void TestEngine::unwritableFolderWritesInPlace()
{
    // The folder takes no new file (as a read-only folder with a writable
    // file): an edit that fits never needed one; one that grows the file
    // rewrites it whole behind a journal holding its old bytes.
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.flac"), dir.path());
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    const quint64 inode = inodeOf(path);
    LogCapture log;
    // The fault stays set for both saves. The first must not even try to make a temporary file;
    // the second has to fall back on rewriting the file.
    EngineTesting::injectFault(Fault::TempInFolder);
    f->setTitle(QStringLiteral("In place"));
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    f->setLyric(bigLyric());
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    QVERIFY(log.all().contains(QStringLiteral("rewritten in place")));
    QVERIFY(tempsIn(dir.path()).isEmpty());
    // The same inode after both saves, also after the one that made the file longer: no copy was
    // renamed over it.
    QCOMPARE(inodeOf(path), inode);
    EngineTesting::injectFault(Fault::None);
    OrvaAudioFilePtr g = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QCOMPARE(g->title(), QStringLiteral("In place"));
    QCOMPARE(g->lyric(), bigLyric());
    QCOMPARE(ffprobeTags(path).value(QStringLiteral("title")).toString(), QStringLiteral("In place"));

    if (geteuid() == 0)
        return;  // root writes into read-only folders anyway
    // A folder that is really read-only, with a read-only file: refused.
    QFile::setPermissions(path, QFile::ReadOwner);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray before = fileBytes(path);
    f->setTitle(QStringLiteral("Refused"));
    QVERIFY(!f->saveNew(path, &error));
    QCOMPARE(fileBytes(path), before);
    // Makes the folder writable again, as its contents could not be deleted otherwise.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestEngine::immutableFolderWritesInPlace()
{
    // The same for real: a folder flagged immutable refuses new entries even
    // to root, while its files stay writable.
    VELMORA_SYSTEM_TEST();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(folder);
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.mp3"), folder);
    // Also covers a machine without the command: running it then gives a negative result, not
    // zero.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) != 0)
        VELMORA_SKIP_LOUDLY("chattr +i is not possible here (needs root and a file system with the flag)");
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    f->setTitle(QStringLiteral("Into a locked folder"));
    f->setLyric(bigLyric());
    QString error;
    // The result is kept and checked only after the flag is off again. A check that failed in
    // between would leave a folder that nobody can delete.
    const bool saved = f->saveNew(path, &error);
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(path, true)->lyric(), bigLyric());
    QCOMPARE(ffprobeTags(path).value(QStringLiteral("title")).toString(), QStringLiteral("Into a locked folder"));
}

void TestEngine::staleTemporaryFilesRemoved()
{
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.ogg"), dir.path());
    const QString stale = dir.filePath(QStringLiteral(".velmora-save-Ab12Cd.tmp"));
    const QString fresh = dir.filePath(QStringLiteral(".velmora-save-Ef34Gh.tmp"));
    const QString foreign = dir.filePath(QStringLiteral(".other-save-Ab12Cd.tmp"));
    // Three files that differ in one point each: the first two share the engine's name pattern but
    // not their age, the third is old enough to be ignored only because of its name. Only the
    // first may be removed.
    for (const QString &p : {stale, fresh, foreign})
        writeBytes(p, "half written");
    QFile old(stale);
    QVERIFY(old.open(QIODevice::ReadWrite));
    QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    old.close();
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    // The folder is cleaned in the course of a save that makes a temporary file of its own, so the
    // long text is needed to reach that.
    f->setLyric(bigLyric());  // a new copy, written beside the file
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(QFileInfo::exists(fresh));  // may belong to a save running right now
    QVERIFY(QFileInfo::exists(foreign));
}

void TestEngine::extendedAttributesKept()
{
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.ogg"), dir.path());
    const QByteArray local = QFile::encodeName(path);
    // The attribute is set before the file is opened. Extended attributes belong to the inode, so
    // a new copy has none unless the save carries them over.
    if (::setxattr(local.constData(), "user.xdg.comment", "keep me", 7, 0) != 0)
        QSKIP("the temporary folder's file system takes no extended attributes");
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    f->setTitle(QStringLiteral("Edited"));
    f->setLyric(bigLyric());  // a new copy, which must carry them over
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    // Filled with zeros, because the attribute comes back as 7 bytes without an end mark and is
    // then read as a C string.
    char value[32] = {};
    QCOMPARE(::getxattr(local.constData(), "user.xdg.comment", value, sizeof value), ssize_t(7));
    QCOMPARE(QByteArray(value), QByteArray("keep me"));
}

void TestEngine::commentWithSeveralTexts_data()
{
    // COMM body after the encoding byte, language and empty description.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("saves");
    // The literals are cut up on purpose: in one piece, the "e" of "eng" would be read as another
    // digit of \x03. The length is given because of the zero byte inside: 1 for the encoding, 3
    // for the language, 1 to end the empty description and 3 for the text make 8.
    QTest::newRow("one text") << QByteArray("\x03" "eng" "\0" "one", 8) << true;
    // Zero bytes at the end only close the text and do not start a second one, so this file may be
    // saved.
    QTest::newRow("one text, terminated") << QByteArray("\x03" "eng" "\0" "one\0\0", 10) << true;
    QTest::newRow("two texts") << QByteArray("\x03" "eng" "\0" "one\0two", 12) << false;
    QTest::newRow("two texts, UTF-16")
        << QByteArray("\x01" "eng" "\xFF\xFE\0\0" "\xFF\xFEo\0\0\0\xFF\xFEt\0", 18) << false;
}

void TestEngine::commentWithSeveralTexts()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, saves);
    QTemporaryDir dir;
    const QString audio = bareMp3(dir.path(), QStringLiteral("bare.mp3"));
    if (audio.isEmpty())
        QSKIP("ffmpeg is not available");
    auto syncsafe = [](quint32 n) {
        QByteArray b(4, '\0');
        for (int i = 3; i >= 0; --i, n >>= 7)
            b[i] = char(n & 0x7F);
        return b;
    };
    // The tag is put together by hand so that the comment frame holds exactly the bytes of the
    // row. Both sizes use seven bits a byte, as version 2.4 asks for.
    QByteArray frames = "TIT2" + syncsafe(4) + QByteArray(2, '\0') + QByteArray("\0Old", 4);
    frames += "COMM" + syncsafe(quint32(body.size())) + QByteArray(2, '\0') + body;
    const QByteArray tag = QByteArray("ID3\x04\0\0", 6) + syncsafe(quint32(frames.size())) + frames;
    const QString path = dir.filePath(QStringLiteral("comm.mp3"));
    writeBytes(path, tag + fileBytes(audio));
    const QByteArray before = fileBytes(path);
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    // Read before the save and compared after it: the edit touches only the title, so the comment
    // must not change.
    const QString comment = f->comment();
    f->setTitle(QStringLiteral("New"));
    QString error;
    // A comment with two texts is refused even though the edit is elsewhere, because the whole tag
    // is written anew and one of the texts could be lost.
    QCOMPARE(f->saveNew(path, &error), saves);
    if (saves) {
        QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(path, true)->comment(), comment);
    } else {
        QVERIFY(error.contains(QLatin1String("several texts")));
        QCOMPARE(fileBytes(path), before);
    }
}

void TestEngine::appendedTagsRefused_data()
{
    // What goes before and after the audio, and what a save must do: an
    // ID3v2 tag that ends where a reader looks for one (the end, before
    // ID3v1, before APE) would be left stale by a save, so it is refused.
    QTest::addColumn<QByteArray>("front");
    QTest::addColumn<QByteArray>("back");
    QTest::addColumn<QString>("refusal");  // empty: the save goes through
    const QByteArray v1 = id3v1Block("Old title");
    QTest::newRow("front tag only") << rawId3(4, false) << QByteArray() << QString();
    // APE and ID3v1 tags belong at the end, so these must not be mistaken for an appended ID3v2
    // tag.
    QTest::newRow("front tag, ID3v1, APE") << rawId3(4, false) << apeTag() + v1 << QString();
    // The letters and a version are there, but the announced size of 5 would end that tag after 15
    // bytes, and 310 bytes are left. A tag counts only when it ends where a reader would look.
    QTest::newRow("the letters ID3 near the end")
        << rawId3(4, false) << QByteArray("ID3\x03\0\0\0\0\0\x05", 10) + QByteArray(300, '\0') << QString();
    QTest::newRow("v2.3 at the end") << QByteArray() << rawId3(3, false) << QStringLiteral("stored at the end");
    QTest::newRow("v2.3 before ID3v1") << rawId3(3, false) << rawId3(3, false) + v1
                                       << QStringLiteral("stored at the end");
    QTest::newRow("v2.3 before APE and ID3v1")
        << rawId3(3, false) << rawId3(3, false) + apeTag() + v1 << QStringLiteral("stored at the end");
    QTest::newRow("v2.4 with footer at the end") << rawId3(4, false) << rawId3(4, true)
                                                 << QStringLiteral("stored at the end");
    QTest::newRow("v2.4 with footer before APE") << QByteArray() << rawId3(4, true) + apeTag()
                                                 << QStringLiteral("stored at the end");
    // Its header lies further from the end than any search reaches: the
    // footer tells where it is.
    QTest::newRow("600 KiB v2.4 with footer before ID3v1")
        << rawId3(4, false) << rawId3(4, true, 600 * 1024) + v1 << QStringLiteral("stored at the end");
    // Here both tags stand before the audio. A save would rewrite the first and leave the second
    // as it was, with old values.
    QTest::newRow("second tag after the first") << rawId3(4, false) + rawId3(3, false) << QByteArray()
                                                << QStringLiteral("second ID3v2 tag");
}

void TestEngine::appendedTagsRefused()
{
    QFETCH(QByteArray, front);
    QFETCH(QByteArray, back);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString audio = bareMp3(dir.path(), QStringLiteral("bare.mp3"));
    if (audio.isEmpty())
        QSKIP("ffmpeg is not available");
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    writeBytes(path, front + fileBytes(audio) + back);
    const QByteArray before = fileBytes(path);
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    // Such files can still be opened and read; only saving is refused.
    QVERIFY(f);
    f->setTitle(QStringLiteral("New title"));
    QString error;
    const bool saved = f->saveNew(path, &error);
    if (refusal.isEmpty()) {
        QVERIFY2(saved, qPrintable(error));
        QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(path, true)->title(), QStringLiteral("New title"));
    } else {
        QVERIFY(!saved);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        // The refusal has to come before the first byte is written.
        QCOMPARE(fileBytes(path), before);
    }
}

void TestEngine::corpusStructuresRefused_data()
{
    // Files of the real-world corpus whose structure a save would break, and
    // neighbours with tags at the end that are safe to save.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("trailing ID3v2 and APE") << "audacious-trailing-id32-apev2.mp3" << "stored at the end";
    QTest::newRow("two ID3v2 tags") << "duplicate_id3v2.mp3" << "second ID3v2 tag";
    QTest::newRow("two FLAC comments") << "multiple-vc.flac" << "comment blocks";
    QTest::newRow("damaged FLAC comment") << "52-too-short-block-size.flac" << "damaged";
    QTest::newRow("ID3v2 on Monkey's Audio") << "mac-399-id3v2.ape" << "starts with an ID3v2 tag";
    QTest::newRow("APE, Lyrics3 and ID3v1 after the audio") << "apev2-lyricsv2.mp3" << QString();
    QTest::newRow("ID3v2 and ID3v1") << "id3v1v2-combined.mp3" << QString();
    QTest::newRow("ID3v1 only") << "silence-44-s-v1.mp3" << QString();
}

void TestEngine::corpusStructuresRefused()
{
    VELMORA_SYSTEM_TEST();
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    const QString corpus = TestSupport::sharedDir() + QStringLiteral("/fixtures/real-world");
    if (TestSupport::sharedDir().isEmpty() || !QFileInfo(corpus).isDir())
        VELMORA_SKIP_LOUDLY("the real-world corpus (../shared/fixtures/real-world) is not here");
    QTemporaryDir dir;
    // Works on a copy, as the corpus is shared. The permissions are set because a copy takes over
    // those of its source, which may be read-only.
    const QString path = dir.filePath(name);
    QVERIFY(QFile::copy(QDir(corpus).filePath(name), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = fileBytes(path);
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    f->setTitle(QStringLiteral("Nouveau titre"));
    QString error;
    const bool saved = f->saveNew(path, &error);
    if (refusal.isEmpty()) {
        QVERIFY2(saved, qPrintable(error));
    } else {
        QVERIFY(!saved);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QCOMPARE(fileBytes(path), before);
        QVERIFY(tempsIn(dir.path()).isEmpty());
    }
}

void TestEngine::mp4OffsetTablesChecked_data()
{
    // sample.m4a with one field of its atoms changed (offset of the field,
    // new big-endian value). TagLib rewrites a chunk offset table as many
    // entries as its count says, past the table if need be: four billion
    // entries hang the save, one too many overwrites the next atom.
    QTest::addColumn<int>("at");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("refusal");  // empty: the save goes through
    // Where the chunk offset table starts in this fixture. Four bytes each for size, type and
    // version with flags come first, so the entry count is at +12. The test checks the layout
    // before it changes anything.
    const int stco = 9004;
    QTest::newRow("count as stored") << stco + 12 << 1u << QString();
    // The table has room for one entry. A count of 2 would take the first four bytes after it for
    // an offset and write over them.
    QTest::newRow("one entry more than the table holds") << stco + 12 << 2u << "chunk offset table";
    QTest::newRow("four billion entries") << stco + 12 << 0xFFFFFFFFu << "chunk offset table";
    // Changes the size of the table itself, not its count, so that its end lies beyond the atom
    // that contains it.
    QTest::newRow("table runs past its parent") << stco << 82u << "runs past the end of its parent";
    // Any atom of the movie: TagLib takes the lengths of those beside the tag
    // as padding it may fill (gigabytes of it, allocated at once).
    QTest::newRow("atom beside the tag runs past its parent") << 9098 << 333u << "runs past the end of its parent";
}

void TestEngine::mp4OffsetTablesChecked()
{
    QFETCH(int, at);
    QFETCH(quint32, value);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.m4a"), dir.path());
    QByteArray bytes = fileBytes(path);
    // If the fixture is ever made anew with other tools, the offsets move and the rows would
    // damage some other place. These two checks then fail first and say so.
    QCOMPARE(bytes.mid(9004 + 4, 4), QByteArray("stco"));  // the fixture's layout
    QCOMPARE(bytes.mid(9098 + 4, 4), QByteArray("hdlr"));
    // MP4 numbers are stored with the highest byte first, so the value is taken apart by hand and
    // does not depend on the machine.
    const char be[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    bytes.replace(at, 4, QByteArray(be, 4));
    writeBytes(path, bytes);
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    // The damaged file opens, since reading tags does not need the offset table; the save has to
    // check it.
    QVERIFY(f);
    f->setTitle(QStringLiteral("New title"));
    f->setLyric(bigLyric());  // more than the padding: the audio moves
    QString error;
    const bool saved = f->saveNew(path, &error);
    if (refusal.isEmpty()) {
        QVERIFY2(saved, qPrintable(error));
        QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(path, true)->title(), QStringLiteral("New title"));
    } else {
        QVERIFY(!saved);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QCOMPARE(fileBytes(path), bytes);
        QVERIFY(tempsIn(dir.path()).isEmpty());
    }
}

void TestEngine::permissionsKept_data()
{
    QTest::addColumn<bool>("grow");
    QTest::newRow("in place") << false;
    QTest::newRow("new copy") << true;
}

void TestEngine::permissionsKept()
{
    QFETCH(bool, grow);
    QTemporaryDir dir;
    const QString path = settled(TestSupport::copyFixture(QStringLiteral("sample.m4a"), dir.path()));
    // The group may read and others may not, a mix that a newly made file would hardly have by
    // itself. A copy that kept the default permissions would be found out.
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, perms));
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    f->setArtist(QStringLiteral("Someone"));
    if (grow)
        f->setLyric(bigLyric());
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    // Qt reports the rights of the owner, the current user, the group and others in four bits
    // each. The mask leaves out those of the current user, which are worked out from the rest and
    // are not part of what was set.
    QCOMPARE(QFileInfo(path).permissions() & 0xF0FF, perms & 0xF0FF);
}

void TestEngine::newFileOnlyNeverReplaces_data()
{
    // How an export puts a new copy where nothing is, on file systems that
    // offer a no-replace rename, only hard links, or neither (FAT, exFAT,
    // SMB refuse hard links).
    QTest::addColumn<QList<Fault>>("faults");
    QTest::addColumn<bool>("appears");  // something appears at the target while the copy is written
    // Each list takes away one more way of placing the file, so the engine has to fall back from
    // the rename to a hard link and then to claiming the name.
    const QList<Fault> none, noRename{Fault::NoRenameNoReplace},
        neither{Fault::NoRenameNoReplace, Fault::NoHardLinks};
    QTest::newRow("no-replace rename") << none << false;
    QTest::newRow("hard link") << noRename << false;
    QTest::newRow("exclusive name") << neither << false;
    QTest::newRow("no-replace rename, target appears") << none << true;
    QTest::newRow("hard link, target appears") << noRename << true;
    QTest::newRow("exclusive name, target appears") << neither << true;
}

void TestEngine::newFileOnlyNeverReplaces()
{
    QFETCH(QList<Fault>, faults);
    QFETCH(bool, appears);
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.mp3"), dir.path());
    const QString target = dir.filePath(QStringLiteral("out/sample.mp3"));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QByteArray source = fileBytes(path);
    for (Fault fault : faults)
        EngineTesting::addFault(fault);
    if (appears) {
        // The target is made when the copy is complete and only placing it is left. A check made
        // at the start of the export would have found the place free.
        EngineTesting::setStepHook([&](Step s, const QString &) {
            if (s == Step::CopySynced)
                writeBytes(target, "someone else's file");
        });
    }
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    f->setTitle(QStringLiteral("Exported"));
    QString error;
    const bool saved = f->saveNew(target, &error, OrvaAudioFile::SaveMode::NewFileOnly);
    QCOMPARE(fileBytes(path), source);  // an export leaves its source alone
    QStringList names = QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
    // Exactly one name in the folder, hidden ones included: no temporary file and no second link
    // is left, whether the export worked or not.
    QCOMPARE(names, QStringList{QStringLiteral("sample.mp3")});
    if (appears) {
        QVERIFY(!saved);
        QVERIFY2(error.contains(QLatin1String("something else is there")), qPrintable(error));
        QCOMPARE(fileBytes(target), QByteArray("someone else's file"));
        return;
    }
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(target, true)->title(), QStringLiteral("Exported"));
    // The export carries the source's permissions over, as a save over the file itself does.
    QCOMPARE(QFile::permissions(target), QFile::permissions(path));
    // Never over a file that is there.
    const QByteArray exported = fileBytes(target);
    // The second export meets the file made by the first. It must fail even though the same object
    // wrote both.
    QVERIFY(!f->saveNew(target, &error, OrvaAudioFile::SaveMode::NewFileOnly));
    QVERIFY(!error.isEmpty());
    QCOMPARE(fileBytes(target), exported);
}

void TestEngine::apePictureLimit_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("21 pictures, one of each type") << 21;
    QTest::newRow("22 pictures") << 22;
}

void TestEngine::apePictureLimit()
{
    // An APE tag keys pictures by type, so it holds 21 at most: more are
    // refused rather than saved as 21 and reported as saved.
    QFETCH(int, count);
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.ape"), dir.path());
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    QList<OrvaPicture> pics;
    // Picture types repeat after 21, so the 22nd gets type 0 again and would take the place of the
    // first. The hue changes by 15 each time, which makes the pictures differ and keeps it below
    // 360 for all 22.
    for (int i = 0; i < count; ++i)
        pics << OrvaPicture{image("PNG", QColor::fromHsv(i * 15, 200, 200), QSize(3, 3)), QStringLiteral("image/png"),
                            i % 21, QString()};
    f->setAlbumImg(pics);
    const QByteArray before = fileBytes(path);
    QString error;
    const bool saved = f->saveNew(path, &error);
    QCOMPARE(saved, count <= 21);
    if (saved) {
        QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(path, true)->albumImg().size(), count);
    } else {
        QVERIFY2(error.contains(QLatin1String("at most 21")), qPrintable(error));
        QCOMPARE(fileBytes(path), before);
        // After the refusal the object still holds all the pictures, so the user can take one away
        // and save again.
        QCOMPARE(f->albumImg().size(), count);
    }
}

void TestEngine::gettersSafeDuringSave()
{
    // A save thread writes a file again and again (in place and as new
    // copies, pictures held as apply-to-all leaves them) while this thread
    // reads it as the status bar and the File Information window do.
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.flac"), dir.path());
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    const QList<OrvaPicture> small{{image("PNG", Qt::red, QSize(4, 4)), QStringLiteral("image/png"), 3, QString()}};
    const QList<OrvaPicture> large{{image("PNG", Qt::blue, QSize(200, 200)), QStringLiteral("image/png"), 3, QString()}};
    // These two are the only values that both threads touch directly; the rest of the sharing
    // happens inside the file object, which is what the test is about.
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread saver([&] {
        for (int i = 0; i < 40; ++i) {
            // Every third round has the large picture, so the tag keeps growing and shrinking. A
            // failure is only counted here, as a check inside the thread could not end the test.
            f->setAlbumImg(i % 3 == 0 ? large : small);
            f->setTitle(QStringLiteral("Round %1").arg(i));
            QString error;
            if (!f->saveNew(path, &error))
                ++failures;
        }
        done = true;
    });
    qint64 reads = 0;
    bool sane = true;
    while (!done.load()) {
        const QList<OrvaPicture> pics = f->albumImg();
        // The getter may give no picture or one of the two whole ones. A mixture, or one cut
        // short, would show that it looked into the file while it was being written.
        sane = sane && pics.size() <= 1 && (pics.isEmpty() || pics.first() == small.first() || pics.first() == large.first());
        sane = sane && f->fileKind() == QStringLiteral("FLAC") && f->duration() > 0.9
               && f->strTagVersion() == QStringLiteral("Xiph Comment") && f->fileSize() > 0 && f->sampleRate() == 44100;
        ++reads;
    }
    // Joined before the results are looked at. The last round is number 39, so its title has to be
    // in the file.
    saver.join();
    QCOMPARE(failures.load(), 0);
    QVERIFY(sane);
    QVERIFY(reads > 0);
    QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(path, true)->title(), QStringLiteral("Round 39"));
}

void TestEngine::nonRegularFilesNeverBlock_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("engine opens a named pipe") << "open";
    QTest::newRow("engine saves over a named pipe") << "save";
    QTest::newRow("velmora-tags show") << "show";
    QTest::newRow("velmora-tags set") << "set";
    QTest::newRow("velmora-tags picture from a pipe") << "picture";
    QTest::newRow("engine opens a device through a link") << "device";
}

void TestEngine::nonRegularFilesNeverBlock()
{
    // A named pipe called pipe.mp3 (or a link to a device) is refused with a
    // reason, at once: opening a pipe for reading would wait for a writer.
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.mp3"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString device = dir.filePath(QStringLiteral("zero.mp3"));
    // /dev/zero never ends, so reading it whole would not return. Opening goes through a link with
    // an ordinary name, as the file name alone must not be trusted.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString song = TestSupport::copyFixture(QStringLiteral("sample.ogg"), dir.path());
    if (how == QLatin1String("show") || how == QLatin1String("set") || how == QLatin1String("picture")) {
        QStringList args;
        if (how == QLatin1String("show"))
            args = {QStringLiteral("show"), pipe};
        else if (how == QLatin1String("set"))
            args = {QStringLiteral("set"), pipe, QStringLiteral("Title=x")};
        else
            args = {QStringLiteral("set"), song, QStringLiteral("--add-picture"), dir.filePath(QStringLiteral("pipe.mp3"))};
        QByteArray err;
        // Ten seconds at most. -2 means that the tool hung, and the check for a code above zero
        // shuts out a crash.
        const int rc = runTool(args, nullptr, &err, 10000);
        QVERIFY2(rc != -2, "velmora-tags hung on the named pipe");
        QVERIFY(rc > 0);
        QVERIFY2(err.contains("not a regular file") || err.contains("named pipe"), err.constData());
        return;
    }
    // In a thread with a deadline: if the engine blocked, writing to the
    // pipe lets it go, and the test fails instead of hanging.
    LogCapture log;
    std::atomic<bool> finished{false};
    bool ok = true;
    QString error;
    std::thread worker([&] {
        // For a save the song is read normally and only the target is the pipe, so this tests the
        // check of the destination.
        if (how == QLatin1String("save")) {
            OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(song, true);
            f->setTitle(QStringLiteral("x"));
            ok = f->saveNew(pipe, &error);
        } else {
            ok = OrvaAudioFileMgr::createAudioFileWithPath(how == QLatin1String("device") ? device : pipe, true) != nullptr;
        }
        finished = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!finished.load() && clock.elapsed() < 5000)
        QThread::msleep(10);
    const bool hung = !finished.load();
    if (hung) {
        // A reader waiting to open the pipe goes on as soon as someone opens it for writing.
        // Opening without blocking matters, because with no reader there the call fails at once
        // and does not wait in turn, hence the test for a valid descriptor.
        const int w = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (w >= 0)
            ::close(w);
    }
    // Must come before any check that can return: the thread uses local variables, and destroying
    // one that was not joined ends the whole program.
    worker.join();
    QVERIFY2(!hung, "the engine blocked on a named pipe");
    QVERIFY(!ok);
    QVERIFY2((error + log.all()).contains(QLatin1String("not a regular file")), qPrintable(error + log.all()));
}

void TestEngine::readingNeverWritesTheFile_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("mp3") << "sample.mp3";
    QTest::newRow("flac") << "sample.flac";
    QTest::newRow("m4a") << "sample.m4a";
    QTest::newRow("ogg") << "sample.ogg";
    QTest::newRow("ape") << "sample.ape";
}

void TestEngine::readingNeverWritesTheFile()
{
    // Desktop indexers and sync tools re-scan a file closed after writing:
    // reading it (tags, pictures, velmora-tags show) or exporting a copy of
    // it never opens it for writing.
    QFETCH(QString, fixture);
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    const QString path = TestSupport::copyFixture(fixture, dir.path());
    {
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        f->setAlbumImg({OrvaPicture{image("PNG", Qt::green, QSize(5, 5)), QStringLiteral("image/png"), 3, QString()}});
        QString error;
        QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    }
    // Non-blocking, because the good case is that nothing has happened: the read below then fails
    // at once and does not wait for an event.
    const int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(in >= 0);
    // Closing after opening for writing is reported even when no byte was written, which is just
    // what an indexer reacts to. Changed contents and changed attributes are watched too.
    QVERIFY(inotify_add_watch(in, QFile::encodeName(path).constData(), IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB) >= 0);
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    QCOMPARE(f->albumImg().size(), 1);
    QVERIFY(f->restoreFromLocal());
    f->setTitle(QStringLiteral("Exported"));
    QString error;
    // The edit goes to another path, so the source is only read although its object has unsaved
    // changes.
    QVERIFY2(f->saveNew(dir.filePath(QStringLiteral("out/") + fixture), &error, OrvaAudioFile::SaveMode::NewFileOnly),
             qPrintable(error));
    QCOMPARE(runTool({QStringLiteral("show"), path}), 0);
    char buf[4096];
    const ssize_t n = ::read(in, buf, sizeof buf);
    ::close(in);
    QVERIFY2(n <= 0, "the file was opened for writing while it was only read");
}

void TestEngine::legacyEncoding_data()
{
    QTest::addColumn<bool>("inId3v1");
    QTest::newRow("ID3v1") << true;
    QTest::newRow("ID3v2 ISO-8859-1 frame") << false;
}

void TestEngine::legacyEncoding()
{
    QFETCH(bool, inId3v1);
    QTemporaryDir dir;
    const QString path = bareMp3(dir.path(), QStringLiteral("legacy.mp3"));
    QVERIFY2(!path.isEmpty(), "ffmpeg could not make an MP3");
    const QString chinese = QStringLiteral("中文歌曲");
    const QByteArray gbk("\xD6\xD0\xCE\xC4\xB8\xE8\xC7\xFA");  // 中文歌曲 in GBK
    if (inId3v1) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write(id3v1Block(gbk));
    } else {
        // Puts the bytes of one encoding into a frame marked as another, as old taggers did. The
        // tag takes over the frame, so it is not deleted here.
        TagLib::MPEG::File f(QFile::encodeName(path).constData(), false);
        auto *frame = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::Latin1);
        frame->setText(TagLib::String(std::string(gbk.constData(), size_t(gbk.size())), TagLib::String::Latin1));
        f.ID3v2Tag(true)->addFrame(frame);
        f.ID3v2Tag()->setArtist("Plain");
        QVERIFY(f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate));
    }
    OrvaAudioFilePtr file = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(file);
    // Before the conversion each byte is shown as one Latin-1 character, so the four Chinese
    // characters appear as eight.
    QCOMPARE(file->title(), QString::fromLatin1(gbk));
    // This album is already proper text. The conversion may decode only what was read from the
    // file, or typed text would be spoiled.
    file->setAlbum(QStringLiteral("Typed by the user"));
    file->convertToEncoding(QStringLiteral("GB18030"));
    QCOMPARE(file->title(), chinese);
    QCOMPARE(file->album(), QStringLiteral("Typed by the user"));
    // The second call must start again from the bytes as read, not from the converted title.
    file->convertToEncoding(QStringLiteral("GB18030"));  // twice changes nothing
    QCOMPARE(file->title(), chinese);
    QString error;
    QVERIFY2(file->saveNew(path, &error), qPrintable(error));

    // Saved as Unicode: it reads right without any re-decoding.
    OrvaAudioFilePtr again = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QCOMPARE(again->title(), chinese);
    // ID3v1 has no place for Chinese text, so that file gets an ID3v2.4 tag beside the old one.
    // The other file had a version 2.3 tag and keeps it.
    QCOMPARE(again->strTagVersion(), inId3v1 ? QStringLiteral("ID3v2.4, ID3v1") : QStringLiteral("ID3v2.3"));
    TagLib::MPEG::File check(QFile::encodeName(path).constData(), false);
    auto *tit2 = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(
        check.ID3v2Tag()->frameListMap()["TIT2"].front());
    // A frame still marked Latin-1 would be misread by other programs, even if this engine got it
    // right.
    QVERIFY(tit2 && tit2->textEncoding() != TagLib::String::Latin1);
    QCOMPARE(ffprobeTags(path).value(QStringLiteral("title")).toString(), chinese);
}

void TestEngine::noTagAddedAndStripOptions_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("stripApe");
    QTest::addColumn<bool>("stripV1");
    QTest::addColumn<QString>("tagsAfter");
    QTest::newRow("ID3v2.3 alone stays alone") << "v23" << false << false << "ID3v2.3";
    QTest::newRow("ID3v2.4 alone stays alone") << "v24" << false << false << "ID3v2.4";
    QTest::newRow("ID3v1 alone holds a plain title") << "v1" << false << false << "ID3v1";
    QTest::newRow("all three kept") << "all" << false << false << "ID3v2.3, APEv2, ID3v1";
    QTest::newRow("strip APE") << "all" << true << false << "ID3v2.3, ID3v1";
    QTest::newRow("strip ID3v1") << "all" << false << true << "ID3v2.3, APEv2";
    // Taking away the only tag would lose the artist. The values therefore move into a new ID3v2
    // tag, and the artist is checked at the end.
    QTest::newRow("strip the only tag moves it to ID3v2") << "v1" << false << true << "ID3v2.4";
}

void TestEngine::noTagAddedAndStripOptions()
{
    QFETCH(QString, setup);
    QFETCH(bool, stripApe);
    QFETCH(bool, stripV1);
    QFETCH(QString, tagsAfter);
    QTemporaryDir dir;
    const QString path = bareMp3(dir.path(), QStringLiteral("t.mp3"));
    QVERIFY(!path.isEmpty());
    {
        TagLib::MPEG::File f(QFile::encodeName(path).constData(), false);
        // Collects the tags to write. Only those named in the save call are written, so each row
        // starts with exactly the tags it asks for.
        int tags = 0;
        if (setup != QLatin1String("v1")) {
            f.ID3v2Tag(true)->setArtist("Artist");
            tags |= TagLib::MPEG::File::ID3v2;
        }
        if (setup == QLatin1String("v1") || setup == QLatin1String("all")) {
            f.ID3v1Tag(true)->setArtist("Artist");
            tags |= TagLib::MPEG::File::ID3v1;
        }
        if (setup == QLatin1String("all")) {
            f.APETag(true)->setArtist("Artist");
            tags |= TagLib::MPEG::File::APE;
        }
        QVERIFY(f.save(tags, TagLib::File::StripNone, setup == QLatin1String("v24") ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3,
                       TagLib::File::DoNotDuplicate));
    }
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    // The two switches exist only for MP3 files, so the general object is first turned into that
    // type.
    auto *mp3 = dynamic_cast<OrvaMpegAudioFile *>(f.get());
    QVERIFY(mp3);
    f->setTitle(QStringLiteral("Plain"));
    mp3->setStripAPE(stripApe);
    mp3->setStripID3V1(stripV1);
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    OrvaAudioFilePtr g = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QCOMPARE(g->strTagVersion(), tagsAfter);
    QCOMPARE(g->title(), QStringLiteral("Plain"));
    QCOMPARE(g->artist(), QStringLiteral("Artist"));
}

void TestEngine::unknownDataSurvives_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("mp3: PRIV and TXXX frames") << "sample.mp3";
    QTest::newRow("flac: custom comment") << "sample.flac";
    QTest::newRow("m4a: freeform atom") << "sample.m4a";
}

void TestEngine::unknownDataSurvives()
{
    VELMORA_SYSTEM_TEST();
    if (!haveMutagen())
        VELMORA_SKIP_LOUDLY("python3-mutagen is not installed: what TagLib may drop is not checked by a peer reader");
    QFETCH(QString, fixture);
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(fixture, dir.path());
    const QByteArray local = QFile::encodeName(path);
    if (fixture.endsWith(QLatin1String("mp3"))) {
        TagLib::MPEG::File f(local.constData(), false);
        // The frame is added empty and belongs to the tag from then on; it is filled through the
        // tag's own list.
        f.ID3v2Tag()->addFrame(new TagLib::ID3v2::PrivateFrame());
        auto *priv = static_cast<TagLib::ID3v2::PrivateFrame *>(f.ID3v2Tag()->frameListMap()["PRIV"].front());
        priv->setOwner("org.example");
        priv->setData(TagLib::ByteVector("\x01\x02\x03", 3));
        auto *txxx = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF16);
        txxx->setDescription("MusicBrainz Album Id");
        txxx->setText("1234-abcd");
        f.ID3v2Tag()->addFrame(txxx);
        QVERIFY(f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate));
    } else if (fixture.endsWith(QLatin1String("flac"))) {
        TagLib::FLAC::File f(local.constData(), false);
        f.xiphComment(true)->addField("MUSICBRAINZ_ALBUMID", "1234-abcd");
        QVERIFY(f.save());
    } else {
        TagLib::MP4::File f(local.constData(), false);
        f.tag()->setItem("----:com.apple.iTunes:MusicBrainz Album Id", TagLib::StringList("1234-abcd"));
        QVERIFY(f.save());
    }
    // Taken after the extra data was added but before the engine has touched the file, so this is
    // what must survive.
    const QJsonObject before = mutagenDump(path);
    OrvaAudioFilePtr file = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    file->setTitle(QStringLiteral("Changed"));
    QString error;
    QVERIFY2(file->saveNew(path, &error), qPrintable(error));
    const QJsonObject after = mutagenDump(path);
    QStringList a, b;
    // The title lines are left out because the title is what changes. All else has to be equal, in
    // the same order.
    for (const auto &v : before.value(QStringLiteral("tags")).toArray())
        if (!isTitleLine(v.toString()))
            b << v.toString();
    for (const auto &v : after.value(QStringLiteral("tags")).toArray())
        if (!isTitleLine(v.toString()))
            a << v.toString();
    // Shows that the extra field really was in the first dump. Without this, two dumps that both
    // failed would have equal empty lists and the test would pass.
    QVERIFY(b.join(QLatin1Char('\n')).contains(QLatin1String("musicbrainz"), Qt::CaseInsensitive));
    QCOMPARE(a, b);
}

void TestEngine::dicReadInfoRemovalDropsTag_data()
{
    QTest::addColumn<QString>("fixture");
    for (const char *n : {"sample.mp3", "sample.flac", "sample.m4a", "sample.ogg", "sample.ape"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void TestEngine::dicReadInfoRemovalDropsTag()
{
    // Removing a field's entry from dicReadInfo() drops that tag from the
    // file at the next save; storing under its key sets it. Other tags stay.
    QFETCH(QString, fixture);
    const QString probeKey = QStringLiteral("comment");
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(fixture, dir.path());
    QCOMPARE(ffprobeTags(path).value(probeKey).toString(), QStringLiteral("Sample Comment"));
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    // The fields have general names, and the map gives the key under which this format stores each
    // of them. The test thus works for all five formats without knowing their keys.
    QVERIFY(f->dicReadInfo().contains(f->dicMap().value(QStringLiteral("Comment"))));
    QVERIFY(f->dicReadInfo().remove(f->dicMap().value(QStringLiteral("Comment"))) == 1);
    f->dicReadInfo().insert(f->dicMap().value(QStringLiteral("Composer")), QStringLiteral("Bach"));
    // The getters follow the map at once, before anything is saved.
    QVERIFY(f->comment().isEmpty());
    QCOMPARE(f->composer(), QStringLiteral("Bach"));
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    const QJsonObject tags = ffprobeTags(path);
    // Both names are checked, because a comment can turn up as a description in some formats.
    QVERIFY2(!tags.contains(probeKey) && !tags.contains(QStringLiteral("description")), QJsonDocument(tags).toJson().constData());
    QCOMPARE(tags.value(QStringLiteral("composer")).toString(), QStringLiteral("Bach"));
    QCOMPARE(tags.value(QStringLiteral("title")).toString(), QStringLiteral("Sample Title"));
    OrvaAudioFilePtr g = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(g->comment().isEmpty());
    QCOMPARE(g->composer(), QStringLiteral("Bach"));
    QCOMPARE(g->artist(), QStringLiteral("Sample Artist"));
    if (haveMutagen()) {
        // Looks for the old text anywhere in the tags, so a leftover under some other key is found
        // as well.
        for (const auto &line : mutagenDump(path).value(QStringLiteral("tags")).toArray())
            QVERIFY2(!line.toString().contains(QLatin1String("Sample Comment")), qPrintable(line.toString()));
    }
}

void TestEngine::noDescriptorsHeld()
{
    const auto openFds = [] {
        EngineTesting::waitForClosedFiles();
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    };
    const qsizetype before = openFds();
    std::vector<OrvaAudioFilePtr> files;
    for (int i = 0; i < 40; ++i) {
        // 200 objects are held at the same time. If each kept its file open, a large library would
        // use up the descriptors a process may have.
        for (const char *n : {"sample.mp3", "sample.flac", "sample.m4a", "sample.ogg", "sample.ape"})
            files.push_back(OrvaAudioFileMgr::createAudioFileWithPath(TestSupport::fixture(QLatin1String(n)), true));
    }
    for (const auto &f : files)
        QVERIFY(f);
    // Compared while the objects are still alive, so it is the reading that lets go of the files
    // and not the end of the objects.
    QCOMPARE(openFds(), before);
    // Saves that grow each file replace it by a new copy; the replaced
    // file's descriptor is let go once the save is done.
    QTemporaryDir dir;
    for (const char *n : {"sample.mp3", "sample.flac", "sample.m4a", "sample.ogg", "sample.ape"}) {
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(TestSupport::copyFixture(QLatin1String(n), dir.path()));
        QVERIFY(f);
        f->setLyric(bigLyric());
        QString error;
        QVERIFY2(f->saveNew(f->filePath(), &error), qPrintable(error));
    }
    QCOMPARE(openFds(), before);
}

namespace {

QByteArray noiseImage(int side)
{
    QImage img(side, side, QImage::Format_RGB32);
    quint32 x = 12345;
    for (int y = 0; y < side; ++y) {
        for (int i = 0; i < side; ++i) {
            // A simple number sequence with a fixed start: the picture is the same in each run,
            // yet has no pattern that PNG could compress. The product may overflow, which for
            // unsigned numbers just wraps. The shift keeps the 24 higher bits for the colour, as
            // the low ones repeat quickly.
            x = x * 1103515245u + 12345u;
            img.setPixel(i, y, x >> 8);
        }
    }
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}
}  // namespace

void TestEngine::diskFullLeavesFileIntact_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("shortBy");  // bytes missing for the new picture
    for (const char *n : {"sample.mp3", "sample.flac", "sample.m4a", "sample.ogg", "sample.ape"}) {
        // Far too small means that the space runs out early in the write. Nearly enough lets most
        // of the copy be written first, so the failure comes late.
        QTest::addRow("%s, far too small", n) << QString::fromLatin1(n) << 50000;
        QTest::addRow("%s, nearly enough", n) << QString::fromLatin1(n) << 1500;
    }
}

void TestEngine::diskFullLeavesFileIntact()
{
    QFETCH(QString, fixture);
    QFETCH(int, shortBy);
    VELMORA_SYSTEM_TEST();
    QTemporaryDir dir;
    const MountedDisk disk = MountedDisk::tmpfs(dir.filePath(QStringLiteral("disk")), 600);
    if (disk.path().isEmpty())
        VELMORA_SKIP_LOUDLY("cannot mount a small tmpfs here (needs root): the full-disk case is not checked");
    const QString path = TestSupport::copyFixture(fixture, disk.path());
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    const QByteArray before = fileBytes(path);
    const QByteArray big = noiseImage(160);
    // The figures below count on a large picture. If it compressed well, being 50000 bytes short
    // could mean a negative amount of space.
    QVERIFY(big.size() > 60000);
    // Room for the temporary copy, not for the picture the save adds.
    const qint64 room = QStorageInfo(disk.path()).bytesAvailable();
    // Fills the disk until what is free is the old file's size plus the picture, less the missing
    // bytes. With 1500 missing, the copy without the picture fits easily and the whole just does
    // not.
    writeBytes(QDir(disk.path()).filePath(QStringLiteral("filler")),
               QByteArray(int(room - before.size() - big.size() + shortBy), 'x'));
    f->setTitle(QStringLiteral("Edited"));
    f->setAlbumImg({OrvaPicture{big, QStringLiteral("image/png"), 3, QString()}});
    const int fds = openFdCount();
    QString error;
    QVERIFY(!f->saveNew(path, &error));
    QVERIFY2(error.contains(QLatin1String("space")), qPrintable(error));
    QVERIFY(!error.isEmpty());
    // The file is intact because only the copy ran out of space, and that copy has been removed.
    QCOMPARE(fileBytes(path), before);
    QVERIFY(tempsIn(disk.path()).isEmpty());
    QCOMPARE(openFdCount(), fds);
    QCOMPARE(f->title(), QStringLiteral("Edited"));
    QCOMPARE(f->albumImg().size(), 1);
}

void TestEngine::secondObjectKeepsFirstSave()
{
    // Two objects of one file, saved one after the other: the second writes
    // only what was changed through it.
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.flac"), dir.path());
    OrvaAudioFilePtr a = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    // Opened before the first object saves, so what it has read is out of date by the time it
    // saves itself.
    OrvaAudioFilePtr b = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(a && b);
    const OrvaPicture cover{image("PNG", Qt::red, QSize(4, 4)), QStringLiteral("image/png"), 3, QString()};
    a->setTitle(QStringLiteral("From A"));
    a->setAlbumImg({cover});
    QString error;
    QVERIFY2(a->saveNew(path, &error), qPrintable(error));
    // Changes the artist through the map and not through the setter, so an edit made that way has
    // to be recognised as one too.
    b->dicReadInfo().insert(b->dicMap().value(QStringLiteral("Artist")), QStringLiteral("From B"));
    QVERIFY2(b->saveNew(path, &error), qPrintable(error));
    // After its own save the second object shows the title written by the first: the save read the
    // file afresh and took over what was new.
    QCOMPARE(b->title(), QStringLiteral("From A"));
    b->setAlbum(QStringLiteral("Again from B"));
    QVERIFY2(b->saveNew(path, &error), qPrintable(error));
    OrvaAudioFilePtr c = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(c);
    QCOMPARE(c->title(), QStringLiteral("From A"));
    QCOMPARE(c->artist(), QStringLiteral("From B"));
    QCOMPARE(c->albumImg(), QList<OrvaPicture>{cover});
}

void TestEngine::mirrorFollowsHeldDicReadInfo()
{
    // The fixture itself is used without a copy, as nothing is saved here.
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(TestSupport::fixture(QStringLiteral("sample.ogg")), true);
    QVERIFY(f);
    const QString titleKey = f->dicMap().value(QStringLiteral("Title"));
    const QString artistKey = f->dicMap().value(QStringLiteral("Artist"));
    // A reference to the map is kept and changed behind the object's back. The getters keep texts
    // of their own, so they have to notice changes for which no method was called.
    QVariantMap &info = f->dicReadInfo();
    QCOMPARE(f->title(), QStringLiteral("Sample Title"));  // read while the map is held
    const quint64 rev = OrvaAudioFile::textRevision();
    info.insert(titleKey, QStringLiteral("Held"));
    info.remove(artistKey);
    QCOMPARE(f->title(), QStringLiteral("Held"));
    QCOMPARE(f->artist(), QString());
    // The revision has to move too, since it is how others learn that shown texts are out of date.
    QVERIFY(OrvaAudioFile::textRevision() != rev);
    f->setAlbum(QStringLiteral("Set"));
    // The map is changed again after a setter was used, through the same old reference. The setter
    // must not have replaced the map, and its value must be in there as well.
    info[titleKey] = QStringLiteral("Again");
    QCOMPARE(f->title(), QStringLiteral("Again"));
    QCOMPARE(info.value(f->dicMap().value(QStringLiteral("Album"))).toString(), QStringLiteral("Set"));
}

void TestEngine::linkedFiles_data()
{
    QTest::addColumn<bool>("grow");
    QTest::newRow("in place: every link sees the new tags") << false;
    QTest::newRow("new copy: the other hard link keeps the old contents") << true;
}

void TestEngine::linkedFiles()
{
    // A symbolic link is followed and stays a link. A save in place is seen
    // through every hard link of the file; a save by rename gives the path a
    // new inode, and another hard link keeps the old contents untouched.
    QFETCH(bool, grow);
    QTemporaryDir dir;
    const QString path = settled(TestSupport::copyFixture(QStringLiteral("sample.mp3"), dir.path()));
    const QString hard = dir.filePath(QStringLiteral("hard.mp3"));
    const QString soft = dir.filePath(QStringLiteral("soft.mp3"));
    // Both links are made after the file was settled. Settling may replace the inode, and a hard
    // link made earlier would be left with the old one.
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()) == 0);
    QVERIFY(QFile::link(path, soft));
    const QByteArray before = fileBytes(path);
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(soft, true);
    QVERIFY(f);
    f->setTitle(QStringLiteral("Through the link"));
    if (grow)
        f->setLyric(bigLyric());
    QString error;
    QVERIFY2(f->saveNew(soft, &error), qPrintable(error));
    // A rename onto the link's own name would have turned it into an ordinary file and left the
    // target as it was.
    QVERIFY(QFileInfo(soft).isSymLink());
    QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(path, true)->title(), QStringLiteral("Through the link"));
    // With a new copy the other hard link still names the old inode and its old bytes. In place
    // both names share one inode, so both show the new ones.
    if (grow)
        QCOMPARE(fileBytes(hard), before);
    else
        QCOMPARE(fileBytes(hard), fileBytes(path));
}

void TestEngine::realWorldCorpus()
{
    VELMORA_SYSTEM_TEST();
    const QString shared = TestSupport::sharedDir();
    const QString corpus = shared + QStringLiteral("/fixtures/real-world");
    if (shared.isEmpty() || !QFileInfo(corpus).isDir())
        VELMORA_SKIP_LOUDLY("the real-world corpus (../shared/fixtures/real-world) is not here");
    if (!haveMutagen())
        VELMORA_SKIP_LOUDLY("python3-mutagen is not installed: the corpus is not checked by a peer reader");
    QTemporaryDir dir;
    const QString audio = bareMp3(dir.path(), QStringLiteral("audio.mp3"));
    QStringList opened, refusedOpen, saved, refusedSave;
    const QStringList names = QDir(corpus).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (name.endsWith(QLatin1String(".md")))
            continue;
        QString path = dir.filePath(name);
        // The corpus files are copied and made writable, so a read-only corpus can be used and is
        // never changed.
        QFile::copy(QDir(corpus).filePath(name), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        if (name.endsWith(QLatin1String(".id3"))) {
            // A bare tag: give it audio to stand in front of.
            path = dir.filePath(name + QStringLiteral(".mp3"));
            writeBytes(path, fileBytes(dir.filePath(name)) + fileBytes(audio));
        }
        LogCapture log;
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        if (!f) {
            // A file may be refused, but not in silence: the log has to name it.
            QVERIFY2(log.all().contains(path), qPrintable(name));
            refusedOpen << name;
            // Only a file that starts with an ID3v2 tag gets a second try with audio behind it.
            // Bare .id3 files were given audio above already, so trying them again would bring
            // nothing new.
            if (!fileBytes(path).startsWith("ID3") || name.endsWith(QLatin1String(".id3")))
                continue;
            // A tag without audio: try the tag in front of real audio too.
            path = dir.filePath(name + QStringLiteral("+audio.mp3"));
            writeBytes(path, fileBytes(dir.filePath(name)) + fileBytes(audio));
            f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
            if (!f)
                continue;
        }
        opened << QFileInfo(path).fileName();
        const QJsonObject before = mutagenDump(path);
        const QByteArray bytes = fileBytes(path);
        const QList<OrvaPicture> pictures = f->albumImg();
        const OrvaAudioFile::Status status = OrvaAudioFile::StatusSaved;
        Q_UNUSED(status);
        // The values that the edit does not touch, joined with bars so that a text moving from one
        // field to the next would show.
        QString otherValues;
        for (const QString &v : {f->artist(), f->album(), f->track(), f->date(), f->genre(), f->comment(), f->lyric()})
            otherValues += v + QLatin1Char('|');
        f->setTitle(QStringLiteral("Nouveau titre 新"));
        QString error;
        if (!f->saveNew(path, &error)) {
            QVERIFY2(!error.isEmpty(), qPrintable(name));
            QVERIFY2(fileBytes(path) == bytes, qPrintable(name + QStringLiteral(": refused save changed the file")));
            QVERIFY(tempsIn(dir.path()).isEmpty());
            // Keeps only the last part of the message, the reason itself, for the summary printed
            // at the end.
            refusedSave << QFileInfo(path).fileName() + QStringLiteral(" (") + error.section(QStringLiteral("because "), -1) + QLatin1Char(')');
            continue;
        }
        saved << QFileInfo(path).fileName();
        OrvaAudioFilePtr g = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        QVERIFY2(g, qPrintable(name));
        QCOMPARE(g->title(), QStringLiteral("Nouveau titre 新"));
        QString againValues;
        for (const QString &v : {g->artist(), g->album(), g->track(), g->date(), g->genre(), g->comment(), g->lyric()})
            againValues += v + QLatin1Char('|');
        QCOMPARE(againValues, otherValues);
        QCOMPARE(g->albumImg().size(), pictures.size());
        for (int i = 0; i < pictures.size(); ++i)
            QVERIFY2(g->albumImg()[i].data == pictures[i].data, qPrintable(name));

        // The independent reader sees every other value as before.
        const QJsonObject after = mutagenDump(path);
        // If mutagen complained about the file before the save, it may complain in the same way
        // afterwards, but a new complaint fails the test.
        QCOMPARE(after.value(QStringLiteral("error")), before.value(QStringLiteral("error")));
        QStringList a, b;
        for (const auto &v : before.value(QStringLiteral("tags")).toArray())
            if (!isTitleLine(v.toString()))
                b << v.toString();
        for (const auto &v : after.value(QStringLiteral("tags")).toArray())
            if (!isTitleLine(v.toString()))
                a << v.toString();
        QVERIFY2(a == b, qPrintable(QStringLiteral("%1\nbefore: %2\nafter:  %3")
                                        .arg(name, b.join(QStringLiteral(" ; ")), a.join(QStringLiteral(" ; ")))));
        const QJsonObject ib = before.value(QStringLiteral("info")).toObject();
        const QJsonObject ia = after.value(QStringLiteral("info")).toObject();
        QCOMPARE(ia.value(QStringLiteral("sampleRate")), ib.value(QStringLiteral("sampleRate")));
        QCOMPARE(ia.value(QStringLiteral("channels")), ib.value(QStringLiteral("channels")));
        QVERIFY2(qAbs(ia.value(QStringLiteral("length")).toInt() - ib.value(QStringLiteral("length")).toInt()) <= 30,
                 qPrintable(name));
    }
    qInfo("opened %lld, refused at open: %s", qlonglong(opened.size()), qPrintable(refusedOpen.join(QStringLiteral(", "))));
    qInfo("saved: %s", qPrintable(saved.join(QStringLiteral(", "))));
    for (const QString &r : refusedSave)
        qInfo("save refused: %s", qPrintable(r));
    // Guards against a corpus that is there but nearly empty, or an engine that refuses almost all
    // of it: the loop would then pass with hardly anything tested.
    QVERIFY(opened.size() >= 20);
}

void TestEngine::tagsCommand()
{
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.ogg"), dir.path());
    auto run = [](const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr) {
        QProcess p;
        p.start(QStringLiteral(VELMORA_TAGS_BIN), args);
        p.waitForFinished(60000);
        if (out)
            *out = p.readAllStandardOutput();
        if (err)
            *err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    const QString cover = dir.filePath(QStringLiteral("cover.png"));
    writeBytes(cover, image("PNG", Qt::yellow, QSize(7, 3)));
    // An equals sign with nothing after it clears the field, which is why the comment must be gone
    // from the output further down.
    QCOMPARE(run({QStringLiteral("set"), path, QStringLiteral("Title=Über"), QStringLiteral("Comment="),
                  QStringLiteral("Lyric=la la"), QStringLiteral("--add-picture"), cover}), 0);
    QByteArray out;
    QCOMPARE(run({QStringLiteral("show"), path}, &out), 0);
    const QJsonObject o = QJsonDocument::fromJson(out).array().first().toObject();
    QCOMPARE(o.value(QStringLiteral("path")).toString(), path);
    const QJsonObject fields = o.value(QStringLiteral("fields")).toObject();
    QCOMPARE(fields.value(QStringLiteral("Title")).toString(), QStringLiteral("Über"));
    QCOMPARE(fields.value(QStringLiteral("Lyric")).toString(), QStringLiteral("la la"));
    QVERIFY(!fields.contains(QStringLiteral("Comment")));
    QCOMPARE(fields.value(QStringLiteral("Artist")).toString(), QStringLiteral("Sample Artist"));
    QCOMPARE(o.value(QStringLiteral("properties")).toObject().value(QStringLiteral("sampleRate")).toInt(), 44100);
    const QJsonObject pic = o.value(QStringLiteral("pictures")).toArray().first().toObject();
    // The output gives the size in pixels, 7 by 3 here; the uneven sides show that width and
    // height are not swapped.
    QCOMPARE(pic.value(QStringLiteral("width")).toInt(), 7);
    QCOMPARE(pic.value(QStringLiteral("height")).toInt(), 3);
    QCOMPARE(pic.value(QStringLiteral("mimeType")).toString(), QStringLiteral("image/png"));

    // Errors: message, non-zero exit, file untouched.
    const QByteArray before = fileBytes(path);
    QByteArray err;
    // An unknown name must be refused and not stored as a field of its own. The two calls after it
    // join a valid title with one bad option, and the title must not be written either.
    QVERIFY(run({QStringLiteral("set"), path, QStringLiteral("Colour=red")}, nullptr, &err) != 0);
    QVERIFY(err.contains("unknown field"));
    QVERIFY(run({QStringLiteral("set"), path, QStringLiteral("Title=x"), QStringLiteral("--encoding"),
                 QStringLiteral("no-such-encoding")}, nullptr, &err) != 0);
    QVERIFY(run({QStringLiteral("set"), path, QStringLiteral("Title=x"), QStringLiteral("--add-picture"),
                 dir.filePath(QStringLiteral("missing.png"))}, nullptr, &err) != 0);
    QCOMPARE(fileBytes(path), before);
    QVERIFY(run({QStringLiteral("show"), dir.filePath(QStringLiteral("missing.ogg"))}, nullptr, &err) != 0);
    QVERIFY(!err.isEmpty());

    // --encoding re-reads legacy ID3v1 text; the display name works too.
    const QString legacy = bareMp3(dir.path(), QStringLiteral("gbk.mp3"));
    QVERIFY(!legacy.isEmpty());
    QFile mp3(legacy);
    QVERIFY(mp3.open(QIODevice::Append));
    // Bytes in the old encoding are appended as an ID3v1 tag; the command below has no edit, only
    // the encoding, and has to save the converted text.
    mp3.write(id3v1Block("\xD6\xD0\xCE\xC4"));  // 中文 in GBK
    mp3.close();
    QCOMPARE(run({QStringLiteral("set"), legacy, QStringLiteral("--encoding"),
                  QStringLiteral("Chinese Simplified (GB 18030)")}, nullptr, &err), 0);
    QCOMPARE(run({QStringLiteral("show"), legacy}, &out), 0);
    QCOMPARE(QJsonDocument::fromJson(out).array().first().toObject().value(QStringLiteral("fields")).toObject()
                 .value(QStringLiteral("Title")).toString(), QStringLiteral("中文"));
}

void TestEngine::tagsCommandSeveralFiles()
{
    // One call gives several files the same edits; a file that cannot be
    // read is named and left, the others are saved.
    QTemporaryDir dir;
    const QString a = TestSupport::copyFixture(QStringLiteral("sample.mp3"), dir.path());
    const QString b = TestSupport::copyFixture(QStringLiteral("sample.flac"), dir.path());
    // A file whose name looks like an edit. After the two dashes the tool has to take it for a
    // path, though it contains an equals sign after a field name.
    const QString c = TestSupport::copyFixture(QStringLiteral("sample.m4a"), dir.path(), QStringLiteral("Title=odd.m4a"));
    const QString missing = dir.filePath(QStringLiteral("missing.ogg"));
    QByteArray err;
    QCOMPARE(runTool({QStringLiteral("set"), a, b, QStringLiteral("Album=Batch"), QStringLiteral("--"), c}, nullptr, &err), 0);
    for (const QString &p : {a, b, c})
        QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(p, true)->album(), QStringLiteral("Batch"));
    // Edits may come first, files after them.
    QCOMPARE(runTool({QStringLiteral("set"), QStringLiteral("Artist=Both"), a, missing, b}, nullptr, &err), 2);
    QVERIFY(err.contains("missing.ogg"));
    QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(a, true)->artist(), QStringLiteral("Both"));
    QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(b, true)->artist(), QStringLiteral("Both"));
    // The third file was not named in the second call, so its artist is still the fixture's.
    QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(c, true)->artist(), QStringLiteral("Sample Artist"));
    // Edits without a file are a mistake in the call itself and get a code of their own.
    QCOMPARE(runTool({QStringLiteral("set"), QStringLiteral("Album=x")}, nullptr, &err), 64);
}

// The child of killedBetweenSteps: saves FILE with the edit of MODE and
// kills itself with SIGKILL when the write reaches STEP.
int childSave(const QStringList &args)
{
    // The program and the switch come first in the list, so the values start at index 2. One that
    // was left out is an empty string and leads to an exit code, not to a crash that the parent
    // could take for the kill.
    const QString path = args.value(2), step = args.value(3), mode = args.value(4);
    EngineTesting::setStepHook([step](Step s, const QString &) {
        // SIGKILL cannot be caught: no destructor runs and nothing is tidied up, so the disk stays
        // as it was at that step.
        if (QLatin1String(EngineTesting::stepName(s)) == step)
            ::raise(SIGKILL);
    });
    // The fault has to be set in this process, as one set in the parent would not reach it.
    if (mode == QLatin1String("refused-grow"))
        EngineTesting::injectFault(Fault::TempInFolder);
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    if (!f)
        return 2;
    editForKill(*f, mode);
    QString error;
    if (!f->saveNew(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    // Reaching this line means that the save ended without the kill. The parent expects a crash,
    // so it fails and prints this text.
    std::fprintf(stderr, "the save never reached %s\n", qPrintable(step));
    return 4;
}

// The child of batchKilledBetweenSteps: saves FILES as one batch with the
// kill tests' edit and kills itself with SIGKILL when the write reaches STEP.
int childBatch(const QStringList &args)
{
    const QString step = args.value(2).section(QLatin1Char('@'), 0, 0);
    // "half-written@2" gives the step and 2. Without an @ the number part is empty and turns into
    // 0, which is raised to 1, the first time.
    const int nth = qMax(1, args.value(2).section(QLatin1Char('@'), 1, 1).toInt());
    static int seen = 0;  // the hook is copied for each call
    EngineTesting::setStepHook([step, nth](Step s, const QString &) {
        // The counter goes up only when the step matches, so "@2" means the second time this step
        // is reached and not the second step of any kind.
        if (QLatin1String(EngineTesting::stepName(s)) == step && ++seen == nth)
            ::raise(SIGKILL);
    });
    QList<OrvaAudioFilePtr> files;
    OrvaSaveBatch batch;
    for (const QString &path : args.mid(3)) {
        files << OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        if (!files.last())
            return 2;
        // Chooses the edit by file name, just as the parent did for the intended result. The files
        // join in the order of the arguments, which is what the counts in the rows rely on.
        editForKill(*files.last(), batchEdit(path));
        QString error;
        if (!files.last()->saveNew(path, &error, OrvaAudioFile::SaveMode::Replace, &batch)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 3;
        }
    }
    batch.commit();
    std::fprintf(stderr, "the batch never reached %s\n", qPrintable(step));
    return 4;
}

// Inputs that fuzzing found to upset TagLib (tests/fuzz): refused at open,
// with the reason in the log.
void TestEngine::fuzzedFilesRefused_data()
{
    // The part before the slash is the folder of the saved input, and the file keeps its own name:
    // the extension decides how the engine first takes it.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("reason");
    QTest::newRow("APE header giving a negative length")
        << "engine_read_mp3/ape-header-negative-length.mp3" << "the audio header is damaged";
    // An MP4 atom (in a file named .flac) whose 64-bit length wraps its end
    // below zero: the seek there must fail, not go back to the first atom.
    QTest::newRow("MP4 atom length wrapping the seek negative")
        << "engine_save_flac/mp4-atom-length-wraps-seek-negative.flac" << "damaged or unreadable MP4 file";
}

void TestEngine::fuzzedFilesRefused()
{
    QFETCH(QString, input);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QFileInfo(input).fileName());
    QVERIFY(QFile::copy(QStringLiteral(VELMORA_FUZZ_SAVED "/") + input, path));
    LogCapture log;
    QVERIFY(!OrvaAudioFileMgr::createAudioFileWithPath(path, true));
    // The reason is compared too, so that a file refused for some other cause does not pass for
    // one caught by the check that it is here to test.
    QVERIFY2(log.all().contains(path) && log.all().contains(reason), qPrintable(log.all()));
}

// Files carry picture types past the standard 0-20; a save that adds a
// picture must not change the type of the one already there.
void TestEngine::pictureTypeBeyondStandardKept_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("type");
    QTest::newRow("mp3") << "sample.mp3" << 48;
    // ID3v2 keeps the type in one byte; TagLib reads it as a signed char.
    QTest::newRow("mp3, a byte above 127") << "sample.mp3" << 218;
    QTest::newRow("flac") << "sample.flac" << 48;
    // FLAC keeps a 32-bit number; one above 2^31 reads as a negative int.
    QTest::newRow("flac, a number above 2^31") << "sample.flac" << int(0xFA000000u);
    QTest::newRow("ogg") << "sample.ogg" << 48;
}

void TestEngine::pictureTypeBeyondStandardKept()
{
    QFETCH(QString, fixture);
    QFETCH(int, type);
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(fixture, dir.path());
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    OrvaPicture odd;
    odd.data = image("PNG", Qt::red, QSize(3, 3));
    odd.mimeType = QStringLiteral("image/png");
    odd.pictureType = type;
    f->setAlbumImg({odd});
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));

    OrvaAudioFilePtr g = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    // The pictures read from the file are handed back with one more added, as an editor does. The
    // odd type thus passes through reading and writing twice.
    QList<OrvaPicture> pictures = g->albumImg();
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(pictures[0].pictureType, type);
    OrvaPicture front = odd;
    front.pictureType = 3;
    pictures << front;
    g->setAlbumImg(pictures);
    QVERIFY2(g->saveNew(path, &error), qPrintable(error));
    const QList<OrvaPicture> after = OrvaAudioFileMgr::createAudioFileWithPath(path, true)->albumImg();
    QCOMPARE(after.size(), 2);
    QCOMPARE(after[0].pictureType, type);
    QCOMPARE(after[1].pictureType, 3);
}

namespace {
quint32 be32At(const QByteArray &d, qsizetype at)
{
    // Each byte is made unsigned before it is shifted; a char above 127 would otherwise be
    // negative and spoil the higher bits. The caller has to make sure that four bytes are there.
    return (quint32(quint8(d[at])) << 24) | (quint32(quint8(d[at + 1])) << 16) | (quint32(quint8(d[at + 2])) << 8)
           | quint32(quint8(d[at + 3]));
}
QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}
// Top-level atoms of an MP4 file by type (the first of each).
QMap<QByteArray, QByteArray> topAtoms(const QByteArray &d, QMap<QByteArray, qsizetype> *offsets = nullptr)
{
    QMap<QByteArray, QByteArray> out;
    // Goes from atom to atom by adding each size to the position, and stops when fewer than eight
    // bytes are left for a header.
    for (qsizetype at = 0; at + 8 <= d.size();) {
        const qsizetype size = be32At(d, at);
        // A size below 8 cannot hold its own header. Zero would keep the loop in place for ever;
        // the special values 0 and 1 of the format end the walk here too.
        if (size < 8)
            break;
        const QByteArray type = d.mid(at + 4, 4);
        if (!out.contains(type)) {
            out.insert(type, d.mid(at, size));
            if (offsets)
                offsets->insert(type, at);
        }
        at += size;
    }
    return out;
}
// Where the chunk offset table of the (only) track starts in `moov`: the
// offset of its entry count.
qsizetype stcoAt(const QByteArray &moov) { return moov.indexOf("stco") + 8; }
}  // namespace

// Growing the tags of an MP4 whose index comes before its audio moves the
// audio; every chunk offset (thousands in a long audiobook, rewritten one by
// one) must move with it.
void TestEngine::mp4ChunkOffsetsMoveWithTheAudio()
{
    // sample.m4a keeps its index at the end; rebuild it index first, with a
    // table of 3,000 chunk offsets into the audio.
    const QByteArray original = fileBytes(TestSupport::fixture(QStringLiteral("sample.m4a")));
    QMap<QByteArray, qsizetype> offsets;
    const QMap<QByteArray, QByteArray> atoms = topAtoms(original, &offsets);
    QVERIFY(atoms.contains("moov") && atoms.contains("mdat") && atoms.contains("ftyp"));
    QByteArray moov = atoms.value("moov");
    const qsizetype table = stcoAt(moov);
    // If the name is not found, the search gives -1 and the result is 7, so this catches a fixture
    // without such a table.
    QVERIFY(table > 8);
    const quint32 oldCount = be32At(moov, table);
    const int count = 3000;
    QByteArray entries = be32(count);
    // Where the audio atom will start in the rebuilt file: after the first atom and the index,
    // which has grown by four bytes for each added entry. It has to be worked out before the
    // entries are written, since they point into that audio.
    const quint32 mdatAt = quint32(atoms.value("ftyp").size() + moov.size() + 4 * (count - oldCount));
    for (int i = 0; i < count; ++i)
        entries += be32(mdatAt + 8 + quint32(i % 1000) * 8);
    moov.replace(table, 4 + 4 * qsizetype(oldCount), entries);
    const quint32 grow = quint32(4 * (count - oldCount));
    // These atoms lie inside one another, so each of them grows by the same number of bytes. The
    // size stands four bytes before the name. Leaving one out would make its contents run past its
    // end, and the engine would refuse the file.
    for (const char *box : {"moov", "trak", "mdia", "minf", "stbl", "stco"}) {
        const qsizetype at = QByteArray(box) == "moov" ? 0 : moov.indexOf(box) - 4;
        moov.replace(at, 4, be32(be32At(moov, at) + grow));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("index-first.m4a"));
    // Only the three atoms that matter are written, with the index before the audio. Growing the
    // index now pushes the audio back.
    writeBytes(path, atoms.value("ftyp") + moov + atoms.value("mdat"));

    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    f->setLyric(QString(20000, QLatin1Char('l')));  // more than any padding
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));

    const QByteArray saved = fileBytes(path);
    QMap<QByteArray, qsizetype> after;
    const QByteArray newMoov = topAtoms(saved, &after).value("moov");
    // How far the audio went, taken from the atoms of the saved file. Being more than 20000, it
    // shows that the new text did not fit into any room that was there.
    const quint32 moved = quint32(after.value("mdat")) - mdatAt;
    QVERIFY(moved > 20000);
    const qsizetype newTable = stcoAt(newMoov);
    QCOMPARE(be32At(newMoov, newTable), quint32(count));
    // Each entry is worked out again from its number and must be larger by exactly that distance.
    // One entry left out, or moved twice, is found by this.
    for (int i = 0; i < count; ++i)
        QCOMPARE(be32At(newMoov, newTable + 4 + 4 * i), mdatAt + 8 + quint32(i % 1000) * 8 + moved);
    // The audio itself has to be the same bytes, still at the very end of the file.
    QCOMPARE(saved.right(atoms.value("mdat").size()), atoms.value("mdat"));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Decided before the tests are set up. A child keeps the state folder it inherits from its
    // parent; if it made one of its own, the parent would never find the journal left behind by
    // the kill.
    if (app.arguments().value(1) == QLatin1String("--child-batch"))
        return childBatch(app.arguments());
    if (app.arguments().value(1) == QLatin1String("--child-save"))
        return childSave(app.arguments());
    // Undo journals of this run (and of its children) go to a folder of its own.
    QTemporaryDir state;
    // Set before the first test runs, so that no journal is written to or read from the user's own
    // state folder. The folder is deleted when main() returns.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    TestEngine test;
    QTEST_SET_MAIN_SOURCE_PATH
    return TestSupport::exitStatus(QTest::qExec(&test, argc, argv));
}

#include "tst_engine.moc"
