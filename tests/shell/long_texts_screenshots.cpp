// Writes screenshots of the pages that show the backend's long texts into docs/screenshots of the
// source tree (run by hand, not a test): titles, reasons, names and messages of 5,000 characters, with
// spaces and without, in the account's record lists, the renew confirmation, the header's bell menu and
// the library calendar; and the reading-list editor of three titles in a window 730 px tall. Through
// the program's own start-up (its theme, language and layout direction), 800 and 1400 px wide,
// English and Arabic, light and dark (each shot in four of those). Run with QT_QPA_PLATFORM=offscreen.
// An optional second argument keeps only the shots whose file name contains it.
#include "account/account_page.h"
#include "account/account_records_page.h"
#include "catalog/shelf_editor_dialog.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "fake_plugins.h"
#include "long_texts.h"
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
#include <QScrollArea>
#include <QScrollBar>

using namespace opac;
using opac::test::pump;
using opac::test::shown;

namespace {

struct Variant {
    int width;
    const char* language;
    const char* theme;
};

// Each size, language and theme twice over four shots, not every combination.
const Variant kVariants[] = {
    {800, "en", "light"},
    {800, "ar", "dark"},
    {1400, "en", "dark"},
    {1400, "ar", "light"},
};

struct Shot {
    const char* name;
    int destination;
    const char* list = nullptr; // record list of the account page
    int height = 760;
};

const Shot kShots[] = {
    {"long-loans", destination::kAccount, "loans"},
    {"long-renew", destination::kAccount, "loans"},
    {"long-holds", destination::kAccount, "holds"},
    {"long-loan-history", destination::kAccount, "loanHistory"},
    {"long-transactions", destination::kAccount, "transactions"},
    {"long-bell", destination::kHome},
    {"long-calendar", destination::kLibrary},
    {"shelf-editor-730", destination::kReadingLists, nullptr, 730},
};

// Scrolls the page that holds `widget` so that it stands near the top of the window.
void scrollTo(QWidget* widget, int above) {
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up); scroll && scroll->widget()) {
            scroll->verticalScrollBar()->setValue(widget->mapTo(scroll->widget(), QPoint(0, 0)).y() - above);
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);
    // March 2026: the calendar's month with the most entries.
    OpacPlatform::setClock([] { return QDateTime(QDate(2026, 3, 15), QTime(10, 0)); });

    for (const Shot& shot : kShots) {
        for (const Variant& variant : kVariants) {
            const QString name = QString::fromLatin1(shot.name);
            const QString file = program.file(name, variant.width, variant.language, variant.theme);
            if (!program.only.isEmpty() && !file.contains(program.only))
                continue;
            sandbox::Sandbox box;
            if (!box.start())
                return 1;
            if (name != QLatin1String("shelf-editor-730"))
                test::lengthen(box);
            OpacApp app;
            HomeShell* shell = test::startSignedIn(
                app, box, program.platform,
                {.language = QString::fromLatin1(variant.language),
                 .theme = QString::fromLatin1(variant.theme),
                 .width = variant.width,
                 .height = shot.height,
                 .preferences = {{QStringLiteral("opac_library"), QStringLiteral("dhanmondi")}}});
            if (!shell)
                return 2;
            shell->_selectDestination(shot.destination);
            pump(1200);
            if (shot.list) {
                auto* account = app.findChild<AccountPage*>();
                if (!account)
                    return 3;
                const QString list = QString::fromLatin1(shot.list);
                const QString heading = list == QLatin1String("loans") ? QStringLiteral("currentLoans")
                                        : list == QLatin1String("transactions")
                                            ? QStringLiteral("transactionHistory")
                                            : list;
                account->openList(list, OpacStrings::get(QString::fromLatin1(variant.language), heading));
                pump(1200);
            }
            if (name == QLatin1String("long-renew"))
                test::press(&app, QStringLiteral("account-renew-action-5101"), 600);
            if (name == QLatin1String("long-bell"))
                test::press(&app, QStringLiteral("header-notifications-menu"), 600);
            if (name == QLatin1String("long-calendar")) {
                // Narrow, the list of the month's closures stands under the grid: its lower weeks and the
                // list.
                auto* calendar = app.findChild<QWidget*>(QStringLiteral("library-calendar"));
                auto* panel = app.findChild<QWidget*>(QStringLiteral("library-calendar-panel"));
                scrollTo(variant.width < 1000 && panel ? panel : calendar, variant.width < 1000 ? 260 : 8);
                pump(400);
            }
            if (name == QLatin1String("shelf-editor-730"))
                test::press(&app, QStringLiteral("shelf-open-11"), 1200);
            test::windowWithDialogs(&app).save(file);
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top != &app && top->isVisible() && top->windowType() == Qt::Popup)
                    top->close();
            }
            if (auto* open = OpacConfirmationDialog::current())
                open->reject();
            if (auto* open = ShelfEditorDialog::current())
                open->done(0);
            pump(50);
        }
    }
    return 0;
}
