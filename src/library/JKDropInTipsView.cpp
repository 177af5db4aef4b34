#include "library/JKDropInTipsView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

JKDropInTipsView::JKDropInTipsView(QWidget *parent) : QWidget(parent)
{
    // Drops and clicks go to the table underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setDefaultValue();
}

void JKDropInTipsView::setDefaultValue()
{
    mClrNorBg = QColor(236, 237, 235);
    mClrHlBg = QColor(117, 187, 231);
    mClrNorArrowFill = QColor(162, 164, 166);
    mClrHlArrowFill = QColor(247, 249, 251);
    mFArrowWidth = 50;
    mFArrowRectWidth = 100;
    mBHighlighted = false;
    update();
}

void JKDropInTipsView::setStrPromot(const QString &s) { mStrPromot = s; update(); }
void JKDropInTipsView::setClrNorBg(const QColor &c) { mClrNorBg = c; update(); }
void JKDropInTipsView::setClrHlBg(const QColor &c) { mClrHlBg = c; update(); }
void JKDropInTipsView::setClrNorArrowFill(const QColor &c) { mClrNorArrowFill = c; update(); }
void JKDropInTipsView::setClrHlArrowFill(const QColor &c) { mClrHlArrowFill = c; update(); }
void JKDropInTipsView::setFArrowWidth(double w) { mFArrowWidth = w; update(); }
void JKDropInTipsView::setFArrowRectWidth(double w) { mFArrowRectWidth = w; update(); }

void JKDropInTipsView::setBHighlighted(bool b)
{
    if (mBHighlighted == b)
        return;
    mBHighlighted = b;
    update();
}

QRectF JKDropInTipsView::arrowSquare(double w, double h, double s)
{
    return QRectF((w - s) / 2, (h - s) / 2, s, s);
}

QPolygonF JKDropInTipsView::arrowPolygon(double w, double h, double s, double arrowWidth)
{
    const QRectF sq = arrowSquare(w, h, s);
    const double ox = sq.x();
    const double oy = sq.y();
    const double m = (s - arrowWidth) / 2;
    const double a = arrowWidth / 2;
    const double k = (arrowWidth - 18) / 2;  // leaves a shaft 18 wide
    QPolygonF p;
    p << QPointF(ox + m, oy + s - m - a) << QPointF(ox + m + a, oy + m) << QPointF(ox + s - m, oy + m + a)
      << QPointF(ox + s - m - k, oy + m + a) << QPointF(ox + s - m - k, oy + s - m) << QPointF(ox + m + k, oy + s - m)
      << QPointF(ox + m + k, oy + m + a);
    return p;
}

void JKDropInTipsView::paintEvent(QPaintEvent *)
{
    const double w = width();
    const double h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), currentBackground());
    const QColor arrow = currentArrowFill();

    // Shapes are laid out with y growing upwards; flip once for them.
    painter.save();
    painter.translate(0, h);
    painter.scale(1, -1);
    QPen pen(arrow, 4);
    pen.setDashPattern({22.0 / 4, 22.0 / 4});  // Qt dash lengths are in units of the pen width
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(arrowSquare(w, h, mFArrowRectWidth), 20, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(arrow);
    painter.drawPolygon(arrowPolygon(w, h, mFArrowRectWidth, mFArrowWidth));
    painter.restore();

    if (mStrPromot.isEmpty())
        return;
    QFont font = this->font();
    font.setPointSizeF(18);
    painter.setFont(font);
    const QFontMetricsF fm(font);
    const double textWidth = fm.horizontalAdvance(mStrPromot);
    const double textHeight = fm.height();
    const double oy = arrowSquare(w, h, mFArrowRectWidth).y();
    // Box below the square, 20 apart: bottom-up y = oy - textHeight - 20.
    const QRectF box((w - textWidth) / 2, h - (oy - 20), w, textHeight);
    painter.setPen(Qt::white);
    painter.drawText(box.translated(-1, 1), Qt::AlignLeft | Qt::AlignTop, mStrPromot);
    painter.setPen(arrow);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, mStrPromot);
}
