#pragma once

#include <chrono>

// A write of the preferences store that fails (a full disk, a folder that cannot be written) is
// tried again by opacSyncPreferences() every kOpacPreferencesRetryInterval until one goes through:
// the changes stay pending in the store meanwhile, so what the member chose is not lost.
namespace opac {

inline constexpr std::chrono::milliseconds kOpacPreferencesRetryInterval{5000};
// Tests shorten the wait between tries; takes effect at once.
void opacSetPreferencesRetryInterval(std::chrono::milliseconds interval);
// Whether a failed write waits to be tried again.
bool opacPreferencesWritePending();

} // namespace opac
