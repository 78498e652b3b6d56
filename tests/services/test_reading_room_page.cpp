/*
 * Drives the reading room reservation page through clicks, keys and menu choices against a sandbox
 * server, then checks what the page shows, its state and the requests that arrived. Before a test,
 * init() supplies a new sandbox, a token, the stored tenant and library and a fixed clock; the
 * test then calls makePage() and waits for the first load. Changes to the sample data and queued
 * failures must be in place before the request they are meant for. Waiting relies on the page's
 * loading flags, so an action has to raise its flag before the wait begins.
 */
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "services/reading_room_cancel_dialog.h"
#include "services/reading_room_reservation_page.h"
#include "services/reading_room_widgets.h"
#include "test_support.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_inline_notice.h"
#include "widgets/opac_modal_barrier.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_select_field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

using namespace opac;
using sandbox::RecordedRequest;
using sandbox::Response;

namespace {

// A Wednesday morning in Dhaka, far enough ahead that the sandbox's own clock sees no slot as past.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2031-03-05T02:00:00Z"), Qt::ISODate);

} // namespace

// Fields are destroyed in reverse order of declaration, so the host and its page go before the api
// they use, and the api before the sandbox and the platform. Keep that order when adding a field.
class TestReadingRoomPage : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform;
    std::unique_ptr<sandbox::Sandbox> box;
    std::unique_ptr<OpacApi> api;
    std::unique_ptr<QWidget> host;
    // Owned by the host, which becomes its parent through the layout. It must not be used once the
    // host is reset; makePage() sets it again.
    ReadingRoomReservationPage* page = nullptr;

    // Counts exact matches on the path without its query, among the requests the current sandbox
    // has recorded. As init() replaces the sandbox, the count starts at zero for each test.
    int count(const std::string& method, const std::string& path) {
        int n = 0;
        for (const auto& r : box->requests())
            n += (r.method == method && r.path == "/v1/opac" + path) ? 1 : 0;
        return n;
    }
    // Lists are rebuilt and their old rows deleted later: the shown one wins.
    template <typename T = QWidget> T* find(const QString& name) {
        // Falls back to the first hidden match and gives null only when the name is unknown. A
        // result alone doesn't prove that the widget can be seen, so tests of visibility must also
        // ask isVisible().
        const QList<T*> all = host->findChildren<T*>(name);
        for (T* widget : all) {
            if (widget->isVisible())
                return widget;
        }
        return all.isEmpty() ? nullptr : all.first();
    }
    // QAbstractButton::click() does nothing on a disabled button, so the checks come first and
    // tell missing, hidden and disabled apart. QVERIFY2 returns from the function it stands in: a
    // failure is recorded and leaves click(), but the calling test method goes on.
    void click(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        QVERIFY2(button, qPrintable(name + " missing"));
        QVERIFY2(button->isVisible(), qPrintable(name + " hidden"));
        QVERIFY2(button->isEnabled(), qPrintable(name + " disabled"));
        button->click();
    }
    // Opens the menu with a mouse click and picks a row. The index starts at 0 and counts disabled
    // rows too, such as the one at the top of the library picker.
    void choose(OpacSelectField* field, int index) {
        QTest::mouseClick(field->trigger(), Qt::LeftButton);
        QVERIFY(field->isMenuOpen());
        field->itemRow(index)->click();
        test::settle();
    }
    // Runs the event loop until the flag falls or Qt Test's time limit passes. It returns at once
    // if no load has begun, so start the load first; settling afterwards lets the rebuilt rows
    // take their place.
    void waitLoaded() {
        QTRY_VERIFY(!page->state().loading);
        test::settle();
    }
    // Callers use this straight after a click and count on the click having raised the flag before
    // it returned.
    void waitAvailability() { QTRY_VERIFY(!page->state().loadingAvailability); }
    // The container must exist, as the result of find() is used unchecked, and its items must be
    // buttons, as the cast is not checked either.
    QStringList chipTexts(const QString& container) {
        QStringList texts;
        for (QWidget* chip : find<ReadingRoomWrap>(container)->items())
            texts << static_cast<QAbstractButton*>(chip)->text();
        return texts;
    }
    // Error notices share a name prefix, so the first visible one is taken whichever part of the
    // page it belongs to. An empty text means that no error is shown.
    QString errorShown() {
        for (auto* notice :
             host->findChildren<OpacInlineNotice*>(QRegularExpression("^reading-room-error-"))) {
            if (notice->isVisible())
                return notice->message();
        }
        return QString();
    }
    QString noticeShown() {
        for (auto* notice :
             host->findChildren<OpacInlineNotice*>(QRegularExpression("^reading-room-notice-"))) {
            if (notice->isVisible())
                return notice->message();
        }
        return QString();
    }

    // Builds a page for one library, with two libraries to pick from. Leaving out onSelected
    // passes an empty function, which is the case where the page has no way to report a choice of
    // library.
    void makePage(const QString& libraryId = QStringLiteral("dhanmondi"), const QString& zone = "Asia/Dhaka",
                  std::function<void(const QString&)> onSelected = {}) {
        // Assigning a new host destroys the old one together with its page, so a test may call
        // makePage() twice.
        host = std::make_unique<QWidget>();
        // Language, date format and zone are set on the host before the page is created and shown
        // inside it.
        opacSetLanguageOn(host.get(), QStringLiteral("en"));
        opacSetDisplayFormatOn(host.get(), {QStringLiteral("d/m/Y"), zone});
        auto* layout = new QVBoxLayout(host.get());
        page = new ReadingRoomReservationPage(
            api.get(), [] {}, libraryId, QStringLiteral("Dhanmondi Branch"),
            {Json{{"id", "dhanmondi"}, {"name", "Dhanmondi Branch"}},
             Json{{"id", "olaya"}, {"name", "Olaya"}}},
            std::move(onSelected));
        layout->addWidget(page);
        host->resize(1100, 900);
        host->show();
        test::settle();
    }

private Q_SLOTS:
    // Runs once, before the first init(). The platform object has to live for the whole run
    // because its registrar is handed over by address. The one OpacApi serves all the tests,
    // although init() later points the configuration at other sandboxes.
    void initTestCase() {
        test::isolateTestEnvironment();
        platform = std::make_unique<test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        api = std::make_unique<OpacApi>();
    }

    // The host goes first, so no page is left while the sandbox under it is replaced. The new
    // sandbox has its own address and issues its own token, which is why both are stored again
    // here.
    void init() {
        host.reset();
        page = nullptr;
        box = std::make_unique<sandbox::Sandbox>(); // fresh sample data
        QVERIFY(box->start());
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        platform->secureStorage.values.insert(QStringLiteral("opac_token"),
                                              QString::fromStdString(box->issueToken("m-417")));
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
        opacPreferences().setValue(QStringLiteral("opac_library"), QStringLiteral("dhanmondi"));
        // Fixes the time at 08:00 on 5 March 2031 in Dhaka. A test that needs another moment sets
        // its own clock before makePage().
        OpacPlatform::setClock([] { return kNow; });
    }

    // The page is destroyed while the test's clock still stands; only then is the clock override
    // cleared.
    void cleanup() {
        host.reset();
        OpacPlatform::setClock({});
    }

    // "Today" is the library's day (the computer here runs on Pago Pago's clock, 17 hours behind
    // Dhaka), and the picker's last day is 24-hour steps ahead, across a change to summer time.
    void theLibrarysDay() {
        // 20:30 UTC on the 16th is 02:30 on the 17th in Dhaka, but still the morning of the 16th
        // in Pago Pago. A page that used the computer's day would show and request the 16th.
        OpacPlatform::setClock([] { return QDateTime::fromString("2026-12-16T20:30:00Z", Qt::ISODate); });
        makePage();
        waitLoaded();
        QCOMPARE(find<QAbstractButton>("reading-room-date-field")->text(), QStringLiteral("17/12/2026"));
        QCOMPARE(page->firstBookableDay(), QDate(2026, 12, 17));
        click("reading-room-availability-action");
        QTRY_VERIFY(box->lastRequest("GET", "/v1/opac/reading-rooms/11/availability").has_value());
        QCOMPARE(box->lastRequest("GET", "/v1/opac/reading-rooms/11/availability")
                     ->queryValue("date")
                     .value_or(""),
                 "2026-12-17");
        waitAvailability();
        click("reading-room-date-field");
        auto* calendar = find<QCalendarWidget>("reading-room-date-calendar");
        QVERIFY(calendar && calendar->isVisible());
        QCOMPARE(calendar->minimumDate(), QDate(2026, 12, 17));
        QCOMPARE(calendar->selectedDate(), QDate(2026, 12, 17));
        click("reading-room-date-cancel");

        // The settings arrive with the load, so the shorter booking range must be stored before
        // the second page is made.
        box->updateData("reading_rooms", [](Json& data) {
            data["libraries"]["dhanmondi"]["settings"]["advance_booking_days"] = 1;
        });
        // In London this is 23:30 on the 28th, in winter time. One step of 24 hours ends at 23:30
        // UTC on the 29th, which summer time makes 00:30 on the 30th, so one day ahead allows two
        // dates more.
        OpacPlatform::setClock([] { return QDateTime::fromString("2026-03-28T23:30:00Z", Qt::ISODate); });
        makePage(QStringLiteral("dhanmondi"), QStringLiteral("Europe/London"));
        waitLoaded();
        QCOMPARE(page->firstBookableDay(), QDate(2026, 3, 28));
        QCOMPARE(page->lastBookableDay(), QDate(2026, 3, 30));
    }

    void blankLibraryShowsThePickerAndSendsNothing() {
        QStringList chosen;
        // An id of blanks only counts as no library.
        makePage(QStringLiteral("  "), QStringLiteral("Asia/Dhaka"),
                 [&](const QString& id) { chosen << id; });
        waitLoaded();
        QVERIFY(page->state().needsLibrary);
        QCOMPARE(count("GET", "/reading-rooms") + count("GET", "/reading-room-reservations"), 0);
        auto* select = find<OpacSelectField>("reading-room-inline-library-select");
        QVERIFY(select->isVisible() && select->isEnabled());
        // A disabled first entry stands before the two libraries, which puts Olaya at index 2.
        QCOMPARE(select->items().size(), 3);
        QVERIFY(!select->items()[0].enabled);
        choose(select, 2);
        QCOMPARE(chosen, QStringList{"olaya"});
        // The choice goes out through the callback alone: the field itself stays on its empty
        // value.
        QCOMPARE(select->currentValue().toString(), QString());

        // Without a callback (opened from member services) the field is disabled.
        makePage(QString(), QStringLiteral("Asia/Dhaka"));
        waitLoaded();
        QVERIFY(!find<OpacSelectField>("reading-room-inline-library-select")->isEnabled());
    }

    // A load lists the current reservations, picks the first room and the minimum duration; a reload
    // keeps a room that still exists, switches from one that is gone, keeps it when there are none.
    void loadResetsTheForm() {
        makePage();
        waitLoaded();
        QCOMPARE(page->state().roomId, QStringLiteral("11"));
        QCOMPARE(page->state().durationMinutes, 60);
        QCOMPARE(find<QAbstractButton>("reading-room-date-field")->text(), QStringLiteral("05/03/2031"));
        QStringList rows;
        for (const Json& reservation : page->state().reservations)
            rows << jsonText(reservation, "id");
        QCOMPARE(rows, (QStringList{"7001", "7002", "7003", "7004"}));
        QVERIFY(find("cancel-reading-room-reservation-7001"));
        QVERIFY(find("cancel-reading-room-reservation-7002"));
        QVERIFY(!find("cancel-reading-room-reservation-7003")); // " Confirmed "
        QVERIFY(!find("cancel-reading-room-reservation-7004")); // checked in
        QCOMPARE(find("reading-room-reservation-7004")
                     ->findChild<OpacElidedText*>("reading-room-reservation-period")
                     ->text()
                     .endsWith(QStringLiteral(" · checked in")),
                 true);

        choose(find<OpacSelectField>("reading-room-room-select"), 1);
        choose(find<OpacSelectField>("reading-room-duration-select"), 2);
        QCOMPARE(page->state().roomId, QStringLiteral("media-2"));
        QCOMPARE(page->state().durationMinutes, 180);
        // The key is sent to a button, not to the page, so this also shows that F5 works while a
        // control inside the page has the focus.
        QTest::keyClick(find<QAbstractButton>("reading-room-availability-action"), Qt::Key_F5);
        // Waiting for the second request first makes sure that the reload has begun; otherwise
        // waitLoaded() could return on the state of the first load.
        QTRY_COMPARE(count("GET", "/reading-rooms"), 2);
        waitLoaded();
        QCOMPARE(page->state().roomId, QStringLiteral("media-2"));
        // The reload kept the room but put the duration back from 180 to the minimum of 60.
        QCOMPARE(page->state().durationMinutes, 60);

        // Index 1 is the room chosen above, so the next load no longer finds it and falls back to
        // the first room.
        box->updateData("reading_rooms",
                        [](Json& data) { data["libraries"]["dhanmondi"]["rooms"].erase(1); });
        opacLaunch(page->_load(), "test");
        waitLoaded();
        QCOMPARE(page->state().roomId, QStringLiteral("11"));
        box->updateData("reading_rooms",
                        [](Json& data) { data["libraries"]["dhanmondi"]["rooms"] = Json::array(); });
        opacLaunch(page->_load(), "test");
        waitLoaded();
        // With no rooms there is nothing to switch to: the old id stays in the state while the
        // booking card is hidden, so a room id doesn't prove that the room exists.
        QCOMPARE(page->state().roomId, QStringLiteral("11"));
        QVERIFY(find("reading-room-no-rooms")->isVisible());
        QCOMPARE(find<OpacEmpty>("reading-room-no-rooms")->message(),
                 QStringLiteral("No reading rooms are configured for Dhanmondi Branch."));
        QVERIFY(!find("reading-room-booking-card")->isVisible());
    }

    // Overlapping loads: only the newest applies its result and ends the waiting.
    void newestLoadWins() {
        makePage();
        waitLoaded();
        // Delays one reply by 400 ms and is then used up, so the first of the two loads below is
        // slow and the second is not.
        box->fail("GET", "/v1/opac/reading-rooms", {0, {}, std::chrono::milliseconds(400)}, 1);
        opacLaunch(page->_load(), "test");
        // Removing a room between the two loads makes their results differ: one room can only come
        // from the newer load.
        box->updateData("reading_rooms",
                        [](Json& data) { data["libraries"]["dhanmondi"]["rooms"].erase(0); });
        opacLaunch(page->_load(), "test");
        QTRY_VERIFY(!page->state().loading);
        QCOMPARE(page->state().rooms.size(), 1);
        QTRY_COMPARE(count("GET", "/reading-rooms"), 3);
        // Waits longer than the 400 ms delay, so that the late reply has time to arrive before the
        // list is checked again.
        QTest::qWait(450);
        QCOMPARE(page->state().rooms.size(), 1); // the slow first reply came last and was dropped
    }

    // A room id that needs encoding (and holds "%1") goes out as one segment; its times load.
    void availabilityOfARoomWhoseIdNeedsEncoding() {
        // Sent as it stands, this id would split into several segments with a ".." among them, and
        // its "%1" looks like a placeholder of QString::arg(). Encoded, each slash becomes %2F,
        // the blank %20 and the percent sign %25.
        box->updateData("reading_rooms",
                        [](Json& data) { data["libraries"]["dhanmondi"]["rooms"][0]["id"] = "7/../9 %1"; });
        makePage();
        waitLoaded();
        click("reading-room-availability-action");
        waitAvailability();
        QStringList targets;
        // The target is compared because it holds the request as sent, with its encoding and
        // query; the path is already decoded.
        for (const auto& r : box->requests())
            if (r.path.ends_with("/availability"))
                targets << QString::fromStdString(r.target);
        QCOMPARE(targets, QStringList{QStringLiteral("/v1/opac/reading-rooms/7%2F..%2F9%20%251/availability"
                                                     "?date=2031-03-05&duration_minutes=60")});
        QCOMPARE(errorShown(), QString());
        QVERIFY(!chipTexts("reading-room-slots").isEmpty());
    }

    void availability() {
        makePage();
        waitLoaded();
        click("reading-room-availability-action");
        waitAvailability();
        const auto asked = box->lastRequest("GET", "/v1/opac/reading-rooms/11/availability");
        QCOMPARE(asked->queryValue("date").value_or(""), "2031-03-05");
        QCOMPARE(asked->queryValue("duration_minutes").value_or(""), "60");
        const QStringList times = chipTexts("reading-room-slots");
        QVERIFY(times.size() > 3);
        QCOMPARE(times.first(), QChar(0x2066) + QStringLiteral("09:00 – 10:00") + QChar(0x2069) +
                                    QStringLiteral(" · 4 available"));
        QVERIFY(!times.join(';').contains(QStringLiteral("13:00 – 14:00"))); // fully booked
        // A first answer gives no notice; "refreshed" is kept for asking again with the same
        // choice, as below.
        QCOMPARE(noticeShown(), QString());

        // A time, then the same time again: the place is chosen afresh.
        click("reading-room-slot-0");
        click("reading-room-position-1");
        QVERIFY(page->state().selectedPosition);
        QVERIFY(find<QAbstractButton>("reading-room-position-1")->isChecked());
        click("reading-room-slot-0");
        // Clicking the chosen time again doesn't switch it off: the time stays chosen and only the
        // place is cleared.
        QVERIFY(page->state().selectedSlot && !page->state().selectedPosition);
        QVERIFY(find<QAbstractButton>("reading-room-slot-0")->isChecked());

        // Asked again for the same choice: "refreshed"; a failure keeps that choice's slots.
        click("reading-room-availability-action");
        waitAvailability();
        QCOMPARE(noticeShown(), OpacStrings::get("en", "readingRoomRefreshed"));
        // The server's own text, "down", is not shown for this 503; the page puts its general
        // message in its place. A 422 on reserving behaves differently and shows the server's
        // text.
        box->fail("GET", "/v1/opac/reading-rooms/11/availability", {503, R"({"message":"down"})"}, 1);
        click("reading-room-availability-action");
        waitAvailability();
        QCOMPARE(errorShown(), OpacStrings::get("en", "readingRoomLoadFailed"));
        QCOMPARE(chipTexts("reading-room-slots"), times);
        // Times of another shape are a failure too, never a day without times.
        box->fail("GET", "/v1/opac/reading-rooms/11/availability",
                  {200, R"({"closed":false,"slots":{"x":[]}})"}, 1);
        click("reading-room-availability-action");
        waitAvailability();
        QCOMPARE(errorShown(), OpacStrings::get("en", "readingRoomLoadFailed"));
        QCOMPARE(chipTexts("reading-room-slots"), times);

        // A reply that arrives after the room changed is dropped.
        box->fail("GET", "/v1/opac/reading-rooms/11/availability", {0, {}, std::chrono::milliseconds(300)},
                  1);
        click("reading-room-availability-action");
        // The room changes while the delayed reply is still on its way, so that reply belongs to a
        // choice that no longer stands.
        choose(find<OpacSelectField>("reading-room-room-select"), 1);
        waitAvailability();
        QVERIFY(page->state().availableSlots.isEmpty());
        // Nothing counts as shown after the change, which keeps "not asked yet" apart from "asked,
        // and no times are free".
        QVERIFY(!page->state().availabilityShown);

        // A Friday at Dhanmondi is closed, with its reason.
        click("reading-room-date-field");
        auto* calendar = find<QCalendarWidget>("reading-room-date-calendar");
        QVERIFY(calendar);
        QCOMPARE(calendar->minimumDate(), QDate(2031, 3, 5));
        // Seven days ahead of the 5th; the last day itself can still be chosen.
        QCOMPARE(calendar->maximumDate(), QDate(2031, 3, 12));
        calendar->setSelectedDate(QDate(2031, 3, 7));
        click("reading-room-date-choose");
        test::settle();
        for (QWidget* child : host->findChildren<QWidget*>()) {
            if (dynamic_cast<OpacModalBarrier*>(child))
                QVERIFY(!child->isVisible()); // the window is no longer dimmed
        }
        QCOMPARE(find<QAbstractButton>("reading-room-date-field")->text(), QStringLiteral("07/03/2031"));
        click("reading-room-availability-action");
        waitAvailability();
        // A closed day is reported as an error with the reason from the reply, and the box for no
        // times is shown along with it.
        QCOMPARE(errorShown(), QStringLiteral("Closed: The reading rooms are closed on Fridays."));
        QVERIFY(find("reading-room-no-slots")->isVisible());
    }

    void reserving() {
        makePage();
        waitLoaded();
        choose(find<OpacSelectField>("reading-room-room-select"), 1); // the priced media room
        click("reading-room-availability-action");
        waitAvailability();
        click("reading-room-slot-0");
        click("reading-room-position-0");
        QCOMPARE(find<QLabel>("reading-room-summary-price")->text(), QStringLiteral("Total: 150"));
        click("reading-room-reserve-action");
        QTRY_VERIFY(!page->state().reserving);
        const auto sent = box->lastRequest("POST", "/v1/opac/reading-room-reservations");
        // The media place has no seat, and the key is still sent, as null. The times go out in
        // UTC: 04:00Z to 05:00Z is 10:00 to 11:00 in Dhaka, the 60 minutes chosen by default.
        QCOMPARE(sent->body, R"({"room_id":"media-2","table_id":"pod-1","seat_id":null,)"
                             R"("starts_at":"2031-03-05T04:00:00Z","ends_at":"2031-03-05T05:00:00Z"})");
        // The priced room's reservation leads to the payment notice, not the one for a finished
        // reservation that the free seat gets below.
        QCOMPARE(noticeShown(), OpacStrings::get("en", "readingRoomPaymentRequired"));
        // The four current reservations from the sample data and the new one, so the list is up to
        // date once reserving has ended.
        QCOMPARE(page->state().reservations.size(), 5);
        QVERIFY(!page->state().selectedSlot);

        // The same place again is refused: the message shows and the choice stays.
        click("reading-room-availability-action");
        waitAvailability();
        click("reading-room-slot-0");
        click("reading-room-position-0");
        // The refusal is queued here for one request, so its message is known exactly and doesn't
        // depend on the sandbox's own rules.
        box->fail("POST", "/v1/opac/reading-room-reservations",
                  {422, R"({"message":"This place is already reserved for that time."})"}, 1);
        click("reading-room-reserve-action");
        QTRY_VERIFY(!page->state().reserving);
        QCOMPARE(errorShown(), QStringLiteral("This place is already reserved for that time."));
        QVERIFY(page->state().selectedSlot && page->state().selectedPosition);

        // A free seat is confirmed at once; the seat id stays a number.
        choose(find<OpacSelectField>("reading-room-room-select"), 0);
        click("reading-room-availability-action");
        waitAvailability();
        click("reading-room-slot-0");
        click("reading-room-position-0");
        click("reading-room-reserve-action");
        QTRY_VERIFY(!page->state().reserving);
        // Compares only the start of the body, up to the ids: 101 and 1 must appear without
        // quotes. The times that follow are left open.
        QVERIFY(box->lastRequest("POST", "/v1/opac/reading-room-reservations")
                    ->body.starts_with(R"({"room_id":"11","table_id":101,"seat_id":1,)"));
        QCOMPARE(noticeShown(), OpacStrings::get("en", "readingRoomReserved"));
    }

    void cancelling() {
        // Adds a copy of an existing reservation under an id with a slash, before the page loads,
        // so that its row and Cancel button are there for the last part of the test.
        box->updateData("reading_rooms", [](Json& data) {
            Json copy = data["reservations"][1];
            copy["id"] = "7/1";
            data["reservations"].push_back(copy);
        });
        makePage();
        waitLoaded();

        // Keep sends nothing.
        click("cancel-reading-room-reservation-7002");
        QTRY_VERIFY(find<ReadingRoomCancelDialog>("cancel-reservation-dialog"));
        auto* dialog = find<ReadingRoomCancelDialog>("cancel-reservation-dialog");
        // The focus starts on Keep, not on the button that cancels.
        QTRY_COMPARE(QApplication::focusWidget(), dialog->keepButton());
        dialog->keepButton()->click();
        test::settle();
        QCOMPARE(count("DELETE", "/reading-room-reservations/7002"), 0);

        // A refusal shows in the amber box; confirming again sends again.
        box->fail("DELETE", "/v1/opac/reading-room-reservations/",
                  {422, R"({"message":"Too late to cancel."})"}, 1);
        click("cancel-reading-room-reservation-7002");
        // The dialog is looked up again because the earlier one is closed. The visibility test
        // matters, as find() may still return a hidden dialog that has yet to be deleted.
        QTRY_VERIFY((dialog = find<ReadingRoomCancelDialog>("cancel-reservation-dialog")) &&
                    dialog->isVisible());
        dialog->confirmButton()->click();
        QTRY_COMPARE(dialog->warning(), QStringLiteral("Too late to cancel."));
        QVERIFY(dialog->confirmButton()->isEnabled());
        // A refusal ends the attempt: no reservation is marked as being cancelled any more, and
        // the row stays in the list.
        QVERIFY(!page->state().cancellingId);
        QVERIFY(find("reading-room-reservation-7002"));

        // A dropped connection says so in the dialog and lets the member try again.
        box->fail("DELETE", "/v1/opac/reading-room-reservations/", {0, {}, {}, true}, 1);
        dialog->confirmButton()->click();
        // Checked before the event loop runs again, so the click itself must have made the dialog
        // busy.
        QVERIFY(dialog->busy());
        QTRY_VERIFY(!dialog->busy());
        QVERIFY(!dialog->warning().isEmpty() && dialog->warning() != QStringLiteral("Too late to cancel."));
        QVERIFY(dialog->keepButton()->isEnabled());

        // Both queued failures are used up, so this third attempt in the same dialog reaches the
        // sandbox and succeeds.
        dialog->confirmButton()->click();
        // The closed dialog may be gone already or only hidden, waiting to be deleted; either will
        // do.
        QTRY_VERIFY(!find<ReadingRoomCancelDialog>("cancel-reservation-dialog") ||
                    !find<ReadingRoomCancelDialog>("cancel-reservation-dialog")->isVisible());
        QCOMPARE(box->lastRequest("DELETE", "/v1/opac/reading-room-reservations/7002")->body,
                 R"({"reason":"Cancel reservation"})");
        QTRY_COMPARE(noticeShown(), OpacStrings::get("en", "readingRoomCancelled"));
        waitLoaded();
        QTRY_VERIFY(!find("reading-room-reservation-7002"));

        // An id with a slash stays one path segment.
        click("cancel-reading-room-reservation-7/1");
        QTRY_VERIFY((dialog = find<ReadingRoomCancelDialog>("cancel-reservation-dialog")) &&
                    dialog->isVisible());
        dialog->confirmButton()->click();
        QTRY_VERIFY(box->lastRequest("DELETE", "/v1/opac/reading-room-reservations/7/1").has_value());
        // The path above is the decoded one, where "7/1" looks like two segments. Only the target
        // shows that the slash went out as %2F.
        QCOMPARE(box->lastRequest("DELETE", "/v1/opac/reading-room-reservations/7/1")->target,
                 "/v1/opac/reading-room-reservations/7%2F1");
        waitLoaded();
        QTRY_VERIFY(!find("reading-room-reservation-7/1")); // the sandbox took it as one id
    }

    // Long backend texts keep to their rows: a room and a place of 5,000 characters leave the later
    // rows, and their Cancel buttons, where a member finds them.
    void longTextsKeepToTheirRows() {
        QString longText;
        // Adds 13 characters a time, so the loop ends at 5005 after 385 rounds. The blanks give a
        // wrapping label many places to break, which is what would make the row grow.
        while (longText.size() < 5000)
            longText += QStringLiteral("Reading room ");
        box->updateData("reading_rooms", [&longText](Json& data) {
            for (Json& reservation : data["reservations"]) {
                // The ids in the sample data are numbers, so the comparison is with a number and
                // not with text.
                if (reservation["id"] == 7001) {
                    reservation["room_name"] = longText.toStdString();
                    reservation["table_identifier"] = longText.toStdString();
                }
            }
        });
        makePage();
        waitLoaded();
        QWidget* row = find("reading-room-reservation-7001");
        QVERIFY(row);
        auto* room = row->findChild<OpacElidedText*>("reading-room-reservation-room");
        QVERIFY(room);
        // The widget keeps the whole text and shortens only what it shows, so text() and
        // isElided() must both be checked.
        QCOMPARE(room->text(), longText);
        QTRY_VERIFY(room->isElided());
        QWidget* next = find("reading-room-reservation-7002");
        QVERIFY(next);
        // y() is measured from the parent, so the difference is the height taken by the first row
        // with its spacing. The limit of 200 pixels leaves room for fonts but not for a text of
        // 5,000 characters wrapped over many lines.
        QVERIFY2(next->y() - row->y() < 200, qPrintable(QString::number(next->y() - row->y())));
        QVERIFY(find("cancel-reading-room-reservation-7002")->isVisible());
    }
};

// The tests create widgets, so this main must make a QApplication; the guiless one would not do.
QTEST_MAIN(TestReadingRoomPage)
#include "test_reading_room_page.moc"
