// Runs the host's start-up with a platform that prints each call, against the data folder of a
// test case:  opac_host_probe <base dir> [entry arguments...]
// Closes the window as soon as it is shown and prints the exit code last.
#include "host_startup.h"
#include "host_window.h"

#include <QTimer>

#include <cstdio>

namespace {

// Also handed to the host as its trace sink, so trace lines and platform calls share one stream in
// the order they happen. The flush after each line matters when stdout is a pipe: it is then
// block-buffered, and a crash would lose the lines still held.
void print(const QString& line) {
    std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

class RecordingPlatform : public opac::host::HostPlatform {
public:
    std::vector<std::string> arguments;
    void registerRestart() override { print(QStringLiteral("platform registerRestart")); }
    void attachOrOpenConsole() override { print(QStringLiteral("platform attachOrOpenConsole")); }
    void comInitialize() override { print(QStringLiteral("platform comInitialize")); }
    void comUninitialize() override { print(QStringLiteral("platform comUninitialize")); }
    // An optional that holds false is an answer, "not light", and differs from an empty optional,
    // which would mean no answer.
    std::optional<bool> appsUseLightTheme() override {
        print(QStringLiteral("platform appsUseLightTheme"));
        return false;
    }
    // A null window is spelled out in the line: null with dark set prints "platform
    // applyTitleBarTheme NO WINDOW dark".
    void applyTitleBarTheme(void* window, bool dark) override {
        print(QStringLiteral("platform applyTitleBarTheme ") +
              (window ? QString() : QStringLiteral("NO WINDOW ")) +
              (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    std::vector<std::string> commandLineArguments() override {
        print(QStringLiteral("platform commandLineArguments"));
        return arguments;
    }
    // Prints nothing, unlike the other overrides, so native messages leave no lines in the output.
    opac::host::NativeMessageKind classifyNativeMessage(const void*) override {
        return opac::host::NativeMessageKind::Other;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: opac_host_probe <base dir> [arguments...]\n");
        return 2;
    }
    RecordingPlatform platform;
    // Starts at 2 because argv[0] is the program and argv[1] the base folder.
    for (int i = 2; i < argc; ++i)
        platform.arguments.emplace_back(argv[i]);

    opac::host::HostOptions options;
    options.baseDir = QString::fromLocal8Bit(argv[1]);
    options.trace = print;
    options.onWindowCreated = [](opac::host::HostWindow& window) {
        // The zero timer lets the shown signal finish before the window closes from the event
        // loop.
        QObject::connect(&window, &opac::host::HostWindow::shown, &window,
                         [&window] { QTimer::singleShot(0, &window, [&window] { window.close(); }); });
    };
    int appArgc = 1;
    const int code = opac::host::hostMain(platform, appArgc, argv, options);
    print(QStringLiteral("exit %1").arg(code));
    return code;
}
