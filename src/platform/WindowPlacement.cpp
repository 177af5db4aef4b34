#include "platform/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {
const QScreen *screenOf(const QWidget *anchor)
{
    const QScreen *screen = anchor ? anchor->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}
}  // namespace

QPoint WindowPlacement::beside(const QRect &anchor, const QSize &size, const QRect &available, int gap)
{
    const auto clampX = [&](int x) {
        return std::max(available.left(), std::min(x, available.right() + 1 - size.width()));
    };
    const auto clampY = [&](int y) {
        return std::max(available.top(), std::min(y, available.bottom() + 1 - size.height()));
    };
    const int right = anchor.right() + 1 + gap;           // left edge when placed on the right
    const int left = anchor.left() - gap - size.width();  // left edge when placed on the left
    const int below = anchor.bottom() + 1 + gap;
    const int above = anchor.top() - gap - size.height();
    const int roomRight = available.right() + 1 - right;
    const int roomLeft = anchor.left() - gap - available.left();
    if (roomRight >= size.width())
        return {right, clampY(anchor.top())};
    if (roomLeft >= size.width())
        return {left, clampY(anchor.top())};
    // A wide main window: under it, or over it, left edges lined up.
    if (available.bottom() + 1 - below >= size.height())
        return {clampX(anchor.left()), below};
    if (anchor.top() - gap - available.top() >= size.height())
        return {clampX(anchor.left()), above};
    // No room anywhere: on the side with more, on the screen, covering part of the anchor.
    return {clampX(roomRight >= roomLeft ? right : left), clampY(anchor.top())};
}

void WindowPlacement::placeBeside(QWidget *window, const QWidget *anchor)
{
    if (!window || !anchor)
        return;
    // A window never sized takes its size hint when first shown: take it now.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QRect frame = anchor->frameGeometry();
    const QRect inner = anchor->geometry();
    // The frame the window will get, taken to be the anchor's.
    const QSize extra(frame.width() - inner.width(), frame.height() - inner.height());
    const QSize size = window->size() + extra;
    const QScreen *screen = screenOf(anchor);
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(), size);
    window->move(beside(frame, size, available));
}

bool WindowPlacement::onAnchorScreen(const QWidget *window, const QWidget *anchor)
{
    const QScreen *screen = screenOf(anchor);
    return window && screen && screen->availableGeometry().contains(window->frameGeometry());
}
