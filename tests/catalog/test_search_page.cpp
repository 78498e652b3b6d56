/*
 * Drives the search page through its widgets and compares what it sends, shows and logs. Two
 * sandbox backends serve it: the fixture's, with books and saved searches, and a second one whose
 * search reply is chosen with useEcho. The platform configuration decides which of them the page
 * talks to, so useEcho has to run before the page is created, and init points it back before each
 * test. The page searches once by itself when it opens, and the request counts in the tests
 * include that search. Log lines show when a reply has been handled, even one whose result is no
 * longer displayed.
 */
#include "catalog/advanced_search_panel.h"
#include "catalog/book_card.h"
#include "catalog/book_components.h"
#include "catalog/saved_search_card.h"
#include "catalog/search_page.h"
#include "catalog_test_fixture.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_data_pagination.h"
#include "widgets/opac_date_picker.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_text_field.h"

#include <QAbstractButton>
#include <QAction>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace opac;
using sandbox::Json;
using sandbox::RecordedRequest;
using sandbox::Response;

// Both backends and the platform configuration outlive a single test, so what a test changes there
// has to be reset by init, by useEcho or by the test itself.
class TestSearchPage : public QObject {
    Q_OBJECT

    test::CatalogFixture fx;
    // A second backend whose /search answers what the test sets ("reply"), or echoes the query
    // as one title and one language facet when the reply is {"echo": true}.
    std::unique_ptr<sandbox::Sandbox> echo;

    // Drops the requests and failures of earlier echo tests, so that counts start at zero and no
    // leftover delay meets the next search. The configuration stays on this backend when the test
    // ends; init puts it back.
    void useEcho(const Json& reply) {
        echo->setData("reply", reply);
        echo->clearRequests();
        echo->clearFailures();
        OpacPlatform::setConfig({QString::fromStdString(echo->baseUrl()), QString(), QStringLiteral("opac")});
    }

    // Collects the visible result tiles. It gives an empty list while the page has no results
    // area, so a test can poll the size from the moment the page opens.
    static QList<BookListTile*> rows(SearchPage* page) {
        QList<BookListTile*> shown;
        if (!page->resultsArea())
            return shown;
        for (auto* tile : page->resultsArea()->findChildren<BookListTile*>())
            if (tile->isVisibleTo(page))
                shown << tile;
        return shown;
    }
    // Passes over hidden widgets of the same name and returns the first visible one, or null.
    // Since a missing widget is an ordinary result, the call can be polled until the page reaches
    // the expected state.
    template <typename T = QWidget> static T* shownChild(QWidget* parent, const QString& name) {
        for (auto* child : parent->findChildren<T*>(name))
            if (child->isVisibleTo(parent))
                return child;
        return nullptr;
    }
    // Gives an empty string while the label is hidden or absent, so comparing with the expected
    // text also checks that the label is visible.
    static QString emptyText(SearchPage* page) {
        auto* label = shownChild<QLabel>(page, QStringLiteral("catalog-search-empty"));
        return label ? label->text() : QString();
    }
    // Counts log lines containing this text, whichever page wrote them. A late reply to a page of
    // an earlier test can therefore raise the number.
    static int completedLines() {
        return int(test::logTexts().filter(QStringLiteral("Catalog search completed")).size());
    }
    // Unlike shownChild, this finds the field whether or not it is visible, so its text can be
    // read while the advanced panel is closed.
    static OpacTextField* field(SearchPage* page, const char* key) {
        return page->findChild<OpacTextField*>(QStringLiteral("catalog-advanced-") + QLatin1String(key));
    }
    // Presses a button only if it is visible. When there is none, QVERIFY2 records the failure and
    // returns from this helper alone, so the calling test goes on.
    static void click(QWidget* parent, const QString& name) {
        auto* button = shownChild<QAbstractButton>(parent, name);
        QVERIFY2(button, qPrintable(name));
        button->click();
    }
    // Gives the path and query of the newest request. The check for an empty list is needed
    // because back() on an empty vector is undefined.
    static QString lastTarget(const std::vector<RecordedRequest>& requests) {
        return requests.empty() ? QString() : QString::fromStdString(requests.back().target);
    }

private Q_SLOTS:
    void initTestCase() {
        fx.start();
        echo = std::make_unique<sandbox::Sandbox>();
        QVERIFY(echo->start());
        // The handler reads the reply at request time, so a test changes the answer through
        // useEcho without registering the route again.
        echo->route("GET", "/v1/opac/search", [](const RecordedRequest& r, sandbox::Sandbox& s) {
            Json reply = s.data("reply");
            // A reply without an echo key falls back to false and is sent just as the test wrote
            // it.
            if (reply.value("echo", false)) {
                const std::string q = r.queryValue("q").value_or("");
                // The answer carries the query it belongs to: q=second gives one title "second"
                // and the facets {"languages":["second"]}. A test with overlapping searches can
                // thus tell whose reply is on show. The extra braces around the item make items an
                // array of one object.
                reply = {{"items", {{{"id", 1}, {"title", q}, {"authors", Json::array()}}}},
                         {"pagination", {{"page", 1}, {"per_page", 20}, {"total", 1}, {"last_page", 1}}},
                         {"facets", {{"languages", {q}}}}};
            }
            return Response::json(200, reply);
        });
        echo->route("GET", "/v1/opac/saved-searches", [](const RecordedRequest&, sandbox::Sandbox&) {
            return Response::json(200, Json{{"data", Json::array()}});
        });
    }

    // The configuration is set again each time because a test that called useEcho leaves it on the
    // other backend.
    void init() {
        fx.reset();
        OpacPlatform::setConfig(
            {QString::fromStdString(fx.box->baseUrl()), QString(), QStringLiteral("opac")});
    }

    // The first search sends the empty form; the results show 20 rows, the total and the pager; a
    // submit scrolls the results area to 4 % below the top of the view.
    void firstSearchAndScroll() {
        // The window is only 300 pixels high, so the page is taller than its view and there is
        // something to scroll.
        test::PageWindow w(QStringLiteral("en"), QSize(1200, 300));
        auto* page = w.show(new SearchPage(new OpacApi(&w.window), {}, {}, Json::object(), false, false));
        QTRY_COMPARE(rows(page).size(), 20);
        const auto searches = fx.requests("GET", "/search");
        QCOMPARE(searches.size(), size_t(1));
        QCOMPARE(lastTarget(searches), QStringLiteral("/v1/opac/search?sort=relevance&page=1&per_page=20"));
        // header() gives an optional, so this checks that the header is absent, not merely empty.
        QVERIFY(!searches.back().header("x-opac-library"));
        // contains on a string list compares whole lines. With nothing after "fields=", the check
        // also proves that no field was reported as filled in.
        QVERIFY(test::logTexts().contains(QStringLiteral("Catalog search requested page=1 fields=")));
        QTRY_VERIFY(test::logTexts().contains(QStringLiteral("Catalog search completed page=1 total=60")));
        QCOMPARE(shownChild<QLabel>(page, QStringLiteral("catalog-search-total"))->text(),
                 QStringLiteral("60 items"));
        auto* pager = shownChild<OpacDataPagination>(page, QStringLiteral("catalog-search-pagination"));
        QVERIFY(pager);
        // 60 items at 20 a page make 3 pages.
        QCOMPARE(pager->pageCount(), 3);
        // The search made on opening must leave the view at the top; the scroll checked below
        // belongs to a submit.
        QCOMPARE(page->scrollArea()->verticalScrollBar()->value(), 0);

        auto* query = page->findChild<QLineEdit*>(QStringLiteral("catalog-search-query"));
        // The reply waits, so the placeholder stands where the scroll measured it.
        fx.box->fail("GET", "/v1/opac/search", sandbox::Failure{0, {}, std::chrono::milliseconds(1500)});
        query->setText(QStringLiteral("river"));
        QTest::keyClick(query, Qt::Key_Return);
        QTRY_VERIFY(fx.requests("GET", "/search").size() == 2);
        QCOMPARE(lastTarget(fx.requests("GET", "/search")),
                 QStringLiteral("/v1/opac/search?q=river&sort=relevance&page=1&per_page=20"));
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        // The scroll is animated: it ends where it measured, however long a loaded machine takes.
        QTRY_VERIFY(bar->value() > 0);
        // Computed anew on each poll, because the layout may move while the test waits. The top is
        // measured in the coordinates of the scrolled widget: with the area at 500 and a view 300
        // high, the margin is 12 and the target 488. qBound keeps it within the bar's range, since
        // a short page cannot scroll that far.
        const auto target = [&] {
            const int top = page->resultsArea()->mapTo(page->scrollArea()->widget(), QPoint()).y();
            return qBound(0, top - int(page->scrollArea()->viewport()->height() * 0.04), bar->maximum());
        };
        QTRY_COMPARE(bar->value(), target());
    }

    // The covers are asked for before the rows are made, and a row's thumbnail joins that fetch:
    // every row with a cover shows it, and each cover is fetched once.
    void rowsShowTheirCovers() {
        // The loader is shared by the whole process, so images left by earlier tests would be
        // shown without a fetch. The fetches are counted as a difference, which does not rely on
        // clear() resetting the count.
        OpacImageLoader::instance().clear();
        const int fetchesBefore = OpacImageLoader::instance().fetchCount();
        test::PageWindow w(QStringLiteral("en"), QSize(1200, 700));
        auto* page = w.show(new SearchPage(new OpacApi(&w.window), {}, {}, Json::object(), false, false));
        QTRY_COMPARE(rows(page).size(), 20);
        // A set, because rows may share a cover: two rows with the same address count as one
        // expected fetch.
        QSet<QString> covers;
        for (BookListTile* tile : rows(page))
            if (!tile->coverUrl().isEmpty())
                covers << tile->coverUrl();
        // Without this check a result list with no covers at all would pass the rest of the test
        // with nothing to prove.
        QVERIFY(!covers.isEmpty());
        // Reads the rows again on each poll instead of keeping tile pointers. A tile without a
        // cover address counts as done, since it has no image to wait for.
        const auto allShown = [page] {
            const QList<BookListTile*> tiles = rows(page);
            return std::all_of(tiles.begin(), tiles.end(), [](BookListTile* tile) {
                return tile->coverUrl().isEmpty() || tile->hasCoverImage();
            });
        };
        QTRY_VERIFY(allShown());
        QCOMPARE(OpacImageLoader::instance().fetchCount() - fetchesBefore, int(covers.size()));
    }

    // Two searches overlap and the first reply comes last: the list and the facets stay the second's,
    // and both replies write their completed line.
    void overlappingSearchesShowTheLatest() {
        useEcho(Json{{"echo", true}});
        test::PageWindow w;
        auto* page = w.show(new SearchPage(new OpacApi(&w.window), {}, {}, Json::object(), false, false));
        // A search of an earlier test may still complete here: at least the lines of this page's.
        QTRY_VERIFY(completedLines() >= 1);
        // The delay meets the next search to arrive, which is "first"; "second" is answered
        // without it and so overtakes.
        echo->fail("GET", "/v1/opac/search", sandbox::Failure{0, {}, std::chrono::milliseconds(400)});
        auto* query = page->findChild<QLineEdit*>(QStringLiteral("catalog-search-query"));
        query->setText(QStringLiteral("first"));
        QTest::keyClick(query, Qt::Key_Return);
        // Waits until the backend has received "first", the request after the opening search.
        // Submitting "second" earlier could let it reach the backend first and take the delay.
        QTRY_VERIFY(echo->requests().size() >= 2);
        query->setText(QStringLiteral("second"));
        click(page, QStringLiteral("catalog-search-submit"));
        // Three lines stand for the opening search, "first" and "second". Waiting for all of them
        // makes sure the outdated reply has been handled before the list is checked; otherwise the
        // test could pass before that reply had a chance to replace anything.
        QTRY_VERIFY(completedLines() >= 3);
        QCOMPARE(rows(page).size(), 1);
        QCOMPARE(rows(page).front()->titleText(), QStringLiteral("second"));
        QCOMPARE(QString::fromStdString(page->facets().dump()),
                 QStringLiteral(R"({"languages":["second"]})"));
        // The serial goes up once per search: opening, "first" and "second" make 3.
        QCOMPARE(page->requestSerial(), 3);
    }

    // A failure on page 3 shows the error state; Retry asks for page 1 of the same form.
    void failureThenRetryAsksPageOne() {
        test::PageWindow w;
        auto* page = w.show(new SearchPage(new OpacApi(&w.window), {}, {}, Json::object(), false, false));
        QTRY_COMPARE(rows(page).size(), 20);
        // Registered after the first page has loaded, so it meets the request for page 3. It is
        // used up there, and the retry succeeds.
        fx.box->fail("GET", "/v1/opac/search", sandbox::Failure{500, R"({"message":"down"})"});
        page->search(3);
        QTRY_VERIFY(shownChild(page, QStringLiteral("catalog-search-error")));
        QCOMPARE(lastTarget(fx.requests("GET", "/search")),
                 QStringLiteral("/v1/opac/search?sort=relevance&page=3&per_page=20"));
        // The failed search must leave no completed line. filter matches part of a line, so any
        // total written after the page number would be found too.
        QVERIFY(test::logTexts().filter(QStringLiteral("Catalog search completed page=3")).isEmpty());
        click(page, QStringLiteral("opac-error-state-retry"));
        QTRY_COMPARE(rows(page).size(), 20);
        QCOMPARE(lastTarget(fx.requests("GET", "/search")),
                 QStringLiteral("/v1/opac/search?sort=relevance&page=1&per_page=20"));
    }

    // A page size of 50 asks page 1 and stays through Clear, which also drops the opener's branch.
    void pageSizeKeptThroughClear() {
        test::PageWindow w;
        auto* page = w.show(new SearchPage(new OpacApi(&w.window), QStringLiteral("salt"),
                                           QStringLiteral("dhanmondi"), Json::object(), false, false));
        QTRY_VERIFY(shownChild(page, QStringLiteral("catalog-search-pagination")));
        QCOMPARE(fx.requests("GET", "/search").back().header("x-opac-library").value_or(""), "dhanmondi");
        auto* pager = shownChild<OpacDataPagination>(page, QStringLiteral("catalog-search-pagination"));
        // Emits the pager's signal directly, which tests the page's answer to a new size without
        // working the control itself.
        Q_EMIT pager->perPageChanged(50);
        QTRY_COMPARE(fx.requests("GET", "/search").size(), size_t(2));
        QCOMPARE(lastTarget(fx.requests("GET", "/search")),
                 QStringLiteral("/v1/opac/search?q=salt&sort=relevance&page=1&per_page=50"));
        // Clear sends its own search, with no submit needed: q=salt and the branch header go,
        // per_page=50 stays.
        click(page, QStringLiteral("catalog-search-clear"));
        QTRY_COMPARE(fx.requests("GET", "/search").size(), size_t(3));
        QCOMPARE(lastTarget(fx.requests("GET", "/search")),
                 QStringLiteral("/v1/opac/search?sort=relevance&page=1&per_page=50"));
        QVERIFY(!fx.requests("GET", "/search").back().header("x-opac-library"));
        // An empty form matches all 60 items of the fixture, so a page of 50 is full.
        QTRY_COMPARE(rows(page).size(), 50);
    }

    // Without pagination the chip counts the items and the bar shows the requested page of one.
    void replyWithoutPagination() {
        // The reply has no echo key, so the backend returns these three items unchanged, without
        // pagination or facets.
        useEcho(
            Json{{"items",
                  {{{"id", 1}, {"title", "A"}}, {{"id", 2}, {"title", "B"}}, {{"id", 3}, {"title", "C"}}}}});
        test::PageWindow w;
        auto* page = w.show(new SearchPage(new OpacApi(&w.window), {}, {}, Json::object(), false, false));
        QTRY_COMPARE(rows(page).size(), 3);
        QCOMPARE(shownChild<QLabel>(page, QStringLiteral("catalog-search-total"))->text(),
                 QStringLiteral("3 items"));
        auto* pager = shownChild<OpacDataPagination>(page, QStringLiteral("catalog-search-pagination"));
        QCOMPARE(pager->shownPage(), 1);
        QCOMPARE(pager->pageCount(), 1);
        QTRY_VERIFY(test::logTexts().contains(QStringLiteral("Catalog search completed page=1 total=3")));
    }

    // A branch browse that finds nothing says the library has no books; the same branch with a
    // title says no books were found.
    void emptyLibraryAndEmpty() {
        useEcho(Json{{"items", Json::array()}});
        test::PageWindow w;
        auto* page = w.show(
            new SearchPage(new OpacApi(&w.window), {}, QStringLiteral("b7"), Json::object(), false, false));
        QTRY_COMPARE(emptyText(page), QStringLiteral("There is no book currently in the library."));
        // The branch is not part of the address; it shows in the header below and in the log's
        // list of fields.
        QCOMPARE(QString::fromStdString(echo->requests().back().target),
                 QStringLiteral("/v1/opac/search?sort=relevance&page=1&per_page=20"));
        QCOMPARE(echo->requests().back().header("x-opac-library").value_or(""), "b7");
        QVERIFY(
            test::logTexts().contains(QStringLiteral("Catalog search requested page=1 fields=library_id")));
        // Adding a title turns the browse into a real search, which is why the same empty reply
        // now gets the other text.
        field(page, "title")->setText(QStringLiteral("Nothing like it"));
        click(page, QStringLiteral("catalog-search-submit"));
        QTRY_COMPARE(echo->requests().size(), size_t(2));
        QTRY_COMPARE(emptyText(page), QStringLiteral("No books found."));
    }

    // Choosing a branch and then "All libraries" sends no branch header; Enter in an advanced field
    // searches nothing, and what was typed there still counts once the panel is closed.
    void panelChoicesAndFields() {
        test::PageWindow w;
        auto* page = w.show(new SearchPage(new OpacApi(&w.window), {}, {}, Json::object(), false, false));
        QTRY_COMPARE(rows(page).size(), 20);
        click(page, QStringLiteral("catalog-advanced-search-toggle"));
        QVERIFY(page->advancedPanel()->isVisible());
        OpacSelectField* library = page->advancedPanel()->select(QStringLiteral("library_id"));
        QVERIFY(library->items().size() > 1); // the facets of the first reply
        // Emitting changed stands for a user's choice, without opening the list of the select
        // field.
        Q_EMIT library->changed(QStringLiteral("dhanmondi"));
        Q_EMIT page->advancedPanel()->select(QStringLiteral("sort"))->changed(QStringLiteral("year_desc"));
        QCOMPARE(fx.requests("GET", "/search").size(), size_t(1)); // choosing sends nothing
        click(page, QStringLiteral("catalog-search-submit"));
        QTRY_COMPARE(fx.requests("GET", "/search").size(), size_t(2));
        QCOMPARE(fx.requests("GET", "/search").back().header("x-opac-library").value_or(""), "dhanmondi");
        // The reply to this search brings facets again, and the chosen branch must still be
        // selected afterwards.
        QCOMPARE(library->currentValue().toString(), QStringLiteral("dhanmondi"));
        // "all" is the list's value for no branch; the form stores it as an empty string, so no
        // header is sent for it.
        Q_EMIT library->changed(QStringLiteral("all"));
        QCOMPARE(page->form().libraryId, QString());

        OpacTextField* title = field(page, "title");
        title->setText(QStringLiteral("salt road"));
        QTest::keyClick(title, Qt::Key_Return);
        // Gives a wrongly sent search time to arrive before the count is compared; it must still
        // be 2.
        test::settle();
        QCOMPARE(fx.requests("GET", "/search").size(), size_t(2));
        click(page, QStringLiteral("catalog-advanced-search-toggle"));
        QVERIFY(!page->advancedPanel()->isVisible());
        click(page, QStringLiteral("catalog-search-submit"));
        QTRY_COMPARE(fx.requests("GET", "/search").size(), size_t(3));
        // The space in the title is sent as a plus sign. The sort chosen before the previous
        // search is still in the form, although the panel is closed by now.
        QCOMPARE(lastTarget(fx.requests("GET", "/search")),
                 QStringLiteral("/v1/opac/search?title=salt+road&sort=year_desc&page=1&per_page=20"));
        QVERIFY(!fx.requests("GET", "/search").back().header("x-opac-library"));
    }

    // The date picker opens on the field's date (today when it does not parse), offers nothing past
    // next year's end, writes yyyy-MM-dd with Latin digits and leaves the field as it was when
    // dismissed; the clear button empties the field.
    void datePicker() {
        test::PageWindow w(QStringLiteral("ar"));
        // This locale writes numbers with Arabic-Indic digits by default, so the Latin digits
        // expected in the field below are a real test of the formatting.
        w.window.setLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
        auto* page = w.show(new SearchPage(new OpacApi(&w.window), {}, {},
                                           Json{{"published_from", " 2019-3-1"}}, false, false));
        // A starting value for an advanced field opens the panel, which makes the date field
        // clickable without using the toggle.
        QVERIFY(page->advancedOpen());
        OpacTextField* from = field(page, "published_from");
        // Clicks the field and returns the picker that is visible, or null. Checking visibility
        // matters because a picker closed earlier may still be a child of the field.
        const auto open = [from]() -> OpacDatePicker* {
            test::settle(); // the picker before is gone
            QTest::mouseClick(from, Qt::LeftButton);
            for (auto* picker : from->findChildren<OpacDatePicker*>(QStringLiteral("catalog-date-picker")))
                if (picker->isVisible())
                    return picker;
            return nullptr;
        };
        const auto press = [](OpacDatePicker* picker, const char* name) {
            picker->findChild<QPushButton*>(QString::fromLatin1(name))->click();
        };
        // Takes the day from the platform's clock and not from QDate, so that test and page agree
        // on what today is.
        const QDate today = OpacPlatform::now().date();
        OpacDatePicker* picker = open();
        QVERIFY(picker);
        QCOMPARE(picker->calendar()->selectedDate(), today); // unpadded text does not parse
        QCOMPARE(picker->calendar()->maximumDate(), QDate(today.year() + 2, 12, 31));
        QCOMPARE(picker->calendar()->minimumDate(), QDate(1000, 1, 1));
        // A date is selected and then cancelled, to show that selecting alone writes nothing: the
        // old text must remain, leading space included.
        picker->calendar()->setSelectedDate(QDate(2021, 2, 3));
        press(picker, "catalog-date-cancel");
        test::settle();
        QCOMPARE(from->text(), QStringLiteral(" 2019-3-1"));

        picker = open();
        QVERIFY(picker);
        picker->calendar()->setSelectedDate(QDate(2021, 2, 3));
        press(picker, "catalog-date-choose");
        QTRY_COMPARE(from->text(), QStringLiteral("2021-02-03"));
        picker = open();
        QVERIFY(picker);
        // The text written by the previous choice parses again, so the picker opens on that date
        // and no longer on today.
        QCOMPARE(picker->calendar()->selectedDate(), QDate(2021, 2, 3));
        press(picker, "catalog-date-cancel");
        // The clear button is reached by its position as the field's second action, so adding or
        // reordering actions there changes what this triggers.
        from->actions().at(1)->trigger();
        QCOMPARE(from->text(), QString());
    }

    // A branch that cannot be sent as a header ends that search in the error state.
    void refusedBranchHeaderShowsError() {
        test::PageWindow w;
        // The line break in "b\n7" cannot stand in a header value. No failure is registered on the
        // backend, so the error state has to come from the client side.
        auto* page = w.show(
            new SearchPage(new OpacApi(&w.window), {}, QStringLiteral("b\n7"), Json::object(), false, false));
        QTRY_VERIFY(shownChild(page, QStringLiteral("catalog-search-error")));
        // A search of an earlier test may still arrive; none carries this page's branch.
        for (const auto& r : fx.requests("GET", "/search"))
            QVERIFY(!r.header("x-opac-library").has_value());
    }

    // Saved-search card.

    void noTokenNoCard() {
        // Replaces the reset done by init with one that leaves no token. The last argument of
        // SearchPage still asks for the card, so its absence is due to the token alone.
        fx.reset(false);
        test::PageWindow w;
        auto* page = w.show(new SearchPage(new OpacApi(&w.window), {}, {}, Json::object(), false, true));
        // The opening search shows that the page is up and sending; after it the test settles, so
        // a request for saved searches would have had time to arrive.
        QTRY_COMPARE(fx.requests("GET", "/search").size(), size_t(1));
        test::settle();
        QVERIFY(fx.requests("GET", "/saved-searches").empty());
        QVERIFY(!page->savedSearchCard()->isVisible());
    }

    void cardShowsAfterFailedLoad() {
        // Must be registered before the page is shown, because the page loads its saved searches
        // on its own.
        fx.box->fail("GET", "/v1/opac/saved-searches", sandbox::Failure{500, R"({"message":"down"})"});
        test::PageWindow w;
        auto* page = w.show(new SearchPage(new OpacApi(&w.window), {}, {}, Json::object(), false, true));
        QTRY_VERIFY(page->savedSearchCard()->isVisible());
        // A failed load leaves the card usable but empty: it is visible and has no chips.
        QVERIFY(page->savedSearchCard()->chips().isEmpty());
        QTRY_VERIFY(!test::logTexts().filter(QStringLiteral("Load saved searches")).isEmpty());
    }

    // Saving an empty form saves a search for its own name; the field empties, the list reloads and
    // the status line says so.
    void saveSearch() {
        test::PageWindow w;
        auto* page = w.show(new SearchPage(new OpacApi(&w.window), {}, {}, Json::object(), false, true));
        SavedSearchCard* card = page->savedSearchCard();
        QTRY_COMPARE(card->chips().size(), 4);
        card->nameField()->setText(QStringLiteral("   "));
        QVERIFY(!card->saveButton()->isEnabled());
        // Return in the name field does not go through the disabled button, so the blank name has
        // to be refused on this path as well.
        QTest::keyClick(card->nameField(), Qt::Key_Return);
        test::settle();
        QVERIFY(fx.requests("POST", "/saved-searches").empty());
        card->nameField()->setText(QStringLiteral(" Evening reads "));
        QVERIFY(card->saveButton()->isEnabled());
        card->saveButton()->click();
        // The four chips of the fixture become five once the list has been reloaded, which also
        // means the POST has been answered.
        QTRY_COMPARE(card->chips().size(), 5);
        const auto posts = fx.requests("POST", "/saved-searches");
        QCOMPARE(posts.size(), size_t(1));
        // The name is trimmed from " Evening reads " and, as the form has no criteria of its own,
        // also becomes q. The default sort is saved along with it.
        QCOMPARE(QString::fromStdString(Json::parse(posts[0].body).dump()),
                 QStringLiteral(
                     R"({"name":"Evening reads","criteria":{"sort":"relevance","q":"Evening reads"}})"));
        QCOMPARE(card->nameField()->text(), QString());
        QTRY_COMPARE(card->statusLine()->text(), QStringLiteral("Search saved successfully."));
        QVERIFY(card->statusLine()->isVisible());
        // Emptying the field after the save leaves no name, so the button is disabled again and a
        // second click cannot save the search twice.
        QVERIFY(!card->saveButton()->isEnabled());
    }

    // Applying a saved search puts it into the form, opens or closes the panel by its keys, and
    // searches page 1.
    void applySavedSearch() {
        test::PageWindow w;
        auto* page = w.show(new SearchPage(new OpacApi(&w.window), {}, {}, Json::object(), false, true));
        SavedSearchCard* card = page->savedSearchCard();
        QTRY_COMPARE(card->chips().size(), 4);
        // Waits for the opening search, so that the second and third requests are known to come
        // from the chips.
        QTRY_COMPARE(fx.requests("GET", "/search").size(), size_t(1));
        card->findChild<SavedSearchChip*>(QStringLiteral("catalog-saved-search-chip-33"))
            ->applyButton()
            ->click();
        QTRY_COMPARE(fx.requests("GET", "/search").size(), size_t(2));
        QCOMPARE(
            lastTarget(fx.requests("GET", "/search")),
            QStringLiteral(
                "/v1/opac/search?q=history&published_from=2020-01-01&sort=year_desc&page=1&per_page=20"));
        QVERIFY(page->advancedOpen());
        QCOMPARE(field(page, "published_from")->text(), QStringLiteral("2020-01-01"));
        // Search 31 has no published_from, and the date left by search 33 must go: applying
        // replaces the form instead of adding to it, and with no advanced key left the panel
        // closes.
        card->findChild<SavedSearchChip*>(QStringLiteral("catalog-saved-search-chip-31"))
            ->applyButton()
            ->click();
        QTRY_COMPARE(fx.requests("GET", "/search").size(), size_t(3));
        QVERIFY(!page->advancedOpen());
        QCOMPARE(field(page, "published_from")->text(), QString());
        QCOMPARE(lastTarget(fx.requests("GET", "/search")),
                 QStringLiteral("/v1/opac/search?q=river&sort=relevance&page=1&per_page=20"));
    }

    void deleteSavedSearch() {
        test::PageWindow w;
        auto* page = w.show(new SearchPage(new OpacApi(&w.window), {}, {}, Json::object(), false, true));
        SavedSearchCard* card = page->savedSearchCard();
        QTRY_COMPARE(card->chips().size(), 4);
        // Looks the chip up on each use instead of keeping a pointer, which would dangle if the
        // card rebuilt its chips.
        auto chip = [&] {
            return card->findChild<SavedSearchChip*>(QStringLiteral("catalog-saved-search-chip-31"));
        };
        chip()->deleteButton()->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        OpacConfirmationDialog::current()->cancelButton()->click();
        test::settle();
        QVERIFY(fx.requests("DELETE", "/saved-searches/31").empty());
        // Declining must leave no message either, so the status line stays hidden.
        QVERIFY(!card->statusLine()->isVisible());
        chip()->deleteButton()->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        OpacConfirmationDialog::current()->confirmButton()->click();
        QTRY_COMPARE(card->statusLine()->text(), QStringLiteral("The saved search was deleted."));
        QCOMPARE(fx.requests("DELETE", "/saved-searches/31").size(), size_t(1));
        QCOMPARE(card->chips().size(), 3);

        // A deletion that went through is reported so, even when the reload after it fails (the
        // secure store fails once the deletion has read the token).
        card->findChild<SavedSearchChip*>(QStringLiteral("catalog-saved-search-chip-33"))
            ->deleteButton()
            ->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        // One call to the secure store still succeeds: the deletion reads the token with it, and
        // the reload's read then fails. It is set while the dialog is open, just before
        // confirming, so that no earlier call uses up that one.
        fx.platform->secureStorage.callsBeforeFailing = 1;
        OpacConfirmationDialog::current()->confirmButton()->click();
        QTRY_COMPARE(fx.requests("DELETE", "/saved-searches/33").size(), size_t(1));
        // The lines are joined so that the message can be matched as part of a longer line.
        QTRY_VERIFY(test::logTexts()
                        .join(QLatin1Char('\n'))
                        .contains(QLatin1String("Load saved searches ERROR: secure store unavailable")));
        fx.platform->secureStorage.failing = false;
        fx.platform->secureStorage.callsBeforeFailing = -1;
        // Checked after the reload's error has been logged, so that error has had its chance to
        // replace the message.
        QCOMPARE(card->statusLine()->text(), QStringLiteral("The saved search was deleted."));
    }

    // The page goes away while its save waits: nothing touches it afterwards.
    void pageClosedWhileSaving() {
        test::PageWindow w;
        // QPointer turns null when the page is deleted, whoever deletes it.
        QPointer<SearchPage> page =
            w.show(new SearchPage(new OpacApi(&w.window), {}, {}, Json::object(), false, true));
        QTRY_COMPARE(page->savedSearchCard()->chips().size(), 4);
        // Holds the reply for 300 ms, so the page can be deleted between the click and the answer.
        fx.box->fail("POST", "/v1/opac/saved-searches",
                     sandbox::Failure{0, {}, std::chrono::milliseconds(300)});
        page->savedSearchCard()->nameField()->setText(QStringLiteral("Late"));
        page->savedSearchCard()->saveButton()->click();
        // While the save waits the name stays in the field; it is emptied after success, as
        // saveSearch shows.
        QVERIFY(page->savedSearchCard()->nameField()->text() == QStringLiteral("Late"));
        // The api object belongs to the window and outlives the page, so the POST still reaches
        // the backend and its reply comes back with no page to receive it.
        delete page.data();
        QTRY_COMPARE(fx.requests("POST", "/saved-searches").size(), size_t(1));
        // Longer than the 300 ms delay, so the reply has come in by the time the log is checked
        // for errors.
        QTest::qWait(500);
        QVERIFY(test::logTexts().filter(QStringLiteral("ERROR")).isEmpty());
    }

    // The delete button shows while the pointer is over the chip or the focus is in it, fading in
    // 120 ms; hidden, it takes no pointer input.
    void chipRevealsDelete() {
        test::PageWindow w;
        auto* page = w.show(new SearchPage(new OpacApi(&w.window), {}, {}, Json::object(), false, true));
        QTRY_COMPARE(page->savedSearchCard()->chips().size(), 4);
        SavedSearchChip* chip = page->savedSearchCard()->chips().front();
        QCOMPARE(chip->deleteOpacity(), 0.0);
        // With this attribute set, Qt passes mouse events to whatever lies under the button, so a
        // click there cannot delete by accident while the button is invisible.
        QVERIFY(chip->deleteButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The event is sent by hand, so the test does not depend on where the real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), chip->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(chip, &enter);
        // The button takes clicks as soon as the pointer enters, before the fade has finished.
        QVERIFY(!chip->deleteButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
        // 400 ms leaves room for a slow machine over the 120 ms fade, yet still fails if the fade
        // takes far longer.
        QTRY_COMPARE_WITH_TIMEOUT(chip->deleteOpacity(), 1.0, 400);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(chip, &leave);
        QTRY_COMPARE(chip->deleteOpacity(), 0.0);
        // Qt gives a widget the keyboard focus only in an active window, so the window is
        // activated before setFocus.
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        // The focus goes to the apply button, not the delete button: focus anywhere in the chip
        // has to reveal the deletion for keyboard users, here with the pointer already gone.
        chip->applyButton()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(chip->deleteOpacity(), 1.0);
    }
};

QTEST_MAIN(TestSearchPage)
#include "test_search_page.moc"
