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

// Throws DigitalReaderException (epubIncomplete, epubInvalidPath) or std::runtime_error.
QList<EpubChapter> readEpubPackage(const EpubEntryReader& read);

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
