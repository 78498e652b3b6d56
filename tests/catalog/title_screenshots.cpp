// Writes screenshots of the title page into docs/screenshots of the source tree, through the
// program's own root (its theme, language and sign-in gate) against the sandbox's sample data: a
// physical title with copies and related titles and a digital one with Read and Download in every
// width, language and theme; restricted, reference only, the offline notice, loading and the error
// wide in English and narrow in Arabic, light and dark.
// Run with QT_QPA_PLATFORM=offscreen (not a test).
#include "catalog/catalog_detail_page.h"
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>

#include <chrono>

using namespace opac;
using opac::test::pump;

namespace {

struct Shot {
    const char* name;
    const char* catalogId;
    bool everyWidth = false;
};

} // namespace

int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);

    const Shot shots[] = {
        {"physical", "1030", true}, {"digital", "1024", true}, {"restricted", "1059"},
        {"reference-only", "1037"}, {"offline", "1044"},       {"loading", "1044"},
        {"error", "1044"},
    };
    for (const char* language : {"en", "ar"}) {
        for (const char* theme : {"light", "dark"}) {
            for (int width : {1400, 800}) {
                for (const Shot& shot : shots) {
                    if (!shot.everyWidth && (width == 1400) != (qstrcmp(language, "en") == 0))
                        continue;
                    const QString name = QString::fromLatin1(shot.name);
                    const QString path = QStringLiteral("/v1/opac/catalog/") + QLatin1String(shot.catalogId);
                    sandbox::Sandbox box;
                    if (!box.start())
                        return 1;
                    OpacApp app;
                    HomeShell* shell = test::startSignedIn(app, box, program.platform,
                                                           {.language = QString::fromLatin1(language),
                                                            .theme = QString::fromLatin1(theme),
                                                            .width = width,
                                                            .settleMs = 1500});
                    if (!shell)
                        return 2;
                    if (name == u"offline") {
                        // A copy is kept from a first visit; the next one fails.
                        openCatalogTitle(shell->currentPage(), shell->api(), QLatin1String(shot.catalogId));
                        pump(900);
                        if (auto* first = app.findChild<CatalogDetailPage*>())
                            opacCloseRoute(first);
                        pump(300);
                        box.fail("GET", path.toStdString(), sandbox::Failure{503, R"({"message":"down"})"});
                    }
                    if (name == u"loading")
                        box.fail("GET", path.toStdString(),
                                 sandbox::Failure{0, "", std::chrono::milliseconds(8000)});
                    if (name == u"error")
                        box.fail("GET", path.toStdString(), sandbox::Failure{503, R"({"message":"down"})"});
                    openCatalogTitle(shell->currentPage(), shell->api(), QLatin1String(shot.catalogId));
                    pump(name == u"loading" ? 500 : 1500);
                    const QString file =
                        program.file(QStringLiteral("title-") + name, width, language, theme);
                    test::windowWithDialogs(&app).save(file);
                }
            }
        }
    }
    return 0;
}
