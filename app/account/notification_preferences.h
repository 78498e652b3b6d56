#pragma once

#include "core/opac_json.h"

namespace opac {

// A channel switch of the preferences reply: a boolean as it is, a number unless 0, a text "1" or
// "true" (trimmed, any letter case); everything else is off.
bool notificationPreferenceEnabled(const Json& value);

// The per-event preferences: a list or an object as it is, or decoded from a JSON text; null for
// anything else.
Json decodeNotificationEventPreferences(const Json& value);

// The PUT body of the four channels and the per-event preferences, in wire order.
Json notificationPreferencesBody(const Json& preferences);

} // namespace opac
