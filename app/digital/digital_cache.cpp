#include "digital_cache.h"

#include "core/opac_diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace opac {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The folder must be ours alone: not a link, owned by this user, no access for anyone else.
void ensurePrivateFolder(const QString& path) {
    QFileInfo info(path);
    if (!info.exists()) {
        if (!QDir().mkdir(path, kOwnerOnly) && !QFileInfo(path).isDir())
            throw std::runtime_error("the private temporary folder cannot be created");
        info = QFileInfo(path);
    }
    if (info.isSymLink() || !info.isDir())
        throw std::runtime_error("the private temporary folder is not a folder");
#if defined(Q_OS_UNIX)
    if (info.ownerId() != ::getuid())
        throw std::runtime_error("the private temporary folder belongs to another user");
#endif
    if ((info.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser |
                                QFileDevice::ExeUser)) != QFileDevice::Permissions()) {
        if (!QFile::setPermissions(path, kOwnerOnly))
            throw std::runtime_error("the private temporary folder cannot be made private");
    }
}

} // namespace

DigitalCache& DigitalCache::instance() {
    static DigitalCache cache;
    return cache;
}

QString DigitalCache::cacheFolder() const {
    return OpacDiagnostics::directory() + QStringLiteral("/digital-cache");
}

QString DigitalCache::temporaryFolder() const {
#if defined(Q_OS_UNIX)
    const QString name = QStringLiteral("vellora-opac-%1").arg(::getuid());
#else
    const QString name = QStringLiteral("vellora-opac"); // the temporary folder is per user already
#endif
    return QDir::tempPath() + QLatin1Char('/') + name;
}

QCoro::Task<void> DigitalCache::purgeAll() {
    const QString folder = cacheFolder();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("the digital cache folder cannot be created");
    if (!QDir(folder).removeRecursively())
        throw std::runtime_error("the digital cache folder cannot be deleted");
    co_await clearTemporary();
}

QCoro::Task<void> DigitalCache::clearTemporary() {
    const QString folder = temporaryFolder();
    ensurePrivateFolder(folder);
    QDir dir(folder);
    if (!dir.isReadable())
        throw std::runtime_error("the private temporary folder cannot be listed");
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("opac-*")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& file : files) {
        if (file.fileName().startsWith(QLatin1String("opac-")))
            QFile::remove(file.filePath()); // a copy that cannot be deleted waits for the next clean-up
    }
    co_return;
}

} // namespace opac
