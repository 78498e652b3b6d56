#include "digital/digital_pdf_turn.h"

#include "digital/digital_reader_math.h"
#include "widgets/opac_theme.h"

#include <QLinearGradient>
#include <QMatrix4x4>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <latch>
#include <memory>
#include <optional>
#include <vector>

namespace opac {

namespace {

// The threads that draw one frame of the turn at most, the UI thread among them.
constexpr int kMaxDrawingThreads = 4;

} // namespace

double pdfTurnEase(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

PdfTurnSnapshot::PdfTurnSnapshot(QWidget* parent) : QWidget(parent) {
    setDrawingThreads(QThread::idealThreadCount());
    setObjectName(QStringLiteral("digital-pdf-turn"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PdfTurnSnapshot::setTurn(QImage fromImage, QImage toImage, double fromClipWidth, double toClipWidth,
                              bool fromSingle, bool toSingle, int turnSign) {
    _from = std::move(fromImage);
    _to = std::move(toImage);
    _fromClip = fromClipWidth;
    _toClip = toClipWidth;
    _fromSingle = fromSingle;
    _toSingle = toSingle;
    _sign = turnSign < 0 ? -1 : 1;
    _progress = 0;
    const PdfTurnGeometry g =
        pdfTurnGeometry(_from.width(), _fromClip, _fromSingle, _to.width(), _toClip, _toSingle, _sign < 0);
    _makeShadow(g.leafWidth, _from.height());
    // Made here, as the turn starts, rather than in its first frame.
    _base = QImage();
    if (!rect().isEmpty())
        _composeBase(rect(), g, devicePixelRatioF());
    _changed = rect();
    update();
}

void PdfTurnSnapshot::setCover(QImage fromImage, double fromClipWidth) {
    _from = std::move(fromImage);
    _to = QImage();
    _fromClip = fromClipWidth;
    _shadow = _base = _frame = QImage();
    update();
}

void PdfTurnSnapshot::clear() {
    _from = _to = _shadow = _base = _frame = QImage();
    update();
}

void PdfTurnSnapshot::setDrawingThreads(int threads) {
    _threads = std::clamp(threads, 1, kMaxDrawingThreads);
}

void PdfTurnSnapshot::setProgress(double progress) {
    // What the frame before drew and what this one draws: the rest of the area stays as it is.
    const QRect before = _movingRect(rect());
    _progress = progress;
    const QRect now = _movingRect(rect()) | before;
    _changed |= now;
    update(now);
}

void PdfTurnSnapshot::_makeShadow(double leafWidth, double leafHeight) {
    // A blurred rectangle of the leaf's size: drawn small and scaled up smoothly, once per turn.
    constexpr double kBlur = 34;
    constexpr int kShrink = 8;
    _shadowPad = kBlur;
    const QSize small(std::max(1, int((leafWidth + 2 * kBlur) / kShrink)),
                      std::max(1, int((leafHeight + 2 * kBlur) / kShrink)));
    QImage image(small, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.fillRect(QRectF(kBlur / kShrink, kBlur / kShrink, leafWidth / kShrink, leafHeight / kShrink),
                   Qt::black);
    }
    // Two smooth down-and-up passes spread the edge over about the blur radius.
    for (int pass = 0; pass < 2; ++pass) {
        const QSize tiny(std::max(1, small.width() / 4), std::max(1, small.height() / 4));
        image = image.scaled(tiny, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    _shadow = image;
}

namespace {

// The raster engine hands a textured fill of 96 rows or more to helper threads and waits for them;
// on a busy machine that wait costs more than the drawing. Fills of at most this many device rows
// stay on the calling thread.
constexpr int kBandRows = 64;

// The affine map that sends the points `from` nearest to the points `to` (least squares). Over the
// corners and the centre of a tile under a perspective, it parts from the perspective by a quarter
// of what a map through three of the corners does at the fourth, and it shares that error
// evenly with the tiles around it.
template <int N> QTransform affineNearest(const QPointF (&from)[N], const QPointF (&to)[N]) {
    double m[3][3] = {}, bx[3] = {}, by[3] = {};
    for (int i = 0; i < N; ++i) {
        const double row[3] = {from[i].x(), from[i].y(), 1};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += row[r] * row[c];
            bx[r] += row[r] * to[i].x();
            by[r] += row[r] * to[i].y();
        }
    }
    const auto det3 = [](const double(&a)[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double det = det3(m);
    if (std::abs(det) < 1e-12)
        return QTransform();
    // Cramer's rule for the three coefficients of x and of y.
    const auto solve = [&](const double(&b)[3], int column) {
        double a[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                a[r][c] = c == column ? b[r] : m[r][c];
        return det3(a) / det;
    };
    return QTransform(solve(bx, 0), solve(by, 0), solve(bx, 1), solve(by, 1), solve(bx, 2), solve(by, 2));
}

} // namespace

QList<PdfPerspectiveTile> pdfPerspectiveTiles(const QTransform& projection, const QRectF& local,
                                              const QRectF& clip, double devicePixelRatio) {
    const double dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const QTransform toDevice = projection * QTransform::fromScale(dpr, dpr);
    const QRectF deviceClip(clip.topLeft() * dpr, clip.size() * dpr);
    const QRect bounds = toDevice.mapRect(local).intersected(deviceClip).toAlignedRect();
    if (bounds.width() < 1 || bounds.height() < 1)
        return {};
    bool invertible = false;
    const QTransform back = toDevice.inverted(&invertible);
    if (!invertible)
        return {};
    // The columns are as narrow as the change of the perspective's divisor across the area asks.
    const auto divisor = [&](double x) {
        const QPointF p = back.map(QPointF(x, bounds.center().y()));
        return toDevice.m13() * p.x() + toDevice.m23() * p.y() + toDevice.m33();
    };
    const double w0 = std::abs(divisor(bounds.left())), w1 = std::abs(divisor(bounds.right() + 1));
    const double spread = std::abs(std::log(std::max(w0, 1e-6) / std::max(w1, 1e-6)));
    const int columns =
        std::clamp(std::max(int(std::ceil(bounds.width() / 96.0)), int(std::ceil(spread / 0.02))), 1,
                   std::max(1, bounds.width()));
    const int rows = int(std::ceil(bounds.height() / double(kBandRows)));
    QList<PdfPerspectiveTile> tiles;
    tiles.reserve(columns * rows);
    for (int column = 0; column < columns; ++column) {
        const int x0 = bounds.left() + bounds.width() * column / columns;
        const int x1 = bounds.left() + bounds.width() * (column + 1) / columns;
        for (int row = 0; row < rows; ++row) {
            const int y0 = bounds.top() + row * kBandRows;
            const int y1 = std::min(bounds.bottom() + 1, y0 + kBandRows);
            const QPointF device[5] = {QPointF(x0, y0), QPointF(x1, y0), QPointF(x0, y1), QPointF(x1, y1),
                                       QPointF(x0 + x1, y0 + y1) / 2};
            QPointF logical[5], local[5];
            for (int i = 0; i < 5; ++i) {
                logical[i] = device[i] / dpr;
                local[i] = back.map(device[i]);
            }
            tiles.append({QRectF(logical[0], logical[3]), affineNearest(local, logical)});
        }
    }
    return tiles;
}

namespace {

// Parts that do not move are snapshots at one image pixel per logical pixel: drawn at whole pixels
// they are a plain copy, where a smooth, scaled draw of the full area costs a frame.
void drawStill(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source) {
    if (std::abs(target.width() - source.width()) < 0.5 &&
        std::abs(target.height() - source.height()) < 0.5 &&
        painter.transform().type() <= QTransform::TxTranslate) {
        painter.drawImage(target.topLeft().toPoint(), image, source.toAlignedRect());
        return;
    }
    painter.drawImage(target, image, source);
}

// A leaf of fewer device pixels is drawn by the calling thread alone: waking helpers for it costs
// more than they save.
constexpr double kMinShareablePixels = 96 * 1024;
// Bands per drawing thread: a thread that starts late, as on a busy machine, leaves its bands to
// the others instead of holding the frame.
constexpr int kBandsPerThread = 2;

// What one frame of the turn draws, fixed before its bands are drawn and only read while they are.
struct TurnFramePlan {
    double dpr = 1;
    // The still parts, copied from `base`, where the frame changed and the leaf does not hide.
    const QImage* base = nullptr;
    QList<QRect> copy;
    // The shadow, drawn upright over `shadowRect`, within `shadowPieces`.
    const QImage* shadow = nullptr;
    QRectF shadowRect;
    QList<QRect> shadowPieces;
    double shadowOpacity = 0;
    // The leaf: `source` of `image` drawn into `leafRect` in each tile, then shaded.
    const QImage* image = nullptr;
    QRectF source;
    QRectF leafRect;
    QList<PdfPerspectiveTile> tiles;
    QBrush shade;
    QRectF shaded;
    bool shadeOn = false;
};

// The clip of a fill within `band`: the fill's own where it lies inside (always the case for the
// tiles, whose rows bound the bands), so that a band draws exactly what a single pass draws.
std::optional<QRectF> clipInBand(const QRectF& clip, const QRectF& band, double dpr) {
    const int top = int(std::lround(clip.top() * dpr)), bottom = int(std::lround(clip.bottom() * dpr));
    const int bandTop = int(std::lround(band.top() * dpr)),
              bandBottom = int(std::lround(band.bottom() * dpr));
    if (bottom <= bandTop || top >= bandBottom)
        return std::nullopt;
    if (top >= bandTop && bottom <= bandBottom)
        return clip;
    return clip.intersected(band);
}

// Draws the rows of `plan` within `band` (logical, on whole device rows).
void drawTurnRows(QPainter& painter, const TurnFramePlan& plan, const QRectF& band) {
    const double dpr = plan.dpr;
    painter.setClipRect(band);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& piece : plan.copy)
        if (clipInBand(piece, band, dpr))
            painter.drawImage(piece.topLeft(), *plan.base,
                              QRectF(QPointF(piece.topLeft()) * dpr, QSizeF(piece.size()) * dpr));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The shadow is not perspective but as tall as the page: drawn in bands of at most kBandRows.
    if (plan.shadow) {
        painter.setOpacity(plan.shadowOpacity);
        for (const QRect& piece : plan.shadowPieces) {
            const int top = int(std::floor(piece.top() * dpr)),
                      bottom = int(std::ceil((piece.bottom() + 1) * dpr));
            for (int y = top; y < bottom; y += kBandRows) {
                const QRectF rows(piece.left(), y / dpr, piece.width(),
                                  std::min(kBandRows, bottom - y) / dpr);
                if (const std::optional<QRectF> clip = clipInBand(rows, band, dpr)) {
                    painter.setClipRect(*clip);
                    painter.drawImage(plan.shadowRect, *plan.shadow);
                }
            }
        }
        painter.setOpacity(1);
    }

    // A perspective fill takes the engine's slow path at about five times the cost of an affine
    // one, so the leaf is drawn in tiles (pdfPerspectiveTiles), each under its own affine map.
    for (const PdfPerspectiveTile& tile : plan.tiles) {
        const std::optional<QRectF> clip = clipInBand(tile.clip, band, dpr);
        if (!clip)
            continue;
        painter.setTransform(QTransform());
        painter.setClipRect(*clip);
        painter.setTransform(tile.map);
        painter.drawImage(plan.leafRect, *plan.image, plan.source);
        if (plan.shadeOn)
            painter.fillRect(plan.shaded, plan.shade);
    }
    painter.setTransform(QTransform());
}

// One frame's bands, drawn by whichever thread takes each first. A helper that starts after the
// last band was taken touches nothing but `next`: the rest is only valid until `left` is zero.
struct TurnFrameJob {
    explicit TurnFrameJob(int count) : bands(count), left(count) {}
    std::atomic<int> next{0};
    const int bands;
    std::latch left;
    const TurnFramePlan* plan = nullptr;
    const std::vector<int>* edges = nullptr; // device rows: band i is [edges[i], edges[i + 1])
    uchar* bits = nullptr;
    QSize size;
    qsizetype bytesPerLine = 0;
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
};

void drawTurnBands(TurnFrameJob& job) {
    std::optional<QImage> target;
    for (int band = job.next.fetch_add(1); band < job.bands; band = job.next.fetch_add(1)) {
        // This thread's own image over the frame's pixels, with its own paint engine; the bands
        // of the threads do not overlap.
        if (!target) {
            target.emplace(job.bits, job.size.width(), job.size.height(), job.bytesPerLine, job.format);
            target->setDevicePixelRatio(job.plan->dpr);
        }
        const double dpr = job.plan->dpr;
        const int top = (*job.edges)[band], bottom = (*job.edges)[band + 1];
        {
            QPainter painter(&*target);
            drawTurnRows(painter, *job.plan,
                         QRectF(QPointF(0, top / dpr), QPointF(job.size.width() / dpr, bottom / dpr)));
        }
        job.left.count_down();
    }
}

} // namespace

void PdfTurnSnapshot::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    _changed = QRect();
    paintFrame(painter, rect(), event->rect());
}

void PdfTurnSnapshot::paintFrame(QPainter& painter, const QRectF& area, const QRect& changed) {
    const double cx = area.center().x();
    if (_from.isNull() || _to.isNull()) {
        painter.fillRect(area, opacSchemeOf(this).surface);
        if (_from.isNull())
            return;
        // Covering the jump: the spread before the turn, as it was.
        const double f = std::clamp(_fromClip, 0.0, double(_from.width()));
        painter.save();
        painter.setClipRect(QRectF(cx - f / 2, area.top(), f, area.height()));
        drawStill(painter, area, _from, QRectF(QPointF(0, 0), _from.size()));
        painter.restore();
        return;
    }
    // The frame is drawn in `_frame`, at the device's pixels, and copied where it changed.
    const double dpr = painter.device()->devicePixelRatio();
    const QRectF local(QPointF(0, 0), area.size());
    const QPoint origin = area.topLeft().toPoint();
    const QRect changedHere = (changed.isNull() ? area.toAlignedRect() : changed)
                                  .intersected(area.toAlignedRect())
                                  .translated(-origin);
    _drawFrame(local, changedHere, dpr);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(changedHere.translated(origin)), _frame,
                      QRectF(QPointF(changedHere.topLeft()) * dpr, QSizeF(changedHere.size()) * dpr));
    painter.restore();
}

void PdfTurnSnapshot::_drawFrame(const QRectF& area, const QRect& changed, double dpr) {
    const bool forward = _sign < 0;
    const double t = std::clamp(_progress, 0.0, 1.0);
    const PdfTurnGeometry g =
        pdfTurnGeometry(_from.width(), _fromClip, _fromSingle, _to.width(), _toClip, _toSingle, forward);
    const double L = g.leafWidth;
    const double H = _from.height();
    const double s = std::sin(M_PI * t);
    const bool firstHalf = t < 0.5;
    const double cx = area.center().x();
    const double visible = std::max(g.fromVisible, g.toVisible);
    const QRectF strip(cx - visible / 2, area.top(), visible, area.height());

    // What does not move (the spread after the turn and the resting page before it) is the same in
    // every frame: composed once per turn, then copied.
    if (_base.isNull() || _baseArea != area || _base.devicePixelRatio() != dpr)
        _composeBase(area, g, dpr);
    if (_frame.size() != _base.size()) {
        _frame = QImage(_base.size(), QImage::Format_ARGB32_Premultiplied);
        _frame.setDevicePixelRatio(dpr);
    }
    const QTransform leaf = _leafTransform(area, g, t);
    const QRectF leafRect(0, 0, L, H);
    const QPointF corner[4] = {leaf.map(QPointF(0, 0)), leaf.map(QPointF(L, 0)), leaf.map(QPointF(0, H)),
                               leaf.map(QPointF(L, H))};
    // The rectangle the leaf surely covers: its edges stay upright as it turns about one.
    const QRect covered = L <= 0 ? QRect()
                                 : QRectF(QPointF(std::min(corner[0].x(), corner[1].x()) + 1,
                                                  std::max(corner[0].y(), corner[1].y()) + 1),
                                          QPointF(std::max(corner[0].x(), corner[1].x()) - 1,
                                                  std::min(corner[2].y(), corner[3].y()) - 1))
                                       .toAlignedRect()
                                       .intersected(strip.toAlignedRect());
    TurnFramePlan plan;
    plan.dpr = dpr;
    plan.base = &_base;
    // Only where the frame changes, the leaf and its shadow as they were and as they are now, and not
    // under the leaf, which hides it: under the load of a busy machine the copy of the whole area was
    // half the time of a frame.
    QRegion copy(changed);
    if (covered.isValid())
        copy -= QRegion(covered);
    plan.copy = QList<QRect>(copy.begin(), copy.end());
    if (L > 0) {
        // Its shadow, blurred once per turn, under the leaf: drawn upright over the leaf's outline (a
        // soft shadow needs no perspective), and only around the leaf, which hides the rest.
        if (!_shadow.isNull() && s > 0.001) {
            const QRectF outline = leaf.mapRect(leafRect).translated((forward ? -24 : 24) * s, 8 * s);
            plan.shadow = &_shadow;
            plan.shadowRect = outline.adjusted(-_shadowPad, -_shadowPad, _shadowPad, _shadowPad);
            QRegion around(plan.shadowRect.toAlignedRect().intersected(strip.toAlignedRect()));
            if (covered.isValid())
                around -= QRegion(covered);
            plan.shadowPieces = QList<QRect>(around.begin(), around.end());
            plan.shadowOpacity = 0.32 * s;
        }
        // Past the middle the leaf shows its back: mirrored so that the page reads the right way.
        const QTransform projection = firstHalf ? leaf : QTransform(-1, 0, 0, 1, L, 0) * leaf;
        plan.image = firstHalf ? &_from : &_to;
        plan.source =
            firstHalf ? QRectF(g.fromLeafX, 0, L, H) : QRectF(g.toLeafX, 0, g.toLeafWidth, _to.height());
        plan.leafRect = leafRect;
        QLinearGradient shade(forward ? leafRect.topLeft() : leafRect.topRight(),
                              forward ? leafRect.topRight() : leafRect.topLeft());
        shade.setColorAt(0.42, QColor(0, 0, 0, 0));
        shade.setColorAt(1.0, QColor(0, 0, 0, int(std::lround(255 * 0.36 * s))));
        plan.shade = QBrush(shade);
        // Before 0.42 of the way the shade is clear.
        plan.shaded = forward ? leafRect.adjusted(0.42 * L, 0, 0, 0) : leafRect.adjusted(0, 0, -0.42 * L, 0);
        plan.shadeOn = s > 0.001;
        plan.tiles = pdfPerspectiveTiles(projection, leafRect, strip, dpr);
    }

    // The bands' edges lie on the rows of the leaf's tiles, so that each tile is drawn whole by one
    // band; the first and the last band reach to the frame's edges.
    std::vector<int> rows;
    double leafPixels = 0;
    for (const PdfPerspectiveTile& tile : plan.tiles) {
        rows.push_back(int(std::lround(tile.clip.top() * dpr)));
        rows.push_back(int(std::lround(tile.clip.bottom() * dpr)));
        leafPixels += tile.clip.width() * tile.clip.height() * dpr * dpr;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int tileRows = std::max(0, int(rows.size()) - 1);
    const int bands = _threads > 1 && leafPixels >= kMinShareablePixels
                          ? std::clamp(tileRows, 1, _threads * kBandsPerThread)
                          : 1;
    std::vector<int> edges{0};
    for (int band = 1; band < bands; ++band)
        edges.push_back(rows[size_t(tileRows * band / bands)]);
    edges.push_back(_frame.height());
    _lastBands = bands;

    // The UI thread draws bands too and waits only for those a helper has begun: a helper that the
    // scheduler of a busy machine starts late finds nothing left to draw.
    auto job = std::make_shared<TurnFrameJob>(bands);
    job->plan = &plan;
    job->edges = &edges;
    job->bits = _frame.bits();
    job->size = _frame.size();
    job->bytesPerLine = _frame.bytesPerLine();
    job->format = _frame.format();
    for (int helper = 1; helper < std::min(_threads, bands); ++helper)
        QThreadPool::globalInstance()->start([job] { drawTurnBands(*job); });
    drawTurnBands(*job);
    job->left.wait();
}

QTransform PdfTurnSnapshot::_leafTransform(const QRectF& area, const PdfTurnGeometry& g, double t) const {
    // The leaf: scaled about its spine edge, then turned about it in perspective, then moved.
    const bool forward = _sign < 0;
    const double L = g.leafWidth, H = _from.height();
    const QPointF edge(forward ? 0 : L, H / 2);
    QTransform scale;
    scale.translate(edge.x(), edge.y());
    scale.scale(pdfPageTurnSheetScale(t), 1);
    scale.translate(-edge.x(), -edge.y());
    QMatrix4x4 perspective;
    perspective(3, 2) = float(1.0 / 1800);
    perspective.rotate(float(pdfPageTurnAngle(_sign, t) * 180 / M_PI), 0, 1, 0);
    QTransform turn;
    turn.translate(edge.x(), edge.y());
    turn = QTransform::fromTranslate(-edge.x(), -edge.y()) * perspective.toTransform() * turn;
    const double offset = pdfPageTurnHorizontalOffset(_sign, _fromSingle, _toSingle, t, L);
    const QTransform place =
        QTransform::fromTranslate(area.center().x() - L / 2 + offset, area.top() + (area.height() - H) / 2);
    return scale * turn * place;
}

QRect PdfTurnSnapshot::_movingRect(const QRectF& area) const {
    if (_from.isNull() || _to.isNull())
        return area.toAlignedRect();
    const double t = std::clamp(_progress, 0.0, 1.0);
    const PdfTurnGeometry g =
        pdfTurnGeometry(_from.width(), _fromClip, _fromSingle, _to.width(), _toClip, _toSingle, _sign < 0);
    if (g.leafWidth <= 0)
        return {};
    const double s = std::sin(M_PI * t);
    const QRectF outline = _leafTransform(area, g, t).mapRect(QRectF(0, 0, g.leafWidth, _from.height()));
    // The shadow lies off the leaf by at most 24 and 8 plus its blur.
    const QRectF shadow = outline.translated((_sign < 0 ? -24 : 24) * s, 8 * s)
                              .adjusted(-_shadowPad, -_shadowPad, _shadowPad, _shadowPad);
    return (outline | shadow).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(area.toAlignedRect());
}

QRect PdfTurnSnapshot::takeChangedRect() {
    const QRect changed = _changed;
    _changed = QRect();
    return changed;
}

void PdfTurnSnapshot::_composeBase(const QRectF& area, const PdfTurnGeometry& g, double dpr) {
    _baseArea = area;
    // At the device's own pixels, so that each frame copies it without scaling.
    const QSize size = area.size().toSize().expandedTo(QSize(1, 1));
    _base = QImage(size * dpr, QImage::Format_ARGB32_Premultiplied);
    _base.setDevicePixelRatio(dpr);
    _base.fill(opacSchemeOf(this).surface);
    QPainter painter(&_base);
    const bool forward = _sign < 0;
    const double w = size.width(), h = size.height();
    const double cx = w / 2, L = g.leafWidth, H = _from.height();
    const double visible = std::max(g.fromVisible, g.toVisible);
    painter.setClipRect(QRectF(cx - visible / 2, 0, visible, h));
    painter.setClipRect(QRectF(cx - g.toVisible / 2, 0, g.toVisible, h), Qt::IntersectClip);
    drawStill(painter, QRectF(0, 0, w, h), _to, QRectF(QPointF(0, 0), _to.size()));
    painter.setClipRect(QRectF(cx - visible / 2, 0, visible, h));
    if (!_fromSingle && L > 0) {
        const QRectF resting(cx - L / 2 + (forward ? -L / 2 : L / 2), (h - H) / 2, L, H);
        drawStill(painter, resting, _from, QRectF(g.restingX, 0, L, H));
    }
}

} // namespace opac
