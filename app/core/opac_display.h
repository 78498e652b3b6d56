#pragma once

#include "core/opac_json.h"

#include <QDateTime>
#include <QString>

#include <string_view>

namespace opac {

// Display settings that the shell hands to the destination page it shows. Pages opened as routes
// above the shell use the defaults: pattern "d/m/Y" and the computer's local time.
struct OpacDisplayFormat {
    // Date pattern of the tokens d, m and Y; every other character stays as it is.
    QString dateFormat = QStringLiteral("d/m/Y");
    // IANA time-zone name such as "Asia/Dhaka"; empty (or unknown) means the computer's local time.
    QString timezone;

    bool operator==(const OpacDisplayFormat&) const = default;
};

// `moment` as seen in the IANA zone `zoneName`; empty or unknown: the computer's local time.
QDateTime opacInTimeZone(const QDateTime& moment, const QString& zoneName);

// A date ("2026-03-05") or date-time from the backend in the page's pattern and time zone, with
// ASCII digits. A calendar date never moves between zones; a date-time with seconds but no zone is
// UTC; one without seconds and zone is local time. Text that is no date comes back as it was given.
QString opacDisplayDate(const QString& value, const OpacDisplayFormat& format = {}, bool includeTime = false);
QString opacDisplayDate(const Json& value, const OpacDisplayFormat& format = {}, bool includeTime = false);
inline QString opacDisplayDate(const char* value, const OpacDisplayFormat& format = {},
                               bool includeTime = false) {
    return opacDisplayDate(QString::fromUtf8(value), format, includeTime);
}

// A feature flag of the configuration's `features` map: its value when it is a JSON boolean,
// `defaultValue` otherwise (absent, null, the text "true", 1 ...).
bool opacFeatureEnabled(const Json& features, std::string_view key, bool defaultValue = false);

// Text from outside (the backend, a link) as a label shows it: without the explicit direction
// controls (embeddings, overrides, isolates), which could reverse what follows them ("gpj.exe"
// shown as "exe.jpg"). Marks (LRM, RLM, ALM) stay.
QString opacOutsideText(const QString& text);
QString opacOutsideText(const Json& value);
// At most `limit` characters of `text`, cut with an ellipsis: a name or line from outside that is
// laid out whole would cost the window its answer whatever its length.
QString opacBoundedText(const QString& text, qsizetype limit);

// A text for a button, radio button, check box, menu entry, tab or group title, which read "&" as a
// mnemonic: every "&" doubled, so "Tom&Jerry" shows as it is and grabs no Alt shortcut.
QString opacMnemonicEscaped(QString text);
// Text from outside for such a control: opacOutsideText, then opacMnemonicEscaped.
QString opacOutsideButtonText(const QString& text);
QString opacOutsideButtonText(const Json& value);

// An asset path or URL from the backend resolved against the root of the API base URL. Gives the
// absolute http(s) URL, or an empty text for null, blank, invalid or non-http(s) values.
QString opacPublicAssetUrl(const Json& value);
QString opacPublicAssetUrl(const QString& value);

} // namespace opac
