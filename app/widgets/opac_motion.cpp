#include "widgets/opac_motion.h"

namespace opac {

namespace {
bool animations = true;
}

bool opacAnimationsEnabled() {
    return animations;
}

void opacSetAnimationsEnabled(bool enabled) {
    animations = enabled;
}

} // namespace opac
