// Writes screenshots of the reading-room page into docs/screenshots of the source tree, through the
// program's own root (its theme, language and sign-in gate) against the sandbox's sample data: the
// form with a priced summary, the reservations list, the cancel dialog with a refusal, a library
// without rooms and the library picker; 1400 and 800 px, English and Arabic, light and dark.
// Run with QT_QPA_PLATFORM=offscreen (not a test).
#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "services/reading_room_cancel_dialog.h"
#include "services/reading_room_reservation_page.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"
#include "widgets/opac_menu_popup.h"
#include "widgets/opac_select_field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

using namespace opac;
using opac::test::press;
using opac::test::pump;
using opac::test::shown;
using opac::test::windowWithDialogs;

namespace {

// A page without a scroll area stays where it is, but the wait still runs. Setting the bar to its
// own maximum lands on the last row however tall the content is at this width.
void scrollToEnd(QWidget* page) {
    if (auto* scroll = page->findChild<QScrollArea*>())
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    pump(200);
}

} // namespace

int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);

    // English gives 2 themes × 2 widths × 5 shots = 20 pictures and Arabic 2 × 2 × 3 = 12, so a
    // full run writes 32 files.
    for (const char* language : {"en", "ar"}) {
        for (const char* theme : {"light", "dark"}) {
            for (int width : {1400, 800}) {
                for (const char* shot : {"form", "list", "cancel", "no-rooms", "picker"}) {
                    const QString name = QString::fromLatin1(shot);
                    // Every view wide and narrow in English; in Arabic the form and the list.
                    if (QLatin1String(language) == QLatin1String("ar") && name != "form" && name != "list" &&
                        name != "cancel")
                        continue;
                    // Each picture starts from a new sandbox, so the refusal set up for the cancel
                    // shot can't leak into the next one. It is declared before the app and
                    // therefore destroyed after it, which keeps the server up while the app shuts
                    // down.
                    sandbox::Sandbox box;
                    // The exit code tells which step stopped the run: 1 for the sandbox, 2 for
                    // signing in, 3 for a page that was not found.
                    if (!box.start())
                        return 1;

                    // The map stays empty for the picker shot, because a library already stored in
                    // the preferences would answer the question the picker asks.
                    QVariantMap library;
                    if (name != "picker")
                        library.insert(QStringLiteral("opac_library"), name == "no-rooms"
                                                                           ? QStringLiteral("olaya")
                                                                           : QStringLiteral("dhanmondi"));
                    OpacApp app;
                    auto* shell = test::startSignedIn(app, box, program.platform,
                                                      {.language = QString::fromLatin1(language),
                                                       .theme = QString::fromLatin1(theme),
                                                       .width = width,
                                                       .preferences = library});
                    if (!shell)
                        return 2;
                    shell->_selectDestination(destination::kReadingRoom);
                    pump(1000);
                    auto* page = app.findChild<ReadingRoomReservationPage*>();
                    if (!page)
                        return 3;
                    if (name == "form") {
                        // The form is filled in the order it needs: a room and a day before
                        // availability is asked for, then a slot and a position, which complete
                        // the priced summary.
                        auto* rooms =
                            shown<OpacSelectField>(page, QStringLiteral("reading-room-room-select"));
                        QTest::mouseClick(rooms->trigger(), Qt::LeftButton);
                        pump(300);
                        rooms->itemRow(1)->click();
                        pump(300);
                        // Tomorrow, so that the day's times still lie ahead.
                        press(page, QStringLiteral("reading-room-date-field"));
                        // The calendar is looked up from the app and its button from the
                        // calendar's own window, because neither is searched for inside the page.
                        if (auto* calendar = app.findChild<QCalendarWidget*>()) {
                            calendar->setSelectedDate(page->firstBookableDay().addDays(1));
                            press(calendar->window(), QStringLiteral("reading-room-date-choose"));
                        }
                        press(page, QStringLiteral("reading-room-availability-action"));
                        press(page, QStringLiteral("reading-room-slot-1"));
                        press(page, QStringLiteral("reading-room-position-0"));
                    }
                    // The cancel shot scrolls as well, since its button belongs to a reservation
                    // in the list.
                    if (name == "list" || name == "cancel")
                        scrollToEnd(page);
                    if (name == "cancel") {
                        // The refusal has to be in place before the dialog is confirmed, or the
                        // DELETE would go through. The path ends in a slash because the
                        // reservation's number follows it.
                        box.fail(
                            "DELETE", "/v1/opac/reading-room-reservations/",
                            {422,
                             R"({"message":"Reservations can be cancelled up to one hour before they start."})"},
                            1);
                        press(page, QStringLiteral("cancel-reading-room-reservation-7001"));
                        if (auto* dialog = app.findChild<ReadingRoomCancelDialog*>())
                            dialog->confirmButton()->click();
                        // Gives the 422 time to come back and its message time to appear in the
                        // dialog before the picture is taken.
                        pump(800);
                    }
                    // The name takes the four values the loops vary, so that pictures of one run
                    // don't overwrite one another.
                    const QString file =
                        program.file(QStringLiteral("reading-room-") + name, width, language, theme);
                    windowWithDialogs(&app).save(file);
                    // Dialogs are removed while the app still exists, before the end of this pass
                    // destroys it.
                    test::deleteDialogs();
                }
            }
        }
    }
    return 0;
}
