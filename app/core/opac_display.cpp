/*
 * Turns backend values into text that labels and buttons can show and into URLs that can be
 * fetched. A date is classified by pattern, read into a moment, moved to the wanted zone and
 * written out; if reading fails, the given text comes back. Asset references are resolved against
 * the API base and then filtered by scheme, while outside text loses its direction controls before
 * its ampersands are doubled. Json overloads go through jsonText, so a null, list or object counts
 * as empty text.
 */
#include "core/opac_display.h"

#include "core/opac_platform.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace opac {
namespace {

// [0-9] rather than \d: QRegularExpression's \d also matches Bengali and Arabic-Indic digits.
const QRegularExpression& calendarDatePattern() {
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    return re;
}

// A match makes opacDisplayDate append "Z". Text without seconds must not match, because it is to
// be read as local time.
const QRegularExpression& zonelessWithSecondsPattern() {
    static const QRegularExpression re(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9]{2}:[0-9]{2}:[0-9]{2}(?:\\.[0-9]+)?$"));
    return re;
}

// ISO-8601 date-time: date and time joined by "T" or a space; seconds, fraction and a zone ("Z" or
// a numeric offset) optional.
const QRegularExpression& isoDateTimePattern() {
    static const QRegularExpression re(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})[T ]([0-9]{2}):([0-9]{2})"
                       "(?::([0-9]{2})(?:\\.([0-9]+))?)?"
                       "(?:([Zz])|([+-])([0-9]{2})(?::?([0-9]{2}))?)?$"));
    return re;
}

// Reads the parts by capture group: 1-3 date, 4-7 time, 8 "Z", 9-11 numeric offset. The pattern
// checks digits alone, so month 13 or 30 February gets through it and is turned down by the
// isValid test.
std::optional<QDateTime> readDateTime(const QString& s) {
    const auto m = isoDateTimePattern().match(s);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int ms = 0;
    // The fraction is cut or padded to milliseconds: "5" gives 500, "123456" gives 123.
    if (m.hasCaptured(7))
        ms = m.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(),
                     m.hasCaptured(6) ? m.captured(6).toInt() : 0, ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    if (m.hasCaptured(8))
        return QDateTime(date, time, QTimeZone::utc());
    if (m.hasCaptured(9)) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.hasCaptured(11) ? m.captured(11).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: "-05:30" gives -(5 * 3600 + 30 * 60) =
        // -19800 seconds.
        const int sign = m.captured(9) == u"-" ? -1 : 1;
        const QTimeZone offset(sign * (hours * 3600 + minutes * 60));
        // QTimeZone takes a narrower range of offsets than the check above: "+23:00" passes there
        // and ends here.
        if (!offset.isValid())
            return std::nullopt;
        return QDateTime(date, time, offset);
    }
    return QDateTime(date, time); // neither seconds nor zone: local time
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// One pass over the pattern, so inserted digits are not read again as tokens. There is no escape:
// a d, m or Y inside a word is replaced too. "d/m/Y" for 2026-03-05 gives "05/03/2026".
QString fillPattern(const QString& pattern, const QDate& date) {
    QString out;
    out.reserve(pattern.size() + 8);
    for (const QChar c : pattern) {
        if (c == u'd')
            out += twoDigits(date.day());
        else if (c == u'm')
            out += twoDigits(date.month());
        else if (c == u'Y')
            out += QString::number(date.year());
        else
            out += c;
    }
    return out;
}

} // namespace

QDateTime opacInTimeZone(const QDateTime& moment, const QString& zoneName) {
    const QString name = zoneName.trimmed();
    if (!name.isEmpty()) {
        const QTimeZone zone(name.toUtf8());
        if (zone.isValid())
            return moment.toTimeZone(zone);
    }
    return moment.toLocalTime();
}

QString opacDisplayDate(const QString& value, const OpacDisplayFormat& format, bool includeTime) {
    QString s = value.trimmed();
    const bool calendarDate = calendarDatePattern().match(s).hasMatch();
    // Must come before readDateTime, which would take the zoneless text for local time. With zone
    // Asia/Dhaka (UTC+6), "2026-03-05 20:30:00" becomes 20:30 UTC and shows as "06/03/2026 02:30".
    if (zonelessWithSecondsPattern().match(s).hasMatch())
        s += u'Z';

    QDate date;
    QTime time;
    // No zone change here: midnight moved to a zone further west would show the day before.
    if (calendarDate) {
        date = QDate::fromString(s, Qt::ISODate);
        // The untouched `value` goes back, not `s`, which is trimmed and may carry an added "Z".
        if (!date.isValid())
            return value;
    } else {
        const auto read = readDateTime(s);
        if (!read)
            return value;
        const QDateTime shown = opacInTimeZone(*read, format.timezone);
        date = shown.date();
        time = shown.time();
    }

    QString text = fillPattern(format.dateFormat, date);
    if (includeTime && !calendarDate)
        text += u' ' + twoDigits(time.hour()) + u':' + twoDigits(time.minute());
    return text;
}

QString opacDisplayDate(const Json& value, const OpacDisplayFormat& format, bool includeTime) {
    return opacDisplayDate(jsonText(value), format, includeTime);
}

bool opacFeatureEnabled(const Json& features, std::string_view key, bool defaultValue) {
    // jsonMember gives a null value for a missing key or a non-object, so the boolean test covers
    // those cases as well.
    const Json& flag = jsonMember(features, key);
    return flag.is_boolean() ? flag.get<bool>() : defaultValue;
}

QString opacPublicAssetUrl(const QString& value) {
    const QString s = value.trimmed();
    if (s.isEmpty())
        return {};
    const QUrl reference(s, QUrl::StrictMode);
    if (!reference.isValid())
        return {};
    // The closing slash keeps the last path segment of the base: with a base ending in "/api",
    // "covers/1.jpg" resolves to "/api/covers/1.jpg", whereas "/covers/1.jpg" starts from the
    // host's root.
    const QUrl root(OpacPlatform::config().apiBaseUrl + u'/');
    const QUrl resolved = root.resolved(reference);
    const QString scheme = resolved.scheme().toLower();
    // Tested after resolving, since a relative reference has no scheme until it takes the base's,
    // while "file:" or "data:" keeps its own.
    if (scheme != u"http" && scheme != u"https")
        return {};
    return resolved.toString(QUrl::FullyEncoded);
}

QString opacOutsideText(const QString& text) {
    auto control = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    };
    if (std::none_of(text.begin(), text.end(), control))
        return text;
    QString clean;
    clean.reserve(text.size());
    for (QChar c : text) {
        if (!control(c))
            clean += c;
    }
    return clean;
}

QString opacOutsideText(const Json& value) {
    return opacOutsideText(jsonText(value));
}

QString opacBoundedText(const QString& text, qsizetype limit) {
    // The ellipsis comes on top of the limit: "abcdef" with limit 3 gives "abc…", four characters.
    return text.size() > limit ? text.left(limit) + QChar(0x2026) : text;
}

// Apply once per text: a second pass would turn "&&" into "&&&&" and show two ampersands.
QString opacMnemonicEscaped(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString opacOutsideButtonText(const QString& text) {
    return opacMnemonicEscaped(opacOutsideText(text));
}

QString opacOutsideButtonText(const Json& value) {
    return opacOutsideButtonText(jsonText(value));
}

QString opacPublicAssetUrl(const Json& value) {
    if (value.is_null())
        return {};
    return opacPublicAssetUrl(jsonText(value));
}

} // namespace opac
