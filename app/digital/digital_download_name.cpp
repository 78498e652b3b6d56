#include "digital/digital_download_name.h"

#include "digital/digital_shelf.h"

namespace opac {

QString digitalDownloadFileName(const QString& title, const QString& format, const QString& fallbackName) {
    QString name = title;
    for (QChar& c : name) {
        // Windows forbids these in names, and control characters are no part of one anywhere.
        if (QStringLiteral("<>:\"/\\|?*").contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    name = name.trimmed();
    if (name.isEmpty())
        name = fallbackName;
    const QString lower = format.toLower();
    const QString extension =
        lower == QLatin1String("epub") || digitalIsAudioFormat(lower) ? lower : QStringLiteral("pdf");
    return name + QLatin1Char('.') + extension;
}

} // namespace opac
