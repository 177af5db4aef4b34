#include "SplitDivider.h"

#include <QSplitter>

#include <algorithm>
#include <numeric>

namespace {
int totalOf(const QList<int> &sizes) { return std::accumulate(sizes.cbegin(), sizes.cend(), 0); }
}  // namespace

void SplitDivider::place(QSplitter *split, QWidget *left, int x, int minX, int maxX)
{
    maxX = std::max(minX, maxX);
    left->setMaximumWidth(maxX);
    x = std::clamp(x, minX, maxX);
    const int total = totalOf(split->sizes());
    if (total <= 0)
        return;
    split->setSizes({x, std::max(0, total - x)});
}

int SplitDivider::afterResize(const QList<int> &oldSizes, const QList<int> &now,
                              const std::function<bool(const QList<int> &, int, int)> &share)
{
    const int oldTotal = totalOf(oldSizes);
    const int total = totalOf(now);
    if (oldSizes.size() < 2 || oldTotal <= 0 || total <= 0)
        return now.value(0);
    return share(oldSizes, oldTotal, total) ? int(double(oldSizes.at(0)) * total / oldTotal) : oldSizes.at(0);
}
