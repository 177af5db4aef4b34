// Launch plumbing: one running instance per user, later launches hand over
// their paths, command-line arguments become absolute paths.
#include <QtTest>

#include <QLocalSocket>
#include <QUuid>
#include <thread>

#include "platform/SingleInstance.h"

class TestAppLaunch : public QObject {
    Q_OBJECT
private slots:
    void secondLaunchHandsItsPathsToTheFirst();
    void lockIsReleasedWithTheRunningInstance();
    void strangerOnTheSocketIsDropped();
    void absolutePaths_data();
    void absolutePaths();
};

namespace {
QString uniqueKey() { return QStringLiteral("velmora-test-") + QUuid::createUuid().toString(QUuid::Id128); }

// A later launch runs in its own process; here it runs on its own thread, as
// the first instance must keep its event loop turning to answer.
bool sendFromAnotherThread(const QString &key, const QStringList &paths, bool *listened)
{
    std::atomic<bool> done{false};
    bool sent = false;
    std::thread later([&] {
        SingleInstance instance(key);
        *listened = instance.listen();
        if (!*listened)
            sent = instance.sendPaths(paths, 5000);
        done = true;
    });
    // The first instance answers from this thread's event loop meanwhile.
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    later.join();
    return sent;
}
}  // namespace

void TestAppLaunch::secondLaunchHandsItsPathsToTheFirst()
{
    const QString key = uniqueKey();
    SingleInstance first(key);
    QVERIFY(first.listen());
    QVERIFY(first.isPrimary());
    QSignalSpy received(&first, &SingleInstance::pathsReceived);

    const QStringList paths{QStringLiteral("/music/a b.mp3"), QStringLiteral("/music/\u4e2d\u6587.flac")};
    bool laterListened = true;
    QVERIFY(sendFromAnotherThread(key, paths, &laterListened));
    QVERIFY2(!laterListened, "a second instance must not take over");
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 5000);
    QCOMPARE(received.at(0).at(0).toStringList(), paths);

    // A bare second launch (no files) still reaches the first one.
    QVERIFY(sendFromAnotherThread(key, {}, &laterListened));
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, 5000);
    QVERIFY(received.at(1).at(0).toStringList().isEmpty());
}

void TestAppLaunch::lockIsReleasedWithTheRunningInstance()
{
    const QString key = uniqueKey();
    {
        SingleInstance first(key);
        QVERIFY(first.listen());
        SingleInstance second(key);
        QVERIFY(!second.listen());
    }
    SingleInstance next(key);
    QVERIFY2(next.listen(), "the next launch after the first ended becomes the running one");
    // Nobody listens under a key that was never taken.
    SingleInstance nobody(uniqueKey());
    QVERIFY(!nobody.sendPaths({QStringLiteral("/x.mp3")}, 200));
}

void TestAppLaunch::strangerOnTheSocketIsDropped()
{
    const QString key = uniqueKey();
    SingleInstance first(key);
    QVERIFY(first.listen());
    QSignalSpy received(&first, &SingleInstance::pathsReceived);
    QLocalSocket stranger;
    stranger.connectToServer(SingleInstance::serverNameForKey(key));
    QVERIFY(stranger.waitForConnected(2000));
    stranger.write(QByteArray(64, 'x'));
    stranger.flush();
    QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QLocalSocket::UnconnectedState, 5000);
    QCOMPARE(received.count(), 0);
}

void TestAppLaunch::absolutePaths_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("relative") << QStringList{QStringLiteral("a.mp3"), QStringLiteral("sub/../b.flac")}
                              << QStringList{QStringLiteral("/work/dir/a.mp3"), QStringLiteral("/work/dir/b.flac")};
    QTest::newRow("absolute kept") << QStringList{QStringLiteral("/m//x.ogg")} << QStringList{QStringLiteral("/m/x.ogg")};
    QTest::newRow("file url") << QStringList{QStringLiteral("file:///m/Song%20A.mp3")}
                              << QStringList{QStringLiteral("/m/Song A.mp3")};
    QTest::newRow("remote url and empty dropped")
        << QStringList{QStringLiteral("file://host.example/x.mp3"), QString()} << QStringList{};
}

void TestAppLaunch::absolutePaths()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QCOMPARE(SingleInstance::absolutePaths(arguments, QStringLiteral("/work/dir")), expected);
}

QTEST_MAIN(TestAppLaunch)
#include "tst_app_launch.moc"
