#pragma once

#include "core/opac_json.h"

#include <QLocale>
#include <QString>

#include <optional>

// Whether a library is open, and until when, from two values of its directory entry: the status the
// backend checked (`currentStatus`) and the published week (`weeklyHours`). The moment is the
// library's own wall-clock time as written in `checkedAt`; the client's clock and zone play no part.
// Pure functions: no input makes them fail.
namespace opac {

struct LibraryClockTime {
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    bool operator==(const LibraryClockTime&) const = default;
};

struct LibraryHoursStatus {
    QString label; // "open", "closed", "temporarily_closed" or the backend's own label
    std::optional<bool> isOpen;
    // The published closing time, trimmed, as the day entry gave it; only when found open.
    std::optional<QString> closesText;
    bool operator==(const LibraryHoursStatus&) const = default;
};

LibraryHoursStatus resolveLibraryHoursStatus(const Json& currentStatus, const Json& weeklyHours);

// The resolved label, except that "hours_unavailable" reads "closed" once hours are published.
QString normalizedLibraryStatusLabel(const Json& currentStatus, const Json& weeklyHours);

// True when `weeklyHours` is an object with at least one entry, whatever its keys.
bool hasPublishedWeeklyHours(const Json& weeklyHours);

// A 24-hour "HH:MM" text (blanks around it allowed); anything else gives none.
std::optional<LibraryClockTime> parseLibraryClockTime(const Json& value);
std::optional<LibraryClockTime> parseLibraryClockTime(const QString& text);

// A published clock time for display: in the locale's short time format, or "HH:mm" when the
// system asks for a 24-hour clock, with the locale's digits; a text that is no clock time stays as
// it is. Formatted from a time of day alone, so a time that a summer-time change skips today still
// shows.
QString formatLibraryClockTime(const QString& text, const QLocale& locale, bool use24Hour);

} // namespace opac
