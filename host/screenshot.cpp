#include "screenshot.h"

#include "host_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace opac::host {

namespace {

void save(HostWindow& window, const QString& file) {
    // What the display shows, where there is one (Xvfb); the widget's own rendering otherwise.
    QScreen* screen = window.screen();
    QPixmap shot;
    if (screen && QGuiApplication::platformName() == QLatin1String("xcb"))
        shot = screen->grabWindow(window.winId());
    if (shot.isNull())
        shot = window.grab();
    const bool saved = shot.save(file, "PNG");
    if (!saved)
        std::fprintf(stderr, "vellora_opac: cannot write the screenshot %s\n", qUtf8Printable(file));
    QCoreApplication::exit(saved ? 0 : 1);
}

// A busy display can map the window late: the picture is taken only once it is exposed (or after
// ten more seconds, whatever it shows then).
void saveOnceExposed(HostWindow& window, const QString& file, int triesLeft) {
    QWindow* handle = window.windowHandle();
    if (triesLeft > 0 && !(handle && handle->isExposed())) {
        QTimer::singleShot(100, &window,
                           [&window, file, triesLeft] { saveOnceExposed(window, file, triesLeft - 1); });
        return;
    }
    // One more turn of the event loop, so that the expose's paint has reached the display.
    QTimer::singleShot(100, &window, [&window, file] { save(window, file); });
}

} // namespace

void saveScreenshotWhenShown(HostWindow& window, const QString& file, int delayMs) {
    QObject::connect(&window, &HostWindow::shown, &window, [&window, file, delayMs] {
        QTimer::singleShot(delayMs, &window, [&window, file] { saveOnceExposed(window, file, 100); });
    });
}

} // namespace opac::host
