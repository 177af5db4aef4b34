#include "platform/SlideShowView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int kDotsHeight = 18;
constexpr int kDotSize = 7;
constexpr int kDotGap = 8;

// The row of dots over the bottom of the slides; clicks go through it.
class SlideDots : public QWidget {
public:
    explicit SlideDots(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("slideDots"));
    }
    void setState(int count, int current)
    {
        mCount = count;
        mCurrent = current;
        setVisible(count > 1);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int total = mCount * kDotSize + (mCount - 1) * kDotGap;
        int x = (width() - total) / 2;
        const int y = (height() - kDotSize) / 2;
        const QColor on = palette().color(QPalette::Highlight);
        QColor off = palette().color(QPalette::Mid);
        for (int i = 0; i < mCount; ++i, x += kDotSize + kDotGap) {
            p.setPen(QPen(palette().color(QPalette::Base), 1));
            p.setBrush(i == mCurrent ? on : off);
            p.drawEllipse(QRect(x, y, kDotSize, kDotSize));
        }
    }

private:
    int mCount = 0;
    int mCurrent = -1;
};
}  // namespace

SlideShowView::SlideShowView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    mAnimation = new QVariantAnimation(this);
    mAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(mAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (mLeaving < 0 || mCurrent < 0)
            return;
        const int w = width();
        const int offset = value.toInt();
        const int sign = mFromRight ? -1 : 1;
        mSlides.at(mLeaving)->move(sign * offset, 0);
        mSlides.at(mCurrent)->move((mFromRight ? w : -w) + sign * offset, 0);
    });
    connect(mAnimation, &QVariantAnimation::finished, this, &SlideShowView::finishTransition);
    mTimer.setInterval(5000);
    connect(&mTimer, &QTimer::timeout, this, &SlideShowView::advance);
    mDots = new SlideDots(this);
    mDots->hide();
}

SlideShowView::~SlideShowView() { mTimer.stop(); }

QWidget *SlideShowView::currentSlide() const { return mCurrent >= 0 ? mSlides.at(mCurrent) : nullptr; }

bool SlideShowView::isTransitioning() const { return mLeaving >= 0; }

void SlideShowView::setSlides(const QList<QWidget *> &slides)
{
    finishTransition();
    const QList<QWidget *> old = mSlides;
    mSlides.clear();
    mCurrent = -1;
    qDeleteAll(old);
    for (QWidget *slide : slides) {
        slide->setParent(this);
        slide->setAttribute(Qt::WA_TransparentForMouseEvents);
        slide->hide();
        mSlides.append(slide);
    }
    if (mSlides.isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
    if (!mSlides.isEmpty()) {
        mCurrent = 0;
        layoutSlides();
        mSlides.first()->show();
        reportShown();
    } else {
        static_cast<SlideDots *>(mDots)->setState(0, -1);
    }
    restartTimer();
}

void SlideShowView::showSlide(int index)
{
    moveTo(index, index > mCurrent);
    restartTimer();
}

void SlideShowView::advance()
{
    if (count() < 2)
        return;
    moveTo((mCurrent + 1) % count(), true);
    restartTimer();
}

void SlideShowView::goBack()
{
    if (count() < 2)
        return;
    moveTo((mCurrent + count() - 1) % count(), false);
    restartTimer();
}

void SlideShowView::moveTo(int index, bool fromRight)
{
    if (index < 0 || index >= count() || index == mCurrent)
        return;
    finishTransition();
    const int from = mCurrent;
    mCurrent = index;
    QWidget *incoming = mSlides.at(index);
    const bool animate = mTransition == Transition::Push && mDurationMs > 0 && isVisible() && from >= 0 && width() > 0;
    if (!animate) {
        if (from >= 0)
            mSlides.at(from)->hide();
        layoutSlides();
        incoming->show();
        reportShown();
        return;
    }
    mLeaving = from;
    mFromRight = fromRight;
    const int w = width();
    incoming->setGeometry(rect().translated(fromRight ? w : -w, 0));
    incoming->show();
    mDots->raise();
    mAnimation->stop();
    mAnimation->setDuration(mDurationMs);
    mAnimation->setStartValue(0);
    mAnimation->setEndValue(w);
    mAnimation->start();
    reportShown();
}

void SlideShowView::finishTransition()
{
    if (mLeaving < 0)
        return;
    mAnimation->stop();
    mSlides.at(mLeaving)->hide();
    mLeaving = -1;
    layoutSlides();
}

void SlideShowView::layoutSlides()
{
    if (QWidget *slide = currentSlide())
        slide->setGeometry(rect());
    mDots->setGeometry(0, height() - kDotsHeight, width(), kDotsHeight);
    mDots->raise();
}

void SlideShowView::reportShown()
{
    static_cast<SlideDots *>(mDots)->setState(count(), mCurrent);
    mDots->raise();
    if (mDelegate && mCurrent >= 0)
        mDelegate->slideShowViewDidShowSlide(this, mCurrent);
}

void SlideShowView::setAutoAdvance(bool on)
{
    mAutoAdvance = on;
    restartTimer();
}

void SlideShowView::setAdvanceInterval(int ms)
{
    mTimer.setInterval(qMax(1, ms));
    restartTimer();
}

void SlideShowView::restartTimer()
{
    if (mAutoAdvance && count() > 1)
        mTimer.start();
    else
        mTimer.stop();
}

void SlideShowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    finishTransition();
    layoutSlides();
}

void SlideShowView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    mPressed = true;
    mPressPos = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
}

void SlideShowView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !mPressed)
        return QWidget::mouseReleaseEvent(event);
    mPressed = false;
    const QPoint pos = event->position().toPoint();
    if (rect().contains(pos) && (pos - mPressPos).manhattanLength() < QApplication::startDragDistance() && mDelegate
        && mCurrent >= 0)
        mDelegate->slideShowViewDidClickSlide(this, mCurrent);
}

void SlideShowView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left: goBack(); break;
    case Qt::Key_Right: advance(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (mDelegate && mCurrent >= 0)
            mDelegate->slideShowViewDidClickSlide(this, mCurrent);
        break;
    default: QWidget::keyPressEvent(event);
    }
}
