// Reply values as pages show them: money in minor units, dates in the page's pattern and time zone,
// and outside text in labels. The input is a JSON list [amount, currency, date, pattern, zone], or
// any other text, which then stands for each of them.
#include "account/opac_currency.h"
#include "core/opac_display.h"

#include "fuzz_support.h"

#include <QRegularExpression>
#include <QTimeZone>

using namespace opac;

namespace {

const Json& at(const Json& list, std::size_t index, const Json& otherwise) {
    return list.is_array() && index < list.size() ? list[index] : otherwise;
}

// The exact amount of an integer count of minor units, without a sign.
QString exactAmount(std::int64_t minor) {
    const std::uint64_t magnitude = minor < 0 ? 0 - std::uint64_t(minor) : std::uint64_t(minor);
    return QStringLiteral("%1.%2").arg(magnitude / 100).arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

void checkMoney(const Json& amount, const Json& currency) {
    static const QRegularExpression plain(QStringLiteral("^(0|[1-9][0-9]*)\\.[0-9]{2}$"));
    for (const char* language : {"en", "bn", "ar"}) {
        const QString shown = formatOpacCurrencyMinor(amount, QString::fromLatin1(language), currency);
        OPAC_FUZZ_CHECK(!shown.isEmpty());
        const QString bare = formatOpacCurrencyMinor(amount, QString::fromLatin1(language), Json());
        OPAC_FUZZ_CHECK(plain.match(bare).hasMatch());
        if (amount.is_number_integer() && !amount.is_number_unsigned())
            OPAC_FUZZ_CHECK(bare == exactAmount(amount.get<std::int64_t>()));
    }
}

void checkOutsideText(const QString& text) {
    const QString shown = opacOutsideText(text);
    for (const QChar c : shown) {
        const char16_t u = c.unicode();
        OPAC_FUZZ_CHECK(!((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::application();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Json values;
    try {
        values = opacParseJson(fuzz::text(data, size));
    } catch (const std::exception&) {
    }
    const Json raw = QString::fromUtf8(fuzz::bytes(data, size)).toStdString();
    const Json& amount = at(values, 0, raw);
    const Json& currency = at(values, 1, raw);
    const Json& date = at(values, 2, raw);
    OpacDisplayFormat format;
    format.dateFormat = values.is_array() ? jsonText(at(values, 3, Json())) : QStringLiteral("d/m/Y");
    format.timezone = jsonText(at(values, 4, raw));

    checkMoney(amount, currency);
    checkMoney(values.is_array() ? raw : amount, Json("USD"));
    for (const bool withTime : {false, true}) {
        (void)opacDisplayDate(date, format, withTime);
        (void)opacDisplayDate(date, OpacDisplayFormat{}, withTime);
    }
    (void)opacInTimeZone(QDateTime(QDate(2026, 3, 29), QTime(1, 30), QTimeZone::utc()), format.timezone);
    checkOutsideText(jsonText(date));
    return 0;
}
