#pragma once

// The operating-system steps of the host's start-up, behind an interface without Qt so that the
// Windows implementation builds with nothing but the Windows headers and tests can record the
// order of the calls.
#include <optional>
#include <string>
#include <vector>

namespace opac::host {

// What a native window message means to the host.
enum class NativeMessageKind { Other, ColourChange, FontChange };

class HostPlatform {
public:
    virtual ~HostPlatform();

    // Registers the process with the system's restart manager (no command line, no flags).
    virtual void registerRestart() = 0;
    // Attaches to the parent's console; without one, opens a console when a debugger is attached.
    virtual void attachOrOpenConsole() = 0;
    // Apartment-threaded COM for the UI thread; must run before the QApplication exists.
    virtual void comInitialize() = 0;
    virtual void comUninitialize() = 0;
    // The system's "apps use the light theme" setting; none when it cannot be read.
    virtual std::optional<bool> appsUseLightTheme() = 0;
    // Makes the title bar of the native window dark or light.
    virtual void applyTitleBarTheme(void* nativeWindow, bool dark) = 0;
    // The process's arguments after the program path, in UTF-8. An argument that is not valid text
    // is an empty string in its place.
    virtual std::vector<std::string> commandLineArguments() = 0;
    // Tells colour and font changes apart from other native messages of the main window.
    virtual NativeMessageKind classifyNativeMessage(const void* message) = 0;
};

} // namespace opac::host
