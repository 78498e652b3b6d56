/*
 * Asks for a target path, then fills it either by copying a local file or by downloading. Both
 * ways end in an exception or in the chosen path, and a cancelled dialog ends in none before
 * anything is read or fetched. A download's bytes are also run through a format signature that
 * must match before the commit, while a local copy is not checked against its format.
 */
#include "digital/digital_download_save.h"

#include "core/opac_download.h"
#include "core/opac_platform.h"
#include "digital/digital_content_format.h"
#include "digital/digital_download_name.h"
#include "digital/digital_reader_math.h"
#include "plugin_registrar.h"
#include "plugins.h"

#include <QFile>
#include <QSaveFile>

#include <memory>

namespace opac {

namespace {

// Copies a local file (a decrypted offline copy) to `target`; the target is replaced only once the
// whole copy is written.
void copyLocalFile(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()).toStdString());
    // QSaveFile writes to a temporary file and renames it on commit, so an exception thrown
    // anywhere before that leaves an existing target untouched.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()).toStdString());
    while (!in.atEnd()) {
        // Pieces of 64 KiB keep a large book out of memory: 150000 bytes are read as 65536, 65536
        // and 18928.
        const QByteArray chunk = in.read(1 << 16);
        // An empty piece is a failure only together with an error.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw std::runtime_error(
                QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()).toStdString());
        if (out.write(chunk) != chunk.size())
            throw std::runtime_error(
                QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()).toStdString());
    }
    if (!out.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()).toStdString());
}

} // namespace

QCoro::Task<std::optional<QString>> saveDigitalDownload(QUrl uri, QString title, QString format,
                                                        QString failureMessage, QString fallbackName) {
    engine::PluginRegistrar* registrar = OpacPlatform::registrar();
    engine::FileSelectorPlugin* selector = registrar ? registrar->fileSelector() : nullptr;
    if (!selector)
        throw std::runtime_error("No file selector is available.");
    const QString suggested = digitalDownloadFileName(title, format, fallbackName);
    const std::optional<QString> path = co_await selector->getSavePath(suggested, QString());
    // A missing path and an empty one both count as cancelled.
    if (!path || path->isEmpty())
        co_return std::nullopt;

    if (uri.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
        copyLocalFile(digitalReaderLocalFilePath(uri), *path);
        co_return *path;
    }
    OpacDownloadRequest request;
    request.url = uri;
    request.targetPath = *path;
    // An error page answered with 200, or a file cut short, never takes the chosen name.
    auto signature = std::make_shared<DigitalContentSignature>(format);
    // Both callbacks share one signature through the pointer, so the check before the commit sees
    // what the chunks added.
    request.onChunk = [signature](QByteArrayView chunk) { signature->add(chunk); };
    request.beforeCommit = [signature, failureMessage] {
        if (!signature->matches())
            throw DigitalDownloadError(failureMessage.toStdString());
    };
    bool refused = false;
    try {
        co_await opacDownloadToFile(std::move(request));
    } catch (const OpacDownloadError& error) {
        // Only a refusal by status gets the caller's text; other download errors go on unchanged,
        // and so does the DigitalDownloadError of a failed format check, which this handler does
        // not catch.
        if (error.kind() != OpacDownloadError::Kind::Status)
            throw;
        refused = true;
    }
    if (refused)
        throw DigitalDownloadError(failureMessage.toStdString());
    co_return *path;
}

} // namespace opac
