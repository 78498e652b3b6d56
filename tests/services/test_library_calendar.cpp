// The library calendar: its month grid and side panel from a reply, and the section over the sandbox.
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "services/library_calendar.h"
#include "services/library_calendar_section.h"
#include "test_support.h"
#include "widget_test_util.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_select_field.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <thread>

using namespace opac;
using sandbox::Json;
using sandbox::RecordedRequest;
using sandbox::Response;

namespace {

// A crowded 20 March 2026 (a Friday): the weekly closing day, two holidays and a closure.
const char* kMarch =
    R"({"weeklyHolidays":[0,"5","5.0",7,true,5.7],)"
    R"("holidays":[{"date":"2026-03-20","reason":"Eid al-Fitr"},{"date":"2026-03-20","reason":"Jumatul Wida"},)"
    R"({"date":"2026-03-26","reason":"  "},{"date":"2026-03-17T00:00:00+06:00","reason":"Birthday"},)"
    R"("not an object",{"date":"20 March","reason":null}],)"
    R"("closures":[{"date":"2026-03-20","reason":"Electrical works","libraryName":"Dhanmondi Branch"},)"
    R"({"date":"2026-03-31","reason":null},42]})";

// Flattens each marker to "type:label/detail" so that a whole day compares as one list, order
// included. A holiday named Eid al-Fitr becomes "holiday:Eid al-Fitr/Eid al-Fitr".
QStringList markerDetails(const LibraryCalendarCell& cell) {
    QStringList details;
    for (const LibraryDayMarker& marker : cell.markers)
        details << marker.type + QLatin1Char(':') + marker.label + QLatin1Char('/') + marker.detail;
    return details;
}

} // namespace

// Some tests call the calendar's free functions on parsed JSON, the others build the section and
// let it load from the sandbox. One sandbox and one api serve the whole run, so init has to put
// back the data, route and preferences that a test may have changed. The clock is fixed at 15 May
// 2026, which makes May 2026 the month a new section opens on.
class TestLibraryCalendar : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform;
    std::unique_ptr<sandbox::Sandbox> box;
    std::unique_ptr<OpacApi> api;
    // Owns the section under test. Declared last, so it is destroyed before the api its section
    // uses.
    std::unique_ptr<QWidget> host;

    // The host has no layout, so the section gets its size here and keeps it until a test resizes
    // it. The pointer belongs to the host and is valid until the next makeSection or init. The
    // section may still be loading on return; callers wait for the state they need.
    LibraryCalendarSection* makeSection(int width = 1100) {
        host = std::make_unique<QWidget>();
        opacSetLanguageOn(host.get(), QStringLiteral("en"));
        auto* section = new LibraryCalendarSection(api.get(), host.get());
        section->resize(width, 900);
        host->resize(width, 900);
        host->show();
        section->show();
        return section;
    }
    // Keeps what follows the question mark: "/v1/opac/library/calendar?year=2026&month=5" gives
    // "year=2026&month=5". Requests for other paths are left out.
    QStringList calendarTargets() {
        QStringList targets;
        for (const auto& r : box->requests())
            if (r.path == "/v1/opac/library/calendar")
                targets << QString::fromStdString(r.target).section(QLatin1Char('?'), 1);
        return targets;
    }
    // The lines of the side panel as it holds them now, which shows whose reply was used last.
    QStringList entries() {
        QStringList lines;
        for (auto* label : host->findChildren<OpacElidedText*>(QStringLiteral("library-calendar-entry-text")))
            lines << label->text();
        return lines;
    }

private Q_SLOTS:
    void initTestCase() {
        test::isolateTestEnvironment();
        platform = std::make_unique<test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        // Without a fixed clock the opening month, the years on offer and the target of the Today
        // button would change with the day of the run.
        OpacPlatform::setClock([] { return QDateTime(QDate(2026, 5, 15), QTime(10, 0)); });
        api = std::make_unique<OpacApi>();
    }

    // The host is destroyed first, so a section left by the previous test can't add a request
    // after the record is cleared. Failures a test planned but didn't use up are dropped as well.
    void init() {
        host.reset();
        opacPreferences().clear();
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("t1"));
        box->clearRequests();
        box->clearFailures();
        box->setData("calendar", Json::parse(kMarch));
        // Every month answers with the whole document; the sandbox's own month filter has its tests.
        box->route("GET", "/v1/opac/library/calendar", [](const RecordedRequest&, sandbox::Sandbox& s) {
            return Response::json(200, s.data("calendar"));
        });
    }

    // Weekdays count from 0 for Sunday to 6 for Saturday. 1 May 2026 is a Friday, 5, so a week
    // starting on Sunday leaves 5 empty cells, on Monday 5 - 1 = 4, and on Saturday 5 - 6 + 7 = 6.
    // 1 February 2026 is a Sunday and leaves none.
    void leadingCells_data() {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("firstDay");
        QTest::addColumn<int>("leading");
        QTest::newRow("May 2026, Sunday first") << QDate(2026, 5, 1) << 0 << 5;
        QTest::newRow("May 2026, Monday first") << QDate(2026, 5, 1) << 1 << 4;
        QTest::newRow("May 2026, Saturday first") << QDate(2026, 5, 1) << 6 << 6;
        QTest::newRow("February 2026, Sunday first") << QDate(2026, 2, 1) << 0 << 0;
    }
    void leadingCells() {
        QFETCH(QDate, month);
        QFETCH(int, firstDay);
        QFETCH(int, leading);
        QCOMPARE(libraryLeadingCells(month, firstDay), leading);
    }

    void localeRules() {
        // The week starts on Sunday in English and on Saturday in Arabic; the grid's empty cells
        // and the order of its weekday labels follow from this.
        QCOMPARE(libraryFirstDayOfWeek(libraryCalendarLocale(QStringLiteral("en"))), 0);
        QCOMPARE(libraryFirstDayOfWeek(libraryCalendarLocale(QStringLiteral("ar"))), 6);
        // English with Sunday first: 36 cells for May, 28 for February with none empty.
        const LibraryCalendarMonth may = buildLibraryCalendarMonth(Json::object(), QDate(2026, 5, 1), "en");
        // 5 empty cells and 31 days make 36: the last week is not filled up to 42 or any whole
        // number of rows.
        QCOMPARE(may.cells.size(), 36);
        // Empty cells carry an invalid date, so index 4 is the last of them and index 5 is the
        // first of the month.
        QVERIFY(!may.cells[4].date.isValid() && may.cells[5].dateKey == QLatin1String("2026-05-01"));
        QCOMPARE(may.weekdayLabels.first(), QStringLiteral("Sun"));
        QCOMPARE(buildLibraryCalendarMonth(Json::object(), QDate(2026, 2, 1), "en").cells.size(), 28);
        QCOMPARE(buildLibraryCalendarMonth(Json::object(), QDate(2026, 5, 1), "ar").weekdayLabels.first(),
                 OpacStrings::get(QStringLiteral("ar"), QStringLiteral("weekdaySatShort")));
        // Month names hold no year, in any script.
        QCOMPARE(libraryCalendarMonthLabel(5, libraryCalendarLocale(QStringLiteral("en"))),
                 QStringLiteral("May"));
        QCOMPARE(libraryCalendarMonthLabel(5, libraryCalendarLocale(QStringLiteral("bn"))),
                 QStringLiteral("মে"));
        QCOMPARE(libraryCalendarMonthLabel(5, libraryCalendarLocale(QStringLiteral("ar"))),
                 QStringLiteral("مايو"));
        // Requests name the month in ASCII decimals; moves cross the year.
        QCOMPARE(libraryCalendarPath(libraryCalendarMovedMonth(QDate(2026, 1, 1), -1)),
                 QStringLiteral("/library/calendar?year=2025&month=12"));
        QCOMPARE(libraryCalendarPath(libraryCalendarMovedMonth(QDate(2025, 12, 1), 1)),
                 QStringLiteral("/library/calendar?year=2026&month=1"));
        // Five years on either side of the given one, both ends included, so 11 in all.
        QCOMPARE(libraryCalendarYears(2026),
                 (QList<int>{2021, 2022, 2023, 2024, 2025, 2026, 2027, 2028, 2029, 2030, 2031}));
    }

    void markersAndPanel() {
        // Built straight from the reply, without a section or a request.
        const LibraryCalendarMonth march =
            buildLibraryCalendarMonth(Json::parse(kMarch), QDate(2026, 3, 1), "en");
        // Turns a day of the month into its index after the empty cells. March 2026 starts on a
        // Sunday, so leading is 0 and day 20 is at index 19.
        auto cell = [&](int day) { return march.cells[march.leading + day - 1]; };
        // Sundays and Fridays ("5" counts; 5.0, 5.7, 7 and true mark nothing).
        QCOMPARE(markerDetails(cell(1)), QStringList{"weekly:Weekly closure/Weekly closure"});
        // The first Friday of the month, marked by the entry "5" although it is a text and not a
        // number.
        QCOMPARE(markerDetails(cell(6)), QStringList{"weekly:Weekly closure/Weekly closure"});
        QVERIFY(cell(7).markers.isEmpty());
        // Markers come in a fixed order: the weekly closing, then holidays in the order of the
        // reply, then closures. A holiday shows its reason as label and detail, while a closure
        // keeps a general label and has its reason in the detail.
        QCOMPARE(
            markerDetails(cell(20)),
            (QStringList{"weekly:Weekly closure/Weekly closure", "holiday:Eid al-Fitr/Eid al-Fitr",
                         "holiday:Jumatul Wida/Jumatul Wida", "closure:Temporary closure/Electrical works"}));
        // The summary joins the date with the markers' details, not their labels, which is why the
        // closure reads "Electrical works" here.
        QCOMPARE(cell(20).summary,
                 QStringLiteral("Fri, Mar 20, Weekly closure, Eid al-Fitr, Jumatul Wida, Electrical works"));
        // A reason made only of spaces counts as missing for a marker, which falls back to the
        // general word.
        QCOMPARE(markerDetails(cell(26)), QStringList{"holiday:Holiday/Holiday"});
        // A null reason falls back in the same way, so label and detail are equal.
        QCOMPARE(markerDetails(cell(31)), QStringList{"closure:Temporary closure/Temporary closure"});
        // A date with a time part marks no cell.
        QVERIFY(cell(17).markers.isEmpty());
        // A day without markers still has a summary, its date alone.
        QCOMPARE(cell(17).summary, QStringLiteral("Tue, Mar 17"));

        QVERIFY(march.hasClosures);
        // Holidays come first and closures after them, each in the order of the reply and not
        // sorted by date. Items that aren't objects are skipped and weekly closings aren't listed.
        // A date that can't be read, "20 March", is shown as it stands, and the blank reason of 26
        // March keeps its spaces here although its marker drops them. A library name is added at
        // the end.
        QCOMPARE(march.entries,
                 (QStringList{"Fri, Mar 20 · Eid al-Fitr", "Fri, Mar 20 · Jumatul Wida", "Thu, Mar 26 ·   ",
                              // the date as published, not shifted by its zone
                              "Tue, Mar 17 · Birthday", "20 March · Holiday",
                              "Fri, Mar 20 · Electrical works · Dhanmondi Branch",
                              "Tue, Mar 31 · Temporary closure"}));

        // Holidays given as an object instead of a list count as none. The weekly day alone is
        // enough for hasClosures but adds no line to the panel.
        const LibraryCalendarMonth weeklyOnly = buildLibraryCalendarMonth(
            Json::parse(R"({"weeklyHolidays":[5],"holidays":{"a":1}})"), QDate(2026, 3, 1), "en");
        QVERIFY(weeklyOnly.hasClosures && weeklyOnly.entries.isEmpty());
        QVERIFY(!buildLibraryCalendarMonth(Json::parse("{}"), QDate(2026, 3, 1), "en").hasClosures);
    }

    // What the section keeps of a reply gives the month the whole reply gives, at a bounded size.
    void boundedReplyShowsTheSameMonth_data() {
        // Each row is a whole reply as text. The large ones are shaped so that simply keeping the
        // first items, or dropping other months, would change what March shows.
        QTest::addColumn<QString>("reply");
        QTest::newRow("a crowded March") << QString::fromUtf8(kMarch);
        // Builds a reply with count dated items under the given key. Json(count, 5) is a list
        // holding the number 5 count times, so the weekly list is oversized as well and has to be
        // cut down too.
        auto many = [](int count, auto dateOf, const char* key) {
            Json list = Json::array();
            for (int i = 0; i < count; ++i)
                list.push_back({{"date", dateOf(i)}, {"reason", "Closed " + std::to_string(i)}});
            return QString::fromStdString(Json{{key, list}, {"weeklyHolidays", Json(count, 5)}}.dump());
        };
        QTest::newRow("100,000 on one day") << many(
            100'000, [](int) { return std::string("2026-03-20"); }, "holidays");
        // 20,000 days from 1 January 2020 reach into 2074. March 2026 sits at i = 2251 to 2281,
        // far behind the first entries, and each of its 31 days must still get its marker.
        QTest::newRow("a closure on every day of many years") << many(
            20'000, [](int i) { return QDate(2020, 1, 1).addDays(i).toString(Qt::ISODate).toStdString(); },
            "closures");
        QTest::newRow("other months first, then March") << many(
            400,
            [](int i) {
                // The first 300 items are in April. Of the last 100, those with an odd i fall on
                // 31 March and the even ones have no readable date, so March's only marked day
                // comes late in the list.
                return std::string(i < 300 ? "2026-04-01" : i % 2 ? "2026-03-31" : "not a date");
            },
            "holidays");
        // Valid JSON of the wrong kind: the bounded copy has to behave like the whole reply, not
        // fail.
        QTest::newRow("not an object") << QStringLiteral("[1,2]");
    }

    // Builds the month twice, from the whole reply and from its bounded copy, and expects no
    // visible difference.
    void boundedReplyShowsTheSameMonth() {
        QFETCH(QString, reply);
        const Json whole = Json::parse(reply.toStdString());
        const QDate march(2026, 3, 1);
        const Json bounded = libraryCalendarBounded(whole, march);
        // The limit depends on a constant and not on the reply: 31 * 7 is 217, so a list may hold
        // kLibraryCalendarEntries + 218 items whether the server sent 400 or 100,000.
        for (const char* key : {"holidays", "closures"})
            QVERIFY(jsonList(bounded, key).size() <= std::size_t(kLibraryCalendarEntries + 1 + 31 * 7));
        QVERIFY(jsonList(bounded, "weeklyHolidays").size() <= 7);
        // The languages differ in their texts and in the first day of the week, so each one builds
        // other cells and other lines from the same data.
        for (const char* language : {"en", "bn", "ar"}) {
            const LibraryCalendarMonth a = buildLibraryCalendarMonth(whole, march, language);
            const LibraryCalendarMonth b = buildLibraryCalendarMonth(bounded, march, language);
            QCOMPARE(b.entries, a.entries);
            QCOMPARE(b.hasClosures, a.hasClosures);
            QCOMPARE(b.cells.size(), a.cells.size());
            // Compared cell by cell, since equal counts would not show a marker that went missing
            // or moved to another day.
            for (qsizetype i = 0; i < a.cells.size(); ++i) {
                QCOMPARE(markerDetails(b.cells[i]), markerDetails(a.cells[i]));
                QCOMPARE(b.cells[i].summary, a.cells[i].summary);
            }
        }
    }

    void sectionMovesAndLoads() {
        LibraryCalendarSection* section = makeSection();
        // Known at once from the clock, before the first reply arrives.
        QCOMPARE(section->visibleMonth(), QDate(2026, 5, 1));
        QTRY_VERIFY(section->state() == LibraryCalendarSection::State::Loaded);
        test::settle();
        auto click = [&](const char* name) {
            auto* button = host->findChild<QAbstractButton*>(QString::fromLatin1(name));
            QVERIFY2(button, name);
            button->click();
        };
        auto* months = host->findChild<OpacCompactSelect*>(QStringLiteral("library-calendar-month"));
        auto* years = host->findChild<OpacCompactSelect*>(QStringLiteral("library-calendar-year"));
        QCOMPARE(years->field()->items().first().value.toInt(), 2021);
        QCOMPARE(years->field()->items().last().value.toInt(), 2031);
        // Emits the select's own signal in place of opening its menu and choosing a row.
        Q_EMIT years->changed(2021);
        QCOMPARE(section->visibleMonth(), QDate(2021, 5, 1));
        // The years on offer move with the shown one: 2021 - 5 = 2016 to 2021 + 5 = 2026.
        QCOMPARE(years->field()->items().first().value.toInt(), 2016);
        QCOMPARE(years->field()->items().last().value.toInt(), 2026);
        // Changing the month keeps the chosen year, so this is January 2021, and one step back
        // from there crosses into December 2020.
        Q_EMIT months->changed(1);
        QCOMPARE(section->visibleMonth(), QDate(2021, 1, 1));
        click("library-calendar-previous");
        QCOMPARE(section->visibleMonth(), QDate(2020, 12, 1));
        click("library-calendar-next");
        click("library-calendar-today");
        click("library-calendar-today"); // the shown month loads again
        // Moves don't wait for one another above, so the newest load has to finish before the
        // requests are counted.
        QTRY_VERIFY(section->state() == LibraryCalendarSection::State::Loaded);
        // The sandbox records requests as its threads take them: compare without the order.
        QStringList targets = calendarTargets();
        targets.sort();
        // Seven loads: the opening May 2026, May 2021, January 2021, December 2020, January 2021
        // again by the next button, and May 2026 twice by Today. A month left before its reply
        // came is still in the record, and sorting as text puts 2020 first.
        QCOMPARE(targets, (QStringList{"year=2020&month=12", "year=2021&month=1", "year=2021&month=1",
                                       "year=2021&month=5", "year=2026&month=5", "year=2026&month=5",
                                       "year=2026&month=5"}));
    }

    void onlyTheNewestMonthIsShown() {
        // April answers late; May, asked after it, answers at once.
        box->route("GET", "/v1/opac/library/calendar", [](const RecordedRequest& request, sandbox::Sandbox&) {
            // The handler tells the months apart by the query, so one route can be slow for April
            // and quick for May. April's delay holds up only its own reply.
            const bool april = request.queryValue("month") == "4";
            if (april)
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            return Response::json(
                200, Json{{"holidays", Json::array({{{"date", april ? "2026-04-01" : "2026-05-01"},
                                                     {"reason", april ? "Late" : "May Day"}}})}});
        });
        LibraryCalendarSection* section = makeSection();
        QTRY_VERIFY(section->state() == LibraryCalendarSection::State::Loaded);
        // Both moves are made without returning to the event loop, so May is asked for while April
        // is still unanswered.
        section->_moveMonth(-1);
        section->_moveMonth(1);
        QTRY_VERIFY(section->state() == LibraryCalendarSection::State::Loaded);
        // Longer than April's 400 ms, so its late reply has come in by the time the panel is read.
        // Checking earlier would pass even if that reply could still replace May.
        QTest::qWait(600);
        test::settle();
        QCOMPARE(section->visibleMonth(), QDate(2026, 5, 1));
        // Had April's reply been taken, its reason "Late" would stand here.
        QCOMPARE(entries(), QStringList{"Fri, May 1 · May Day"});
    }

    // Another month loading keeps the page's height: a page scrolled down to the calendar stays
    // where it was, while the month loads and once it is shown.
    void loadingKeepsTheScroll() {
        // Builds its own host, because this test needs the section inside a scroll area and below
        // other content.
        host = std::make_unique<QWidget>();
        opacSetLanguageOn(host.get(), QStringLiteral("en"));
        auto* layout = new QVBoxLayout(host.get());
        auto* scroll = new QScrollArea(host.get());
        scroll->setWidgetResizable(true);
        layout->addWidget(scroll);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* above = new QWidget(content);
        // Taller than the 500 px window, so the calendar starts out of view and the page has to
        // scroll.
        above->setFixedHeight(600);
        column->addWidget(above);
        auto* section = new LibraryCalendarSection(api.get(), content);
        column->addWidget(section);
        scroll->setWidget(content);
        host->resize(1100, 500);
        host->show();
        QTRY_VERIFY(section->state() == LibraryCalendarSection::State::Loaded);
        test::settle();
        // The very end is the most sensitive position: if the content became shorter while
        // loading, the bar's maximum would drop and pull the value down with it.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const int bottom = scroll->verticalScrollBar()->value();
        // Makes sure that the page really scrolls; with a value of 0 the later comparisons would
        // prove nothing.
        QVERIFY(bottom > 300);
        // Status 0 keeps the real reply and only delays it, so the section stays in Loading long
        // enough to be looked at.
        box->fail("GET", "/v1/opac/library/calendar",
                  sandbox::Failure{0, {}, std::chrono::milliseconds(300)});
        // The shown month is already the current one, so Today loads it again without moving.
        host->findChild<QAbstractButton*>(QStringLiteral("library-calendar-today"))->click();
        test::settle();
        // Settling has to take less than the 300 ms delay, or the section would have left Loading
        // by now.
        QCOMPARE(section->state(), LibraryCalendarSection::State::Loading);
        QCOMPARE(scroll->verticalScrollBar()->value(), bottom);
        QTRY_VERIFY(section->state() == LibraryCalendarSection::State::Loaded);
        test::settle();
        QCOMPARE(scroll->verticalScrollBar()->value(), bottom);
    }

    void failureKeepsTheControls() {
        // The failure is planned for one request, so the first load fails and the retry gets the
        // normal reply.
        box->fail("GET", "/v1/opac/library/calendar", sandbox::Failure{500, {}}, 1);
        LibraryCalendarSection* section = makeSection();
        QTRY_VERIFY(section->state() == LibraryCalendarSection::State::Failed);
        test::settle();
        QVERIFY(host->findChild<QWidget*>(QStringLiteral("library-calendar-error"))->isVisible());
        // The buttons for moving stay usable after a failure, so a user can leave the month that
        // didn't load.
        QVERIFY(host->findChild<QAbstractButton*>(QStringLiteral("library-calendar-next"))->isEnabled());
        host->findChild<QAbstractButton*>(QStringLiteral("library-calendar-retry"))->click();
        QTRY_VERIFY(section->state() == LibraryCalendarSection::State::Loaded);
    }

    void panelBesideOrBelow() {
        LibraryCalendarSection* section = makeSection(1100);
        // March 2026 is the month kMarch describes; the section opens on May.
        section->_setMonth(2026, 3);
        QTRY_VERIFY(section->state() == LibraryCalendarSection::State::Loaded);
        test::settle();
        QWidget* body = host->findChild<QWidget*>(QStringLiteral("library-calendar-body"));
        QWidget* panel = host->findChild<QWidget*>(QStringLiteral("library-calendar-panel"));
        QWidget* grid = host->findChild<QWidget*>(QStringLiteral("library-calendar-grid"));
        for (int width : {850, 849}) {
            // Section and body differ by the space around the body. Adding the missing difference
            // to the section's width brings the body to exactly the wanted one: with a section of
            // 1100 and a body of 1060, aiming for 850 gives 1100 + 850 - 1060 = 890.
            section->resize(section->width() + width - body->width(), 900);
            QTRY_COMPARE(body->width(), width);
            test::settle();
            const QPoint panelAt = panel->mapTo(body, QPoint(0, 0));
            const QPoint gridAt = grid->mapTo(body, QPoint(0, 0));
            // 850 is the narrowest body with the panel beside the grid, at a fixed 270 px. One
            // pixel less puts it below the grid at full width.
            if (width == 850) {
                QCOMPARE(panel->width(), 270);
                QVERIFY(panelAt.x() > gridAt.x() + grid->width());
            } else {
                QCOMPARE(panel->width(), width);
                QVERIFY(panelAt.y() > gridAt.y() + grid->height());
            }
        }
        // The crowded day's tooltip lists everything.
        QWidget* crowded = host->findChild<QWidget*>(QStringLiteral("library-calendar-day-2026-03-20"));
        // The same text as the cell's summary in markersAndPanel, so the tooltip leaves nothing
        // out even where a small cell can't show four markers.
        QCOMPARE(test::shownToolTip(crowded),
                 QStringLiteral("Fri, Mar 20, Weekly closure, Eid al-Fitr, Jumatul Wida, Electrical works"));
        QCOMPARE(host->findChildren<QWidget*>(QStringLiteral("library-calendar-blank")).size(),
                 0); // March 1 is a Sunday
    }

    // Reasons are the backend's text: markup in them is shown, not rendered or loaded.
    void tooltipsShowMarkupAsText() {
        // Replaces the data only; the route set by init reads it when the section asks. One reason
        // holds tags, an ampersand and an image source, the other a line break tag.
        box->setData("calendar",
                     Json::parse(R"({"weeklyHolidays":[],"holidays":[)"
                                 R"({"date":"2026-03-10","reason":"<b>Eid</b> & <img src='x.png'>"}],)"
                                 R"("closures":[{"date":"2026-03-10","reason":"A<br>B"}]})"));
        LibraryCalendarSection* section = makeSection(1100);
        section->_setMonth(2026, 3);
        QTRY_VERIFY(section->state() == LibraryCalendarSection::State::Loaded);
        QWidget* day = host->findChild<QWidget*>(QStringLiteral("library-calendar-day-2026-03-10"));
        QVERIFY(day);
        // The tags must appear character for character. Rendered as rich text, the bold and break
        // tags would vanish from the text and the image would be looked up.
        QCOMPARE(test::shownToolTip(day),
                 QStringLiteral("Tue, Mar 10, <b>Eid</b> & <img src='x.png'>, A<br>B"));
    }
};

// As the class lives in a .cpp file, its generated meta-object code is included right after this
// line.
QTEST_MAIN(TestLibraryCalendar)
#include "test_library_calendar.moc"
