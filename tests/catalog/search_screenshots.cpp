// Writes screenshots of the catalogue search and the saved searches into docs/screenshots of the
// source tree: 1400 and 800 px wide, English and Arabic, light and dark. The program starts through
// its own root as it does for a member who signed in before (test::startSignedIn), so the theme,
// the brand colour and the layout direction are its own. Run with QT_QPA_PLATFORM=offscreen (not a
// test).
#include "catalog/saved_search_card.h"
#include "catalog/saved_search_editor_dialog.h"
#include "catalog/search_page.h"
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <vector>

using namespace opac;
using opac::test::pump;
using sandbox::Json;

// Each shot runs in a fixed order: restore the sandbox, sign in with a new root, run the before
// hook, open the destination, wait, run the after hook, wait again, save. The exit code tells a
// sandbox that did not start (1) from a sign-in that gave no shell (2).
int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);

    // One backend for every shot; each shot puts its data back and sets its own failures.
    sandbox::Sandbox box;
    if (!box.start())
        return 1;
    // Copied before the first shot, since the empty-list shot overwrites this data in the sandbox
    // they all share.
    const Json saved = box.data("saved_searches");

    // A hook given as {} is an empty std::function and is skipped by the tests in the loop below.
    // Entries that leave out the last field get everyWidth = false.
    struct Shot {
        const char* name;
        int destination;
        std::function<void(HomeShell&, sandbox::Sandbox&)> before; // before the page is made
        std::function<void(HomeShell&)> after;                     // once it has drawn
        bool everyWidth = false;
    };
    // Gives null when the current page is not a SearchPage, so the hooks that use it check the
    // result first.
    auto page = [](HomeShell& shell) { return qobject_cast<SearchPage*>(shell.currentPage()); };
    auto hoverFirstChip = [page](HomeShell& shell) {
        if (auto* p = page(shell); p && !p->savedSearchCard()->chips().isEmpty()) {
            SavedSearchChip* chip = p->savedSearchCard()->chips().front();
            // The hover is simulated by an enter event with local, window and global positions.
            // sendEvent delivers it before returning, so the event can live on the stack.
            QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), chip->mapToGlobal(QPointF(4, 4)));
            QCoreApplication::sendEvent(chip, &enter);
        }
    };
    const std::vector<Shot> shots = {
        {"search-results", destination::kSearch, {}, hoverFirstChip, true},
        // The end of the results: the pager above the page's bottom padding.
        {"search-bottom",
         destination::kSearch,
         {},
         [page](HomeShell& shell) {
             if (auto* p = page(shell)) {
                 // The scroll range is known only once the results have been laid out, which is
                 // why this runs as an after hook.
                 QScrollBar* bar = p->scrollArea()->verticalScrollBar();
                 bar->setValue(bar->maximum());
             }
         },
         true},
        {"search-skeleton",
         destination::kSearch,
         [](HomeShell&, sandbox::Sandbox& b) {
             // The 4000 ms delay far outlasts the 300 ms wait that the loop uses for this shot, so
             // the picture is taken while the search is still unanswered.
             b.fail("GET", "/v1/opac/search", sandbox::Failure{0, {}, std::chrono::milliseconds(4000)});
         },
         {}},
        {"search-panel",
         destination::kSearch,
         {},
         [page](HomeShell& shell) {
             if (auto* p = page(shell))
                 test::press(p, QStringLiteral("catalog-advanced-search-toggle"), 0);
         }},
        {"search-empty", destination::kSearch,
         [](HomeShell& s, sandbox::Sandbox&) { s._selectDestination(destination::kHome); },
         [page](HomeShell& shell) {
             if (auto* p = page(shell)) {
                 // The query has to be in the field before search() runs, and the object name here
                 // must match the one the page gives that field.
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
             // The data is keyed by member id, so the signed-in member gets an empty list rather
             // than a missing entry.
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
         [](HomeShell& shell) { test::press(shell.currentPage(), QStringLiteral("saved-search-edit"), 0); }},
        {"saved-search-results",
         destination::kSavedSearches,
         {},
         [](HomeShell& shell) {
             const auto runs =
                 shell.currentPage()->findChildren<QAbstractButton*>(QStringLiteral("saved-search-run"));
             // Runs the second saved search; with fewer than two in the list nothing is clicked
             // and the shot shows the list itself.
             if (runs.size() > 1)
                 runs[1]->click();
         }},
    };
    for (const char* language : {"en", "ar"}) {
        for (const char* theme : {"light", "dark"}) {
            for (int width : {1400, 800}) {
                // The test below skips a shot when exactly one of "1400 wide" and "English" holds:
                // English at 800 gives false != true and is skipped, Arabic at 800 gives false !=
                // false and is kept. With 11 shots, two of them at every width, each theme yields
                // 11 + 11 + 2 + 2 = 26 images, 52 in all.
                for (const Shot& shot : shots) {
                    // Every state wide in English and narrow in Arabic; the results at every width.
                    if (!shot.everyWidth &&
                        (width == 1400) != (QLatin1String(language) == QLatin1String("en")))
                        continue;
                    // Failures and data left by the previous shot must go before the new root
                    // signs in, or they could affect its first requests.
                    box.clearFailures();
                    box.setData("saved_searches", saved);
                    OpacApp root;
                    HomeShell* shell = test::startSignedIn(root, box, program.platform,
                                                           {.language = QString::fromLatin1(language),
                                                            .theme = QString::fromLatin1(theme),
                                                            .width = width,
                                                            .settleMs = 900});
                    if (!shell)
                        return 2;
                    // Has to sit between sign-in and opening the page: the failures set here would
                    // be wiped by the reset above if made earlier, and would miss the page's first
                    // request if made later.
                    if (shot.before)
                        shot.before(*shell, box);
                    shell->_selectDestination(shot.destination);
                    pump(QLatin1String(shot.name) == QLatin1String("search-skeleton") ? 300 : 900);
                    if (shot.after) {
                        shot.after(*shell);
                        pump();
                    }
                    const QString file = program.file(QString::fromLatin1(shot.name), width, language, theme);
                    // Saved while the editor dialog is still open, because the editor shot needs
                    // it in the picture; it is closed just below.
                    test::windowWithDialogs(&root).save(file);
                    // Closes the editor as rejected, so that it does not carry over into the next
                    // shot. The short wait after it lets pending events run while root still
                    // exists.
                    if (auto* dialog = SavedSearchEditorDialog::current())
                        dialog->done(0);
                    pump(50);
                }
            }
        }
    }
    return 0;
}
