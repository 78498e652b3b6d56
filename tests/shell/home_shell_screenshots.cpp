// Writes screenshots of the navigation shell through the program's own root (its theme, language and
// sign-in gate, as a member who signed in earlier finds it): the home page at 1400 and 800 px, the
// More, About and contact pages and the open library menu, English and Arabic, light and dark, into
// docs/screenshots of the source tree. Run with QT_QPA_PLATFORM=offscreen.
#include "fake_plugins.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"
#include "widgets/opac_header_select.h"

#include <QApplication>
#include <QDir>

using namespace opac;
using opac::test::pump;
using sandbox::Json;
using sandbox::Response;

namespace {

// The library's branding, its branches, the member and one unread notification.
void answerAsRiverbank(sandbox::Sandbox& box) {
    const Json config{
        {"features", {{"digitalLibrary", true}, {"events", true}, {"savedSearches", true}}},
        {"branding",
         {{"primaryColor", "#0F766E"},
          {"welcomeMessage", "Welcome to Riverbank Public Library. New arrivals are on the ground floor."},
          {"contact",
           {{"address", "12 River Road, Riverbank"},
            {"email", "help@riverbank.example"},
            {"phone", "+880 2 5555 0100"},
            {"website", "https://riverbank.example"}}},
          {"socialLinks", {{"Facebook", "https://facebook.example/riverbank"}}}}},
        {"localization", {{"dateFormat", "d/m/Y"}}},
        {"tenant", {{"name", "Riverbank Public Library"}, {"timezone", "Asia/Dhaka"}}},
        {"libraries",
         {{{"id", 1}, {"name", "Central Library"}, {"timezone", "Asia/Dhaka"}},
          {{"id", 2}, {"name", "Riverside Branch"}}}}};
    box.route("GET", "/v1/opac/configuration", [config](const sandbox::RecordedRequest&, sandbox::Sandbox&) {
        return Response::json(200, config);
    });
    box.route("GET", "/v1/opac/account", [](const sandbox::RecordedRequest&, sandbox::Sandbox&) {
        return Response::json(200,
                              Json{{"member", {{"name", "Amina Rahman"}, {"email", "amina@example.org"}}}});
    });
    box.route("GET", "/v1/opac/notifications", [](const sandbox::RecordedRequest&, sandbox::Sandbox&) {
        return Response::json(200,
                              Json{{"items", {{{"id", 3}, {"title", "Hold ready"}, {"body", "Pick it up"}}}},
                                   {"unreadCount", 3}});
    });

    // The home page's member sections stay empty: the frame is what these pictures show.
    for (const char* path : {"/v1/opac/attention", "/v1/opac/discovery/personalized"})
        box.route("GET", path, [](const sandbox::RecordedRequest&, sandbox::Sandbox&) {
            return Response::json(200, Json::object());
        });
}

} // namespace

int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);

    struct Shot {
        const char* name;
        int destination;
        bool libraryMenu = false;
    };
    const Shot shots[] = {{"home", destination::kHome},
                          {"more", destination::kMore},
                          {"about", destination::kAbout},
                          {"contact", destination::kContact},
                          {"library-menu", destination::kHome, true}};
    for (const char* language : {"en", "ar"}) {
        for (const char* theme : {"light", "dark"}) {
            for (int width : {1400, 800}) {
                for (const Shot& shot : shots) {
                    // The home page at both widths; the other pages wide in English and narrow in Arabic.
                    if (shot.destination != destination::kHome &&
                        (width == 1400) != (QLatin1String(language) == QLatin1String("en")))
                        continue;
                    if (shot.libraryMenu && width != 1400)
                        continue;
                    sandbox::Sandbox box;
                    if (!box.start())
                        return 1;
                    answerAsRiverbank(box);
                    OpacApp app;
                    HomeShell* shell = test::startSignedIn(app, box, program.platform,
                                                           {.language = QString::fromLatin1(language),
                                                            .theme = QString::fromLatin1(theme),
                                                            .width = width,
                                                            .height = 860,
                                                            .tenant = QStringLiteral("t1")});
                    if (!shell)
                        return 2;
                    if (shot.destination != destination::kHome) {
                        shell->_selectDestination(shot.destination);
                        pump(500);
                    }
                    if (shot.libraryMenu) {
                        auto* select =
                            test::shown<OpacHeaderSelect>(&app, QStringLiteral("header-library-select"));
                        if (!select)
                            return 3;
                        select->trigger()->click();
                        pump(500);
                    }
                    const QString file = program.file(
                        QStringLiteral("shell-") + QString::fromLatin1(shot.name), width, language, theme);
                    test::windowWithDialogs(&app).save(file);
                }
            }
        }
    }
    return 0;
}
