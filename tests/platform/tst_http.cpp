// The HTTP client, the request queue and the image view, against fake servers
// on 127.0.0.1. Timeouts are shortened for the whole run, so a stalled server
// ends a request in a fraction of a second.
#include <QtTest>

#include <QBuffer>
#include <QImageWriter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "platform/HttpClient.h"
#include "platform/RequestQueue.h"
#include "platform/UrlImageView.h"

using namespace Qt::StringLiterals;
using Error = HttpResult::Error;

// The data tables keep their cells in QVariant, so FakeResponse has to be a registered metatype
// before addColumn<FakeResponse> and QFETCH can use it.
Q_DECLARE_METATYPE(FakeResponse)

namespace {
// The idle limit installed by initTestCase. Delays in the tables are derived from it (kIdleMs / 3
// = 100 ms stays under, kIdleMs * 4 = 1200 ms goes over), so those rows stay on the right side of
// the limit if it changes.
constexpr int kIdleMs = 300;

// Encodes a one-colour image in memory. Equal arguments have to give equal bytes: the image view
// test compares imageData() with the result of a second call.
QByteArray pngBytes(int w, int h, QColor color = Qt::red)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// CRC-32 as PNG chunks need it, computed bit by bit: the register starts with all ones, takes each
// byte into its low end and is inverted on return.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in just when a one is shifted out, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Builds one PNG chunk: payload size, type, payload, then the checksum over type and payload but
// not over the size. A 13-byte IHDR thus becomes 4 + 4 + 13 + 4 = 25 bytes. QDataStream writes
// big-endian by default, which is the order PNG asks for.
QByteArray pngChunk(const QByteArray &type, const QByteArray &payload)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << quint32(payload.size());
    out += type + payload;
    // A second stream is needed because the type and payload went straight into the byte array.
    // The first stream still stands at offset 4 and would overwrite the type; Append starts at the
    // real end.
    QDataStream t(&out, QIODevice::Append);
    t << crc32(type + payload);
    return out;
}

// A few hundred bytes claiming 30000 x 30000 RGBA pixels (3.6 GB decoded).
QByteArray pngBomb()
{
    QByteArray ihdr;
    QDataStream s(&ihdr, QIODevice::WriteOnly);
    // Width, height, 8 bits per channel, colour type 6 (RGBA), then the default compression,
    // filter and no interlacing. The casts fix the field widths: 4 + 4 + 5 = 13 bytes.
    s << quint32(30000) << quint32(30000) << quint8(8) << quint8(6) << quint8(0) << quint8(0) << quint8(0);
    // qCompress puts a four-byte length in front of the zlib stream, and IDAT must hold the bare
    // stream, hence mid(4). The 65536 zeros do not even fill the first row, which needs 1 + 30000
    // * 4 = 120001 bytes; the huge size exists in the header alone.
    const QByteArray idat = qCompress(QByteArray(64 * 1024, '\0')).mid(4);  // zlib stream of zeros
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat) + pngChunk("IEND", {});
}
}  // namespace

// Qt Test runs the private slots in declaration order and feeds each one the rows of its "_data"
// partner. The tests share the client's default limits and the one RequestQueue with its disk
// cache, so a test that counts requests or callbacks has to mind what the cache may answer.
class TestHttp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void clientOutcomes_data();
    void clientOutcomes();
    void refusedAddressesSendNothing_data();
    void refusedAddressesSendNothing();
    void hugeReplyIsAbortedEarly_data();
    void hugeReplyIsAbortedEarly();
    void deadlineEndsATrickle();
    void cancelEndsAStalledRequest_data();
    void cancelEndsAStalledRequest();
    void redirectToHttpsIsFollowed();
    void sendsUserAgentAndHeaders();
    void loopbackBypassesProxy();
    void workerThreadsGetTheirOwnClient();

    void queueCallsBackLaterOnMainThread();
    void queueAppliesTheClientLimits();
    void queueCancelsByOwner();
    void queueCacheSwitch();

    void imageViewLoadsOnceAndKeepsDefaultOnFailure();
    void imageViewRefusesBadAddressesAndBombs_data();
    void imageViewRefusesBadAddressesAndBombs();

private:
    // Lives as long as the test object, so the cache folder stays valid for every test and is
    // deleted with the object.
    QTemporaryDir mCacheDir;
};

void TestHttp::initTestCase()
{
    // Has to happen before the first request: tests that pass no options rely on these limits, the
    // 300 ms for stalls and the 1 MB for oversized bodies.
    HttpClient::setDefaultLimitsForTesting({kIdleMs, 3000, 1024 * 1024});
    // An empty folder for each run; otherwise a reply kept from an earlier run could answer the
    // first fetch in queueCacheSwitch and the server would count no request.
    RequestQueue::shared().setCacheDirectory(mCacheDir.path());
}

void TestHttp::cleanupTestCase() { HttpClient::setDefaultLimitsForTesting({}); }

// Each row gives the reply served at /x and the result expected from the client. The error travels
// as an int, so the enum needs no metatype of its own.
void TestHttp::clientOutcomes_data()
{
    QTest::addColumn<FakeResponse>("response");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("ok") << FakeResponse::ok("hello") << int(Error::None) << 200 << QByteArray("hello");
    // The lambda is called on the spot to change one field inside the row. Without a length, the
    // closing of the connection marks the end of the body and must count as success, not as a
    // network error.
    QTest::newRow("ok, no Content-Length") << [] {
        FakeResponse r = FakeResponse::ok("until close");
        r.sendContentLength = false;
        return r;
    }() << int(Error::None) << 200 << QByteArray("until close");
    QTest::newRow("ok after a delay under the timeout")
        << FakeResponse::ok("late").delayed(kIdleMs / 3) << int(Error::None) << 200 << QByteArray("late");
    // An HTTP error status is a failure, yet the body is handed over, so a caller can read what
    // the server said about it.
    QTest::newRow("404 keeps its body") << FakeResponse::withStatus(404, "<error/>") << int(Error::HttpStatus) << 404
                                        << QByteArray("<error/>");
    QTest::newRow("503") << FakeResponse::withStatus(503) << int(Error::HttpStatus) << 503 << QByteArray();
    // Status and body are those of the final page, served by the extra /target route in
    // clientOutcomes.
    QTest::newRow("redirect to http") << FakeResponse::redirect("/target") << int(Error::None) << 200
                                      << QByteArray("arrived");
    // The status stays 302 because the redirect itself was the last reply received; the client
    // stops there instead of asking for the target.
    QTest::newRow("redirect to ftp") << FakeResponse::redirect("ftp://127.0.0.1/x") << int(Error::RefusedScheme) << 302
                                     << QByteArray();
    QTest::newRow("redirect to file") << FakeResponse::redirect("file:///etc/passwd") << int(Error::RefusedScheme)
                                      << 302 << QByteArray();
    // The status -1 makes clientOutcomes skip that check; for a loop just the error and the empty
    // body are pinned down.
    QTest::newRow("redirect loop") << FakeResponse::redirect("/loop") << int(Error::Network) << -1 << QByteArray();
    // Status 0 means that no reply header arrived before the limit.
    QTest::newRow("stall") << FakeResponse::stall() << int(Error::Timeout) << 0 << QByteArray();
    // Here the header did arrive, so the status is 200, but the part of the body already received
    // is dropped: a caller never gets a cut-off body that looks whole.
    QTest::newRow("stall after part of the body")
        << FakeResponse::stallAfter(QByteArray(1000, 'b'), 100) << int(Error::Timeout) << 200 << QByteArray();
    QTest::newRow("delay over the timeout")
        << FakeResponse::ok("too late").delayed(kIdleMs * 4) << int(Error::Timeout) << 0 << QByteArray();
    QTest::newRow("reset") << FakeResponse::reset() << int(Error::Network) << 0 << QByteArray();
    QTest::newRow("malformed reply") << FakeResponse::rawBytes("this is not HTTP\r\n\r\n") << int(Error::Network) << 0
                                     << QByteArray();
}

void TestHttp::clientOutcomes()
{
    QFETCH(FakeResponse, response);
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    FakeHttpServer server;
    // All three routes are set for every row; /target and /loop matter to the redirect rows alone.
    server.route(u"/x"_s, response);
    server.route(u"/target"_s, FakeResponse::ok("arrived"));
    server.route(u"/loop"_s, FakeResponse::redirect("/loop"));

    const HttpResult r = HttpClient::get(server.url(u"/x"_s));
    QCOMPARE(int(r.error), error);
    if (status >= 0)
        QCOMPARE(r.status, status);
    QCOMPARE(r.body, body);
    // ok() must agree with the error code, and the error text must be empty exactly on success.
    // The 404 row shows the difference from "has a body": its body is filled, but ok() is false
    // and a text is present.
    QCOMPARE(r.ok(), error == int(Error::None));
    QCOMPARE(r.errorText.isEmpty(), r.ok());
    // After a redirect the result carries the address that finally answered, not the one asked
    // for.
    if (QByteArray(QTest::currentDataTag()) == "redirect to http")
        QCOMPARE(r.url, server.url(u"/target"_s));
    if (error == int(Error::RefusedScheme))
        QCOMPARE(server.requests().size(), 1);  // the refused target was never asked
}

void TestHttp::refusedAddressesSendNothing_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("ftp") << u"ftp://127.0.0.1/file"_s;
    QTest::newRow("file") << u"file:///etc/passwd"_s;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s;
    QTest::newRow("no scheme") << u"127.0.0.1/x"_s;
    QTest::newRow("empty") << QString();
}

void TestHttp::refusedAddressesSendNothing()
{
    QFETCH(QString, address);
    const HttpResult r = HttpClient::get(QUrl(address));
    QCOMPARE(r.error, Error::RefusedScheme);
    QVERIFY(!r.errorText.isEmpty());

    bool called = false;
    HttpResult queued;
    // The queue has to refuse the same addresses as the direct client and report it the same way,
    // through the callback.
    RequestQueue::shared().get(QUrl(address), this, [&](const HttpResult &res) {
        called = true;
        queued = res;
    });
    // Although the refusal is known at once, the callback waits for the event loop, so a caller
    // can finish its own work after get() before the answer comes in.
    QVERIFY2(!called, "never called back from inside get()");
    QTRY_VERIFY_WITH_TIMEOUT(called, 2000);
    QCOMPARE(queued.error, Error::RefusedScheme);
}

// With a length the reply can be judged by its header; without one the excess shows up just by
// counting the bytes that come in. Both ways must end in TooLarge.
void TestHttp::hugeReplyIsAbortedEarly_data()
{
    QTest::addColumn<bool>("contentLength");
    QTest::newRow("announced by Content-Length") << true;
    QTest::newRow("no Content-Length") << false;
}

void TestHttp::hugeReplyIsAbortedEarly()
{
    QFETCH(bool, contentLength);
    const qint64 fifty = 50LL * 1024 * 1024;
    FakeHttpServer server;
    server.route(u"/big"_s, FakeResponse::stream(fifty, contentLength));
    const HttpResult r = HttpClient::get(server.url(u"/big"_s));
    QCOMPARE(r.error, Error::TooLarge);
    QVERIFY(r.body.isEmpty());
    // The limit is 1 MB: the server could push what socket buffers hold, no more.
    QTRY_VERIFY_WITH_TIMEOUT(server.bytesStreamed() > 0, 2000);
    // Gives the server time to push more if the connection were still open; counting at once could
    // miss a client that reads on.
    QTest::qWait(100);
    // The bound is 50 / 4 = 12.5 MB: far above the 1 MB limit to leave room for socket buffers,
    // far below the full reply.
    QVERIFY2(server.bytesStreamed() < fifty / 4, qPrintable(QString::number(server.bytesStreamed())));
}

// With the idle limit raised to 60 s, the 200 ms deadline is what has to end the request. Both
// limits report the same error, Timeout.
void TestHttp::deadlineEndsATrickle()
{
    FakeHttpServer server;
    server.route(u"/slow"_s, FakeResponse::stall());
    HttpOptions o;
    o.inactivityTimeoutMs = 60'000;
    o.deadlineMs = 200;
    const HttpResult r = HttpClient::get(server.url(u"/slow"_s), o);
    QCOMPARE(r.error, Error::Timeout);
}

// A caller's cancel flag ends a request that waits for a stalled server
// within its grace, long before the inactivity timeout; a server that answers
// within the grace is still heard.
void TestHttp::cancelEndsAStalledRequest_data()
{
    QTest::addColumn<FakeResponse>("response");
    QTest::addColumn<bool>("setBeforeStart");
    QTest::addColumn<int>("graceMs");
    QTest::addColumn<int>("error");
    QTest::newRow("stalled, cancelled while waiting") << FakeResponse::stall() << false << 200 << int(Error::Canceled);
    QTest::newRow("stalled, cancelled before, no grace") << FakeResponse::stall() << true << 0 << int(Error::Canceled);
    // The answer comes 400 ms late, well inside the 2000 ms grace, so the result is a success
    // although the cancel flag is set.
    QTest::newRow("answers within the grace")
        << FakeResponse::ok("late").delayed(400) << false << 2000 << int(Error::None);
}

void TestHttp::cancelEndsAStalledRequest()
{
    QFETCH(FakeResponse, response);
    QFETCH(bool, setBeforeStart);
    QFETCH(int, graceMs);
    QFETCH(int, error);
    FakeHttpServer server;
    server.route(u"/r"_s, response);
    // Atomic because the test thread sets it while the worker's request reads it. The options hold
    // just a pointer, so the flag has to outlive the request.
    std::atomic<bool> cancel{setBeforeStart};
    HttpOptions o;
    o.inactivityTimeoutMs = 60'000;
    o.cancel = &cancel;
    o.cancelGraceMs = graceMs;
    HttpResult r;
    // get() blocks its caller, so it runs in a worker while this thread sets the flag. The result
    // is read after wait() has returned, which makes the plain variable r fine to share.
    std::unique_ptr<QThread> worker(QThread::create([&] { r = HttpClient::get(server.url(u"/r"_s), o); }));
    worker->start();
    if (!setBeforeStart) {
        // Once the server has logged the request, the client is known to be waiting for the reply,
        // so the flag interrupts that wait and not the start.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(u"/r"_s).size(), 1, 5000);
        cancel = true;
    }
    // The wait is far shorter than the 60 s idle limit, so an ignored flag shows up as a failed
    // wait or as the wrong error.
    QVERIFY2(worker->wait(10'000), "the cancelled request went on");
    QCOMPARE(int(r.error), error);
    if (error == int(Error::None))
        QCOMPARE(r.body, QByteArray("late"));
}

void TestHttp::redirectToHttpsIsFollowed()
{
    // The https target is a bare socket that hangs up on the client's TLS
    // hello: the handshake fails, which shows the redirect was taken, not refused.
    QTcpServer tlsTarget;
    // Port 0 lets the system pick a free port; serverPort() supplies it for the redirect below.
    QVERIFY(tlsTarget.listen(QHostAddress::LocalHost, 0));
    int hellos = 0;
    // These handlers run on the test's own thread while get() is waiting, so the test also depends
    // on get() letting this thread's events run.
    connect(&tlsTarget, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *s = tlsTarget.nextPendingConnection()) {
            // Counts when the first bytes arrive, not on connecting, so it proves that the client
            // began the handshake. deleteLater is used because the code runs inside a signal of
            // the same socket.
            connect(s, &QTcpSocket::readyRead, s, [&hellos, s] {
                ++hellos;
                s->abort();
                s->deleteLater();
            });
        }
    });
    FakeHttpServer server;
    server.route(u"/x"_s,
                 FakeResponse::redirect(u"https://127.0.0.1:%1/secure"_s.arg(tlsTarget.serverPort()).toUtf8()));
    HttpOptions o;
    o.inactivityTimeoutMs = 10'000;  // loading the TLS library may take a while under valgrind
    const HttpResult r = HttpClient::get(server.url(u"/x"_s), o);
    // A refused redirect would give RefusedScheme and leave the counter at 0. Network, an https
    // address and a single hello together show one real attempt without a retry.
    QCOMPARE(r.error, Error::Network);
    QCOMPARE(r.url.scheme(), u"https"_s);
    QCOMPARE(hellos, 1);
}

void TestHttp::sendsUserAgentAndHeaders()
{
    FakeHttpServer server;
    server.route(u"/h"_s, FakeResponse::ok("ok"));
    QVERIFY(HttpClient::get(server.url(u"/h?a=1&b=%202"_s)).ok());
    HttpOptions o;
    // A User-Agent among the options takes the place of the default one, so the default is put in
    // front by hand to keep the program's name.
    o.headers = {{"User-Agent", HttpClient::defaultUserAgent() + " ( mailto:dev@example.org )"},
                 {"Accept", "text/xml"}};
    QVERIFY(HttpClient::get(server.url(u"/h"_s), o).ok());

    const QList<FakeRequest> seen = server.requests();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].method, QByteArray("GET"));
    QCOMPARE(seen[0].header("user-agent"), QByteArray("Velmora/" VELMORA_VERSION));
    // The query must reach the server byte for byte: %20 is neither decoded nor encoded a second
    // time. The route /h matches whatever the query is.
    QCOMPARE(seen[0].rawQuery, QByteArray("a=1&b=%202"));
    QCOMPARE(seen[1].header("User-Agent"), QByteArray("Velmora/" VELMORA_VERSION " ( mailto:dev@example.org )"));
    QCOMPARE(seen[1].header("Accept"), QByteArray("text/xml"));
}

void TestHttp::loopbackBypassesProxy()
{
    // A proxy that does not exist: traffic sent to it would fail.
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:9");
    FakeHttpServer server;
    server.route(u"/p"_s, FakeResponse::ok("direct"));
    const HttpResult r = HttpClient::get(server.url(u"/p"_s));
    // Restored before the checks, because a failing QCOMPARE leaves the function and the dead
    // proxy would stay set for later tests. A null array means the variable was not set at all,
    // which differs from set but empty.
    if (saved.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);
    QCOMPARE(r.error, Error::None);
    QCOMPARE(r.body, QByteArray("direct"));
}

void TestHttp::workerThreadsGetTheirOwnClient()
{
    FakeHttpServer server;
    // Echoes the query, so each body tells which thread asked for it.
    server.route(u"/w"_s, [](const FakeRequest &req) { return FakeResponse::ok(req.rawQuery); });
    server.route(u"/stall"_s, FakeResponse::stall());
    QList<QThread *> threads;
    // Both lists get their full size before the threads start; each thread then writes just its
    // own element and no list has to grow.
    QList<QByteArray> bodies(4);
    QList<Error> stalled(4, Error::None);
    for (int i = 0; i < 4; ++i) {
        // i is captured by value because the loop moves on before the thread runs. Three requests
        // follow each other in one thread, success, timeout, success, to show that a timeout does
        // not spoil the thread's client for the next request.
        threads.append(QThread::create([&, i] {
            bodies[i] = HttpClient::get(server.url(u"/w?%1"_s.arg(i))).body;
            stalled[i] = HttpClient::get(server.url(u"/stall"_s)).error;
            bodies[i] += HttpClient::get(server.url(u"/w?again"_s)).body;
        }));
        threads.last()->start();
    }
    for (QThread *t : threads) {
        // wait() blocks the main thread without running its events, so neither the worker clients
        // nor the fake server may depend on them here.
        QVERIFY(t->wait(10'000));
        delete t;
    }
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(bodies[i], QByteArray::number(i) + "again");
        QCOMPARE(stalled[i], Error::Timeout);
    }
}

void TestHttp::queueCallsBackLaterOnMainThread()
{
    FakeHttpServer server;
    server.route(u"/q"_s, FakeResponse::ok("queued"));
    QList<HttpResult> results;
    QThread *callbackThread = nullptr;
    RequestQueue &queue = RequestQueue::shared();
    RequestOptions o;
    // Keeps the disk cache out, so the reply really travels from the server.
    o.useCache = false;
    const auto id = queue.get(
        server.url(u"/q"_s), this,
        [&](const HttpResult &r) {
            results.append(r);
            callbackThread = QThread::currentThread();
        },
        o);
    QVERIFY(id != 0);
    // No event has been processed since get(), so the request must still be counted, and for this
    // owner.
    QCOMPARE(queue.pendingCount(this), 1);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
    QCOMPARE(results[0].body, QByteArray("queued"));
    QCOMPARE(callbackThread, QThread::currentThread());
    QCOMPARE(queue.pendingCount(this), 0);
    // Leaves time for a wrong second callback to arrive before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(results.size(), 1);  // once
}

void TestHttp::queueAppliesTheClientLimits()
{
    FakeHttpServer server;
    server.route(u"/stall"_s, FakeResponse::stall());
    server.route(u"/big"_s, FakeResponse::stream(50LL * 1024 * 1024, false));
    server.route(u"/ftp"_s, FakeResponse::redirect("ftp://127.0.0.1/"));
    // Keyed by path, so the three requests may end in any order; three entries mean that each has
    // called back.
    QMap<QString, Error> errors;
    // No options are passed: the queue has to pick up the limits set in initTestCase by itself.
    for (const QString &path : {u"/stall"_s, u"/big"_s, u"/ftp"_s})
        RequestQueue::shared().get(server.url(path), this,
                                   [&errors, path](const HttpResult &r) { errors.insert(path, r.error); });
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 3, 5000);
    QCOMPARE(errors.value(u"/stall"_s), Error::Timeout);
    QCOMPARE(errors.value(u"/big"_s), Error::TooLarge);
    QCOMPARE(errors.value(u"/ftp"_s), Error::RefusedScheme);
}

void TestHttp::queueCancelsByOwner()
{
    FakeHttpServer server;
    // The delay keeps all seven requests pending until the owners have been cancelled or
    // destroyed.
    server.route(u"/slow"_s, FakeResponse::ok("slow").delayed(100));
    RequestQueue &queue = RequestQueue::shared();
    RequestOptions o;
    o.useCache = false;
    auto cancelled = std::make_unique<QObject>();
    auto destroyed = std::make_unique<QObject>();
    QObject kept;
    int cancelledCalls = 0, destroyedCalls = 0, keptCalls = 0;
    for (int i = 0; i < 3; ++i) {
        queue.get(
            server.url(u"/slow?c%1"_s.arg(i)), cancelled.get(), [&](const HttpResult &) { ++cancelledCalls; }, o);
        queue.get(
            server.url(u"/slow?d%1"_s.arg(i)), destroyed.get(), [&](const HttpResult &) { ++destroyedCalls; }, o);
    }
    queue.get(
        server.url(u"/slow?k"_s), &kept, [&](const HttpResult &r) { keptCalls += r.ok(); }, o);
    QCOMPARE(queue.pendingCount(cancelled.get()), 3);

    // One owner is cancelled by a call and stays alive; the other is simply deleted, and the queue
    // has to notice that on its own.
    queue.cancelAll(cancelled.get());
    destroyed.reset();
    QCOMPARE(queue.pendingCount(cancelled.get()), 0);
    QTRY_COMPARE_WITH_TIMEOUT(keptCalls, 1, 5000);
    // Twice the server's delay, so a callback that slipped through would have arrived before the
    // counters are read.
    QTest::qWait(200);
    QCOMPARE(cancelledCalls, 0);
    QCOMPARE(destroyedCalls, 0);
    QCOMPARE(queue.pendingCount(), 0);
}

void TestHttp::queueCacheSwitch()
{
    FakeHttpServer server;
    // Both paths allow an hour of caching, so any difference between them comes from useCache and
    // not from the server's headers.
    const FakeResponse cacheable = FakeResponse::ok("cached body").withHeader("Cache-Control", "max-age=3600");
    server.route(u"/c"_s, cacheable);
    server.route(u"/n"_s, cacheable);
    RequestQueue &queue = RequestQueue::shared();
    // Turns the queue's callback into a plain return value by running events until it arrives;
    // after 5 s without one it returns an empty result.
    auto fetch = [&](const QString &path, bool useCache) {
        RequestOptions o;
        o.useCache = useCache;
        std::optional<HttpResult> got;
        queue.get(
            server.url(path), this, [&got](const HttpResult &r) { got = r; }, o);
        if (!QTest::qWaitFor([&got] { return got.has_value(); }, 5000))
            return HttpResult();
        return *got;
    };
    QCOMPARE(fetch(u"/c"_s, true).body, QByteArray("cached body"));
    QCOMPARE(fetch(u"/c"_s, true).body, QByteArray("cached body"));
    // Two fetches, one request: the second was answered from the cache.
    QCOMPARE(server.requests(u"/c"_s).size(), 1);
    QCOMPARE(queue.cachedBody(server.url(u"/c"_s)).value_or(QByteArray()), QByteArray("cached body"));

    QVERIFY(fetch(u"/n"_s, false).ok());
    QVERIFY(fetch(u"/n"_s, false).ok());
    QCOMPARE(server.requests(u"/n"_s).size(), 2);
    // With the cache switched off the reply is not stored either; it is more than skipping the
    // lookup.
    QVERIFY(!queue.cachedBody(server.url(u"/n"_s)).has_value());
    QVERIFY(QDir(mCacheDir.path()).exists());
}

void TestHttp::imageViewLoadsOnceAndKeepsDefaultOnFailure()
{
    FakeHttpServer server;
    // The delay leaves a moment in which the view is still loading, which the first checks need.
    server.route(u"/red.png"_s, FakeResponse::ok(pngBytes(20, 10), "image/png").delayed(50));
    server.route(u"/blue.png"_s, FakeResponse::ok(pngBytes(8, 8, Qt::blue), "image/png"));
    server.route(u"/gone.png"_s, FakeResponse::withStatus(404));
    UrlImageView view;
    const QImage fallback = QImage(4, 4, QImage::Format_RGB32);
    view.setDefaultImage(fallback);
    QSignalSpy loaded(&view, &UrlImageView::imageLoaded);
    QSignalSpy failed(&view, &UrlImageView::imageFailed);

    view.setImageUrl(server.url(u"/red.png"_s));
    QVERIFY(view.isLoading());
    QVERIFY(!view.hasImage());                    // the default shows meanwhile
    view.setImageUrl(server.url(u"/red.png"_s));  // same address: nothing
    QVERIFY(loaded.wait(5000));
    QCOMPARE(view.image().size(), QSize(20, 10));
    QCOMPARE(view.imageData(), pngBytes(20, 10));
    view.setImageUrl(server.url(u"/red.png"_s));
    // Three calls with the same address, before and after loading, cost one request and one
    // signal.
    QCOMPARE(server.requests(u"/red.png"_s).size(), 1);
    QCOMPARE(loaded.size(), 1);

    // A new address while one loads: the first is dropped.
    view.setImageUrl(server.url(u"/gone.png"_s));
    QVERIFY(failed.wait(5000));
    QVERIFY(!view.hasImage());
    QCOMPARE(view.defaultImage(), fallback);
    view.setImageUrl(server.url(u"/blue.png"_s));
    QVERIFY(loaded.wait(5000));
    QCOMPARE(view.image().pixelColor(0, 0), QColor(Qt::blue));

    // A second view shows it from the disk cache at once, without a request.
    UrlImageView other;
    other.setImageUrl(server.url(u"/blue.png"_s));
    // No event has run since setImageUrl, so the image must have been set inside that call.
    QVERIFY(other.hasImage());
    QVERIFY(!other.isLoading());
    QCOMPARE(server.requests(u"/blue.png"_s).size(), 1);

    // A null image clears the address as well as the picture.
    view.setImage(QImage());
    QVERIFY(!view.hasImage());
    QVERIFY(view.imageUrl().isEmpty());
}

void TestHttp::imageViewRefusesBadAddressesAndBombs_data()
{
    QTest::addColumn<QString>("path");  // served by the fake, or a whole address
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("requestSent");
    QTest::newRow("decompression bomb") << u"/bomb.png"_s << pngBomb() << true;
    QTest::newRow("not an image") << u"/text.png"_s << QByteArray("<html>not an image</html>") << true;
    // The signature and IHDR take 8 + 25 = 33 bytes, so the size is readable but the rest is cut
    // off. A valid header must not be enough.
    QTest::newRow("truncated image") << u"/cut.png"_s << pngBytes(64, 64).left(60) << true;
    QTest::newRow("file address") << u"file:///etc/hostname"_s << QByteArray() << false;
    QTest::newRow("data address") << u"data:image/png;base64,AAAA"_s << QByteArray() << false;
}

void TestHttp::imageViewRefusesBadAddressesAndBombs()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, requestSent);
    FakeHttpServer server;
    if (requestSent)
        server.route(path, FakeResponse::ok(body, "image/png"));
    UrlImageView view;
    QSignalSpy failed(&view, &UrlImageView::imageFailed);
    view.setImageUrl(requestSent ? server.url(path) : QUrl(path));
    // QSignalSpy::wait waits for a new signal, so even an address refused without a request has to
    // report its failure later, from the event loop.
    QVERIFY(failed.wait(5000));
    QVERIFY(!view.hasImage());
    QVERIFY(!failed.first().at(1).toString().isEmpty());
    // A bad image is fetched exactly once, without a retry; a refused address leaves the server
    // untouched.
    QCOMPARE(server.requests().size(), requestSent ? 1 : 0);

    QString error;
    if (requestSent) {
        QVERIFY(UrlImageView::decodeImage(body, &error).isNull());
        QVERIFY(!error.isEmpty());
    }
}

QTEST_MAIN(TestHttp)
#include "tst_http.moc"
