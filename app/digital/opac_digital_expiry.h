#pragma once

#include "core/opac_json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// When digital loans expire: reading the backend's expiry, which loans are still active, when the
// next one ends, and the expiry's time of day as the shelf shows it.
namespace opac {

// The expiry of a loan in local time: a zone-less "date time" (optionally with a fraction, dropped)
// counts as UTC; other ISO-8601 texts keep their offset (a plain date is local midnight); nothing
// when the text cannot be read.
std::optional<QDateTime> parseOpacDigitalExpiry(const Json& value);

// A loan whose status is exactly "active" and whose readable expiry lies strictly after `now`.
bool isOpacDigitalLoanActive(const Json& loan, const QDateTime& now);

// Milliseconds from now (OpacPlatform::now(), read once) to the soonest expiry of the active loans;
// nothing when none is active.
std::optional<qint64> opacTimeUntilNextDigitalLoanExpiry(const Json& loans);

// The expiry's time of day, "hh:mm ap" in the language, lower-cased ("09:05 pm"), seen in the zone
// `zoneName` (empty or unknown: local time), the zone its date is shown in.
QString opacDigitalExpiryTime(const QDateTime& expiry, const QString& languageCode,
                              const QString& zoneName = {});

// "returned" or "expired" for a loan of that status (trimmed, any letter case); empty otherwise.
QString opacDigitalLoanHistoryStatusKey(const Json& loan);

} // namespace opac
