// The image helpers of GlobalFun: fitting a size into a bound, and encoding
// an image by type. Each encoding is read back by Qt's decoders and, where
// ffprobe is installed, by ffmpeg's as a peer.
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "support/GlobalFun.h"

using namespace Qt::StringLiterals;

namespace {
// Four flat blocks, 8-pixel aligned so JPEG reproduces them closely, and a
// see-through quarter when asked.
QImage testImage(bool seeThrough)
{
    QImage image(48, 32, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(0, 0, 24, 16, QColor(200, 30, 30));
    p.fillRect(24, 0, 24, 16, QColor(30, 160, 40));
    p.fillRect(0, 16, 24, 16, QColor(20, 40, 190));
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(24, 16, 24, 16, seeThrough ? QColor(0, 0, 0, 0) : QColor(240, 200, 20));
    p.end();
    return image;
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// What ffprobe makes of the bytes: "codec widthxheight".
QString probe(const QByteArray &bytes, const QString &suffix)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"image."_s + suffix);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return u"<write failed>"_s;
    f.close();
    QProcess p;
    p.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-select_streams"_s, u"v:0"_s, u"-show_entries"_s,
                           u"stream=codec_name,width,height"_s, u"-of"_s, u"csv=p=0"_s, path});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return u"<ffprobe failed>"_s;
    const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u',');
    return parts.size() == 3 ? u"%1 %2x%3"_s.arg(parts[0], parts[1], parts[2]) : parts.join(u',');
}
}  // namespace

class TestImages : public QObject {
    Q_OBJECT
private slots:
    void fitSize_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QSizeF>("max");
        QTest::addColumn<QSizeF>("expected");
        const QSizeF bound(1280, 1280);
        QTest::newRow("wide, twice too wide") << QSizeF(2560, 1600) << bound << QSizeF(1280, 800);
        QTest::newRow("2000 x 1000") << QSizeF(2000, 1000) << bound << QSizeF(1280, 640);
        QTest::newRow("tall") << QSizeF(1000, 2000) << bound << QSizeF(640, 1280);
        QTest::newRow("only one side over") << QSizeF(1281, 10) << bound << QSizeF(1280, 10 / (1281.0 / 1280));
        QTest::newRow("exactly the bound") << QSizeF(1280, 1280) << bound << QSizeF(1280, 1280);
        QTest::newRow("small kept, not enlarged") << QSizeF(100, 50) << bound << QSizeF(100, 50);
        QTest::newRow("non-square bound") << QSizeF(400, 400) << QSizeF(200, 100) << QSizeF(100, 100);
        QTest::newRow("bound without area") << QSizeF(400, 300) << QSizeF(0, 100) << QSizeF(400, 300);
    }
    void fitSize()
    {
        QFETCH(QSizeF, size);
        QFETCH(QSizeF, max);
        QFETCH(QSizeF, expected);
        const QSizeF got = GlobalFun::getSizeWithOrigin(size, max);
        QVERIFY2(qAbs(got.width() - expected.width()) < 1e-9 && qAbs(got.height() - expected.height()) < 1e-9,
                 qPrintable(u"%1 x %2"_s.arg(got.width()).arg(got.height())));
    }

    // Every type, read back by Qt and by ffprobe: the same size, the same
    // pixels (JPEG within its loss), transparency kept where the format has it.
    void encodings_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("qtFormat");  // what QImageReader recognises
        QTest::addColumn<QString>("codec");        // ffprobe's name for it
        QTest::addColumn<int>("tolerance");        // per channel
        QTest::addColumn<bool>("keepsAlpha");
        QTest::newRow("tif") << u"tif"_s << QByteArray("tiff") << u"tiff"_s << 0 << true;
        QTest::newRow("tiff") << u"tiff"_s << QByteArray("tiff") << u"tiff"_s << 0 << true;
        QTest::newRow("bmp") << u"bmp"_s << QByteArray("bmp") << u"bmp"_s << 0 << false;
        QTest::newRow("gif") << u"gif"_s << QByteArray("gif") << u"gif"_s << 0 << true;
        QTest::newRow("jpg") << u"jpg"_s << QByteArray("jpeg") << u"mjpeg"_s << 12 << false;
        QTest::newRow("jpeg") << u"jpeg"_s << QByteArray("jpeg") << u"mjpeg"_s << 12 << false;
        QTest::newRow("png") << u"png"_s << QByteArray("png") << u"png"_s << 0 << true;
        QTest::newRow("PNG, case ignored") << u"PNG"_s << QByteArray("png") << u"png"_s << 0 << true;
    }
    void encodings()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, qtFormat);
        QFETCH(QString, codec);
        QFETCH(int, tolerance);
        QFETCH(bool, keepsAlpha);
        for (bool seeThrough : {false, true}) {
            const QImage source = testImage(seeThrough);
            const QByteArray bytes = GlobalFun::imageDataRepresentationOfType(source, type);
            QVERIFY2(!bytes.isEmpty(), "no data");

            QByteArray copy = bytes;
            QBuffer buffer(&copy);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            QCOMPARE(reader.format(), qtFormat);
            const QImage back = reader.read().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(back.size(), source.size());
            // Formats without transparency show see-through pixels on white.
            const QRgb clearPixel = keepsAlpha ? qRgba(0, 0, 0, 0) : qRgb(255, 255, 255);
            for (QPoint at : {QPoint(4, 4), QPoint(40, 4), QPoint(4, 28), QPoint(40, 28)}) {
                QRgb want = source.pixel(at);
                if (qAlpha(want) == 0)
                    want = clearPixel;
                const QRgb got = back.pixel(at);
                if (qAlpha(want) == 0) {
                    QCOMPARE(qAlpha(got), 0);
                    continue;
                }
                QVERIFY2(channelDistance(got, want) <= tolerance,
                         qPrintable(u"at %1,%2: %3 for %4"_s.arg(at.x()).arg(at.y()).arg(got, 8, 16).arg(want, 8, 16)));
            }
            if (!QStandardPaths::findExecutable(u"ffprobe"_s).isEmpty())
                QCOMPARE(probe(bytes, type.toLower()), u"%1 48x32"_s.arg(codec));
        }
    }

    void gifOfManyColours()
    {
        // More colours than a palette holds: GIFLIB's quantizer picks 256
        // and the picture stays close to the original.
        QImage ramp(256, 64, QImage::Format_RGB32);
        for (int y = 0; y < ramp.height(); ++y)
            for (int x = 0; x < ramp.width(); ++x)
                ramp.setPixel(x, y, qRgb(x, y * 4, 255 - x));
        const QByteArray bytes = GlobalFun::imageDataRepresentationOfType(ramp, u"gif"_s);
        const QImage back = QImage::fromData(bytes, "gif").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(back.size(), ramp.size());
        int worst = 0;
        for (int y = 0; y < ramp.height(); y += 7)
            for (int x = 0; x < ramp.width(); x += 5)
                worst = std::max(worst, channelDistance(back.pixel(x, y), ramp.pixel(x, y)));
        QVERIFY2(worst <= 40, qPrintable(QString::number(worst)));
    }

    void noDataForOtherTypesOrNoImage_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("nullImage");
        QTest::newRow("webp is not offered") << u"webp"_s << false;
        QTest::newRow("empty type") << QString() << false;
        QTest::newRow("extension with dot") << u".png"_s << false;
        QTest::newRow("null image") << u"png"_s << true;
    }
    void noDataForOtherTypesOrNoImage()
    {
        QFETCH(QString, type);
        QFETCH(bool, nullImage);
        QVERIFY(GlobalFun::imageDataRepresentationOfType(nullImage ? QImage() : testImage(false), type).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestImages)
#include "tst_images.moc"
