/*
 * Turns the backend's JSON about reading rooms into values and texts for display, and the member's
 * choices back into a request body. The rooms reply yields the settings, and the settings yield
 * the duration choices; an availability reply is cut down to its open slots, and a chosen slot to
 * its positions. Nothing is remembered between calls, so the functions depend only on their
 * arguments. List entries that are not objects are skipped and list lengths are capped, so an odd
 * or very long reply still gives a bounded result.
 */
#include "services/reading_room_booking.h"

#include "core/opac_display.h"
#include "core/opac_strings.h"
#include "services/reading_room_reservations.h"

#include <algorithm>

namespace opac {

ReadingRoomSettings readingRoomSettings(const Json& settings) {
    ReadingRoomSettings read;
    // Minimum and maximum are not clamped here, so readingRoomDurations has to cope with any size
    // and order of the two.
    read.minimumMinutes = jsonInt(settings, "minimum_minutes", 60);
    read.maximumMinutes = jsonInt(settings, "maximum_minutes", 240);
    read.slotMinutes = std::clamp<std::int64_t>(jsonInt(settings, "slot_minutes", 60), 15, 1440);
    read.advanceBookingDays = std::clamp<std::int64_t>(jsonInt(settings, "advance_booking_days", 7), 0, 365);
    return read;
}

QString readingRoomDurationLabel(std::int64_t minutes, const QString& languageCode) {
    // 120 is shown as 2 with the word for hours; 90 is no whole number of hours and stays 90 with
    // the word for minutes.
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + u' ' + OpacStrings::get(languageCode, QStringLiteral("hours"));
    return QString::number(minutes) + u' ' + OpacStrings::get(languageCode, QStringLiteral("minutesShort"));
}

QList<ReadingRoomDuration> readingRoomDurations(const ReadingRoomSettings& settings,
                                                const QString& languageCode) {
    QList<ReadingRoomDuration> options;
    // The step is at least 15, so neither the sum nor the count can run away; the loop stops before
    // an addition could leave the 64-bit range.
    for (std::int64_t minutes = settings.minimumMinutes;
         minutes <= settings.maximumMinutes && options.size() < kReadingRoomMaxDurations;) {
        options.append({minutes, readingRoomDurationLabel(minutes, languageCode)});
        // From 60 to 200 in steps of 60 the choices are 60, 120 and 180: since 180 is above 200 -
        // 60, 240 is not tried.
        if (minutes > settings.maximumMinutes - settings.slotMinutes)
            break;
        minutes += settings.slotMinutes;
    }
    return options;
}

QList<Json> readingRoomOpenSlots(const Json& reply) {
    QList<Json> open;
    for (const Json& slot : jsonList(reply, "slots")) {
        if (open.size() == kReadingRoomMaxSlots)
            break;
        // An `available` that gives no number counts as 0; such a slot is left out and uses up
        // none of the 96.
        if (!slot.is_object() || jsonNumber(jsonMember(slot, "available")).value_or(0) <= 0)
            continue;
        // Kept with no more places than are offered, so that the copies stay small.
        Json kept = Json::object();
        // readingRoomSlotPositions later skips entries that are not objects. With 800 kept, 600 of
        // them may be something else and 200 places still remain.
        for (const auto& [key, value] : slot.items()) {
            if (key == "positions" && value.is_array())
                kept[key] = jsonListHead(value, 4 * kReadingRoomMaxPositions);
            else
                kept[key] = value;
        }
        open << std::move(kept);
    }
    return open;
}

QString readingRoomSlotLabel(const Json& slot, const QString& languageCode) {
    return readingRoomSlotTime(slot) + QStringLiteral(" · ") + jsonText(slot, "available") + u' ' +
           OpacStrings::get(languageCode, QStringLiteral("available")).toLower();
}

QString readingRoomSlotTime(const Json& slot) {
    return readingRoomLeftToRight(jsonText(slot, "localStart") + QStringLiteral(" – ") +
                                  jsonText(slot, "localEnd"));
}

QList<Json> readingRoomSlotPositions(const Json& slot) {
    QList<Json> positions;
    for (const Json& position : jsonList(slot, "positions")) {
        if (positions.size() == kReadingRoomMaxPositions)
            break;
        if (position.is_object())
            positions << position;
    }
    return positions;
}

QString readingRoomPositionLabel(const Json& position) {
    return readingRoomPlace(jsonText(position, "table"), jsonText(position, "seat"));
}

QString readingRoomPositionPrice(const Json& position) {
    const Json& amount = jsonMember(position, "totalAmount");
    return jsonNumber(amount).value_or(0) > 0 ? jsonText(amount) : QString();
}

Json readingRoomReservationBody(const QString& roomId, const Json& slot, const Json& position) {
    Json body = Json::object();
    body["room_id"] = roomId.toStdString();
    body["table_id"] = jsonMember(position, "tableId");
    body["seat_id"] = jsonMember(position, "seatId");
    // The request carries the backend's `startsAt` and `endsAt`, not the local texts used in the
    // labels.
    body["starts_at"] = jsonMember(slot, "startsAt");
    body["ends_at"] = jsonMember(slot, "endsAt");
    return body;
}

bool readingRoomReservationPending(const Json& reply) {
    const Json& status = jsonMember(jsonObject(reply, "reservation"), "status");
    // get_ref throws when the value is not a string, so the type is tested first.
    return status.is_string() && status.get_ref<const std::string&>() == "pending";
}

QString readingRoomRequestDay(const QDate& day) {
    return day.toString(Qt::ISODate);
}

QString readingRoomFieldDay(const QDate& day) {
    return QStringLiteral("%1/%2/%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year());
}

QDate readingRoomToday(const QDateTime& now, const QString& zoneName) {
    // 23:30 UTC on 16 December is already the 17th in a zone one hour ahead.
    return opacInTimeZone(now, zoneName).date();
}

QDate readingRoomLastDay(const QDateTime& now, const QString& zoneName, std::int64_t days) {
    // Clamping before the multiplication keeps the product at or below 31,536,000 seconds; 7 days
    // add 604,800.
    return opacInTimeZone(now.addSecs(std::clamp<std::int64_t>(days, 0, 365) * 24 * 3600), zoneName).date();
}

} // namespace opac
