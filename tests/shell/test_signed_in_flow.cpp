// The whole road from the sign-in screen to the navigation shell against the sandbox's own routes
// and sample data: what the sandbox sends is what the screens read.
#include "core/opac_api.h"
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "shell/opac_login_experience.h"
#include "test_support.h"

#include <QLineEdit>
#include <QSettings>
#include <QTest>

using namespace opac;

class SignedInFlowTest : public QObject {
    Q_OBJECT
    test::FakePlatform _platform;
    sandbox::Sandbox _sandbox;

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
};

QTEST_MAIN(SignedInFlowTest)
#include "test_signed_in_flow.moc"
