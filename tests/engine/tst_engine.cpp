// The audio-file engine: round trips per format, legacy text, refused and
// failed saves, the real-world corpus checked by mutagen, and velmora-tags.
#include "TestSupport.h"
#include "engine/EngineTesting.h"
#include "engine/OrvaAudioFile.h"
#include "platform/KQLog.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QStorageInfo>
#include <QTest>

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/xiphcomment.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/flacfile.h>
#include <taglib/privateframe.h>
#include <taglib/textidentificationframe.h>

#include <sys/xattr.h>
#include <unistd.h>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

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
    QStringList lines;
    QMutex lock;
    LogCapture()
    {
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

int openFdCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

QStringList tempsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".velmora-save-*")}, QDir::Files | QDir::Hidden);
}

// A tag-free MP3 made by ffmpeg, for fixtures built byte by byte.
QString bareMp3(const QString &folder, const QString &name)
{
    const QString out = QDir(folder).filePath(name);
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-c:a"),
             QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("64k"),
             QStringLiteral("-map_metadata"), QStringLiteral("-1"), QStringLiteral("-id3v2_version"),
             QStringLiteral("0"), QStringLiteral("-write_id3v1"), QStringLiteral("0"),
             QStringLiteral("-write_xing"), QStringLiteral("0"), QStringLiteral("-y"), out});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return out;
}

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

QJsonObject ffprobeTags(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                        QStringLiteral("format_tags:stream_tags"), QStringLiteral("-of"),
                                        QStringLiteral("json"), path});
    p.waitForFinished(60000);
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    QJsonObject tags;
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
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import mutagen")}) == 0;
}

// The mutagen lines of a title, in any of the formats.
bool isTitleLine(const QString &line)
{
    const QString key = line.section(QLatin1Char('|'), 1, 1);
    return key == QLatin1String("TIT2") || key == QLatin1String("title") || key == QStringLiteral("\u00A9nam");
}

}  // namespace

class TestEngine : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { EngineTesting::injectFault(EngineTesting::Fault::None); }

    void roundTrip_data();
    void roundTrip();
    void malformedFilesRefused_data();
    void malformedFilesRefused();
    void failedSaveLeavesFileAndEdits_data();
    void failedSaveLeavesFileAndEdits();
    void unwritableFolderWritesInPlace();
    void staleTemporaryFilesRemoved();
    void permissionsKept();
    void commentWithSeveralTexts_data();
    void commentWithSeveralTexts();
    void extendedAttributesKept();
    void legacyEncoding_data();
    void legacyEncoding();
    void noTagAddedAndStripOptions_data();
    void noTagAddedAndStripOptions();
    void unknownDataSurvives_data();
    void unknownDataSurvives();
    void dicReadInfoRemovalDropsTag();
    void noDescriptorsHeld();
    void diskFullLeavesFileIntact_data();
    void diskFullLeavesFileIntact();
    void secondObjectKeepsFirstSave();
    void mirrorFollowsHeldDicReadInfo();
    void linkedFilesKeepData();
    void realWorldCorpus();
    void tagsCommand();
    void fuzzedFilesRefused_data();
    void fuzzedFilesRefused();
    void pictureTypeBeyondStandardKept_data();
    void pictureTypeBeyondStandardKept();
};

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
    QVERIFY2(tags.value(QStringLiteral("date")).toString() == f->date()
                 || tags.value(QStringLiteral("year")).toString() == f->date(), QJsonDocument(tags).toJson().constData());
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
    QTest::newRow("only an ID3v2 header") << "tagonly.mp3" << QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
    QTest::newRow("truncated flac") << "cut.flac" << flac.left(60);
    QTest::newRow("truncated ogg") << "cut.ogg" << ogg.left(100);
    QTest::newRow("truncated m4a") << "cut.m4a" << m4a.left(40);
    QTest::newRow("random m4a") << "noise.m4a" << QByteArray(3000, '\x5A');
    QTest::newRow("truncated ape") << "cut.ape" << ape.left(20);
    QTest::newRow("unknown extension") << "picture.png" << image("PNG", Qt::green, QSize(4, 4));
}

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
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("removeFile");
    QTest::addColumn<QString>("fixture");
    const QString mp3 = QStringLiteral("sample.mp3");
    QTest::newRow("destination vanished") << int(EngineTesting::Fault::None) << true << mp3;
    QTest::newRow("TagLib write fails") << int(EngineTesting::Fault::Write) << false << mp3;
    QTest::newRow("rename fails") << int(EngineTesting::Fault::Rename) << false << mp3;
    QTest::newRow("copy cut short, MP3") << int(EngineTesting::Fault::ShortWrite) << false << mp3;
    QTest::newRow("writing over the file in place fails")
        << int(EngineTesting::Fault::InPlaceWrite) << false << QStringLiteral("sample.flac");
    QTest::newRow("copy cut short, FLAC") << int(EngineTesting::Fault::ShortWrite) << false
                                          << QStringLiteral("sample.flac");
}

void TestEngine::failedSaveLeavesFileAndEdits()
{
    QFETCH(int, fault);
    QFETCH(bool, removeFile);
    QFETCH(QString, fixture);
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(fixture, dir.path());
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    const QByteArray before = fileBytes(path);
    f->setTitle(QStringLiteral("Edited"));
    f->setStatus(OrvaAudioFile::StatusModified);
    if (removeFile)
        QVERIFY(QFile::remove(path));
    EngineTesting::injectFault(EngineTesting::Fault(fault));
    const int fds = openFdCount();
    QString error;
    QVERIFY(!f->saveNew(path, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(openFdCount(), fds);
    QCOMPARE(QFileInfo::exists(path), !removeFile);
    if (!removeFile)
        QCOMPARE(fileBytes(path), before);
    QCOMPARE(f->title(), QStringLiteral("Edited"));
    QCOMPARE(f->status(), int(OrvaAudioFile::StatusModified));
    QVERIFY(tempsIn(dir.path()).isEmpty());
}

void TestEngine::unwritableFolderWritesInPlace()
{
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.flac"), dir.path());
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    f->setTitle(QStringLiteral("In place"));
    LogCapture log;
    EngineTesting::injectFault(EngineTesting::Fault::TempInFolder);
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    QVERIFY(log.all().contains(QStringLiteral("in place")));
    QVERIFY(tempsIn(dir.path()).isEmpty());
    EngineTesting::injectFault(EngineTesting::Fault::None);
    QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(path, true)->title(), QStringLiteral("In place"));

    if (geteuid() == 0)
        return;  // root writes into read-only folders anyway
    // A folder that is really read-only, with a read-only file: refused.
    QFile::setPermissions(path, QFile::ReadOwner);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray before = fileBytes(path);
    f->setTitle(QStringLiteral("Refused"));
    QVERIFY(!f->saveNew(path, &error));
    QCOMPARE(fileBytes(path), before);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestEngine::staleTemporaryFilesRemoved()
{
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.ogg"), dir.path());
    const QString stale = dir.filePath(QStringLiteral(".velmora-save-Ab12Cd.tmp"));
    const QString fresh = dir.filePath(QStringLiteral(".velmora-save-Ef34Gh.tmp"));
    const QString foreign = dir.filePath(QStringLiteral(".other-save-Ab12Cd.tmp"));
    for (const QString &p : {stale, fresh, foreign})
        writeBytes(p, "half written");
    QFile old(stale);
    QVERIFY(old.open(QIODevice::ReadWrite));
    QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    old.close();
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    f->setTitle(QStringLiteral("New"));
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
    if (::setxattr(local.constData(), "user.xdg.comment", "keep me", 7, 0) != 0)
        QSKIP("the temporary folder's file system takes no extended attributes");
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    f->setTitle(QStringLiteral("Edited"));
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    char value[32] = {};
    QCOMPARE(::getxattr(local.constData(), "user.xdg.comment", value, sizeof value), ssize_t(7));
    QCOMPARE(QByteArray(value), QByteArray("keep me"));
}

void TestEngine::commentWithSeveralTexts_data()
{
    // COMM body after the encoding byte, language and empty description.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("saves");
    QTest::newRow("one text") << QByteArray("\x03" "eng" "\0" "one", 8) << true;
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
    QByteArray frames = "TIT2" + syncsafe(4) + QByteArray(2, '\0') + QByteArray("\0Old", 4);
    frames += "COMM" + syncsafe(quint32(body.size())) + QByteArray(2, '\0') + body;
    const QByteArray tag = QByteArray("ID3\x04\0\0", 6) + syncsafe(quint32(frames.size())) + frames;
    const QString path = dir.filePath(QStringLiteral("comm.mp3"));
    writeBytes(path, tag + fileBytes(audio));
    const QByteArray before = fileBytes(path);
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    const QString comment = f->comment();
    f->setTitle(QStringLiteral("New"));
    QString error;
    QCOMPARE(f->saveNew(path, &error), saves);
    if (saves) {
        QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(path, true)->comment(), comment);
    } else {
        QVERIFY(error.contains(QLatin1String("several texts")));
        QCOMPARE(fileBytes(path), before);
    }
}

void TestEngine::permissionsKept()
{
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.m4a"), dir.path());
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, perms));
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    f->setArtist(QStringLiteral("Someone"));
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    QCOMPARE(QFileInfo(path).permissions() & 0xF0FF, perms & 0xF0FF);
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
        TagLib::MPEG::File f(QFile::encodeName(path).constData(), false);
        auto *frame = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::Latin1);
        frame->setText(TagLib::String(std::string(gbk.constData(), size_t(gbk.size())), TagLib::String::Latin1));
        f.ID3v2Tag(true)->addFrame(frame);
        f.ID3v2Tag()->setArtist("Plain");
        QVERIFY(f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate));
    }
    OrvaAudioFilePtr file = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(file);
    QCOMPARE(file->title(), QString::fromLatin1(gbk));
    file->setAlbum(QStringLiteral("Typed by the user"));
    file->convertToEncoding(QStringLiteral("GB18030"));
    QCOMPARE(file->title(), chinese);
    QCOMPARE(file->album(), QStringLiteral("Typed by the user"));
    file->convertToEncoding(QStringLiteral("GB18030"));  // twice changes nothing
    QCOMPARE(file->title(), chinese);
    QString error;
    QVERIFY2(file->saveNew(path, &error), qPrintable(error));

    // Saved as Unicode: it reads right without any re-decoding.
    OrvaAudioFilePtr again = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QCOMPARE(again->title(), chinese);
    QCOMPARE(again->strTagVersion(), inId3v1 ? QStringLiteral("ID3v2.4, ID3v1") : QStringLiteral("ID3v2.3"));
    TagLib::MPEG::File check(QFile::encodeName(path).constData(), false);
    auto *tit2 = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(
        check.ID3v2Tag()->frameListMap()["TIT2"].front());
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
    QFETCH(QString, fixture);
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(fixture, dir.path());
    const QByteArray local = QFile::encodeName(path);
    if (fixture.endsWith(QLatin1String("mp3"))) {
        TagLib::MPEG::File f(local.constData(), false);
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
    const QJsonObject before = mutagenDump(path);
    OrvaAudioFilePtr file = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    file->setTitle(QStringLiteral("Changed"));
    QString error;
    QVERIFY2(file->saveNew(path, &error), qPrintable(error));
    if (!haveMutagen())
        QSKIP("python3-mutagen is not installed");
    const QJsonObject after = mutagenDump(path);
    QStringList a, b;
    for (const auto &v : before.value(QStringLiteral("tags")).toArray())
        if (!isTitleLine(v.toString()))
            b << v.toString();
    for (const auto &v : after.value(QStringLiteral("tags")).toArray())
        if (!isTitleLine(v.toString()))
            a << v.toString();
    QVERIFY(b.join(QLatin1Char('\n')).contains(QLatin1String("musicbrainz"), Qt::CaseInsensitive));
    QCOMPARE(a, b);
}

void TestEngine::dicReadInfoRemovalDropsTag()
{
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.flac"), dir.path());
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    f->dicReadInfo().remove(f->dicMap().value(QStringLiteral("Comment")));
    f->dicReadInfo().insert(f->dicMap().value(QStringLiteral("Composer")), QStringLiteral("Bach"));
    QVERIFY(f->comment().isEmpty());
    QCOMPARE(f->composer(), QStringLiteral("Bach"));
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));
    OrvaAudioFilePtr g = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(g->comment().isEmpty());
    QCOMPARE(g->composer(), QStringLiteral("Bach"));
    QCOMPARE(g->title(), QStringLiteral("Sample Title"));
}

void TestEngine::noDescriptorsHeld()
{
    const auto openFds = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); };
    const qsizetype before = openFds();
    std::vector<OrvaAudioFilePtr> files;
    for (int i = 0; i < 40; ++i) {
        for (const char *n : {"sample.mp3", "sample.flac", "sample.m4a", "sample.ogg", "sample.ape"})
            files.push_back(OrvaAudioFileMgr::createAudioFileWithPath(TestSupport::fixture(QLatin1String(n)), true));
    }
    for (const auto &f : files)
        QVERIFY(f);
    QCOMPARE(openFds(), before);
}

namespace {

// A small tmpfs, so that a save can run out of space for real; unmounted on
// scope exit. Needs root (as CI runs); empty when mounting is not possible.
struct SmallDisk {
    QString path;
    explicit SmallDisk(const QString &at, int kbytes)
    {
        QDir().mkpath(at);
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                       QStringLiteral("size=%1k").arg(kbytes), QStringLiteral("tmpfs"), at}) == 0)
            path = at;
    }
    ~SmallDisk()
    {
        if (!path.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {path});
    }
};

QByteArray noiseImage(int side)
{
    QImage img(side, side, QImage::Format_RGB32);
    quint32 x = 12345;
    for (int y = 0; y < side; ++y) {
        for (int i = 0; i < side; ++i) {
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
        QTest::addRow("%s, far too small", n) << QString::fromLatin1(n) << 50000;
        QTest::addRow("%s, nearly enough", n) << QString::fromLatin1(n) << 1500;
    }
}

void TestEngine::diskFullLeavesFileIntact()
{
    QFETCH(QString, fixture);
    QFETCH(int, shortBy);
    QTemporaryDir dir;
    SmallDisk disk(dir.filePath(QStringLiteral("disk")), 600);
    if (disk.path.isEmpty())
        QSKIP("cannot mount a small tmpfs here (needs root): the full-disk case is not checked");
    const QString path = TestSupport::copyFixture(fixture, disk.path);
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    const QByteArray before = fileBytes(path);
    const QByteArray big = noiseImage(160);
    QVERIFY(big.size() > 60000);
    // Room for the temporary copy, not for the picture the save adds.
    const qint64 room = QStorageInfo(disk.path).bytesAvailable();
    writeBytes(QDir(disk.path).filePath(QStringLiteral("filler")),
               QByteArray(int(room - before.size() - big.size() + shortBy), 'x'));
    f->setTitle(QStringLiteral("Edited"));
    f->setAlbumImg({OrvaPicture{big, QStringLiteral("image/png"), 3, QString()}});
    const int fds = openFdCount();
    QString error;
    QVERIFY(!f->saveNew(path, &error));
    QVERIFY2(error.contains(QLatin1String("space")), qPrintable(error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(fileBytes(path), before);
    QVERIFY(tempsIn(disk.path).isEmpty());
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
    OrvaAudioFilePtr b = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(a && b);
    const OrvaPicture cover{image("PNG", Qt::red, QSize(4, 4)), QStringLiteral("image/png"), 3, QString()};
    a->setTitle(QStringLiteral("From A"));
    a->setAlbumImg({cover});
    QString error;
    QVERIFY2(a->saveNew(path, &error), qPrintable(error));
    b->dicReadInfo().insert(b->dicMap().value(QStringLiteral("Artist")), QStringLiteral("From B"));
    QVERIFY2(b->saveNew(path, &error), qPrintable(error));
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
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(TestSupport::fixture(QStringLiteral("sample.ogg")), true);
    QVERIFY(f);
    const QString titleKey = f->dicMap().value(QStringLiteral("Title"));
    const QString artistKey = f->dicMap().value(QStringLiteral("Artist"));
    QVariantMap &info = f->dicReadInfo();
    QCOMPARE(f->title(), QStringLiteral("Sample Title"));  // read while the map is held
    const quint64 rev = OrvaAudioFile::textRevision();
    info.insert(titleKey, QStringLiteral("Held"));
    info.remove(artistKey);
    QCOMPARE(f->title(), QStringLiteral("Held"));
    QCOMPARE(f->artist(), QString());
    QVERIFY(OrvaAudioFile::textRevision() != rev);
    f->setAlbum(QStringLiteral("Set"));
    info[titleKey] = QStringLiteral("Again");
    QCOMPARE(f->title(), QStringLiteral("Again"));
    QCOMPARE(info.value(f->dicMap().value(QStringLiteral("Album"))).toString(), QStringLiteral("Set"));
}

void TestEngine::linkedFilesKeepData()
{
    // Saving replaces the file by rename: a symbolic link keeps pointing at
    // the saved file; a second hard link keeps the old contents untouched.
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(QStringLiteral("sample.mp3"), dir.path());
    const QString hard = dir.filePath(QStringLiteral("hard.mp3"));
    const QString soft = dir.filePath(QStringLiteral("soft.mp3"));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()) == 0);
    QVERIFY(QFile::link(path, soft));
    const QByteArray before = fileBytes(path);
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(soft, true);
    QVERIFY(f);
    f->setTitle(QStringLiteral("Through the link"));
    QString error;
    QVERIFY2(f->saveNew(soft, &error), qPrintable(error));
    QVERIFY(QFileInfo(soft).isSymLink());
    QCOMPARE(OrvaAudioFileMgr::createAudioFileWithPath(path, true)->title(), QStringLiteral("Through the link"));
    QCOMPARE(fileBytes(hard), before);
}

void TestEngine::realWorldCorpus()
{
    const QString shared = TestSupport::sharedDir();
    const QString corpus = shared + QStringLiteral("/fixtures/real-world");
    if (shared.isEmpty() || !QFileInfo(corpus).isDir())
        QSKIP("the real-world corpus (../shared/fixtures/real-world) is not here");
    if (!haveMutagen())
        QSKIP("python3-mutagen is not installed");
    QTemporaryDir dir;
    const QString audio = bareMp3(dir.path(), QStringLiteral("audio.mp3"));
    QStringList opened, refusedOpen, saved, refusedSave;
    const QStringList names = QDir(corpus).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (name.endsWith(QLatin1String(".md")))
            continue;
        QString path = dir.filePath(name);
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
            QVERIFY2(log.all().contains(path), qPrintable(name));
            refusedOpen << name;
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
        QString otherValues;
        for (const QString &v : {f->artist(), f->album(), f->track(), f->date(), f->genre(), f->comment(), f->lyric()})
            otherValues += v + QLatin1Char('|');
        f->setTitle(QStringLiteral("Nouveau titre 新"));
        QString error;
        if (!f->saveNew(path, &error)) {
            QVERIFY2(!error.isEmpty(), qPrintable(name));
            QVERIFY2(fileBytes(path) == bytes, qPrintable(name + QStringLiteral(": refused save changed the file")));
            QVERIFY(tempsIn(dir.path()).isEmpty());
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
    QCOMPARE(pic.value(QStringLiteral("width")).toInt(), 7);
    QCOMPARE(pic.value(QStringLiteral("height")).toInt(), 3);
    QCOMPARE(pic.value(QStringLiteral("mimeType")).toString(), QStringLiteral("image/png"));

    // Errors: message, non-zero exit, file untouched.
    const QByteArray before = fileBytes(path);
    QByteArray err;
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
    mp3.write(id3v1Block("\xD6\xD0\xCE\xC4"));  // 中文 in GBK
    mp3.close();
    QCOMPARE(run({QStringLiteral("set"), legacy, QStringLiteral("--encoding"),
                  QStringLiteral("Chinese Simplified (GB 18030)")}, nullptr, &err), 0);
    QCOMPARE(run({QStringLiteral("show"), legacy}, &out), 0);
    QCOMPARE(QJsonDocument::fromJson(out).array().first().toObject().value(QStringLiteral("fields")).toObject()
                 .value(QStringLiteral("Title")).toString(), QStringLiteral("中文"));
}

// Inputs that fuzzing found to upset TagLib (tests/fuzz): refused at open,
// with the reason in the log.
void TestEngine::fuzzedFilesRefused_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("reason");
    QTest::newRow("APE header giving a negative length")
        << "engine_read_mp3/ape-header-negative-length.mp3" << "the audio header is damaged";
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
    QVERIFY2(log.all().contains(path) && log.all().contains(reason), qPrintable(log.all()));
}

// Files carry picture types past the standard 0-20; a save that adds a
// picture must not change the type of the one already there.
void TestEngine::pictureTypeBeyondStandardKept_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("mp3") << "sample.mp3";
    QTest::newRow("flac") << "sample.flac";
    QTest::newRow("ogg") << "sample.ogg";
}

void TestEngine::pictureTypeBeyondStandardKept()
{
    QFETCH(QString, fixture);
    QTemporaryDir dir;
    const QString path = TestSupport::copyFixture(fixture, dir.path());
    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QVERIFY(f);
    OrvaPicture odd;
    odd.data = image("PNG", Qt::red, QSize(3, 3));
    odd.mimeType = QStringLiteral("image/png");
    odd.pictureType = 48;
    f->setAlbumImg({odd});
    QString error;
    QVERIFY2(f->saveNew(path, &error), qPrintable(error));

    OrvaAudioFilePtr g = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    QList<OrvaPicture> pictures = g->albumImg();
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(pictures[0].pictureType, 48);
    OrvaPicture front = odd;
    front.pictureType = 3;
    pictures << front;
    g->setAlbumImg(pictures);
    QVERIFY2(g->saveNew(path, &error), qPrintable(error));
    const QList<OrvaPicture> after = OrvaAudioFileMgr::createAudioFileWithPath(path, true)->albumImg();
    QCOMPARE(after.size(), 2);
    QCOMPARE(after[0].pictureType, 48);
    QCOMPARE(after[1].pictureType, 3);
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
