#pragma once
// Moving a file to a new name without ever losing it or replacing another.
//
// Within one file system the move is one atomic rename that refuses an
// existing target (renameat2 with RENAME_NOREPLACE); where the file system
// refuses that flag, a hard link at the target followed by removing the old
// name (link refuses an existing target too). Across file systems, and on
// file systems without hard links, the file is copied into a temporary file
// beside the target (named and locked like the engine's, so one left by a
// crash is cleared later), with its permission bits, times and extended
// attributes; flushed to disk, its length checked against the original, put
// at the target without replacing anything, and only then is the original
// removed.
//
// A folder whose permission bits grant no write to anyone is never written,
// not even by the superuser (SaveFileOps::isWritablePath): the target folder
// must pass, and the original is removed only from a folder that does (else
// it stays, and the move is reported with removed = false).
#include <QString>

namespace RenameFileOps {
enum class Route {
    None,     // nothing was moved
    Renamed,  // atomic rename
    Linked,   // hard link, then the old name removed
    Copied,   // copy, flush, length check, then the original removed
};

struct MoveResult {
    bool moved = false;  // the whole file is at the target
    Route route = Route::None;
    bool targetTaken = false;  // refused: something is at the target now
    QString error;             // why nothing was moved
    bool removed = false;      // the original is gone (moved only)
    QString removeError;       // why it is still there
};

MoveResult moveFile(const QString &source, const QString &target);

// Tests: force the fallbacks a file system may impose, and a copy that comes
// out short. Not for use outside tests.
namespace Testing {
void refuseNoReplaceRename(bool refuse);  // renameat2 answers EINVAL
void refuseHardLinks(bool refuse);        // link answers EPERM
void cutCopyShort(bool cut);              // the copy loses its last byte
}  // namespace Testing
}  // namespace RenameFileOps
