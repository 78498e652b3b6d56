/*
 * Turns one calendar reply and a visible month into the texts and cells of a month view, without
 * widgets. libraryCalendarBounded first cuts a long reply down; buildLibraryCalendarMonth then
 * groups the entries by date text, fills the grid day by day and writes the side lines. Both use
 * the same limits, and the first keeps one entry beyond each so that the second can still tell
 * that something was cut. Weekdays count from 0 for Sunday, which the modulo-7 steps rely on.
 */
#include "services/library_calendar.h"

#include "core/opac_strings.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace opac {

namespace {

// Indexed by the Sunday-based weekday, so the keys must stay in the order Sunday to Saturday.
constexpr const char* kWeekdayKeys[] = {"weekdaySunShort", "weekdayMonShort", "weekdayTueShort",
                                        "weekdayWedShort", "weekdayThuShort", "weekdayFriShort",
                                        "weekdaySatShort"};

// Sunday-based weekday of a date: QDate counts 1 (Monday) to 7 (Sunday).
int sundayBased(const QDate& date) {
    // Sunday's 7 becomes 0, and Monday to Saturday keep 1 to 6.
    return date.dayOfWeek() % 7;
}

// The calendar date an ISO date or date-time names, as written: "2026-12-16T00:00:00+06:00" is the
// 16th, as the library published it, not the day that moment falls on in another zone.
QDate isoDate(const QString& text) {
    // Groups 1 to 3 are the date, 4 the separator and 5 the time; a date alone leaves 4 and 5
    // uncaptured.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:([T ])(.+))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    // The pattern checks digits only: 2026-02-30 matches and comes out here as an invalid QDate.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid() || !match.hasCaptured(4))
        return date;
    // A time part must itself be a valid ISO time (with an optional fraction and zone).
    const QString iso = text.left(10) + QLatin1Char('T') + match.captured(5);
    // The date-time is parsed only to check it. Its own day is not used, so no zone can shift the
    // result.
    return QDateTime::fromString(iso, Qt::ISODateWithMs).isValid() ? date : QDate();
}

} // namespace

QLocale libraryCalendarLocale(const QString& languageCode) {
    return QLocale(OpacStrings::languageCode(languageCode));
}

int libraryFirstDayOfWeek(const QLocale& locale) {
    return int(locale.firstDayOfWeek()) % 7;
}

QString libraryCalendarMonthLabel(int month, const QLocale& locale) {
    // The standalone form is the one for a month named without a day beside it; some languages
    // inflect the other.
    return locale.standaloneMonthName(month, QLocale::LongFormat);
}

QString libraryMediumDate(const QDate& date, const QLocale& locale) {
    return locale.toString(date, QStringLiteral("ddd, MMM d"));
}

int libraryLeadingCells(const QDate& first, int firstDayOfWeek) {
    // Adding 7 keeps the difference from going negative. A month starting on a Friday (5) gets (5
    // - 1 + 7) % 7 = 4 blanks with weeks from Monday, and (5 - 6 + 7) % 7 = 6 with weeks from
    // Saturday.
    return (sundayBased(first) - firstDayOfWeek + 7) % 7;
}

QDate libraryCalendarMovedMonth(const QDate& visible, int delta) {
    // Counting from day 1 keeps the result on a first day, and addMonths carries the year:
    // December 2026 plus 1 is January 2027.
    return QDate(visible.year(), visible.month(), 1).addMonths(delta);
}

QString libraryCalendarPath(const QDate& month) {
    return QStringLiteral("/library/calendar?year=%1&month=%2")
        .arg(QString::number(month.year()), QString::number(month.month()));
}

QList<int> libraryCalendarYears(int visibleYear) {
    QList<int> years;
    for (int year = visibleYear - 5; year <= visibleYear + 5; ++year)
        years << year;
    return years;
}

QList<int> libraryWeeklyClosingDays(const Json& calendar) {
    QList<int> days;
    for (const Json& element : jsonList(calendar, "weeklyHolidays")) {
        bool ok = false;
        // An element that does not read as an integer leaves ok false. A repeated day keeps its
        // first place.
        const int day = jsonText(element).toInt(&ok);
        if (ok && !days.contains(day))
            days << day;
    }
    return days;
}

QString libraryCalendarEntryLine(const QString& dateText, const QString& text, const QString& libraryName,
                                 const QLocale& locale) {
    const QDate date = isoDate(dateText);
    QStringList parts{date.isValid() ? libraryMediumDate(date, locale) : dateText, text};
    if (!libraryName.isEmpty())
        parts << libraryName;
    return parts.join(QStringLiteral(" · "));
}

// Moves the kept entries into new lists instead of copying them. One pass serves both the head of
// a list and the single days, which preserves the order that buildLibraryCalendarMonth needs to
// pick the same lines and markers.
Json libraryCalendarBounded(Json calendar, const QDate& visibleMonth) {
    if (!calendar.is_object())
        return Json::object();
    // ISO texts of the month's days, matched exactly against an entry's date, as the cell keys are
    // later.
    std::unordered_set<std::string> monthDays;
    const QDate first(visibleMonth.year(), visibleMonth.month(), 1);
    for (int day = 1; day <= first.daysInMonth(); ++day)
        monthDays.insert(first.addDays(day - 1).toString(Qt::ISODate).toStdString());
    // In reply order: the head of the list, and the entries a day of the month shows.
    auto bound = [&monthDays](Json& list) {
        if (!list.is_array())
            return;
        Json kept = Json::array();
        std::unordered_map<std::string, int> perDay;
        std::size_t objects = 0;
        for (Json& entry : list) {
            if (!entry.is_object())
                continue;
            // The value before the increment is compared, so positions 0 to 62 pass: 63 objects
            // for 62 lines.
            bool keep = objects++ <= std::size_t(kLibraryCalendarEntries);
            const Json& date = jsonMember(entry, "date");
            if (date.is_string()) {
                const std::string& key = date.get_ref<const std::string&>();
                // Entries that the head already keeps are counted too; otherwise a day could keep
                // more than seven. Dates outside the month do not reach the counter.
                if (monthDays.count(key) && perDay[key]++ <= kLibraryDayMarkers)
                    keep = true;
            }
            if (keep)
                kept.push_back(std::move(entry));
        }
        list = std::move(kept);
    };
    for (const char* key : {"holidays", "closures"}) {
        if (auto it = calendar.find(key); it != calendar.end())
            bound(*it);
    }
    if (auto it = calendar.find("weeklyHolidays"); it != calendar.end() && it->is_array()) {
        Json kept = Json::array();
        QList<int> days;
        for (Json& element : *it) {
            bool ok = false;
            const int day = jsonText(element).toInt(&ok);
            if (ok && !days.contains(day)) {
                days << day;
                // The element itself is kept, not its number, because libraryWeeklyClosingDays
                // reads it again by the same rule.
                kept.push_back(std::move(element));
            }
        }
        *it = std::move(kept);
    }
    return calendar;
}

LibraryCalendarMonth buildLibraryCalendarMonth(const Json& calendar, const QDate& visibleMonth,
                                               const QString& languageCode) {
    auto tr = [&](const char* key) { return OpacStrings::get(languageCode, QString::fromLatin1(key)); };
    const QLocale locale = libraryCalendarLocale(languageCode);
    LibraryCalendarMonth month;

    const QList<int> weekly = libraryWeeklyClosingDays(calendar);
    // Entries that are no objects are skipped everywhere.
    QList<const Json*> holidays;
    QList<const Json*> closures;
    for (const Json& holiday : jsonList(calendar, "holidays")) {
        if (holiday.is_object())
            holidays << &holiday;
    }
    for (const Json& closure : jsonList(calendar, "closures")) {
        if (closure.is_object())
            closures << &closure;
    }
    // By the date's own text (only a text can name a day), with no copy of it: a reply can list
    // 100,000 entries.
    using ByDate = std::unordered_map<std::string_view, QList<const Json*>>;
    // The keys view strings held by `calendar` and the lists point to its entries, so the reply
    // must stay unchanged until the month is built.
    ByDate holidaysByDate;
    ByDate closuresByDate;
    // A day keeps one entry more than it shows, to tell that some were cut.
    auto group = [](ByDate& byDate, const Json* entry) {
        const Json& date = jsonMember(*entry, "date");
        if (!date.is_string())
            return;
        QList<const Json*>& day = byDate[date.get_ref<const std::string&>()];
        if (day.size() <= kLibraryDayMarkers)
            day << entry;
    };
    auto onDay = [](const ByDate& byDate, const std::string& key) {
        const auto it = byDate.find(key);
        return it == byDate.end() ? QList<const Json*>() : it->second;
    };
    for (const Json* holiday : holidays)
        group(holidaysByDate, holiday);
    for (const Json* closure : closures)
        group(closuresByDate, closure);

    const QDate first(visibleMonth.year(), visibleMonth.month(), 1);
    const int days = first.daysInMonth();
    const int firstDay = libraryFirstDayOfWeek(locale);
    month.leading = libraryLeadingCells(first, firstDay);
    // With weeks from Saturday (6) the index runs 6, 0, 1 and on to 5.
    for (int k = 0; k < 7; ++k)
        month.weekdayLabels << tr(kWeekdayKeys[(firstDay + k) % 7]);

    for (int i = 0; i < month.leading; ++i)
        month.cells << LibraryCalendarCell{};
    for (int day = 1; day <= days; ++day) {
        LibraryCalendarCell cell;
        cell.date = QDate(first.year(), first.month(), day);
        // Zero-padded plain digits, since the key is matched as text against the reply's dates:
        // day 5 must read 05.
        cell.dateKey = QStringLiteral("%1-%2-%3")
                           .arg(QString::number(first.year()))
                           .arg(first.month(), 2, 10, QLatin1Char('0'))
                           .arg(day, 2, 10, QLatin1Char('0'));
        // The order weekly, holiday, closure decides which markers survive the cut below.
        if (weekly.contains(sundayBased(cell.date)))
            cell.markers << LibraryDayMarker{tr("weeklyClosure"), tr("weeklyClosure"),
                                             QStringLiteral("weekly")};
        const std::string dateKey = cell.dateKey.toStdString();
        for (const Json* holiday : onDay(holidaysByDate, dateKey)) {
            QString reason = jsonText(*holiday, "reason").trimmed();
            if (reason.isEmpty())
                reason = tr("holiday");
            cell.markers << LibraryDayMarker{reason, reason, QStringLiteral("holiday")};
        }
        for (const Json* closure : onDay(closuresByDate, dateKey)) {
            // The label stays the general word and the reason becomes the detail; a null reason
            // falls back to the general word there too.
            const Json& reason = jsonMember(*closure, "reason");
            cell.markers << LibraryDayMarker{tr("customClosure"),
                                             reason.is_null() ? tr("customClosure") : jsonText(reason),
                                             QStringLiteral("closure")};
        }
        // Measured before the resize, which would hide it. One weekly marker and six holidays make
        // 7, so the last holiday goes and the summary ends in an ellipsis.
        const bool cut = cell.markers.size() > kLibraryDayMarkers;
        if (cut)
            cell.markers.resize(kLibraryDayMarkers);
        QStringList summary{libraryMediumDate(cell.date, locale)};
        for (const LibraryDayMarker& marker : cell.markers)
            summary << marker.detail;
        cell.summary = summary.join(QStringLiteral(", "));
        // The length is tested first, so a summary that is both too long and cut gets one
        // ellipsis.
        if (cell.summary.size() > kLibraryDaySummaryLength)
            cell.summary = cell.summary.left(kLibraryDaySummaryLength) + QChar(0x2026);
        else if (cut)
            cell.summary += QStringLiteral(", ") + QChar(0x2026);
        month.cells << cell;
    }

    month.hasClosures = !holidays.isEmpty() || !closures.isEmpty() || !weekly.isEmpty();
    for (const Json* holiday : holidays) {
        // The limit covers both lists together: 60 holidays leave room for 2 of 5 closures, and 65
        // > 62 then adds the ellipsis line.
        if (month.entries.size() == kLibraryCalendarEntries)
            break;
        const Json& reason = jsonMember(*holiday, "reason");
        month.entries << libraryCalendarEntryLine(jsonText(*holiday, "date"),
                                                  reason.is_null() ? tr("holiday") : jsonText(reason),
                                                  QString(), locale);
    }
    for (const Json* closure : closures) {
        if (month.entries.size() == kLibraryCalendarEntries)
            break;
        const Json& reason = jsonMember(*closure, "reason");
        month.entries << libraryCalendarEntryLine(jsonText(*closure, "date"),
                                                  reason.is_null() ? tr("customClosure") : jsonText(reason),
                                                  jsonText(*closure, "libraryName"), locale);
    }
    // Compared before the ellipsis is appended, as that would itself count as a line.
    if (holidays.size() + closures.size() > month.entries.size())
        month.entries << QString(QChar(0x2026));
    return month;
}

} // namespace opac
