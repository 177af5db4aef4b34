#pragma once
// Where a window of its own (File Information, preview) opens: beside the
// main window, on the main window's screen, never partly off it.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace WindowPlacement {
// The top-left corner for a window of `size` (frame included) beside the
// frame `anchor`, within `available` (its screen less panels): on the right
// when it fits there (top edges lined up, as far as the screen allows), else
// on the left, else under the anchor, else over it (left edges lined up);
// with room nowhere, on the side with more room, on the screen, covering
// part of the anchor.
QPoint beside(const QRect &anchor, const QSize &size, const QRect &available, int gap = 8);

// Moves `window` beside `anchor` on the anchor's screen. Before its first
// show a window has no frame yet: the anchor's frame stands for it.
void placeBeside(QWidget *window, const QWidget *anchor);

// Whether `window` lies wholly on `anchor`'s screen (a place to keep).
bool onAnchorScreen(const QWidget *window, const QWidget *anchor);
}  // namespace WindowPlacement
