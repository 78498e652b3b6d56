#include "account/account_membership_progress.h"

#include "core/opac_platform.h"

#include <algorithm>

namespace opac {

namespace {

// The calendar day of an ISO date or date-time: in UTC when it names a zone or an offset, as
// written otherwise (a zone-less value is no moment in the machine's zone).
std::optional<QDate> dayOf(const Json& value) {
    const QString text = jsonText(value);
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (moment.isValid())
        return moment.timeSpec() == Qt::LocalTime ? moment.date() : moment.toUTC().date();
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return date;
    return std::nullopt;
}

} // namespace

std::optional<AccountMembershipProgress> calculateAccountMembershipProgress(const Json& memberSince,
                                                                            const Json& expiryDate) {
    const auto start = dayOf(memberSince);
    const auto end = dayOf(expiryDate);
    if (!start || !end || *end < *start)
        return std::nullopt;
    const QDate today = OpacPlatform::now().toUTC().date();
    constexpr qint64 kMaxDays = 2147483648LL;
    const qint64 total = std::clamp<qint64>(start->daysTo(*end), 1, kMaxDays);
    const qint64 remaining = std::clamp<qint64>(today.daysTo(*end), 0, kMaxDays);
    AccountMembershipProgress progress;
    progress.remainingDays = remaining;
    progress.remainingFraction =
        std::clamp(static_cast<double>(remaining) / static_cast<double>(total), 0.0, 1.0);
    progress.expired = today > *end;
    return progress;
}

} // namespace opac
