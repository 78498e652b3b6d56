// Runs the Windows platform layer of the host for real: the strict UTF-16 to UTF-8 conversion, the
// command line, the theme setting, the native message classifier, COM, the title-bar attribute, the
// console rules and the executable's resources. Built with the Windows cross compiler by
// check_win32_build.sh and run under Wine by run_win32_check.sh (or as it is on Windows).
//   win32_host_check.exe <product version>
// Prints one line per failed case and "N passed, N failed"; the exit code is 0 only when all passed.
//
// Some cases start this program again as a child (OPAC_CHECK_CHILD names what it does there); the
// child writes its findings as lines to the file named by OPAC_CHECK_REPORT.
#include "utf8_conversion.h"
#include "win32/win32_host_platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <dwmapi.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using opac::host::NativeMessageKind;
using opac::host::toUtf8Win32;
using opac::host::Win32HostPlatform;

namespace {

// ---------------------------------------------------------------------------------------------
// Reporting

int passed = 0;
// Decides the exit code of the program. Both counters belong to the parent run: the child modes do
// not call check and pass their findings back through the report file.
int failed = 0;

// Counts one result and prints only failures. The flush puts the line out at once, so it is not
// lost if a later case crashes or hangs.
void check(bool ok, const std::string& what) {
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    std::printf("FAIL: %s\n", what.c_str());
    std::fflush(stdout);
}

// Two lower-case digits per byte, so "\xc3\xa9" becomes "c3a9". Reports use it for values that may
// hold line breaks or non-ASCII bytes. The loop variable is unsigned because a negative char would
// give an index outside the digits.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The reverse of hex, for text that hex wrote. A single digit left at the end is ignored, and
// std::stoi throws when a pair does not start with a hex digit.
std::string unhex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// Printable form of a list of UTF-8 strings, for failure messages.
std::string show(const std::vector<std::string>& items) {
    std::string out = "[";
    // The separator comes before every item but the first, so the items a and an empty string
    // print as ["a", ""]. The quotes keep empty arguments visible.
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", \"" : "\"") + items[i] + "\"";
    return out + "]";
}

// Uses the strict converter that is itself under test, so text with an unpaired surrogate comes
// back empty.
std::string narrow(const std::wstring& wide) {
    return toUtf8Win32(wide.c_str());
}

// The returned length leaves out the terminator when the value fits. When it does not fit, it is
// the size needed, which is at least 1024 here. Such a value reads as empty, just as an unset
// variable does, and main takes empty to mean that this is not a child.
std::wstring environment(const wchar_t* name) {
    wchar_t buffer[1024];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 1024);
    return length > 0 && length < 1024 ? std::wstring(buffer, length) : std::wstring();
}

// The path serves both to start the children and to read the version block. It has to fit in
// MAX_PATH characters.
std::wstring selfPath() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::wstring(buffer, length);
}

// ---------------------------------------------------------------------------------------------
// Children: this program started again with a command line and console set-up of a case

struct ChildSetup {
    // Describes one start of this program for runChild. The defaults give a plain child that
    // shares the parent's console if there is one, so the command-line cases set only the first
    // two fields.
    std::wstring mode;               // OPAC_CHECK_CHILD
    std::wstring commandTail;        // after the quoted program path
    bool detached = false;           // DETACHED_PROCESS: no console at creation, as for a GUI program
    bool debugged = false;           // run under this process as its debugger
    // The handle must be inheritable, and the caller keeps ownership: runChild passes it on but
    // does not close it.
    HANDLE standardOutput = nullptr; // given to the child as its standard output
};

// The outcome of one child. exitCode is also 0 when the child never started, so callers must look
// at started as well.
struct ChildResult {
    bool started = false;
    DWORD exitCode = 0;
    std::vector<std::string> report;
    // Returns the text after "key=" on the first matching line, or an empty string without one.
    // The equals sign is part of the match, so "apartment" does not find the line
    // "apartment-after=none".
    std::string value(const std::string& key) const {
        for (const auto& line : report)
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        return {};
    }
};

// Reads the whole file as bytes. A file that cannot be opened gives the same empty string as an
// empty file, so a missing report shows up as missing values in the callers.
std::string readFile(const std::wstring& path) {
    std::string content;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return content;
    char buffer[4096];
    DWORD read = 0;
    // At the end of a file ReadFile succeeds with zero bytes, so the count has to be tested as
    // well as the result.
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        content.append(buffer, read);
    CloseHandle(file);
    return content;
}

std::wstring temporaryFile() {
    wchar_t folder[MAX_PATH];
    wchar_t path[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // With 0 as its number argument the call picks an unused name and also creates the empty file.
    // The caller must delete it.
    GetTempFileNameW(folder, L"opc", 0, path);
    return path;
}

// Answers the debug events of a child started under this process until it ends.
void debugUntilExit() {
    // Must run on the thread that created the child, because Windows delivers debug events only to
    // that thread.
    for (;;) {
        DEBUG_EVENT event{};
        // After a minute without an event the loop gives up. The child is then still running, and
        // the wait in runChild ends it.
        if (!WaitForDebugEvent(&event, 60000))
            return;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        // The file handle in this event and in the DLL event belongs to the debugger, which has to
        // close it. It may be null.
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT:
            // The system raises a breakpoint when a debugged process starts, and that one is
            // simply continued. Other exceptions go back to the child's own handlers, because
            // DBG_CONTINUE would declare them handled.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        default:
            break;
        }
        // The exit event must be continued like the others, or the child could not finish and the
        // wait in runChild would run into its limit. The loop therefore notes the end first and
        // leaves after the call.
        const bool ended = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (ended)
            return;
    }
}

// Starts this program again, waits for it, and collects its exit code and report lines. The mode
// and the report path travel in environment variables, so the child's command line holds nothing
// but the case's own text. The report file is deleted whether or not the child started.
ChildResult runChild(const ChildSetup& setup) {
    ChildResult result;
    const std::wstring reportPath = temporaryFile();
    // CreateProcessW gets no environment block below, so the child receives a copy of this
    // process's variables as they are at that moment. They must be set before the call and can be
    // cleared straight after it.
    SetEnvironmentVariableW(L"OPAC_CHECK_CHILD", setup.mode.c_str());
    SetEnvironmentVariableW(L"OPAC_CHECK_REPORT", reportPath.c_str());

    const std::wstring program = selfPath();
    // The quotes keep a program path with spaces in one piece. The tail is appended unchanged,
    // since its quoting and blanks are what the command-line cases test.
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!setup.commandTail.empty())
        commandLine += L" " + setup.commandTail;

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Only standard output is set, and the other two handles stay null in the zeroed structure.
    // Handle inheritance is switched on in the same case, as the child could not use the handle
    // otherwise.
    if (setup.standardOutput) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = setup.standardOutput;
    }
    DWORD flags = 0;
    if (setup.detached)
        flags |= DETACHED_PROCESS;
    if (setup.debugged)
        flags |= DEBUG_ONLY_THIS_PROCESS;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own modifiable
    // buffer.
    result.started =
        CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                       setup.standardOutput ? TRUE : FALSE, flags, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(L"OPAC_CHECK_CHILD", nullptr);
    SetEnvironmentVariableW(L"OPAC_CHECK_REPORT", nullptr);
    if (result.started) {
        if (setup.debugged)
            debugUntilExit();
        // A child that hangs is ended with exit code 99, which the callers report as a child that
        // did not run. The second wait lets the termination take effect before the exit code is
        // read and the report file deleted.
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
        }
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Read only after the child has ended and closed its report, so the lines are complete.
    std::istringstream lines(readFile(reportPath));
    for (std::string line; std::getline(lines, line);)
        result.report.push_back(line);
    DeleteFileW(reportPath.c_str());
    return result;
}

// The child's side: appends lines to the report file.
class Report {
public:
    // Opened in binary mode so that a line ends in a plain newline. In text mode a carriage return
    // would stay on the end of every value the parent reads. Without a usable path the file is
    // null and the lines are dropped.
    Report() : _file(_wfopen(environment(L"OPAC_CHECK_REPORT").c_str(), L"ab")) {}
    // Closing the file also writes out what is still buffered, so the report must be destroyed
    // before the child ends.
    ~Report() {
        if (_file)
            std::fclose(_file);
    }
    void line(const std::string& text) {
        if (_file)
            std::fprintf(_file, "%s\n", text.c_str());
    }

private:
    FILE* _file;
};

// ---------------------------------------------------------------------------------------------
// The strict conversion: the Win32 converter and the portable one must agree on every case.

void checkConversion() {
    struct Case {
        const char* name;
        // An optional, so that a null pointer and an empty string are separate cases although both
        // give an empty result.
        std::optional<std::u16string> input; // none: a null pointer
        std::string expected;
    };
    const Case cases[] = {
        {"null", std::nullopt, ""},
        {"empty", u"", ""},
        {"ASCII", u"plain text", "plain text"},
        {"two-byte", u"caf\u00e9", "caf\xc3\xa9"},
        {"three-byte", u"\u20ac \u0995\u09bf", "\xe2\x82\xac \xe0\xa6\x95\xe0\xa6\xbf"},
        {"Arabic", u"\u0643\u062a\u0627\u0628", "\xd9\x83\xd8\xaa\xd8\xa7\xd8\xa8"},
        {"surrogate pair", u"\U0001F4DA", "\xf0\x9f\x93\x9a"},
        {"highest code point", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
        {"U+FFFF and a BOM", u"\uffff\ufeff", "\xef\xbf\xbf\xef\xbb\xbf"},
        {"high surrogate at the end", std::u16string(u"ab") + char16_t(0xD800), ""},
        {"high surrogate before a letter", std::u16string(1, char16_t(0xDBFF)) + u"x", ""},
        {"low surrogate alone", std::u16string(u"a") + char16_t(0xDC00) + u"b", ""},
        {"pair in the wrong order", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, ""},
        {"two high surrogates", std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}, ""},
    };
    // Each case is judged twice against the same expected bytes, so a failure names the converter
    // that differs. In "two high surrogates" the second and third units form a valid pair, but the
    // lone first one still empties the result.
    for (const auto& c : cases) {
        // wchar_t has 16 bits on Windows, so the UTF-16 buffer can be passed as it is. The
        // converter then reads up to the terminator that c_str() provides.
        const wchar_t* wide = c.input ? reinterpret_cast<const wchar_t*>(c.input->c_str()) : nullptr;
        const std::string win32 = toUtf8Win32(wide);
        const std::string portable = c.input ? opac::host::toUtf8(*c.input)
                                             : opac::host::toUtf8(static_cast<const char16_t*>(nullptr));
        check(win32 == c.expected, std::string("toUtf8Win32, ") + c.name + ": got " + hex(win32) +
                                       ", expected " + hex(c.expected));
        check(portable == c.expected,
              std::string("toUtf8, ") + c.name + ": got " + hex(portable) + ", expected " + hex(c.expected));
    }
}

// ---------------------------------------------------------------------------------------------
// The command line, through commandLineArguments in a child started with the case's command line

int childArguments() {
    Report report;
    Win32HostPlatform platform;
    // The platform takes no arguments from main here; it has to find the command line of the
    // process by itself.
    const auto arguments = platform.commandLineArguments();
    // The count is sent apart from the arguments, so the parent can tell a lost line from a short
    // list. An empty argument still gives a line, with nothing after the equals sign.
    report.line("count=" + std::to_string(arguments.size()));
    for (const auto& argument : arguments)
        report.line("argument=" + hex(argument));
    return 0;
}

void checkCommandLine() {
    struct Case {
        const char* name;
        std::wstring tail; // after the quoted program path
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no arguments", L"", {}},
        {"two arguments", L"a b", {"a", "b"}},
        {"runs of blanks and tabs", L"  lots   of\tblanks  ", {"lots", "of", "blanks"}},
        {"quoted spaces", L"\"with space\" plain", {"with space", "plain"}},
        {"empty quoted arguments", L"\"\" x \"\"", {"", "x", ""}},
        {"escaped quotes", L"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"backslashes before quotes",
         L"C:\\dir\\ \"C:\\with space\\\\\" a\\\\\\\"b",
         {"C:\\dir\\", "C:\\with space\\", "a\\\"b"}},
        {"non-ASCII text",
         L"\u00dcn\u00efc\u00f8d\u00e9 \"\u0643\u062a\u0627\u0628 \u0639\u0631\u0628\u064a\" \u09ac\u0987 "
         L"\U0001F4DA",
         {"\xc3\x9c"
          "n\xc3\xaf"
          "c\xc3\xb8"
          "d\xc3\xa9",
          "\xd9\x83\xd8\xaa\xd8\xa7\xd8\xa8 \xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a", "\xe0\xa6\xac\xe0\xa6\x87",
          "\xf0\x9f\x93\x9a"}},
        {"unpaired high surrogate",
         std::wstring(L"before x") + wchar_t(0xD800) + L" after",
         {"before", "", "after"}},
        {"unpaired low surrogate, quoted",
         std::wstring(L"\"") + wchar_t(0xDC00) + L" y\" \"z z\" last",
         {"", "z z", "last"}},
        {"high surrogate at the end", std::wstring(L"first ") + wchar_t(0xDBFF), {"first", ""}},
    };
    for (const auto& c : cases) {
        const ChildResult child = runChild({L"arguments", c.tail});
        // Without a completed child there is no list to compare, so the case counts as one failure
        // and the loop goes on.
        if (!child.started || child.exitCode != 0) {
            check(false, std::string("command line, ") + c.name + ": the child did not run");
            continue;
        }
        std::vector<std::string> arguments;
        // Keeps the order in which the child wrote the arguments. The 9 is the length of
        // "argument=".
        for (const auto& line : child.report)
            if (line.rfind("argument=", 0) == 0)
                arguments.push_back(unhex(line.substr(9)));
        // Both the list and the child's own count have to match, which also separates no arguments
        // from one empty argument.
        check(arguments == c.expected && child.value("count") == std::to_string(c.expected.size()),
              std::string("command line, ") + c.name + ": got " + show(arguments) + ", expected " +
                  show(c.expected));
    }
}

// ---------------------------------------------------------------------------------------------
// The theme setting in the registry of the current user

constexpr const wchar_t* kPersonalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
// The cases and SavedThemeValue must use the same key and value name, or the wrong value would be
// put back.
constexpr const wchar_t* kLightThemeValue = L"AppsUseLightTheme";

// The user's own value, put back after the cases (this may run on a real desktop, not only in Wine).
class SavedThemeValue {
public:
    SavedThemeValue() {
        DWORD size = sizeof(_data);
        // Accepts a value of any type and leaves environment references in it unexpanded, so that
        // it can be written back as it was stored.
        _present = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue,
                                RRF_RT_ANY | RRF_NOEXPAND, &_type, _data, &size) == ERROR_SUCCESS;
        // The call has replaced the buffer size with the number of bytes stored, and the
        // destructor writes exactly that many.
        _size = size;
    }
    // A value that was absent is deleted again. RegSetKeyValueW creates the key when it is
    // missing, which is needed because the last case removes the key.
    ~SavedThemeValue() {
        if (_present)
            RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, _type, _data, _size);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue);
    }

private:
    bool _present = false;
    DWORD _type = 0;
    BYTE _data[256] = {};
    DWORD _size = 0;
};

void checkTheme() {
    // Must come before the first case writes. Its destructor puts the value back when the function
    // returns.
    SavedThemeValue saved;
    struct Case {
        const char* name;
        std::function<void()> write;
        std::optional<bool> expected;
    };
    // Returns the writing step instead of running it. The number is captured by copy because the
    // returned function runs after this call has ended.
    const auto writeDword = [](DWORD value) {
        return [value] {
            RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, REG_DWORD, &value,
                            sizeof(value));
        };
    };
    // Only a 32-bit number counts as a setting: 0 is dark and anything else is light, so 2 gives
    // light. Text and a 64-bit number give no answer, even when they read as 0. The case that
    // deletes the key stands last; the writing cases would create it again.
    const Case cases[] = {
        {"AppsUseLightTheme 0", writeDword(0), false},
        {"AppsUseLightTheme 1", writeDword(1), true},
        {"AppsUseLightTheme 2", writeDword(2), true},
        {"no value", [] { RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue); },
         std::nullopt},
        {"a text value \"0\"",
         [] {
             const wchar_t text[] = L"0";
             RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, REG_SZ, text,
                             sizeof(text));
         },
         std::nullopt},
        {"a 64-bit value 0",
         [] {
             const ULONGLONG value = 0;
             RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, REG_QWORD, &value,
                             sizeof(value));
         },
         std::nullopt},
        {"no Personalize key", [] { RegDeleteKeyW(HKEY_CURRENT_USER, kPersonalizeKey); }, std::nullopt},
    };
    const auto describe = [](std::optional<bool> v) {
        return v ? (*v ? std::string("light") : std::string("dark")) : std::string("none");
    };
    // One platform object serves every case, so the value has to be read afresh on each call and
    // not kept from the first.
    Win32HostPlatform platform;
    for (const auto& c : cases) {
        c.write();
        const std::optional<bool> light = platform.appsUseLightTheme();
        check(light == c.expected, std::string("theme, ") + c.name + ": got " + describe(light) +
                                       ", expected " + describe(c.expected));
    }
}

// ---------------------------------------------------------------------------------------------
// The messages the host must tell apart

const char* kindName(NativeMessageKind kind) {
    switch (kind) {
    case NativeMessageKind::ColourChange:
        return "ColourChange";
    case NativeMessageKind::FontChange:
        return "FontChange";
    case NativeMessageKind::Other:
        return "Other";
    }
    // Reached only by a value outside the three named kinds, so a failure message still has
    // something to print.
    return "?";
}

void checkMessageClassifier() {
    struct Case {
        const char* name;
        UINT message;
        const wchar_t* area; // lParam of WM_SETTINGCHANGE
        NativeMessageKind expected;
    };
    // The area text has to match as a whole: "ImmersiveColorSetX" starts with the right name and
    // is still Other. With a null area there is no text to read, and the message must be classed
    // as Other as well.
    const Case cases[] = {
        {"WM_SETTINGCHANGE \"ImmersiveColorSet\"", WM_SETTINGCHANGE, L"ImmersiveColorSet",
         NativeMessageKind::ColourChange},
        {"WM_SETTINGCHANGE \"WindowsThemeElement\"", WM_SETTINGCHANGE, L"WindowsThemeElement",
         NativeMessageKind::Other},
        {"WM_SETTINGCHANGE \"ImmersiveColorSetX\"", WM_SETTINGCHANGE, L"ImmersiveColorSetX",
         NativeMessageKind::Other},
        {"WM_SETTINGCHANGE with no text", WM_SETTINGCHANGE, nullptr, NativeMessageKind::Other},
        {"WM_DWMCOLORIZATIONCOLORCHANGED", WM_DWMCOLORIZATIONCOLORCHANGED, nullptr,
         NativeMessageKind::ColourChange},
        {"WM_FONTCHANGE", WM_FONTCHANGE, nullptr, NativeMessageKind::FontChange},
        {"WM_THEMECHANGED", WM_THEMECHANGED, nullptr, NativeMessageKind::Other},
        {"WM_SYSCOLORCHANGE", WM_SYSCOLORCHANGE, nullptr, NativeMessageKind::Other},
        {"WM_DPICHANGED", WM_DPICHANGED, nullptr, NativeMessageKind::Other},
        {"WM_PAINT", WM_PAINT, nullptr, NativeMessageKind::Other},
    };
    Win32HostPlatform platform;
    for (const auto& c : cases) {
        MSG message{};
        message.message = c.message;
        // For WM_SETTINGCHANGE the lParam carries a pointer to the area name, so the text pointer
        // is stored there as a number.
        message.lParam = reinterpret_cast<LPARAM>(c.area);
        const NativeMessageKind kind = platform.classifyNativeMessage(&message);
        check(kind == c.expected, std::string("classifier, ") + c.name + ": got " + kindName(kind) +
                                      ", expected " + kindName(c.expected));
    }
    // A missing message must be answered and not read.
    check(platform.classifyNativeMessage(nullptr) == NativeMessageKind::Other,
          "classifier, no message: not Other");
}

// ---------------------------------------------------------------------------------------------
// COM, each case on a thread of its own since the apartment belongs to the thread

std::string apartment() {
    // Names the apartment of the calling thread. A thread without its own initialisation counts as
    // part of the multithreaded apartment while another thread keeps one alive, so the answer
    // "none" relies on each case's thread being finished before the next starts.
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const HRESULT result = CoGetApartmentType(&type, &qualifier);
    if (result == CO_E_NOTINITIALIZED)
        return "none";
    if (FAILED(result))
        return "unknown";
    // The first single-threaded apartment of a process is reported as the main one. For these
    // cases both are simply STA.
    switch (type) {
    case APTTYPE_STA:
    case APTTYPE_MAINSTA:
        return "STA";
    case APTTYPE_MTA:
        return "MTA";
    default:
        return "other";
    }
}

// Runs `work` on a new thread and waits for it (the cross compiler's thread model has no std::thread).
void onOwnThread(const std::function<void()>& work) {
    // The thread gets only the address of the function object. That works because the wait below
    // has no time limit, so the caller's object and the variables it refers to outlive the thread.
    // If no thread can be created the work does not run, and the caller's result strings stay
    // empty and fail the comparison.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* parameter) -> DWORD {
            (*static_cast<const std::function<void()>*>(parameter))();
            return 0;
        },
        const_cast<std::function<void()>*>(&work), 0, nullptr);
    if (!thread)
        return;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

void checkCom() {
    struct Case {
        const char* name;
        // Initialisation the thread does on its own behalf and also undoes itself. Without a value
        // the thread starts with no COM.
        std::optional<DWORD> before; // the thread's own initialisation before the host's
        // Empty means that comInitialize is not called in this case.
        std::string afterInitialize;
        int uninitializeCalls;
        std::string afterUninitialize;
        std::string afterOwnUninitialize; // once the thread has undone its own initialisation
    };
    // COM counts initialisations per thread. In "already STA" the thread holds one, comInitialize
    // makes it two, and comUninitialize leaves one, so the thread is still STA until it undoes its
    // own. In the refused case the host gains no reference and must not give one back. A second
    // comUninitialize must do nothing, or it would take the thread's own reference and the result
    // would be "none".
    const Case cases[] = {
        {"fresh thread", std::nullopt, "STA", 1, "none", "none"},
        {"refused: the thread is MTA already", COINIT_MULTITHREADED, "MTA", 1, "MTA", "none"},
        {"already STA: the extra reference is returned", COINIT_APARTMENTTHREADED, "STA", 1, "STA", "none"},
        {"uninitialised twice", COINIT_APARTMENTTHREADED, "STA", 2, "STA", "none"},
        {"uninitialised without initialise", COINIT_APARTMENTTHREADED, "", 1, "STA", "none"},
    };
    for (const auto& c : cases) {
        std::string afterInitialize, afterUninitialize, afterOwn;
        onOwnThread([&] {
            if (c.before)
                CoInitializeEx(nullptr, *c.before);
            // Made on the case's own thread, so it starts with no memory of an earlier case's
            // initialisation.
            Win32HostPlatform platform;
            if (!c.afterInitialize.empty()) {
                platform.comInitialize();
                afterInitialize = apartment();
            }
            for (int i = 0; i < c.uninitializeCalls; ++i)
                platform.comUninitialize();
            afterUninitialize = apartment();
            // Balances only the thread's own call. If the host had given back one reference too
            // many, the state recorded just above would already be wrong.
            if (c.before)
                CoUninitialize();
            afterOwn = apartment();
        });
        check(afterInitialize == c.afterInitialize && afterUninitialize == c.afterUninitialize &&
                  afterOwn == c.afterOwnUninitialize,
              std::string("COM, ") + c.name + ": apartments " + afterInitialize + " / " + afterUninitialize +
                  " / " + afterOwn + ", expected " + c.afterInitialize + " / " + c.afterUninitialize + " / " +
                  c.afterOwnUninitialize);
    }
}

// ---------------------------------------------------------------------------------------------
// The title-bar attribute: the calls are seen through this program's import of DwmSetWindowAttribute

using DwmSetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// The slot of this program's import table through which `function` of `library` is called.
void** importSlot(const char* library, const char* function) {
    // The module handle is the address at which the program is loaded, and the offsets in its
    // headers are relative to that address. The slot found here therefore points into the loaded
    // image and stays valid while the program runs.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress)
        return nullptr;
    // The list has no count; it ends at a descriptor whose Name is zero.
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         entry->Name; ++entry) {
        // Library names are compared without regard to case, while function names further down
        // must match exactly.
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), library) != 0)
            continue;
        // Two parallel tables: the first keeps the names, and the loader has overwritten the
        // second with the addresses. The loop moves through both together, so the name found at
        // one position gives the slot at the same position.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by number has no name to compare, and its value must not be taken for an
            // offset.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

// Puts another address into an import slot and returns the old one, so that the caller can restore
// it. Only calls that go through this program's own import table are diverted.
void* replaceSlot(void** slot, void* replacement) {
    DWORD protection = 0;
    // The table may lie in read-only memory, so the page is made writable for the change and then
    // gets its former protection back.
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &protection);
    void* previous = *slot;
    *slot = replacement;
    VirtualProtect(slot, sizeof(void*), protection, &protection);
    FlushInstructionCache(GetCurrentProcess(), slot, sizeof(void*));
    return previous;
}

struct AttributeCall {
    HWND window;
    DWORD attribute;
    DWORD size;
    BOOL value;
    // Compares all four fields, which lets the recorded list be compared with the expected one in
    // a single step.
    bool operator==(const AttributeCall&) const = default;
};
// Global because the replacement must have the exact signature of the system function and so has
// no parameter for a context. The title-bar case clears the list and sets both answers before each
// call.
std::vector<AttributeCall> attributeCalls;
HRESULT answerFor20 = S_OK;
HRESULT answerFor19 = S_OK;

HRESULT WINAPI recordAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD size) {
    // The value is read only when the size is that of a BOOL. Any other size is recorded as -1,
    // which equals neither TRUE nor FALSE.
    attributeCalls.push_back(
        {window, attribute, size, size == sizeof(BOOL) ? *static_cast<const BOOL*>(data) : -1});
    // A call with another attribute is refused but has been recorded already, so it makes the case
    // fail.
    return attribute == 20 ? answerFor20 : attribute == 19 ? answerFor19 : E_INVALIDARG;
}

// The window is never shown: it is created without the visible style. The caller destroys it.
HWND createHiddenWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"OpacWin32Check";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, windowClass.lpszClassName, L"Vellora OPAC check", WS_OVERLAPPEDWINDOW, 10, 10,
                           320, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
}

void checkTitleBar() {
    HWND window = createHiddenWindow();
    check(window != nullptr, "title bar: no window could be created (error " +
                                 std::to_string(GetLastError()) + "); is there a display?");
    if (!window)
        return;
    Win32HostPlatform platform;

    void** slot = importSlot("dwmapi.dll", "DwmSetWindowAttribute");
    // The recording works only if the function is a named import of this program. If it were
    // looked up at run time there would be no slot, and that is reported as a failure.
    check(slot != nullptr, "title bar: DwmSetWindowAttribute is not imported from dwmapi.dll");
    if (slot) {
        struct Case {
            const char* name;
            bool withWindow;
            bool dark;
            HRESULT answer20, answer19;
            std::vector<AttributeCall> expected;
        };
        // Attribute 20 is tried first, and 19 only after 20 was refused. With E_INVALIDARG for 20,
        // a dark title bar gives the calls 20=1 and 19=1; when 20 is accepted there is one call.
        // When both are refused nothing more is tried, and without a window no call may be made at
        // all.
        const Case cases[] = {
            {"dark, 20 accepted", true, true, S_OK, S_OK, {{window, 20, sizeof(BOOL), TRUE}}},
            {"light, 20 accepted", true, false, S_OK, S_OK, {{window, 20, sizeof(BOOL), FALSE}}},
            {"20 refused, 19 accepted",
             true,
             true,
             E_INVALIDARG,
             S_OK,
             {{window, 20, sizeof(BOOL), TRUE}, {window, 19, sizeof(BOOL), TRUE}}},
            {"both refused",
             true,
             false,
             E_INVALIDARG,
             HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED),
             {{window, 20, sizeof(BOOL), FALSE}, {window, 19, sizeof(BOOL), FALSE}}},
            {"no window", false, true, S_OK, S_OK, {}},
        };
        void* original = replaceSlot(slot, reinterpret_cast<void*>(&recordAttribute));
        for (const auto& c : cases) {
            attributeCalls.clear();
            answerFor20 = c.answer20;
            answerFor19 = c.answer19;
            platform.applyTitleBarTheme(c.withWindow ? window : nullptr, c.dark);
            std::string calls;
            for (const auto& call : attributeCalls)
                calls += " " + std::to_string(call.attribute) + "=" + std::to_string(call.value);
            check(attributeCalls == c.expected, std::string("title bar, ") + c.name + ": calls" + calls);
        }
        // Must happen before the direct calls below, which go through the same slot and would
        // otherwise reach the recorder.
        replaceSlot(slot, original);
    }

    // The system's own answer, whatever it is, must not stop the host.
    const BOOL dark = TRUE;
    // These answers depend on the system and are only printed as a note. What is checked is that
    // the window still exists after the platform's own calls.
    const HRESULT answer20 = DwmSetWindowAttribute(window, 20, &dark, sizeof(dark));
    const HRESULT answer19 = DwmSetWindowAttribute(window, 19, &dark, sizeof(dark));
    platform.applyTitleBarTheme(window, true);
    platform.applyTitleBarTheme(window, false);
    check(IsWindow(window) != FALSE, "title bar: the window is gone after the system's attribute calls");
    std::printf("note: the system answers 0x%08lx for attribute 20 and 0x%08lx for 19\n",
                static_cast<unsigned long>(answer20), static_cast<unsigned long>(answer19));
    DestroyWindow(window);
}

// ---------------------------------------------------------------------------------------------
// The console rules, each in a child started as the case describes

// The text on the screen buffer of the console this process is attached to; empty without one.
std::string consoleText() {
    // CONOUT$ names the console's screen buffer even when standard output is redirected to a file.
    // Opening it fails when the process has no console.
    HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return {};
    std::wstring text;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output, &info)) {
        // Reads the rows from the top down to the one with the cursor. Rows keep their trailing
        // blanks, so the text is meant for searching and not for exact comparison.
        for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
            std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
            DWORD read = 0;
            ReadConsoleOutputCharacterW(output, line.data(), info.dwSize.X, COORD{0, row}, &read);
            // Cuts the row to the number of characters actually read, so a failed read gives an
            // empty line.
            line.resize(read);
            text += line + L"\n";
        }
    }
    CloseHandle(output);
    return narrow(text);
}

DWORD consoleProcessCount() {
    DWORD ids[8];
    // The result is the number of attached processes and not the number of ids stored, so the ids
    // themselves are not used. Without a console the call fails and gives 0.
    return GetConsoleProcessList(ids, 8);
}

// Writes a line straight to the console this process is attached to, below the C run time.
void writeConsoleLine(const std::string& text) {
    HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return;
    // The text bypasses the C run time, so it brings its own carriage return.
    const std::string line = text + "\r\n";
    DWORD written = 0;
    WriteConsoleA(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(output);
}

// The start-up steps of the host up to the window, then a line on each standard stream.
int childConsole() {
    // The report goes to a file of its own, so the findings reach the parent even when no standard
    // stream works.
    Report report;
    Win32HostPlatform platform;
    platform.registerRestart();
    platform.attachOrOpenConsole();
    platform.comInitialize();
    report.line("apartment=" + apartment());
    // Counted while the parent waits, so a parent on the same console is included.
    const DWORD processes = consoleProcessCount();
    report.line("console-processes=" + std::to_string(processes));
    const std::string tag = narrow(environment(L"OPAC_CHECK_TAG"));
    // Shows that a console is attached, whatever the C streams do. The tag differs from case to
    // case, so a marker such as "stdout-a" can only come from the child of case a.
    writeConsoleLine("console-" + tag);
    std::printf("stdout-%s\n", tag.c_str());
    // Output to a file is buffered, and the console is read back a few lines below, so each stream
    // is flushed as soon as it has its marker.
    std::fflush(stdout);
    std::fprintf(stderr, "stderr-%s\n", tag.c_str());
    std::fflush(stderr);
    std::cout << "cout-" << tag << std::endl;
    std::cerr << "cerr-" << tag << std::endl;
    // Whether this C run time can reopen a stream that started without a descriptor at all, as a
    // GUI program's streams do (tried on standard input, which the host leaves alone).
    if (processes > 0)
        report.line(std::string("runtime-reopens=") + (std::freopen("CONIN$", "r", stdin) ? "1" : "0"));
    // The child reads the console itself because one it opened for itself is gone once it ends.
    // The text has many lines, so it is sent as hex to fit on one report line.
    report.line("console-text=" + hex(consoleText()));
    platform.comUninitialize();
    report.line("apartment-after=" + apartment());
    return 0;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Starts one child for each combination of parent console, debugger and redirected output. It then
// checks which console the child was on, its COM apartments, and where each stream's marker
// arrived.
void checkConsole() {
    struct Case {
        const char* name;
        const char* tag;
        bool parentConsole;
        bool debugged;
        bool outputToFile;
        DWORD consoleProcesses;             // 2: the parent's console, 1: a console of its own, 0: none
        std::vector<std::string> onConsole; // stream lines expected on the console
        std::vector<std::string> inFile;    // stream lines expected in the redirected output only
    };
    const Case cases[] = {
        {"started from a console",
         "a",
         true,
         false,
         false,
         2,
         {"stdout-a", "stderr-a", "cout-a", "cerr-a"},
         {}},
        {"started from a console, output redirected",
         "b",
         true,
         false,
         true,
         2,
         {"stderr-b", "cerr-b"},
         {"stdout-b", "cout-b"}},
        {"no console, no debugger", "c", false, false, false, 0, {}, {}},
        {"under a debugger, no console",
         "d",
         false,
         true,
         false,
         1,
         {"stdout-d", "stderr-d", "cout-d", "cerr-d"},
         {}},
    };
    bool streamsShown = true;
    for (const auto& c : cases) {
        const std::string name = std::string("console, ") + c.name;
        // AllocConsole can replace the standard handles of this process, so they are noted first
        // and put back once the console is released.
        const HANDLE savedOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        const HANDLE savedError = GetStdHandle(STD_ERROR_HANDLE);
        const HANDLE savedInput = GetStdHandle(STD_INPUT_HANDLE);
        // A process can have only one console, and the call fails if there is one already. These
        // cases therefore need this program to run without a console of its own.
        if (c.parentConsole && !AllocConsole()) {
            check(false, name + ": this program could not open a console for its child");
            continue;
        }
        std::wstring outputPath;
        HANDLE outputFile = nullptr;
        if (c.outputToFile) {
            outputPath = temporaryFile();
            // The TRUE makes the handle inheritable; without it the child could not write to the
            // file.
            SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
            outputFile = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, CREATE_ALWAYS, 0, nullptr);
        }
        // The tag is widened character by character, which is correct for ASCII tags only.
        SetEnvironmentVariableW(L"OPAC_CHECK_TAG", std::wstring(c.tag, c.tag + std::strlen(c.tag)).c_str());
        // Every child starts detached, so any console it has afterwards comes from
        // attachOrOpenConsole.
        const ChildResult child = runChild({L"console", L"", true, c.debugged, outputFile});
        SetEnvironmentVariableW(L"OPAC_CHECK_TAG", nullptr);
        // The parent's console for a child that attached to it, else the child's own.
        const std::string onConsole = c.parentConsole ? consoleText() : unhex(child.value("console-text"));
        if (c.parentConsole) {
            // Comes after the text was read, because the screen buffer cannot be opened once this
            // process has left the console.
            FreeConsole();
            SetStdHandle(STD_OUTPUT_HANDLE, savedOutput);
            SetStdHandle(STD_ERROR_HANDLE, savedError);
            SetStdHandle(STD_INPUT_HANDLE, savedInput);
        }
        std::string inFile;
        if (outputFile) {
            CloseHandle(outputFile);
            inFile = readFile(outputPath);
            DeleteFileW(outputPath.c_str());
        }
        // Stands below all the clean-up, so leaving the case here keeps no console, open handle or
        // temporary file.
        if (!child.started || child.exitCode != 0) {
            check(false, name + ": the child did not run (exit code " + std::to_string(child.exitCode) + ")");
            continue;
        }
        // The child counts itself: 2 means that it joined its parent's console, 1 that it has one
        // alone, and 0 that it has none.
        check(child.value("console-processes") == std::to_string(c.consoleProcesses),
              name + ": " + child.value("console-processes") + " processes on the console, expected " +
                  std::to_string(c.consoleProcesses));
        check(child.value("apartment") == "STA" && child.value("apartment-after") == "none",
              name + ": COM apartment " + child.value("apartment") + " then " +
                  child.value("apartment-after"));
        const std::string own = std::string("console-") + c.tag;
        // The line written directly to the console is checked in every case that has one. Without
        // a console the text must be empty, since any text would mean that one was opened.
        if (c.consoleProcesses > 0)
            check(contains(onConsole, own), name + ": \"" + own + "\" is not on the expected console");
        else
            check(onConsole.empty(), name + ": a console was opened");
        const bool reopens = child.value("runtime-reopens") == "1";
        // A case that expects nothing on the console leaves the flag as it is. The child without a
        // console does not report this key at all, so its value counts as no.
        streamsShown = streamsShown && (c.onConsole.empty() || reopens);
        for (const auto& marker : c.onConsole)
            if (reopens)
                check(contains(onConsole, marker), name + ": \"" + marker + "\" did not reach the console");
        // A redirected stream must stay redirected: its marker has to be in the file and must not
        // appear on the console as well.
        for (const auto& marker : c.inFile) {
            check(contains(inFile, marker),
                  name + ": \"" + marker + "\" did not reach the redirected output");
            check(!contains(onConsole, marker), name + ": \"" + marker + "\" reached the console");
        }
    }
    if (!streamsShown)
        std::printf("note: this C run time does not reopen a stream that has no descriptor, so the C and C++ "
                    "streams of a GUI program cannot be shown to reach the console here\n");
}

// ---------------------------------------------------------------------------------------------
// The resources of the executable, read back through the API

void checkResources(const std::string& productVersion) {
    // Reads the resources of the program that is running, so the check covers what was really
    // linked into it. The version strings and numbers are compared with the version given on the
    // command line.
    const std::wstring path = selfPath();
    DWORD ignored = 0;
    // The size is 0 when the file has no version block, and the block is then not read.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> block(size);
    const bool haveBlock = size > 0 && GetFileVersionInfoW(path.c_str(), 0, size, block.data());
    check(haveBlock, "resources: no version block (error " + std::to_string(GetLastError()) + ")");
    if (haveBlock) {
        struct Translation {
            WORD language, codePage;
        };
        // VerQueryValueW returns pointers into the block, so they are valid only as long as the
        // vector is and must not be freed.
        Translation* translation = nullptr;
        UINT length = 0;
        const bool haveTranslation = VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                                                    reinterpret_cast<void**>(&translation), &length) &&
                                     length >= sizeof(Translation);
        check(haveTranslation && translation->language == 0x0409 && translation->codePage == 1200,
              "resources: the version block is not US English, Unicode");
        const std::pair<const wchar_t*, std::string> strings[] = {
            {L"FileDescription", "Vellora OPAC"}, {L"ProductName", "Vellora OPAC"},
            {L"InternalName", "vellora_opac"},    {L"OriginalFilename", "vellora_opac.exe"},
            {L"FileVersion", productVersion},     {L"ProductVersion", productVersion},
        };
        for (const auto& [key, expected] : strings) {
            wchar_t query[128];
            // Language and code page form the name of the string table as two groups of four hex
            // digits. 0x0409 and 1200 give "040904b0". Without a translation entry the same two
            // numbers are used, so the strings are still looked up.
            std::swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls",
                          haveTranslation ? translation->language : 0x0409,
                          haveTranslation ? translation->codePage : 1200, key);
            wchar_t* value = nullptr;
            UINT chars = 0;
            const bool found =
                VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&value), &chars) && value;
            const std::string text = found ? toUtf8Win32(value) : std::string("(none)");
            check(text == expected,
                  "resources: " + narrow(key) + " is \"" + text + "\", expected \"" + expected + "\"");
        }
        // The numeric version: <major>.<minor>.<patch>.<build> from "<major>.<minor>.<patch>+<build>".
        unsigned major = 0, minor = 0, patch = 0, build = 0;
        // A version without "+" leaves the build number at 0, as the variables are set before the
        // call.
        std::sscanf(productVersion.c_str(), "%u.%u.%u+%u", &major, &minor, &patch, &build);
        VS_FIXEDFILEINFO* fixed = nullptr;
        const bool haveFixed =
            VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed;
        // Each half packs two 16-bit numbers, and MAKELONG takes the low one first. For "2.5.1+37"
        // the upper half is 0x00020005 and the lower 0x00010025. The file version must equal the
        // product version.
        check(haveFixed && fixed->dwProductVersionMS == DWORD(MAKELONG(minor, major)) &&
                  fixed->dwProductVersionLS == DWORD(MAKELONG(build, patch)) &&
                  fixed->dwFileVersionMS == fixed->dwProductVersionMS &&
                  fixed->dwFileVersionLS == fixed->dwProductVersionLS,
              "resources: the numeric file and product versions are not " + productVersion);
    }

    HINSTANCE self = GetModuleHandleW(nullptr);
    // Size 0 asks for the system's default icon size through LR_DEFAULTSIZE, while the other two
    // are given in pixels.
    for (int edge : {0, 16, 48}) {
        HANDLE icon =
            LoadImageW(self, MAKEINTRESOURCEW(101), IMAGE_ICON, edge, edge, edge ? 0 : LR_DEFAULTSIZE);
        check(icon != nullptr, "resources: icon 101 does not load at size " + std::to_string(edge));
        // The icon was loaded without LR_SHARED, so it belongs to the caller and has to be
        // destroyed.
        if (icon)
            DestroyIcon(static_cast<HICON>(icon));
    }

    HRSRC manifest = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    check(manifest != nullptr, "resources: no manifest");
    if (manifest) {
        HGLOBAL loaded = LoadResource(self, manifest);
        const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        // The resource has no terminating null, so the string is built with the resource's own
        // size.
        const std::string text = data ? std::string(data, SizeofResource(self, manifest)) : std::string();
        for (const char* part :
             {"level=\"asInvoker\"", "uiAccess=\"false\"", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
            check(contains(text, part), std::string("resources: the manifest lacks ") + part);
    }
}

} // namespace

int main(int argc, char** argv) {
    // The child modes are looked up before the argument count is checked. A child's command line
    // is the text of a case, which may hold any number of arguments and must not lead to the usage
    // message.
    const std::wstring childMode = environment(L"OPAC_CHECK_CHILD");
    if (childMode == L"arguments")
        return childArguments();
    if (childMode == L"console")
        return childConsole();

    // Wrong usage ends with 2, so a script can tell it from failed cases, which end with 1.
    if (argc != 2) {
        std::printf("usage: win32_host_check <product version>\n");
        return 2;
    }
    checkConversion();
    checkMessageClassifier();
    checkCom();
    checkTheme();
    checkTitleBar();
    checkResources(argv[1]);
    checkCommandLine();
    checkConsole();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
