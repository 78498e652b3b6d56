/*
 * Asks the release service whether a newer version exists and turns its JSON answer into an
 * OpacRelease. OpacUpdateService::check() reads the distribution and the stored installation
 * identifier, builds the address, and lets fetchRelease() do the request under a deadline and a
 * size limit; OpacRelease::fromJson() then checks the fields and decides whether the update counts
 * as available. A failure of the request or of its answer is logged and thrown on to the caller.
 * Between runs only the preferences hold state.
 */
#include "update/opac_update.h"

#include "core/opac_api.h"
#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "core/opac_reply_limits.h"
#include "opac_build_settings.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <exception>

namespace opac {

namespace {

const QString kInstallationIdKey = QStringLiteral("opac_update.installation_id");
const QString kDismissedVersionKey = QStringLiteral("opac_update.dismissed_version");
const QString kDismissedAtKey = QStringLiteral("opac_update.dismissed_at");
const QString kCheckTag = QStringLiteral("Software update check");
constexpr int kCheckTimeoutMs = 12'000;
constexpr qint64 kMaxReleaseAnswerBytes = 1024 * 1024;

// Zero or less selects the default above; fetchRelease() reads the value once for each request.
int gCheckTimeoutMs = 0;

// An absent member and an explicit null count alike as not present.
bool present(const Json& object, std::string_view key) {
    return !jsonMember(object, key).is_null();
}

std::optional<QString> optionalText(const Json& object, std::string_view key) {
    if (!present(object, key))
        return std::nullopt;
    return jsonText(object, key);
}

// A number field: none when absent or null, a type error for anything but a JSON number.
std::optional<qint64> numberField(const Json& object, std::string_view key) {
    const Json& value = jsonMember(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        throw OpacFormatException(QStringLiteral("%1 is not a number").arg(QLatin1String(key)));
    return jsonInt(value);
}

// A text that is not entirely a number gives none instead of 0, so an unreadable build number
// cannot pass for a very old build.
std::optional<qint64> integerText(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Turns the result of the write into an exception, so callers cannot go on with a setting that was
// not saved.
void syncPreferences() {
    if (!opacSyncPreferences())
        throw OpacFormatException(QStringLiteral("The preferences cannot be written."));
}

// Microseconds since the epoch, a dash and a random 32-bit number from the system's generator: two
// installations started in the same microsecond still differ with near certainty.
QString newInstallationId() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    return QString::number(micros) + QLatin1Char('-') +
           QString::number(QRandomGenerator::system()->generate());
}

// Created once and reused from then on. A new identifier is written out before it is returned, so
// the service is not sent one that would be lost at the next start; if writing fails, the check
// ends before any request.
QCoro::Task<QString> installationId() {
    QSettings& preferences = opacPreferences();
    const QString stored = preferences.value(kInstallationIdKey).toString();
    if (!stored.isEmpty())
        co_return stored;
    const QString id = newInstallationId();
    preferences.setValue(kInstallationIdKey, id);
    syncPreferences();
    co_return id;
}

QUrl checkUrl(const QString& distribution, const QString& id) {
    const QUrl base(OpacPlatform::config().apiBaseUrl);
    // Keeps the scheme, host and port of the configured base: a path such as /api/v2 is dropped,
    // and the fixed path of the release check takes its place.
    const QString origin = base.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                         QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
    const QString query = opacFormEncode({
        {QStringLiteral("product"), QStringLiteral("vellora-opac")},
        {QStringLiteral("platform"), QStringLiteral("windows")},
        {QStringLiteral("distribution"), distribution},
        {QStringLiteral("channel"), QStringLiteral("stable")},
        {QStringLiteral("version"), QString::fromUtf8(build::kVersion)},
        {QStringLiteral("build"), QString::fromUtf8(build::kBuildNumber)},
        {QStringLiteral("installation_id"), id},
    });
    return QUrl(origin + QStringLiteral("/v1/software-releases/check?") + query, QUrl::StrictMode);
}

// Steps that are logged on failure: the request, its status and the reading of the answer.
QCoro::Task<OpacRelease> fetchRelease(QUrl url) {
    QNetworkRequest request(url);
    const OpacReplyPtr reply(opacPlainNetwork().get(request));
    // The whole answer within the deadline: the transfer time-out of Qt counts only idle time.
    bool timedOut = false;
    // Declared after the reply and the flag, so it is destroyed before them and its handler cannot
    // fire into either once they are gone.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&timedOut, raw = reply.get()] {
        timedOut = true;
        raw->abort();
    });
    const int timeoutMs = gCheckTimeoutMs > 0 ? gCheckTimeoutMs : kCheckTimeoutMs;
    deadline.start(timeoutMs);
    // A release answer is a few kilobytes: a larger one is refused before it fills memory.
    const OpacReplyWatch watch(reply.get(), OpacReplyLimits{{}, {}, kMaxReleaseAnswerBytes});
    co_await qCoro(reply.get()).waitForFinished();
    deadline.stop();
    // Has to be tested first: abort() also ends the reply with an error, which would otherwise be
    // reported in place of the deadline. A limit of 12000 ms reads as 12 seconds.
    if (timedOut)
        throw OpacTransportException(
            QStringLiteral("The update service did not answer within %1 seconds.").arg(timeoutMs / 1000.0));
    if (!watch.failure().isEmpty())
        throw OpacTransportException(watch.failure());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No status code means that no HTTP answer arrived, for example because the host could not be
    // reached, so the network's own error text is used.
    if (status == 0)
        throw OpacTransportException(reply->errorString());
    if (status < 200 || status > 299)
        throw OpacException(QStringLiteral("Update service returned %1.").arg(status), status);
    const QByteArray body = reply->readAll();
    Json answer;
    try {
        answer = opacParseJson(std::string_view(body.constData(), size_t(body.size())));
    } catch (const std::exception&) {
        // The null value fails the object test below, so broken JSON and JSON of the wrong kind
        // give the same error.
        answer = Json(); // not JSON, or nested too deeply
    }
    if (!answer.is_object())
        throw OpacFormatException(QStringLiteral("The update service did not answer with a JSON object."));
    co_return OpacRelease::fromJson(answer, integerText(QString::fromUtf8(build::kBuildNumber)),
                                    QString::fromUtf8(build::kVersion));
}

} // namespace

OpacReleaseNote OpacReleaseNote::fromJson(const Json& object) {
    OpacReleaseNote note;
    note.version = jsonText(object, "version");
    note.releaseNotes = jsonText(object, "release_notes");
    numberField(object, "build_number"); // checked, not kept
    return note;
}

// For example, " v2.4.1+57 " becomes "2.4.1": trimmed first, since a leading blank would hide the
// "v".
QString OpacRelease::_normalizedVersion(const QString& value) {
    QString text = value.trimmed();
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V')))
        text.remove(0, 1);
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    return plus < 0 ? text : text.left(plus);
}

OpacRelease OpacRelease::fromJson(const Json& answer, std::optional<qint64> installedBuild,
                                  const QString& installedVersion) {
    OpacRelease release;
    release.installedVersion = installedVersion;
    release.latestVersion = optionalText(answer, "latest_version");
    release.releaseNotes = jsonText(answer, "release_notes");
    release.latestBuild = numberField(answer, "build_number");
    const Json& pending = jsonMember(answer, "pending_releases");
    // A missing list is accepted, another type is not. Elements that are no objects are skipped,
    // but an object with a faulty build number fails the whole answer.
    if (!pending.is_null() && !pending.is_array())
        throw OpacFormatException(QStringLiteral("pending_releases is not a list"));
    if (pending.is_array()) {
        for (const Json& element : pending) {
            if (element.is_object())
                release.pendingReleases.append(OpacReleaseNote::fromJson(element));
        }
    }
    // Without a status the default "optional" stays, so the update can be postponed.
    if (present(answer, "status"))
        release.status = jsonText(answer, "status");
    release.downloadUrl = optionalText(answer, "download_url");
    release.storeUrl = optionalText(answer, "store_url");
    release.sha256 = optionalText(answer, "sha256");
    release.downloadSize = numberField(answer, "download_size");
    if (present(answer, "checked_at")) {
        // A time that cannot be parsed is left out and does not fail the check, as it only serves
        // the display.
        const QDateTime when = QDateTime::fromString(jsonText(answer, "checked_at"), Qt::ISODateWithMs);
        if (when.isValid())
            release.checkedAt = when.toLocalTime();
    }

    // The build number passed in comes first; without one, the part after the "+" is tried, so
    // "2.4.1+57" gives 57.
    std::optional<qint64> build = installedBuild;
    if (!build) {
        const QStringList parts = installedVersion.split(QLatin1Char('+'));
        if (parts.size() >= 2)
            build = integerText(parts.at(1));
    }
    // Overrules the service when the installed program is already that release. Installed
    // "2.4.1+57" against "v2.4.1" with build 57 is current, so no update is offered; with build 58
    // it is not, and the service's flag decides. The flag also decides when the latest version or
    // either build number is unknown.
    const bool current = release.latestVersion &&
                         _normalizedVersion(installedVersion) == _normalizedVersion(*release.latestVersion) &&
                         build && release.latestBuild && *build >= *release.latestBuild;
    release.updateAvailable = jsonFlag(answer, "update_available") && !current;
    return release;
}

void OpacUpdateService::setCheckTimeoutMs(int milliseconds) {
    gCheckTimeoutMs = milliseconds;
}

QCoro::Task<QString> OpacUpdateService::_effectiveDistribution() {
    co_return OpacPlatform::config().distribution;
}

QCoro::Task<OpacRelease> OpacUpdateService::check() {
    // These steps stand outside the try, so an error in them reaches the caller without an entry
    // under the check's tag.
    const QString distribution = co_await _effectiveDistribution();
    const QString id = co_await installationId();
    const QUrl url = checkUrl(distribution, id);
    co_await OpacDiagnostics::log(QStringLiteral("Software update check started."));
    std::exception_ptr failure;
    try {
        OpacRelease release = co_await fetchRelease(url);
        co_await OpacDiagnostics::log(release.updateAvailable ? QStringLiteral("Software update available.")
                                                              : QStringLiteral("Software is up to date."));
        co_return release;
    } catch (...) {
        failure = std::current_exception();
    }
    // Stands after the catch block because co_await is not allowed inside one. The same exception
    // is then thrown on, so the caller can still tell its type.
    co_await OpacDiagnostics::error(kCheckTag, failure);
    std::rethrow_exception(failure);
}

QCoro::Task<bool> OpacUpdateService::shouldShow(OpacRelease release) {
    co_return release.updateAvailable;
}

// Stores no postponement: it removes both dismissal keys, and shouldShow() looks only at the
// release itself. Each removal is written out at once; if the first write fails, the second key
// and the log line are not reached.
QCoro::Task<void> OpacUpdateService::later() {
    QSettings& preferences = opacPreferences();
    preferences.remove(kDismissedVersionKey);
    syncPreferences();
    preferences.remove(kDismissedAtKey);
    syncPreferences();
    co_await OpacDiagnostics::log(QStringLiteral("Software update postponed for this session."));
}

} // namespace opac
