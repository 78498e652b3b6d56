#pragma once

#include <QByteArray>
#include <QString>

// The reader's view of an EPUB's ZIP archive. The adapter that reads ZIP lives in the reader's
// feature module; the package logic above it only looks entries up by name.
namespace opac {

// Inflating stops at these, whatever sizes the archive declares. Nothing the reader reads of a book
// (its package documents and chapters) may be larger than 1 MiB: inflating more of an entry that is
// refused anyway only holds the window.
inline constexpr qint64 kEpubMaxEntryBytes = 1024 * 1024;
inline constexpr qint64 kEpubMaxBookBytes = 128 * 1024 * 1024;

struct EpubEntry {
    enum class Status { Found, Missing, Refused };
    Status status = Status::Missing;
    QByteArray bytes;
};

// One archive held in memory. Entry names compare exactly; nothing is ever written to disk.
class EpubArchiveBackend {
public:
    virtual ~EpubArchiveBackend() = default;
    // False when the bytes are no ZIP archive. The archive keeps its own copy of them.
    virtual bool open(const QByteArray& bytes) = 0;
    // Refused: a broken entry, or one that inflates past the entry cap or the book's remaining cap.
    virtual EpubEntry entry(const QString& name) = 0;
};

} // namespace opac
