// Writes a screenshot of every destination of the shell through the program's own root, in Arabic
// with the dark and the light theme, and of the keyboard focus on a primary button, a field, a menu
// entry and a list row in both themes, into the folder given (default docs/screenshots). Run with
// QT_QPA_PLATFORM=offscreen.
#include "fake_plugins.h"
#include "sandbox.h"
#include "screenshot_util.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"
#include "widgets/opac_header_select.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace opac;
using opac::test::pump;

namespace {

// The first shown widget under `root` whose name starts with `prefix` and that takes the focus by Tab.
QWidget* focusable(QWidget* root, const QString& prefix) {
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->isVisible() && widget->objectName().startsWith(prefix) &&
            (widget->focusPolicy() & Qt::TabFocus))
            return widget;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    test::ScreenshotProgram program(argc, argv);

    for (const char* theme : {"dark", "light"}) {
        sandbox::Sandbox box;
        if (!box.start())
            return 1;
        OpacApp app;
        HomeShell* shell =
            test::startSignedIn(app, box, program.platform,
                                {.language = QStringLiteral("ar"), .theme = QString::fromLatin1(theme)});
        if (!shell)
            return 2;
        for (int index = 0; index < destination::kCount; ++index) {
            shell->_selectDestination(index);
            pump(900);
            test::windowWithDialogs(&app).save(QStringLiteral("%1/page-%2-ar-%3.png")
                                                   .arg(program.out)
                                                   .arg(index, 2, 10, QLatin1Char('0'))
                                                   .arg(QLatin1String(theme)));
        }
    }

    // The sign-in screen, wide and narrow.
    for (const char* theme : {"dark", "light"}) {
        for (int width : {1400, 800}) {
            sandbox::Sandbox box;
            if (!box.start())
                return 1;
            OpacApp app;
            test::startSignedIn(app, box, program.platform,
                                {.language = QStringLiteral("ar"),
                                 .theme = QString::fromLatin1(theme),
                                 .width = width,
                                 .session = false});
            test::windowWithDialogs(&app).save(QStringLiteral("%1/sign-in-%2-ar-%3.png")
                                                   .arg(program.out)
                                                   .arg(width)
                                                   .arg(QLatin1String(theme)));
        }
    }

    // The focus ring, reached with the keyboard, in English.
    for (const char* theme : {"light", "dark"}) {
        sandbox::Sandbox box;
        if (!box.start())
            return 1;
        OpacApp app;
        HomeShell* shell =
            test::startSignedIn(app, box, program.platform, {.theme = QString::fromLatin1(theme)});
        if (!shell)
            return 2;
        // A key pressed first: the ring shows the focus of a member who uses the keyboard.
        auto focusByKeyboard = [&](QWidget* widget) {
            if (!widget)
                return;
            QTest::keyClick(&app, Qt::Key_Shift);
            widget->setFocus(Qt::TabFocusReason);
        };
        auto shot = [&](const char* what) {
            pump(400);
            test::windowWithDialogs(&app).save(
                QStringLiteral("%1/focus-%2-%3.png")
                    .arg(program.out, QLatin1String(what), QLatin1String(theme)));
        };
        shell->_selectDestination(destination::kSearch);
        pump(900);
        focusByKeyboard(focusable(&app, QStringLiteral("catalog-search-submit")));
        shot("primary-button");
        focusByKeyboard(focusable(&app, QStringLiteral("catalog-search-query")));
        shot("field");
        shell->_selectDestination(destination::kMore);
        pump(900);
        focusByKeyboard(focusable(shell->currentPage(), QStringLiteral("more-tile-")));
        shot("list-row");
        if (auto* select = test::shown<OpacHeaderSelect>(&app, QStringLiteral("header-library-select"))) {
            focusByKeyboard(select->trigger());
            QTest::keyClick(select->trigger(), Qt::Key_Space);
            pump(400);
            if (QWidget* focus = QApplication::focusWidget())
                QTest::keyClick(focus, Qt::Key_Down);
        }
        shot("menu-entry");
    }
    return 0;
}
