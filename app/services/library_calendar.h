#pragma once

#include "core/opac_json.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

// The month grid of the library calendar and its side panel, from one reply of
// GET /library/calendar. Dates, month names and the first day of the week follow the page's locale.
namespace opac {

struct LibraryDayMarker {
    QString label;  // short text in the cell
    QString detail; // text in the cell's summary
    QString type;   // "weekly", "holiday" or "closure"
};

// One cell of the grid; the leading cells before day 1 have no date.
struct LibraryCalendarCell {
    QDate date;
    QString dateKey; // "2026-05-01"
    QList<LibraryDayMarker> markers;
    QString summary; // medium date and the markers' details: tooltip and accessible name
};

struct LibraryCalendarMonth {
    QStringList weekdayLabels; // seven short names from the locale's first day of the week
    int leading = 0;           // empty cells before day 1
    QList<LibraryCalendarCell> cells;
    // Side panel: one line per holiday, then per closure, in reply order.
    QStringList entries;
    // Whether the month has any holiday, closure or weekly closing day; without any, the panel says
    // that nothing is published.
    bool hasClosures = false;
};

// What one month keeps of a reply of any length: the markers of one day (its cell shows two, its
// summary names them all), the length of a day's summary, and the lines of the side panel (two a
// day). What is cut is marked by a trailing ellipsis.
inline constexpr int kLibraryDayMarkers = 6;
inline constexpr qsizetype kLibraryDaySummaryLength = 1000;
inline constexpr int kLibraryCalendarEntries = 62;

// The locale for a UI language code ("en", "bn", "ar").
QLocale libraryCalendarLocale(const QString& languageCode);

// The locale's first day of the week, 0 = Sunday ... 6 = Saturday.
int libraryFirstDayOfWeek(const QLocale& locale);

// The month's name alone, without a year ("May", "মে", "مايو").
QString libraryCalendarMonthLabel(int month, const QLocale& locale);

// Abbreviated weekday, month and day ("Fri, May 1").
QString libraryMediumDate(const QDate& date, const QLocale& locale);

// Empty cells before day 1 of the month of `first` when weeks start on `firstDayOfWeek` (0 = Sunday).
int libraryLeadingCells(const QDate& first, int firstDayOfWeek);

// The first day of the month `delta` months away from the month of `visible`.
QDate libraryCalendarMovedMonth(const QDate& visible, int delta);

// "/library/calendar?year=2026&month=5": plain ASCII decimals, whatever the locale.
QString libraryCalendarPath(const QDate& month);

// The years offered around the visible one: five before, five after.
QList<int> libraryCalendarYears(int visibleYear);

// Weekday numbers (0 = Sunday) read from `weeklyHolidays`; elements that are no integer are dropped.
QList<int> libraryWeeklyClosingDays(const Json& calendar);

// One side-panel line: the date (as a medium date when it reads as an ISO date or date-time), the
// text and the library name when not empty, joined by " · ".
QString libraryCalendarEntryLine(const QString& dateText, const QString& text, const QString& libraryName,
                                 const QLocale& locale);

// What `buildLibraryCalendarMonth` reads of a reply for `visibleMonth`, and nothing more: the first
// entries of each list (one more than the panel shows, so that its ellipsis stays), each day of the
// month's own entries up to one more than its cell keeps, and each weekly closing day once. The month
// built from it is the one the whole reply gives, in every language, at a size that no longer grows
// with the reply. A reply of any length is cut to this once, off the UI thread.
Json libraryCalendarBounded(Json calendar, const QDate& visibleMonth);

LibraryCalendarMonth buildLibraryCalendarMonth(const Json& calendar, const QDate& visibleMonth,
                                               const QString& languageCode);

} // namespace opac
