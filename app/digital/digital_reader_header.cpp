/*
 * Builds the bar above the book, lays it out for the window's width and paints it from a snapshot
 * of the reader's state. Clicks leave through the Actions callbacks, and the pill, the labels and
 * the marked layout follow when render() brings the resulting State. The widgets are made once, in
 * the constructor, but stay out of the grid until the first place(), so the bar has no layout
 * before that call. The scale box exists only for a PDF, and its pointer doubles as the sign of
 * one. The scale menu is made on first use and refilled from the last State at each opening.
 */
#include "digital/digital_reader_header.h"

#include "core/opac_strings.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_menu_popup.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_theme.h"

#include <QAccessible>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>

namespace opac {

namespace {

constexpr OpacGlyph kAdd = OpacGlyph(0xe145);
constexpr OpacGlyph kRemove = OpacGlyph(0xe15b);
constexpr OpacGlyph kViewStream = OpacGlyph(0xe8f2);
constexpr OpacGlyph kOpenBook = OpacGlyph(0xea19);
constexpr OpacGlyph kDropDown = OpacGlyph(0xe5c5);

} // namespace

// The tip is applied once here. A caller whose language can change has to set both the tooltip and
// the accessible name again, as _build() does through `translated`.
QToolButton* readerIconButton(QWidget* parent, const char* key, OpacGlyph glyph, const QString& tip,
                              bool directional) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(key));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(40, 38);
    button->setCursor(Qt::PointingHandCursor);
    // Handed on as a function, not as a colour, so the scheme is looked up from the button when
    // the icon asks for it.
    auto color = [button] { return opacSchemeOf(button).onSurface; };
    if (directional)
        opacSetThemedDirectionalIcon(button, glyph, color, 20);
    else
        opacSetThemedIcon(button, glyph, color, 20);
    return button;
}

// Returns early on an unchanged name, so render() can call this on each refresh without a screen
// reader being told the same page range again.
void announceName(QWidget* widget, const QString& name) {
    if (widget->accessibleName() == name)
        return;
    // The name is stored before the event goes out, because a listener answers the event by
    // reading the name from the widget.
    widget->setAccessibleName(name);
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// `_text` and `_actions` are initialised before _build() runs, which asks for texts at once.
// `translated` is used during the build and not kept, but the functions passed to it capture this
// header and its buttons, so they must not run after those are gone.
DigitalReaderHeader::DigitalReaderHeader(const QString& title, bool pdf, Text text,
                                         const Translated& translated, Actions actions, QWidget* parent)
    : QFrame(parent), _text(std::move(text)), _actions(std::move(actions)) {
    _build(title, pdf, translated);
    _compact = true; // placed for real by the reader
}

void DigitalReaderHeader::_build(const QString& title, bool pdf, const Translated& translated) {
    setObjectName(QStringLiteral("digital-reader-header"));
    // The selector names the object, so the background and the bottom line do not spread to the
    // child widgets, as a bare declaration would.
    opacFollowThemeStyle(this, [this] {
        const OpacColorScheme scheme = opacSchemeOf(this);
        return QStringLiteral("#digital-reader-header { background: %1; border-bottom: 1px solid %2; }")
            .arg(pagestyle::cssColor(scheme.surface), pagestyle::cssColor(scheme.outlineVariant));
    });
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(8, 0, 8, 0);
    _grid->setHorizontalSpacing(8);
    _grid->setVerticalSpacing(0);

    _leading = new QWidget(this);
    auto* leading = new QHBoxLayout(_leading);
    leading->setContentsMargins(0, 0, 0, 0);
    leading->setSpacing(8);
    // The back action may be left empty, which the click handler checks. The other actions are
    // called unchecked, and calling an empty std::function throws, so they have to be set.
    QToolButton* back = pagestyle::backButton(_leading, QStringLiteral("reader-back"), _text("back"), [this] {
        if (_actions.back)
            _actions.back();
    });
    translated(back, [this, back] { back->setToolTip(_text("back")); });
    leading->addWidget(back);
    auto* divider = new QFrame(_leading);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(24);
    _divider = divider;
    leading->addWidget(_divider);
    _pill = new QLabel(_leading);
    _pill->setObjectName(QStringLiteral("digital-reader-page-pill"));
    _pill->setAlignment(Qt::AlignCenter);
    _pill->setMinimumWidth(62);
    // Rich text lets render() colour the current pages apart from the total within one label.
    _pill->setTextFormat(Qt::RichText);
    opacFollowThemeStyle(_pill, [this] {
        const OpacColorScheme scheme = opacSchemeOf(this);
        return QStringLiteral("#digital-reader-page-pill { border: 1px solid %1; border-radius: 14px; "
                              "padding: 4px 10px; "
                              "color: %2; }")
            .arg(pagestyle::cssColor(scheme.outlineVariant), pagestyle::cssColor(scheme.onSurface));
    });
    leading->addWidget(_pill);

    _titleLabel = new OpacElidedLabel(title, this);
    _titleLabel->setObjectName(QStringLiteral("reader-title"));
    _titleLabel->setAlignment(Qt::AlignCenter);
    // A book title may hold angle brackets or ampersands; as plain text they are shown and not
    // read as markup.
    _titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = _titleLabel->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::ExtraBold);
    _titleLabel->setFont(titleFont);

    // Has no parent yet: place() hands the row either to the header or to the scroll area, and it
    // changes owner each time the bar switches between one row and two.
    _actionsRow = new QWidget;
    auto* actions = new QHBoxLayout(_actionsRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    // For an EPUB this block is skipped and `_zoomOut`, `_scaleBox` and `_zoomIn` stay null, so
    // code outside it has to test the pointer before use.
    if (pdf) {
        auto* zoomGroup = new QFrame(_actionsRow);
        zoomGroup->setObjectName(QStringLiteral("digital-reader-zoom"));
        zoomGroup->setFixedHeight(40);
        opacFollowThemeStyle(zoomGroup, [this] {
            return QStringLiteral("#digital-reader-zoom { border: 1px solid %1; border-radius: 10px; }")
                .arg(pagestyle::cssColor(opacSchemeOf(this).outlineVariant));
        });
        auto* zoom = new QHBoxLayout(zoomGroup);
        zoom->setContentsMargins(1, 0, 1, 0);
        zoom->setSpacing(0);
        _zoomOut = readerIconButton(zoomGroup, "digital-reader-zoom-out", kRemove, _text("readerZoomOut"));
        translated(_zoomOut, [this] {
            _zoomOut->setToolTip(_text("readerZoomOut"));
            _zoomOut->setAccessibleName(_text("readerZoomOut"));
        });
        connect(_zoomOut, &QToolButton::clicked, this, [this] { _actions.stepScale(-1); });
        // Gets no text here. The label and the width come with each render(), since both depend on
        // the state and the language.
        _scaleBox = new QToolButton(zoomGroup);
        _scaleBox->setObjectName(QStringLiteral("digital-reader-scale"));
        translated(_scaleBox, [this] { _scaleBox->setToolTip(_text("readerPdfScale")); });
        _scaleBox->setAutoRaise(true);
        _scaleBox->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Its arrow after its text: set by the reader, which knows its direction.
        _scaleBox->setFixedHeight(38);
        opacSetThemedIcon(
            _scaleBox, kDropDown, [this] { return opacSchemeOf(this).onSurface; }, 18);
        connect(_scaleBox, &QToolButton::clicked, this, &DigitalReaderHeader::openScaleMenu);
        _zoomIn = readerIconButton(zoomGroup, "digital-reader-zoom-in", kAdd, _text("readerZoomIn"));
        translated(_zoomIn, [this] {
            _zoomIn->setToolTip(_text("readerZoomIn"));
            _zoomIn->setAccessibleName(_text("readerZoomIn"));
        });
        connect(_zoomIn, &QToolButton::clicked, this, [this] { _actions.stepScale(+1); });
        zoom->addWidget(_zoomOut);
        zoom->addWidget(_scaleBox);
        zoom->addWidget(_zoomIn);
        actions->addWidget(zoomGroup);
        actions->addSpacing(8);
    }
    auto* segments = new QFrame(_actionsRow);
    segments->setObjectName(QStringLiteral("digital-reader-layouts"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(1, 1, 1, 1);
    segmentRow->setSpacing(0);
    // Makes one of the two layout buttons. A click only asks the reader for the layout, which is
    // captured by value; which button ends up checked is decided by render().
    auto segment = [&](const char* key, OpacGlyph glyph, const QString& text, DigitalReaderLayout layout) {
        auto* button = new QToolButton(segments);
        button->setObjectName(QString::fromLatin1(key));
        button->setText(text);
        button->setCheckable(true);
        opacSetAccessibleRole(button, QAccessible::RadioButton); // one layout of two
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setFixedHeight(36);
        button->setCursor(Qt::PointingHandCursor);
        opacSetThemedIcon(
            button, glyph, [button] { return opacSchemeOf(button).onSurface; }, 18);
        connect(button, &QToolButton::clicked, this, [this, layout] { _actions.chooseLayout(layout); });
        segmentRow->addWidget(button);
        return button;
    };
    _scrollSegment = segment("digital-reader-layout-scroll", kViewStream, _text("readerScroll"),
                             DigitalReaderLayout::continuous);
    _pagesSegment = segment("digital-reader-layout-pages", kOpenBook, _text("readerFlipPages"),
                            DigitalReaderLayout::pages);
    translated(_scrollSegment, [this] { _scrollSegment->setText(_text("readerScroll")); });
    translated(_pagesSegment, [this] { _pagesSegment->setText(_text("readerFlipPages")); });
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

    // Holds the actions row in a narrow window only and stays hidden and empty otherwise. The row
    // keeps its own width inside it, because the area is not allowed to resize its widget, and a
    // row wider than the window can then be scrolled sideways.
    _actionsScroll = new QScrollArea(this);
    // No Tab stop of its own: Tab reaches the controls inside, and scrolls them into view.
    _actionsScroll->setFocusPolicy(Qt::NoFocus);
    _actionsScroll->setObjectName(QStringLiteral("digital-reader-actions-row"));
    _actionsScroll->setFrameShape(QFrame::NoFrame);
    _actionsScroll->setWidgetResizable(false);
    _actionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _actionsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _actionsScroll->setFixedHeight(56);
    // The second selector reaches the row, which is a child of the area's viewport, so that the
    // header's own background shows through.
    _actionsScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _actionsScroll->hide();
}

// Rebuilds the grid only when the width crosses kCompactBelow: 899 gives two rows, 900 gives one.
// It can therefore be called on each resize.
void DigitalReaderHeader::place(int windowWidth) {
    const bool compact = windowWidth < kCompactBelow;
    // The empty grid marks the first call, which has to go through whatever `_compact` says. Later
    // calls in the same mode only adjust the title's limit, which depends on the width in the
    // compact form alone: 800 gives 336, and 200 gives 100 instead of 84.
    if (compact == _compact && _grid->count() > 0) {
        if (compact)
            _titleLabel->setMaximumWidth(std::max(int(0.42 * windowWidth), 100));
        return;
    }
    _compact = compact;
    // The layout items are ours once taken out (the widgets they held stay).
    while (_grid->count() > 0)
        delete _grid->takeAt(0);
    if (!compact) {
        // takeWidget() makes the scroll area give up ownership of the row before the header adopts
        // it. On a first wide placement the area is empty and this does nothing.
        _actionsScroll->takeWidget();
        _actionsRow->setParent(this);
        _actionsScroll->hide();
        setFixedHeight(64);
        _grid->addWidget(_leading, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
        _grid->addWidget(_titleLabel, 0, 1, Qt::AlignCenter);
        _grid->addWidget(_actionsRow, 0, 2, Qt::AlignTrailing | Qt::AlignVCenter);
        // Equal stretch on both sides of an unstretched title keeps the title near the middle
        // although the two sides differ in content.
        _grid->setColumnStretch(0, 1);
        _grid->setColumnStretch(1, 0);
        _grid->setColumnStretch(2, 1);
        // Clears the second row's minimum; the first row's 56 from the compact form may stay, as
        // it fits within the 64.
        _grid->setRowMinimumHeight(1, 0);
        _titleLabel->setMaximumWidth(360);
        _actionsRow->show();
    } else {
        // Two rows of 56: the minimum height of the first row and the fixed height of the scroll
        // area.
        setFixedHeight(112);
        _grid->addWidget(_leading, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
        _grid->addWidget(_titleLabel, 0, 1, Qt::AlignCenter);
        _grid->setRowMinimumHeight(0, 56);
        _grid->addWidget(_actionsScroll, 1, 0, 1, 3);
        _grid->setColumnStretch(0, 1);
        _grid->setColumnStretch(2, 1);
        // The area will not size the row, so the row has to take the size of its contents before
        // it is put in.
        _actionsRow->adjustSize();
        _actionsScroll->setWidget(_actionsRow);
        _actionsScroll->show();
        _titleLabel->setMaximumWidth(std::max(int(0.42 * windowWidth), 100));
    }
    // A change of parent hides a widget, and setWidget() does not show it again in an area that is
    // already visible, so both branches need this.
    _actionsRow->show();
}

// Expects the complete state, not a change to it: the whole of it is kept, and openScaleMenu()
// later reads the mode and the custom zoom from this copy.
void DigitalReaderHeader::render(const State& state) {
    _state = state;
    const bool pill = _scaleBox && state.pageCount > 0;
    _divider->setVisible(pill);
    _pill->setVisible(pill);
    if (pill) {
        // The accent colour is written into the text itself, so it is looked up anew at each call,
        // while the pill's style sheet covers only its border and base colour.
        const OpacColorScheme scheme = opacSchemeOf(this);
        _pill->setText(QStringLiteral("<span style=\"color:%1; font-weight:800\">%2</span> / %3")
                           .arg(pagestyle::cssColor(scheme.primary), pdfPageRangeText(state.spread))
                           .arg(state.pageCount));
        // The spoken name carries the word for pages and the total, for example "4–5 / 10" after
        // that word, since the label's own text is markup.
        announceName(_pill, _text("readerPages") + QLatin1Char(' ') +
                                pdfPageRangeLabel(state.spread, state.pageCount));
    }
    if (_scaleBox) {
        _scaleBox->setText(state.scaleLabel);
        // Wide enough for the widest of the fifteen labels.
        const QFontMetrics metrics(_scaleBox->font());
        // Measured over the menu's labels and not over the label shown, so the zoom buttons keep
        // their place as the zoom changes. A widest label of 80 gives a box of 130; one of 50
        // would give 100 and is raised to 112.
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
    // The two buttons share no button group, so these lines are what keeps exactly one checked.
    // setChecked() does not emit clicked, so the reader is not asked for the layout again.
    _scrollSegment->setChecked(state.layout == DigitalReaderLayout::continuous);
    _pagesSegment->setChecked(state.layout == DigitalReaderLayout::pages);
    // New labels may have changed the row's width, and the scroll area does not follow that by
    // itself.
    if (_compact)
        _actionsRow->adjustSize();
}

// Needs the scale box, and so a header built for a PDF. The popup is reused, but its look and rows
// are made afresh each time, which brings in the current theme, language and mode.
void DigitalReaderHeader::openScaleMenu() {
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
        const bool chosen = !_state.customZoom && mode == _state.scaleMode;
        row->setSelected(chosen);
        if (chosen)
            current = row;
        // The mode is captured by value because each row outlives its turn of the loop. The menu
        // is hidden before the action runs, so the reader's response does not happen under an open
        // popup.
        connect(row, &OpacMenuRow::clicked, this, [this, mode] {
            _scaleMenu->hide();
            _actions.chooseScale(mode);
        });
        _scaleMenu->contentLayout()->addWidget(row);
    }
    // As wide as the box, or wider when a label would be cut (the rows add their mark and padding,
    // the list its scroll bar); in the reader's direction, not the box's (its arrow trick).
    int widest = 0;
    for (OpacMenuRow* row : _scaleMenu->contentWidget()->findChildren<OpacMenuRow*>())
        widest = std::max(widest, row->sizeHint().width());
    // The scroll bar's width is always reckoned in, so a label is not cut when the list is taller
    // than the popup. With a box of 130, a widest row of 150 and a scroll bar of 14, the menu asks
    // for 182.
    const int chrome = 12 + 2 + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, _scaleMenu) + 4;
    _scaleMenu->popupBelow(_scaleBox, 4, std::max(_scaleBox->width(), widest + chrome), 420);
    _scaleMenu->setLayoutDirection(layoutDirection());
    // Starts the keyboard at the marked row. While a custom zoom is in force no row is marked, and
    // the focus is left alone.
    if (current)
        current->setFocus();
}

// Does nothing for an EPUB, which has no scale box. The box alone is turned, so the menu has to
// take its direction from the header.
void DigitalReaderHeader::setAfterTextDirection(Qt::LayoutDirection direction) {
    if (_scaleBox)
        _scaleBox->setLayoutDirection(direction);
}

} // namespace opac
