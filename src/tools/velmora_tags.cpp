// velmora-tags: read and change tags through Velmora's engine from a shell.
//
//   velmora-tags show FILE...
//   velmora-tags set FILE... Field=Value... [--add-picture PATH] [--remove-pictures]
//                [--encoding NAME] [--strip-ape] [--strip-id3v1] [-- FILE...]
//
// `show` prints a JSON array, one object per file. `set` gives every FILE the
// same edits and saves each in place, so a batch pays one process start; an
// argument Field=Value naming a field is an edit, "Field=" removes the field,
// and every argument after "--" is a file. Errors go to stderr with a non-zero
// exit; a file that cannot be written is left as it was, the others are saved.
#include "engine/OrvaAudioFile.h"
#include "platform/TextEncodings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList &fieldNames()
{
    static const QStringList names = {
        QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Album"),
        QStringLiteral("AlbumArtist"), QStringLiteral("Composer"), QStringLiteral("Genre"),
        QStringLiteral("Date"), QStringLiteral("Track"), QStringLiteral("DiscNumber"),
        QStringLiteral("Comment"), QStringLiteral("Grouping"), QStringLiteral("Publisher"),
        QStringLiteral("Copyright"), QStringLiteral("Lyric")};
    return names;
}

QString getField(const OrvaAudioFile &f, const QString &name)
{
    static const QMap<QString, QString (OrvaAudioFile::*)() const> getters = {
        {QStringLiteral("Title"), &OrvaAudioFile::title}, {QStringLiteral("Artist"), &OrvaAudioFile::artist},
        {QStringLiteral("Album"), &OrvaAudioFile::album}, {QStringLiteral("AlbumArtist"), &OrvaAudioFile::albumArtist},
        {QStringLiteral("Composer"), &OrvaAudioFile::composer}, {QStringLiteral("Genre"), &OrvaAudioFile::genre},
        {QStringLiteral("Date"), &OrvaAudioFile::date}, {QStringLiteral("Track"), &OrvaAudioFile::track},
        {QStringLiteral("DiscNumber"), &OrvaAudioFile::discNumber}, {QStringLiteral("Comment"), &OrvaAudioFile::comment},
        {QStringLiteral("Grouping"), &OrvaAudioFile::grouping}, {QStringLiteral("Publisher"), &OrvaAudioFile::publisher},
        {QStringLiteral("Copyright"), &OrvaAudioFile::copyright}, {QStringLiteral("Lyric"), &OrvaAudioFile::lyric}};
    return (f.*getters.value(name))();
}

void setField(OrvaAudioFile &f, const QString &name, const QString &value)
{
    static const QMap<QString, void (OrvaAudioFile::*)(const QString &)> setters = {
        {QStringLiteral("Title"), &OrvaAudioFile::setTitle}, {QStringLiteral("Artist"), &OrvaAudioFile::setArtist},
        {QStringLiteral("Album"), &OrvaAudioFile::setAlbum}, {QStringLiteral("AlbumArtist"), &OrvaAudioFile::setAlbumArtist},
        {QStringLiteral("Composer"), &OrvaAudioFile::setComposer}, {QStringLiteral("Genre"), &OrvaAudioFile::setGenre},
        {QStringLiteral("Date"), &OrvaAudioFile::setDate}, {QStringLiteral("Track"), &OrvaAudioFile::setTrack},
        {QStringLiteral("DiscNumber"), &OrvaAudioFile::setDiscNumber}, {QStringLiteral("Comment"), &OrvaAudioFile::setComment},
        {QStringLiteral("Grouping"), &OrvaAudioFile::setGrouping}, {QStringLiteral("Publisher"), &OrvaAudioFile::setPublisher},
        {QStringLiteral("Copyright"), &OrvaAudioFile::setCopyright}, {QStringLiteral("Lyric"), &OrvaAudioFile::setLyric}};
    (f.*setters.value(name))(value);
}

QString canonicalField(const QString &name)
{
    for (const QString &n : fieldNames()) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    }
    return {};
}

void fail(const QString &message)
{
    std::fprintf(stderr, "velmora-tags: %s\n", message.toLocal8Bit().constData());
}

int usage()
{
    fail(QStringLiteral("usage: velmora-tags show FILE...\n"
                        "       velmora-tags set FILE... Field=Value... [--add-picture PATH] [--remove-pictures]\n"
                        "                    [--encoding NAME] [--strip-ape] [--strip-id3v1] [-- FILE...]\n"
                        "fields: %1")
             .arg(fieldNames().join(QStringLiteral(", "))));
    return 64;
}

QJsonObject describe(OrvaAudioFile &f)
{
    QJsonObject fields;
    for (const QString &n : fieldNames()) {
        const QString v = getField(f, n);
        if (!v.isEmpty())
            fields.insert(n, v);
    }
    QJsonObject props{{QStringLiteral("duration"), f.duration()},
                      {QStringLiteral("bitrate"), f.bitrate()},
                      {QStringLiteral("sampleRate"), f.sampleRate()},
                      {QStringLiteral("channels"), f.channels()},
                      {QStringLiteral("fileKind"), f.fileKind()},
                      {QStringLiteral("strTagVersion"), f.strTagVersion()}};
    QJsonArray pictures;
    const QList<OrvaPicture> pics = f.albumImg();
    for (int i = 0; i < pics.size(); ++i) {
        QBuffer buf;
        buf.setData(pics[i].data);
        QImageReader reader(&buf);
        const QSize size = reader.size();
        pictures.append(QJsonObject{{QStringLiteral("index"), i},
                                    {QStringLiteral("mimeType"), pics[i].mimeType},
                                    {QStringLiteral("type"), pics[i].pictureType},
                                    {QStringLiteral("description"), pics[i].description},
                                    {QStringLiteral("width"), size.isValid() ? size.width() : 0},
                                    {QStringLiteral("height"), size.isValid() ? size.height() : 0},
                                    {QStringLiteral("bytes"), int(pics[i].data.size())}});
    }
    return QJsonObject{{QStringLiteral("path"), f.filePath()},
                       {QStringLiteral("fields"), fields},
                       {QStringLiteral("properties"), props},
                       {QStringLiteral("pictures"), pictures}};
}

int show(const QStringList &paths)
{
    if (paths.isEmpty())
        return usage();
    QJsonArray out;
    int status = 0;
    for (const QString &p : paths) {
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(p, true);
        if (!f) {
            fail(QStringLiteral("%1: not a readable audio file").arg(p));
            status = 2;
            continue;
        }
        out.append(describe(*f));
    }
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
    return status;
}

// The bytes of a picture file; never waits on a pipe or device named as one.
bool readPictureFile(const QString &path, QByteArray *out, QString *why)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("not a regular file");
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *why = in.errorString();
        ::close(fd);
        return false;
    }
    *out = in.readAll();
    return true;
}

bool isEditArgument(const QString &a, QString *field)
{
    const qsizetype eq = a.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *field = canonicalField(a.left(eq));
    return true;
}

int set(const QStringList &args)
{
    QStringList paths;
    QList<QPair<QString, QString>> edits;
    QStringList addPictures;
    bool removePictures = false, stripApe = false, stripV1 = false;
    QString encoding;
    bool onlyFiles = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        QString name;
        if (onlyFiles) {
            paths << a;
        } else if (a == QLatin1String("--")) {
            onlyFiles = true;
        } else if (a == QLatin1String("--add-picture") || a == QLatin1String("--encoding")) {
            if (i + 1 >= args.size()) {
                fail(QStringLiteral("%1 needs a value").arg(a));
                return 64;
            }
            if (a == QLatin1String("--encoding"))
                encoding = args[++i];
            else
                addPictures << args[++i];
        } else if (a == QLatin1String("--remove-pictures")) {
            removePictures = true;
        } else if (a == QLatin1String("--strip-ape")) {
            stripApe = true;
        } else if (a == QLatin1String("--strip-id3v1")) {
            stripV1 = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            fail(QStringLiteral("unknown option %1").arg(a));
            return 64;
        } else if (isEditArgument(a, &name) && !name.isEmpty()) {
            edits.append({name, a.mid(a.indexOf(QLatin1Char('=')) + 1)});
        } else if (isEditArgument(a, &name) && !QFileInfo::exists(a)
                   && !a.left(a.indexOf(QLatin1Char('='))).contains(QLatin1Char('/'))) {
            fail(QStringLiteral("unknown field in \"%1\"; fields are %2 (put file names after \"--\")")
                     .arg(a, fieldNames().join(QStringLiteral(", "))));
            return 64;
        } else {
            paths << a;
        }
    }
    if (paths.isEmpty())
        return usage();
    QString encodingId;
    if (!encoding.isEmpty()) {
        encodingId = TextEncodings::nameToId().value(encoding);
        if (encodingId.isEmpty() && TextEncodings::isAvailable(encoding))
            encodingId = encoding;
        if (encodingId.isEmpty()) {
            fail(QStringLiteral("unknown text encoding %1").arg(encoding));
            return 64;
        }
    }
    QList<OrvaPicture> newPictures;
    for (const QString &p : addPictures) {
        OrvaPicture pic;
        QString why;
        if (!readPictureFile(p, &pic.data, &why)) {
            fail(QStringLiteral("cannot read the picture %1: %2").arg(p, why));
            return 2;
        }
        QBuffer buf(&pic.data);
        const QByteArray format = QImageReader(&buf).format().toLower();
        if (format.isEmpty()) {
            fail(QStringLiteral("%1 is not an image").arg(p));
            return 2;
        }
        pic.mimeType = format == "jpg" ? QStringLiteral("image/jpeg") : QStringLiteral("image/") + QString::fromLatin1(format);
        newPictures << pic;
    }

    int status = 0;
    for (const QString &path : std::as_const(paths)) {
        OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
        if (!f) {
            fail(QStringLiteral("%1: not a readable audio file").arg(path));
            status = qMax(status, 2);
            continue;
        }
        if (!encodingId.isEmpty())
            f->convertToEncoding(encodingId);
        for (const auto &e : edits)
            setField(*f, e.first, e.second);
        if (removePictures || !newPictures.isEmpty()) {
            QList<OrvaPicture> pics = removePictures ? QList<OrvaPicture>() : f->albumImg();
            pics += newPictures;
            f->setAlbumImg(pics);
        }
        if (auto *mp3 = dynamic_cast<OrvaMpegAudioFile *>(f.get())) {
            mp3->setStripAPE(stripApe);
            mp3->setStripID3V1(stripV1);
        }
        QString error;
        if (!f->saveNew(f->filePath(), &error)) {
            fail(error);
            status = 3;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString cmd = args.takeFirst();
    OrvaAudioFileMgr::recoverInterruptedSaves();
    if (cmd == QLatin1String("show"))
        return show(args);
    if (cmd == QLatin1String("set"))
        return set(args);
    return usage();
}
