#pragma once
// Shared path, time, identity and text helpers, all class operations (callable
// from any thread). The only state is the installation identifier (kept in
// the preferences store under "guid"), the operating-system version (read once)
// and the process-wide legacy text encoding gEncoding (UTF-8 at start).
#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>

class QImage;

class GlobalFun {
public:
    GlobalFun() = delete;

    // A path that nothing occupies yet, ending in ".<extension>":
    //  - the extension is appended unless the path already ends in exactly it
    //    (case-sensitive: "Song.MP3" with "mp3" becomes "Song.MP3.mp3");
    //  - while the path is taken (a file, a folder, or a symbolic link, also a
    //    dangling one) a counter "(n)" goes into the base name: "a.mp3" ->
    //    "a(1).mp3" -> "a(2).mp3"; an existing "(n)" in the name counts on
    //    ("Live (1)" -> "Live (2)"); the folder part is never touched.
    // An empty extension keeps the path's own name and extension (nothing is
    // appended) and puts the counter before the extension, or at the end of a
    // name without one ("notes" -> "notes(1)").
    // The name is not reserved: only one writer per folder may pick names.
    static QString makeSureFullPathIdentical(const QString &path, const QString &extension);

    // true when a folder stands at `path` afterwards (created with its parents
    // when missing). A file at the path, or an empty path, gives false.
    static bool MakeSureFolderExsist(const QString &path);

    // The home folder of the real user id from the account database, not
    // $HOME (which a sandbox or sudo may change).
    static QString RealHomeDirectory();

    // "HH:MM:SS", hours unbounded ("100:00:00"); fractions are truncated.
    static QString getTimeStringBySecond(double seconds);

    // The installation identifier: a UUID created on first demand, stored
    // under "guid" and flushed at once; the same text in every later run.
    static QString getGUID();

    // "major.minor.patch" of the distribution (os-release VERSION_ID, refined
    // by /etc/debian_version), else of the running kernel; unreadable parts
    // are 0. Read once per process.
    static QString getSystemVersionString();
    // Parses the leading numbers of "12.5", "6.1.0-18-amd64", "22.04" into
    // "12.5.0", "6.1.0", "22.4.0"; once a part cannot be read, it and the
    // parts after it are 0.
    static QString versionTriple(const QString &text);

    // A generic "PC": the product name of the machine is not ours to report.
    static QString computerModel();

    static QString getAppVersion();       // three parts, from the build ("0.1.0")
    static QString getAppBuildNumber();   // from the build ("1")
    static QString getAppBuildVersion();  // getAppVersion + "." + getAppBuildNumber
    static QString bundleID();            // "org.velmora.Velmora"
    // Exactly three dot-separated parts: "2.1" -> "2.1.0", "1.2.3.4" -> "1.2.3", "" -> "0.0.0".
    static QString normalizedVersion(const QString &version);

    // Full paths of the files below `folder` whose extension matches one of
    // `filter` ignoring case, listed the way a file manager shows them: in
    // each folder its files by name, then its subfolders by name, each
    // followed by its own contents. Names compare in the user's locale,
    // ignoring case, digits as numbers ("2" before "10"). Hidden entries are
    // included; symbolic links are followed, broken ones skipped, and every
    // folder is scanned once per call (so link cycles end). An unreadable
    // folder contributes nothing.
    static QStringList fileListAtDirenctory(const QString &folder, const QStringList &filter);
    // The same, calling `visit` with the number of files found so far for
    // every entry met and between the steps of sorting a large folder. When
    // it returns false the scan stops there and returns what it found.
    static QStringList fileListAtDirenctory(const QString &folder, const QStringList &filter,
                                            const std::function<bool(qsizetype)> &visit);

    // The bookmark record of a granted folder (see platform/Bookmarks.h);
    // empty when no path is given or nothing exists there.
    static QByteArray BookmarkDataForURL(const QString &path);

    // The process-wide legacy text encoding (an identifier of TextEncodings).
    static QString gEncoding();
    static void setGEncoding(const QString &id);
    // Text read as ISO Latin-1 re-read in gEncoding, for display: text that is
    // not Latin-1, or whose bytes are invalid in gEncoding, comes back as it is
    // (the second case is logged).
    static QString convertStringToGEncoding(const QString &text);

    // `size` fitted into `max`, keeping its proportions: kept when it already
    // fits, else both sides divided by the larger of w / W and h / H
    // (2560 x 1600 into 1280 x 1280 gives 1280 x 800). A bound without area
    // keeps the size.
    static QSizeF getSizeWithOrigin(const QSizeF &size, const QSizeF &max);

    // The image encoded as a file of `type` (case ignored): "tif"/"tiff"
    // TIFF, "bmp" BMP, "gif" GIF (a palette of at most 256 colours, one of
    // them transparent when the image has see-through pixels), "jpg"/"jpeg"
    // JPEG, "png" PNG, each with the encoder's default settings. JPEG and BMP
    // hold no transparency: see-through pixels are laid on white first.
    // Any other type, a null image or a failed encoder gives empty data.
    static QByteArray imageDataRepresentationOfType(const QImage &image, const QString &type);
};

class FileHelper {
public:
    FileHelper() = delete;

    static QString getDocumentsPath();
    // true when anything (also a dangling symbolic link) is at the path.
    static bool fileExistsWithPath(const QString &path);
    // Creates an empty file (an existing file is emptied); false on failure
    // or when a folder stands there.
    static bool createFileWithPath(const QString &path);
    // Removes the file, or the folder with its contents; a symbolic link is
    // removed itself, never what it points to.
    static bool deleteFileWithPath(const QString &path);
    // Copies a file or a folder tree; never replaces an existing destination.
    static bool copyFile(const QString &source, const QString &destination);
};
