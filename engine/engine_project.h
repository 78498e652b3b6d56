#pragma once

#include "engine_export.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace opac::engine {

// What the engine needs to start the application module. A value type: copied wherever it is kept.
// The three paths are relative to the folder of the executable.
struct OPAC_ENGINE_EXPORT EngineProject {
    QString assetsPath;
    QString icuDataPath; // recorded only: Qt uses the system's ICU
    QString modulePath;
    QByteArray entryPointName;        // empty: the module's default entry point
    QList<QByteArray> entryArguments; // UTF-8
    int engineOptions[2] = {0, 0};

    // The project of the `data` folder beside the executable.
    static EngineProject forDataFolder(const QString& dataFolder = QStringLiteral("data"));

    // Paths resolved against `baseDir` (the executable's folder).
    QString resolvedModulePath(const QString& baseDir) const;
    QString resolvedAssetsPath(const QString& baseDir) const;
};

// The default entry point of the module and the file name of the module in the data folder.
inline constexpr const char* kDefaultEntryPoint = "opacModuleMain";
OPAC_ENGINE_EXPORT QString moduleFileName();

} // namespace opac::engine
