#pragma once

#include "host_platform.h"
#include "host_trace.h"

#include <QString>

#include <functional>

namespace opac::host {

class HostWindow;

struct HostOptions {
    // The folder the data folder lies in; empty for the executable's folder.
    QString baseDir;
    HostTrace trace;
    // Runs once the window has been created, before the event loop.
    std::function<void(HostWindow&)> onWindowCreated;
};

inline constexpr const char* kWindowTitle = "Vellora OPAC";

// The whole life of the host process: the platform's start-up steps, the application, the main
// window with the engine and the plugins, the event loop. Returns the exit code: 0 when the window
// was closed, 1 when the engine or its view could not be created.
int hostMain(HostPlatform& platform, int& argc, char** argv, const HostOptions& options = {});

} // namespace opac::host
