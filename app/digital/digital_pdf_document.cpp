/*
 * Loads a PDF into a backend and keeps its rendered tiles in a cache limited by bytes. The view
 * states the tiles it needs through want, which rebuilds the queue; _pump passes queued tiles to
 * the backend up to a fixed number at a time, and _onTile stores each result, announces it and
 * pumps again. Backend callbacks arrive on the UI thread, so this state is used without locks.
 * close drops all of it and also begins every load.
 */
#include "digital/digital_pdf_document.h"

#include "digital/digital_content_fetch.h"
#include "digital/digital_reader_math.h"
#include "feature_modules.h"

#include <QBuffer>
#include <QHashFunctions>
#include <QPointer>

#include <cmath>

namespace opac {

// Equal keys must hash alike, so this may use just fields that the key's comparison also looks at.
size_t qHash(const PdfTileKey& key, size_t seed) {
    return qHashMulti(seed, key.page, key.zoomKey, key.column, key.row);
}

PdfDocumentModel::PdfDocumentModel(PdfBackendFactory factory, QObject* parent)
    : QObject(parent), _factory(std::move(factory)) {}

PdfDocumentModel::~PdfDocumentModel() {
    close();
}

// The key is device pixels per point in thousandths: zoom 1.25 on a ratio of 2 gives 2500.
// Rounding lets nearly equal zooms share tiles, and the minimum of 1 keeps later divisions by the
// scale away from zero.
int PdfDocumentModel::zoomKeyFor(double zoom, double devicePixelRatio) {
    return std::max(1, int(std::lround(zoom * devicePixelRatio * 1000)));
}

QSize PdfDocumentModel::scaledPageSize(int page, int zoomKey) const {
    if (page < 0 || page >= _sizes.size())
        return {};
    const double scale = zoomKey / 1000.0;
    return QSize(std::max(1, int(std::lround(_sizes[page].width() * scale))),
                 std::max(1, int(std::lround(_sizes[page].height() * scale))));
}

// Answers an empty string on success, else the name of an error. The model becomes ready only at
// the end, once the backend has opened the document.
QCoro::Task<QString> PdfDocumentModel::load(QUrl uri) {
    close();
    QPointer<PdfDocumentModel> self(this);
    QString error;
    std::unique_ptr<PdfDocumentBackend> backend;
    if (_factory) {
        backend = _factory();
    } else {
        backend = engine::createFeature<PdfDocumentBackend>(QStringLiteral("opac_reader"),
                                                            "opacCreatePdfDocumentBackend", &error);
    }
    if (!backend)
        co_return QStringLiteral("FeatureUnavailable");
    if (digitalReaderSourceKind(uri) == QLatin1String("cached_file")) {
        error = backend->loadFile(digitalReaderLocalFilePath(uri));
    } else {
        QByteArray bytes;
        try {
            bytes = co_await fetchDigitalContent(uri, QStringLiteral("pdf"));
        } catch (const DigitalContentStatusError&) {
            error = QStringLiteral("DigitalContentStatusError");
        } catch (const DigitalContentFormatError&) {
            error = QStringLiteral("DigitalContentFormatError");
        } catch (const std::exception&) {
            error = QStringLiteral("NetworkError");
        }
        // The model may have been destroyed during the fetch, so no member may be touched before
        // this test.
        if (!self)
            co_return QStringLiteral("Closed");
        if (error.isEmpty()) {
            // The buffer reads from _content and the backend reads from the buffer, so both are
            // members that last as long as the document.
            _content = std::move(bytes);
            _buffer = std::make_unique<QBuffer>(&_content);
            _buffer->open(QIODevice::ReadOnly);
            error = backend->loadDevice(_buffer.get());
        }
    }
    if (!error.isEmpty()) {
        _buffer.reset();
        _content.clear();
        co_return error;
    }
    _backend = std::move(backend);
    _sizes = _backend->pageSizes();
    _backend->setTileHandler([this](quint64 id, const QImage& image) { _onTile(id, image); });
    _ready = true;
    co_return QString();
}

// The order matters: the handler goes first so that no late tile reaches the model, then the
// backend, and only then the buffer and bytes it reads from. Calling it with nothing loaded does
// no harm.
void PdfDocumentModel::close() {
    if (_backend) {
        _backend->setTileHandler({});
        _backend->close();
        _backend.reset();
    }
    _buffer.reset();
    _content.clear();
    _sizes.clear();
    _ready = false;
    _cache.clear();
    _lru.clear();
    _bytes = 0;
    _queue.clear();
    _inFlight.clear();
}

QImage PdfDocumentModel::tile(const PdfTileKey& key) const {
    return _cache.value(key);
}

QList<QPair<QRectF, QImage>> PdfDocumentModel::fallbackTiles(int page, int zoomKey) const {
    QList<QPair<QRectF, QImage>> tiles;
    for (auto it = _cache.constBegin(); it != _cache.constEnd(); ++it) {
        const PdfTileKey& key = it.key();
        if (key.page != page || key.zoomKey == zoomKey)
            continue;
        const double scale = key.zoomKey / 1000.0;
        const QRectF pixels(key.column * kPdfTileSize, key.row * kPdfTileSize, it->width(), it->height());
        tiles << qMakePair(QRectF(pixels.topLeft() / scale, pixels.size() / scale), *it);
    }
    // Coarse first, so sharper ones are drawn over them.
    std::sort(tiles.begin(), tiles.end(), [](const auto& a, const auto& b) {
        return a.second.width() / a.first.width() < b.second.width() / b.first.width();
    });
    return tiles;
}

void PdfDocumentModel::want(const QList<PdfTileKey>& keys) {
    // Tiles queued earlier but not yet requested are forgotten, so scrolling on does not leave a
    // backlog. Those in flight still finish and enter the cache.
    _queue.clear();
    for (const PdfTileKey& key : keys) {
        if (_cache.contains(key) || _queue.contains(key))
            continue;
        bool drawing = false;
        for (const PdfTileKey& busy : std::as_const(_inFlight))
            drawing = drawing || busy == key;
        if (!drawing)
            _queue << key;
    }
    // Touch what is shown, so the cache drops other tiles first.
    for (const PdfTileKey& key : keys) {
        if (_cache.contains(key)) {
            _lru.removeOne(key);
            _lru << key;
        }
    }
    _pump();
}

void PdfDocumentModel::_pump() {
    if (!_backend)
        return;
    while (_inFlight.size() < kPdfTilesInFlight && !_queue.isEmpty()) {
        const PdfTileKey key = _queue.takeFirst();
        const QSize pageSize = scaledPageSize(key.page, key.zoomKey);
        const QRect clip =
            QRect(key.column * kPdfTileSize, key.row * kPdfTileSize, kPdfTileSize, kPdfTileSize)
                .intersected(QRect(QPoint(0, 0), pageSize));
        // A tile wholly outside the page is dropped without taking up a slot.
        if (clip.isEmpty())
            continue;
        _inFlight.insert(_backend->requestTile(key.page, pageSize, clip), key);
    }
}

void PdfDocumentModel::_onTile(quint64 id, const QImage& image) {
    const auto it = _inFlight.constFind(id);
    // An id not in flight is ignored, such as one requested before close.
    if (it == _inFlight.constEnd())
        return;
    const PdfTileKey key = *it;
    _inFlight.erase(it);
    // A null image is neither cached nor announced, but its slot is free again, and a later want
    // can request the tile anew.
    if (!image.isNull()) {
        _insert(key, image);
        Q_EMIT tileReady(key);
    }
    _pump();
}

// Keeps _bytes equal to the sum of the cached images and each cached key once in _lru, oldest
// first. The newest tile stays even if it exceeds the limit alone.
void PdfDocumentModel::_insert(const PdfTileKey& key, const QImage& image) {
    if (_cache.contains(key)) {
        _bytes -= _cache.value(key).sizeInBytes();
        _lru.removeOne(key);
    }
    _cache.insert(key, image);
    _lru << key;
    _bytes += image.sizeInBytes();
    while (_bytes > kPdfTileCacheBytes && _lru.size() > 1) {
        const PdfTileKey oldest = _lru.takeFirst();
        _bytes -= _cache.take(oldest).sizeInBytes();
    }
}

} // namespace opac
