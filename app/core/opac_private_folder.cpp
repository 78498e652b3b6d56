/*
 * Sets up folders for one user alone and, inside them, a folder for each run with a lock file
 * beside it. make() secures the parent, takes the lock and only then creates the run folder.
 * sweepOrphans() tries the same locks: one it can take marks a run that has ended, and that folder
 * is deleted.
 */
#include "opac_private_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>

#include <stdexcept>
#include <string>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace opac {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                QFileDevice::WriteUser | QFileDevice::ExeUser;

const QLatin1String kRunPrefix("run-");
const QLatin1String kLockSuffix(".lock");

[[noreturn]] void refuse(const char* what, const char* why) {
    throw std::runtime_error(std::string(what) + " " + why);
}

} // namespace

QString opacUserTemporaryFolder(const QString& name) {
#if defined(Q_OS_UNIX)
    return QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(::getuid());
#else
    return QDir::tempPath() + QLatin1Char('/') + name;
#endif
}

void opacEnsurePrivateFolder(const QString& path, const char* what) {
    QFileInfo info(path);
    // exists() follows links and is false for a dangling one; isSymLink() sends that case to the
    // refusal below.
    if (!info.exists() && !info.isSymLink()) {
        if (!QDir().mkpath(info.absolutePath()))
            refuse(what, "cannot be created");
        // A failed mkdir is accepted when a folder is there by now, since another thread or
        // process may have made it first; the checks below still apply to it.
        if (!QDir().mkdir(path, kOwnerOnly) && !QFileInfo(path).isDir())
            refuse(what, "cannot be created");
        info = QFileInfo(path);
    }
    if (info.isSymLink() || !info.isDir())
        refuse(what, "is not a folder");
#if defined(Q_OS_UNIX)
    if (info.ownerId() != ::getuid())
        refuse(what, "belongs to another user");
#endif
    // Only rights beyond the owner's trigger a change: 0755 is narrowed to 0700, while 0500 stays
    // as it is.
    if ((info.permissions() & ~kOwnerOnly) != QFileDevice::Permissions() &&
        !QFile::setPermissions(path, kOwnerOnly))
        refuse(what, "cannot be made private");
}

OpacRunFolder::OpacRunFolder() {
    // The process id names the run for people; the random part keeps a reused id apart.
    _name = kRunPrefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
            QString::number(QRandomGenerator::system()->generate(), 16);
}

// Defined here because deleting the QLockFile needs its full type. This releases the lock but
// leaves the folder for a later sweep.
OpacRunFolder::~OpacRunFolder() = default;

QString OpacRunFolder::path(const QString& parent) const {
    return parent + QLatin1Char('/') + _name;
}

QString OpacRunFolder::make(const QString& parent) {
    opacEnsurePrivateFolder(parent, "the private temporary folder");
    const QString folder = path(parent);
    const QString lockPath = folder + kLockSuffix;
    const std::lock_guard guard(_lockMutex);
    // Held for the whole run; taken again when the file went (a clean-up of the parent) or the
    // parent moved.
    if (!_lock || _lock->fileName() != lockPath || !QFileInfo::exists(lockPath)) {
        // Releasing a lock removes its file by name, so the old object must go before a new one
        // locks the same path.
        _lock.reset();
        auto lock = std::make_unique<QLockFile>(lockPath);
        // With 0, age alone does not make a lock stale, however long the run lasts.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            refuse("the private temporary folder", "cannot be locked");
        _lock = std::move(lock);
    }
    opacEnsurePrivateFolder(folder, "the private temporary folder");
    return folder;
}

void OpacRunFolder::sweepOrphans(const QString& parent) const {
    const QDir dir(parent);
    // Lock files share the prefix, but QDir::Dirs leaves them out.
    const QStringList runs =
        dir.entryList({kRunPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& run : runs) {
        if (run == _name)
            continue;
        const QString folder = dir.filePath(run);
        if (QFileInfo(folder).isSymLink())
            continue; // not ours to follow
        QLockFile probe(folder + kLockSuffix);
        probe.setStaleLockTime(0); // stale only when its process is gone
        if (!probe.tryLock(0))
            continue; // another running copy holds it
        // Deleted while the probe holds the lock, so another sweep skips this folder meanwhile.
        QDir(folder).removeRecursively();
        probe.unlock();
    }
}

} // namespace opac
