// Writes screenshots of the digital shelf into docs/screenshots of the source tree, through the
// program's own root (its theme, language and sign-in gate) against the sandbox's sample data:
// loading, a failed load, Yusuf's empty shelf, Ayesha's full shelf (paging rows, badges, the clear
// button, the collection with Borrow and Read now) and a card whose access is under way; at 1400
// and 800 px, English and Arabic, light and dark.
// Run with QT_QPA_PLATFORM=offscreen (not a test).
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

#include <functional>

using namespace opac;

namespace {

struct Shot {
    const char* name;
    std::string member;
    std::function<void(sandbox::Sandbox&)> before; // on the sandbox, before the shelf is shown
    std::function<void(QWidget* app)> after;       // on the shown page, before the picture
    int wait = 2500;
};

sandbox::Failure slow() {
    sandbox::Failure failure;
    failure.delay = std::chrono::milliseconds(20000);
    return failure;
}

void scrollTo(QWidget* app, const QString& name) {
    auto* target = test::shown(app, name);
    auto* page = test::shown(app, QStringLiteral("digital-library-page"));
    auto* scroll = page ? page->findChild<QScrollArea*>() : nullptr;
    if (target && scroll)
        scroll->ensureWidgetVisible(target, 0, 40);
    test::pump(300);
}

} // namespace

int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);

    const std::vector<Shot> shots = {
        {"loading",
         "m-417",
         [](sandbox::Sandbox& box) { box.fail("GET", "/v1/opac/digital/resources", slow()); },
         {},
         1200},
        {"error",
         "m-417",
         [](sandbox::Sandbox& box) {
             sandbox::Failure failure;
             failure.status = 500;
             box.fail("GET", "/v1/opac/shelves", failure);
         },
         {}},
        {"empty",
         "m-982",
         {},
         [](QWidget* app) { scrollTo(app, QStringLiteral("digital-collection-title")); }},
        {"full", "m-417", {}, {}},
        {"full-history",
         "m-417",
         {},
         [](QWidget* app) { scrollTo(app, QStringLiteral("digital-history-page")); }},
        {"full-collection",
         "m-417",
         {},
         [](QWidget* app) { scrollTo(app, QStringLiteral("digital-resource-grid")); }},
        {"working", "m-417",
         [](sandbox::Sandbox& box) { box.fail("POST", "/v1/opac/digital/loans/dl-315/grant", slow()); },
         [](QWidget* app) {
             test::press(app, QStringLiteral("digital-loan-read-dl-315"), 800);
             scrollTo(app, QStringLiteral("digital-loan-dl-315"));
         }},
    };

    for (const Shot& shot : shots) {
        for (const char* language : {"en", "ar"}) {
            for (const char* theme : {"light", "dark"}) {
                for (int width : {1400, 800}) {
                    sandbox::Sandbox box;
                    if (!box.start())
                        return 1;
                    OpacPlatform::setConfig(
                        {QString::fromStdString(box.baseUrl()), QString(), QStringLiteral("opac")});
                    program.platform.secureStorage.values.insert(
                        QStringLiteral("opac_token"), QString::fromStdString(box.issueToken(shot.member)));
                    QSettings& prefs = opacPreferences();
                    prefs.clear();
                    prefs.setValue(QStringLiteral("opac_language"), QString::fromLatin1(language));
                    prefs.setValue(QStringLiteral("opac_theme"), QString::fromLatin1(theme));
                    prefs.setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
                    prefs.setValue(QStringLiteral("opac_library"), QStringLiteral("dhanmondi"));

                    OpacApp app;
                    app.resize(width, 900);
                    app.start();
                    app.show();
                    test::pump(1200);
                    auto* shell = qobject_cast<HomeShell*>(app.currentScreen());
                    if (!shell)
                        return 2;
                    if (shot.before)
                        shot.before(box);
                    shell->_selectDestination(destination::kDigitalLibrary);
                    test::pump(shot.wait);
                    if (shot.after)
                        shot.after(&app);
                    const QString file =
                        program.file(QStringLiteral("digital-shelf-") + QString::fromLatin1(shot.name), width,
                                     language, theme);
                    test::windowWithDialogs(&app).save(file);
                    box.clearFailures();
                    box.stop();
                }
            }
        }
    }
    return 0;
}
