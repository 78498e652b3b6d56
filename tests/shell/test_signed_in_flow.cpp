// The whole road from the sign-in screen to the navigation shell against the sandbox's own routes
// and sample data: what the sandbox sends is what the screens read.
#include "core/opac_api.h"
#include "core/opac_json.h"
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "shell/opac_login_experience.h"
#include "shell_rounds.h"
#include "test_support.h"
#include "widgets/opac_header_select.h"
#include "widgets/opac_menu_popup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTest>

using namespace opac;

class SignedInFlowTest : public QObject {
    Q_OBJECT
    test::FakePlatform _platform;
    sandbox::Sandbox _sandbox;

    static constexpr int kWait = 30000 * test::kBuildSlowdown;
    // Signs the sample member in on the root's sign-in screen; the shell once it has its libraries.
    HomeShell* signIn(OpacApp& app) {
        app.resize(1400, 900);
        app.show();
        app.start();
        if (!QTest::qWaitFor([&app] { return qobject_cast<OpacLoginExperience*>(app.currentScreen()); },
                             kWait))
            return nullptr;
        LoginPanel* panel = qobject_cast<OpacLoginExperience*>(app.currentScreen())->panel();
        panel->identifierInput()->setText(QStringLiteral("CL-000417"));
        panel->findChild<QLineEdit*>(QStringLiteral("login-password"))
            ->setText(QStringLiteral("reading-2026"));
        panel->submit();
        if (!QTest::qWaitFor([&app] { return app.signedIn() == std::optional<bool>(true); }, kWait))
            return nullptr;
        auto* shell = qobject_cast<HomeShell*>(app.currentScreen());
        if (!shell || !QTest::qWaitFor([shell] { return shell->state().libraries.size() == 2; }, kWait))
            return nullptr;
        return shell;
    }

private Q_SLOTS:
    void initTestCase() {
        test::isolateTestEnvironment();
        OpacPlatform::setRegistrar(&_platform.registrar);
        QVERIFY(_sandbox.start());
        OpacPlatform::setConfig({QString::fromStdString(_sandbox.baseUrl()), QString(), QString()});
    }

    void sampleMemberSignsInAndSeesTheShell() {
        OpacApp app;
        app.resize(1400, 900);
        app.show();
        app.start();
        QTRY_VERIFY(qobject_cast<OpacLoginExperience*>(app.currentScreen()));
        LoginPanel* panel = qobject_cast<OpacLoginExperience*>(app.currentScreen())->panel();
        panel->identifierInput()->setText(QStringLiteral("CL-000417"));
        panel->findChild<QLineEdit*>(QStringLiteral("login-password"))
            ->setText(QStringLiteral("reading-2026"));
        panel->submit();
        QTRY_COMPARE(app.signedIn(), std::optional<bool>(true));
        QVERIFY(!_platform.secureStorage.values.value(QStringLiteral("opac_token")).isEmpty());
        QCOMPARE(opacPreferences().value(QStringLiteral("opac_tenant")).toString(),
                 QStringLiteral("crescent"));

        auto* shell = qobject_cast<HomeShell*>(app.currentScreen());
        QVERIFY(shell);
        // Configuration, member and unread notifications arrive from the sandbox's sample data.
        QTRY_COMPARE(shell->state().libraries.size(), 2);
        QTRY_VERIFY(shell->state().member.has_value());
        QTRY_VERIFY(shell->state().unreadCount > 0);
        QCOMPARE(app.signedIn(), std::optional<bool>(true)); // no request was refused

        const QString shot = qEnvironmentVariable("OPAC_FLOW_SCREENSHOT");
        if (!shot.isEmpty()) {
            QTest::qWait(500);
            app.grab().save(shot);
        }

        shell->signOut();
        QTRY_COMPARE(app.signedIn(), std::optional<bool>(false));
        QVERIFY(!_platform.secureStorage.values.contains(QStringLiteral("opac_token")));
    }

    // The ids come from the parsed configuration, so their texts live on the heap: a temporary of
    // the awaited library choice released twice frees the text the menu still holds.
    void libraryChosenFromTheHeaderMenuThenSignOut() {
        auto app = std::make_unique<OpacApp>();
        HomeShell* shell = signIn(*app);
        QVERIFY(shell);
        const QString second = jsonText(shell->state().libraries.value(1), "id");

        // Looked up for each choice: a new configuration rebuilds the header and its select.
        auto shownSelect = [&app]() -> OpacHeaderSelect* {
            for (auto* candidate :
                 app->findChildren<OpacHeaderSelect*>(QStringLiteral("header-library-select")))
                if (candidate->isVisible())
                    return candidate;
            return nullptr;
        };
        for (const QString& id : {second, QString(), second}) {
            QPointer<OpacHeaderSelect> select;
            QTRY_VERIFY((select = shownSelect()));
            select->trigger()->click();
            QList<OpacMenuRow*> rows;
            QTRY_VERIFY(select && (rows = select->findChildren<OpacMenuRow*>()).size() >= 3);
            // The first row is "all libraries", then the libraries in the configuration's order.
            rows.value(id.isEmpty() ? 0 : 2)->click();
            QTRY_COMPARE(shell->state().activeLibraryId, id);
            opac::test::settle();
        }
        QCOMPARE(opacPreferences().value(QStringLiteral("opac_library")).toString(), second);

        shell->signOut();
        QTRY_COMPARE(app->signedIn(), std::optional<bool>(false));
        opac::test::settle();
        app.reset();
        opac::test::settle();
    }

    // What a left page owned goes with it: after rounds through the destinations and a title, the
    // objects under the shell, the application's widgets and what both network managers hold (their
    // replies) come back to the level of the first rounds.
    void roundsThroughTheDestinationsLeaveNothingBehind() {
        OpacApp app;
        HomeShell* shell = signIn(app);
        QVERIFY(shell);
        auto level = [shell] {
            return QList<qsizetype>{shell->findChildren<QObject*>().size(), QApplication::allWidgets().size(),
                                    opacApiNetwork().children().size(), opacPlainNetwork().children().size()};
        };
        // A round may end with a few objects on their way out (an animation, a reply being
        // deleted): the level is the highest of the first rounds, and growth is what goes past it.
        QList<qsizetype> first{0, 0, 0, 0};
        for (int round = 0; round < 3; ++round) {
            QVERIFY(test::shellRound(*shell));
            const QList<qsizetype> now = level();
            for (int i = 0; i < first.size(); ++i)
                first[i] = qMax(first[i], now[i]);
        }
        for (int round = 0; round < 6; ++round)
            QVERIFY(test::shellRound(*shell));
        auto atLevel = [&] {
            const QList<qsizetype> now = level();
            for (int i = 0; i < first.size(); ++i) {
                if (now[i] > first[i])
                    return false;
            }
            return true;
        };
        QTRY_VERIFY2(atLevel(), qPrintable(QStringLiteral("%1 objects under the shell, %2 widgets, %3 and %4 "
                                                          "under the network managers")
                                               .arg(level()[0])
                                               .arg(level()[1])
                                               .arg(level()[2])
                                               .arg(level()[3])));
        shell->signOut();
        QTRY_COMPARE(app.signedIn(), std::optional<bool>(false));
    }
};

QTEST_MAIN(SignedInFlowTest)
#include "test_signed_in_flow.moc"
