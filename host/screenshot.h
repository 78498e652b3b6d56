#pragma once

#include <QString>

class QWidget;

namespace opac::host {

// Once `window` emits `shown`, waits `delayMs` for the module to load its data, saves the window as
// a PNG at `file` and ends the program: exit code 0, or 1 when the file could not be written.
void saveScreenshotWhenShown(class HostWindow& window, const QString& file, int delayMs = 2000);

} // namespace opac::host
