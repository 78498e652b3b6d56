#include "digital/digital_reader_frame.h"

#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "digital/digital_epub_view.h"
#include "digital/digital_pdf_turn.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_menu_popup.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_theme.h"

#include <QAccessible>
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
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cxxabi.h>

#include <chrono>
#include <cmath>
#include <typeinfo>

namespace opac {

namespace {

constexpr OpacGlyph kAdd = OpacGlyph(0xe145);
constexpr OpacGlyph kRemove = OpacGlyph(0xe15b);
constexpr OpacGlyph kViewStream = OpacGlyph(0xe8f2);
constexpr OpacGlyph kOpenBook = OpacGlyph(0xea19);
constexpr OpacGlyph kHourglass = OpacGlyph(0xe88b);
constexpr OpacGlyph kDropDown = OpacGlyph(0xe5c5);
constexpr int kCompactBelow = 900;
constexpr int kTurnMs = 900;
constexpr int kSnapshotFrames = 12;

QString typeName(const std::exception& error) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    QString text = QString::fromLatin1(status == 0 && name ? name : typeid(error).name());
    std::free(name);
    return text;
}

void announce(QWidget* widget, const QString& name) {
    if (widget->accessibleName() == name)
        return;
    widget->setAccessibleName(name);
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QToolButton* iconButton(QWidget* parent, const char* key, OpacGlyph glyph, const QString& tip,
                        bool directional = false) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(key));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(40, 38);
    button->setCursor(Qt::PointingHandCursor);
    auto color = [button] { return opacSchemeOf(button).onSurface; };
    if (directional)
        opacSetThemedDirectionalIcon(button, glyph, color, 20);
    else
        opacSetThemedIcon(button, glyph, color, 20);
    return button;
}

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
    return !QApplication::isEffectEnabled(Qt::UI_General);
#else
    return false;
#endif
}

// --- keys ---

ReaderKeyboardScope::ReaderKeyboardScope(QWidget* child) : QObject(child), _child(child) {
    qApp->installEventFilter(this);
}

bool ReaderKeyboardScope::_handleKeyEvent(QKeyEvent* event, const QWidget* focus) {
    if (event->type() != QEvent::KeyPress)
        return false; // key-down and its repeats only
    if (event->key() == Qt::Key_Escape) {
        if (onClose)
            onClose();
        return true;
    }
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
    if (event->type() != QEvent::KeyPress || !_child || !_child->isVisible())
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    // A key press travels from the focused widget up through its parents; look at it once, where it
    // starts, and only when it starts inside the reader.
    if (!target || (target != _child && !_child->isAncestorOf(target)))
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (target != focus && !(focus == nullptr && target == target->window()))
        return false;
    return _handleKeyEvent(static_cast<QKeyEvent*>(event), target);
}

// --- frame ---

DigitalReaderFrame::Seams& DigitalReaderFrame::seams() {
    static Seams seams;
    return seams;
}

DigitalReaderFrame::DigitalReaderFrame(QString title, QString format, QUrl uri, OnProgress onProgress,
                                       std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _uri(std::move(uri)), _onProgress(std::move(onProgress)),
      _onClose(std::move(onClose)), _isPdf(format.toLower() == QLatin1String("pdf")) {
    setObjectName(QStringLiteral("digital-reader-frame"));
    setFocusPolicy(Qt::StrongFocus);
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

    _turnAnimation = new QVariantAnimation(this);
    _turnAnimation->setDuration(kTurnMs);
    _turnAnimation->setStartValue(0.0);
    _turnAnimation->setEndValue(1.0);
    connect(_turnAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (_turnView)
            _turnView->setProgress(pdfTurnEase(value.toDouble()));
    });
    connect(_turnAnimation, &QVariantAnimation::finished, this, &DigitalReaderFrame::_onPdfTurnStatus);

    _buildHeader();
    column->addWidget(_header);
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("digital-reader-content"));
    _content->installEventFilter(this);
    column->addWidget(_content, 1);
    if (_isPdf)
        _buildPdf();
    else
        _buildEpub();
    _renderHeader();
}

DigitalReaderFrame::~DigitalReaderFrame() {
    _closed = true;
    _turnAnimation->stop();
    _turnFromImage = _turnToImage = QImage();
    // The document goes before whoever made the file may delete it.
    if (_pdfModel)
        _pdfModel->close();
}

QString DigitalReaderFrame::_text(const char* key) const {
    return OpacStrings::get(opacLanguageOf(this), QString::fromLatin1(key));
}

bool DigitalReaderFrame::turnIdle() const {
    return !_turning && _turnFromImage.isNull() && _turnToImage.isNull() &&
           _turnAnimation->state() != QAbstractAnimation::Running;
}

QCoro::Task<> DigitalReaderFrame::_frame() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(16));
}

void DigitalReaderFrame::_translated(QWidget* widget, std::function<void()> apply) {
    apply();
    _translations << qMakePair(QPointer<QWidget>(widget), std::move(apply));
}

void DigitalReaderFrame::_retranslate() {
    for (const auto& [widget, apply] : std::as_const(_translations))
        if (widget)
            apply();
    _renderHeader();
    if (_pdfView)
        _renderPdfOverlays();
}

void DigitalReaderFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _retranslate();
    setFocus(Qt::OtherFocusReason);
}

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
        for (QToolButton* button : {_next, _scaleBox})
            if (button)
                button->setLayoutDirection(_afterText());
        if (_pdfView)
            _renderPdfOverlays();
    }
    if (event->type() == QEvent::LocaleChange && isVisible())
        _retranslate();
}

// --- header ---

void DigitalReaderFrame::_buildHeader() {
    _header = new QFrame(this);
    _header->setObjectName(QStringLiteral("digital-reader-header"));
    opacFollowThemeStyle(_header, [this] {
        const OpacColorScheme scheme = opacSchemeOf(this);
        return QStringLiteral("#digital-reader-header { background: %1; border-bottom: 1px solid %2; }")
            .arg(pagestyle::cssColor(scheme.surface), pagestyle::cssColor(scheme.outlineVariant));
    });
    _headerGrid = new QGridLayout(_header);
    _headerGrid->setContentsMargins(8, 0, 8, 0);
    _headerGrid->setHorizontalSpacing(8);
    _headerGrid->setVerticalSpacing(0);

    _leading = new QWidget(_header);
    auto* leading = new QHBoxLayout(_leading);
    leading->setContentsMargins(0, 0, 0, 0);
    leading->setSpacing(8);
    _back = pagestyle::backButton(_leading, QStringLiteral("reader-back"), _text("back"), [this] {
        if (_onClose)
            _onClose();
    });
    _translated(_back, [this] { _back->setToolTip(_text("back")); });
    leading->addWidget(_back);
    auto* divider = new QFrame(_leading);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(24);
    _divider = divider;
    leading->addWidget(_divider);
    _pill = new QLabel(_leading);
    _pill->setObjectName(QStringLiteral("digital-reader-page-pill"));
    _pill->setAlignment(Qt::AlignCenter);
    _pill->setMinimumWidth(62);
    _pill->setTextFormat(Qt::RichText);
    opacFollowThemeStyle(_pill, [this] {
        const OpacColorScheme scheme = opacSchemeOf(this);
        return QStringLiteral("#digital-reader-page-pill { border: 1px solid %1; border-radius: 14px; "
                              "padding: 4px 10px; "
                              "color: %2; }")
            .arg(pagestyle::cssColor(scheme.outlineVariant), pagestyle::cssColor(scheme.onSurface));
    });
    leading->addWidget(_pill);

    _titleLabel = new OpacElidedLabel(_title, _header);
    _titleLabel->setObjectName(QStringLiteral("reader-title"));
    _titleLabel->setAlignment(Qt::AlignCenter);
    _titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = _titleLabel->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::ExtraBold);
    _titleLabel->setFont(titleFont);

    _actions = new QWidget;
    auto* actions = new QHBoxLayout(_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    if (_isPdf) {
        _zoomGroup = new QFrame(_actions);
        _zoomGroup->setObjectName(QStringLiteral("digital-reader-zoom"));
        _zoomGroup->setFixedHeight(40);
        opacFollowThemeStyle(_zoomGroup, [this] {
            return QStringLiteral("#digital-reader-zoom { border: 1px solid %1; border-radius: 10px; }")
                .arg(pagestyle::cssColor(opacSchemeOf(this).outlineVariant));
        });
        auto* zoom = new QHBoxLayout(_zoomGroup);
        zoom->setContentsMargins(1, 0, 1, 0);
        zoom->setSpacing(0);
        _zoomOut = iconButton(_zoomGroup, "digital-reader-zoom-out", kRemove, _text("readerZoomOut"));
        _translated(_zoomOut, [this] {
            _zoomOut->setToolTip(_text("readerZoomOut"));
            _zoomOut->setAccessibleName(_text("readerZoomOut"));
        });
        connect(_zoomOut, &QToolButton::clicked, this, [this] { _stepPdfScale(-1); });
        _scaleBox = new QToolButton(_zoomGroup);
        _scaleBox->setObjectName(QStringLiteral("digital-reader-scale"));
        _translated(_scaleBox, [this] { _scaleBox->setToolTip(_text("readerPdfScale")); });
        _scaleBox->setAutoRaise(true);
        _scaleBox->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        _scaleBox->setLayoutDirection(_afterText()); // the arrow after the text
        _scaleBox->setFixedHeight(38);
        opacSetThemedIcon(
            _scaleBox, kDropDown, [this] { return opacSchemeOf(this).onSurface; }, 18);
        connect(_scaleBox, &QToolButton::clicked, this, &DigitalReaderFrame::_openScaleMenu);
        _zoomIn = iconButton(_zoomGroup, "digital-reader-zoom-in", kAdd, _text("readerZoomIn"));
        _translated(_zoomIn, [this] {
            _zoomIn->setToolTip(_text("readerZoomIn"));
            _zoomIn->setAccessibleName(_text("readerZoomIn"));
        });
        connect(_zoomIn, &QToolButton::clicked, this, [this] { _stepPdfScale(+1); });
        zoom->addWidget(_zoomOut);
        zoom->addWidget(_scaleBox);
        zoom->addWidget(_zoomIn);
        actions->addWidget(_zoomGroup);
        actions->addSpacing(8);
    }
    auto* segments = new QFrame(_actions);
    segments->setObjectName(QStringLiteral("digital-reader-layouts"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(1, 1, 1, 1);
    segmentRow->setSpacing(0);
    auto segment = [&](const char* key, OpacGlyph glyph, const QString& text, DigitalReaderLayout layout) {
        auto* button = new QToolButton(segments);
        button->setObjectName(QString::fromLatin1(key));
        button->setText(text);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setFixedHeight(36);
        button->setCursor(Qt::PointingHandCursor);
        opacSetThemedIcon(
            button, glyph, [button] { return opacSchemeOf(button).onSurface; }, 18);
        connect(button, &QToolButton::clicked, this, [this, layout] {
            _setReaderLayout(layout);
            _renderHeader();
        });
        segmentRow->addWidget(button);
        return button;
    };
    _scrollSegment = segment("digital-reader-layout-scroll", kViewStream, _text("readerScroll"),
                             DigitalReaderLayout::continuous);
    _pagesSegment = segment("digital-reader-layout-pages", kOpenBook, _text("readerFlipPages"),
                            DigitalReaderLayout::pages);
    _translated(_scrollSegment, [this] { _scrollSegment->setText(_text("readerScroll")); });
    _translated(_pagesSegment, [this] { _pagesSegment->setText(_text("readerFlipPages")); });
    opacFollowThemeStyle(segments, [this] {
        const OpacColorScheme scheme = opacSchemeOf(this);
        return QStringLiteral("#digital-reader-layouts { border: 1px solid %1; border-radius: 18px; }"
                              "#digital-reader-layouts QToolButton { border: none; border-radius: 17px; "
                              "padding: 0 12px; }"
                              "#digital-reader-layouts QToolButton:checked { background: %2; color: %3; }")
            .arg(pagestyle::cssColor(scheme.outlineVariant), pagestyle::cssColor(scheme.secondaryContainer),
                 pagestyle::cssColor(scheme.onSecondaryContainer));
    });
    actions->addWidget(segments);

    _actionsScroll = new QScrollArea(_header);
    _actionsScroll->setObjectName(QStringLiteral("digital-reader-actions-row"));
    _actionsScroll->setFrameShape(QFrame::NoFrame);
    _actionsScroll->setWidgetResizable(false);
    _actionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _actionsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _actionsScroll->setFixedHeight(56);
    _actionsScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _actionsScroll->hide();
    _compact = true; // placed for real below
    _placeHeader();
}

void DigitalReaderFrame::_placeHeader() {
    const int windowWidth = window() ? window()->width() : width();
    const bool compact = windowWidth < kCompactBelow;
    if (compact == _compact && _headerGrid->count() > 0)
        return;
    _compact = compact;
    // The layout items are ours once taken out (the widgets they held stay).
    while (_headerGrid->count() > 0)
        delete _headerGrid->takeAt(0);
    if (!compact) {
        _actionsScroll->takeWidget();
        _actions->setParent(_header);
        _actionsScroll->hide();
        _header->setFixedHeight(64);
        _headerGrid->addWidget(_leading, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
        _headerGrid->addWidget(_titleLabel, 0, 1, Qt::AlignCenter);
        _headerGrid->addWidget(_actions, 0, 2, Qt::AlignTrailing | Qt::AlignVCenter);
        _headerGrid->setColumnStretch(0, 1);
        _headerGrid->setColumnStretch(1, 0);
        _headerGrid->setColumnStretch(2, 1);
        _headerGrid->setRowMinimumHeight(1, 0);
        _titleLabel->setMaximumWidth(360);
        _actions->show();
    } else {
        _header->setFixedHeight(112);
        _headerGrid->addWidget(_leading, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
        _headerGrid->addWidget(_titleLabel, 0, 1, Qt::AlignCenter);
        _headerGrid->setRowMinimumHeight(0, 56);
        _headerGrid->addWidget(_actionsScroll, 1, 0, 1, 3);
        _headerGrid->setColumnStretch(0, 1);
        _headerGrid->setColumnStretch(2, 1);
        _actions->adjustSize();
        _actionsScroll->setWidget(_actions);
        _actionsScroll->show();
        _titleLabel->setMaximumWidth(std::max(int(0.42 * windowWidth), 100));
    }
    _actions->show();
}

void DigitalReaderFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeHeader();
    if (_compact)
        _titleLabel->setMaximumWidth(std::max(int(0.42 * (window() ? window()->width() : width())), 100));
    if (_pdfView)
        _renderPdfOverlays();
}

QString DigitalReaderFrame::_pdfPageRangeLabel() const {
    const PdfBookSpread spread = _layout == DigitalReaderLayout::pages
                                     ? pdfBookSpreadForPage(_currentPage, _pageCount)
                                     : PdfBookSpread{_currentPage, _currentPage};
    return pdfPageRangeLabel(spread, _pageCount);
}

void DigitalReaderFrame::_renderHeader() {
    const bool pill = _isPdf && _pageCount > 0;
    _divider->setVisible(pill);
    _pill->setVisible(pill);
    if (pill) {
        const PdfBookSpread spread = _layout == DigitalReaderLayout::pages
                                         ? pdfBookSpreadForPage(_currentPage, _pageCount)
                                         : PdfBookSpread{_currentPage, _currentPage};
        const OpacColorScheme scheme = opacSchemeOf(this);
        _pill->setText(QStringLiteral("<span style=\"color:%1; font-weight:800\">%2</span> / %3")
                           .arg(pagestyle::cssColor(scheme.primary), pdfPageRangeText(spread))
                           .arg(_pageCount));
        announce(_pill, _text("readerPages") + QLatin1Char(' ') + _pdfPageRangeLabel());
    }
    if (_scaleBox) {
        _scaleBox->setText(_pdfCurrentScaleLabel());
        // Wide enough for the widest of the fifteen labels.
        const QFontMetrics metrics(_scaleBox->font());
        int widest = 0;
        for (int i = 0; i < kPdfScaleModeCount; ++i) {
            const PdfScaleMode mode = pdfScaleModeAt(i);
            const QString label = mode == PdfScaleMode::fitWidth  ? _text("readerFitWidth")
                                  : mode == PdfScaleMode::fitPage ? _text("readerFitPage")
                                                                  : pdfPresetLabel(mode);
            widest = std::max(widest, metrics.horizontalAdvance(label));
        }
        _scaleBox->setFixedWidth(std::clamp(widest + 50, 112, 300));
    }
    _scrollSegment->setChecked(_layout == DigitalReaderLayout::continuous);
    _pagesSegment->setChecked(_layout == DigitalReaderLayout::pages);
    if (_compact)
        _actions->adjustSize();
}

std::optional<double> DigitalReaderFrame::_selectedPdfScale() const {
    return _customZoom ? _customZoom : pdfScaleFor(_scaleMode);
}

QString DigitalReaderFrame::_pdfCurrentScaleLabel() const {
    const auto selected = _selectedPdfScale();
    if (!selected)
        return _scaleMode == PdfScaleMode::fitWidth ? _text("readerFitWidth") : _text("readerFitPage");
    return pdfZoomPercentText(_pdfView && _pdfView->isReady() ? _pdfView->zoom() : *selected);
}

void DigitalReaderFrame::_openScaleMenu() {
    if (!_scaleMenu) {
        _scaleMenu = new OpacMenuPopup(_scaleBox);
        _scaleMenu->setObjectName(QStringLiteral("digital-reader-scale-menu"));
    }
    const OpacMenuPalette palette = opacMenuPalette(this);
    _scaleMenu->setLook(palette.surface, palette.border, palette.shadow, 10, QMargins(6, 6, 6, 6));
    _scaleMenu->clearContent();
    OpacMenuRow* current = nullptr;
    for (int i = 0; i < kPdfScaleModeCount; ++i) {
        const PdfScaleMode mode = pdfScaleModeAt(i);
        auto* row = new OpacMenuRow(_scaleMenu->contentWidget());
        row->setObjectName(QStringLiteral("digital-reader-scale-%1").arg(i));
        OpacMenuRow::Look look;
        look.text = palette.text;
        look.primary = palette.primary;
        look.selectedBackground = palette.selectedRow;
        look.hoverBackground = palette.hoveredRow;
        look.height = 48;
        row->setLook(look);
        row->setText(mode == PdfScaleMode::fitWidth  ? _text("readerFitWidth")
                     : mode == PdfScaleMode::fitPage ? _text("readerFitPage")
                                                     : pdfPresetLabel(mode));
        // The mark shows the chosen mode, not while the member's own zoom is in force.
        const bool chosen = !_customZoom && mode == _scaleMode;
        row->setSelected(chosen);
        if (chosen)
            current = row;
        connect(row, &OpacMenuRow::clicked, this, [this, mode] {
            _scaleMenu->hide();
            _applyPdfScale(mode);
        });
        _scaleMenu->contentLayout()->addWidget(row);
    }
    // As wide as the box, or wider when a label would be cut (the rows add their mark and padding,
    // the list its scroll bar); in the reader's direction, not the box's (its arrow trick).
    int widest = 0;
    for (OpacMenuRow* row : _scaleMenu->contentWidget()->findChildren<OpacMenuRow*>())
        widest = std::max(widest, row->sizeHint().width());
    const int chrome = 12 + 2 + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, _scaleMenu) + 4;
    _scaleMenu->popupBelow(_scaleBox, 4, std::max(_scaleBox->width(), widest + chrome), 420);
    _scaleMenu->setLayoutDirection(layoutDirection());
    if (current)
        current->setFocus();
}

// --- layouts ---

void DigitalReaderFrame::_setReaderLayout(DigitalReaderLayout next) {
    if (next == _layout)
        return;
    int anchor = _currentPage;
    if (_pdfView && _pdfView->isReady() && _pdfView->currentPageNumber())
        anchor = *_pdfView->currentPageNumber();
    anchor = std::clamp(anchor, 1, std::max(_pageCount, 1));
    const int generation = ++_layoutGeneration;
    _turning = false;
    _clearPdfTurnSnapshots();
    _layout = next;
    _keys->pageNavigationEnabled = next == DigitalReaderLayout::pages;
    const int target =
        next == DigitalReaderLayout::pages ? pdfBookSpreadForPage(anchor, _pageCount).start : anchor;
    if (_isPdf) {
        _currentPage = std::max(1, target);
        // Until the view is anchored again, the pages it passes on the way are not the member's.
        _reanchoring = _pdfReady && _pdfView->isReady();
        _pdfView->setLayoutMode(next == DigitalReaderLayout::pages ? PdfView::Layout::Spreads
                                                                   : PdfView::Layout::Continuous);
        _renderPdfOverlays();
    } else {
        _renderEpub();
    }
    _renderHeader();
    if (!_isPdf || !_pdfReady || !_pdfView->isReady())
        return;
    QPointer<DigitalReaderFrame> self(this);
    opacAfterFrame(this, [self, generation, target] {
        if (!self || self->_closed || self->_layoutGeneration != generation)
            return;
        if (!self->_pdfView->isReady()) {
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
    if (_closed || _layoutGeneration != generation)
        return;
    _reanchoring = false;
    _currentPage = page;
    _pdfView->setCurrentPage(page);
    _renderPdfOverlays();
    _renderHeader();
}

// --- PDF ---

void DigitalReaderFrame::_buildPdf() {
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
    _spine = new QWidget(_content);
    _spine->setObjectName(QStringLiteral("digital-reader-spine"));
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
        _errorPanel->findChild<QLabel*>(QStringLiteral("digital-reader-message"))
            ->setText(_text("unableOpenDigital"));
    });
    _errorPanel->setObjectName(QStringLiteral("digital-reader-pdf-error"));
    _errorPanel->hide();

    connect(_pdfView, &PdfView::pagePainted, this, &DigitalReaderFrame::_onPdfPagePaint);
    connect(_pdfView, &PdfView::pageChanged, this, &DigitalReaderFrame::_onPdfPageChanged);
    connect(_pdfView, &PdfView::viewChanged, this, &DigitalReaderFrame::_onPdfZoomChanged);
    connect(_pdfView, &PdfView::interactionChanged, this, [this](bool on) {
        _interacting = on;
        _renderPdfOverlays();
    });
    connect(_pdfView, &PdfView::tapped, this, [this](QPointF at) {
        if (_layout == DigitalReaderLayout::pages)
            _movePdfPage(at.x() >= _pdfView->width() / 2.0 ? +1 : -1);
    });
    _renderPdfOverlays();
    opacLaunch(_loadPdf(), QStringLiteral("Digital PDF reader"));
}

QCoro::Task<> DigitalReaderFrame::_loadPdf() {
    QPointer<DigitalReaderFrame> self(this);
    PdfDocumentModel* model = _pdfModel;
    const QString error = co_await model->load(_uri);
    if (!self || _closed)
        co_return;
    _onPdfLoadFinished(error.isEmpty(), error);
}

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
    _pageCount = _pdfModel->pageCount();
    _pdfView->relayout();
    _currentPage = _pdfView->currentPageNumber().value_or(1);
    _renderPdfOverlays();
    _renderHeader();
    QPointer<DigitalReaderFrame> self(this);
    opacAfterFrame(this, [self] {
        if (self && !self->_closed)
            self->_applyPdfScale(self->_scaleMode);
    });
    opacLaunch(OpacDiagnostics::log(QStringLiteral("Digital PDF reader opened source=") + source),
               QStringLiteral("Digital PDF reader"));
}

void DigitalReaderFrame::_onPdfPagePaint(int) {
    ++_paintSerial;
    if (_loadingSettled || _settlePending)
        return;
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
    if (!_pdfView->isReady() || !_pdfReady || _reanchoring)
        return;
    const int page =
        _layout == DigitalReaderLayout::continuous ? p : pdfBookSpreadForPage(p, _pageCount).start;
    if (page != _currentPage && !_closed) {
        _currentPage = page;
        _renderPdfOverlays();
        _renderHeader();
    }
    _reportPdfPage(page);
}

void DigitalReaderFrame::_reportPdfPage(int page) {
    if (_pageCount <= 0)
        return;
    _report(page, double(page) / _pageCount * 100);
}

void DigitalReaderFrame::_report(int position, double percent) {
    // One report per change: zooming, a layout switch or a re-anchored view on the same page or
    // chapter sends nothing.
    if (!_onProgress || position == _reportedPosition)
        return;
    _reportedPosition = position;
    opacLaunch(_onProgress(percent, QString::number(position)), QStringLiteral("Digital reader progress"));
}

void DigitalReaderFrame::_onPdfZoomChanged() {
    if (_closed || !_pdfView->isReady())
        return;
    const double z = _pdfView->zoom();
    if (!std::isfinite(z) || z <= 0)
        return;
    if (_lastZoom && std::abs(z - *_lastZoom) < 0.00001)
        return;
    _lastZoom = z;
    if ((QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) || _pdfView->isHandZoom() ||
        _interacting)
        _customZoom = z;
    if (_layout == DigitalReaderLayout::pages)
        _renderPdfOverlays(); // the visible strip follows the zoom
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
        _pdfView->setCurrentPage(page);
    } else {
        const int page = _pdfView->currentPageNumber().value_or(1);
        if (!zoom)
            _pdfView->setViewState(mode == PdfScaleMode::fitWidth ? _pdfView->fitPageWidth(page)
                                                                  : _pdfView->fitWholePage(page));
        else
            _pdfView->zoomAround(*zoom, QPointF(_pdfView->width() / 2.0, _pdfView->height() / 2.0));
    }
    _renderPdfOverlays();
    _renderHeader();
}

void DigitalReaderFrame::_stepPdfScale(int direction) {
    const double z = _pdfView && _pdfView->isReady() ? _pdfView->zoom() : _selectedPdfScale().value_or(1);
    if (const auto mode = pdfScaleStep(z, direction))
        _applyPdfScale(*mode);
}

QRectF DigitalReaderFrame::_pdfBookSpreadRect(int page) const {
    const PdfBookSpreadLayout strip = layoutPdfBookSpreads(_pdfModel->pageSizes());
    const int index = pdfBookSpreadIndex(page, _pdfModel->pageCount());
    return strip.spreadRects.value(index);
}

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
    return _pdfView->centreAt(QPointF(r.center().x(), r.top() + (v.height() / 2 - 8) / z), z);
}

double DigitalReaderFrame::_pdfBookSpreadClipWidthFor(QSizeF size, int page) const {
    if (!_pdfReady || !_pdfView->isReady() || _pageCount <= 0)
        return size.width();
    return pdfBookSpreadViewportWidth(size, _pdfBookSpreadRect(page),
                                      !_customZoom && _scaleMode == PdfScaleMode::fitPage,
                                      _selectedPdfScale());
}

double DigitalReaderFrame::_pdfSinglePageClipWidth(QSizeF size, int page) const {
    const QRectF r = _pdfBookSpreadRect(page);
    const double zoom =
        std::max((_pdfBookSpreadClipWidthFor(size, page) - 16) / std::max(r.width(), 1.0), 0.0);
    const QRectF pageRect = layoutPdfBookSpreads(_pdfModel->pageSizes()).pageRects.value(page - 1);
    return std::min(size.width(), pageRect.width() * zoom + 8);
}

void DigitalReaderFrame::_renderPdfOverlays() {
    if (!_pdfView)
        return;
    const QRect content = _content->rect();
    const bool pages = _layout == DigitalReaderLayout::pages;
    const bool ready = _pdfReady && !_pdfFailed;
    // In the pages layout the navigation bar has a band of its own below the spread, so that it
    // never covers a page and a whole page fits above it.
    const int barHeight = _navBar->sizeHint().height();
    const QRect area =
        pages && ready ? content.adjusted(0, 0, 0, -std::min(content.height() / 2, barHeight + 24)) : content;
    _pdfView->setGeometry(area);
    _pdfView->setClipWidth(pages ? _pdfBookSpreadClipWidthFor(area.size(), _currentPage) : -1);
    _pdfView->setCursor(!pages                                        ? Qt::ArrowCursor
                        : _interacting                                ? Qt::ClosedHandCursor
                        : _pdfView->isReady() && _pdfView->zoom() > 1 ? Qt::OpenHandCursor
                                                                      : Qt::PointingHandCursor);

    _track->setVisible(!pages && ready);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _track->setGeometry(rtl ? 0 : area.width() - PdfScrollTrack::kWidth, 0, PdfScrollTrack::kWidth,
                        area.height());
    _thumb->setVisible(!pages && ready);
    if (!pages && ready)
        _thumb->place();
    else
        _thumb->hide();

    _turnView->setGeometry(area);
    if (pages && !_turnFromImage.isNull()) {
        _turnView->show();
        _turnView->raise();
    } else {
        _turnView->hide();
    }
    const PdfBookSpread spread = pdfBookSpreadForPage(_currentPage, _pageCount);
    _spine->setVisible(pages && ready && !spread.single());
    _spine->setGeometry(area.width() / 2 - 6, 0, 12, area.height());
    _spine->raise();

    _navBar->setVisible(pages && ready);
    if (pages && ready) {
        const bool idle = !_turning && _turnFromImage.isNull();
        _previous->setEnabled(idle && spread.start >= 2);
        _next->setEnabled(idle && spread.end < _pageCount);
        _navLabel->setText(_pdfPageRangeLabel());
        announce(_navLabel, _text("readerPages") + QLatin1Char(' ') + _pdfPageRangeLabel());
        _navBar->adjustSize();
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

void DigitalReaderFrame::_movePdfPage(int direction) {
    if (!_pdfReady || !_pdfView || !_pdfView->isReady() || _pageCount <= 0 || _turning ||
        !_turnFromImage.isNull())
        return;
    opacLaunch(_movePdfPageTask(direction), QStringLiteral("Digital PDF page turn"));
}

QCoro::Task<> DigitalReaderFrame::_movePdfPageTask(int direction) {
    QPointer<DigitalReaderFrame> self(this);
    if (!_pdfReady || !_pdfView->isReady() || _pageCount <= 0 || _turning || !_turnFromImage.isNull())
        co_return;
    const int from = pdfBookSpreadForPage(_currentPage, _pageCount).start;
    const int to = pdfBookSpreadTarget(from, direction, _pageCount);
    if (from == to)
        co_return;
    _turning = true;
    _renderPdfOverlays();
    const PdfBookSpread fromSpread = pdfBookSpreadForPage(from, _pageCount);
    const PdfBookSpread toSpread = pdfBookSpreadForPage(to, _pageCount);
    const QSizeF view = _pdfView->viewSize();
    const double fromWidth =
        fromSpread.single() ? _pdfSinglePageClipWidth(view, from) : _pdfBookSpreadClipWidthFor(view, from);
    const double toWidth =
        toSpread.single() ? _pdfSinglePageClipWidth(view, to) : _pdfBookSpreadClipWidthFor(view, to);

    std::optional<QImage> first = co_await _capturePdfTurnSnapshot(std::nullopt, 1);
    if (!self || _closed)
        co_return;
    if (!first || first->isNull()) {
        _turning = false;
        _renderPdfOverlays();
        _showPdfTurnRetry({});
        co_return;
    }
    _turnFromImage = *first;
    _turnFromClipWidth = fromWidth;
    _turnView->setCover(_turnFromImage, _turnFromClipWidth);
    _renderPdfOverlays();
    const int serial = _paintSerial;

    auto rollBack = [this, from] {
        _pdfView->setViewState(_pdfBookSpreadMatrix(from, _scaleMode, _selectedPdfScale()));
        _pdfView->setCurrentPage(from);
    };
    QString failure;
    bool failed = false;
    try {
        _pdfView->setViewState(_pdfBookSpreadMatrix(to, _scaleMode, _selectedPdfScale()));
        _pdfView->setCurrentPage(to);
        std::optional<QImage> second = co_await _capturePdfTurnSnapshot(serial, 2);
        if (!self || _closed)
            co_return;
        if (!second || second->isNull()) {
            rollBack();
            _currentPage = from;
            _turning = false;
            _clearPdfTurnSnapshots();
            _showPdfTurnRetry({});
            co_return;
        }
        _turnAnimation->stop();
        _currentPage = to;
        _turnToImage = *second;
        _turnFromClipWidth = fromWidth;
        _turnToClipWidth = toWidth;
        _turnFromSingle = fromSpread.single();
        _turnToSingle = toSpread.single();
        _turnSign = direction > 0 ? -1 : 1;
        ++_turnGeneration;
        _turning = false;
        _turnView->setTurn(_turnFromImage, _turnToImage, _turnFromClipWidth, _turnToClipWidth,
                           _turnFromSingle, _turnToSingle, _turnSign);
        _renderPdfOverlays();
        _renderHeader();
        const qint64 stored = _turnToImage.cacheKey();
        opacAfterFrame(this, [self, stored] {
            if (self && !self->_closed && self->isVisible() && self->_turnToImage.cacheKey() == stored) {
                self->_turnAnimation->setCurrentTime(0);
                self->_turnAnimation->start();
            }
        });
    } catch (const std::exception& error) {
        failed = true;
        failure = typeName(error);
    }
    if (!failed || !self || _closed)
        co_return;
    try {
        rollBack();
    } catch (const std::exception& error) {
        opacLaunch(OpacDiagnostics::log(QStringLiteral("Digital PDF page turn rollback failed error=") +
                                        typeName(error)),
                   QStringLiteral("Digital PDF page turn"));
    }
    _currentPage = from;
    _turning = false;
    _clearPdfTurnSnapshots();
    _showPdfTurnRetry(failure);
}

QCoro::Task<std::optional<QImage>>
DigitalReaderFrame::_capturePdfTurnSnapshot(std::optional<int> afterPaintSerial, int which) {
    QPointer<DigitalReaderFrame> self(this);
    for (int k = 0; k < kSnapshotFrames; ++k) {
        co_await _frame();
        if (!self || _closed)
            co_return std::nullopt;
        if (afterPaintSerial && _paintSerial <= *afterPaintSerial && k < 2)
            continue;
        if (seams().snapshot) {
            if (std::optional<QImage> image = seams().snapshot(which)) {
                if (!image->isNull())
                    co_return image;
                continue;
            }
        }
        // The view may lie under the cover of the jump, where nothing paints it: take it directly,
        // once every tile of it is there.
        bool complete = false;
        QImage image = _pdfView->snapshot(&complete);
        if (complete)
            co_return image;
    }
    co_return std::nullopt;
}

void DigitalReaderFrame::_showPdfTurnRetry(const QString& errorName) {
    opacLaunch(
        OpacDiagnostics::log(QStringLiteral("Digital PDF page turn unavailable source=%1 error=%2")
                                 .arg(digitalReaderSourceKind(_uri),
                                      errorName.isEmpty() ? QStringLiteral("canvas_not_ready") : errorName)),
        QStringLiteral("Digital PDF page turn"));
    if (!_closed && isVisible())
        opacPlainSnackBar(this, _text("readerPageTurnRetry"), 3000);
}

void DigitalReaderFrame::_clearPdfTurnSnapshots() {
    _turnAnimation->stop();
    _turnFromImage = QImage();
    _turnToImage = QImage();
    if (_turnView)
        _turnView->clear();
    _renderPdfOverlays();
}

void DigitalReaderFrame::_onPdfTurnStatus() {
    if (_closed || !isVisible())
        return;
    const int generation = _turnGeneration;
    QPointer<DigitalReaderFrame> self(this);
    opacAfterFrame(this, [self, generation] {
        if (self && !self->_closed && self->_turnGeneration == generation &&
            self->_turnAnimation->state() == QAbstractAnimation::Stopped &&
            self->_turnAnimation->currentTime() >= self->_turnAnimation->duration()) {
            self->_clearPdfTurnSnapshots();
            self->_renderPdfOverlays();
        }
    });
}

// --- shared pieces ---

QWidget* DigitalReaderFrame::_loadingOverlay(QWidget* parent) {
    auto* overlay = new QFrame(parent);
    overlay->setObjectName(QStringLiteral("digital-reader-loading"));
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
    _translated(overlay, [this, overlay, heading, helpLabel] {
        heading->setText(_text("readerLoadingTitle"));
        helpLabel->setText(_text("readerLoadingHelp"));
        overlay->setAccessibleName(heading->text() + QStringLiteral(". ") + helpLabel->text());
    });
    return overlay;
}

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
    _epubStack->setStackingMode(QStackedLayout::StackOne);
    _renderEpub();
    if (!_epubStarted) {
        _epubStarted = true;
        opacLaunch(_loadEpubChapters(), QStringLiteral("Digital EPUB reader"));
    }
}

QCoro::Task<> DigitalReaderFrame::_loadEpubChapters() {
    QPointer<DigitalReaderFrame> self(this);
    // Not inside the constructor: the loading overlay is on the screen first (a reader that is not
    // shown waits a moment at most).
    for (int wait = 0; wait < 10; ++wait) {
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
    _epubPending = false;
    if (failure.isEmpty())
        _epubChapters = std::move(chapters);
    else
        _epubFailureKey = failure;
    _renderEpub();
}

void DigitalReaderFrame::_renderEpub() {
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
        grid->addWidget(_pager, 0, 0, 1, 3);
        // Previous and next point along the reading direction, outward at their edges, and turn
        // with it when the language changes while the book is open.
        _chapterPrevious = iconButton(page, "digital-reader-chapter-previous", OpacGlyph::ChevronLeft,
                                      _text("previousPage"), true);
        _chapterNext =
            iconButton(page, "digital-reader-chapter-next", OpacGlyph::ChevronRight, _text("nextPage"), true);
        for (QToolButton* button : {_chapterPrevious, _chapterNext}) {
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
            if (_layout != DigitalReaderLayout::pages)
                return;
            _chapterIndex = index;
            _renderEpub();
            _saveProgress(index, _chapterCount);
        });
        _pager->setProperty("page", QVariant::fromValue(static_cast<void*>(page)));
        _epubStack->addWidget(page);
    }
    QWidget* page = static_cast<QWidget*>(_pager->property("page").value<void*>());
    _epubStack->setCurrentWidget(page);
    _chapterPrevious->raise();
    _chapterNext->raise();
    _chapterPrevious->setEnabled(_chapterIndex >= 1);
    _chapterNext->setEnabled(_chapterIndex < _chapterCount - 1);
}

void DigitalReaderFrame::_moveEpubPage(int delta) {
    if (!_pager || !_pager->isVisible() || _chapterCount <= 0)
        return;
    _pager->animateTo(_pager->page() + delta);
}

void DigitalReaderFrame::_saveProgress(int index, int count) {
    _chapterIndex = index;
    if (count == 0)
        return;
    _report(index, double(index + 1) / count * 100);
}

} // namespace opac
