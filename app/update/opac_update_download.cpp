// The verified download of an installer and its start.
#include "update/opac_update.h"

#include "core/opac_api.h"
#include "core/opac_diagnostics.h"
#include "core/opac_download.h"
#include "core/opac_platform.h"

#include "plugin_registrar.h"
#include "plugins.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QOperatingSystemVersion>
#include <QProcess>
#include <QTimer>

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace opac {

namespace {

constexpr int kExitDelayMs = 250;
constexpr int kInactivityMs = 60'000;

std::shared_ptr<OpacInstallerLauncher> gLauncher;
std::function<void(int)> gExit;
int gInactivityMs = 0;
bool gInstalling = false;

// A launcher given to setLauncher() wins; otherwise the first call picks one by platform and keeps
// it. Setting a null launcher makes the next call pick again.
std::shared_ptr<OpacInstallerLauncher> launcher() {
    if (!gLauncher) {
        if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows)
            gLauncher = std::make_shared<OpacProcessLauncher>();
        else
            gLauncher = std::make_shared<OpacUnsupportedLauncher>();
    }
    return gLauncher;
}

// The only way a download failure reaches the member's side: a text that says what happened.
[[noreturn]] void rethrowDownloadError(const OpacDownloadError& error) {
    using Kind = OpacDownloadError::Kind;
    switch (error.kind()) {
    case Kind::Status:
        throw OpacException(QStringLiteral("Update download returned %1.").arg(error.status()),
                            error.status());
    case Kind::InsecureRedirect:
        throw OpacTransportException(
            QStringLiteral("The update download was redirected to an address that is not secure."));
    case Kind::Interrupted:
        throw OpacTransportException(QStringLiteral("The update download was interrupted."));
    case Kind::Scheme:
        throw OpacFormatException(QStringLiteral("A secure update download is unavailable."));
    case Kind::Network:
    case Kind::TooLarge:
    case Kind::File:
        break;
    }
    throw OpacTransportException(error.detail());
}

// Marks the one installation that may run.
class InstallGuard {
public:
    // A refused second guard throws from its constructor, so its destructor does not run and the
    // flag of the running installation stays set. The flag has no lock: installations have to be
    // started from one thread.
    InstallGuard() {
        if (gInstalling)
            throw OpacFormatException(QStringLiteral("An update is already being installed."));
        gInstalling = true;
    }
    ~InstallGuard() { gInstalling = false; }
    InstallGuard(const InstallGuard&) = delete;
    InstallGuard& operator=(const InstallGuard&) = delete;
};

} // namespace

struct OpacSha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

OpacSha256::OpacSha256() : _context(std::make_unique<Context>()) {
    if (!_context->md || EVP_DigestInit_ex(_context->md, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

OpacSha256::~OpacSha256() = default;

void OpacSha256::add(QByteArrayView bytes) {
    if (EVP_DigestUpdate(_context->md, bytes.data(), size_t(bytes.size())) != 1)
        throw std::runtime_error("SHA-256 failed");
}

// Closes the digest: afterwards no bytes may be added, and it must not be called again. The result
// is 64 lowercase hex digits.
QString OpacSha256::hexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(_context->md, digest, &length) != 1)
        throw std::runtime_error("SHA-256 failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

std::optional<double> OpacDownloadProgress::start() const {
    return _total > 0 ? std::optional<double>(0.0) : std::nullopt;
}

// Counts the bytes even without a known total, but then gives no value. With a total of 200 and 50
// bytes received the result is 0.25. The cap of 0.999999 keeps a complete or oversized body at 99
// percent in OpacUpdateProgress, so chunks alone do not bring up its verifying text.
std::optional<double> OpacDownloadProgress::add(qint64 bytes) {
    _received += bytes;
    if (_total <= 0)
        return std::nullopt;
    return std::clamp(double(_received) / double(_total), 0.0, 0.999999);
}

OpacInstallerLauncher::~OpacInstallerLauncher() = default;

QCoro::Task<void> OpacProcessLauncher::start(QString program, QStringList arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so the installer goes on running after install() ends this program. The result
    // tells only whether the process started, not how the installer fares.
    if (!process.startDetached())
        throw OpacTransportException(QStringLiteral("The installer %1 cannot be started.").arg(program));
    // Makes this function a coroutine, so the exception above reaches whoever awaits the task.
    co_return;
}

// Writes the command line to the log and then fails, so install() stops before it ends the
// program. The quotes around parts with a space serve the logged text only.
QCoro::Task<void> OpacUnsupportedLauncher::start(QString program, QStringList arguments) {
    QStringList line{program};
    line += arguments;
    for (QString& part : line) {
        if (part.contains(QLatin1Char(' ')))
            part = QLatin1Char('"') + part + QLatin1Char('"');
    }
    co_await OpacDiagnostics::log(QStringLiteral("Installer command line: ") + line.join(QLatin1Char(' ')));
    throw OpacFormatException(QStringLiteral("Installing updates is only possible on Windows."));
}

void OpacUpdateService::setLauncher(std::shared_ptr<OpacInstallerLauncher> launcher) {
    gLauncher = std::move(launcher);
}

void OpacUpdateService::setExitHook(std::function<void(int)> exit) {
    gExit = std::move(exit);
}

void OpacUpdateService::setDownloadInactivityMs(int milliseconds) {
    gInactivityMs = milliseconds;
}

QString OpacUpdateService::updateFolder() {
    return QDir::tempPath() + QStringLiteral("/vellora-opac-updates");
}

// Replaces each such character by one underscore, so the length stays: "2.1/beta:3" becomes
// "2.1_beta_3". A slash left in would turn the text before it into a folder name.
QString OpacUpdateService::fileNamePart(const QString& version) {
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    // Control characters (C0, DEL, C1) and the explicit direction controls, which would show the
    // name reversed ("1.0<RLO>exe.txt" as "1.0txt.exe"), go the same way as the forbidden ones.
    auto replaced = [](char16_t u) {
        return u < 0x20 || (u >= 0x7f && u <= 0x9f) || (u >= 0x202a && u <= 0x202e) ||
               (u >= 0x2066 && u <= 0x2069);
    };
    QString part = version;
    for (QChar& c : part) {
        if (replaced(c.unicode()) || forbidden.contains(c))
            c = QLatin1Char('_');
    }
    return part;
}

// One switch per entry, with /LOG= and its path joined: OpacProcessLauncher passes the list to
// QProcess, which quotes where needed, so a path with spaces stays one argument.
QStringList OpacUpdateService::windowsInstallerArguments(const QString& logPath) {
    return {QStringLiteral("/SILENT"),
            QStringLiteral("/SP-"),
            QStringLiteral("/CLOSEAPPLICATIONS"),
            QStringLiteral("/NORESTARTAPPLICATIONS"),
            QStringLiteral("/RESTARTAFTERUPDATE=1"),
            QStringLiteral("/NORESTART"),
            QStringLiteral("/LOG=") + logPath};
}

QCoro::Task<void> OpacUpdateService::_open(QUrl address) {
    engine::PluginRegistrar* registrar = OpacPlatform::registrar();
    engine::UrlLauncherPlugin* opener = registrar ? registrar->urlLauncher() : nullptr;
    if (!opener || !co_await opener->launch(address))
        throw OpacFormatException(QStringLiteral("Unable to open the update destination."));
}

// Hashes each chunk as it arrives and compares the digest in beforeCommit. The callbacks refer to
// locals of this coroutine, which stay alive because the download is awaited here. onStarted has
// to come before the first chunk, since progress is empty until then.
QCoro::Task<QString> OpacUpdateService::_downloadVerifiedUpdate(OpacRelease release, QUrl address,
                                                                QString fileName,
                                                                std::function<void(double)> onProgress) {
    auto report = [&onProgress](std::optional<double> value) {
        if (value && onProgress)
            onProgress(*value);
    };
    const QString target = updateFolder() + QLatin1Char('/') + fileName;
    OpacSha256 digest;
    std::optional<OpacDownloadProgress> progress;

    OpacDownloadRequest request;
    request.url = address;
    request.targetPath = target;
    request.inactivityTimeoutMs = gInactivityMs > 0 ? gInactivityMs : kInactivityMs;
    request.onStarted = [&](qint64 contentLength) {
        // A positive length from the download comes first, then the size named in the release,
        // then 0 for unknown. With a length of -1 and a release size of 5000 the total is 5000.
        progress.emplace(contentLength > 0 ? contentLength : release.downloadSize.value_or(0));
        report(progress->start());
    };
    request.onChunk = [&](QByteArrayView chunk) {
        digest.add(chunk);
        report(progress->add(chunk.size()));
    };
    request.beforeCommit = [&] {
        report(OpacDownloadProgress::finish());
        // hexDigest() is lowercase, so the expected value is brought to the same form: " AB12 "
        // becomes "ab12". An absent checksum is an error, not a reason to skip the comparison.
        const QString expected = release.sha256.value_or(QString()).trimmed().toLower();
        if (expected.isEmpty())
            throw OpacFormatException(QStringLiteral("The update checksum is missing."));
        if (digest.hexDigest() != expected)
            throw OpacFormatException(QStringLiteral("The downloaded update failed verification."));
    };

    std::exception_ptr failure;
    try {
        co_return co_await opacDownloadToFile(std::move(request));
    } catch (const OpacDownloadError& error) {
        // Thrown and caught again at once, which turns the download error into the exception
        // callers see and keeps it, so that the target file can be removed before it is passed on.
        try {
            rethrowDownloadError(error);
        } catch (...) {
            failure = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // An earlier installer of that name is stale once a new download of it failed.
    QFile::remove(target);
    std::rethrow_exception(failure);
}

// Sends a store distribution to its store page and returns; otherwise downloads, checks and starts
// the installer and then ends the program. The guard lives in the coroutine frame, so it covers
// every wait below and is released on return and on an exception.
QCoro::Task<void> OpacUpdateService::install(OpacRelease release, std::function<void(double)> onProgress) {
    InstallGuard guard;
    const QString distribution = co_await _effectiveDistribution();
    if (distribution == QLatin1String("store")) {
        const QUrl store(release.storeUrl.value_or(QString()), QUrl::StrictMode);
        const QString scheme = store.scheme().toLower();
        if (!store.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("market")))
            throw OpacFormatException(QStringLiteral("The app store update is unavailable."));
        co_await _open(store);
        co_return;
    }

    const QUrl address(release.downloadUrl.value_or(QString()), QUrl::StrictMode);
    if (!address.isValid() || address.scheme().toLower() != QLatin1String("https") ||
        address.host().isEmpty())
        throw OpacFormatException(QStringLiteral("A secure update download is unavailable."));
    // The cleaned version goes into two names: for "2.4.0" the installer's name ends in
    // "2.4.0.exe" and the log is "install-2.4.0.log". Without a version both use "latest".
    const QString version = fileNamePart(release.latestVersion.value_or(QStringLiteral("latest")));
    const QString file = co_await _downloadVerifiedUpdate(
        release, address, QStringLiteral("Vellora-OPAC-Update-") + version + QStringLiteral(".exe"),
        onProgress);
    co_await OpacDiagnostics::log(QStringLiteral("Launching verified OPAC update."));
    // Qt's own paths use "/" on Windows too; the installer's switch wants the native form.
    const QString logPath = QDir::toNativeSeparators(updateFolder() + QStringLiteral("/install-") + version +
                                                     QStringLiteral(".log"));
    // If the start fails, the exception skips the exit below and the program keeps running. The
    // shared_ptr returned by launcher() keeps that launcher alive for the whole await.
    co_await launcher()->start(QDir::toNativeSeparators(file), windowsInstallerArguments(logPath));
    QTimer delay; // precise: a coarse timer may end the program a few milliseconds early
    delay.setTimerType(Qt::PreciseTimer);
    delay.setSingleShot(true);
    delay.start(kExitDelayMs);
    co_await qCoro(delay).waitForTimeout();
    // QCoreApplication::exit() only asks the event loop to end and then returns, so this coroutine
    // still finishes and releases the guard.
    if (gExit)
        gExit(0);
    else
        QCoreApplication::exit(0);
}

} // namespace opac
