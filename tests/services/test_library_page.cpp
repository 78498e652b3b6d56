// The library page and the details page over the sandbox backend.
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "services/library_calendar_section.h"
#include "services/library_details_page.h"
#include "services/library_page.h"
#include "services/library_page_parts.h"
#include "test_support.h"
#include "widget_test_util.h"
#include "widgets/error_state.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_theme.h"
#include "widgets/opac_tile_grid.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

using namespace opac;
using sandbox::Json;

namespace {

// Three branches: open until 17:00 with every fact; open through last night's window with only a
// telephone; temporarily closed with a week of non-day keys.
const char* kThreeBranches =
    R"({"items":[)"
    R"({"id":"dh","name":"Dhanmondi Branch","imageUrl":"{baseUrl}/storage/branding/reading-room.png",)"
    R"("currentStatus":{"label":"hours_unavailable","isOpen":false,"checkedAt":"2026-05-04T10:00:00+06:00",)"
    R"("reason":"Quiet hours after 16:00"},)"
    R"("statusMessage":"The reading corner is closed.","description":"Beside the lake.",)"
    R"("address":"House 27, Road 9A","phone":" +880 2 5501 2270 ","email":"a@b.example?attach=x",)"
    R"("website":"https://www.example.org/dhanmondi",)"
    R"("weeklyHours":{"monday":{"opens":"09:00","closes":"17:00"},"sunday":{"closed":true}}},)"
    R"({"id":"ol","name":"Olaya Branch","imageUrl":"   ",)"
    R"("currentStatus":{"label":"open","checkedAt":"2026-05-05T01:00:00+03:00"},)"
    R"("phone":"+966 11 460 3318",)"
    R"("weeklyHours":{"monday":{"opens":"22:00","closes":"02:00"},"tuesday":{"opens":"09:00"},)"
    R"("wednesday":{"open":"08:00","close":"17:00"}}},)"
    R"({"id":7,"name":"Riverside","imageUrl":"ftp://files.example/riverside.png",)"
    R"("currentStatus":{"label":"temporarily_closed","reason":null},)"
    R"("weeklyHours":{"notes":"Ask at the desk"}},)"
    R"("not an object")"
    R"(]})";

} // namespace

// Runs the real pages against a sandbox server and fake plugins. The server, the platform and the
// api are made once for the class, while init() resets their contents before each test and each
// data row. Tests then make a page through makePage() or loadedPage() and look its widgets up by
// object name.
class TestLibraryPage : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform;
    std::unique_ptr<sandbox::Sandbox> box;
    std::unique_ptr<OpacApi> api;
    // Declared after api and therefore destroyed before it, since the page inside the host was
    // given the bare api pointer.
    std::unique_ptr<OpacRouteHost> host;
    QStringList browsed;
    int backs = 0;

    // Returns while the load may still be running; a test that needs the cards has to wait for the
    // Loaded state. Each call replaces the host and takes the former page down with it, so a page
    // pointer from an earlier call must not be used again.
    LibraryPage* makePage(int width = 1400, const char* language = "en") {
        host = std::make_unique<OpacRouteHost>();
        opacSetLanguageOn(host.get(), QString::fromLatin1(language));
        // The two callbacks record what the page asks for: how often it wants to go back, and the
        // ids to browse in the order of the clicks.
        auto* page = new LibraryPage(
            api.get(), [this] { ++backs; }, [this](const QString& id) { browsed << id; });
        host->setBase(page);
        host->resize(width, 900);
        host->show();
        return page;
    }
    LibraryPage* loadedPage(int width = 1400) {
        LibraryPage* page = makePage(width);
        // QTRY_VERIFY leaves its function with a bare return, which does not compile in one that
        // returns a pointer, hence the lambda. On a timeout it leaves just the lambda: the failure
        // is recorded, and the caller still gets a page that has not loaded.
        [&] { QTRY_VERIFY(page->state() == LibraryPage::State::Loaded); }();
        test::settle();
        return page;
    }
    // Searches the base page and the routes opened over it, and gives null when no widget has that
    // name and type.
    template <typename T = QWidget> T* find(const QString& name) { return host->findChild<T*>(name); }
    // The marker keeps a label that is missing apart from one that is there with an empty text, so
    // tests can expect a line not to exist.
    QString text(const QString& name) {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<absent>");
    }
    // The whole path must match, so requests for the library's calendar are not counted among
    // those for the library itself.
    int count(const std::string& path) {
        int n = 0;
        for (const auto& r : box->requests())
            n += r.path == path ? 1 : 0;
        return n;
    }
    void setBranches(const char* json) { box->setData("libraries", Json::parse(json)); }

private Q_SLOTS:
    // The order matters: the environment is isolated before anything else is touched, the sandbox
    // has to be running when its address goes into the configuration, and the api is created last,
    // with registrar and configuration in place.
    void initTestCase() {
        test::isolateTestEnvironment();
        platform = std::make_unique<test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        api = std::make_unique<OpacApi>();
    }

    // The old host goes first, so that no page from the previous test is alive while preferences,
    // requests and data are swapped underneath it.
    void init() {
        host.reset();
        // This also drops the offline copy of the directory, without which a failing load ends in
        // the error state. The tenant is lost with it and has to be set again right after.
        opacPreferences().clear();
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("t1"));
        platform->secureStorage.values.insert(QStringLiteral("opac_token"), QStringLiteral("tok-1"));
        platform->urlLauncher.launched.clear();
        OpacImageLoader::instance().clear(); // every test fetches its pictures anew
        box->clearRequests();
        // A failure set with a count of -1 stays in force until it is cleared, so without this
        // line it would spill over into the next test.
        box->clearFailures();
        setBranches(kThreeBranches);
        browsed.clear();
        backs = 0;
    }

    void cardFacts_data() {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("chipText");
        QTest::addColumn<QString>("chipStatus");
        QTest::addColumn<QString>("closesAt");  // the published time in the line; "<absent>": no line
        QTest::addColumn<QStringList>("facts"); // each fact chip's label, then its link
        QTest::addColumn<QString>("website");
        QTest::addColumn<QString>("reason");
        // Spliced in behind the id of a row's library. The stamp is Monday 10:00, within 09:00 to
        // 17:00, so the hours and the backend agree on open.
        const QString open =
            R"("currentStatus":{"label":"open","checkedAt":"2026-05-04T10:00:00Z","reason":"Busy"},
            "weeklyHours":{"monday":{"opens":"09:00","closes":"17:00"}})";
        // The telephone is shown as published, leading blank included, but its link is trimmed. In
        // the mail link the "?" has to become %3F; left as it is, it would start the header fields
        // of the mailto address and cut "attach=x" off the recipient.
        QTest::newRow("open with every fact")
            << R"({"id":"a",)" + open +
                   R"(,"address":"Road 9","phone":" +880 2 55 ","email":"a@b.example?attach=x",
                   "website":"https://www.example.org"})"
            << "Open now"
            << "open"
            << "17:00" << QStringList{"Road 9",
                                      "",
                                      " +880 2 55 ",
                                      "tel:+880 2 55",
                                      "a@b.example?attach=x",
                                      "mailto:a@b.example%3Fattach=x"}
            << "https://www.example.org"
            << "Busy";
        QTest::newRow("only a telephone") << R"({"id":"b",)" + open + R"(,"phone":"123"})"
                                          << "Open now"
                                          << "open"
                                          << "17:00" << QStringList{"123", "tel:123"} << "<absent>"
                                          << "Busy";
        // The backend says open and isOpen true, yet 18:00 is past the closing time: the published
        // hours win, and the closing line disappears.
        QTest::newRow("closed by the hours") << R"({"id":"c","currentStatus":{"label":"open","isOpen":true,
            "checkedAt":"2026-05-04T18:00"},"weeklyHours":{"monday":{"opens":"09:00","closes":"17:00"}}})"
                                             << "Closed now"
                                             << "closed"
                                             << "<absent>" << QStringList{} << "<absent>"
                                             << "<absent>";
        // Text and status of the chip come from different labels. The wording follows the
        // backend's "hours_unavailable", while the status, and with it the colour, follows the
        // normalised "closed".
        QTest::newRow("unusable time, published hours")
            << R"({"id":"d","currentStatus":{"label":"hours_unavailable","checkedAt":"soon"},
                  "weeklyHours":{"monday":{"opens":"09:00","closes":"17:00"}}})"
            << "Hours not published"
            << "closed"
            << "<absent>" << QStringList{} << "<absent>"
            << "<absent>";
        // A status that is a plain text and a website that is null are treated like missing ones
        // and must not stop the card from being built.
        QTest::newRow("nothing published") << R"({"id":"e","currentStatus":"none","website":null})"
                                           << "Hours not published"
                                           << "hours_unavailable"
                                           << "<absent>" << QStringList{} << "<absent>"
                                           << "<absent>";
        // 00:00 to 00:00 would be open all day, so the row shows that the temporary closure
        // overrules the hours. Its reason is still shown.
        QTest::newRow("temporarily closed") << R"({"id":"f","currentStatus":{"label":"temporarily_closed",
            "reason":"Flooding"},"weeklyHours":{"monday":{"opens":"00:00","closes":"00:00"}}})"
                                            << "Temporarily closed"
                                            << "temporarily_closed"
                                            << "<absent>" << QStringList{} << "<absent>"
                                            << "Flooding";
    }
    void cardFacts() {
        QFETCH(QString, library);
        QFETCH(QString, chipText);
        QFETCH(QString, chipStatus);
        QFETCH(QString, closesAt);
        QFETCH(QStringList, facts);
        QFETCH(QString, website);
        QFETCH(QString, reason);
        const Json entry = Json::parse(library.toStdString());
        box->setData("libraries", Json{{"items", Json::array({entry})}});
        loadedPage();
        const QString id = QString::fromStdString(entry.value("id", ""));
        auto* chip = find<LibraryStatusChip>(QStringLiteral("library-status-") + id);
        QVERIFY(chip);
        QCOMPARE(chip->label(), chipText);
        QCOMPARE(chip->status(), chipStatus);
        // "closed" and "temporarily_closed" share the red through contains(). For
        // "hours_unavailable" no colour is laid down, so the chip is compared with itself. The
        // leading FF is the alpha value, which rgba() includes.
        const QRgb fg = chipStatus == QLatin1String("open")            ? 0xFF2E7D32
                        : chipStatus.contains(QLatin1String("closed")) ? 0xFFC62828
                                                                       : chip->foreground().rgba();
        QCOMPARE(chip->foreground().rgba(), fg);
        const QString line = text(QStringLiteral("library-closes-at-") + id);
        // The expected time goes through the same formatter, with the chip as its context, so the
        // test holds for a 12-hour as well as a 24-hour display.
        QCOMPARE(line, closesAt == QLatin1String("<absent>")
                           ? closesAt
                           : QStringLiteral("Closes at ") + formatLibraryClockTime(chip, closesAt));
        QStringList shown;
        // A library without facts may have no row at all; the list then stays empty, as its data
        // row expects. Blanks come out of the full encoding as %20 and are turned back so the
        // table stays readable, while %3F is kept because it is part of what is tested.
        if (auto* row = find(QStringLiteral("library-facts-") + id)) {
            for (auto* chip : row->findChildren<LibraryFactChip*>())
                shown << chip->text()
                      << chip->link()
                             .toString(QUrl::FullyEncoded)
                             .replace(QStringLiteral("%20"), QStringLiteral(" "));
        }
        QCOMPARE(shown, facts);
        QCOMPARE(text(QStringLiteral("library-website-") + id), website);
        QCOMPARE(text(QStringLiteral("library-status-reason-") + id), reason);
        // The address cannot be pressed; the others open their links.
        for (auto* chip : host->findChildren<LibraryFactChip*>())
            chip->click();
        // Gives the clicks time to reach the launcher before its list is counted.
        test::settle();
        // Each chip put two entries into the list, so half its size is the number of chips. The
        // first row gives 6 / 2 - 1 = 2 launches, as its address opens nothing, and the row with a
        // telephone alone gives 2 / 2 = 1.
        QCOMPARE(platform->urlLauncher.launched.size(),
                 qsizetype(facts.size() / 2 - (facts.contains(QStringLiteral("Road 9")) ? 1 : 0)));
    }

    void columnsFollowTheAvailableWidth() {
        LibraryPage* page = loadedPage(1000);
        auto* scroll = page->findChild<QScrollArea*>();
        auto* grid = find<OpacTileGrid>(QStringLiteral("library-card-grid"));
        QVERIFY(scroll && grid);
        // Two cards share the first row, the third stands alone in the second; the non-object entry
        // is skipped and the badge counts what is shown.
        QCOMPARE(text(QStringLiteral("library-page-count")), QStringLiteral("3"));
        // The two widths sit on either side of the switch: 800 gives a grid of 760 and two
        // columns, 799 a grid of 759 and one.
        for (int available : {800, 799}) {
            // The host is wider than the viewport by the frame and the scroll bar, so it is moved
            // by the difference. With a viewport of 990 in a host of 1000, for example, 800 asks
            // for a host of 810.
            host->resize(host->width() + available - scroll->viewport()->width(), 900);
            QTRY_COMPARE(scroll->viewport()->width(), available);
            test::settle();
            QCOMPARE(grid->width(), available - 40);
            QCOMPARE(grid->columnsFor(grid->width()), available == 800 ? 2 : 1);
        }
        // The loop ended at 799; one more pixel brings the second column back for the checks that
        // follow.
        host->resize(host->width() + 1, 900);
        test::settle();
        auto* first = find(QStringLiteral("library-card-dh"));
        auto* second = find(QStringLiteral("library-card-ol"));
        auto* third = find(QStringLiteral("library-card-7"));
        QCOMPARE(first->y(), second->y());
        // The two branches have different amounts of text, so equal heights show that cards in one
        // row are stretched to the same size.
        QCOMPARE(first->height(), second->height());
        QVERIFY(third->y() > first->y());
        QCOMPARE(third->x(), first->x());
        // In two columns the rows never switch to the compact layout.
        for (auto* row : first->findChildren<LibraryOpeningHoursRow*>())
            QVERIFY(!row->isCompact());
        // The calendar follows the cards.
        auto* calendar = find(QStringLiteral("library-calendar"));
        QVERIFY(calendar && calendar->isVisible());
        QVERIFY(calendar->y() > third->y());
    }

    void openingHours() {
        loadedPage();
        // Folds each row into one text, "name=hours", with a trailing "|" where a divider is
        // drawn. One comparison then covers the order, the wording and the dividers, of which the
        // last row has none.
        auto rows = [this](const QString& list) {
            QStringList shown;
            for (auto* row : find(list)->findChildren<LibraryOpeningHoursRow*>())
                shown << row->objectName() + QLatin1Char('=') + row->hoursText() +
                             (row->showsDivider() ? QStringLiteral("|") : QString());
            return shown;
        };
        // Days that the week does not name get no row, so two published days give two rows. A
        // closed day shows the word in place of its times.
        QCOMPARE(rows(QStringLiteral("library-card-hours-dh")),
                 (QStringList{"library-hours-row-monday=09:00 – 17:00|", "library-hours-row-sunday=Closed"}));
        // As published: a missing closing time and the other key names show dashes.
        QCOMPARE(rows(QStringLiteral("library-card-hours-ol")),
                 (QStringList{"library-hours-row-monday=22:00 – 02:00|",
                              "library-hours-row-tuesday=09:00 – –|", "library-hours-row-wednesday=– – –"}));
        // Open through Monday night's window: Monday's closing time.
        QVERIFY(text(QStringLiteral("library-closes-at-ol"))
                    .endsWith(formatLibraryClockTime(find(QStringLiteral("library-card-ol")),
                                                     QStringLiteral("02:00"))));
        // Only non-day keys: the title over an empty box on the card ...
        auto* empty = find<LibraryOpeningHoursList>(QStringLiteral("library-card-hours-7"));
        // The height is checked too, since a list without rows could otherwise collapse to nothing
        // and still be called visible.
        QVERIFY(empty && empty->isVisible() && empty->rows().isEmpty() && empty->height() > 0);

        // ... and "Hours not published" on the details page, which opens as a route.
        find<QPushButton>(QStringLiteral("library-view-details-7"))->click();
        // Opening a route takes effect within the click, so it is checked at once. Closing takes
        // longer, which is why the count is awaited after the back button.
        QCOMPARE(host->routeCount(), 1);
        test::settle();
        QCOMPARE(text(QStringLiteral("library-details-hours-unavailable")),
                 QStringLiteral("Hours not published"));
        // The notice and the list exclude each other on the details page.
        QVERIFY(!find(QStringLiteral("library-details-hours-list")));
        find<QAbstractButton>(QStringLiteral("library-details-back"))->click();
        QTRY_COMPARE(host->routeCount(), 0);

        find<QPushButton>(QStringLiteral("library-view-details-dh"))->click();
        test::settle();
        // The lookups below start from the route and not from the host, because the library page
        // is still alive beneath it with chips, pictures and a calendar that would be found
        // instead.
        auto* details = qobject_cast<LibraryDetailsPage*>(host->topRoute());
        QVERIFY(details);
        QCOMPARE(details->findChild<OpacElidedText*>(QStringLiteral("library-details-name"))->text(),
                 QStringLiteral("Dhanmondi Branch"));
        QCOMPARE(details->findChild<QLabel*>(QStringLiteral("library-details-address"))->text(),
                 QStringLiteral("House 27, Road 9A"));
        QCOMPARE(details->findChild<LibraryOpeningHoursList*>(QStringLiteral("library-details-hours-list"))
                     ->rows()
                     .size(),
                 2);
        // Neither status, image, facts nor calendar on the details page.
        QVERIFY(!details->findChild<LibraryStatusChip*>() && !details->findChild<LibraryCardImage*>() &&
                !details->findChild<LibraryFactChip*>() && !details->findChild<LibraryCalendarSection*>());
    }

    // A name, message, description and address of 5,000 characters, with and without spaces: each
    // card keeps to its column, the name to two lines beside a whole status chip, and the details
    // page keeps to the window.
    void longTextsKeepToTheCard_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("longText");
        // The unbroken text has no place to wrap and would push a card wider if its width followed
        // the text, while the words wrap into very many lines: "word " is 5 characters, times
        // 1000. Arabic brings in the mirrored layout.
        for (const char* language : {"en", "ar"}) {
            QTest::addRow("%s, unbroken", language)
                << QString::fromLatin1(language) << QString(5000, QLatin1Char('W'));
            QTest::addRow("%s, in words", language)
                << QString::fromLatin1(language) << QStringLiteral("word ").repeated(1000);
        }
    }
    void longTextsKeepToTheCard() {
        QFETCH(QString, language);
        QFETCH(QString, longText);
        const std::string text = longText.toStdString();
        // There is no checkedAt, so the week cannot be consulted and the backend's "open" decides
        // the chip. The test thus does not depend on the time of day it runs at.
        Json branch = {{"id", "dh"},
                       {"currentStatus", {{"label", "open"}, {"isOpen", true}}},
                       {"weeklyHours", {{"monday", {{"opens", "09:00"}, {"closes", "17:00"}}}}}};
        for (const char* key : {"name", "statusMessage", "description", "address"})
            branch[key] = text;
        box->setData("libraries", Json{{"items", Json::array({branch, {{"id", "ol"}, {"name", "Olaya"}}})}});
        // The temporary byte array lives until the end of the full expression, long enough for
        // makePage() to copy the language out of it.
        LibraryPage* page = makePage(1400, language.toLatin1().constData());
        host->setLayoutDirection(language == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        QTRY_VERIFY(page->state() == LibraryPage::State::Loaded);
        test::settle();
        auto* scroll = page->findChild<QScrollArea*>();
        auto* card = find(QStringLiteral("library-card-dh"));
        // At this width the cards stand in two columns, so a card wider than half the viewport
        // would have been stretched by its text.
        QVERIFY(card->width() <= scroll->viewport()->width() / 2);
        // The helper names the first widget that sticks out; an empty string means that none does.
        // Comparing the string puts the culprit's name into the failure message.
        QCOMPARE(test::firstWidgetPastItsSides(card), QString());
        auto* name = find<OpacElidedText>(QStringLiteral("library-name-dh"));
        auto* chip = find<LibraryStatusChip>(QStringLiteral("library-status-dh"));
        QVERIFY(name->height() <= 2 * name->fontMetrics().lineSpacing());
        // When room is short the name gives way: the chip keeps its full preferred width, the name
        // gets at most two lines, and the two do not overlap.
        QCOMPARE(chip->width(), chip->sizeHint().width());
        QVERIFY(!name->geometry().intersects(chip->geometry()));
        // The elision affects what is drawn; text() still holds all 5,000 characters.
        QCOMPARE(name->text(), longText);

        find<QPushButton>(QStringLiteral("library-view-details-dh"))->click();
        test::settle();
        auto* details = host->topRoute();
        QCOMPARE(test::firstWidgetPastItsSides(details), QString());
        auto* shownName = details->findChild<OpacElidedText*>(QStringLiteral("library-details-name"));
        QVERIFY(shownName->height() <= 2 * shownName->fontMetrics().lineSpacing());
    }

    void imagesAreFetchedPlainly() {
        loadedPage();
        // The page counts as loaded once its data is there, and the picture is requested
        // separately, so the request has to be awaited.
        QTRY_COMPARE(count("/storage/branding/reading-room.png"), 1);
        const auto image = box->lastRequest("GET", "/storage/branding/reading-room.png");
        // The picture request must carry neither the member's token nor the tenant. The next line
        // demands the token on the api call, which proves that one was set and was left out here
        // on purpose.
        QVERIFY(!image->header("authorization") && !image->header("x-opac-tenant"));
        QVERIFY(box->lastRequest("GET", "/v1/opac/library")->header("authorization"));
        QTRY_VERIFY(find<LibraryCardImage>(QStringLiteral("library-card-image"))->hasImage());
        // A blank address and one that is no web address send nothing and show the placeholder.
        int requested = 0;
        for (auto* image : host->findChildren<LibraryCardImage*>())
            requested += image->requested() ? 1 : 0;
        QCOMPARE(requested, 1);
        // The sum leaves room for the library, its calendar and one picture, so a request for the
        // blank or the ftp address would show up as one too many.
        QCOMPARE(int(box->requests().size()),
                 count("/v1/opac/library") + count("/v1/opac/library/calendar") + 1);
    }

    void offlineCopyAndFailure() {
        // This successful load leaves behind the offline copy that the next page falls back on.
        loadedPage();
        // The next load fails: the offline copy is shown like a fresh one.
        box->fail("GET", "/v1/opac/library", sandbox::Failure{503, {}}, -1);
        // A new page starts its own load, which meets the 503 set above; the count of -1 keeps
        // failing it until the failures are cleared.
        LibraryPage* page = makePage();
        QTRY_VERIFY(page->state() == LibraryPage::State::Loaded);
        // The mark defaults to false, so a directory that came fresh from the server would not
        // pass.
        QVERIFY(page->directory().value("_offlineCached", false));
        test::settle();
        QVERIFY(find(QStringLiteral("library-card-dh")));
        QVERIFY(!find(QStringLiteral("library-error")));

        // Without a copy: the error state, and its retry loads again.
        opacPreferences().clear();
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("t1"));
        page = makePage();
        QTRY_VERIFY(page->state() == LibraryPage::State::Failed);
        auto* error = find<ErrorState>(QStringLiteral("library-error"));
        QVERIFY(error && error->isVisible());
        QCOMPARE(error->findChild<QLabel*>()->text(), QStringLiteral("Unable to load library information."));
        // Has to come before the click, or the retry would run into the same 503.
        box->clearFailures();
        error->findChild<QPushButton*>()->click();
        // Checked without waiting: the click itself must put the page back into Loading, before
        // any answer can arrive.
        QVERIFY(page->state() == LibraryPage::State::Loading);
        QTRY_VERIFY(page->state() == LibraryPage::State::Loaded);
        test::settle();
        QVERIFY(find(QStringLiteral("library-card-ol")));
    }

    void withoutItems() {
        // The body is a valid object without an "items" key, so the page must load with a count of
        // 0 and not fall into the error state.
        box->setData("libraries", Json::parse(R"({"title":"none"})"));
        loadedPage();
        QCOMPARE(text(QStringLiteral("library-page-count")), QStringLiteral("0"));
        QVERIFY(!host->findChild<LibraryStatusChip*>());
        // The calendar is a section of its own and has to appear even when there are no cards.
        QVERIFY(find(QStringLiteral("library-calendar"))->isVisible());
    }

    // A switch of the theme draws the page anew in its colours, at the place the member had scrolled to.
    void themeSwitchKeepsThePlace() {
        // The theme belongs to the application and outlives the page, so the test starts from a
        // known scheme and puts it back at the end.
        opacApplyApplicationTheme(opacColorScheme(false));
        LibraryPage* page = loadedPage();
        // A low window makes the content overflow far enough to be scrolled by 300.
        host->resize(1400, 420);
        // The page's own scroll bar: the tallest of the page.
        auto bar = [page]() -> QScrollBar* {
            // Looked up anew at each call, because the switch replaces the scroll bar and a kept
            // pointer would dangle. The result is null while the page has no scroll area.
            QScrollBar* tallest = nullptr;
            for (auto* area : page->findChildren<QScrollArea*>())
                if (!tallest || area->verticalScrollBar()->maximum() > tallest->maximum())
                    tallest = area->verticalScrollBar();
            return tallest;
        };
        // setValue() clamps to the maximum, so with a shorter range the place 300 could not be
        // reached and the later comparison would mean nothing.
        QTRY_VERIFY(bar() && bar()->maximum() > 300);
        bar()->setValue(300);
        // The QPointer turns null when the old bar is deleted, which shows that the page was
        // really rebuilt and not merely recoloured in place.
        QPointer<QScrollBar> before = bar();
        opacApplyApplicationTheme(opacColorScheme(true));
        QTRY_VERIFY(!before); // built anew
        QTRY_COMPARE(bar()->value(), 300);
        opacApplyApplicationTheme(opacColorScheme(false));
    }

    void backAndBrowse() {
        loadedPage();
        find<QAbstractButton>(QStringLiteral("library-page-back"))->click();
        QCOMPARE(backs, 1);
        // The id is the JSON number 7, yet it names the widget and reaches the callback as the
        // text "7". The clicks go against the order of the cards, so the list must follow the
        // clicks.
        find<QPushButton>(QStringLiteral("library-browse-7"))->click();
        find<QPushButton>(QStringLiteral("library-browse-dh"))->click();
        QCOMPARE(browsed, (QStringList{"7", "dh"}));
    }
};

// Widgets need a full QApplication, unlike the hours tests, which get by with a core application.
QTEST_MAIN(TestLibraryPage)
#include "test_library_page.moc"
