#pragma once

#include <QString>

#include <memory>
#include <mutex>

class QLockFile;

// Folders that must be this user's alone: the digital cache, the decrypted copies, downloaded
// installers. The system's temporary folder is shared by every user of a Linux machine, so a name in
// it could be taken first by someone else.
namespace opac {

// "<system temporary folder>/<name>-<user id>" on Unix, "<...>/<name>" where the temporary folder is
// per user already (Windows).
QString opacUserTemporaryFolder(const QString& name);

// Makes `path` (its parents with the usual rights) as a folder only the owner can enter (0700), or
// checks one that is there: not a link, owned by this user, and made owner-only when it was wider.
// Throws std::runtime_error naming `what` when that cannot be had.
void opacEnsurePrivateFolder(const QString& path, const char* what);

// A subfolder of a private folder that belongs to this run of the program, held by a lock file
// beside it ("<name>.lock") for as long as the object lives, so that another running copy of the
// program leaves it alone. `sweepOrphans` removes the subfolders whose owner is gone. The parent is
// given to each call: it follows the temporary folder, which tests move.
class OpacRunFolder {
public:
    OpacRunFolder();
    ~OpacRunFolder();
    OpacRunFolder(const OpacRunFolder&) = delete;
    OpacRunFolder& operator=(const OpacRunFolder&) = delete;

    // The run's folder: "<parent>/run-<process id>-<random>".
    QString path(const QString& parent) const;
    // Makes the parent and the run's folder private and holds the lock; gives path(). Throws like
    // opacEnsurePrivateFolder. Safe to call from a pool thread while the UI thread calls it too.
    QString make(const QString& parent);
    // Deletes the run folders of `parent` that no running copy holds (their lock is free or stale).
    void sweepOrphans(const QString& parent) const;

private:
    QString _name;
    std::mutex _lockMutex; // guards _lock
    std::unique_ptr<QLockFile> _lock;
};

} // namespace opac
