#include "routes.h"

namespace opac::sandbox {

void registerOpacRoutes(Sandbox&) {}

} // namespace opac::sandbox
