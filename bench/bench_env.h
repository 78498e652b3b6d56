#pragma once

#include "plugins.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

// Shared by the benchmarks: a home of their own, so nothing of the developer's is touched, and an
// in-memory secure store.
namespace opac::bench {

inline void isolate() {
    static QTemporaryDir home;
    QStandardPaths::setTestModeEnabled(true);
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    QDir().mkpath(home.path() + QStringLiteral("/tmp"));
    qputenv("TMPDIR", (home.path() + QStringLiteral("/tmp")).toUtf8());
}

class MemorySecureStorage : public engine::SecureStoragePlugin {
public:
    QHash<QString, QString> values;
    QCoro::Task<std::optional<QString>> read(QString key) override {
        auto it = values.constFind(key);
        co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        values.remove(key);
        co_return;
    }
};

// Sends standard error to /dev/null while it lives (the log prints every line there).
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        _saved = ::dup(2);
        std::FILE* null = std::fopen("/dev/null", "w");
        ::dup2(::fileno(null), 2);
        std::fclose(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        ::dup2(_saved, 2);
        ::close(_saved);
    }

private:
    int _saved = -1;
};

} // namespace opac::bench
