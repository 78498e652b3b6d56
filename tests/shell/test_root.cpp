/*
 * Runs the application window against a local sandbox server and a fake secure store, from
 * start-up through restored choices, sign-in and session expiry, and checks the sign-in screen's
 * layout at several window sizes. One server, one store and one registrar serve the whole run:
 * initTestCase wires them into OpacPlatform, and init empties what they and the preferences have
 * gathered before each test. Start-up is asynchronous, so the window tests call start() and then
 * poll until signedIn() has a value or the sign-in screen is current. Tests that change other
 * process-wide state, such as the configuration, the palette, the retry interval or the error
 * hook, put it back in their last lines.
 */
#include "core/opac_api.h"
#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "core/opac_preferences_retry.h"
#include "core/opac_strings.h"
#include "fake_plugins.h"
#include "full_disk.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "shell/opac_app.h"
#include "shell/opac_login_experience.h"
#include "shell/opac_startup.h"
#include "test_support.h"
#include "uncaught_errors.h"
#include "widgets/opac_header_select.h"

#include <QApplication>
#include <QCoroTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace opac;
using sandbox::Json;

namespace {

// Reads the file anew on each call, so it can be polled inside QTRY_VERIFY. A file that cannot be
// opened gives an empty string, which simply contains nothing yet.
QString logText() {
    QFile file(OpacDiagnostics::file());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Leaves two entries with a 20 ms suspension between them, so a step started without awaiting this
// one would put its entry in the middle. The name is taken by value because the coroutine still
// needs it after the caller's temporary is gone; the record is a reference and must outlive the
// task.
QCoro::Task<> pause(QStringList& record, QString name) {
    record << name + QStringLiteral(" started");
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(20);
    co_await timer;
    record << name + QStringLiteral(" finished");
}

// Sign-in routes: one member, a 401 with the backend's message otherwise.
void addAuthRoutes(sandbox::Sandbox& box, bool registration) {
    box.route("POST", "/v1/auth/login", [](const sandbox::RecordedRequest& request, sandbox::Sandbox&) {
        const Json body = Json::parse(request.body, nullptr, false);
        if (body.value("user_id", "") == "reader@example.org" && body.value("password", "") == " secret ")
            return sandbox::Response::json(
                200, Json{{"access_token", "tok-1"}, {"user", {{"members", {{{"tenant_id", "t1"}}}}}}});
        // Checked before the general refusal, so that an empty identifier gets a message of its
        // own and a test can tell that the empty form was really sent.
        if (body.value("user_id", "").empty())
            return sandbox::Response::json(422, Json{{"message", "The user id field is required."}});
        return sandbox::Response::json(401, Json{{"message", "These credentials do not match our records."}});
    });
    box.route("GET", "/v1/opac/configuration",
              [registration](const sandbox::RecordedRequest&, sandbox::Sandbox&) {
                  // With registration off the flag is still present, but as the string "true"
                  // instead of the boolean, which tests that the client looks at the type. Both
                  // arms are wrapped in Json so that the conditional has one type.
                  return sandbox::Response::json(
                      200, Json{{"features", {{"registration", registration ? Json(true) : Json("true")}}}});
              });
    // What the shell loads once signed in, for the test's own token.
    for (const char* path : {"/v1/opac/account", "/v1/opac/notifications", "/v1/opac/attention",
                             "/v1/opac/discovery/personalized"})
        box.route("GET", path, [](const sandbox::RecordedRequest&, sandbox::Sandbox&) {
            return sandbox::Response::json(200, Json::object());
        });
}

} // namespace

class RootTest : public QObject {
    Q_OBJECT
    engine::PluginRegistrar _registrar;
    // Registered by address, so tests seed it, break it and read it directly. It is emptied
    // between tests, never replaced, or the registrar would point at a dead object.
    test::FakeSecureStorage _store;
    sandbox::Sandbox _sandbox;

    // Gives null while any other screen is current, so QTRY_VERIFY(login(app)) doubles as the wait
    // for the sign-in screen.
    OpacLoginExperience* login(OpacApp& app) {
        return qobject_cast<OpacLoginExperience*>(app.currentScreen());
    }

    // The failing flag is reset here because unreadableStoreEndsOnSignIn leaves it set, and the
    // request list because secondSubmitWhileBusyIsIgnored counts every sign-in recorded since this
    // call.
    void resetStores() {
        _store.values.clear();
        _store.failing = false;
        QSettings& prefs = opacPreferences();
        prefs.clear();
        // QSettings may hold changes back for a while; syncing puts the emptied state in the file
        // before a test builds its window.
        prefs.sync();
        _sandbox.clearFailures();
        _sandbox.clearRequests();
    }

private Q_SLOTS:
    // The server has to be started before its base URL is read for the configuration, and the
    // registrar filled before a window asks for the stored token.
    void initTestCase() {
        test::isolateTestEnvironment();
        _registrar.registerSecureStorage(&_store);
        OpacPlatform::setRegistrar(&_registrar);
        QVERIFY(_sandbox.start());
        addAuthRoutes(_sandbox, true);
        OpacPlatform::setConfig(
            {QString::fromStdString(_sandbox.baseUrl()), QString(), QStringLiteral("opac")});
    }
    // Qt Test calls this before every test function and again before every data row, so rows do
    // not see each other's stored values.
    void init() { resetStores(); }

    void startupRunsEachStepInOrder() {
        QStringList record;
        OpacStartupSteps steps;
        steps.bindFramework = [&] { record << "bind"; };
        steps.timezonesReady = [&] {
            record << "time zones";
            return true;
        };
        // The exception comes after a suspension, so it travels through the awaited task and not
        // straight out of the call. The expected record then goes on with "clear temporary
        // started".
        steps.initializeLog = [&]() -> QCoro::Task<> {
            co_await pause(record, QStringLiteral("log"));
            throw std::runtime_error("disk full"); // start-up goes on
        };
        steps.clearTemporary = [&] { return pause(record, QStringLiteral("clear temporary")); };
        steps.routeFrameworkErrors = [&] { record << "framework errors"; };
        steps.routePlatformErrors = [&] { record << "platform errors"; };
        steps.initializePush = [&] { return pause(record, QStringLiteral("push")); };
        steps.startRoot = [&] { record << "root"; };
        // The steps are passed as a parameter, not captured: a parameter is copied into the
        // coroutine's frame, whereas captures would live in the temporary lambda object. The
        // returned bool only gives awaitTask a result.
        test::awaitTask([](OpacStartupSteps s) -> QCoro::Task<bool> {
            co_await opacRunStartup(std::move(s));
            co_return true;
        }(steps));
        QCOMPARE(record,
                 QStringList({"bind", "time zones", "log started", "log finished", "clear temporary started",
                              "clear temporary finished", "framework errors", "platform errors",
                              "push started", "push finished", "root"}));
    }

    // A handler that throws neither ends the program nor goes unseen: the application object
    // hands the exception to the hook, which logs it under "Qt", and later events still run.
    void exceptionInAHandlerIsLoggedAndTheProgramGoesOn() {
        // Empties the log first, so the lines looked for below can only come from this test.
        test::clearLog();
        opacInstallUncaughtErrorLogger();
        QPushButton button(QStringLiteral("Throw"));
        connect(&button, &QPushButton::clicked, &button, [] { throw std::runtime_error("handler failed"); });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Goes through event delivery by the application object, where the exception is caught.
        // Calling button.click() would run the handler directly and throw into the test itself.
        QTest::mouseClick(&button, Qt::LeftButton);
        bool later = false;
        // Can fire only once the event loop runs again, inside the QTRY_VERIFY below, and so
        // proves that the loop survived the exception.
        QTimer::singleShot(0, &button, [&later] { later = true; });
        QTRY_VERIFY(later);
        QTRY_VERIFY(logText().contains(QStringLiteral("Qt ERROR: handler failed")));
        QVERIFY(logText().contains(QStringLiteral("Qt STACK: ")));
        // The hook is global; clearing it keeps later tests from logging through it.
        engine::setUncaughtErrorHook({});
    }

    // signedIn() has three states: no value until start-up has decided, then false or true. The
    // constructor alone must show the loading screen and leave the value unset.
    void moduleEntryReturnsRootAtOnce() {
        OpacApp app;
        QVERIFY(!app.signedIn().has_value());
        QCOMPARE(app.currentScreen()->objectName(), QStringLiteral("opac-loading"));
        app.start();
        QTRY_VERIFY(app.signedIn().has_value());
        QCOMPARE(*app.signedIn(), false);
        QVERIFY(login(app));
        QCOMPARE(app.locale(), QStringLiteral("en"));
        QCOMPARE(app.themeMode(), OpacThemeMode::System);
    }

    // The stored choices are QVariants so that an invalid one can mean "key never written", which
    // differs from an empty string; restoresStoredChoices skips the write for those rows.
    void restoresStoredChoices_data() {
        QTest::addColumn<QVariant>("language");
        QTest::addColumn<QVariant>("theme");
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("arabic dark signed in")
            << QVariant("ar") << QVariant("dark") << true << "ar" << int(OpacThemeMode::Dark) << true;
        QTest::newRow("bengali light")
            << QVariant("bn") << QVariant("light") << false << "bn" << int(OpacThemeMode::Light) << false;
        QTest::newRow("unknown code kept, odd theme is system")
            << QVariant("fr") << QVariant("sepia") << false << "fr" << int(OpacThemeMode::System) << false;
        QTest::newRow("nothing stored")
            << QVariant() << QVariant() << false << "en" << int(OpacThemeMode::System) << false;
    }

    void restoresStoredChoices() {
        QFETCH(QVariant, language);
        QFETCH(QVariant, theme);
        QFETCH(bool, token);
        QFETCH(QString, locale);
        QFETCH(int, mode);
        QFETCH(bool, rightToLeft);
        QSettings& prefs = opacPreferences();
        if (language.isValid())
            prefs.setValue("opac_language", language);
        if (theme.isValid())
            prefs.setValue("opac_theme", theme);
        prefs.sync();
        if (token)
            _store.values.insert("opac_token", "tok");
        OpacApp app;
        app.start();
        // Waits for the value, not for a particular screen, since the rows end on different
        // screens.
        QTRY_VERIFY(app.signedIn().has_value());
        QCOMPARE(app.locale(), locale);
        QCOMPARE(int(app.themeMode()), mode);
        QCOMPARE(*app.signedIn(), token);
        QCOMPARE(app.layoutDirection() == Qt::RightToLeft, rightToLeft);
        QCOMPARE(app.currentScreen()->objectName(),
                 token ? QStringLiteral("home-shell") : QStringLiteral("opac-login-experience"));
        // Asked for the dark rows only: in System mode the answer follows the palette of the
        // machine that runs the test.
        if (mode == int(OpacThemeMode::Dark))
            QVERIFY(app.showsDarkTheme());
    }

    void unreadableStoreEndsOnSignIn() {
        _store.failing = true;
        // Remembers the log's length in QString characters, the unit mid() takes below, so an
        // error logged by an earlier test cannot satisfy the check.
        const qsizetype logged = logText().size();
        OpacApp app;
        app.start();
        QTRY_VERIFY(app.signedIn().has_value());
        QCOMPARE(*app.signedIn(), false);
        QVERIFY(login(app));
        QVERIFY(logText().mid(logged).contains(QStringLiteral("Platform ERROR: secure store unavailable")));
    }

    void toggleFromSystemDark() {
        const QPalette original = QGuiApplication::palette();
        QPalette dark = original;
        // The dark background is set before the window exists, so it starts in System mode on a
        // dark system whatever the real desktop looks like.
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        QApplication::setPalette(dark);
        OpacApp app;
        app.start();
        QTRY_VERIFY(app.signedIn().has_value());
        QVERIFY(app.showsDarkTheme()); // system mode follows the dark system
        // The toggle starts from what is shown, not from the stored mode: System shown as dark
        // becomes Light, and the next toggle gives Dark.
        app._toggleTheme();
        QCOMPARE(app.themeMode(), OpacThemeMode::Light);
        QVERIFY(!app.showsDarkTheme());
        QTRY_COMPARE(opacPreferences().value("opac_theme").toString(), QStringLiteral("light"));
        app._toggleTheme();
        QCOMPARE(app.themeMode(), OpacThemeMode::Dark);
        QTRY_COMPARE(opacPreferences().value("opac_theme").toString(), QStringLiteral("dark"));
        QApplication::setPalette(original);
    }

    // A choice made while the disk is full is shown at once, and reaches the disk once there is
    // room again: the failed write is tried again, not forgotten (a restart would bring back the
    // old theme and language otherwise).
    void choicesOnAFullDiskReachItLater() {
        // A short interval lets the retry happen well within the time QTRY_VERIFY waits.
        opacSetPreferencesRetryInterval(std::chrono::milliseconds(20));
        // Reads the raw file, because QSettings would answer from memory and hide that nothing had
        // been written.
        auto onDisk = [path = opacPreferences().fileName()] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        OpacApp app;
        app.start();
        QTRY_VERIFY(login(app));
        {
            test::FullDisk full(0); // not a byte of room
            QVERIFY(full.active());
            app._toggleTheme();
            app._setLocale(QStringLiteral("bn"));
            // The first toggle leaves System mode, so its result depends on the machine's palette;
            // the expected line is built from what the window shows now.
            const QByteArray theme = "opac_theme=" + QByteArray(app.showsDarkTheme() ? "dark" : "light");
            QCOMPARE(opacPreferences().value("opac_language").toString(), QStringLiteral("bn"));
            QVERIFY(opacPreferencesWritePending());
            QVERIFY(!onDisk().contains("opac_theme"));
            // Room returns while the window is still open, and nothing is chosen again, so only
            // the retry can bring both values to the file.
            full.free();
            QTRY_VERIFY(!opacPreferencesWritePending());
            QVERIFY(onDisk().contains(theme));
            QVERIFY(onDisk().contains("opac_language=bn"));
        }
        opacSetPreferencesRetryInterval(kOpacPreferencesRetryInterval);
    }

    void languageChoiceAppliesAtOnceAndIsStored() {
        OpacApp app;
        app.start();
        QTRY_VERIFY(login(app));
        auto* select = app.findChild<OpacHeaderSelect*>(QStringLiteral("login-language-select"));
        QVERIFY(select);
        select->trigger()->click();
        QVERIFY(select->isMenuOpen());
        // Rows count from zero, so this is the third language.
        select->itemRow(2)->click(); // Arabic
        QCOMPARE(app.locale(), QStringLiteral("ar"));
        QCOMPARE(app.layoutDirection(), Qt::RightToLeft);
        QCOMPARE(login(app)->panel()->findChild<QPushButton*>("login-submit")->text(),
                 OpacStrings::get("ar", "signIn"));
        QTRY_COMPARE(opacPreferences().value("opac_language").toString(), QStringLiteral("ar"));
    }

    void sessionExpiryReturnsToSignIn() {
        OpacApp app;
        app.start();
        QTRY_VERIFY(login(app));
        // The pointer is kept to show that an expiry on the sign-in screen does not even rebuild
        // it, which would lose what was typed.
        QWidget* screen = app.currentScreen();
        OpacSession::instance().raiseSessionExpired(); // on the sign-in screen: nothing
        QCOMPARE(app.currentScreen(), screen);
        login(app)->panel()->identifierInput()->setText("reader@example.org");
        login(app)->panel()->findChild<QLineEdit*>("login-password")->setText(" secret ");
        login(app)->panel()->submit();
        QTRY_COMPARE(app.signedIn(), std::optional<bool>(true));
        OpacSession::instance().raiseSessionExpired();
        // Compared without waiting: the return to sign-in has to be complete when
        // raiseSessionExpired() returns.
        QCOMPARE(app.signedIn(), std::optional<bool>(false));
        QVERIFY(login(app));
    }

    void signInFlow_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        QTest::newRow("normalised identifier signs in") << "  Reader@Example.ORG "
                                                        << " secret " << true << "";
        QTest::newRow("wrong password 401")
            << "reader@example.org"
            << "secret" << false << "These credentials do not match our records.";
        QTest::newRow("empty inputs are sent") << ""
                                               << "" << false << "The user id field is required.";
    }

    void signInFlow() {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        QFETCH(bool, success);
        QFETCH(QString, error);
        OpacApp app;
        app.resize(1000, 700);
        app.show();
        app.start();
        QTRY_VERIFY(login(app));
        LoginPanel* panel = login(app)->panel();
        // Waiting for the configuration's effect here means its reply has been applied before
        // anything is typed.
        QTRY_VERIFY(panel->registrationOpen()); // features.registration is true
        panel->identifierInput()->setText(identifier);
        auto* passwordInput = panel->findChild<QLineEdit*>("login-password");
        passwordInput->setText(password);
        QTest::keyClick(passwordInput, Qt::Key_Return);
        if (success) {
            QTRY_COMPARE(app.signedIn(), std::optional<bool>(true));
            QCOMPARE(_store.values.value("opac_token"), QStringLiteral("tok-1"));
            return;
        }
        // The panel turns busy during the key press itself, so this cannot pass before the request
        // has begun; it ends when the refusal has been handled.
        QTRY_VERIFY(!panel->isBusy());
        QCOMPARE(panel->errorText(), error);
        // The message comes from the backend, so the label must show markup in it as characters.
        QCOMPARE(panel->findChild<QLabel*>("login-error")->textFormat(), Qt::PlainText);
        QCOMPARE(passwordInput->text(), password); // the inputs keep their contents
        QVERIFY(panel->findChild<QPushButton*>("login-submit")->isEnabled());
    }

    void secondSubmitWhileBusyIsIgnored() {
        // Holds one sign-in back for 400 ms, which leaves time to inspect the busy panel and press
        // Return again before the answer.
        _sandbox.fail("POST", "/v1/auth/login", sandbox::Failure{0, {}, std::chrono::milliseconds(400)}, 1);
        OpacApp app;
        app.show();
        app.start();
        QTRY_VERIFY(login(app));
        LoginPanel* panel = login(app)->panel();
        auto* passwordInput = panel->findChild<QLineEdit*>("login-password");
        auto* submit = panel->findChild<QPushButton*>("login-submit");
        panel->identifierInput()->setText("reader@example.org");
        passwordInput->setText("wrong");
        QTest::keyClick(passwordInput, Qt::Key_Return);
        // Checked with no wait, since a busy state set any later would let a quick second Return
        // through.
        QVERIFY(panel->isBusy());
        QVERIFY(!submit->isEnabled());
        QCOMPARE(submit->text(), OpacStrings::get("en", "signingIn"));
        QTest::keyClick(passwordInput, Qt::Key_Return); // ignored while the first runs
        QTRY_VERIFY(!panel->isBusy());
        int posts = 0;
        for (const auto& request : _sandbox.requests())
            posts += request.method == "POST" && request.path == "/v1/auth/login";
        // Each matching request adds 1 and each other one 0; a second submit that got out would
        // make this 2.
        QCOMPARE(posts, 1);
        QCOMPARE(submit->text(), OpacStrings::get("en", "signIn"));
    }

    void joinButtonNeedsTheTrueFlag() {
        // Declared before the window, so the server outlives it and any request still under way.
        sandbox::Sandbox other;
        QVERIFY(other.start());
        addAuthRoutes(other, false); // "true" as text does not count
        OpacPlatform::setConfig({QString::fromStdString(other.baseUrl()), QString(), QStringLiteral("opac")});
        OpacApp app;
        app.start();
        QTRY_VERIFY(login(app));
        // A flag that stays off gives nothing to poll for, so the test waits until the request has
        // been seen and then lets the reply be applied. Checking sooner could pass before the flag
        // was read.
        QTRY_VERIFY(other.lastRequest("GET", "/v1/opac/configuration").has_value());
        test::settle();
        QVERIFY(!login(app)->panel()->registrationOpen());
        // The window is never shown, so isVisible() would be false for any child; isHidden() tells
        // whether the button itself was hidden.
        QVERIFY(login(app)->panel()->findChild<QPushButton*>("login-join")->isHidden());
        // init does not touch the configuration, so later tests would otherwise talk to a server
        // that is gone.
        OpacPlatform::setConfig(
            {QString::fromStdString(_sandbox.baseUrl()), QString(), QStringLiteral("opac")});
    }

    void layoutSwitchesAt900() {
        // The layout tests need no backend, so the screen gets a null API and empty callbacks.
        OpacLoginExperience screen(nullptr, {}, {}, {});
        screen.show();
        screen.resize(900 + 40, 700);
        test::settle();
        // The content area is the scrolling area below the top bar, with its scroll bar if any.
        const int area = screen.findChild<QWidget*>("login-content")->parentWidget()->parentWidget()->width();
        // Corrects the window by the measured difference so that the area is exactly 900: were it
        // 930 in the 940 window, 900 - 930 = -30 would give a window of 910. The next resize takes
        // away one pixel and must land on the narrow side.
        screen.resize(screen.width() + (900 - area), 700);
        test::settle();
        QVERIFY(screen.isWideLayout());
        screen.resize(screen.width() - 1, 700);
        test::settle();
        QVERIFY(!screen.isWideLayout());
    }

    void heroTextIsNeverCut_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("switchAfterShow");
        // Three languages, two widths and two moments of choosing the language make 12 rows, named
        // like "bn 600 switched". Switching after the first layout shows whether label heights are
        // worked out again for the new text.
        for (const char* language : {"en", "bn", "ar"}) {
            for (int width : {600, 1400}) {
                for (bool after : {false, true})
                    QTest::addRow("%s %d %s", language, width, after ? "switched" : "first")
                        << QString::fromLatin1(language) << width << after;
            }
        }
    }

    void heroTextIsNeverCut() {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(bool, switchAfterShow);
        OpacLoginExperience screen(nullptr, {}, {}, {});
        if (!switchAfterShow)
            screen.setLanguageCode(language);
        screen.resize(width, 860);
        screen.show();
        test::settle();
        if (switchAfterShow) {
            screen.setLanguageCode(language);
            test::settle();
        }
        for (const char* name : {"login-hero-title", "login-hero-body"}) {
            auto* label = screen.findChild<QLabel*>(QString::fromLatin1(name));
            QVERIFY(label);
            // What the text needs at the width it is shown in.
            QLabel probe(label->text());
            // The probe wraps and uses the label's own font, so its height for that width is what
            // the text needs, independent of the space the layout gave.
            probe.setWordWrap(true);
            probe.setFont(label->font());
            QVERIFY2(label->height() >= probe.heightForWidth(label->width()), name);
            // The column takes the width it is offered (up to 650), not a guess from the text.
            const int offered = width < OpacLoginExperience::kWideFrom ? width - 40 : (width - 96 - 72) / 2;
            // With the switch at 900, a window of 600 offers 600 - 40 = 560, so the label needs at
            // least 540; at 1400 each column is offered (1400 - 96 - 72) / 2 = 616, so 596. The 20
            // is tolerance.
            QVERIFY(label->width() >= qMin(650, offered) - 20);
        }
    }

    void lowWindowKeepsTheLayoutOfItsWidth() {
        // Too low for the content: the scroll bar takes width from the viewport, not from the area.
        OpacLoginExperience screen(nullptr, {}, {}, {});
        screen.show();
        screen.resize(900, 260);
        test::settle();
        QVERIFY(screen.isWideLayout());
        // Only the width changes, by one pixel, so the height cannot be what flips the layout.
        screen.resize(899, 260);
        test::settle();
        QVERIFY(!screen.isWideLayout());
    }
};

// The program's own application object, which routes exceptions out of event handlers.
int main(int argc, char** argv) {
    // Written out because QTEST_MAIN would create a plain QApplication, and
    // exceptionInAHandlerIsLoggedAndTheProgramGoesOn needs this one to catch what its handler
    // throws. It must exist before any widget is built.
    opac::engine::GuardedApplication app(argc, argv);
    RootTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_root.moc"
