#pragma once

#include "host_platform.h"

#include <string>

namespace opac::host {

// The Windows start-up steps with the Win32 API. Built by the Windows toolchain only; no Qt here.
class Win32HostPlatform : public HostPlatform {
public:
    void registerRestart() override;
    void attachOrOpenConsole() override;
    void comInitialize() override;
    void comUninitialize() override;
    std::optional<bool> appsUseLightTheme() override;
    void applyTitleBarTheme(void* nativeWindow, bool dark) override;
    std::vector<std::string> commandLineArguments() override;
    NativeMessageKind classifyNativeMessage(const void* message) override;

private:
    bool _comInitialized = false;
};

// Opens a new console and sends standard output and standard error to it.
void openDebugConsole();
// The process's arguments after the program path, in UTF-8.
std::vector<std::string> entryArgumentsFromCommandLine();
// Strict UTF-8 of a wide string; empty for null or invalid UTF-16.
std::string toUtf8Win32(const wchar_t* wide);

} // namespace opac::host
