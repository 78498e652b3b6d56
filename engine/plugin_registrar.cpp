/*
 * Each call stores a borrowed plugin pointer and appends that plugin's name to one shared list,
 * which thus records the order of registration.
 */
#include "plugin_registrar.h"

namespace opac::engine {

void PluginRegistrar::registerAppLinks(AppLinksPlugin* plugin) {
    _appLinks = plugin;
    // Registering the same kind again replaces the pointer but adds the name a second time.
    _order << QString::fromLatin1(kAppLinksPluginName);
}
void PluginRegistrar::registerFileSelector(FileSelectorPlugin* plugin) {
    _fileSelector = plugin;
    _order << QString::fromLatin1(kFileSelectorPluginName);
}
void PluginRegistrar::registerSecureStorage(SecureStoragePlugin* plugin) {
    _secureStorage = plugin;
    _order << QString::fromLatin1(kSecureStoragePluginName);
}
void PluginRegistrar::registerShare(SharePlugin* plugin) {
    _share = plugin;
    _order << QString::fromLatin1(kSharePluginName);
}
void PluginRegistrar::registerUrlLauncher(UrlLauncherPlugin* plugin) {
    _urlLauncher = plugin;
    _order << QString::fromLatin1(kUrlLauncherPluginName);
}

} // namespace opac::engine
