#pragma once
// A popover: a small frameless window beside a spot of another window, with
// an arrow pointing at it, for help texts and other short content. It closes
// when the user clicks elsewhere or presses Escape (it is a Qt::Popup), and
// when the application stops being the active one; it emits closed()
// whenever it goes away.
//
//   auto *pop = new Popover(parentWidget);
//   pop->setContentView(view);                       // the popover owns it
//   pop->showRelativeToRect(globalRect, Qt::BottomEdge);
//
// The popover opens on the preferred side of the anchor when it fits on the
// anchor's screen, else on the opposite side, else on one of the other two;
// when no side fits it keeps the preferred one and stays on the screen.
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPainterPath;
class QVBoxLayout;

class Popover : public QWidget {
    Q_OBJECT
public:
    explicit Popover(QWidget *parent = nullptr);
    ~Popover() override;

    // The content; the previous one is deleted.
    void setContentView(QWidget *view);
    QWidget *contentView() const { return mContent; }

    // Shows (or moves) the popover beside `anchor`, in global coordinates.
    void showRelativeToRect(const QRect &anchor, Qt::Edge preferredEdge = Qt::BottomEdge);
    // The side of the anchor it was last shown on.
    Qt::Edge shownEdge() const { return mEdge; }
    QRect anchor() const { return mAnchor; }

    // The side a popover of `size` takes beside `anchor` within `screen`.
    static Qt::Edge chooseEdge(const QRect &anchor, const QSize &size, const QRect &screen, Qt::Edge preferred);
    // Its frame on that side: centred on the anchor along the side, then
    // moved to lie within `screen` where it can.
    static QRect frameFor(const QRect &anchor, const QSize &size, const QRect &screen, Qt::Edge edge);

    static constexpr int kArrowSize = 10;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPainterPath outline() const;
    void setArrowEdge(Qt::Edge edge);

    QVBoxLayout *mLayout = nullptr;
    QPointer<QWidget> mContent;
    QRect mAnchor;
    Qt::Edge mEdge = Qt::BottomEdge;
};
