// A tiny application module for the host tests. PROBE_ENTRY selects what its entry does.
#include "engine_export.h"
#include "module_entry.h"

#include <QLabel>

#include <cstdio>

#if defined(PROBE_WITH_ENTRY)
extern "C" OPAC_MODULE_EXPORT QWidget* opacModuleMain(const opac::engine::ModuleContext* context) {
    QByteArray joined;
    for (const QByteArray& argument : context->arguments)
        joined += (joined.isEmpty() ? "" : "|") + argument;
    std::printf("module entry %s\n", joined.constData());
    std::fflush(stdout);
#if defined(PROBE_NULL_ROOT)
    return nullptr;
#else
    return new QLabel(QStringLiteral("probe module"));
#endif
}
#else
// No entry point: the host must refuse the module.
extern "C" OPAC_MODULE_EXPORT int opacSomethingElse() {
    return 0;
}
#endif
