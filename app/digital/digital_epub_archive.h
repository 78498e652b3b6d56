#pragma once

#include <QByteArray>
#include <QString>

// The reader's view of an EPUB's ZIP archive. The adapter that reads ZIP lives in the reader's
// feature module; the package logic above it only looks entries up by name.
namespace opac {

// Inflating stops at these, whatever sizes the archive declares. Real books hold chapters of a few
// MB (a textbook's run to 2 MB) and inflate to tens of MB; the caps leave a wide margin and keep a
// zip bomb from filling the memory. The book's cap is that of a content download.
inline constexpr qint64 kEpubMaxEntryBytes = 64 * 1024 * 1024;
inline constexpr qint64 kEpubMaxBookBytes = 512 * 1024 * 1024;

struct EpubEntry {
    enum class Status { Found, Missing, Refused };
    Status status = Status::Missing;
    QByteArray bytes;
};

// One archive held in memory. Entry names compare exactly; nothing is ever written to disk. Used by
// one thread at a time.
class EpubArchiveBackend {
public:
    virtual ~EpubArchiveBackend() = default;
    // False when the bytes are no ZIP archive. The archive keeps its own copy of them.
    virtual bool open(const QByteArray& bytes) = 0;
    // Refused: a broken entry, or one that declares or inflates more than `maxBytes` (at most
    // kEpubMaxEntryBytes), more than it declares, or more than the book's remaining cap. One
    // declared too large is refused before anything of it is inflated.
    virtual EpubEntry entry(const QString& name, qint64 maxBytes) = 0;
    // The size the archive declares for the entry, or -1 when there is none of that name.
    virtual qint64 declaredSize(const QString& name) = 0;
};

} // namespace opac
