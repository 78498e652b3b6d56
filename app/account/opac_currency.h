#pragma once

#include "core/opac_json.h"

#include <QString>

namespace opac {

// Money in minor units (cents) as display text in a UI language ("en", "bn", "ar"): the magnitude,
// exact (never through a double) and rounded half-even to two decimals, in the language's currency
// pattern with the currency's symbol. Without a code: the plain "2.50". A code the formatter
// cannot use: "<code> 2.50". A sign, when wanted, is the caller's `prefix` ("−" for credits).
QString formatOpacCurrencyMinor(const Json& amount, const QString& languageCode, const Json& currencyCode,
                                const QString& prefix = {});

} // namespace opac
