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

using EpubEntryReader = std::function<EpubEntry(const QString& name)>;

// What the reader takes of a book: a chapter shows as one text document, whose building costs about
// its size and far more than that for deep nesting; a spine that names a chapter again reads it once.
// A book beyond these is refused (unableOpenDigital).
inline constexpr int kEpubMaxChapters = 2000;
inline constexpr qint64 kEpubMaxChapterBytes = 1024 * 1024;
inline constexpr int kEpubMaxNesting = 256;
inline constexpr qint64 kEpubMaxPackageBytes = 1024 * 1024;
// The longest piece of the load between two turns of the event loop, and the XML read between two
// looks at the clock.
inline constexpr int kEpubSliceMs = 20;
inline constexpr int kEpubScanTokens = 2000;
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

// Opens `bytes` with `archive` and reads the package; bytes that are no ZIP archive throw
// std::runtime_error.
QList<EpubChapter> readEpubArchive(const QByteArray& bytes, EpubArchiveBackend& archive);

// The ZIP reader of the reader's feature module, made on first use.
using EpubArchiveFactory = std::function<std::unique_ptr<EpubArchiveBackend>()>;
std::unique_ptr<EpubArchiveBackend> makeEpubArchiveBackend();

// Reads the content of `uri` and its package (a file URI from disk, else a plain GET). A status outside
// 200..299 throws DigitalReaderException("epubOpenFailed"); other failures as readEpubArchive.
QCoro::Task<QList<EpubChapter>> loadEpub(QUrl uri, EpubArchiveFactory makeArchive = {});

// The archive path an href names from the package's folder (query and fragment dropped, escapes kept).
QString epubResolveHref(const QString& baseFolder, const QString& href);

} // namespace opac
