#include "account/opac_currency.h"

#include <QRegularExpression>

#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <string>

namespace opac {

namespace {

// A decimal number as its digits (no sign, no leading zeros) times ten to `exponent`.
struct Decimal {
    std::string digits;
    long exponent = 0;
};

// Longer numbers are no amount of money; they count as 0 like any other unreadable value.
constexpr long kMaxDigits = 400;

Decimal zero() {
    return {"0", 0};
}

// The exact decimal value of a JSON amount: an integer keeps its digits, a real its JSON text, a text
// must be a decimal number once trimmed; anything else is 0.
Decimal decimalOf(const Json& amount) {
    std::string text;
    if (amount.is_number_integer() || amount.is_number_float())
        text = amount.dump();
    else if (amount.is_string())
        text = QString::fromStdString(amount.get<std::string>()).trimmed().toStdString();
    else
        return zero();
    static const QRegularExpression number(
        QStringLiteral("^[+-]?([0-9]+)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]{1,6}))?$"));
    static const QRegularExpression fraction(QStringLiteral("^[+-]?\\.([0-9]+)(?:[eE]([+-]?[0-9]{1,6}))?$"));
    const QString candidate = QString::fromStdString(text);
    QString whole, part, exponent;
    if (const auto m = number.match(candidate); m.hasMatch()) {
        whole = m.captured(1);
        part = m.captured(2);
        exponent = m.captured(3);
    } else if (const auto f = fraction.match(candidate); f.hasMatch()) {
        part = f.captured(1);
        exponent = f.captured(2);
    } else {
        return zero();
    }
    Decimal value;
    value.digits = (whole + part).toStdString();
    value.exponent = -static_cast<long>(part.size()) + (exponent.isEmpty() ? 0 : exponent.toLong());
    const auto first = value.digits.find_first_not_of('0');
    if (first == std::string::npos)
        return zero();
    value.digits.erase(0, first);
    if (static_cast<long>(value.digits.size()) + std::max(0L, value.exponent) > kMaxDigits)
        return zero();
    return value;
}

// "1234.50": the value rounded half-even to two decimals, no grouping.
std::string fixedTwo(Decimal value) {
    std::string digits = value.digits;
    if (value.exponent >= -2) {
        digits.append(static_cast<size_t>(value.exponent + 2), '0');
    } else {
        const size_t dropped = static_cast<size_t>(-2 - value.exponent);
        if (dropped > digits.size())
            digits.insert(0, dropped - digits.size(), '0');
        std::string kept = digits.substr(0, digits.size() - dropped);
        const std::string rest = digits.substr(digits.size() - dropped);
        if (kept.empty())
            kept = "0";
        const bool overHalf =
            rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
        const bool half = rest[0] == '5' && !overHalf;
        if (overHalf || (half && (kept.back() - '0') % 2 == 1)) {
            int i = static_cast<int>(kept.size()) - 1;
            while (i >= 0 && kept[static_cast<size_t>(i)] == '9')
                kept[static_cast<size_t>(i--)] = '0';
            if (i < 0)
                kept.insert(0, "1");
            else
                ++kept[static_cast<size_t>(i)];
        }
        digits = kept;
    }
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    const auto first = digits.find_first_not_of('0');
    const size_t integerDigits = digits.size() - 2;
    const size_t start = first == std::string::npos ? integerDigits - 1 : std::min(first, integerDigits - 1);
    return digits.substr(start, integerDigits - start) + "." + digits.substr(integerDigits);
}

// The locale's currency format of `magnitude` ("1234.50") in `code`, or nothing when the
// formatter refuses the locale or the code.
std::optional<QString> icuCurrency(const std::string& magnitude, const QString& languageCode,
                                   const QString& code) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string locale = languageCode.toStdString();
    UNumberFormat* format = unum_open(UNUM_CURRENCY, nullptr, 0, locale.c_str(), nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    const std::u16string code16 = code.toStdU16String();
    unum_setTextAttribute(format, UNUM_CURRENCY_CODE, reinterpret_cast<const UChar*>(code16.data()),
                          static_cast<int32_t>(code16.size()), &status);
    unum_setAttribute(format, UNUM_MIN_FRACTION_DIGITS, 2);
    unum_setAttribute(format, UNUM_MAX_FRACTION_DIGITS, 2);
    std::optional<QString> result;
    if (U_SUCCESS(status)) {
        UChar buffer[512];
        const int32_t length = unum_formatDecimal(
            format, magnitude.c_str(), static_cast<int32_t>(magnitude.size()), buffer, 512, nullptr, &status);
        if (U_SUCCESS(status) && length <= 512)
            result = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
    }
    unum_close(format);
    return result;
}

} // namespace

QString formatOpacCurrencyMinor(const Json& amount, const QString& languageCode, const Json& currencyCode,
                                const QString& prefix) {
    const QString code = jsonText(currencyCode).trimmed().toUpper();
    Decimal value = decimalOf(amount);
    value.exponent -= 2; // minor units to whole units
    const std::string magnitude = fixedTwo(value);
    const QString plain = QString::fromStdString(magnitude);
    if (code.isEmpty())
        return prefix + plain;
    // ICU reads the first three letters of a longer code and takes other text as a code too: only
    // three ASCII letters are a currency code.
    static const QRegularExpression iso(QStringLiteral("^[A-Z]{3}$"));
    if (iso.match(code).hasMatch()) {
        if (const auto formatted = icuCurrency(magnitude, languageCode, code))
            return prefix + *formatted;
    }
    return prefix + code + QLatin1Char(' ') + plain;
}

} // namespace opac
