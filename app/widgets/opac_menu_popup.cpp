/*
 * Builds drop-down menus from a popup window, rows that paint themselves and a base for the button
 * that opens them. A key goes to the focused row first; what the row leaves reaches the popup,
 * which offers it to the trigger's handler. The button learns whether the menu is open from the
 * popup's show and hide events, so closing by Escape or by a press outside is noticed as well.
 * Look and rows have to be in place before popupBelow, which measures them to place the window.
 * Focus returns to the trigger on a later turn of the event loop.
 */
#include "widgets/opac_menu_popup.h"

#include "widgets/opac_accessible.h"
#include "widgets/opac_clear_layout.h"
#include "widgets/opac_theme.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#ifdef OPAC_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace opac {

OpacMenuPalette opacMenuPalette(const QWidget* context, std::optional<QColor> surface) {
    const bool dark = opacIsDark(context);
    OpacMenuPalette p;
    p.surface = surface.value_or(dark ? QColor::fromRgb(0xFF1F2937) : QColor(Qt::white));
    p.border = dark ? QColor::fromRgb(0xFF374151) : QColor::fromRgb(0xFFD7DFE8);
    p.text = dark ? QColor(Qt::white) : QColor::fromRgb(0xFF172033);
    p.primary = opacPrimary(context);
    p.selectedRow = opacBlend(p.primary, dark ? 0.20 : 0.11, p.surface);
    p.hoveredRow = opacBlend(p.primary, dark ? 0.13 : 0.07, p.surface);
    // The alpha comes to 122 of 255 when dark and 56 when light.
    p.shadow = QColor(0, 0, 0, dark ? qRound(0.48 * 255) : qRound(0.22 * 255));
    return p;
}

// In the dark theme this differs from the default surface of opacMenuPalette; in the light theme
// both are white. The result can be passed there as `surface`, so that the row tints match it.
QColor opacHeaderMenuSurface(const QWidget* context) {
    return opacIsDark(context) ? QColor::fromRgb(0xFF111827) : QColor(Qt::white);
}

namespace {
// While this is empty the platform is asked; a value set here wins over every platform check.
std::optional<bool> compositesOverride;

#ifdef OPAC_HAVE_XCB
// A running compositing manager owns the X selection _NET_WM_CM_S<screen>.
bool x11ScreenComposites() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // Without a connection or a reply the answer is true, the same as on platforms that are not
    // asked: the menu then keeps its shadow and translucent corners.
    if (!connection)
        return true;
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S0");
    // The 1 asks only for an atom that exists already. If no client has ever created the name, the
    // reply holds XCB_ATOM_NONE, and with no such selection there can be no owner.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return true;
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        // The xcb replies are allocated with malloc and belong to the caller. A null owner reply
        // counts as not owned, and free accepts the null.
        free(owner);
    }
    free(atom);
    return owned;
}
#endif
} // namespace

// The answer is not cached: popupBelow asks at each opening, so a compositing manager started or
// stopped in between takes effect the next time a menu opens.
bool opacDesktopComposites() {
    if (compositesOverride)
        return *compositesOverride;
#ifdef OPAC_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return x11ScreenComposites();
#endif
    return true; // Windows, macOS and Wayland always compose; offscreen draws no desktop
}

void opacOverrideDesktopComposites(std::optional<bool> composites) {
    compositesOverride = composites;
}

// Runs `step` once control is back in the event loop, after the current event has been handled.
// The timer is bound to `guard`: if that is destroyed first, the step does not run, so a step may
// use its guard without checking it.
void opacAfterFrame(QObject* guard, std::function<void()> step) {
    QTimer::singleShot(0, guard, [step = std::move(step)] { step(); });
}

// Writes the progress (0 closed, 1 open) through `turn`, which the trigger's painting can read.
// The pointer is not guarded, so the value has to live as long as this object, which is a child of
// the trigger.
OpacChevronTurn::OpacChevronTurn(QWidget* trigger, qreal* turn)
    : QObject(trigger), _trigger(trigger), _turn(turn), _animation(new QVariantAnimation(this)) {
    _animation->setDuration(150);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        *_turn = value.toReal();
        if (_trigger)
            _trigger->update();
    });
}

void OpacChevronTurn::follow(bool open) {
    _animation->stop();
    // Starts from the present value rather than from 0 or 1, so a menu closed halfway through the
    // turn goes back from there, for example from 0.4 to 0, without a jump.
    _animation->setStartValue(*_turn);
    _animation->setEndValue(open ? 1.0 : 0.0);
    _animation->start();
    if (_trigger)
        _trigger->update();
}

// A minimum width of 0 lets a layout squeeze the label below its text's width; paintEvent then
// shortens the text with an ellipsis.
QSize OpacElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void OpacElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
    // Left is turned into right for right-to-left layouts here, since drawText is given plain
    // flags and does not know the widget's direction.
    painter.drawText(
        rect(), int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)), shown);
}

// ---------------------------------------------------------------------------------------------

OpacMenuPopup::OpacMenuPopup(QWidget* owner) : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_WindowPropagation); // palette, font and locale of the owner
    auto* outer = new QVBoxLayout(this);
    // The window is larger than the visible surface by this margin on each side, which leaves room
    // for the shadow to be drawn inside the window.
    outer->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    _frame = new QFrame(this);
    _frame->setObjectName(QStringLiteral("opac-menu-surface"));
    outer->addWidget(_frame);
    auto* frameLayout = new QVBoxLayout(_frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    _scroll = new QScrollArea(_frame);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    frameLayout->addWidget(_scroll);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    _contentWidget = new QWidget();
    _contentWidget->setAutoFillBackground(false);
    _content = new QVBoxLayout(_contentWidget);
    _content->setSpacing(4);
    // Holds the content at no less than its layout's minimum size, so a menu cut short by
    // maxHeight scrolls instead of squeezing its rows.
    _content->setSizeConstraint(QLayout::SetMinAndMaxSize);
    _scroll->setWidget(_contentWidget);
    auto* shadow = new QGraphicsDropShadowEffect(_frame);
    shadow->setBlurRadius(28); // elevation 14
    shadow->setOffset(0, 6);
    _frame->setGraphicsEffect(shadow);
}

void OpacMenuPopup::setLook(QColor surface, QColor border, QColor shadow, int radius, QMargins padding) {
    // QColor::name() gives #rrggbb without alpha, so surface and border are drawn opaque. The
    // selector names the frame, which keeps the border off the frames nested in it.
    _frame->setStyleSheet(QStringLiteral("QFrame#opac-menu-surface { background: %1; border: 1px solid %2;"
                                         " border-radius: %3px; }")
                              .arg(surface.name(), border.name())
                              .arg(radius));
    _contentWidget->setStyleSheet(QStringLiteral("background: transparent;"));
    if (auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(_frame->graphicsEffect()))
        effect->setColor(shadow);
    _content->setContentsMargins(padding);
    // Both are kept for a window without compositing: paintEvent fills with the border colour, and
    // popupBelow cuts the mask with the radius.
    _border = border;
    _radius = radius;
}

void OpacMenuPopup::clearContent() {
    opacClearLayout(_content);
}

// Turns a row width into the surface width that popupBelow expects, without the shadow margin,
// which popupBelow adds itself. With a frame width of 1, layout margins of 1, a scroll frame of 0
// and a padding of 6 on each side, rows of 200 need 200 + 2 + 2 + 0 + 12 = 216.
int OpacMenuPopup::widthForRows(int rowWidth) {
    // A border from a style sheet counts in frameWidth() only after polishing; measured earlier,
    // the width could come out too small.
    for (QWidget* w : std::initializer_list<QWidget*>{this, _frame, _scroll, _contentWidget})
        w->ensurePolished();
    const QMargins margins = _frame->layout()->contentsMargins();
    const QMargins padding = _content->contentsMargins();
    return rowWidth + 2 * _frame->frameWidth() + margins.left() + margins.right() +
           2 * _scroll->frameWidth() + padding.left() + padding.right();
}

// Places the surface, not the window, against the anchor: `width` and `maxHeight` measure the
// surface, and the shadow margin is added around them. A menu taller than `maxHeight` is cut to it
// and scrolls.
void OpacMenuPopup::popupBelow(QWidget* anchor, int gap, int width, int maxHeight, bool alignEnd) {
    // The surface's border (from its style sheet, known once polished), its layout's margins and
    // the scroll area's own frame lie between the surface and the rows.
    _shadowMargin = opacDesktopComposites() ? kShadowMargin : 0;
    const int m = _shadowMargin;
    layout()->setContentsMargins(m, m, m, m);
    // With no margin the shadow would have nowhere to fall, so the effect is switched off.
    if (QGraphicsEffect* effect = _frame->graphicsEffect())
        effect->setEnabled(m > 0);
    for (QWidget* w : std::initializer_list<QWidget*>{this, _frame, _scroll, _contentWidget})
        w->ensurePolished();
    _contentWidget->adjustSize();
    const QMargins margins = _frame->layout()->contentsMargins();
    // The content's padding is left out here because the size hint of _contentWidget already
    // includes it, unlike in widthForRows, which starts from a bare row width.
    const int chrome =
        2 * _frame->frameWidth() + margins.top() + margins.bottom() + 2 * _scroll->frameWidth();
    const int contentHeight = _contentWidget->sizeHint().height() + chrome;
    // A negative maxHeight counts as 0. With 500 of content and a limit of 320 the surface is 320
    // high.
    const int frameHeight = qMin(contentHeight, qMax(0, maxHeight));
    const bool rtl = anchor->layoutDirection() == Qt::RightToLeft;
    // Aligning to the end means the right edge in left-to-right text and the left edge in
    // right-to-left text; the comparison covers all four cases.
    const bool rightEdge = alignEnd != rtl; // start edge is the left one in left-to-right text
    const QPoint anchorTopLeft = anchor->mapToGlobal(QPoint(0, 0));
    // For an anchor at x 100 that is 80 wide, a menu of 200 aligned to the right edge starts at
    // 100 + 80 - 200 = -20; the screen check below then moves it in.
    int x = rightEdge ? anchorTopLeft.x() + anchor->width() - width : anchorTopLeft.x();
    int y = anchorTopLeft.y() + anchor->height() + gap;
    QRect geometry(x - m, y - m, width + 2 * m, frameHeight + 2 * m);
    if (QScreen* screen = anchor->screen()) {
        // The available area is widened by the margin so that only the surface has to fit: the
        // shadow may hang over the edge, and a surface pushed to the left edge stands exactly on
        // it.
        const QRect avail = screen->availableGeometry().adjusted(-m, -m, m, m);
        if (geometry.right() > avail.right())
            geometry.moveRight(avail.right());
        // Checked after the right edge, so a menu wider than the screen keeps its left edge in
        // view.
        if (geometry.left() < avail.left())
            geometry.moveLeft(avail.left());
        // No room below (a trigger near the screen's lower edge): above the trigger, or as low as
        // the screen lets it stand.
        if (geometry.bottom() > avail.bottom()) {
            // This is the window's top; the surface then ends `gap` above the anchor. For an
            // anchor at y 700, a gap of 6 and a surface of 300, the surface runs from 394 to 694.
            const int above = anchorTopLeft.y() - gap - frameHeight - m;
            if (above >= avail.top())
                geometry.moveTop(above);
            else
                geometry.moveBottom(avail.bottom());
        }
    }
    setLayoutDirection(anchor->layoutDirection());
    setGeometry(geometry);
    if (m == 0) {
        // The corners outside the rounded surface are cut away rather than left black.
        QPainterPath shape;
        // The mask is in window coordinates, and with no margin the window is exactly the surface,
        // so the path starts at 0, 0.
        shape.addRoundedRect(QRectF(QPointF(0, 0), geometry.size()), _radius, _radius);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    } else {
        // The same popup may have been opened earlier without compositing; a mask left from then
        // would cut off the shadow.
        clearMask();
    }
    show();
}

void OpacMenuPopup::paintEvent(QPaintEvent* event) {
    // Without compositing the window is cut to the surface: its edge pixels that the surface's
    // antialiased corners leave part transparent take the border colour, not black.
    if (_shadowMargin == 0 && _border.isValid()) {
        QPainter painter(this);
        painter.fillRect(rect(), _border);
    }
    QWidget::paintEvent(event);
}

// Emitted from the event rather than from popupBelow, so the signal follows each way the window
// comes to be shown; hideEvent does the same for closing.
void OpacMenuPopup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Q_EMIT opened();
}

void OpacMenuPopup::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Q_EMIT closed();
}

// Gets the keys while the focus is still on the trigger, as after opening by click, and those that
// a focused row did not take.
void OpacMenuPopup::keyPressEvent(QKeyEvent* event) {
    // Rows handle their own keys; what reaches the surface was meant for the trigger.
    if (_triggerKeys && _triggerKeys(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event); // Escape closes the popup
}

// ---------------------------------------------------------------------------------------------

OpacMenuRow::OpacMenuRow(QWidget* parent) : QAbstractButton(parent) {
    // Takes focus by Tab and by click, which the arrow-key moves of the button base rely on as
    // well; the hover attribute repaints the row as the pointer enters and leaves.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OpacMenuRow::setLook(const Look& look) {
    _look = look;
    setFixedHeight(look.height);
    update();
}

void OpacMenuRow::setSelected(bool selected) {
    _selected = selected;
    // The check mark of the current choice, for a screen reader.
    opacSetAccessibleSelected(this, selected);
    update();
}

// An explicit weight in the look applies to both states; without one, a selected row is bold and
// the others are semi-bold.
QFont OpacMenuRow::labelFont(bool selected) const {
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(_look.fontWeight > 0 ? QFont::Weight(_look.fontWeight)
                                     : (selected ? QFont::Bold : QFont::DemiBold));
    return f;
}

// Measured as if selected, with the bold font and room for the check mark, so choosing a row does
// not change the width it asks for. A text of 100, a padding of 12, a check gap of 8 and an icon
// of 20 give 100 + 24 + 18 + 8 + 20 + 12 + 2 = 184.
QSize OpacMenuRow::sizeHint() const {
    int width = QFontMetrics(labelFont(true)).size(Qt::TextHideMnemonic, text()).width() +
                2 * _look.horizontalPadding;
    width += 18 + _look.checkGap;
    if (_glyph)
        width += _look.iconSize + 12;
    return {width + 2, _look.height}; // 2: rounding of the advance
}

// Keys are caught here and not in keyPressEvent because QWidget::event uses Tab and Shift+Tab to
// move the focus before keyPressEvent would see them. Without a key handler the row behaves as a
// plain button.
bool OpacMenuRow::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress && _keyHandler) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (_keyHandler(key)) {
            key->accept();
            return true;
        }
        // Enter is used up even on a disabled row. Passed on, it would reach the popup, whose
        // trigger handler would take it as a click and close the menu.
        if (!key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (isEnabled())
                animateClick();
            return true;
        }
    }
    return QAbstractButton::event(event);
}

void OpacMenuRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // Selection wins over hover, and keyboard focus looks the same as hover. A row in none of
    // these states keeps an invalid colour and paints no background.
    QColor background;
    if (_selected)
        background = _look.selectedBackground;
    else if (isEnabled() && (underMouse() || hasFocus() || (_look.highlightWhilePressed && isDown())))
        background = _look.hoverBackground;
    if (background.isValid()) {
        QPainterPath path;
        path.addRoundedRect(r, _look.radius, _look.radius);
        painter.fillPath(path, background);
    }
    QColor textColor = _selected ? _look.primary : _look.text;
    if (!isEnabled())
        textColor = opacWithAlpha(_look.text, 0.45);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // `content` is the space still free: the icon takes its part from the leading edge, the check
    // mark from the trailing edge, and the text gets the rest. In a left-to-right row of 200 with
    // padding 12, icon 20 and check gap 8 it goes from 12..188 to 44..188 and then 44..162.
    QRectF content = r.adjusted(_look.horizontalPadding, 0, -_look.horizontalPadding, 0);
    if (_glyph) {
        const QRectF iconRect = rtl ? QRectF(content.right() - _look.iconSize, 0, _look.iconSize, r.height())
                                    : QRectF(content.left(), 0, _look.iconSize, r.height());
        if (_glyphDirectional && rtl) {
            const QPixmap glyph = opacDirectionalGlyphPixmap(*_glyph, textColor, _look.iconSize,
                                                             devicePixelRatioF(), Qt::RightToLeft);
            QRectF box(QPointF(), QSizeF(_look.iconSize, _look.iconSize));
            box.moveCenter(iconRect.center());
            // The whole pixmap is scaled into a box of logical size, so its device pixels do not
            // enlarge the icon on a dense screen.
            painter.drawPixmap(box, glyph, QRectF(glyph.rect()));
        } else {
            opacDrawGlyph(painter, iconRect, *_glyph, textColor, _look.iconSize);
        }
        content = rtl ? content.adjusted(0, 0, -(_look.iconSize + 12), 0)
                      : content.adjusted(_look.iconSize + 12, 0, 0, 0);
    }
    if (_selected) {
        const qreal checkWidth = 18;
        const QRectF checkRect = rtl ? QRectF(content.left(), 0, checkWidth, r.height())
                                     : QRectF(content.right() - checkWidth, 0, checkWidth, r.height());
        opacDrawGlyph(painter, checkRect, OpacGlyph::Check, _look.primary, 18);
        content = rtl ? content.adjusted(checkWidth + _look.checkGap, 0, 0, 0)
                      : content.adjusted(0, 0, -(checkWidth + _look.checkGap), 0);
    }
    const QFont f = labelFont(_selected);
    painter.setFont(f);
    painter.setPen(textColor);
    // The text is a button's (an "&&" shows one "&"), drawn without mnemonic underlines.
    const QString elided =
        QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(content.width()), Qt::TextShowMnemonic);
    painter.drawText(
        content, Qt::AlignVCenter | Qt::TextHideMnemonic | (rtl ? Qt::AlignRight : Qt::AlignLeft), elided);
}

// ---------------------------------------------------------------------------------------------

OpacMenuButtonBase::OpacMenuButtonBase(QWidget* parent) : QWidget(parent) {
    // The popup is a child of the button and shares its lifetime. The trigger is asked for inside
    // the handlers, when a key or signal arrives, and not during construction.
    _menu = new OpacMenuPopup(this);
    _menu->setTriggerKeyHandler([this](QKeyEvent* event) {
        if (handleTriggerKey(event))
            return true;
        // Space on the trigger is a click: it closes the open menu.
        if (event->key() == Qt::Key_Space) {
            // A held Space acts once; its repeats are still used up, as is a Space on a disabled
            // trigger.
            if (!event->isAutoRepeat() && triggerWidget()->isEnabled())
                toggleFromClick();
            return true;
        }
        return false;
    });
    connect(_menu, &OpacMenuPopup::opened, this, [this] {
        // Set before menuOpenChanged(), so that code run from there already sees the new state.
        _isOpen = true;
        opacSetAccessibleExpanded(triggerWidget(), true);
        menuOpenChanged();
    });
    connect(_menu, &OpacMenuPopup::closed, this, [this] {
        _isOpen = false;
        opacSetAccessibleExpanded(triggerWidget(), false);
        menuOpenChanged();
    });
}

OpacMenuRow* OpacMenuButtonBase::itemRow(int index) const {
    return index >= 0 && index < _rows.size() ? _rows[index].data() : nullptr;
}

// The index is stored in the row's key handler, so rows whose order changes have to be registered
// again. Rows may come out of order: resizing leaves empty entries, for which itemRow returns
// null.
void OpacMenuButtonBase::registerRow(int index, OpacMenuRow* row) {
    if (_rows.size() <= index)
        _rows.resize(index + 1);
    _rows[index] = row;
    row->setKeyHandler([this, index](QKeyEvent* event) { return handleItemKey(index, event); });
}

void OpacMenuButtonBase::clearRows() {
    // The list is emptied before the content goes, so no index leads to a row that is being
    // cleared away.
    _rows.clear();
    _menu->clearContent();
}

namespace {
// Keys of the scheme. Their automatic repeats are swallowed rather than left to the buttons' own
// arrow-key focus moves, so that a held key moves one step only.
bool isSchemeKey(int key) {
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}
} // namespace

// Returns whether the key was used. Escape is left out of the switch, so on its first press the
// popup gets it and closes; only its repeats are swallowed.
bool OpacMenuButtonBase::handleTriggerKey(QKeyEvent* event) {
    if (event->isAutoRepeat())
        return isSchemeKey(event->key());
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Home:
        openAndFocus(false);
        return true;
    case Qt::Key_Up:
    case Qt::Key_End:
        openAndFocus(true);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (triggerWidget()->isEnabled())
            toggleFromClick();
        return true;
    default:
        return false;
    }
}

// Enter and Space return false on the first press: the row then clicks itself on Enter, and its
// button base handles Space.
bool OpacMenuButtonBase::handleItemKey(int index, QKeyEvent* event) {
    if (event->isAutoRepeat())
        return isSchemeKey(event->key());
    switch (event->key()) {
    case Qt::Key_Escape:
        close(true);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Close without returning focus, then let focus traversal move on from the trigger.
        const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        close(false);
        QPointer<QWidget> trigger = triggerWidget();
        opacAfterFrame(this, [trigger, forward] {
            if (!trigger)
                return;
            trigger->activateWindow();
            trigger->setFocus(Qt::OtherFocusReason);
            if (QWidget* next = forward ? trigger->nextInFocusChain() : trigger->previousInFocusChain()) {
                // The focus chain is a ring, so the walk ends at the trigger at the latest, and
                // the focus then stays there. Hidden or disabled widgets, those that Tab does not
                // reach and those of other windows are skipped.
                while (next != trigger &&
                       (!next->isVisible() || !next->isEnabled() || !(next->focusPolicy() & Qt::TabFocus) ||
                        next->window() != trigger->window()))
                    next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
                next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            }
        });
        return true;
    }
    case Qt::Key_Home:
        focusItem(edgeEnabledIndex(false));
        return true;
    case Qt::Key_End:
        focusItem(edgeEnabledIndex(true));
        return true;
    case Qt::Key_Down:
        focusItem(nextEnabledIndex(index, +1));
        return true;
    case Qt::Key_Up:
        focusItem(nextEnabledIndex(index, -1));
        return true;
    default:
        return false;
    }
}

void OpacMenuButtonBase::toggleFromClick() {
    if (_isOpen)
        close(true);
    else
        openMenu(); // focus stays on the trigger
}

// Down and Home on the trigger come here for the first item, Up and End for the last. On a menu
// that is already open only the focus moves.
void OpacMenuButtonBase::openAndFocus(bool last) {
    if (!canOpenFromKeys())
        return;
    if (!_isOpen)
        openMenu();
    focusItem(edgeEnabledIndex(last));
}

// An index of -1, meaning that nothing can be selected, ends here without effect. The row is
// looked up when the step runs, so after a delay the focus goes to whichever row holds the index
// by then.
void OpacMenuButtonBase::focusItem(int index) {
    if (index < 0 || index >= itemCount())
        return;
    auto apply = [this, index] {
        if (OpacMenuRow* row = itemRow(index))
            row->setFocus(Qt::OtherFocusReason);
    };
    // Showing the popup sets _isOpen at once through opened(), so the focus can usually move
    // directly; if the menu is not open yet, the move waits for a later turn of the event loop.
    if (_isOpen && !alwaysDeferItemFocus())
        apply();
    else
        opacAfterFrame(this, apply);
}

int OpacMenuButtonBase::edgeEnabledIndex(bool last) const {
    // Starts one place outside the list, so that the first step lands on an end: with 3 items, -1
    // + 1 gives 0 and 3 - 1 gives 2.
    return last ? nextEnabledIndex(itemCount(), -1) : nextEnabledIndex(-1, +1);
}

int OpacMenuButtonBase::nextEnabledIndex(int from, int step) const {
    const int n = itemCount();
    if (n == 0)
        return -1;
    int index = from;
    for (int i = 0; i < n; ++i) {
        // Adding n before the second remainder keeps the index from going negative: from 0 with
        // step -1 and 3 items, -1 % 3 is -1, then 2, so Up on the first item wraps to the last.
        // After n steps the search is back at `from`, so a lone selectable item finds itself.
        index = ((index + step) % n + n) % n;
        if (isItemSelectable(index))
            return index;
    }
    return -1;
}

void OpacMenuButtonBase::close(bool returnFocus) {
    if (_menu->isVisible())
        _menu->hide();
    // Done even if the popup was hidden already. The trigger is held by a guarded pointer and
    // checked again when the step runs, since it may be gone or hidden by then.
    if (returnFocus) {
        QPointer<QWidget> trigger = triggerWidget();
        opacAfterFrame(this, [trigger] {
            if (trigger && trigger->isVisible()) {
                trigger->activateWindow();
                trigger->setFocus(Qt::OtherFocusReason);
            }
        });
    }
}

} // namespace opac
