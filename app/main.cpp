// Entry of the application module.
#include "after_first_frame.h"
#include "core/opac_platform.h"
#include "engine_export.h"
#include "module_entry.h"
#include "shell/opac_app.h"
#include "shell/opac_startup.h"

#include <QPointer>

// Returns the root at once; the start-up runs from the event loop, after the host has registered
// the module-side plugins. It begins once the first frame (the loading screen) is drawn: that frame
// needs none of what it opens and loads (the log, the temporary folder, the secure store).
extern "C" OPAC_MODULE_EXPORT QWidget* opacModuleMain(const opac::engine::ModuleContext* context) {
    if (!context)
        return nullptr;
    auto* root = new opac::OpacApp();
    const opac::engine::ModuleContext copy = *context;
    QPointer<opac::OpacApp> guard = root;
    opac::engine::runAfterFirstFrame(root, [copy, guard] {
        if (guard)
            opac::opacLaunch(opac::opacRunStartup(opac::opacDefaultStartupSteps(&copy, guard)),
                             QStringLiteral("Platform"));
    });
    return root;
}
