#pragma once
// The opaque record of a folder (or file) the user granted: a versioned blob
// holding its absolute path and its file identity (device and inode). Linux
// needs no sandbox grant, so "access" is always open; what the record buys is
// telling whether the path still names the same folder. Resolving reports
// stale when the object at the path now is another one (the folder was
// deleted and re-created, or something else moved into its place), and fails
// when nothing exists there or the blob is not one of ours.
#include <QByteArray>
#include <QString>
#include <optional>

namespace Bookmarks {
struct Resolved {
    QString path;
    bool stale = false;
};

// Empty when no path is given or nothing exists there.
QByteArray create(const QString &path);
std::optional<Resolved> resolve(const QByteArray &record);
// Kept for symmetry with platforms that scope access; always true here.
bool startAccessing(const QString &path);
}  // namespace Bookmarks
