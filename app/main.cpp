// Entry of the application module.
#include "engine_export.h"
#include "module_entry.h"
#include "shell/loading_screen.h"

extern "C" OPAC_MODULE_EXPORT QWidget* opacModuleMain(const opac::engine::ModuleContext* context) {
    if (!context)
        return nullptr;
    return new opac::LoadingScreen();
}
