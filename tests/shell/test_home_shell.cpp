/*
 * Runs the home shell as a real widget against a local HTTP sandbox and fake platform plugins, and
 * checks which page it shows, what it stores and which requests it sends. Routes are registered
 * once, and their configuration and unread answers are read from the sandbox's data at request
 * time. A test therefore puts its data, preferences and failures in place first, then builds the
 * shell, then drives it by clicks, signals or direct calls. Network answers arrive through the
 * event loop, so checks on their effects poll or come after a settling wait.
 */
#include "account/account_page.h"
#include "account/notifications_page.h"
#include "catalog/catalog_detail_page.h"
#include "catalog/search_page.h"
#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "opac_build_settings.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "services/library_page.h"
#include "services/member_services_page.h"
#include "shell/home_shell.h"
#include "shell/home_shell_frame.h"
#include "test_support.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_header_select.h"
#include "widgets/opac_menu_popup.h"
#include "widgets/opac_page_context.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <atomic>

using namespace opac;
using sandbox::Json;
using sandbox::RecordedRequest;
using sandbox::Response;

namespace {

// Opening for reading and writing creates the file when it is absent and keeps its content, so the
// truncation is a separate step. The diagnostics' own state is reset after the file has been
// emptied.
void clearLog() {
    QFile file(OpacDiagnostics::file());
    if (file.open(QIODevice::ReadWrite))
        file.resize(0);
    OpacDiagnostics::_resetForTesting();
}

// A log that can't be opened reads as empty text, so a polling check simply tries again until the
// file is there.
QString logText() {
    QFile file(OpacDiagnostics::file());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The two entries differ on purpose-relevant points: one id is a number and the other a text, and
// the second timezone is blank. Tests rely on this for matching ids by their text form and for the
// fall back to the tenant's zone.
const Json kLibraries = Json::array({{{"id", 1}, {"name", "Central"}, {"timezone", "Asia/Dhaka"}},
                                     {{"id", "2"}, {"name", "Riverside"}, {"timezone", " "}}});

// Both parameters replace whole sections: a test passes its feature flags alone, or flags and a
// library list. The tenant zone differs from the first library's zone, so a check can tell which
// of the two was used.
Json configuration(Json features = Json::object(), Json libraries = kLibraries) {
    return {{"features", std::move(features)},
            {"branding", {{"primaryColor", "#1D4ED8"}, {"welcomeMessage", "Welcome to the library"}}},
            {"localization", {{"dateFormat", "Y-m-d"}}},
            {"tenant", {{"name", "Riverbank Public Library"}, {"timezone", "Europe/Berlin"}}},
            {"libraries", std::move(libraries)}};
}

// The host comes from the build settings, so the link counts as one of the app's own. The path is
// given already percent-encoded, and the two-argument arg fills both places in one pass, so an
// escape such as %2F is not taken for a place marker.
QUrl webLink(const QString& pathAndQuery) {
    QUrl base(QString::fromUtf8(build::kWebBaseUrl));
    return QUrl(QStringLiteral("https://%1%2").arg(base.host(), pathAndQuery));
}

} // namespace

// QTest runs initTestCase once, and init and cleanup around each test function and again around
// each of its data rows. A row therefore starts with fresh preferences, data and counters, while
// the sandbox and the fake platform live on through the whole run.
class TestHomeShell : public QObject {
    Q_OBJECT

    std::unique_ptr<opac::test::FakePlatform> platform;
    // Members are destroyed in reverse order, so the shell goes first, then the sandbox it talks
    // to, then the platform. Keep the shell declared last.
    std::unique_ptr<sandbox::Sandbox> box;
    std::unique_ptr<HomeShell> shell;
    // Raised by the sign-out callback that makeShell hands to the shell; init sets it back to
    // zero.
    int signOuts = 0;
    // Collects, in order, the codes the shell passes to its locale callback.
    QStringList locales;

    QSettings& prefs() { return opacPreferences(); }

    // The path is given without its /v1/opac prefix and must match exactly. The query is not part
    // of it: a request for /notifications?unread_only=1 counts as /notifications, but
    // /notifications/7/read does not.
    int count(const std::string& method, const std::string& path) {
        int n = 0;
        for (const auto& r : box->requests())
            n += (r.method == method && r.path == "/v1/opac" + path) ? 1 : 0;
        return n;
    }

    // A shell of `width` whose three loads have answered.
    void makeShell(int width = 1400) {
        // The three callbacks are positional: locale code, one that does nothing here, and
        // sign-out. They capture the fixture, which outlives the shell.
        shell = std::make_unique<HomeShell>([this](const QString& code) { locales << code; }, [] {},
                                            [this] { ++signOuts; });
        // The size is set before the window is shown, so the shell first appears in the layout of
        // the wanted width.
        shell->resize(width, 860);
        shell->show();
        // Generous: a loaded machine answers slowly. At least: a request of the previous test's pages
        // (the library page reads /configuration too) may still reach the sandbox after its log was cleared.
        QTRY_VERIFY_WITH_TIMEOUT(count("GET", "/configuration") >= 1 && count("GET", "/account") >= 1, 20000);
        // A recorded request only proves that the question was asked, so this waits for the
        // answers to reach the state as well. It needs a non-empty library list; tests with an
        // empty list or a failed configuration build their shell another way.
        QTRY_VERIFY_WITH_TIMEOUT(shell->state().member.has_value() && !shell->state().libraries.isEmpty() &&
                                     count("GET", "/notifications") >= 1,
                                 20000);
        opac::test::settle();
    }

    // Searches all descendants and returns null when no widget of that name and type exists.
    // Callers use the null to check that a control was not created at all.
    template <typename T = QWidget> T* find(const QString& name) { return shell->findChild<T*>(name); }

    // A control of the shown page, else of the shell (a page left just now is deleted later).
    void click(const QString& name) {
        auto* button = shell->currentPage()->findChild<QAbstractButton*>(name);
        if (!button)
            button = find<QAbstractButton>(name);
        // A failed check returns from here before the press, so a missing button is reported by
        // name and not dereferenced.
        QVERIFY2(button, qPrintable(name));
        // QAbstractButton::click also works on a hidden button, so without this check a test could
        // press a control the user has no way to reach.
        QVERIFY2(button->isVisible(), qPrintable(name));
        button->click();
    }

private Q_SLOTS:
    // The environment is isolated before anything else, so that no preferences or files are
    // touched ahead of it. The routes added here stay for all tests; only the data behind them
    // changes.
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        platform = std::make_unique<opac::test::FakePlatform>();
        // The address of a member of the fake platform is handed over, so that object is kept in
        // the fixture and not in a local variable.
        OpacPlatform::setRegistrar(&platform->registrar);
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        // The answer is looked up at each request, so a test changes it with setData alone and
        // needs no new route.
        box->route("GET", "/v1/opac/configuration", [](const RecordedRequest&, sandbox::Sandbox& s) {
            return Response::json(200, s.data("config"));
        });
        // The same answer for every test. The blanks around the name and the empty email are part
        // of the data the pages have to cope with.
        box->route("GET", "/v1/opac/account", [](const RecordedRequest&, sandbox::Sandbox&) {
            return Response::json(
                200,
                Json{{"member", {{"name", " Amina Rahman "}, {"email", ""}, {"memberNumber", "M-100"}}}});
        });
        box->route("GET", "/v1/opac/notifications", [](const RecordedRequest&, sandbox::Sandbox& s) {
            return Response::json(200, s.data("unread"));
        });
        // The home page's member sections, for the test's own token.
        for (const char* path : {"/v1/opac/attention", "/v1/opac/discovery/personalized"})
            box->route("GET", path, [](const RecordedRequest&, sandbox::Sandbox&) {
                return Response::json(200, Json::object());
            });
        // The :id part stands for one path segment, which lets this route answer for the numeric
        // id 7 as well as for n-8.
        box->route("PUT", "/v1/opac/notifications/:id/read", [](const RecordedRequest&, sandbox::Sandbox&) {
            return Response::json(200, Json::object());
        });
    }

    // The old shell goes first, so that it can't react to the cleared preferences or send requests
    // into the new test. Token, tenant and base URL must be in place before a test builds its
    // shell.
    void init() {
        shell.reset();
        prefs().clear();
        platform->secureStorage.values.insert(QStringLiteral("opac_token"), QStringLiteral("tok-1"));
        prefs().setValue(QStringLiteral("opac_tenant"), QStringLiteral("t1"));
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        box->clearRequests();
        box->clearFailures();
        box->setData("config", configuration());
        // One entry has a number as id and an action, the other a text id and no action. The count
        // matches the list here; unreadBadge sets the two apart.
        box->setData(
            "unread",
            {{"items",
              {{{"id", 7}, {"title", "Hold ready"}, {"body", "Pick it up"}, {"actionUrl", "/services/r"}},
               {{"id", "n-8"}, {"title", "Overdue"}, {"body", "Return it"}}}},
             {"unreadCount", 2}});
        platform->urlLauncher.launched.clear();
        signOuts = 0;
        locales.clear();
    }

    // Destroys the shell after each row, even one that failed midway, while the sandbox and the
    // platform it uses still exist.
    void cleanup() { shell.reset(); }

    // What each control selects, at the width where it is offered.
    void controlsSelectDestinations_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("destination");
        // At 1400 the header row offers the destinations. The numbers are the expected values of
        // the shell's index and don't follow the order of the row: the reading room is 14 and
        // stands before the card, 4.
        const QList<std::tuple<const char*, int>> wide{
            {"header-nav-home", 0},    {"header-nav-search", 1},       {"header-nav-account", 2},
            {"header-nav-library", 5}, {"header-nav-readingRoom", 14}, {"header-nav-card", 4},
            {"header-nav-more", 12}};
        for (auto [name, to] : wide)
            QTest::addRow("%s", name) << 1400 << QString::fromLatin1(name) << to;
        // At 800 the bottom bar takes over with four entries; the other destinations are reached
        // through the More page.
        const QList<std::tuple<const char*, int>> narrow{{"bottom-nav-home", 0},
                                                         {"bottom-nav-search", 1},
                                                         {"bottom-nav-account", 2},
                                                         {"bottom-nav-more", 12}};
        for (auto [name, to] : narrow)
            QTest::addRow("%s", name) << 800 << QString::fromLatin1(name) << to;
    }
    void controlsSelectDestinations() {
        QFETCH(int, width);
        QFETCH(QString, control);
        QFETCH(int, destination);
        makeShell(width);
        // The shell starts on home, so a press of the home button would pass without doing
        // anything. Leaving for the library page first makes that row prove a real change.
        if (destination == 0)
            shell->_selectDestination(destination::kLibrary);
        click(control);
        QCOMPARE(shell->index(), destination);
        QVERIFY(shell->currentPage()->isVisible());
    }

    // Follows each tile of the More page to its destination. The two flags are needed because the
    // digital books and services tiles are absent without them, as the rows of
    // featureFlagsHideDestinations show.
    void moreTilesSelectDestinations() {
        box->setData("config", configuration({{"digitalLibrary", true}, {"events", true}}));
        makeShell(800);
        const QList<std::pair<QString, int>> tiles{
            {"more-tile-myDigitalBooks", 3},    {"more-tile-card", 4},
            {"more-tile-notifications", 6},     {"more-tile-shelves", 7},
            {"more-tile-savedSearches", 8},     {"more-tile-library", 5},
            {"more-tile-services", 9},          {"more-tile-readingRoom", 14},
            {"more-tile-aboutDiagnostics", 13}, {"more-tile-softwareUpdate", 15}};
        for (const auto& [tile, to] : tiles) {
            // The previous tile left the More page, so it is selected again before the next tile
            // can be found on it.
            shell->_selectDestination(destination::kMore);
            click(tile);
            QCOMPARE(shell->index(), to);
            // The bottom bar's fourth entry stands for everything beyond account, the digital shelf included.
            QCOMPARE(find<QAbstractButton>(QStringLiteral("bottom-nav-more"))->isChecked(), to >= 3);
        }
        // Signing out selects no destination; the shell reports it through its callback, and the
        // count also proves it was called once and not twice.
        shell->_selectDestination(destination::kMore);
        click(QStringLiteral("more-menu-sign-out"));
        QCOMPARE(signOuts, 1);
    }

    // Which changes restart the page that is shown, and which keep it.
    void pageKeys() {
        // One row: the page to start from, the change made, the index expected afterwards, and
        // whether the page widget must be a new one. A restart can leave the index as it was, so
        // both are checked.
        struct Case {
            const char* name;
            int shown;
            std::function<void(HomeShell&)> change;
            int expectedIndex;
            bool restarts;
        };
        // Switches between the two listed libraries.
        auto switchLibrary = [](HomeShell& s) {
            // Anything but 2, an empty id included, leads to 2, and 2 leads to 1. Each call is
            // thus a real change, whatever the cases before it left behind.
            const QString id =
                s.state().activeLibraryId == QLatin1String("2") ? QStringLiteral("1") : QStringLiteral("2");
            // The coroutine reads its captures through the lambda object, which is a temporary.
            // Calling it inside the argument of awaitTask keeps that object alive until the wait
            // is over; storing only the task and awaiting it later would leave the captures
            // dangling.
            opac::test::awaitTask([&]() -> QCoro::Task<bool> {
                co_await s._selectActiveLibrary(id);
                co_return true;
            }());
        };
        auto reload = [](HomeShell& s) {
            opac::test::awaitTask([&]() -> QCoro::Task<bool> {
                co_await s._loadUnreadNotifications();
                co_return true;
            }());
        };
        // One shell serves all cases in turn, so the active library and the unread list carry over
        // from case to case. The report that empties the inbox stands last.
        const QList<Case> cases{
            {"home kept across unread reloads", 0, reload, 0, false},
            {"home kept when selected again", 0, [](HomeShell& s) { s._selectDestination(0); }, 0, false},
            {"search restarts when selected again", 1, [](HomeShell& s) { s._selectDestination(1); }, 1,
             true},
            {"active library restarts home", 0, switchLibrary, 0, true},
            {"active library restarts search", 1, switchLibrary, 1, true},
            {"active library restarts library", 5, switchLibrary, 5, true},
            {"active library restarts member services", 9, switchLibrary, 9, true},
            {"active library restarts reading room", 14, switchLibrary, 14, true},
            {"active library keeps account", 2, switchLibrary, 2, false},
            {"active library keeps notifications", 6, switchLibrary, 6, false},
            {"services action restarts member services", 9,
             [](HomeShell& s) {
                 // The action leads to the destination already shown, so the index stays 9 and
                 // only the new page object shows that the action was followed.
                 s._openNotificationAction(Json{{"actionUrl", "/services/requests"}});
             },
             9, true},
            {"other action opens notifications", 0,
             [](HomeShell& s) {
                 // Without an actionUrl there is nothing to follow, and the shell falls back to
                 // the notifications page.
                 s._openNotificationAction(Json{{"title", "x"}});
             },
             6, true},
            {"inbox report keeps notifications", 6,
             [](HomeShell& s) {
                 s._inboxChanged(Json{{"items", Json::array()}, {"unreadCount", 0}});
             },
             6, false},
        };
        makeShell();
        for (const Case& c : cases) {
            shell->_selectDestination(c.shown);
            // Taken after the selection, so a restart caused by selecting the start page itself
            // doesn't count. A QPointer turns null when its page is deleted, so a new page that
            // happens to get the same address can't pass for the old one.
            QPointer<QWidget> before = shell->currentPage();
            QVERIFY(before);
            c.change(*shell);
            opac::test::settle();
            QVERIFY2(shell->index() == c.expectedIndex, c.name);
            QVERIFY2((shell->currentPage() != before.data()) == c.restarts, c.name);
        }
    }

    void pagesGetTheShellsValues() {
        // Stored before the shell exists, because the shell takes its active library from the
        // preferences when the configuration arrives.
        prefs().setValue(QStringLiteral("opac_library"), QStringLiteral("1"));
        makeShell();
        QCOMPARE(shell->state().activeLibraryId, QStringLiteral("1"));
        // The active library's zone, the configuration's pattern; routes keep the defaults.
        QCOMPARE(opacDisplayFormatOf(shell->currentPage()),
                 (OpacDisplayFormat{QStringLiteral("Y-m-d"), QStringLiteral("Asia/Dhaka")}));
        opac::test::awaitTask([&]() -> QCoro::Task<bool> {
            co_await shell->_selectActiveLibrary(QStringLiteral("2"));
            co_return true;
        }());
        // Library 2 has a blank timezone, so the tenant's zone applies in its place.
        QCOMPARE(opacDisplayFormatOf(shell->currentPage()).timezone, QStringLiteral("Europe/Berlin"));
        QCOMPARE(prefs().value(QStringLiteral("opac_library")).toString(), QStringLiteral("2"));

        // A branch browse from the library page, then search from the header keeps the branch.
        shell->_selectDestination(destination::kLibrary);
        // The page's callback is invoked directly, as its browse control would do. Branch 7 is not
        // in the configured list, so the value found on the search page can only come from this
        // call and not from the active library, which is 2.
        qobject_cast<LibraryPage*>(shell->currentPage())->onBrowseBranch(QStringLiteral("7"));
        auto* search = qobject_cast<SearchPage*>(shell->currentPage());
        QVERIFY(search);
        QCOMPARE(search->libraryId, QStringLiteral("7"));
        QCOMPARE(search->initialQuery, QString());
        // With no flags set, saved searches are on while barcode scanning is off: a missing flag
        // doesn't mean the same for each feature.
        QVERIFY(search->savedSearches);
        QVERIFY(!search->barcodeScanning);
        click(QStringLiteral("header-nav-search"));
        QCOMPARE(qobject_cast<SearchPage*>(shell->currentPage())->libraryId, QStringLiteral("7"));

        // Without the digitalCard flag the account page offers no card link.
        shell->_selectDestination(destination::kAccount);
        // The same missing flag leaves the card entry in the header row, as the no-flags row of
        // featureFlagsHideDestinations shows. The account page's link needs the flag to be set,
        // the row only needs it not to be false.
        QVERIFY(!qobject_cast<AccountPage*>(shell->currentPage())->onOpenCard());
        QVERIFY(!find(QStringLiteral("account-open-card")));

        shell->_openNotificationAction(Json{{"actionUrl", "/services/requests"}});
        auto* services = qobject_cast<MemberServicesPage*>(shell->currentPage());
        QVERIFY(services && services->revealRequests);
        // The member services page starts with the active library, 2, and is not affected by
        // branch 7 browsed before.
        QCOMPARE(services->defaultLibraryId, QStringLiteral("2"));

        openCatalogTitle(shell->currentPage(), shell->api(), QStringLiteral("12"));
        QCOMPARE(opacDisplayFormatOf(shell->routes()->topRoute()), OpacDisplayFormat{});
    }

    void backHistory() {
        OpacDestinationHistory history;
        // Going back with nothing recorded leads to home, index 0.
        QCOMPARE(history.back(), 0);
        // Each visit records the destination being left. The 51 visits run 5, 9, 5 and so on up to
        // 5 and would record 51 entries, starting with the initial 0; the limit of 50 drops that
        // oldest one.
        for (int i = 1; i <= 51; ++i)
            history.visit(i % 2 ? 5 : 9); // each one changes the destination
        QCOMPARE(history.entries.size(), 50);
        QCOMPARE(history.current, 5);
        // The way back returns the 50th visit first, which was 9, then 5, and ends with the first
        // visit, 5. The call after the loop finds the history empty and gives 0.
        for (int i = 0; i < 50; ++i)
            QCOMPARE(history.back(), i % 2 ? 5 : 9);
        QCOMPARE(history.back(), 0);

        makeShell();
        shell->_selectDestination(destination::kMore);
        shell->_selectDestination(destination::kMore);
        // Selecting the same destination twice records one step only; otherwise the first press of
        // back would seem to do nothing.
        QCOMPARE(shell->state().history.entries, QList<int>{0});
        click(QStringLiteral("more-page-back"));
        QCOMPARE(shell->index(), 0);
        click(QStringLiteral("header-nav-home"));
        shell->_navigateBack();
        // Polled, because the line may reach the file a little later. The selection of index 12
        // happened before this step, so once this line is there the next check needs no waiting.
        QTRY_VERIFY(logText().contains(QStringLiteral("Navigation back to index=0")));
        QVERIFY(logText().contains(QStringLiteral("Navigation selected index=12")));
    }

    void featureFlagsHideDestinations_data() {
        QTest::addColumn<QString>("features");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QStringList>("tiles");
        const QStringList base{"home", "search", "account", "library", "readingRoom", "card", "more"};
        const QStringList tiles{"card",    "notifications", "shelves",          "savedSearches",
                                "library", "readingRoom",   "aboutDiagnostics", "softwareUpdate"};
        QTest::newRow("no flags") << "{}" << base << tiles;
        // Only real JSON booleans count. The text "false" for digitalCard is treated like no flag
        // at all, so the card stays, and neither the text "true" nor the number 1 switches
        // anything on.
        QTest::newRow("flags given as texts count as missing")
            << R"({"digitalLibrary":"true","events":1,"digitalCard":"false"})" << base << tiles;
        // The card disappears from both places. Saved searches has no entry in the header row to
        // begin with, so its flag removes only a tile.
        QTest::newRow("all off") << R"({"digitalCard":false,"savedSearches":false})"
                                 << QStringList{"home", "search", "account", "library", "readingRoom", "more"}
                                 << QStringList{"notifications", "shelves",          "library",
                                                "readingRoom",   "aboutDiagnostics", "softwareUpdate"};
        QTest::newRow("digital and one service flag")
            << R"({"digitalLibrary":true,"askLibrarian":true})"
            << QStringList{"home",           "search",      "account", "library", "services",
                           "myDigitalBooks", "readingRoom", "card",    "more"}
            << QStringList{"myDigitalBooks",   "card",          "notifications", "shelves",
                           "savedSearches",    "library",       "services",      "readingRoom",
                           "aboutDiagnostics", "softwareUpdate"};
    }
    void featureFlagsHideDestinations() {
        QFETCH(QString, features);
        QFETCH(QStringList, row);
        QFETCH(QStringList, tiles);
        box->setData("config", configuration(Json::parse(features.toStdString())));
        makeShell();
        QStringList shownRow;
        // Hidden buttons are found as well, so a destination that is switched off must have no
        // button at all. Whole lists are compared, which makes the order of the entries count too.
        for (auto* button : find(QStringLiteral("header-navigation"))->findChildren<QAbstractButton*>())
            shownRow << button->objectName().mid(QStringLiteral("header-nav-").size());
        QCOMPARE(shownRow, row);
        shell->_selectDestination(destination::kMore);
        QStringList shownTiles;
        // The page also holds buttons that are not tiles, such as back and sign-out, so the names
        // are filtered by their prefix.
        for (auto* button : shell->currentPage()->findChildren<QAbstractButton*>()) {
            if (button->objectName().startsWith(QLatin1String("more-tile-")))
                shownTiles << button->objectName().mid(QStringLiteral("more-tile-").size());
        }
        QCOMPARE(shownTiles, tiles);
    }

    void storedLibrary_data() {
        QTest::addColumn<QString>("libraries");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("active");
        // The stored value is always text while this id is a number in the configuration; the two
        // must match by their text form.
        QTest::newRow("listed as a number") << QString::fromStdString(kLibraries.dump()) << "1"
                                            << "1";
        QTest::newRow("no longer listed") << QString::fromStdString(kLibraries.dump()) << "3"
                                          << "";
        QTest::newRow("empty list") << "[]"
                                    << "2"
                                    << "";
        // A null in this column tells the test to remove the key, which is a different answer from
        // a list without entries.
        QTest::newRow("no list") << "null"
                                 << "2"
                                 << "";
    }
    void storedLibrary() {
        QFETCH(QString, libraries);
        QFETCH(QString, stored);
        QFETCH(QString, active);
        Json config = configuration(Json::object(), Json::parse(libraries.toStdString()));
        if (config["libraries"].is_null())
            config.erase("libraries");
        box->setData("config", config);
        prefs().setValue(QStringLiteral("opac_library"), stored);
        // makeShell would wait for a non-empty library list, which several rows never deliver. The
        // callbacks may be null here because nothing in this test triggers them.
        shell = std::make_unique<HomeShell>(nullptr, nullptr, nullptr);
        // The tenant's name arrives with the configuration, so its presence shows that the answer
        // was taken over. Before that, an empty active library would prove nothing.
        QTRY_VERIFY(shell->state().tenant.contains("name"));
        QCOMPARE(shell->state().activeLibraryId, active);
        // A stored id that is not in the list is cleared from the preferences too, not just
        // ignored for this run. A removed key and an empty value both read as empty text here.
        QCOMPARE(prefs().value(QStringLiteral("opac_library")).toString(), active);
    }

    void failedConfigurationKeepsDefaults() {
        prefs().setValue(QStringLiteral("opac_library"), QStringLiteral("2"));
        sandbox::Failure failure;
        failure.status = 500;
        box->fail("GET", "/v1/opac/configuration", failure, 1);
        makeShellWithoutConfiguration();
        QVERIFY(!find(QStringLiteral("header-library-select")));
        QCOMPARE(find<QLabel>(QStringLiteral("header-brand-name"))->text(), QStringLiteral("Vellora OPAC"));
        // A failed load says nothing about which libraries exist, so the stored choice is kept. An
        // answer with an empty list does clear it, as storedLibrary shows.
        QCOMPARE(prefs().value(QStringLiteral("opac_library")).toString(), QStringLiteral("2"));
        QVERIFY(!find(QStringLiteral("home-welcome-banner"))->isVisible());
    }

    // The contact tile and the About page's contact button follow the brand's contact details.
    void brandContact_data() {
        QTest::addColumn<QString>("branding");
        QTest::addColumn<bool>("offered");
        QTest::newRow("none") << "{}" << false;
        // Keys alone are not enough: blank text and null hold nothing a reader could use.
        QTest::newRow("blank and null values")
            << R"({"contact":{"email":"  ","phone":null},"socialLinks":{}})" << false;
        QTest::newRow("any key with a text") << R"({"contact":{"fax":"0123"}})" << true;
        QTest::newRow("a number counts") << R"({"contact":{"phone":5551234}})" << true;
        QTest::newRow("blank social map") << R"({"socialLinks":{"X":" "}})" << false;
        // Social links may be a map or a list of maps. The first entry has a network but a null
        // url; the second one's url is enough to offer the contact.
        QTest::newRow("social list of a map")
            << R"({"socialLinks":[{"network":"X","url":null},{"url":"u"}]})" << true;
        QTest::newRow("contact that is a text") << R"({"contact":"help desk"})" << false;
    }
    void brandContact() {
        QFETCH(QString, branding);
        QFETCH(bool, offered);
        Json config = configuration();
        // Replaces the whole section, so the colour and the welcome message are gone as well and
        // only the row's own values decide.
        config["branding"] = Json::parse(branding.toStdString());
        box->setData("config", config);
        makeShell(800);
        QCOMPARE(shell->_hasBrandContact(), offered);
        shell->_selectDestination(destination::kMore);
        QCOMPARE(bool(shell->currentPage()->findChild<QWidget*>(QStringLiteral("more-tile-contact"))),
                 offered);
        shell->_selectDestination(destination::kAbout);
        opac::test::settle();
        QCOMPARE(bool(shell->currentPage()->findChild<QWidget*>(QStringLiteral("about-open-contact"))),
                 offered);
    }

    void unreadBadge_data() {
        QTest::addColumn<QString>("count"); // JSON of unreadCount
        QTest::addColumn<QString>("badge"); // empty: hidden
        QTest::newRow("none") << "0"
                              << "";
        // As in storedLibrary, null stands for a key that is removed before the data is served.
        QTest::newRow("absent") << "null"
                                << "";
        QTest::newRow("one") << "1"
                             << "1";
        QTest::newRow("99") << "99"
                            << "99";
        QTest::newRow("100") << "100"
                             << "99+";
        // The number is cut, not rounded: 5.7 shows as 5.
        QTest::newRow("fraction truncated") << "5.7"
                                            << "5";
    }
    void unreadBadge() {
        QFETCH(QString, count);
        QFETCH(QString, badge);
        // The badge follows unreadCount, not the length of the list.
        Json unread{{"items", Json::array({{{"id", 1}}})}, {"unreadCount", Json::parse(count.toStdString())}};
        if (unread["unreadCount"].is_null())
            unread.erase("unreadCount");
        box->setData("unread", unread);
        makeShell();
        auto* label = find<QLabel>(QStringLiteral("header-notifications-badge"));
        QTRY_COMPARE(label->isVisible(), !badge.isEmpty());
        if (!badge.isEmpty())
            QCOMPARE(label->text(), badge);
    }

    // Checks the timed reload and the one asked for by the session, and that the latter sends
    // exactly one request. The timer is therefore made fast, set back, and left to run dry before
    // the second part.
    void unreadReloads() {
        makeShell();
        const int before = count("GET", "/notifications");
        shell->setUnreadReloadInterval(std::chrono::milliseconds(40));
        QTRY_VERIFY(count("GET", "/notifications") >= before + 3);
        shell->setUnreadReloadInterval(HomeShell::kUnreadReloadInterval);
        // Reloads of the short interval may still be on their way: wait until none has come for a while.
        int settled = -1;
        // Ends after three polls in a row without a new request. The start value of -1 never
        // equals a count, so the first poll can't be quiet and the loop takes at least four waits,
        // about 400 ms.
        for (int quiet = 0; quiet < 3;) {
            QTest::qWait(100);
            const int now = count("GET", "/notifications");
            quiet = now == settled ? quiet + 1 : 0;
            settled = now;
        }
        box->setData("unread", {{"items", Json::array()}, {"unreadCount", 0}});
        // From here one more request is expected, and its answer must empty the list and hide the
        // badge. The data was changed first so that this reload is the one to fetch it.
        OpacSession::instance().raiseNotificationRefreshRequested();
        QTRY_COMPARE(count("GET", "/notifications"), settled + 1);
        QTRY_VERIFY(shell->state().unreadNotifications.isEmpty());
        QVERIFY(!find(QStringLiteral("header-notifications-badge"))->isVisible());
        const auto request = box->lastRequest("GET", "/v1/opac/notifications");
        QCOMPARE(request->target, std::string("/v1/opac/notifications?unread_only=1&per_page=50"));
    }

    void headerNotificationsMenu() {
        makeShell();
        auto* bell = find<HomeShellNotificationsButton>(QStringLiteral("header-notifications-menu"));
        // A numeric id is found by its text form and its action is followed.
        bell->click();
        QVERIFY(bell->menu()->isVisible());
        auto* entry = bell->menu()->findChild<QAbstractButton*>(QStringLiteral("header-notification-7"));
        QCOMPARE(entry->findChild<OpacElidedText*>(QStringLiteral("header-notification-title"))->text(),
                 QStringLiteral("Hold ready"));
        entry->click();
        QTRY_COMPARE(shell->index(), int(destination::kMemberServices));
        QVERIFY(qobject_cast<MemberServicesPage*>(shell->currentPage())->revealRequests);
        // The read mark is sent before the action is followed, so by the time the index has
        // changed the request is already in the log.
        QCOMPARE(count("PUT", "/notifications/7/read"), 1);

        // The footer opens the inbox without a request.
        box->clearRequests();
        bell->click();
        bell->menu()->findChild<QAbstractButton*>(QStringLiteral("header-notifications-footer"))->click();
        QTRY_COMPARE(shell->index(), int(destination::kNotifications));
        opac::test::settle();
        QCOMPARE(count("PUT", "/notifications/n-8/read"), 0);

        // A failed mark-as-read selects nothing.
        shell->_selectDestination(destination::kHome);
        sandbox::Failure failure;
        failure.status = 500;
        // The path ends before the id, so the failure covers the mark request of whichever
        // notification is pressed. It stays in force until init clears it.
        box->fail("PUT", "/v1/opac/notifications/", failure);
        bell->click();
        bell->menu()->findChild<QAbstractButton*>(QStringLiteral("header-notification-n-8"))->click();
        // A request answered with a failure is still recorded, which shows that the press did send
        // it.
        QTRY_COMPARE(count("PUT", "/notifications/n-8/read"), 1);
        opac::test::settle();
        // The expected result is that nothing happens, and a poll would pass at once on the old
        // index. A fixed wait gives a wrong navigation time to show up.
        QTest::qWait(50);
        QCOMPARE(shell->index(), 0);

        // An empty list shows the notice and the footer.
        shell->_inboxChanged(Json{{"items", {{{"id", 1}, {"readAt", "2026-01-01"}}}}, {"unreadCount", 4}});
        QCOMPARE(find<QLabel>(QStringLiteral("header-notifications-badge"))->text(), QStringLiteral("4"));
        bell->click();
        QCOMPARE(bell->menu()->findChild<QLabel*>(QStringLiteral("header-notifications-empty"))->text(),
                 QStringLiteral("You have no current notifications."));
        QVERIFY(bell->menu()->findChild<QAbstractButton*>(QStringLiteral("header-notifications-footer")));
        bell->menu()->close();
    }

    void appLinks_data() {
        QTest::addColumn<QUrl>("link");
        QTest::addColumn<QString>("catalogId"); // title opened, or empty
        QTest::addColumn<int>("index");         // destination shown afterwards
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("library");
        QTest::addColumn<bool>("logged"); // a rejection was logged
        QTest::newRow("title") << webLink("/catalog/123") << "123" << 0 << ""
                               << "" << false;
        QTest::newRow("title with letters") << webLink("/catalog/AB-12_c") << "AB-12_c" << 0 << ""
                                            << "" << false;
        // A path of the wrong shape is passed over without a log entry; only a value that fails
        // its check is logged as rejected.
        QTest::newRow("title too deep") << webLink("/catalog/123/more") << "" << 0 << ""
                                        << "" << false;
        QTest::newRow("catalog alone") << webLink("/catalog") << "" << 0 << ""
                                       << "" << false;
        // The escapes decode to slashes and dots, so the id would reach beyond its own path
        // segment. It is turned away and no page opens.
        QTest::newRow("id with a dot-dot") << webLink("/catalog/..%2F..%2Faccount") << "" << 0 << ""
                                           << "" << true;
        QTest::newRow("id with a query mark") << webLink("/catalog/12%3Fx=1") << "" << 0 << ""
                                              << "" << true;
        // A plus sign in the query stands for a space, so maps+of+old becomes three words.
        QTest::newRow("search") << webLink("/search?q=maps+of+old") << "" << 1 << "maps of old"
                                << "" << false;
        QTest::newRow("search alone") << webLink("/search") << "" << 1 << ""
                                      << "" << false;
        QTest::newRow("search in a branch") << webLink("/search?q=x&library_id=2") << "" << 1 << "x"
                                            << "2" << false;
        // A bad branch id rejects the whole link: the shell stays on home and doesn't open a
        // search without the branch.
        QTest::newRow("search bad branch") << webLink("/search?library_id=2%2F..") << "" << 0 << ""
                                           << "" << true;
        QTest::newRow("other host") << QUrl("https://example.org/catalog/123") << "" << 0 << ""
                                    << "" << false;
    }
    void appLinks() {
        QFETCH(QUrl, link);
        QFETCH(QString, catalogId);
        QFETCH(int, index);
        QFETCH(QString, query);
        QFETCH(QString, library);
        QFETCH(bool, logged);
        makeShell();
        // Emptied after the shell has started, so the log read below holds only what followed the
        // link.
        clearLog();
        platform->appLinks.deliver(link);
        opac::test::settle();
        // A title opens as a route above the pages and leaves the index at 0. With no route open
        // the cast gives null, which is compared as an empty id.
        auto* title = qobject_cast<CatalogDetailPage*>(shell->routes()->topRoute());
        QCOMPARE(title ? title->catalogId : QString(), catalogId);
        QCOMPARE(shell->index(), index);
        if (index == 1) {
            auto* search = qobject_cast<SearchPage*>(shell->currentPage());
            QCOMPARE(search->initialQuery, query);
            QCOMPARE(search->libraryId, library);
        }
        QTRY_COMPARE(logText().contains(QStringLiteral("App link rejected")), logged);
    }

    void pendingLinkOpensOnStart() {
        // Set before the shell is built, as with an app started by the link; delivering it to a
        // running shell is covered by appLinks.
        platform->appLinks.pending = {webLink("/catalog/9")};
        makeShell();
        auto* title = qobject_cast<CatalogDetailPage*>(shell->routes()->topRoute());
        QVERIFY(title);
        QCOMPARE(title->catalogId, QStringLiteral("9"));
        opacCloseRoute(title);
        QCOMPARE(shell->routes()->routeCount(), 0);
    }

    // The rows sit on both sides of each limit: 1241 is the narrowest wide layout and 640 the
    // widest compact one.
    void headerWidths_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("compact");
        QTest::newRow("1241") << 1241 << true << false;
        QTest::newRow("1240") << 1240 << false << false;
        QTest::newRow("641") << 641 << false << false;
        QTest::newRow("640") << 640 << false << true;
    }
    void headerWidths() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(bool, compact);
        makeShell(width);
        // A control that was never created and one that is hidden both count as not shown, so the
        // checks don't depend on how a layout leaves it out.
        auto shown = [this](const char* name) {
            QWidget* w = find(QString::fromLatin1(name));
            return w && w->isVisible();
        };
        QCOMPARE(shown("header-navigation"), wide);
        QCOMPARE(shown("header-profile-menu"), wide);
        QCOMPARE(shown("home-shell-bottom-bar"), !wide);
        // Two separate language controls exist, and exactly one of them is shown at each width.
        QCOMPARE(shown("header-language-select"), wide);
        QCOMPARE(shown("compact-header-language-select"), !wide);
        QCOMPARE(shown("header-library-select"), !compact);
        QCOMPARE(shown("header-brand-name"), !compact);
        QCOMPARE(find("home-shell-header")->height(), wide ? 76 : 64);
        if (!compact)
            QCOMPARE(find<QLabel>(QStringLiteral("header-brand-name"))->text(),
                     QStringLiteral("Riverbank Public Library"));
        // The welcome banner stands on home only.
        QVERIFY(shown("home-welcome-banner"));
        shell->_selectDestination(destination::kSearch);
        QVERIFY(!shown("home-welcome-banner"));
    }

    void wideHeaderLetsTheWindowNarrow() {
        makeShell(1241);
        QCOMPARE(shell->width(), 1241);
        QCOMPARE(shell->widthClass(), HomeShellWidth::Wide);
        // A window can't be made narrower than its content's minimum width. If the wide header
        // held on to its full width, the size would stop above 1000 and the switch to the medium
        // layout would never come.
        shell->resize(1000, 860);
        opac::test::settle();
        QCOMPARE(shell->width(), 1000);
        QCOMPARE(shell->widthClass(), HomeShellWidth::Medium);
        QVERIFY(find("home-shell-bottom-bar")->isVisible());
    }

    void headerActions() {
        makeShell();
        auto* language = find<OpacHeaderSelect>(QStringLiteral("header-language-select"));
        QCOMPARE(language->value().toString(), QStringLiteral("en"));
        // The signal is sent directly, as if the user had picked the entry, so no popup has to be
        // opened. The shell only passes the code on to its callback.
        Q_EMIT language->changed(QStringLiteral("ar"));
        QCOMPARE(locales, QStringList{QStringLiteral("ar")});
        auto* library = find<OpacHeaderSelect>(QStringLiteral("header-library-select"));
        Q_EMIT library->changed(QStringLiteral("1"));
        QTRY_COMPARE(shell->state().activeLibraryId, QStringLiteral("1"));
        // An empty value means no particular library. The key itself must be gone from the
        // preferences afterwards, not just hold an empty text.
        Q_EMIT library->changed(QString());
        QTRY_VERIFY(shell->state().activeLibraryId.isEmpty());
        QVERIFY(!prefs().contains(QStringLiteral("opac_library")));
    }

private:
    // Counterpart of makeShell for a configuration that fails: it waits for the member and for a
    // single configuration request, but not for libraries, which would never come. It stands
    // outside the slots section so that QTest doesn't run it as a test.
    void makeShellWithoutConfiguration() {
        shell = std::make_unique<HomeShell>(nullptr, nullptr, nullptr);
        shell->resize(1400, 860);
        shell->show();
        QTRY_VERIFY(shell->state().member.has_value() && count("GET", "/configuration") == 1);
        opac::test::settle();
    }
};

// Provides main with an application object and runs the slots. The class is declared in a source
// file, so its generated meta-object code has to be included below, after the class.
QTEST_MAIN(TestHomeShell)
#include "test_home_shell.moc"
