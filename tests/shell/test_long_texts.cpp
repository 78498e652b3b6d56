// Texts of 5,000 characters from the backend (with spaces and without) on the pages that show them:
// the page keeps to the window's width (nothing scrolls sideways), every shown button lies inside the
// window, and no dialog is taller or wider than the window. At 800 and 1400 pixels, through the
// program's own start-up.
#include "account/account_page.h"
#include "account/account_records_page.h"
#include "fake_plugins.h"
#include "long_texts.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "shell/home_shell.h"
#include "shell/home_shell_frame.h"
#include "shell/opac_app.h"
#include "test_support.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_menu_popup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace opac;

namespace {

// Inside the home page's strips of books, which scroll sideways by design.
bool inStrip(const QWidget* widget) {
    // The walk starts at the widget itself, so the strip's own scroll area counts as inside, and
    // so does anything nested in it at any depth. A null widget gives false.
    for (; widget; widget = widget->parentWidget())
        if (widget->objectName() == QLatin1String("book-section-strip"))
            return true;
    return false;
}

// Nothing scrolls sideways, and every shown button lies within the window's width.
void checkFits(QWidget* window, const char* where) {
    // Sizes below are read once, without retrying, so pending layout work has to run first. A
    // failed check leaves only this function: the test is marked as failed and the caller goes on.
    test::pump(300);
    // Global coordinates give buttons at any depth of nesting one common frame to be compared in.
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    // A horizontal maximum of 0 means the content is no wider than the viewport. Hidden areas are
    // passed over, since pages that are not showing may hold stale sizes.
    for (auto* scroll : window->findChildren<QScrollArea*>()) {
        if (scroll->isVisible() && !inStrip(scroll))
            QVERIFY2(scroll->horizontalScrollBar()->maximum() == 0,
                     qPrintable(QStringLiteral("%1: %2 scrolls sideways by %3")
                                    .arg(QLatin1String(where), scroll->objectName())
                                    .arg(scroll->horizontalScrollBar()->maximum())));
    }
    // This catches content that demands more width than the window has, even where no scroll area
    // reports it.
    QVERIFY2(window->minimumSizeHint().width() <= window->width(), where);
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->width() <= 0 || inStrip(button))
            continue;
        const QRect box(button->mapToGlobal(QPoint(0, 0)), button->size());
        // One pixel of slack on each side. QRect::right() is left + width - 1, so a window at 100
        // that is 800 wide ends at 899, and a button may reach 900 but not 901. Only the
        // horizontal edges count, because a page may scroll down.
        QVERIFY2(box.left() >= area.left() - 1 && box.right() <= area.right() + 1,
                 qPrintable(QStringLiteral("%1: %2 at %3..%4 outside %5..%6")
                                .arg(QLatin1String(where), button->objectName())
                                .arg(box.left())
                                .arg(box.right())
                                .arg(area.left())
                                .arg(area.right())));
    }
}

void checkDialogFits(QWidget* window, const char* where) {
    // The dialog may appear some time after the press, so this polls for it, and the pointer is
    // fetched only once there is one.
    QTRY_VERIFY2(OpacConfirmationDialog::current(), where);
    OpacConfirmationDialog* dialog = OpacConfirmationDialog::current();
    test::pump(200);
    QVERIFY2(dialog->height() <= window->height(), qPrintable(QStringLiteral("%1: %2 px tall in %3")
                                                                  .arg(QLatin1String(where))
                                                                  .arg(dialog->height())
                                                                  .arg(window->height())));
    QVERIFY2(dialog->width() <= window->width(), where);
    auto* confirm = dialog->findChild<QAbstractButton*>(QStringLiteral("opac-confirm-action"));
    QVERIFY(confirm && confirm->isVisible());
    // A dialog can fit the window while its text pushes the button past the dialog's own edge, so
    // the button is checked on both axes in the dialog's coordinates.
    QVERIFY2(dialog->rect().contains(QRect(confirm->mapTo(dialog, QPoint(0, 0)), confirm->size())), where);
    // Rejecting leaves the renewal or deletion unconfirmed and clears the dialog away before the
    // next list is opened.
    dialog->reject();
    test::pump(200);
}

} // namespace

// Each data row starts the program anew and walks one window through the account lists, the other
// pages and the bell menu, so every step begins from the state the previous one left.
class TestLongTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::isolateTestEnvironment(); }

    void pagesKeepToTheWindow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        // Each row pairs a width with a language. Arabic is written right to left, which makes the
        // left edge as important as the right one.
        QTest::newRow("800 en") << 800 << QStringLiteral("en");
        QTest::newRow("1400 ar") << 1400 << QStringLiteral("ar");
    }
    void pagesKeepToTheWindow() {
        QFETCH(int, width);
        QFETCH(QString, language);
        // The platform and the sandbox are declared before the app, so they are destroyed after it
        // and outlive its use of them.
        test::FakePlatform platform;
        OpacPlatform::setRegistrar(&platform.registrar);
        sandbox::Sandbox box;
        QVERIFY(box.start());
        // Done before the app starts, so that its first requests already meet the long texts.
        test::lengthen(box);
        OpacApp app;
        HomeShell* shell = test::startSignedIn(
            app, box, platform,
            {.language = language,
             .width = width,
             .height = 760,
             .preferences = {{QStringLiteral("opac_library"), QStringLiteral("dhanmondi")}}});
        QVERIFY(shell);

        shell->_selectDestination(destination::kAccount);
        test::pump(800);
        auto* account = app.findChild<AccountPage*>();
        QVERIFY(account);
        for (const char* kind : {"loans", "holds", "loanHistory", "transactions"}) {
            account->openList(QLatin1String(kind), QLatin1String(kind));
            // Two waits: first for the records page to exist, then for its list, which is looked
            // up inside that page.
            QTRY_VERIFY(account->openRecords());
            QTRY_VERIFY(account->openRecords()->findChild<QWidget*>(QStringLiteral("account-records-list")));
            test::pump(600);
            checkFits(&app, kind);
            if (QString::fromLatin1(kind) == QLatin1String("loans")) {
                // The rows come a batch a frame: the button is there once they are in.
                QTRY_VERIFY(test::shown<QAbstractButton>(&app, QStringLiteral("account-renew-action-5101")));
                test::press(&app, QStringLiteral("account-renew-action-5101"), 300);
                checkDialogFits(&app, "renew");
            }
            if (QString::fromLatin1(kind) == QLatin1String("holds")) {
                // The rows come a batch a frame: the button is there once they are in.
                QTRY_VERIFY(
                    test::shown<QAbstractButton>(&app, QStringLiteral("account-hold-delete-action-6199")));
                test::press(&app, QStringLiteral("account-hold-delete-action-6199"), 300);
                checkDialogFits(&app, "delete");
            }
        }

        // The home page's attention cards name the overdue loan.
        shell->_selectDestination(destination::kHome);
        test::pump(1000);
        checkFits(&app, "home");
        shell->_selectDestination(destination::kSearch);
        test::pump(1200);
        checkFits(&app, "search");
        shell->_selectDestination(destination::kSavedSearches);
        test::pump(1000);
        checkFits(&app, "saved searches");
        shell->_selectDestination(destination::kNotifications);
        test::pump(1000);
        checkFits(&app, "notifications");

        // The bell menu: rows of a few lines each, inside the window.
        if (auto* bell = test::shown<QAbstractButton>(&app, QStringLiteral("header-notifications-menu"))) {
            bell->click();
            test::pump(400);
            auto* popup = app.findChild<OpacMenuPopup*>(QStringLiteral("header-notifications-popup"));
            QVERIFY(popup && popup->isVisible());
            QVERIFY2(popup->height() <= app.height(), qPrintable(QString::number(popup->height())));
            QVERIFY(popup->width() <= app.width());
            for (auto* row : popup->findChildren<QAbstractButton*>()) {
                // The prefix picks out the notification rows; the popup's other buttons are not
                // held to this limit. A row of 199 pixels passes and one of 200 fails.
                if (row->objectName().startsWith(QLatin1String("header-notification-")))
                    QVERIFY2(row->height() < 200, qPrintable(QString::number(row->height())));
            }
            popup->close();
        }
    }
};

QTEST_MAIN(TestLongTexts)
#include "test_long_texts.moc"
