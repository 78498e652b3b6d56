/*
 * Runs the sandbox server for real and talks to it over the network through the blocking send()
 * helper. Each test builds its own Sandbox, registers routes or failures on it, sends requests,
 * and then checks both the replies and the sandbox's record of what arrived. A Failure takes
 * precedence over the routed answer until its count runs out or clearFailures() is called. Request
 * counts include refused and dropped calls, so adding a request to a test changes the totals it
 * checks.
 */
#include "sandbox_client.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>

using opac::sandbox::Failure;
using opac::sandbox::Json;
using opac::sandbox::RecordedRequest;
using opac::sandbox::Response;
using opac::sandbox::Sandbox;
using namespace opac::sandbox::test;

class TestSandbox : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { opac::test::isolateTestEnvironment(); }

    // The id travels as a%2Fb so that it stays one path segment while the route is matched, and is
    // decoded to "a/b" only afterwards. Decoding first would give /echo/a/b, which has one segment
    // more than /echo/:id.
    void recordsWhatWasSent() {
        Sandbox sandbox;
        QVERIFY(sandbox.start());
        sandbox.route("POST", "/echo/:id", [](const RecordedRequest& request, Sandbox&) {
            return Response::json(201, Json{{"id", request.pathParams.at("id")}});
        });
        const Reply reply = send("POST", url(sandbox, "/echo/a%2Fb?q=caf%C3%A9&page=2&tag=x&tag=y"),
                                 R"({"name":"Rahim"})", {{"X-Opac-Tenant", "dhaka-public"}});
        QCOMPARE(reply.status, 201);
        QCOMPARE(Json::parse(reply.body.toStdString()).value("id", ""), "a/b");

        // The lookup takes the decoded path without its query, while target keeps the request
        // exactly as it was sent, escapes and order included.
        const auto recorded = sandbox.lastRequest("POST", "/echo/a/b");
        QVERIFY(recorded);
        QCOMPARE(recorded->target, "/echo/a%2Fb?q=caf%C3%A9&page=2&tag=x&tag=y");
        QCOMPARE(recorded->header("X-Opac-Tenant"), std::optional<std::string>("dhaka-public"));
        QCOMPARE(recorded->header("content-type"), std::optional<std::string>("application/json"));
        // The client sent no such header, so none may be found: the record must not mix in values
        // added on the receiving side.
        QVERIFY(!recorded->header("remote_addr"));
        QCOMPARE(recorded->body, R"({"name":"Rahim"})");
        QCOMPARE(recorded->queryValue("q"), std::optional<std::string>("café"));
        QCOMPARE(recorded->queryValue("page"), std::optional<std::string>("2"));
        // Repeated query names are all kept; tag=x and tag=y count as two.
        QCOMPARE(recorded->query.count("tag"), size_t(2));

        // A later route of the same method and pattern replaces the first.
        sandbox.route("POST", "/echo/:id",
                      [](const RecordedRequest&, Sandbox&) { return Response::json(202, Json::object()); });
        QCOMPARE(send("POST", url(sandbox, "/echo/1")).status, 202);
        QCOMPARE(send("GET", url(sandbox, "/nowhere")).status, 404);
        // Two POSTs and the GET that found no route: an unmatched request is recorded as well.
        QCOMPARE(sandbox.requests().size(), size_t(3));
        sandbox.clearRequests();
        QVERIFY(sandbox.requests().empty());
    }

    // A status of 0 means the failure sets no status. The dropped row also expects 0, because
    // without an HTTP answer the client has no status attribute and toInt() yields 0. The broken
    // row keeps the route's 200 and spoils only the body.
    void failsOnDemand_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<bool>("networkError");

        QTest::newRow("status with body")
            << 422 << QByteArray(R"({"message":"Invalid."})") << false << false << 422 << false;
        QTest::newRow("dropped connection") << 0 << QByteArray() << true << false << 0 << true;
        QTest::newRow("broken body") << 0 << QByteArray() << false << true << 200 << false;
    }

    void failsOnDemand() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(bool, broken);
        QFETCH(int, expectedStatus);
        QFETCH(bool, networkError);

        Sandbox sandbox;
        QVERIFY(sandbox.start());
        sandbox.route("GET", "/v1/opac/home", [](const RecordedRequest&, Sandbox&) {
            return Response::json(200, Json{{"ok", true}});
        });
        Failure failure;
        failure.status = status;
        failure.body = body.toStdString();
        failure.dropConnection = drop;
        failure.brokenBody = broken;
        // The path works as a prefix, so /v1/opac also covers /v1/opac/home. The last argument is
        // how many calls fail.
        sandbox.fail("GET", "/v1/opac", failure, 2);
        // Other methods and paths are not touched.
        QCOMPARE(send("POST", url(sandbox, "/v1/opac/home")).status, 404);

        // Each pass uses up one of the two failures, and a resend after a drop does not use up
        // another. The dropped row therefore records 1 POST + 2 x 2 dropped + 1 healed = 6
        // requests, the other rows 1 + 2 + 1 = 4.
        for (int i = 0; i < 2; ++i) {
            const Reply reply = send("GET", url(sandbox, "/v1/opac/home"));
            QCOMPARE(reply.status, expectedStatus);
            if (networkError) {
                QCOMPARE(reply.error, QNetworkReply::RemoteHostClosedError);
                QVERIFY(reply.body.isEmpty());
            }
            if (status != 0)
                QCOMPARE(reply.body, body);
            if (broken)
                QVERIFY(!Json::accept(reply.body.toStdString()));
        }
        // After `times` failures the real answer comes back.
        const Reply healed = send("GET", url(sandbox, "/v1/opac/home"));
        QCOMPARE(healed.status, 200);
        QCOMPARE(healed.body, QByteArray(R"({"ok":true})"));
        // Each dropped request is recorded with the client's one resend.
        QCOMPARE(sandbox.requests().size(), size_t(networkError ? 6 : 4));
    }

    void delaysAndFailsUntilCleared() {
        Sandbox sandbox;
        QVERIFY(sandbox.start());
        Failure slow;
        // With only a delay set, the normal answer is still given, just later.
        slow.delay = std::chrono::milliseconds(400);
        sandbox.fail("", "/slow", slow);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(send("GET", url(sandbox, "/slow")).status, 404); // the real answer, late
        QVERIFY(timer.elapsed() >= 400);

        Failure unavailable;
        unavailable.status = 503;
        // A count of -1 does not run out, so the failure lasts until clearFailures().
        sandbox.fail("", "/", unavailable, -1);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(send("GET", url(sandbox, "/any")).status, 503);
        sandbox.clearFailures();
        QCOMPARE(send("GET", url(sandbox, "/any")).status, 404);
    }

    // Uses its own manager because send() would block until the reply finished or 15 seconds
    // passed, leaving no chance to call stop() in between.
    void stopEndsAPendingDelay() {
        Sandbox sandbox;
        QVERIFY(sandbox.start());
        Failure hang;
        hang.delay = std::chrono::minutes(5);
        sandbox.fail("", "/", hang);
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(url(sandbox, "/hang")));
        // The request is recorded before its delay ends, so seeing it here means that stop() meets
        // a request still waiting.
        QTRY_COMPARE(sandbox.requests().size(), size_t(1));
        QElapsedTimer timer;
        timer.start();
        sandbox.stop();
        QVERIFY(timer.elapsed() < 10000);
        QTRY_VERIFY(reply->isFinished());
        delete reply;
    }

    void httpsWithTheSandboxAuthority() {
        Sandbox::Options options;
        options.https = true;
        Sandbox sandbox(options);
        QVERIFY(sandbox.start());
        QVERIFY(QString::fromStdString(sandbox.baseUrl()).startsWith("https://127.0.0.1:"));
        const auto authority =
            QSslCertificate::fromData(QByteArray::fromStdString(sandbox.caCertificatePem()));
        QCOMPARE(authority.size(), 1);

        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        // Replaces the default authorities with the sandbox's own, for this configuration only;
        // the plain send() below still uses the defaults and must fail its handshake.
        trusting.setCaCertificates(authority);
        QCOMPARE(send("GET", url(sandbox, "/anything"), {}, {}, trusting).status, 404);

        const Reply untrusted = send("GET", url(sandbox, "/anything"));
        QCOMPARE(untrusted.error, QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(untrusted.status, 0);

        // localhost is in the certificate too; a dropped connection also works over TLS.
        Failure drop;
        drop.dropConnection = true;
        sandbox.fail("", "/", drop);
        QUrl local = url(sandbox, "/anything");
        local.setHost("localhost");
        // Empties the record so that the count below covers the dropped call alone.
        sandbox.clearRequests();
        const Reply dropped = send("GET", local, {}, {}, trusting);
        QCOMPARE(dropped.status, 0);
        QVERIFY(dropped.error != QNetworkReply::NoError);
        QVERIFY(dropped.error != QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(sandbox.requests().size(), size_t(4));
        QCOMPARE(send("GET", local, {}, {}, trusting).status, 404);
    }

    // The first sandbox stays in scope and holds its port, so start() on the second must return
    // false.
    void portInUse() {
        Sandbox first;
        QVERIFY(first.start());
        Sandbox::Options options;
        options.port = first.port();
        Sandbox second(options);
        QVERIFY(!second.start());
    }
};

QTEST_GUILESS_MAIN(TestSandbox)
#include "test_sandbox.moc"
