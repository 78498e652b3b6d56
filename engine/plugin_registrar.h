#pragma once

#include "engine_export.h"
#include "plugins.h"

#include <QString>
#include <QStringList>

namespace opac::engine {

// Registration names of the five native plugins, in the order the host registers them.
inline constexpr const char* kAppLinksPluginName = "app_links";
inline constexpr const char* kFileSelectorPluginName = "file_selector";
inline constexpr const char* kSecureStoragePluginName = "secure_storage";
inline constexpr const char* kSharePluginName = "share";
inline constexpr const char* kUrlLauncherPluginName = "url_launcher";

// Holds the plugins that the host registered for one engine. The registrar does not own them: the
// host (or a test) keeps them alive for the engine's lifetime.
class OPAC_ENGINE_EXPORT PluginRegistrar {
public:
    void registerAppLinks(AppLinksPlugin* plugin);
    void registerFileSelector(FileSelectorPlugin* plugin);
    void registerSecureStorage(SecureStoragePlugin* plugin);
    void registerShare(SharePlugin* plugin);
    void registerUrlLauncher(UrlLauncherPlugin* plugin);

    AppLinksPlugin* appLinks() const { return _appLinks; }
    FileSelectorPlugin* fileSelector() const { return _fileSelector; }
    SecureStoragePlugin* secureStorage() const { return _secureStorage; }
    SharePlugin* share() const { return _share; }
    UrlLauncherPlugin* urlLauncher() const { return _urlLauncher; }

    // Registration names in the order they were registered.
    const QStringList& registrationOrder() const { return _order; }

private:
    AppLinksPlugin* _appLinks = nullptr;
    FileSelectorPlugin* _fileSelector = nullptr;
    SecureStoragePlugin* _secureStorage = nullptr;
    SharePlugin* _share = nullptr;
    UrlLauncherPlugin* _urlLauncher = nullptr;
    QStringList _order;
};

} // namespace opac::engine
