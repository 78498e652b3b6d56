#include "screenshot.h"

#include "host_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace opac::host {

void saveScreenshotWhenShown(HostWindow& window, const QString& file, int delayMs) {
    QObject::connect(&window, &HostWindow::shown, &window, [&window, file, delayMs] {
        QTimer::singleShot(delayMs, &window, [&window, file] {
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
        });
    });
}

} // namespace opac::host
