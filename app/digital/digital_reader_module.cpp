// The document reader's feature module: the PDF engine and the ZIP reader behind the reader's two
// backend interfaces. Nothing else of the reader lives here.
#include "digital/digital_epub_archive.h"
#include "digital/digital_pdf_backend.h"
#include "engine_export.h"

#include <QIODevice>
#include <QImage>
#include <QMetaEnum>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPdfPageRenderer>
#include <QPointer>

#include <zip.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace opac {
namespace {

// Pairs one document with one renderer. `finish()` fills `_sizes` on a successful load, and both
// `pageCount()` and `pageSizes()` answer from that list, so after a failed load or a close the
// backend reports zero pages without asking the engine.
class QtPdfBackend final : public PdfDocumentBackend {
public:
    QtPdfBackend() {
        // The renderer draws on its own thread; pageRendered comes back on this one.
        _renderer.setRenderMode(QPdfPageRenderer::RenderMode::MultiThreaded);
        _renderer.setDocument(&_document);
        // The id passed on is the one `requestTile()` returned, which is how a caller matches an
        // image to its tile. Without a handler the image is dropped.
        QObject::connect(&_renderer, &QPdfPageRenderer::pageRendered, &_renderer,
                         [this](int, QSize, const QImage& image, QPdfDocumentRenderOptions, quint64 id) {
                             if (_handler)
                                 _handler(id, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
                         });
    }
    ~QtPdfBackend() override {
        // Detach the renderer before closing, so that it no longer refers to the document while
        // that goes away.
        _renderer.setDocument(nullptr);
        _document.close();
    }

    QString loadFile(const QString& path) override { return finish(_document.load(path)); }
    // This overload of `load` returns nothing, so the outcome is read back from `error()`.
    // `finish()` also asks for the Ready status, so a document that is not ready right after the
    // call counts as failed.
    QString loadDevice(QIODevice* device) override {
        _document.load(device);
        return finish(_document.error());
    }
    void close() override {
        _document.close();
        _sizes.clear();
    }
    int pageCount() const override { return int(_sizes.size()); }
    QList<QSizeF> pageSizes() const override { return _sizes; }

    // `scaledPageSize` is the whole page in pixels and `clip` the tile within it; the image has
    // the size of the clip. A page scaled to 1000 x 1400 with the clip (512, 0, 256, 256) gives a
    // 256 x 256 image.
    quint64 requestTile(int page, QSize scaledPageSize, QRect clip) override {
        QPdfDocumentRenderOptions options;
        options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
        options.setScaledSize(scaledPageSize);
        options.setScaledClipRect(clip);
        return _renderer.requestPage(page, clip.size(), options);
    }
    void setTileHandler(std::function<void(quint64, const QImage&)> handler) override {
        _handler = std::move(handler);
    }

private:
    // Gives an empty string on success, else the key of the error's enum value. An error of None
    // with a status other than Ready is turned into "Unknown", so a failure cannot be mistaken for
    // success.
    QString finish(QPdfDocument::Error error) {
        _sizes.clear();
        if (error != QPdfDocument::Error::None || _document.status() != QPdfDocument::Status::Ready) {
            if (error == QPdfDocument::Error::None)
                error = QPdfDocument::Error::Unknown;
            return QString::fromLatin1(QMetaEnum::fromType<QPdfDocument::Error>().valueToKey(int(error)));
        }
        // Every size now: asking the engine later, from paint code, waits behind whatever it draws.
        for (int i = 0; i < _document.pageCount(); ++i)
            _sizes << _document.pagePointSize(i);
        return {};
    }

    // Declared before `_renderer`, so it is destroyed after it.
    QPdfDocument _document;
    QPdfPageRenderer _renderer;
    QList<QSizeF> _sizes;
    std::function<void(quint64, const QImage&)> _handler;
};

// Reads entries from an archive held in memory. libzip works on the buffer of `_bytes` without
// copying it, so `_bytes` must stay unchanged for as long as `_archive` is open.
class LibzipArchive final : public EpubArchiveBackend {
public:
    ~LibzipArchive() override {
        if (_archive)
            zip_discard(_archive);
    }

    bool open(const QByteArray& bytes) override {
        _bytes = bytes;
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(_bytes.constData(), zip_uint64_t(_bytes.size()), 0, &error);
        if (source)
            _archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        // An opened archive owns its source; after a failed open the source still belongs to the
        // caller and is freed here.
        if (source && !_archive)
            zip_source_free(source);
        zip_error_fini(&error);
        return _archive != nullptr;
    }

    // A name that is not found returns the default-built entry. From then on the status is Refused
    // until the whole entry has been read within its cap.
    EpubEntry entry(const QString& name, qint64 maxBytes) override {
        EpubEntry result;
        const zip_int64_t index = locate(name);
        if (index < 0)
            return result;
        result.status = EpubEntry::Status::Refused;
        // Count what is actually inflated, and stop at what the entry declares: an entry that
        // inflates past its own size is broken, and one whose size passes a cap is refused at once.
        qint64 cap = std::min({maxBytes, kEpubMaxEntryBytes, kEpubMaxBookBytes - _inflated});
        zip_stat_t stat;
        if (zip_stat_index(_archive, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
            // The book's remaining budget can be negative, as the last chunk is counted before it
            // is checked. Cast to unsigned as it is, it would become a huge limit, hence the floor
            // of 0.
            if (stat.size > zip_uint64_t(std::max<qint64>(cap, 0)))
                return result;
            cap = qint64(stat.size);
        }
        zip_file_t* file = zip_fopen_index(_archive, zip_uint64_t(index), 0);
        if (!file)
            return result;
        QByteArray bytes;
        char buffer[64 * 1024];
        bool ok = true;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            // Counted before the check, so the bytes of a refused entry, and of one read again,
            // use up the book's budget too.
            _inflated += n;
            if (bytes.size() + n > cap) {
                ok = false;
                break;
            }
            bytes.append(buffer, qsizetype(n));
        }
        zip_fclose(file);
        if (ok) {
            result.status = EpubEntry::Status::Found;
            result.bytes = std::move(bytes);
        }
        return result;
    }

    // Reads only the archive's directory and inflates nothing: -1 for a missing name, 0 when no
    // size is recorded, and a size beyond the signed range is clamped to its maximum.
    qint64 declaredSize(const QString& name) override {
        const zip_int64_t index = locate(name);
        if (index < 0)
            return -1;
        zip_stat_t stat;
        if (zip_stat_index(_archive, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            return 0;
        return qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(std::numeric_limits<qint64>::max())));
    }

private:
    // Answers -1 without an open archive, which keeps `entry()` and `declaredSize()` from using a
    // null handle.
    zip_int64_t locate(const QString& name) const {
        if (!_archive)
            return -1;
        return zip_name_locate(_archive, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
    }

    QByteArray _bytes;
    zip_t* _archive = nullptr;
    // Bytes inflated by all `entry()` calls on this object, not just the last one.
    qint64 _inflated = 0;
};

} // namespace
} // namespace opac

// C linkage keeps the symbol's name unmangled, so it can be looked up by name. The caller owns the
// new object.
extern "C" OPAC_MODULE_EXPORT opac::PdfDocumentBackend* opacCreatePdfDocumentBackend() {
    return new opac::QtPdfBackend;
}

extern "C" OPAC_MODULE_EXPORT opac::EpubArchiveBackend* opacCreateEpubArchiveBackend() {
    return new opac::LibzipArchive;
}
