/*
 * Draws the pages of a PDF from cached tiles and turns wheel, touch, mouse and key input into
 * moves of one view state, a zoom plus the document point at the top left. Input handlers compute
 * a new state and pass it to setViewState(), which clamps it, works out the current page, asks for
 * a repaint and emits viewChanged(). paintEvent() draws the tiles the model holds and asks it for
 * the missing ones; their arrival brings the next repaint. The scroll track and the page thumb
 * keep no document position of their own: they read and move the same view.
 */
#include "digital/digital_pdf_view.h"

#include "digital/digital_pdf_document.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_theme.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace opac {

namespace {
constexpr double kDragThreshold = 4;

QColor backdropColor(const QWidget* widget) {
    return opacSchemeOf(widget).dark ? QColor(0x42, 0x42, 0x42) : QColor(0x9e, 0x9e, 0x9e);
}

// Paints four nested rounded rectangles, the widest first, each with an alpha of int(0.54 * 255 /
// 4) = 34. The middle is covered four times and the outermost ring once, which gives the soft edge
// without a blur.
void drawPageShadow(QPainter& painter, const QRectF& page) {
    // Black at 54 %, offset (2, 2), spread 2, softened over 4 pixels.
    const QRectF base = page.translated(2, 2).adjusted(-2, -2, 2, 2);
    painter.setPen(Qt::NoPen);
    for (int i = 4; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, int(0.54 * 255 / 4)));
        painter.drawRoundedRect(base.adjusted(-i + 1, -i + 1, i - 1, i - 1), i, i);
    }
}
} // namespace

PdfView::PdfView(PdfDocumentModel* model, QWidget* parent) : QWidget(parent), _model(model) {
    setObjectName(QStringLiteral("digital-pdf-view"));
    // Qt does not erase the background of a widget with this attribute, so paintEvent() has to
    // fill the whole rectangle before any early return.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
    // Touch: one finger pans, two pinch (a touchpad's pinch comes as native gesture events).
    setAttribute(Qt::WA_AcceptTouchEvents);
    connect(_model, &PdfDocumentModel::tileReady, this, &PdfView::_onTileReady);
}

void PdfView::setLayoutMode(Layout layout) {
    if (_layout == layout)
        return;
    _layout = layout;
    // The view takes the keyboard only in the continuous layout, and only once the member uses it.
    setFocusPolicy(layout == Layout::Continuous ? Qt::ClickFocus : Qt::NoFocus);
    if (layout == Layout::Continuous)
        _clipWidth = -1;
    relayout();
}

// The new page rectangles must be in place before _clamped() runs, because it limits the origin by
// their document size. No viewChanged() or pageChanged() is emitted from here.
void PdfView::relayout() {
    _pages = _layout == Layout::Continuous ? layoutPdfPageColumn(_model->pageSizes())
                                           : layoutPdfBookSpreads(_model->pageSizes());
    // The page stays what it was until the view is moved: whoever lays out again re-anchors it.
    _state = _clamped(_state);
    _dirty = true;
    update();
}

bool PdfView::isReady() const {
    return _model->isReady() && _model->pageCount() > 0 && width() > 0 && height() > 0 &&
           !_pages.pageRects.isEmpty();
}

int PdfView::pageCount() const {
    return _model->pageCount();
}

// The widget's size divided by the zoom: a view 800 pixels wide at zoom 2 shows 400 document
// units.
QRectF PdfView::visibleRect() const {
    return QRectF(_state.origin, QSizeF(width() / _state.zoom, height() / _state.zoom));
}

// Turns any state into one that can be drawn: a zoom that is not finite or not positive becomes 1,
// the rest is held within the zoom limits, and an origin that is not finite goes back to (0, 0).
// In the continuous layout the origin is then limited to the document as well.
PdfView::ViewState PdfView::_clamped(ViewState state) const {
    if (!std::isfinite(state.zoom) || state.zoom <= 0)
        state.zoom = 1;
    state.zoom = std::clamp(state.zoom, kPdfMinZoom, kPdfMaxZoom);
    if (!std::isfinite(state.origin.x()) || !std::isfinite(state.origin.y()))
        state.origin = {};
    if (_layout != Layout::Continuous || _pages.pageRects.isEmpty())
        return state; // the spreads pan in any direction
    const QSizeF view(width() / state.zoom, height() / state.zoom);
    const QSizeF doc = _pages.documentSize;
    auto axis = [](double origin, double docLength, double viewLength) {
        // A document shorter than the view is centred by a negative origin: 600 units in a view of
        // 800 give -100, so 100 units stay free on each side. This case must come first, as the
        // clamp below needs an upper bound that is not negative.
        if (docLength <= viewLength)
            return -(viewLength - docLength) / 2;
        return std::clamp(origin, 0.0, docLength - viewLength);
    };
    state.origin = QPointF(axis(state.origin.x(), doc.width(), view.width()),
                           axis(state.origin.y(), doc.height(), view.height()));
    return state;
}

// The one way the view moves. The state is stored and the current page updated before
// viewChanged() goes out, so listeners read matching values; pageChanged() may therefore come
// first. A repaint is requested even when the state is the same, but viewChanged() is not emitted
// then.
void PdfView::setViewState(ViewState state) {
    const ViewState next = _clamped(state);
    const bool changed = !(next == _state);
    _state = next;
    _updateCurrentPage();
    _dirty = true;
    update();
    if (changed)
        Q_EMIT viewChanged();
}

// Computes a state without applying it; the caller passes it to setViewState(). The smaller ratio
// wins so that both sides fit: a 600 by 800 rectangle in a 900 by 800 view gets min(1.5, 1) = 1.
PdfView::ViewState PdfView::fitRect(const QRectF& rect) const {
    if (rect.isEmpty() || width() <= 0 || height() <= 0)
        return _state;
    const double zoom = std::min(width() / rect.width(), height() / rect.height());
    return centreAt(rect.center(), zoom);
}

// Fits the width of the page plus a margin on both sides and puts its top margin at the top of the
// view. A page number out of range, or a view without width, gives back the present state.
PdfView::ViewState PdfView::fitPageWidth(int page) const {
    if (page < 1 || page > _pages.pageRects.size() || width() <= 0)
        return _state;
    const QRectF rect = _pages.pageRects[page - 1];
    const double zoom = width() / (rect.width() + 2 * kPdfPageMargin);
    return ViewState{zoom, QPointF(rect.left() - kPdfPageMargin, rect.top() - kPdfPageMargin)};
}

PdfView::ViewState PdfView::fitWholePage(int page) const {
    if (page < 1 || page > _pages.pageRects.size())
        return _state;
    const QRectF rect = _pages.pageRects[page - 1];
    return fitRect(rect.adjusted(-kPdfPageMargin, -kPdfPageMargin, kPdfPageMargin, kPdfPageMargin));
}

// Half the view, converted to document units, is taken off the point: for a view 800 pixels wide
// at zoom 2 the origin lies 200 units to its left. The zoom is a divisor here and must not be 0.
PdfView::ViewState PdfView::centreAt(QPointF point, double zoom) const {
    return ViewState{zoom, point - QPointF(width() / 2.0 / zoom, height() / 2.0 / zoom)};
}

void PdfView::zoomAround(double zoom, QPointF viewPoint) {
    // Clamped before the origin is computed. If setViewState() alone limited the zoom, the origin
    // would belong to another zoom and the anchored point would slide at the limits.
    zoom = std::clamp(zoom, kPdfMinZoom, kPdfMaxZoom);
    // With origin 0, zoom 1 and the pointer at 100, the anchor is 100; at zoom 2 the new origin is
    // 100 - 50 = 50, and (100 - 50) * 2 is 100 again.
    const QPointF anchor = _state.origin + viewPoint / _state.zoom;
    setViewState(ViewState{zoom, anchor - viewPoint / zoom});
}

void PdfView::jumpToVerticalFraction(double fraction) {
    if (!isReady())
        return;
    const double visible = height() / _state.zoom;
    const double doc = _pages.documentSize.height();
    if (doc <= visible)
        return;
    // For a document 5000 units high of which 1000 are visible, the fraction 0.5 gives a top of
    // 2000, and 1 gives 4000, where the last part just fills the view.
    setViewState(
        ViewState{_state.zoom, QPointF(_state.origin.x(), std::clamp(fraction, 0.0, 1.0) * (doc - visible))});
}

// Sets the number without moving the view. The next setViewState() works the page out from the
// visible area again and may replace it.
void PdfView::setCurrentPage(int page) {
    if (pageCount() <= 0)
        return;
    page = std::clamp(page, 1, pageCount());
    if (page == _currentPage)
        return;
    _currentPage = page;
    Q_EMIT pageChanged(page);
}

void PdfView::setClipWidth(double width) {
    // qFuzzyCompare compares relative to the smaller value and is of no use near 0, hence the
    // added 1. The unclipped value -1 becomes 0 and then equals only another exact -1.
    if (qFuzzyCompare(width + 1, _clipWidth + 1))
        return;
    _clipWidth = width;
    _dirty = true;
    update();
}

// Takes the page from the centre of the visible area: by height in the column, by horizontal
// distance between centres in the strip of spreads. The comparisons are strict, so the earlier
// page or spread wins a tie.
void PdfView::_updateCurrentPage() {
    if (!isReady())
        return;
    const QRectF visible = visibleRect();
    const QPointF centre = visible.center();
    int found = 0;
    if (_layout == Layout::Continuous) {
        double best = std::numeric_limits<double>::max();
        for (int i = 0; i < _pages.pageRects.size(); ++i) {
            const QRectF& r = _pages.pageRects[i];
            // Distance from the centre line to the page, 0 while the line crosses it; in a gap
            // between two pages the nearer one counts.
            const double distance = centre.y() < r.top()      ? r.top() - centre.y()
                                    : centre.y() > r.bottom() ? centre.y() - r.bottom()
                                                              : 0;
            if (distance < best) {
                best = distance;
                found = i + 1;
            }
        }
    } else {
        double best = std::numeric_limits<double>::max();
        for (int i = 0; i < _pages.spreadRects.size(); ++i) {
            const QRectF& r = _pages.spreadRects[i];
            const double distance = std::abs(r.center().x() - centre.x());
            if (distance < best) {
                best = distance;
                // The first spread holds page 1 alone and each later one starts at an even page:
                // spread 1 starts at page 2, spread 2 at page 4.
                found = i == 0 ? 1 : 2 * i;
            }
        }
    }
    if (found > 0 && _currentPage != found) {
        _currentPage = found;
        Q_EMIT pageChanged(found);
    }
}

// Lists the tiles that cover a document rectangle, page by page and row by row. The zoom key is
// the pixel scale in thousandths, so 1500 means 1.5 pixels per document unit; page, column and row
// in a key count from 0.
QList<PdfTileKey> PdfView::_tilesIn(const QRectF& documentRect, int zoomKey) const {
    QList<PdfTileKey> keys;
    const double scale = zoomKey / 1000.0;
    for (int i = 0; i < _pages.pageRects.size(); ++i) {
        const QRectF page = _pages.pageRects[i];
        const QRectF part = page.intersected(documentRect);
        if (part.isEmpty())
            continue;
        const QSize pixels = _model->scaledPageSize(i, zoomKey);
        const QRectF local((part.topLeft() - page.topLeft()) * scale, part.size() * scale);
        const int c0 = std::max(0, int(local.left()) / kPdfTileSize);
        const int r0 = std::max(0, int(local.top()) / kPdfTileSize);
        // The first bound is the last column the page has at this scale. An edge that falls
        // exactly on a tile boundary takes in the next column too, if there is one.
        const int c1 =
            std::min((pixels.width() - 1) / kPdfTileSize, int(std::ceil(local.right())) / kPdfTileSize);
        const int r1 =
            std::min((pixels.height() - 1) / kPdfTileSize, int(std::ceil(local.bottom())) / kPdfTileSize);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                keys << PdfTileKey{i, zoomKey, c, r};
    }
    return keys;
}

// Draws backdrop, shadow, white page and tiles for each page in sight, then asks the model for
// what is missing. snapshot() runs through the same code with _snapshotting set, which drops the
// clip and the screen's pixel ratio and leaves the paint state and the signals alone.
void PdfView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backdropColor(this));
    if (!isReady())
        return;
    if (_layout == Layout::Spreads && _clipWidth >= 0 && !_snapshotting) {
        const double w = std::clamp(_clipWidth, 0.0, double(width()));
        painter.setClipRect(QRectF((width() - w) / 2, 0, w, height()));
    }
    const double dpr = _snapshotting ? 1.0 : devicePixelRatioF();
    const int zoomKey = PdfDocumentModel::zoomKeyFor(_state.zoom, dpr);
    const double scale = zoomKey / 1000.0;
    const QRectF visible = visibleRect();
    auto toView = [this](QPointF doc) { return (doc - _state.origin) * _state.zoom; };

    QList<PdfTileKey> wanted;
    QList<int> painted;
    for (int i = 0; i < _pages.pageRects.size(); ++i) {
        const QRectF page = _pages.pageRects[i];
        if (!page.intersects(visible))
            continue;
        const QRectF target(toView(page.topLeft()), page.size() * _state.zoom);
        drawPageShadow(painter, target);
        painter.fillRect(target, Qt::white);
        bool missing = false;
        for (const PdfTileKey& key : _tilesIn(visible, zoomKey)) {
            if (key.page != i)
                continue;
            if (_model->tile(key).isNull()) {
                missing = true;
                wanted << key;
            }
        }
        if (missing) {
            // Whatever the cache holds of this page at another zoom, scaled, until the sharp tiles come.
            painter.save();
            painter.setClipRect(target, Qt::IntersectClip);
            for (const auto& [part, image] : _model->fallbackTiles(i, zoomKey))
                painter.drawImage(QRectF(toView(page.topLeft() + part.topLeft()), part.size() * _state.zoom),
                                  image);
            painter.restore();
        }
        for (const PdfTileKey& key : _tilesIn(visible, zoomKey)) {
            if (key.page != i)
                continue;
            const QImage image = _model->tile(key);
            if (image.isNull())
                continue;
            // Tile pixels divided by the scale are document units, and times the zoom they are
            // view pixels. On a screen with two pixels per logical one, at zoom 1 and key 2000,
            // neighbouring tiles stand half a tile size apart.
            const QPointF at =
                target.topLeft() + QPointF(key.column, key.row) * (kPdfTileSize / scale * _state.zoom);
            painter.drawImage(QRectF(at, QSizeF(image.size()) / scale * _state.zoom), image);
        }
        painted << i + 1;
    }
    if (_snapshotting) {
        // A snapshot reports nothing; it only asks for what it missed.
        _snapshotComplete = wanted.isEmpty();
        if (!wanted.isEmpty())
            _model->want(wanted);
        return;
    }
    // Taken before the surrounding tiles join the list, so that isSettled() depends on the visible
    // tiles alone and does not wait for those fetched ahead.
    _pendingTiles = !wanted.isEmpty();
    _dirty = false;
    // Then the pages around the visible area, one view's width and height in each direction.
    const QRectF around =
        visible.adjusted(-visible.width(), -visible.height(), visible.width(), visible.height());
    // The visible tiles are already in the list, so the ones around them are appended after them.
    for (const PdfTileKey& key : _tilesIn(around, zoomKey))
        if (!wanted.contains(key) && _model->tile(key).isNull())
            wanted << key;
    _model->want(wanted);
    for (int page : painted)
        Q_EMIT pagePainted(page);
}

QImage PdfView::snapshot(bool* complete) {
    // A view without a size would give a null image, which cannot be painted on; one pixel by one
    // is the least.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    _snapshotting = true;
    // Starts as false because paintEvent() returns before setting it when the view is not ready.
    _snapshotComplete = false;
    render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    _snapshotting = false;
    if (complete)
        *complete = _snapshotComplete;
    return image;
}

// Repaints only for a tile of a page in sight. The index is checked first because the page list
// may have been laid out anew since the tile was asked for.
void PdfView::_onTileReady(const PdfTileKey& key) {
    if (key.page < 0 || key.page >= _pages.pageRects.size())
        return;
    if (_pages.pageRects[key.page].intersects(visibleRect())) {
        _dirty = true;
        update();
    }
}

// What is allowed as origin depends on the view's size, so the same state is clamped again;
// viewChanged() goes out only if that moved it.
void PdfView::resizeEvent(QResizeEvent*) {
    setViewState(_state);
}

// Converts screen pixels to document units, so content follows the pointer at any zoom: 50 pixels
// at zoom 2 move the origin by 25.
void PdfView::_scrollBy(QPointF pixels) {
    setViewState(ViewState{_state.zoom, _state.origin + pixels / _state.zoom});
}

void PdfView::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch of a common wheel is 120, and each notch multiplies the zoom by 1.1: two
        // notches up give 1.21, two down undo them.
        const double steps = angle.y() / 120.0;
        // viewChanged() is emitted inside zoomAround(), so the flag has to be up during the call
        // and down again right after it.
        _handZoom = true;
        zoomAround(_state.zoom * std::pow(1.1, steps), event->position());
        _handZoom = false;
        event->accept();
        return;
    }
    // Pixel deltas come from devices that report them; otherwise the angle is used. The sign is
    // turned because a positive delta means towards the top: a notch of 120 moves the view by -24
    // pixels.
    QPointF delta = event->pixelDelta().isNull() ? QPointF(angle) : QPointF(event->pixelDelta());
    delta *= -kWheelShare;
    if (_layout == Layout::Spreads)
        delta = QPointF(delta.y() + delta.x(), 0); // the strip scrolls sideways
    _scrollBy(delta);
    event->accept();
}

// Shared by touch and native gestures. Repeated calls with the same value emit nothing, so each
// gesture event may call it.
void PdfView::_setInteracting(bool on) {
    if (_gesturing == on)
        return;
    _gesturing = on;
    Q_EMIT interactionChanged(on);
}

void PdfView::_pinchBy(double factor, QPointF centre) {
    if (!std::isfinite(factor) || factor <= 0)
        return;
    // Within the zoom range of zoomAround; reported as the member's own zoom.
    _handZoom = true;
    zoomAround(_state.zoom * factor, centre);
    _handZoom = false;
}

bool PdfView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            _setInteracting(true);
            break;
        case Qt::ZoomNativeGesture:
            _setInteracting(true);
            // The gesture's value is the relative change since the last event: 0.05 zooms by a
            // factor of 1.05.
            _pinchBy(1.0 + gesture->value(), gesture->position());
            break;
        case Qt::EndNativeGesture:
            _setInteracting(false);
            break;
        default:
            return QWidget::event(event);
        }
        event->accept();
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* touch = static_cast<QTouchEvent*>(event);
        const QList<QEventPoint>& points = touch->points();
        const bool over = event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel;
        if (over) {
            // Read before _setInteracting(false) clears it; a finger that panned or pinched must
            // not count as a tap when it lifts.
            const bool moved = _gesturing;
            _setInteracting(false);
            _touchDistance = 0;
            if (!moved && event->type() == QEvent::TouchEnd && points.size() == 1)
                Q_EMIT tapped(points.first().position());
        } else if (points.size() >= 2) {
            const QPointF a = points[0].position(), b = points[1].position();
            const double distance = QLineF(a, b).length();
            // The first event with two fingers only records their distance. From 200 to 210 pixels
            // the next one zooms by 1.05, around the midpoint of the fingers.
            if (_touchDistance > 0 && distance > 0) {
                _setInteracting(true);
                _pinchBy(distance / _touchDistance, (a + b) / 2);
            }
            _touchDistance = distance;
        } else if (points.size() == 1) {
            // Forgets the old finger distance, so a second finger put down later starts a new
            // pinch instead of a jump.
            _touchDistance = 0;
            const QEventPoint& point = points.first();
            const QPointF step = point.position() - point.lastPosition();
            if (event->type() == QEvent::TouchUpdate &&
                (_gesturing ||
                 (point.position() - point.pressPosition()).manhattanLength() > kDragThreshold)) {
                _setInteracting(true);
                _scrollBy(-step);
            }
        }
        // Qt sends the updates of a touch to the widget that accepted its beginning, so TouchBegin
        // has to be accepted even though nothing moves yet.
        event->accept();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

void PdfView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _pressed = true;
    _pressPosition = _lastPosition = event->position();
}

void PdfView::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed)
        return;
    // _lastPosition is still the press position here, so the first step makes up for the pixels
    // spent on reaching the threshold.
    if (!_dragging && (event->position() - _pressPosition).manhattanLength() > kDragThreshold) {
        _dragging = true;
        Q_EMIT interactionChanged(true);
    }
    if (_dragging) {
        _scrollBy(_lastPosition - event->position());
        _lastPosition = event->position();
    }
}

// A press that never passed the drag threshold ends as a tap; a drag ends with
// interactionChanged(false) and no tap.
void PdfView::mouseReleaseEvent(QMouseEvent* event) {
    if (!_pressed)
        return;
    _pressed = false;
    if (_dragging) {
        _dragging = false;
        Q_EMIT interactionChanged(false);
    } else if (event->button() == Qt::LeftButton) {
        Q_EMIT tapped(event->position());
    }
}

void PdfView::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

// Returns false for a key it does not use and leaves the event untouched, so the caller can pass
// it on. The keypad modifier is ignored so that the arrows of a keypad work too.
bool PdfView::handleKey(QKeyEvent* event) {
    if (_layout != Layout::Continuous || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Up:
        _scrollBy({0, -kArrowStep});
        break;
    case Qt::Key_Down:
        _scrollBy({0, kArrowStep});
        break;
    case Qt::Key_Left:
        _scrollBy({-kArrowStep, 0});
        break;
    case Qt::Key_Right:
        _scrollBy({kArrowStep, 0});
        break;
    case Qt::Key_PageUp:
        _scrollBy({0, -double(height())});
        break;
    case Qt::Key_PageDown:
        _scrollBy({0, double(height())});
        break;
    case Qt::Key_Home:
        setViewState(ViewState{_state.zoom, QPointF(_state.origin.x(), 0)});
        break;
    case Qt::Key_End:
        // Aims past the end on purpose: _clamped() brings it back to the last full view, 2200 for
        // a document of 3000 units with 800 visible.
        setViewState(ViewState{_state.zoom, QPointF(_state.origin.x(), _pages.documentSize.height())});
        break;
    default:
        return false;
    }
    event->accept();
    return true;
}

// --- scroll track and page thumb ---

PdfScrollTrack::PdfScrollTrack(PdfView* view, const QString& label, QWidget* parent)
    : QAbstractButton(parent), _view(view) {
    setObjectName(QStringLiteral("digital-pdf-scroll-track"));
    setAccessibleName(label);
    setToolTip(label);
    // Reached by Tab: the arrow and page keys on it move through the document as on the view.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

// Tries the view's keys first; the others, such as Space, keep their button behaviour.
void PdfScrollTrack::keyPressEvent(QKeyEvent* event) {
    if (!_view || !_view->handleKey(event))
        QAbstractButton::keyPressEvent(event);
}

void PdfScrollTrack::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline = opacSchemeOf(this).outlineVariant;
    outline.setAlphaF(0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(outline);
    // The inset of 26 at both ends is half the height of the page thumb. The length is held at 0
    // when the track is shorter than the two insets.
    painter.drawRoundedRect(QRectF((width() - 4) / 2.0, 26, 4, std::max(0, height() - 52)), 2, 2);
}

void PdfScrollTrack::mousePressEvent(QMouseEvent* event) {
    QAbstractButton::mousePressEvent(event);
    if (_view)
        _view->jumpToVerticalFraction(pdfScrollTrackFraction(event->position().y(), height()));
}

PdfPageThumb::PdfPageThumb(PdfView* view, const QString& label, QWidget* parent)
    : QWidget(parent), _view(view) {
    setObjectName(QStringLiteral("digital-pdf-page-thumb"));
    setAccessibleName(label);
    setFixedSize(kSize);
    setCursor(Qt::OpenHandCursor);
    // The page it stands at is its value, out of the document's pages.
    opacSetAccessibleRole(this, QAccessible::Slider);
    connect(view, &PdfView::viewChanged, this, &PdfPageThumb::place);
    connect(view, &PdfView::pageChanged, this, [this](int page) {
        if (_view)
            opacSetAccessibleRange(this, 1, qMax(1, _view->pageCount()), page);
        update();
    });
}

// Turns the top of the visible area into a height along the view. In a view 800 pixels high the
// thumb has 800 - 52 - 8 = 740 to travel, so the fraction 0.5 puts it 374 below the top. The
// view's geometry is in its parent's coordinates, so thumb and view must share a parent.
void PdfPageThumb::place() {
    if (!_view || !parentWidget())
        return;
    const double visible = _view->visibleRect().height();
    const double doc = _view->documentSize().height();
    const double fraction =
        doc > visible ? std::clamp(_view->visibleRect().top() / (doc - visible), 0.0, 1.0) : 0;
    const QRect area = _view->geometry();
    const int y =
        area.top() + kMargin + int(fraction * std::max(0, area.height() - kSize.height() - 2 * kMargin));
    // QRect::right() is the last pixel inside the rectangle, hence the added 1.
    move(area.right() + 1 - kMargin - kSize.width(), y);
    setVisible(_view->isReady() && doc > visible);
    raise();
}

void PdfPageThumb::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OpacColorScheme scheme = opacSchemeOf(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40)); // a soft shadow
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 2, 0, 0), 8, 8);
    painter.setBrush(scheme.primary);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, -1, -2), 8, 8);
    const auto page = _view ? _view->currentPageNumber() : std::nullopt;
    if (!page)
        return;
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(11);
    painter.setFont(bold);
    painter.setPen(scheme.onPrimary);
    painter.drawText(rect().adjusted(0, 0, 0, -2), Qt::AlignCenter, QString::number(*page));
}

void PdfPageThumb::mousePressEvent(QMouseEvent* event) {
    // Where in the thumb it was taken hold of; mouseMoveEvent() subtracts it so that the thumb
    // does not jump under the pointer.
    _grab = event->position().y();
    setCursor(Qt::ClosedHandCursor);
}

void PdfPageThumb::mouseMoveEvent(QMouseEvent* event) {
    if (!_view)
        return;
    const QRect area = _view->geometry();
    // Measured in the parent, because the thumb itself moves during the drag. This is the reverse
    // of place(): the jump changes the view, and viewChanged() then places the thumb.
    const double top = mapToParent(event->position().toPoint()).y() - _grab - area.top() - kMargin;
    // At least 1, so a view too low for any travel does not divide by 0.
    const double range = std::max(1, area.height() - kSize.height() - 2 * kMargin);
    _view->jumpToVerticalFraction(top / range);
}

} // namespace opac
