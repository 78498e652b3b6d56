/*
 * Turns the backend's account replies into what a record list shows: it picks the endpoint for a
 * kind, bounds and reads the reply, orders holds and words the text of a record. The kind string
 * selects the branch at each step, and the functions share no changing state. accountRecordsOf(),
 * accountRecordsCount() and boundAccountRecords() must agree on which lists of a reply belong to a
 * kind, so a new list has to be added for all three.
 */
#include "account/account_records_logic.h"

#include "core/opac_api.h"
#include "core/opac_strings.h"

#include <QDateTime>
#include <QUrlQuery>

#include <algorithm>
#include <vector>

namespace opac {

namespace {

QString text(const QString& language, const char* key) {
    return OpacStrings::get(language, QString::fromLatin1(key));
}

bool present(const Json& record, std::string_view key) {
    return !jsonMember(record, key).is_null();
}

// A paging number: only a JSON number counts, truncated.
std::optional<qint64> pagingNumber(const Json& paging, std::string_view camel, std::string_view snake) {
    // The camel-case name wins, but only with a number: given "lastPage": "3" and "last_page": 4,
    // the string is passed over and the result is 4.
    for (std::string_view key : {camel, snake}) {
        const Json& value = jsonMember(paging, key);
        if (value.is_number())
            return jsonInt(value);
    }
    return std::nullopt;
}

// A missing or unreadable date becomes 0, the epoch, which places the hold behind those with a
// later date in its group.
qint64 placedAtMs(const Json& hold) {
    const QDateTime placed = QDateTime::fromString(jsonText(hold, "placedAt").trimmed(), Qt::ISODateWithMs);
    return placed.isValid() ? placed.toMSecsSinceEpoch() : 0;
}

// The states that put a hold into the first group of sortAccountHolds(), in upper or lower case.
bool activeHold(const Json& hold) {
    const QString status = jsonText(hold, "status").toLower();
    return status == QLatin1String("ready_for_pickup") || status == QLatin1String("queued") ||
           status == QLatin1String("paused");
}

} // namespace

// Pads with zeros whatever the locale: 5 March 2024 gives "2024-03-05".
QString accountDateOnly(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString loanHistoryEndpoint(const LoanHistoryQuery& query) {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("status"), query.status);
    q.addQueryItem(QStringLiteral("page"), QString::number(query.page));
    q.addQueryItem(QStringLiteral("perPage"), QString::number(query.perPage));
    // An unset date is left out of the query altogether. Page 2 with 20 per page and only `from`
    // set ends in "page=2&perPage=20&from=2024-03-05".
    if (query.from)
        q.addQueryItem(QStringLiteral("from"), accountDateOnly(*query.from));
    if (query.to)
        q.addQueryItem(QStringLiteral("to"), accountDateOnly(*query.to));
    return QStringLiteral("/loan-history?") + q.toString(QUrl::FullyEncoded);
}

// A kind other than the three tested gets the transactions endpoint. `history` matters for
// "loanHistory" alone.
QString accountRecordsEndpoint(const QString& kind, const LoanHistoryQuery& history) {
    if (kind == QLatin1String("loans"))
        return QStringLiteral("/loans?active=1");
    if (kind == QLatin1String("holds"))
        return QStringLiteral("/holds");
    if (kind == QLatin1String("loanHistory"))
        return loanHistoryEndpoint(history);
    return QStringLiteral("/transactions");
}

// Each number falls back on its own when the reply lacks it. Without any paging data, a query for
// page 1 with 20 per page and a reply of 7 items give page 1 of 1, 20 per page, total 7.
LoanHistoryPaging loanHistoryPaging(const Json& reply, const LoanHistoryQuery& query) {
    const Json& paging = jsonObject(reply, "pagination");
    LoanHistoryPaging result;
    result.page = pagingNumber(paging, "currentPage", "current_page").value_or(query.page);
    result.lastPage = pagingNumber(paging, "lastPage", "last_page").value_or(1);
    result.perPage = opacSaturatedInt(pagingNumber(paging, "perPage", "per_page").value_or(query.perPage));
    result.total = pagingNumber(paging, "total", "total").value_or(qint64(jsonList(reply, "items").size()));
    return result;
}

QList<Json> accountRecordsOf(const QString& kind, const Json& reply) {
    QList<Json> records;
    // Appends to `records`, so calls add up, and skips entries that are not objects.
    auto take = [&](std::string_view key) {
        for (const Json& item : jsonList(reply, key)) {
            if (item.is_object())
                records << item;
        }
    };
    if (kind == QLatin1String("transactions")) {
        take("transactions");
    } else {
        take("items");
        if (kind == QLatin1String("holds")) {
            take("history");
            // Sorted only after both lists are in, so that open and past holds form one order.
            sortAccountHolds(records);
        }
    }
    return records;
}

namespace {

// The order counts: boundAccountRecords() spends its limit on the earlier list first.
std::vector<std::string_view> recordListKeys(const QString& kind) {
    if (kind == QLatin1String("transactions"))
        return {"transactions"};
    if (kind == QLatin1String("holds"))
        return {"items", "history"};
    return {"items"};
}

} // namespace

// Applies the same object test as accountRecordsOf() but copies no record.
qint64 accountRecordsCount(const QString& kind, const Json& reply) {
    qint64 count = 0;
    for (std::string_view key : recordListKeys(kind)) {
        for (const Json& item : jsonList(reply, key))
            count += item.is_object() ? 1 : 0;
    }
    return count;
}

// Cuts the lists of a reply to a limit they share. For holds, "items" is served first and
// "history" gets what is left, possibly nothing. A loan history is limited to its page size, other
// kinds to kAccountRecordsShown.
Json boundAccountRecords(const QString& kind, Json reply, int perPage) {
    // A page size of 0 or less is raised to 1; a negative one would turn into a huge unsigned
    // limit.
    std::size_t left =
        std::size_t(kind == QLatin1String("loanHistory") ? qMax(1, perPage) : kAccountRecordsShown);
    for (std::string_view key : recordListKeys(kind)) {
        auto it = reply.is_object() ? reply.find(key) : reply.end();
        if (it == reply.end() || !it->is_array())
            continue;
        // Entries that are not records are dropped on reading, so only records count here.
        std::size_t kept = 0;
        auto end = it->begin();
        // `end` moves past every entry, `kept` grows only for records. With a limit of 2, the list
        // [a, null, b, c] stops after b: three entries stay and c is cut.
        while (end != it->end() && kept < left) {
            kept += end->is_object() ? 1 : 0;
            ++end;
        }
        jsonKeepHead(*it, std::size_t(end - it->begin()));
        left -= kept;
    }
    return reply;
}

// Active holds come first, then the newest placement date within each group: a queued hold from
// January stands before a fulfilled one from March. The sort is stable, so equal dates keep the
// reply's order.
void sortAccountHolds(QList<Json>& holds) {
    std::stable_sort(holds.begin(), holds.end(), [](const Json& a, const Json& b) {
        const bool activeA = activeHold(a);
        if (activeA != activeHold(b))
            return activeA;
        return placedAtMs(a) > placedAtMs(b);
    });
}

// Several backend words share one label: " READY " is trimmed and lowered to "ready" and reads the
// same as "ready_for_pickup". A status not in the table is worded from its own code.
QString opacHoldStatusLabel(const QString& languageCode, const Json& status) {
    const QString value = jsonText(status).trimmed().toLower();
    static const std::pair<const char*, const char*> known[] = {
        {"queued", "holdStatusQueued"},
        {"active", "holdStatusQueued"},
        {"ready_for_pickup", "holdStatusReadyForPickup"},
        {"ready", "holdStatusReadyForPickup"},
        {"paused", "holdStatusPaused"},
        {"suspended", "holdStatusPaused"},
        {"cancelled", "holdStatusCancelled"},
        {"canceled", "holdStatusCancelled"},
        {"expired", "holdStatusExpired"},
        {"fulfilled", "holdStatusCollected"},
        {"collected", "holdStatusCollected"},
        {"completed", "holdStatusCollected"},
    };
    for (const auto& [name, key] : known) {
        if (value == QLatin1String(name))
            return text(languageCode, key);
    }
    return opacCodeInWords(value);
}

// Loans and transactions have their own form; any other kind gets the hold wording at the end.
QString accountRecordDetail(const QString& kind, const Json& record, const QString& language,
                            const OpacDisplayFormat& format) {
    static const QString dash = QStringLiteral("\u2014");
    if (kind == QLatin1String("loans")) {
        const QString due = present(record, "dueDate")
                                ? opacDisplayDate(jsonMember(record, "dueDate"), format, true)
                                : QString();
        // The dash stands in both for a missing date and for one that formats to nothing.
        return text(language, "due") + QLatin1Char(' ') + (due.isEmpty() ? dash : due);
    }
    if (kind == QLatin1String("transactions")) {
        // Compared as a JSON value: only the exact string "credit" is a payment, anything else
        // reads as a charge.
        const bool credit = jsonMember(record, "direction") == Json("credit");
        return jsonText(record, "date") + QStringLiteral(" \u00B7 ") +
               text(language, credit ? "payment" : "charge");
    }
    QStringList parts{opacHoldStatusLabel(language, jsonMember(record, "status"))};
    if (present(record, "queuePosition"))
        parts << text(language, "queuePosition") + QLatin1Char(' ') + jsonText(record, "queuePosition");
    if (present(record, "placedAt"))
        parts << text(language, "holdPlacedOn") + QStringLiteral(": ") +
                     opacDisplayDate(jsonMember(record, "placedAt"), format, true);
    if (present(record, "expiresAt"))
        parts << text(language, "pickupExpiresOn") + QStringLiteral(": ") +
                     opacDisplayDate(jsonMember(record, "expiresAt"), format, true);
    else if (!present(record, "closedAt"))
        parts << text(language, "pickupExpiryPending");
    if (present(record, "reason"))
        parts << jsonText(record, "reason");
    return parts.join(QStringLiteral(" - "));
}

QString loanHistoryAuthors(const Json& record) {
    QStringList names;
    for (const Json& author : jsonList(record, "authors")) {
        const QString name = jsonText(author);
        // Blank names are dropped, others are kept untrimmed: ["A", " ", null, "B"] gives "A, B".
        if (!author.is_null() && !name.trimmed().isEmpty())
            names << name;
    }
    return names.join(QStringLiteral(", "));
}

// The accession number goes before the barcode, a blank value counts as missing, and with neither
// the result is empty.
QString loanHistoryIdentifier(const Json& record, const QString& language) {
    if (const QString accession = jsonText(record, "accessionNumber").trimmed(); !accession.isEmpty())
        return text(language, "accessionShort") + QStringLiteral(": ") + accession;
    if (const QString barcode = jsonText(record, "barcode").trimmed(); !barcode.isEmpty())
        return text(language, "barcode") + QStringLiteral(": ") + barcode;
    return {};
}

QString opacRenewalSuccessMessage(const QString& languageCode, const Json& reply,
                                  const std::optional<QString>& newDueDate, const QString& title) {
    // A decimal integer only: 14.5 and 14.0 are no number of days.
    bool ok = false;
    const qint64 days = jsonText(reply, "renewalDurationDays").toLongLong(&ok, 10);
    const QString due = newDueDate.value_or(QString());
    // A day count of at least 1 wins, then the due date, then the plain message. "14" picks the
    // days text; "14.5" or "0" with a due date picks the date text, and without one the plain
    // text.
    const char* key = ok && days >= 1  ? "loanRenewedForDays"
                      : !due.isEmpty() ? "loanRenewedUntil"
                                       : "loanRenewed";
    // The backend's title goes in last: a title holding "{days}" stays as it is.
    return opacFill(text(languageCode, key),
                    {{QStringLiteral("days"), ok ? QString::number(days) : QString()},
                     {QStringLiteral("dueDate"), due},
                     {QStringLiteral("title"), title}});
}

// The flag is read from the record's "actions" object, not from the record itself.
bool accountActionAllowed(const Json& record, std::string_view flag) {
    return jsonFlag(jsonObject(record, "actions"), flag);
}

} // namespace opac
