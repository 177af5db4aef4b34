// The slide show: which slide is shown, the push transition, the timed
// advance, and what reaches its delegate.
#include <QtTest>

#include <QPointer>
#include <QWidget>

#include "platform/SlideShowView.h"

namespace {
struct Recorder : SlideShowViewDelegate {
    QList<int> shown;
    QList<int> clicked;
    void slideShowViewDidShowSlide(SlideShowView *, int index) override { shown << index; }
    void slideShowViewDidClickSlide(SlideShowView *, int index) override { clicked << index; }
};

QList<QWidget *> makeSlides(int n)
{
    QList<QWidget *> slides;
    for (int i = 0; i < n; ++i)
        slides << new QWidget;
    return slides;
}
}  // namespace

class TestSlideShow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void slidesAreReplaced();
    void stepsWrapAround();
    void pushTransition();
    void advancesOnItsTimer();
    void clicksAndKeys();

private:
    SlideShowView *mView = nullptr;
    Recorder mRecorder;
};

void TestSlideShow::init()
{
    mRecorder = {};
    mView = new SlideShowView;
    mView->setDelegate(&mRecorder);
    mView->resize(300, 200);
    mView->show();
    QVERIFY(QTest::qWaitForWindowExposed(mView));
}

void TestSlideShow::cleanup()
{
    delete mView;
    mView = nullptr;
}

void TestSlideShow::slidesAreReplaced()
{
    const QList<QWidget *> first = makeSlides(2);
    QPointer<QWidget> a = first.at(0), b = first.at(1);
    mView->setSlides(first);
    QCOMPARE(mView->currentIndex(), 0);
    QCOMPARE(mRecorder.shown, QList<int>{0});
    QVERIFY(a->isVisible() && !b->isVisible());
    QCOMPARE(a->geometry(), mView->rect());
    QCOMPARE(a->parentWidget(), mView);

    mView->setSlides(makeSlides(1));
    QVERIFY2(a.isNull() && b.isNull(), "the old slides are deleted");
    QCOMPARE(mRecorder.shown, (QList<int>{0, 0}));
    mView->setSlides({});
    QCOMPARE(mView->currentIndex(), -1);
    QCOMPARE(mView->currentSlide(), nullptr);
    QCOMPARE(mRecorder.shown.size(), 2);
    mView->advance();
    mView->showSlide(0);
    QCOMPARE(mRecorder.shown.size(), 2);
}

void TestSlideShow::stepsWrapAround()
{
    mView->setTransition(SlideShowView::Transition::None);
    mView->setSlides(makeSlides(3));
    mView->advance();
    mView->advance();
    mView->advance();  // past the last: the first
    mView->goBack();   // before the first: the last
    mView->showSlide(5);
    mView->showSlide(-1);
    mView->showSlide(1);
    mView->showSlide(1);  // already shown
    QCOMPARE(mRecorder.shown, (QList<int>{0, 1, 2, 0, 2, 1}));
    QCOMPARE(mView->currentIndex(), 1);
    QVERIFY(mView->currentSlide()->isVisible());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(mView->slides().at(i)->isVisible(), i == 1);

    mView->setSlides(makeSlides(1));
    mView->advance();
    mView->goBack();
    QCOMPARE(mView->currentIndex(), 0);
}

void TestSlideShow::pushTransition()
{
    mView->setTransitionDuration(400);
    mView->setSlides(makeSlides(2));
    QWidget *a = mView->slides().at(0);
    QWidget *b = mView->slides().at(1);
    mView->advance();
    // Reported as it starts; the new slide comes in from the right.
    QCOMPARE(mRecorder.shown.last(), 1);
    QVERIFY(mView->isTransitioning());
    QVERIFY(b->isVisible() && b->x() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(b->x() > 0 && b->x() < 300 && a->x() < 0 && a->x() > -300, 3000);
    QCOMPARE(b->x() - a->x(), 300);  // side by side: the old one is pushed out
    QTRY_VERIFY_WITH_TIMEOUT(!mView->isTransitioning(), 3000);
    QCOMPARE(b->geometry(), mView->rect());
    QVERIFY(!a->isVisible());

    // Back comes from the left; a step during a transition finishes it first.
    mView->goBack();
    QTRY_VERIFY_WITH_TIMEOUT(a->x() < 0 && a->x() > -300 && b->x() > 0, 3000);
    mView->advance();
    QCOMPARE(mView->currentIndex(), 1);
    QVERIFY(a->x() <= 0 && b->x() > 0);  // the first transition ended, the next starts from the right
    QTRY_VERIFY_WITH_TIMEOUT(!mView->isTransitioning(), 3000);
    QCOMPARE(b->geometry(), mView->rect());
    QCOMPARE(mRecorder.shown, (QList<int>{0, 1, 0, 1}));
}

void TestSlideShow::advancesOnItsTimer()
{
    mView->setTransition(SlideShowView::Transition::None);
    mView->setAdvanceInterval(20);
    mView->setSlides(makeSlides(3));
    QVERIFY(!mView->isAdvancing());
    mView->setAutoAdvance(true);
    QVERIFY(mView->isAdvancing());
    QTRY_VERIFY_WITH_TIMEOUT(mRecorder.shown.size() >= 5, 3000);
    QCOMPARE(mRecorder.shown.mid(0, 5), (QList<int>{0, 1, 2, 0, 1}));
    mView->setAutoAdvance(false);
    QVERIFY(!mView->isAdvancing());
    const qsizetype count = mRecorder.shown.size();
    QTest::qWait(100);
    QCOMPARE(mRecorder.shown.size(), count);

    // One slide has nothing to advance to.
    mView->setAutoAdvance(true);
    mView->setSlides(makeSlides(1));
    QVERIFY(!mView->isAdvancing());
}

void TestSlideShow::clicksAndKeys()
{
    mView->setTransition(SlideShowView::Transition::None);
    QTest::mouseClick(mView, Qt::LeftButton, {}, QPoint(150, 100));
    QVERIFY2(mRecorder.clicked.isEmpty(), "no slides, nothing to click");
    mView->setSlides(makeSlides(2));
    QTest::mouseClick(mView, Qt::LeftButton, {}, QPoint(150, 100));
    QCOMPARE(mRecorder.clicked, QList<int>{0});
    // A drag is no click.
    QTest::mousePress(mView, Qt::LeftButton, {}, QPoint(20, 100));
    QTest::mouseRelease(mView, Qt::LeftButton, {}, QPoint(200, 100));
    QCOMPARE(mRecorder.clicked, QList<int>{0});

    QTest::keyClick(mView, Qt::Key_Right);
    QCOMPARE(mView->currentIndex(), 1);
    QTest::keyClick(mView, Qt::Key_Return);
    QTest::keyClick(mView, Qt::Key_Left);
    QTest::keyClick(mView, Qt::Key_Space);
    QCOMPARE(mRecorder.clicked, (QList<int>{0, 1, 0}));
}

QTEST_MAIN(TestSlideShow)
#include "tst_slideshow.moc"
