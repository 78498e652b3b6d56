#pragma once

#include "plugin_registrar.h"
#include "plugins.h"

#include <QHash>
#include <QList>
#include <QQueue>
#include <QUrl>

#include <optional>

// In-memory stand-ins for the five native plugins. Each records what it was asked and answers
// from what the test queued.
namespace opac::test {

class FakeAppLinks : public engine::AppLinksPlugin {
public:
    QList<QUrl> pending;
    QList<QUrl> takePendingLinks() override { return std::exchange(pending, {}); }
    // Delivers a link as a second start of the program would.
    void deliver(const QUrl& link) { Q_EMIT linkReceived(link); }
};

class FakeFileSelector : public engine::FileSelectorPlugin {
public:
    QQueue<std::optional<QString>> answers; // empty queue: cancelled
    QStringList suggestedNames;
    QCoro::Task<std::optional<QString>> getSavePath(QString suggestedName, QString) override {
        suggestedNames << suggestedName;
        co_return answers.isEmpty() ? std::nullopt : answers.dequeue();
    }
};

class FakeSecureStorage : public engine::SecureStoragePlugin {
public:
    QHash<QString, QString> values;
    bool failing = false;        // every call throws SecureStorageError
    int callsBeforeFailing = -1; // 0 or more: the store fails once that many more calls have passed
    QStringList calls;           // "read:key", "write:key", "remove:key"

    QCoro::Task<std::optional<QString>> read(QString key) override {
        calls << QStringLiteral("read:") + key;
        check();
        auto it = values.constFind(key);
        co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        calls << QStringLiteral("write:") + key;
        check();
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        calls << QStringLiteral("remove:") + key;
        check();
        values.remove(key);
        co_return;
    }

private:
    void check() {
        if (callsBeforeFailing == 0)
            failing = true;
        else if (callsBeforeFailing > 0)
            --callsBeforeFailing;
        if (failing)
            throw engine::SecureStorageError("secure store unavailable");
    }
};

class FakeShare : public engine::SharePlugin {
public:
    engine::ShareResult answer = engine::ShareResult::Shared;
    QStringList shared;
    QCoro::Task<engine::ShareResult> share(QString text, QString) override {
        shared << text;
        co_return answer;
    }
};

class FakeUrlLauncher : public engine::UrlLauncherPlugin {
public:
    QList<QUrl> launched;
    bool answer = true;
    QStringList openedFiles;
    bool fileAnswer = true;
    QCoro::Task<bool> launch(QUrl url) override {
        launched << url;
        co_return answer;
    }
    QCoro::Task<bool> openLocalFile(QString path) override {
        openedFiles << path;
        co_return fileAnswer;
    }
};

// All five, registered in the host's order.
struct FakePlatform {
    FakeAppLinks appLinks;
    FakeFileSelector fileSelector;
    FakeSecureStorage secureStorage;
    FakeShare share;
    FakeUrlLauncher urlLauncher;
    engine::PluginRegistrar registrar;

    FakePlatform() {
        registrar.registerAppLinks(&appLinks);
        registrar.registerFileSelector(&fileSelector);
        registrar.registerSecureStorage(&secureStorage);
        registrar.registerShare(&share);
        registrar.registerUrlLauncher(&urlLauncher);
    }
};

} // namespace opac::test
