/*
 * Defines the destructors of the plugin interfaces out of line, in this one source file.
 */
#include "plugins.h"

namespace opac::engine {
AppLinksPlugin::~AppLinksPlugin() = default;
FileSelectorPlugin::~FileSelectorPlugin() = default;
SecureStoragePlugin::~SecureStoragePlugin() = default;
SharePlugin::~SharePlugin() = default;
UrlLauncherPlugin::~UrlLauncherPlugin() = default;
} // namespace opac::engine
