// Reading rooms of a library: rooms and booking settings, the availability of a day, and the
// member's reservations with booking and cancellation. Every route needs a signed-in member.
#include "routes.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace opac::sandbox {

namespace {

using namespace routes;

// The data block that holds the "libraries" object, keyed by library id, the "reservations" list
// and the "nextId" counter.
constexpr const char* kData = "reading_rooms";

// These are the statuses that occupy a place. overlaps() ignores a reservation in any other
// status, which is how a cancelled one frees its seat.
bool activeStatus(const Json& reservation) {
    const std::string status = lower(trim(text(reservation.value("status", Json()))));
    return status == "pending" || status == "confirmed" || status == "checked_in";
}

// The library's offset from UTC, from its IANA zone (UTC when unknown). The sample branches' zones
// keep one offset all year.
int utcOffsetMinutes(const Sandbox& sandbox, const std::string& library) {
    for (const Json& entry : sandbox.data("libraries").value("items", Json::array())) {
        if (text(entry.value("id", Json())) != library)
            continue;
        const QTimeZone zone(QByteArray::fromStdString(text(entry.value("timezone", Json()))));
        // Qt gives the offset in seconds: a zone six hours ahead yields 21600 / 60 = 360. It is
        // the offset of the present moment, and callers apply it to other dates too, so they
        // depend on zones without clock changes.
        return zone.isValid() ? zone.offsetFromUtc(QDateTime::currentDateTimeUtc()) / 60 : 0;
    }
    return 0;
}

// Turns "HH:MM" into minutes since midnight: "09:30" gives 9 * 60 + 30 = 570. "24:00" gives 1440,
// which works as a closing time. Text of another length or shape gives -1, which callers can test
// because no proper time is negative.
int minuteOfDay(const std::string& clock) {
    int hours = 0, minutes = 0;
    if (clock.size() != 5 || std::sscanf(clock.c_str(), "%2d:%2d", &hours, &minutes) != 2)
        return -1;
    return hours * 60 + minutes;
}

std::string clockText(int minuteOfDay) {
    char buffer[8];
    // Hours wrap at 24, so an end past midnight stays a clock time: 1470 minutes gives 24 % 24 and
    // 30, that is "00:30". The date is not carried along.
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", (minuteOfDay / 60) % 24, minuteOfDay % 60);
    return buffer;
}

// "YYYY-MM-DD" as the midnight UTC of that day; nullopt for anything else.
std::optional<std::time_t> parseDay(const std::string& day) {
    std::tm parts{};
    int year = 0, month = 0, date = 0;
    char tail = 0;
    // The extra %c catches leftovers. "2026-12-17" fills three fields and passes, while
    // "2026-12-1x" also has ten characters but fills a fourth and is refused.
    if (day.size() != 10 || std::sscanf(day.c_str(), "%4d-%2d-%2d%c", &year, &month, &date, &tail) != 3)
        return std::nullopt;
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = date;
    // timegm reads the fields as UTC, whatever the machine's own zone, and shifts impossible dates
    // instead of failing: 2026-02-30 becomes 2 March.
    const std::time_t midnight = timegm(&parts);
    std::tm back{};
    gmtime_r(&midnight, &back);
    // Comparing the date read back with the one given exposes such a shift, so 2026-02-30 is
    // refused here.
    if (back.tm_year != year - 1900 || back.tm_mon != month - 1 || back.tm_mday != date)
        return std::nullopt;
    return midnight;
}

// "2026-12-17T04:00:00Z" (seconds and "Z" required).
std::optional<std::time_t> parseUtc(const std::string& value) {
    // The fixed length and the positions of "T" and "Z" are checked first, so the substring and
    // the +11 below stay inside the text.
    if (value.size() != 20 || value[10] != 'T' || value[19] != 'Z')
        return std::nullopt;
    const auto day = parseDay(value.substr(0, 10));
    int hours = 0, minutes = 0, seconds = 0;
    if (!day || std::sscanf(value.c_str() + 11, "%2d:%2d:%2d", &hours, &minutes, &seconds) != 3)
        return std::nullopt;
    // The day is already a UTC midnight, so the clock part is simply added: 04:00:00 adds 4 * 3600
    // = 14400 seconds.
    return *day + hours * 3600 + minutes * 60 + seconds;
}

// Writes the same form that parseUtc reads. Stored times have to survive that round trip, since
// overlaps() parses them again for each comparison.
std::string utcText(std::time_t moment) {
    std::tm parts{};
    gmtime_r(&moment, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return buffer;
}

// Expects a day as libraryDay or parseDay returns it. Given an ordinary moment it would print the
// UTC date, which can differ from the library's.
std::string dayText(std::time_t midnight) {
    std::tm parts{};
    gmtime_r(&midnight, &parts);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &parts);
    return buffer;
}

// The library's day (its midnight as UTC seconds) at `moment`.
std::time_t libraryDay(std::time_t moment, int offsetMinutes) {
    // Shifts the moment so that UTC arithmetic yields the library's calendar. With an offset of
    // 360, 20:00 UTC on the 17th becomes 02:00 on the 18th, and the result is the 18th. That value
    // names a day and is no real instant: callers subtract the offset again to get one.
    const std::time_t local = moment + static_cast<std::time_t>(offsetMinutes) * 60;
    return local - local % 86400;
}

// tm_wday counts from Sunday as 0, so the order of the array matters. The names also serve as keys
// into a library's closedWeekdays.
const char* weekdayName(std::time_t midnight) {
    static const char* const days[] = {"sunday",   "monday", "tuesday", "wednesday",
                                       "thursday", "friday", "saturday"};
    std::tm parts{};
    gmtime_r(&midnight, &parts);
    return days[parts.tm_wday];
}

// The sample reservations are dated relative to the first day the sandbox is asked about them.
void datePendingSamples(Sandbox& sandbox) {
    // Read before the update: the data lock is held while it runs.
    const int dhanmondi = utcOffsetMinutes(sandbox, "dhanmondi");
    const int olaya = utcOffsetMinutes(sandbox, "olaya");
    sandbox.updateData(kData, [&](Json& data) {
        // Indexing adds the key as null if it is missing, and a loop over null runs zero times.
        for (Json& reservation : data["reservations"]) {
            // dayOffset marks a sample that has no date yet. It is erased below, so later calls
            // pass over that record, and bookings made through reserve() never carry it. That
            // makes it harmless to call this function at the start of each handler.
            if (!reservation.contains("dayOffset"))
                continue;
            const int offset = text(reservation.value("libraryId", Json())) == "olaya" ? olaya : dhanmondi;
            // Counted in the library's own calendar: a dayOffset of 1 is its tomorrow, -1 its
            // yesterday.
            const std::time_t day =
                libraryDay(std::time(nullptr), offset) + reservation.value("dayOffset", 0) * 86400L;
            const int start = minuteOfDay(reservation.value("start", "09:00"));
            const int minutes = reservation.value("minutes", 60);
            // From local time to UTC: 09:00 with an offset of 360 is day + 540 * 60 - 360 * 60, or
            // 10800 seconds after midnight, which is 03:00 UTC.
            const std::time_t startsAt = day + start * 60L - offset * 60L;
            reservation["starts_at"] = utcText(startsAt);
            reservation["ends_at"] = utcText(startsAt + minutes * 60L);
            // Samples without this flag get no local fields, so readers of the list meet
            // reservations both with and without them.
            if (reservation.value("localFields", false)) {
                reservation["local_date"] = dayText(day);
                reservation["local_start"] = clockText(start);
                reservation["local_end"] = clockText(start + minutes);
            }
            // Besides ending the dating, this keeps the helper fields out of replies, because
            // published() does not strip them.
            for (const char* key : {"dayOffset", "start", "minutes", "localFields"})
                reservation.erase(key);
        }
    });
}

// What the member sees of a reservation: the stored record without the sandbox's own fields.
Json published(Json reservation) {
    // The parameter is a copy, so the stored record keeps the fields that ownership checks and the
    // library filter need.
    reservation.erase("memberId");
    reservation.erase("libraryId");
    reservation.erase("cancellation_reason");
    return reservation;
}

// The list under `key` by reference (pointers into it stay valid), or an empty one.
const Json& listAt(const Json& object, const char* key) {
    // Static, so the reference returned for a missing or unsuitable list outlives the call.
    static const Json empty = Json::array();
    if (!object.is_object())
        return empty;
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : empty;
}

// The result points into `library`, so callers keep that object in a local variable for as long as
// they use the room. It is null when no room has the id or there is no room list.
const Json* findRoom(const Json& library, const std::string& roomId) {
    for (const Json& room : listAt(library, "rooms")) {
        if (text(room.value("id", Json())) == roomId)
            return &room;
    }
    return nullptr;
}

// Decides whether a stored reservation blocks a place for a time span. availability() and
// reserve() both use it, so what is offered and what is accepted follow the same rule. A missing
// seat_id reads as null and so matches a null seat, which stands for a whole table.
bool overlaps(const Json& reservation, const std::string& roomId, const Json& tableId, const Json& seatId,
              std::time_t startsAt, std::time_t endsAt) {
    if (!activeStatus(reservation) || text(reservation.value("room_id", Json())) != roomId ||
        text(reservation.value("table_id", Json())) != text(tableId) ||
        text(reservation.value("seat_id", Json())) != text(seatId))
        return false;
    const auto from = parseUtc(text(reservation.value("starts_at", Json())));
    const auto to = parseUtc(text(reservation.value("ends_at", Json())));
    // The spans are half-open: 10:00-11:00 and 11:00-12:00 do not clash, 10:00-11:00 and
    // 10:30-11:30 do. A reservation whose times cannot be parsed blocks nothing.
    return from && to && *from < endsAt && startsAt < *to;
}

// Whole amounts go out as JSON integers, others as decimals: 60.0 is sent as 60, 67.5 stays 67.5.
// The value must fit a long long for the cast to be defined.
Json number(double value) {
    return value == static_cast<double>(static_cast<long long>(value)) ? Json(static_cast<long long>(value))
                                                                       : Json(value);
}

Response rooms(const RecordedRequest& request, Sandbox& sandbox) {
    if (!signedInMember(request, sandbox))
        return unauthenticated();
    // A library id without an entry is not refused: it yields no rooms and empty settings with a
    // 200.
    const Json library = sandbox.data(kData)["libraries"].value(requestLibrary(request), Json::object());
    Json items = Json::array();
    for (const Json& room : library.value("rooms", Json::array()))
        items.push_back({{"id", room.value("id", Json())}, {"name", room.value("name", Json())}});
    return Response::json(
        200, Json{{"items", std::move(items)}, {"settings", library.value("settings", Json::object())}});
}

Response availability(const RecordedRequest& request, Sandbox& sandbox) {
    if (!signedInMember(request, sandbox))
        return unauthenticated();
    // Must come before the data is read below. An undated sample has no starts_at, so overlaps()
    // would treat its place as free.
    datePendingSamples(sandbox);
    const std::string libraryId = requestLibrary(request);
    // One copy serves the whole reply, so rooms and reservations are taken from the same state.
    const Json data = sandbox.data(kData);
    const Json library = data["libraries"].value(libraryId, Json::object());
    const Json* room = findRoom(library, request.pathParams.at("id"));
    if (!room)
        return message(404, "This reading room was not found.");
    const auto day = parseDay(request.queryValue("date").value_or(""));
    if (!day)
        return message(422, "The date must be given as YYYY-MM-DD.");
    const int minutes = queryNumber(request, "duration_minutes", 60);
    // Looks at the weekday of the requested date, not of today. The stored text is both the switch
    // and the explanation: if it is not empty the day is closed and the text is sent as the
    // reason.
    const std::string closedReason =
        text(library.value("closedWeekdays", Json::object()).value(weekdayName(*day), Json()));
    if (!closedReason.empty())
        return Response::json(200,
                              Json{{"closed", true}, {"reason", closedReason}, {"slots", Json::array()}});

    const int offset = utcOffsetMinutes(sandbox, libraryId);
    const int opens = minuteOfDay(room->value("opens", "09:00"));
    const int closes = minuteOfDay(room->value("closes", "20:00"));
    const double price = room->value("pricePerHour", 0.0);
    const Json full = room->value("fullStarts", Json::array());
    const std::string roomId = text(room->value("id", Json()));
    const std::time_t now = std::time(nullptr);
    Json offered = Json::array();
    // Slots start on each full hour after opening and must end by closing time. With 09:00 to
    // 20:00 and 90 minutes the last start is 18:00, since 19:00 would end at 20:30. An unreadable
    // opening time is -1 and gives no slots.
    for (int start = opens; start >= 0 && start + minutes <= closes; start += 60) {
        const std::time_t startsAt = *day + start * 60L - offset * 60L;
        const std::time_t endsAt = startsAt + minutes * 60L;
        // Compared as text, so entries in fullStarts need the "09:00" form with its leading zero.
        const bool fullyBooked = std::find(full.begin(), full.end(), Json(clockText(start))) != full.end();
        Json positions = Json::array();
        // A full or already started slot is still listed, but with no positions and an
        // availability of 0.
        if (!fullyBooked && startsAt > now) {
            for (const Json& table : room->value("tables", Json::array())) {
                Json seats = table.value("seats", Json::array());
                // The placeholder makes the loop below run once with a null seat id. It goes into
                // a copy, and reserve() accepts a null seat for just such a table.
                if (seats.empty())
                    seats.push_back(Json::object()); // the table itself is the place
                for (const Json& seat : seats) {
                    const Json seatId = seat.value("id", Json());
                    bool taken = false;
                    // `data` is const, where [] must not meet a missing key; datePendingSamples
                    // has already made sure that "reservations" exists.
                    for (const Json& reservation : data["reservations"])
                        taken = taken || overlaps(reservation, roomId, table["id"], seatId, startsAt, endsAt);
                    if (taken)
                        continue;
                    // The price is per hour and scaled by the duration: 45 an hour for 90 minutes
                    // is 45 * 90 / 60 = 67.5.
                    positions.push_back({{"tableId", table["id"]},
                                         {"seatId", seatId},
                                         {"table", table.value("name", Json())},
                                         {"seat", seat.value("name", Json())},
                                         {"totalAmount", number(price * minutes / 60.0)}});
                }
            }
        }
        // Braced lists are evaluated from left to right, so the size is read before the positions
        // are moved away. Keep "available" ahead of "positions".
        offered.push_back({{"startsAt", utcText(startsAt)},
                           {"endsAt", utcText(endsAt)},
                           {"localStart", clockText(start)},
                           {"localEnd", clockText(start + minutes)},
                           {"available", positions.size()},
                           {"positions", std::move(positions)}});
    }
    return Response::json(200, Json{{"closed", false}, {"reason", nullptr}, {"slots", std::move(offered)}});
}

Response reservations(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    datePendingSamples(sandbox);
    const std::string memberId = text(member->value("id", Json()));
    const std::string libraryId = requestLibrary(request);
    const Json data = sandbox.data(kData);
    Json items = Json::array();
    for (const Json& reservation : listAt(data, "reservations")) {
        // Without a library in the request the member's reservations of all libraries are listed.
        // Status is not looked at, so cancelled ones appear too.
        if (text(reservation.value("memberId", Json())) == memberId &&
            (libraryId.empty() || text(reservation.value("libraryId", Json())) == libraryId))
            items.push_back(published(reservation));
    }
    return Response::json(200, Json{{"items", std::move(items)}});
}

Response reserve(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    datePendingSamples(sandbox);
    const auto body = jsonBody(request);
    if (!body)
        return message(422, "The reservation could not be read.");
    const std::string libraryId = requestLibrary(request);
    // room, table and seat below all point into this local copy, so it has to live until the
    // reservation is built.
    const Json library = sandbox.data(kData)["libraries"].value(libraryId, Json::object());
    const Json* room = findRoom(library, text(body->value("room_id", Json())));
    const auto startsAt = parseUtc(text(body->value("starts_at", Json())));
    const auto endsAt = parseUtc(text(body->value("ends_at", Json())));
    // One message covers an unknown room, an unreadable time and an end that is not after the
    // start.
    if (!room || !startsAt || !endsAt || *endsAt <= *startsAt)
        return message(422, "Choose a room, a time and a place.");
    const Json tableId = body->value("table_id", Json());
    const Json seatId = body->value("seat_id", Json());
    const Json* table = nullptr;
    const Json* seat = nullptr;
    for (const Json& candidate : listAt(*room, "tables")) {
        if (text(candidate.value("id", Json())) == text(tableId))
            table = &candidate;
    }
    if (table) {
        for (const Json& candidate : listAt(*table, "seats")) {
            if (text(candidate.value("id", Json())) == text(seatId))
                seat = &candidate;
        }
    }
    // A table with seats needs one of its own seat ids; a null seat passes only for a table
    // without seats.
    if (!table || (!seat && !(seatId.is_null() && listAt(*table, "seats").empty())))
        return message(422, "This table or seat does not exist in the room.");

    const std::string roomId = text(room->value("id", Json()));
    // Looked up ahead of the update for the same reason as in datePendingSamples: it reads the
    // sandbox data itself.
    const int offset = utcOffsetMinutes(sandbox, libraryId);
    // A room with a price starts its bookings as pending, a free one as confirmed. Both statuses
    // hold the place.
    const bool priced = room->value("pricePerHour", 0.0) > 0;
    std::optional<Json> created;
    // The check for a clash and the insertion share one update, so two requests for the same place
    // cannot both find it free.
    sandbox.updateData(kData, [&](Json& data) {
        for (const Json& reservation : data["reservations"]) {
            // Leaving here keeps `created` empty, which becomes the 422 below, and uses up no id.
            if (overlaps(reservation, roomId, tableId, seatId, *startsAt, *endsAt))
                return;
        }
        // The first booking gets 8001 if no counter is stored, and the counter then moves to 8002.
        const long id = data.value("nextId", 8001L);
        data["nextId"] = id + 1;
        const std::time_t day = libraryDay(*startsAt, offset);
        // Minutes since the library's midnight: 04:00 UTC with an offset of 360 is (14400 + 21600)
        // / 60 = 600, shown as "10:00".
        const int start = static_cast<int>((*startsAt + offset * 60L - day) / 60);
        Json reservation = {{"id", id},
                            {"memberId", member->value("id", Json())},
                            {"libraryId", libraryId},
                            {"room_id", room->value("id", Json())},
                            {"room_name", room->value("name", Json())},
                            {"table_id", tableId},
                            {"seat_id", seatId},
                            {"table_identifier", table->value("name", Json())},
                            {"seat_identifier", seat ? seat->value("name", Json()) : Json()},
                            {"status", priced ? "pending" : "confirmed"},
                            {"starts_at", utcText(*startsAt)},
                            {"ends_at", utcText(*endsAt)},
                            {"local_date", dayText(day)},
                            {"local_start", clockText(start)},
                            {"local_end", clockText(start + static_cast<int>((*endsAt - *startsAt) / 60))}};
        // Stored as a copy first and moved for the reply second; the other way round an emptied
        // value would be stored.
        data["reservations"].push_back(reservation);
        created = std::move(reservation);
    });
    if (!created)
        return message(422, "This place is already reserved for that time.");
    return Response::json(201, Json{{"reservation", published(*created)}});
}

Response cancel(const RecordedRequest& request, Sandbox& sandbox) {
    const auto member = signedInMember(request, sandbox);
    if (!member)
        return unauthenticated();
    datePendingSamples(sandbox);
    const std::string memberId = text(member->value("id", Json()));
    const std::string id = request.pathParams.at("id");
    // The body is optional: without a readable one an empty object stands in, and the request goes
    // on.
    const std::string reason = text(jsonBody(request).value_or(Json::object()).value("reason", Json()));
    std::optional<Response> answer;
    sandbox.updateData(kData, [&](Json& data) {
        for (Json& reservation : data["reservations"]) {
            // Someone else's reservation is skipped like an unknown id, so both end in the same
            // 404.
            if (text(reservation.value("id", Json())) != id ||
                text(reservation.value("memberId", Json())) != memberId)
                continue;
            const std::string status = lower(trim(text(reservation.value("status", Json()))));
            if (status == "checked_in") {
                answer = message(422, "A checked-in reservation cannot be cancelled.");
            } else if (status != "pending" && status != "confirmed") {
                answer = message(422, "This reservation can no longer be cancelled.");
            } else {
                // The record stays in the list and only its status changes. activeStatus() then no
                // longer counts it, so the place can be booked again.
                reservation["status"] = "cancelled";
                reservation["cancellation_reason"] = reason;
                // published() drops the reason just stored, so the member does not get it back.
                answer = Response::json(200, Json{{"reservation", published(reservation)}});
            }
            // Ends the search at the first match, whichever answer was chosen.
            return;
        }
    });
    return answer ? *answer : message(404, "This reservation was not found.");
}

} // namespace

void registerReadingRoomRoutes(Sandbox& sandbox) {
    const std::string prefix = opacPrefix;
    sandbox.route("GET", prefix + "/reading-rooms", rooms);
    sandbox.route("GET", prefix + "/reading-rooms/:id/availability", availability);
    sandbox.route("GET", prefix + "/reading-room-reservations", reservations);
    sandbox.route("POST", prefix + "/reading-room-reservations", reserve);
    // cancel() and availability() read this segment as pathParams.at("id"), so the name must stay
    // in step with them.
    sandbox.route("DELETE", prefix + "/reading-room-reservations/:id", cancel);
}

} // namespace opac::sandbox
