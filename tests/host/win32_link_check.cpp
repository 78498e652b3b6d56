// Links the Windows platform into a program, so that every Win32 call it makes resolves against
// the system's import libraries. Built by the Windows cross compiler only; never run.
#include "win32/win32_host_platform.h"

int main() {
    opac::host::Win32HostPlatform platform;
    platform.registerRestart();
    platform.attachOrOpenConsole();
    platform.comInitialize();
    const auto light = platform.appsUseLightTheme();
    platform.applyTitleBarTheme(nullptr, light.value_or(true));
    const auto arguments = platform.commandLineArguments();
    platform.classifyNativeMessage(nullptr);
    platform.comUninitialize();
    return static_cast<int>(arguments.size());
}
