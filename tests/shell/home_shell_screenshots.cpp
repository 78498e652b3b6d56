// Writes screenshots of the navigation shell with the home page (1400 and 800 px wide, English and
// Arabic, light and dark), plus the More, About and contact pages, into docs/screenshots of the
// source tree. Run with QT_QPA_PLATFORM=offscreen.
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "shell/home_shell.h"
#include "test_support.h"
#include "widgets/opac_theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>

using namespace opac;
using sandbox::Json;
using sandbox::Response;

namespace {

// Lets replies arrive and the 200 ms transitions finish.
void pump() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv) {
    test::isolateTestEnvironment();
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);

    test::FakePlatform platform;
    OpacPlatform::setRegistrar(&platform.registrar);
    platform.secureStorage.values.insert(QStringLiteral("opac_token"), QStringLiteral("tok"));
    sandbox::Sandbox box;
    if (!box.start())
        return 1;
    OpacPlatform::setConfig({QString::fromStdString(box.baseUrl()), QString(), QStringLiteral("opac")});
    opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("t1"));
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

    // The home page's member sections, for the screenshot's own token.
    for (const char* path : {"/v1/opac/attention", "/v1/opac/discovery/personalized"})
        box.route("GET", path, [](const sandbox::RecordedRequest&, sandbox::Sandbox&) {
            return Response::json(200, Json::object());
        });

    struct Shot {
        const char* name;
        int destination;
    };
    const Shot shots[] = {{"home", destination::kHome},
                          {"more", destination::kMore},
                          {"about", destination::kAbout},
                          {"contact", destination::kContact}};
    for (const char* language : {"en", "ar"}) {
        for (bool dark : {false, true}) {
            QApplication::setPalette(opacPalette(opacColorScheme(dark)));
            for (int width : {1400, 800}) {
                for (const Shot& shot : shots) {
                    // The home page at both widths; the other pages wide in English and narrow in Arabic.
                    if (shot.destination != destination::kHome &&
                        (width == 1400) != (QLatin1String(language) == QLatin1String("en")))
                        continue;
                    HomeShell shell(nullptr, nullptr, nullptr);
                    shell.setLanguageCode(QString::fromLatin1(language));
                    shell.setDarkTheme(dark);
                    shell.setLayoutDirection(
                        QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
                    shell.resize(width, 860);
                    shell.show();
                    pump();
                    if (shot.destination != destination::kHome)
                        shell._selectDestination(shot.destination);
                    pump();
                    const QString file = QStringLiteral("%1/shell-%2-%3-%4-%5.png")
                                             .arg(out, QString::fromLatin1(shot.name))
                                             .arg(width)
                                             .arg(QString::fromLatin1(language),
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"));
                    shell.grab().save(file);
                }
            }
        }
    }
    return 0;
}
