/*
 * Gives the interface's virtual destructor its one definition outside the header.
 */
#include "host_platform.h"

namespace opac::host {
HostPlatform::~HostPlatform() = default;
} // namespace opac::host
