// Opening, copying and placing files for the engine.
#include "FileAccess.h"

#include "EngineFaults.h"
#include "platform/KQLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Engine {

namespace {
const char kTempPrefix[] = ".velmora-save-";
const char kTempSuffix[] = ".tmp";

QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    return QStringLiteral("a special file");
}
}  // namespace

QString sysError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }
QString sysError() { return sysError(errno); }

FileIdentity FileIdentity::of(const struct stat &st)
{
    FileIdentity id;
    id.dev = quint64(st.st_dev);
    id.ino = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    id.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return id;
}

int openRegular(const QString &path, int accessMode, QString *error, struct stat *out)
{
    const QByteArray local = QFile::encodeName(path);
    struct stat st {};
    if (::stat(local.constData(), &st) != 0) {
        *error = errno == ENOENT ? QStringLiteral("no such file")
                                 : QStringLiteral("cannot open the file: %1").arg(sysError());
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("not a regular file (%1)").arg(kindOf(st.st_mode));
        return -1;
    }
    // O_NONBLOCK: if the path became a FIFO since the check, open returns at
    // once instead of waiting for a writer, and the check below refuses it.
    const int fd = ::open(local.constData(), accessMode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ENOENT ? QStringLiteral("no such file")
                                 : QStringLiteral("cannot open the file: %1").arg(sysError());
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = QStringLiteral("not a regular file (%1)").arg(kindOf(st.st_mode));
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (out)
        *out = st;
    return fd;
}

bool readFully(int fd, char *buf, qint64 len, qint64 offset)
{
    while (len > 0) {
        const ssize_t n = ::pread(fd, buf, size_t(qMin<qint64>(len, 1 << 30)), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;  // the file is shorter than it said
            return false;
        }
        buf += n;
        len -= n;
        offset += n;
    }
    return true;
}

bool writeFully(int fd, const char *buf, qint64 len, qint64 offset)
{
    while (len > 0) {
        const ssize_t n = ::pwrite(fd, buf, size_t(qMin<qint64>(len, 1 << 30)), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        buf += n;
        len -= n;
        offset += n;
    }
    return true;
}

bool copyRange(int from, qint64 fromOffset, int to, qint64 toOffset, qint64 len, const QString &what,
               QString *error)
{
    // Bytes that stay at their offset go in the kernel (no trip through our
    // memory; a clone on file systems that share extents). Bytes that move,
    // as the audio behind a tag that grew, go through a buffer: ext4 splices
    // those page by page, a third slower than a plain copy of 1 MiB at a time.
    while (len > 0 && fromOffset == toOffset) {
        loff_t in = fromOffset, out = toOffset;
        const ssize_t n = ::copy_file_range(from, &in, to, &out, size_t(qMin<qint64>(len, 1 << 30)), 0);
        if (n <= 0)
            break;
        fromOffset += n;
        toOffset += n;
        len -= n;
    }
    if (len == 0)
        return true;
    // One buffer per thread, kept: a fresh megabyte per save costs its pages.
    thread_local QByteArray buffer;
    if (buffer.size() < (1 << 20))
        buffer = QByteArray(1 << 20, Qt::Uninitialized);
    while (len > 0) {
        const qint64 chunk = qMin<qint64>(len, buffer.size());
        if (!readFully(from, buffer.data(), chunk, fromOffset)) {
            *error = QStringLiteral("reading the source of %1 failed: %2").arg(what, sysError());
            return false;
        }
        if (!writeFully(to, buffer.constData(), chunk, toOffset)) {
            *error = QStringLiteral("writing %1 failed: %2").arg(what, sysError());
            return false;
        }
        fromOffset += chunk;
        toOffset += chunk;
        len -= chunk;
    }
    return true;
}

bool enoughSpace(int fd, qint64 need, const QString &forWhat, QString *error)
{
    struct statvfs vfs {};
    if (::fstatvfs(fd, &vfs) != 0)
        return true;
    const qint64 avail = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
    if (avail >= need)
        return true;
    *error = QStringLiteral("not enough free space on the disk for %1 (%2 KB free, about %3 KB needed)")
                 .arg(forWhat)
                 .arg(avail / 1024)
                 .arg((need + 1023) / 1024);
    return false;
}

namespace {
// Never destroyed: its thread may still wait on it while the process exits.
struct Closer {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<int> fds;
    size_t closing = 0;
    bool started = false;
    void run()
    {
        for (;;) {
            std::vector<int> batch;
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [this] { return !fds.empty(); });
                batch.swap(fds);
                closing = batch.size();
            }
            for (int fd : batch)
                ::close(fd);
            std::lock_guard<std::mutex> guard(lock);
            closing = 0;
            done.notify_all();
        }
    }
};
Closer &closer()
{
    static Closer *c = new Closer;
    return *c;
}
}  // namespace

void closeReplaced(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
        Closer &c = closer();
        std::unique_lock<std::mutex> guard(c.lock);
        if (c.fds.size() < 16) {
            try {
                if (!c.started) {
                    std::thread([&c] { c.run(); }).detach();
                    c.started = true;
                }
                c.fds.push_back(fd);
                c.wake.notify_one();
                return;
            } catch (const std::system_error &) {
                // No thread to be had: closed here.
            }
        }
    }
    ::close(fd);
}

void waitForReplacedClosed()
{
    Closer &c = closer();
    std::unique_lock<std::mutex> guard(c.lock);
    c.done.wait(guard, [&c] { return c.fds.empty() && c.closing == 0; });
}

TempFile::~TempFile()
{
    if (!path.isEmpty())
        ::unlink(QFile::encodeName(path).constData());
    if (fd >= 0)
        ::close(fd);
}

bool TempFile::create(const QString &folder)
{
    if (ENGINE_FAULT(TempInFolder)) {
        errno = EACCES;
        return false;
    }
    QByteArray tmpl = QFile::encodeName(
        QDir(folder).filePath(QLatin1String(kTempPrefix) + QStringLiteral("XXXXXX") + QLatin1String(kTempSuffix)));
    fd = ::mkostemps(tmpl.data(), int(sizeof(kTempSuffix) - 1), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::flock(fd, LOCK_EX);
    path = QFile::decodeName(tmpl);
    return true;
}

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
        QString why;
        const int fd = openRegular(p, O_RDONLY, &why);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (::unlink(QFile::encodeName(p).constData()) == 0)
                KQLog(QStringLiteral("removed a temporary file left by an interrupted save: %1").arg(p));
        }
        ::close(fd);
    }
}

bool placeFile(const QString &temp, const QString &target, Placement placement, QString *error)
{
    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(target);
    auto fail = [&](int err) {
        *error = err == EEXIST ? QStringLiteral("cannot put the new file at %1: something else is there now").arg(target)
                               : QStringLiteral("cannot put the new file at %1: %2").arg(target, sysError(err));
        return false;
    };
    if (placement == Placement::Replace) {
        if (ENGINE_FAULT(Rename))
            return fail(EXDEV);
        return ::rename(from.constData(), to.constData()) == 0 || fail(errno);
    }
    int rc = -1, why = EINVAL;
    if (!ENGINE_FAULT(NoRenameNoReplace)) {
        rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        why = errno;
    }
    if (rc == 0)
        return true;
    if (why != EINVAL && why != ENOSYS && why != EOPNOTSUPP)
        return fail(why);
    // No no-replace rename here: a hard link refuses an existing name too.
    why = EPERM;
    if (!ENGINE_FAULT(NoHardLinks)) {
        rc = ::link(from.constData(), to.constData());
        why = errno;
    }
    if (rc == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (why != EPERM && why != EOPNOTSUPP && why != ENOSYS && why != EMLINK)
        return fail(why);
    // Neither (FAT through an old driver, some network shares): claim the name
    // exclusively, then rename over our own empty claim. A crash in between
    // leaves an empty file under the new name, never a replaced one.
    const int claim = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0)
        return fail(errno);
    ::close(claim);
    if (::rename(from.constData(), to.constData()) != 0) {
        const int err = errno;
        ::unlink(to.constData());
        return fail(err);
    }
    return true;
}

}  // namespace Engine
