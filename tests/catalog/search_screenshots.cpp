// Writes screenshots of the catalogue search and the saved searches into docs/screenshots of the
// source tree: 1400 and 800 px wide, English and Arabic, light and dark. The program's root starts
// as it does for a member (stored language and theme, stored session), so the theme and layout
// direction are its own. Run with QT_QPA_PLATFORM=offscreen.
#include "catalog/saved_search_card.h"
#include "catalog/saved_search_editor_dialog.h"
#include "catalog/search_page.h"
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"
#include "widgets/opac_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>

using namespace opac;
using sandbox::Json;
using sandbox::Response;

namespace {

void pump(int ms = 600) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

template <typename T = QWidget> T* shown(QWidget* parent, const QString& name) {
    for (auto* child : parent->findChildren<T*>(name))
        if (child->isVisibleTo(parent))
            return child;
    return nullptr;
}

// The shell with any dialog shown above it, as the member sees the window.
QImage windowImage(QWidget& root) {
    QImage image = root.grab().toImage();
    if (auto* dialog = SavedSearchEditorDialog::current()) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(0, 0, 0, 96));
        const QPoint at((image.width() - dialog->width()) / 2, (image.height() - dialog->height()) / 2);
        painter.drawPixmap(at, dialog->grab());
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    test::isolateTestEnvironment();
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);

    test::FakePlatform platform;
    OpacPlatform::setRegistrar(&platform.registrar);
    sandbox::Sandbox box;
    if (!box.start())
        return 1;
    platform.secureStorage.values.insert(QStringLiteral("opac_token"),
                                         QString::fromStdString(box.issueToken("m-417")));
    OpacPlatform::setConfig({QString::fromStdString(box.baseUrl()), QString(), QStringLiteral("opac")});
    opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("t1"));
    const Json saved = box.data("saved_searches");
    box.route("GET", "/v1/opac/account", [](const sandbox::RecordedRequest&, sandbox::Sandbox&) {
        return Response::json(200,
                              Json{{"member", {{"name", "Ayesha Rahman"}, {"email", "ayesha@example.org"}}}});
    });

    struct Shot {
        const char* name;
        int destination;
        std::function<void(HomeShell&, sandbox::Sandbox&)> before; // before the page is made
        std::function<void(HomeShell&)> after;                     // once it has drawn
        bool everyWidth = false;
    };
    auto page = [](HomeShell& shell) { return qobject_cast<SearchPage*>(shell.currentPage()); };
    auto hoverFirstChip = [page](HomeShell& shell) {
        if (auto* p = page(shell); p && !p->savedSearchCard()->chips().isEmpty()) {
            SavedSearchChip* chip = p->savedSearchCard()->chips().front();
            QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), chip->mapToGlobal(QPointF(4, 4)));
            QCoreApplication::sendEvent(chip, &enter);
        }
    };
    const std::vector<Shot> shots = {
        {"search-results", destination::kSearch, {}, hoverFirstChip, true},
        {"search-skeleton",
         destination::kSearch,
         [](HomeShell&, sandbox::Sandbox& b) {
             b.fail("GET", "/v1/opac/search", sandbox::Failure{0, {}, std::chrono::milliseconds(4000)});
         },
         {}},
        {"search-panel",
         destination::kSearch,
         {},
         [page](HomeShell& shell) {
             if (auto* p = page(shell))
                 shown<QAbstractButton>(p, QStringLiteral("catalog-advanced-search-toggle"))->click();
         }},
        {"search-empty", destination::kSearch,
         [](HomeShell& s, sandbox::Sandbox&) { s._selectDestination(destination::kHome); },
         [page](HomeShell& shell) {
             if (auto* p = page(shell)) {
                 p->findChild<QLineEdit*>(QStringLiteral("catalog-search-query"))
                     ->setText(QStringLiteral("zzqx"));
                 p->search();
             }
         }},
        {"search-error",
         destination::kSearch,
         [](HomeShell&, sandbox::Sandbox& b) {
             b.fail("GET", "/v1/opac/search", sandbox::Failure{500, R"({"message":"down"})"});
         },
         {}},
        {"saved-searches", destination::kSavedSearches, {}, {}},
        {"saved-searches-empty",
         destination::kSavedSearches,
         [](HomeShell&, sandbox::Sandbox& b) {
             b.setData("saved_searches", Json{{"m-417", Json::array()}});
         },
         {}},
        {"saved-searches-error",
         destination::kSavedSearches,
         [](HomeShell&, sandbox::Sandbox& b) {
             b.fail("GET", "/v1/opac/saved-searches", sandbox::Failure{500, R"({"message":"down"})"});
         },
         {}},
        {"saved-search-editor",
         destination::kSavedSearches,
         {},
         [](HomeShell& shell) {
             if (auto* edit =
                     shown<QAbstractButton>(shell.currentPage(), QStringLiteral("saved-search-edit")))
                 edit->click();
         }},
        {"saved-search-results",
         destination::kSavedSearches,
         {},
         [](HomeShell& shell) {
             const auto runs =
                 shell.currentPage()->findChildren<QAbstractButton*>(QStringLiteral("saved-search-run"));
             if (runs.size() > 1)
                 runs[1]->click();
         }},
    };
    for (const char* language : {"en", "ar"}) {
        for (bool dark : {false, true}) {
            for (int width : {1400, 800}) {
                for (const Shot& shot : shots) {
                    // Every state wide in English and narrow in Arabic; the results at every width.
                    if (!shot.everyWidth &&
                        (width == 1400) != (QLatin1String(language) == QLatin1String("en")))
                        continue;
                    box.clearFailures();
                    box.setData("saved_searches", saved);
                    opacPreferences().setValue(QStringLiteral("opac_language"),
                                               QString::fromLatin1(language));
                    opacPreferences().setValue(QStringLiteral("opac_theme"),
                                               dark ? QStringLiteral("dark") : QStringLiteral("light"));
                    OpacApp root;
                    root.resize(width, 900);
                    root.start();
                    root.show();
                    pump(900);
                    auto* shellPointer = root.findChild<HomeShell*>();
                    if (!shellPointer)
                        return 2;
                    HomeShell& shell = *shellPointer;
                    if (shot.before)
                        shot.before(shell, box);
                    shell._selectDestination(shot.destination);
                    pump(QLatin1String(shot.name) == QLatin1String("search-skeleton") ? 300 : 900);
                    if (shot.after) {
                        shot.after(shell);
                        pump();
                    }
                    const QString file = QStringLiteral("%1/%2-%3-%4-%5.png")
                                             .arg(out, QString::fromLatin1(shot.name))
                                             .arg(width)
                                             .arg(QString::fromLatin1(language),
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"));
                    windowImage(root).save(file);
                    if (auto* dialog = SavedSearchEditorDialog::current())
                        dialog->done(0);
                    pump(50);
                }
            }
        }
    }
    return 0;
}
