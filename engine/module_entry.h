#pragma once

#include "engine_export.h"
#include "engine_project.h"
#include "plugin_registrar.h"

class QWidget;

namespace opac::engine {

// What the engine hands the module's entry point.
struct ModuleContext {
    EngineProject project;
    QList<QByteArray> arguments; // the entry arguments, UTF-8; the module does not read them
    PluginRegistrar* registrar = nullptr;
    QString dataFolder; // absolute path of the data folder
};

// The module's entry: returns the root widget (owned by the caller), or null when it has none.
using ModuleEntry = QWidget* (*)(const ModuleContext* context);

} // namespace opac::engine
