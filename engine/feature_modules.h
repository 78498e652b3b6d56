#pragma once

#include "engine_export.h"

#include <QString>

#include <memory>

// Feature modules: shared libraries in the data folder beside the application module that carry what
// only some pages use (the PDF engine, audio and the camera, barcode and ZIP libraries). The
// application module never links them; a page loads its feature module the first time it needs it,
// so none of that is loaded, relocated or initialised before the first frame. Each module exports a
// factory `extern "C" OPAC_MODULE_EXPORT Interface* <factory>()` that makes the page's backend, a
// pure interface that the page's subsystem declares. See ARCHITECTURE.md, "Start-up rule".
namespace opac::engine {

// The folder the feature modules are read from. The view controller sets it to the data folder of the
// application module it loads; tests set it to theirs.
OPAC_ENGINE_EXPORT void setFeatureModuleFolder(const QString& folder);
OPAC_ENGINE_EXPORT QString featureModuleFolder();

// The file of the feature module `name` ("opac_reader" -> "<folder>/opac_reader.so").
OPAC_ENGINE_EXPORT QString featureModulePath(const QString& name);

// Loads the feature module `name` once (it then stays loaded for the rest of the process) and returns
// the address of `symbol` in it; null when the module or the symbol is missing, with the reason in
// `error`. UI thread only.
OPAC_ENGINE_EXPORT void* resolveFeatureSymbol(const QString& name, const char* symbol,
                                              QString* error = nullptr);

// Whether the feature module `name` has been loaded by this process.
OPAC_ENGINE_EXPORT bool isFeatureModuleLoaded(const QString& name);

// Makes the backend `Interface` with the factory `factory` of the feature module `name`; null when
// the module, its factory or the backend is missing, with the reason in `error`.
template <class Interface>
std::unique_ptr<Interface> createFeature(const QString& name, const char* factory, QString* error = nullptr) {
    using Factory = Interface* (*)();
    auto make = reinterpret_cast<Factory>(resolveFeatureSymbol(name, factory, error));
    if (!make)
        return nullptr;
    std::unique_ptr<Interface> backend(make());
    if (!backend && error)
        *error = QStringLiteral("%1: %2 made no backend").arg(name, QString::fromLatin1(factory));
    return backend;
}

} // namespace opac::engine
