#include "routes.h"

namespace opac::sandbox {

void registerAuthRoutes(Sandbox&) {}

} // namespace opac::sandbox
