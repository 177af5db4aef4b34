#pragma once
// The artwork panel's rules for images, without widgets: what an image file
// chosen or dropped by the user becomes in the audio file, thumbnails made at
// thumbnail size, and the files written when thumbnails are dragged out.
// Every function may run on any thread.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "engine/OrvaAudioFile.h"

namespace ArtworkImages {

// Dropped images larger than this (either side) are fitted into it.
inline constexpr QSize kDropBounds{1280, 1280};
// Decoded images above this many bytes (4 per pixel) are refused: a small
// file claiming huge dimensions must not take the memory of the process.
inline constexpr qint64 kDecodeLimitBytes = 256ll * 1024 * 1024;
// Files above this size are not read at all.
inline constexpr qint64 kFileLimitBytes = 128ll * 1024 * 1024;

enum class Fit {
    FullSize,       // added through the open dialog
    IntoDropBounds  // dropped on the grid
};

enum class Failure { None, NotAnImage, TooLarge };

struct Loaded {
    Failure failure = Failure::None;
    OrvaPicture picture;  // what the audio file gets (front cover)
    QSize size;           // pixel size of that picture
    QImage thumbnail;     // at most thumbnailEdge on its longer side
};

// Loads an image file the user gave. A JPEG or PNG stored at its own size
// keeps the file's bytes; anything else (fitted, TIFF, ICO, ICNS, BMP ...)
// is encoded as JPEG, or as PNG when it has see-through pixels.
Loaded loadImageFile(const QString &path, Fit fit, int thumbnailEdge);

// Decodes encoded image bytes at thumbnail size (JPEG decodes at a fraction
// of its size, so a 3000 x 3000 cover costs little). Null when the bytes are
// no image or too large to decode. `fullSize` receives the image's own size.
QImage thumbnailFromBytes(const QByteArray &data, int thumbnailEdge, QSize *fullSize = nullptr);

// The whole image, for re-encoding; null when not an image or too large.
QImage decodeFully(const QByteArray &data);

bool hasSeeThroughPixels(const QImage &image);

// The image as stored in an audio file: JPEG, or PNG when it has see-through
// pixels, with the matching MIME type. Empty data when encoding failed.
OrvaPicture encodeForFile(const QImage &image);

// JPEG bytes of a stored picture: a JPEG as it is (no second lossy pass),
// anything else decoded and encoded. Empty when it cannot be decoded.
QByteArray jpegBytes(const OrvaPicture &picture);

// --- dragging thumbnails out ------------------------------------------------

// "<fileName>_<index>.jpg": Song.mp3 at index 0 gives Song.mp3_0.jpg.
QString exportFileName(const QString &audioFileName, int index);

// The private folder dragged thumbnails are written to: "velmora-artwork"
// in the user's runtime folder, mode 0700, a real folder owned by the user
// (never a link). Empty, with the reason in `error`, when that cannot be had.
QString exportFolder(QString *error);

// Writes `data` as `folder`/`name`: into a new file of its own beside it,
// then renamed over the name, so a reader never sees half a file and a link
// planted at the name is replaced, never followed. `name` must be a plain
// file name. False with the reason in `error`.
bool writeFileAtomically(const QString &folder, const QString &name, const QByteArray &data, QString *error);

}  // namespace ArtworkImages
