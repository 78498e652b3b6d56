#pragma once

#include "core/opac_display.h"
#include "core/opac_json.h"

#include <QList>
#include <QString>

// The member's reading-room reservations: which are current, which can be cancelled, and the texts
// of a reservation's row. No widgets.
namespace opac {

// Pending, confirmed or checked in: the status trimmed and lower-cased.
bool isActiveReadingRoomReservation(const Json& reservation);
// The objects of `reservations` (a JSON list; anything else counts as empty) that are active, in
// their order. Entries that are not objects are skipped.
QList<Json> activeReadingRoomReservations(const Json& reservations);

// Pending or confirmed, compared lower-cased but untrimmed (" Confirmed " is listed, not cancellable).
bool isCancellableReadingRoomReservation(const Json& reservation);

// "pending" and "confirmed" in the member's language; any other status with "_" as blanks
// ("checked_in" -> "checked in").
QString readingRoomReservationStatusLabel(const Json& reservation, const QString& languageCode);

// Isolates a left-to-right run (times, dates, a range of them) so that a right-to-left line keeps
// "10:00 – 11:00" in its order.
QString readingRoomLeftToRight(const QString& text);

// The local date in the page's pattern with the local start and end when all three are given,
// else the start and end date-times in the page's pattern and zone; isolated left to right.
QString readingRoomReservationPeriod(const Json& reservation, const OpacDisplayFormat& format);

// The table and, when there is one, " · " and the seat.
QString readingRoomPlace(const QString& table, const QString& seat);
QString readingRoomReservationPlace(const Json& reservation);

} // namespace opac
