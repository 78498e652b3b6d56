#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QIODevice;

namespace opac {
class OpacRunFolder;
}

// Encrypted offline copies of lent digital content, and the short-lived decrypted copies made from
// them for opening. One process-wide instance.
//
// An entry of member m and loan l has the base name safe(m) + "--" + safe(l) (every character but
// A-Z, a-z, 0-9, "_" and "-" becomes "_"): "<base>.bin" holds a 12-byte nonce, the 16-byte
// AES-256-GCM tag and the ciphertext; "<base>.json" the metadata {memberId, loanId, expiresAt (UTC,
// milliseconds, "Z"), format}. The key (32 random bytes, base64url) lives in the secure store.
namespace opac {

// The content of an entry did not authenticate: it was changed, or written under another key. The
// entry is gone and no decrypted copy is left.
class DigitalCacheIntegrityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// AES-256-GCM over a stream, written to `out` as it goes: the cache's two stages, usable on their own
// (the benchmark runs them into a discarding device).
class DigitalCacheEncryptor {
public:
    // Writes the nonce and 16 placeholder bytes for the tag.
    DigitalCacheEncryptor(QIODevice* out, const QByteArray& key, const QByteArray& nonce);
    ~DigitalCacheEncryptor();
    void update(const char* data, qint64 size);
    // The tag: the caller writes it at offset 12.
    QByteArray finish();

private:
    struct Cipher;
    std::unique_ptr<Cipher> _cipher;
    QIODevice* _out;
    QByteArray _buffer;
};

class DigitalCacheDecryptor {
public:
    DigitalCacheDecryptor(QIODevice* out, const QByteArray& key, const QByteArray& nonce,
                          const QByteArray& tag);
    ~DigitalCacheDecryptor();
    void update(const char* data, qint64 size);
    // The same, decrypting `data` where it lies (one copy fewer for a buffer the caller owns).
    void updateInPlace(char* data, qint64 size);
    // False when the tag does not verify: whatever was written must be thrown away.
    bool finish();

private:
    struct Cipher;
    std::unique_ptr<Cipher> _cipher;
    QIODevice* _out;
    QByteArray _buffer;
};

class DigitalCache {
public:
    static DigitalCache& instance();

    // The name of the key in the secure store.
    static const QString kKeyName;

    // The encrypted content cache: "digital-cache" beside the diagnostics log.
    QString cacheFolder() const;
    // The private per-user folder (0700) inside the system's temporary folder.
    QString privateFolder() const;
    // This run's subfolder of it (0700, held by a lock file beside it while the program runs) that
    // holds the decrypted copies "opac-<member>--<loan>.<format>".
    QString temporaryFolder() const;
    // The entry's base name.
    static QString baseName(const QString& loanId, const QString& memberId);

    // Downloads `uri` (http or https, plain GET, no backend headers) and stores it encrypted, chunk by
    // chunk as it arrives, with its metadata; an earlier entry of the loan is replaced only once the
    // new one is complete. A status outside 200-299 is logged and fails with "Digital content could
    // not be cached."; every other failure (network, files, secure store) reaches the caller, and
    // nothing of this download is left.
    QCoro::Task<void> cache(QUrl uri, QDateTime expiresAt, QString format, QString loanId, QString memberId);
    // The file URI of a fresh decrypted copy (0600, in the private folder), or none: no entry, or an
    // entry that is expired or holds no content (then purged). Throws DigitalCacheIntegrityError when
    // the content does not authenticate (the entry is purged, no copy is left), and when the
    // metadata is unreadable.
    QCoro::Task<std::optional<QUrl>> materialize(QString loanId, QString memberId);
    // Deletes the loan's decrypted copies; a copy that cannot be deleted is skipped.
    QCoro::Task<void> clearMaterialized(QString loanId, QString memberId);
    // Deletes the loan's decrypted copies once `after` has passed (a copy handed to the system's
    // handler: 900 seconds), whatever becomes of the page that handed it over.
    void clearMaterializedLater(QString loanId, QString memberId,
                                std::chrono::milliseconds after = std::chrono::seconds(900));
    // Deletes the loan's entry and its decrypted copies.
    QCoro::Task<void> purgeLoan(QString loanId, QString memberId);
    // Tidies the cache after a load of the shelf: purges the entries that are expired, unreadable or
    // whose key "<memberId>::<loanId>" is in `inactiveKeys`; keeps the rest.
    QCoro::Task<void> reconcile(QSet<QString> inactiveKeys);

    // Removes the whole encrypted cache, then the decrypted copies. Throws when the cache folder
    // cannot be created or removed, or when clearTemporary fails.
    QCoro::Task<void> purgeAll();
    // Deletes every "opac-*" file of this run's folder and of the private folder itself, and the
    // folders of runs whose program has ended; a file that cannot be deleted is skipped. Another
    // running instance's folder is left alone. Throws only when a folder cannot be made or listed.
    QCoro::Task<void> clearTemporary();

    // Tests: where nonces come from (empty: the system's secure random source).
    void setNonceSource(std::function<QByteArray(int size)> source) { _nonceSource = std::move(source); }

    ~DigitalCache();

private:
    DigitalCache();
    QCoro::Task<QByteArray> _key();
    QByteArray _nonce();
    QString _cacheFolderMade() const;
    void _deleteTemporary(const QString& base) const;
    void _deleteMetadataPair(const QString& metadataPath) const;

    std::function<QByteArray(int)> _nonceSource;
    std::shared_ptr<OpacRunFolder> _run; // shared with the clean-up that runs on a pool thread
};

} // namespace opac
