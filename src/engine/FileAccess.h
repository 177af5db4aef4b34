#pragma once
// Private to src/engine: opening, copying and putting files in place, with
// error texts that say which step failed. Nothing here blocks on anything
// that is not a regular file, and every descriptor is opened close-on-exec.
#include "platform/FileSync.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace Engine {

QString sysError(int err);
QString sysError();

// What identifies a file's contents on disk: the same inode, with the same
// length, modification time and change time, has not been written since. The
// change time counts because taggers that keep a file's date put its
// modification time back after writing; no program can set the change time.
struct FileIdentity {
    quint64 dev = 0;
    quint64 ino = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;  // not kept in journals: compared only within one save
    static FileIdentity of(const struct stat &st);
    bool sameInode(const FileIdentity &o) const { return dev == o.dev && ino == o.ino; }
    bool operator==(const FileIdentity &o) const
    {
        return sameInode(o) && size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs;
    }
};

// Opens the regular file at `path` (O_RDONLY or O_RDWR). A FIFO, socket or
// device is refused before it is opened, and the open itself never waits (a
// path swapped for a FIFO in between is refused after it). -1 with a reason.
int openRegular(const QString &path, int accessMode, QString *error, struct stat *st = nullptr);

bool readFully(int fd, char *buf, qint64 len, qint64 offset);
bool writeFully(int fd, const char *buf, qint64 len, qint64 offset);

// Copies `len` bytes of `from` at `fromOffset` to `to` at `toOffset`. On
// failure `error` says which side failed: "reading <what>'s source" or
// "writing <what>".
bool copyRange(int from, qint64 fromOffset, int to, qint64 toOffset, qint64 len, const QString &what,
               QString *error);

// False with a reason when the file system of `fd` has less than `need`
// bytes free for us (an unknown answer lets the write go on).
bool enoughSpace(int fd, qint64 need, const QString &forWhat, QString *error);

// Closes `fd` on a thread of its own when it is the last hold on a file
// whose name is gone (a save renamed the new copy over it): the close then
// frees the old contents' blocks, some milliseconds for a song, which the
// save need not wait for. Otherwise, or when many are waiting, at once.
void closeReplaced(int fd);
// Returns once every descriptor handed to closeReplaced() is closed.
void waitForReplacedClosed();

// Folder syncs and attribute copies are shared with the rename (FileSync).
using FileSync::copyAttributes;
using FileSync::syncFolder;

// A temporary file beside the target, locked while in use and removed unless
// it was put in place. Its name is the one removeStaleTemps() looks for.
struct TempFile {
    QString path;
    int fd = -1;
    TempFile() = default;
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    ~TempFile();
    bool create(const QString &folder);
    void placed() { path.clear(); }
};

// Our temporary files are locked while in use; one that can be locked and is
// over a minute old was left by a crash and is removed.
void removeStaleTemps(const QString &folder);

enum class Placement {
    Replace,    // over whatever is at the target (crash-safe rename)
    NoReplace,  // fails when something is at the target, even if it appeared a moment ago
};

// Puts the finished temporary file at `target`. NoReplace uses a no-replace
// rename, then a hard link, then an exclusively created name: FAT, exFAT and
// SMB refuse hard links, some file systems the no-replace rename.
bool placeFile(const QString &temp, const QString &target, Placement placement, QString *error);

}  // namespace Engine
