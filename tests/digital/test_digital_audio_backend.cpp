// The audio page with the platform's player (the feature module "opac_audio"), on a machine without a
// sound device: the sample book by file URI and from the sandbox.
#include "core/opac_platform.h"
#include "digital/digital_audio_player_page.h"
#include "fake_plugins.h"
#include "feature_modules.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "test_support.h"
#include "widgets/error_state.h"
#include "widgets/opac_page_context.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QSettings>
#include <QSlider>
#include <QTest>

using namespace opac;
using sandbox::Json;

// Plays a real file through the real player and follows the page's own widgets, so the checks use
// ranges and long timeouts where the fake player's tests can ask for exact values. The sandbox,
// platform and API client are made once and serve both data rows.
class TestDigitalAudioBackend : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform;
    std::unique_ptr<sandbox::Sandbox> box;
    std::unique_ptr<OpacApi> api;
    QString samplePath;

    // Gives the bodies of the progress saves for the one loan used here, in the order of the
    // sandbox's log.
    std::vector<Json> progressBodies() {
        std::vector<Json> bodies;
        for (const auto& request : box->requests())
            if (request.method == "PUT" && request.path == "/v1/opac/digital/loans/dl-301/progress")
                bodies.push_back(Json::parse(request.body));
        return bodies;
    }

private Q_SLOTS:
    // Needs OPAC_BUILD_DIR to name the build folder, which holds both the feature module's data
    // and the sample. The sandbox must be running before its address and a token for the member
    // are taken from it.
    void initTestCase() {
        test::isolateTestEnvironment();
        const QString build = qEnvironmentVariable("OPAC_BUILD_DIR");
        engine::setFeatureModuleFolder(build + QStringLiteral("/data"));
        samplePath = build + QStringLiteral("/samples/sample-audio.wav");
        QVERIFY2(QFileInfo::exists(samplePath), qPrintable(samplePath + " is written by the build"));
        platform = std::make_unique<test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        OpacPlatform::setConfig({QString::fromStdString(box->baseUrl()), QString(), QStringLiteral("opac")});
        platform->secureStorage.values.insert(QStringLiteral("opac_token"),
                                              QString::fromStdString(box->issueToken("m-417")));
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
        api = std::make_unique<OpacApi>();
    }

    void playsTheSampleBook_data() {
        QTest::addColumn<bool>("fromSandbox");
        QTest::newRow("file URI") << false;
        QTest::newRow("sandbox URL") << true;
    }
    void playsTheSampleBook() {
        QFETCH(bool, fromSandbox);
        box->clearRequests();
        // The same book is reached in two ways, over HTTP from the sandbox or straight from disk,
        // and all later checks are the same for both.
        const QUrl uri =
            fromSandbox
                ? QUrl(QString::fromStdString(box->baseUrl()) +
                       QStringLiteral("/v1/opac/digital/access/"
                                      "RcY5HhGmzwHsLjMqgqAu9r1gXu5tbKNm4e6mhIDy3UeZgAbgLUBW2zCQtK6G1kYO"))
                : QUrl::fromLocalFile(samplePath);
        Json loan = Json::object();
        loan["id"] = "dl-301";
        loan["title"] = "Tones of the River";
        // Whole seconds as text; the seek bar counts milliseconds, so this shows there as 5000.
        loan["position"] = "5";

        OpacRouteHost host;
        host.setBase(new QWidget);
        host.resize(900, 800);
        host.show();
        // The pointer clears itself when the page is deleted, which the last check relies on.
        QPointer<DigitalAudioPlayerPage> page = new DigitalAudioPlayerPage(api.get(), loan, uri);
        host.push(page);
        auto* play = page->findChild<QAbstractButton*>(QStringLiteral("digital-audio-play"));
        auto* bar = page->findChild<QSlider*>(QStringLiteral("digital-audio-seek"));
        auto* error = page->findChild<ErrorState*>(QStringLiteral("digital-audio-error"));
        // Waits for either outcome, so a failure ends the wait at once instead of using up the 30
        // s; the next check tells which one it was.
        QTRY_VERIFY_WITH_TIMEOUT(play->toolTip() == QStringLiteral("Pause") || error->isVisible(), 30000);
        QVERIFY2(!error->isVisible(), "the sample did not play");

        // Resumed at 5 s of the three minutes, and moving on.
        QCOMPARE(bar->maximum(), 180'000);
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= 5'000, 10000);
        // The upper bound leaves a slow machine up to 15 s of playing before this is read, yet
        // still rules out a start far from the saved place.
        const int resumed = bar->value();
        QVERIFY2(resumed < 20'000, qPrintable(QString::number(resumed)));
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= resumed + 500, 15000);
        // The first position report saved the progress.
        QTRY_VERIFY_WITH_TIMEOUT(!progressBodies().empty(), 10000);
        // The position is sent as text in seconds, so it is parsed before it is compared.
        const double saved = std::stod(progressBodies().front()["position"].get<std::string>());
        QVERIFY2(saved >= 5.0 && saved < 20.0, qPrintable(QString::number(saved)));

        play->click();
        QTRY_COMPARE_WITH_TIMEOUT(play->toolTip(), QStringLiteral("Play"), 10000);
        // Playing on for 400 ms would move the bar by about 400, over the limit of 300, while a
        // small last correction after the pause is accepted.
        const int paused = bar->value();
        QTest::qWait(400);
        QVERIFY2(qAbs(bar->value() - paused) < 300, qPrintable(QString::number(bar->value() - paused)));

        opacCloseRoute(page);
        QTRY_VERIFY(!page);
    }
};

QTEST_MAIN(TestDigitalAudioBackend)
#include "test_digital_audio_backend.moc"
