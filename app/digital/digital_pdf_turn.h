#pragma once

#include <QImage>
#include <QList>
#include <QTransform>
#include <QWidget>

#include "digital/digital_reader_math.h"

namespace opac {

// What the pages layout draws over the PDF view during a page turn: the snapshot of the spread
// before the turn alone while the view jumps (no to image yet), then the turning leaf between the
// two snapshots. Both images are taken at one pixel per logical pixel over the whole area. A frame of
// the turn is drawn into an image of its own, in bands of rows by several threads at once, and copied
// to the painter where it changed.
class PdfTurnSnapshot : public QWidget {
    Q_OBJECT
public:
    explicit PdfTurnSnapshot(QWidget* parent = nullptr);

    void setTurn(QImage fromImage, QImage toImage, double fromClipWidth, double toClipWidth, bool fromSingle,
                 bool toSingle, int turnSign);
    void setCover(QImage fromImage, double fromClipWidth);
    void clear();
    // The eased animation value, 0..1.
    void setProgress(double progress);
    double progress() const { return _progress; }
    bool hasImages() const { return !_from.isNull(); }
    // Paints one frame into `painter` over `area` (the widget's own paint and the benchmark use it),
    // where it changed: within `changed` (all of `area` when null), the rest holding the frame before.
    void paintFrame(QPainter& painter, const QRectF& area, const QRect& changed = {});
    // What changed since the last paint, at the widget's own size (the benchmark paints it as the
    // window would).
    QRect takeChangedRect();
    // The threads that draw a frame of the turn, the calling one among them (at most 4; by default
    // as many as the machine has cores, up to 4).
    void setDrawingThreads(int threads);
    // The bands of rows the last frame of the turn was drawn in.
    int lastFrameBands() const { return _lastBands; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _makeShadow(double leafWidth, double leafHeight);
    void _composeBase(const QRectF& area, const PdfTurnGeometry& geometry, double dpr);
    // Draws the turn's frame into `_frame` within `changed`, for `area` at the origin.
    void _drawFrame(const QRectF& area, const QRect& changed, double dpr);
    // The leaf's map from its own pixels into `area` at progress `t`.
    QTransform _leafTransform(const QRectF& area, const PdfTurnGeometry& geometry, double t) const;
    // What the leaf and its shadow cover of `area` at the current progress.
    QRect _movingRect(const QRectF& area) const;

    QImage _from;
    QImage _to;
    double _fromClip = 0;
    double _toClip = 0;
    bool _fromSingle = false;
    bool _toSingle = false;
    int _sign = -1;
    double _progress = 0;
    QImage _shadow; // blurred once per turn
    double _shadowPad = 0;
    QImage _base; // what does not move during the turn, for `_baseArea`
    QRectF _baseArea;
    QImage _frame;  // the frame drawn, at `_base`'s size: bands of it are drawn at once
    QRect _changed; // to paint again since the last paint
    int _threads = 1;
    int _lastBands = 0;
};

// A piece of a perspective fill: the part `clip` of the painter's device (in logical pixels) drawn
// under the affine map `map` from local coordinates.
struct PdfPerspectiveTile {
    QRectF clip;
    QTransform map;
};

// The tiles that together draw `local` under the perspective `projection`, within `clip`: cut on
// whole device pixels (`devicePixelRatio` of them per logical pixel), at most 64 device rows tall,
// and narrow enough that each tile's affine map, the one nearest the perspective over the tile,
// stays within 0.4 of a device pixel of it.
QList<PdfPerspectiveTile> pdfPerspectiveTiles(const QTransform& projection, const QRectF& local,
                                              const QRectF& clip, double devicePixelRatio);

// The eased value of a turn: cubic ease in and out.
double pdfTurnEase(double t);

} // namespace opac
