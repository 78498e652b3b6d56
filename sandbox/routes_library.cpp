// The library directory with each branch's opening status, the library calendar and the public
// assets.
#include "routes.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace opac::sandbox {

namespace {

using namespace routes;

constexpr const char* kDayNames[] = {"sunday",   "monday", "tuesday", "wednesday",
                                     "thursday", "friday", "saturday"};

int minuteOfDay(const std::string& clock) {
    if (clock.size() != 5 || clock[2] != ':')
        return -1;
    try {
        return std::stoi(clock.substr(0, 2)) * 60 + std::stoi(clock.substr(3, 2));
    } catch (const std::exception&) {
        return -1;
    }
}

// The first of two key names that is set ("opens", else "open").
std::string dayTime(const Json& day, const char* key, const char* alternative) {
    const Json value = day.value(key, Json());
    return text(value.is_null() ? day.value(alternative, Json()) : value);
}

// Opening and closing minute of a day entry; none when the day is closed or a time is missing.
std::optional<std::pair<int, int>> dayWindow(const Json& day) {
    if (!day.is_object() || day.value("closed", Json()) == true)
        return std::nullopt;
    const int opens = minuteOfDay(dayTime(day, "opens", "open"));
    const int closes = minuteOfDay(dayTime(day, "closes", "close"));
    if (opens < 0 || closes < 0)
        return std::nullopt;
    return std::pair{opens, closes};
}

// The branch's wall clock now, from its IANA zone, so that summer time moves it as it moves the
// branch; UTC when the zone is unknown.
QDateTime branchClock(const Json& library) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QTimeZone zone(QByteArray::fromStdString(text(library.value("timezone", Json()))));
    return zone.isValid() ? now.toTimeZone(zone) : now;
}

// "2026-03-29T02:30:00+01:00": the wall clock with its offset from UTC.
std::string wallClockText(const QDateTime& clock) {
    const QDate date = clock.date();
    const QTime time = clock.time();
    const int offset = clock.offsetFromUtc() / 60;
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.year(), date.month(),
                  date.day(), time.hour(), time.minute(), time.second(), offset < 0 ? '-' : '+',
                  std::abs(offset) / 60, std::abs(offset) % 60);
    return stamp;
}

// The status as the branch's own clock sees it now, overnight hours included. A branch whose data
// holds a `currentStatus` of its own is sent with that one (fixed moments for tests).
Json currentStatus(const Json& library) {
    if (library.contains("currentStatus"))
        return library["currentStatus"];
    const QDateTime clock = branchClock(library);
    const int weekday = clock.date().dayOfWeek() % 7; // 0 = Sunday
    const Json hours = library.value("weeklyHours", Json::object());
    const int now = clock.time().hour() * 60 + clock.time().minute();
    const auto today = dayWindow(hours.value(kDayNames[weekday], Json()));
    const auto yesterday = dayWindow(hours.value(kDayNames[(weekday + 6) % 7], Json()));
    const bool open =
        (yesterday && yesterday->second <= yesterday->first && now <= yesterday->second) ||
        (today && now >= today->first && (today->second <= today->first || now < today->second));
    return Json{{"label", open ? "open" : "closed"},
                {"isOpen", open},
                {"checkedAt", wallClockText(clock)},
                {"reason", open ? Json() : Json("Outside opening hours")}};
}

Response libraries(const RecordedRequest&, Sandbox& sandbox) {
    Json items = Json::array();
    for (Json library : sandbox.data("libraries").value("items", Json::array())) {
        if (library.is_object()) // anything else is sent as it stands
            library["currentStatus"] = currentStatus(library);
        items.push_back(std::move(library));
    }
    return Response::json(200, withBaseUrl(Json{{"items", std::move(items)}}, sandbox));
}

// The weekdays (0 = Sunday) on which a branch is closed all day by its published week.
std::set<int> weeklyClosingDays(const Json& library) {
    std::set<int> days;
    const Json hours = library.value("weeklyHours", Json::object());
    for (int day = 0; day < 7; ++day) {
        const Json entry = hours.value(kDayNames[day], Json());
        if (entry.is_object() && entry.value("closed", Json()) == true)
            days.insert(day);
    }
    return days;
}

// One month of the calendar: the weekly closing days of the active library (without one, the days on
// which every branch is closed), and the holidays and closures of calendar.json dated in that month.
Response calendar(const RecordedRequest& request, Sandbox& sandbox) {
    const int year = queryNumber(request, "year", 0);
    const int month = queryNumber(request, "month", 0);
    if (year < 1 || year > 9999 || month < 1 || month > 12)
        return message(422, "Choose a year and a month from 1 to 12.");
    const std::string active = requestLibrary(request);
    std::optional<std::set<int>> weekly;
    for (const Json& library : sandbox.data("libraries").value("items", Json::array())) {
        if (!library.is_object())
            continue;
        if (!active.empty() && text(library.value("id", Json())) != active)
            continue;
        const std::set<int> days = weeklyClosingDays(library);
        if (!weekly) {
            weekly = days;
            continue;
        }
        std::set<int> common;
        std::set_intersection(weekly->begin(), weekly->end(), days.begin(), days.end(),
                              std::inserter(common, common.begin()));
        weekly = common;
    }
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%04d-%02d", year, month);
    const Json data = sandbox.data("calendar");
    auto inMonth = [&](const char* field) {
        Json entries = Json::array();
        for (const Json& entry : data.value(field, Json::array())) {
            // Entries that are no objects are sent as they stand, for clients to cope with.
            if (!entry.is_object() || text(entry.value("date", Json())).rfind(prefix, 0) == 0)
                entries.push_back(entry);
        }
        return entries;
    };
    Json weeklyList = Json::array();
    for (int day : weekly.value_or(std::set<int>{}))
        weeklyList.push_back(day);
    return Response::json(200, Json{{"weeklyHolidays", std::move(weeklyList)},
                                    {"holidays", inMonth("holidays")},
                                    {"closures", inMonth("closures")}});
}

// Files of the data folder's "storage" folder. Only plain names below it are served: no "..", no
// hidden files, nothing outside.
Response asset(const RecordedRequest& request, Sandbox& sandbox) {
    const std::string relative = request.pathParams.at("1");
    std::stringstream parts(relative);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part[0] == '.' || part.find('\\') != std::string::npos)
            return message(404, "Not found.");
    }
    const std::filesystem::path folder = sandbox.dataDirectory() / "storage";
    const std::filesystem::path file = folder / relative;
    std::error_code error;
    const auto canonicalFolder = std::filesystem::weakly_canonical(folder, error);
    const auto canonicalFile = std::filesystem::weakly_canonical(file, error);
    const auto [end, _] =
        std::mismatch(canonicalFolder.begin(), canonicalFolder.end(), canonicalFile.begin());
    if (error || end != canonicalFolder.end() || !std::filesystem::is_regular_file(canonicalFile, error))
        return message(404, "Not found.");
    std::ifstream in(canonicalFile, std::ios::binary);
    Response response;
    response.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::string extension = lower(canonicalFile.extension().string());
    response.contentType = extension == ".png"                           ? "image/png"
                           : extension == ".jpg" || extension == ".jpeg" ? "image/jpeg"
                                                                         : "application/octet-stream";
    return response;
}

} // namespace

void registerLibraryRoutes(Sandbox& sandbox) {
    sandbox.route("GET", std::string(opacPrefix) + "/library", libraries);
    sandbox.route("GET", std::string(opacPrefix) + "/library/calendar", calendar);
    sandbox.route("GET", "/storage/(.+)", asset);
}

} // namespace opac::sandbox
