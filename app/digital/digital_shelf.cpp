/*
 * Works out what the digital shelf shows and does with loans from JSON and plain values alone,
 * without widgets or requests. The functions keep no state between calls, except for the override
 * that opacOverrideDigitalBuiltInAudioPlayer sets and opacDigitalBuiltInAudioPlayer reads.
 * digitalHandOffFor takes that answer as an argument instead of looking it up, so its result
 * depends on its arguments alone.
 */
#include "digital/digital_shelf.h"

#include "core/opac_api.h"
#include "core/opac_paths.h"

#include <algorithm>
#include <cmath>

namespace opac {

int digitalLoanColumns(int width) {
    return width >= 1100 ? 4 : width >= 780 ? 3 : width >= 520 ? 2 : 1;
}

int digitalResourceColumns(int width) {
    return width >= 900 ? 4 : width >= 600 ? 3 : width >= 380 ? 2 : 1;
}

namespace {
int paginationNumber(const Json& reply, std::string_view key) {
    const std::int64_t value = jsonInt(jsonObject(reply, "pagination"), key, 1);
    // Clamped while still 64 bits wide, so the narrowing to int cannot wrap: 5'000'000'000 becomes
    // 1'000'000, and 0 or -3 becomes 1.
    return int(std::clamp<std::int64_t>(value, 1, 1'000'000));
}
} // namespace

int digitalLoanReplyPage(const Json& reply) {
    return paginationNumber(reply, "page");
}

int digitalLoanReplyLastPage(const Json& reply) {
    return paginationNumber(reply, "lastPage");
}

double digitalLoanProgress(const Json& loan) {
    const std::optional<double> value = jsonNumber(jsonMember(loan, "progress"));
    // std::clamp would let a NaN through, because every comparison with it is false, and would
    // turn infinity into 100; both count as 0 here.
    if (!value || !std::isfinite(*value))
        return 0;
    return std::clamp(*value, 0.0, 100.0);
}

QSet<QString> digitalInactiveLoanKeys(const Json& activeItems, const Json& historyItems) {
    QSet<QString> keys;
    // The loop runs over pointers, so neither section is copied. A loan that stands in both
    // sections with the same ids leaves one key in the set.
    for (const Json* items : {&activeItems, &historyItems}) {
        if (!items->is_array())
            continue;
        for (const Json& loan : *items) {
            if (jsonText(loan, "status") != QLatin1String("active"))
                keys.insert(jsonText(loan, "memberId") + QStringLiteral("::") + jsonText(loan, "id"));
        }
    }
    return keys;
}

Json digitalLoanFromOpenedResource(const Json& reply, const Json& resource) {
    Json loan = Json::object();
    // The ids and the expiry come from the reply, the description and the rights from the
    // resource. The status is set here, whatever the reply says.
    loan["id"] = jsonMember(reply, "id");
    loan["memberId"] = jsonMember(reply, "memberId");
    loan["expiresAt"] = jsonMember(reply, "expiresAt");
    loan["status"] = "active";
    loan["title"] = jsonMember(resource, "title");
    loan["type"] = jsonMember(resource, "type");
    loan["format"] = jsonMember(resource, "format");
    loan["actions"] = Json{{"canRead", jsonFlag(resource, "canStream")},
                           {"canCache", jsonFlag(resource, "offlineCacheAllowed")}};
    return loan;
}

bool digitalIsAudioFormat(const QString& format) {
    static const QStringList audio{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                   QStringLiteral("ogg"), QStringLiteral("wav")};
    return audio.contains(format.toLower());
}

bool digitalLoanIsAudio(const Json& loan) {
    return jsonText(loan, "type").toLower().contains(QLatin1String("audio")) ||
           digitalIsAudioFormat(jsonText(loan, "format"));
}

bool digitalFormatMayOpenOutside(const QString& format) {
    const QString lower = format.toLower();
    return lower == QLatin1String("pdf") || lower == QLatin1String("epub") || digitalIsAudioFormat(lower);
}

DigitalHandOff digitalHandOffFor(const QString& purpose, const QString& format, bool audio, bool pageShown,
                                 bool builtInAudioPlayer) {
    const bool stream = purpose == QLatin1String("stream");
    // The order decides. A "pdf" to stream goes to the reader while the page is shown and to the
    // system handler once it is not; an "mp3" to download stops at the second test and never
    // reaches the player. The format is compared exactly, so it has to arrive in lower case.
    if (stream && pageShown && (format == QLatin1String("pdf") || format == QLatin1String("epub")))
        return DigitalHandOff::Reader;
    if (purpose == QLatin1String("download"))
        return DigitalHandOff::Download;
    if (stream && audio && builtInAudioPlayer && pageShown)
        return DigitalHandOff::AudioPlayer;
    return DigitalHandOff::SystemHandler;
}

namespace {
std::optional<bool>& builtInAudioOverride() {
    // Empty until a test sets it; being a function's static, it is created on first use.
    static std::optional<bool> value;
    return value;
}
} // namespace

bool opacDigitalBuiltInAudioPlayer() {
    if (builtInAudioOverride())
        return *builtInAudioOverride();
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}

void opacOverrideDigitalBuiltInAudioPlayer(std::optional<bool> value) {
    builtInAudioOverride() = value;
}

QString digitalLoanPath(const QString& loanId, const QString& tail) {
    return opacDigitalLoanPath(loanId, tail);
}

} // namespace opac
