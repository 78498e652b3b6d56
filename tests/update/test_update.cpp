// The release check: reading the answer, the current rule, the request and its failures.
#include "update/opac_update.h"

#include "core/opac_api.h"
#include "core/opac_platform.h"
#include "opac_build_settings.h"

#include "fake_plugins.h"
#include "hostile_backend.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTest>

using namespace opac;
using opac::test::await;
using sandbox::Response;

// Lets QtTest carry the type through QVariant, as the installedBuild column of currentRule needs
// for both addColumn and QFETCH. It has to stand at global scope, ahead of the class that uses it.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

} // namespace

// One fake platform and one sandbox are made in initTestCase and shared by the whole run, so
// whatever a test changes on them stays for the tests after it. init() clears the part of that
// state it knows of; a test that changes more, such as the release data or the configuration, puts
// it back itself.
class TestUpdate : public QObject {
    Q_OBJECT

    std::unique_ptr<opac::test::FakePlatform> _platform;
    std::unique_ptr<sandbox::Sandbox> _box;

private Q_SLOTS:
    // The order matters: the folders are made private before anything opens the settings, and the
    // sandbox is started before its base URL goes into the configuration that the checks read.
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        _platform = std::make_unique<opac::test::FakePlatform>();
        OpacPlatform::setRegistrar(&_platform->registrar);
        _box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(_box->start());
        OpacBuildConfig config;
        config.apiBaseUrl = QString::fromStdString(_box->baseUrl());
        OpacPlatform::setConfig(config);
    }

    // QtTest runs this before each test function and again before each data row. Cleared
    // preferences make checkRequest start without an installation id, and a cleared log lets the
    // tests compare the whole list of texts. The timeout is set back because checkFailures leaves
    // it at 300 ms.
    void init() {
        _box->clearRequests();
        _box->clearFailures();
        opacPreferences().clear();
        opac::test::clearLog();
        OpacUpdateService::setCheckTimeoutMs(0);
    }

    void normalizedVersion_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("plain") << "1.2.0"
                               << "1.2.0";
        // Blanks around the text, one leading v and the build go: "  v1.2.0+7 " becomes
        // "v1.2.0+7", then "1.2.0+7", then "1.2.0".
        QTest::newRow("v, build and blanks") << "  v1.2.0+7 "
                                             << "1.2.0";
        QTest::newRow("capital V") << "V2"
                                   << "2";
        QTest::newRow("only one v") << "vv1"
                                    << "v1";
        // The cut is at the first plus, so "+3" and "+4" both go.
        QTest::newRow("second plus kept") << "1.2+3+4"
                                          << "1.2";
        // A hyphen does not cut the text, so a beta stays a different version from its release;
        // the "suffix differs" row of currentRule rests on this.
        QTest::newRow("suffix kept") << "1.2.0-beta"
                                     << "1.2.0-beta";
        QTest::newRow("empty") << ""
                               << "";
    }
    void normalizedVersion() {
        QFETCH(QString, value);
        QFETCH(QString, normalized);
        QCOMPARE(OpacRelease::_normalizedVersion(value), normalized);
    }

    // The service's flag is followed except where the same version with at least its build is
    // installed; versions are compared as texts.
    void currentRule_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<std::optional<qint64>>("installedBuild");
        QTest::addColumn<QString>("installedVersion");
        QTest::addColumn<bool>("available");
        const std::optional<qint64> b43 = 43, none;
        // The versions are compared after normalizing, so "v1.1.41" equals "1.1.41"; with build 43
        // installed against 43 offered, the flag is overruled.
        QTest::newRow("same version and build")
            << R"({"update_available":true,"latest_version":"v1.1.41","build_number":43})" << b43 << "1.1.41"
            << false;
        QTest::newRow("newer build")
            << R"({"update_available":true,"latest_version":"1.1.41","build_number":44})" << b43 << "1.1.41"
            << true;
        // With a build missing on either side there is nothing to compare, so the flag decides,
        // here and in the next row.
        QTest::newRow("no latest build")
            << R"({"update_available":true,"latest_version":"1.1.41"})" << b43 << "1.1.41" << true;
        QTest::newRow("no installed build") << R"({"update_available":true,"latest_version":"1.1.41",
            "build_number":43})" << none << "1.1.41"
                                            << true;
        // No build is passed, but the "+43" of the installed version supplies it: 43 is at least
        // 43, so no update is offered.
        QTest::newRow("build from the version text")
            << R"({"update_available":true,"latest_version":"1.1.41","build_number":43})" << none
            << "1.1.41+43" << false;
        // Builds count only between equal versions: 43 is above 40, yet 1.1.42 differs from 1.1.41
        // and the flag stands.
        QTest::newRow("newer version, higher installed build")
            << R"({"update_available":true,"latest_version":"1.1.42","build_number":40})" << b43 << "1.1.41"
            << true;
        // Versions are tested for equality, not for order, so a service can offer a step back from
        // 1.1.41 to 1.1.40.
        QTest::newRow("lower version follows the flag")
            << R"({"update_available":true,"latest_version":"1.1.40","build_number":50})" << b43 << "1.1.41"
            << true;
        QTest::newRow("1.2 is not 1.2.0")
            << R"({"update_available":true,"latest_version":"1.2","build_number":1})"
            << std::optional<qint64>(1) << "1.2.0" << true;
        QTest::newRow("suffix differs")
            << R"({"update_available":true,"latest_version":"1.2.0-beta","build_number":1})"
            << std::optional<qint64>(1) << "1.2.0" << true;
        QTest::newRow("no latest version") << R"({"update_available":true})" << b43 << "1.1.41" << true;
        QTest::newRow("flag absent") << R"({"latest_version":"9.0"})" << b43 << "1.1.41" << false;
        QTest::newRow("flag false") << R"({"update_available":false,"latest_version":"9.0"})" << b43
                                    << "1.1.41" << false;
        // Unlike the fields in typeErrors, a flag of the wrong type does not throw; it counts as
        // no update.
        QTest::newRow("flag as text")
            << R"({"update_available":"true","latest_version":"9.0"})" << b43 << "1.1.41" << false;
    }
    void currentRule() {
        QFETCH(QString, answer);
        QFETCH(std::optional<qint64>, installedBuild);
        QFETCH(QString, installedVersion);
        QFETCH(bool, available);
        const OpacRelease release =
            OpacRelease::fromJson(Json::parse(answer.toStdString()), installedBuild, installedVersion);
        QCOMPARE(release.updateAvailable, available);
        // The installed version is kept as it was passed, with its build: "1.1.41+43" is not
        // shortened to "1.1.41".
        QCOMPARE(release.installedVersion, installedVersion);
    }

    // "\/" in the address: moc would read two slashes in a raw string as the start of a comment.
    void readsEveryField() {
        const OpacRelease release = OpacRelease::fromJson(parse(R"({
            "update_available": true, "latest_version": 2, "build_number": 44.9, "release_notes": null,
            "pending_releases": [3, {"version": 1.2}, {"version": "1.3", "release_notes": "Faster", "build_number": 5}],
            "status": "required", "download_url": "https:\/\/example.org\/a.exe", "sha256": "AB",
            "download_size": 1000, "checked_at": "2026-12-16T09:30:00Z"})"),
                                                          43, "1.1.41");
        // Versions sent as numbers become text (2 gives "2", 1.2 gives "1.2"), while a fractional
        // build loses its fraction: 44.9 gives 44.
        QCOMPARE(release.latestVersion, std::optional<QString>("2"));
        QCOMPARE(release.latestBuild, std::optional<qint64>(44));
        QCOMPARE(release.releaseNotes, QString());
        // The list had three entries; the bare 3 is not an object and is dropped without failing
        // the rest.
        QCOMPARE(release.pendingReleases.size(), 2);
        QCOMPARE(release.pendingReleases[0].version, "1.2");
        QCOMPARE(release.pendingReleases[0].releaseNotes, QString());
        QCOMPARE(release.pendingReleases[1].releaseNotes, "Faster");
        QVERIFY(release.requiredUpdate());
        QCOMPARE(release.downloadUrl, std::optional<QString>("https://example.org/a.exe"));
        QCOMPARE(release.storeUrl, std::nullopt);
        QCOMPARE(release.downloadSize, std::optional<qint64>(1000));
        QVERIFY(release.checkedAt);
        // The time is held in local time, so the next line compares it in UTC and gives the same
        // result in whatever zone the test runs.
        QCOMPARE(release.checkedAt->timeSpec(), Qt::LocalTime);
        QCOMPARE(release.checkedAt->toUTC(), QDateTime(QDate(2026, 12, 16), QTime(9, 30), Qt::UTC));

        const OpacRelease empty = OpacRelease::fromJson(Json::object(), std::nullopt, "1.1.41");
        QCOMPARE(empty.status, "optional");
        QVERIFY(!empty.requiredUpdate());
        QVERIFY(empty.pendingReleases.isEmpty());
        QCOMPARE(empty.latestVersion, std::nullopt);
        QCOMPARE(empty.checkedAt, std::nullopt);
        // The status is matched with its case: "Required" does not make an update required, as
        // "required" does.
        QVERIFY(!OpacRelease::fromJson(parse(R"({"status":"Required"})"), 43, "1").requiredUpdate());
        // A date that cannot be read leaves the field empty instead of throwing.
        QCOMPARE(OpacRelease::fromJson(parse(R"({"checked_at":"yesterday"})"), 43, "1").checkedAt,
                 std::nullopt);
    }

    // Builds, sizes and the pending list are strict: a value of the wrong type fails the whole
    // answer with OpacFormatException, even when it sits inside one pending release.
    void typeErrors_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("build as text") << R"({"build_number":"44"})";
        QTest::newRow("size as text") << R"({"download_size":"x"})";
        QTest::newRow("size as object") << R"({"download_size":{}})";
        QTest::newRow("pending not a list") << R"({"pending_releases":{}})";
        QTest::newRow("pending build as text") << R"({"pending_releases":[{"build_number":"5"}]})";
    }
    void typeErrors() {
        QFETCH(QString, answer);
        QVERIFY_THROWS_EXCEPTION(OpacFormatException,
                                 OpacRelease::fromJson(Json::parse(answer.toStdString()), 43, "1.1.41"));
    }

    void fileNamePart() {
        QCOMPARE(OpacUpdateService::fileNamePart("1.2.0"), "1.2.0");
        // Ten characters, the tab among them, stand between the letters a to k, and each turns
        // into one underscore.
        QCOMPARE(OpacUpdateService::fileNamePart("a/b\\c:d<e>f\"g|h?i*j\tk"), "a_b_c_d_e_f_g_h_i_j_k");
        // C1 controls and direction controls too; other non-ASCII text stays.
        QCOMPARE(OpacUpdateService::fileNamePart(
                     QString::fromUtf16(u"2.0\u0085\u009b\u007f\u202eexe.1\u2066x\u2069-é")),
                 QString::fromUtf16(u"2.0____exe.1_x_-é"));
    }

    void progressValues() {
        OpacDownloadProgress known(1000);
        QCOMPARE(known.start(), std::optional<double>(0.0));
        QCOMPARE(known.add(400), std::optional<double>(0.4));
        QCOMPARE(known.add(400), std::optional<double>(0.8));
        // 400 + 400 + 200 reaches the announced 1000, but the value stops just short of 1: only
        // finish() reports 1.0, so a bar cannot look complete before the download is declared
        // done.
        QCOMPARE(known.add(200), std::optional<double>(0.999999));
        QCOMPARE(known.add(500), std::optional<double>(0.999999)); // more than announced
        QCOMPARE(OpacDownloadProgress::finish(), 1.0);
        // A total of 0 means the size is not known, so no fraction is given, however much arrives.
        OpacDownloadProgress unknown(0);
        QCOMPARE(unknown.start(), std::nullopt);
        QCOMPARE(unknown.add(400), std::nullopt);
    }

    // The query in its order and nothing of the program's own headers; the id is made once.
    void checkRequest() {
        const OpacRelease first = await(OpacUpdateService().check());
        QVERIFY(!first.updateAvailable);
        const auto sent = _box->lastRequest("GET", "/v1/software-releases/check");
        QVERIFY(sent);
        const QString id = opacPreferences().value("opac_update.installation_id").toString();
        // Two decimal numbers joined by a hyphen, without leading zeros; the second may be 0, the
        // first may not.
        QVERIFY(QRegularExpression("^[1-9][0-9]*-(0|[1-9][0-9]*)$").match(id).hasMatch());
        const QString expected =
            QStringLiteral(
                "/v1/software-releases/check?product=vellora-opac&platform=windows&distribution=direct"
                "&channel=stable&version=%1&build=%2&installation_id=%3")
                .arg(build::kVersion, build::kBuildNumber, id);
        QCOMPARE(QString::fromStdString(sent->target), expected);
        for (const auto& [name, value] : sent->headers) {
            QVERIFY2(name != "authorization" && name != "cookie" &&
                         !QString::fromStdString(name).startsWith("x-opac"),
                     name.c_str());
        }
        // A new service object sends the same id, which shows that it is kept in the preferences
        // and not in the object.
        await(OpacUpdateService().check());
        QCOMPARE(QString::fromStdString(
                     *_box->lastRequest("GET", "/v1/software-releases/check")->queryValue("installation_id")),
                 id);
        QCOMPARE(opac::test::logTexts(),
                 QStringList({"Software update check started.", "Software is up to date.",
                              "Software update check started.", "Software is up to date."}));

        // init() does not reset the sandbox's release data, so the last line of this test sets the
        // answer back to no update for the tests that follow.
        _box->setData("releases", Json{{"update_available", true}, {"latest_version", "1.2.0"}});
        QVERIFY(await(OpacUpdateService().shouldShow(await(OpacUpdateService().check()))));
        _box->setData("releases", Json::parse(R"({"update_available": false})"));
    }

    void checkFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("brokenBody");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << 404 << false << 0 << "Update service returned 404.";
        // The parser's wording is not fixed here: an empty message skips that comparison, though
        // the log must still repeat the error's text.
        QTest::newRow("not JSON") << 0 << true << 0 << "";
        // The reply is held for 1500 ms against the 300 ms timeout that the test sets, hence the
        // "0.3 seconds" in the message.
        QTest::newRow("stalled") << 0 << false << 1500
                                 << "The update service did not answer within 0.3 seconds.";
    }
    void checkFailures() {
        QFETCH(int, status);
        QFETCH(bool, brokenBody);
        QFETCH(int, delayMs);
        QFETCH(QString, message);
        sandbox::Failure failure;
        failure.status = status;
        failure.body = R"({"message":"nope"})";
        failure.brokenBody = brokenBody;
        failure.delay = std::chrono::milliseconds(delayMs);
        _box->fail("GET", "/v1/software-releases/check", failure);
        OpacUpdateService::setCheckTimeoutMs(300);
        QString text;
        try {
            await(OpacUpdateService().check());
            QFAIL("the check succeeded");
        } catch (const std::exception& error) {
            text = opacErrorLogText(error);
        }
        if (!message.isEmpty())
            QCOMPARE(text, message);
        const QStringList log = opac::test::logTexts();
        // A failed check logs three entries: the start, the error with the same text that the
        // caller catches, and the stack, of which only the opening is compared.
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[0], "Software update check started.");
        QCOMPARE(log[1], "Software update check ERROR: " + text);
        QVERIFY(log[2].startsWith("Software update check STACK:"));
    }

    // An answer without end is cut at its cap, long before the deadline.
    void endlessAnswer() {
        opac::test::HostileBackend hostile;
        QVERIFY(hostile.start());
        hostile.route("GET", "/v1/software-releases/check",
                      opac::test::HostileBackend::endless("application/json"));
        OpacBuildConfig config = OpacPlatform::config();
        const OpacBuildConfig saved = config;
        config.apiBaseUrl = hostile.baseUrl();
        OpacPlatform::setConfig(config);
        // Stays empty if the check should succeed, so the comparison at the end fails in that case
        // too.
        QString text;
        try {
            await(OpacUpdateService().check());
        } catch (const std::exception& error) {
            text = opacErrorLogText(error);
        }
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave later tests pointed at the hostile server, which ends with this function.
        OpacPlatform::setConfig(saved);
        QCOMPARE(text, QStringLiteral("The reply is larger than 1 MB and was not accepted."));
    }

    // Postponing stores nothing: it removes both dismissal keys, and a second call with nothing to
    // remove still succeeds and logs again.
    void later() {
        opacPreferences().setValue("opac_update.dismissed_version", "1.2.0");
        opacPreferences().setValue("opac_update.dismissed_at", "2026-12-01");
        await(OpacUpdateService().later());
        QVERIFY(!opacPreferences().contains("opac_update.dismissed_version"));
        QVERIFY(!opacPreferences().contains("opac_update.dismissed_at"));
        await(OpacUpdateService().later()); // nothing stored
        QCOMPARE(opac::test::logTexts(), QStringList({"Software update postponed for this session.",
                                                      "Software update postponed for this session."}));
    }
};

// Runs on a QCoreApplication, so the test needs no display. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUpdate)
#include "test_update.moc"
