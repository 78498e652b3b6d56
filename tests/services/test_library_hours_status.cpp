/*
 * Checks how a branch's open or closed state, its label and its closing time are worked out from
 * the backend's status JSON and the published week. Each row of the status table carries the two
 * JSON texts and the four expected results; the test body parses the texts and passes them to the
 * resolver and to the label normaliser. Separate tests cover the rule for a published week, the
 * reading of a single clock time and its display in a locale. The rows share no state, so they can
 * be added or reordered freely, but the order of the values within a row must match the columns.
 */
#include "services/library_hours_status.h"

#include <QDateTime>
#include <QTest>

using opac::Json;

namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

// "" stands for an absent value in the expectation columns.
QString optionalText(const std::optional<bool>& value) {
    // Three states go into one text column: true, false, and a null QString for an absent value. A
    // null QString compares equal to "", so a row can expect absence with a plain empty string.
    return value ? QString::fromLatin1(*value ? "true" : "false") : QString();
}
// A marker is used here rather than an empty string, so that a closing time that is present but
// empty would not pass for an absent one.
QString optionalText(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("<none>");
}

} // namespace

class TestLibraryHoursStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The run is repeated under zones 25 hours apart; the result must not move with the client's zone.
    void runsUnderTheZoneItWasGiven() {
        // An unset TZ gives an empty array, which matches neither zone and ends in the skip.
        // Comparing the offset as well as the name proves that the process really took the zone
        // up: +14 h is 50400 seconds and -11 h is -39600, which lie 90000 seconds or 25 hours
        // apart.
        const QByteArray zone = qgetenv("TZ");
        const int offset = QDateTime::currentDateTime().offsetFromUtc();
        if (zone == "Pacific/Kiritimati")
            QCOMPARE(offset, 14 * 3600);
        else if (zone == "Pacific/Pago_Pago")
            QCOMPARE(offset, -11 * 3600);
        else
            QSKIP("run without one of the two test zones");
    }

    void status_data() {
        QTest::addColumn<QString>("currentStatus");
        QTest::addColumn<QString>("weeklyHours");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("isOpen");
        QTest::addColumn<QString>("closesText");
        QTest::addColumn<QString>("normalized");

        const QString mon9to17 = R"({"monday":{"opens":"09:00","closes":"17:00"}})";
        const QString monOvernight = R"({"monday":{"opens":"22:00","closes":"02:00"}})";
        // Label and isOpen are fixed at values that speak against being open. A row that uses this
        // status and expects "open" can therefore get it from the week and the time alone.
        auto at = [](const char* stamp) {
            return QStringLiteral(R"({"label":"hours_unavailable","isOpen":false,"checkedAt":"%1"})")
                .arg(QLatin1String(stamp));
        };
        // The return type is spelled out because a lambda with a deduced type would return the row
        // by value, and QTestData cannot be copied. The reference lets the values be streamed
        // straight into the new row.
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

        // The eight outcomes.
        row("temporarily closed wins over open hours")
            << R"({"label":"temporarily_closed","isOpen":true,"checkedAt":"2026-05-04T10:00:00+06:00"})"
            << mon9to17 << "temporarily_closed"
            << "false"
            << "<none>"
            << "temporarily_closed";
        // With no week and no status the label gets a default, but isOpen stays absent rather than
        // turning into false.
        row("nothing published, empty status") << "{}"
                                               << "{}"
                                               << "hours_unavailable"
                                               << ""
                                               << "<none>"
                                               << "hours_unavailable";
        // Without a published week the backend's label and isOpen pass through unchanged; compare
        // the rows with a week, where the time decides.
        row("nothing published keeps the backend's word") << R"({"label":"open","isOpen":true})"
                                                          << "null"
                                                          << "open"
                                                          << "true"
                                                          << "<none>"
                                                          << "open";
        // The week is an array, so it does not count as published and the label stays. The text
        // "yes" is no JSON boolean, so isOpen comes out absent instead of true.
        row("a list is no published week") << R"({"label":"closed","isOpen":"yes"})"
                                           << R"([{"monday":{}}])"
                                           << "closed"
                                           << ""
                                           << "<none>"
                                           << "closed";
        // Once a week is published, a missing status gives firm defaults: the label "closed" and
        // isOpen false, not absent as in the row with nothing published.
        row("published, no status at all") << "null" << mon9to17 << "closed"
                                           << "false"
                                           << "<none>"
                                           << "closed";
        // 2025 is no leap year, so 29 February does not exist and the week cannot be consulted.
        // The label "open" is kept while the missing isOpen becomes false, so the two may
        // disagree.
        row("published, unusable time keeps the label")
            << R"({"label":"open","checkedAt":"2025-02-29T10:00"})" << mon9to17 << "open"
            << "false"
            << "<none>"
            << "open";
        // The two label functions part ways here. The resolved label stays "hours_unavailable",
        // whereas the normalised one turns into "closed" because a week is published, even with
        // isOpen true.
        row("published, unusable time, isOpen true")
            << R"({"label":"hours_unavailable","isOpen":true,"checkedAt":"soon"})" << mon9to17
            << "hours_unavailable"
            << "true"
            << "<none>"
            << "closed";
        row("small t is unusable") << R"({"label":"open","isOpen":true,"checkedAt":"2026-05-04t10:00:00"})"
                                   << mon9to17 << "open"
                                   << "true"
                                   << "<none>"
                                   << "open";
        row("leading blank is unusable")
            << R"({"label":"open","checkedAt":" 2026-05-04T10:00:00"})" << mon9to17 << "open"
            << "false"
            << "<none>"
            << "open";
        // A digit test by Unicode category, such as QChar::isDigit, would let these digits
        // through. The row pins the stamp to ASCII digits.
        row("Bengali digits are unusable") << R"({"checkedAt":"২০২৬-০৫-০৪T10:00"})" << mon9to17 << "closed"
                                           << "false"
                                           << "<none>"
                                           << "closed";
        // The label "x" is a word the week could not produce, so seeing it in the result proves
        // that the backend's label was used and not the hours.
        row("30 February is unusable") << R"({"label":"x","checkedAt":"2026-02-30T10:00"})" << mon9to17 << "x"
                                       << "false"
                                       << "<none>"
                                       << "x";
        row("hour 24 is unusable") << R"({"label":"x","checkedAt":"2026-05-04T24:00"})" << mon9to17 << "x"
                                   << "false"
                                   << "<none>"
                                   << "x";
        // 4 May 2026 is a Monday, the day that mon9to17 describes. 08:59 is minute 539 and the
        // opening is minute 540, so the window has not begun.
        row("before opening") << at("2026-05-04T08:59:00") << mon9to17 << "closed"
                              << "false"
                              << "<none>"
                              << "closed";
        row("at opening") << at("2026-05-04T09:00:00") << mon9to17 << "open"
                          << "true"
                          << "17:00"
                          << "open";
        // Seconds are dropped and the closing minute belongs to the window: 17:00:59 is minute
        // 1020, equal to the closing time, and still open. The next row, minute 1021, is closed.
        row("at closing") << at("2026-05-04T17:00:59") << mon9to17 << "open"
                          << "true"
                          << "17:00"
                          << "open";
        row("after closing") << at("2026-05-04T17:01:00") << mon9to17 << "closed"
                             << "false"
                             << "<none>"
                             << "closed";
        // 5 May is a Tuesday. Monday's window ends on Monday, so nothing carries over from the day
        // before.
        row("no entry today") << at("2026-05-05T10:00:00") << mon9to17 << "closed"
                              << "false"
                              << "<none>"
                              << "closed";
        // The week still counts as published although its entry is unusable: the label becomes
        // "closed" instead of staying at the "hours_unavailable" that the status carries.
        row("entry is no object") << at("2026-05-04T10:00:00") << R"({"monday":"09:00-17:00"})"
                                  << "closed"
                                  << "false"
                                  << "<none>"
                                  << "closed";
        row("closed true beats valid times")
            << at("2026-05-04T10:00:00") << R"({"monday":{"closed":true,"opens":"09:00","closes":"17:00"}})"
            << "closed"
            << "false"
            << "<none>"
            << "closed";
        // A JSON true is needed to close the day; the text "true" is passed over and the times
        // apply.
        row("closed as text does not count")
            << at("2026-05-04T10:00:00") << R"({"monday":{"closed":"true","opens":"09:00","closes":"17:00"}})"
            << "open"
            << "true"
            << "17:00"
            << "open";
        row("no closing time") << at("2026-05-04T10:00:00") << R"({"monday":{"opens":"09:00"}})"
                               << "closed"
                               << "false"
                               << "<none>"
                               << "closed";
        // The malformed opening time costs Monday its window and leaves Tuesday's untouched. A
        // reader that gave up on the whole week at the first bad entry would fail here.
        row("9:00 closes the day, other days count")
            << at("2026-05-05T10:00:00")
            << R"({"monday":{"opens":"9:00","closes":"17:00"},"tuesday":{"opens":"09:00","closes":"17:00"}})"
            << "open"
            << "true"
            << "17:00"
            << "open";
        row("9:00 gives no window") << at("2026-05-04T10:00:00")
                                    << R"({"monday":{"opens":"9:00","closes":"17:00"}})"
                                    << "closed"
                                    << "false"
                                    << "<none>"
                                    << "closed";
        // The \t is a JSON escape, because the raw string passes the backslash on to the parser.
        // The closing text must come out as "17:00", without the blanks it was published with.
        row("blanks around times, closing text trimmed")
            << at("2026-05-04T10:00:00") << R"({"monday":{"opens":" 09:00 ","closes":" 17:00\t"}})"
            << "open"
            << "true"
            << "17:00"
            << "open";
        // A null counts as a missing key, so the next key name is tried. The check falls on 08:00,
        // the very opening minute, which is open only if "open" was read.
        row("null opens falls back to open")
            << at("2026-05-04T08:00:00") << R"({"monday":{"opens":null,"open":"08:00","closes":"17:00"}})"
            << "open"
            << "true"
            << "17:00"
            << "open";
        // The first key that holds a value decides, even an unreadable one. 10:00 lies between
        // 08:00 and 17:00, so a fallback to "open" would give an open branch here.
        row("malformed opens does not fall back")
            << at("2026-05-04T10:00:00") << R"({"monday":{"opens":"8am","open":"08:00","closes":"17:00"}})"
            << "closed"
            << "false"
            << "<none>"
            << "closed";
        row("open and close keys") << at("2026-05-04T10:00:00")
                                   << R"({"monday":{"open":"08:00","close":"11:00"}})"
                                   << "open"
                                   << "true"
                                   << "11:00"
                                   << "open";
        row("opensAt and closes_at keys")
            << at("2026-05-04T10:00:00") << R"({"monday":{"opensAt":"08:00","closes_at":"11:30"}})"
            << "open"
            << "true"
            << "11:30"
            << "open";
        // An object with any key counts as published, whether or not it names a day. That turns
        // "hours_unavailable" into "closed" even though no window can be found.
        row("only other keys: published, never open")
            << R"({"label":"hours_unavailable","checkedAt":"2026-05-04T10:00"})"
            << R"({"note":"ask staff"})"
            << "closed"
            << "false"
            << "<none>"
            << "closed";
        row("backend label and isOpen are not consulted")
            << R"({"label":"closed","isOpen":false,"checkedAt":"2026-05-04T10:00"})" << mon9to17 << "open"
            << "true"
            << "17:00"
            << "open";

        // Across midnight: Monday 22:00 to 02:00, nothing on Tuesday.
        row("overnight, Monday 21:59") << at("2026-05-04T21:59") << monOvernight << "closed"
                                       << "false"
                                       << "<none>"
                                       << "closed";
        // A closing time before the opening time means that the window ends on the next day:
        // minute 1380 is past the opening at 1320, and the closing minute 120 belongs to Tuesday.
        row("overnight, Monday 23:00") << at("2026-05-04T23:00") << monOvernight << "open"
                                       << "true"
                                       << "02:00"
                                       << "open";
        // Tuesday has no entry, so the answer comes from the entry of the day before: minute 119
        // is not past Monday's closing minute 120.
        row("overnight, Tuesday 01:59") << at("2026-05-05T01:59") << monOvernight << "open"
                                        << "true"
                                        << "02:00"
                                        << "open";
        row("overnight, Tuesday 02:00") << at("2026-05-05T02:00") << monOvernight << "open"
                                        << "true"
                                        << "02:00"
                                        << "open";
        row("overnight, Tuesday 02:01") << at("2026-05-05T02:01") << monOvernight << "closed"
                                        << "false"
                                        << "<none>"
                                        << "closed";
        // A closed day does not cut short the night that began the day before. Yesterday's window
        // has to be looked at even when today's entry says closed.
        row("overnight, today closed")
            << at("2026-05-05T01:00")
            << R"({"monday":{"opens":"22:00","closes":"02:00"},"tuesday":{"closed":true}})"
            << "open"
            << "true"
            << "02:00"
            << "open";
        // 3 May 2026 is a Sunday, so the day before it is found by wrapping round to the other end
        // of the week. Minute 150 is within Saturday's closing minute 180.
        row("Saturday's night seen early on Sunday")
            << at("2026-05-03T02:30") << R"({"saturday":{"opens":"20:00","closes":"03:00"}})"
            << "open"
            << "true"
            << "03:00"
            << "open";
        // Sunday's window opens at minute 1200, and its part after midnight belongs to Monday.
        // Testing 02:30 against today's closing time alone would wrongly call this open.
        row("Sunday's night does not reach Sunday morning")
            << at("2026-05-03T02:30") << R"({"sunday":{"opens":"20:00","closes":"03:00"}})"
            << "closed"
            << "false"
            << "<none>"
            << "closed";
        // Equal times stand for a full day and not for an empty window: from Monday 09:00 up to
        // and including Tuesday 09:00, as the five rows below trace.
        const QString allDay = R"({"monday":{"opens":"09:00","closes":"09:00"}})";
        row("all day, Monday 08:59") << at("2026-05-04T08:59") << allDay << "closed"
                                     << "false"
                                     << "<none>"
                                     << "closed";
        row("all day, Monday 09:00") << at("2026-05-04T09:00") << allDay << "open"
                                     << "true"
                                     << "09:00"
                                     << "open";
        row("all day, Monday 23:59") << at("2026-05-04T23:59") << allDay << "open"
                                     << "true"
                                     << "09:00"
                                     << "open";
        row("all day, Tuesday 09:00") << at("2026-05-05T09:00") << allDay << "open"
                                      << "true"
                                      << "09:00"
                                      << "open";
        row("all day, Tuesday 09:01") << at("2026-05-05T09:01") << allDay << "closed"
                                      << "false"
                                      << "<none>"
                                      << "closed";

        // The written wall clock counts, whatever zone follows it.
        const QString lateMonday =
            R"({"monday":{"opens":"21:30","closes":"21:30"},"tuesday":{"closed":true}})";
        // The window opens at the very minute of the stamps, so a shift to an earlier time falls
        // before it: 21:30+06:00 turned into UTC would be 15:30 and closed. The last stamp also
        // carries a fraction of a second, which must not make it unusable.
        for (const char* stamp : {"2026-05-04T21:30:00+06:00", "2026-05-04T21:30:00Z",
                                  "2026-05-04T21:30:00-11:00", "2026-05-04T21:30:00.123+14:00"}) {
            QTest::addRow("zone %s", stamp) << at(stamp) << lateMonday << "open"
                                            << "true"
                                            << "21:30"
                                            << "open";
        }
        // 21:29:59 is cut down to minute 1289, one before the opening at 1290. Rounding to the
        // nearest minute would open the branch a second early.
        row("minute before 21:30 with a zone") << at("2026-05-04T21:29:59+06:00") << lateMonday << "closed"
                                               << "false"
                                               << "<none>"
                                               << "closed";

        // Summer-time changes in London: a skipped and a repeated 01:30, both Sunday minute 90.
        const QString sundayAt90 =
            R"({"sunday":{"opens":"01:30","closes":"01:30"},"saturday":{"closed":true}})";
        // All three dates are Sundays. A stamp passed through a London date-time could have the
        // skipped 01:30 moved to another hour, whereas the written digits give 1 * 60 + 30 = 90
        // each time. Saturday is closed, so no window from the day before can open the branch
        // instead.
        for (const char* stamp :
             {"2026-03-29T01:30:00+00:00", "2026-10-25T01:30:00+01:00", "2026-10-25T01:30:00+00:00"}) {
            QTest::addRow("summer time %s", stamp) << at(stamp) << sundayAt90 << "open"
                                                   << "true"
                                                   << "01:30"
                                                   << "open";
        }
        row("summer time, minute 89") << at("2026-03-29T01:29:00+00:00") << sundayAt90 << "closed"
                                      << "false"
                                      << "<none>"
                                      << "closed";
    }
    void status() {
        QFETCH(QString, currentStatus);
        QFETCH(QString, weeklyHours);
        QFETCH(QString, label);
        QFETCH(QString, isOpen);
        QFETCH(QString, closesText);
        QFETCH(QString, normalized);
        // The conversion to std::string gives UTF-8, which keeps the Bengali digits of one row
        // intact on their way to the parser.
        const Json status = Json::parse(currentStatus.toStdString());
        const Json hours = Json::parse(weeklyHours.toStdString());
        const opac::LibraryHoursStatus result = opac::resolveLibraryHoursStatus(status, hours);
        QCOMPARE(result.label, label);
        QCOMPARE(optionalText(result.isOpen), isOpen);
        QCOMPARE(optionalText(result.closesText), closesText);
        // The normalised label is worked out from the raw inputs, not from the result above, so
        // its column is checked on its own. It can differ from the label, as in the row with
        // "hours_unavailable" and isOpen true.
        QCOMPARE(opac::normalizedLibraryStatusLabel(status, hours), normalized);
    }

    void publishedHours() {
        // The rule is an object with at least one key. What the key is called and what it holds do
        // not matter, so even {"note":null} counts.
        QVERIFY(!opac::hasPublishedWeeklyHours(parse("{}")));
        QVERIFY(!opac::hasPublishedWeeklyHours(parse("null")));
        QVERIFY(!opac::hasPublishedWeeklyHours(parse(R"(["monday"])")));
        QVERIFY(opac::hasPublishedWeeklyHours(parse(R"({"note":null})")));
    }

    void clockTime_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("minuteOfDay"); // -1: not a clock time
        // Surrounding blanks are dropped and 9 * 60 + 0 gives 540. Two digits are needed on each
        // side of the colon, so "9:00" below is refused while " 09:00 " is read.
        QTest::newRow("blanks around") << R"(" 09:00 ")" << 540;
        QTest::newRow("midnight") << R"("00:00")" << 0;
        QTest::newRow("last minute") << R"("23:59")" << 1439;
        QTest::newRow("one-digit hour") << R"("9:00")" << -1;
        QTest::newRow("hour 24") << R"("24:00")" << -1;
        QTest::newRow("minute 60") << R"("09:60")" << -1;
        QTest::newRow("seconds") << R"("09:00:00")" << -1;
        QTest::newRow("Bengali digits") << R"("০৯:০০")" << -1;
        // This is the JSON number 900, not a text, and it is refused for its type.
        QTest::newRow("a number") << "900" << -1;
        QTest::newRow("null") << "null" << -1;
    }
    void clockTime() {
        QFETCH(QString, json);
        QFETCH(int, minuteOfDay);
        const auto time = opac::parseLibraryClockTime(Json::parse(json.toStdString()));
        // Valid times run from 0 to 1439, so -1 cannot be mistaken for one and serves as the sign
        // of a refused text.
        QCOMPARE(time ? time->hour * 60 + time->minute : -1, minuteOfDay);
    }

    void closingTimeDisplay() {
        const QLocale en(QStringLiteral("en"));
        QCOMPARE(opac::formatLibraryClockTime(QStringLiteral("17:00"), en, true), QStringLiteral("17:00"));
        const QString twelve = opac::formatLibraryClockTime(QStringLiteral(" 17:05 "), en, false);
        // Only the two ends are compared, because the character between the time and "PM" depends
        // on the locale data: a plain or a narrow no-break space. The hour is 17 - 12 = 5, and the
        // blanks around the input are gone.
        QVERIFY2(twelve.startsWith(QStringLiteral("5:05")) && twelve.endsWith(QStringLiteral("PM")),
                 qPrintable(twelve));
        // The digits follow the page's language.
        QCOMPARE(opac::formatLibraryClockTime(QStringLiteral("17:00"), QLocale(QStringLiteral("bn")), true),
                 QStringLiteral("১৭:০০"));
        // Text that is no clock time comes back unchanged, so a page can still show what was
        // published.
        QCOMPARE(opac::formatLibraryClockTime(QStringLiteral("5pm"), en, true), QStringLiteral("5pm"));
        // 01:30 is skipped by London's clocks on 29 March 2026 and still shows.
        QCOMPARE(opac::formatLibraryClockTime(QStringLiteral("01:30"), en, true), QStringLiteral("01:30"));
    }
};

// A core application is enough here: nothing in these tests creates a widget, so they run without
// a display.
QTEST_GUILESS_MAIN(TestLibraryHoursStatus)
#include "test_library_hours_status.moc"
