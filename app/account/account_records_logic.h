#pragma once

#include "core/opac_display.h"
#include "core/opac_json.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace opac {

// The loan-history filter and page, as the records page keeps them.
struct LoanHistoryQuery {
    QString status = QStringLiteral("all"); // "all", "returned" or "current"
    std::optional<QDate> from;
    std::optional<QDate> to;
    qint64 page = 1;
    int perPage = 10;
};

// "2024-03-01" from the date's calendar fields, ASCII digits whatever the UI language.
QString accountDateOnly(const QDate& date);

// "/loan-history?status=all&page=1&perPage=10" with `from` and `to` only when set.
QString loanHistoryEndpoint(const LoanHistoryQuery& query);

// The path of one list: "loans", "holds", "loanHistory" or "transactions".
QString accountRecordsEndpoint(const QString& kind, const LoanHistoryQuery& history);

// The loan-history reply's paging block in camelCase or snake_case, with the page's own fallbacks.
struct LoanHistoryPaging {
    qint64 page = 1;
    qint64 lastPage = 1;
    int perPage = 10;
    qint64 total = 0;
};
LoanHistoryPaging loanHistoryPaging(const Json& reply, const LoanHistoryQuery& query);

// The records of a reply: the kind's list (holds: `items` then `history`, sorted), objects only.
QList<Json> accountRecordsOf(const QString& kind, const Json& reply);

// The most rows a list without paging shows (loans, holds, transactions): more than any member holds
// at once, few enough to lay out at once.
inline constexpr int kAccountRecordsShown = 200;

// Number of records in a reply before it is bounded, as the count pill tells it.
qint64 accountRecordsCount(const QString& kind, const Json& reply);
// The reply with its lists cut to what the page shows: the requested page size for the loan
// history, kAccountRecordsShown for the others (holds: their `items` and `history` together).
Json boundAccountRecords(const QString& kind, Json reply, int perPage);

// Holds ready, queued or paused first, newer `placedAt` first within each group.
void sortAccountHolds(QList<Json>& holds);

// The localised label of a hold status ("IN_TRANSIT" gives "In transit").
QString opacHoldStatusLabel(const QString& languageCode, const Json& status);

// The detail line under a loan, hold or transaction row.
QString accountRecordDetail(const QString& kind, const Json& record, const QString& languageCode,
                            const OpacDisplayFormat& format);

// The authors of a loan-history entry joined with ", ", nulls and blanks dropped.
QString loanHistoryAuthors(const Json& record);

// "Acc: <number>" or "Barcode: <code>", else empty.
QString loanHistoryIdentifier(const Json& record, const QString& languageCode);

// The text after a renewal; `newDueDate` is the display text of the reply's `newDueAt`, if any.
QString opacRenewalSuccessMessage(const QString& languageCode, const Json& reply,
                                  const std::optional<QString>& newDueDate, const QString& title);

// Whether a record's action flag (`canRenew`, `canPause` ...) is the JSON true.
bool accountActionAllowed(const Json& record, std::string_view flag);

} // namespace opac
