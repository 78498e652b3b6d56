#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

class QIODevice;
class QImage;

// The reader's PDF engine, as the reader's feature module offers it: loads a document, tells its page
// sizes in points, and renders tiles of pages on the engine's own worker thread. The worker runs the
// engine only; every callback arrives on the UI thread.
namespace opac {

class PdfDocumentBackend {
public:
    virtual ~PdfDocumentBackend() = default;
    // Loads a local file; empty on success, else the name of the engine's error.
    virtual QString loadFile(const QString& path) = 0;
    // Loads from `device`, which must stay open and alive until close() or the backend's end.
    virtual QString loadDevice(QIODevice* device) = 0;
    virtual void close() = 0;

    virtual int pageCount() const = 0;
    // Every page's size in points, read once at load.
    virtual QList<QSizeF> pageSizes() const = 0;

    // Renders the part `clip` of page `page` (0-based) drawn at `scaledPageSize` pixels, annotations
    // included; the image (premultiplied ARGB) arrives through the tile handler with the returned id.
    virtual quint64 requestTile(int page, QSize scaledPageSize, QRect clip) = 0;
    virtual void setTileHandler(std::function<void(quint64 id, const QImage& image)> handler) = 0;
};

} // namespace opac
