#pragma once
// The divider of a two-pane horizontal splitter kept within limits that
// follow the window, for the main window and the product search sheet.
#include <QList>

#include <functional>

class QSplitter;
class QWidget;

namespace SplitDivider {
// Puts the divider at `x`, kept within [minX, maxX] (the minimum wins where
// they cross). The left pane's maximum width follows maxX, so a drag keeps
// to it as well.
void place(QSplitter *split, QWidget *left, int x, int minX, int maxX);

// Where the divider goes after the splitter went from `oldSizes` to `now`:
// the left pane's share of the new width when `share(oldSizes, oldTotal,
// total)` says so, else its old width; where it is now when the sizes say
// nothing (not yet laid out).
int afterResize(const QList<int> &oldSizes, const QList<int> &now,
                const std::function<bool(const QList<int> &oldSizes, int oldTotal, int total)> &share);
}  // namespace SplitDivider
