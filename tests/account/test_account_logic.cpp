/*
 * Checks the account area's plain functions, which take JSON and return text, numbers or changed
 * JSON, without opening a window. A slot ending in _data fills a table and the slot of the same
 * name runs once for each row; the other tests loop over a local table or check a few fixed
 * values. JSON inputs are written as text and parsed inside the test, so a row can tell the number
 * 5, the text "5" and null apart. The tests share no data, but the progress test replaces the
 * program's clock and must put it back.
 */
#include "account/account_membership_progress.h"
#include "account/account_records_logic.h"
#include "account/notification_deletion.h"
#include "account/notification_preferences.h"
#include "account/opac_currency.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"

#include <QTest>

using opac::Json;

class TestAccountLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Amount and code are JSON texts: null is a JSON null and \"\" an empty JSON string. Amounts
    // are minor units and come out with two decimals, so 1999 reads 19.99.
    void currency_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("text");
        // Without a code: the plain magnitude, the sign dropped.
        QTest::newRow("negative, no code") << "-250"
                                           << "null"
                                           << "en"
                                           << ""
                                           << "2.50";
        // The prefix goes directly before the magnitude. It is the minus sign U+2212 and not the
        // ASCII hyphen, so type it with care.
        QTest::newRow("prefix, no code") << "250"
                                         << "null"
                                         << "en"
                                         << "−"
                                         << "−2.50";
        // Amounts below 100 need padding: 5 becomes 0.05. The empty text as code counts as no
        // code.
        QTest::newRow("five minor units") << "5"
                                          << "\"\""
                                          << "en"
                                          << ""
                                          << "0.05";
        QTest::newRow("null") << "null"
                              << "null"
                              << "en"
                              << ""
                              << "0.00";
        // Text that is no number reads as zero and must not raise an error.
        QTest::newRow("unreadable text") << "\"abc\""
                                         << "null"
                                         << "en"
                                         << ""
                                         << "0.00";
        // Common text-to-double parsers accept NaN as a value, so it needs its own handling to end
        // up as 0.00.
        QTest::newRow("NaN text") << "\"NaN\""
                                  << "null"
                                  << "en"
                                  << ""
                                  << "0.00";
        // Text is read as a full decimal number: 1e3 is 1000 minor units, which is 10.00.
        QTest::newRow("exponent text") << "\"1e3\""
                                       << "null"
                                       << "en"
                                       << ""
                                       << "10.00";
        // Fractions of a minor unit round half to even: 12.5 lies between 12 and 13 and goes to
        // the even 12, so 0.12. The next row goes up, from 13.5 to the even 14.
        QTest::newRow("half-even down") << "\"12.5\""
                                        << "null"
                                        << "en"
                                        << ""
                                        << "0.12";
        QTest::newRow("half-even up") << "\"13.5\""
                                      << "null"
                                      << "en"
                                      << ""
                                      << "0.14";
        // A JSON real with a whole value gives the same text as the integer 1999.
        QTest::newRow("real keeps its digits") << "1999.0"
                                               << "null"
                                               << "en"
                                               << ""
                                               << "19.99";
        // The magnitude 9223372036854775808 is one more than a signed 64-bit integer can hold, so
        // dropping the sign by negating in that type would overflow.
        QTest::newRow("INT64_MIN") << "-9223372036854775808"
                                   << "null"
                                   << "en"
                                   << ""
                                   << "92233720368547758.08";
        // This value fits only an unsigned 64-bit integer; read as signed it would turn into -1
        // and show 0.01.
        QTest::newRow("UINT64_MAX") << "18446744073709551615"
                                    << "null"
                                    << "en"
                                    << ""
                                    << "184467440737095516.15";
        // With a code: the locale's pattern, the code followed by a no-break space where no symbol is known;
        // exact beyond a double's digits.
        QTest::newRow("beyond a double") << "9007199254740993"
                                         << "\"USD\""
                                         << "en"
                                         << ""
                                         << "$90,071,992,547,409.93";
        // The code is trimmed and upper-cased before use, so " usd " formats as USD, and an amount
        // given as text is accepted with a code too.
        QTest::newRow("text amount, blanks around the code") << "\"1999\""
                                                             << "\" usd \""
                                                             << "en"
                                                             << ""
                                                             << "$19.99";
        // The yen has no minor unit in ISO 4217, yet the amount is still divided by 100 and shown
        // with two decimals.
        QTest::newRow("JPY two decimals") << "1999"
                                          << "\"JPY\""
                                          << "en"
                                          << ""
                                          << "¥19.99";
        // The Kuwaiti dinar has three decimals in ISO 4217. The rule of two holds here as well:
        // 12345 gives 123.45 and not 12.345.
        QTest::newRow("KWD two decimals") << "12345"
                                          << "\"KWD\""
                                          << "en"
                                          << ""
                                          << "KWD\u00A0123.45";
        QTest::newRow("BHD two decimals") << "12345"
                                          << "\"BHD\""
                                          << "en"
                                          << ""
                                          << "BHD\u00A0123.45";
        QTest::newRow("BDT") << "123450"
                             << "\"BDT\""
                             << "en"
                             << ""
                             << "BDT\u00A01,234.50";
        // Bengali takes its own digits, groups by two after the first three, and puts the symbol
        // last: 123456789 is 1234567.89, written 12,34,567.89.
        QTest::newRow("BDT in Bengali") << "123456789"
                                        << "\"BDT\""
                                        << "bn"
                                        << ""
                                        << "১২,৩৪,৫৬৭.৮৯৳";
        // The prefix stands before the whole localized text. An invisible right-to-left mark sits
        // between it and the first digit, so retyping the expected text by hand can lose it.
        QTest::newRow("USD in Arabic") << "123456"
                                       << "\"USD\""
                                       << "ar"
                                       << "−"
                                       << "−‏١٬٢٣٤٫٥٦\u00A0US$";
        // ICU takes any three letters as a code, shown as it is.
        QTest::newRow("unknown code") << "250"
                                      << "\"XYZ\""
                                      << "en"
                                      << ""
                                      << "XYZ\u00A02.50";
        // A code that is not three letters long takes the fallback: the code, an ordinary space
        // and the plain number.
        QTest::newRow("two letters") << "250"
                                     << "\"US\""
                                     << "en"
                                     << ""
                                     << "US 2.50";
        QTest::newRow("four letters") << "100"
                                      << "\"USDX\""
                                      << "en"
                                      << ""
                                      << "USDX 1.00";
        // The fallback ignores the language, so Arabic digits and separators do not appear here,
        // unlike in the USD row for Arabic.
        QTest::newRow("fallback keeps ASCII digits") << "250"
                                                     << "\"US\""
                                                     << "ar"
                                                     << ""
                                                     << "US 2.50";
    }
    void currency() {
        QFETCH(QString, amount);
        QFETCH(QString, code);
        QFETCH(QString, language);
        QFETCH(QString, prefix);
        QFETCH(QString, text);
        // The columns are not in the order of the parameters: the language comes before the code
        // in the call.
        QCOMPARE(opac::formatOpacCurrencyMinor(Json::parse(amount.toStdString()), language,
                                               Json::parse(code.toStdString()), prefix),
                 text);
    }

    // Run under TZ=Asia/Dhaka and TZ=America/New_York with the same expectations: days are UTC days.
    void membershipProgress_data() {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("since");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<qint64>("remaining"); // -1: no progress
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("expired");
        const QString now = "2026-12-16T10:00:00Z";
        // From 1 January to 31 December 2026 is 364 days, and from 16 to 31 December is 15, so the
        // fraction left is 15/364.
        QTest::newRow("dates") << now << "\"2026-01-01\""
                               << "\"2026-12-31\"" << qint64(15) << 15.0 / 364 << false;
        // 02:00 on 1 January at +06:00 is 20:00 UTC on 31 December, so the period still ends on
        // the 31st and the result equals the row above.
        QTest::newRow("offset goes to UTC")
            << now << "\"2026-01-01\""
            << "\"2027-01-01T02:00:00+06:00\"" << qint64(15) << 15.0 / 364 << false;
        // Reading these times as local would break the row west of Greenwich: 23:30 in New York is
        // already the next UTC day and would give 16 days.
        QTest::newRow("zone-less taken as written")
            << now << "\"2026-01-01T23:59:00\""
            << "\"2026-12-31T23:30:00\"" << qint64(15) << 15.0 / 364 << false;
        // 23:30 at -05:00 is 04:30 UTC on the 17th, which leaves 14 days and not 15.
        QTest::newRow("today is the UTC day") << "2026-12-16T23:30:00-05:00"
                                              << "\"2026-01-01\""
                                              << "\"2026-12-31\"" << qint64(14) << 14.0 / 364 << false;
        // The last day still belongs to the membership: no days remain, but it is not expired
        // until the day after.
        QTest::newRow("expiry day itself") << now << "\"2026-01-01\""
                                           << "\"2026-12-16\"" << qint64(0) << 0.0 << false;
        QTest::newRow("expired") << now << "\"2025-01-01\""
                                 << "\"2026-12-15\"" << qint64(0) << 0.0 << true;
        // Start and end on the same day make a period of zero days, so the fraction must be 0
        // without dividing by that length.
        QTest::newRow("one-day period") << now << "\"2026-12-16\""
                                        << "\"2026-12-16\"" << qint64(0) << 0.0 << false;
        // 26 days remain until 11 January, but the period itself is only 10 days long. The
        // quotient 2.6 is capped at 1.
        QTest::newRow("not started yet") << now << "\"2027-01-01\""
                                         << "\"2027-01-11\"" << qint64(26) << 1.0 << false;
        // A negative period gives no progress at all, not an expired one.
        QTest::newRow("end before start") << now << "\"2026-02-01\""
                                          << "\"2026-01-01\"" << qint64(-1) << 0.0 << false;
        QTest::newRow("missing") << now << "null"
                                 << "\"2026-01-01\"" << qint64(-1) << 0.0 << false;
        // Dates are not trimmed, unlike the currency code above, so a leading blank makes the date
        // unreadable.
        QTest::newRow("leading blank") << now << "\" 2026-01-01\""
                                       << "\"2026-12-31\"" << qint64(-1) << 0.0 << false;
        // 2025 is no leap year, and the date is refused instead of rolling over to 1 March.
        QTest::newRow("impossible date") << now << "\"2025-02-29\""
                                         << "\"2026-12-31\"" << qint64(-1) << 0.0 << false;
    }
    void membershipProgress() {
        QFETCH(QString, now);
        QFETCH(QString, since);
        QFETCH(QString, expiry);
        QFETCH(qint64, remaining);
        QFETCH(double, fraction);
        QFETCH(bool, expired);
        const QDateTime moment = QDateTime::fromString(now, Qt::ISODate);
        // The function takes no current time as an argument, so the clock is replaced for the
        // whole program. The lambda holds its own copy of the moment.
        opac::OpacPlatform::setClock([moment] { return moment; });
        const auto progress = opac::calculateAccountMembershipProgress(Json::parse(since.toStdString()),
                                                                       Json::parse(expiry.toStdString()));
        // Reset before the first check, because a failing QCOMPARE returns from the slot at once
        // and would leave the fixed clock in place for later tests.
        opac::OpacPlatform::setClock({});
        // The -1 in the remaining column stands for an empty optional, and such a row ends after
        // this check.
        QCOMPARE(progress.has_value(), remaining >= 0);
        if (!progress)
            return;
        QCOMPARE(progress->remainingDays, remaining);
        // QCOMPARE allows doubles a small relative difference, so the quotient need not match to
        // the last bit.
        QCOMPARE(progress->remainingFraction, fraction);
        QCOMPARE(progress->expired, expired);
    }

    void removingAndClearingNotifications() {
        // The ids mix numbers and a text, and readAt is null, set or absent, so that the
        // comparison of ids and the unread count are tested on different shapes.
        const Json inbox =
            Json::parse(R"({"items":[{"id":7,"readAt":null},{"id":"8","readAt":"2026-01-01"},{"id":9}],)"
                        R"("unreadCount":2,"pagination":{"page":3,"lastPage":5,"total":42,"perPage":20}})");
        const auto dump = [](const Json& value) { return QString::fromStdString(value.dump()); };

        // Ids compare by their text form; an unread removal lowers the count, a read one keeps it.
        const Json withoutSeven = opac::removeNotificationFromInbox(inbox, "7");
        QCOMPARE(dump(withoutSeven["items"]),
                 QStringLiteral(R"([{"id":"8","readAt":"2026-01-01"},{"id":9}])"));
        // Item 7 is unread, so the count goes from 2 to 1 and the total from 42 to 41, while the
        // page size stays as it was.
        QCOMPARE(withoutSeven.value("unreadCount", -1), 1);
        QCOMPARE(withoutSeven["pagination"].value("total", -1), 41);
        QCOMPARE(withoutSeven["pagination"].value("perPage", -1), 20);
        QCOMPARE(opac::removeNotificationFromInbox(inbox, "8").value("unreadCount", -1), 2);
        // An id that is not in the list leaves the whole inbox equal, so neither the total nor the
        // unread count may be lowered.
        QVERIFY(opac::removeNotificationFromInbox(inbox, "404") == inbox);

        // Counts stay within 0 and INT_MAX; an inbox without paging gets none.
        const Json bare = Json::parse(R"({"items":[{"id":1}],"unreadCount":0})");
        // The count is already 0 here, and the removal must not take it to -1.
        const Json emptied = opac::removeNotificationFromInbox(bare, "1");
        QCOMPARE(emptied.value("unreadCount", -1), 0);
        QVERIFY(!emptied.contains("pagination"));

        // Clearing goes back to page 1 of 1 with a total of 0 but keeps the page size, and the
        // keys stay in their order, since the dumped text is compared.
        const Json cleared = opac::clearNotificationInbox(inbox);
        QCOMPARE(dump(cleared["pagination"]),
                 QStringLiteral(R"({"page":1,"lastPage":1,"total":0,"perPage":20})"));
        QCOMPARE(cleared["items"].size(), size_t(0));
        QCOMPARE(cleared.value("unreadCount", -1), 0);
        QCOMPARE(inbox["items"].size(), size_t(3)); // the given inbox is left as it was
        QVERIFY(!opac::clearNotificationInbox(bare).contains("pagination"));
    }

    // Rows for reading a stored switch, which may be a boolean, a number or a text. Numbers count
    // as on when they are not zero; of the texts tried, "1" and "true" in any case with blanks
    // around count as on, and "yes" does not.
    void notificationPreferences_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("text 1") << R"("1")" << true;
        QTest::newRow("TRUE with blanks") << R"(" TRUE ")" << true;
        QTest::newRow("number 2") << "2" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("number 0") << "0" << false;
        QTest::newRow("real 0") << "0.0" << false;
        QTest::newRow("text 0") << R"("0")" << false;
        QTest::newRow("yes") << R"("yes")" << false;
        QTest::newRow("empty") << R"("")" << false;
        QTest::newRow("missing") << "null" << false;
    }
    void notificationPreferences() {
        QFETCH(QString, value);
        QFETCH(bool, enabled);
        QCOMPARE(opac::notificationPreferenceEnabled(Json::parse(value.toStdString())), enabled);
    }

    void notificationPreferencesBody_data() {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("sent");
        // The event preferences may be stored as JSON inside a text. That text is decoded, so the
        // body carries a real list and not a quoted one.
        QTest::newRow("text of a list") << R"("[]")"
                                        << "[]";
        QTest::newRow("blank text") << R"("  ")"
                                    << "null";
        // Broken JSON must end as null and must not throw while the body is being built.
        QTest::newRow("malformed") << "\"{oops\""
                                   << "null";
        // The text decodes well, but to a bare number; a scalar is replaced by null just as the
        // plain number further down is.
        QTest::newRow("text of a number") << R"("5")"
                                          << "null";
        QTest::newRow("an object as it is") << R"({"hold_ready":{"email":true}})"
                                            << R"({"hold_ready":{"email":true}})";
        QTest::newRow("a number") << "5"
                                  << "null";
        QTest::newRow("missing") << "null"
                                 << "null";
    }
    void notificationPreferencesBody() {
        QFETCH(QString, events);
        QFETCH(QString, sent);
        // The stored keys are snake_case and the sent ones camelCase. The three switches use a
        // text, a number and a boolean, and the WhatsApp one is left out, which must be sent as
        // false.
        Json preferences = Json::parse(R"({"email_enabled":"1","push_enabled":0,"sms_enabled":true})");
        preferences["event_preferences_json"] = Json::parse(events.toStdString());
        // Comparing the dumped text checks the order of the keys along with their values.
        QCOMPARE(
            QString::fromStdString(opac::notificationPreferencesBody(preferences).dump()),
            QStringLiteral(
                R"({"emailEnabled":true,"pushEnabled":false,"smsEnabled":true,"whatsappEnabled":false,"events":)") +
                sent + "}");
    }
    // Ready, queued and paused holds first (status lower-cased, not trimmed), newer placedAt first
    // within each group, a missing or unreadable date last; labels in English and Arabic.
    void holdsOrderAndLabels() {
        // One balanced raw string: moc reads raw strings as plain ones.
        const Json reply = Json::parse(
            R"({"items": [{"id": 1, "status": "cancelled", "placedAt": "2024-05-01T10:00:00Z"}, {"id": 2, "status": "queued", "placedAt": "2024-01-01T10:00:00Z"}, {"id": 3, "status": "READY_FOR_PICKUP", "placedAt": "2024-02-01T10:00:00Z"}, {"id": 4, "status": "paused"}, {"id": 5, "status": " queued", "placedAt": "2024-06-01T10:00:00Z"}, {"id": 6, "status": "active", "placedAt": "2024-07-01T10:00:00Z"}], "history": [{"id": 7, "status": "queued", "placedAt": "not a date"}, "not a record"]})");
        QStringList order;
        // Records from items and history are merged, and the plain text among them is dropped.
        // Holds 3, 2, 4 and 7 form the first group, the two without a usable date at its end. Hold
        // 5 falls into the second group because of its leading blank, and 6 because "active" is
        // not among the leading statuses, although its label is Queued.
        for (const Json& hold : opac::accountRecordsOf(QStringLiteral("holds"), reply))
            order << opac::jsonText(hold, "id");
        QCOMPARE(order, (QStringList{"3", "2", "4", "7", "6", "5", "1"}));

        // Labels, unlike the order above, ignore blanks around the status: " Ready " is
        // recognized. An unknown status is turned into readable words, as with IN_TRANSIT, and a
        // number is shown as its text.
        const std::pair<Json, QString> labels[] = {
            {"queued", "Queued"},
            {"active", "Queued"},
            {" Ready ", "Ready for pickup"},
            {"ready_for_pickup", "Ready for pickup"},
            {"SUSPENDED", "Paused"},
            {"canceled", "Cancelled"},
            {"expired", "Expired"},
            {"completed", "Collected"},
            {"fulfilled", "Collected"},
            {"IN_TRANSIT", "In transit"},
            {"", ""},
            {nullptr, ""},
            {7, "7"},
        };
        for (const auto& [status, label] : labels)
            QCOMPARE(opac::opacHoldStatusLabel(QStringLiteral("en"), status), label);
        QCOMPARE(opac::opacHoldStatusLabel(QStringLiteral("ar"), "paused"),
                 opac::OpacStrings::get(QStringLiteral("ar"), QStringLiteral("holdStatusPaused")));
        // Guards the check before it, which would also pass if both sides fell back to the English
        // text.
        QVERIFY(opac::opacHoldStatusLabel(QStringLiteral("ar"), "paused") != QStringLiteral("Paused"));
    }

    // The detail lines: a loan without a due date, the pickup-expiry parts of a hold, a credit.
    void recordDetails() {
        // A fixed format and zone keep the expected times the same on every machine.
        const opac::OpacDisplayFormat utc{QStringLiteral("d/m/Y"), QStringLiteral("UTC")};
        // A queue position of 0 is still shown, and a date without a time gets none added. The
        // direction must be exactly "credit" to read as a payment; "Credit" falls to Charge. A
        // missing date leaves its place before the dot empty.
        const std::tuple<const char*, const char*, QString> rows[] = {
            {"loans", R"({"dueDate":null})", "Due \u2014"},
            {"loans", R"({"dueDate":"2026-12-20T17:00:00Z"})", "Due 20/12/2026 17:00"},
            {"holds", R"({"status":"queued","queuePosition":0})",
             "Queued - Queue position 0 - Pickup expiry starts when a copy is ready"},
            {"holds", R"({"status":"cancelled","closedAt":"2026-01-02","reason":"Withdrawn"})",
             "Cancelled - Withdrawn"},
            {"holds", R"({"status":"ready","placedAt":"2026-01-02T08:00:00Z","expiresAt":"2026-01-09"})",
             "Ready for pickup - Hold placed: 02/01/2026 08:00 - Pickup expires: 09/01/2026"},
            {"transactions", R"({"direction":"credit","date":"2026-11-28"})", "2026-11-28 \u00B7 Payment"},
            {"transactions", R"({"direction":"Credit"})", " \u00B7 Charge"},
        };
        for (const auto& [kind, record, detail] : rows)
            QCOMPARE(opac::accountRecordDetail(QLatin1String(kind), Json::parse(record), QStringLiteral("en"),
                                               utc),
                     detail);
    }

    // The renewal message: days only as a decimal integer of 1 or more, else the new due date, else
    // the plain text; a title holding a placeholder stays as it is.
    void renewalMessages() {
        // "14" as text is accepted, while 0, "14.5" and the real 14.0 are not and fall through to
        // the due date. No due date and an empty one both give the plain text. The title itself
        // contains {days}: a replacement run over the finished message would turn it into "14
        // Days".
        const std::tuple<const char*, std::optional<QString>, QString> rows[] = {
            {R"({"renewalDurationDays":14})", QStringLiteral("03/01/2027"),
             "Item \"{days} Days\" was renewed successfully for 14 days."},
            {R"({"renewalDurationDays":"14"})", std::nullopt,
             "Item \"{days} Days\" was renewed successfully for 14 days."},
            {R"({"renewalDurationDays":0})", QStringLiteral("03/01/2027"),
             "Item \"{days} Days\" was renewed successfully. New due date: 03/01/2027."},
            {R"({"renewalDurationDays":"14.5"})", std::nullopt,
             "Item \"{days} Days\" was renewed successfully."},
            {R"({"renewalDurationDays":14.0})", std::nullopt,
             "Item \"{days} Days\" was renewed successfully."},
            {R"({})", QString(), "Item \"{days} Days\" was renewed successfully."},
        };
        for (const auto& [reply, due, message] : rows)
            QCOMPARE(opac::opacRenewalSuccessMessage(QStringLiteral("en"), Json::parse(reply), due,
                                                     QStringLiteral("{days} Days")),
                     message);
    }

    // Only the JSON true enables an action; the paging block in either spelling, numbers only.
    void actionFlagsAndPaging() {
        // The number 1 and the text "true" do not enable an action, unlike the notification
        // switches above. A list in place of the actions object must read as not allowed and not
        // fail.
        const std::pair<const char*, bool> flags[] = {
            {R"({"actions":{"canPause":true}})", true},
            {R"({"actions":{"canPause":1}})", false},
            {R"({"actions":{"canPause":"true"}})", false},
            {R"({})", false},
            {R"({"actions":[true]})", false},
        };
        for (const auto& [record, allowed] : flags)
            QCOMPARE(opac::accountActionAllowed(Json::parse(record), "canPause"), allowed);

        // These values serve as the fallback for page and page size when the reply has no usable
        // ones.
        opac::LoanHistoryQuery query;
        query.page = 3;
        query.perPage = 20;
        // A fraction in the total is cut off, so 55.7 gives 55. Numbers sent as text are ignored:
        // the third row falls back to page 3 and size 20 of the query, a last page of 1, and the 3
        // items in hand as the total. A reply without a paging block does the same.
        const std::tuple<const char*, qint64, qint64, int, qint64> paging[] = {
            {R"({"items":[{},{}],"pagination":{"currentPage":2,"lastPage":5,"perPage":50,"total":240}})", 2,
             5, 50, 240},
            {R"({"items":[{}],"pagination":{"current_page":4,"last_page":6,"per_page":10,"total":55.7}})", 4,
             6, 10, 55},
            {R"({"items":[{},{},{}],"pagination":{"currentPage":"2","total":"9"}})", 3, 1, 20, 3},
            {R"({"items":[{}]})", 3, 1, 20, 1},
        };
        for (const auto& [reply, page, last, perPage, total] : paging) {
            const opac::LoanHistoryPaging read = opac::loanHistoryPaging(Json::parse(reply), query);
            QCOMPARE(read.page, page);
            QCOMPARE(read.lastPage, last);
            QCOMPARE(read.perPage, perPage);
            QCOMPARE(read.total, total);
        }
    }
};

// Runs on a core application without a window system, so nothing tested here may create a widget.
QTEST_GUILESS_MAIN(TestAccountLogic)
#include "test_account_logic.moc"
