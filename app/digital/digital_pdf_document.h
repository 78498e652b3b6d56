#pragma once

#include "digital/digital_pdf_backend.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QUrl>

#include <functional>
#include <memory>

class QBuffer;

namespace opac {

// One tile of one page at one zoom: pages are drawn in squares of kPdfTileSize device pixels, so a
// page at a high zoom never becomes one huge image.
struct PdfTileKey {
    int page = 0;    // 0-based
    int zoomKey = 0; // zoom x device pixel ratio x 1000, rounded
    int column = 0;
    int row = 0;
    bool operator==(const PdfTileKey&) const = default;
};
size_t qHash(const PdfTileKey& key, size_t seed = 0);

inline constexpr int kPdfTileSize = 512;
inline constexpr qint64 kPdfTileCacheBytes = 100LL * 1024 * 1024;
// Tiles handed to the engine at once; the rest wait in a queue that forgets what is no longer shown.
inline constexpr int kPdfTilesInFlight = 2;

using PdfBackendFactory = std::function<std::unique_ptr<PdfDocumentBackend>()>;

// The reader's one PDF document: the engine's document, its page sizes (read once at load), and a
// tile cache capped by bytes, filled through a render queue. Every view of the document observes it.
class PdfDocumentModel : public QObject {
    Q_OBJECT
public:
    explicit PdfDocumentModel(PdfBackendFactory factory = {}, QObject* parent = nullptr);
    ~PdfDocumentModel() override;

    // Opens a file URI by path; any other URI is downloaded whole first. Empty on success, else the
    // name of the failure's type ("FileNotFound", "InvalidFileFormat", "DigitalContentStatusError" ...).
    QCoro::Task<QString> load(QUrl uri);
    bool isReady() const { return _ready; }
    // Closes the document (before the opener may delete a file it read).
    void close();

    int pageCount() const { return int(_sizes.size()); }
    const QList<QSizeF>& pageSizes() const { return _sizes; }

    // The cached tile or a null image.
    QImage tile(const PdfTileKey& key) const;
    // Any cached tile of `page` at another zoom that covers `pageRect` (in points), for drawing
    // scaled while the sharp tiles come: the images and the parts of the page they show.
    QList<QPair<QRectF, QImage>> fallbackTiles(int page, int zoomKey) const;
    // The tiles a view shows now, most important first. The queue keeps only these (and what the
    // engine already draws); tiles of earlier requests that are no longer wanted are dropped.
    void want(const QList<PdfTileKey>& keys);
    qint64 cacheBytes() const { return _bytes; }
    int queuedTiles() const { return int(_queue.size()); }
    int tilesInFlight() const { return int(_inFlight.size()); }

    // The pixel size of a whole page at a zoom key.
    QSize scaledPageSize(int page, int zoomKey) const;
    static int zoomKeyFor(double zoom, double devicePixelRatio);

Q_SIGNALS:
    void tileReady(const opac::PdfTileKey& key);

private:
    void _pump();
    void _onTile(quint64 id, const QImage& image);
    void _insert(const PdfTileKey& key, const QImage& image);

    PdfBackendFactory _factory;
    std::unique_ptr<PdfDocumentBackend> _backend;
    std::unique_ptr<QBuffer> _buffer; // the downloaded bytes, alive as long as the document
    QByteArray _content;
    QList<QSizeF> _sizes;
    bool _ready = false;

    QHash<PdfTileKey, QImage> _cache;
    QList<PdfTileKey> _lru; // oldest first
    qint64 _bytes = 0;
    QList<PdfTileKey> _queue;
    QHash<quint64, PdfTileKey> _inFlight;
};

} // namespace opac
