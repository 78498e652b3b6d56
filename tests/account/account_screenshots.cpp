// Writes screenshots of the membership card into docs/screenshots of the source tree, through the
// program's own root (its theme, language and sign-in gate) against the sandbox's sample data: the
// card with both codes at 1400 and 420 px (side by side and stacked), the enlarged codes, a card
// without codes, loading and a failed load; the notifications at 1400 (settings column) and 800 px
// (one column) with read and unread rows, empty, failed, the details and clear-all dialogs, a row
// being deleted and the settings card saving; English and Arabic, light and dark.
// Run with QT_QPA_PLATFORM=offscreen (not a test).
#include "account/card_page.h"
#include "account/notifications_page_parts.h"
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "feature_modules.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"
#include "widgets/opac_confirmation_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

#include <functional>

using namespace opac;
using opac::test::pump;
using opac::test::shown;
using opac::test::windowWithDialogs;

namespace {

// Fixes the helper's third argument, so the hooks below name just a root and a widget.
void press(QWidget* root, const QString& name) {
    test::press(root, name, 500);
}

// One picture recipe. main runs it for each width in two languages and two themes, so "card" with
// widths 1400 and 420 gives 2 x 2 x 2 = 8 files. An empty hook is skipped.
struct Shot {
    const char* name;
    int destination;
    std::vector<int> widths;
    std::function<void(sandbox::Sandbox&)> before; // on the sandbox, before the shell starts
    std::function<void(QWidget* app)> after;       // on the shown page, before the picture
    // Passed to pump between opening the destination and the after hook. A recipe that must catch
    // a pending state needs it well below the delay it sets: card-loading uses 800 against 20000.
    int wait = 1500;
};

} // namespace

int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);
    engine::setFeatureModuleFolder(QStringLiteral(OPAC_SCREENSHOT_FEATURE_FOLDER));

    const std::vector<Shot> shots = {
        {"card", destination::kCard, {1400, 420}, {}, {}},
        {"card-full-screen",
         destination::kCard,
         {1400},
         {},
         [](QWidget* app) { press(app, QStringLiteral("digital-card-full-screen")); }},
        {"card-no-codes",
         destination::kCard,
         {800},
         [](sandbox::Sandbox& box) {
             // This is a local copy, so the edits count only once setData hands them back. One
             // code becomes null and the other a blank text, two forms of a missing code.
             sandbox::Json cards = box.data("cards");
             cards["m-417"]["barcodeValue"] = nullptr;
             cards["m-417"]["qrValue"] = " ";
             box.setData("cards", cards);
         },
         {}},
        {"card-loading",
         destination::kCard,
         {800},
         [](sandbox::Sandbox& box) {
             // The reply is held for 20000 ms, far longer than the wait of 800, so the picture is
             // taken while the card is still loading.
             sandbox::Failure slow;
             slow.delay = std::chrono::milliseconds(20000);
             box.fail("GET", "/v1/opac/card", slow, 1);
         },
         {},
         800},
        {"card-error",
         destination::kCard,
         {800},
         [](sandbox::Sandbox& box) {
             sandbox::Failure failure;
             failure.status = 500;
             box.fail("GET", "/v1/opac/card", failure, 1);
         },
         {}},
        {"notifications", destination::kNotifications, {1400, 800}, {}, {}},
        {"notifications-empty",
         destination::kNotifications,
         {1400},
         [](sandbox::Sandbox& box) {
             sandbox::Json data = box.data("notifications");
             data["m-417"] = sandbox::Json::array();
             box.setData("notifications", data);
         },
         {}},
        {"notifications-error",
         destination::kNotifications,
         {800},
         [](sandbox::Sandbox& box) {
             // The failure is put on the preferences request; the request for the notifications
             // themselves is left alone.
             sandbox::Failure failure;
             failure.status = 500;
             box.fail("GET", "/v1/opac/notification-preferences", failure, 1);
         },
         {}},
        {"notifications-details",
         destination::kNotifications,
         {1400},
         {},
         [](QWidget* app) {
             press(app, QStringLiteral("notification-details-action-804"));
             pump(600);
         }},
        {"notifications-clear",
         destination::kNotifications,
         {800},
         {},
         [](QWidget* app) {
             press(app, QStringLiteral("notifications-clear-all"));
             // The field gets just the first two characters of the code, which shows a half-typed
             // entry. Without an open dialog the picture is still taken.
             if (auto* dialog = ClearNotificationsDialog::current())
                 dialog->field()->setText(dialog->code().left(2));
             pump(300);
         }},
        {"notifications-deleting",
         destination::kNotifications,
         {1400},
         [](sandbox::Sandbox& box) {
             // Holding back the DELETE keeps row 802 in its deleting state while the hook pumps
             // and the picture is saved.
             sandbox::Failure slow;
             slow.delay = std::chrono::milliseconds(20000);
             box.fail("DELETE", "/v1/opac/notifications/802", slow, 1);
         },
         [](QWidget*) {
             // Looks through each top-level window and not just the app, so a button that sits in
             // a popup of its own is found too.
             for (QWidget* top : QApplication::topLevelWidgets()) {
                 if (auto* button = shown<QAbstractButton>(top, QStringLiteral("delete-notification-802")))
                     button->click();
             }
             // The confirmation dialog needs the event loop to open before current() can return
             // it.
             pump(500);
             if (auto* dialog = OpacConfirmationDialog::current())
                 dialog->confirmButton()->click();
             pump(800);
         }},
        {"notifications-saving",
         destination::kNotifications,
         {1400, 800},
         [](sandbox::Sandbox& box) {
             sandbox::Failure slow;
             slow.delay = std::chrono::milliseconds(20000);
             box.fail("PUT", "/v1/opac/notification-preferences", slow, 1);
         },
         [](QWidget* app) {
             // A setting is changed before saving, and the delayed PUT then keeps the card in its
             // saving state for the picture.
             press(app, QStringLiteral("notification-switch-sms_enabled"));
             press(app, QStringLiteral("notification-settings-save"));
             // In one column the settings card is at the end.
             if (auto* scroll = shown<QScrollArea>(app, QStringLiteral("notifications-page-scroll")))
                 scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
             pump(300);
         }},
    };

    for (const Shot& shot : shots) {
        for (const char* language : {"en", "ar"}) {
            for (const char* theme : {"light", "dark"}) {
                for (int width : shot.widths) {
                    // Each picture gets its own sandbox and app, so edited data or a deleted row
                    // can't reach the next one. The app is declared after the sandbox and is
                    // therefore destroyed first, while its server still exists.
                    sandbox::Sandbox box;
                    if (!box.start())
                        return 1;

                    OpacApp app;
                    auto* shell = test::startSignedIn(
                        app, box, program.platform,
                        {.language = QString::fromLatin1(language),
                         .theme = QString::fromLatin1(theme),
                         .width = width,
                         .preferences = {{QStringLiteral("opac_library"), QStringLiteral("dhanmondi")}}});
                    // Exit code 2 tells a failed sign-in from a sandbox that did not start, which
                    // gives 1.
                    if (!shell)
                        return 2;
                    // Runs after sign-in but before the destination is opened, so the changed data
                    // and failures are in place when the page is selected.
                    if (shot.before)
                        shot.before(box);
                    shell->_selectDestination(shot.destination);
                    pump(shot.wait);
                    if (shot.after)
                        shot.after(&app);
                    const QString file = program.file(QString::fromLatin1(shot.name), width, language, theme);
                    windowWithDialogs(&app).save(file);
                    // Dialogs are top-level windows, so one left open could show up in the next
                    // picture.
                    test::deleteDialogs();
                    box.clearFailures();
                }
            }
        }
    }
    return 0;
}
