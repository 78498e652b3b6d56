#include "opac_startup.h"

#include "core/opac_api.h"
#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "core/opac_push_notifications.h"
#include "digital/digital_cache.h"
#include "module_entry.h"
#include "opac_app.h"
#include "uncaught_errors.h"
#include "widgets/opac_assets.h"

#include <QDir>
#include <QPointer>
#include <QTimeZone>

#include <cstdio>
#include <exception>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define OPAC_HAVE_BACKTRACE 1
#endif

namespace opac {

namespace {

std::terminate_handler gPreviousTerminate = nullptr;

QString currentStack() {
#ifdef OPAC_HAVE_BACKTRACE
    void* frames[48];
    const int count = backtrace(frames, 48);
    char** symbols = backtrace_symbols(frames, count);
    QStringList lines;
    for (int i = 0; symbols && i < count; ++i)
        lines << QString::fromLocal8Bit(symbols[i]);
    free(symbols);
    return lines.join(QStringLiteral(" | "));
#else
    return QStringLiteral("(no stack trace)");
#endif
}

void logThenTerminate() {
    static bool entered = false;
    if (!entered) {
        entered = true;
        if (std::exception_ptr failure = std::current_exception()) {
            // The log writes before its task first suspends, so the lines are on disk here.
            auto task = OpacDiagnostics::error(QStringLiteral("Qt"), failure, currentStack());
            Q_UNUSED(task);
        }
    }
    if (gPreviousTerminate)
        gPreviousTerminate(); // the runtime's own report on the console, then abort
    std::abort();
}

} // namespace

bool opacTimezonesReady() {
    static const bool ready = [] {
        // Reading one zone loads the system's IANA database.
        QTimeZone(QByteArrayLiteral("UTC")).isValid();
        return true;
    }();
    return ready;
}

void opacInstallUncaughtErrorLogger() {
    engine::setUncaughtErrorHook([](std::exception_ptr failure) {
        const QString text = opacErrorLogText(failure);
        // The console report first, as an uncaught error would give, then the log; the program
        // goes on.
        std::fprintf(stderr, "vellora_opac: uncaught exception in an event handler: %s\n",
                     qUtf8Printable(text));
        auto task = OpacDiagnostics::error(QStringLiteral("Qt"), text, currentStack());
        Q_UNUSED(task);
    });
}

void opacInstallTerminateLogger() {
    std::terminate_handler previous = std::set_terminate(logThenTerminate);
    if (previous != logThenTerminate)
        gPreviousTerminate = previous;
}

OpacStartupSteps opacDefaultStartupSteps(const engine::ModuleContext* context, OpacApp* root) {
    OpacStartupSteps steps;
    engine::PluginRegistrar* registrar = context ? context->registrar : nullptr;
    const QString dataFolder = context ? context->dataFolder : QString();
    steps.bindFramework = [registrar, dataFolder] {
        OpacPlatform::setRegistrar(registrar);
        opacSetAssetsFolder(dataFolder);
    };
    steps.timezonesReady = [] { return opacTimezonesReady(); };
    steps.initializeLog = [] { return OpacDiagnostics::initialize(); };
    steps.clearTemporary = []() -> QCoro::Task<> {
        // A folder that cannot be listed does not stop the start.
        std::exception_ptr failure;
        try {
            co_await DigitalCache::instance().clearTemporary();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            co_await OpacDiagnostics::error(QStringLiteral("Startup"), failure);
    };
    steps.routeFrameworkErrors = [] {
        opacInstallUncaughtErrorLogger();
        opacInstallTerminateLogger();
    };
    // Detached coroutines go through opacLaunch, which logs what they throw and goes on; the root's
    // own detached work is launched with the tag "Platform".
    steps.routePlatformErrors = [] {};
    steps.initializePush = [] { return OpacPushNotifications::initialize(); };
    QPointer<OpacApp> app = root;
    steps.startRoot = [app] {
        if (app)
            app->start();
    };
    return steps;
}

QCoro::Task<> opacRunStartup(OpacStartupSteps steps) {
    steps.bindFramework();
    steps.timezonesReady();
    try {
        co_await steps.initializeLog();
    } catch (...) {
        // The log cannot be written: the program still starts.
    }
    co_await steps.clearTemporary();
    steps.routeFrameworkErrors();
    steps.routePlatformErrors();
    co_await steps.initializePush();
    steps.startRoot();
}

} // namespace opac
