#pragma once

#include "host_platform.h"

namespace opac::host {

// What a Linux desktop has in place of the Windows start-up steps. Restart registration, console
// and COM have no counterpart (a session manager restarts programs by itself, a terminal's streams
// are inherited, there is no COM); the window manager draws the title bar, so there is no theme
// to apply to it.
class LinuxHostPlatform : public HostPlatform {
public:
    LinuxHostPlatform(int argc, char** argv);

    void registerRestart() override {}
    void attachOrOpenConsole() override {}
    void comInitialize() override {}
    void comUninitialize() override {}
    std::optional<bool> appsUseLightTheme() override { return std::nullopt; }
    void applyTitleBarTheme(void*, bool) override {}
    std::vector<std::string> commandLineArguments() override;
    NativeMessageKind classifyNativeMessage(const void*) override { return NativeMessageKind::Other; }

private:
    std::vector<std::string> _rawArguments;
};

// The arguments after the program path, with the same rule as on Windows: an argument that is not
// valid UTF-8 becomes an empty string and the others keep their positions.
std::vector<std::string> entryArgumentsFromArgv(int argc, char** argv);

} // namespace opac::host
