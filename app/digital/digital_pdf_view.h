#pragma once

#include "digital/digital_reader_math.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace opac {

class PdfDocumentModel;
struct PdfTileKey;

// The view of a PDF: the pages of the document model laid out in a column (continuous) or as the
// strip of book spreads, drawn from the model's tiles at the view's zoom. Zoom 1 is one PDF point per
// logical pixel. The view transformation is the zoom and the document point at the view's top left.
class PdfView : public QWidget {
    Q_OBJECT
public:
    enum class Layout { Continuous, Spreads };
    struct ViewState {
        double zoom = 1;
        QPointF origin; // document point at the view's top-left corner
        bool operator==(const ViewState&) const = default;
    };

    explicit PdfView(PdfDocumentModel* model, QWidget* parent = nullptr);

    PdfDocumentModel* model() const { return _model; }
    void setLayoutMode(Layout layout);
    Layout layoutMode() const { return _layout; }
    // Lays the pages out again from the model's page sizes.
    void relayout();

    // Ready: the document is loaded and the view has a size.
    bool isReady() const;
    int pageCount() const;
    const PdfBookSpreadLayout& pageLayout() const { return _pages; }
    QSizeF documentSize() const { return _pages.documentSize; }
    QSizeF viewSize() const { return size(); }
    QRectF visibleRect() const; // in document units
    double zoom() const { return _state.zoom; }

    ViewState viewState() const { return _state; }
    // Moves the view at once (the zoom clamped to 0.1..24, the document kept in view).
    void setViewState(ViewState state);
    ViewState fitRect(const QRectF& rect) const;
    ViewState fitPageWidth(int page) const; // 1-based
    ViewState fitWholePage(int page) const;
    ViewState centreAt(QPointF point, double zoom) const;
    // Zooms to `zoom` keeping the document point under `viewPoint` where it is.
    void zoomAround(double zoom, QPointF viewPoint);
    // Keeps the zoom and horizontal position; puts the top of the visible rectangle at the fraction
    // of the scrollable height. Nothing happens when the document is not taller than the view.
    void jumpToVerticalFraction(double fraction);

    // The page shown now (1-based), or none before the document is there.
    std::optional<int> currentPageNumber() const { return _currentPage; }
    void setCurrentPage(int page);

    // In the spreads layout only the centred strip of this width is drawn (no clip when negative).
    void setClipWidth(double width);
    double clipWidth() const { return _clipWidth; }

    // Whether a tile of what shows is still being drawn (a snapshot now would miss it).
    bool hasPendingTiles() const { return _pendingTiles; }
    // Painted since the last change, with every tile of what shows.
    bool isSettled() const { return !_dirty && !_pendingTiles; }
    // The whole view, unclipped, at one image pixel per logical pixel; `complete` tells whether every
    // tile of it was there (the missing ones are asked for).
    QImage snapshot(bool* complete = nullptr);
    bool isInteracting() const { return _dragging; }
    // Whether the change being reported comes from the member's Ctrl and wheel.
    bool isHandZoom() const { return _handZoom; }

    // The view's keys in the continuous layout (arrows by kArrowStep, a page up or down, Home, End):
    // true when `event` was one of them. The reader gives them the keys no control of it took.
    bool handleKey(QKeyEvent* event);

    // Scroll step of the arrow keys, and the share of a wheel turn that scrolls.
    static constexpr double kArrowStep = 25;
    static constexpr double kWheelShare = 0.2;

Q_SIGNALS:
    void viewChanged();
    void pageChanged(int page);
    void pagePainted(int page);
    void interactionChanged(bool interacting);
    void tapped(QPointF position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Pinch zoom: a touchpad's native zoom gesture and two fingers on a touch screen.
    bool event(QEvent* event) override;

private:
    void _setInteracting(bool on);
    void _pinchBy(double factor, QPointF centre);
    ViewState _clamped(ViewState state) const;
    void _updateCurrentPage();
    void _onTileReady(const PdfTileKey& key);
    QList<PdfTileKey> _tilesIn(const QRectF& documentRect, int zoomKey) const;
    void _scrollBy(QPointF pixels);

    PdfDocumentModel* _model;
    Layout _layout = Layout::Continuous;
    PdfBookSpreadLayout _pages;
    ViewState _state;
    std::optional<int> _currentPage;
    double _clipWidth = -1;
    bool _pendingTiles = false;
    bool _dirty = true;
    bool _snapshotting = false;
    bool _snapshotComplete = false;
    bool _handZoom = false;
    bool _dragging = false;
    bool _pressed = false;
    bool _gesturing = false;
    double _touchDistance = 0;
    QPointF _pressPosition;
    QPointF _lastPosition;
};

// The bar at the end edge of the continuous layout: a press jumps to that height of the document.
class PdfScrollTrack : public QAbstractButton {
    Q_OBJECT
public:
    PdfScrollTrack(PdfView* view, const QString& label, QWidget* parent);
    static constexpr int kWidth = 32;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<PdfView> _view;
};

// The page thumb at the right edge of the continuous layout: shows the page number and drags
// through the document.
class PdfPageThumb : public QWidget {
    Q_OBJECT
public:
    PdfPageThumb(PdfView* view, const QString& label, QWidget* parent);
    static constexpr QSize kSize{28, 52};
    static constexpr int kMargin = 4;
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPointer<PdfView> _view;
    double _grab = 0;
};

} // namespace opac
