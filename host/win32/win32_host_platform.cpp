#include "win32_host_platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <dwmapi.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

namespace opac::host {

namespace {

// Not in every SDK's headers: 20 from Windows 10 20H1 on, 19 on the builds before it.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;
constexpr DWORD kDwmUseImmersiveDarkModeBefore20H1 = 19;

constexpr const wchar_t* kPersonalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// A stream that the parent redirected to a file or pipe keeps going there.
bool isRedirected(DWORD stdHandle) {
    HANDLE handle = GetStdHandle(stdHandle);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

void reopenOnConsole(FILE* stream, int descriptor) {
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0 || !reopened)
        _dup2(_fileno(stdout), descriptor);
}

void resyncStreams() {
    // The C++ streams follow the reopened C streams.
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
}

} // namespace

void Win32HostPlatform::registerRestart() {
    RegisterApplicationRestart(nullptr, 0);
}

void Win32HostPlatform::attachOrOpenConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // A GUI program's C streams are not connected to an attached console.
        if (!isRedirected(STD_OUTPUT_HANDLE))
            reopenOnConsole(stdout, 1);
        if (!isRedirected(STD_ERROR_HANDLE))
            reopenOnConsole(stderr, 2);
        resyncStreams();
        return;
    }
    if (IsDebuggerPresent())
        openDebugConsole();
}

void openDebugConsole() {
    if (!AllocConsole())
        return;
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    resyncStreams();
}

void Win32HostPlatform::comInitialize() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE (already initialised) must be balanced too; a refused mode must not.
    _comInitialized = SUCCEEDED(result);
}

void Win32HostPlatform::comUninitialize() {
    if (_comInitialized)
        CoUninitialize();
    _comInitialized = false;
}

std::optional<bool> Win32HostPlatform::appsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme",
                                        RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value != 0;
}

void Win32HostPlatform::applyTitleBarTheme(void* nativeWindow, bool dark) {
    if (!nativeWindow)
        return;
    HWND window = static_cast<HWND>(nativeWindow);
    const BOOL useDark = dark ? TRUE : FALSE;
    if (FAILED(DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &useDark, sizeof(useDark))))
        DwmSetWindowAttribute(window, kDwmUseImmersiveDarkModeBefore20H1, &useDark, sizeof(useDark));
}

std::vector<std::string> Win32HostPlatform::commandLineArguments() {
    return entryArgumentsFromCommandLine();
}

NativeMessageKind Win32HostPlatform::classifyNativeMessage(const void* message) {
    const MSG* msg = static_cast<const MSG*>(message);
    if (!msg)
        return NativeMessageKind::Other;
    switch (msg->message) {
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        return NativeMessageKind::ColourChange;
    case WM_SETTINGCHANGE: {
        // The light/dark switch of the system arrives as a setting change named "ImmersiveColorSet".
        const auto* area = reinterpret_cast<const wchar_t*>(msg->lParam);
        if (area && std::wcscmp(area, L"ImmersiveColorSet") == 0)
            return NativeMessageKind::ColourChange;
        return NativeMessageKind::Other;
    }
    case WM_FONTCHANGE:
        return NativeMessageKind::FontChange;
    default:
        return NativeMessageKind::Other;
    }
}

std::vector<std::string> entryArgumentsFromCommandLine() {
    std::vector<std::string> result;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return result;
    // The first one is the program path.
    for (int i = 1; i < count; ++i)
        result.push_back(toUtf8Win32(arguments[i]));
    LocalFree(arguments);
    return result;
}

std::string toUtf8Win32(const wchar_t* wide) {
    if (!wide)
        return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    // The length counts the terminating zero; 0 means invalid UTF-16 such as an unpaired surrogate.
    if (length <= 1)
        return {};
    std::string result(static_cast<std::size_t>(length - 1), '\0');
    const int inputLength = static_cast<int>(std::wcslen(wide));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, inputLength, result.data(), length - 1,
                            nullptr, nullptr) == 0)
        return {};
    return result;
}

} // namespace opac::host
