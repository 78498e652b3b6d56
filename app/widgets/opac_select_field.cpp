/*
 * Implements a single-choice drop-down. The trigger paints itself from the field's private state
 * and offers key presses to the field before handling them as a button. The field builds its menu
 * rows anew on each opening. A click on a row runs through choose(), which closes the menu, stores
 * the value, refreshes the display and then emits `changed`. The owner's value and the current
 * value are kept apart, so passing the same owner value again leaves the user's choice standing.
 * The compact variant wraps one field with preset looks and forwards its signal.
 */
#include "widgets/opac_select_field.h"

#include "core/opac_display.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_style.h"
#include "widgets/opac_theme.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace opac {

QColor opacSelectMenuSurface(const QWidget* context) {
    return opacIsDark(context) ? QColor::fromRgb(0xFF1F2937) : QColor(Qt::white);
}

// A missing context counts as the upper bound. A window 240 px high gives 240, while one of 100 px
// still gives 160.
int opacSelectMenuMaxHeight(const QWidget* context) {
    const int height = context && context->window() ? context->window()->height() : 320;
    return qBound(160, height, 320);
}

QString opacSelectValueText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // From 1e15 on, a whole number takes the general format with 15 digits below, so 1e15
        // itself becomes "1e+15".
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(d, 'f', 1);
        return QString::number(d, 'g', 15);
    }
    return value.toString();
}

// The trigger: drawn like a text field, with the chosen text and a chevron.
class OpacSelectTrigger : public QAbstractButton {
public:
    explicit OpacSelectTrigger(OpacSelectField* field) : QAbstractButton(field), _field(field) {
        setFocusPolicy(Qt::StrongFocus);
        setProperty(kOpacOwnFocusProperty, true); // its edge turns primary and thicker, as a field's
        // paintEvent() reads underMouse(), so the button has to be repainted when the pointer
        // enters or leaves.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // OpacSelectField's constructor hands the address of this member to the OpacChevronTurn;
    // paintEvent() rotates the chevron by 180 degrees times the value, so 0.5 draws it a quarter
    // turn round.
    qreal turn = 0; // 0 closed, 1 open

    // An explicit padding wins over `dense`. With the 20 px text line, the built-in paddings give
    // a height of 42 when dense (11 + 20 + 11) and 56 otherwise (18 + 20 + 18).
    QMargins padding() const {
        if (_field->_decoration.contentPadding)
            return *_field->_decoration.contentPadding;
        return _field->_decoration.dense ? QMargins(14, 11, 14, 11) : QMargins(14, 18, 14, 18);
    }
    // An expanded field is stretched by its layout and need not measure its items. Otherwise the
    // widest item counts: with side paddings of 14 and a text of 60 the width is 14 + 60 + 8 + 20
    // + 14 = 116. The 8 + 20 is the gap and chevron that paintEvent() takes off again as 28.
    QSize sizeHint() const override {
        const QMargins p = padding();
        QFont f = font();
        f.setPixelSize(14);
        int textWidth = 0;
        if (!_field->_expanded) {
            for (const auto& item : _field->_items)
                textWidth = qMax(textWidth, QFontMetrics(f).horizontalAdvance(item.text));
        }
        return {p.left() + textWidth + 8 + 20 + p.right(), p.top() + 20 + p.bottom()};
    }
    // Leaves no room for text, only for the paddings, gap and chevron; texts that do not fit are
    // elided when painted.
    QSize minimumSizeHint() const override { return {p().left() + 28 + p().right(), sizeHint().height()}; }

protected:
    QMargins p() const { return padding(); }
    // The field sees a key press before QAbstractButton does. Returning true ends its handling
    // here, so a key the field has used does not also press the button.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::KeyPress && isEnabled()) {
            if (_field->handleTriggerKey(static_cast<QKeyEvent*>(event)))
                return true;
        }
        return QAbstractButton::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OpacColorScheme scheme = opacColorScheme(opacIsDark(this));
        const OpacMenuPalette palette = opacMenuPalette(this, _field->_menuColor);
        const bool enabled = isEnabled();
        const bool focused = _field->_isOpen || hasFocus();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath field;
        field.addRoundedRect(r, 14, 14);
        painter.fillPath(field, scheme.field);
        const int radius = _field->_menuBorderRadius.value_or(opacSelectMenuBorderRadius);
        if (enabled && (underMouse() || hasFocus() || isDown())) {
            QPainterPath highlight;
            highlight.addRoundedRect(r, radius, radius);
            painter.fillPath(highlight, isDown() ? palette.selectedRow : palette.hoveredRow);
        }
        // The error colour wins over the focus colour, though focus still thickens the error line
        // to 2. Fading comes last, so it applies to whichever colour was picked.
        QColor border = scheme.fieldBorder;
        qreal borderWidth = 1;
        if (!_field->_errorText.isEmpty())
            border = scheme.error, borderWidth = focused ? 2 : 1;
        else if (focused && enabled)
            border = scheme.primary, borderWidth = 2;
        if (!enabled)
            border = opacWithAlpha(border, 0.38);
        // The line is centred on its path, so the path moves in by half the pen width. A width of
        // 2 then covers 0.5 to 2.5 px from the edge and is not cut off by the widget's bounds.
        painter.setPen(QPen(border, borderWidth));
        painter.drawRoundedRect(
            r.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2), 14, 14);

        const QMargins pad = padding();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QRectF content = QRectF(rect()).adjusted(pad.left(), 0, -pad.right(), 0);
        QColor textColor = enabled ? palette.text : opacWithAlpha(palette.text, 0.38);
        // Chevron at the end, turned while open.
        const QRectF chevron = rtl ? QRectF(content.left(), (height() - 20) / 2.0, 20, 20)
                                   : QRectF(content.right() - 20, (height() - 20) / 2.0, 20, 20);
        // Moving the origin to the chevron's centre first makes it turn in place; the glyph's
        // rectangle is therefore centred on (0, 0).
        painter.save();
        painter.translate(chevron.center());
        painter.rotate(180 * turn);
        opacDrawGlyph(painter, QRectF(-10, -10, 20, 20), OpacGlyph::ExpandMore, textColor, 20);
        painter.restore();
        content = rtl ? content.adjusted(28, 0, 0, 0) : content.adjusted(0, 0, -28, 0);

        const int selected = _field->selectedIndex();
        const QString label = _field->_decoration.label;
        QFont f = font();
        f.setPixelSize(14);
        const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        if (selected < 0) {
            // Empty: the label (or the hint) as a placeholder.
            painter.setFont(f);
            painter.setPen(opacWithAlpha(palette.text, enabled ? 0.6 : 0.3));
            const QString placeholder = label.isEmpty() ? _field->_decoration.hint : label;
            painter.drawText(content, align,
                             QFontMetrics(f).elidedText(placeholder, Qt::ElideRight, int(content.width())));
            return;
        }
        QRectF valueRect = content;
        // Only a roomy field shows its label above the value. At the default height of 56 the
        // label takes y 5 to 21 and the value is centred in 16 to 52, a little below the field's
        // middle. A dense field shows the value alone.
        if (!label.isEmpty() && !_field->_decoration.dense) {
            QFont small = font();
            small.setPixelSize(11);
            painter.setFont(small);
            painter.setPen(focused && enabled ? scheme.primary
                                              : opacWithAlpha(palette.text, enabled ? 0.7 : 0.3));
            painter.drawText(QRectF(content.left(), 5, content.width(), 16), align,
                             QFontMetrics(small).elidedText(label, Qt::ElideRight, int(content.width())));
            valueRect = QRectF(content.left(), 16, content.width(), height() - 20);
        }
        painter.setFont(f);
        painter.setPen(textColor);
        painter.drawText(valueRect, align,
                         QFontMetrics(f).elidedText(_field->_items[selected].text, Qt::ElideRight,
                                                    int(valueRect.width())));
    }

private:
    OpacSelectField* _field;
};

OpacSelectField::OpacSelectField(QWidget* parent) : OpacMenuButtonBase(parent) {
    _trigger = new OpacSelectTrigger(this);
    opacAnnounceMenuTrigger(_trigger);
    _error = new QLabel(this);
    // Validator messages are shown literally, even if they contain markup.
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(_trigger);
    layout->addWidget(_error);
    // The error label's colour is written into its style sheet as a fixed value, so a theme change
    // needs refresh() to write it again.
    connect(&OpacThemeNotifier::instance(), &OpacThemeNotifier::changed, this, [this] { refresh(); });
    _turn = new OpacChevronTurn(_trigger, &_trigger->turn);
    connect(_trigger, &QAbstractButton::clicked, this, [this] { toggleFromClick(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QAbstractButton* OpacSelectField::trigger() const {
    return _trigger;
}
QWidget* OpacSelectField::triggerWidget() const {
    return _trigger;
}

// The current value is kept even if no new item has it; the trigger then falls back to its
// placeholder, and `changed` is not emitted. Open rows are rebuilt because their click handlers
// hold indexes into the list.
void OpacSelectField::setItems(const QList<OpacSelectItem>& items) {
    _items = items;
    if (_isOpen)
        rebuildRows();
    _trigger->updateGeometry();
    refresh();
}

// Compares with the owner's last value, not with the current one. If the owner sets A, the user
// picks B and the owner sets A again, B stays. The flag lets the very first call through even when
// it passes an invalid QVariant.
void OpacSelectField::setValue(const QVariant& value) {
    if (_hasOwnerValue && value == _ownerValue)
        return; // the same value keeps the field's own state
    _hasOwnerValue = true;
    _ownerValue = value;
    _current = value;
    _errorText.clear();
    refresh();
}

void OpacSelectField::setDecoration(const OpacInputDecoration& decoration) {
    _decoration = decoration;
    _trigger->updateGeometry();
    refresh();
}

// Without a validator the field passes. An error text stays until the next validate() or a
// different owner value; choosing another item does not clear it.
bool OpacSelectField::validate() {
    _errorText = _validator ? _validator(_current) : QString();
    refresh();
    return _errorText.isEmpty();
}

// Preferred lets the width measured from the items in sizeHint() count; Expanding asks the layout
// for all the room it can give.
void OpacSelectField::setExpanded(bool expanded) {
    _expanded = expanded;
    _trigger->setSizePolicy(expanded ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    _trigger->updateGeometry();
}

// The radius also shapes the trigger's hover highlight, hence the repaint. A menu that is already
// open keeps its corners until its rows are next rebuilt.
void OpacSelectField::setMenuBorderRadius(std::optional<int> radius) {
    _menuBorderRadius = radius;
    update();
}

// When several items share the current value, the trigger shows the text of the first, while the
// menu marks each matching row as selected.
int OpacSelectField::selectedIndex() const {
    for (int i = 0; i < _items.size(); ++i) {
        if (_items[i].value == _current)
            return i;
    }
    return -1;
}

// Brings the accessible name and value, the error label, any open rows and the trigger into line
// with the fields. Setters call it after changing state; it emits nothing itself.
void OpacSelectField::refresh() {
    const int selected = selectedIndex();
    // Named by its label; the choice it shows is its value.
    // A field without a visible label keeps the name its owner gave the trigger.
    if (!_decoration.label.isEmpty())
        _trigger->setAccessibleName(_decoration.label);
    opacSetAccessibleValue(_trigger, selected >= 0 ? _items[selected].text : QString());
    // paintEvent() draws the item's own text, not this one. Escaping keeps an "&" in an item from
    // being taken as a keyboard shortcut of the button.
    _trigger->setText(selected >= 0 ? opacMnemonicEscaped(_items[selected].text) : QString());
    _error->setVisible(!_errorText.isEmpty());
    _error->setText(_errorText);
    _error->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(opacErrorColor(this).name()));
    if (_isOpen) {
        for (int i = 0; i < _items.size(); ++i) {
            if (OpacMenuRow* row = itemRow(i))
                row->setSelected(_items[i].value == _current);
        }
    }
    _trigger->update();
}

// Each row is registered under its item's index, which is how refresh() finds it again through
// itemRow(). Colours and radius are read once per build.
void OpacSelectField::rebuildRows() {
    clearRows();
    const OpacMenuPalette palette = opacMenuPalette(this, _menuColor);
    const int radius = _menuBorderRadius.value_or(opacSelectMenuBorderRadius);
    _menu->setLook(palette.surface, palette.border, palette.shadow, radius, QMargins(4, 4, 4, 4));
    _menu->contentLayout()->setSpacing(4);
    OpacMenuRow::Look look;
    look.text = palette.text;
    look.primary = palette.primary;
    look.selectedBackground = palette.selectedRow;
    look.hoverBackground = palette.hoveredRow;
    look.height = 44;
    look.horizontalPadding = 14;
    look.radius = 7;
    look.checkGap = 12;
    for (int i = 0; i < _items.size(); ++i) {
        auto* row = new OpacMenuRow(_menu->contentWidget());
        row->setObjectName(QStringLiteral("opac-select-item-%1").arg(i));
        row->setText(opacMnemonicEscaped(_items[i].text));
        row->setLook(look);
        row->setSelected(_items[i].value == _current);
        row->setEnabled(_items[i].enabled);
        // The index is captured by value, and choose() checks it again against the list as it is
        // at the time of the click.
        connect(row, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        _menu->contentLayout()->addWidget(row);
        registerRow(i, row);
    }
}

// Rebuilding each time picks up items, colours and radius that were set while the menu was closed.
void OpacSelectField::openMenu() {
    rebuildRows();
    const int width = _menuWidth.value_or(this->width());
    _menu->popupBelow(_trigger, 6, width, _menuMaxHeight.value_or(opacSelectMenuMaxHeight(this)));
}

// The repaint is needed besides the chevron's turn because an open field is drawn with the focused
// edge.
void OpacSelectField::menuOpenChanged() {
    _turn->follow(_isOpen);
    _trigger->update();
}

// Qt also sends EnabledChange when a parent widget is disabled, so this covers a whole form being
// locked.
void OpacSelectField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        _trigger->setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
        // The menu's rows are disabled with the field: an open menu would only show dead rows.
        if (!isEnabled() && _isOpen)
            close(false);
    }
    OpacMenuButtonBase::changeEvent(event);
}

void OpacSelectField::choose(int index) {
    if (index < 0 || index >= _items.size() || !_items[index].enabled)
        return;
    close(true);
    // A field disabled while its menu was open takes no choice: the owner is saving.
    if (!isEnabled())
        return;
    // Copied, not referenced: a handler of `changed` may call setItems() and replace the list this
    // value came from.
    const QVariant value = _items[index].value;
    // Picking the current choice again closes the menu but reports nothing.
    if (value == _current)
        return;
    // Stored and displayed before the signal, so a handler that calls currentValue() gets the new
    // choice.
    _current = value;
    refresh();
    Q_EMIT changed(value);
}

// ---------------------------------------------------------------------------------------------

OpacCompactSelect::OpacCompactSelect(QColor menuColor, int menuBorderRadius, int menuMaxHeight,
                                     std::optional<int> width, QWidget* parent)
    : QWidget(parent) {
    _field = new OpacSelectField(this);
    // Makes the trigger's width follow its longest item, within the limits set below.
    _field->setExpanded(false);
    _field->setMenuColor(menuColor);
    _field->setMenuBorderRadius(menuBorderRadius);
    _field->setMenuMaxHeight(menuMaxHeight);
    OpacInputDecoration decoration;
    decoration.dense = true;
    decoration.contentPadding = QMargins(14, 11, 14, 11);
    _field->setDecoration(decoration);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_field);
    // With a given width the menu matches the select. Otherwise the select may shrink to 112 while
    // its menu stays 220 wide.
    if (width) {
        setFixedWidth(*width);
        _field->setMenuWidth(*width);
    } else {
        setMinimumWidth(112);
        setMaximumWidth(220);
        _field->setMenuWidth(220);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(_field, &OpacSelectField::changed, this, &OpacCompactSelect::changed);
}

// The object name follows the owner's value, not a later choice by the user: a double 25 gives
// "opac-compact-select-25.0", an int 25 "opac-compact-select-25".
void OpacCompactSelect::setValue(const QVariant& value) {
    _field->setObjectName(QStringLiteral("opac-compact-select-") + opacSelectValueText(value));
    _field->setValue(value);
}

} // namespace opac
