// Placeholder until the server lands.
#include "sandbox.h"

namespace opac::sandbox {
struct Sandbox::Impl {};
Sandbox::Sandbox(Options) : _impl(std::make_unique<Impl>()) {}
Sandbox::~Sandbox() = default;
bool Sandbox::start() { return false; }
void Sandbox::stop() {}
std::filesystem::path defaultDataDir() { return OPAC_SANDBOX_DATA_DIR; }
} // namespace opac::sandbox
