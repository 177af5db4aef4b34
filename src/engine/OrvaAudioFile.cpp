// OrvaAudioFile: the tags of one file held as plain values, and the crash-safe
// save that writes them back through a verified temporary copy.
#include "OrvaAudioFile.h"

#include "EngineTesting.h"
#include "EngineTypes.h"
#include "platform/KQLog.h"
#include "platform/KQNotificationCenter.h"
#include "platform/TextEncodings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Engine;

namespace {
std::atomic<quint64> gTextRevision{1};
void textsChanged() { gTextRevision.fetch_add(1, std::memory_order_relaxed); }
QStringList pictureView(const QList<OrvaPicture> &pics, Kind kind);
QByteArray pictureDigest(const QList<OrvaPicture> &pics, Kind kind)
{
    return QCryptographicHash::hash(pictureView(pics, kind).join(QLatin1Char('\n')).toUtf8(),
                                    QCryptographicHash::Sha1);
}
}  // namespace

struct OrvaAudioFile::Private {
    QString path;
    Kind kind = Kind::Mpeg;
    QVariantMap info;
    Values readValues;        // as the file holds them (8-bit text as Latin-1)
    Values baseline;          // as the engine last set them (read or re-decoded)
    unsigned eightBit = 0;
    unsigned tags = 0;
    int id3v2Version = 0;
    AudioProps props;
    QString fileKind;
    QString tagVersion;
    int picturesOnDisk = 0;
    bool picturesLoaded = false;  // info's pictures entry is the truth
    // Digest of the pictures as they were read into info, so that a save can
    // tell the user's edit from a change someone else made on disk since.
    QByteArray picturesAsRead;
    qint64 fileSize = 0;
    int status = StatusSaved;
    bool encodingChanged = false;
    bool trackAuto = false;
    QString renameToken;
    QString dateFmt = QStringLiteral("yyyy-MM-dd");
    QString encodingId;
    bool stripApe = false;
    bool stripId3v1 = false;

    // The getters are hot (search, sort and the table read them for every
    // file), so the texts of `info` are mirrored in a flat array. The mirror
    // remembers the map it was built from by sharing its data: a caller still
    // holding dicReadInfo() who writes into it detaches the two, and the next
    // read rebuilds. The lock keeps a reader on the main thread safe from a
    // worker writing the same file.
    mutable QMutex textLock;
    mutable Values texts;
    mutable QVariantMap textsOf;
    mutable bool textsValid = false;

    void syncLocked() const
    {
        if (textsValid && info.isSharedWith(textsOf))
            return;
        bool differs = !textsValid;
        for (int i = 0; i < FieldCount; ++i) {
            QString v = info.value(fieldKey(i)).toString();
            if (v != texts[i]) {
                differs = true;
                texts[i] = std::move(v);
            }
        }
        textsOf = info;
        textsValid = true;
        if (differs)
            textsChanged();
    }
    QString value(int f) const
    {
        QMutexLocker guard(&textLock);
        syncLocked();
        return texts[f];
    }
    void setValue(int f, const QString &v)
    {
        QMutexLocker guard(&textLock);
        syncLocked();
        setValueLocked(f, v);
    }
    void setValueLocked(int f, const QString &v)
    {
        // Writing the same text again is no change: searches keep what they read.
        const QString old = textsValid ? texts[f] : info.value(fieldKey(f)).toString();
        if (old == v && (v.isEmpty() == !info.contains(fieldKey(f))))
            return;
        textsChanged();
        if (v.isEmpty())
            info.remove(fieldKey(f));
        else
            info.insert(fieldKey(f), v);
        if (textsValid) {
            texts[f] = v.isEmpty() ? QString() : v;
            textsOf = info;
        }
    }
    void invalidateTexts()
    {
        QMutexLocker guard(&textLock);
        textsValid = false;
        textsChanged();
    }
    Values current() const
    {
        Values v;
        for (int f = 0; f < FieldCount; ++f)
            v[f] = value(f);
        return v;
    }
    void adopt(const ReadState &st)
    {
        kind = st.kind;
        readValues = st.values;
        baseline = st.values;
        eightBit = st.eightBit;
        tags = st.tags;
        id3v2Version = st.id3v2Version;
        props = st.props;
        fileKind = st.fileKind;
        tagVersion = st.tagVersion;
        picturesOnDisk = st.pictureCount;
        picturesLoaded = false;
        picturesAsRead.clear();
        fileSize = st.fileSize;
        QMutexLocker guard(&textLock);
        info.clear();
        textsOf.clear();
        textsValid = false;
        for (int f = 0; f < FieldCount; ++f)
            setValueLocked(f, st.values[f]);
    }
    bool loadPictures()
    {
        if (picturesLoaded)
            return true;
        QList<OrvaPicture> pics;
        if (picturesOnDisk > 0) {
            QString error;
            if (!readPictures(path, pics, &error)) {
                KQLog(QStringLiteral("cannot read the pictures of %1: %2").arg(path, error));
                return false;
            }
        }
        {
            // A reader of the texts may be walking the map on another thread.
            QMutexLocker guard(&textLock);
            info.insert(picturesKey(), QVariant::fromValue(pics));
        }
        picturesLoaded = true;
        picturesAsRead = pictureDigest(pics, kind);
        return true;
    }
};

OrvaAudioFile::OrvaAudioFile() : d(std::make_unique<Private>()) {}
OrvaAudioFile::~OrvaAudioFile() = default;
OrvaMpegAudioFile::OrvaMpegAudioFile() = default;

QString OrvaAudioFile::filePath() const { return d->path; }
void OrvaAudioFile::setFilePath(const QString &path)
{
    d->path = path;
    textsChanged();
}

quint64 OrvaAudioFile::textRevision() { return gTextRevision.load(std::memory_order_relaxed); }
QString OrvaAudioFile::fileName() const
{
    // Called for every row the table paints; QFileInfo would allocate each time.
    return d->path.mid(d->path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString OrvaAudioFile::title() const { return d->value(Title); }
void OrvaAudioFile::setTitle(const QString &v) { d->setValue(Title, v); }
QString OrvaAudioFile::artist() const { return d->value(Artist); }
void OrvaAudioFile::setArtist(const QString &v) { d->setValue(Artist, v); }
QString OrvaAudioFile::album() const { return d->value(Album); }
void OrvaAudioFile::setAlbum(const QString &v) { d->setValue(Album, v); }
QString OrvaAudioFile::albumArtist() const { return d->value(AlbumArtist); }
void OrvaAudioFile::setAlbumArtist(const QString &v) { d->setValue(AlbumArtist, v); }
QString OrvaAudioFile::composer() const { return d->value(Composer); }
void OrvaAudioFile::setComposer(const QString &v) { d->setValue(Composer, v); }
QString OrvaAudioFile::genre() const { return d->value(Genre); }
void OrvaAudioFile::setGenre(const QString &v) { d->setValue(Genre, v); }
QString OrvaAudioFile::date() const { return d->value(Date); }
void OrvaAudioFile::setDate(const QString &v) { d->setValue(Date, v); }
QString OrvaAudioFile::comment() const { return d->value(Comment); }
void OrvaAudioFile::setComment(const QString &v) { d->setValue(Comment, v); }
QString OrvaAudioFile::grouping() const { return d->value(Grouping); }
void OrvaAudioFile::setGrouping(const QString &v) { d->setValue(Grouping, v); }
QString OrvaAudioFile::publisher() const { return d->value(Publisher); }
void OrvaAudioFile::setPublisher(const QString &v) { d->setValue(Publisher, v); }
QString OrvaAudioFile::copyright() const { return d->value(Copyright); }
void OrvaAudioFile::setCopyright(const QString &v) { d->setValue(Copyright, v); }
QString OrvaAudioFile::lyric() const { return d->value(Lyric); }
void OrvaAudioFile::setLyric(const QString &v) { d->setValue(Lyric, v); }
QString OrvaAudioFile::track() const { return d->value(Track); }
void OrvaAudioFile::setTrack(const QString &v) { d->setValue(Track, v); }
QString OrvaAudioFile::discNumber() const { return d->value(DiscNumber); }
void OrvaAudioFile::setDiscNumber(const QString &v) { d->setValue(DiscNumber, v); }

QList<OrvaPicture> OrvaAudioFile::albumImg()
{
    if (d->picturesLoaded)
        return d->info.value(picturesKey()).value<QList<OrvaPicture>>();
    // Not edited: read them from the file each time rather than keep every
    // file's artwork in memory.
    QList<OrvaPicture> pics;
    if (d->picturesOnDisk > 0) {
        QString error;
        if (!readPictures(d->path, pics, &error))
            KQLog(QStringLiteral("cannot read the pictures of %1: %2").arg(d->path, error));
    }
    return pics;
}

void OrvaAudioFile::setAlbumImg(const QList<OrvaPicture> &images)
{
    d->loadPictures();  // remembers what the file held, see picturesAsRead
    QMutexLocker guard(&d->textLock);
    d->info.insert(picturesKey(), QVariant::fromValue(images));
    d->picturesLoaded = true;
}

double OrvaAudioFile::duration() const { return d->props.lengthMs / 1000.0; }
int OrvaAudioFile::bitrate() const { return d->props.bitrate; }
int OrvaAudioFile::sampleRate() const { return d->props.sampleRate; }
int OrvaAudioFile::channels() const { return d->props.channels; }
QString OrvaAudioFile::fileKind() const { return d->fileKind; }
QString OrvaAudioFile::strTagVersion() const { return d->tagVersion; }
qint64 OrvaAudioFile::fileSize() const { return d->fileSize; }

int OrvaAudioFile::status() const { return d->status; }
void OrvaAudioFile::setStatus(int status)
{
    d->status = status;
    KQNotificationCenter::defaultCenter()->postAudioItemStatusChange(this);
}
bool OrvaAudioFile::encodingChanged() const { return d->encodingChanged; }
void OrvaAudioFile::setEncodingChanged(bool v) { d->encodingChanged = v; }
bool OrvaAudioFile::bTrackNumAuto() const { return d->trackAuto; }
void OrvaAudioFile::setBTrackNumAuto(bool v) { d->trackAuto = v; }
QString OrvaAudioFile::renameTokenStr() const { return d->renameToken; }
void OrvaAudioFile::setRenameTokenStr(const QString &v) { d->renameToken = v; }
QString OrvaAudioFile::dateFmt() const { return d->dateFmt; }
void OrvaAudioFile::setDateFmt(const QString &v) { d->dateFmt = v; }

const QMap<QString, QString> &OrvaAudioFile::dicMap() const
{
    static const QMap<QString, QString> map = [] {
        QMap<QString, QString> m;
        for (int f = 0; f < FieldCount; ++f)
            m.insert(fieldName(f), fieldKey(f));
        m.insert(QStringLiteral("AlbumImg"), picturesKey());
        return m;
    }();
    return map;
}

QVariantMap &OrvaAudioFile::dicReadInfo()
{
    // A caller may change or remove the pictures entry in place, so it has to
    // hold the file's pictures from here on.
    d->loadPictures();
    d->invalidateTexts();
    return d->info;
}

const QVariantMap &OrvaAudioFile::dicReadInfo() const { return d->info; }

bool OrvaAudioFile::restoreFromLocal()
{
    ReadState st;
    QString error;
    if (!readFile(d->path, st, &error)) {
        KQLog(QStringLiteral("cannot read %1 again: %2").arg(d->path, error));
        return false;
    }
    d->adopt(st);
    d->encodingId.clear();
    return true;
}

QStringList OrvaAudioFile::convertToEncoding(const QString &encodingId, const QStringList &fields)
{
    QStringList invalid;
    if (encodingId.isEmpty())
        return invalid;
    d->encodingId = encodingId;
    for (int f = 0; f < FieldCount; ++f) {
        if (!fields.isEmpty() && !fields.contains(fieldName(f)))
            continue;
        const QString now = d->value(f);
        if (now != d->baseline[f])
            continue;  // edited since it was read: the user's text wins
        bool bad = false;
        const QString reread = TextEncodings::rereadLatin1(now, encodingId, &bad);
        if (bad) {
            invalid << fieldName(f);
            continue;  // not valid text in that encoding: keep what is shown
        }
        if (reread == now)
            continue;
        d->setValue(f, reread);
        d->baseline[f] = reread;
    }
    return invalid;
}

bool OrvaAudioFile::hasUnsavedEdits() const
{
    for (int f = 0; f < FieldCount; ++f)
        if (d->value(f) != d->readValues[f])
            return true;
    QMutexLocker guard(&d->textLock);
    if (!d->picturesLoaded)
        return false;
    const QList<OrvaPicture> held = d->info.value(picturesKey()).value<QList<OrvaPicture>>();
    return d->picturesAsRead.isEmpty() || pictureDigest(held, d->kind) != d->picturesAsRead;
}

bool OrvaAudioFile::hasChangesToWrite() const
{
    if (hasUnsavedEdits())
        return true;
    return d->kind == Kind::Mpeg && ((d->stripApe && (d->tags & TagApe)) || (d->stripId3v1 && (d->tags & TagId3v1)));
}

// ---------------------------------------------------------------- saving ----

namespace {
std::atomic<EngineTesting::Fault> gFault{EngineTesting::Fault::None};
bool faultAt(EngineTesting::Fault f) { return gFault.load() == f; }
}  // namespace

void EngineTesting::injectFault(Fault fault) { gFault = fault; }

namespace {

const char kTempPrefix[] = ".velmora-save-";
const char kTempSuffix[] = ".tmp";

// Our temporary files are locked while in use; one that can be locked and is
// not brand new was left by a crash.
void removeStaleTemps(const QString &folder)
{
    // Listing a folder of thousands of files for every save of a save-all
    // costs more than the save; once per folder every few minutes is enough.
    {
        static QMutex seenLock;
        static QHash<QString, qint64> lastScan;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QMutexLocker guard(&seenLock);
        auto it = lastScan.find(folder);
        if (it != lastScan.end() && now - it.value() < 5 * 60 * 1000)
            return;
        lastScan.insert(folder, now);
    }
    const QStringList names = QDir(folder).entryList(
        {QLatin1String(kTempPrefix) + QLatin1Char('*') + QLatin1String(kTempSuffix)},
        QDir::Files | QDir::Hidden | QDir::System);
    const QDateTime old = QDateTime::currentDateTime().addSecs(-60);
    for (const QString &name : names) {
        const QString p = QDir(folder).filePath(name);
        if (QFileInfo(p).lastModified() > old)
            continue;
        const QByteArray local = QFile::encodeName(p);
        const int fd = ::open(local.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (::unlink(local.constData()) == 0)
                KQLog(QStringLiteral("removed a temporary file left by an interrupted save: %1").arg(p));
        }
        ::close(fd);
    }
}

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QByteArray lastBytes(const QString &path, qint64 count = 4096)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    f.seek(qMax<qint64>(0, f.size() - count));
    return f.read(count);
}

// An ID3v1 or APE tag at the very end, which a save may rewrite.
bool endsWithTag(const QString &path)
{
    const QByteArray tail = lastBytes(path, 160);
    return (tail.size() >= 128 && tail.mid(tail.size() - 128, 3) == "TAG")
           || (tail.size() >= 32 && tail.mid(tail.size() - 32, 8) == "APETAGEX");
}

// Extended attributes (access lists, desktop tags and comments, labels) stay
// with the inode a rename throws away; carry them over to the copy. What may
// not be set here (another user's namespace) is left as the system gives it.
void copyAttributes(const QByteArray &from, int to)
{
    const ssize_t len = ::listxattr(from.constData(), nullptr, 0);
    if (len <= 0)
        return;
    QByteArray names(len, '\0');
    const ssize_t got = ::listxattr(from.constData(), names.data(), size_t(names.size()));
    if (got <= 0)
        return;
    names.truncate(got);
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t size = ::getxattr(from.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            continue;
        QByteArray value(size, '\0');
        const ssize_t n = ::getxattr(from.constData(), name.constData(), value.data(), size_t(value.size()));
        if (n < 0)
            continue;
        if (::fsetxattr(to, name.constData(), value.constData(), size_t(n), 0) != 0) {
            // Not ours to set: the copy goes without it.
        }
    }
}

// False with a reason when the file system of `fd` has less than `need`
// bytes free for us (an unknown answer lets the save go on).
bool enoughSpace(int fd, qint64 need, QString *error)
{
    struct statvfs vfs {};
    if (::fstatvfs(fd, &vfs) != 0)
        return true;
    const qint64 avail = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
    if (avail >= need)
        return true;
    *error = QStringLiteral("not enough free space on the disk (%1 KB free, about %2 KB needed); the file was left untouched")
                 .arg(avail / 1024).arg((need + 1023) / 1024);
    return false;
}

bool copyFd(int from, int to, QString *error)
{
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = QStringLiteral("reading the file failed: %1").arg(sysError());
            return false;
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(to, buf + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                *error = QStringLiteral("writing the temporary copy failed: %1").arg(sysError());
                return false;
            }
            done += w;
        }
    }
}

struct TempFile {
    QString path;
    int fd = -1;
    ~TempFile()
    {
        if (!path.isEmpty())
            ::unlink(QFile::encodeName(path).constData());
        if (fd >= 0)
            ::close(fd);
    }
    bool create(const QString &folder)
    {
        QByteArray tmpl = QFile::encodeName(QDir(folder).filePath(
            QLatin1String(kTempPrefix) + QStringLiteral("XXXXXX") + QLatin1String(kTempSuffix)));
        fd = ::mkostemps(tmpl.data(), int(sizeof(kTempSuffix) - 1), O_CLOEXEC);
        if (fd < 0)
            return false;
        ::flock(fd, LOCK_EX);
        path = QFile::decodeName(tmpl);
        return true;
    }
};

QString normalised(int f, const QString &v, Kind kind)
{
    QString s = v.trimmed();
    if (f == Track || f == DiscNumber) {
        QStringList parts = s.split(QLatin1Char('/'));
        for (auto &p : parts) {
            p = p.trimmed();
            if (kind == Kind::Mp4) {
                bool ok = false;
                const int n = p.toInt(&ok);
                if (ok)
                    p = n > 0 ? QString::number(n) : QString();
            }
        }
        if (kind == Kind::Mp4 && parts.size() == 2 && parts[1].isEmpty())
            parts.removeLast();
        s = parts.join(QLatin1Char('/'));
    }
    return s;
}

// What a reader can see of a picture list in a format that holds less than
// our picture objects (MP4 keeps only the image; APE keys pictures by type).
QStringList pictureView(const QList<OrvaPicture> &pics, Kind kind)
{
    QStringList out;
    if (kind == Kind::Ape) {
        const QStringList keys = apeCoverKeysFor(pics);
        for (int i = 0; i < keys.size(); ++i)
            out << keys[i].toUpper() + QLatin1Char('|') + pics[i].description + QLatin1Char('|')
                       + QString::fromLatin1(pics[i].data.toBase64());
        out.sort();
        return out;
    }
    for (const auto &p : pics) {
        QString line = QString::fromLatin1(p.data.toBase64());
        if (kind != Kind::Mp4)
            line += QLatin1Char('|') + (p.mimeType.isEmpty() ? sniffMime(p.data) : p.mimeType) + QLatin1Char('|')
                    + QString::number(storedPictureType(p.pictureType, kind)) + QLatin1Char('|') + p.description;
        out << line;
    }
    return out;
}

QString ownerOf(const QString &line)
{
    return line.section(QLatin1Char('|'), 1, 1);
}

}  // namespace

bool OrvaAudioFile::saveNew(const QString &target, QString *error)
{
    QString dummy;
    QString &err = error ? *error : dummy;
    err.clear();
    try {
        const QString src = d->path;
        const QFileInfo srcInfo(src);
        if (!srcInfo.isFile()) {
            err = QStringLiteral("the file %1 no longer exists").arg(src);
            return false;
        }
        // A link is followed: the file it points to is replaced, the link stays.
        const QFileInfo linkInfo(target);
        const QFileInfo dstInfo(linkInfo.isSymLink() && linkInfo.exists() ? linkInfo.canonicalFilePath() : target);
        const QString dst = dstInfo.absoluteFilePath();
        if (dstInfo.exists() && !dstInfo.isFile()) {
            err = QStringLiteral("%1 is not a regular file").arg(dst);
            return false;
        }
        const bool sameFile = dstInfo.exists() && srcInfo.canonicalFilePath() == dstInfo.canonicalFilePath();

        // What the file holds now, including what the engine does not edit.
        ReadState base;
        QString why;
        ReadOptions withOthers;
        withOthers.withOthers = true;
        if (!readFile(src, base, &why, withOthers)) {
            err = QStringLiteral("cannot read %1 before saving: %2").arg(src, why);
            return false;
        }

        WritePlan plan;
        plan.kind = base.kind;
        const Values now = d->current();
        for (int f = 0; f < FieldCount; ++f) {
            if (now[f] != d->readValues[f])
                plan.changed |= 1u << f;
            plan.values[f] = plan.changed >> f & 1u ? now[f] : base.values[f];
        }
        QList<OrvaPicture> basePictures;
        if (base.pictureCount > 0 && !readPictures(src, basePictures, &why)) {
            err = QStringLiteral("cannot read the pictures of %1: %2").arg(src, why);
            return false;
        }
        if (d->picturesLoaded) {
            plan.pictures = d->info.value(picturesKey()).value<QList<OrvaPicture>>();
            // Pictures only held, not edited, leave alone what the file has
            // now (another object of the same file may have saved new ones).
            const bool edited = d->picturesAsRead.isEmpty() || pictureDigest(plan.pictures, base.kind) != d->picturesAsRead;
            plan.picturesChanged = edited && pictureView(plan.pictures, base.kind) != pictureView(basePictures, base.kind);
        }
        if (base.kind == Kind::Mpeg) {
            plan.stripApe = d->stripApe && (base.tags & TagApe);
            plan.stripId3v1 = d->stripId3v1 && (base.tags & TagId3v1);
        }
        plan.legacyEncoding = d->encodingId;
        plan.legacyBytes = base.eightBit & ~plan.changed;
        const bool anythingToWrite = plan.changed || plan.picturesChanged || plan.stripApe || plan.stripId3v1;
        if (!anythingToWrite && sameFile)
            return true;  // the file already holds every value
        if (anythingToWrite) {
            const QString unsafe = unsafeToRewrite(src, base.kind);
            if (!unsafe.isEmpty()) {
                err = QStringLiteral("%1 was left untouched: %2").arg(src, unsafe);
                return false;
            }
        }

        const QString folder = dstInfo.absolutePath();
        removeStaleTemps(folder);
        TempFile temp;
        bool inPlace = false;
        const bool noTempHere = faultAt(EngineTesting::Fault::TempInFolder) || faultAt(EngineTesting::Fault::InPlaceWrite);
        if (noTempHere || !temp.create(folder)) {
            if (noTempHere)
                errno = EACCES;
            const int why0 = errno;
            if ((why0 == EACCES || why0 == EPERM || why0 == EROFS) && dstInfo.exists()
                && ::access(QFile::encodeName(dst).constData(), W_OK) == 0) {
                inPlace = true;
                removeStaleTemps(QDir::tempPath());
                if (!temp.create(QDir::tempPath())) {
                    err = QStringLiteral("cannot create a temporary file: %1").arg(sysError());
                    return false;
                }
            } else {
                errno = why0;
                err = QStringLiteral("cannot create a temporary file in %1: %2").arg(folder, sysError());
                return false;
            }
        }
        // TagLib does not report failed writes: on a full disk it leaves a
        // copy with part of the audio missing that can still read back well.
        // So the space the copy and its new tags take is checked up front.
        qint64 growth = 64 * 1024;
        for (int f = 0; f < FieldCount; ++f) {
            if (plan.changed >> f & 1u)
                growth += plan.values[f].size() * 4 + 64;
        }
        if (plan.picturesChanged) {
            for (const auto &p : plan.pictures)
                growth += p.data.size() + p.description.size() * 4 + p.mimeType.size() + 64;
        }
        if (!enoughSpace(temp.fd, srcInfo.size() + growth, &err))
            return false;
        {
            const int in = ::open(QFile::encodeName(src).constData(), O_RDONLY | O_CLOEXEC);
            if (in < 0) {
                err = QStringLiteral("cannot open %1: %2").arg(src, sysError());
                return false;
            }
            const bool ok = copyFd(in, temp.fd, &err);
            ::close(in);
            if (!ok)
                return false;
        }

        unsigned written = 0;
        if (faultAt(EngineTesting::Fault::Write)) {
            err = QStringLiteral("TagLib could not write the tags");
            return false;
        }
        if (anythingToWrite && !writeFile(temp.path, plan, &written, &err))
            return false;
        if (faultAt(EngineTesting::Fault::ShortWrite)) {
            const off_t end = ::lseek(temp.fd, 0, SEEK_END);
            if (::ftruncate(temp.fd, end > 64 ? end - 64 : 0) != 0)
                return false;
        }

        // Read the copy back: every value must be there as intended, and
        // nothing the user did not change may have gone.
        ReadState after;
        if (!readFile(temp.path, after, &why, withOthers)) {
            err = QStringLiteral("the written copy cannot be read back (%1); %2 was left untouched").arg(why, src);
            return false;
        }
        QStringList problems;
        // TagLib does not report failed writes, and a FLAC or MP3 stream cut
        // short still reads back with its old length; where the audio runs to
        // the end of the file, its last bytes must be there as before.
        if ((base.kind == Kind::Flac || base.kind == Kind::Mpeg) && !endsWithTag(src) && !endsWithTag(temp.path)
            && lastBytes(src) != lastBytes(temp.path))
            problems << QStringLiteral("the end of the audio data would not be kept");
        if (after.kind != base.kind)
            problems << QStringLiteral("the file kind changed");
        if (qAbs(after.props.lengthMs - base.props.lengthMs) > 2 || after.props.sampleRate != base.props.sampleRate
            || after.props.channels != base.props.channels || qAbs(after.props.bitrate - base.props.bitrate) > 1)
            problems << QStringLiteral("the audio properties changed");
        for (int f = 0; f < FieldCount; ++f) {
            if (normalised(f, after.values[f], base.kind) != normalised(f, plan.values[f], base.kind))
                problems << QStringLiteral("%1 would read \"%2\" instead of \"%3\"")
                                .arg(fieldName(f), after.values[f].left(60), plan.values[f].left(60));
        }
        QList<OrvaPicture> afterPictures;
        if (after.pictureCount > 0 && !readPictures(temp.path, afterPictures, &why))
            problems << QStringLiteral("the pictures cannot be read back");
        const QList<OrvaPicture> &wantPictures = plan.picturesChanged ? plan.pictures : basePictures;
        if (pictureView(afterPictures, base.kind) != pictureView(wantPictures, base.kind))
            problems << QStringLiteral("the pictures would not be kept as they are");
        if (after.tags & ~(base.tags | written))
            problems << QStringLiteral("a tag would be added that the file did not have");
        // Data the engine does not edit, and fields left alone, must survive.
        auto dropped = [&](const QString &line) {
            if ((plan.stripApe && line.startsWith(QLatin1String("APE|")))
                || (plan.stripId3v1 && line.startsWith(QLatin1String("ID3v1|"))))
                return true;
            const QString owner = ownerOf(line);
            if (owner == QLatin1String("P"))
                return true;
            bool isField = false;
            const int f = owner.toInt(&isField);
            return isField && (plan.changed >> f & 1u);
        };
        QStringList missing;
        QStringList remaining = after.others;
        for (const QString &line : base.others) {
            if (dropped(line))
                continue;
            if (!remaining.removeOne(line))
                missing << line.section(QLatin1Char('|'), 0, 0) + QLatin1Char(' ')
                               + line.section(QLatin1Char('|'), 2, 3).left(60);
        }
        for (const QString &line : remaining) {
            if (ownerOf(line) == QLatin1String("-"))
                problems << QStringLiteral("TagLib would change %1")
                                .arg(line.section(QLatin1Char('|'), 0, 0) + QLatin1Char(' ')
                                     + line.section(QLatin1Char('|'), 2, 3).left(60));
        }
        if (!missing.isEmpty())
            problems << QStringLiteral("the save would lose %1").arg(missing.join(QStringLiteral("; ")));
        if (!problems.isEmpty()) {
            err = QStringLiteral("%1 was left untouched, because %2")
                      .arg(src, problems.join(QStringLiteral(", ")));
            return false;
        }

        // Same owner and permissions as the file it replaces.
        struct stat st {};
        const QByteArray model = QFile::encodeName(dstInfo.exists() ? dst : src);
        if (::stat(model.constData(), &st) == 0) {
            ::fchmod(temp.fd, st.st_mode & 07777);
            if (::fchown(temp.fd, st.st_uid, st.st_gid) != 0) {
                // Not ours to give away: the copy stays owned by us.
            }
            if (!inPlace)
                copyAttributes(model, temp.fd);
        }
        if (::fsync(temp.fd) != 0) {
            err = QStringLiteral("flushing the temporary copy to disk failed: %1").arg(sysError());
            return false;
        }
        const QByteArray dstLocal = QFile::encodeName(dst);
        if (!inPlace) {
            if (faultAt(EngineTesting::Fault::Rename)) {
                errno = EXDEV;
                err = QStringLiteral("cannot replace %1: %2").arg(dst, sysError());
                return false;
            }
            if (::rename(QFile::encodeName(temp.path).constData(), dstLocal.constData()) != 0) {
                err = QStringLiteral("cannot replace %1: %2").arg(dst, sysError());
                return false;
            }
            temp.path.clear();  // it is the destination now
            // Rename keeps the save crash-safe but gives the path a new inode:
            // other hard links of the file keep the old contents, untouched.
            if (dstInfo.exists() && st.st_nlink > 1)
                KQLog(QStringLiteral("%1 had %2 hard links: the others keep the contents from before the save")
                          .arg(dst).arg(qulonglong(st.st_nlink)));
            const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dirFd >= 0) {
                ::fsync(dirFd);
                ::close(dirFd);
            }
        } else {
            KQLog(QStringLiteral("the folder of %1 is not writable: the verified copy is written over the file in place")
                      .arg(dst));
            const int out = ::open(dstLocal.constData(), O_WRONLY | O_CLOEXEC);
            if (out < 0) {
                err = QStringLiteral("cannot open %1 for writing: %2").arg(dst, sysError());
                return false;
            }
            // Running out of space half-way would leave the file damaged.
            const qint64 newSize = ::lseek(temp.fd, 0, SEEK_END);
            if (!enoughSpace(out, newSize - dstInfo.size() + 16 * 1024, &err)) {
                ::close(out);
                return false;
            }
            // Keep the file as it is, to put it back if writing over it fails.
            TempFile backup;
            {
                const int in = ::open(dstLocal.constData(), O_RDONLY | O_CLOEXEC);
                const bool saved = in >= 0 && backup.create(QDir::tempPath()) && copyFd(in, backup.fd, &err);
                if (in >= 0)
                    ::close(in);
                if (!saved) {
                    err = QStringLiteral("cannot keep a copy of %1 before writing over it: %2")
                              .arg(dst, err.isEmpty() ? sysError() : err);
                    ::close(out);
                    return false;
                }
            }
            ::lseek(temp.fd, 0, SEEK_SET);
            bool ok = copyFd(temp.fd, out, &err);
            const off_t size = ::lseek(temp.fd, 0, SEEK_END);
            if (ok && faultAt(EngineTesting::Fault::InPlaceWrite)) {
                if (::ftruncate(out, size / 2) != 0) {
                    // the file is damaged either way, which is what is asked for
                }
                err = QStringLiteral("writing %1 failed: %2").arg(dst, QString::fromLocal8Bit(std::strerror(EIO)));
                ok = false;
            }
            if (ok && ::ftruncate(out, size) != 0) {
                err = QStringLiteral("cannot set the size of %1: %2").arg(dst, sysError());
                ok = false;
            }
            if (ok && ::fsync(out) != 0) {
                err = QStringLiteral("flushing %1 to disk failed: %2").arg(dst, sysError());
                ok = false;
            }
            if (!ok) {
                QString again;
                const off_t oldSize = ::lseek(backup.fd, 0, SEEK_END);
                const bool restored = ::lseek(backup.fd, 0, SEEK_SET) == 0 && ::lseek(out, 0, SEEK_SET) == 0
                                      && copyFd(backup.fd, out, &again) && ::ftruncate(out, oldSize) == 0
                                      && ::fsync(out) == 0;
                if (restored) {
                    err += QStringLiteral("; %1 was put back as it was").arg(dst);
                } else {
                    // The user's only good copy: out of reach of the removal
                    // of stale temporary files.
                    QString kept = backup.path;
                    kept.chop(int(sizeof(kTempSuffix) - 1));
                    kept += QStringLiteral(".kept");
                    if (::rename(QFile::encodeName(backup.path).constData(), QFile::encodeName(kept).constData()) == 0)
                        backup.path = kept;
                    err += QStringLiteral("; %1 could not be put back, its earlier contents are kept in %2")
                               .arg(dst, backup.path);
                    KQLog(err);
                    backup.path.clear();
                }
            }
            ::close(out);
            if (!ok)
                return false;
        }

        if (sameFile) {
            // The file now holds what is shown; start again from it. Fields not
            // edited here show what the file holds, which another object of
            // the same file may have changed since this one read it; keeping
            // the old text would write it back at the next save.
            Values shown = now;
            for (int f = 0; f < FieldCount; ++f) {
                if (!(plan.changed >> f & 1u) && now[f] != after.values[f]) {
                    d->setValue(f, after.values[f]);
                    shown[f] = after.values[f];
                }
            }
            d->readValues = after.values;
            d->baseline = shown;
            d->eightBit = after.eightBit;
            d->tags = after.tags;
            d->id3v2Version = after.id3v2Version;
            d->props = after.props;
            d->fileKind = after.fileKind;
            d->tagVersion = after.tagVersion;
            d->picturesOnDisk = after.pictureCount;
            d->fileSize = after.fileSize;
            if (d->picturesLoaded) {
                QMutexLocker guard(&d->textLock);
                d->info.remove(picturesKey());
                d->picturesLoaded = false;
                d->picturesAsRead.clear();
            }
        }
        return true;
    } catch (const std::exception &e) {
        err = QStringLiteral("saving %1 failed: %2").arg(d->path, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        err = QStringLiteral("saving %1 failed").arg(d->path);
    }
    return false;
}

void OrvaMpegAudioFile::setStripAPE(bool strip) { d->stripApe = strip; }
void OrvaMpegAudioFile::setStripID3V1(bool strip) { d->stripId3v1 = strip; }
bool OrvaMpegAudioFile::stripAPE() const { return d->stripApe; }
bool OrvaMpegAudioFile::stripID3V1() const { return d->stripId3v1; }

OrvaAudioFilePtr OrvaAudioFileMgr::createAudioFileWithPath(const QString &path, bool dumpImmediately)
{
    Q_UNUSED(dumpImmediately);
    try {
        ReadState st;
        QString error;
        if (!readFile(path, st, &error)) {
            KQLog(QStringLiteral("cannot open %1: %2").arg(path, error));
            return nullptr;
        }
        OrvaAudioFilePtr file(st.kind == Kind::Mpeg ? new OrvaMpegAudioFile : new OrvaAudioFile);
        file->d->path = path;
        file->d->adopt(st);
        return file;
    } catch (const std::exception &e) {
        KQLog(QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        KQLog(QStringLiteral("cannot open %1: the file could not be read").arg(path));
    }
    return nullptr;
}
