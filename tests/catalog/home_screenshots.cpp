// Writes screenshots of the home page into docs/screenshots of the source tree, through the
// program's own root (its theme, language and sign-in gate) against the sandbox's sample data: full
// (attention, the first sections, the books/e-books switch), lower (scrolled to the sections under
// the first screen), waiting, error and the offline notice; 1400 and 800 px, English and Arabic,
// light and dark.
// Run with QT_QPA_PLATFORM=offscreen (not a test).
#include "catalog/home_page.h"
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

using namespace opac;
using opac::test::pump;

int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);

    for (const char* language : {"en", "ar"}) {
        for (const char* theme : {"light", "dark"}) {
            for (int width : {1400, 800}) {
                for (const char* shot : {"full", "lower", "waiting", "error", "offline"}) {
                    const QString name = QString::fromLatin1(shot);
                    sandbox::Sandbox box;
                    if (!box.start())
                        return 1;
                    if (name == "waiting")
                        box.fail("GET", "/v1/opac/home",
                                 sandbox::Failure{0, "", std::chrono::milliseconds(8000)});
                    if (name == "error")
                        box.fail("GET", "/v1/opac/home", sandbox::Failure{503, R"({"message":"down"})"}, 5);

                    OpacApp app;
                    if (!test::startSignedIn(app, box, program.platform,
                                             {.language = QString::fromLatin1(language),
                                              .theme = QString::fromLatin1(theme),
                                              .width = width,
                                              .settleMs = name == "waiting" ? 900 : 1800}))
                        return 2;
                    // The page on screen: a change of language leaves the earlier one behind.
                    HomePage* page = nullptr;
                    for (HomePage* candidate : app.findChildren<HomePage*>()) {
                        if (candidate->isVisible())
                            page = candidate;
                    }
                    if (!page)
                        return 3;
                    if (name == "lower") {
                        // Scrolled down to the staff picks, the sections under the first screen.
                        auto* scroll = page->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
                        auto* picks = page->findChild<QWidget*>(QStringLiteral("home-section-staffPicks"));
                        scroll->verticalScrollBar()->setValue(
                            picks->mapTo(scroll->widget(), QPoint(0, 0)).y() - 20);
                        pump(400);
                    }
                    if (name == "offline") {
                        // A saved copy exists from the first load; the refresh then fails.
                        box.fail("GET", "/v1/opac/home", sandbox::Failure{503, R"({"message":"down"})"}, 5);
                        page->refresh();
                        pump(1200);
                    }
                    const QString file = program.file(QStringLiteral("home-") + name, width, language, theme);
                    app.grab().save(file);
                }
            }
        }
    }
    return 0;
}
