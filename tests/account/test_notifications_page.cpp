// The notifications page over the sandbox backend with real widgets: opening, marking read,
// deleting, clearing behind the typed code, the refresh triggers, the error state and the settings.
#include "account/notifications_page.h"
#include "account/notifications_page_parts.h"
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "test_support.h"
#include "widgets/error_state.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_snack_bar.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace opac;
using sandbox::Json;

namespace {

// Prefix of the backend's paths. The helpers below add it, so the tests name the short paths.
const std::string kBase = "/v1/opac";

// Builds one inbox item with fixed body and times. The id is a Json value, so a test can pass a
// number, a string or an empty string; an unread item has a null `readAt`.
Json notification(Json id, const char* title, const char* type, bool read, Json actionUrl = nullptr) {
    return Json{{"id", std::move(id)},
                {"title", title},
                {"body", "Body"},
                {"type", type},
                {"actionUrl", std::move(actionUrl)},
                {"occurredAt", "2026-12-10T09:00:00+06:00"},
                {"readAt", read ? Json("2026-12-11T09:00:00+06:00") : Json()}};
}

} // namespace

// The sandbox lives for the whole run and the tests change its data, so copies taken at the start
// are put back before each test. The page reports through two callbacks, whose arguments are
// collected in `inboxes` and `opened`.
class TestNotificationsPage : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform;
    std::unique_ptr<sandbox::Sandbox> box;
    std::unique_ptr<OpacApi> api;
    std::unique_ptr<OpacRouteHost> host;
    Json originalInbox;
    Json originalPreferences;
    // Each inbox the page has reported, oldest first, including that of the first load.
    QList<Json> inboxes;
    // The notifications handed on by "View details"; merely opening or closing a dialog must add
    // nothing.
    QList<Json> opened;

    // Shows a new page and waits for an inbox or a load error, so it serves the failure tests too.
    // A second call destroys the earlier host, and widget pointers taken from it must not be used
    // any more.
    NotificationsPage* loadedPage(int width = 1400) {
        host = std::make_unique<OpacRouteHost>();
        opacSetLanguageOn(host.get(), QStringLiteral("en"));
        auto* page = new NotificationsPage(
            api.get(), [] {}, [this](const Json& inbox) { inboxes << inbox; },
            [this](const Json& n) { opened << n; });
        host->setBase(page);
        host->resize(width, 900);
        host->show();
        // The macro's bare return needs a void function, hence the lambda. A timeout is recorded
        // as a failure, but the page is still returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(page->state().inbox || page->state().loadError, 20000); }();
        test::settle();
        return page;
    }
    // Finds hidden widgets as well. Where the page keeps a widget and hides it, a test has to ask
    // isVisible() and not just whether it exists.
    template <typename T = QWidget> T* find(const QString& name) { return host->findChild<T*>(name); }
    // Compares the whole target, so "/notifications" counts neither "/notifications/801/read" nor
    // "/notification-preferences". Counts start at the last clearRequests().
    int count(const std::string& method, const std::string& target) {
        int n = 0;
        for (const auto& r : box->requests())
            n += r.method == method && r.target == kBase + target ? 1 : 0;
        return n;
    }
    // Method and target of each recorded request, in the order the sandbox lists them, for tests
    // that care what was sent first or that nothing was sent.
    QStringList targets() {
        QStringList list;
        for (const auto& r : box->requests())
            list << QString::fromStdString(r.method + " " + r.target);
        return list;
    }
    // Replaces the items of the signed-in member and leaves the other entries of the table alone.
    // Call it before the page loads.
    void setInbox(const Json& items) {
        Json data = box->data("notifications");
        data["m-417"] = items;
        box->setData("notifications", data);
    }
    // Arranges the answer to the next matching request only; later ones get normal data again.
    // With status 200 and a body it serves as a made-up success, and a delay keeps the request
    // pending long enough to look at the page meanwhile.
    void fail(const std::string& method, const std::string& path, int status, int delayMs = 0,
              const std::string& body = {}) {
        sandbox::Failure failure;
        failure.status = status;
        failure.body = body;
        failure.delay = std::chrono::milliseconds(delayMs);
        box->fail(method, kBase + path, failure, 1);
    }
    // The message now shown, or an empty string when there is no snack bar.
    QString snack() {
        OpacSnackBar* bar = OpacSnackBar::shownIn(host.get());
        return bar ? bar->message() : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        test::isolateTestEnvironment();
        platform = std::make_unique<test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        api = std::make_unique<OpacApi>();
        // Copied before any test runs, as the tests delete, clear and rewrite these tables.
        originalInbox = box->data("notifications");
        originalPreferences = box->data("notification_preferences");
    }

    // The page is destroyed first. Its callbacks append to the two lists cleared below, and its
    // timer could still send requests to the sandbox being reset.
    void init() {
        host.reset();
        opacPreferences().clear();
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
        platform->secureStorage.values.insert(QStringLiteral("opac_token"),
                                              QString::fromStdString(box->issueToken("m-417")));
        box->setData("notifications", originalInbox);
        box->setData("notification_preferences", originalPreferences);
        box->clearRequests();
        box->clearFailures();
        inboxes.clear();
        opened.clear();
        // The log tests look for texts and count errors, so lines of an earlier test would spoil
        // them.
        test::clearLog();
    }

    // Runs after a failed test too. Dialogs are top-level widgets that a test may have left open,
    // and `current()` could then hand a stale one to the next test.
    void cleanup() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(top))
                delete top;
        }
    }

    // An unread notification is marked read and the page loads again before its dialog shows; a
    // read one sends nothing. "View details" hands the notification on after the dialog closed.
    void openingNotifications() {
        NotificationsPage* page = loadedPage();
        QVERIFY(!inboxes.isEmpty());
        // The requests of the first load are dropped, so that the first entry below is the one the
        // click caused.
        box->clearRequests();
        QTest::mouseClick(find(QStringLiteral("notification-row-801")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(NotificationDetailsDialog::current(), 20000);
        // The PUT first; the full load's two GETs (and the refresh the PUT's counter raise starts).
        const QStringList sent = targets();
        QCOMPARE(sent.first(), QStringLiteral("PUT /v1/opac/notifications/801/read"));
        QVERIFY(sent.contains(QStringLiteral("GET /v1/opac/notifications")));
        // The preferences tell the two kinds of loading apart. A refresh fetches just the inbox,
        // so exactly one request here means one full load, however many times the inbox was
        // fetched.
        QCOMPARE(sent.count(QStringLiteral("GET /v1/opac/notification-preferences")), 1);
        NotificationDetailsDialog* dialog = NotificationDetailsDialog::current();
        QCOMPARE(dialog->objectName(), QStringLiteral("notification-details-801"));
        QCOMPARE(dialog->focusWidget(), dialog->closeButton());
        QVERIFY(dialog->viewDetailsButton());
        dialog->viewDetailsButton()->click();
        // The callback is awaited, since it follows the closing of the dialog and need not have
        // run when click() returns.
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(QString::fromStdString(opened.first().value("actionUrl", "")),
                 QStringLiteral("/account/loans"));
        QTRY_VERIFY(!NotificationDetailsDialog::current());
        QVERIFY(page->state().inbox);

        box->clearRequests();
        // This time the dialog is opened through the row's action button, on a notification that
        // is already read.
        find<QToolButton>(QStringLiteral("notification-details-action-804"))->click();
        QTRY_VERIFY(NotificationDetailsDialog::current());
        QVERIFY(!NotificationDetailsDialog::current()->viewDetailsButton()); // no action: only "Close"
        QCOMPARE(targets(), QStringList());
        NotificationDetailsDialog::current()->closeButton()->click();
        QTRY_VERIFY(!NotificationDetailsDialog::current());
        // Still the one from before: "Close" does not hand the notification on.
        QCOMPARE(opened.size(), 1);
    }

    // "Mark all as read" follows `unreadCount`, not the rows' own marks.
    void markAllFollowsTheUnreadCount() {
        Json inbox = Json::array({notification(1, "One", "hold", false)});
        setInbox(inbox);
        NotificationsPage* page = loadedPage();
        auto* markAll = find<QPushButton>(QStringLiteral("notifications-mark-all-read"));
        QVERIFY(markAll->isEnabled());
        markAll->click();
        // Both conditions are needed. The flag alone could be false before the work starts, and
        // the request count alone becomes 1 while the reply is still on its way.
        QTRY_VERIFY_WITH_TIMEOUT(
            !page->state().markingAllRead && count("PUT", "/notifications/read-all") == 1, 20000);
        QTRY_COMPARE(find<QLabel>(QStringLiteral("notifications-unread-count"))->text(), QStringLiteral("0"));
        QVERIFY(!markAll->isEnabled());
        // A reply whose count is 0 keeps the button off although a row has no `readAt`.
        const Json stale{{"items", Json::array({notification(2, "Two", "hold", false)})}, {"unreadCount", 0}};
        // The failure helper is used here to send a successful reply that contradicts itself: one
        // item without `readAt`, but an unread count of 0.
        fail("GET", "/notifications", 200, 0, stale.dump());
        loadedPage();
        QVERIFY(find(QStringLiteral("notification-row-2")));
        // Looked up again because `markAll` belonged to the page that the second loadedPage() call
        // destroyed.
        QVERIFY(!find<QPushButton>(QStringLiteral("notifications-mark-all-read"))->isEnabled());
        // Clearing depends on there being items, not on their being unread, so this button stays
        // on.
        QVERIFY(find<QPushButton>(QStringLiteral("notifications-clear-all"))->isEnabled());
    }

    void clearAllBehindTheTypedCode() {
        NotificationsPage* page = loadedPage();
        find<QPushButton>(QStringLiteral("notifications-clear-all"))->click();
        QTRY_VERIFY(ClearNotificationsDialog::current());
        ClearNotificationsDialog* dialog = ClearNotificationsDialog::current();
        // The code differs from dialog to dialog, so it is read from the dialog. The bounds below
        // exclude a leading zero: four characters always mean 1000 to 9999.
        const QString code = dialog->code();
        QCOMPARE(code.size(), 4);
        QVERIFY(code.toInt() >= 1000 && code.toInt() <= 9999);
        QCOMPARE(dialog->field()->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(dialog->focusWidget(), dialog->field());
        // A fixed wrong entry would be right whenever the code happened to be 1234; in that case
        // 4321 is typed instead.
        QTest::keyClicks(dialog->field(),
                         code == QLatin1String("1234") ? QStringLiteral("4321") : QStringLiteral("1234"));
        QVERIFY(!dialog->confirmButton()->isEnabled());
        // Return must respect the disabled button: with a wrong code the dialog stays open and
        // nothing is cleared.
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        // Replaces the wrong digits. Spaces around the code are ignored, as a pasted text may
        // carry them.
        dialog->field()->setText(QStringLiteral("  ") + code + QStringLiteral(" "));
        QVERIFY(dialog->confirmButton()->isEnabled());
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(count("DELETE", "/notifications"), 1, 20000);
        // The request count shows that the deletion was sent; this waits until the page has dealt
        // with the reply and the inbox can be read.
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().clearing, 20000);
        QVERIFY(jsonList(*page->state().inbox, "items").empty());
        QVERIFY(find(QStringLiteral("notifications-empty"))->isVisible());
        QVERIFY(!find<QPushButton>(QStringLiteral("notifications-clear-all"))->isEnabled());
        QTRY_VERIFY(test::logTexts().contains(QStringLiteral("Clear all notifications completed")));
        QVERIFY(test::logTexts().contains(QStringLiteral("Clear all notifications requested")));
        QCOMPARE(snack(), QStringLiteral("All notifications were cleared."));
        // It is enough that one of the reported inboxes is empty with a count of 0, since the list
        // also holds the full one from the first load. The default of -1 makes a missing count
        // fail.
        bool reported = false;
        for (const Json& inbox : inboxes)
            reported =
                reported || (inbox.value("items", Json()).empty() && inbox.value("unreadCount", -1) == 0);
        QVERIFY(reported);
    }

    // The log line keeps an id holding "%2" as it is; the row being deleted shows progress and every
    // delete button is off; a failure leaves the inbox unchanged.
    void deletingOne() {
        setInbox(
            Json::array({notification("7%2x", "Hold ready", "hold", false),
                         notification(9, "Nine", "due", true), notification("", "No id", "due", false)}));
        NotificationsPage* page = loadedPage();
        // The button exists under a name ending in an empty id, but is hidden, because a deletion
        // needs an id for its path.
        QVERIFY(!find<QToolButton>(QStringLiteral("delete-notification-"))->isVisible()); // no id: no delete
        find<QToolButton>(QStringLiteral("delete-notification-7%2x"))->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        QVERIFY(OpacConfirmationDialog::current()
                    ->findChild<QLabel*>(QStringLiteral("opac-confirm-message"))
                    ->text()
                    .contains(QStringLiteral("\"Hold ready\"")));
        OpacConfirmationDialog::current()->confirmButton()->click();
        // The id goes into the path percent-encoded. Its own "%" becomes "%25", so "7%2x" is sent
        // as "7%252x"; sent raw, it would be a malformed escape.
        QTRY_COMPARE_WITH_TIMEOUT(count("DELETE", "/notifications/7%252x"), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().deletingId, 20000);
        // The page may remove the row or keep it hidden; either is accepted.
        QVERIFY(!find(QStringLiteral("notification-row-7%2x")) ||
                !find(QStringLiteral("notification-row-7%2x"))->isVisible());
        // Filling the text with chained QString::arg() calls would break this id: the second call
        // would also replace the "%2" inside it and give "id=7holdx type=hold".
        QTRY_VERIFY(
            test::logTexts().contains(QStringLiteral("Notification deletion completed id=7%2x type=hold")));
        QVERIFY(
            test::logTexts().contains(QStringLiteral("Notification deletion requested id=7%2x type=hold")));
        QCOMPARE(snack(), QStringLiteral("The notification was deleted."));

        // A failing deletion, slow enough to look at the rows meanwhile.
        fail("DELETE", "/notifications/9", 500, 1500);
        find<QToolButton>(QStringLiteral("delete-notification-9"))->click();
        QTRY_VERIFY(OpacConfirmationDialog::current());
        OpacConfirmationDialog::current()->confirmButton()->click();
        // Waits until the deletion is under way. The three checks that follow rely on the 1500 ms
        // delay, which keeps the reply out until they are done.
        QTRY_VERIFY(page->state().deletingId == QStringLiteral("9"));
        QVERIFY(!find(QStringLiteral("delete-notification-9"))->isVisible());
        QVERIFY(!find<QPushButton>(QStringLiteral("notifications-clear-all"))->isEnabled());
        // The row's details button is off as well, so no dialog can be opened on an item that may
        // be about to vanish.
        QVERIFY(!find<QToolButton>(QStringLiteral("notification-details-action-9"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().deletingId, 20000);
        QVERIFY(find(QStringLiteral("notification-row-9"))->isVisible());
        QCOMPARE(snack(), QStringLiteral("The notification could not be deleted. Try again."));
        // Exactly one error line: a failure must not be logged twice on its way up.
        QTRY_VERIFY(test::logTexts().filter(QStringLiteral("Notification deletion ERROR: ")).size() == 1);
        QVERIFY(find<QToolButton>(QStringLiteral("delete-notification-9"))->isEnabled());
    }

    // The timer, a raise of the refresh counter and the return of the application each refresh the
    // inbox; an error state lasts until one of them succeeds.
    void refreshTriggersAndTheErrorState() {
        // Fails the inbox request of the first load; the preferences request is left to succeed.
        fail("GET", "/notifications", 500);
        NotificationsPage* page = loadedPage();
        QVERIFY(page->state().loadError);
        QVERIFY(find<ErrorState>(QStringLiteral("notifications-error"))->isVisible());
        QVERIFY(!page->state().inbox);
        // Silent refresh that fails: still the error state.
        fail("GET", "/notifications", 500);
        OpacSession::instance().raiseNotificationRefreshRequested();
        // The request count is awaited because a failed silent refresh changes nothing visible
        // that could be waited for. The 2 are the first load and this refresh.
        QTRY_VERIFY_WITH_TIMEOUT(count("GET", "/notifications") == 2, 20000);
        test::settle();
        QVERIFY(page->state().loadError);
        // The counter again: the content comes, without the settings never loaded.
        OpacSession::instance().raiseNotificationRefreshRequested();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loadError, 20000);
        QVERIFY(find(QStringLiteral("notification-row-801"))->isVisible());
        // The refresh brings back the inbox alone. The settings belong to the full load, which
        // failed as a whole, so their card stays hidden.
        QVERIFY(!find(QStringLiteral("notifications-settings-card"))->isVisible());
        QVERIFY(!find<ErrorState>(QStringLiteral("notifications-error")) ||
                !find<ErrorState>(QStringLiteral("notifications-error"))->isVisible());

        const int before = count("GET", "/notifications");
        // The signal is emitted by hand, so the test does not depend on a window system really
        // switching applications.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE_WITH_TIMEOUT(count("GET", "/notifications"), before + 1, 20000);
        // Focus and scroll stay across a refresh: the rows are the same widgets.
        QWidget* row = find(QStringLiteral("notification-row-802"));
        row->setFocus();
        // Shortened so that several timer refreshes fit into the test. The timer is started again
        // to run with the new interval at once.
        page->setRefreshInterval(std::chrono::milliseconds(50));
        page->refreshTimer()->start();
        // One request came from the activation, so before + 3 means at least two more from the
        // timer.
        QTRY_VERIFY_WITH_TIMEOUT(count("GET", "/notifications") >= before + 3, 20000);
        // The same pointer, not just the same name: a rebuilt row would lose the keyboard focus
        // checked next.
        QCOMPARE(find(QStringLiteral("notification-row-802")), row);
        QVERIFY(row->hasFocus());
        // The one request of the first load: none of the refreshes so far asked for the
        // preferences.
        QCOMPARE(count("GET", "/notification-preferences"), 1);
        // A refresh that changes nothing leaves nothing to paint again.
        test::settle();
        // Records who gets a paint event and returns false, so the event still reaches its widget.
        // Being a local QObject, it is dropped from the widgets' filters by Qt when the test ends.
        struct Paints : QObject {
            QStringList painted;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    painted << watched->objectName() + QLatin1Char('/') + watched->metaObject()->className();
                return false;
            }
        } paints;
        // Installed after settling, so paints still owed from earlier changes are not recorded.
        // The filter goes on the page's descendants, not on the page itself.
        for (QWidget* widget : page->findChildren<QWidget*>())
            widget->installEventFilter(&paints);
        const int seen = count("GET", "/notifications");
        // Two more requests, not one: when the second is seen, a refresh has started while the
        // filters were watching and its reply has had time to be applied.
        QTRY_VERIFY_WITH_TIMEOUT(count("GET", "/notifications") >= seen + 2, 20000);
        test::settle();
        page->refreshTimer()->stop();
        // The message names each widget that was painted, with its class, as a bare failure would
        // not tell where the needless update came from.
        QVERIFY2(paints.painted.isEmpty(), qPrintable(paints.painted.join(QStringLiteral(", "))));
    }

    // Switches change the loaded preferences; a failed save keeps them and shows the server's text;
    // the body is the camelCase booleans with the decoded events; pull-to-refresh drops edits.
    void savingPreferences() {
        NotificationsPage* page = loadedPage();
        auto* sms = find<QAbstractButton>(QStringLiteral("notification-switch-sms_enabled"));
        auto* push = find<QAbstractButton>(QStringLiteral("notification-switch-push_enabled"));
        QVERIFY(!sms->isChecked());
        QVERIFY(push->isChecked()); // "1"
        sms->click();
        QVERIFY(sms->isChecked());
        // The 600 ms delay leaves time for the checks of the saving state, and the 422 carries the
        // text the snack bar has to show.
        fail("PUT", "/notification-preferences", 422, 600, "{\"message\":\"Preferences are locked.\"}");
        auto* save = find<QPushButton>(QStringLiteral("notification-settings-save"));
        save->click();
        // Checked without waiting: the page must enter the saving state within the click itself,
        // or a quick second click could send twice.
        QVERIFY(page->state().saving);
        QVERIFY(!sms->isEnabled());
        QCOMPARE(save->text(), QStringLiteral("Working..."));
        save->click(); // disabled: nothing more is sent
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().saving, 20000);
        QCOMPARE(count("PUT", "/notification-preferences"), 1);
        QCOMPARE(OpacSnackBar::shownIn(host.get())->kind(), OpacSnackBar::Kind::Plain);
        QCOMPARE(snack(), QStringLiteral("Preferences are locked."));
        // The edit survives the failed save, so the user can press the button again without
        // repeating it.
        QVERIFY(sms->isChecked());
        QVERIFY(sms->isEnabled());

        // No failure is waiting any more, so the same edit now goes through. This is the second
        // PUT, hence the count of 2.
        save->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().saving && count("PUT", "/notification-preferences") == 2,
                                 20000);
        QCOMPARE(snack(), QStringLiteral("Notification settings saved."));
        const auto sent = box->lastRequest("PUT", kBase + "/notification-preferences");
        const Json body = Json::parse(sent->body);
        // The keys are gathered in the order in which they are iterated. The expected list is not
        // alphabetical, with `events` last, so the order of the fields in the body is fixed as
        // well.
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys,
                 (QStringList{"emailEnabled", "pushEnabled", "smsEnabled", "whatsappEnabled", "events"}));
        // Compares values and types. The push setting arrives as the text "1" and must go out as
        // the boolean true, and `smsEnabled` is true because of the click above.
        QVERIFY(body == Json::parse("{\"emailEnabled\":true,\"pushEnabled\":true,\"smsEnabled\":true,"
                                    "\"whatsappEnabled\":false,\"events\":{\"overdue\":{\"email\":true,"
                                    "\"sms\":true},\"hold_ready\":{\"push\":true}}}"));

        // A blank event text is sent as an explicit null.
        Json preferences = box->data("notification_preferences");
        preferences["m-417"]["event_preferences_json"] = "  ";
        box->setData("notification_preferences", preferences);
        // The page still holds the preferences from its first load, so the changed record has to
        // be fetched before saving. Awaiting it keeps the click from saving the old values.
        test::await(page->pullToRefresh());
        find<QPushButton>(QStringLiteral("notification-settings-save"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().saving && count("PUT", "/notification-preferences") == 3,
                                 20000);
        const Json nullEvents =
            Json::parse(box->lastRequest("PUT", kBase + "/notification-preferences")->body);
        // The key is checked first: leaving `events` out is not the same as sending null, and
        // reading a missing key of a const object is not allowed.
        QVERIFY(nullEvents.contains("events") && nullEvents["events"].is_null());

        // Pull-to-refresh shows the server's values again.
        find<QAbstractButton>(QStringLiteral("notification-switch-whatsapp_enabled"))->click();
        QVERIFY(find<QAbstractButton>(QStringLiteral("notification-switch-whatsapp_enabled"))->isChecked());
        test::await(page->pullToRefresh());
        QVERIFY(!find<QAbstractButton>(QStringLiteral("notification-switch-whatsapp_enabled"))->isChecked());
    }

    // Narrow windows put the three cards in one scrolling column.
    void narrowLayout() {
        // At 800 px the page starts in the narrow arrangement. The wide one exists too but is
        // hidden, so visibility is what tells them apart.
        loadedPage(800);
        QVERIFY(find(QStringLiteral("notifications-narrow-layout")));
        QVERIFY(!find(QStringLiteral("notifications-wide-layout"))->isVisible());
        QVERIFY(find(QStringLiteral("notifications-settings-card"))->isVisible());
        host->resize(1400, 900);
        // Widening the window must switch the arrangement of the same page without a new load. It
        // is polled, as layout may follow the resize a little later.
        QTRY_VERIFY(find(QStringLiteral("notifications-wide-layout"))->isVisible());
        QVERIFY(find(QStringLiteral("notifications-sticky-settings"))->isVisible());
    }
};

// Provides main() with the application object that the widgets and the state signal above need.
// The moc include must follow the class, since Q_OBJECT is used in a source file.
QTEST_MAIN(TestNotificationsPage)
#include "test_notifications_page.moc"
