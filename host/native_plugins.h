#pragma once

#include "app_links_plugin.h"
#include "host_trace.h"
#include "plugin_registrar.h"
#include "plugins.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace opac::host {

// The save dialog of the system, opened without a nested event loop.
class HostFileSelector : public engine::FileSelectorPlugin {
public:
    void setParentWindow(QWidget* window) { _parent = window; }
    QCoro::Task<std::optional<QString>> getSavePath(QString suggestedName, QString dialogTitle) override;

private:
    QPointer<QWidget> _parent;
};

// The system's secure store through QtKeychain, never its plain-text fallback. Every call asks the
// store.
class KeychainSecureStorage : public engine::SecureStoragePlugin {
public:
    explicit KeychainSecureStorage(QString service) : _service(std::move(service)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString _service;
};

// The program's secure store: the system's (or, in tests, any other store) under what this program
// wrote, removed or found, by key. Each request needs the token, and every lookup through QtKeychain
// keeps about 1.2 KB of the heap for good: the store is asked once a key, and again only after a
// failure or a lookup that found nothing.
class HostSecureStorage : public engine::SecureStoragePlugin {
public:
    explicit HostSecureStorage(QString service = QStringLiteral("vellora_opac"))
        : HostSecureStorage(std::make_unique<KeychainSecureStorage>(std::move(service))) {}
    explicit HostSecureStorage(std::unique_ptr<engine::SecureStoragePlugin> store)
        : _store(std::move(store)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    struct KeyState {
        std::optional<std::optional<QString>> known; // empty inner: known to be absent
        quint64 changes = 0;                         // writes and removes started
        int changing = 0;                            // of those, still waiting for the store
    };
    // Starts a write or remove of `key`: forgets what was known and returns the change's number.
    quint64 beginChange(const QString& key);
    // Ends it; what it leaves is kept only when no later change of the key has started.
    void endChange(const QString& key, quint64 change, std::optional<std::optional<QString>> left);

    std::unique_ptr<engine::SecureStoragePlugin> _store;
    // A read's answer is kept only when no write or remove of its key was waiting or started while
    // it was asked: an answer that arrives after a later change would bring back what was replaced
    // or removed (a token after sign-out).
    QHash<QString, KeyState> _keys;
};

// Qt offers no share sheet on the desktop, so sharing reports that it is unavailable and the module
// offers its own fallback.
class HostShare : public engine::SharePlugin {
public:
    QCoro::Task<engine::ShareResult> share(QString text, QString subject) override;
};

// Opens http, https, mailto and tel URLs in the system's handler; anything else is refused. Local
// files go through their own operation: only existing regular files given by an absolute path.
class HostUrlLauncher : public engine::UrlLauncherPlugin {
public:
    using Opener = std::function<bool(const QUrl&)>;
    using FileOpener = std::function<bool(const QString& path)>;
    // `opener` defaults to QDesktopServices::openUrl; `fileOpener` to the platform's own way of
    // opening a file (on Linux: whether xdg-open could be started).
    explicit HostUrlLauncher(Opener opener = {}, FileOpener fileOpener = {});
    QCoro::Task<bool> launch(QUrl url) override;
    QCoro::Task<bool> openLocalFile(QString path) override;
    static bool isAllowed(const QUrl& url);
    static bool isOpenableFile(const QString& path);

private:
    Opener _opener;
    FileOpener _fileOpener;
};

// The five plugins of one host, kept alive for the engine's lifetime.
struct HostPlugins {
    explicit HostPlugins(const QString& appLinksServerName) : appLinks(appLinksServerName) {}
    HostAppLinks appLinks;
    HostFileSelector fileSelector;
    HostSecureStorage secureStorage;
    HostShare share;
    HostUrlLauncher urlLauncher;
};

// Registers the five plugins in their fixed order: app links, file selector, secure storage, share,
// URL launcher.
void registerNativePlugins(engine::PluginRegistrar& registrar, HostPlugins& plugins,
                           const HostTrace& trace = {});

} // namespace opac::host
