// Writes screenshots of the software update page and banner into docs/screenshots of the source
// tree, through the program's own root (its theme, language and sign-in gate) against the sandbox:
// the page checking, up to date, offering an optional and a required update, installing at 42 %,
// and a failed check; the banner at 1400 px (one row) and 700 px. English and Arabic, light and dark.
// Run with QT_QPA_PLATFORM=offscreen (not a test).
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"
#include "update/opac_software_update_page.h"
#include "update/opac_update.h"
#include "widgets/opac_confirmation_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>

using namespace opac;
using opac::test::pump;

namespace {

// Waits for a condition while the program runs, up to `ms`.
template <typename Condition> bool pumpUntil(Condition condition, int ms) {
    // The condition is tested before the clock, so one that already holds returns true without
    // running any events. Each round handles events for at most 20 ms, then tests again. The last
    // test after the loop decides the answer: a condition met during the final round still counts,
    // and false means the time ran out.
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Builds the release record the sandbox answers from. The caller picks the status, which makes the
// update optional or required, and the address of the installer. The size of 100000 matches the
// body that main's download route streams, so progress is measured against the true length.
Json release(const char* status, const std::string& downloadUrl) {
    Json answer = {{"update_available", true},
                   {"latest_version", "1.2.0"},
                   {"build_number", 50},
                   {"status", status},
                   {"download_url", downloadUrl},
                   {"download_size", 100000},
                   {"sha256", std::string(64, '0')},
                   {"checked_at", "2026-12-16T09:30:00Z"}};
    answer["release_notes"] = "Search answers faster.\nReading lists keep their order.";
    Json newest = {{"version", "1.2.0"}};
    // Copied from the answer, so the newest entry of the list and the top-level notes can't
    // differ.
    newest["release_notes"] = answer["release_notes"];
    Json older = {{"version", "1.1.42"}};
    older["release_notes"] = "Holds show their pickup library.";
    answer["pending_releases"] = Json::array({newest, older});
    return answer;
}

} // namespace

// Exit codes tell which step stopped the run: 1 a sandbox did not start, 2 no signed-in shell, 3
// no update page, 4 no confirmation dialog.
int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);
    OpacUpdateService::setLauncher(std::make_shared<OpacUnsupportedLauncher>());
    // An empty hook keeps the process alive if the update service asks to exit, so the remaining
    // shots are still taken.
    OpacUpdateService::setExitHook([](int) {});

    // The installer host: an installer that stalls after 42 % of its bytes.
    sandbox::Sandbox::Options options;
    options.https = true;
    sandbox::Sandbox downloads(options);
    if (!downloads.start())
        return 1;
    // The installer comes over https from the sandbox's own authority, which must be trusted
    // before the first download or the connection is refused.
    test::trustCertificateAuthority(QByteArray::fromStdString(downloads.caCertificatePem()));
    downloads.route("GET", "/downloads/slow.exe", [](const auto&, auto&) {
        sandbox::Response response;
        response.contentType = "application/octet-stream";
        sandbox::Stream stream;
        stream.data = std::string(100'000, 'x');
        // 42,000 of 100,000 bytes is the 42 % shown. The chunk size is the same, so everything
        // before the pause goes out in one piece.
        stream.pauseAfter = 42'000;
        stream.pause = std::chrono::milliseconds(30'000);
        stream.chunkSize = 42'000;
        response.stream = stream;
        return response;
    });
    const std::string slow = downloads.baseUrl() + "/downloads/slow.exe";

    struct Shot {
        const char* name;
        int width;
    };
    // Eight shots in two languages and two themes give 32 images. Both banner shots share a name,
    // and the width tells their files apart.
    const Shot shots[] = {{"checking", 1400}, {"current", 1400}, {"optional", 1400}, {"required", 1400},
                          {"progress", 1400}, {"failed", 1400},  {"banner", 1400},   {"banner", 700}};
    for (const char* language : {"en", "ar"}) {
        for (const char* theme : {"light", "dark"}) {
            for (const Shot& shot : shots) {
                const QString name = QString::fromLatin1(shot.name);
                // A sandbox for each shot keeps its releases and failures out of the next. It is
                // declared before the app, so it outlives it.
                sandbox::Sandbox box;
                if (!box.start())
                    return 1;
                if (name == "optional" || name == "banner")
                    box.setData("releases", release("optional", slow));
                if (name == "required" || name == "progress")
                    box.setData("releases", release("required", slow));

                OpacApp app;
                auto* shell = test::startSignedIn(app, box, program.platform,
                                                  {.language = QString::fromLatin1(language),
                                                   .theme = QString::fromLatin1(theme),
                                                   .width = shot.width});
                if (!shell)
                    return 2;
                if (name != "banner") {
                    // Set after sign-in but before the page opens, so the page's own check meets
                    // it. The 5000 ms delay outlasts the two 300 ms pumps, leaving the check
                    // pending in the picture.
                    if (name == "checking")
                        box.fail("GET", "/v1/software-releases/check",
                                 sandbox::Failure{0, "", std::chrono::milliseconds(5000)});
                    if (name == "failed")
                        box.fail("GET", "/v1/software-releases/check", sandbox::Failure{503, "{}"});
                    shell->_selectDestination(destination::kSoftwareUpdate);
                    pump(300);
                    auto* page = app.findChild<OpacSoftwareUpdatePage*>();
                    if (!page)
                        return 3;
                    if (name != "checking")
                        pumpUntil([page] { return !page->checking(); }, 5000);
                    pump(300);
                    if (name == "progress") {
                        // A missing button shows up below: without the click no dialog opens, and
                        // the run ends with 4.
                        if (auto* install =
                                page->findChild<QAbstractButton*>(QStringLiteral("software-update-install")))
                            install->click();
                        if (!pumpUntil([] { return OpacConfirmationDialog::current() != nullptr; }, 3000))
                            return 4;
                        OpacConfirmationDialog::current()->confirmButton()->click();
                        pumpUntil([page] { return page->installing(); }, 3000);
                        // Time for the first bytes to arrive and be drawn, well inside the 30
                        // second stall.
                        pump(1500);
                    }
                }
                const QString file =
                    program.file(QStringLiteral("update-") + name, shot.width, language, theme);
                app.grab().save(file);
            }
        }
    }
    return 0;
}
