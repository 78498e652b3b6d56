#pragma once

#include <QCoroTask>

#include <functional>

namespace opac::engine {
struct ModuleContext;
}

namespace opac {

class OpacApp;

// The start-up of the module, one step after the other; each awaited step finishes before the
// next begins. Tests replace steps with recording fakes.
struct OpacStartupSteps {
    std::function<void()> bindFramework;           // hand the registrar and the assets to the core
    std::function<bool()> timezonesReady;          // loads the time-zone database once
    std::function<QCoro::Task<>()> initializeLog;  // "Application session started"
    std::function<QCoro::Task<>()> clearTemporary; // decrypted copies left by earlier runs
    std::function<void()> routeFrameworkErrors;    // exceptions that escape everything, tag "Qt"
    std::function<void()> routePlatformErrors;     // detached coroutines, tag "Platform"
    std::function<QCoro::Task<>()> initializePush; // inactive on the desktop
    std::function<void()> startRoot;
};

OpacStartupSteps opacDefaultStartupSteps(const engine::ModuleContext* context, OpacApp* root);
QCoro::Task<> opacRunStartup(OpacStartupSteps steps);

// Loads the time-zone database on first read; true once it is loaded.
bool opacTimezonesReady();

// The hook of step 5 for exceptions that escape an event handler: the host's application object
// hands them over; each is reported on the console and written to the log as "Qt ERROR: ..." and
// "Qt STACK: ...", and the program goes on.
void opacInstallUncaughtErrorLogger();
// The hook of step 5 for the rest: an exception that escapes every handler is written to the log as
// "Qt ERROR: ..." and "Qt STACK: ..." before the runtime reports it and ends the process.
void opacInstallTerminateLogger();

} // namespace opac
