#include "online/ArtworkImages.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/GlobalFun.h"

namespace {

const QString kJpegMime = QStringLiteral("image/jpeg");
const QString kPngMime = QStringLiteral("image/png");

bool tooManyPixels(const QSize &size)
{
    return size.isValid() && qint64(size.width()) * qint64(size.height()) * 4 > ArtworkImages::kDecodeLimitBytes;
}

QImage fitInto(const QImage &image, int edge)
{
    if (image.isNull() || edge <= 0 || (image.width() <= edge && image.height() <= edge))
        return image;
    return image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The size the reader will hand out, after the file's own orientation.
QSize orientedSize(QImageReader &reader)
{
    QSize size = reader.size();
    if (size.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

// Icons hold several sizes; the largest one makes the cover. Other formats
// give their first image. Null when any frame is too large or none decodes.
QImage readLargestFrame(QImageReader &reader, bool *tooLarge)
{
    *tooLarge = false;
    const QByteArray format = reader.format();
    const bool icon = format == "ico" || format == "icns";
    const int frames = icon ? reader.imageCount() : 1;
    if (frames <= 1) {
        if (tooManyPixels(reader.size())) {
            *tooLarge = true;
            return {};
        }
        return reader.read();
    }
    QImage best;
    for (int i = 0; i < frames; ++i) {
        if (!reader.jumpToImage(i))
            break;
        if (tooManyPixels(reader.size())) {
            *tooLarge = true;
            return {};
        }
        const QImage frame = reader.read();
        if (!frame.isNull() && qint64(frame.width()) * frame.height() > qint64(best.width()) * best.height())
            best = frame;
    }
    return best;
}

}  // namespace

ArtworkImages::Loaded ArtworkImages::loadImageFile(const QString &path, Fit fit, int thumbnailEdge)
{
    Loaded out;
    const QFileInfo info(path);
    if (!info.isFile()) {
        out.failure = Failure::NotAnImage;
        return out;
    }
    if (info.size() > kFileLimitBytes) {
        out.failure = Failure::TooLarge;
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.failure = Failure::NotAnImage;
        return out;
    }
    QByteArray bytes = file.readAll();
    file.close();

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        out.failure = Failure::NotAnImage;
        return out;
    }
    const QByteArray format = reader.format();
    const QSize rawSize = reader.size();
    if (tooManyPixels(rawSize)) {
        out.failure = Failure::TooLarge;
        return out;
    }
    const QSize size = orientedSize(reader);
    const bool fits =
        fit == Fit::FullSize
        || (size.isValid() && size.width() <= kDropBounds.width() && size.height() <= kDropBounds.height());

    if (fits && size.isValid() && (format == "jpeg" || format == "png")) {
        // Stored as the user's file is: decoding at thumbnail size proves it
        // is an image and gives the thumbnail at a fraction of the cost.
        if (thumbnailEdge > 0 && (rawSize.width() > thumbnailEdge || rawSize.height() > thumbnailEdge))
            reader.setScaledSize(rawSize.scaled(thumbnailEdge, thumbnailEdge, Qt::KeepAspectRatio));
        const QImage thumb = reader.read();
        if (thumb.isNull()) {
            out.failure = Failure::NotAnImage;
            return out;
        }
        out.picture.data = bytes;
        out.picture.mimeType = format == "jpeg" ? kJpegMime : kPngMime;
        out.size = size;
        out.thumbnail = fitInto(thumb, thumbnailEdge);
        return out;
    }

    bool tooLarge = false;
    QImage image = readLargestFrame(reader, &tooLarge);
    if (image.isNull()) {
        out.failure = tooLarge ? Failure::TooLarge : Failure::NotAnImage;
        return out;
    }
    if (fit == Fit::IntoDropBounds && (image.width() > kDropBounds.width() || image.height() > kDropBounds.height())) {
        // The whole image drawn into the whole of a new one of the fitted size.
        const QSizeF fitted = GlobalFun::getSizeWithOrigin(QSizeF(image.size()), QSizeF(kDropBounds));
        const QSize target(std::max(1, qRound(fitted.width())), std::max(1, qRound(fitted.height())));
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    out.picture = encodeForFile(image);
    if (out.picture.data.isEmpty()) {
        out.failure = Failure::NotAnImage;
        return out;
    }
    out.size = image.size();
    out.thumbnail = fitInto(image, thumbnailEdge);
    return out;
}

QImage ArtworkImages::thumbnailFromBytes(const QByteArray &data, int thumbnailEdge, QSize *fullSize)
{
    QByteArray bytes = data;  // shared, not copied
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize raw = reader.size();
    if (fullSize)
        *fullSize = orientedSize(reader);
    if (tooManyPixels(raw))
        return {};
    if (thumbnailEdge > 0 && raw.isValid() && (raw.width() > thumbnailEdge || raw.height() > thumbnailEdge))
        reader.setScaledSize(raw.scaled(thumbnailEdge, thumbnailEdge, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (fullSize && !fullSize->isValid() && !image.isNull())
        *fullSize = image.size();
    return fitInto(image, thumbnailEdge);
}

QImage ArtworkImages::decodeFully(const QByteArray &data)
{
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (tooManyPixels(reader.size()))
        return {};
    return reader.read();
}

bool ArtworkImages::hasSeeThroughPixels(const QImage &image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) < 255)
                return true;
    }
    return false;
}

OrvaPicture ArtworkImages::encodeForFile(const QImage &image)
{
    OrvaPicture picture;
    const bool png = hasSeeThroughPixels(image);
    picture.data = GlobalFun::imageDataRepresentationOfType(image, png ? QStringLiteral("png") : QStringLiteral("jpg"));
    picture.mimeType = png ? kPngMime : kJpegMime;
    return picture;
}

QByteArray ArtworkImages::jpegBytes(const OrvaPicture &picture)
{
    if (picture.data.startsWith("\xFF\xD8\xFF"))
        return picture.data;
    return GlobalFun::imageDataRepresentationOfType(decodeFully(picture.data), QStringLiteral("jpg"));
}

QString ArtworkImages::exportFileName(const QString &audioFileName, int index)
{
    return QStringLiteral("%1_%2.jpg").arg(audioFileName).arg(index);
}

QString ArtworkImages::exportFolder(QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    const QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        return fail(QStringLiteral("no runtime folder"));
    struct stat st { };
    const QByteArray baseName = QFile::encodeName(base);
    if (::lstat(baseName.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & (S_IWGRP | S_IWOTH)))
        return fail(QStringLiteral("the runtime folder %1 is not private").arg(base));

    const QString folder = base + QStringLiteral("/velmora-artwork");
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QStringLiteral("cannot create %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    // Opened without following a link, so the checks are of the folder itself.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("%1 is not a folder").arg(folder));
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 07777) != 0700)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok)
        return fail(QStringLiteral("%1 is not a private folder of this user").arg(folder));
    return folder;
}

bool ArtworkImages::writeFileAtomically(const QString &folder, const QString &name, const QByteArray &data,
                                        QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    auto reason = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return fail(QStringLiteral("not a file name: %1").arg(name));

    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return fail(QStringLiteral("cannot open %1: %2").arg(folder, reason()));

    // A new file of our own: O_EXCL and O_NOFOLLOW refuse anything already there.
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 50 && fd < 0; ++attempt) {
        temp = ".velmora-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
        fd = ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const QString why = reason();
        ::close(dir);
        return fail(QStringLiteral("cannot create a file in %1: %2").arg(folder, why));
    }
    const char *p = data.constData();
    qsizetype left = data.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        p += n > 0 ? n : 0;
        left -= n > 0 ? n : 0;
    }
    QString why = ok ? QString() : reason();
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = reason();
    }
    // rename() replaces whatever is at the name, a link included, and never
    // writes through it.
    if (ok && ::renameat(dir, temp.constData(), dir, QFile::encodeName(name).constData()) != 0) {
        ok = false;
        why = reason();
    }
    if (!ok)
        ::unlinkat(dir, temp.constData(), 0);
    ::close(dir);
    return ok ? true : fail(QStringLiteral("cannot write %1/%2: %3").arg(folder, name, why));
}
