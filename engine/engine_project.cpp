/*
 * Builds a project's paths from a data folder and later resolves them against a base folder.
 */
#include "engine_project.h"

#include <QDir>

namespace opac::engine {

QString moduleFileName() {
#if defined(_WIN32)
    return QStringLiteral("app.dll");
#else
    return QStringLiteral("app.so");
#endif
}

EngineProject EngineProject::forDataFolder(const QString& dataFolder) {
    // Fields not set here keep their defaults, so the entry point name stays empty.
    EngineProject project;
    project.assetsPath = dataFolder + QStringLiteral("/assets");
    project.icuDataPath = dataFolder + QStringLiteral("/icudtl.dat");
    project.modulePath = dataFolder + QLatin1Char('/') + moduleFileName();
    return project;
}

static QString resolve(const QString& baseDir, const QString& path) {
    // An absolute path ignores baseDir; "data/app.so" under "/opt/x" gives "/opt/x/data/app.so".
    return QDir::isAbsolutePath(path) ? path : QDir(baseDir).filePath(path);
}

QString EngineProject::resolvedModulePath(const QString& baseDir) const {
    return resolve(baseDir, modulePath);
}
QString EngineProject::resolvedAssetsPath(const QString& baseDir) const {
    return resolve(baseDir, assetsPath);
}

} // namespace opac::engine
