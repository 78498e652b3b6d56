/*
 * Judges a reservation by its status text and builds the texts of its row from the JSON fields.
 * The active test, the list filter and the label share one reading of the status, trimmed and
 * lower-cased, while the cancel test reads the field itself. Nothing is kept between calls.
 */
#include "services/reading_room_reservations.h"

#include "core/opac_strings.h"

namespace opac {

namespace {

QString statusOf(const Json& reservation) {
    return jsonText(reservation, "status").trimmed().toLower();
}

} // namespace

bool isActiveReadingRoomReservation(const Json& reservation) {
    const QString status = statusOf(reservation);
    return status == QLatin1String("pending") || status == QLatin1String("confirmed") ||
           status == QLatin1String("checked_in");
}

QList<Json> activeReadingRoomReservations(const Json& reservations) {
    QList<Json> active;
    if (!reservations.is_array())
        return active;
    for (const Json& reservation : reservations) {
        if (reservation.is_object() && isActiveReadingRoomReservation(reservation))
            active << reservation;
    }
    return active;
}

bool isCancellableReadingRoomReservation(const Json& reservation) {
    const QString status = jsonText(reservation, "status").toLower();
    return status == QLatin1String("pending") || status == QLatin1String("confirmed");
}

QString readingRoomReservationStatusLabel(const Json& reservation, const QString& languageCode) {
    const QString status = statusOf(reservation);
    if (status == QLatin1String("pending"))
        return OpacStrings::get(languageCode, QStringLiteral("readingRoomStatusPending"));
    if (status == QLatin1String("confirmed"))
        return OpacStrings::get(languageCode, QStringLiteral("readingRoomStatusConfirmed"));
    // The copy is needed because replace works in place and the status is const. An empty status
    // gives an empty label, and an unknown one is shown lower-cased.
    return QString(status).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString readingRoomLeftToRight(const QString& text) {
    // U+2066 opens a left-to-right isolate and U+2069 closes it. Both become part of the text, so
    // comparing or measuring the result counts two extra characters.
    return QChar(0x2066) + text + QChar(0x2069);
}

QString readingRoomReservationPeriod(const Json& reservation, const OpacDisplayFormat& format) {
    const QString date = jsonText(reservation, "local_date").trimmed();
    const QString start = jsonText(reservation, "local_start").trimmed();
    const QString end = jsonText(reservation, "local_end").trimmed();
    // One empty field of the three is enough to fall back to the timestamps. Only the date is
    // reformatted here; a start of "10:00" is shown as given.
    if (!date.isEmpty() && !start.isEmpty() && !end.isEmpty())
        return readingRoomLeftToRight(opacDisplayDate(date, format) + u' ' + start + QStringLiteral(" – ") +
                                      end);
    return readingRoomLeftToRight(opacDisplayDate(jsonMember(reservation, "starts_at"), format, true) +
                                  QStringLiteral(" – ") +
                                  opacDisplayDate(jsonMember(reservation, "ends_at"), format, true));
}

QString readingRoomPlace(const QString& table, const QString& seat) {
    return seat.isEmpty() ? table : table + QStringLiteral(" · ") + seat;
}

QString readingRoomReservationPlace(const Json& reservation) {
    return readingRoomPlace(jsonText(reservation, "table_identifier"),
                            jsonText(reservation, "seat_identifier"));
}

} // namespace opac
