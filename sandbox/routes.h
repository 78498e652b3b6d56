#pragma once

#include "sandbox.h"

// The built-in routes, one file per area of the backend.
namespace opac::sandbox {

void registerAuthRoutes(Sandbox& sandbox);
void registerOpacRoutes(Sandbox& sandbox);

} // namespace opac::sandbox
