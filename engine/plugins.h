#pragma once

#include "engine_export.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <string>

// The five native plugins as the module sees them. The host implements them with Qt and QtKeychain;
// tests use the in-memory fakes of tests/support.
namespace opac::engine {

// Incoming app links: a link from the command line and links handed over by a second start, one
// stream. Links that arrive before anyone listens are kept until `takePendingLinks`.
class OPAC_ENGINE_EXPORT AppLinksPlugin : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AppLinksPlugin() override;
    // The links received so far that nobody has taken; later links arrive through `linkReceived`.
    virtual QList<QUrl> takePendingLinks() = 0;
Q_SIGNALS:
    void linkReceived(const QUrl& link);
};

class OPAC_ENGINE_EXPORT FileSelectorPlugin {
public:
    virtual ~FileSelectorPlugin();
    // The system's save dialog; the chosen path, or none when the member cancelled.
    virtual QCoro::Task<std::optional<QString>> getSavePath(QString suggestedName, QString dialogTitle) = 0;
};

// Failure of the secure store (not reachable, locked, refused). Never falls back to plain text.
class OPAC_ENGINE_EXPORT SecureStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OPAC_ENGINE_EXPORT SecureStoragePlugin {
public:
    virtual ~SecureStoragePlugin();
    // The value under `key`, or none when nothing is stored. Throws SecureStorageError.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a key that is not there is not an error.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

enum class ShareResult { Shared, Dismissed, Unavailable };

class OPAC_ENGINE_EXPORT SharePlugin {
public:
    virtual ~SharePlugin();
    virtual QCoro::Task<ShareResult> share(QString text, QString subject) = 0;
};

class OPAC_ENGINE_EXPORT UrlLauncherPlugin {
public:
    virtual ~UrlLauncherPlugin();
    // Opens the URL in the system's handler. Only http, https, mailto and tel are opened; anything
    // else (a file URL among them) gives false without touching the system.
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
    // Opens an existing local file (an absolute path) in the application the system associates with
    // it; true when the system took it. Where the platform only starts a helper (xdg-open), true
    // means that the helper started.
    virtual QCoro::Task<bool> openLocalFile(QString path) = 0;
};

} // namespace opac::engine
