#pragma once

#include "core/opac_json.h"

#include <QDateTime>

#include <optional>

namespace opac {

// How much of a membership period is left, from today's UTC day to the expiry day.
struct AccountMembershipProgress {
    qint64 remainingDays = 0;
    double remainingFraction = 0;
    bool expired = false;
};

// From the member's memberSince and expiryDate (ISO dates or date-times, any JSON value); nothing when
// either does not parse or the period ends before it starts. Today comes from OpacPlatform::now().
std::optional<AccountMembershipProgress> calculateAccountMembershipProgress(const Json& memberSince,
                                                                            const Json& expiryDate);

} // namespace opac
