/*
 * Reads a loan's expiry text into local time and derives the rest from it. The active test parses
 * the expiry and compares it with a given moment; the search for the next expiry runs that test on
 * each loan with one shared moment.
 */
#include "digital/opac_digital_expiry.h"

#include "core/opac_display.h"
#include "core/opac_platform.h"

#include <QLocale>
#include <QRegularExpression>

namespace opac {

std::optional<QDateTime> parseOpacDigitalExpiry(const Json& value) {
    QString text = jsonText(value).trimmed();
    static const QRegularExpression zoneless(
        QStringLiteral("^([0-9]{4}-[0-9]{2}-[0-9]{2})[ T]([0-9]{2}:[0-9]{2}:[0-9]{2})(?:\\.[0-9]+)?$"));
    // A time ending in "21:05:07.250" is rebuilt as "T21:05:07Z". Without the Z, Qt would read it
    // as local time.
    if (const auto m = zoneless.match(text); m.hasMatch())
        text = m.captured(1) + QLatin1Char('T') + m.captured(2) + QLatin1Char('Z');
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        parsed = date.startOfDay();
    }
    return parsed.toLocalTime();
}

bool isOpacDigitalLoanActive(const Json& loan, const QDateTime& now) {
    if (jsonText(loan, "status") != QLatin1String("active"))
        return false;
    const auto expiry = parseOpacDigitalExpiry(jsonMember(loan, "expiresAt"));
    // An expiry that cannot be read makes the loan inactive, and so does one equal to `now`.
    return expiry && *expiry > now;
}

std::optional<qint64> opacTimeUntilNextDigitalLoanExpiry(const Json& loans) {
    const QDateTime now = OpacPlatform::now();
    std::optional<qint64> soonest;
    if (!loans.is_array())
        return soonest;
    for (const Json& loan : loans) {
        if (!isOpacDigitalLoanActive(loan, now))
            continue;
        // The dereference relies on the test above, which has parsed the same value; it also means
        // that `left` is above zero.
        const qint64 left = now.msecsTo(*parseOpacDigitalExpiry(jsonMember(loan, "expiresAt")));
        if (!soonest || left < *soonest)
            soonest = left;
    }
    return soonest;
}

QString opacDigitalExpiryTime(const QDateTime& expiry, const QString& languageCode, const QString& zoneName) {
    // The zone is applied before the time of day is taken, since a bare QTime has no zone to
    // convert from.
    const QDateTime shown = opacInTimeZone(expiry, zoneName);
    return QLocale(languageCode).toString(shown.time(), QStringLiteral("hh:mm ap")).toLower();
}

QString opacDigitalLoanHistoryStatusKey(const Json& loan) {
    const QString status = jsonText(loan, "status").trimmed().toLower();
    return status == QLatin1String("returned") || status == QLatin1String("expired") ? status : QString();
}

} // namespace opac
