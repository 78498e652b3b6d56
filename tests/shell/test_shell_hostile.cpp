// The shell and the sign-in screen against a backend that misbehaves: replies nested too deep,
// stalled or trickling requests, oversized lists, floods of app links, and text that carries markup
// or direction controls.
#include "catalog/catalog_detail_page.h"
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "hostile_backend.h"
#include "opac_build_settings.h"
#include "opac_test_util.h"
#include "shell/brand_contact_page.h"
#include "shell/home_shell.h"
#include "shell/home_shell_frame.h"
#include "shell/opac_login_experience.h"
#include "test_support.h"
#include "widgets/opac_member_avatar.h"
#include "widgets/opac_menu_popup.h"
#include "widgets/opac_page_context.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace opac;
using opac::test::HostileBackend;

namespace {

// Short, for the tests of a stalled or trickling request only: every other test keeps the program's
// own limits, since a loaded machine can take longer than these to answer a good request, which then
// ends as a timeout instead of landing.
constexpr OpacReplyLimits kShortLimits{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
                                       1024 * 1024};

const QByteArray kConfiguration =
    R"({"features":{},"branding":{},"tenant":{"name":"Riverbank"},"libraries":[{"id":1,"name":"Central"}]})";
const QByteArray kAccount = R"({"member":{"name":"Amina Rahman"}})";
const QByteArray kUnread = R"({"items":[{"id":7,"title":"Hold ready"}],"unreadCount":1})";

QByteArray manyNotifications(int count) {
    QByteArray items;
    for (int i = 0; i < count; ++i)
        items += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i) + R"(,"title":"N"})";
    return R"({"items":[)" + items + R"(],"unreadCount":)" + QByteArray::number(count) + "}";
}

QUrl webLink(const QString& path) {
    return QUrl(QStringLiteral("https://%1%2").arg(QUrl(QString::fromUtf8(build::kWebBaseUrl)).host(), path));
}

} // namespace

class TestShellHostile : public QObject {
    Q_OBJECT

    std::unique_ptr<opac::test::FakePlatform> platform;
    std::unique_ptr<HostileBackend> backend;
    std::unique_ptr<HomeShell> shell;

    void routeGoodBackend() {
        backend->clearRoutes();
        backend->route("GET", "/v1/opac/configuration", HostileBackend::json(200, kConfiguration));
        backend->route("GET", "/v1/opac/account", HostileBackend::json(200, kAccount));
        backend->route("GET", "/v1/opac/notifications", HostileBackend::json(200, kUnread));
    }

    void makeShell() {
        shell = std::make_unique<HomeShell>([](const QString&) {}, [] {}, [] {});
        shell->resize(1400, 860);
        shell->show();
    }

    // The three loads have landed: the one whose reply is too deep (an API path such as "/account",
    // or none) has logged its refusal, after which it applies nothing; the others have applied the
    // good backend's answers. That the backend has read a request says little: the newest unread
    // reload is the one that applies, and the shell starts a second one when its window becomes
    // active, which on a loaded machine can be well after the first request arrived.
    void waitForLoads(const QString& refused = QString()) {
        if (!refused.isEmpty()) {
            // The load's failure, whatever it is: a wrong one is reported at once, by its text.
            const QString failed = QStringLiteral("API GET ") + refused;
            const auto failure = [&] {
                const QStringList lines = opac::test::logTexts();
                const auto found = std::find_if(lines.cbegin(), lines.cend(), [&](const QString& line) {
                    return line.startsWith(failed) && line.contains(QLatin1String(" failed: "));
                });
                return found == lines.cend() ? QString() : *found;
            };
            QTRY_VERIFY_WITH_TIMEOUT(!failure().isEmpty(), 60000);
            QVERIFY2(failure().contains(QLatin1String(" failed: The reply is nested more than")),
                     qPrintable(failure()));
        }
        const HomeShellState& state = shell->state();
        QTRY_VERIFY(refused == QLatin1String("/configuration") || !state.libraries.isEmpty());
        QTRY_VERIFY(refused == QLatin1String("/account") || state.member.has_value());
        QTRY_VERIFY(refused.startsWith(QLatin1String("/notifications")) || state.unreadCount == 1);
        opac::test::settle();
    }

    // The replies that change the header (the configuration, the member) have landed.
    void waitForHeader() const {
        QTRY_VERIFY(!shell->state().libraries.isEmpty() && shell->state().member.has_value());
    }

    // The header's control of that name that is shown: a reply that changes the header (the
    // configuration, the member) builds it anew, and the old one stays hidden until it is deleted.
    template <typename Widget> Widget* shownInHeader(const QString& name) const {
        for (Widget* widget : shell->findChildren<Widget*>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        platform = std::make_unique<opac::test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
        backend = std::make_unique<HostileBackend>();
        QVERIFY(backend->start());
    }

    void init() {
        shell.reset();
        opacPreferences().clear();
        platform->secureStorage.values.clear();
        platform->secureStorage.values.insert(QStringLiteral("opac_token"), QStringLiteral("1|tok"));
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("t1"));
        OpacPlatform::setConfig({backend->baseUrl(), QString(), QStringLiteral("opac")});
        OpacApi::setRequestLimits(OpacApi::kRequestLimits);
        backend->clearRequests();
        opac::test::clearLog();
        routeGoodBackend();
    }

    void cleanup() { shell.reset(); }
    void cleanupTestCase() { OpacApi::setRequestLimits(OpacApi::kRequestLimits); }

    // Each load refuses a reply nested too deeply and keeps what it had; the others still apply.
    void deepReplies_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("configuration")
            << QByteArray("/v1/opac/configuration") << HostileBackend::nested("branding", 100000);
        QTest::newRow("account") << QByteArray("/v1/opac/account")
                                 << HostileBackend::nested("member", 100000);
        QTest::newRow("notification item")
            << QByteArray("/v1/opac/notifications")
            << "{\"items\":[" + HostileBackend::nested("title", 100000) + "],\"unreadCount\":1}";
    }
    void deepReplies() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        backend->route("GET", path, HostileBackend::json(200, body));
        makeShell();
        waitForLoads(QString::fromLatin1(path.mid(int(strlen("/v1/opac")))));
        const HomeShellState& state = shell->state();
        QCOMPARE(state.libraries.isEmpty(), path.endsWith("configuration"));
        QCOMPARE(state.member.has_value(), !path.endsWith("account"));
        QCOMPARE(state.unreadCount, path.endsWith("notifications") ? 0 : 1);
    }

    // A stalled unread reload neither piles up nor keeps other requests from leaving.
    void stalledNotificationsDoNotPileUp() {
        // The shell's first loads land under the program's limits; then the backend stalls.
        makeShell();
        waitForLoads();
        backend->route("GET", "/v1/opac/notifications", HostileBackend::silent());
        OpacApi::setRequestLimits(kShortLimits);
        const int reloadsBefore = backend->count("GET", "/v1/opac/notifications");
        shell->setUnreadReloadInterval(std::chrono::milliseconds(20));
        QTest::qWait(1000);
        // At most one reload at a time, each given up at the inactivity deadline.
        QVERIFY(backend->count("GET", "/v1/opac/notifications") - reloadsBefore <= 5);
        const int before = backend->count("GET", "/v1/opac/account");
        opacLaunch(shell->_loadHeaderMember(), QStringLiteral("Test"));
        QTRY_COMPARE(backend->count("GET", "/v1/opac/account"), before + 1);
    }

    // 10,000 unread notifications in a reply to per_page=50: 50 are kept, the badge shows the count.
    void oversizedUnreadList() {
        backend->route("GET", "/v1/opac/notifications", HostileBackend::json(200, manyNotifications(10000)));
        makeShell();
        QTRY_COMPARE_WITH_TIMEOUT(shell->state().unreadCount, 10000, 20000); // slow under load
        QCOMPARE(shell->state().unreadNotifications.size(), HomeShell::kUnreadPageSize);
        waitForHeader();
        const QString bellName = QStringLiteral("header-notifications-menu");
        QTRY_VERIFY(shownInHeader<HomeShellNotificationsButton>(bellName));
        auto* bell = shownInHeader<HomeShellNotificationsButton>(bellName);
        bell->click();
        QCOMPARE(bell->menu()->findChildren<QPushButton*>().size(), HomeShell::kUnreadPageSize + 1);
        bell->menu()->close();
    }

    // A count beyond what an int holds saturates: the badge says "99+", never a negative number.
    void unreadCountBeyondIntSaturates() {
        backend->route("GET", "/v1/opac/notifications",
                       HostileBackend::json(
                           200, R"({"items":[{"id":7,"title":"Hold ready"}],"unreadCount":2147483648})"));
        makeShell();
        QTRY_COMPARE_WITH_TIMEOUT(shell->state().unreadCount, std::numeric_limits<int>::max(), 20000);
        waitForHeader();
        const QString badgeName = QStringLiteral("header-notifications-badge");
        QTRY_VERIFY(shownInHeader<QLabel>(badgeName));
        QCOMPARE(shownInHeader<QLabel>(badgeName)->text(), QStringLiteral("99+"));
    }

    // A library whose id cannot go into the library header is not offered.
    void unsendableLibraryIsNotOffered() {
        backend->route(
            "GET", "/v1/opac/configuration",
            HostileBackend::json(
                200, R"({"libraries":[{"id":"1\r\nX-Evil: 1","name":"Bad"},{"id":2,"name":"Good"}]})"));
        makeShell();
        QTRY_COMPARE(shell->state().libraries.size(), 1);
        QCOMPARE(jsonText(shell->state().libraries.first(), "id"), QStringLiteral("2"));
    }

    // A flood of one catalogue link opens one title page; another title still opens above it.
    void floodOfOneLinkStacksOnePage() {
        makeShell();
        waitForLoads();
        for (int i = 0; i < 500; ++i)
            platform->appLinks.deliver(webLink(QStringLiteral("/catalog/123")));
        QCOMPARE(shell->routes()->routeCount(), 1);
        platform->appLinks.deliver(webLink(QStringLiteral("/catalog/124")));
        QCOMPARE(shell->routes()->routeCount(), 2);
        QCOMPARE(qobject_cast<CatalogDetailPage*>(shell->routes()->topRoute())->catalogId,
                 QStringLiteral("124"));
    }

    // Backend text with markup is shown as text in tooltips; direction controls are dropped.
    void outsideTextInTheHeader() {
        const QByteArray name = "<img src='file:///etc/passwd'>\xE2\x80\xAEgpj.exe";
        backend->route("GET", "/v1/opac/configuration",
                       HostileBackend::json(200, R"({"tenant":{"name":")" + name + R"("}})"));
        backend->route("GET", "/v1/opac/account",
                       HostileBackend::json(200, "{\"member\":{\"name\":\"\xE2\x80\xAE"
                                                 "Amina\"}}"));
        makeShell();
        QTRY_VERIFY(shell->state().member.has_value() && !shell->state().tenant.empty());
        opac::test::settle();
        auto* brand = shell->findChild<QLabel*>(QStringLiteral("header-brand-name"));
        QCOMPARE(brand->text(), QStringLiteral("<img src='file:///etc/passwd'>gpj.exe"));
        QVERIFY(!brand->toolTip().contains(QLatin1String("<img")));
        QVERIFY(brand->toolTip().contains(QLatin1String("&lt;img src=")));
        QCOMPARE(opacAvatarInitial(Json("\xE2\x80\xAE\xE2\x80\x8E"
                                        "amina")),
                 QStringLiteral("A"));
    }

    void contactTiles() {
        const std::string huge(100000, 'w');
        Json branding{{"contact", {{"address", huge}, {"email", "<b>desk</b>@example.org"}}}};
        BrandContactPage page(branding, [] {});
        page.resize(900, 700);
        page.show();
        QTRY_VERIFY(page.findChild<QAbstractButton*>(QStringLiteral("contact-tile-address-0")));
        auto* address = page.findChild<QAbstractButton*>(QStringLiteral("contact-tile-address-0"));
        QElapsedTimer clock;
        clock.start();
        address->grab();
        // Once a 10,000-character value took 30 seconds; a frame's worth, with room for a busy machine.
        QVERIFY2(clock.elapsed() < 250, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(address->toolTip().size() < 2000);
        auto* email = page.findChild<QAbstractButton*>(QStringLiteral("contact-tile-email-1"));
        QVERIFY(!email->toolTip().contains(QLatin1String("<b>")));
        QVERIFY(email->toolTip().contains(QLatin1String("&lt;b&gt;desk")));
    }

    // A sign-in that trickles ends at the deadline with a message in the member's words (the
    // client's description of it goes to the log only), and the button is back.
    void tricklingSignIn() {
        platform->secureStorage.values.clear();
        OpacApi::setRequestLimits(kShortLimits);
        backend->route("POST", "/v1/auth/login",
                       HostileBackend::trickle(R"({"access_token":"1|abc","user":{}})", 100));
        OpacApi api;
        OpacLoginExperience screen(
            &api, [] {}, [](const QString&) {}, [] {});
        screen.resize(1000, 700);
        screen.show();
        LoginPanel* panel = screen.panel();
        panel->identifierInput()->setText(QStringLiteral("reader@example.org"));
        auto* password = panel->findChild<QLineEdit*>(QStringLiteral("login-password"));
        password->setText(QStringLiteral("secret"));
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(panel->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isBusy(), 5000);
        QCOMPARE(panel->errorText(), QStringLiteral("Unable to complete this request."));
        QVERIFY(panel->findChild<QPushButton*>(QStringLiteral("login-submit"))->isEnabled());
        QVERIFY(!platform->secureStorage.values.contains(QStringLiteral("opac_token")));
    }
};

QTEST_MAIN(TestShellHostile)
#include "test_shell_hostile.moc"
