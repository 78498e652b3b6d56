#include "screenshot.h"

#include "host_window.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace opac::host {

void saveScreenshotWhenShown(HostWindow& window, const QString& file, int delayMs) {
    QObject::connect(&window, &HostWindow::shown, &window, [&window, file, delayMs] {
        QTimer::singleShot(delayMs, &window, [&window, file] {
            const bool saved = window.grab().save(file, "PNG");
            if (!saved)
                std::fprintf(stderr, "vellora_opac: cannot write the screenshot %s\n", qUtf8Printable(file));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    });
}

} // namespace opac::host
