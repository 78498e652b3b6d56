#pragma once

#include <QString>

namespace opac {

// The module's asset folder, set by the module entry from the engine project.
void opacSetAssetsFolder(const QString& folder);
// `relative` ("assets/branding/...") inside the data folder; empty when the file is missing.
QString opacAssetPath(const QString& relative);

} // namespace opac
