// Undo journals of in-place writes: the slot files, the write itself, and the
// roll-back of what a crash left half-done.
#include "UndoJournal.h"

#include "EngineFaults.h"
#include "platform/KQLog.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace Engine::Journal {

namespace {

// A slot file: a 64-byte header, then the record, then (for a file
// rewritten whole) the file's old bytes. The header's digest covers record
// and old bytes, so a journal whose writing was cut short is told apart from
// one that was flushed before the file was touched.
const char kMagic[8] = {'V', 'L', 'M', 'J', 'R', 'N', 'L', '1'};
constexpr qint64 kHeader = 64;
constexpr quint32 kClean = 0;
constexpr quint32 kActive = 1;
// A write that failed and could not be put back at once: its save was
// reported as not done, so every file goes back to its old bytes, also one
// that holds all its new ones.
constexpr quint32 kUndo = 2;
bool unfinished(quint32 state) { return state == kActive || state == kUndo; }
// A file written by us has a modification time from shortly after its
// journal was written; one much later was written by someone else since.
constexpr qint64 kOwnWriteWindowNs = 10LL * 60 * 1000000000LL;
// How long a journal waits for the folder of its file to come back.
constexpr qint64 kFolderWaitNs = 30LL * 24 * 3600 * 1000000000LL;

struct Header {
    quint32 state = kClean;
    quint64 bodyLen = 0;
    quint64 recordLen = 0;
    QByteArray digest;
};

QByteArray renderHeader(quint32 state, quint64 bodyLen, quint64 recordLen, const QByteArray &digest)
{
    QByteArray h(kHeader, '\0');
    std::memcpy(h.data(), kMagic, 8);
    qToLittleEndian<quint32>(state, h.data() + 8);
    qToLittleEndian<quint64>(bodyLen, h.data() + 16);
    std::memcpy(h.data() + 24, digest.constData(), size_t(qMin<qsizetype>(digest.size(), 20)));
    qToLittleEndian<quint64>(recordLen, h.data() + 44);
    return h;
}

bool readHeader(int fd, Header *out)
{
    char h[kHeader];
    if (::pread(fd, h, sizeof h, 0) != kHeader || std::memcmp(h, kMagic, 8) != 0)
        return false;
    out->state = qFromLittleEndian<quint32>(h + 8);
    out->bodyLen = qFromLittleEndian<quint64>(h + 16);
    out->digest = QByteArray(h + 24, 20);
    out->recordLen = qFromLittleEndian<quint64>(h + 44);
    return true;
}

bool markClean(int fd)
{
    char state[4];
    qToLittleEndian<quint32>(kClean, state);
    return ::pwrite(fd, state, 4, 8) == 4;
}

void markUndo(int fd)
{
    char state[4];
    qToLittleEndian<quint32>(kUndo, state);
    if (::pwrite(fd, state, 4, 8) == 4)
        ::fdatasync(fd);
}

struct Region {
    qint64 offset = 0;
    QByteArray oldBytes;
    QByteArray newBytes;
};

struct Record {
    QString path;
    FileIdentity before;
    qint64 newSize = 0;
    qint64 writtenAtNs = 0;
    bool whole = false;
    QList<Region> regions;   // !whole
    QByteArray oldDigest;    // whole: SHA-1 of the old bytes (kept after the record)
    QByteArray newDigest;    // whole: SHA-1 of the new content
};

QByteArray renderRecord(const Record &r)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_4);
    s << quint32(1) << r.path << r.before.dev << r.before.ino << r.before.size << r.before.mtimeNs << r.newSize
      << r.writtenAtNs << r.whole;
    if (r.whole) {
        s << r.oldDigest << r.newDigest;
    } else {
        s << quint32(r.regions.size());
        for (const Region &g : r.regions)
            s << g.offset << g.oldBytes << g.newBytes;
    }
    return out;
}

// Several files written in place behind one journal: version 2, the write
// time once, then each file's path, identity and regions.
QByteArray renderRecords(const QList<Record> &records, qint64 writtenAtNs)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_4);
    s << quint32(2) << writtenAtNs << quint32(records.size());
    for (const Record &r : records) {
        s << r.path << r.before.dev << r.before.ino << r.before.size << r.before.mtimeNs << quint32(r.regions.size());
        for (const Region &g : r.regions)
            s << g.offset << g.oldBytes << g.newBytes;
    }
    return out;
}

bool parseRecord(const QByteArray &bytes, Record *r);

bool parseRecords(const QByteArray &bytes, QList<Record> *records, qint64 *writtenAtNs)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 version = 0;
    s >> version;
    if (version == 1) {
        Record r;
        if (!parseRecord(bytes, &r))
            return false;
        *writtenAtNs = r.writtenAtNs;
        *records = {r};
        return true;
    }
    if (version != 2)
        return false;
    quint32 count = 0;
    s >> *writtenAtNs >> count;
    for (quint32 n = 0; n < count && s.status() == QDataStream::Ok; ++n) {
        Record r;
        quint32 regions = 0;
        s >> r.path >> r.before.dev >> r.before.ino >> r.before.size >> r.before.mtimeNs >> regions;
        r.newSize = r.before.size;
        r.writtenAtNs = *writtenAtNs;
        for (quint32 i = 0; i < regions && s.status() == QDataStream::Ok; ++i) {
            Region g;
            s >> g.offset >> g.oldBytes >> g.newBytes;
            if (g.oldBytes.size() != g.newBytes.size())
                return false;
            r.regions << g;
        }
        if (r.path.isEmpty())
            return false;
        *records << r;
    }
    return s.status() == QDataStream::Ok && !records->isEmpty();
}

bool parseRecord(const QByteArray &bytes, Record *r)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 version = 0;
    s >> version;
    if (version != 1)
        return false;
    s >> r->path >> r->before.dev >> r->before.ino >> r->before.size >> r->before.mtimeNs >> r->newSize
        >> r->writtenAtNs >> r->whole;
    if (r->whole) {
        s >> r->oldDigest >> r->newDigest;
    } else {
        quint32 n = 0;
        s >> n;
        for (quint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
            Region g;
            s >> g.offset >> g.oldBytes >> g.newBytes;
            if (g.oldBytes.size() != g.newBytes.size())
                return false;
            r->regions << g;
        }
    }
    return s.status() == QDataStream::Ok && !r->path.isEmpty();
}

qint64 nowNs()
{
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// SHA-1 of `len` bytes of `fd` from `from`; empty when they cannot be read.
QByteArray digestOf(int fd, qint64 from, qint64 len)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QByteArray buf(int(qMin<qint64>(qMax<qint64>(len, 1), 1 << 20)), Qt::Uninitialized);
    while (len > 0) {
        const qint64 n = qMin<qint64>(len, buf.size());
        if (!readFully(fd, buf.data(), n, from))
            return {};
        hash.addData(QByteArrayView(buf.constData(), n));
        from += n;
        len -= n;
    }
    return hash.result();
}

void restoreTime(int fd, qint64 mtimeNs)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(mtimeNs / 1000000000LL);
    times[1].tv_nsec = long(mtimeNs % 1000000000LL);
    ::futimens(fd, times);
}

// Puts the old bytes of `r` back into `fd`, flushes, and gives the file its
// old modification time: afterwards it is as it was before the write.
bool rollBack(int fd, const Record &r, int slot, qint64 blobAt, QString *error)
{
    bool ok = !ENGINE_FAULT(RollbackWrite);
    if (!ok)
        errno = EIO;
    if (ok && r.whole) {
        ok = copyRange(slot, blobAt, fd, 0, r.before.size, QStringLiteral("the old contents of %1").arg(r.path), error)
             && ::ftruncate(fd, off_t(r.before.size)) == 0;
    } else if (ok) {
        for (const Region &g : r.regions) {
            if (!writeFully(fd, g.oldBytes.constData(), g.oldBytes.size(), g.offset)) {
                ok = false;
                break;
            }
        }
    }
    if (ok)
        ok = ::fsync(fd) == 0;
    if (!ok) {
        if (error->isEmpty())
            *error = sysError();
        return false;
    }
    restoreTime(fd, r.before.mtimeNs);
    return true;
}

enum class Fate { Clean, Done, KeptAside, Later };

QString keptFolder(const QString &dir) { return dir + QStringLiteral("/kept"); }

// The slot at `slotPath`, opened read-write and locked by us: finish what its
// writer left, so that afterwards it is clean (or moved aside).
// What the file of one record needs after a crash: nothing more (Done: it
// holds its old or all its new bytes now), to be left alone (KeepAside: it
// was changed since, `why` says how), or another try later.
enum class FileFate { Done, KeepAside, Later };

FileFate recoverFile(const Record &r, qint64 writtenAtNs, int slot, qint64 blobAt, bool blobOk, bool undo, QString *why,
                     QString *missingFolder)
{
    QString reason;
    struct stat st {};
    const int fd = openRegular(r.path, O_RDWR, &reason, &st);
    if (fd < 0) {
        if (!QFileInfo::exists(r.path)) {
            // Its folder gone too: a disk not plugged in (or not mounted
            // yet), whose file is put back when it is there again. A folder
            // gone for a month was deleted.
            const QString folder = QFileInfo(r.path).absolutePath();
            if (!QFileInfo::exists(folder) && nowNs() - writtenAtNs < kFolderWaitNs) {
                *missingFolder = folder;
                return FileFate::Later;
            }
            *why = QStringLiteral("the file is no longer there");
            return FileFate::KeepAside;
        }
        KQLog(QStringLiteral("an interrupted save of %1 cannot be undone yet: %2").arg(r.path, reason));
        return FileFate::Later;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const FileIdentity now = FileIdentity::of(st);
    if (!now.sameInode(r.before)) {
        *why = QStringLiteral("another file is at that path now");
        return FileFate::KeepAside;
    }
    const bool ownTime = now.mtimeNs == r.before.mtimeNs
                         || (now.mtimeNs >= writtenAtNs - 2000000000LL && now.mtimeNs <= writtenAtNs + kOwnWriteWindowNs);
    bool finished = false, untouched = false;
    if (r.whole) {
        const qint64 lo = qMin(r.before.size, r.newSize), hi = qMax(r.before.size, r.newSize);
        if (now.size < lo || now.size > hi || !ownTime) {
            *why = QStringLiteral("the file was changed since");
            return FileFate::KeepAside;
        }
        const QByteArray current = digestOf(fd, 0, now.size);
        finished = now.size == r.newSize && current == r.newDigest;
        untouched = now.size == r.before.size && current == r.oldDigest;
        if (!finished && !untouched && !blobOk) {
            *why = QStringLiteral("the journal's copy of the old contents is incomplete");
            return FileFate::KeepAside;
        }
    } else {
        if (now.size != r.before.size) {
            *why = QStringLiteral("the file's length changed since");
            return FileFate::KeepAside;
        }
        bool allNew = true, allOld = true;
        for (const Region &g : r.regions) {
            QByteArray cur(g.oldBytes.size(), Qt::Uninitialized);
            if (!readFully(fd, cur.data(), cur.size(), g.offset)) {
                KQLog(QStringLiteral("an interrupted save of %1 cannot be undone yet: %2").arg(r.path, sysError()));
                return FileFate::Later;
            }
            for (qsizetype i = 0; i < cur.size(); ++i) {
                const bool isOld = cur[i] == g.oldBytes[i], isNew = cur[i] == g.newBytes[i];
                if (!isOld && !isNew) {
                    *why = QStringLiteral("bytes it wrote were changed since");
                    return FileFate::KeepAside;
                }
                allOld = allOld && isOld;
                allNew = allNew && isNew;
            }
        }
        if (!ownTime) {
            *why = QStringLiteral("the file was changed since");
            return FileFate::KeepAside;
        }
        finished = allNew;
        untouched = allOld;
    }
    if (finished && (!undo || !blobOk)) {
        KQLog(QStringLiteral("an interrupted save of %1 had written all its bytes; the file keeps its new tags").arg(r.path));
    } else if (!untouched) {
        QString error;
        if (!rollBack(fd, r, slot, blobAt, &error)) {
            KQLog(QStringLiteral("an interrupted save of %1 cannot be undone yet: %2").arg(r.path, error));
            return FileFate::Later;
        }
        KQLog(QStringLiteral("an interrupted save of %1 was undone: the file is as it was before").arg(r.path));
    }
    return FileFate::Done;
}

// `waitingFor`, when given, gets the missing folders that alone keep the
// journal from being finished (empty: it may be tried again at any time).
Fate recoverSlot(int slot, const QString &slotPath, const QString &dir, QStringList *waitingFor = nullptr)
{
    Header h;
    if (!readHeader(slot, &h) || !unfinished(h.state))
        return Fate::Clean;
    // A record is as big as the bytes its writer saved (16 files with moved
    // covers are hundreds of MiB): only one longer than the slot holds was
    // cut short before its flush, when no file had been touched yet.
    struct stat slotStat {};
    if (::fstat(slot, &slotStat) != 0)
        return Fate::Later;
    if (h.recordLen > h.bodyLen || h.recordLen > quint64(qMax<qint64>(0, qint64(slotStat.st_size) - kHeader))) {
        markClean(slot);
        return Fate::Clean;
    }
    QByteArray record(qsizetype(h.recordLen), Qt::Uninitialized);
    QList<Record> records;
    qint64 writtenAtNs = 0;
    if (!readFully(slot, record.data(), record.size(), kHeader)
        || QCryptographicHash::hash(record, QCryptographicHash::Sha1) != h.digest
        || !parseRecords(record, &records, &writtenAtNs)) {
        // Its writing was cut short: no file was touched.
        markClean(slot);
        return Fate::Clean;
    }
    const qint64 blobAt = kHeader + qint64(h.recordLen);
    // The old bytes of a whole rewrite are checked against the record: a
    // copy cut short means the write of the file never began.
    const Record &first = records.first();
    const bool blobOk = !first.whole
                        || (qint64(h.bodyLen - h.recordLen) == first.before.size
                            && digestOf(slot, blobAt, first.before.size) == first.oldDigest);

    // Every file of the journal is seen to; the journal is done with when
    // each is, and kept aside when one of them was changed since.
    QStringList reasons, missing;
    bool later = false, laterForOtherReasons = false;
    for (const Record &r : std::as_const(records)) {
        QString why, folder;
        switch (recoverFile(r, writtenAtNs, slot, blobAt, blobOk, h.state == kUndo, &why, &folder)) {
        case FileFate::Done: break;
        case FileFate::Later:
            later = true;
            laterForOtherReasons = laterForOtherReasons || folder.isEmpty();
            if (!folder.isEmpty() && !missing.contains(folder))
                missing << folder;
            break;
        case FileFate::KeepAside: reasons << QStringLiteral("%1 (%2)").arg(r.path, why); break;
        }
    }
    if (later) {
        if (waitingFor && !laterForOtherReasons)
            *waitingFor = missing;
        return Fate::Later;
    }
    if (reasons.isEmpty()) {
        markClean(slot);
        return Fate::Done;
    }
    QDir().mkpath(keptFolder(dir));
    // Never over another kept journal: files of one name are common ("01.mp3"),
    // and a kept journal holds the only copy of its file's old bytes.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QString name = first.path.section(QLatin1Char('/'), -1);
    QString kept;
    int moved = -1;
    for (int n = 0; n < 1000 && moved != 0; ++n) {
        kept = keptFolder(dir) + QStringLiteral("/%1-%2%3.journal")
                                     .arg(stamp, name, n ? QStringLiteral("-%1").arg(n) : QString());
        moved = ::renameat2(AT_FDCWD, QFile::encodeName(slotPath).constData(), AT_FDCWD,
                            QFile::encodeName(kept).constData(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL && !QFileInfo::exists(kept))  // no such rename on this file system
            moved = ::rename(QFile::encodeName(slotPath).constData(), QFile::encodeName(kept).constData());
        if (moved != 0 && errno != EEXIST)
            break;
    }
    const QString what = reasons.join(QStringLiteral("; "));
    if (moved != 0) {
        KQLog(QStringLiteral("the undo journal of %1 was not applied: %2; it stays in %3").arg(first.path, what, slotPath));
        return Fate::Later;
    }
    KQLog(QStringLiteral("the undo journal of %1 was not applied: %2; it is kept in %3").arg(first.path, what, kept));
    return Fate::KeptAside;
}

class Store {
public:
    static Store &get()
    {
        static Store store;
        return store;
    }

    QString dir()
    {
        QMutexLocker guard(&mLock);
        return mDir;
    }

    void recoverLeftovers()
    {
        QMutexLocker guard(&mLock);
        struct stat st {};
        if (::stat(QFile::encodeName(mDir).constData(), &st) != 0)
            return;
        const qint64 stamp = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        if (stamp != mStamp) {
            scanLocked();
            mStamp = stamp;
        }
        for (auto it = mOthers.begin(); it != mOthers.end();) {
            Header h;
            if (!readHeader(it->fd, &h) || !unfinished(h.state)) {
                ++it;
                continue;
            }
            // One waiting for its files' folders (a disk not plugged in) is
            // tried again once one of them is back, not at every file read.
            if (!it->waitingFor.isEmpty()
                && std::none_of(it->waitingFor.cbegin(), it->waitingFor.cend(),
                                [](const QString &f) { return QFileInfo::exists(f); })) {
                ++it;
                continue;
            }
            // Active: its writer is at work, or was and is gone.
            const int rw = ::open(QFile::encodeName(it->path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            struct stat rs {};
            if (rw < 0 || ::fstat(rw, &rs) != 0 || quint64(rs.st_ino) != it->ino) {
                if (rw >= 0)
                    ::close(rw);
                ::close(it->fd);
                it = mOthers.erase(it);
                continue;
            }
            if (::flock(rw, LOCK_EX | LOCK_NB) != 0) {
                ::close(rw);
                ++it;
                continue;
            }
            it->waitingFor.clear();
            const Fate fate = recoverSlot(rw, it->path, mDir, &it->waitingFor);
            ::close(rw);
            if (fate == Fate::KeptAside) {
                ::close(it->fd);
                it = mOthers.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A clean slot, locked for us; -1 with a reason.
    int acquire(QString *path, QString *error)
    {
        QMutexLocker guard(&mLock);
        if (!mIdle.empty()) {
            const auto slot = mIdle.back();
            mIdle.pop_back();
            *path = slot.second;
            return slot.first;
        }
        if (!QDir().mkpath(mDir)) {
            *error = QStringLiteral("cannot make the folder %1").arg(mDir);
            return -1;
        }
        ::chmod(QFile::encodeName(mDir).constData(), 0700);
        for (int n = 0; n < 64; ++n) {
            const QString p = QStringLiteral("%1/slot-%2.journal").arg(mDir).arg(n);
            const QByteArray local = QFile::encodeName(p);
            bool created = false;
            int fd = ::open(local.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0 && errno == ENOENT) {
                fd = ::open(local.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
                created = fd >= 0;
                if (fd < 0 && errno == EEXIST)
                    continue;
            }
            if (fd < 0) {
                *error = QStringLiteral("cannot open %1: %2").arg(p, sysError());
                return -1;
            }
            struct stat st {};
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                continue;
            }
            if (created) {
                const QByteArray h = renderHeader(kClean, 0, 0, QByteArray());
                if (!writeFully(fd, h.constData(), h.size(), 0) || ::fsync(fd) != 0 || !syncFolder(mDir)) {
                    *error = QStringLiteral("cannot write %1: %2").arg(p, sysError());
                    ::close(fd);
                    ::unlink(local.constData());
                    return -1;
                }
            } else {
                const Fate fate = recoverSlot(fd, p, mDir);
                if (fate == Fate::KeptAside || fate == Fate::Later) {
                    ::close(fd);
                    continue;
                }
            }
            mMine.insert(quint64(st.st_ino));
            for (auto it = mOthers.begin(); it != mOthers.end(); ++it) {
                if (it->ino == quint64(st.st_ino)) {
                    ::close(it->fd);
                    mOthers.erase(it);
                    break;
                }
            }
            *path = p;
            return fd;
        }
        *error = QStringLiteral("every journal slot in %1 is in use").arg(mDir);
        return -1;
    }

    // Back to the pool when clean; otherwise unlocked, so that the next
    // reading of a file (in this process or another) rolls it back.
    void release(int fd, const QString &path, bool clean)
    {
        QMutexLocker guard(&mLock);
        if (clean) {
            mIdle.emplace_back(fd, path);
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            mMine.remove(quint64(st.st_ino));
        ::close(fd);
        mStamp = -1;
    }

private:
    Store()
    {
        QString base = qEnvironmentVariable("XDG_STATE_HOME");
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            base = QDir::homePath() + QStringLiteral("/.local/state");
        mDir = base + QStringLiteral("/Velmora/journals");
    }

    void scanLocked()
    {
        const QStringList names = QDir(mDir).entryList({QStringLiteral("slot-*.journal")}, QDir::Files | QDir::System);
        for (auto it = mOthers.begin(); it != mOthers.end();) {
            struct stat st {};
            if (::stat(QFile::encodeName(it->path).constData(), &st) != 0 || quint64(st.st_ino) != it->ino) {
                ::close(it->fd);
                it = mOthers.erase(it);
            } else {
                ++it;
            }
        }
        for (const QString &name : names) {
            const QString p = mDir + QLatin1Char('/') + name;
            struct stat st {};
            if (::stat(QFile::encodeName(p).constData(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            const quint64 ino = quint64(st.st_ino);
            if (mMine.contains(ino))
                continue;
            bool known = false;
            for (const Other &o : mOthers)
                known = known || o.ino == ino;
            if (known)
                continue;
            const int fd = ::open(QFile::encodeName(p).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0)
                mOthers.push_back(Other{p, ino, fd, {}});
        }
    }

    struct Other {
        QString path;
        quint64 ino;
        int fd;
        QStringList waitingFor;  // folders that were missing: tried again once one is back
    };
    QMutex mLock;
    QString mDir;
    qint64 mStamp = -1;
    std::vector<Other> mOthers;                   // slots of other writers, read-only
    std::vector<std::pair<int, QString>> mIdle;   // our clean slots, locked
    QSet<quint64> mMine;
};

// A journal slot held for one write, handed back when the write is over:
// kept for reuse only when `clean` (nothing in it left to undo).
struct SlotLease {
    Store &store = Store::get();
    QString path;
    int slot = -1;
    bool clean = true;
    explicit SlotLease(QString *why) { slot = store.acquire(&path, why); }
    SlotLease(const SlotLease &) = delete;
    SlotLease &operator=(const SlotLease &) = delete;
    ~SlotLease()
    {
        if (slot >= 0)
            store.release(slot, path, clean);
    }
};

}  // namespace

QString folder() { return Store::get().dir(); }

void recoverLeftovers() { Store::get().recoverLeftovers(); }

Outcome writeInPlace(const QString &path, const FileIdentity &before, const OverlayStream &content, QString *error)
{
    const bool same = content.sameShape();
    QList<OverlayStream::Region> changed;
    if (same) {
        changed = content.changedRegions();
        if (changed.isEmpty())
            return Outcome::Written;
    }
    QString why;
    struct stat st {};
    const int fd = openRegular(path, O_RDWR, &why, &st);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1 for writing: %2").arg(path, why);
        return Outcome::NoJournal;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (!(FileIdentity::of(st) == before)) {
        *error = QStringLiteral("%1 was changed by another program while it was being saved; it was left as that program wrote it")
                     .arg(path);
        return Outcome::Failed;
    }

    Record rec;
    rec.path = path;
    rec.before = before;
    rec.newSize = content.size();
    rec.whole = !same;
    qint64 journalBytes = 64 * 1024;
    for (const auto &g : changed) {
        Region r;
        r.offset = g.offset;
        r.newBytes = g.bytes;
        r.oldBytes.resize(g.bytes.size());
        if (!readFully(fd, r.oldBytes.data(), r.oldBytes.size(), g.offset)) {
            *error = QStringLiteral("reading %1 failed: %2").arg(path, sysError());
            return Outcome::Failed;
        }
        journalBytes += 2 * g.bytes.size();
        rec.regions << r;
    }
    if (rec.whole)
        journalBytes += before.size;

    SlotLease lease(&why);
    if (lease.slot < 0) {
        *error = QStringLiteral("cannot keep an undo journal: %1").arg(why);
        return Outcome::NoJournal;
    }
    const int slot = lease.slot;
    const QString &slotPath = lease.path;
    bool &slotClean = lease.clean;

    if (!enoughSpace(slot, journalBytes, QStringLiteral("the undo journal"), &why)) {
        *error = QStringLiteral("%1; %2 was left untouched").arg(why, path);
        return Outcome::NoJournal;
    }
    if (rec.whole && !enoughSpace(fd, content.size() - before.size + 64 * 1024, QStringLiteral("the new tags"), &why)) {
        *error = QStringLiteral("%1; %2 was left untouched").arg(why, path);
        return Outcome::Failed;
    }

    // The journal: record, then (whole) the file's old bytes, then the
    // header that makes it count; flushed before the file is touched.
    rec.writtenAtNs = nowNs();
    qint64 blobAt = kHeader;
    bool journalOk = !ENGINE_FAULT(JournalWrite);
    if (!journalOk)
        errno = EIO;
    if (journalOk && rec.whole) {
        QCryptographicHash newHash(QCryptographicHash::Sha1), oldHash(QCryptographicHash::Sha1);
        for (qint64 at = 0; at < content.size(); at += 1 << 20)
            newHash.addData(content.read(at, 1 << 20));
        rec.newDigest = newHash.result();
        rec.oldDigest = QByteArray(20, '\0');  // same length as the digest it stands for
        blobAt = kHeader + renderRecord(rec).size();
        QByteArray buf(int(qMin<qint64>(qMax<qint64>(before.size, 1), 1 << 20)), Qt::Uninitialized);
        for (qint64 at = 0; journalOk && at < before.size;) {
            const qint64 n = qMin<qint64>(before.size - at, buf.size());
            journalOk = readFully(fd, buf.data(), n, at) && writeFully(slot, buf.constData(), n, blobAt + at);
            oldHash.addData(QByteArrayView(buf.constData(), n));
            at += n;
        }
        rec.oldDigest = oldHash.result();
    }
    if (journalOk) {
        const QByteArray record = renderRecord(rec);
        const QByteArray out = renderHeader(kActive, quint64(record.size() + (rec.whole ? before.size : 0)),
                                            quint64(record.size()),
                                            QCryptographicHash::hash(record, QCryptographicHash::Sha1))
                               + record;
        journalOk = writeFully(slot, out.constData(), out.size(), 0);
    }
    if (!journalOk) {
        *error = QStringLiteral("writing the undo journal %1 failed: %2; %3 was left untouched").arg(slotPath, sysError(), path);
        markClean(slot);
        return Outcome::Failed;
    }
    ENGINE_STEP(JournalWritten, path);
    if (ENGINE_FAULT(JournalSync) || ::fdatasync(slot) != 0) {
        if (ENGINE_FAULT(JournalSync))
            errno = EIO;
        *error = QStringLiteral("flushing the undo journal %1 to disk failed: %2; %3 was left untouched")
                     .arg(slotPath, sysError(), path);
        markClean(slot);
        return Outcome::Failed;
    }
    ENGINE_STEP(JournalSynced, path);

    // From here on the file changes, and the slot goes back to the pool
    // only once it is marked clean: whatever stops the write (an exception
    // too) leaves it to be rolled back.
    slotClean = false;
    QString what;
    bool ok = true;
    try {
        if (rec.whole) {
            const QString where = path + QStringLiteral(" in place");
            const qint64 half = content.size() / 2;
            ok = content.writeTo(fd, slot, blobAt, where, &what, 0, half);
            ENGINE_STEP(HalfWritten, path);
            if (ok && ENGINE_FAULT(InPlaceWrite)) {
                errno = EIO;
                ok = false;
            }
            ok = ok && content.writeTo(fd, slot, blobAt, where, &what, half);
            if (ok && ::ftruncate(fd, off_t(content.size())) != 0)
                ok = false;
        } else {
            for (qsizetype i = 0; ok && i < rec.regions.size(); ++i) {
                const Region &g = rec.regions[i];
                qint64 from = 0;
                if (i == 0) {
                    const qint64 half = g.newBytes.size() / 2;
                    ok = writeFully(fd, g.newBytes.constData(), half, g.offset);
                    ENGINE_STEP(HalfWritten, path);
                    if (ok && ENGINE_FAULT(InPlaceWrite)) {
                        errno = EIO;
                        ok = false;
                    }
                    from = half;
                }
                ok = ok && writeFully(fd, g.newBytes.constData() + from, g.newBytes.size() - from, g.offset + from);
            }
        }
        if (!ok && what.isEmpty())
            what = QStringLiteral("writing %1 in place failed: %2").arg(path, sysError());
        if (ok) {
            ENGINE_STEP(RegionsWritten, path);
            const bool synced = !ENGINE_FAULT(FileSync) && (rec.whole ? ::fsync(fd) : ::fdatasync(fd)) == 0;
            if (!synced) {
                what = QStringLiteral("flushing %1 to disk failed: %2").arg(path, sysError(ENGINE_FAULT(FileSync) ? EIO : errno));
                ok = false;
            }
        }
        if (ok) {
            ENGINE_STEP(FileSynced, path);
            bool same = !ENGINE_FAULT(ReadBack);
            if (rec.whole) {
                struct stat now {};
                same = same && ::fstat(fd, &now) == 0 && now.st_size == content.size()
                       && digestOf(fd, 0, content.size()) == rec.newDigest;
            } else {
                // Through a descriptor of its own, as any reader will.
                QString why;
                struct stat st2 {};
                const int rfd = openRegular(path, O_RDONLY, &why, &st2);
                same = same && rfd >= 0 && FileIdentity::of(st2).sameInode(before);
                for (const Region &g : std::as_const(rec.regions)) {
                    QByteArray back(g.newBytes.size(), Qt::Uninitialized);
                    same = same && readFully(rfd, back.data(), back.size(), g.offset) && back == g.newBytes;
                }
                if (rfd >= 0)
                    ::close(rfd);
            }
            if (!same) {
                what = QStringLiteral("the bytes read back from %1 are not the ones written").arg(path);
                ok = false;
            }
        }
    } catch (const std::exception &e) {
        ok = false;
        what = QStringLiteral("writing %1 in place failed: %2").arg(path, QString::fromLocal8Bit(e.what()));
    }
    if (ok) {
        ENGINE_STEP(ReadBackDone, path);
        slotClean = markClean(slot);
        if (rec.whole && ::ftruncate(slot, kHeader) != 0) {
            // A big slot only costs space until its next use.
        }
        ENGINE_STEP(JournalCleared, path);
        return Outcome::Written;
    }

    QString again;
    if (rollBack(fd, rec, slot, blobAt, &again)) {
        slotClean = markClean(slot);
        *error = QStringLiteral("%1; %2 was put back as it was").arg(what, path);
    } else {
        markUndo(slot);
        *error = QStringLiteral("%1; putting %2 back failed too (%3): its old contents are kept in %4 and are put back "
                                "the next time Velmora reads it")
                     .arg(what, path, again, slotPath);
        KQLog(*error);
    }
    return Outcome::Failed;
}

void writeInPlaceBatch(const QList<FileWrite> &writes, QList<Outcome> *outcomes, QStringList *errors)
{
    *outcomes = QList<Outcome>(writes.size(), Outcome::Written);
    *errors = QStringList(writes.size(), QString());
    struct Open {
        qsizetype index;
        int fd;
        Record rec;
    };
    std::vector<Open> files;
    struct Closers {
        std::vector<Open> &files;
        ~Closers()
        {
            for (const Open &o : files)
                ::close(o.fd);
        }
    } closers{files};
    qint64 journalBytes = 64 * 1024;
    for (qsizetype i = 0; i < writes.size(); ++i) {
        const FileWrite &w = writes[i];
        if (w.regions.isEmpty())
            continue;  // nothing differs: written already
        QString why;
        struct stat st {};
        const int fd = openRegular(w.path, O_RDWR, &why, &st);
        if (fd < 0) {
            (*outcomes)[i] = Outcome::Failed;
            (*errors)[i] = QStringLiteral("cannot open %1 for writing: %2").arg(w.path, why);
            continue;
        }
        Open o{i, fd, Record()};
        o.rec.path = w.path;
        o.rec.before = w.before;
        o.rec.newSize = w.before.size;
        bool ok = FileIdentity::of(st) == w.before;
        for (const Open &other : files) {
            if (ok && other.rec.before.sameInode(w.before)) {
                // Both would be written over the same file: the one read first is.
                (*errors)[i] = QStringLiteral("%1 is the same file as %2, written in the same batch; it was not saved")
                                   .arg(w.path, other.rec.path);
                ok = false;
            }
        }
        if (!ok && (*errors)[i].isEmpty())
            (*errors)[i] = QStringLiteral("%1 was changed by another program while it was being saved; it was left as "
                                          "that program wrote it")
                               .arg(w.path);
        for (const auto &g : w.regions) {
            Region r;
            r.offset = g.offset;
            r.newBytes = g.bytes;
            r.oldBytes.resize(g.bytes.size());
            if (ok && !readFully(fd, r.oldBytes.data(), r.oldBytes.size(), g.offset)) {
                (*errors)[i] = QStringLiteral("reading %1 failed: %2").arg(w.path, sysError());
                ok = false;
            }
            journalBytes += 2 * g.bytes.size();
            o.rec.regions << r;
        }
        if (!ok) {
            (*outcomes)[i] = Outcome::Failed;
            ::close(fd);
            continue;
        }
        files.push_back(o);
    }
    if (files.empty())
        return;
    // Every file of the batch fails with `what`, then what became of it.
    auto failAll = [&](Outcome outcome, const QString &what, const char *fate) {
        for (const Open &o : files) {
            (*outcomes)[o.index] = outcome;
            (*errors)[o.index] = what + QLatin1String(fate) + o.rec.path;
        }
    };
    [[maybe_unused]] const QString &firstPath = files.front().rec.path;

    QString why;
    SlotLease lease(&why);
    if (lease.slot < 0) {
        failAll(Outcome::NoJournal, QStringLiteral("cannot keep an undo journal: %1").arg(why), "; left untouched: ");
        return;
    }
    const int slot = lease.slot;
    const QString &slotPath = lease.path;
    bool &slotClean = lease.clean;
    if (!enoughSpace(slot, journalBytes, QStringLiteral("the undo journal"), &why)) {
        failAll(Outcome::NoJournal, why, "; left untouched: ");
        return;
    }

    // The journal of every file, flushed once, before any file is touched.
    const qint64 writtenAtNs = nowNs();
    QList<Record> records;
    for (Open &o : files) {
        o.rec.writtenAtNs = writtenAtNs;
        records << o.rec;
    }
    bool journalOk = !ENGINE_FAULT(JournalWrite);
    if (!journalOk)
        errno = EIO;
    if (journalOk) {
        const QByteArray record = renderRecords(records, writtenAtNs);
        const QByteArray out = renderHeader(kActive, quint64(record.size()), quint64(record.size()),
                                            QCryptographicHash::hash(record, QCryptographicHash::Sha1))
                               + record;
        journalOk = writeFully(slot, out.constData(), out.size(), 0);
    }
    if (!journalOk) {
        failAll(Outcome::Failed, QStringLiteral("writing the undo journal %1 failed: %2").arg(slotPath, sysError()),
                "; left untouched: ");
        markClean(slot);
        return;
    }
    ENGINE_STEP(JournalWritten, firstPath);
    if (ENGINE_FAULT(JournalSync) || ::fdatasync(slot) != 0) {
        if (ENGINE_FAULT(JournalSync))
            errno = EIO;
        failAll(Outcome::Failed, QStringLiteral("flushing the undo journal %1 to disk failed: %2").arg(slotPath, sysError()),
                "; left untouched: ");
        markClean(slot);
        return;
    }
    ENGINE_STEP(JournalSynced, firstPath);

    // From here on the files change: each is written, then each flushed,
    // then each read back through a descriptor of its own. The slot goes
    // back to the pool only once it is marked clean, so that whatever stops
    // the write (an exception too) leaves it to be rolled back.
    slotClean = false;
    QString what;
    bool ok = true;
    try {
        for (Open &o : files) {
            for (qsizetype i = 0; ok && i < o.rec.regions.size(); ++i) {
                const Region &g = o.rec.regions[i];
                qint64 from = 0;
                if (i == 0) {
                    const qint64 half = g.newBytes.size() / 2;
                    ok = writeFully(o.fd, g.newBytes.constData(), half, g.offset);
                    ENGINE_STEP(HalfWritten, o.rec.path);
                    if (ok && ENGINE_FAULT(InPlaceWrite)) {
                        errno = EIO;
                        ok = false;
                    }
                    from = half;
                }
                ok = ok && writeFully(o.fd, g.newBytes.constData() + from, g.newBytes.size() - from, g.offset + from);
            }
            if (!ok) {
                what = QStringLiteral("writing %1 in place failed: %2").arg(o.rec.path, sysError());
                break;
            }
            ENGINE_STEP(RegionsWritten, o.rec.path);
        }
        for (Open &o : files) {
            if (!ok)
                break;
            if (ENGINE_FAULT(FileSync) || ::fdatasync(o.fd) != 0) {
                what = QStringLiteral("flushing %1 to disk failed: %2").arg(o.rec.path, sysError(ENGINE_FAULT(FileSync) ? EIO : errno));
                ok = false;
                break;
            }
            ENGINE_STEP(FileSynced, o.rec.path);
        }
        for (Open &o : files) {
            if (!ok)
                break;
            QString unused;
            struct stat st2 {};
            const int rfd = openRegular(o.rec.path, O_RDONLY, &unused, &st2);
            bool same = !ENGINE_FAULT(ReadBack) && rfd >= 0 && FileIdentity::of(st2).sameInode(o.rec.before);
            for (const Region &g : std::as_const(o.rec.regions)) {
                QByteArray back(g.newBytes.size(), Qt::Uninitialized);
                same = same && readFully(rfd, back.data(), back.size(), g.offset) && back == g.newBytes;
            }
            if (rfd >= 0)
                ::close(rfd);
            if (!same) {
                what = QStringLiteral("the bytes read back from %1 are not the ones written").arg(o.rec.path);
                ok = false;
                break;
            }
            ENGINE_STEP(ReadBackDone, o.rec.path);
        }
    } catch (const std::exception &e) {
        ok = false;
        what = QStringLiteral("writing in place failed: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    if (ok) {
        slotClean = markClean(slot);
        ENGINE_STEP(JournalCleared, firstPath);
        return;
    }

    // Every file goes back, so that the batch ends as it began.
    QStringList notBack;
    for (Open &o : files) {
        QString again;
        if (!rollBack(o.fd, o.rec, slot, kHeader, &again))
            notBack << QStringLiteral("%1 (%2)").arg(o.rec.path, again);
    }
    if (notBack.isEmpty()) {
        slotClean = markClean(slot);
        failAll(Outcome::Failed, what, "; put back as it was: ");
    } else {
        markUndo(slot);
        const QString also = QStringLiteral("; putting %1 back failed too: the old contents are kept in %2 and are put "
                                            "back the next time Velmora reads them")
                                 .arg(notBack.join(QStringLiteral(", ")), slotPath);
        KQLog(what + also);
        failAll(Outcome::Failed, what + also, "; not saved: ");
    }
}

int activeCount()
{
    int n = 0;
    const QString dir = folder();
    for (const QString &name : QDir(dir).entryList({QStringLiteral("slot-*.journal")}, QDir::Files)) {
        const int fd = ::open(QFile::encodeName(dir + QLatin1Char('/') + name).constData(), O_RDONLY | O_CLOEXEC);
        Header h;
        if (fd >= 0 && readHeader(fd, &h) && unfinished(h.state))
            ++n;
        if (fd >= 0)
            ::close(fd);
    }
    return n;
}

QStringList keptAside() { return QDir(keptFolder(folder())).entryList(QDir::Files); }

}  // namespace Engine::Journal
