#include "platform/Popover.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kPadding = 12;
constexpr int kRadius = 8;

Qt::Edge opposite(Qt::Edge e)
{
    switch (e) {
    case Qt::TopEdge: return Qt::BottomEdge;
    case Qt::BottomEdge: return Qt::TopEdge;
    case Qt::LeftEdge: return Qt::RightEdge;
    case Qt::RightEdge: return Qt::LeftEdge;
    }
    return Qt::BottomEdge;
}

bool vertical(Qt::Edge e) { return e == Qt::TopEdge || e == Qt::BottomEdge; }

// Whether a frame on `edge` has room across that side (along it, it can slide).
bool fits(const QRect &anchor, const QSize &size, const QRect &screen, Qt::Edge edge)
{
    switch (edge) {
    case Qt::BottomEdge: return anchor.bottom() + size.height() <= screen.bottom();
    case Qt::TopEdge: return anchor.top() - size.height() >= screen.top();
    case Qt::RightEdge: return anchor.right() + size.width() <= screen.right();
    case Qt::LeftEdge: return anchor.left() - size.width() >= screen.left();
    }
    return false;
}

int clampInto(int pos, int length, int lo, int hi)
{
    // Stays within [lo, hi] when it can; a frame longer than the screen starts at lo.
    return std::max(lo, std::min(pos, hi - length + 1));
}
}  // namespace

Popover::Popover(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("popover"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    mLayout = new QVBoxLayout(this);
    mLayout->setSizeConstraint(QLayout::SetFixedSize);
    setArrowEdge(Qt::BottomEdge);
    // Clicks elsewhere and Escape close a popup already; so does leaving the
    // application for another one.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible())
            hide();
    });
}

Popover::~Popover() = default;

void Popover::setContentView(QWidget *view)
{
    if (mContent == view)
        return;
    if (mContent) {
        mLayout->removeWidget(mContent);
        delete mContent.data();
    }
    mContent = view;
    if (view) {
        view->setParent(this);
        mLayout->addWidget(view);
        view->show();
    }
}

Qt::Edge Popover::chooseEdge(const QRect &anchor, const QSize &size, const QRect &screen, Qt::Edge preferred)
{
    const Qt::Edge across = vertical(preferred) ? Qt::RightEdge : Qt::BottomEdge;
    for (Qt::Edge e : {preferred, opposite(preferred), across, opposite(across)}) {
        if (fits(anchor, size, screen, e))
            return e;
    }
    return preferred;
}

QRect Popover::frameFor(const QRect &anchor, const QSize &size, const QRect &screen, Qt::Edge edge)
{
    QPoint topLeft;
    const QPoint c = anchor.center();
    switch (edge) {
    case Qt::BottomEdge: topLeft = {c.x() - size.width() / 2, anchor.bottom() + 1}; break;
    case Qt::TopEdge: topLeft = {c.x() - size.width() / 2, anchor.top() - size.height()}; break;
    case Qt::RightEdge: topLeft = {anchor.right() + 1, c.y() - size.height() / 2}; break;
    case Qt::LeftEdge: topLeft = {anchor.left() - size.width(), c.y() - size.height() / 2}; break;
    }
    topLeft.setX(clampInto(topLeft.x(), size.width(), screen.left(), screen.right()));
    topLeft.setY(clampInto(topLeft.y(), size.height(), screen.top(), screen.bottom()));
    return QRect(topLeft, size);
}

void Popover::setArrowEdge(Qt::Edge edge)
{
    mEdge = edge;
    // The arrow sits on the side facing the anchor: room for it there.
    const int a = kArrowSize;
    mLayout->setContentsMargins(kPadding + (edge == Qt::RightEdge ? a : 0), kPadding + (edge == Qt::BottomEdge ? a : 0),
                                kPadding + (edge == Qt::LeftEdge ? a : 0), kPadding + (edge == Qt::TopEdge ? a : 0));
}

void Popover::showRelativeToRect(const QRect &anchor, Qt::Edge preferredEdge)
{
    mAnchor = anchor;
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);

    // The size depends a little on the side (the arrow's room), so measure
    // with the preferred side first and again on the chosen one.
    setArrowEdge(preferredEdge);
    mLayout->activate();
    const Qt::Edge edge = chooseEdge(anchor, sizeHint(), area, preferredEdge);
    setArrowEdge(edge);
    mLayout->activate();
    const QSize size = sizeHint();
    setGeometry(frameFor(anchor, size, area, edge));
    resizeEvent(nullptr);
    show();
    raise();
    activateWindow();
    update();
}

QPainterPath Popover::outline() const
{
    const int a = kArrowSize;
    QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (mEdge) {
    case Qt::BottomEdge: body.setTop(body.top() + a); break;
    case Qt::TopEdge: body.setBottom(body.bottom() - a); break;
    case Qt::RightEdge: body.setLeft(body.left() + a); break;
    case Qt::LeftEdge: body.setRight(body.right() - a); break;
    }
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);

    // The arrow's tip points at the anchor's centre, kept off the corners.
    const QPoint target = mapFromGlobal(mAnchor.center());
    QPolygonF arrow;
    if (vertical(mEdge)) {
        const qreal x = std::clamp<qreal>(target.x(), body.left() + kRadius + a, body.right() - kRadius - a);
        const qreal base = mEdge == Qt::BottomEdge ? body.top() + 1 : body.bottom() - 1;
        const qreal tip = mEdge == Qt::BottomEdge ? body.top() - a : body.bottom() + a;
        arrow << QPointF(x - a, base) << QPointF(x, tip) << QPointF(x + a, base);
    } else {
        const qreal y = std::clamp<qreal>(target.y(), body.top() + kRadius + a, body.bottom() - kRadius - a);
        const qreal base = mEdge == Qt::RightEdge ? body.left() + 1 : body.right() - 1;
        const qreal tip = mEdge == Qt::RightEdge ? body.left() - a : body.right() + a;
        arrow << QPointF(base, y - a) << QPointF(tip, y) << QPointF(base, y + a);
    }
    QPainterPath arrowPath;
    arrowPath.addPolygon(arrow);
    arrowPath.closeSubpath();
    return path.united(arrowPath);
}

void Popover::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    // A mask gives the shape without needing a compositor for transparency.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

void Popover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline();
    p.fillPath(path, palette().color(QPalette::Window));
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawPath(path);
}

void Popover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit closed();
}
