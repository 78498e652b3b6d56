/*
 * Carries out the module's requests for a save path, stored secrets, sharing and opening links, as
 * coroutines that can wait on Qt signals without a nested event loop. Secrets pass through two
 * layers: HostSecureStorage answers from what it knows of a key and otherwise asks its store, by
 * default KeychainSecureStorage, which runs one QtKeychain job per call. Calls can overlap while
 * they wait, so counters kept by key decide whether an answer may be remembered. URLs and file
 * paths are checked before an opener sees them.
 */
#include "native_plugins.h"

#include <QCoroSignal>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <qt6keychain/keychain.h>

#include <memory>

namespace opac::host {

// ---- file selector ----

QCoro::Task<std::optional<QString>> HostFileSelector::getSavePath(QString suggestedName,
                                                                  QString dialogTitle) {
    // A parent window owns the dialog and may delete it during the wait; the QPointer then turns
    // null and the answer is no path.
    QPointer<QFileDialog> dialog = new QFileDialog(_parent.data(), dialogTitle);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty())
        dialog->setDirectory(downloads);
    // Only the file name of the suggestion: it must not choose the folder.
    dialog->selectFile(QFileInfo(suggestedName).fileName());
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    // Deferred, because this code may be running inside the dialog's own finished signal.
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

// ---- secure storage ----

namespace {

// Lets a coroutine resumed from a job's finished signal drop the job without destroying it in the
// middle of that emission.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

template <typename Job>
std::unique_ptr<Job, DeleteLater> makeJob(const QString& service, const QString& key) {
    std::unique_ptr<Job, DeleteLater> job(new Job(service));
    // The job must outlive its finish: callers read error() and textData() afterwards, and the
    // unique_ptr does the deleting.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for it; also when it finishes inside start().
QCoro::Task<void> runJob(QKeychain::Job* job) {
    bool finished = false;
    auto connection = QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    // Waiting for a signal that has already fired would suspend the coroutine for good.
    if (!finished)
        co_await qCoro(job, &QKeychain::Job::finished);
    // The lambda writes to a local of this coroutine, so it must not stay connected after the
    // return.
    QObject::disconnect(connection);
}

[[noreturn]] void throwStoreError(const char* what, const QKeychain::Job& job) {
    throw engine::SecureStorageError(std::string("secure store ") + what +
                                     " failed: " + job.errorString().toStdString());
}

} // namespace

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throwStoreError("read", *job);
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStorage::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError)
        throwStoreError("write", *job);
}

QCoro::Task<void> KeychainSecureStorage::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await runJob(job.get());
    // Removing an absent key already leaves the wanted state, so it counts as success.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throwStoreError("remove", *job);
}

QCoro::Task<std::optional<QString>> HostSecureStorage::read(QString key) {
    const KeyState& state = _keys[key];
    // Returned through a const reference: QCoro moves from a non-const lvalue given to co_return.
    if (const std::optional<std::optional<QString>>& known = state.known)
        co_return *known;
    // A change still waiting at the store makes the answer uncertain; one begun during the wait
    // shows in the counter. With changes at 4 before the wait and 5 after it, the value is
    // returned but not kept.
    const bool quiet = state.changing == 0;
    const quint64 changes = state.changes;
    std::optional<QString> value = co_await _store->read(key);
    KeyState& now = _keys[key]; // the hash may have grown meanwhile
    if (value && quiet && now.changes == changes)
        now.known = value;
    co_return value;
}

quint64 HostSecureStorage::beginChange(const QString& key) {
    KeyState& state = _keys[key];
    state.known.reset();
    ++state.changing;
    return ++state.changes;
}

// Example: a write gets number 1 and a remove then gets 2. When the write ends, 1 is not 2 and its
// value is dropped; the remove matches and its result stays, whichever of them ends first.
void HostSecureStorage::endChange(const QString& key, quint64 change,
                                  std::optional<std::optional<QString>> left) {
    KeyState& state = _keys[key];
    --state.changing;
    if (state.changes == change)
        state.known = std::move(left);
}

QCoro::Task<void> HostSecureStorage::write(QString key, QString value) {
    const quint64 change = beginChange(key);
    try {
        co_await _store->write(key, value);
    } catch (...) {
        // After a failed write the store's value is not known.
        endChange(key, change, std::nullopt);
        throw;
    }
    endChange(key, change, std::optional<QString>(value));
}

QCoro::Task<void> HostSecureStorage::remove(QString key) {
    const quint64 change = beginChange(key);
    try {
        co_await _store->remove(key);
    } catch (...) {
        endChange(key, change, std::nullopt);
        throw;
    }
    // A filled outer optional with an empty inner one: the next read answers absent without asking
    // the store, unlike the nullopt above, which means unknown.
    endChange(key, change, std::optional<QString>());
}

// ---- share ----

QCoro::Task<engine::ShareResult> HostShare::share(QString, QString) {
    co_return engine::ShareResult::Unavailable;
}

// ---- URL launcher ----

HostUrlLauncher::HostUrlLauncher(Opener opener, FileOpener fileOpener)
    : _opener(std::move(opener)), _fileOpener(std::move(fileOpener)) {
    if (!_opener)
        _opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (!_fileOpener) {
        _fileOpener = [](const QString& path) {
#if defined(Q_OS_LINUX)
            // QDesktopServices would wait for xdg-open to end; the program it starts may run for
            // hours. Whether the helper started is all that can be known.
            return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
#else
            return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
        };
    }
}

bool HostUrlLauncher::isOpenableFile(const QString& path) {
    const QFileInfo info(path);
    // isFile() follows symbolic links, so a link to a regular file needs the separate isSymLink()
    // test.
    return !path.isEmpty() && QDir::isAbsolutePath(path) && info.isFile() && !info.isSymLink();
}

QCoro::Task<bool> HostUrlLauncher::openLocalFile(QString path) {
    if (!isOpenableFile(path))
        co_return false;
    co_return _fileOpener(path);
}

bool HostUrlLauncher::isAllowed(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // These schemes carry the address or number in the path, not in a host, so a bare "mailto:" is
    // refused.
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))
        return !url.path().isEmpty();
    return false;
}

QCoro::Task<bool> HostUrlLauncher::launch(QUrl url) {
    if (!isAllowed(url))
        co_return false;
    co_return _opener(url);
}

// ---- registration ----

void registerNativePlugins(engine::PluginRegistrar& registrar, HostPlugins& plugins, const HostTrace& trace) {
    registrar.registerAppLinks(&plugins.appLinks);
    registrar.registerFileSelector(&plugins.fileSelector);
    registrar.registerSecureStorage(&plugins.secureStorage);
    registrar.registerShare(&plugins.share);
    registrar.registerUrlLauncher(&plugins.urlLauncher);
    // The names are read back from the registrar, so the trace shows its record, not the order
    // written here.
    for (const QString& name : registrar.registrationOrder())
        traceStep(trace, QStringLiteral("register ") + name);
}

} // namespace opac::host
