#pragma once
// A slide show: one slide (any widget, typically a UrlImageView) at a time,
// changing with a push transition (the new slide pushes the old one out to
// the left; stepping back pushes from the left), optionally advancing on its
// own on a timer, with a row of dots that shows where it stands.
//
//   auto *show = new SlideShowView(this);
//   show->setDelegate(this);               // clicks and shown slides
//   show->setSlides({slideA, slideB});     // takes them; shows the first
//   show->setAutoAdvance(true);            // every advanceInterval() ms, wrapping
//
// A click (press and release without dragging) on the shown slide, or Return
// or Space while it has the focus, reports that slide's index; the Left and
// Right keys step. The delegate hears of every slide that becomes shown, the
// first one included. Main thread only.
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QVariantAnimation;
class SlideShowView;

class SlideShowViewDelegate {
public:
    virtual ~SlideShowViewDelegate() = default;
    virtual void slideShowViewDidClickSlide(SlideShowView *view, int index)
    {
        Q_UNUSED(view);
        Q_UNUSED(index);
    }
    virtual void slideShowViewDidShowSlide(SlideShowView *view, int index)
    {
        Q_UNUSED(view);
        Q_UNUSED(index);
    }
};

class SlideShowView : public QWidget {
    Q_OBJECT
public:
    enum class Transition { None, Push };

    explicit SlideShowView(QWidget *parent = nullptr);
    ~SlideShowView() override;

    void setDelegate(SlideShowViewDelegate *delegate) { mDelegate = delegate; }
    void setTransition(Transition transition) { mTransition = transition; }
    Transition transition() const { return mTransition; }
    // Length of one transition (0: slides change at once).
    void setTransitionDuration(int ms) { mDurationMs = ms; }
    int transitionDuration() const { return mDurationMs; }

    // Replaces the slides (the old ones are deleted); each is sized to the
    // view. Shows the first one, without a transition.
    void setSlides(const QList<QWidget *> &slides);
    QList<QWidget *> slides() const { return mSlides; }
    int count() const { return int(mSlides.size()); }
    int currentIndex() const { return mCurrent; }  // -1 without slides
    QWidget *currentSlide() const;
    bool isTransitioning() const;

    // Shows slide `index` (ignored when out of range or already shown).
    void showSlide(int index);
    // The next slide, the first after the last.
    void advance();
    void goBack();

    void setAutoAdvance(bool on);
    bool autoAdvance() const { return mAutoAdvance; }
    void setAdvanceInterval(int ms);
    int advanceInterval() const { return mTimer.interval(); }
    // The timer runs: advancing is on and there is more than one slide.
    bool isAdvancing() const { return mTimer.isActive(); }

    QSize sizeHint() const override { return {560, 350}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void moveTo(int index, bool fromRight);
    void finishTransition();
    void layoutSlides();
    void restartTimer();
    void reportShown();

    SlideShowViewDelegate *mDelegate = nullptr;
    Transition mTransition = Transition::Push;
    int mDurationMs = 450;
    QList<QWidget *> mSlides;
    int mCurrent = -1;
    int mLeaving = -1;  // the slide being pushed out, during a transition
    bool mFromRight = true;
    QVariantAnimation *mAnimation = nullptr;
    QTimer mTimer;
    bool mAutoAdvance = false;
    QPoint mPressPos;
    bool mPressed = false;
    QWidget *mDots = nullptr;
};
