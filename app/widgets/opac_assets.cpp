/*
 * Turns relative asset names into existing file paths under one process-wide folder; until that
 * folder is set, every lookup returns an empty string.
 */
#include "widgets/opac_assets.h"

#include <QDir>
#include <QFileInfo>

namespace opac {

namespace {
QString& assetsFolder() {
    static QString folder;
    return folder;
}
} // namespace

void opacSetAssetsFolder(const QString& folder) {
    assetsFolder() = folder;
}

QString opacAssetPath(const QString& relative) {
    // Any ".." is refused, even inside a name such as "a..b.png".
    if (assetsFolder().isEmpty() || relative.contains(QStringLiteral("..")))
        return {};
    const QString path = QDir(assetsFolder()).filePath(relative);
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace opac
