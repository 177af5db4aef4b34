// Image helpers of GlobalFun: fitting a size, and encoding an image by type.
// Qt writes TIFF, BMP, JPEG and PNG (TIFF through the image format plugins);
// it has no GIF writer, so GIF goes through GIFLIB.
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <gif_lib.h>

#include <vector>

#include "support/GlobalFun.h"

namespace {

// Formats without an alpha channel would show see-through pixels as black.
QImage onWhite(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.setDevicePixelRatio(image.devicePixelRatio());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

QByteArray writeWithQt(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return {};
    return bytes;
}

int appendToBytes(GifFileType *gif, const GifByteType *data, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), length);
    return length;
}

// One frame: the image's own colours when they fit a palette, else a palette
// from GIFLIB's median-cut quantizer. Pixels with less than half opacity take
// a palette entry of their own, marked transparent.
QByteArray encodeGif(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    if (w <= 0 || h <= 0 || w > 0xffff || h > 0xffff)
        return {};
    const size_t count = size_t(w) * size_t(h);
    std::vector<GifByteType> red(count), green(count), blue(count), indexes(count);
    std::vector<bool> clear(count, false);
    bool anyClear = false;
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const QRgb px = line[x];
            red[i] = GifByteType(qRed(px));
            green[i] = GifByteType(qGreen(px));
            blue[i] = GifByteType(qBlue(px));
            if (qAlpha(px) < 128) {
                clear[i] = true;
                anyClear = true;
            }
        }
    }
    const int room = anyClear ? 255 : 256;
    GifColorType palette[256] = {};
    // An image of few colours keeps them exactly; the quantizer works at five
    // bits per channel and would shift even a flat colour.
    QHash<QRgb, int> exact;
    for (size_t i = 0; i < count && exact.size() <= room; ++i) {
        if (clear[i])
            continue;
        const QRgb key = qRgb(red[i], green[i], blue[i]);
        auto it = exact.constFind(key);
        if (it == exact.cend()) {
            if (exact.size() == room) {
                exact.insert(key, -1);  // one too many: quantize
                break;
            }
            const int at = int(exact.size());
            palette[at] = GifColorType{red[i], green[i], blue[i]};
            it = exact.insert(key, at);
        }
        indexes[i] = GifByteType(it.value());
    }
    if (exact.size() > room) {
        int colours = room;
        if (GifQuantizeBuffer(unsigned(w), unsigned(h), &colours, red.data(), green.data(), blue.data(), indexes.data(),
                              palette)
            != GIF_OK)
            return {};
    }
    const int transparent = anyClear ? 255 : NO_TRANSPARENT_COLOR;
    if (anyClear)
        for (size_t i = 0; i < count; ++i)
            if (clear[i])
                indexes[i] = GifByteType(transparent);

    ColorMapObject *map = GifMakeMapObject(256, palette);
    if (!map)
        return {};
    QByteArray bytes;
    int error = 0;
    GifFileType *gif = EGifOpen(&bytes, appendToBytes, &error);
    bool ok = gif != nullptr;
    if (ok) {
        EGifSetGifVersion(gif, true);
        ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
        if (ok && transparent != NO_TRANSPARENT_COLOR) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
            gcb.TransparentColor = transparent;
            GifByteType extension[4];
            const size_t len = EGifGCBToExtension(&gcb, extension);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), extension) == GIF_OK;
        }
        ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < h; ++y)
            ok = EGifPutLine(gif, indexes.data() + size_t(y) * size_t(w), w) == GIF_OK;
        if (EGifCloseFile(gif, &error) != GIF_OK)
            ok = false;
    }
    GifFreeMapObject(map);
    return ok ? bytes : QByteArray();
}

}  // namespace

QSizeF GlobalFun::getSizeWithOrigin(const QSizeF &size, const QSizeF &max)
{
    if (max.width() <= 0 || max.height() <= 0)
        return size;
    const qreal rw = size.width() / max.width();
    const qreal rh = size.height() / max.height();
    if (rw <= 1 && rh <= 1)
        return size;
    const qreal r = std::max(rw, rh);
    return QSizeF(size.width() / r, size.height() / r);
}

QByteArray GlobalFun::imageDataRepresentationOfType(const QImage &image, const QString &type)
{
    if (image.isNull())
        return {};
    const QString t = type.toLower();
    if (t == QLatin1String("tif") || t == QLatin1String("tiff"))
        return writeWithQt(image, "tiff");
    if (t == QLatin1String("bmp"))
        return writeWithQt(onWhite(image), "bmp");
    if (t == QLatin1String("gif"))
        return encodeGif(image);
    if (t == QLatin1String("jpg") || t == QLatin1String("jpeg"))
        return writeWithQt(onWhite(image), "jpeg");
    if (t == QLatin1String("png"))
        return writeWithQt(image, "png");
    return {};
}
