#pragma once

#include "digital/digital_epub_archive.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The EPUB package: the container, the package document's manifest and spine, and the chapters in
// spine order, read from an archive that is only looked up by name.
namespace opac {

struct EpubChapter {
    QString html;
};

// A failure the reader shows with the text of `messageKey`; any other failure of a load shows
// unableOpenDigital.
class DigitalReaderException : public std::runtime_error {
public:
    explicit DigitalReaderException(QString key)
        : std::runtime_error(key.toStdString()), messageKey(std::move(key)) {}
    QString messageKey;
};

// Looks an entry up by name, refusing it past `maxBytes` (EpubArchiveBackend::entry).
using EpubEntryReader = std::function<EpubEntry(const QString& name, qint64 maxBytes)>;

// What the reader takes of a book, set from what real books hold with a wide margin (a spine of some
// 2,000 chapters, chapters of 2 MB, package documents of a few hundred KB): a chapter shows as one
// text document, whose building costs about its size and far more than that for deep nesting; a spine
// that names a chapter again reads it once. A book beyond these is refused (unableOpenDigital) before
// the reader inflates what it would refuse.
inline constexpr int kEpubMaxChapters = 50'000;
inline constexpr qint64 kEpubMaxChapterBytes = kEpubMaxEntryBytes;
inline constexpr int kEpubMaxNesting = 256;
// Deeper nesting is taken while the chapter's tags times its depth stay within this (well under a
// second of building): the bytes of a JPEG page that the spine names make tags of their own, a few
// thousand deep and as many in number.
inline constexpr qint64 kEpubNestingWork = qint64(1) << 26;
inline constexpr qint64 kEpubMaxPackageBytes = 16 * 1024 * 1024;
// The longest piece of work on the UI thread between two turns of its event loop.
inline constexpr int kEpubSliceMs = 20;
// The longest text block of a chapter the reader lays out in one step (a few milliseconds).
inline constexpr int kEpubBlockChars = 8 * 1024;

// The chapter paths of the spine in order, each once. Throws DigitalReaderException (epubIncomplete,
// epubInvalidPath) or std::runtime_error (malformed XML, too many chapters).
QStringList readEpubSpine(const EpubEntryReader& read);
// One chapter. Throws DigitalReaderException(epubIncomplete) when it is missing, std::runtime_error
// when it is too large or too deep.
EpubChapter readEpubChapter(const EpubEntryReader& read, const QString& path);
// The whole package at once: readEpubSpine, then readEpubChapter for each.
QList<EpubChapter> readEpubPackage(const EpubEntryReader& read);

// The deepest nesting of elements that must be closed (void elements and those whose end tag may be
// left out do not count), or none once it passes `limit`.
std::optional<int> epubNestingDepth(QStringView html, int limit);

// Opens `bytes` with `archive` and reads the package; bytes that are no ZIP archive, and a spine
// whose chapters declare more than the book's cap, throw std::runtime_error. Runs on any one thread.
QList<EpubChapter> readEpubArchive(const QByteArray& bytes, EpubArchiveBackend& archive);

// The ZIP reader of the reader's feature module, made on first use.
using EpubArchiveFactory = std::function<std::unique_ptr<EpubArchiveBackend>()>;
std::unique_ptr<EpubArchiveBackend> makeEpubArchiveBackend();

// Reads the content of `uri` (a file URI from disk, else a plain GET) and then its package on a pool
// thread. A status outside 200..299 throws DigitalReaderException("epubOpenFailed"); other failures
// as readEpubArchive.
QCoro::Task<QList<EpubChapter>> loadEpub(QUrl uri, EpubArchiveFactory makeArchive = {});

// The archive path an href names from the package's folder (query and fragment dropped, escapes kept).
QString epubResolveHref(const QString& baseFolder, const QString& href);

} // namespace opac
