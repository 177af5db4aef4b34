#pragma once
// Private to src/engine: writing over a file in place behind an undo journal,
// and rolling back what a crash left half-done.
//
// Journals live in the per-user state folder ($XDG_STATE_HOME/Velmora/journals,
// by default ~/.local/state/Velmora/journals), as a few reusable slot files
// (slot-N.journal), each locked by the process writing through it. A slot
// holds the file's path and identity (device, inode, length, modification
// time), and the old and new bytes of each region written; a file rewritten
// whole (it must grow or shrink and its folder takes no new file) has all of
// its old bytes in the slot. Before the engine reads any file it looks for
// slots left active by a writer that is gone, and rolls them back.
#include "FileAccess.h"
#include "OverlayStream.h"

#include <QString>
#include <QStringList>

namespace Engine::Journal {

QString folder();

// Rolls back every journal left by a writer that has gone (killed, crashed,
// power lost). Cheap when there is none: one stat of the folder, and one
// small read per slot of another running process.
void recoverLeftovers();

enum class Outcome {
    Written,       // the file holds the new content
    NoJournal,     // no journal could be kept; the file was not touched
    Failed,        // not written; the file is as it was (or will be put back at the next read)
};

// Writes `content` over the file at `path` behind an undo journal. `before`
// is the file's identity when it was read for this save: a file changed
// since is left alone. `content` reads the file's own bytes through
// `readFd`.
Outcome writeInPlace(const QString &path, const FileIdentity &before, const OverlayStream &content, QString *error);

// For tests: slots still holding an unfinished write, and journals kept aside.
int activeCount();
QStringList keptAside();

}  // namespace Engine::Journal
