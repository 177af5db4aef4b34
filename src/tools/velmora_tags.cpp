// velmora-tags: read and change tags through Velmora's engine from a shell.
//
//   velmora-tags show FILE...
//   velmora-tags set FILE Field=Value... [--add-picture PATH] [--remove-pictures]
//                [--encoding NAME] [--strip-ape] [--strip-id3v1]
//
// `show` prints a JSON array, one object per file. `set` saves in place;
// "Field=" removes the field. Errors go to stderr with a non-zero exit, and a
// file that cannot be written is left as it was.
#include "engine/OrvaAudioFile.h"
#include "platform/TextEncodings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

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
                        "       velmora-tags set FILE Field=Value... [--add-picture PATH] [--remove-pictures]\n"
                        "                    [--encoding NAME] [--strip-ape] [--strip-id3v1]\n"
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

int set(const QStringList &args)
{
    if (args.isEmpty())
        return usage();
    const QString path = args.first();
    QList<QPair<QString, QString>> edits;
    QStringList addPictures;
    bool removePictures = false, stripApe = false, stripV1 = false;
    QString encoding;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--add-picture") || a == QLatin1String("--encoding")) {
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
        } else {
            const qsizetype eq = a.indexOf(QLatin1Char('='));
            const QString name = eq > 0 ? canonicalField(a.left(eq)) : QString();
            if (name.isEmpty()) {
                fail(QStringLiteral("unknown field in \"%1\"; fields are %2")
                         .arg(a, fieldNames().join(QStringLiteral(", "))));
                return 64;
            }
            edits.append({name, a.mid(eq + 1)});
        }
    }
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
        QFile in(p);
        if (!in.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("cannot read the picture %1: %2").arg(p, in.errorString()));
            return 2;
        }
        OrvaPicture pic;
        pic.data = in.readAll();
        QBuffer buf(&pic.data);
        const QByteArray format = QImageReader(&buf).format().toLower();
        if (format.isEmpty()) {
            fail(QStringLiteral("%1 is not an image").arg(p));
            return 2;
        }
        pic.mimeType = format == "jpg" ? QStringLiteral("image/jpeg") : QStringLiteral("image/") + QString::fromLatin1(format);
        newPictures << pic;
    }

    OrvaAudioFilePtr f = OrvaAudioFileMgr::createAudioFileWithPath(path, true);
    if (!f) {
        fail(QStringLiteral("%1: not a readable audio file").arg(path));
        return 2;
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
        return 3;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString cmd = args.takeFirst();
    if (cmd == QLatin1String("show"))
        return show(args);
    if (cmd == QLatin1String("set"))
        return set(args);
    return usage();
}
