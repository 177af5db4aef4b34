#include "rename/RenameFileOps.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "editing/KQConfirmExportWndCtl.h"  // SaveFileOps::isWritablePath
#include "platform/FileSync.h"

using FileSync::copyAttributes;
using FileSync::syncFolder;

namespace {
std::atomic<bool> gRefuseNoReplace{false};
std::atomic<bool> gRefuseLinks{false};
std::atomic<bool> gCutShort{false};

QString errorText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }
QString folderOf(const QString &path) { return QFileInfo(path).absolutePath(); }

int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (gRefuseNoReplace.load()) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
}

int hardLink(const QByteArray &from, const QByteArray &to)
{
    if (gRefuseLinks.load()) {
        errno = EPERM;
        return -1;
    }
    return ::link(from.constData(), to.constData());
}

// The answers of a file system that cannot do what was asked (as opposed to
// one that refused for a reason that holds for any way of moving).
bool unsupported(int e) { return e == EINVAL || e == ENOSYS || e == EOPNOTSUPP || e == ENOTSUP; }
bool noHardLinks(int e) { return e == EPERM || unsupported(e) || e == EMLINK || e == EXDEV; }

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies the rest of `in` to `out`: the kernel's copy within one kind of
// file system, sendfile across kinds (one copy in the kernel instead of two
// through a buffer), plain reads and writes where neither is offered.
bool copyData(int in, int out, qint64 *copied, QString *error)
{
    enum { KernelCopy, SendFile, ReadWrite } way = KernelCopy;
    QByteArray buffer;
    for (;;) {
        ssize_t n = 0;
        if (way == KernelCopy)
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        else if (way == SendFile)
            n = ::sendfile(out, in, nullptr, size_t(1) << 30);
        if (way != ReadWrite) {
            if (n > 0) {
                *copied += n;
                continue;
            }
            if (n == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && !unsupported(errno) && errno != EPERM && errno != EBADF) {
                *error = QStringLiteral("cannot copy the data: %1").arg(errorText(errno));
                return false;
            }
            way = way == KernelCopy ? SendFile : ReadWrite;
            if (way == ReadWrite)
                buffer.resize(128 * 1024);
            continue;
        }
        n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = QStringLiteral("cannot read the file: %1").arg(errorText(errno));
            return false;
        }
        if (!writeAll(out, buffer.constData(), size_t(n))) {
            *error = QStringLiteral("cannot write the copy: %1").arg(errorText(errno));
            return false;
        }
        *copied += n;
    }
}

// Puts the finished temporary file at `target`, never over anything there.
int placeWithoutReplacing(const QByteArray &tmp, const QByteArray &target)
{
    if (hardLink(tmp, target) == 0) {
        ::unlink(tmp.constData());
        return 0;
    }
    if (!noHardLinks(errno))
        return -1;
    if (renameNoReplace(tmp, target) == 0)
        return 0;
    if (!unsupported(errno))
        return -1;
    // Neither: claim the name with an empty file first; the rename then
    // replaces only that.
    const int claim = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0)
        return -1;
    ::close(claim);
    if (::rename(tmp.constData(), target.constData()) != 0) {
        const int e = errno;
        ::unlink(target.constData());
        errno = e;
        return -1;
    }
    return 0;
}

void copyFile(const QString &source, const QString &target, RenameFileOps::MoveResult &r)
{
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(target);
    const QString folder = folderOf(target);
    auto fail = [&r](const QString &why) { r.error = why; };

    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(QStringLiteral("cannot open %1: %2").arg(source, errorText(errno)));
    struct stat st { };
    const bool statOk = ::fstat(in, &st) == 0;
    if (!statOk || !S_ISREG(st.st_mode)) {
        const QString why = statOk ? QStringLiteral("not a regular file") : errorText(errno);
        ::close(in);
        return fail(QStringLiteral("cannot read %1: %2").arg(source, why));
    }
    struct statvfs vfs { };
    if (::statvfs(QFile::encodeName(folder).constData(), &vfs) == 0
        && qint64(vfs.f_bavail) * qint64(vfs.f_frsize) < qint64(st.st_size)) {
        ::close(in);
        return fail(QStringLiteral("not enough free space in %1 for %2 bytes").arg(folder).arg(st.st_size));
    }

    QByteArray tmpl = QFile::encodeName(folder + QStringLiteral("/.velmora-save-XXXXXX.tmp"));
    const int out = ::mkostemps(tmpl.data(), 4, O_CLOEXEC);
    if (out < 0) {
        const QString why = errorText(errno);
        ::close(in);
        return fail(QStringLiteral("cannot create a file in %1: %2").arg(folder, why));
    }
    ::flock(out, LOCK_EX);
    auto abandon = [&](const QString &why) {
        ::close(in);
        ::close(out);
        ::unlink(tmpl.constData());
        fail(why);
    };

    qint64 copied = 0;
    QString why;
    if (!copyData(in, out, &copied, &why))
        return abandon(why);
    if (gCutShort.load() && copied > 0)
        (void)::ftruncate(out, copied - 1);
    // Owner first: a change of owner clears the set-id bits the mode restores.
    if (::fchown(out, st.st_uid, st.st_gid) != 0) {
        // only the superuser may give a file away
    }
    ::fchmod(out, st.st_mode & 07777);
    copyAttributes(in, out);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    if (::fsync(out) != 0)
        return abandon(QStringLiteral("cannot flush the copy to disk: %1").arg(errorText(errno)));
    struct stat written { };
    if (::fstat(out, &written) != 0 || written.st_size != st.st_size || copied != st.st_size)
        return abandon(QStringLiteral("the copy holds %1 bytes instead of %2; the file was left where it was")
                           .arg(qint64(written.st_size))
                           .arg(qint64(st.st_size)));
    ::close(in);
    if (::close(out) != 0) {
        const QString e = errorText(errno);
        ::unlink(tmpl.constData());
        return fail(QStringLiteral("cannot finish the copy: %1").arg(e));
    }
    if (placeWithoutReplacing(tmpl, dst) != 0) {
        const int e = errno;
        ::unlink(tmpl.constData());
        r.targetTaken = e == EEXIST;
        return fail(QStringLiteral("cannot put the copy at %1: %2").arg(target, errorText(e)));
    }
    syncFolder(folder);
    r.moved = true;
    r.route = RenameFileOps::Route::Copied;
}

void removeOriginal(const QString &source, bool folderWritable, RenameFileOps::MoveResult &r)
{
    if (!folderWritable) {
        r.removed = false;
        r.removeError = QStringLiteral("%1: %2 is write-protected").arg(errorText(EACCES), folderOf(source));
        return;
    }
    if (::unlink(QFile::encodeName(source).constData()) != 0) {
        r.removed = false;
        r.removeError = QStringLiteral("%1: %2").arg(errorText(errno), source);
        return;
    }
    r.removed = true;
}
}  // namespace

RenameFileOps::MoveResult RenameFileOps::moveFile(const QString &source, const QString &target)
{
    MoveResult r;
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(target);
    const QString sourceFolder = folderOf(source);
    const QString targetFolder = folderOf(target);
    struct stat st { };
    if (::lstat(src.constData(), &st) != 0) {
        r.error = QStringLiteral("cannot read %1: %2").arg(source, errorText(errno));
        return r;
    }
    const bool sameFolder = sourceFolder == targetFolder;
    const bool targetWritable = SaveFileOps::isWritablePath(targetFolder);
    if (!targetWritable) {
        r.error = QStringLiteral("%1: %2 cannot be written").arg(errorText(EACCES), targetFolder);
        return r;
    }
    const bool sourceWritable = sameFolder || SaveFileOps::isWritablePath(sourceFolder);

    if (sourceWritable) {
        if (renameNoReplace(src, dst) == 0) {
            r.moved = r.removed = true;
            r.route = Route::Renamed;
            syncFolder(targetFolder);
            if (!sameFolder)
                syncFolder(sourceFolder);
            return r;
        }
        int e = errno;
        if (e == EEXIST) {
            r.targetTaken = true;
            r.error = QStringLiteral("%1: %2").arg(errorText(e), target);
            return r;
        }
        if (unsupported(e)) {
            if (hardLink(src, dst) == 0) {
                r.moved = true;
                r.route = Route::Linked;
                syncFolder(targetFolder);
                removeOriginal(source, true, r);
                if (!sameFolder)
                    syncFolder(sourceFolder);
                return r;
            }
            e = errno;
            if (e == EEXIST) {
                r.targetTaken = true;
                r.error = QStringLiteral("%1: %2").arg(errorText(e), target);
                return r;
            }
            if (!noHardLinks(e)) {
                r.error = QStringLiteral("cannot link %1 to %2: %3").arg(source, target, errorText(e));
                return r;
            }
        } else if (e != EXDEV && e != EACCES && e != EPERM) {
            r.error = QStringLiteral("cannot rename %1 to %2: %3").arg(source, target, errorText(e));
            return r;
        }
    }
    // Another file system, no way to rename here, or a protected source
    // folder (the copy is made; the original stays).
    copyFile(source, target, r);
    if (r.moved)
        removeOriginal(source, sourceWritable, r);
    return r;
}

void RenameFileOps::Testing::refuseNoReplaceRename(bool refuse) { gRefuseNoReplace.store(refuse); }
void RenameFileOps::Testing::refuseHardLinks(bool refuse) { gRefuseLinks.store(refuse); }
void RenameFileOps::Testing::cutCopyShort(bool cut) { gCutShort.store(cut); }
