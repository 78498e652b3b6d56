// The backend client against a backend that misbehaves: nesting too deep, bodies too large, peers
// that stall or trickle, rejections that arrive after the session changed, values that cannot be
// sent as headers.
#include "core/opac_api.h"
#include "core/opac_platform.h"
#include "core/opac_public_cache.h"

#include "fake_plugins.h"
#include "hostile_backend.h"
#include "opac_test_util.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace opac;
using opac::test::await;
using opac::test::HostileBackend;
using Answer = HostileBackend::Answer;

namespace {

// Short, with room for a loaded machine to answer a good request in time.
constexpr OpacReplyLimits kShortLimits{std::chrono::milliseconds(1500), std::chrono::milliseconds(3000),
                                       1024 * 1024};

// What a call ended with: "ok", or the kind of failure and its text.
struct Outcome {
    // One of "ok", "format", "transport", "other" or "status N", as in "status 401"; the tests
    // compare this text exactly.
    QString kind;
    QString message;
};

// Waits for the task to finish and turns an exception into a value, so that a table row can state
// the failure it expects. The std::exception handler has to stay last: placed earlier, it would
// take any of the specific types that derive from it and report them as "other".
Outcome outcome(QCoro::Task<Json> task) {
    try {
        await(std::move(task));
        return {QStringLiteral("ok"), {}};
    } catch (const OpacException& e) {
        return {QStringLiteral("status %1").arg(e.statusCode()), e.message()};
    } catch (const OpacFormatException& e) {
        return {QStringLiteral("format"), e.message()};
    } catch (const OpacTransportException& e) {
        return {QStringLiteral("transport"), e.message()};
    } catch (const std::exception& e) {
        return {QStringLiteral("other"), QString::fromUtf8(e.what())};
    }
}

// Builds a valid JSON object of at least the given size. Each pass adds 11 bytes and the closing
// "0]}" supplies the number that the last comma needs, so the result is at most 13 bytes over:
// longList(1000) gives 1003.
QByteArray longList(qsizetype bytes) {
    QByteArray body = "{\"items\":[";
    while (body.size() < bytes)
        body += "1234567890,";
    return body + "0]}";
}

} // namespace

class TestApiLimits : public QObject {
    Q_OBJECT

    std::unique_ptr<opac::test::FakePlatform> platform;
    // Started once and shared by all tests, so routes and recorded requests would carry over from
    // one test to the next if init() did not clear them.
    std::unique_ptr<HostileBackend> backend;
    QSettings& prefs() { return opacPreferences(); }

private Q_SLOTS:
    // The order matters: the environment is isolated before anything touches preferences or
    // storage, and the backend is started before its address goes into the configuration. The
    // registrar is passed as a pointer into platform, which therefore has to stay alive while the
    // client is in use.
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        platform = std::make_unique<opac::test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
        backend = std::make_unique<HostileBackend>();
        QVERIFY(backend->start());
        OpacPlatform::setConfig({backend->baseUrl(), QString(), QStringLiteral("opac")});
    }

    // Qt Test runs this before every test function and every data row, so no token, preference,
    // route or limit set by one row reaches the next.
    void init() {
        platform->secureStorage.values.clear();
        prefs().clear();
        backend->clearRoutes();
        backend->clearRequests();
        OpacApi::setRequestLimits(kShortLimits);
    }

    // The limits are set on the class and not on one client, so the last test's values would
    // otherwise stay in force.
    void cleanupTestCase() { OpacApi::setRequestLimits(OpacApi::kRequestLimits); }

    // Each row sets the one limit it is about short; the others stay long enough for a loaded machine.
    void hostileReplies_data() {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("inactivityMs");
        QTest::addColumn<int>("totalMs");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // part of the failure's text
        // The outermost object counts as a level too. Asking for kOpacMaxJsonDepth therefore lands
        // one level over the limit, and the accepted row below asks for one less.
        const QByteArray deepBranding = HostileBackend::nested("branding", kOpacMaxJsonDepth);
        QTest::newRow("nested within the limit")
            << HostileBackend::json(200, HostileBackend::nested("branding", kOpacMaxJsonDepth - 1)) << 5000
            << 5000 << "ok"
            << "";
        QTest::newRow("nested one level too deep")
            << HostileBackend::json(200, deepBranding) << 5000 << 5000 << "format"
            << "nested more than 64 levels";
        QTest::newRow("nested 100,000 deep")
            << HostileBackend::json(200, HostileBackend::nested("member", 100000)) << 5000 << 5000 << "format"
            << "nested more than 64 levels";
        // The brackets are never closed, so the text is malformed as well as deep. The expected
        // message requires the depth to be noticed before the missing end is.
        QTest::newRow("deep list") << HostileBackend::json(200, "{\"items\":" + QByteArray(100000, '['))
                                   << 5000 << 5000 << "format"
                                   << "nested more than 64 levels";
        // The status decides the kind of failure even when the body cannot be read; the unreadable
        // body costs only the backend's own message.
        QTest::newRow("deep error body keeps the fallback message")
            << HostileBackend::json(500, HostileBackend::nested("message", 100000)) << 5000 << 5000
            << "status 500"
            << "Unable to complete this request.";
        // 1000 * 1024 is 1,024,000 bytes, just under the cap of 1,048,576 bytes in kShortLimits.
        QTest::newRow("body under the cap")
            << HostileBackend::json(200, longList(1000 * 1024)) << 5000 << 5000 << "ok"
            << "";
        QTest::newRow("announced body over the cap")
            << HostileBackend::json(200, longList(2 * 1024 * 1024)) << 5000 << 5000 << "transport"
            << "larger than 1 MB";
        // This body has no end, so the cap has to act while data is still arriving. A check made
        // only on a finished reply would leave the row to a deadline and its different message.
        QTest::newRow("endless body")
            << HostileBackend::endless("application/json") << 5000 << 5000 << "transport"
            << "larger than 1 MB";
        // The deadlines that end a row leave a loaded machine time to bring the request to the
        // backend first.
        QTest::newRow("never answers") << HostileBackend::silent() << 1500 << 5000 << "transport"
                                       << "stopped answering (nothing arrived for 1.5 seconds)";
        // The size cap does not end this row: 200 KB is below it, and the expected text is that of
        // the inactivity deadline.
        QTest::newRow("huge header line")
            << HostileBackend::hugeHeader(200 * 1024) << 1500 << 5000 << "transport"
            << "stopped answering";
        // Data keeps arriving, so the inactivity deadline is not the one expected here. The total
        // of 3000 ms is the shorter of the two and has to end the call.
        QTest::newRow("trickling body")
            << HostileBackend::trickle(longList(1000), 50) << 5000 << 3000 << "transport"
            << "did not complete its answer within 3 seconds";
        // The wording of this failure is left open: an empty message matches any text and also
        // switches off the timing check.
        QTest::newRow("dropped connection") << HostileBackend::drop() << 5000 << 5000 << "transport"
                                            << "";
    }
    void hostileReplies() {
        QFETCH(Answer, answer);
        QFETCH(int, inactivityMs);
        QFETCH(int, totalMs);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // Set before the client is created and used, and replaces what init() chose. The size cap
        // stays at 1 MB for all rows.
        OpacApi::setRequestLimits({std::chrono::milliseconds(inactivityMs),
                                   std::chrono::milliseconds(totalMs), kShortLimits.maxBytes});
        backend->route("GET", "/v1/opac/configuration", answer);
        // The later check asks for more than this count and not for exactly one more, so a
        // repeated request would also pass.
        const int before = backend->count("GET", "/v1/opac/configuration");
        QElapsedTimer clock;
        clock.start();
        // The temporary client lives until the end of this full expression, which includes the
        // wait inside outcome(), so it outlasts its own request.
        const Outcome result = outcome(OpacApi().get(QStringLiteral("/configuration")));
        // The failure is the backend's doing, not a request that never reached it.
        QVERIFY(backend->count("GET", "/v1/opac/configuration") > before);
        QCOMPARE(result.kind, kind);
        QVERIFY2(result.message.contains(message), qPrintable(result.message));
        // Nothing waits much past the deadline that ends it.
        if (kind != QLatin1String("ok") && !message.isEmpty()) {
            // The earlier deadline is the one that counts. For "never answers" that is 1500 ms, so
            // the call must end within 4500 ms; waiting for the 5000 ms total instead would fail
            // the row.
            const qint64 deadline = std::min(inactivityMs, totalMs);
            QVERIFY2(clock.elapsed() < deadline + 3000, qPrintable(QString::number(clock.elapsed())));
        }
    }

    // A failure of the size cap or a deadline on a public path serves the offline copy like any other
    // failed request.
    void stalledPublicPathServesTheOfflineCopy() {
        // The first, successful request is what leaves an offline copy behind. Without it the
        // stalled request would have nothing to fall back on.
        backend->route("GET", "/v1/opac/home", HostileBackend::json(200, "{\"sections\":[]}"));
        await(OpacApi().get(QStringLiteral("/home")));
        backend->route("GET", "/v1/opac/home", HostileBackend::silent());
        const Json copy = await(OpacApi().get(QStringLiteral("/home")));
        // The flag tells the stored copy from a live reply, and the sections show that the stored
        // content came with it.
        QVERIFY(jsonFlag(copy, "_offlineCached"));
        QVERIFY(jsonMember(copy, "sections").is_array());
    }

    // A rejection ends only the session its request was sent with.
    void lateRejection_data() {
        QTest::addColumn<QString>("tokenWhenSent");
        QTest::addColumn<QString>("tokenWhenRejected"); // empty: signed out by then
        QTest::addColumn<bool>("ends");
        QTest::newRow("same session") << "1|first"
                                      << "1|first" << true;
        QTest::newRow("signed in again meanwhile") << "1|first"
                                                   << "2|second" << false;
        QTest::newRow("signed out meanwhile") << "1|first"
                                              << "" << false;
        QTest::newRow("sent signed out, signed in meanwhile") << ""
                                                              << "2|second" << false;
    }
    void lateRejection() {
        QFETCH(QString, tokenWhenSent);
        QFETCH(QString, tokenWhenRejected);
        QFETCH(bool, ends);
        // The short limits from init() are not wanted here: the delayed rejection has to arrive as
        // an answer and not be cut off by a deadline.
        OpacApi::setRequestLimits(OpacApi::kRequestLimits);
        prefs().setValue(QStringLiteral("opac_tenant"), QStringLiteral("5"));
        // Signed out means that no entry exists, not that an empty one is stored.
        if (!tokenWhenSent.isEmpty())
            platform->secureStorage.values.insert(QStringLiteral("opac_token"), tokenWhenSent);
        backend->route("GET", "/v1/opac/notifications",
                       HostileBackend::json(401, "{\"message\":\"Expired\"}", 200));
        // Created before the call, because a spy counts only the signals sent after it is
        // connected.
        QSignalSpy expired(&OpacSession::instance(), &OpacSession::sessionExpiredChanged);
        std::optional<Outcome> result;
        // A QCoro task starts running when it is called, and outcome() waits inside it. The timer
        // below therefore has to be set before call() is, or the session would change only after
        // the rejection was handled. The captures are references to locals, so the lambda and
        // those locals must outlive the task.
        auto call = [&]() -> QCoro::Task<> {
            result = outcome(OpacApi().get(QStringLiteral("/notifications")));
            co_return;
        };
        // The rejection is on its way while the session changes.
        QTimer::singleShot(50, [&] {
            // Changes the storage directly and leaves the tenant preference alone, so a missing
            // tenant later can only be the work of the rejection.
            platform->secureStorage.values.remove(QStringLiteral("opac_token"));
            if (!tokenWhenRejected.isEmpty())
                platform->secureStorage.values.insert(QStringLiteral("opac_token"), tokenWhenRejected);
        });
        auto running = call();
        QTRY_VERIFY(result.has_value());
        // The caller sees the 401 in every row; only what happens to the session differs.
        QVERIFY2(result->kind == QStringLiteral("status 401"), qPrintable(result->message));
        QCOMPARE(expired.count(), ends ? 1 : 0);
        const bool tokenKept = platform->secureStorage.values.contains(QStringLiteral("opac_token"));
        // "Same session" loses its token, "signed in again" keeps "2|second", and "signed out" has
        // none to keep although the session was not ended by the rejection.
        QCOMPARE(tokenKept, !ends && !tokenWhenRejected.isEmpty());
        QCOMPARE(prefs().contains(QStringLiteral("opac_tenant")), !ends);
    }

    // A token or tenant that cannot be sent as a header fails the sign-in and stores nothing.
    void unusableSignInValues_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message"); // empty: signs in
        auto reply = [](const std::string& token, const std::string& tenant) {
            // The extra pair of braces makes members a list holding one object. dump() escapes
            // control characters, so the reply is valid JSON and the unusable characters appear
            // only once it has been parsed.
            return QByteArray::fromStdString(
                Json{{"access_token", token}, {"user", {{"members", {{{"tenant_id", tenant}}}}}}}.dump());
        };
        // The explicit length keeps all five characters. Built from the literal alone, the string
        // would stop at the NUL and become the usable token "1|a".
        const std::string nul("1|a\0b", 5);
        QTest::newRow("good") << reply("1|abc", "5") << "";
        QTest::newRow("line break in the token")
            << reply("1|abc\r\nX-Evil: 1", "5") << "access token that cannot be used";
        QTest::newRow("NUL in the token") << reply(nul, "5") << "access token that cannot be used";
        QTest::newRow("token too long")
            << reply(std::string(9000, 'a'), "5") << "access token that cannot be used";
        // A single line feed is enough to refuse the value. The token in this row is good, so it
        // also shows that a token is not stored when its tenant fails.
        QTest::newRow("line break in the tenant") << reply("1|abc", "5\n6") << "tenant that cannot be used";
        QTest::newRow("tenant too long")
            << reply("1|abc", std::string(100000, '7')) << "tenant that cannot be used";
    }
    void unusableSignInValues() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        backend->route("POST", "/v1/auth/login", HostileBackend::json(200, reply));
        try {
            await(OpacApi().login(QStringLiteral("amina"), QStringLiteral("secret")));
            // Reached only when the sign-in succeeded, so a row that expects a refusal fails here.
            QVERIFY(message.isEmpty());
            QCOMPARE(platform->secureStorage.values.value(QStringLiteral("opac_token")),
                     QStringLiteral("1|abc"));
            QCOMPARE(prefs().value(QStringLiteral("opac_tenant")).toString(), QStringLiteral("5"));
        } catch (const OpacFormatException& e) {
            // Only a format failure is accepted; an exception of another type leaves the function
            // and fails the test. The stores were empty at the start, so finding nothing in them
            // means nothing was written.
            QVERIFY2(!message.isEmpty() && e.message().contains(message), qPrintable(e.message()));
            QVERIFY(!platform->secureStorage.values.contains(QStringLiteral("opac_token")));
            QVERIFY(!prefs().contains(QStringLiteral("opac_tenant")));
        }
    }

    // A tenant from the account look-up that cannot be sent is not stored; requests go without one.
    void unusableLookedUpTenant() {
        // A token without a stored tenant is what makes the client look the tenant up.
        platform->secureStorage.values.insert(QStringLiteral("opac_token"), QStringLiteral("1|abc"));
        // In the raw string \r\n are JSON escapes, which become a real line break only when the
        // reply is parsed.
        backend->route("GET", "/v1/auth/me",
                       HostileBackend::json(200, R"({"members":[{"tenant_id":"5\r\nX-Evil: 1"}]})"));
        backend->route("GET", "/v1/opac/account", HostileBackend::json(200, "{}"));
        QCOMPARE(outcome(OpacApi().get(QStringLiteral("/account"))).kind, QStringLiteral("ok"));
        QVERIFY(!prefs().contains(QStringLiteral("opac_tenant")));
    }

    void unsendableLibraryIsNotStored() {
        OpacApi api;
        // A valid choice is stored first, so the final check can show that the two refused ones
        // did not replace or clear it.
        await(api.selectLibrary(QStringLiteral("3")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, await(api.selectLibrary(QStringLiteral("4\r\n5"))));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, await(api.selectLibrary(QString(300, '9'))));
        QCOMPARE(await(api.selectedLibrary()), std::optional<QString>(QStringLiteral("3")));
    }

    // A reply too large for the preferences store is served but not kept; the earlier copy stays.
    void oversizedOfflineCopyIsNotKept() {
        opac::test::clearLog();
        // Both puts use the same key; otherwise the small copy would survive without proving
        // anything.
        const QString path = QStringLiteral("/home|tenant=5|library=");
        await(OpacPublicCache::put(path, Json{{"sections", "small"}}));
        Json big = Json::object();
        // The string alone has the maximum length, so the key, quotes and braces around it push
        // the entry over.
        big["sections"] = std::string(OpacPublicCache::kMaxEntryLength, 'x');
        await(OpacPublicCache::put(path, big));
        const std::optional<Json> kept = await(OpacPublicCache::get(path));
        QVERIFY(kept);
        QCOMPARE(jsonText(*kept, "sections"), QStringLiteral("small"));
        QVERIFY(opac::test::logTexts().last().startsWith(QStringLiteral("Offline copy not kept: ")));
        // The refused put neither added a second index entry nor removed the one for the earlier
        // copy.
        QCOMPARE(OpacPublicCache::_readIndex().size(), 1);
    }
};

// Runs the tests with an event loop but without a GUI. The .moc include after it is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestApiLimits)
#include "test_api_limits.moc"
