#pragma once
// Turning a built name into the file name a rename may use. No widgets.
#include <QString>

namespace RenameNaming {
// Bytes kept free below the file system's limit when a name is shortened,
// for the "(n)" the unique-path rule may add ("(1)" ... "(99999)").
inline constexpr int kCounterRoom = 7;

// Something a file may be called: not empty, not "." or "..", no "/" or NUL.
bool isUsableName(const QString &name);
// Length of the name on disk, in bytes (UTF-8).
qsizetype nameBytes(const QString &name);
// The longest name a file in `folder` may have, in bytes (255 when the
// file system does not say).
int nameMax(const QString &folder);
// `name` cut to at most `budget` bytes: the part before ".extension" (when
// the name ends so) loses whole characters (user-perceived ones: a letter
// with its accents, an emoji with its modifiers) from its end; the extension
// stays, unless it leaves no room for one character of the name: then the
// whole name is cut (and where not even one character fits, it is cut
// between code points). A name that fits comes back as it is.
QString shortenName(const QString &name, const QString &extension, int budget);
// A name that fits in `folder`: one longer than the limit is shortened to
// leave kCounterRoom bytes for a counter; one that fits is kept whole.
QString fitNameToFolder(const QString &name, const QString &extension, int maxBytes);

// True when both paths name one folder on disk (or, when either cannot be
// read, the same path once cleaned).
bool isSameFolder(const QString &a, const QString &b);

// What a rename does with one file, given the name the pattern built for it.
struct Plan {
    enum Outcome {
        Rename,        // move it to folder/name (made unique at the time)
        SkipEmpty,     // the pattern gave no name
        SkipUnusable,  // the name is "." or ".."
        SkipSame,      // it would keep its name in its own folder
    };
    Outcome outcome = SkipEmpty;
    QString folder;          // the destination folder
    QString name;            // the new name, fitted to the folder's limit
    bool shortened = false;  // the built name was too long and was cut
};
// `outputFolder` empty: the file stays in its own folder.
Plan planRename(const QString &builtName, const QString &currentPath, const QString &outputFolder);
}  // namespace RenameNaming
