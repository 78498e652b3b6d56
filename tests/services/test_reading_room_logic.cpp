/*
 * Checks the plain functions behind reading room booking: duration choices, settings limits,
 * reservation status and texts, open slots, the request body and day arithmetic. Settings and
 * replies are mostly written as JSON text, turned into Json by one helper and handed straight to
 * the functions, so no widget or server takes part. Where a slot has a partner ending in _data, Qt
 * Test calls the partner first to fill a table and then runs the slot once per row. The test
 * object holds no fields, so one test leaves nothing behind in it for the next.
 */
#include "services/reading_room_booking.h"
#include "services/reading_room_reservations.h"

#include "core/opac_strings.h"

#include <QTest>
#include <QTimeZone>

using namespace opac;

namespace {

// toStdString() gives UTF-8, so text outside ASCII reaches the parser intact.
Json parse(const QString& text) {
    return Json::parse(text.toStdString());
}

} // namespace

class TestReadingRoomLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Durations run from the minimum in steps of the slot length while they stay within the
    // maximum. With 60, 100 and a step raised from 5 to 15 that is 60, 75 and 90, as 105 would
    // pass 100. Whole hours are labelled in hours, the others in minutes.
    void durations_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("none set") << "{}" << QStringList{"1 hours", "2 hours", "3 hours", "4 hours"};
        QTest::newRow("step below 15 is 15")
            << R"({"minimum_minutes":60,"maximum_minutes":100,"slot_minutes":5})"
            << QStringList{"1 hours", "75 min", "90 min"};
        // The step of 5000 is cut to 1440, giving 60, 1500 and 2940 minutes, which are 1, 25 and
        // 49 hours; the next, 4380, passes 3000.
        QTest::newRow("step above a day is a day")
            << R"({"minimum_minutes":60,"maximum_minutes":3000,"slot_minutes":5000})"
            << QStringList{"1 hours", "25 hours", "49 hours"};
        QTest::newRow("minutes that are no whole hours")
            << R"({"minimum_minutes":30,"maximum_minutes":100,"slot_minutes":45})"
            << QStringList{"30 min", "75 min"};
        QTest::newRow("maximum reached exactly")
            << R"({"minimum_minutes":60,"maximum_minutes":180,"slot_minutes":60})"
            << QStringList{"1 hours", "2 hours", "3 hours"};
        // A minimum past the maximum gives an empty list, not a single choice, so callers must
        // cope with no durations.
        QTest::newRow("minimum above maximum")
            << R"({"minimum_minutes":300,"maximum_minutes":240})" << QStringList{};
        // Cutting gives 90, 150 and a step of 60, so 90 and 150 both fit. Rounding would start the
        // list at 91.
        QTest::newRow("fractions are cut")
            << R"({"minimum_minutes":90.9,"maximum_minutes":150.99,"slot_minutes":60.5})"
            << QStringList{"90 min", "150 min"};
        // Here true must not be read as the number 1: that would be raised to a step of 15 and
        // give thirteen choices instead of four.
        QTest::newRow("texts and nulls take the defaults")
            << R"({"minimum_minutes":null,"maximum_minutes":"x","slot_minutes":true})"
            << QStringList{"1 hours", "2 hours", "3 hours", "4 hours"};
    }
    void durations() {
        QFETCH(QString, settings);
        QFETCH(QStringList, labels);
        QStringList shown;
        for (const ReadingRoomDuration& option :
             readingRoomDurations(readingRoomSettings(parse(settings)), "en"))
            shown << option.label;
        QCOMPARE(shown, labels);
    }

    // A wild maximum or a range at the edge of 64 bits gives a bounded list and no overflow.
    void durationsStayBounded() {
        const auto wide = readingRoomDurations(
            readingRoomSettings(parse(R"({"minimum_minutes":15,"maximum_minutes":9e15,"slot_minutes":15})")),
            "en");
        QCOMPARE(wide.size(), kReadingRoomMaxDurations);
        // The first entry is 15 and the last is 95 steps further, 1440 minutes, so the cap is 96
        // entries.
        QCOMPARE(wide.last().minutes, 15 + 95 * 15);
        ReadingRoomSettings edge;
        // The two values are INT64_MAX - 20 and INT64_MAX - 5. A third would need INT64_MAX + 10,
        // which a signed 64-bit number can't hold, so the list has to end without forming that
        // sum.
        edge.minimumMinutes = INT64_MAX - 20;
        edge.maximumMinutes = INT64_MAX;
        edge.slotMinutes = 15;
        const auto near = readingRoomDurations(edge, "en");
        QCOMPARE(near.size(), 2);
        QCOMPARE(near.last().minutes, INT64_MAX - 5);
    }

    // The days ahead default to 7, are held between 0 and 365, and lose their fraction: 2.7
    // becomes 2.
    void settingsClamps() {
        const ReadingRoomSettings none = readingRoomSettings(Json::object());
        QCOMPARE(none.advanceBookingDays, 7);
        QCOMPARE(readingRoomSettings(parse(R"({"advance_booking_days":1000})")).advanceBookingDays, 365);
        QCOMPARE(readingRoomSettings(parse(R"({"advance_booking_days":-3})")).advanceBookingDays, 0);
        QCOMPARE(readingRoomSettings(parse(R"({"advance_booking_days":2.7})")).advanceBookingDays, 2);
        QCOMPARE(readingRoomDurationLabel(120, "ar"),
                 QStringLiteral("2 ") + OpacStrings::get("ar", QStringLiteral("hours")));
    }

    // The status cells are raw JSON, quotes included, because they are pasted into the reservation
    // text; that is how the last row can pass a real null.
    void reservationStatuses_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("cancellable");
        QTest::addColumn<QString>("label");
        QTest::newRow("pending") << "\"pending\"" << true << true << "pending";
        QTest::newRow("confirmed in capitals") << "\"CONFIRMED\"" << true << true << "confirmed";
        // Listing and labelling ignore both case and surrounding blanks, while cancelling ignores
        // case only. This row is therefore shown but can't be cancelled, unlike "CONFIRMED" above.
        QTest::newRow("confirmed with blanks") << "\" Confirmed \"" << true << false << "confirmed";
        QTest::newRow("checked in") << "\"checked_in\"" << true << false << "checked in";
        QTest::newRow("cancelled") << "\"cancelled\"" << false << false << "cancelled";
        QTest::newRow("missing") << "null" << false << false << "";
    }
    void reservationStatuses() {
        QFETCH(QString, status);
        QFETCH(bool, listed);
        QFETCH(bool, cancellable);
        QFETCH(QString, label);
        const Json reservation = parse(QStringLiteral(R"({"id":1,"status":%1})").arg(status));
        QCOMPARE(isActiveReadingRoomReservation(reservation), listed);
        QCOMPARE(isCancellableReadingRoomReservation(reservation), cancellable);
        QCOMPARE(readingRoomReservationStatusLabel(reservation, "en"), label);
    }

    void activeListKeepsOrderAndSkipsOthers() {
        // The bare string and the null stand among the objects to show that entries of another
        // type are skipped without disturbing the order of the rest.
        const Json items = parse(R"([{"id":1,"status":"confirmed"},"pending",{"id":2,"status":"expired"},
                                     {"id":3,"status":"checked_in"},null,{"id":4,"status":"pending"}])");
        QStringList ids;
        for (const Json& reservation : activeReadingRoomReservations(items))
            ids << jsonText(reservation, "id");
        QCOMPARE(ids, (QStringList{"1", "3", "4"}));
        // An object in place of the array gives an empty list, even though it holds an "items"
        // array.
        QVERIFY(activeReadingRoomReservations(parse(R"({"items":[]})")).isEmpty());
    }

    void period_data() {
        QTest::addColumn<QString>("reservation");
        QTest::addColumn<QString>("period");
        const QString utc = R"("starts_at":"2026-12-17T04:00:00Z","ends_at":"2026-12-17T06:00:00Z")";
        QTest::newRow("local fields")
            << QStringLiteral(R"({"local_date":"2026-12-17","local_start":" 10:00 ","local_end":"12:00",%1})")
                   .arg(utc)
            << "17/12/2026 10:00 – 12:00";
        // One blank local field is enough to set aside all three. The period is then worked out
        // from the UTC pair, where 04:00Z is 10:00 in Dhaka, and the date stands at both ends.
        QTest::newRow("one local field blank")
            << QStringLiteral(R"({"local_date":"2026-12-17","local_start":"  ","local_end":"12:00",%1})")
                   .arg(utc)
            << "17/12/2026 10:00 – 17/12/2026 12:00";
        QTest::newRow("start and end only")
            << QStringLiteral("{%1}").arg(utc) << "17/12/2026 10:00 – 17/12/2026 12:00";
    }
    void period() {
        QFETCH(QString, reservation);
        QFETCH(QString, period);
        // U+2066 and U+2069 open and close a left-to-right isolate, which keeps the start before
        // the end inside right-to-left text.
        period = QChar(0x2066) + period + QChar(0x2069);
        QCOMPARE(readingRoomReservationPeriod(parse(reservation), {QStringLiteral("d/m/Y"), "Asia/Dhaka"}),
                 period);
    }

    void places() {
        QCOMPARE(readingRoomReservationPlace(parse(R"({"table_identifier":"T1","seat_identifier":"S2"})")),
                 QStringLiteral("T1 · S2"));
        QCOMPARE(readingRoomReservationPlace(parse(R"({"seat_identifier":"S2"})")), QStringLiteral(" · S2"));
        QCOMPARE(readingRoomReservationPlace(parse(R"({"table_identifier":"T1","seat_identifier":null})")),
                 QStringLiteral("T1"));
        QCOMPARE(readingRoomPositionLabel(parse(R"({"table":"Table 3","seat":4})")),
                 QStringLiteral("Table 3 · 4"));
    }

    void availabilityReply() {
        // Two of the five entries survive: "b" has nothing free, "c" has no count and "x" is no
        // object. "d" stays because 0.5 is above zero, so the test is not for a whole number.
        const Json reply = parse(R"({"slots":[
            {"startsAt":"a","localStart":"09:00","localEnd":"10:00","available":2},
            {"startsAt":"b","available":0},{"startsAt":"c"},"x",
            {"startsAt":"d","localStart":"11:00","localEnd":"12:00","available":0.5}]})");
        const QList<Json> open = readingRoomOpenSlots(reply);
        QCOMPARE(open.size(), 2);
        QCOMPARE(readingRoomSlotLabel(open[0], "en"), QChar(0x2066) + QStringLiteral("09:00 – 10:00") +
                                                          QChar(0x2069) + QStringLiteral(" · 2 available"));
        QCOMPARE(jsonText(open[1], "startsAt"), QStringLiteral("d"));
        QCOMPARE(readingRoomPositionPrice(parse(R"({"totalAmount":150.5})")), QStringLiteral("150.5"));
        // Zero, negative and absent totals all give an empty text, so an empty result means there
        // is no price to show.
        for (const char* none : {R"({"totalAmount":0})", R"({"totalAmount":-5})", "{}"})
            QVERIFY(readingRoomPositionPrice(parse(none)).isEmpty());
    }

    // A reply of any length offers a day's worth of start times, each with a bounded set of places.
    void oversizedAvailability() {
        Json positions = Json::array();
        for (int i = 0; i < 100'000; ++i)
            positions.push_back(Json{{"tableId", i}, {"table", "T"}});
        Json starts = Json::array();
        for (int i = 0; i < 1'000; ++i)
            starts.push_back(Json{{"startsAt", std::to_string(i)}, {"available", 1}});
        // Only the first start time carries the 100,000 places; the others have none.
        starts[0]["positions"] = positions;
        const QList<Json> open = readingRoomOpenSlots(Json{{"slots", starts}});
        QCOMPARE(open.size(), kReadingRoomMaxSlots);
        // The start times are named by their index, so this shows that the first entries are kept
        // and the tail is dropped.
        QCOMPARE(jsonText(open.last(), "startsAt"), QString::number(kReadingRoomMaxSlots - 1));
        QCOMPARE(readingRoomSlotPositions(open[0]).size(), kReadingRoomMaxPositions);
    }

    void reservationRequest() {
        const Json slot = parse(R"({"startsAt":"2026-12-17T04:00:00Z","endsAt":"2026-12-17T05:00:00Z"})");
        const Json position = parse(R"({"tableId":7,"seatId":"s-2","table":"T","seat":"S"})");
        // Comparing the dumped text checks key order and types as well: the table id stays a
        // number and the seat id a string, just as the position gave them.
        QCOMPARE(
            QString::fromStdString(readingRoomReservationBody("12", slot, position).dump()),
            QStringLiteral(
                R"({"room_id":"12","table_id":7,"seat_id":"s-2","starts_at":"2026-12-17T04:00:00Z","ends_at":"2026-12-17T05:00:00Z"})"));
        QVERIFY(readingRoomReservationPending(parse(R"({"reservation":{"status":"pending"}})")));
        // Pending is matched exactly, without trimming or changing case, unlike the status tests
        // for the list. An array in place of the reservation counts as not pending.
        for (const char* other : {R"({"reservation":{"status":" Pending "}})",
                                  R"({"reservation":{"status":"confirmed"}})", R"({"reservation":[]})", "{}"})
            QVERIFY(!readingRoomReservationPending(parse(other)));
    }

    void days() {
        const QDate day(2026, 3, 5);
        QCOMPARE(readingRoomRequestDay(day), QStringLiteral("2026-03-05"));
        QCOMPARE(readingRoomFieldDay(day), QStringLiteral("05/03/2026"));
        // Day and month are padded to two digits, but the year is not padded to four.
        QCOMPARE(readingRoomFieldDay(QDate(926, 1, 2)), QStringLiteral("02/01/926"));
        // This moment is 02:30 on the 17th in Dhaka and 15:30 on the 16th in New York, so the zone
        // alone decides the day.
        const QDateTime late = QDateTime::fromString("2026-12-16T20:30:00Z", Qt::ISODate);
        QCOMPARE(readingRoomToday(late, "Asia/Dhaka"), QDate(2026, 12, 17));
        QCOMPARE(readingRoomToday(late, "America/New_York"), QDate(2026, 12, 16));
        // 24 hours after 23:30 on the eve of the change to summer time is 00:30 two days later.
        const QDateTime eve = QDateTime::fromString("2026-03-28T23:30:00Z", Qt::ISODate);
        QCOMPARE(readingRoomLastDay(eve, "Europe/London", 1), QDate(2026, 3, 30));
        QCOMPARE(readingRoomLastDay(eve, "Europe/London", 0), QDate(2026, 3, 28));
    }
};

// The guiless main creates a QCoreApplication, which is enough as long as no test here makes a
// widget.
QTEST_GUILESS_MAIN(TestReadingRoomLogic)
#include "test_reading_room_logic.moc"
