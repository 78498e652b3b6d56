#pragma once

#include <QCoroTask>
#include <QString>

// Encrypted offline copies of lent digital content, and the short-lived decrypted copies made from
// them for opening. One process-wide instance.
namespace opac {

class DigitalCache {
public:
    static DigitalCache& instance();

    // The encrypted content cache: "digital-cache" beside the diagnostics log.
    QString cacheFolder() const;
    // The private per-user folder (0700) inside the system's temporary folder that holds the
    // decrypted copies "opac-<member>--<loan>.<format>".
    QString temporaryFolder() const;

    // Removes the whole encrypted cache, then the decrypted copies. Throws when the cache folder
    // cannot be created or removed, or when clearTemporary fails.
    QCoro::Task<void> purgeAll();
    // Deletes every "opac-*" file of the private temporary folder; a file that cannot be deleted
    // is skipped. Throws only when the folder cannot be made or listed.
    QCoro::Task<void> clearTemporary();

private:
    DigitalCache() = default;
};

} // namespace opac
