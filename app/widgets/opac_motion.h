#pragma once

namespace opac {

// Whether widgets animate. Qt 6.4 has no query for the system's reduced-motion setting (and the
// toolkit's effect flags are off on some platforms for no user's reason), so animations are on by
// default; tests and a future platform query switch them through the setter.
bool opacAnimationsEnabled();
void opacSetAnimationsEnabled(bool enabled);

} // namespace opac
