// Entry of the application module.
#include "core/opac_platform.h"
#include "engine_export.h"
#include "module_entry.h"
#include "shell/opac_app.h"
#include "shell/opac_startup.h"

#include <QPointer>
#include <QTimer>

// Returns the root at once; the start-up runs from the event loop, after the host has registered
// the module-side plugins.
extern "C" OPAC_MODULE_EXPORT QWidget* opacModuleMain(const opac::engine::ModuleContext* context) {
    if (!context)
        return nullptr;
    auto* root = new opac::OpacApp();
    const opac::engine::ModuleContext copy = *context;
    QPointer<opac::OpacApp> guard = root;
    QTimer::singleShot(0, root, [copy, guard] {
        if (guard)
            opac::opacLaunch(opac::opacRunStartup(opac::opacDefaultStartupSteps(&copy, guard)),
                             QStringLiteral("Platform"));
    });
    return root;
}
