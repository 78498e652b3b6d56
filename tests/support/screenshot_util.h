#pragma once

#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSettings>
#include <QVariantMap>
#include <QWidget>

#include <string>

// What the screenshot tools share: their start, starting the program signed in, letting it run for
// a while, finding and pressing the shown widget of a name, and grabbing a window with the dialogs
// and menus above it.
namespace opac::test {

// The start of a screenshot program, made first thing in its main: the test environment made private
// (before the application exists), the application, the fake platform as the program's, and the
// folder the shots go to (the first argument, else docs/screenshots), made. `only` is the second
// argument (empty without one): the programs that take it write only the shots whose file name holds
// it.
class ScreenshotProgram {
    struct Isolated {
        Isolated() { isolateTestEnvironment(); }
    };
    Isolated _isolated;

public:
    ScreenshotProgram(int& argc, char** argv)
        : application(argc, argv),
          out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots")),
          only(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString()) {
        QDir().mkpath(out);
        OpacPlatform::setRegistrar(&platform.registrar);
    }

    // The file of a shot: "<out>/<name>-<width>-<language>-<theme>.png".
    QString file(const QString& name, int width, const char* language, const char* theme) const {
        return QStringLiteral("%1/%2-%3-%4-%5.png")
            .arg(out, name)
            .arg(width)
            .arg(QLatin1String(language), QLatin1String(theme));
    }

    QApplication application;
    FakePlatform platform;
    const QString out;
    const QString only;
};

// Deletes the dialogs left standing after a shot (closing one can delete another: only the ones
// still there are deleted).
inline void deleteDialogs() {
    QList<QPointer<QDialog>> dialogs;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(top))
            dialogs.append(dialog);
    }
    for (const QPointer<QDialog>& dialog : dialogs)
        delete dialog.data();
}

inline void pump(int ms = 600) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // What the last turn posted (a widget that a layout shows later, say) is delivered too: on a
    // loaded machine a turn can end just after a page has made its widgets.
    QCoreApplication::sendPostedEvents();
}

template <typename T = QWidget> T* shown(QWidget* root, const QString& name) {
    for (T* widget : root->findChildren<T*>(name)) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

inline void press(QWidget* root, const QString& name, int settleMs = 400) {
    if (auto* button = shown<QAbstractButton>(root, name))
        button->click();
    pump(settleMs);
}

// The window with the dialogs and open menus that stand above it.
inline QImage windowWithDialogs(QWidget* window) {
    QImage image = window->grab().toImage();
    QPainter painter(&image);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible() &&
            (qobject_cast<QDialog*>(top) || top->windowType() == Qt::Popup))
            painter.drawPixmap(top->pos() - window->pos(), top->grab());
    }
    return image;
}

// How a screenshot finds the program: a member who signed in on an earlier run, in a language and
// a theme ("light" or "dark"), in a window of a size.
struct SignedInStart {
    QString language = QStringLiteral("en");
    QString theme = QStringLiteral("light");
    int width = 1400;
    int height = 900;
    std::string member = "m-417";
    QString tenant = QStringLiteral("crescent");
    int settleMs = 1200;          // for the first loads
    QVariantMap preferences = {}; // further stored choices (the active library)
    bool session = true;          // false: no session is stored, the sign-in screen shows
};

// Starts `app` through the program's own root as it starts for such a member: the backend is `box`
// (started, with any routes and failures of the shot already set), the session and the stored
// choices are the member's, the window has the size. Returns the shell, or null when the root did
// not show it (the sign-in screen, without a session).
inline HomeShell* startSignedIn(OpacApp& app, sandbox::Sandbox& box, FakePlatform& platform,
                                const SignedInStart& start) {
    OpacPlatform::setConfig({QString::fromStdString(box.baseUrl()), QString(), QStringLiteral("opac")});
    platform.secureStorage.values.remove(QStringLiteral("opac_token"));
    if (start.session)
        platform.secureStorage.values.insert(QStringLiteral("opac_token"),
                                             QString::fromStdString(box.issueToken(start.member)));
    QSettings& prefs = opacPreferences();
    prefs.clear();
    prefs.setValue(QStringLiteral("opac_language"), start.language);
    prefs.setValue(QStringLiteral("opac_theme"), start.theme);
    prefs.setValue(QStringLiteral("opac_tenant"), start.tenant);
    for (auto it = start.preferences.begin(); it != start.preferences.end(); ++it)
        prefs.setValue(it.key(), it.value());
    app.resize(start.width, start.height);
    app.start();
    app.show();
    pump(start.settleMs);
    return qobject_cast<HomeShell*>(app.currentScreen());
}

} // namespace opac::test
