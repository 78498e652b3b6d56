/*
 * Drives the reading lists page and its editor dialog as a user would, against the sandbox backend
 * held by the fixture. A test puts lists into the sandbox, opens the page in a window, finds
 * widgets by object name, clicks or types, and then checks both what is shown and which requests
 * were recorded. Loading is asynchronous, so results are awaited with the QTRY macros, while
 * test::settle() comes before checks that something did not happen. Before each test the fixture
 * is reset and the same four lists are put back, so changes made by one test do not reach the
 * next.
 */
#include "catalog/reading_lists_page.h"
#include "catalog/shelf_editor_dialog.h"
#include "catalog_test_fixture.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_inline_notice.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_text_field.h"
#include "widgets/opac_tile_grid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace opac;
using sandbox::Json;

class TestReadingListsPage : public QObject {
    Q_OBJECT

    test::CatalogFixture fx;
    // Null until the first init(), then the trimmed sample that is written back before each test.
    Json shelves;
    // Counts calls of the back callback that open() hands to the page.
    int backs = 0;

    // The window is made active because a widget has keyboard focus only in the active window, and
    // createValidatesPostsAndResets checks hasFocus().
    ShelvesPage* open(test::PageWindow& w) {
        auto* page = w.show(new ShelvesPage(new OpacApi(&w.window), [this] { ++backs; }));
        QApplication::setActiveWindow(&w.window);
        return page;
    }
    // Finds a child by its exact object name, so "shelf-open-" matches just the button of a list
    // without an id, never "shelf-open-11". Hidden children and those marked with the "deleted"
    // property are skipped. Null means nothing matched, which lets callers poll it or assert
    // absence; callers that dereference the result must wait for the widget first.
    template <typename T = QWidget> static T* shown(QWidget* parent, const QString& name) {
        for (auto* child : parent->findChildren<T*>(name))
            if (child->isVisibleTo(parent) && !child->property("deleted").toBool())
                return child;
        return nullptr;
    }
    static QAbstractButton* button(QWidget* parent, const QString& name) {
        return shown<QAbstractButton>(parent, name);
    }
    static void choose(OpacSelectField* field, int index) {
        QTest::mouseClick(field->trigger(), Qt::LeftButton);
        // A failing QVERIFY leaves only this helper: the failure is recorded, but the calling test
        // runs on.
        QVERIFY(field->isMenuOpen());
        field->itemRow(index)->click();
        test::settle();
    }
    static void escape(QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The event goes straight to the target, so the result does not depend on which widget has
        // focus.
        QCoreApplication::sendEvent(target, &press);
        test::settle();
    }
    // A list of `count` titles of its own, 101 by default: three pages of 50.
    static Json longList(int count = 101) {
        // The ids run from 5001 to 5000 + count. With 101 titles the pages hold 50, 50 and 1, so
        // 5101 stands alone on page 3.
        Json titles = Json::array();
        for (int i = 1; i <= count; ++i)
            titles.push_back({{"id", 5000 + i}, {"title", "Title " + std::to_string(i)}});
        // The name is padded with spaces so that the editor has to trim it, and sharing is on so
        // that a save can show it is kept.
        return {{"id", 77},          {"name", "  Long list "}, {"reading_status", "reading"},
                {"is_shared", true}, {"count", "number"},      {"titles", titles}};
    }
    // Replaces all the lists in the sandbox. Call it before open(), since a page that has already
    // loaded keeps showing what it fetched.
    void setLists(const Json& lists) { fx.box->setData("shelves", Json{{"m-417", lists}}); }
    ShelfEditorDialog* openEditor(ShelvesPage* page, const QString& id) {
        button(page, QStringLiteral("shelf-open-") + id)->click();
        ShelfEditorDialog* editor = nullptr;
        // QTRY_VERIFY contains a plain return, which does not compile in a function that returns a
        // pointer; the lambda gives it a void scope. If no editor appears in time, the failure is
        // recorded and null is returned.
        [&] { QTRY_VERIFY((editor = ShelfEditorDialog::current())); }();
        return editor;
    }

private Q_SLOTS:
    // Runs once before all tests, whereas init() runs before each one.
    void initTestCase() { fx.start(); }
    void init() {
        fx.reset();
        // The sample is read only the first time, straight after a reset, so it is taken from
        // unchanged data.
        if (shelves.is_null()) {
            // The sample member's first four lists show every way a list can come.
            Json lists = fx.box->data("shelves")["m-417"];
            // The sample must hold at least four lists, or the iterator passes the end. The tests
            // rely on these four having the ids 11 to 14.
            lists.erase(lists.begin() + 4, lists.end());
            shelves = Json{{"m-417", lists}};
        }
        fx.box->setData("shelves", shelves);
        backs = 0;
    }

    // The grid: counts whichever way the backend reports them, statuses, a default list without
    // delete; both chips count the lists.
    void listsShowTheirCountsAndStatus() {
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("shelf-card-11")));
        // Dereferences the label without a check, so it may be called only once the cards are
        // shown.
        const auto summary = [&](const char* id) {
            return shown<OpacElidedText>(page, QStringLiteral("shelf-summary-") + QLatin1String(id))->text();
        };
        QCOMPARE(summary("11"), QStringLiteral("3 items · No reading status"));
        QCOMPARE(summary("12"), QStringLiteral("2 items · Currently reading"));
        QCOMPARE(summary("13"), QStringLiteral("4 items · To read"));
        QCOMPARE(summary("14"), QStringLiteral("60 items · Finished"));
        QCOMPARE(shown<QLabel>(page, QStringLiteral("shelf-count-12"))->text(), QStringLiteral("2"));
        // List 11 is the default one and has no delete button, while list 12 has.
        QVERIFY(!button(page, QStringLiteral("shelf-delete-11")));
        QVERIFY(button(page, QStringLiteral("shelf-delete-12")));
        QCOMPARE(shown<QLabel>(page, QStringLiteral("shelves-heading-count"))->text(), QStringLiteral("4"));

        // A text "true" is no default; a list without an id is neither opened nor deleted.
        setLists(Json::parse(R"([{"id": 5, "name": "A", "is_default": "true"}, {"name": "No id"}])"));
        // A second window gives a fresh page that loads the new lists; the first one still holds
        // the old four.
        test::PageWindow second;
        auto* other = open(second);
        QTRY_VERIFY(shown(other, QStringLiteral("shelf-card-5")));
        QVERIFY(button(other, QStringLiteral("shelf-delete-5")));
        // Without an id the object name ends at the dash. The button is still there but disabled.
        QVERIFY(!button(other, QStringLiteral("shelf-open-"))->isEnabled());
        QVERIFY(!button(other, QStringLiteral("shelf-edit-")));
    }

    // A blank name sends nothing, shows the error and focuses the field; typing clears the error.
    // A create posts its body in order, empties the form and loads again.
    void createValidatesPostsAndResets() {
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("shelves-grid")));
        auto* name = shown<OpacTextField>(page, QStringLiteral("shelves-name"));
        auto* error = shown<QLabel>(page, QStringLiteral("shelves-name-error"));
        // The pill keeps its height under its style sheet (a lower one loses its rounding).
        QCOMPARE(button(page, QStringLiteral("shelves-create-button"))->height(), 48);
        name->setText(QStringLiteral("   "));
        button(page, QStringLiteral("shelves-create-button"))->click();
        test::settle();
        QCOMPARE(error->text(), QStringLiteral("This field is required."));
        // Focus may arrive after the click has been handled, so it is polled.
        QTRY_VERIFY(name->hasFocus());
        QVERIFY(fx.requests("POST", "/shelves").empty());
        QTest::keyClick(name, Qt::Key_P);
        // With no error the label holds a single space, not an empty text.
        QCOMPARE(error->text(), QStringLiteral(" "));

        name->setText(QStringLiteral("  Poetry night "));
        // Row 2 of the menu is the status sent as "reading" in the body below.
        choose(shown<OpacSelectField>(page, QStringLiteral("shelves-status")), 2);
        // Return in the name field submits the form just as the create button does.
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_COMPARE(fx.requests("POST", "/shelves").size(), 1u);
        QCOMPARE(QString::fromStdString(fx.requests("POST", "/shelves")[0].body),
                 QStringLiteral(R"({"name":"Poetry night","readingStatus":"reading","shared":false})"));
        // The sandbox gives the new list id 15, after 11 to 14. Its card shows that the page
        // loaded again after the post.
        QTRY_VERIFY(shown(page, QStringLiteral("shelf-card-15")));
        QCOMPARE(name->text(), QString());
        QCOMPARE(shown<OpacSelectField>(page, QStringLiteral("shelves-status"))->currentValue().toString(),
                 QString());
        QVERIFY(button(page, QStringLiteral("shelves-create-button"))->isEnabled());

        // A refused create keeps the form and tells the server's message.
        fx.box->fail("POST", "/v1/opac/shelves", sandbox::Failure{422, R"({"message":"Name taken."})"});
        name->setText(QStringLiteral("Again"));
        button(page, QStringLiteral("shelves-create-button"))->click();
        QTRY_VERIFY(OpacSnackBar::shownIn(page));
        QCOMPARE(OpacSnackBar::shownIn(page)->message(), QStringLiteral("Name taken."));
        QCOMPARE(name->text(), QStringLiteral("Again"));
    }

    // The header hides its chip below 420 px and its icon below 500 px; the grid's columns follow
    // the width it has.
    void widthsDecideHeaderAndColumns() {
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("shelves-grid")));
        // Gives the visibility of the chip first and of the icon second at a window width. It uses
        // findChild because shown() would return null for a hidden widget.
        const auto header = [&](int width) {
            w.window.resize(width, 800);
            test::settle();
            return std::pair{
                page->findChild<QWidget*>(QStringLiteral("shelves-header-count"))->isVisibleTo(page),
                page->findChild<QWidget*>(QStringLiteral("shelves-header-icon"))->isVisibleTo(page)};
        };
        // Both sides of each limit are tried: at 419 neither shows, at 420 the chip appears, at
        // 500 the icon joins it.
        QCOMPARE(header(419), std::pair(false, false));
        QCOMPARE(header(420), std::pair(true, false));
        QCOMPARE(header(500), std::pair(true, true));
        auto* grid = shown<OpacTileGrid>(page, QStringLiteral("shelves-grid"));
        // The grid takes a second column at 620 and a third at 980; one pixel less keeps the
        // smaller number.
        QCOMPARE(grid->columnsFor(619), 1);
        QCOMPARE(grid->columnsFor(620), 2);
        QCOMPARE(grid->columnsFor(979), 2);
        QCOMPARE(grid->columnsFor(980), 3);
        w.window.resize(1200, 800);
        test::settle();
        // Equal y positions mean that the first two cards share a row, so the real layout uses
        // more than one column.
        QTRY_COMPARE(shown(page, QStringLiteral("shelf-card-12"))->y(),
                     shown(page, QStringLiteral("shelf-card-11"))->y());
    }

    // A failed load shows the error state with a back control still there; retry loads again.
    void failedLoadKeepsTheWayBack() {
        // The failure has to be set before open(), which starts the load. It is used up by one
        // request, as the retry below succeeds without clearing it.
        fx.box->fail("GET", "/v1/opac/shelves", sandbox::Failure{500, R"({"message":"down"})"});
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("shelves-error")));
        // Going back only calls the callback here, so the page stays and the retry button can
        // still be clicked.
        button(page, QStringLiteral("shelves-error-back"))->click();
        QCOMPARE(backs, 1);
        button(page, QStringLiteral("opac-error-state-retry"))->click();
        QTRY_VERIFY(shown(page, QStringLiteral("shelf-card-11")));
        QVERIFY(!shown(page, QStringLiteral("shelves-error")));
    }

    // Delete asks first: cancel sends nothing, confirm deletes and loads again.
    void deleteConfirmsFirst() {
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("shelf-card-13")));
        button(page, QStringLiteral("shelf-delete-13"))->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        QCOMPARE(OpacConfirmationDialog::current()
                     ->findChild<QLabel*>(QStringLiteral("opac-confirm-message"))
                     ->text(),
                 QStringLiteral("Delete Summer by the river?"));
        OpacConfirmationDialog::current()->cancelButton()->click();
        // Lets pending events run first, so a delete wrongly sent on cancel would be recorded by
        // the time of the check.
        test::settle();
        QVERIFY(fx.requests("DELETE", "/shelves/13").empty());
        button(page, QStringLiteral("shelf-delete-13"))->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        OpacConfirmationDialog::current()->confirmButton()->click();
        QTRY_VERIFY(!shown(page, QStringLiteral("shelf-card-13")));
        QCOMPARE(fx.requests("DELETE", "/shelves/13").size(), 1u);
    }

    // A list whose id cannot name a path is not sent; the member reads the page's own failure text.
    void deleteOfAnUnsendableId() {
        // As a path segment ".." means the parent, so it could never address this list.
        setLists(Json::parse(R"([{"id": "..", "name": "Dots"}])"));
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("shelf-delete-..")));
        button(page, QStringLiteral("shelf-delete-.."))->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        OpacConfirmationDialog::current()->confirmButton()->click();
        QTRY_VERIFY(OpacSnackBar::shownIn(page));
        QCOMPARE(OpacSnackBar::shownIn(page)->message(),
                 QStringLiteral("We could not update your reading list. Please try again."));
        // All recorded requests are scanned by method alone, because a delete with such an id
        // could have gone out under another path.
        for (const auto& request : fx.box->requests())
            QVERIFY(request.method != "DELETE");
    }

    // The editor over the page: trimmed name, save only once something changed, outside closes
    // refused while dirty, a rename that keeps the sharing.
    void editorSavesAChange() {
        setLists(Json::array({longList()}));
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("shelf-card-77")));
        ShelfEditorDialog* editor = openEditor(page, QStringLiteral("77"));
        // The editor is a child widget inside the page's window, not a window of its own, and
        // shares its parent with the overlay behind it.
        QVERIFY(!editor->isWindow());
        QVERIFY(editor->parentWidget()->findChild<QWidget*>(QStringLiteral("shelf-editor-overlay")));
        auto* name = shown<OpacTextField>(editor, QStringLiteral("shelf-editor-name"));
        auto* save = button(editor, QStringLiteral("shelf-editor-save"));
        QCOMPARE(name->text(), QStringLiteral("Long list"));
        // The titles come with a separate request, so the heading count and page label are read
        // only after the first title is there.
        QTRY_VERIFY(shown(editor, QStringLiteral("shelf-catalog-link-5001")));
        QCOMPARE(shown<QLabel>(editor, QStringLiteral("shelf-editor-heading"))->text(),
                 QStringLiteral("items (101)"));
        QCOMPARE(shown<QLabel>(editor, QStringLiteral("shelf-editor-page"))->text(), QStringLiteral("1 / 3"));
        QVERIFY(!save->isEnabled());
        // Names are compared after trimming, so extra spaces are no change and save stays
        // disabled.
        name->setText(QStringLiteral(" Long list  "));
        QVERIFY(!save->isEnabled());
        // A blank name differs from the stored one, yet it cannot be saved.
        name->setText(QStringLiteral("   "));
        QVERIFY(!save->isEnabled());
        name->setText(QStringLiteral("Longer list"));
        QVERIFY(save->isEnabled());

        // Dirty: neither Escape nor a click on the barrier closes it.
        escape(editor);
        auto* overlay = editor->parentWidget()->findChild<QWidget*>(QStringLiteral("shelf-editor-overlay"));
        // The point (4, 4) is in the overlay's top left corner, away from the editor, so the click
        // lands on the barrier.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(4, 4));
        test::settle();
        QCOMPARE(ShelfEditorDialog::current(), editor);

        save->click();
        QTRY_VERIFY(!ShelfEditorDialog::current());
        // The list's sharing has no part in the edit but goes back as true, along with the
        // unchanged status.
        QCOMPARE(QString::fromStdString(fx.requests("PUT", "/shelves/77").at(0).body),
                 QStringLiteral(R"({"name":"Longer list","readingStatus":"reading","shared":true})"));
        QTRY_VERIFY(OpacSnackBar::shownIn(page));
        QCOMPARE(OpacSnackBar::shownIn(page)->message(), QStringLiteral("Reading list saved."));
        // One load came from opening the page and one follows the save. The editor's own requests
        // for /shelves/77/items are not part of this count.
        QTRY_COMPARE(fx.requests("GET", "/shelves").size(), 2u);
    }

    // Removing the only title of page 3 loads page 2; while the removal runs everything but paging is
    // disabled; Close afterwards answers true, so the page loads again.
    void editorRemovesTitles() {
        setLists(Json::array({longList()}));
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("shelf-card-77")));
        ShelfEditorDialog* editor = openEditor(page, QStringLiteral("77"));
        // Looks the button up afresh on each call and treats a missing one as disabled, so it can
        // be polled while the editor changes.
        const auto enabled = [editor](const char* key) {
            QAbstractButton* found = button(editor, QLatin1String(key));
            return found && found->isEnabled();
        };
        QTRY_VERIFY(enabled("shelf-editor-next"));
        button(editor, QStringLiteral("shelf-editor-next"))->click();
        // Waits for page 2 to allow going on before the second click; two clicks lead from page 1
        // to page 3.
        QTRY_VERIFY(enabled("shelf-editor-next"));
        button(editor, QStringLiteral("shelf-editor-next"))->click();
        QTRY_VERIFY(shown(editor, QStringLiteral("shelf-remove-5101")));
        QCOMPARE(editor->page(), 3);

        // Status 0 does not refuse the removal, which still succeeds below. The 600 ms delay keeps
        // it running long enough to check the busy state.
        fx.box->fail("DELETE", "/v1/opac/shelves/77/items/5101",
                     sandbox::Failure{0, {}, std::chrono::milliseconds(600)});
        button(editor, QStringLiteral("shelf-remove-5101"))->click();
        test::settle();
        QVERIFY(shown(editor, QStringLiteral("shelf-remove-busy-5101")));
        for (const char* key : {"shelf-editor-close", "shelf-editor-cancel", "shelf-editor-save"})
            QVERIFY2(!button(editor, QLatin1String(key))->isEnabled(), key);
        QVERIFY(!shown(editor, QStringLiteral("shelf-editor-name"))->isEnabled());
        QVERIFY(!shown(editor, QStringLiteral("shelf-editor-status"))->isEnabled());
        QVERIFY(button(editor, QStringLiteral("shelf-editor-previous"))->isEnabled());
        // Name and status are unchanged here, so it is the running removal that refuses an outside
        // close.
        QVERIFY(!editor->allowsOutsideClose());

        // The notice marks the end of the removal; the checks before it have to run within the
        // delay.
        QTRY_VERIFY(shown(editor, QStringLiteral("shelf-editor-notice")));
        QCOMPARE(editor->page(), 2);
        QCOMPARE(shown<OpacInlineNotice>(editor, QStringLiteral("shelf-editor-notice"))->message(),
                 QStringLiteral("Book removed from the reading list."));
        QVERIFY(fx.requests("GET", "/shelves/77/items").empty() == false);
        // The last recorded request must be the reload. Page 3 has become empty, so it asks for
        // page 2.
        QCOMPARE(QString::fromStdString(fx.box->requests().back().target),
                 QStringLiteral("/v1/opac/shelves/77/items?per_page=50&page=2"));
        QCOMPARE(shown<QLabel>(editor, QStringLiteral("shelf-editor-heading"))->text(),
                 QStringLiteral("items (100)"));

        // Clean again, so a close from outside is allowed: it answers like Close (true after a removal).
        escape(editor);
        // The removal is already stored, so the editor may close without a save, and the page then
        // reloads and reports it as saved.
        QTRY_VERIFY(!ShelfEditorDialog::current());
        QTRY_VERIFY(OpacSnackBar::shownIn(page));
        QCOMPARE(OpacSnackBar::shownIn(page)->message(), QStringLiteral("Reading list saved."));
        // The badge can be missing while the page loads again; an empty text then keeps the poll
        // going instead of dereferencing null.
        const auto count = [page] {
            auto* badge = shown<QLabel>(page, QStringLiteral("shelf-count-77"));
            return badge ? badge->text() : QString();
        };
        QTRY_COMPARE(count(), QStringLiteral("100"));
    }

    // The editor is as tall as its titles need, up to the window: in a window 730 px tall the
    // three titles of a list all show without scrolling, and a window too short for them scrolls
    // the body, never the buttons.
    void editorFitsItsTitles_data() {
        // The two heights lie on either side of what list 11 needs with its three titles.
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("730 px") << 730 << false;
        QTest::newRow("420 px") << 420 << true;
    }
    void editorFitsItsTitles() {
        QFETCH(int, height);
        QFETCH(bool, scrolls);
        test::PageWindow w(QStringLiteral("en"), QSize(800, height));
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("shelf-card-11")));
        ShelfEditorDialog* editor = openEditor(page, QStringLiteral("11"));
        // The pattern matches the start of the name, so the remove buttons are counted whatever
        // their ids are.
        QTRY_COMPARE(
            editor->findChildren<QAbstractButton*>(QRegularExpression(QStringLiteral("^shelf-remove-")))
                .size(),
            3);
        // The layout has to take in the new rows before sizes and scroll range mean anything.
        test::settle();
        auto* body = editor->findChild<QScrollArea*>(QStringLiteral("shelf-editor-body"));
        QVERIFY(body);
        // A scroll bar maximum above 0 means that the content is taller than the visible area.
        QTRY_COMPARE(body->verticalScrollBar()->maximum() > 0, scrolls);
        QVERIFY2(editor->height() <= height, qPrintable(QString::number(editor->height())));
        auto* save = button(editor, QStringLiteral("shelf-editor-save"));
        QVERIFY(save);
        // The button's rectangle is mapped into the editor's coordinates and must lie wholly
        // inside, so save stays within reach even when the body scrolls.
        QVERIFY(editor->rect().contains(QRect(save->mapTo(editor, QPoint(0, 0)), save->size())));
        // Closes the editor so that the next row starts with no current one.
        button(editor, QStringLiteral("shelf-editor-close"))->click();
        QTRY_VERIFY(!ShelfEditorDialog::current());
    }

    // A title opened from the editor comes above it; the editor stays beneath. Without removals a
    // close answers false and nothing reloads.
    void editorStaysBeneathATitle() {
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("shelf-card-13")));
        ShelfEditorDialog* editor = openEditor(page, QStringLiteral("13"));
        QTRY_VERIFY(shown(editor, QStringLiteral("shelf-catalog-link-1010")));
        // The entry without a catalogue id has no remove button and its link does nothing.
        QVERIFY(!button(editor, QStringLiteral("shelf-remove-")));
        // The link of an entry without an id can be clicked, but no route may open.
        button(editor, QStringLiteral("shelf-catalog-link-"))->click();
        QCOMPARE(w.routes->routeCount(), 0);
        button(editor, QStringLiteral("shelf-catalog-link-1010"))->click();
        QCOMPARE(w.routes->routeCount(), 1);
        // The editor is hidden while the title is open but not destroyed: the same pointer is
        // visible again once the route closes.
        QVERIFY(!editor->isVisible());
        opacCloseRoute(w.routes->topRoute());
        test::settle();
        QVERIFY(editor->isVisible());
        // Counted just before the close, so the comparison below covers only what closing the
        // editor sends.
        const auto gets = fx.requests("GET", "/shelves").size();
        button(editor, QStringLiteral("shelf-editor-close"))->click();
        QTRY_VERIFY(!ShelfEditorDialog::current());
        // Gives an unwanted reload the chance to be sent before the requests are counted again.
        test::settle();
        QCOMPARE(fx.requests("GET", "/shelves").size(), gets);
        QVERIFY(!OpacSnackBar::shownIn(page));
    }
};

// Widgets need a QApplication, which this main creates, unlike the guiless one.
QTEST_MAIN(TestReadingListsPage)
#include "test_reading_lists_page.moc"
