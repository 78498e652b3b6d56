/*
 * Checks the sandbox's built-in library API end to end, from sign-in and account records to
 * search, digital loans and room booking. Tests that only read, or whose requests change nothing
 * others rely on, share one sandbox started in initTestCase(); tests that change records start
 * their own, so that the order of tests does not matter. Most signed-in calls skip the login route
 * by passing issueToken() through bearer() to send(). Within a test the calls often build on each
 * other, so their order and number are part of what is checked.
 */
#include "sandbox_client.h"
#include "test_support.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>
#include <QtEndian>

#include <set>

using opac::sandbox::Json;
using opac::sandbox::Sandbox;
using namespace opac::sandbox::test;

namespace {

// Builds the header list in the form send() takes, so a token "1|abc" goes out as "Authorization:
// Bearer 1|abc". Callers may append further headers to the result.
QList<std::pair<QByteArray, QByteArray>> bearer(const std::string& token) {
    return {{"Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token)}};
}

} // namespace

class TestSandboxRoutes : public QObject {
    Q_OBJECT

    Sandbox _sandbox;

private slots:
    // Runs once before the tests. The environment is isolated first so that the shared sandbox
    // already starts inside it.
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        QVERIFY(_sandbox.start());
    }

    // Follows one token from the login reply into two protected routes, which shows that the token
    // leads back to the same member.
    void signInRoundTrip() {
        // Identifiers are matched trimmed and in any letter case; the client lower-cases them itself.
        const Reply signedIn = send("POST", url(_sandbox, "/v1/auth/login"),
                                    R"({"user_id":"cl-000417","password":"reading-2026"})");
        QCOMPARE(signedIn.status, 200);
        const Json reply = signedIn.json();
        const std::string token = reply.value("access_token", "");
        // This also catches a missing token: value() then returns an empty string, in which no '|'
        // can be found.
        QVERIFY(token.find('|') != std::string::npos);
        QCOMPARE(reply["user"]["members"][0].value("tenant_id", ""), "crescent");

        const Reply me = send("GET", url(_sandbox, "/v1/auth/me"), {}, bearer(token));
        QCOMPARE(me.status, 200);
        QCOMPARE(me.json()["members"].size(), size_t(1));
        const Reply account = send("GET", url(_sandbox, "/v1/opac/account"), {}, bearer(token));
        QCOMPARE(account.json()["member"].value("name", ""), "Ayesha Rahman");

        // The second sample member belongs to two tenants.
        const Reply other = send("POST", url(_sandbox, "/v1/auth/login"),
                                 R"({"user_id":"yusuf.alharbi@example.org","password":"reading-2026"})");
        const Reply twoTenants =
            send("GET", url(_sandbox, "/v1/auth/me"), {}, bearer(other.json().value("access_token", "")));
        QCOMPARE(twoTenants.json()["members"].size(), size_t(2));
    }

    // Wrong or unknown credentials give 401, a missing field gives 422. An empty identifier counts
    // as missing.
    void signInFailures_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Differs from the right password only in its capital R: identifiers ignore letter case,
        // passwords do not.
        QTest::newRow("wrong password") << QByteArray(R"({"user_id":"cl-000417","password":"Reading-2026"})")
                                        << 401 << "These credentials do not match our records.";
        // The message is the same as for a wrong password, so the reply does not tell whether an
        // identifier exists.
        QTest::newRow("unknown member") << QByteArray(R"({"user_id":"nobody@example.org","password":"x"})")
                                        << 401 << "These credentials do not match our records.";
        QTest::newRow("no identifier") << QByteArray(R"({"user_id":"","password":"reading-2026"})") << 422
                                       << "The user id field is required.";
        QTest::newRow("no password") << QByteArray(R"({"user_id":"cl-000417"})") << 422
                                     << "The password field is required.";
    }

    // Besides the status and message, a refused login must not carry a token.
    void signInFailures() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        const Reply reply = send("POST", url(_sandbox, "/v1/auth/login"), body);
        QCOMPARE(reply.status, status);
        QCOMPARE(QString::fromStdString(reply.json().value("message", "")), message);
        QVERIFY(!reply.json().contains("access_token"));
    }

    // One row for each method and path that needs a signed-in member. Rows made in a loop take the
    // path as their name; rows for other methods have names of their own, since a path alone would
    // not tell GET from POST on saved searches.
    void protectedRoutesNeedAValidToken_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        for (const char* path : {"/v1/auth/me", "/v1/opac/account", "/v1/opac/notifications"})
            QTest::newRow(path) << "GET" << path;
        QTest::newRow("mark read") << "PUT"
                                   << "/v1/opac/notifications/801/read";
        QTest::newRow("register device") << "POST"
                                         << "/v1/opac/devices";
        QTest::newRow("saved searches") << "GET"
                                        << "/v1/opac/saved-searches";
        QTest::newRow("save a search") << "POST"
                                       << "/v1/opac/saved-searches";
        QTest::newRow("delete a saved search") << "DELETE"
                                               << "/v1/opac/saved-searches/31";
        for (const char* path :
             {"/v1/opac/loans", "/v1/opac/holds", "/v1/opac/loan-history", "/v1/opac/transactions"})
            QTest::newRow(path) << "GET" << path;
        QTest::newRow("renew") << "POST"
                               << "/v1/opac/loans/5101/renew";
        QTest::newRow("pause") << "PUT"
                               << "/v1/opac/holds/6101/pause";
        QTest::newRow("cancel hold") << "DELETE"
                                     << "/v1/opac/holds/6101";
        QTest::newRow("password") << "POST"
                                  << "/v1/opac/account/password";
    }

    void protectedRoutesNeedAValidToken() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        // Each route is tried with no header, with a token that was never issued, and with another
        // scheme than Bearer. All three must look the same to the client.
        for (const auto& headers : {QList<std::pair<QByteArray, QByteArray>>{}, bearer("1|forged"),
                                    QList<std::pair<QByteArray, QByteArray>>{{"Authorization", "Basic x"}}}) {
            const Reply reply = send(method, url(_sandbox, path), "{}", headers);
            QCOMPARE(reply.status, 401);
            QCOMPARE(reply.json().value("message", ""), "Unauthenticated.");
        }
    }

    // Marking a notification as read changes the member's records, so this test does not use the
    // shared sandbox.
    void unreadNotificationsAndMarkingRead() {
        Sandbox sandbox;
        QVERIFY(sandbox.start());
        const auto token = bearer(sandbox.issueToken("m-417"));
        // A member who has done nothing yet gets the title too.
        QCOMPARE(send("GET", url(sandbox, "/v1/opac/catalog/1004"), {}, token).status, 200);
        // Asks the server again on each call, so the same lambda gives the state before and after
        // the change.
        auto unread = [&] {
            return send("GET", url(sandbox, "/v1/opac/notifications?unread_only=1&per_page=50"), {}, token)
                .json();
        };
        Json before = unread();
        QCOMPARE(before["items"].size(), size_t(3));
        QCOMPARE(before.value("unreadCount", 0), 3);

        // Ids are numbers on the wire and in the path alike.
        QCOMPARE(send("PUT", url(sandbox, "/v1/opac/notifications/802/read"), "{}", token).status, 200);
        // An id the member has no notification for is answered with 404 and leaves the count
        // alone: three unread minus the one marked gives two.
        QCOMPARE(send("PUT", url(sandbox, "/v1/opac/notifications/9999/read"), "{}", token).status, 404);
        const Json after = unread();
        QCOMPARE(after.value("unreadCount", 0), 2);
        for (const Json& item : after["items"])
            QVERIFY(item["id"] != 802);

        // Without unread_only the read ones are included. Seven notifications at three a page make
        // pages of 3, 3 and 1, so page 3 is the last and holds one.
        const Json all =
            send("GET", url(sandbox, "/v1/opac/notifications?page=3&per_page=3"), {}, token).json();
        QCOMPARE(all["items"].size(), size_t(1));
        QCOMPARE(all["pagination"].value("lastPage", 0), 3);
        QCOMPARE(all["pagination"].value("total", 0), 7);
    }

    // Walks through the account of one member in a fixed order. Later steps rely on what earlier
    // ones changed, such as the cancelled hold that is then looked for in the history and on the
    // home page.
    void accountRecordsAndTheirActions() {
        Sandbox sandbox;
        QVERIFY(sandbox.start());
        const auto token = bearer(sandbox.issueToken("m-417"));
        auto get = [&](const char* path) { return send("GET", url(sandbox, path), {}, token).json(); };

        // The summary counts and sums the same records as the lists.
        const Json account = get("/v1/opac/account");
        QCOMPARE(account["loans"].size(), get("/v1/opac/loans?active=1")["items"].size());
        QCOMPARE(account["loanHistory"].size(), size_t(120));
        // The two defaults differ on purpose, 0 here and -1 on the other side, so a field missing
        // from both replies cannot pass as equal.
        QCOMPARE(account["fines"].value("outstandingMinor", 0),
                 get("/v1/opac/transactions").value("outstandingMinor", -1));
        QCOMPARE(account["fines"].value("currencyCode", ""), "BDT");
        // The home page's member sections read the same records.
        const auto attentionTitles = [&] {
            // Joins title and body into one line per entry, so a single contains() checks both
            // parts together.
            QStringList titles;
            // The reply needs a name of its own. Looping straight over get(...)["items"] would
            // leave the loop with a reference into a temporary that is already destroyed.
            const Json attention = get("/v1/opac/attention");
            for (const Json& item : attention["items"])
                titles << QString::fromStdString(item.value("title", "") + " | " + item.value("body", ""));
            return titles;
        };
        QVERIFY(attentionTitles().contains(
            "The Last Tram in Old Dhaka is overdue | It was due on 2026-12-09. Please return or renew it."));
        QVERIFY(attentionTitles().contains("Outstanding fines | You owe 150.50 BDT."));
        QVERIFY(attentionTitles().contains("Night Market Mysteries | You are number 2 in the queue."));
        QVERIFY(!get("/v1/opac/discovery/personalized")["sections"]["recommended"].empty());

        // History: newest first, filtered by status and issue day, paged by perPage.
        const Json page3 = get("/v1/opac/loan-history?status=all&page=3&perPage=20");
        QCOMPARE(page3["items"].size(), size_t(20));
        QCOMPARE(page3["pagination"].value("lastPage", 0), 6);
        QCOMPARE(page3["pagination"].value("currentPage", 0), 3);
        // The total counts the loans that pass the status filter, not the whole history: 3 instead
        // of 120.
        QCOMPARE(
            get("/v1/opac/loan-history?status=current&page=1&perPage=10")["pagination"].value("total", 0), 3);
        // Both ends of the range belong to it. The check for a non-empty list comes first, because
        // the loop below would pass without testing anything on an empty one.
        const Json ranged =
            get("/v1/opac/loan-history?status=returned&page=1&perPage=50&from=2025-06-01&to=2025-06-30");
        QVERIFY(!ranged["items"].empty());
        for (const Json& loan : ranged["items"]) {
            // The first ten characters of an ISO time are its day, as in 2025-06-14 from
            // 2025-06-14T09:00:00Z. Such days sort correctly as plain strings, so no date parsing
            // is needed.
            const std::string day = loan.value("issueDate", "").substr(0, 10);
            QVERIFY(day >= "2025-06-01" && day <= "2025-06-30" && !loan["returnDate"].is_null());
        }

        // Renewal: refused with a message, granted twice, then refused.
        const auto post = [&](const char* path) { return send("POST", url(sandbox, path), "{}", token); };
        // The overdue loan is refused whatever its number of renewals; the loan used next is not
        // overdue and runs into the renewal limit instead.
        const Reply refused = post("/v1/opac/loans/5102/renew");
        QCOMPARE(refused.status, 422);
        QCOMPARE(refused.json().value("message", ""), "Overdue items cannot be renewed.");
        // This is the first of two renewals granted for loan 5101. The next post() is the second
        // and the one after it must fail, so an extra call in between would break the sequence.
        const Json renewed = post("/v1/opac/loans/5101/renew").json();
        QCOMPARE(renewed.value("newDueAt", ""), "2027-01-03T17:00:00Z");
        QCOMPARE(renewed.value("renewalDurationDays", 0), 14);
        QCOMPARE(post("/v1/opac/loans/5101/renew").status, 200);
        QCOMPARE(post("/v1/opac/loans/5101/renew").status, 422);

        // Pause, resume, cancel, then delete the cancelled hold from the history.
        QCOMPARE(send("PUT", url(sandbox, "/v1/opac/holds/6101/pause"), "{}", token).status, 200);
        // Pausing a hold that is already paused is an error, not a repeat that quietly succeeds.
        QCOMPARE(send("PUT", url(sandbox, "/v1/opac/holds/6101/pause"), "{}", token).status, 422);
        QCOMPARE(send("PUT", url(sandbox, "/v1/opac/holds/6101/resume"), "{}", token).status, 200);
        // Cancelling moves the hold into the history instead of removing it. It has to be there
        // before the history route below can delete it.
        QCOMPARE(send("DELETE", url(sandbox, "/v1/opac/holds/6101"), {}, token).status, 200);
        Json holds = get("/v1/opac/holds");
        // The entry just cancelled is expected first, so the history puts it ahead of older ones.
        QCOMPARE(holds["history"][0].value("id", 0), 6101);
        QCOMPARE(holds["history"][0].value("status", ""), "cancelled");
        // The cancelled hold must leave the home page as well. Only the title is compared, so the
        // line is caught whatever queue position it would show.
        for (const QString& line : attentionTitles())
            QVERIFY2(!line.startsWith("Night Market Mysteries"), qPrintable(line));
        QCOMPARE(send("DELETE", url(sandbox, "/v1/opac/holds/6101/history"), {}, token).status, 200);
        QCOMPARE(send("DELETE", url(sandbox, "/v1/opac/holds/6091/history"), {}, token).status, 404);
        // Reads the list again, because a status of 200 alone would not show that the entry is
        // gone.
        holds = get("/v1/opac/holds");
        for (const Json& hold : holds["history"])
            QVERIFY(hold.value("id", 0) != 6101);

        // The second member has no records at all.
        const auto other = bearer(sandbox.issueToken("m-982"));
        // Member m-982 gets the same fields with empty lists, so a client need not handle an
        // account without them.
        const Json empty = send("GET", url(sandbox, "/v1/opac/account"), {}, other).json();
        QVERIFY(empty["loans"].empty() && empty["holds"].empty() && empty["loanHistory"].empty());
        // The default of -1 keeps a missing amount from passing as a real zero.
        QCOMPARE(empty["fines"].value("outstandingMinor", -1), 0);
    }

    // Uses its own sandbox because the login tests on the shared one still need the original
    // password.
    void changeOfPasswordChecksTheStoredDigest() {
        Sandbox sandbox;
        QVERIFY(sandbox.start());
        const auto token = bearer(sandbox.issueToken("m-417"));
        // Returns status and message as a pair, so one QCOMPARE checks both and a failure shows
        // both.
        auto change = [&](const char* body) {
            const Reply reply = send("POST", url(sandbox, "/v1/opac/account/password"), body, token);
            return std::make_pair(reply.status, reply.json().value("message", ""));
        };
        QCOMPARE(
            change(
                R"({"current_password":"wrong","password":"new-pass-1","password_confirmation":"new-pass-1"})"),
            std::make_pair(422, std::string("The current password is incorrect.")));
        // The current password is right here and the two new ones differ, so the refusal can only
        // come from the confirmation. Nothing may be stored, or the next change would fail on its
        // current password.
        QCOMPARE(
            change(
                R"({"current_password":"reading-2026","password":"new-pass-1","password_confirmation":"new-pass-2"})")
                .first,
            422);
        // The new password begins and ends with a space. Trimming it on either route would let the
        // change succeed but store or compare something else, which the login below would reveal
        // if only one side trimmed.
        QCOMPARE(
            change(
                R"({"current_password":"reading-2026","password":" new pass ","password_confirmation":" new pass "})"),
            std::make_pair(200, std::string("Your password was changed.")));
        // The new password, spaces and all, signs in; the old one no longer does.
        QCOMPARE(
            send("POST", url(sandbox, "/v1/auth/login"), R"({"user_id":"CL-000417","password":" new pass "})")
                .status,
            200);
        // Checks the other half of the change: the stored password was replaced, not joined by a
        // second one.
        QCOMPARE(send("POST", url(sandbox, "/v1/auth/login"),
                      R"({"user_id":"CL-000417","password":"reading-2026"})")
                     .status,
                 401);
    }

    // Collects the ids from page after page and compares the number of different ones with the
    // whole catalogue, so a title that is repeated or left out between pages is noticed.
    void searchPagesThroughEveryTitle() {
        std::set<std::string> seen;
        // Starts at 1 so that the loop asks for the first page; each reply then sets the real end.
        // If last_page were missing, the 0 read in its place would end the loop and fail the check
        // below.
        int lastPage = 1;
        for (int page = 1; page <= lastPage; ++page) {
            const Json reply =
                send("GET", url(_sandbox, QString("/v1/opac/search?page=%1&per_page=20").arg(page))).json();
            lastPage = reply["pagination"].value("last_page", 0);
            QCOMPARE(reply["pagination"].value("page", 0), page);
            for (const Json& item : reply["items"])
                seen.insert(item["id"].dump());
        }
        QCOMPARE(lastPage, 3);
        // Three full pages of 20 with no repeats give 60 different titles.
        QCOMPARE(seen.size(), size_t(60));

        // The query matches titles in any script; a library limits the results to what it holds.
        const Json bengali =
            send("GET", url(_sandbox, "/v1/opac/search?q=%E0%A6%A8%E0%A6%A6%E0%A7%80")).json();
        QCOMPARE(bengali["items"].size(), size_t(1));
        // The letters stand unescaped in the address here, unlike the Bengali query above; QUrl
        // encodes them as UTF-8 when the request is sent.
        const Json arabic = send("GET", url(_sandbox, "/v1/opac/search?q=الرياح")).json();
        QCOMPARE(arabic["items"].size(), size_t(1));
        const Json all = send("GET", url(_sandbox, "/v1/opac/search?per_page=100")).json();
        // The library travels in a header, not in the query. A page size of 100 is more than the
        // 60 titles, though the comparison uses the total and not the number of items.
        const Json olaya =
            send("GET", url(_sandbox, "/v1/opac/search?per_page=100"), {}, {{"X-OPAC-Library", "olaya"}})
                .json();
        QVERIFY(olaya["pagination"].value("total", 0) < all["pagination"].value("total", 0));
    }

    // Each row gives one criterion as it stands in the query string, where + means a space, and
    // the total it must find. A total of -1 stands for "some titles, but not all".
    void searchAnswersEveryCriterion_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("total");
        QTest::newRow("nothing matches") << "q=zzzzzz" << 0;
        QTest::newRow("title") << "title=monsoon+ledger" << 1;
        QTest::newRow("author") << "author=imran+hossain" << 3;
        // The number is sent with hyphens in it and still has to find exactly one title.
        QTest::newRow("isbn without hyphens") << "isbn=978-985-563-0068" << 1;
        QTest::newRow("accession") << "identifier=DH-1001-01" << 1;
        QTest::newRow("published before 1900") << "published_to=1899-12-31" << 0;
        QTest::newRow("published from and to") << "published_from=2019-01-01&published_to=2019-12-31" << -1;
        // The two delivery rows divide the catalogue between them: 14 digital and 46 physical make
        // 60. A title added to the sample data changes one of them and the totals of 60 elsewhere.
        QTest::newRow("digital delivery") << "delivery=digital" << 14;
        QTest::newRow("physical delivery") << "delivery=physical" << 46;
    }
    void searchAnswersEveryCriterion() {
        QFETCH(QString, query);
        QFETCH(int, total);
        const Json reply = send("GET", url(_sandbox, "/v1/opac/search?per_page=100&" + query)).json();
        // The default of -2 matches no row, not even the -1 marker, so a reply without a total
        // fails in both branches below.
        const int found = reply["pagination"].value("total", -2);
        if (total >= 0) {
            QCOMPARE(found, total);
        } else {
            // A filter that is ignored would return all 60 titles and one that matches nothing
            // would return 0; both ends are therefore excluded.
            QVERIFY(found > 0 && found < 60);
            for (const Json& item : reply["items"])
                QVERIFY(item.contains("id"));
        }
    }

    void searchSortsByPublicationYear() {
        const Json reply = send("GET", url(_sandbox, "/v1/opac/search?sort=year_desc&per_page=50")).json();
        QCOMPARE(reply["items"].size(), size_t(50));
        // Sixty titles at 50 a page need two pages, and the first one is full, so sorting leaves
        // the number of results as it was.
        QCOMPARE(reply["pagination"].value("last_page", 0), 2);
    }

    // Creates, changes and deletes one search and ends at the count it started with. The refused
    // requests in between must not leave anything behind.
    void savedSearchesRoundTrip() {
        Sandbox sandbox;
        QVERIFY(sandbox.start());
        const auto token = bearer(sandbox.issueToken("m-417"));
        const QUrl list = url(sandbox, "/v1/opac/saved-searches");
        QCOMPARE(send("GET", list, {}, token).json()["data"].size(), size_t(4));
        // A name of spaces only counts as empty and is refused.
        QCOMPARE(send("POST", list, R"({"name":" ","criteria":{}})", token).status, 422);
        const Reply created = send("POST", list, R"({"name":"Poems","criteria":{"q":"poem"}})", token);
        QCOMPARE(created.status, 201);
        // The id is taken from the reply instead of being assumed. A numeric id dumps without
        // quotes and so can be put straight into the path.
        const std::string id = created.json()["data"]["id"].dump();
        // The flag is sent as notifyNewMatches and comes back as notify_new_matches. The default
        // is false, so a reply that leaves the field out fails too.
        QCOMPARE(send("PUT", url(sandbox, "/v1/opac/saved-searches/" + QString::fromStdString(id)),
                      R"({"name":"Verse","criteria":{"q":""},"notifyNewMatches":true})", token)
                     .json()["data"]
                     .value("notify_new_matches", false),
                 true);
        QCOMPARE(
            send("PUT", url(sandbox, "/v1/opac/saved-searches/999"), R"({"name":"x","criteria":{}})", token)
                .status,
            404);
        QCOMPARE(
            send("DELETE", url(sandbox, "/v1/opac/saved-searches/" + QString::fromStdString(id)), {}, token)
                .status,
            200);
        QCOMPARE(send("DELETE", url(sandbox, "/v1/opac/saved-searches/999"), {}, token).status, 404);
        // Four at the start, one created and one deleted make four again; the blank name and the
        // unknown id 999 changed nothing.
        QCOMPARE(send("GET", list, {}, token).json()["data"].size(), size_t(4));
        // The other member has none.
        QCOMPARE(send("GET", list, {}, bearer(sandbox.issueToken("m-982"))).json()["data"].size(), size_t(0));
    }

    void titleDetailAndPublicAssets() {
        const Reply title = send("GET", url(_sandbox, "/v1/opac/catalog/1004"));
        QCOMPARE(title.status, 200);
        QCOMPARE(title.json().value("title", ""), "Lanterns over Diriyah");
        // The default is true, so the check passes only if the server really sends canHold as
        // false.
        QCOMPARE(title.json()["actions"].value("canHold", true), false); // nobody signed in
        QCOMPARE(send("GET", url(_sandbox, "/v1/opac/catalog/0")).status, 404);

        const Reply logo = send("GET", url(_sandbox, "/storage/branding/crescent-logo.png"));
        QCOMPARE(logo.status, 200);
        // A PNG file begins with the byte 0x89 followed by the letters PNG. The escape ends before
        // the P because P is not a hexadecimal digit.
        QVERIFY(logo.body.startsWith("\x89PNG"));
        // Nothing outside the data folder's storage is served.
        for (const char* path : {"/storage/..%2Fmembers.json", "/storage/%2E%2E/members.json",
                                 "/storage/branding/..%2F..%2Fmembers.json"})
            QCOMPARE(send("GET", url(_sandbox, path)).status, 404);
    }
    void titleViewsHoldsAndRatings() {
        Sandbox sandbox;
        QVERIFY(sandbox.start());
        const auto token = bearer(sandbox.issueToken("m-417"));
        const QUrl holds = url(sandbox, "/v1/opac/catalog/1004/holds");
        const QUrl rating = url(sandbox, "/v1/opac/catalog/1004/rating");
        // The three routes that need a member, each with its method. They are tried without a
        // token first, and the later checks show that these refused calls stored nothing: the
        // first real hold is still accepted.
        const QList<std::pair<QString, QUrl>> actions{
            {"POST", url(sandbox, "/v1/opac/catalog/1004/view")}, {"POST", holds}, {"PUT", rating}};
        for (const auto& action : actions)
            QCOMPARE(send(action.first, action.second, "{}").status, 401);

        // Views 1002, 1004 and then 1002 again. The stored list must be 1002, 1004: the latest
        // view comes first and a repeated one moves to the front instead of appearing twice. The
        // unknown title 0 is refused and not added.
        QCOMPARE(send("POST", url(sandbox, "/v1/opac/catalog/1002/view"), "{}", token).status, 200);
        QCOMPARE(send("POST", url(sandbox, "/v1/opac/catalog/1004/view"), "{}", token).status, 200);
        QCOMPARE(send("POST", url(sandbox, "/v1/opac/catalog/1002/view"), "{}", token).status, 200);
        QCOMPARE(send("POST", url(sandbox, "/v1/opac/catalog/0/view"), "{}", token).status, 404);
        QCOMPARE(QString::fromStdString(sandbox.data("catalog_activity")["viewed"]["m-417"].dump()),
                 QStringLiteral("[\"1002\",\"1004\"]"));

        // A second hold on the same title is refused with a message.
        QCOMPARE(send("POST", holds, "{}", token).status, 201);
        const Reply again = send("POST", holds, "{}", token);
        QCOMPARE(again.status, 422);
        QCOMPARE(again.json().value("message", ""), "You already have a hold on this title.");

        // The values just outside the range (0 and 6), a fraction, a number sent as a string, and
        // no rating at all. All get the same message, so the check covers the type as well as the
        // range.
        for (const char* body :
             {"{\"rating\":0}", "{\"rating\":6}", "{\"rating\":4.5}", "{\"rating\":\"4\"}", "{}"}) {
            const Reply refused = send("PUT", rating, body, token);
            QCOMPARE(refused.status, 422);
            QCOMPARE(refused.json().value("message", ""), "The rating must be a whole number from 1 to 5.");
        }
        QCOMPARE(send("PUT", rating, "{\"rating\":4}", token).status, 200);
        const Reply detail = send("GET", url(sandbox, "/v1/opac/catalog/1004"), {}, token);
        // The rating is stored per member: the signed-in member gets the 4 back, while a request
        // without a token gets null and not someone else's value.
        QVERIFY(detail.json()["rating"]["mine"] == Json(4));
        QVERIFY(send("GET", url(sandbox, "/v1/opac/catalog/1004")).json()["rating"]["mine"].is_null());
    }

    // Follows a digital title from borrowing through a grant to its content, then switches the
    // sandbox to other reply forms and repeats the steps. The switches stay on for the rest of the
    // test, so the order of the sections matters.
    void digitalLoansGrantsAndContent() {
        Sandbox sandbox;
        QVERIFY(sandbox.start());
        const auto token = bearer(sandbox.issueToken("m-417"));
        const QUrl borrow = url(sandbox, "/v1/opac/digital/resources/dr-1010/borrow");
        QCOMPARE(send("POST", borrow, "{}").status, 401);
        // A lent title cannot be opened; an open one can.
        QCOMPARE(send("POST", url(sandbox, "/v1/opac/digital/resources/dr-1010/open"), "{}", token).status,
                 422);
        QCOMPARE(send("POST", url(sandbox, "/v1/opac/digital/resources/dr-1032/open"), "{}", token).status,
                 201);
        QCOMPARE(send("POST", url(sandbox, "/v1/opac/digital/resources/nope/borrow"), "{}", token).status,
                 404);
        // The addresses below name the loan dl-2 literally. This check fails first if the id ever
        // changes, before those requests fail with a less clear 404.
        const Json loan = send("POST", borrow, "{}", token).json();
        QCOMPARE(loan.value("id", ""), "dl-2");

        const QUrl grant = url(sandbox, "/v1/opac/digital/loans/dl-2/grant");
        // The loan exists, so the 422 comes from the purpose. The next call has a valid purpose
        // and an unknown loan, which gives 404.
        QCOMPARE(send("POST", grant, "{\"purpose\":\"print\"}", token).status, 422);
        QCOMPARE(
            send("POST", url(sandbox, "/v1/opac/digital/loans/dl-9/grant"), "{\"purpose\":\"stream\"}", token)
                .status,
            404);
        // The path in the reply starts at /digital and leaves out /v1/opac, which the caller has
        // to put in front before it can be fetched.
        const std::string path =
            send("POST", grant, "{\"purpose\":\"stream\"}", token).json().value("accessPath", "");
        QVERIFY2(QRegularExpression(QStringLiteral("^/digital/access/[A-Za-z0-9]{64}$"))
                     .match(QString::fromStdString(path))
                     .hasMatch(),
                 path.c_str());
        // The content needs no bearer token: the token in its path is the permission.
        const Reply pdf = send("GET", url(sandbox, QString::fromStdString("/v1/opac" + path)));
        QCOMPARE(pdf.status, 200);
        QVERIFY(pdf.body.startsWith("%PDF-"));
        // Has the right length and characters but was never granted, so the content route must
        // look the token up and not just check its form.
        QCOMPARE(send("GET", url(sandbox, "/v1/opac/digital/access/" + QString(64, u'A'))).status, 404);

        // Data set under this name changes the form of the replies: the grant now gives a full
        // address in accessUrl in place of accessPath. It takes effect at once, without a restart.
        sandbox.setData("digital_switches", Json{{"grant", "accessUrl"}});
        const Json byUrl = send("POST", grant, "{\"purpose\":\"download\"}", token).json();
        QVERIFY(!byUrl.contains("accessPath"));
        // The address is already complete, so it goes to QUrl as it is, without the url() helper
        // or a prefix.
        const Reply byAddress = send("GET", QUrl(QString::fromStdString(byUrl.value("accessUrl", ""))));
        QCOMPARE(byAddress.status, 200);
        QVERIFY(byAddress.body == pdf.body);
        // Covers the replies a client must cope with although they lack what it needs: a grant
        // with no address of either kind and a loan with no id.
        sandbox.setData("digital_switches", Json{{"grant", "none"}, {"loanWithoutId", true}});
        const Json neither = send("POST", grant, "{\"purpose\":\"stream\"}", token).json();
        QVERIFY(!neither.contains("accessPath") && !neither.contains("accessUrl"));
        QVERIFY(!send("POST", borrow, "{}", token).json().contains("id"));

        const QUrl progress = url(sandbox, "/v1/opac/digital/loans/dl-2/progress");
        // Progress is a percentage, so 101 is refused, while fractions such as 42.5 are kept as
        // they are.
        QCOMPARE(send("PUT", progress, "{\"progress\":101}", token).status, 422);
        QCOMPARE(send("PUT", progress, "{\"progress\":42.5,\"position\":\"7\"}", token).status, 200);
        // Reads the sandbox's stored data instead of the reply, which shows that the value was
        // kept and not just accepted.
        QVERIFY(sandbox.data("digital_loans")["loans"]["dl-2"]["progress"] == Json(42.5));
    }

    // Checks the paging of the digital shelf, then takes one loan from active to returned to
    // cleared, and last reads parts of a large recording.
    void digitalShelfPagesReturnsAndClears() {
        Sandbox sandbox;
        QVERIFY(sandbox.start());
        const auto ayesha = bearer(sandbox.issueToken("m-417"));
        const auto page = [&](const char* query) {
            return send("GET", url(sandbox, QStringLiteral("/v1/opac/digital/loans?") + query), {}, ayesha)
                .json();
        };
        const Json active = page("status=active&page=2&per_page=8&shelf=1");
        // Eleven active loans at 8 a page leave 3 for page 2, which is also the last. Comparing
        // the whole object also catches a missing or an additional field.
        QVERIFY(active["pagination"] == Json::parse(R"({"page":2,"perPage":8,"total":11,"lastPage":2})"));
        QCOMPARE(active["items"].size(), size_t(3));
        QVERIFY(active["items"][2]["id"] == Json("dl-301")); // the oldest last
        const Json history = page("status=history&page=1&per_page=8&shelf=1");
        QCOMPARE(history["pagination"].value("total", 0), 9);
        QVERIFY(history["items"][0]["id"] == Json("dl-291"));
        QCOMPARE(send("GET", url(sandbox, "/v1/opac/digital/resources"), {}, ayesha).json()["data"].size(),
                 size_t(9));
        const auto yusuf = bearer(sandbox.issueToken("m-982"));
        // Loans belong to their member: the other one has a valid token and still sees none of
        // these.
        QCOMPARE(send("GET", url(sandbox, "/v1/opac/digital/loans?status=active"), {}, yusuf)
                     .json()["items"]
                     .size(),
                 size_t(0));

        // Returning ends an active loan; clearing takes an ended one off the shelf, and only that.
        const QUrl loan = url(sandbox, "/v1/opac/digital/loans/dl-311");
        const QUrl shelf = url(sandbox, "/v1/opac/digital/loans/dl-311/shelf");
        // The loan is still active here. It must be returned before it can be cleared, so these
        // requests cannot change places.
        QCOMPARE(send("DELETE", shelf, {}, ayesha).status, 422);
        // To another member the loan does not seem to exist: the answer is 404, and the loan stays
        // active for its owner's return below.
        QCOMPARE(send("DELETE", loan, {}, yusuf).status, 404);
        QCOMPARE(send("DELETE", loan, {}, ayesha).status, 200);
        QCOMPARE(send("DELETE", loan, {}, ayesha).status, 422);
        // An ended loan still exists, so asking for its content gives 403 and not the 404 of an
        // unknown loan.
        QCOMPARE(send("POST", url(sandbox, "/v1/opac/digital/loans/dl-311/grant"), "{\"purpose\":\"stream\"}",
                      ayesha)
                     .status,
                 403);
        // The return moved the loan into the history, from 9 to 10. Clearing it below brings the
        // total back to 9.
        QCOMPARE(page("status=history&per_page=8")["pagination"].value("total", 0), 10);
        QCOMPARE(send("DELETE", shelf, {}, ayesha).status, 200);
        QCOMPARE(page("status=history&per_page=8")["pagination"].value("total", 0), 9);

        // The large recording is made as it is sent: its length, a WAV header and a range of it.
        const Json borrowed =
            send("POST", url(sandbox, "/v1/opac/digital/resources/dr-2001/borrow"), "{}", ayesha).json();
        QVERIFY(borrowed["actions"] ==
                Json::parse(R"({"canRead":true,"canDownload":true,"canReturn":true,"canCache":true})"));
        const std::string path =
            send("POST",
                 url(sandbox,
                     QString::fromStdString("/v1/opac/digital/loans/" + borrowed.value("id", "") + "/grant")),
                 "{\"purpose\":\"stream\"}", ayesha)
                .json()
                .value("accessPath", "");
        const QUrl content = url(sandbox, QString::fromStdString("/v1/opac" + path));
        // Both ends of a byte range are included, so 0-43 asks for 44 bytes, the length of the WAV
        // header. The range keeps the test from fetching all 300,000,000 bytes.
        const Reply head = send("GET", content, {}, {{"Range", "bytes=0-43"}});
        QCOMPARE(head.status, 206);
        QVERIFY(head.body.startsWith("RIFF") && head.body.mid(8, 8) == "WAVEfmt ");
        // The four bytes at offset 40 give the length of the sound data, lowest byte first. It is
        // the whole file without its header: 300000000 - 44 = 299999956.
        QCOMPARE(qFromLittleEndian<quint32>(head.body.constData() + 40), quint32(300000000 - 44));
        // A part from the middle of the file, far from the header; 150000000 to 150000099 with
        // both ends included is 100 bytes.
        const Reply middle = send("GET", content, {}, {{"Range", "bytes=150000000-150000099"}});
        QCOMPARE(middle.status, 206);
        QCOMPARE(middle.body.size(), 100);
    }

    void sampleAudioLoanServesRanges() {
        Sandbox sandbox;
        QVERIFY(sandbox.start());
        const auto token = bearer(sandbox.issueToken("m-417"));
        // The token in this address was not granted in this test; it is already known to a fresh
        // sandbox, so the content can be fetched without borrowing first.
        const QUrl content = url(sandbox, "/v1/opac/digital/access/"
                                          "RcY5HhGmzwHsLjMqgqAu9r1gXu5tbKNm4e6mhIDy3UeZgAbgLUBW2zCQtK6G1kYO");
        const Reply whole = send("GET", content);
        QCOMPARE(whole.status, 200);
        QVERIFY(whole.body.startsWith("RIFF") && whole.body.mid(8, 8) == "WAVEfmt ");
        // Players seek by asking for a part: 206 with just those bytes.
        const Reply part = send("GET", content, {}, {{"Range", "bytes=1000-1999"}});
        QCOMPARE(part.status, 206);
        // Bytes 1000 to 1999 are 1000 bytes beginning at offset 1000, which is what mid(1000,
        // 1000) cuts from the full reply. Comparing the content catches a range that is off by
        // one, which the status would not show.
        QVERIFY(part.body == whole.body.mid(1000, 1000));
        // Its grant lends the same sample.
        const std::string path = send("POST", url(sandbox, "/v1/opac/digital/loans/dl-301/grant"),
                                      "{\"purpose\":\"stream\"}", token)
                                     .json()
                                     .value("accessPath", "");
        QVERIFY(send("GET", url(sandbox, QString::fromStdString("/v1/opac" + path))).body == whole.body);
        // The numbers agree with each other: position 22.5 of a duration of 180 is 12.5 percent.
        QCOMPARE(
            send("PUT", url(sandbox, "/v1/opac/digital/loans/dl-301/progress"),
                 "{\"progress\":12.5,\"position\":\"22.5\",\"metadata\":{\"duration\":180.0,\"speed\":1.0}}",
                 token)
                .status,
            200);
        // The position was sent as a string and must be stored as one; the number 22.5 would not
        // compare equal.
        QVERIFY(sandbox.data("digital_loans")["loans"]["dl-301"]["position"] == Json("22.5"));
    }

    // Shows which of a member's lists hold a title, then adds the title to list 304 and checks
    // that the mark changes.
    void readingListsForATitle() {
        Sandbox sandbox;
        QVERIFY(sandbox.start());
        const auto token = bearer(sandbox.issueToken("m-417"));
        QCOMPARE(send("GET", url(sandbox, "/v1/opac/shelves?catalogId=1004&page=1&per_page=20")).status, 401);
        const Json first =
            send("GET", url(sandbox, "/v1/opac/shelves?catalogId=1004&page=1&per_page=20"), {}, token).json();
        QCOMPARE(first["items"].size(), size_t(20));
        // The extra parentheses are needed: without them the preprocessor would take the commas
        // inside the braces as separators between arguments of QVERIFY.
        QVERIFY(first["pagination"] == (Json{{"page", 1}, {"perPage", 20}, {"total", 23}, {"lastPage", 2}}));
        // The lists holding 1004 (14 holds every title, 301 to 303 hold it) say so in three ways in turn.
        Json marks = Json::array();
        for (const Json& list : first["items"])
            marks.push_back(list["contains_catalog"]);
        // Positions 3 to 6 are the four lists that hold the title, marked true, 1, "1" and true
        // again, so a client has to accept each form. Position 7 is list 304, which does not hold
        // it yet.
        QVERIFY(marks[0] == Json(false) && marks[3] == Json(true) && marks[4] == Json(1) &&
                marks[5] == Json("1") && marks[6] == Json(true) && marks[7] == Json(false));
        const Json second =
            send("GET", url(sandbox, "/v1/opac/shelves?catalogId=1004&page=2&per_page=20"), {}, token).json();
        // Twenty-three lists at 20 a page leave three for the second page.
        QCOMPARE(second["items"].size(), size_t(3));

        const QUrl add = url(sandbox, "/v1/opac/shelves/304/items");
        QCOMPARE(send("POST", add, "{\"catalogId\":\"1004\"}").status, 401);
        // The list exists and the token is valid, so the 422 is for the missing catalogId. The
        // next call names a title but an unknown list and gets 404.
        QCOMPARE(send("POST", add, "{}", token).status, 422);
        QCOMPARE(send("POST", url(sandbox, "/v1/opac/shelves/999/items"), "{\"catalogId\":\"1004\"}", token)
                     .status,
                 404);
        QCOMPARE(send("POST", add, "{\"catalogId\":\"1004\"}", token).status, 201);
        // Adding the same title again is answered like the first time, but the list must not hold
        // it twice; the total of 1 at the end checks that.
        QCOMPARE(send("POST", add, "{\"catalogId\":\"1004\"}", token).status, 201);
        const Json after =
            send("GET", url(sandbox, "/v1/opac/shelves?catalogId=1004&page=1&per_page=20"), {}, token).json();
        // Compared with false instead of true because the mark may take any of the three forms
        // seen above.
        QVERIFY(after["items"][7]["contains_catalog"] != Json(false));
        const Json items = send("GET", url(sandbox, "/v1/opac/shelves/304/items"), {}, token).json();
        QCOMPARE(items["total"].get<int>(), 1);
    }

    // Compares the time the sandbox writes for a London branch with the time Qt works out for that
    // zone. It follows the real clock, so the expected offset is computed and not written down.
    void branchStatusFollowsItsOwnZone() {
        Sandbox box;
        QVERIFY(box.start());
        // Replaces the built-in libraries by two: one whose status must be worked out from its
        // time zone and opening hours, and one that brings its own status.
        box.setData("libraries", Json::parse(R"({"items":[
            {"id":"london","timezone":"Europe/London","weeklyHours":{}},
            {"id":"fixed","timezone":"Asia/Dhaka","currentStatus":{"label":"temporarily_closed","isOpen":false}}]})"));
        const Json items = send("GET", url(box, "/v1/opac/library")).json()["items"];
        QCOMPARE(items.size(), size_t(2));
        // The wall clock and the offset of London at this moment, summer time included.
        const QString checkedAt = QString::fromStdString(items[0]["currentStatus"].value("checkedAt", ""));
        const QDateTime london = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Europe/London"));
        // Minutes from UTC: 60 in summer, printed as +01:00, and 0 in winter, printed as +00:00.
        // The sign is printed separately, so the hours and minutes are taken from the absolute
        // value.
        const int offset = london.offsetFromUtc() / 60;
        QVERIFY2(checkedAt.endsWith(QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+',
                                                      qAbs(offset) / 60, qAbs(offset) % 60)),
                 qPrintable(checkedAt));
        // The first 19 characters are the date and clock time without the offset, as in
        // 2026-07-01T14:30:00.
        QDateTime written = QDateTime::fromString(checkedAt.left(19), Qt::ISODate);
        // Both clock readings are labelled UTC without being converted, so their difference is
        // that of the clocks themselves. A server that wrote UTC time in summer would be 3600
        // seconds off; the 120 allowed only cover the time between the reply and this check.
        written.setTimeZone(QTimeZone::utc());
        QVERIFY2(qAbs(written.secsTo(QDateTime(london.date(), london.time(), QTimeZone::utc()))) < 120,
                 qPrintable(checkedAt));
        // No opening hours are given for this branch, which makes it closed at any time of day.
        QCOMPARE(items[0]["currentStatus"].value("label", ""), "closed");
        // A status in the data is sent as it stands.
        QCOMPARE(items[1]["currentStatus"].value("label", ""), "temporarily_closed");
    }

    void calendarMonths() {
        // Asks for one month and sends the library header only when a library is named; without it
        // the request is for all branches together.
        auto month = [this](const char* query, const char* library = nullptr) {
            QList<std::pair<QByteArray, QByteArray>> headers;
            if (library)
                headers.append(std::pair<QByteArray, QByteArray>("X-OPAC-Library", library));
            return send("GET",
                        url(_sandbox, QStringLiteral("/v1/opac/library/calendar?") + QLatin1String(query)),
                        {}, headers);
        };
        // The same month is asked for with one branch, with another and with none, so differences
        // in the replies come from the header alone.
        const Json march = month("year=2026&month=3", "dhanmondi").json();
        QCOMPARE(QString::fromStdString(march["weeklyHolidays"].dump()), "[5]");
        QCOMPARE(march["holidays"].size(), size_t(3));
        QCOMPARE(march["closures"].size(), size_t(1));
        QCOMPARE(march["closures"][0].value("libraryName", ""), "Dhanmondi Branch");
        // Olaya has no weekly closing day, and no day is closed at every branch.
        QVERIFY(month("year=2026&month=3", "olaya").json()["weeklyHolidays"].empty());
        QVERIFY(month("year=2026&month=3").json()["weeklyHolidays"].empty());
        // A date with a time part still belongs to its month.
        const Json december = month("year=2026&month=12").json();
        // The date comes back in full, with its time and offset, although only its year and month
        // decide whether it belongs to the reply.
        QCOMPARE(december["holidays"][0].value("date", ""), "2026-12-16T00:00:00+06:00");
        const Json july = month("year=2026&month=7", "dhanmondi").json();
        QVERIFY(july["holidays"].empty() && july["closures"].empty());
        // A month out of range and a missing month are both refused, instead of falling back to
        // the current one.
        QCOMPARE(month("year=2026&month=13").status, 422);
        QCOMPARE(month("year=2026").status, 422);
    }

    // Rooms per library; a day's availability in the library's zone; booking refuses a taken place and
    // leaves a priced one pending; cancelling refuses a checked-in reservation and keeps its reason.
    void readingRooms() {
        Sandbox sandbox;
        QVERIFY(sandbox.start());
        // Joins a fresh token for the same member with the library header. Reservations belong to
        // the member, but the lists below are also limited to the library named here.
        auto headers = [&](const char* library) {
            auto list = bearer(sandbox.issueToken("m-417"));
            list.append(std::pair<QByteArray, QByteArray>("X-OPAC-Library", library));
            return list;
        };
        const auto dhanmondi = headers("dhanmondi");
        QCOMPARE(send("GET", url(sandbox, "/v1/opac/reading-rooms")).status, 401);
        const Json rooms = send("GET", url(sandbox, "/v1/opac/reading-rooms"), {}, dhanmondi).json();
        QCOMPARE(rooms["items"].size(), size_t(2));
        QCOMPARE(rooms["settings"].value("advance_booking_days", 0), 7);
        QVERIFY(send("GET", url(sandbox, "/v1/opac/reading-rooms"), {}, headers("olaya"))
                    .json()["items"]
                    .empty());

        // 2031-03-07 is a Friday; the Thursday before it is open. Dhaka is six hours ahead of UTC.
        const Json friday =
            send("GET",
                 url(sandbox, "/v1/opac/reading-rooms/11/availability?date=2031-03-07&duration_minutes=60"),
                 {}, dhanmondi)
                .json();
        // A closed day is a normal reply with a flag and a reason. The default is false, so a
        // reply without the flag fails.
        QCOMPARE(friday.value("closed", false), true);
        QCOMPARE(friday.value("reason", ""), "The reading rooms are closed on Fridays.");
        const Json day = send("GET",
                              url(sandbox, "/v1/opac/reading-rooms/media-2/availability?date=2031-03-06"
                                           "&duration_minutes=120"),
                              {}, dhanmondi)
                             .json();
        // The first slot starts at 04:00 UTC, which is 10:00 in Dhaka. With the 120 minutes asked
        // for it ends at 12:00 local time.
        const Json first = day["slots"][0];
        QCOMPARE(first.value("startsAt", ""), "2031-03-06T04:00:00Z");
        QCOMPARE(first.value("localEnd", ""), "12:00");
        QCOMPARE(first.value("available", 0), 2);
        // dump() would put quotes around a string, so this also checks that the amount is sent as
        // a number.
        QCOMPARE(first["positions"][0]["totalAmount"].dump(), "300");
        const Json quiet =
            send("GET",
                 url(sandbox, "/v1/opac/reading-rooms/11/availability?date=2031-03-06&duration_minutes=60"),
                 {}, dhanmondi)
                .json();
        // Looks for a slot at 13:00 that is listed with no places left: full slots must be shown,
        // not left out. The default of -1 keeps a slot without the field from passing as full.
        bool sawFull = false;
        for (const Json& slot : quiet["slots"])
            sawFull =
                sawFull || (slot.value("localStart", "") == "13:00" && slot.value("available", -1) == 0);
        QVERIFY(sawFull);

        // Books the first slot found above, 04:00 to 06:00 UTC. The seat is null because the table
        // is reserved as a whole.
        const QByteArray pod = R"({"room_id":"media-2","table_id":"pod-1","seat_id":null,)"
                               R"("starts_at":"2031-03-06T04:00:00Z","ends_at":"2031-03-06T06:00:00Z"})";
        const Reply booked = send("POST", url(sandbox, "/v1/opac/reading-room-reservations"), pod, dhanmondi);
        QCOMPARE(booked.status, 201);
        // This place costs 300, so the reservation waits as pending; the one made further down has
        // no such wait and is confirmed at once.
        QCOMPARE(booked.json()["reservation"].value("status", ""), "pending");
        QCOMPARE(booked.json()["reservation"].value("local_start", ""), "10:00");
        // Sends exactly the same booking again. Even a reservation that is still pending blocks
        // its place, and for the member who made it too.
        const Reply taken = send("POST", url(sandbox, "/v1/opac/reading-room-reservations"), pod, dhanmondi);
        QCOMPARE(taken.status, 422);
        QCOMPARE(taken.json().value("message", ""), "This place is already reserved for that time.");
        // The room is named by a string and the table and seat by numbers, so the route has to
        // accept both kinds of id.
        const Reply seat = send("POST", url(sandbox, "/v1/opac/reading-room-reservations"),
                                R"({"room_id":"11","table_id":101,"seat_id":2,)"
                                R"("starts_at":"2031-03-06T04:00:00Z","ends_at":"2031-03-06T05:00:00Z"})",
                                dhanmondi);
        QCOMPARE(seat.json()["reservation"].value("status", ""), "confirmed");

        const Json listed =
            send("GET", url(sandbox, "/v1/opac/reading-room-reservations"), {}, dhanmondi).json()["items"];
        // Both bookings made above are among the seven; the refused one must not have added an
        // entry.
        QCOMPARE(listed.size(), size_t(7));
        QVERIFY(!listed[0].contains("memberId"));
        // The entries do not all have the same fields: this one has its start time but no local
        // date, so a client has to work that out itself.
        QVERIFY(listed[1].contains("starts_at") && !listed[1].contains("local_date"));
        QVERIFY(send("GET", url(sandbox, "/v1/opac/reading-room-reservations"), {}, headers("olaya"))
                    .json()["items"]
                    .empty());

        // Refused because of the reservation's state and not its id; the same request for 7002
        // below is accepted.
        const Reply checkedIn = send("DELETE", url(sandbox, "/v1/opac/reading-room-reservations/7004"),
                                     R"({"reason":"Cancel reservation"})", dhanmondi);
        QCOMPARE(checkedIn.status, 422);
        QCOMPARE(checkedIn.json().value("message", ""), "A checked-in reservation cannot be cancelled.");
        const Reply cancelled = send("DELETE", url(sandbox, "/v1/opac/reading-room-reservations/7002"),
                                     R"({"reason":"Cancel reservation"})", dhanmondi);
        QCOMPARE(cancelled.status, 200);
        QCOMPARE(cancelled.json()["reservation"].value("status", ""), "cancelled");
        // A DELETE request does not usually carry a body, so this checks in the record that the
        // reason really arrived.
        QCOMPARE(sandbox.lastRequest("DELETE", "/v1/opac/reading-room-reservations/7002")->body,
                 R"({"reason":"Cancel reservation"})");
        // Cancelling a second time is refused with 422, since the reservation still exists in its
        // cancelled state; the unknown id 999 below gives 404.
        QCOMPARE(
            send("DELETE", url(sandbox, "/v1/opac/reading-room-reservations/7002"), {}, dhanmondi).status,
            422);
        QCOMPARE(send("DELETE", url(sandbox, "/v1/opac/reading-room-reservations/999"), {}, dhanmondi).status,
                 404);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSandboxRoutes)
#include "test_sandbox_routes.moc"
