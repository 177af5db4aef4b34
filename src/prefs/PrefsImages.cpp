#include "prefs/PrefsImages.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {
using Drawing = std::function<void(QPainter &)>;

// Every drawing works on a 64 x 64 canvas; render() scales it.
void drawDownload(QPainter &p)
{
    // A tray with an arrow coming down into it.
    QPen tray(QColor(0x4a, 0x55, 0x60), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tray);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{9, 40}, {9, 55}, {55, 55}, {55, 40}}));
    QPainterPath arrow;
    arrow.moveTo(26, 5);
    arrow.lineTo(38, 5);
    arrow.lineTo(38, 27);
    arrow.lineTo(49, 27);
    arrow.lineTo(32, 47);
    arrow.lineTo(15, 27);
    arrow.lineTo(26, 27);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0x1d, 0x5f, 0xb8), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0x3a, 0x8b, 0xe8));
    p.drawPath(arrow);
}

void drawMetadataEdit(QPainter &p)
{
    // A label tag with a music note on it.
    QPainterPath tag;
    tag.moveTo(5, 32);
    tag.lineTo(21, 12);
    tag.lineTo(56, 12);
    tag.quadTo(59, 12, 59, 15);
    tag.lineTo(59, 49);
    tag.quadTo(59, 52, 56, 52);
    tag.lineTo(21, 52);
    tag.closeSubpath();
    p.setPen(QPen(QColor(0xb8, 0x6a, 0x10), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xf2, 0xa3, 0x33));
    p.drawPath(tag);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(18, 32), 4, 4);
    // The note: a head, a stem and a flag.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.save();
    p.translate(37, 43);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 6, 4.5);
    p.restore();
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(42, 42), QPointF(42, 19));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({{42, 19}, {50, 25}, {50, 31}}));
}

void drawPaths(QPainter &p)
{
    // A folder with a tick: folders that are granted.
    QPainterPath back;
    back.moveTo(5, 16);
    back.quadTo(5, 11, 10, 11);
    back.lineTo(24, 11);
    back.lineTo(29, 17);
    back.lineTo(54, 17);
    back.quadTo(59, 17, 59, 22);
    back.lineTo(59, 50);
    back.lineTo(5, 50);
    back.closeSubpath();
    p.setPen(QPen(QColor(0x2f, 0x6c, 0xa8), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0x4f, 0x8f, 0xd0));
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(5, 26);
    front.lineTo(59, 26);
    front.lineTo(59, 50);
    front.quadTo(59, 54, 55, 54);
    front.lineTo(9, 54);
    front.quadTo(5, 54, 5, 50);
    front.closeSubpath();
    p.setBrush(QColor(0x7d, 0xb4, 0xea));
    p.drawPath(front);
    p.setPen(QPen(QColor(0x1f, 0x7a, 0x3a), 2));
    p.setBrush(QColor(0x35, 0xa8, 0x52));
    p.drawEllipse(QPointF(48, 48), 12, 12);
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{42, 48}, {46.5, 52.5}, {54, 43}}));
}

void drawServices(QPainter &p)
{
    // A globe with a key in front of it: addresses and keys of web services.
    const QPointF c(28, 28);
    p.setPen(QPen(QColor(0x1d, 0x5f, 0xb8), 2));
    p.setBrush(QColor(0x3a, 0x8b, 0xe8));
    p.drawEllipse(c, 23, 23);
    p.setPen(QPen(QColor(255, 255, 255, 210), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 10, 23);
    p.drawLine(QPointF(5, 28), QPointF(51, 28));
    p.drawLine(QPointF(28, 5), QPointF(28, 51));
    p.drawLine(QPointF(9, 17), QPointF(47, 17));
    p.drawLine(QPointF(9, 39), QPointF(47, 39));
    // The key.
    const QColor gold(0xe8, 0xb5, 0x2e);
    const QColor goldEdge(0x9a, 0x6e, 0x08);
    QPainterPath key;
    key.addEllipse(QPointF(42, 44), 10, 10);
    QPainterPath shaft;
    shaft.addRect(QRectF(48, 41, 14, 6));
    shaft.addRect(QRectF(55, 47, 3, 6));
    shaft.addRect(QRectF(50, 47, 3, 4));
    key = key.united(shaft);
    QPainterPath hole;
    hole.addEllipse(QPointF(39, 44), 3.5, 3.5);
    key = key.subtracted(hole);
    p.setPen(QPen(goldEdge, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(gold);
    p.drawPath(key);
}

Drawing drawingFor(const QString &name)
{
    if (name == u"Download")
        return drawDownload;
    if (name == u"metadataEdit")
        return drawMetadataEdit;
    if (name == u"prefs_paths")
        return drawPaths;
    if (name == u"Services")
        return drawServices;
    return {};
}

QPixmap render(const Drawing &draw, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    draw(p);
    p.end();
    return QPixmap::fromImage(image);
}
}  // namespace

QString PrefsImages::themeName(const QString &name)
{
    if (name == u"Download")
        return QStringLiteral("folder-download");
    if (name == u"metadataEdit")
        return QStringLiteral("document-properties");
    if (name == u"prefs_paths")
        return QStringLiteral("folder");
    if (name == u"Services")
        return QStringLiteral("preferences-system-network");
    return {};
}

QIcon PrefsImages::drawnImage(const QString &name)
{
    const Drawing draw = drawingFor(name);
    if (!draw)
        return {};
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(render(draw, size));
    return icon;
}

QIcon PrefsImages::image(const QString &name)
{
    const QString theme = themeName(name);
    return theme.isEmpty() ? drawnImage(name) : QIcon::fromTheme(theme, drawnImage(name));
}
