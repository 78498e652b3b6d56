#pragma once

#include "core/opac_json.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

// The booking side of the reading room without widgets: the rooms reply's settings, the duration
// choices, the availability reply, the reservation request and the day texts.
namespace opac {

// The `settings` object of the rooms reply; a fraction is cut to a whole number.
struct ReadingRoomSettings {
    std::int64_t minimumMinutes = 60;
    std::int64_t maximumMinutes = 240;
    std::int64_t slotMinutes = 60;       // clamped to 15..1440
    std::int64_t advanceBookingDays = 7; // clamped to 0..365
};
ReadingRoomSettings readingRoomSettings(const Json& settings);

struct ReadingRoomDuration {
    std::int64_t minutes = 0;
    QString label;
};

// At most this many choices, however far apart the minimum and maximum lie.
inline constexpr int kReadingRoomMaxDurations = 96;

// The minimum, then one step more each time while the maximum is not passed; none when the minimum
// lies above the maximum.
QList<ReadingRoomDuration> readingRoomDurations(const ReadingRoomSettings& settings,
                                                const QString& languageCode);
// Whole hours as "<n> hours", anything else as "<n> min".
QString readingRoomDurationLabel(std::int64_t minutes, const QString& languageCode);

// A day holds at most this many start times (one every 15 minutes), and a slot at most this many
// places offered: a reply of any length draws no more chips than these.
inline constexpr int kReadingRoomMaxSlots = 96;
inline constexpr int kReadingRoomMaxPositions = 200;

// The slots of an availability reply that still have a free place, in reply order; at most
// kReadingRoomMaxSlots of them.
QList<Json> readingRoomOpenSlots(const Json& reply);
// "<localStart> – <localEnd> · <available> available".
QString readingRoomSlotLabel(const Json& slot, const QString& languageCode);
// "<localStart> – <localEnd>", isolated left to right.
QString readingRoomSlotTime(const Json& slot);
// The positions of a slot, objects only; at most kReadingRoomMaxPositions of them.
QList<Json> readingRoomSlotPositions(const Json& slot);
// "<table>" or "<table> · <seat>".
QString readingRoomPositionLabel(const Json& position);
// The position's total above 0, as sent; empty when there is none to pay.
QString readingRoomPositionPrice(const Json& position);

// The body of the reservation request: `room_id` as text, the other values as the backend sent them.
Json readingRoomReservationBody(const QString& roomId, const Json& slot, const Json& position);
// Whether the reply of the reservation request says payment is still due (status exactly "pending").
bool readingRoomReservationPending(const Json& reply);

// "2026-12-17", whatever the language.
QString readingRoomRequestDay(const QDate& day);
// "17/12/2026": day and month in two digits, the year as it is.
QString readingRoomFieldDay(const QDate& day);
// The library's day at `now` in the IANA zone `zoneName` (empty or unknown: local time).
QDate readingRoomToday(const QDateTime& now, const QString& zoneName);
// The last day the picker offers: `days` times 24 hours after `now`, in that zone.
QDate readingRoomLastDay(const QDateTime& now, const QString& zoneName, std::int64_t days);

} // namespace opac
