// Writes screenshots of the account overview and record lists into docs/screenshots of the source tree,
// through the program's own root (its theme, language and sign-in gate) against the sandbox's sample data:
// the overview (loading, failed, full, a member with nothing), each record list (full, empty, failed), a
// renewal at work, the loan-history filter with both dates set and the change-password dialog with
// its strength line and messages; 1400 and 420 px, English and Arabic, light and dark.
// Run with QT_QPA_PLATFORM=offscreen (not a test). An optional second argument keeps only the shots
// whose name contains it.
#include "account/account_page.h"
#include "account/account_password_dialog.h"
#include "account/account_records_page.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

using namespace opac;
using opac::test::pump;
using opac::test::shown;
using opac::test::windowWithDialogs;

namespace {

// Runs one table of shots through four nested loops (language, theme, width, shot) and saves one
// image for each combination that passes the filters. Each image gets its own sandbox and its own
// signed-in app, so nothing done for one shot carries over to the next. Within a shot the order
// matters: sign in, arm a failure if the shot needs one, open the account page, open a list, act
// on it, then save. The shot's name drives both the file name and these special steps, by exact
// comparison.
struct Shot {
    const char* name;
    // Sign-in uses this id: m-417 has records to show, m-982 supplies the empty views.
    const char* member; // sandbox member id
    // Passed to openList as it stands, so the spelling is that of the list key and not of the
    // shot: "loanHistory" here, "loan-history" in the name.
    const char* list;   // record list to open, or nullptr for the overview
};

// A new entry without a branch of its own in main gets the plain view of its member and list.
// Renaming an entry means changing the comparisons in main and in wanted too.
const Shot kShots[] = {
    {"overview", "m-417", nullptr},
    {"overview-loading", "m-417", nullptr},
    {"overview-failed", "m-417", nullptr},
    {"overview-empty", "m-982", nullptr},
    {"password", "m-417", nullptr},
    {"loans", "m-417", "loans"},
    {"loans-working", "m-417", "loans"},
    {"holds", "m-417", "holds"},
    {"loan-history", "m-417", "loanHistory"},
    {"loan-history-dates", "m-417", "loanHistory"},
    {"transactions", "m-417", "transactions"},
    {"loans-empty", "m-982", "loans"},
    {"holds-empty", "m-982", "holds"},
    {"loan-history-empty", "m-982", "loanHistory"},
    {"transactions-empty", "m-982", "transactions"},
    {"loans-failed", "m-417", "loans"},
};

// Everything wide and narrow in English, light and dark; in Arabic the main views.
bool wanted(const QString& name, const QString& language) {
    // All 16 shots, in two themes and two widths: 64 images.
    if (language == QLatin1String("en"))
        return true;
    // Whole names are compared, so "loans" does not let "loans-failed" through. These eight names
    // give 32 Arabic images, 96 in all with the English ones.
    return name == "overview" || name == "password" || name == "loans" || name == "holds" ||
           name == "loan-history" || name == "loan-history-dates" || name == "transactions" ||
           name == "loans-working";
}

} // namespace

// The first shot that cannot be set up ends the whole run: 1 when the sandbox does not start, 2
// without a shell, 3 without an account page. Images saved before that stay on disk.
int main(int argc, char** argv) {
    // Declared outside the loops because every app is started with its platform and so must not
    // outlive it.
    test::ScreenshotProgram program(argc, argv);

    for (const char* language : {"en", "ar"}) {
        for (const char* theme : {"light", "dark"}) {
            for (int width : {1400, 420}) {
                for (const Shot& shot : kShots) {
                    const QString name = QString::fromLatin1(shot.name);
                    const QString file =
                        program.file(QStringLiteral("account-") + name, width, language, theme);
                    // Checked before a sandbox or app is built, so a skipped combination costs
                    // almost nothing. The filter looks at the result of program.file, so it can
                    // also match the "account-" prefix.
                    if (!wanted(name, QLatin1String(language)) ||
                        (!program.only.isEmpty() && !file.contains(program.only)))
                        continue;
                    // Declared before the app and therefore destroyed after it: the client is gone
                    // before its server stops. The default port 0 takes any free port.
                    sandbox::Sandbox box;
                    if (!box.start())
                        return 1;

                    OpacApp app;
                    auto* shell = test::startSignedIn(
                        app, box, program.platform,
                        {.language = QString::fromLatin1(language),
                         .theme = QString::fromLatin1(theme),
                         .width = width,
                         .member = shot.member,
                         .preferences = {{QStringLiteral("opac_library"), QStringLiteral("dhanmondi")}}});
                    if (!shell)
                        return 2;
                    // Failures are armed only after sign-in, so that a request made while signing
                    // in cannot use up the single one. Status 0 keeps the real answer and only
                    // delays it by 5000 ms.
                    if (name == "overview-loading")
                        box.fail("GET", "/v1/opac/account", {0, {}, std::chrono::milliseconds(5000)}, 1);
                    if (name == "overview-failed")
                        box.fail("GET", "/v1/opac/account", {500, R"({"message":"Down"})"}, 1);
                    if (name == "loans-failed")
                        box.fail("GET", "/v1/opac/loans", {500, R"({"message":"Down"})"}, 1);
                    // The POST method and the trailing slash leave the GET that fills the list
                    // undelayed; only the renewal is held back.
                    if (name == "loans-working")
                        box.fail("POST", "/v1/opac/loans/", {0, {}, std::chrono::milliseconds(5000)}, 1);
                    shell->_selectDestination(destination::kAccount);
                    // 400 ms is well inside the 5000 ms delay, so the overview is still waiting
                    // for its answer when the image is taken.
                    pump(name == "overview-loading" ? 400 : 1000);
                    auto* page = app.findChild<AccountPage*>();
                    if (!page)
                        return 3;
                    if (shot.list) {
                        // Two lists have a title key that differs from the list key: "loans" uses
                        // "currentLoans" and "transactions" uses "transactionHistory". The others,
                        // such as "holds", use one key for both.
                        page->openList(QString::fromLatin1(shot.list),
                                       OpacStrings::get(QString::fromLatin1(language),
                                                        QString::fromLatin1(shot.list) == "transactions"
                                                            ? QStringLiteral("transactionHistory")
                                                        : QString::fromLatin1(shot.list) == "loans"
                                                            ? QStringLiteral("currentLoans")
                                                            : QString::fromLatin1(shot.list)));
                        pump(1000);
                    }
                    AccountRecordsPage* records = page->openRecords();
                    if (name == "loan-history-dates" && records) {
                        AccountRecordsPage::HistoryChange change;
                        change.from = QDate(2025, 6, 1);
                        change.to = QDate(2026, 6, 30);
                        records->_updateHistoryQuery(change);
                        pump(1000);
                    }
                    // The image is taken about 500 ms after the confirmation, while the renewal's
                    // answer is still held back.
                    if (name == "loans-working" && records) {
                        if (auto* renew =
                                shown<QAbstractButton>(records, QStringLiteral("account-renew-action-5101")))
                            renew->click();
                        pump(400);
                        // The confirm button is looked for inside the app first, then in every
                        // top-level window, which covers a dialog that is a window of its own.
                        if (auto* confirm =
                                shown<QAbstractButton>(&app, QStringLiteral("opac-confirm-action")))
                            confirm->click();
                        else
                            for (QWidget* top : QApplication::topLevelWidgets())
                                if (auto* button =
                                        shown<QAbstractButton>(top, QStringLiteral("opac-confirm-action")))
                                    button->click();
                        pump(500);
                    }
                    if (name == "password") {
                        if (auto* button =
                                shown<QAbstractButton>(page, QStringLiteral("account-change-password")))
                            button->click();
                        pump(500);
                        if (OpacPasswordDialog* dialog = OpacPasswordDialog::current()) {
                            // The confirmation lacks the last character, "reading2" against
                            // "reading20", so the two entries do not match when the form is
                            // submitted.
                            QTest::keyClicks(
                                dialog->findChild<QLineEdit*>(QStringLiteral("password-field-new")),
                                QStringLiteral("reading20"));
                            QTest::keyClicks(
                                dialog->findChild<QLineEdit*>(QStringLiteral("password-field-confirm")),
                                QStringLiteral("reading2"));
                            dialog->_submit();
                        }
                        pump(300);
                    }
                    windowWithDialogs(&app).save(file);
                    // Done before the next shot, whose searches through the top-level windows and
                    // OpacPasswordDialog::current() could otherwise find a dialog left from this
                    // one.
                    test::deleteDialogs();
                }
            }
        }
    }
    return 0;
}
