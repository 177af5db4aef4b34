#pragma once
// Small POSIX file steps that the engine's saves and the rename's moves both
// take to make a change survive a crash and keep what rides on an inode.
#include <QString>

namespace FileSync {
// fsync of a folder, so that a new or renamed entry in it survives a crash.
bool syncFolder(const QString &folder);

// Extended attributes (access lists, desktop tags and comments) stay with the
// inode a rename throws away; this carries them over to the copy, where the
// target allows them (another user's namespace is left behind).
void copyAttributes(int from, int to);
}  // namespace FileSync
