// Writes screenshots of member services and of joining the library into docs/screenshots of the
// source tree, through the program's own root (its theme, language and sign-in gate) against the
// sandbox's sample data: the services page with an open history, nothing offered, the application
// dialog with its error and the delete dialog; the membership request with validation messages,
// after success, closed, and its load error. 1400 and 800 px, English and Arabic, light and dark.
// Run with QT_QPA_PLATFORM=offscreen (not a test).
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "services/member_service_application_dialog.h"
#include "services/member_service_delete_dialog.h"
#include "services/member_service_request_card.h"
#include "services/member_services_page.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_text_field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolButton>

using namespace opac;
using opac::test::pump;
using opac::test::shown;
using opac::test::windowWithDialogs;

namespace {

// Presses the named widget under root with the same last argument, 500, for each call in this
// program. Callers pass the app, the services page or an open dialog as root.
void press(QWidget* root, const QString& name) {
    test::press(root, name, 500);
}

} // namespace

int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);

    // Each name selects the steps below by comparison and also goes into the file name, so
    // renaming one means changing both places. Eight names in two languages, two themes and two
    // widths make 64 pictures.
    const QStringList services{"services-full", "services-nothing-offered", "services-application-error",
                               "services-delete"};
    const QStringList joining{"join-validation", "join-success", "join-closed", "join-load-error"};
    for (const char* language : {"en", "ar"}) {
        for (const char* theme : {"light", "dark"}) {
            for (int width : {1400, 800}) {
                for (const QString& name : services + joining) {
                    // The prefix alone decides the branch: a name starting with "join" begins
                    // without a session at the login screen, and the others begin signed in. A new
                    // name in either list has to keep to this.
                    const bool join = name.startsWith(QLatin1String("join"));
                    // A new sandbox for each picture keeps changed data, failures and submitted
                    // forms out of the next one. It is declared before the app, so it is destroyed
                    // after it and outlives its client.
                    sandbox::Sandbox box;
                    if (!box.start())
                        return 1;
                    // The sample data and the failures for loading are changed before the app
                    // starts, so its first requests already meet them.
                    if (name == "services-nothing-offered")
                        box.updateData("service_requests", [](sandbox::Json& data) {
                            data["capabilities"] = sandbox::Json::object();
                        });
                    if (name == "join-closed")
                        box.updateData("registration",
                                       [](sandbox::Json& data) { data["registration"]["enabled"] = false; });
                    if (name == "join-load-error")
                        box.fail("GET", "/v1/opac/registration/settings", {500, R"({"message":"down"})"}, -1);

                    OpacApp app;
                    test::startSignedIn(
                        app, box, program.platform,
                        {.language = QString::fromLatin1(language),
                         .theme = QString::fromLatin1(theme),
                         .width = width,
                         .preferences = {{QStringLiteral("opac_library"), QStringLiteral("dhanmondi")}},
                         .session = !join});
                    if (join) {
                        press(&app, QStringLiteral("login-join"));
                        // Gives the membership form time to load its settings and appear before
                        // its fields are looked up.
                        pump(800);
                        // Only the email is filled in, with a domain that has no dot. The name,
                        // phone, passwords, library and terms stay untouched, so the submit has
                        // several fields to complain about.
                        if (name == "join-validation") {
                            if (auto* email =
                                    shown<OpacTextField>(&app, QStringLiteral("join-library-email")))
                                QTest::keyClicks(email, QStringLiteral("nadia@example"));
                            press(&app, QStringLiteral("join-library-submit"));
                        }
                        if (name == "join-success") {
                            // Types into the field with this name, and skips it quietly if shown()
                            // finds none.
                            const auto type = [&](const char* key, const QString& text) {
                                if (QWidget* field = shown(&app, QString::fromLatin1(key)))
                                    QTest::keyClicks(field, text);
                            };
                            type("join-library-name", QStringLiteral("Nadia Islam"));
                            type("join-library-email", QStringLiteral("nadia.islam@example.net"));
                            type("join-library-phone", QStringLiteral("01711222333"));
                            // Both password fields get the same text, so the confirmation matches.
                            type("join-library-password", QStringLiteral("reading-2027"));
                            type("join-library-confirm-password", QStringLiteral("reading-2027"));
                            if (auto* library =
                                    shown<OpacSelectField>(&app, QStringLiteral("join-library-library"))) {
                                // The list is opened through its trigger and given 300 ms before
                                // its first row is clicked. The second wait lets the choice settle
                                // before the form goes on.
                                QTest::mouseClick(library->trigger(), Qt::LeftButton);
                                pump(300);
                                library->itemRow(0)->click();
                                pump(300);
                            }
                            // click() toggles the box, so this relies on the terms starting
                            // unticked.
                            if (auto* terms = shown<QCheckBox>(&app, QStringLiteral("join-library-terms")))
                                terms->click();
                            press(&app, QStringLiteral("join-library-submit"));
                            pump(800);
                        }
                    } else {
                        auto* shell = qobject_cast<HomeShell*>(app.currentScreen());
                        // The exit code tells which step stopped the run: 1 for the sandbox, 2 for
                        // the home shell after sign-in, 3 for the services page.
                        if (!shell)
                            return 2;
                        shell->_selectDestination(destination::kMemberServices);
                        pump(1200);
                        auto* page = app.findChild<MemberServicesPage*>();
                        if (!page)
                            return 3;
                        if (name == "services-full") {
                            if (auto* history = shown<MemberServiceHistorySection>(
                                    page, QStringLiteral("member-service-history-3f2a-9c1b-77")))
                                history->setExpanded(true);
                            // Opening the history changes the height of the content, so the layout
                            // has to settle before the position below is measured.
                            pump(300);
                            if (QWidget* section = page->requestsSection()) {
                                QScrollBar* bar = page->scrollArea()->verticalScrollBar();
                                // The position is taken within the scrolled content, so the
                                // current scroll offset does not affect it. Subtracting 260 leaves
                                // that many pixels of the content above visible: a section at 900
                                // scrolls to 640. One at 200 would give -60, which the scroll bar
                                // limits to its minimum.
                                bar->setValue(section->mapTo(page->scrollArea()->widget(), QPoint(0, 0)).y() -
                                              260);
                            }
                            pump(300);
                        }
                        if (name == "services-application-error") {
                            // Set after the page has loaded and for POST only, so the page itself
                            // shows normally and the failure meets the submit further down.
                            box.fail("POST", "/v1/opac/service-requests", {500, R"({"message":"down"})"});
                            // No name is given to findChild, so it takes the first button it finds
                            // inside the card.
                            if (auto* card = shown(page, QStringLiteral("title_request-service-card")))
                                if (auto* button = card->findChild<QAbstractButton*>())
                                    button->click();
                            pump(500);
                            // The dialog is fetched through its own current(), not searched for
                            // under the page. If it did not open, the fields are skipped and the
                            // page is pictured alone.
                            if (auto* dialog = MemberServiceApplicationDialog::current()) {
                                if (auto* title =
                                        dialog->findChild<OpacTextField*>("member-service-title-field"))
                                    QTest::keyClicks(title, QStringLiteral("Padma Nadir Majhi"));
                                if (auto* author =
                                        dialog->findChild<OpacTextField*>("member-service-author-field"))
                                    QTest::keyClicks(author, QStringLiteral("Manik Bandopadhyay"));
                                if (auto* message =
                                        dialog->findChild<QPlainTextEdit*>("member-service-message-field"))
                                    QTest::keyClicks(message,
                                                     QStringLiteral("The 1936 edition if you can find it."));
                                // The dialog is the root here, so the lookup starts from it and
                                // not from the page behind. The wait after it leaves time for the
                                // 500 answer to arrive and be shown.
                                press(dialog, QStringLiteral("member-service-application-submit"));
                                pump(800);
                            }
                        }
                        if (name == "services-delete") {
                            press(page, QStringLiteral("member-service-delete-3f2a-9c1b-77"));
                            // The code typed is the first group of the request number
                            // 3f2a-9c1b-77. The steps stop there without confirming, so the
                            // picture shows the dialog filled in and still open.
                            if (auto* dialog = MemberServiceDeleteDialog::current())
                                QTest::keyClicks(dialog->codeField(), QStringLiteral("3f2a"));
                            pump(300);
                        }
                    }
                    const QString file = program.file(name, width, language, theme);
                    // The picture has to be taken while the dialogs still exist. They are deleted
                    // only afterwards, and before the app and the sandbox go out of scope, so the
                    // next round starts without them.
                    windowWithDialogs(&app).save(file);
                    test::deleteDialogs();
                }
            }
        }
    }
    return 0;
}
