/*
 * Drives the API client against a local HTTP sandbox and checks four things: what reached the
 * server, what the caller got or caught, what stayed stored and what was logged. One fake
 * platform, one sandbox and the process-wide preferences, session and log are shared by the tests.
 * They are set up once with routes that echo the request, and reset before each test and each data
 * row. Extra routes and sandbox data other than "me" are not reset there, so a test that depends
 * on such data sets it first.
 */
#include "core/opac_api.h"
#include "core/opac_diagnostics.h"
#include "core/opac_json.h"
#include "core/opac_paths.h"
#include "core/opac_platform.h"
#include "core/opac_public_cache.h"
#include "core/opac_push_notifications.h"
#include "digital/digital_cache.h"

#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "test_support.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace opac;
using opac::test::await;
using sandbox::RecordedRequest;
using sandbox::Response;

namespace {

// The pipe, dot and hyphen must reach the Authorization header unchanged; the tests compare the
// whole value.
const QString kToken = QStringLiteral("12|AbCdEf.gh-ij");

// Keeps a missing header (nullopt) apart from an empty one. Callers that don't care about the
// difference add value_or(QString()).
std::optional<QString> header(const RecordedRequest& request, const char* name) {
    auto value = request.header(name);
    return value ? std::optional<QString>(QString::fromStdString(*value)) : std::nullopt;
}

// Compares the path without its query and ignores the method, so a count for /devices covers
// registering and withdrawing alike.
int countRequests(sandbox::Sandbox& box, const std::string& path) {
    int n = 0;
    for (const auto& r : box.requests())
        n += r.path == path ? 1 : 0;
    return n;
}

// Answers at once from its two fields, so a test can change the token between two sign-ins. An
// empty optional as token means that the channel has none to give.
class FakePushChannel : public OpacPushChannel {
public:
    std::optional<bool> availableAnswer = true;
    std::optional<QString> token;
    QCoro::Task<std::optional<bool>> isAvailable() override {
        co_return std::optional<bool>(availableAnswer);
    }
    // A copy: GCC 12 moves from a member named in co_return.
    QCoro::Task<std::optional<QString>> requestToken() override { co_return std::optional<QString>(token); }
};

} // namespace

// Qt Test runs the private slots that take no arguments, and feeds each one from the _data
// function of the same name where there is one. serveRaw stands among the slots but has
// parameters, so it isn't run as a test.
class TestApi : public QObject {
    Q_OBJECT

    std::unique_ptr<opac::test::FakePlatform> platform;
    // Lives for the whole run, so its port and routes stay the same from one test to the next;
    // init() points the configuration back at it.
    std::unique_ptr<sandbox::Sandbox> box;
    QSettings& prefs() { return opacPreferences(); }

    // Puts the token in the secure store and the tenant in the preferences, as the client expects
    // them. With an empty tenant only the token is stored, which forces the next request to look
    // the tenant up at /v1/auth/me.
    void storeSession(const QString& tenant = QStringLiteral("5")) {
        platform->secureStorage.values.insert(QStringLiteral("opac_token"), kToken);
        if (!tenant.isEmpty())
            prefs().setValue(QStringLiteral("opac_tenant"), tenant);
    }

    // Returns the newest matching request. It throws because QVERIFY contains a plain return and
    // can't be used in a function that returns a value; the exception ends the test with the path
    // in its text.
    RecordedRequest lastOpac(const std::string& method, const std::string& path) {
        auto r = box->lastRequest(method, "/v1/opac" + path);
        if (!r)
            throw std::runtime_error("no request for " + path);
        return *r;
    }

    // Seeds the encrypted cache and a decrypted copy so a test can see that they were purged.
    static void seedDigitalCache() {
        // QFile creates a file but not its folder, so the folder has to exist before the open
        // below.
        QDir().mkpath(DigitalCache::instance().cacheFolder());
        QFile bin(DigitalCache::instance().cacheFolder() + QStringLiteral("/42--7.bin"));
        QVERIFY(bin.open(QIODevice::WriteOnly));
        await(DigitalCache::instance().clearTemporary()); // creates the private folder
        QFile copy(DigitalCache::instance().temporaryFolder() + QStringLiteral("/opac-42--7.pdf"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
    }
    // The whole cache folder has to be gone, but in the temporary folder only the seeded copy is
    // looked for: a purge may leave that folder itself in place.
    static bool digitalCacheEmpty() {
        return !QFileInfo::exists(DigitalCache::instance().cacheFolder()) &&
               !QFileInfo::exists(DigitalCache::instance().temporaryFolder() +
                                  QStringLiteral("/opac-42--7.pdf"));
    }

    // Tests for the presence of the keys, so a key left behind with an empty value counts as not
    // gone. signIn() can't use this, because a new sign-in keeps the library.
    bool sessionKeysGone() {
        return !platform->secureStorage.values.contains(QStringLiteral("opac_token")) &&
               !prefs().contains(QStringLiteral("opac_member")) &&
               !prefs().contains(QStringLiteral("opac_tenant")) &&
               !prefs().contains(QStringLiteral("opac_library"));
    }

private Q_SLOTS:
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        // As the program's root does: the session end clears the digital cache.
        opac::opacSetSessionPurge([] { return DigitalCache::instance().purgeAll(); });
        // The code under test reaches secure storage through this registrar, so tests can read and
        // change the same values directly in platform->secureStorage.
        platform = std::make_unique<opac::test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        // The second field is the fixed tenant. Left empty, the tenant comes from the session;
        // standardHeaders() fills it to check that it takes precedence.
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});

        // Sends the request target back in the reply, which lets a test tell which address, query
        // included, produced the JSON it holds.
        auto echo = [](const RecordedRequest& r, sandbox::Sandbox&) {
            return Response::json(200, sandbox::Json{{"target", r.target}, {"title", "Rain"}});
        };
        // This pattern also covers /shelves, /raw, /empty and /list, whose own routes follow.
        // Those have to win over the echo: shelfPaging(), for example, needs the shelves data.
        box->route("GET", "/v1/opac/.*", echo);
        box->route("POST", "/v1/opac/.*", echo);
        box->route("PUT", "/v1/opac/.*", echo);
        box->route("DELETE", "/v1/opac/.*", echo);
        // The handler reads the data when a request arrives, so a test changes the reply with
        // setData() and needs no new route.
        box->route("GET", "/v1/auth/me", [](const RecordedRequest&, sandbox::Sandbox& s) {
            return Response::json(200, s.data("me"));
        });
        box->route("POST", "/v1/auth/login", [](const RecordedRequest&, sandbox::Sandbox& s) {
            return Response::json(200, s.data("login"));
        });
        box->route("GET", "/v1/opac/shelves", [](const RecordedRequest&, sandbox::Sandbox& s) {
            return Response::json(200, s.data("shelves"));
        });
        // Sends content type and body exactly as stored, so charsetOfReplies() can deliver bytes
        // that are not valid UTF-8.
        box->route("GET", "/v1/opac/raw", [](const RecordedRequest&, sandbox::Sandbox& s) {
            const auto raw = s.data("raw");
            Response response;
            response.contentType = raw["type"].get<std::string>();
            response.body = raw["body"].get<std::string>();
            return response;
        });
        // A success without body or content type. The client has to turn it into an empty object
        // and not fail on parsing nothing.
        box->route("DELETE", "/v1/opac/empty", [](const RecordedRequest&, sandbox::Sandbox&) {
            Response response;
            response.status = 204;
            response.contentType = "";
            return response;
        });
        // Valid JSON, but a list where the client requires an object. mutations() uses it for a
        // request that succeeds on the server and still fails for the caller.
        box->route("POST", "/v1/opac/list", [](const RecordedRequest&, sandbox::Sandbox&) {
            Response response;
            response.body = "[1,2]";
            return response;
        });
    }

    // Runs before each test function and again before each data row, so no row sees the session,
    // requests or planned failures of the one before.
    void init() {
        platform->secureStorage.values.clear();
        platform->secureStorage.failing = false;
        // -1 leaves the countdown off. One test sets it to 1, and a leftover value would make the
        // secure store fail in the tests after it.
        platform->secureStorage.callsBeforeFailing = -1;
        prefs().clear();
        box->clearRequests();
        box->clearFailures();
        // The inner braces build a list with one member object, {"members":[{"tenant_id":5}]}; one
        // pair fewer would give a plain object. With a single tenant the look-up finds 5, the same
        // value that storeSession() stores by default.
        box->setData("me", {{"members", {{{"tenant_id", 5}}}}});
        // standardHeaders() changes the fixed tenant, and serveRaw() points the client at a server
        // that is gone once its test ends.
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        // pushOnAPhone() leaves process-wide push state behind; later tests must start as a
        // desktop again.
        OpacPushNotifications::_resetForTesting();
        // Comes last, so that lines written during the reset don't count either: many tests
        // compare the complete log.
        opac::test::clearLog();
    }

    // The first five columns set up the session, the configuration and the call; the last two are
    // the tenant and library expected in the request.
    void standardHeaders_data() {
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("fixedTenant");
        QTest::addColumn<QString>("perCallLibrary");
        QTest::addColumn<QString>("tenant"); // "" : sent empty (the sandbox does not show it)
        QTest::addColumn<QString>("sentLibrary");
        QTest::newRow("signed out") << false << ""
                                    << ""
                                    << ""
                                    << ""
                                    << ""
                                    << "";
        // The expected tenant 5 is the one that storeSession() puts into the preferences.
        QTest::newRow("signed in") << true << "42"
                                   << "3"
                                   << ""
                                   << ""
                                   << "5"
                                   << "3";
        // The stored session has tenant 5, yet 9 must be sent: the configured tenant goes first,
        // and the spaces around it are trimmed.
        QTest::newRow("fixed tenant wins") << true << ""
                                           << ""
                                           << " 9 "
                                           << ""
                                           << "9"
                                           << "";
        QTest::newRow("fixed tenant signed out") << false << ""
                                                 << ""
                                                 << "9"
                                                 << ""
                                                 << "9"
                                                 << "";
        // Library 3 is stored and 7 is passed with the call. Only 7 may go out, not both.
        QTest::newRow("per-call library replaces stored") << true << "42"
                                                          << "3"
                                                          << ""
                                                          << "7"
                                                          << "5"
                                                          << "7";
        QTest::newRow("empty member and library unsent") << true << ""
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << "5"
                                                         << "";
    }
    void standardHeaders() {
        QFETCH(bool, token);
        QFETCH(QString, member);
        QFETCH(QString, library);
        QFETCH(QString, fixedTenant);
        QFETCH(QString, perCallLibrary);
        QFETCH(QString, tenant);
        QFETCH(QString, sentLibrary);
        if (token)
            storeSession();
        // Stored in every row, also as an empty string, so the rows without a value check an empty
        // preference and not a missing one.
        prefs().setValue(QStringLiteral("opac_member"), member);
        prefs().setValue(QStringLiteral("opac_library"), library);
        OpacPlatform::setConfig(
            {QString::fromStdString(box->baseUrl()), fixedTenant, QStringLiteral("opac")});
        OpacApi api;
        OpacStringPairs extra;
        // The name is in lower case here and in capitals in
        // controlCharactersInHeadersAreRefused(). Header names ignore case, so either spelling has
        // to replace the stored library.
        if (!perCallLibrary.isEmpty())
            extra.append({QStringLiteral("x-opac-library"), perCallLibrary});
        await(api.get(QStringLiteral("/account"), extra));

        const RecordedRequest r = lastOpac("GET", "/account");
        QCOMPARE(header(r, "accept"), QStringLiteral("application/json"));
        QCOMPARE(header(r, "content-type"), QStringLiteral("application/json"));
        QCOMPARE(header(r, "x-opac-client"), QStringLiteral("app"));
        QCOMPARE(header(r, "x-opac-tenant").value_or(QString()), tenant);
        // Compared as optionals: when signed out the header has to be missing altogether, not sent
        // as an empty "Bearer ".
        QCOMPARE(header(r, "authorization"),
                 token ? std::optional<QString>(QStringLiteral("Bearer ") + kToken) : std::nullopt);
        // value_or treats a missing and an empty header alike, which is as much as the sandbox can
        // show.
        QCOMPARE(header(r, "x-opac-member").value_or(QString()), member);
        QCOMPARE(header(r, "x-opac-library").value_or(QString()), sentLibrary);
        // header() gives a single value and would hide a second header with the same name, so the
        // number of entries is checked as well.
        QVERIFY(r.headers.count("x-opac-library") <= 1);
        // No row needs the account look-up: the tenant is stored, fixed, or there is no token to
        // look it up with.
        QCOMPARE(countRequests(*box, "/v1/auth/me"), 0);
    }

    // Points the client at a raw loopback server that answers every request with `answer` and then
    // closes the connection; `received` collects what was sent.
    void serveRaw(QTcpServer& server, const QByteArray& answer, QByteArray& received) {
        // Without a port number the system picks a free one; serverPort() returns it below.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The handlers run after this function has returned. They therefore hold their own copy of
        // the answer, while server and received are references and must be kept alive by the
        // calling test.
        connect(&server, &QTcpServer::newConnection, &server, [&server, &received, answer] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&received, socket, answer] {
                received += socket->readAll();
                // The request head may arrive in pieces, so the answer waits for the blank line
                // that ends it. received keeps growing over several connections: on a second one
                // that blank line is already there, and the answer goes out with the first piece.
                if (received.contains("\r\n\r\n")) {
                    socket->write(answer);
                    // Closes only after the pending answer has been written, so the client gets
                    // all of it before the connection ends.
                    socket->disconnectFromHost();
                }
            });
        });
        OpacPlatform::setConfig({QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()), QString(),
                                 QStringLiteral("opac")});
    }

    // The sandbox's HTTP library drops empty headers, so a raw server checks the empty tenant.
    void emptyTenantHeaderIsOnTheWire() {
        QTcpServer server;
        QByteArray received;
        serveRaw(server,
                 "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                 "Connection: close\r\n\r\n{}",
                 received);
        // No session is stored, so there is neither a tenant nor a token, and the client makes no
        // look-up that would reach the raw server first.
        OpacApi api;
        OPAC_COMPARE_JSON(await(api.get(QStringLiteral("/account"))), Json::object());
        // The line breaks on both sides pin the match to one whole header line with nothing but
        // spaces after the colon. A missing header fails, and so does one with a value.
        QVERIFY2(QRegularExpression(QStringLiteral("\r\nX-OPAC-Tenant:[ ]*\r\n"))
                     .match(QString::fromLatin1(received))
                     .hasMatch(),
                 received.constData());
        QVERIFY(!received.contains("Authorization"));
    }

    // A connection that closes before the announced body has arrived is a transport failure, even
    // though a 200 status came first: the part that did arrive is not a reply.
    void bodyCutShortIsATransportFailure() {
        // The answer announces 40 bytes, sends the two of "{}" and closes, which leaves 38
        // missing. What did arrive would parse as an empty object, so a client that ignored the
        // length would report success.
        QTcpServer server;
        QByteArray received;
        serveRaw(server, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n{}",
                 received);
        // A cut-off POST must not raise the refresh counter, although its status line said 200.
        // mutations() shows the opposite case: a complete but unreadable reply does raise it.
        QSignalSpy refresh(&OpacSession::instance(), &OpacSession::notificationRefreshRequestedChanged);
        OpacApi api;
        QVERIFY_THROWS_EXCEPTION(OpacTransportException, await(api.post(QStringLiteral("/holds"))));
        QVERIFY_THROWS_EXCEPTION(OpacTransportException, await(api.get(QStringLiteral("/account"))));
        QCOMPARE(refresh.count(), 0);
        const QStringList texts = opac::test::logTexts();
        // Two requests with a start and a failure line each; index 1 is the failure of the POST.
        QCOMPARE(texts.size(), 4);
        QVERIFY2(texts.at(1).startsWith(QLatin1String("API POST /holds failed: ")), qPrintable(texts.at(1)));
    }

    // lookups counts the calls to /v1/auth/me during two requests: 1 means that the tenant was
    // stored after the first, 2 that it was asked for again.
    void tenantLookup_data() {
        QTest::addColumn<QString>("me"); // JSON of the account reply
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<int>("lookups"); // for two requests
        // The number 5 and the text " 5 " are the same tenant once trimmed, and the entry "x" is
        // skipped because it is not an object. One distinct tenant remains, so it is sent and
        // stored.
        QTest::newRow("one tenant") << R"({"members":[{"tenant_id":5},{"tenant_id":" 5 "},"x"]})"
                                    << "5" << 1;
        // Two different tenants leave the choice open: none is sent or stored, and the next
        // request looks again.
        QTest::newRow("two tenants") << R"({"members":[{"tenant_id":5},{"tenant_id":"6"}]})"
                                     << "" << 2;
        QTest::newRow("no members") << R"({"members":null})"
                                    << "" << 2;
    }
    void tenantLookup() {
        QFETCH(QString, me);
        QFETCH(QString, tenant);
        QFETCH(int, lookups);
        storeSession(QString());
        box->setData("me", sandbox::Json::parse(me.toStdString()));
        OpacApi api;
        await(api.get(QStringLiteral("/account")));
        await(api.get(QStringLiteral("/account")));
        QCOMPARE(countRequests(*box, "/v1/auth/me"), lookups);
        QCOMPARE(header(lastOpac("GET", "/account"), "x-opac-tenant").value_or(QString()), tenant);
        // A missing key reads as an empty string, so the rows without a single tenant expect ""
        // here.
        QCOMPARE(prefs().value(QStringLiteral("opac_tenant")).toString(), tenant);

        // The look-up carries only Accept and Authorization and writes no log line.
        const auto lookup = box->lastRequest("GET", "/v1/auth/me");
        QVERIFY(lookup);
        QCOMPARE(header(*lookup, "authorization"), QStringLiteral("Bearer ") + kToken);
        QCOMPARE(header(*lookup, "accept"), QStringLiteral("application/json"));
        // The look-up is made to find the tenant, so it can't name one itself, and it doesn't go
        // out with the standard OPAC headers.
        QVERIFY(!lookup->header("content-type") && !lookup->header("x-opac-client") &&
                !lookup->header("x-opac-tenant"));
        for (const QString& line : opac::test::logTexts())
            QVERIFY2(line.startsWith(QLatin1String("API GET /account ")), qPrintable(line));
    }

    // A look-up that fails is not the same as an account without a tenant. The request is given up
    // with the look-up's own status and message instead of going out with an empty tenant.
    void failedTenantLookupFailsTheRequest() {
        storeSession(QString());
        box->fail("GET", "/v1/auth/me", {500, R"({"message":"Directory down."})"});
        OpacApi api;
        try {
            await(api.get(QStringLiteral("/account")));
            QFAIL("no failure");
        } catch (const OpacException& e) {
            QCOMPARE(e.statusCode(), 500);
            QCOMPARE(e.message(), QStringLiteral("Directory down."));
        }
        QCOMPARE(countRequests(*box, "/v1/opac/account"), 0);
        // The failure is logged under the path that the caller asked for; /v1/auth/me does not
        // appear.
        QCOMPARE(opac::test::logTexts(),
                 QStringList({QStringLiteral("API GET /account started"),
                              QStringLiteral("API GET /account failed: Directory down.")}));
    }

    // 419 on the look-up counts as a rejected session, just as it does on the request itself: the
    // stored session goes and the expiry is signalled once.
    void rejectedLookupEndsTheSession() {
        storeSession(QString());
        box->fail("GET", "/v1/auth/me", {419, "{}"});
        QSignalSpy expired(&OpacSession::instance(), &OpacSession::sessionExpiredChanged);
        OpacApi api;
        try {
            await(api.get(QStringLiteral("/account")));
            QFAIL("no failure");
        } catch (const OpacException& e) {
            QCOMPARE(e.statusCode(), 419);
        }
        QVERIFY(sessionKeysGone());
        QCOMPARE(expired.count(), 1);
        QVERIFY(opac::test::logTexts().contains(QStringLiteral("Authenticated session expired status=419")));
        QCOMPARE(countRequests(*box, "/v1/opac/account"), 0);
    }

    // Covers both rejecting statuses, 401 and 419, and all four methods. The last row has no
    // token, so there is no session that could expire.
    void rejectedSession_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("GET 401") << "GET"
                                 << "/account" << 401 << true;
        QTest::newRow("POST 419") << "POST"
                                  << "/holds" << 419 << true;
        QTest::newRow("PUT 419") << "PUT"
                                 << "/profile" << 419 << true;
        QTest::newRow("DELETE 401") << "DELETE"
                                    << "/holds/3" << 401 << true;
        // /catalog/12 is a path with an offline copy. A rejection must still reach the caller
        // here, whereas a 500 would be answered from the copy.
        QTest::newRow("public GET with a copy 401") << "GET"
                                                    << "/catalog/12" << 401 << true;
        QTest::newRow("no token 401") << "GET"
                                      << "/account" << 401 << false;
    }
    void rejectedSession() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, signedIn);
        if (signedIn)
            storeSession();
        // Stored for the signed-out row too. Even there a 401 has to clear these preferences and
        // the digital cache, although it neither logs nor signals an expired session.
        prefs().setValue(QStringLiteral("opac_member"), QStringLiteral("42"));
        prefs().setValue(QStringLiteral("opac_library"), QStringLiteral("3"));
        OpacApi api;
        if (path.startsWith(QLatin1String("/catalog/")))
            await(api.get(path)); // leaves an offline copy that must not be served
        // Puts files in place, so that the later check for an empty cache proves a purge and
        // doesn't pass because nothing was there.
        seedDigitalCache();
        // The request that left the offline copy has logged lines of its own, and the log is
        // compared in full below.
        opac::test::clearLog();
        // Planned after the first GET, which would otherwise have used up the failure and left no
        // offline copy.
        box->fail(method.toStdString(), "/v1/opac" + path.toStdString(),
                  {status, R"({"message":"Session ended."})"});
        QSignalSpy expired(&OpacSession::instance(), &OpacSession::sessionExpiredChanged);
        // The counter belongs to the whole process and keeps growing from test to test, so only
        // the difference tells something.
        const int before = OpacSession::instance().sessionExpired();

        try {
            if (method == QLatin1String("GET"))
                await(api.get(path));
            else if (method == QLatin1String("POST"))
                await(api.post(path));
            else if (method == QLatin1String("PUT"))
                await(api.put(path));
            else
                await(api.deleteRequest(path));
            QFAIL("no failure");
        } catch (const OpacException& e) {
            QCOMPARE(e.statusCode(), status);
            QCOMPARE(e.message(), QStringLiteral("Session ended."));
        }
        QVERIFY(sessionKeysGone());
        QVERIFY(digitalCacheEmpty());
        QVERIFY(!await(api.isAuthenticated()));
        const QString started =
            QStringLiteral("API ") + method + QLatin1Char(' ') + path + QStringLiteral(" started");
        const QString failed = QStringLiteral("API ") + method + QLatin1Char(' ') + path +
                               QStringLiteral(" failed: Session ended.");
        if (signedIn) {
            // The order matters: the session ends between the start and the failure of the
            // request, so it is already gone when the caller sees the exception.
            QCOMPARE(
                opac::test::logTexts(),
                QStringList({started, QStringLiteral("Authenticated session expired status=%1").arg(status),
                             failed}));
            QCOMPARE(expired.count(), 1);
            QCOMPARE(OpacSession::instance().sessionExpired(), before + 1);
        } else {
            QCOMPARE(opac::test::logTexts(), QStringList({started, failed}));
            QCOMPARE(expired.count(), 0);
        }
    }

    // A rejected token must not stay stored because the digital cache could not be purged.
    void rejectedSessionEndsWhenPurgeFails() {
        // The token has to go even when the purge throws. The purge error is logged, and the
        // caller still gets the rejection.
        storeSession();
        // An existing folder has to go first, since a file can't be created under the same name.
        QDir(DigitalCache::instance().cacheFolder()).removeRecursively();
        QFile blocker(DigitalCache::instance().cacheFolder()); // a file where the folder belongs
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        box->fail("GET", "/v1/opac/account", {401, "{}"});
        OpacApi api;
        QVERIFY_THROWS_EXCEPTION(OpacException, await(api.get(QStringLiteral("/account"))));
        QVERIFY(sessionKeysGone());
        const QStringList texts = opac::test::logTexts();
        // The five lines are the start, the purge error, its stack, the expired session and the
        // failure of the request.
        QCOMPARE(texts.size(), 5);
        QVERIFY(texts.at(1).startsWith(QLatin1String("Digital cache purge ERROR: ")));
        QVERIFY(texts.at(2).startsWith(QLatin1String("Digital cache purge STACK:")));
        QCOMPARE(texts.at(3), QStringLiteral("Authenticated session expired status=401"));

        // Sign-out goes through as well, and logs the failure.
        storeSession();
        // storeSession() ran again because the rejection above had removed the token. Clearing the
        // log puts the purge error of the sign-out at index 0.
        opac::test::clearLog();
        await(api.logout());
        QVERIFY(sessionKeysGone());
        QVERIFY(opac::test::logTexts().value(0).startsWith(QLatin1String("Digital cache purge ERROR: ")));
        // Removes the blocking file; the next seedDigitalCache() could not create the folder while
        // it is there.
        QFile::remove(DigitalCache::instance().cacheFolder());
    }

    // The secure store fails while a rejection is handled: the rejection still reaches the caller
    // and ends the session, and a public path serves no offline copy.
    void rejectionEndsTheSessionWhenTheStoreFails() {
        storeSession();
        OpacApi api;
        await(api.get(QStringLiteral("/catalog/7"))); // an offline copy that must not be served
        box->fail("GET", "/v1/opac/catalog/7", {401, R"({"message":"Session ended."})"});
        QSignalSpy expired(&OpacSession::instance(), &OpacSession::sessionExpiredChanged);
        // Set after the first GET, which reads the token too and would have used up the one
        // permitted call.
        platform->secureStorage.callsBeforeFailing = 1; // the token is read for the request, then none
        try {
            await(api.get(QStringLiteral("/catalog/7")));
            QFAIL("no failure");
        } catch (const OpacException& e) {
            QCOMPARE(e.statusCode(), 401);
            QCOMPARE(e.message(), QStringLiteral("Session ended."));
        }
        QCOMPARE(expired.count(), 1);
        QVERIFY(!prefs().contains(QStringLiteral("opac_member")));
        // The store's own error goes to the log and does not replace the 401 that the caller gets.
        // The text is searched in the joined log, so the check doesn't depend on its position.
        QVERIFY(opac::test::logTexts()
                    .join(QLatin1Char('\n'))
                    .contains(QLatin1String("secure store unavailable")));
    }

    // Rows with usable text expect that text; all others expect the fixed fallback sentence.
    void errorMessages_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("server message") << R"({"message":"Card expired."})"
                                        << "Card expired.";
        // A number is usable and becomes the text "12", unlike null, an object or a list.
        QTest::newRow("number") << R"({"message":12})"
                                << "12";
        QTest::newRow("null") << R"({"message":null})"
                              << "Unable to complete this request.";
        QTest::newRow("not an object") << R"(["x"])"
                                       << "Unable to complete this request.";
        QTest::newRow("not JSON") << "<html>"
                                  << "Unable to complete this request.";
        // A message that gives no text leaves the fallback, not an empty notice.
        QTest::newRow("object") << R"({"message":{"en":"Card expired."}})"
                                << "Unable to complete this request.";
        QTest::newRow("list") << R"({"message":[]})"
                              << "Unable to complete this request.";
        QTest::newRow("empty") << R"({"message":""})"
                               << "Unable to complete this request.";
        QTest::newRow("blank") << R"({"message":"  "})"
                               << "Unable to complete this request.";
    }
    // 422 is neither a rejected session nor a success, so the request takes the ordinary error
    // path.
    void errorMessages() {
        QFETCH(QString, body);
        QFETCH(QString, message);
        box->fail("GET", "/v1/opac/account", {422, body.toStdString()});
        OpacApi api;
        try {
            await(api.get(QStringLiteral("/account")));
            QFAIL("no failure");
        } catch (const OpacException& e) {
            QCOMPARE(e.statusCode(), 422);
            QCOMPARE(e.message(), message);
            // what() has to carry the same text in UTF-8, for code that catches the exception as a
            // std::exception.
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
    }

    // Goes through the life of an offline copy: a successful GET of a public path stores it, a
    // failure returns it with the marker _offlineCached, and other paths get the exception.
    void offlineCopyOfPublicPaths() {
        storeSession();
        OpacApi api;
        const Json fresh = await(api.get(QStringLiteral("/catalog/12?view=full")));
        QVERIFY(!fresh.contains("_offlineCached"));
        opac::test::clearLog();

        // Given without the query, because failures are matched against the path; the request with
        // ?view=full still hits it.
        box->fail("GET", "/v1/opac/catalog/12", {500, R"({"message":"Down."})"});
        Json copy = await(api.get(QStringLiteral("/catalog/12?view=full")));
        OPAC_COMPARE_JSON(copy["_offlineCached"], Json(true));
        // Apart from the marker the copy must equal the first reply, so the marker is taken out
        // before the comparison.
        copy.erase("_offlineCached");
        OPAC_COMPARE_JSON(copy, fresh);
        // The failure is logged even though the caller receives a result.
        QCOMPARE(opac::test::logTexts(),
                 QStringList({QStringLiteral("API GET /catalog/12?view=full started"),
                              QStringLiteral("API GET /catalog/12?view=full failed: Down.")}));

        // A dropped connection is served the same way; the stored copy never carries the marker.
        box->fail("GET", "/v1/opac/catalog/12", {0, "", {}, true});
        OPAC_COMPARE_JSON(await(api.get(QStringLiteral("/catalog/12?view=full")))["_offlineCached"],
                          Json(true));
        // Reads the stored entry directly, under the key that the client builds for this path. The
        // marker belongs to the returned reply only; if it were stored, a copy could not be told
        // from fresh data.
        QVERIFY(
            !await(OpacPublicCache::get(await(api._scopedCachePath(QStringLiteral("/catalog/12?view=full")))))
                 ->contains("_offlineCached"));

        // Without a copy, and on paths that are not public, the failure reaches the caller.
        for (const char* path : {"/catalog/13", "/catalog", "/search?q=x"}) {
            // The path of a failure works as a prefix, so /v1/opac/ covers all three paths. Each
            // failure serves one request, which is why it is planned again in each pass.
            box->fail("GET", "/v1/opac/", {503, "{}"});
            QVERIFY_THROWS_EXCEPTION(OpacException, await(api.get(QString::fromLatin1(path))));
        }
        // No failure is left, so this succeeds with the echo. The next failure must still throw,
        // which shows that the list /catalog is not kept although /catalog/12 is.
        QVERIFY(await(api.get(QStringLiteral("/catalog"))).is_object()); // succeeded, but not stored
        box->fail("GET", "/v1/opac/catalog", {503, "{}"});
        QVERIFY_THROWS_EXCEPTION(OpacException, await(api.get(QStringLiteral("/catalog"))));

        // The home copy is read directly by cached().
        QVERIFY(!await(api.cached()));
        // cached() returned nothing a moment ago; after one GET of /home it returns that reply,
        // recognisable by the echoed target.
        await(api.get(QStringLiteral("/home")));
        OPAC_COMPARE_JSON((*await(api.cached()))["target"], Json("/v1/opac/home"));
    }

    // Checks the body that each method sends and counts the refresh signal, which a successful
    // change raises and a failed one doesn't.
    void mutations() {
        storeSession();
        OpacApi api;
        QSignalSpy refresh(&OpacSession::instance(), &OpacSession::notificationRefreshRequestedChanged);

        // A POST without data still sends an empty JSON object, while a DELETE without data sends
        // no body at all.
        await(api.post(QStringLiteral("/holds")));
        QCOMPARE(lastOpac("POST", "/holds").body, std::string("{}"));
        await(api.put(QStringLiteral("/profile"), Json{{"name", "Ann"}}));
        QCOMPARE(lastOpac("PUT", "/profile").body, std::string(R"({"name":"Ann"})"));
        await(api.deleteRequest(QStringLiteral("/holds/3")));
        QCOMPARE(lastOpac("DELETE", "/holds/3").body, std::string());
        await(api.deleteRequest(QStringLiteral("/devices"), Json{{"token", "t"}}));
        QCOMPARE(lastOpac("DELETE", "/devices").body, std::string(R"({"token":"t"})"));
        QCOMPARE(header(lastOpac("DELETE", "/devices"), "authorization"), QStringLiteral("Bearer ") + kToken);

        opac::test::clearLog();
        // The 204 has nothing to parse, so the caller gets an empty object.
        OPAC_COMPARE_JSON(await(api.deleteRequest(QStringLiteral("/empty"))), Json::object());
        QCOMPARE(opac::test::logTexts(),
                 QStringList({QStringLiteral("API DELETE /empty started"),
                              QStringLiteral("API DELETE /empty completed status=204")}));
        // One POST, one PUT and three DELETEs have succeeded so far.
        QCOMPARE(refresh.count(), 5);

        // An unreadable success has raised the counter already.
        QVERIFY_THROWS_EXCEPTION(OpacFormatException, await(api.post(QStringLiteral("/list"))));
        QCOMPARE(refresh.count(), 6);
        const QStringList texts = opac::test::logTexts();
        // The log holds both lines: the server completed the request, then reading the reply
        // failed.
        QVERIFY(
            texts.value(texts.size() - 2).startsWith(QLatin1String("API POST /list completed status=200")));
        QVERIFY(texts.last().startsWith(QLatin1String("API POST /list failed: ")));

        // Failures raise nothing.
        box->fail("POST", "/v1/opac/holds", {500, "{}"});
        QVERIFY_THROWS_EXCEPTION(OpacException, await(api.post(QStringLiteral("/holds"))));
        QCOMPARE(refresh.count(), 6);
    }

    // Page 3 with 20 entries a page is requested each time. The client accepts a reply only if its
    // numbers agree with that request and with each other.
    void shelfPaging_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("pagination");
        QTest::addColumn<bool>("passes");
        // 41 entries fill two pages of 20 and leave one for a third, so lastPage is 3 and the page
        // holds one item.
        QTest::newRow("consistent") << 1 << R"({"page":3,"perPage":20,"total":41,"lastPage":3})" << true;
        // An empty list still has one page, so lastPage is 1 and not 0. The reply passes although
        // page 3 lies beyond it.
        QTest::newRow("empty list, one page")
            << 0 << R"({"page":3,"perPage":20,"total":0,"lastPage":1})" << true;
        QTest::newRow("wrong last page")
            << 1 << R"({"page":3,"perPage":20,"total":41,"lastPage":2})" << false;
        QTest::newRow("21 items") << 21 << R"({"page":3,"perPage":20,"total":41,"lastPage":3})" << false;
        QTest::newRow("other page") << 1 << R"({"page":2,"perPage":20,"total":41,"lastPage":3})" << false;
        QTest::newRow("other page size")
            << 1 << R"({"page":3,"perPage":10,"total":41,"lastPage":3})" << false;
        // lastPage 1 is right for a total of 1; the reply fails because it carries two items.
        QTest::newRow("total below items")
            << 2 << R"({"page":3,"perPage":20,"total":1,"lastPage":1})" << false;
        QTest::newRow("total not an integer")
            << 1 << R"({"page":3,"perPage":20,"total":"41","lastPage":3})" << false;
        // page and perPage may come as 3.0 and 20.0, but the next row shows that lastPage may not
        // be a real.
        QTest::newRow("page and size as reals")
            << 1 << R"({"page":3.0,"perPage":20.0,"total":41,"lastPage":3})" << true;
        QTest::newRow("last page as a real")
            << 1 << R"({"page":3,"perPage":20,"total":41,"lastPage":3.0})" << false;
        QTest::newRow("no pagination") << 1 << "null" << false;
        // This is the largest signed 64-bit number. Divided by 20 it gives 461168601842738790 with
        // 7 left over, so the last page is one higher. Rounding up by adding 19 before the
        // division would overflow.
        QTest::newRow("largest total")
            << 1 << R"({"page":3,"perPage":20,"total":9223372036854775807,"lastPage":461168601842738791})"
            << true;
        // This is 2^64 - 1, which turns into -1 when forced into a signed 64-bit number, so it has
        // to be refused before any calculation.
        QTest::newRow("total beyond the signed range")
            << 1 << R"({"page":3,"perPage":20,"total":18446744073709551615,"lastPage":1})" << false;
    }
    void shelfPaging() {
        QFETCH(int, items);
        QFETCH(QString, pagination);
        QFETCH(bool, passes);
        sandbox::Json list = sandbox::Json::array();
        for (int i = 0; i < items; ++i)
            list.push_back({{"id", i}});
        box->setData("shelves",
                     {{"items", list}, {"pagination", sandbox::Json::parse(pagination.toStdString())}});
        OpacApi api;
        try {
            // The space in the id shows up as "+" in the query that is checked at the end.
            const Json reply = await(api.catalogShelfChoices(QStringLiteral("12 a"), 3));
            QVERIFY(passes);
            QCOMPARE(reply["items"].size(), size_t(items));
        } catch (const OpacFormatException& e) {
            QVERIFY(!passes);
            // The exception carries a fixed key, the same for every kind of mismatch.
            QCOMPARE(e.message(), QStringLiteral("opac_shelf_pagination_unavailable"));
        }
        // The request is the same whether or not the reply passes, so this is checked for all
        // rows.
        QCOMPARE(lastOpac("GET", "/shelves").target,
                 std::string("/v1/opac/shelves?catalogId=12+a&page=3&per_page=20"));
    }

    void searchRequests() {
        prefs().setValue(QStringLiteral("opac_library"), QStringLiteral("3"));
        OpacApi api;
        // library_id must leave the query and travel as the header x-opac-library, where 7
        // replaces the stored library 3 for this call.
        await(api.searchInLibrary({{QStringLiteral("q"), QStringLiteral("rain")},
                                   {QStringLiteral("library_id"), QStringLiteral("7")}},
                                  QStringLiteral("7")));
        RecordedRequest r = lastOpac("GET", "/search");
        QCOMPARE(r.target, std::string("/v1/opac/search?q=rain"));
        QCOMPARE(header(r, "x-opac-library"), QStringLiteral("7"));

        // In the query a space becomes "+", so a real plus has to be written as %2B, and & as %26
        // or it would start a new parameter. é goes out as its two UTF-8 bytes, C3 and A9.
        await(api.search({{QStringLiteral("q"), QStringLiteral("a b&c")},
                          {QStringLiteral("author"), QStringLiteral("Ré+")}}));
        QCOMPARE(lastOpac("GET", "/search").target,
                 std::string("/v1/opac/search?q=a+b%26c&author=R%C3%A9%2B"));
        // Without parameters there must be no trailing question mark.
        await(api.search({}));
        QCOMPARE(lastOpac("GET", "/search").target, std::string("/v1/opac/search"));
        // The caller gives status and page; the page size of 8 and shelf=1 are added by the
        // method.
        await(api.digitalShelfLoans(QStringLiteral("active"), 2));
        QCOMPARE(lastOpac("GET", "/digital/loans").target,
                 std::string("/v1/opac/digital/loans?status=active&page=2&per_page=8&shelf=1"));
    }

    // Every row carries the same text, "Ré". In UTF-8 its last letter is the two bytes C3 A9, in
    // Latin-1 the single byte E9.
    void charsetOfReplies_data() {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("JSON without charset is UTF-8")
            << "application/json" << QByteArray("{\"v\":\"R\xc3\xa9\"}");
        QTest::newRow("named charset")
            << "application/json; charset=ISO-8859-1" << QByteArray("{\"v\":\"R\xe9\"}");
        QTest::newRow("quoted charset")
            << "application/json; charset=\"utf-8\"" << QByteArray("{\"v\":\"R\xc3\xa9\"}");
        // The content type decides only how the bytes are decoded; the body is still read as JSON.
        QTest::newRow("other type without charset is Latin-1")
            << "text/plain" << QByteArray("{\"v\":\"R\xe9\"}");
    }
    void charsetOfReplies() {
        QFETCH(QString, contentType);
        QFETCH(QByteArray, body);
        box->setData("raw", {{"type", contentType.toStdString()}, {"body", body.toStdString()}});
        OpacApi api;
        // A wrong charset would give two characters or a replacement mark in place of the one
        // letter.
        QCOMPARE(jsonText(await(api.get(QStringLiteral("/raw"))), "v"), QStringLiteral("R\u00e9"));
    }

    void controlCharactersInHeadersAreRefused() {
        storeSession(QString()); // the account look-up is not made either
        OpacApi api;
        // A carriage return with line feed would end the header and begin another. A lone line
        // feed and the control byte 1 are refused as well.
        for (const char* value : {"7\r\nX-Evil: 1", "7\n", "7\x01"}) {
            QVERIFY_THROWS_EXCEPTION(
                std::invalid_argument,
                await(api.get(QStringLiteral("/account"),
                              {{QStringLiteral("X-OPAC-Library"), QString::fromLatin1(value)}})));
        }
        // The refusal comes before anything is sent, and even before the tenant look-up that this
        // session without a tenant would otherwise need.
        QCOMPARE(countRequests(*box, "/v1/opac/account"), 0);
        QCOMPARE(countRequests(*box, "/v1/auth/me"), 0);
    }

    void redirectsStayOnTheOrigin() {
        storeSession();
        // A second server on its own port. A different port alone already makes it another origin.
        sandbox::Sandbox other;
        QVERIFY(other.start());
        other.route("GET", "/.*",
                    [](const RecordedRequest&, sandbox::Sandbox&) { return Response::json(200, {}); });
        const std::string elsewhere = "http://localhost:" + std::to_string(other.port()) + "/steal";
        const std::string here = box->baseUrl() + "/v1/opac/account";
        // Both addresses are captured by copy, because the route stays registered in the shared
        // sandbox after this test has returned. The query parameter away selects the foreign
        // target.
        box->route("GET", "/v1/opac/moved", [elsewhere, here](const RecordedRequest& r, sandbox::Sandbox&) {
            Response response = Response::json(302, {});
            response.headers.emplace("Location", r.query.count("away") ? elsewhere : here);
            return response;
        });
        OpacApi api;
        // The echoed target shows that the redirect was followed to /account and that its reply
        // was returned.
        OPAC_COMPARE_JSON(await(api.get(QStringLiteral("/moved")))["target"], Json("/v1/opac/account"));
        QCOMPARE(header(lastOpac("GET", "/account"), "authorization"), QStringLiteral("Bearer ") + kToken);
        try {
            await(api.get(QStringLiteral("/moved?away=1")));
            QFAIL("followed a redirect to another origin");
        } catch (const OpacException& e) {
            // The refused redirect comes back as an ordinary error with its own status.
            QCOMPARE(e.statusCode(), 302);
        }
        // Not a single request arrived there, so the bearer token did not reach it either.
        QVERIFY(other.requests().empty());
    }

    // The manager for images and lent content keeps no cookies and adds no OPAC headers.
    void plainNetworkKeepsNoCookies() {
        // With a session stored, the missing Authorization header below means that this manager
        // doesn't add it, not that there was nothing to add.
        storeSession();
        box->route("GET", "/files/cookie", [](const RecordedRequest&, sandbox::Sandbox&) {
            Response response = Response::json(200, {});
            response.headers.emplace("Set-Cookie", "session=abc; Path=/");
            return response;
        });
        const QUrl url(QString::fromStdString(box->baseUrl() + "/files/cookie"));
        // The cookie arrives with the first reply, so the second request is the one that could
        // send it back.
        for (int i = 0; i < 2; ++i) {
            QNetworkReply* reply = opacPlainNetwork().get(QNetworkRequest(url));
            await(qCoro(reply).waitForFinished());
            // The reply belongs to the caller. deleteLater() leaves its deletion to the event
            // loop, as Qt asks for network replies.
            reply->deleteLater();
        }
        const auto second = box->lastRequest("GET", "/files/cookie");
        QVERIFY(second);
        QVERIFY(!second->header("cookie"));
        QVERIFY(!second->header("authorization") && !second->header("x-opac-client"));
    }

    // A cookie set by the backend rides on no later request of the client: the requests carry
    // exactly their own headers, across sign-out and members.
    void apiClientKeepsNoCookies() {
        storeSession();
        box->route("GET", "/v1/opac/cookie", [](const RecordedRequest&, sandbox::Sandbox&) {
            Response response = Response::json(200, Json::object());
            response.headers.emplace("Set-Cookie", "laravel_session=abc; Path=/");
            return response;
        });
        OpacApi api;
        await(api.get(QStringLiteral("/cookie")));
        await(api.get(QStringLiteral("/cookie")));
        const auto second = box->lastRequest("GET", "/v1/opac/cookie");
        QVERIFY(second);
        // Shows that the request did go out with the client's own headers, so the missing cookie
        // is no accident of an empty request.
        QVERIFY(second->header("authorization"));
        QVERIFY(!second->header("cookie"));
    }

    // "-" marks replies that must make sign-in fail, because "" is already a valid outcome: signed
    // in without a stored tenant.
    void signIn_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("tenant"); // stored after sign-in; "-" : sign-in fails
        // The tenant is taken from the members in the login reply itself, by the same rule as in
        // tenantLookup(): a single one is stored, several are not.
        QTest::newRow("one tenant") << R"({"access_token":"12|Tok","user":{"members":[{"tenant_id":8}]}})"
                                    << "8";
        QTest::newRow("two tenants")
            << R"({"access_token":"12|Tok","user":{"members":[{"tenant_id":8},{"tenant_id":9}]}})"
            << "";
        QTest::newRow("no user") << R"({"access_token":"12|Tok"})"
                                 << "";
        QTest::newRow("no token") << R"({"user":{"members":[{"tenant_id":8}]}})"
                                  << "-";
        // A missing user is accepted in the row above, but members in the wrong form fail the
        // whole sign-in.
        QTest::newRow("unreadable members") << R"({"access_token":"12|Tok","user":{"members":"8"}})"
                                            << "-";
    }
    void signIn() {
        QFETCH(QString, reply);
        QFETCH(QString, tenant);
        // Leftovers of an earlier member. Sign-in has to treat the three keys differently: the
        // member goes, the tenant is replaced and the library stays.
        prefs().setValue(QStringLiteral("opac_member"), QStringLiteral("41"));
        prefs().setValue(QStringLiteral("opac_tenant"), QStringLiteral("2"));
        prefs().setValue(QStringLiteral("opac_library"), QStringLiteral("3"));
        seedDigitalCache();
        box->setData("login", sandbox::Json::parse(reply.toStdString()));
        OpacApi api;
        if (tenant == QLatin1String("-")) {
            QVERIFY_THROWS_EXCEPTION(
                OpacFormatException,
                await(api.login(QStringLiteral("  Ann@Example.org "), QStringLiteral("pw"))));
            QVERIFY(!platform->secureStorage.values.contains(QStringLiteral("opac_token")));
            // The old tenant is untouched and no token is stored, so a bad reply has to be found
            // out before any of it is saved.
            QCOMPARE(prefs().value(QStringLiteral("opac_tenant")).toString(), QStringLiteral("2"));
            return;
        }
        await(api.login(QStringLiteral("  Ann@Example.org "), QStringLiteral("pw")));
        const auto login = box->lastRequest("POST", "/v1/auth/login");
        QVERIFY(login);
        // The user id is trimmed and put in lower case before it is sent.
        OPAC_COMPARE_JSON(sandbox::Json::parse(login->body),
                          sandbox::Json({{"user_id", "ann@example.org"}, {"password", "pw"}}));
        // Tenant 2 was stored at this point, yet it must not be sent with a sign-in, which may
        // belong to another one.
        QVERIFY(!login->header("x-opac-tenant") && !login->header("authorization"));
        QCOMPARE(platform->secureStorage.values.value(QStringLiteral("opac_token")),
                 QStringLiteral("12|Tok"));
        QVERIFY(!prefs().contains(QStringLiteral("opac_member")));
        // For the rows without a single tenant this is empty, so the old value 2 must not survive.
        QCOMPARE(prefs().value(QStringLiteral("opac_tenant")).toString(), tenant);
        QCOMPARE(prefs().value(QStringLiteral("opac_library")).toString(), QStringLiteral("3"));
        // Content kept for the previous member must not be there for the next one.
        QVERIFY(digitalCacheEmpty());
        QVERIFY(opac::test::logTexts().isEmpty());
    }

    // The same 401 that ends a session elsewhere is only a wrong password here, so it must not
    // signal an expired session.
    void wrongPasswordLogsNothing() {
        box->fail("POST", "/v1/auth/login", {401, R"({"message":"Wrong password."})"});
        QSignalSpy expired(&OpacSession::instance(), &OpacSession::sessionExpiredChanged);
        OpacApi api;
        try {
            await(api.login(QStringLiteral("ann"), QStringLiteral("x")));
            QFAIL("no failure");
        } catch (const OpacException& e) {
            QCOMPARE(e.message(), QStringLiteral("Wrong password."));
        }
        QCOMPARE(expired.count(), 0);
        QVERIFY(opac::test::logTexts().isEmpty());
    }

    // The desktop has no push: signing in and out sends nothing to /devices.
    void pushStaysInactiveOnTheDesktop() {
        box->setData("login", {{"access_token", "12|Tok"}});
        OpacApi api;
        await(OpacPushNotifications::initialize());
        await(api.login(QStringLiteral("ann"), QStringLiteral("pw")));
        await(api.logout());
        QVERIFY(!OpacPushNotifications::available());
        // Counts any method, so neither a registration nor a withdrawal may have been sent.
        QCOMPARE(countRequests(*box, "/v1/opac/devices"), 0);
        QVERIFY(!prefs().contains(QStringLiteral("opac_push_token")));
        QVERIFY(sessionKeysGone());
    }

    // Follows one push token through sign-in, a failed sign-out and a second sign-out, with the
    // fake channel in place of a real one.
    void pushOnAPhone() {
        FakePushChannel channel;
        // The channel is passed as a pointer to a local object, so it has to stay alive for all
        // push calls of this test.
        OpacPushNotifications::setChannel(&channel);
        OpacPushNotifications::_setPhonePlatformForTesting(true);
        await(OpacPushNotifications::initialize());
        QVERIFY(OpacPushNotifications::available());
        box->setData("login", {{"access_token", "12|Tok"}});
        OpacApi api;

        // One character too short: sign-in works, but the token is not registered. With 16
        // characters, below, it is.
        channel.token = QString(15, QLatin1Char('a'));
        await(api.login(QStringLiteral("ann"), QStringLiteral("pw")));
        QCOMPARE(countRequests(*box, "/v1/opac/devices"), 0);

        channel.token = QString(16, QLatin1Char('b'));
        await(api.login(QStringLiteral("ann"), QStringLiteral("pw")));
        // The backend gets the token together with the platform name; the same token is then kept
        // in the preferences.
        OPAC_COMPARE_JSON(sandbox::Json::parse(lastOpac("POST", "/devices").body),
                          sandbox::Json({{"platform", "android"}, {"token", std::string(16, 'b')}}));
        QCOMPARE(prefs().value(QStringLiteral("opac_push_token")).toString(), *channel.token);

        // A failed withdrawal still forgets the push token and ends sign-out with the failure.
        box->fail("DELETE", "/v1/opac/devices", {500, R"({"message":"No."})"});
        QVERIFY_THROWS_EXCEPTION(OpacException, await(api.logout()));
        QVERIFY(!prefs().contains(QStringLiteral("opac_push_token")));
        // The session token is still stored after the failed withdrawal, so the member can sign
        // out again, as the next step does.
        QVERIFY(platform->secureStorage.values.contains(QStringLiteral("opac_token")));

        // A refreshed token while signed out sends nothing.
        await(api.logout());
        // Removes the earlier registration and withdrawals from the record, so the count below
        // starts at zero.
        box->clearRequests();
        await(OpacPushNotifications::tokenRefreshed(QStringLiteral("short")));
        QCOMPARE(countRequests(*box, "/v1/opac/devices"), 0);
    }

    // Every request that carries an id, with ids that break naive path building: each id must go out
    // as one segment (or one query value) and the rest of the target must stay exact.
    void idRequests_data() {
        // The id is given as JSON because its type matters: a number and a text must both keep
        // their exact digits.
        QTest::addColumn<QByteArray>("id");      // JSON, read with jsonText as the pages do
        QTest::addColumn<QString>("segment");    // the id in a path
        QTest::addColumn<QString>("queryValue"); // the id in a query
        // With its slashes encoded the id stays one segment, and the dots in the middle can't move
        // the path up a level.
        QTest::newRow("dot segments") << QByteArray("\"7/../9\"") << "7%2F..%2F9"
                                      << "7%2F..%2F9";
        QTest::newRow("query characters") << QByteArray("\"a?b=c\"") << "a%3Fb%3Dc"
                                          << "a%3Fb%3Dc";
        QTest::newRow("fragment") << QByteArray("\"x#y\"") << "x%23y"
                                  << "x%23y";
        // The percent sign itself is encoded, so the server decodes the id back to the text "%2F"
        // and not to a slash.
        QTest::newRow("encoded slash") << QByteArray("\"%2F\"") << "%252F"
                                       << "%252F";
        QTest::newRow("percent") << QByteArray("\"50%\"") << "50%25"
                                 << "50%25";
        // %1 and %3 are also place markers of QString::arg. An id put in by one call could be
        // changed by the next if the path were built that way.
        QTest::newRow("placeholder") << QByteArray("\"room%1%3\"") << "room%251%253"
                                     << "room%251%253";
        // The one row where the two forms differ: a space is %20 in a path and "+" in a query.
        QTest::newRow("spaces") << QByteArray("\"id with space\"") << "id%20with%20space"
                                << "id+with+space";
        QTest::newRow("ampersand and plus") << QByteArray("\"a&b+c\"") << "a%26b%2Bc"
                                            << "a%26b%2Bc";
        QTest::newRow("non-ASCII") << QByteArray("\"ユニ\"") << "%E3%83%A6%E3%83%8B"
                                   << "%E3%83%A6%E3%83%8B";
        // 2^53 + 1 has no exact double; read as a real it would become 9007199254740992 and name
        // another record.
        QTest::newRow("number beyond 2^53") << QByteArray("9007199254740993") << "9007199254740993"
                                            << "9007199254740993";
        // Must stay text: read as a number it would lose its leading zeros.
        QTest::newRow("numeric text") << QByteArray("\"0042\"") << "0042"
                                      << "0042";
    }
    void idRequests() {
        QFETCH(QByteArray, id);
        QFETCH(QString, segment);
        QFETCH(QString, queryValue);
        const QString text = jsonText(Json::parse(id.toStdString()));
        const QString s = segment;
        const QString q = queryValue;
        // Pairs each built path with its exact expected text. Fixed parts such as the page numbers
        // or the date stand beside the id to show that encoding it leaves them alone.
        const QList<std::pair<QString, QString>> requests = {
            {opacCatalogPath(text), "/catalog/" + s},
            {opacCatalogPath(text, u"/view"), "/catalog/" + s + "/view"},
            {opacCatalogPath(text, u"/holds"), "/catalog/" + s + "/holds"},
            {opacCatalogPath(text, u"/rating"), "/catalog/" + s + "/rating"},
            {opacCatalogShelfChoicesPath(text, 3), "/shelves?catalogId=" + q + "&page=3&per_page=20"},
            {opacShelfPath(text), "/shelves/" + s},
            {opacShelfPath(text, u"/items"), "/shelves/" + s + "/items"},
            {opacShelfItemsPagePath(text, 2, 50), "/shelves/" + s + "/items?per_page=50&page=2"},
            {opacShelfItemPath(text, text), "/shelves/" + s + "/items/" + s},
            {opacSavedSearchPath(text), "/saved-searches/" + s},
            {opacHoldPath(text), "/holds/" + s},
            {opacHoldPath(text, u"/history"), "/holds/" + s + "/history"},
            {opacLoanPath(text, u"/renew"), "/loans/" + s + "/renew"},
            {opacDigitalResourcePath(text, u"/open"), "/digital/resources/" + s + "/open"},
            {opacDigitalResourcePath(text, u"/borrow"), "/digital/resources/" + s + "/borrow"},
            {opacDigitalLoanPath(text), "/digital/loans/" + s},
            {opacDigitalLoanPath(text, u"/grant"), "/digital/loans/" + s + "/grant"},
            {opacDigitalLoanPath(text, u"/progress"), "/digital/loans/" + s + "/progress"},
            {opacDigitalLoanPath(text, u"/shelf"), "/digital/loans/" + s + "/shelf"},
            {opacNotificationPath(text), "/notifications/" + s},
            {opacNotificationPath(text, u"/read"), "/notifications/" + s + "/read"},
            {opacReadingRoomAvailabilityPath(text, QStringLiteral("2026-03-05"), 90),
             "/reading-rooms/" + s + "/availability?date=2026-03-05&duration_minutes=90"},
            {opacReadingRoomReservationPath(text), "/reading-room-reservations/" + s},
            {opacServiceRequestPath(text), "/service-requests/" + s},
        };
        // GET /shelves answers with this data, which may still be left from shelfPaging(). A plain
        // object is enough here, since only the request is examined.
        box->setData("shelves", sandbox::Json::object());
        OpacApi api;
        for (const auto& [path, expected] : requests) {
            QCOMPARE(path, expected);
            // What reaches the backend, after the client has joined it to the base address.
            box->clearRequests();
            // The path is sent again through the client, because joining it to the base address
            // could decode or encode it a second time.
            await(api.get(path));
            const auto sent = box->requests();
            // No session is stored, so no tenant look-up adds a second request.
            QCOMPARE(sent.size(), std::size_t(1));
            QCOMPARE(QString::fromStdString(sent.front().target), "/v1/opac" + expected);
        }
    }

    void pathSegments_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("segment");
        QTest::newRow("plain") << "12"
                               << "12";
        // Encoded slashes turn the whole text into one segment. It contains dots but doesn't
        // consist of them alone, so it is allowed.
        QTest::newRow("slash and dots") << "../7/1"
                                        << "..%2F7%2F1";
        QTest::newRow("query and space") << "a b?c#d"
                                         << "a%20b%3Fc%23d";
        QTest::newRow("non-ASCII") << "é"
                                   << "%C3%A9";
        // QUrl reads "%2E" as a dot and then drops the segment, so these are refused.
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("dot-dot") << ".."
                                 << "";
        // Only one and two dots have a meaning in a path; three are an ordinary name and pass
        // unchanged.
        QTest::newRow("three dots") << "..."
                                    << "...";
    }
    void pathSegments() {
        QFETCH(QString, text);
        QFETCH(QString, segment);
        // An empty expected segment marks a text that must be refused with an exception.
        if (segment.isEmpty())
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, opacPathSegment(text));
        else
            QCOMPARE(opacPathSegment(text), segment);
    }
};

// Starts the tests with a QCoreApplication: the network code needs an event loop but no window
// system.
QTEST_GUILESS_MAIN(TestApi)
#include "test_api.moc"
