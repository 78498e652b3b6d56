// Writes screenshots of the reading lists, their editor, the list picker of a title and the ISBN
// scanner into docs/screenshots of the source tree: 1400 and 800 px wide, English and Arabic, light
// and dark. The program's root starts as it does for a member (stored language and theme, stored
// session), so the theme and layout direction are its own. Run with QT_QPA_PLATFORM=offscreen.
#include "catalog/catalog_detail_page.h"
#include "catalog/catalog_shelf_picker.h"
#include "catalog/isbn_scanner_page.h"
#include "catalog/search_page.h"
#include "catalog/shelf_editor_dialog.h"
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_text_field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QSettings>

using namespace opac;
using opac::test::pump;
using sandbox::Json;
using sandbox::Response;

namespace {

// Searches the whole subtree for the name and type and returns the first match that is not hidden
// below parent; hidden widgets of the same name are passed over. isVisibleTo asks relative to
// parent, so parent itself need not be on screen. A null parent gives null, so callers can hand on
// a lookup that found nothing.
template <typename T = QWidget> T* shown(QWidget* parent, const QString& name) {
    if (!parent)
        return nullptr;
    for (auto* child : parent->findChildren<T*>(name))
        if (child->isVisibleTo(parent))
            return child;
    return nullptr;
}

// A button that is not found is skipped without an error, and Qt ignores click() on a disabled
// one. The run then goes on and saves the picture without the step's effect, so a renamed object
// shows up only in the image.
void click(QWidget* parent, const QString& name) {
    if (auto* button = shown<QAbstractButton>(parent, name))
        button->click();
}

// The window as the member sees it: the picker is a window of its own above the dimmed root.
QImage windowImage(QWidget& root) {
    // grab() renders the root and its child widgets only, so a picker that is a separate window
    // has to be painted in by hand.
    QImage image = root.grab().toImage();
    if (auto* picker = CatalogShelfPicker::current()) {
        QPainter painter(&image);
        // The dimming must come before the picker is drawn, or it would darken the picker too. An
        // alpha of 96 out of 255 covers the root with about 38 per cent black.
        painter.fillRect(image.rect(), QColor(0, 0, 0, 96));
        // Centres the picker: a 1400 px image and a 500 px picker give x = 450.
        const QPoint at((image.width() - picker->width()) / 2, (image.height() - picker->height()) / 2);
        painter.drawPixmap(at, picker->grab());
    }
    return image;
}

// A list of 101 titles of its own: three pages in the editor.
Json longList() {
    Json titles = Json::array();
    for (int i = 0; i < 101; ++i)
        titles.push_back(1001 + i % 60);
    // The id 21 is what the editor step and the request paths below refer to (shelf-open-21,
    // /v1/opac/shelves/21/items); change them together.
    Json list = {{"id", 21},
                 {"name", "Everything I borrowed"},
                 {"reading_status", "completed"},
                 {"is_default", false},
                 {"is_shared", false},
                 {"count", "number"},
                 {"titles", titles}};
    return list;
}

// The camera stand-in of the banner's shot: a test frame (a grey desk with a book's code).
struct FrameScanner : IsbnScannerBackend {
    // The callbacks are dropped, so this backend reports neither a detection nor an error and the
    // page stays on its camera picture while the shot is taken.
    void setHandlers(std::function<void(const IsbnDetection&)>,
                     std::function<void(const std::string&)>) override {}
    bool hasCamera() override { return true; }
    QWidget* start(QWidget* parent) override {
        // The label belongs to parent, which deletes it; the backend keeps no pointer to it.
        auto* view = new QLabel(parent);
        view->setScaledContents(true);
        QImage frame(1280, 720, QImage::Format_RGB32);
        frame.fill(QColor(0x5b, 0x58, 0x52));
        QPainter painter(&frame);
        painter.fillRect(QRect(420, 160, 440, 400), QColor(0xf4, 0xf1, 0xea));
        // Draws a fixed bar pattern, the same on each run. Of every five positions those with i =
        // 0, 1 and 3 pass the test (0, 2 and 1 are below 3; i = 2 and 4 give 4 and 3). Bars are 1
        // to 3 px wide at a pitch of 4 px, which leaves a gap of at least one pixel.
        for (int x = 470, i = 0; x < 810; x += 4, ++i) {
            if ((i * 7) % 5 < 3)
                painter.fillRect(QRect(x, 220, (i % 3) + 1, 240), Qt::black);
        }
        view->setPixmap(QPixmap::fromImage(frame));
        return view;
    }
    void stop() override {}
    void pushFrame(const QVideoFrame&) override {}
    IsbnDetection decodeLuminance(const unsigned char*, int, int, int) override { return {}; }
};

} // namespace

int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);

    sandbox::Sandbox box;
    // The exit codes tell two failures apart: 1 when the sandbox does not start, 2 further down
    // when the root shows no HomeShell.
    if (!box.start())
        return 1;
    // Token, base URL and tenant are stored before any root is created, because the root reads its
    // session when it starts. The member m-417 is also the one whose lists are changed below.
    program.platform.secureStorage.values.insert(QStringLiteral("opac_token"),
                                                 QString::fromStdString(box.issueToken("m-417")));
    OpacPlatform::setConfig({QString::fromStdString(box.baseUrl()), QString(), QStringLiteral("opac")});
    opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("t1"));
    Json shelves = box.data("shelves");
    shelves["m-417"].push_back(longList());
    // Kept as the state to return to: single shots empty the lists or remove a title, and the
    // sandbox is shared by all of them.
    const Json sampleShelves = shelves;

    using Step = std::function<void(HomeShell&, sandbox::Sandbox&)>;
    // One picture and the steps that lead to it. Either step may be left empty and is then
    // skipped; wait is the time in milliseconds pumped after the second step, so it has no effect
    // without one.
    struct Shot {
        const char* name;
        Step before; // before the reading lists are opened
        Step after;  // once they have drawn
        int wait = 900;
    };
    const auto page = [](HomeShell& shell) { return shell.currentPage(); };
    const auto editor = [page](HomeShell& shell, sandbox::Sandbox&) {
        click(page(shell), QStringLiteral("shelf-open-21"));
    };
    // The title page of 1010 over the shell, then its picker.
    const auto picker = [](HomeShell& shell, sandbox::Sandbox&) {
        // The shell owns the api object, so it lives as long as the title page needs it and goes
        // with the root.
        auto* api = new OpacApi(&shell);
        openCatalogTitle(shell.currentPage(), api, QStringLiteral("1010"));
        pump(1500);
        // The title page is looked up from the window, since it is opened over the shell. The pump
        // before it gives the page time to load and show its trigger.
        if (auto* title = shell.window()->findChild<CatalogDetailPage*>())
            click(title, QStringLiteral("catalog-shelf-trigger"));
    };
    const auto scanner = [](HomeShell& shell, sandbox::Sandbox&) {
        shell._selectDestination(destination::kSearch);
        pump(900);
        if (auto* search = qobject_cast<SearchPage*>(shell.currentPage()))
            opacLaunch(search->scan(), QStringLiteral("screenshot"));
    };
    const std::vector<Shot> shots = {
        {"shelves", {}, {}},
        {"shelves-empty",
         [](HomeShell&, sandbox::Sandbox& b) {
             b.setData("shelves", Json{{"m-417", Json::array()}});
         },
         {}},
        {"shelves-error",
         [](HomeShell&, sandbox::Sandbox& b) {
             b.fail("GET", "/v1/opac/shelves", sandbox::Failure{500, "{\"message\":\"down\"}"});
         },
         {}},
        {"shelves-creating",
         [](HomeShell&, sandbox::Sandbox& b) {
             // The five seconds outlast the 900 ms wait of the shot, so the picture catches the
             // creation while it is still pending.
             b.fail("POST", "/v1/opac/shelves", sandbox::Failure{0, {}, std::chrono::milliseconds(5000)});
         },
         [page](HomeShell& shell, sandbox::Sandbox&) {
             if (auto* name = shown<OpacTextField>(page(shell), QStringLiteral("shelves-name")))
                 name->setText(QStringLiteral("Poetry evenings"));
             click(page(shell), QStringLiteral("shelves-create-button"));
         }},
        {"shelf-editor", {}, editor},
        {"shelf-editor-removing",
         [](HomeShell&, sandbox::Sandbox& b) {
             b.fail("DELETE", "/v1/opac/shelves/21/items",
                    sandbox::Failure{0, {}, std::chrono::milliseconds(5000)});
         },
         [editor](HomeShell& shell, sandbox::Sandbox& b) {
             editor(shell, b);
             // The editor must have loaded its titles before the remove button of 1001 can be
             // found.
             pump(900);
             if (auto* dialog = ShelfEditorDialog::current())
                 click(dialog, QStringLiteral("shelf-remove-1001"));
         }},
        {"shelf-editor-notices",
         {},
         [editor](HomeShell& shell, sandbox::Sandbox& b) {
             editor(shell, b);
             pump(900);
             // The removal succeeds, the reload after it fails: both notices.
             b.fail("GET", "/v1/opac/shelves/21/items", sandbox::Failure{500, "{\"message\":\"down\"}"});
             if (auto* dialog = ShelfEditorDialog::current())
                 click(dialog, QStringLiteral("shelf-remove-1001"));
         }},
        {"shelf-picker", {}, picker, 1500},
        {"shelf-picker-empty",
         [](HomeShell&, sandbox::Sandbox& b) {
             b.setData("shelves", Json{{"m-417", Json::array()}});
         },
         picker, 1500},
        {"shelf-picker-unavailable",
         {},
         [picker](HomeShell& shell, sandbox::Sandbox& b) {
             // Set in the second step, after the reading lists have loaded normally, so that it is
             // the picker's own request that gets this answer: status 200, but no items and a page
             // number of 9.
             b.fail("GET", "/v1/opac/shelves",
                    sandbox::Failure{200, "{\"items\":[],\"pagination\":{\"page\":9}}"}, 5);
             picker(shell, b);
         },
         1500},
        {"isbn-scanner-error",
         [](HomeShell&, sandbox::Sandbox&) {
             // A factory that returns a null backend is what brings up the scanner's error.
             IsbnScannerPage::setBackendFactory(
                 [](QString*) { return std::unique_ptr<IsbnScannerBackend>(); });
         },
         scanner},
        {"isbn-scanner",
         [](HomeShell&, sandbox::Sandbox&) {
             IsbnScannerPage::setBackendFactory([](QString*) { return std::make_unique<FrameScanner>(); });
         },
         scanner},
    };
    // Two languages, two themes, two widths and twelve shots make 96 passes, each with a root of
    // its own.
    for (const char* language : {"en", "ar"}) {
        for (bool dark : {false, true}) {
            for (int width : {1400, 800}) {
                for (const Shot& shot : shots) {
                    // Failures, lists and preferences are set anew before the root is built. A
                    // failure left from the shot before would spoil this one, and the root takes
                    // language and theme from the preferences as it starts.
                    box.clearFailures();
                    box.setData("shelves", sampleShelves);
                    opacPreferences().setValue(QStringLiteral("opac_language"),
                                               QString::fromLatin1(language));
                    opacPreferences().setValue(QStringLiteral("opac_theme"),
                                               dark ? QStringLiteral("dark") : QStringLiteral("light"));
                    // The scanner's banner and error are the page's own fixed texts: wide only.
                    OpacApp root;
                    root.resize(width, 900);
                    root.start();
                    root.show();
                    pump(900);
                    auto* shell = root.findChild<HomeShell*>();
                    if (!shell)
                        return 2;
                    // Runs once the shell exists but before the reading lists are opened, so that
                    // failures and data set here already apply to their first request.
                    if (shot.before)
                        shot.before(*shell, box);
                    shell->_selectDestination(destination::kReadingLists);
                    pump(900);
                    if (shot.after) {
                        shot.after(*shell, box);
                        pump(shot.wait);
                    }
                    const QString file = program.file(QString::fromLatin1(shot.name), width, language,
                                                      dark ? "dark" : "light");
                    windowImage(root).save(file);
                    // Dialogs are closed while their root is still alive. windowImage paints
                    // whatever picker is current, so none may stay open into the next shot.
                    if (auto* open = CatalogShelfPicker::current())
                        open->done(0);
                    if (auto* open = ShelfEditorDialog::current())
                        open->done(0);
                    // Drops the factory of the scanner shots, which would otherwise stay in force
                    // for later ones; the short pump lets the closing dialogs finish before the
                    // root is destroyed.
                    IsbnScannerPage::setBackendFactory({});
                    pump(50);
                }
            }
        }
    }
    return 0;
}
