/*
 * Drives the saved searches page through its widgets against the fixture's sandbox backend and
 * checks the requests that reached it. Each test opens the page in a window it creates, finds rows
 * and buttons by object name, clicks them and polls with the QTRY macros, because replies arrive
 * through the event loop. Replies that fail or come late are registered on the sandbox before the
 * action that meets them. The tests share the fixture and the back counter, both reset before each
 * test, and the ids 31 to 34 come from the fixture's data.
 */
#include "catalog/saved_search_editor_dialog.h"
#include "catalog/saved_searches_page.h"
#include "catalog/search_page.h"
#include "catalog_test_fixture.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_modal_barrier.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_text_field.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace opac;
using sandbox::Json;

// Qt Test runs the private slots in the order they are declared, with initTestCase once at the
// start and init before each test. The helpers stand outside that section, so they are not run as
// tests.
class TestSavedSearchesPage : public QObject {
    Q_OBJECT

    test::CatalogFixture fx;
    int backs = 0;

    // The api object is a child of the window, so w has to outlive every use of the page. The
    // callback counts in backs instead of leaving the page, which lets a test check that it ran.
    SavedSearchesPage* open(test::PageWindow& w) {
        auto* page = w.show(new SavedSearchesPage(new OpacApi(&w.window), [this] { ++backs; }));
        return page;
    }
    // Returns the first visible child with this name, or null. isVisibleTo asks whether the child
    // would show if parent did, so the answer does not depend on parent itself being on screen.
    // parent must not be null.
    template <typename T = QWidget> static T* shown(QWidget* parent, const QString& name) {
        for (auto* child : parent->findChildren<T*>(name))
            if (child->isVisibleTo(parent))
                return child;
        return nullptr;
    }
    // Looks in two steps because the button names repeat from row to row: for id 31 and action
    // delete it finds saved-search-31, then saved-search-delete inside it. The result is null
    // while either is absent or hidden, so QTRY_VERIFY can poll it.
    static QAbstractButton* rowButton(QWidget* page, const QString& id, const char* action) {
        QWidget* row = shown(page, QStringLiteral("saved-search-") + id);
        return row ? shown<QAbstractButton>(row, QStringLiteral("saved-search-") + QLatin1String(action))
                   : nullptr;
    }
    // Delivers the key straight to the dialog, whichever widget has the focus. sendEvent returns
    // once the event is handled, so the event can live on the stack.
    static void escape(QWidget* dialog) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog, &press);
        test::settle();
    }

private Q_SLOTS:
    void initTestCase() { fx.start(); }
    void init() {
        fx.reset();
        backs = 0;
    }

    // The list: one row per saved search with its criteria line; back runs onBack; an empty list
    // says so; a failed load shows the error state until a retry answers.
    void listEmptyAndError() {
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(shown(page, QStringLiteral("saved-search-31")));
        QCOMPARE(
            shown<OpacElidedText>(shown(page, QStringLiteral("saved-search-32")),
                                  QStringLiteral("saved-search-criteria"))
                ->text(),
            QStringLiteral("sort: newest · library_id: dhanmondi · material_type: ebook · format: epub"));
        // click() runs the callback before it returns, so the counter is compared without waiting.
        shown<QAbstractButton>(page, QStringLiteral("saved-searches-page-back"))->click();
        QCOMPARE(backs, 1);

        // The failure is used up by the first load, and the retry then reads this empty list
        // without anything being cleared in between.
        fx.box->setData("saved_searches", Json{{"m-417", Json::array()}});
        fx.box->fail("GET", "/v1/opac/saved-searches", sandbox::Failure{500, R"({"message":"down"})"});
        test::PageWindow failed;
        auto* second = open(failed);
        QTRY_VERIFY(shown(second, QStringLiteral("saved-searches-error")));
        QVERIFY(!shown(second, QStringLiteral("saved-searches-page-back")));
        shown<QAbstractButton>(second, QStringLiteral("opac-error-state-retry"))->click();
        QTRY_VERIFY(shown(second, QStringLiteral("saved-searches-empty")));
        QCOMPARE(shown<QLabel>(second, QStringLiteral("saved-searches-empty"))->text(),
                 QStringLiteral("No saved searches found."));
    }

    // Run pushes the results page: the saved name in its bar, the search page limited to the branch.
    void runOpensResults() {
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(rowButton(page, QStringLiteral("32"), "run"));
        rowButton(page, QStringLiteral("32"), "run")->click();
        // The route is pushed within the click, so the count is checked at once.
        QCOMPARE(w.routes->routeCount(), 1);
        auto* results = qobject_cast<SavedSearchResultsPage*>(w.routes->topRoute());
        QVERIFY(results);
        QCOMPARE(shown<QLabel>(results, QStringLiteral("saved-search-results-title"))->text(),
                 QStringLiteral("Dhanmondi e-books"));
        auto* search = results->findChild<SearchPage*>();
        QVERIFY(search && !search->savedSearches && !search->barcodeScanning);
        QTRY_COMPARE(fx.requests("GET", "/search").size(), size_t(1));
        const auto request = fx.requests("GET", "/search").back();
        // Of the four criteria of search 32, three go into the query. The fourth, library_id:
        // dhanmondi, travels as the x-opac-library header checked below.
        QCOMPARE(
            QString::fromStdString(request.target),
            QStringLiteral("/v1/opac/search?material_type=ebook&format=epub&sort=newest&page=1&per_page=20"));
        QCOMPARE(request.header("x-opac-library").value_or(""), "dhanmondi");
        QVERIFY(search->advancedOpen());
        shown<QAbstractButton>(results, QStringLiteral("saved-search-results-back"))->click();
        QTRY_COMPARE(w.routes->routeCount(), 0);
    }

    // A deletion shows its progress in its row and blocks the other rows; declining sends nothing.
    void removeSavedSearch() {
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(rowButton(page, QStringLiteral("31"), "delete"));
        rowButton(page, QStringLiteral("31"), "delete")->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        QCOMPARE(OpacConfirmationDialog::current()->confirmButton()->text(), QStringLiteral("Remove"));
        OpacConfirmationDialog::current()->cancelButton()->click();
        // A request that must not happen cannot be polled for, so the test settles before it looks
        // for one.
        test::settle();
        QVERIFY(fx.requests("DELETE", "/saved-searches/31").empty());

        // Status 0 with a delay holds the reply for 300 ms but still lets the deletion succeed,
        // which leaves time to observe the progress state.
        fx.box->fail("DELETE", "/v1/opac/saved-searches/31",
                     sandbox::Failure{0, {}, std::chrono::milliseconds(300)});
        rowButton(page, QStringLiteral("31"), "delete")->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        OpacConfirmationDialog::current()->confirmButton()->click();
        QTRY_COMPARE(page->deletingId().value_or(QString()), QStringLiteral("31"));
        QTRY_VERIFY(rowButton(page, QStringLiteral("32"), "delete"));
        QVERIFY(
            shown(shown(page, QStringLiteral("saved-search-31")), QStringLiteral("saved-search-deleting")));
        // Row 31 shows progress in place of its button, so the lookup gives null, while row 32
        // keeps a button that is disabled.
        QVERIFY(!rowButton(page, QStringLiteral("31"), "delete"));
        QVERIFY(!rowButton(page, QStringLiteral("32"), "delete")->isEnabled());
        QTRY_VERIFY(!page->deletingId());
        QTRY_VERIFY(!shown(page, QStringLiteral("saved-search-31")));
        QVERIFY(OpacSnackBar::shownIn(page));
        QCOMPARE(OpacSnackBar::shownIn(page)->kind(), OpacSnackBar::Kind::Plain);
        QCOMPARE(OpacSnackBar::shownIn(page)->message(), QStringLiteral("The saved search was deleted."));
        QTRY_VERIFY(rowButton(page, QStringLiteral("32"), "delete"));
        QTRY_VERIFY(rowButton(page, QStringLiteral("32"), "delete"));
        QVERIFY(rowButton(page, QStringLiteral("32"), "delete")->isEnabled());

        fx.box->fail("DELETE", "/v1/opac/saved-searches/32", sandbox::Failure{500, R"({"message":"no"})"});
        rowButton(page, QStringLiteral("32"), "delete")->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        OpacConfirmationDialog::current()->confirmButton()->click();
        // The message of the first deletion may still be on show, so this polls until the text
        // changes.
        QTRY_COMPARE(OpacSnackBar::shownIn(page)->message(),
                     QStringLiteral("The saved search could not be deleted. Try again."));
        QTRY_VERIFY(shown(page, QStringLiteral("saved-search-32")));
    }

    // The editor saves only a real change: spaces and nothing are no change, letter case is; a click
    // outside never closes it; Escape closes it only while it holds no change. The PUT keeps every criterion,
    // sends q as typed (also empty) and keeps notifyNewMatches.
    void editorRules() {
        test::PageWindow w;
        auto* page = open(w);
        QTRY_VERIFY(rowButton(page, QStringLiteral("34"), "edit"));
        rowButton(page, QStringLiteral("34"), "edit")->click();
        QTRY_VERIFY(SavedSearchEditorDialog::current());
        auto* dialog = SavedSearchEditorDialog::current();
        auto* name = dialog->findChild<OpacTextField*>(QStringLiteral("saved-search-editor-name"));
        auto* keywords = dialog->findChild<OpacTextField*>(QStringLiteral("saved-search-editor-keywords"));
        auto* save = dialog->findChild<QPushButton*>(QStringLiteral("saved-search-editor-save"));
        QCOMPARE(name->text(), QStringLiteral("New poetry"));
        QCOMPARE(keywords->text(), QString());
        QVERIFY(!save->isEnabled());
        // dynamic_cast goes by C++ type, not by object name. If several barriers match, the last
        // one found is used.
        OpacModalBarrier* barrier = nullptr;
        for (QWidget* child : dialog->parentWidget()->window()->findChildren<QWidget*>())
            if (auto* b = dynamic_cast<OpacModalBarrier*>(child))
                barrier = b;
        QVERIFY(barrier && barrier->isVisible());
        // Turns null if the dialog is deleted, so the check after the click can tell a closed
        // dialog without touching freed memory.
        const QPointer<QDialog> kept(dialog);
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(4, 4));
        test::settle();
        QVERIFY(kept && kept->isVisible()); // clean, yet a click outside keeps it
        name->setText(QStringLiteral("  New poetry "));
        QVERIFY(!save->isEnabled());
        name->setText(QStringLiteral("New Poetry"));
        QVERIFY(save->isEnabled());
        escape(dialog);
        QVERIFY(dialog->isVisible()); // dirty: Escape is refused
        name->setText(QStringLiteral("   "));
        QVERIFY(!save->isEnabled());
        // Puts the saved name back, so that Escape meets a dialog without changes.
        name->setText(QStringLiteral("New poetry"));
        escape(dialog);
        QTRY_VERIFY(!SavedSearchEditorDialog::current()); // no change: Escape closes
        QVERIFY(fx.requests("PUT", "/saved-searches/34").empty());

        rowButton(page, QStringLiteral("33"), "edit")->click();
        QTRY_VERIFY(SavedSearchEditorDialog::current());
        dialog = SavedSearchEditorDialog::current();
        // Emptying the keywords counts as a change, and the PUT must then carry q as an empty
        // string rather than leave it out.
        dialog->findChild<OpacTextField*>(QStringLiteral("saved-search-editor-keywords"))->clear();
        QVERIFY(dialog->canSave());
        // This takes the first PUT. The dialog must stay open with its error and still allow
        // saving, so that Return in the keywords field can send the second.
        fx.box->fail("PUT", "/v1/opac/saved-searches/33", sandbox::Failure{500, R"({"message":"no"})"});
        dialog->findChild<QPushButton*>(QStringLiteral("saved-search-editor-save"))->click();
        QTRY_VERIFY(dialog->findChild<QLabel*>(QStringLiteral("saved-search-editor-error"))->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("saved-search-editor-error"))->text(),
                 QStringLiteral("The saved search could not be updated. Try again."));
        QVERIFY(dialog->canSave());
        QTest::keyClick(dialog->findChild<OpacTextField*>(QStringLiteral("saved-search-editor-keywords")),
                        Qt::Key_Return);
        QTRY_VERIFY(!SavedSearchEditorDialog::current());
        const auto puts = fx.requests("PUT", "/saved-searches/33");
        QCOMPARE(puts.size(), size_t(2));
        // Parsing and dumping evens out whitespace, but the comparison still depends on the order
        // of the keys. published_from and sort were not edited and must come back as they were.
        QCOMPARE(
            QString::fromStdString(Json::parse(puts.back().body).dump()),
            QStringLiteral(
                R"({"name":"Since 2020","criteria":{"q":"","published_from":"2020-01-01","sort":"year_desc"},"notifyNewMatches":false})"));
        QTRY_COMPARE(OpacSnackBar::shownIn(page)->message(), QStringLiteral("The saved search was updated."));
        QTRY_VERIFY(test::logTexts().contains(QStringLiteral("Saved search update completed id=33")));
        QVERIFY(test::logTexts().contains(QStringLiteral("Saved search update requested id=33")));
    }
};

// The class is defined in this .cpp, so the moc output is included after it; without that, the
// code behind Q_OBJECT would be missing at link time.
QTEST_MAIN(TestSavedSearchesPage)
#include "test_saved_searches_page.moc"
