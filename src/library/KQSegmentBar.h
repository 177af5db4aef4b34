#pragma once
// The segmented button bar under the library table. Segments, in order:
// 0 import, 1 remove, 2 clear, 3 reveal in the file browser, 4 preview,
// 5 file information, 6 move the selected file down.
#include <QList>
#include <QWidget>

class QToolButton;

class KQSegmentBar : public QWidget {
    Q_OBJECT
public:
    enum Segment { SegImport, SegRemove, SegClear, SegReveal, SegPreview, SegInfo, SegMoveDown, SegmentCount };

    explicit KQSegmentBar(QWidget *parent = nullptr);

    int segmentCount() const { return int(mButtons.size()); }
    using QWidget::setEnabled;
    void setEnabled(int segment, bool enabled);
    bool isEnabled(int segment) const;
    using QWidget::isEnabled;
    QToolButton *button(int segment) const;

    // Acts as if the user clicked the segment (only when it is enabled).
    void click(int segment);

signals:
    void clicked(int segment);

private:
    QList<QToolButton *> mButtons;
};
