/*
 * Drives the member services page against a local sandbox server and a fake platform, checking
 * both what it shows and what it sends. Each test gets fresh sample data, may arrange failures or
 * edit that data, then builds the page in a host window, clicks through its cards and dialogs, and
 * reads back visible widgets, page state and recorded requests. Platform and API client last for
 * the whole run, while sandbox, host and page are replaced for each test. A failure or data change
 * has to be in place before the load or click that is meant to meet it.
 */
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "services/member_service_application_dialog.h"
#include "services/member_service_delete_dialog.h"
#include "services/member_service_request_card.h"
#include "services/member_services_page.h"
#include "services/member_services_style.h"
#include "services/reading_room_reservation_page.h"
#include "test_support.h"
#include "widgets/error_state.h"
#include "widgets/opac_motion.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_text_field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

using namespace opac;

class TestMemberServicesPage : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform;
    // Members are destroyed from the last to the first: the host with its page goes before the api
    // the page points to, and the api before the sandbox and the platform. Keep this order when
    // adding members.
    std::unique_ptr<sandbox::Sandbox> box;
    // Made once and kept while the sandboxes change, so the address of each new one reaches it
    // only through the configuration set in init().
    std::unique_ptr<OpacApi> api;
    std::unique_ptr<QWidget> host;
    // Borrowed: the layout or the route host makes it a child of a widget under the host. It is
    // invalid once the host is gone, and init() clears it before the next test.
    MemberServicesPage* page = nullptr;

    // Matches the whole path, and the recorded path holds no query, so "/service-requests" counts
    // the loads of the list whatever page they ask for. The query is found in the target of a
    // request instead.
    int count(const std::string& method, const std::string& path) {
        int n = 0;
        for (const auto& r : box->requests())
            n += (r.method == method && r.path == "/v1/opac" + path) ? 1 : 0;
        return n;
    }
    // Lists are rebuilt and their old widgets deleted later: the shown one wins.
    template <typename T = QWidget> T* find(const QString& name) {
        const QList<T*> all = host->findChildren<T*>(name);
        for (T* widget : all) {
            if (widget->isVisible())
                return widget;
        }
        // Null means absent or hidden alike, which is what the negated checks in the tests rely
        // on.
        return nullptr;
    }
    // Null when no such card is visible, so a test that uses the result directly expects the
    // catalogue to be shown.
    QAbstractButton* cardButton(const QString& type) {
        auto* card = find<MemberServiceActionCard>(type + "-service-card");
        return card ? card->button() : nullptr;
    }
    void makePage(bool revealRequests = false, QString defaultLibrary = QStringLiteral("dhanmondi")) {
        host = std::make_unique<QWidget>();
        // Language, date format and zone are fixed on the host before the page is built, so that
        // expected texts such as "14/12/2026 10:10" do not depend on the machine.
        opacSetLanguageOn(host.get(), QStringLiteral("en"));
        opacSetDisplayFormatOn(host.get(), {QStringLiteral("d/m/Y"), QStringLiteral("Asia/Dhaka")});
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new MemberServicesPage(
            api.get(), [] {}, [] {}, defaultLibrary, revealRequests);
        layout->addWidget(page);
        host->resize(1200, 800);
        // Has to come before any lookup, since find() passes over widgets that are not visible.
        host->show();
        waitLoaded();
    }
    void waitLoaded() {
        // Not loading could also mean that no load has begun, so an outcome is asked for as well:
        // requests that arrived or a failure. A test can therefore start from a failed first load
        // too.
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading && (page->state().requests || page->state().failed),
                                 15000);
        test::settle();
    }
    QString countShown() {
        auto* badge = find<QLabel>("member-service-request-count");
        return badge ? badge->text() : QString();
    }
    // Empty when no bar is shown, so a waiting comparison can poll it until the message appears.
    QString snackText() {
        OpacSnackBar* bar = OpacSnackBar::shownIn(host.get());
        return bar ? bar->message() : QString();
    }
    // Gives the keys in the order Json iterates them. The order expected in submitAnApplication is
    // not alphabetical, so that check depends on Json keeping the order of the parsed text.
    QStringList bodyKeys(const sandbox::RecordedRequest& request) {
        QStringList keys;
        const Json body = Json::parse(request.body);
        for (const auto& [key, value] : body.items())
            keys << QString::fromStdString(key);
        return keys;
    }

private Q_SLOTS:
    void initTestCase() {
        // Comes first, before the platform, the api or any preference is touched.
        test::isolateTestEnvironment();
        platform = std::make_unique<test::FakePlatform>();
        // Only the address is handed over, so the platform has to outlive each use of the
        // registrar.
        OpacPlatform::setRegistrar(&platform->registrar);
        api = std::make_unique<OpacApi>();
        // Without animations, heights and scroll positions go straight to their final values,
        // which the tests compare.
        opacSetAnimationsEnabled(false);
    }

    void init() {
        // The old page goes before the sandbox it talks to is replaced below.
        host.reset();
        page = nullptr;
        box = std::make_unique<sandbox::Sandbox>(); // fresh sample data
        QVERIFY(box->start());
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        // The token comes from this very sandbox, so it can be stored only after the start and
        // replaces the one of the test before. The member m-417 is the one whose requests
        // refusedDeleteAndCodes edits.
        platform->secureStorage.values.insert(QStringLiteral("opac_token"),
                                              QString::fromStdString(box->issueToken("m-417")));
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
        opacPreferences().setValue(QStringLiteral("opac_library"), QStringLiteral("dhanmondi"));
    }

    void cleanup() { host.reset(); }

    // The catalogue offers only what the JSON value true offers; the list shows the first 20 of 25
    // requests with their fallbacks.
    void catalogueAndRequests() {
        makePage();
        QCOMPARE(count("GET", "/configuration"), 1);
        QVERIFY(box->lastRequest("GET", "/v1/opac/service-requests")->target.find("page=1&perPage=20") !=
                std::string::npos);
        const QList<std::pair<QString, bool>> offered{{"enquiry", true},
                                                      {"title_request", true},
                                                      {"interlibrary_loan", false}, // the text "true"
                                                      {"readingRoom", true},
                                                      {"clearance", false}};
        for (const auto& [type, on] : offered) {
            auto* card = find<MemberServiceActionCard>(type + "-service-card");
            QVERIFY2(card, qPrintable(type));
            QCOMPARE(card->button()->isEnabled(), on);
            // Comparing two booleans checks both directions: a disabled card must show this text,
            // and an enabled one must not.
            QCOMPARE(card->descriptionShown() == QStringLiteral("This service is not currently offered."),
                     !on);
        }
        // The badge takes the total of the reply, not the number of cards below it.
        QCOMPARE(countShown(), QStringLiteral("25"));
        QCOMPARE(find<QWidget>("member-service-requests-section")
                     ->findChildren<MemberServiceRequestCard*>()
                     .size(),
                 20);

        // The labels have the same names in each card, so these helpers first find the card by its
        // id and search only inside it.
        const auto info = [&](const QString& id) {
            return find<QWidget>("member-service-request-" + id)
                ->findChild<QLabel*>("member-service-request-info")
                ->text();
        };
        const auto title = [&](const QString& id) {
            return find<QWidget>("member-service-request-" + id)
                ->findChild<QLabel*>("member-service-request-title")
                ->text();
        };
        const auto status = [&](const QString& id) {
            return find<QWidget>("member-service-request-" + id)
                ->findChild<QLabel*>("member-service-status")
                ->text();
        };
        QCOMPARE(title("3f2a-9c1b-77"), QStringLiteral("Access to the newspaper archive"));
        // Type, library and time, joined by middle dots; the time follows the format and zone set
        // on the host.
        QCOMPARE(info("3f2a-9c1b-77"),
                 QStringLiteral("Ask a librarian · Dhanmondi Branch · 14/12/2026 10:10"));
        QCOMPARE(title("a71c-04de-19"), QStringLiteral("The Shadow Lines")); // details.title
        QCOMPARE(title("b9e0-5512-ce"), QStringLiteral("Member services"));  // neither
        // The title has fallen back to the general wording, yet the line below it still names the
        // type.
        QVERIFY(info("b9e0-5512-ce").startsWith(QStringLiteral("Clearance or no-dues request · ")));
        // Parts that are missing leave no empty separators behind.
        QCOMPARE(info("d2f7-3e10-aa"), QStringLiteral("Ask a librarian · 20/10/2026 11:00"));
        // A status or type the page does not know gets a neutral text instead of the raw value.
        QCOMPARE(status("f816-9d3b-42"), QStringLiteral("Status unavailable"));
        QVERIFY(info("f816-9d3b-42").startsWith(QStringLiteral("Member services · ")));
        QCOMPARE(status("d2f7-3e10-aa"), QStringLiteral("Declined"));

        // Histories start collapsed; a truncated one says so; the reply comes first.
        auto* truncated = find<MemberServiceHistorySection>("member-service-history-c0d4-88aa-31");
        QCOMPARE(truncated->toggle()->text(), QStringLiteral("Latest 20 updates"));
        auto* archive = find<MemberServiceHistorySection>("member-service-history-3f2a-9c1b-77");
        QCOMPARE(archive->toggle()->text(), QStringLiteral("Status history"));
        QVERIFY(!archive->isExpanded());
        // Measured before the click: the three entries must add more than 40 pixels, so a card
        // that kept its height and cut them off would fail.
        const int collapsed = archive->height();
        archive->toggle()->click();
        QTRY_VERIFY(archive->height() > collapsed + 40); // the card makes room for the entries
        const QList<QWidget*> entries = archive->findChildren<QWidget*>("member-service-history-entry");
        QCOMPARE(entries.size(), 3);
        QVERIFY(entries[0]->isVisible());
        // In each entry the first label is the heading and the second holds the time and the text.
        QCOMPARE(entries[0]->findChildren<QLabel*>()[0]->text(), QStringLiteral("Library response"));
        QCOMPARE(entries[2]->findChildren<QLabel*>()[1]->text(),
                 QStringLiteral("15/12/2026 12:30 · A librarian is checking the archive."));
        QVERIFY(!find<QWidget>("member-service-history-e5a1-6b2c-0f")); // no reply, no history
    }

    // The code typed in lower case between blanks enables the delete; the body carries it trimmed as
    // typed; while the deletion runs every button is disabled; then the list reloads.
    void deleteWithTypedCode() {
        makePage();
        // Status 0 makes this a delay, not an error: the deletion still succeeds, but 600 ms
        // later, which leaves time to look at the page while it is busy.
        box->fail("DELETE", "/v1/opac/service-requests/", {0, "", std::chrono::milliseconds(600)});
        find<QAbstractButton>("member-service-delete-3f2a-9c1b-77")->click();
        QTRY_VERIFY(MemberServiceDeleteDialog::current());
        MemberServiceDeleteDialog* dialog = MemberServiceDeleteDialog::current();
        QCOMPARE(dialog->code, QStringLiteral("3F2A9C"));
        QCOMPARE(dialog->codeField()->layoutDirection(), Qt::LeftToRight);
        QVERIFY(!dialog->deleteButton()->isEnabled());
        // Trimmed, this is five of the six characters, so the button stays disabled. The "c" below
        // completes the code, and the blank after it does no harm.
        QTest::keyClicks(dialog->codeField(), QStringLiteral(" 3f2a9"));
        QVERIFY(!dialog->deleteButton()->isEnabled());
        QTest::keyClicks(dialog->codeField(), QStringLiteral("c "));
        QVERIFY(dialog->deleteButton()->isEnabled());
        // Taken before the click, so the reload after the deletion must show up as exactly one
        // more.
        const int loads = count("GET", "/service-requests");
        dialog->deleteButton()->click();
        QTRY_VERIFY(page->state().busy);
        QVERIFY(find<QProgressBar>("member-services-busy"));
        for (const char* type : {"enquiry", "title_request", "readingRoom"})
            QVERIFY(!cardButton(type)->isEnabled());
        QVERIFY(!find<QAbstractButton>("member-service-refresh-requests")->isEnabled());
        // A card may have no delete button at all, hence the null check; where there is one, it
        // must be disabled.
        for (auto* card :
             find<QWidget>("member-service-requests-section")->findChildren<MemberServiceRequestCard*>())
            QVERIFY(!card->deleteButton() || !card->deleteButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().busy, 10000);
        const auto sent = box->lastRequest("DELETE", "/v1/opac/service-requests/3f2a-9c1b-77");
        QVERIFY(sent.has_value());
        OPAC_COMPARE_JSON(Json::parse(sent->body),
                          Json::parse(R"({"source":"enquiry","revision":3,"confirmation":"3f2a9c"})"));
        QCOMPARE(snackText(), QStringLiteral("The service request was deleted."));
        QTRY_COMPARE(count("GET", "/service-requests"), loads + 1);
        // The sample data holds 25 requests, and one is gone.
        QTRY_COMPARE(countShown(), QStringLiteral("24"));
        // The reload keeps the place in the list.
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        // Halfway down, so that neither a jump to the top nor one to the end could pass for
        // keeping the place.
        bar->setValue(bar->maximum() / 2);
        const int place = bar->value();
        find<QAbstractButton>("member-service-refresh-requests")->click();
        // One load followed the deletion and one follows this click.
        QTRY_COMPARE(count("GET", "/service-requests"), loads + 2);
        test::settle();
        QTRY_COMPARE(bar->value(), place);
        QVERIFY(cardButton("enquiry")->isEnabled());
    }

    // A refused deletion shows the library's message and reloads nothing; a request without an id
    // offers no delete, and a short id is its own code.
    void refusedDeleteAndCodes() {
        // Edited before the page is built, so the page loads revision 2. The request without an id
        // goes in at index 2, which leaves index 0 in place for the second edit.
        box->updateData("service_requests", [](Json& data) {
            Json& items = data["requests"]["m-417"];
            items[0]["revision"] = 2; // stale against the sandbox's 3 once restored below
            // A copy, so the request at index 1 keeps its own id.
            Json noId = items[1];
            noId.erase("id");
            items.insert(items.begin() + 2, noId);
        });
        makePage();
        // Changed only after the load: the page still holds revision 2 while the sandbox has 3,
        // which gets the deletion below refused.
        box->updateData("service_requests", [](Json& data) { data["requests"]["m-417"][0]["revision"] = 3; });
        // With no id the name of the card ends at the hyphen. The pattern matches a delete button
        // whatever id follows, so an empty one would be found too.
        QCOMPARE(find<QWidget>("member-service-request-")
                     ->findChildren<QToolButton*>(QRegularExpression("^member-service-delete-"))
                     .size(),
                 0);
        find<QAbstractButton>("member-service-delete-7ab3")->click();
        QTRY_VERIFY(MemberServiceDeleteDialog::current());
        QCOMPARE(MemberServiceDeleteDialog::current()->code, QStringLiteral("7AB3"));
        MemberServiceDeleteDialog::current()->cancelButton()->click();
        QTRY_VERIFY(!MemberServiceDeleteDialog::current());
        // Cancelling sends nothing.
        QCOMPARE(count("DELETE", "/service-requests/7ab3"), 0);

        const int loads = count("GET", "/service-requests");
        find<QAbstractButton>("member-service-delete-3f2a-9c1b-77")->click();
        QTRY_VERIFY(MemberServiceDeleteDialog::current());
        // Typed in upper case here and in lower case in deleteWithTypedCode; the dialog accepts
        // both.
        QTest::keyClicks(MemberServiceDeleteDialog::current()->codeField(), QStringLiteral("3F2A9C"));
        MemberServiceDeleteDialog::current()->deleteButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            snackText(),
            QStringLiteral("This request has changed since it was loaded. Refresh and try again."), 10000);
        QVERIFY(!page->state().busy);
        // Gives a reload that should not happen the time to be recorded; counting at once could
        // miss it.
        test::settle();
        QCOMPARE(count("GET", "/service-requests"), loads);
        QVERIFY(find<QWidget>("member-service-request-3f2a-9c1b-77"));
    }

    // A failed or unreadable service-requests reply is a failed load, never a list without services.
    void failedRequestsAreAFailedLoad_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("500") << 500 << QByteArray(R"({"message":"down"})");
        // This row and the next answer with status 200, so the failure can be seen only in the
        // shape of the body: items has to be an array, and its entries objects.
        QTest::newRow("items an object") << 200 << QByteArray(R"({"items":{"id":"7ab3"}})");
        QTest::newRow("an item a text") << 200 << QByteArray(R"({"items":["7ab3"]})");
    }
    void failedRequestsAreAFailedLoad() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Arranged before the page exists, since building it starts the load. It is spent on one
        // request, so the retry below gets the ordinary reply.
        box->fail("GET", "/v1/opac/service-requests", {status, body.toStdString()});
        makePage();
        QVERIFY(page->state().failed);
        QVERIFY(find<ErrorState>("member-services-error"));
        // The configuration did arrive, but the services stay hidden while the requests are
        // missing.
        QVERIFY(!find<QWidget>("member-services-action-grid"));
        find<ErrorState>("member-services-error")->findChild<QPushButton*>("opac-error-state-retry")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().failed && page->state().requests.has_value(), 10000);
        test::settle();
        QVERIFY(cardButton("enquiry")->isEnabled());
        QVERIFY(find<QWidget>("member-service-requests-section"));
    }

    // The first failed load shows the error view with a retry; a later one keeps the lists.
    void failedConfigurationAndRetry() {
        box->fail("GET", "/v1/opac/configuration", {503, R"({"message":"Maintenance in progress."})"});
        makePage();
        QVERIFY(page->state().failed);
        auto* error = find<ErrorState>("member-services-error");
        QVERIFY(error);
        QVERIFY(!find<QWidget>("member-services-action-grid"));
        // The error view must still offer a way out.
        QVERIFY(find<QAbstractButton>("member-services-page-back"));
        error->findChild<QPushButton*>("opac-error-state-retry")->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->state().requests.has_value(), 10000);
        test::settle();
        QVERIFY(!find<ErrorState>("member-services-error"));
        QVERIFY(cardButton("enquiry")->isEnabled());

        // The first failure was used up by the first load, so the refresh needs one of its own.
        box->fail("GET", "/v1/opac/configuration", {503, R"({"message":"Maintenance in progress."})"});
        find<QAbstractButton>("member-service-refresh-requests")->click();
        // With lists already on screen, the server's message appears in a snack bar and does not
        // replace the page.
        QTRY_COMPARE_WITH_TIMEOUT(snackText(), QStringLiteral("Maintenance in progress."), 10000);
        QVERIFY(find<QWidget>("member-service-requests-section"));
        QVERIFY(!find<ErrorState>("member-services-error"));
    }

    void revealScrollsToTheRequests() {
        makePage(/*revealRequests=*/true);
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        // Without content taller than the view there is nothing to scroll, and the checks below
        // would prove nothing.
        QVERIFY(bar->maximum() > 0);
        const int top = page->requestsSection()->mapTo(page->scrollArea()->widget(), QPoint(0, 0)).y();
        // The bar cannot pass its maximum: a section starting at 900 with a maximum of 700 would
        // end at 700, so the smaller value is expected.
        QTRY_COMPARE(bar->value(), qMin(top, bar->maximum()));
        QVERIFY(bar->value() > 0);
    }

    // An enquiry goes out with its keys in order and the key of its entries; a failed POST keeps the
    // dialog and the key; a good one closes it, reloads and reveals the requests, also when that
    // reload fails.
    void submitAnApplication() {
        makePage();
        cardButton("enquiry")->click();
        QTRY_VERIFY(MemberServiceApplicationDialog::current());
        MemberServiceApplicationDialog* dialog = MemberServiceApplicationDialog::current();
        auto* submit = dialog->findChild<QPushButton*>("member-service-application-submit");
        // The library given to makePage() is already chosen, so the test fills in only the subject
        // and the message.
        QCOMPARE(
            dialog->findChild<OpacSelectField*>("member-service-library-field")->currentValue().toString(),
            QStringLiteral("dhanmondi"));
        QTest::keyClicks(dialog->findChild<OpacTextField*>("member-service-subject-field"),
                         QStringLiteral("   "));
        QTest::keyClicks(dialog->findChild<QPlainTextEdit*>("member-service-message-field"),
                         QStringLiteral("When do you open?"));
        QVERIFY(!submit->isEnabled()); // a subject of blanks
        // Typed after the three blanks, so the field holds "   Hours " and the body must carry
        // "Hours".
        QTest::keyClicks(dialog->findChild<OpacTextField*>("member-service-subject-field"),
                         QStringLiteral("Hours "));
        QVERIFY(submit->isEnabled());

        box->fail("POST", "/v1/opac/service-requests", {500, R"({"message":"down"})"});
        submit->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->error().has_value(), 10000);
        QCOMPARE(
            dialog->findChild<QLabel*>("member-service-submit-error")->text(),
            QStringLiteral("The application could not be submitted. Check your connection and try again."));
        // Kept to compare with the second attempt, key included.
        const Json first = Json::parse(box->lastRequest("POST", "/v1/opac/service-requests")->body);

        const int loads = count("GET", "/service-requests");
        // Starts from the top, so that a position above 0 later on can only come from revealing
        // the requests.
        page->scrollArea()->verticalScrollBar()->setValue(0);
        // Meets the reload that follows the successful POST, not the POST itself.
        box->fail("GET", "/v1/opac/configuration", {503, R"({"message":"Maintenance in progress."})"});
        // Nothing was edited since the failure, so this sends the same entries again.
        submit->click();
        QTRY_VERIFY_WITH_TIMEOUT(!MemberServiceApplicationDialog::current(), 10000);
        const auto sent = box->lastRequest("POST", "/v1/opac/service-requests");
        QCOMPARE(bodyKeys(*sent), (QStringList{"type", "libraryId", "subject", "message", "requestKey"}));
        const Json body = Json::parse(sent->body);
        QVERIFY(body == first); // the same entries keep their key
        QCOMPARE(QString::fromStdString(body["subject"]), QStringLiteral("Hours"));
        QVERIFY(QUuid::fromString(QString::fromStdString(body["requestKey"])).version() == QUuid::Random);
        // The reload asks for the list although the configuration fails; the failure then leaves
        // the lists as they were.
        QCOMPARE(count("GET", "/service-requests"), loads + 1);
        QTRY_COMPARE(snackText(), QStringLiteral("Maintenance in progress."));
        QTRY_VERIFY(page->scrollArea()->verticalScrollBar()->value() > 0);
        QCOMPARE(countShown(), QStringLiteral("25")); // kept
    }

    // 3 cards of 348 pixels from 1080 pixels, 2 below, 1 below 720.
    void catalogueColumns() {
        makePage();
        QWidget* grid = page->actionGrid();
        const auto widths = [&](int width) {
            // Lays the grid out directly at the wanted width, so the result does not depend on the
            // size of the window.
            grid->layout()->setGeometry(QRect(0, 0, width, grid->layout()->heightForWidth(width)));
            QList<int> seen;
            for (auto* card : grid->findChildren<MemberServiceActionCard*>()) {
                if (card->isVisible())
                    seen << card->width();
            }
            return seen;
        };
        // Three cards and two gaps of 18 fill the row: 3 × 348 + 2 × 18 = 1080.
        QCOMPARE(widths(1080), (QList<int>{348, 348, 348, 348, 348}));
        // One pixel less gives two columns: (1079 - 18) / 2 = 530.5, cut to 530.
        QCOMPARE(widths(1079), (QList<int>{530, 530, 530, 530, 530}));
        QCOMPARE(widths(719), (QList<int>{719, 719, 719, 719, 719}));
        const auto cards = grid->findChildren<MemberServiceActionCard*>();
        // Checked at the last width, the single column, where the text has the most room and a
        // card could shrink the furthest.
        QVERIFY(cards.first()->height() >= 176);
    }

    // As a route: back closes it, the reading-room card pushes the booking page for the first
    // library, in that library's zone.
    void asARoute() {
        host = std::make_unique<QWidget>();
        // Built without makePage(), as the page has to be pushed on a route host. Arabic makes a
        // page that stayed with a default language stand out.
        opacSetLanguageOn(host.get(), QStringLiteral("ar"));
        auto* layout = new QVBoxLayout(host.get());
        auto* routes = new OpacRouteHost(host.get());
        routes->setBase(new QWidget);
        layout->addWidget(routes);
        host->resize(1200, 800);
        host->show();
        // No callbacks and no default library: back has to close the route by itself, and the
        // booking has to take the first library.
        page = new MemberServicesPage(api.get(), {}, {}, QString(), false);
        QVERIFY(opacPushRoute(routes, page));
        waitLoaded();
        // Made before it had a parent, the page still speaks the language above it.
        QCOMPARE(find<QLabel>("member-services-page-title")->text(), OpacStrings::get("ar", "services"));
        cardButton("readingRoom")->click();
        // The base widget is not counted: 1 with the page alone, 2 with the booking above it, 0
        // once both are closed.
        QCOMPARE(routes->routeCount(), 2);
        auto* booking = qobject_cast<ReadingRoomReservationPage*>(routes->topRoute());
        QVERIFY(booking);
        QCOMPARE(booking->libraryId, QStringLiteral("dhanmondi"));
        QCOMPARE(booking->libraryName.value_or(QString()), QStringLiteral("Dhanmondi Branch"));
        QVERIFY(booking->libraries.isEmpty());
        // This host was given no display format, unlike the one in makePage(), so the zone cannot
        // come from there.
        QCOMPARE(opacDisplayFormatOf(booking).timezone, QStringLiteral("Asia/Dhaka"));
        booking->findChild<QAbstractButton*>("reading-room-page-back")->click();
        QCOMPARE(routes->routeCount(), 1);
        find<QAbstractButton>("member-services-page-back")->click();
        QCOMPARE(routes->routeCount(), 0);
        // The route is closed, so the pointer is dropped before anything could reach a deleted
        // page.
        page = nullptr;
    }
};

// Creates a full QApplication, which the widgets need.
QTEST_MAIN(TestMemberServicesPage)
#include "test_member_services_page.moc"
