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
// The context lives only for the call; the registrar it names lives as long as the engine, and the
// host fills it right after the entry returns, so the entry must not use the plugins synchronously.
using ModuleEntry = QWidget* (*)(const ModuleContext* context);

} // namespace opac::engine
