// Writes screenshots of the library page into docs/screenshots of the source tree (run by hand, not a
// test): the program's own root (theme, palette and style sheet as it sets them) signed in against the
// sandbox, on the library destination. Run with QT_QPA_PLATFORM=offscreen.
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "services/library_page.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QSettings>

using namespace opac;
using opac::test::pump;

namespace {

// One picture to take. The loop in main() starts a fresh signed-in root at width by height with
// this language and theme, opens the library destination and saves the result.
struct Shot {
    QString name;
    QString language;
    bool dark;
    int width;
    int height;
    // Called once sign-in has finished and before the library destination is opened, so a failure
    // or a clock set here leaves the start of the root alone.
    std::function<void(sandbox::Sandbox&)> before;
    // Asks for a click on the Dhanmondi details button before the picture. Shots that leave it out
    // get false.
    bool details = false;
};

} // namespace

int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);
    sandbox::Sandbox box;
    if (!box.start())
        return 1;
    // The configuration needs the sandbox's base URL, so the sandbox has to be running by now.
    OpacPlatform::setConfig({QString::fromStdString(box.baseUrl()), QString(), QStringLiteral("opac")});
    // March 2026: the crowded 20th (a Friday at Dhanmondi, two holidays and a closure).
    OpacPlatform::setClock([] { return QDateTime(QDate(2026, 3, 15), QTime(10, 0)); });
    const std::string token = box.issueToken("m-417");

    auto none = [](sandbox::Sandbox&) {};
    auto failing = [](sandbox::Sandbox& s) {
        s.fail("GET", "/v1/opac/library", sandbox::Failure{503, {}}, -1);
    };
    // The answer takes 3000 ms while the loading shot waits only 300 ms, so the picture is taken
    // with the request still open.
    auto slow = [](sandbox::Sandbox& s) {
        s.fail("GET", "/v1/opac/library", sandbox::Failure{0, {}, std::chrono::milliseconds(3000)}, -1);
    };
    QList<Shot> shots;
    // Two languages, two themes and two widths give eight ordinary shots.
    for (const char* language : {"en", "ar"})
        for (bool dark : {false, true}) {
            shots << Shot{QStringLiteral("library-1400"), language, dark, 1400, 2050, none};
            shots << Shot{QStringLiteral("library-800"), language, dark, 800, 2400, none};
        }
    // The order of the list matters: this shot needs the copy stored by the loads above, and the
    // failed shot after it clears the preferences.
    shots << Shot{
        QStringLiteral("library-offline-1400"), "en", false, 1400, 2050, failing}; // after a good load
    shots << Shot{QStringLiteral("library-failed-800"), "ar", true, 800, 700, failing};
    shots << Shot{QStringLiteral("library-loading-1400"), "en", false, 1400, 700, slow};
    shots << Shot{QStringLiteral("library-details-1400"), "en", false, 1400, 800, none, true};
    shots << Shot{QStringLiteral("library-details-800"), "ar", true, 800, 900, none, true};
    shots << Shot{
        QStringLiteral("library-empty-month-1400"), "en", true, 1400, 2050, [](sandbox::Sandbox& s) {
            OpacPlatform::setClock([] { return QDateTime(QDate(2026, 7, 15), QTime(10, 0)); });
            (void)s;
        }};

    for (const Shot& shot : shots) {
        // All shots share one sandbox, so failures set by the previous shot would otherwise still
        // apply.
        box.clearFailures();
        QSettings& prefs = opacPreferences();
        // Only the failed shot starts without the offline copy of the last good load.
        if (shot.name.startsWith(QLatin1String("library-failed")))
            prefs.clear();
        // Written after the possible clear(), which would wipe these keys, and before the root
        // starts.
        prefs.setValue(QStringLiteral("opac_language"), shot.language);
        prefs.setValue(QStringLiteral("opac_theme"),
                       shot.dark ? QStringLiteral("dark") : QStringLiteral("light"));
        prefs.setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
        program.platform.secureStorage.values.insert(QStringLiteral("opac_token"),
                                                     QString::fromStdString(token));
        OpacApp root;
        root.resize(shot.width, shot.height);
        root.show();
        root.start();
        pump(900);
        auto* shell = qobject_cast<HomeShell*>(root.currentScreen());
        if (!shell)
            return 2;
        shot.before(box);
        shell->_selectDestination(destination::kLibrary);
        pump(shot.name.contains(QLatin1String("loading")) ? 300 : 1500);
        if (shot.details) {
            auto* page = qobject_cast<LibraryPage*>(shell->currentPage());
            // Without the page or the button there is no click, and the shot is still saved.
            if (auto* button =
                    page ? page->findChild<QAbstractButton*>(QStringLiteral("library-view-details-dhanmondi"))
                         : nullptr)
                button->click();
            pump(700);
        }
        // For example, library-details-800-ar-dark.png.
        const QString file = QStringLiteral("%1/%2-%3-%4.png")
                                 .arg(program.out, shot.name, shot.language,
                                      shot.dark ? QStringLiteral("dark") : QStringLiteral("light"));
        root.grab().save(file);
        // Undoes the July date of the empty-month shot, so a shot added after it would be back in
        // March.
        OpacPlatform::setClock([] { return QDateTime(QDate(2026, 3, 15), QTime(10, 0)); });
    }
    return 0;
}
