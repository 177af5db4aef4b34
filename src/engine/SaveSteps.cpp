// The steps of a save: the plan, the check of the result held in memory, and
// putting it on disk.
#include "SaveSteps.h"

#include "EngineFaults.h"
#include "OverlayStream.h"
#include "UndoJournal.h"
#include "platform/KQLog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Engine {

namespace {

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

QString ownerOf(const QString &line) { return line.section(QLatin1Char('|'), 1, 1); }

bool samePictures(const QList<OrvaPicture> &a, const QList<OrvaPicture> &b, Kind kind)
{
    if (a.size() != b.size() || pictureView(a, kind) != pictureView(b, kind))
        return false;
    if (kind == Kind::Ape)
        return true;  // the view holds the data digests; APE keys pictures by type, not by order
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].data != b[i].data)
            return false;
    }
    return true;
}

}  // namespace

QStringList pictureView(const QList<OrvaPicture> &pics, Kind kind)
{
    // What a reader can see of a picture list in a format that holds less
    // than our picture objects (MP4 keeps only the image; APE keys pictures
    // by type). Image bytes are compared as bytes, or, for APE, by digest.
    QStringList out;
    if (kind == Kind::Ape) {
        const QStringList keys = apeCoverKeysFor(pics);
        for (qsizetype i = 0; i < pics.size(); ++i)
            out << (i < keys.size() ? keys[i].toUpper() : QStringLiteral("?")) + QLatin1Char('|') + pics[i].description
                       + QLatin1Char('|')
                       + QString::fromLatin1(QCryptographicHash::hash(pics[i].data, QCryptographicHash::Sha1).toHex());
        out.sort();
        return out;
    }
    for (const auto &p : pics) {
        QString line = QString::number(p.data.size());
        if (kind != Kind::Mp4)
            line += QLatin1Char('|') + (p.mimeType.isEmpty() ? sniffMime(p.data) : p.mimeType) + QLatin1Char('|')
                    + QString::number(storedPictureType(p.pictureType, kind)) + QLatin1Char('|') + p.description;
        out << line;
    }
    return out;
}

QByteArray pictureDigest(const QList<OrvaPicture> &pics, Kind kind)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(pictureView(pics, kind).join(QLatin1Char('\n')).toUtf8());
    for (const auto &p : pics)
        hash.addData(p.data);
    return hash.result();
}

bool makeWritePlan(const PlanInput &in, const ReadState &base, WritePlan *plan, QString *refusal)
{
    *plan = WritePlan();
    plan->kind = base.kind;
    for (int f = 0; f < FieldCount; ++f) {
        if (in.now[f] != in.readValues[f])
            plan->changed |= 1u << f;
        plan->values[f] = plan->changed >> f & 1u ? in.now[f] : base.values[f];
    }
    if (in.picturesHeld) {
        plan->pictures = in.pictures;
        // Pictures only held, not edited, leave alone what the file has now
        // (another object of the same file may have saved new ones).
        const bool edited = in.picturesAsRead.isEmpty() || pictureDigest(plan->pictures, base.kind) != in.picturesAsRead;
        plan->picturesChanged = edited && !samePictures(plan->pictures, base.pictures, base.kind);
    }
    if (base.kind == Kind::Mpeg) {
        plan->stripApe = in.stripApe && (base.tags & TagApe);
        plan->stripId3v1 = in.stripId3v1 && (base.tags & TagId3v1);
    }
    plan->legacyEncoding = in.encodingId;
    plan->legacyBytes = base.eightBit & ~plan->changed;
    if (plan->picturesChanged && base.kind == Kind::Ape) {
        const qsizetype room = apeCoverKeysFor(plan->pictures).size();
        if (room < plan->pictures.size()) {
            *refusal = QStringLiteral("an APE tag holds at most %1 pictures (one of each picture type), not %2")
                           .arg(room)
                           .arg(plan->pictures.size());
            return false;
        }
    }
    return true;
}

bool planWritesAnything(const WritePlan &plan)
{
    return plan.changed || plan.picturesChanged || plan.stripApe || plan.stripId3v1;
}

QStringList verifyWritten(const ReadState &base, const WritePlan &plan, unsigned tagsWritten, const ReadState &after,
                          const QByteArray &baseTail, const QByteArray &afterTail)
{
    QStringList problems;
    // TagLib does not report every fault, and a FLAC or MP3 stream cut short
    // still reads back with its old length: the last bytes of the audio
    // itself (tags around it left out) must be there as before.
    if (baseTail != afterTail)
        problems << QStringLiteral("the end of the audio data would not be kept");
    if (after.kind != base.kind)
        problems << QStringLiteral("the file kind changed");
    // TagLib works out an Ogg file's bitrate from its size, tags included.
    const bool bitrateKept = base.kind == Kind::OggVorbis || qAbs(after.props.bitrate - base.props.bitrate) <= 1;
    if (qAbs(after.props.lengthMs - base.props.lengthMs) > 2 || after.props.sampleRate != base.props.sampleRate
        || after.props.channels != base.props.channels || !bitrateKept)
        problems << QStringLiteral("the audio properties changed");
    for (int f = 0; f < FieldCount; ++f) {
        if (normalised(f, after.values[f], base.kind) != normalised(f, plan.values[f], base.kind))
            problems << QStringLiteral("%1 would read \"%2\" instead of \"%3\"")
                            .arg(fieldName(f), after.values[f].left(60), plan.values[f].left(60));
    }
    const QList<OrvaPicture> &wantPictures = plan.picturesChanged ? plan.pictures : base.pictures;
    if (!samePictures(after.pictures, wantPictures, base.kind))
        problems << QStringLiteral("the pictures would not be kept as they are");
    if (after.tags & ~(base.tags | tagsWritten))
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
            missing << line.section(QLatin1Char('|'), 0, 0) + QLatin1Char(' ') + line.section(QLatin1Char('|'), 2, 3).left(60);
    }
    for (const QString &line : std::as_const(remaining)) {
        if (ownerOf(line) == QLatin1String("-"))
            problems << QStringLiteral("TagLib would change %1")
                            .arg(line.section(QLatin1Char('|'), 0, 0) + QLatin1Char(' ')
                                 + line.section(QLatin1Char('|'), 2, 3).left(60));
    }
    if (!missing.isEmpty())
        problems << QStringLiteral("the save would lose %1").arg(missing.join(QStringLiteral("; ")));
    return problems;
}

namespace {

bool stillAsRead(const QString &path, const FileIdentity &source, QString *error)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && FileIdentity::of(st) == source)
        return true;
    *error = QStringLiteral("%1 was changed by another program while it was being saved; it was left as that program "
                            "wrote it")
                 .arg(path);
    return false;
}

// The new content as a new file beside the target, flushed, then put at the
// target (over it, or only where nothing is).
bool writeCopy(const WriteTarget &t, int sourceFd, const FileIdentity &source, const OverlayStream &content,
               TempFile &temp, QString *error)
{
    const QString what = QStringLiteral("the new copy of %1").arg(t.path);
    if (!enoughSpace(temp.fd, content.size() + 64 * 1024, what, error)) {
        *error += QStringLiteral("; the file was left untouched");
        return false;
    }
    if (t.isSource && !stillAsRead(t.path, source, error))
        return false;
    if (!content.writeTo(temp.fd, sourceFd, 0, what, error)) {
        if (t.isSource)
            stillAsRead(t.path, source, error);  // the better reason, when it is this one
        return false;
    }
    if (ENGINE_FAULT(ShortWrite) && ::ftruncate(temp.fd, off_t(qMax<qint64>(0, content.size() - 64))) != 0)
        return false;
    ENGINE_STEP(CopyWritten, t.path);

    // Same owner, permissions and extended attributes as the file it replaces.
    struct stat model {};
    int modelFd = sourceFd;
    int ownFd = -1;
    if (!t.isSource && ::stat(QFile::encodeName(t.path).constData(), &model) == 0) {
        QString why;
        ownFd = openRegular(t.path, O_RDONLY, &why, &model);
        if (ownFd >= 0)
            modelFd = ownFd;
    }
    if (modelFd == sourceFd)
        ::fstat(sourceFd, &model);
    ::fchmod(temp.fd, model.st_mode & 07777);
    if (::fchown(temp.fd, model.st_uid, model.st_gid) != 0) {
        // Not ours to give away: the copy stays owned by us.
    }
    copyAttributes(modelFd, temp.fd);
    if (ownFd >= 0)
        ::close(ownFd);

    if (::fsync(temp.fd) != 0) {
        *error = QStringLiteral("flushing %1 to disk failed: %2; the file was left untouched").arg(what, sysError());
        return false;
    }
    ENGINE_STEP(CopySynced, t.path);
    // What is on disk must be what was checked: as long, and ending the same.
    // Read through a descriptor of its own, as any reader will (some FUSE
    // file systems answer the writing descriptor from a stale buffer).
    {
        QString why;
        struct stat st {};
        const int back = openRegular(temp.path, O_RDONLY, &why, &st);
        const qint64 tail = qMin<qint64>(content.size(), 4096);
        QByteArray end(qsizetype(tail), Qt::Uninitialized);
        const bool same = back >= 0 && st.st_size == content.size()
                          && readFully(back, end.data(), tail, content.size() - tail)
                          && end == content.read(content.size() - tail, tail);
        if (back >= 0)
            ::close(back);
        if (!same) {
            *error = QStringLiteral("%1 did not come out as written (%2 of %3 bytes); the file was left untouched")
                         .arg(what)
                         .arg(qlonglong(st.st_size))
                         .arg(content.size());
            return false;
        }
    }
    // Another program's newer version of the file is not replaced by ours.
    if (t.isSource && !stillAsRead(t.path, source, error))
        return false;
    if (!placeFile(temp.path, t.path, t.placement, error))
        return false;
    temp.placed();
    // The rename gives the path a new inode: other hard links of the file
    // keep the old contents, untouched.
    if (t.isSource && model.st_nlink > 1)
        KQLog(QStringLiteral("%1 had %2 hard links: the others keep the contents from before the save")
                  .arg(t.path)
                  .arg(qulonglong(model.st_nlink)));
    syncFolder(QFileInfo(t.path).absolutePath());
    ENGINE_STEP(Placed, t.path);
    return true;
}

}  // namespace

bool writeResult(const WriteTarget &t, int sourceFd, const FileIdentity &source, const OverlayStream &content,
                 QString *error)
{
    ENGINE_STEP(BeforeWrite, t.path);
    if (t.isSource && content.sameShape()) {
        // Nothing moves: only the bytes that differ are written, in place.
        switch (Journal::writeInPlace(t.path, source, content, error)) {
        case Journal::Outcome::Written: return true;
        case Journal::Outcome::Failed: return false;
        case Journal::Outcome::NoJournal:
            KQLog(QStringLiteral("%1; %2 is written as a new copy instead").arg(*error, t.path));
            error->clear();
            break;
        }
    }
    const QString folder = QFileInfo(t.path).absolutePath();
    removeStaleTemps(folder);
    TempFile temp;
    if (!temp.create(folder)) {
        const int why = errno;
        if (t.isSource && (why == EACCES || why == EPERM || why == EROFS)) {
            // The folder takes no new file, the file itself may be written:
            // it is rewritten whole, behind a journal holding all of its old
            // bytes until the new ones are known good.
            KQLog(QStringLiteral("the folder of %1 is not writable: the file is rewritten in place behind an undo journal")
                      .arg(t.path));
            return Journal::writeInPlace(t.path, source, content, error) == Journal::Outcome::Written;
        }
        *error = QStringLiteral("cannot create a temporary file in %1: %2").arg(folder, sysError(why));
        return false;
    }
    return writeCopy(t, sourceFd, source, content, temp, error);
}

}  // namespace Engine
