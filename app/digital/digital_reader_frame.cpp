/*
 * Builds the reader window for one digital book, a PDF or an EPUB, with a header, a content area,
 * page keys and progress reports. The constructor sets up keys, page turn and header first, then
 * one of the two content builders, whose coroutine loads the book and hands the result to the
 * render methods. Those derive what shows from the shared state: layout, current page or chapter,
 * scale and load flags. Work put off to a later frame checks that the reader still lives, is not
 * closed and, for a layout switch, has not been overtaken by a newer one.
 */
#include "digital/digital_reader_frame.h"

#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "digital/digital_epub_view.h"
#include "digital/digital_pdf_turn.h"
#include "digital/digital_reader_header.h"
#include "digital/digital_reader_page_turn.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_menu_popup.h" // opacAfterFrame
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_theme.h"

#include <QApplication>
#include <QCoroTimer>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <chrono>
#include <cmath>

namespace opac {

namespace {

constexpr OpacGlyph kHourglass = OpacGlyph(0xe88b);

// Walks up from the widget because the focus may sit on a part inside an editor; the nearest text
// widget decides. A read-only field does not count as editable, so the page keys still turn pages
// from there.
bool isEditable(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* line = qobject_cast<const QLineEdit*>(w))
            return !line->isReadOnly();
        if (auto* text = qobject_cast<const QTextEdit*>(w))
            return !text->isReadOnly();
        if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
            return !plain->isReadOnly();
    }
    return false;
}

} // namespace

bool readerReduceAnimations() {
    // What Qt knows of the desktop's choice: the desktop's widget style (KDE's own style, for one, gives
    // an animation duration of 0 when its animations are turned off) and, where the platform reports
    // it (Windows: the system's UI effects setting), Qt's general UI effects. Linux platform themes
    // report no UI effects at all, so there only the style counts.
    if (const QStyle* style = QApplication::style();
        style && style->styleHint(QStyle::SH_Widget_Animation_Duration) <= 0)
        return true;
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // Elsewhere than on Windows and macOS the style's answer above is the last word, and
    // animations stay on.
    return !QApplication::isEffectEnabled(Qt::UI_General);
#else
    return false;
#endif
}

// --- keys ---

ReaderKeyboardScope::ReaderKeyboardScope(QWidget* child) : QObject(child), _child(child) {
    // Installed on the application, so keys are seen before the focused control gets them; a
    // filter on the reader alone would miss those its children take.
    qApp->installEventFilter(this);
}

// Returns true for a key it claims, which keeps it from the focused widget, even if no callback is
// set. Escape is tested before the editable check, so it closes the reader from inside a text
// field as well.
bool ReaderKeyboardScope::_handleKeyEvent(QKeyEvent* event, const QWidget* focus) {
    if (event->type() != QEvent::KeyPress)
        return false; // key-down and its repeats only
    if (event->key() == Qt::Key_Escape) {
        if (onClose)
            onClose();
        return true;
    }
    // In an editable field the arrows move the caret. With page navigation off the keys go on to
    // the widgets, which lets the continuous PDF layout scroll with them.
    if (!pageNavigationEnabled || isEditable(focus))
        return false;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        if (onNext)
            onNext();
        return true;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        if (onPrevious)
            onPrevious();
        return true;
    default:
        return false;
    }
}

bool ReaderKeyboardScope::eventFilter(QObject* watched, QEvent* event) {
    // The cheap tests come first, since this runs for every event of the application. A hidden
    // reader claims no keys.
    if (event->type() != QEvent::KeyPress || !_child || !_child->isVisible())
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    // A key press travels from the focused widget up through its parents; look at it once, where it
    // starts, and only when it starts inside the reader.
    if (!target || (target != _child && !_child->isAncestorOf(target)))
        return false;
    QWidget* focus = QApplication::focusWidget();
    // With no focus widget Qt sends the key to the window, which passes the test above only when
    // the reader is that window itself. isAncestorOf() stops at window borders, so keys typed in a
    // separate dialog stay there.
    if (target != focus && !(focus == nullptr && target == target->window()))
        return false;
    return _handleKeyEvent(static_cast<QKeyEvent*>(event), target);
}

// --- frame ---

DigitalReaderFrame::Seams& DigitalReaderFrame::seams() {
    // One set for the whole process. The PDF backend is read while a frame is built and the
    // archive factory when the EPUB load begins, so a replacement has to be set before the frame
    // is made.
    static Seams seams;
    return seams;
}

// The order matters: _turn has to exist before _buildPdf() gives it the views, and _header before
// the first _renderHeader(). The title and callbacks are moved into members, so the body uses
// _title and _onClose rather than the emptied parameters.
DigitalReaderFrame::DigitalReaderFrame(QString title, QString format, QUrl uri, OnProgress onProgress,
                                       std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _uri(std::move(uri)), _onProgress(std::move(onProgress)),
      _onClose(std::move(onClose)), _isPdf(format.toLower() == QLatin1String("pdf")) {
    setObjectName(QStringLiteral("digital-reader-frame"));
    // It takes the focus when it opens (its keys turn and scroll the pages): named by its book.
    setAccessibleName(_title);
    setFocusPolicy(Qt::StrongFocus);
    // Starts at the first position, page 1 of a PDF or chapter index 0 of an EPUB, so merely
    // opening a book at its beginning reports no progress.
    _reportedPosition = _isPdf ? 1 : 0;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _keys = new ReaderKeyboardScope(this);
    _keys->onPrevious = [this] { _isPdf ? _movePdfPage(-1) : _moveEpubPage(-1); };
    _keys->onNext = [this] { _isPdf ? _movePdfPage(+1) : _moveEpubPage(+1); };
    _keys->onClose = [this] {
        if (_onClose)
            _onClose();
    };

    // The page turn reaches the frame through these callbacks alone: it reads spread positions,
    // clip widths and the count of painted pages, and writes back the page.
    DigitalReaderPageTurn::Host turnHost;
    turnHost.reader = this;
    turnHost.sourceKind = digitalReaderSourceKind(_uri);
    turnHost.paintSerial = [this] { return _paintSerial; };
    turnHost.spreadState = [this](int page) {
        return _pdfBookSpreadMatrix(page, _scaleMode, _selectedPdfScale());
    };
    turnHost.clipWidth = [this](QSizeF size, int page, bool single) {
        return single ? _pdfSinglePageClipWidth(size, page) : _pdfBookSpreadClipWidthFor(size, page);
    };
    // Stores the page without drawing anything; the render callback below brings overlays and
    // header up to date.
    turnHost.setPage = [this](int page) { _currentPage = page; };
    turnHost.render = [this](bool header) {
        _renderPdfOverlays();
        if (header)
            _renderHeader();
    };
    turnHost.text = [this](const char* key) { return _text(key); };
    turnHost.snapshot = [](int which) -> std::optional<QImage> {
        return seams().snapshot ? seams().snapshot(which) : std::nullopt;
    };
    _turn = new DigitalReaderPageTurn(std::move(turnHost), this);

    DigitalReaderHeader::Actions actions;
    actions.back = [this] {
        if (_onClose)
            _onClose();
    };
    actions.stepScale = [this](int direction) { _stepPdfScale(direction); };
    actions.chooseScale = [this](PdfScaleMode mode) { _applyPdfScale(mode); };
    actions.chooseLayout = [this](DigitalReaderLayout layout) {
        _setReaderLayout(layout);
        _renderHeader();
    };
    _header = new DigitalReaderHeader(
        _title, _isPdf, [this](const char* key) { return _text(key); },
        [this](QWidget* widget, std::function<void()> apply) { _translated(widget, std::move(apply)); },
        std::move(actions), this);
    _header->setAfterTextDirection(_afterText());
    _placeHeader();
    column->addWidget(_header);
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("digital-reader-content"));
    // The filter serves both book kinds: a resize places the PDF pieces again, and the first paint
    // lets the EPUB load begin.
    _content->installEventFilter(this);
    column->addWidget(_content, 1);
    if (_isPdf)
        _buildPdf();
    else
        _buildEpub();
    _renderHeader();
}

DigitalReaderFrame::~DigitalReaderFrame() {
    // Set before anything is taken down, so that code called during the teardown already sees the
    // reader as closed.
    _closed = true;
    _turn->close();
    // The document goes before whoever made the file may delete it.
    if (_pdfModel)
        _pdfModel->close();
}

QString DigitalReaderFrame::_text(const char* key) const {
    return OpacStrings::get(opacLanguageOf(this), QString::fromLatin1(key));
}

bool DigitalReaderFrame::turnIdle() const {
    return _turn->idle();
}

bool DigitalReaderFrame::turning() const {
    return _turn->turning();
}

QVariantAnimation* DigitalReaderFrame::turnAnimation() const {
    return _turn->animation();
}

// Runs the setter at once and keeps it for later language changes, so each text is written in one
// place. The setter may capture plain pointers; the stored guard on the widget decides whether it
// is run again.
void DigitalReaderFrame::_translated(QWidget* widget, std::function<void()> apply) {
    apply();
    _translations << qMakePair(QPointer<QWidget>(widget), std::move(apply));
}

void DigitalReaderFrame::_retranslate() {
    // An entry whose widget has been deleted is skipped, as its setter would touch freed objects.
    for (const auto& [widget, apply] : std::as_const(_translations))
        if (widget)
            apply();
    _renderHeader();
    if (_pdfView)
        _renderPdfOverlays();
}

void DigitalReaderFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // changeEvent() ignores a language change while the reader is hidden, so the texts are brought
    // up to date on showing.
    _retranslate();
    setFocus(Qt::OtherFocusReason);
}

// The reader holds the focus when it opens: in the continuous layout the keys that no control of it
// took scroll the PDF view, as they do when the view itself has the focus.
void DigitalReaderFrame::keyPressEvent(QKeyEvent* event) {
    // In the pages layout the arrow keys belong to the keyboard scope, which turns whole spreads
    // instead.
    if (_pdfView && _layout == DigitalReaderLayout::continuous && _pdfView->handleKey(event))
        return;
    QWidget::keyPressEvent(event);
}

// Watches without consuming: both cases fall through to the base class, so the content still gets
// its resize and paint events.
bool DigitalReaderFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _content && event->type() == QEvent::Resize && _pdfView)
        _renderPdfOverlays();
    if (watched == _content && event->type() == QEvent::Paint)
        _contentPainted = true;
    return QWidget::eventFilter(watched, event);
}

void DigitalReaderFrame::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        // The buttons that show their arrow after the text stand in the other direction.
        if (_next)
            _next->setLayoutDirection(_afterText());
        // The header has arrow buttons of its own kind, so it gets the same direction as _next.
        _header->setAfterTextDirection(_afterText());
        if (_pdfView)
            _renderPdfOverlays();
    }
    // While hidden nothing is done, because showEvent() translates everything again.
    if (event->type() == QEvent::LocaleChange && isVisible())
        _retranslate();
}

// --- header ---

void DigitalReaderFrame::_placeHeader() {
    // Uses the width of the whole window where there is one, not that of the frame, which may be
    // narrower.
    _header->place(window() ? window()->width() : width());
}

void DigitalReaderFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeHeader();
    if (_pdfView)
        _renderPdfOverlays();
}

// In the continuous layout the current page is wrapped as a spread of one, so that label and
// header need no case for it.
PdfBookSpread DigitalReaderFrame::_shownSpread() const {
    return _layout == DigitalReaderLayout::pages ? pdfBookSpreadForPage(_currentPage, _pageCount)
                                                 : PdfBookSpread{_currentPage, _currentPage};
}

QString DigitalReaderFrame::_pdfPageRangeLabel() const {
    return pdfPageRangeLabel(_shownSpread(), _pageCount);
}

// Hands the header a complete state each time instead of single changes, so calling it once too
// often does no harm. An EPUB gets an empty scale label.
void DigitalReaderFrame::_renderHeader() {
    DigitalReaderHeader::State state;
    state.pageCount = _pageCount;
    state.spread = _shownSpread();
    state.scaleLabel = _isPdf ? _pdfCurrentScaleLabel() : QString();
    state.scaleMode = _scaleMode;
    state.customZoom = _customZoom.has_value();
    state.layout = _layout;
    _header->render(state);
}

// A zoom set by hand comes before the chosen mode. No value means one of the fit modes, whose zoom
// follows from the size of view and page.
std::optional<double> DigitalReaderFrame::_selectedPdfScale() const {
    return _customZoom ? _customZoom : pdfScaleFor(_scaleMode);
}

QString DigitalReaderFrame::_pdfCurrentScaleLabel() const {
    const auto selected = _selectedPdfScale();
    if (!selected)
        return _scaleMode == PdfScaleMode::fitWidth ? _text("readerFitWidth") : _text("readerFitPage");
    // Shows the zoom the view really has, which may differ from the chosen one after clamping;
    // before the view is ready the chosen one has to do.
    return pdfZoomPercentText(_pdfView && _pdfView->isReady() ? _pdfView->zoom() : *selected);
}

// --- layouts ---

void DigitalReaderFrame::_setReaderLayout(DigitalReaderLayout next) {
    if (next == _layout)
        return;
    // The view's own page is preferred, because it follows every scroll; the stored one serves
    // until the view has a page.
    int anchor = _currentPage;
    if (_pdfView && _pdfView->isReady() && _pdfView->currentPageNumber())
        anchor = *_pdfView->currentPageNumber();
    anchor = std::clamp(anchor, 1, std::max(_pageCount, 1));
    // Each switch gets a new number, and the deferred steps below stop when theirs is no longer
    // the latest. Without it, two quick switches would let the first one move the view to its old
    // target.
    const int generation = ++_layoutGeneration;
    // A turn under way works on the old layout's spreads, so it ends before the layout changes.
    _turn->cancel();
    _layout = next;
    _keys->pageNavigationEnabled = next == DigitalReaderLayout::pages;
    // The pages layout is anchored at the first page of a spread: where pages 4 and 5 face each
    // other, an anchor of 5 becomes 4.
    const int target =
        next == DigitalReaderLayout::pages ? pdfBookSpreadForPage(anchor, _pageCount).start : anchor;
    if (_isPdf) {
        _currentPage = std::max(1, target);
        // Until the view is anchored again, the pages it passes on the way are not the member's.
        _reanchoring = _pdfReady && _pdfView->isReady();
        // setLayoutMode() lays the pages out again but keeps the old origin, which means nothing
        // in the new arrangement; the steps below put that right.
        _pdfView->setLayoutMode(next == DigitalReaderLayout::pages ? PdfView::Layout::Spreads
                                                                   : PdfView::Layout::Continuous);
        _renderPdfOverlays();
    } else {
        _renderEpub();
    }
    _renderHeader();
    // A PDF that is not loaded yet needs no anchor, since _onPdfLoadFinished() applies the scale
    // in whatever layout is then set.
    if (!_isPdf || !_pdfReady || !_pdfView->isReady())
        return;
    QPointer<DigitalReaderFrame> self(this);
    // The anchor takes two frames: one to lay out with the geometry set above, the next to move
    // the view. Each step checks again, as the reader may have been closed, switched or shrunk to
    // nothing between them.
    opacAfterFrame(this, [self, generation, target] {
        if (!self || self->_closed || self->_layoutGeneration != generation)
            return;
        if (!self->_pdfView->isReady()) {
            // Giving up must still lower the flag, or _onPdfPageChanged() would ignore page
            // changes from then on.
            self->_reanchoring = false;
            return;
        }
        self->_pdfView->relayout();
        opacAfterFrame(self, [self, generation, target] {
            if (!self || self->_closed || self->_layoutGeneration != generation)
                return;
            if (!self->_pdfView->isReady()) {
                self->_reanchoring = false;
                return;
            }
            self->_restorePdfLayoutAnchor(target, generation);
        });
    });
}

// Moves the view to the page in the new layout and keeps the scale, including a zoom set by hand,
// which _applyPdfScale() would drop. Fit modes are computed afresh, because the two layouts fit
// different rectangles.
void DigitalReaderFrame::_restorePdfLayoutAnchor(int page, int generation) {
    page = std::clamp(page, 1, std::max(_pageCount, 1));
    const auto zoom = _selectedPdfScale();
    PdfView::ViewState target;
    if (_layout == DigitalReaderLayout::pages)
        target = _pdfBookSpreadMatrix(page, _scaleMode, zoom);
    else if (!zoom)
        target = _scaleMode == PdfScaleMode::fitWidth ? _pdfView->fitPageWidth(page)
                                                      : _pdfView->fitWholePage(page);
    else
        target = _pdfView->centreAt(_pdfView->pageLayout().pageRects.value(page - 1).center(), *zoom);
    _pdfView->setViewState(target);
    // setViewState() emits signals, and a handler may have closed the reader or switched the
    // layout again in the meantime.
    if (_closed || _layoutGeneration != generation)
        return;
    // Lowered once the view stands where it should but before setCurrentPage(), so that a page
    // change it emits is let through and can be reported.
    _reanchoring = false;
    _currentPage = page;
    _pdfView->setCurrentPage(page);
    _renderPdfOverlays();
    _renderHeader();
}

// --- PDF ---

void DigitalReaderFrame::_buildPdf() {
    // The pieces below are children of _content without a layout; _renderPdfOverlays() gives them
    // their places, visibility and stacking order.
    _pdfModel = new PdfDocumentModel(seams().pdfBackend, this);
    _pdfView = new PdfView(_pdfModel, _content);
    _track = new PdfScrollTrack(_pdfView, _text("readerScrollPosition"), _content);
    _thumb = new PdfPageThumb(_pdfView, _text("readerScrollPosition"), _content);
    _translated(_track, [this] {
        _track->setToolTip(_text("readerScrollPosition"));
        _track->setAccessibleName(_text("readerScrollPosition"));
        _thumb->setAccessibleName(_text("readerScrollPosition"));
    });
    _turnView = new PdfTurnSnapshot(_content);
    _turnView->hide();
    _turn->setViews(_pdfView, _turnView);
    _spine = new QWidget(_content);
    _spine->setObjectName(QStringLiteral("digital-reader-spine"));
    // The shading lies over the middle of the view, and a click there has to reach the view below
    // to turn the page.
    _spine->setAttribute(Qt::WA_TransparentForMouseEvents);
    _spine->setStyleSheet(
        QStringLiteral("#digital-reader-spine { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                       "stop:0 rgba(0,0,0,0), stop:0.5 rgba(0,0,0,46), stop:1 rgba(0,0,0,0)); }"));
    _spine->hide();

    _navBar = new QFrame(_content);
    _navBar->setObjectName(QStringLiteral("digital-reader-nav"));
    opacFollowThemeStyle(_navBar, [this] {
        const OpacColorScheme scheme = opacSchemeOf(this);
        return QStringLiteral(
                   "#digital-reader-nav { background: %1; border: 1px solid %2; border-radius: 22px; }")
            .arg(pagestyle::cssColor(scheme.surface), pagestyle::cssColor(scheme.outlineVariant));
    });
    auto* nav = new QHBoxLayout(_navBar);
    nav->setContentsMargins(6, 4, 6, 4);
    nav->setSpacing(6);
    _previous = new QToolButton(_navBar);
    _previous->setObjectName(QStringLiteral("digital-reader-previous"));
    // The setter runs at once inside _translated(), so the button has its text from the start and
    // not only after a language change.
    _translated(_previous, [this] { _previous->setText(_text("previousPage")); });
    _previous->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _previous->setAutoRaise(true);
    opacSetThemedDirectionalIcon(
        _previous, OpacGlyph::ChevronLeft, [this] { return opacSchemeOf(this).onSurface; }, 20);
    connect(_previous, &QToolButton::clicked, this, [this] { _movePdfPage(-1); });
    _navLabel = new QLabel(_navBar);
    _navLabel->setObjectName(QStringLiteral("digital-reader-nav-range"));
    _navLabel->setAlignment(Qt::AlignCenter);
    _navLabel->setMinimumWidth(80);
    _next = new QToolButton(_navBar);
    _next->setObjectName(QStringLiteral("digital-reader-next"));
    _translated(_next, [this] { _next->setText(_text("nextPage")); });
    _next->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _next->setLayoutDirection(_afterText()); // the chevron after the text
    _next->setAutoRaise(true);
    opacSetThemedDirectionalIcon(
        _next, OpacGlyph::ChevronRight, [this] { return opacSchemeOf(this).onSurface; }, 20);
    connect(_next, &QToolButton::clicked, this, [this] { _movePdfPage(+1); });
    nav->addWidget(_previous);
    nav->addWidget(_navLabel);
    nav->addWidget(_next);
    _navBar->hide();

    _overlay = _loadingOverlay(_content);
    _errorPanel = _message(_content, _text("unableOpenDigital"), true);
    _translated(_errorPanel, [this] {
        _errorPanel->setAccessibleName(_text("unableOpenDigital"));
        // Finds the label by the object name _message() gives it; the two names have to stay the
        // same.
        _errorPanel->findChild<QLabel*>(QStringLiteral("digital-reader-message"))
            ->setText(_text("unableOpenDigital"));
    });
    _errorPanel->setObjectName(QStringLiteral("digital-reader-pdf-error"));
    _errorPanel->hide();

    // Connected before the load is started at the end, so no page paint or page change of the new
    // document is missed.
    connect(_pdfView, &PdfView::pagePainted, this, &DigitalReaderFrame::_onPdfPagePaint);
    connect(_pdfView, &PdfView::pageChanged, this, &DigitalReaderFrame::_onPdfPageChanged);
    connect(_pdfView, &PdfView::viewChanged, this, &DigitalReaderFrame::_onPdfZoomChanged);
    // Comes for mouse drags as well as for touch and touchpad gestures. _onPdfZoomChanged() uses
    // the flag to tell a zoom made by hand from one the reader set.
    connect(_pdfView, &PdfView::interactionChanged, this, [this](bool on) {
        _interacting = on;
        _renderPdfOverlays();
    });
    // The half that was tapped decides the direction: in a view 1000 pixels wide, 500 and above go
    // forward. In the continuous layout a tap does nothing.
    connect(_pdfView, &PdfView::tapped, this, [this](QPointF at) {
        if (_layout == DigitalReaderLayout::pages)
            _movePdfPage(at.x() >= _pdfView->width() / 2.0 ? +1 : -1);
    });
    _renderPdfOverlays();
    // Last, because the result handler uses the views, panels and connections made above.
    opacLaunch(_loadPdf(), QStringLiteral("Digital PDF reader"));
}

// The frame may be deleted while the load is waiting, so the guard is tested before any member is
// read; the short circuit keeps _closed from being touched on a dead object. An empty error text
// means success.
QCoro::Task<> DigitalReaderFrame::_loadPdf() {
    QPointer<DigitalReaderFrame> self(this);
    PdfDocumentModel* model = _pdfModel;
    const QString error = co_await model->load(_uri);
    if (!self || _closed)
        co_return;
    _onPdfLoadFinished(error.isEmpty(), error);
}

// Takes the outcome of the load. A failure settles the loading overlay and shows the error panel,
// and is logged once; a success is handled once, even if it were reported again.
void DigitalReaderFrame::_onPdfLoadFinished(bool ok, const QString& error) {
    const QString source = digitalReaderSourceKind(_uri);
    if (!ok) {
        _pdfFailed = true;
        if (!_pdfErrorLogged) {
            _pdfErrorLogged = true;
            opacLaunch(OpacDiagnostics::log(
                           QStringLiteral("Digital PDF reader failed source=%1 error=%2").arg(source, error)),
                       QStringLiteral("Digital PDF reader"));
        }
        _loadingSettled = true;
        _renderPdfOverlays();
        return;
    }
    if (_pdfLoadHandled)
        return;
    _pdfLoadHandled = true;
    _pdfReady = true;
    // The page count is needed by the spread and label computations of the render calls that
    // follow, so it is set ahead of them.
    _pageCount = _pdfModel->pageCount();
    _pdfView->relayout();
    // relayout() does not work out a current page, so with a fresh view this falls back to page 1.
    _currentPage = _pdfView->currentPageNumber().value_or(1);
    _renderPdfOverlays();
    _renderHeader();
    QPointer<DigitalReaderFrame> self(this);
    // Put off by a frame so that the geometry set by _renderPdfOverlays() has taken effect before
    // a fit mode measures the view.
    opacAfterFrame(this, [self] {
        if (self && !self->_closed)
            self->_applyPdfScale(self->_scaleMode);
    });
    opacLaunch(OpacDiagnostics::log(QStringLiteral("Digital PDF reader opened source=") + source),
               QStringLiteral("Digital PDF reader"));
}

// Counts page paints for the page turn, which reads the number through its host. The first one
// also ends the loading state, a frame later, so the overlay goes away when a page is really on
// the screen.
void DigitalReaderFrame::_onPdfPagePaint(int) {
    ++_paintSerial;
    if (_loadingSettled || _settlePending)
        return;
    // One frame usually paints several pages and signals each; this flag makes them share a single
    // deferred step.
    _settlePending = true;
    QPointer<DigitalReaderFrame> self(this);
    opacAfterFrame(this, [self] {
        if (!self)
            return;
        self->_settlePending = false;
        if (!self->_closed && !self->_loadingSettled) {
            self->_loadingSettled = true;
            self->_renderPdfOverlays();
        }
    });
}

void DigitalReaderFrame::_onPdfPageChanged(int p) {
    // While the view is being re-anchored it passes pages nobody chose to read, and those must
    // neither become current nor be reported.
    if (!_pdfView->isReady() || !_pdfReady || _reanchoring)
        return;
    // The two pages of a spread count as one position, that of the first, so the number does not
    // depend on which of them the view named.
    const int page =
        _layout == DigitalReaderLayout::continuous ? p : pdfBookSpreadForPage(p, _pageCount).start;
    if (page != _currentPage && !_closed) {
        _currentPage = page;
        _renderPdfOverlays();
        _renderHeader();
    }
    // Called even if the page was already current, because the page turn sets _currentPage itself
    // ahead of this; _report() drops what was sent before.
    _reportPdfPage(page);
}

void DigitalReaderFrame::_reportPdfPage(int page) {
    if (_pageCount <= 0)
        return;
    // Page 50 of 200 is reported as 25 percent, and the last page as 100.
    _report(page, double(page) / _pageCount * 100);
}

void DigitalReaderFrame::_report(int position, double percent) {
    // One report per change: zooming, a layout switch or a re-anchored view on the same page or
    // chapter sends nothing.
    if (!_onProgress || position == _reportedPosition)
        return;
    // Stored before the coroutine starts, so the same position is not sent a second time while the
    // first report is still running.
    _reportedPosition = position;
    opacLaunch(_onProgress(percent, QString::number(position)), QStringLiteral("Digital reader progress"));
}

// Connected to viewChanged(), which comes for every scroll as well, so most of the work is making
// sure that the zoom really changed and is a usable number.
void DigitalReaderFrame::_onPdfZoomChanged() {
    if (_closed || !_pdfView->isReady())
        return;
    const double z = _pdfView->zoom();
    if (!std::isfinite(z) || z <= 0)
        return;
    if (_lastZoom && std::abs(z - *_lastZoom) < 0.00001)
        return;
    _lastZoom = z;
    // A zoom made with Ctrl held, by wheel or pinch, or during a gesture becomes the custom zoom
    // and takes the place of the chosen mode. Zooms set by the reader itself are meant to leave
    // the mode as it is.
    if ((QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) || _pdfView->isHandZoom() ||
        _interacting)
        _customZoom = z;
    if (_layout == DigitalReaderLayout::pages)
        _renderPdfOverlays(); // the visible strip follows the zoom
    // In a fit mode the header shows the mode's name, which no zoom changes. Otherwise one refresh
    // is put off to the next frame, and further changes until then share it.
    if (!_selectedPdfScale() || _zoomRefreshPending)
        return;
    _zoomRefreshPending = true;
    QPointer<DigitalReaderFrame> self(this);
    opacAfterFrame(this, [self] {
        if (!self)
            return;
        self->_zoomRefreshPending = false;
        if (!self->_closed)
            self->_renderHeader();
    });
}

// Choosing a mode drops the zoom set by hand. Before the document is ready the choice is only
// remembered, and _onPdfLoadFinished() applies it.
void DigitalReaderFrame::_applyPdfScale(PdfScaleMode mode) {
    _scaleMode = mode;
    _customZoom.reset();
    _renderHeader();
    if (!_pdfReady || !_pdfView->isReady())
        return;
    const auto zoom = pdfScaleFor(mode);
    if (_layout == DigitalReaderLayout::pages) {
        const int page = pdfBookSpreadForPage(_currentPage, _pageCount).start;
        _pdfView->setViewState(_pdfBookSpreadMatrix(page, mode, zoom));
        // Moving the view makes it guess the page from its centre; this sets the page that was
        // meant.
        _pdfView->setCurrentPage(page);
    } else {
        const int page = _pdfView->currentPageNumber().value_or(1);
        // Fit modes have no fixed zoom and move to the top of the current page or show all of it.
        // A fixed scale is applied around the middle of the view, so what was being read stays in
        // sight.
        if (!zoom)
            _pdfView->setViewState(mode == PdfScaleMode::fitWidth ? _pdfView->fitPageWidth(page)
                                                                  : _pdfView->fitWholePage(page));
        else
            _pdfView->zoomAround(*zoom, QPointF(_pdfView->width() / 2.0, _pdfView->height() / 2.0));
    }
    _renderPdfOverlays();
    // Drawn a second time because the percentage comes from the view, which has its new zoom only
    // now.
    _renderHeader();
}

void DigitalReaderFrame::_stepPdfScale(int direction) {
    // Steps from the zoom on the screen, so after a fit or a pinch the next step is taken from
    // there. Without a ready view a fit mode counts as 1.
    const double z = _pdfView && _pdfView->isReady() ? _pdfView->zoom() : _selectedPdfScale().value_or(1);
    if (const auto mode = pdfScaleStep(z, direction))
        _applyPdfScale(*mode);
}

// Lays the spreads out from the page sizes instead of asking the view, whose rectangles may belong
// to the column layout. An index out of range gives an empty rectangle.
QRectF DigitalReaderFrame::_pdfBookSpreadRect(int page) const {
    const PdfBookSpreadLayout strip = layoutPdfBookSpreads(_pdfModel->pageSizes());
    const int index = pdfBookSpreadIndex(page, _pdfModel->pageCount());
    return strip.spreadRects.value(index);
}

// Where the view has to stand to show the spread of a page. A fixed zoom and the fit of the whole
// page centre the spread; the fit to width starts at its top, as the lower part may not fit. The
// lower limits of 1 keep an empty view or rectangle from giving a zoom of 0 or a division by 0.
PdfView::ViewState DigitalReaderFrame::_pdfBookSpreadMatrix(int page, PdfScaleMode mode,
                                                            std::optional<double> zoom) const {
    const QRectF r = _pdfBookSpreadRect(page);
    const QSizeF v = _pdfView->viewSize();
    if (zoom)
        return _pdfView->centreAt(r.center(), *zoom);
    if (mode == PdfScaleMode::fitPage) {
        // The zoom the visible strip is cut for (pdfBookSpreadViewportWidth): 8 free on every side,
        // so no edge of the spread is cut off.
        const double z = std::min(std::max(v.width() - 16, 1.0) / std::max(r.width(), 1.0),
                                  std::max(v.height() - 16, 1.0) / std::max(r.height(), 1.0));
        return _pdfView->centreAt(r.center(), z);
    }
    const double z = std::max(v.width() - 16, 1.0) / std::max(r.width(), 1.0);
    // The centre is chosen so that the spread's top edge lands 8 pixels below the view's: half the
    // view's height less 8, in document units, below that edge.
    return _pdfView->centreAt(QPointF(r.center().x(), r.top() + (v.height() / 2 - 8) / z), z);
}

// How wide a strip of the view to draw, so that neighbouring spreads stay hidden. Until a page
// count is known the full width is given, which clips nothing.
double DigitalReaderFrame::_pdfBookSpreadClipWidthFor(QSizeF size, int page) const {
    if (!_pdfReady || !_pdfView->isReady() || _pageCount <= 0)
        return size.width();
    return pdfBookSpreadViewportWidth(size, _pdfBookSpreadRect(page),
                                      !_customZoom && _scaleMode == PdfScaleMode::fitPage,
                                      _selectedPdfScale());
}

double DigitalReaderFrame::_pdfSinglePageClipWidth(QSizeF size, int page) const {
    const QRectF r = _pdfBookSpreadRect(page);
    // Works the zoom back out of the strip's width, which holds 8 pixels on either side: a strip
    // of 1016 for a spread 1000 wide gives 1, and a single page of 500 then gets 500 + 8 = 508.
    const double zoom =
        std::max((_pdfBookSpreadClipWidthFor(size, page) - 16) / std::max(r.width(), 1.0), 0.0);
    const QRectF pageRect = layoutPdfBookSpreads(_pdfModel->pageSizes()).pageRects.value(page - 1);
    return std::min(size.width(), pageRect.width() * zoom + 8);
}

// Brings every piece over the content in line with the present state, and may be called after any
// change. The later a piece is raised the higher it lies: shading, navigation bar, error panel and
// on top the loading overlay.
void DigitalReaderFrame::_renderPdfOverlays() {
    if (!_pdfView)
        return;
    const QRect content = _content->rect();
    const bool pages = _layout == DigitalReaderLayout::pages;
    const bool ready = _pdfReady && !_pdfFailed;
    // In the pages layout the navigation bar has a band of its own below the spread, so that it
    // never covers a page and a whole page fits above it.
    const int barHeight = _navBar->sizeHint().height();
    // The bar stands 16 above the lower edge, so the extra 24 leave 8 between it and the view. The
    // band takes at most half the height, which keeps some view in a very low window.
    const QRect area =
        pages && ready ? content.adjusted(0, 0, 0, -std::min(content.height() / 2, barHeight + 24)) : content;
    _pdfView->setGeometry(area);
    // Set after the geometry, with the size of the reduced area, so that the strip fits the view
    // as it is now.
    _pdfView->setClipWidth(pages ? _pdfBookSpreadClipWidthFor(area.size(), _currentPage) : -1);
    _pdfView->setCursor(!pages                                        ? Qt::ArrowCursor
                        : _interacting                                ? Qt::ClosedHandCursor
                        : _pdfView->isReady() && _pdfView->zoom() > 1 ? Qt::OpenHandCursor
                                                                      : Qt::PointingHandCursor);

    _track->setVisible(!pages && ready);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _track->setGeometry(rtl ? 0 : area.width() - PdfScrollTrack::kWidth, 0, PdfScrollTrack::kWidth,
                        area.height());
    // place() below has the final say and hides the thumb again when the document fits in the
    // view.
    _thumb->setVisible(!pages && ready);
    if (!pages && ready)
        _thumb->place();
    else
        _thumb->hide();

    _turnView->setGeometry(area);
    // The snapshot view lies over the PDF view while a turn needs it; it has to go in any other
    // state, or a still picture would cover the live pages.
    if (pages && _turn->covering()) {
        _turnView->show();
        _turnView->raise();
    } else {
        _turnView->hide();
    }
    const PdfBookSpread spread = pdfBookSpreadForPage(_currentPage, _pageCount);
    _spine->setVisible(pages && ready && !spread.single());
    // Twelve pixels around the middle, where the two pages meet: 494 to 506 in an area 1000 wide.
    _spine->setGeometry(area.width() / 2 - 6, 0, 12, area.height());
    _spine->raise();

    _navBar->setVisible(pages && ready);
    if (pages && ready) {
        // While a turn is running both buttons are off, and at the ends the one that leads nowhere
        // is.
        const bool idle = !_turn->busy();
        _previous->setEnabled(idle && spread.start >= 2);
        _next->setEnabled(idle && spread.end < _pageCount);
        _navLabel->setText(_pdfPageRangeLabel());
        announceName(_navLabel, _text("readerPages") + QLatin1Char(' ') + _pdfPageRangeLabel());
        // The text was just changed, so the bar has to measure itself again before its hint is
        // used to centre it.
        _navBar->adjustSize();
        // In a narrow window the bar is squeezed to leave 8 pixels free on each side.
        const int w = std::min(_navBar->sizeHint().width(), content.width() - 16);
        _navBar->setGeometry((content.width() - w) / 2, content.height() - _navBar->sizeHint().height() - 16,
                             w, _navBar->sizeHint().height());
        _navBar->raise();
    }
    _errorPanel->setGeometry(content);
    _errorPanel->setVisible(_pdfFailed);
    if (_pdfFailed)
        _errorPanel->raise();
    _overlay->setGeometry(content);
    _overlay->setVisible(!_loadingSettled);
    if (!_loadingSettled)
        _overlay->raise();
}

// Starts a turn and leaves the rest to _turn, which writes the new page back through its host;
// _currentPage does not change here.
void DigitalReaderFrame::_movePdfPage(int direction) {
    if (!_pdfReady || !_pdfView || !_pdfView->isReady() || _pageCount <= 0)
        return;
    _turn->turn(_currentPage, direction, _pageCount);
}

// --- shared pieces ---

QWidget* DigitalReaderFrame::_loadingOverlay(QWidget* parent) {
    auto* overlay = new QFrame(parent);
    overlay->setObjectName(QStringLiteral("digital-reader-loading"));
    // The style is given as a function so that the colours can be worked out again for another
    // theme. At 94 percent the page below shows through faintly.
    opacFollowThemeStyle(overlay, [this] {
        QColor surface = opacSchemeOf(this).surface;
        surface.setAlphaF(0.94);
        return QStringLiteral("#digital-reader-loading { background: rgba(%1, %2, %3, %4); }")
            .arg(surface.red())
            .arg(surface.green())
            .arg(surface.blue())
            .arg(surface.alphaF());
    });
    const QString title = _text("readerLoadingTitle");
    const QString help = _text("readerLoadingHelp");
    auto* column = new QVBoxLayout(overlay);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(10);
    // With animations reduced a still hourglass takes the place of the turning circle.
    if (readerReduceAnimations()) {
        auto* glass = new QLabel(overlay);
        opacSetThemedPixmap(
            glass, kHourglass, [this] { return opacSchemeOf(this).primary; }, 40);
        column->addWidget(glass, 0, Qt::AlignHCenter);
    } else {
        auto* circle = new OpacProgressCircle(40, overlay);
        circle->setColor(opacSchemeOf(this).primary);
        column->addWidget(circle, 0, Qt::AlignHCenter);
    }
    auto* heading = new QLabel(title, overlay);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    auto* helpLabel = new QLabel(help, overlay);
    helpLabel->setAlignment(Qt::AlignCenter);
    QFont small = helpLabel->font();
    // A tenth smaller than the default: 10 points become 9.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    helpLabel->setFont(small);
    opacFollowThemeStyle(helpLabel, [helpLabel] {
        return QStringLiteral("color: %1;").arg(pagestyle::cssColor(pagestyle::mutedText(helpLabel)));
    });
    column->addWidget(heading);
    column->addWidget(helpLabel);
    // The container speaks for its children.
    heading->setAccessibleName(QStringLiteral(" "));
    helpLabel->setAccessibleName(QStringLiteral(" "));
    // One entry for the whole overlay: the panel's accessible name is put together from the two
    // labels, so it has to be set after both texts.
    _translated(overlay, [this, overlay, heading, helpLabel] {
        heading->setText(_text("readerLoadingTitle"));
        helpLabel->setText(_text("readerLoadingHelp"));
        overlay->setAccessibleName(heading->text() + QStringLiteral(". ") + helpLabel->text());
    });
    return overlay;
}

// A centred text, with an icon on request. The label has a fixed object name by which it can be
// found again; the panel itself has none, and the callers give it their own.
QWidget* DigitalReaderFrame::_message(QWidget* parent, const QString& text, bool errorIcon) {
    auto* panel = new QWidget(parent);
    panel->setAccessibleName(text);
    auto* column = new QVBoxLayout(panel);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(12);
    if (errorIcon) {
        auto* icon = new QLabel(panel);
        opacSetThemedPixmap(
            icon, OpacGlyph::ErrorOutline, [this] { return opacSchemeOf(this).error; }, 40);
        column->addWidget(icon, 0, Qt::AlignHCenter);
    }
    auto* label = new QLabel(text, panel);
    label->setObjectName(QStringLiteral("digital-reader-message"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    return panel;
}

// --- EPUB ---

void DigitalReaderFrame::_buildEpub() {
    _epubArea = new QWidget(_content);
    auto* fill = new QVBoxLayout(_content);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(_epubArea);
    _epubStack = new QStackedLayout(_epubArea);
    // One widget of the stack shows at a time, so the two layouts can both be kept alive in it.
    _epubStack->setStackingMode(QStackedLayout::StackOne);
    // Puts up the loading overlay, which has to be there before the coroutine below starts waiting
    // for its first paint.
    _renderEpub();
    if (!_epubStarted) {
        _epubStarted = true;
        opacLaunch(_loadEpubChapters(), QStringLiteral("Digital EPUB reader"));
    }
}

// Waits for the loading overlay to be painted, reads the chapters, and turns any failure into a
// message key for _renderEpub(). The guard is tested after each wait, since the frame may be gone
// by then.
QCoro::Task<> DigitalReaderFrame::_loadEpubChapters() {
    QPointer<DigitalReaderFrame> self(this);
    // Not inside the constructor: the loading overlay is on the screen first (a reader that is not
    // shown waits a moment at most).
    for (int wait = 0; wait < 10; ++wait) {
        // Ten rounds of 10 milliseconds: after about a tenth of a second loading starts even if
        // nothing was painted.
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if (!self || _closed)
            co_return;
        if (_contentPainted)
            break;
    }
    QString failure;
    QList<EpubChapter> chapters;
    try {
        EpubArchiveFactory archive = seams().epubArchive;
        chapters = co_await loadEpub(_uri, archive);
    } catch (const DigitalReaderException& error) {
        failure = error.messageKey;
    } catch (const std::exception&) {
        failure = QStringLiteral("unableOpenDigital");
    }
    if (!self || _closed)
        co_return;
    // Cleared on failure too. _renderEpub() tests it first and would otherwise keep the loading
    // overlay up.
    _epubPending = false;
    if (failure.isEmpty())
        _epubChapters = std::move(chapters);
    else
        _epubFailureKey = failure;
    _renderEpub();
}

// Chooses what the EPUB area shows from the state, in this order: loading, failure, no chapters,
// continuous layout, pages. It may be called again at any time; the two reading views are built on
// first use and then kept.
void DigitalReaderFrame::_renderEpub() {
    // Clears overlays and messages as long as no reading view exists. Once there is one, the stack
    // is left alone, so a switch of layout finds the other view as it was.
    while (_epubStack->count() > 0 && !_continuous && !_pager) {
        QWidget* old = _epubStack->widget(0);
        _epubStack->removeWidget(old);
        old->deleteLater();
    }
    auto showOnly = [this](QWidget* widget) {
        if (_epubStack->indexOf(widget) < 0)
            _epubStack->addWidget(widget);
        _epubStack->setCurrentWidget(widget);
    };
    if (_epubPending) {
        showOnly(_loadingOverlay(_epubArea));
        return;
    }
    if (!_epubChapters) {
        QWidget* message =
            _message(_epubArea, OpacStrings::get(opacLanguageOf(this), _epubFailureKey), false);
        message->setObjectName(QStringLiteral("digital-reader-epub-error"));
        showOnly(message);
        return;
    }
    // Set before the views are connected, as their handlers use it to work out the percentage.
    _chapterCount = int(_epubChapters->size());
    if (_chapterCount == 0) {
        QWidget* message = _message(_epubArea, _text("epubNoChapters"), false);
        message->setObjectName(QStringLiteral("digital-reader-epub-empty"));
        showOnly(message);
        return;
    }
    if (_layout == DigitalReaderLayout::continuous) {
        if (!_continuous) {
            _continuous = new EpubContinuousView(*_epubChapters, _epubArea);
            // Only the layout on the screen reports: the hidden one still follows its own geometry.
            connect(_continuous, &EpubContinuousView::chapterInViewChanged, this, [this](int index) {
                if (_layout == DigitalReaderLayout::continuous)
                    _saveProgress(index, _chapterCount);
            });
        }
        showOnly(_continuous);
        return;
    }
    if (!_pager) {
        auto* page = new QWidget(_epubArea);
        page->setObjectName(QStringLiteral("digital-reader-epub-pages"));
        auto* grid = new QGridLayout(page);
        grid->setContentsMargins(0, 0, 0, 0);
        _pager = new EpubPager(*_epubChapters, page);
        // The pager fills all three columns and the buttons lie in the outer two of the same row,
        // over its edges.
        grid->addWidget(_pager, 0, 0, 1, 3);
        // Previous and next point along the reading direction, outward at their edges, and turn
        // with it when the language changes while the book is open.
        _chapterPrevious = readerIconButton(page, "digital-reader-chapter-previous", OpacGlyph::ChevronLeft,
                                            _text("previousPage"), true);
        _chapterNext = readerIconButton(page, "digital-reader-chapter-next", OpacGlyph::ChevronRight,
                                        _text("nextPage"), true);
        for (QToolButton* button : {_chapterPrevious, _chapterNext}) {
            // The key points to a literal, which lives as long as the program, so the stored
            // setter may capture the pointer.
            const char* key = button == _chapterNext ? "nextPage" : "previousPage";
            _translated(button, [this, button, key] {
                button->setToolTip(_text(key));
                button->setAccessibleName(_text(key));
            });
        }
        grid->addWidget(_chapterPrevious, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
        grid->addWidget(_chapterNext, 0, 2, Qt::AlignTrailing | Qt::AlignVCenter);
        connect(_chapterPrevious, &QToolButton::clicked, this, [this] { _moveEpubPage(-1); });
        connect(_chapterNext, &QToolButton::clicked, this, [this] { _moveEpubPage(+1); });
        connect(_pager, &EpubPager::pageChanged, this, [this](int index) {
            // Like the continuous view, the hidden pager must not report chapters.
            if (_layout != DigitalReaderLayout::pages)
                return;
            _chapterIndex = index;
            // Called again for the state of the two buttons; the pager exists by now, so nothing
            // is rebuilt.
            _renderEpub();
            _saveProgress(index, _chapterCount);
        });
        // The stack holds the page around the pager, not the pager itself, so the pager carries a
        // pointer to it for later calls, where the local variable is gone.
        _pager->setProperty("page", QVariant::fromValue(static_cast<void*>(page)));
        _epubStack->addWidget(page);
    }
    QWidget* page = static_cast<QWidget*>(_pager->property("page").value<void*>());
    _epubStack->setCurrentWidget(page);
    // The buttons share their cells with the pager and have to be raised to lie above it and get
    // the clicks.
    _chapterPrevious->raise();
    _chapterNext->raise();
    // Chapter indexes start at 0: with 5 chapters, index 0 disables the way back and index 4 the
    // way on.
    _chapterPrevious->setEnabled(_chapterIndex >= 1);
    _chapterNext->setEnabled(_chapterIndex < _chapterCount - 1);
}

// The pager is hidden in the continuous layout, so the page keys and buttons do nothing there. The
// chapter index follows later, through the pager's pageChanged().
void DigitalReaderFrame::_moveEpubPage(int delta) {
    if (!_pager || !_pager->isVisible() || _chapterCount <= 0)
        return;
    _pager->animateTo(_pager->page() + delta);
}

void DigitalReaderFrame::_saveProgress(int index, int count) {
    _chapterIndex = index;
    if (count == 0)
        return;
    // The position sent is the index from 0, but the percentage counts the chapter as read: index
    // 0 of 4 gives 25, index 3 gives 100.
    _report(index, double(index + 1) / count * 100);
}

} // namespace opac
