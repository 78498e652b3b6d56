#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// What every fuzz target shares: one application object, a home of its own, and a check that ends
// the run with a report libFuzzer keeps the input of.
namespace opac::fuzz {

// Made once and never destroyed: libFuzzer ends the process from inside its own loop.
inline QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "opac-fuzz";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

// Settings, logs, caches and temporary files in a folder of this run, never the developer's.
inline void isolate() {
    static auto* home = new QTemporaryDir();
    QStandardPaths::setTestModeEnabled(true);
    qputenv("HOME", home->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home->path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home->path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home->path() + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home->path() + QStringLiteral("/run")).toUtf8());
    QDir().mkpath(home->path() + QStringLiteral("/run"));
    QDir().mkpath(home->path() + QStringLiteral("/tmp"));
    qputenv("TMPDIR", (home->path() + QStringLiteral("/tmp")).toUtf8());
}

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace opac::fuzz

#define OPAC_FUZZ_CHECK(condition)                                                                           \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::opac::fuzz::fail(#condition, __FILE__, __LINE__);                                              \
    } while (false)
