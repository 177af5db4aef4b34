// The popover, offscreen: which side of its anchor it takes, where its frame
// lands on the screen, its content, and closing.
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include "platform/Popover.h"

class TestPopover : public QObject {
    Q_OBJECT
private slots:
    void chooseEdge_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("preferred");
        QTest::addColumn<int>("expected");
        const QSize small(200, 100);
        QTest::newRow("room below") << QRect(400, 300, 1, 1) << small << int(Qt::BottomEdge) << int(Qt::BottomEdge);
        QTest::newRow("no room below") << QRect(400, 550, 1, 1) << small << int(Qt::BottomEdge) << int(Qt::TopEdge);
        QTest::newRow("no room above") << QRect(400, 50, 1, 1) << small << int(Qt::TopEdge) << int(Qt::BottomEdge);
        QTest::newRow("no room left") << QRect(100, 300, 1, 1) << small << int(Qt::LeftEdge) << int(Qt::RightEdge);
        QTest::newRow("too tall: beside it")
            << QRect(400, 300, 1, 1) << QSize(200, 580) << int(Qt::BottomEdge) << int(Qt::RightEdge);
        QTest::newRow("too tall, at the right: left of it")
            << QRect(700, 300, 1, 1) << QSize(200, 580) << int(Qt::BottomEdge) << int(Qt::LeftEdge);
        QTest::newRow("fits nowhere: the preferred side")
            << QRect(400, 300, 1, 1) << QSize(900, 700) << int(Qt::BottomEdge) << int(Qt::BottomEdge);
    }
    void chooseEdge()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, size);
        QFETCH(int, preferred);
        QFETCH(int, expected);
        const QRect screen(0, 0, 800, 600);
        QCOMPARE(int(Popover::chooseEdge(anchor, size, screen, Qt::Edge(preferred))), expected);
    }

    void frameFor_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<int>("edge");
        QTest::addColumn<QRect>("expected");
        const QRect a(400, 300, 20, 10);  // centre (409, 304)
        QTest::newRow("below, centred") << a << int(Qt::BottomEdge) << QRect(309, 310, 200, 100);
        QTest::newRow("above, centred") << a << int(Qt::TopEdge) << QRect(309, 200, 200, 100);
        QTest::newRow("right") << a << int(Qt::RightEdge) << QRect(420, 254, 200, 100);
        QTest::newRow("left") << a << int(Qt::LeftEdge) << QRect(200, 254, 200, 100);
        QTest::newRow("slides in at the right edge")
            << QRect(790, 100, 1, 1) << int(Qt::BottomEdge) << QRect(600, 101, 200, 100);
        QTest::newRow("slides in at the left edge")
            << QRect(5, 100, 1, 1) << int(Qt::BottomEdge) << QRect(0, 101, 200, 100);
    }
    void frameFor()
    {
        QFETCH(QRect, anchor);
        QFETCH(int, edge);
        QFETCH(QRect, expected);
        QCOMPARE(Popover::frameFor(anchor, QSize(200, 100), QRect(0, 0, 800, 600), Qt::Edge(edge)), expected);
    }

    void showsContentAndCloses()
    {
        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Popover pop(&window);
        auto *first = new QLabel(QStringLiteral("first"));
        pop.setContentView(first);
        QPointer<QLabel> firstGuard(first);
        auto *label = new QLabel(QStringLiteral("Some help text for the user."));
        pop.setContentView(label);
        QVERIFY(firstGuard.isNull());  // the old content went with the change
        QCOMPARE(pop.contentView(), label);
        QCOMPARE(label->parentWidget(), &pop);

        QSignalSpy closed(&pop, &Popover::closed);
        const QRect screen = window.screen()->availableGeometry();
        const QRect anchor(window.mapToGlobal(QPoint(20, 20)), QSize(1, 1));
        pop.showRelativeToRect(anchor, Qt::BottomEdge);
        QVERIFY(pop.isVisible());
        QCOMPARE(pop.shownEdge(), Qt::BottomEdge);
        QVERIFY(screen.contains(pop.geometry()));
        QCOMPARE(pop.geometry().top(), anchor.bottom() + 1);
        // The content lies below the arrow's room, inside the frame.
        const QRect content(label->mapTo(&pop, QPoint(0, 0)), label->size());
        QVERIFY(pop.rect().contains(content));
        QVERIFY(content.top() >= Popover::kArrowSize);
        QVERIFY(label->width() >= label->sizeHint().width());

        // Near the bottom of the screen it opens above its anchor.
        const QRect low(QPoint(screen.center().x(), screen.bottom() - 5), QSize(1, 1));
        pop.showRelativeToRect(low, Qt::BottomEdge);
        QCOMPARE(pop.shownEdge(), Qt::TopEdge);
        QCOMPARE(pop.geometry().bottom(), low.top() - 1);
        QVERIFY(QRect(label->mapTo(&pop, QPoint(0, 0)), label->size()).bottom() < pop.height() - Popover::kArrowSize);

        QTest::keyClick(&pop, Qt::Key_Escape);
        QVERIFY(!pop.isVisible());
        QVERIFY(closed.count() >= 1);
    }
};

QTEST_MAIN(TestPopover)
#include "tst_popover.moc"
