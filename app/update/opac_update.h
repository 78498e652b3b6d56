#pragma once

#include "core/opac_json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The program's own updates: the release check against the release service, and the verified
// download and silent installation of a newer version.
namespace opac {

// One release between the installed and the latest version.
struct OpacReleaseNote {
    QString version;
    QString releaseNotes;

    // Throws OpacFormatException when `build_number` is present but not a number.
    static OpacReleaseNote fromJson(const Json& object);
};

// The result of one release check.
struct OpacRelease {
    QString installedVersion;
    bool updateAvailable = false;
    std::optional<QString> latestVersion;
    QString releaseNotes;
    std::optional<qint64> latestBuild;
    QList<OpacReleaseNote> pendingReleases;
    QString status = QStringLiteral("optional");
    std::optional<QString> downloadUrl;
    std::optional<QString> storeUrl;
    std::optional<QString> sha256; // the installer's expected digest, hexadecimal
    std::optional<qint64> downloadSize;
    std::optional<QDateTime> checkedAt; // local time

    // Only the exact text "required"; every other status is optional.
    bool requiredUpdate() const { return status == QLatin1String("required"); }

    // Throws OpacFormatException when a number field or the pending list has another type.
    static OpacRelease fromJson(const Json& answer, std::optional<qint64> installedBuild,
                                const QString& installedVersion);
    // Trimmed, without one leading "v" or "V" and without what follows the first "+".
    static QString _normalizedVersion(const QString& value);
};

// Starts the verified installer as a process of its own. Throws when it cannot be started.
class OpacInstallerLauncher {
public:
    virtual ~OpacInstallerLauncher();
    virtual QCoro::Task<void> start(QString program, QStringList arguments) = 0;
};

// QProcess::startDetached with the arguments as a list (quoted by Qt as Windows requires).
class OpacProcessLauncher : public OpacInstallerLauncher {
public:
    QCoro::Task<void> start(QString program, QStringList arguments) override;
};

// Where no installer can run (every system but Windows): logs the command line and fails with
// "Installing updates is only possible on Windows.".
class OpacUnsupportedLauncher : public OpacInstallerLauncher {
public:
    QCoro::Task<void> start(QString program, QStringList arguments) override;
};

// Holds no state of its own; the notice and the update page each make one.
class OpacUpdateService {
public:
    QCoro::Task<OpacRelease> check();
    QCoro::Task<bool> shouldShow(OpacRelease release);
    // Postpones for the running session: nothing but a log line stays.
    QCoro::Task<void> later();
    QCoro::Task<QString> _effectiveDistribution();

    // Direct distribution: downloads, verifies and starts the installer, then ends the program.
    // Store distribution: opens the release's store page. One installation at a time.
    QCoro::Task<void> install(OpacRelease release, std::function<void(double)> onProgress);
    // Gives the verified file; on failure no file of that name is left.
    QCoro::Task<QString> _downloadVerifiedUpdate(OpacRelease release, QUrl address, QString fileName,
                                                 std::function<void(double)> onProgress);
    static QStringList windowsInstallerArguments(const QString& logPath);
    QCoro::Task<void> _open(QUrl address);

    // "<temporary folder>/vellora-opac-updates-<user id>" (without the id on Windows, whose temporary
    // folder is the user's own), made 0700 and checked before each download.
    static QString updateFolder();
    // The version as a part of a file name: characters that a Windows file name cannot hold become "_".
    static QString fileNamePart(const QString& version);

    // Seams for tests: the installer start, the end of the program (QCoreApplication::exit by
    // default), the check's deadline and the download's inactivity limit. Empty or 0 restores.
    static void setLauncher(std::shared_ptr<OpacInstallerLauncher> launcher);
    static void setExitHook(std::function<void(int code)> exit);
    static void setCheckTimeoutMs(int milliseconds);
    static void setDownloadInactivityMs(int milliseconds);
};

// The fraction of a download done, for `onProgress`: 0.0 at the start and at most 0.999999 while
// bytes arrive when the size is known; nothing until the end otherwise. The end is always 1.0.
class OpacDownloadProgress {
public:
    explicit OpacDownloadProgress(qint64 total) : _total(total) {}
    std::optional<double> start() const;
    std::optional<double> add(qint64 bytes);
    static double finish() { return 1.0; }

private:
    qint64 _total;
    qint64 _received = 0;
};

// The installer's SHA-256 as it streams in (OpenSSL EVP, several times faster than
// QCryptographicHash here).
class OpacSha256 {
public:
    OpacSha256();
    ~OpacSha256();
    OpacSha256(const OpacSha256&) = delete;
    OpacSha256& operator=(const OpacSha256&) = delete;
    void add(QByteArrayView bytes);
    // 64 lower-case hexadecimal digits; ends the computation.
    QString hexDigest();

private:
    struct Context;
    std::unique_ptr<Context> _context;
};

} // namespace opac
