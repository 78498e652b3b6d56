/*
 * Works out whether a library is open from its published week and the server's status, and parses
 * and formats clock times. The moment judged is the status's own checkedAt stamp, not the device's
 * clock, so the same input gives the same answer anywhere. The stamp becomes a weekday and a
 * minute of the day, which are compared with the windows of that day and the day before. Without
 * published hours or a usable stamp, the server's own label and open flag decide instead.
 */
#include "services/library_hours_status.h"

#include <QRegularExpression>
#include <QTime>

#include <array>
#include <chrono>

namespace opac {

namespace {

// Day names by weekday index, 0 = Sunday.
constexpr std::array<const char*, 7> kDayNames{"sunday",   "monday", "tuesday", "wednesday",
                                               "thursday", "friday", "saturday"};

// One day's opening hours as minutes, so 09:30 is 570. The closing text is kept as published,
// apart from trimming, so that it can be handed on with the status.
struct DayWindow {
    int opens = 0;  // minute of the day
    int closes = 0; // minute of the day
    QString closesText;
    // Closing at or before the opening minute runs into the next day (equal times: all day).
    bool overnight = false;
};

struct CheckedClock {
    int minuteOfDay = 0;
    int weekday = 0; // 0 = Sunday
};

const LibraryHoursStatus& temporarilyClosed() {
    static const LibraryHoursStatus status{QStringLiteral("temporarily_closed"), false, std::nullopt};
    return status;
}

const LibraryHoursStatus& closedStatus() {
    static const LibraryHoursStatus status{QStringLiteral("closed"), false, std::nullopt};
    return status;
}

// The first of `keys` that is present and not null; a malformed value does not fall back.
const Json& firstPresent(const Json& entry, std::initializer_list<std::string_view> keys) {
    // An explicit null counts as absent, so the search moves on to the next spelling. The list
    // must not be empty, since the first key is read when none matches.
    for (std::string_view key : keys) {
        const Json& value = jsonMember(entry, key);
        if (!value.is_null())
            return value;
    }
    return jsonMember(entry, keys.begin()[0]);
}

// Gives no window for a missing day, a day marked closed, or one where either time fails to parse;
// callers treat all of these as not open.
std::optional<DayWindow> entryWindow(const Json& entry) {
    if (!entry.is_object())
        return std::nullopt;
    const Json& closed = jsonMember(entry, "closed");
    if (closed.is_boolean() && closed.get<bool>())
        return std::nullopt;
    const Json& opening = firstPresent(entry, {"opens", "open", "opensAt", "opens_at"});
    const Json& closing = firstPresent(entry, {"closes", "close", "closesAt", "closes_at"});
    const auto opens = parseLibraryClockTime(opening);
    const auto closes = parseLibraryClockTime(closing);
    if (!opens || !closes)
        return std::nullopt;
    DayWindow window;
    window.opens = opens->hour * 60 + opens->minute;
    window.closes = closes->hour * 60 + closes->minute;
    window.closesText = jsonText(closing).trimmed();
    // For 18:00 to 02:00 this compares 120 with 1080 and marks the window as overnight.
    window.overnight = window.closes <= window.opens;
    return window;
}

// The date and time digits of `checkedAt`, taken as the library's wall clock; whatever follows the
// minutes (seconds, a zone) is ignored on purpose, so no zone conversion can move the day.
std::optional<CheckedClock> checkedClock(const Json& checkedAt) {
    // \d stays ASCII-only: digits of other scripts are not a timestamp.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2})"));
    const QRegularExpressionMatch match = pattern.match(jsonText(checkedAt));
    if (!match.hasMatch())
        return std::nullopt;
    const int year = match.captured(1).toInt();
    const unsigned month = match.captured(2).toUInt();
    const unsigned day = match.captured(3).toUInt();
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    // The pattern checks only the number of digits, so a month of 13 or an hour of 24 gets this
    // far and is turned away here.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                           std::chrono::day(day)};
    if (!date.ok()) // 30 February, 29 February of a common year
        return std::nullopt;
    const std::chrono::weekday weekday{std::chrono::sys_days(date)};
    return CheckedClock{hour * 60 + minute, int(weekday.c_encoding())};
}

// The fallback is used only when the label is missing or null; a label that is present goes
// through even if it is empty.
QString labelOr(const Json& status, const char* fallback) {
    const Json& label = jsonMember(status, "label");
    return label.is_null() ? QString::fromLatin1(fallback) : jsonText(label);
}

} // namespace

std::optional<LibraryClockTime> parseLibraryClockTime(const QString& text) {
    // Needs two digits for both hour and minute, so "9:00" and "24:00" are refused.
    static const QRegularExpression pattern(QStringLiteral("^(?:([01]\\d|2[0-3])):([0-5]\\d)$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return LibraryClockTime{match.captured(1).toInt(), match.captured(2).toInt()};
}

std::optional<LibraryClockTime> parseLibraryClockTime(const Json& value) {
    return parseLibraryClockTime(jsonText(value));
}

// Text that does not parse is returned unchanged, so the caller still has something to show.
QString formatLibraryClockTime(const QString& text, const QLocale& locale, bool use24Hour) {
    const auto clock = parseLibraryClockTime(text);
    if (!clock)
        return text;
    const QTime time(clock->hour, clock->minute);
    return locale.toString(time,
                           use24Hour ? QStringLiteral("HH:mm") : locale.timeFormat(QLocale::ShortFormat));
}

bool hasPublishedWeeklyHours(const Json& weeklyHours) {
    return weeklyHours.is_object() && !weeklyHours.empty();
}

LibraryHoursStatus resolveLibraryHoursStatus(const Json& currentStatus, const Json& weeklyHours) {
    static const Json empty = Json::object();
    const Json& status = currentStatus.is_object() ? currentStatus : empty;
    // This label outranks the timetable: the library counts as closed even within its published
    // hours.
    if (jsonMember(status, "label") == "temporarily_closed")
        return temporarilyClosed();

    const Json& isOpen = jsonMember(status, "isOpen");
    if (!hasPublishedWeeklyHours(weeklyHours)) {
        // An open flag that is not a boolean stays unset here, which keeps "unknown" apart from
        // "closed".
        return {labelOr(status, "hours_unavailable"),
                isOpen.is_boolean() ? std::optional<bool>(isOpen.get<bool>()) : std::nullopt, std::nullopt};
    }

    const auto clock = checkedClock(jsonMember(status, "checkedAt"));
    if (!clock)
        return {labelOr(status, "closed"), jsonFlag(status, "isOpen"), std::nullopt};

    const auto today = entryWindow(jsonMember(weeklyHours, kDayNames[clock->weekday]));
    // Adding 6 modulo 7 steps back a day without a negative index: Sunday, 0, gives 6, Saturday.
    const auto yesterday = entryWindow(jsonMember(weeklyHours, kDayNames[(clock->weekday + 6) % 7]));
    const int now = clock->minuteOfDay;

    // Yesterday's late hours are tested before today's, because today may be closed or not yet
    // open while they still run. If Monday is 18:00 to 02:00, Tuesday 01:30 is minute 90, within
    // 120, so the library is open with "02:00" as its closing time.
    if (yesterday && yesterday->overnight && now <= yesterday->closes)
        return {QStringLiteral("open"), true, yesterday->closesText};
    if (!today)
        return closedStatus();
    // The closing minute itself still counts as open. An overnight window has no upper limit
    // today, since its closing minute belongs to tomorrow.
    if (now < today->opens || (!today->overnight && now > today->closes))
        return closedStatus();
    return {QStringLiteral("open"), true, today->closesText};
}

QString normalizedLibraryStatusLabel(const Json& currentStatus, const Json& weeklyHours) {
    const QString label = resolveLibraryHoursStatus(currentStatus, weeklyHours).label;
    // With hours published, this label can still come from the server when the stamp is unusable;
    // it is then reported as closed, because the hours do exist.
    if (label == QLatin1String("hours_unavailable") && hasPublishedWeeklyHours(weeklyHours))
        return QStringLiteral("closed");
    return label;
}

} // namespace opac
