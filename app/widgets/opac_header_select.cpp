/*
 * Draws a compact drop-down button and fills its menu with one row per item. setItems() and
 * setValue() both end in refresh(), which brings the trigger's text, its accessible value and the
 * marks of existing rows in line, so they can be called in either order. openMenu() builds the
 * rows afresh, and a click on one goes to select(), which closes the menu and emits `changed`
 * without storing the choice. The owner has to answer with setValue() for the new choice to show.
 */
#include "widgets/opac_header_select.h"

#include "core/opac_display.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace opac {

QList<OpacHeaderSelectItem> opacLocaleSelectItems() {
    return {
        {QStringLiteral("en"), QStringLiteral("English"), true},
        {QStringLiteral("bn"), QString::fromUtf8("বাংলা"), true},
        {QStringLiteral("ar"), QString::fromUtf8("العربية"), true},
    };
}

// With the name shown, `menuWidth` stays unset and openMenu() starts from the trigger's own 112.
// The icon-only trigger is 44 wide, too narrow for a menu, so it names a width.
OpacHeaderSelectOptions opacLanguageSelectOptions(const QString& label, bool iconOnly) {
    OpacHeaderSelectOptions options;
    options.label = label;
    options.menuPadding = QMargins(6, 6, 6, 6);
    options.itemHeight = 44;
    options.itemPadding = 14;
    options.itemSpacing = 4;
    if (iconOnly) {
        options.width = 44;
        options.icon = OpacGlyph::Language;
        options.menuWidth = 160;
        options.showLabel = false;
    } else {
        options.width = 112;
        options.showLabel = true;
    }
    return options;
}

class OpacHeaderSelectTrigger : public QAbstractButton {
public:
    explicit OpacHeaderSelectTrigger(OpacHeaderSelect* select) : QAbstractButton(select), _select(select) {
        setObjectName(QStringLiteral("opac-header-select-trigger"));
        setFocusPolicy(Qt::StrongFocus);
        // Has the button repainted as the pointer enters and leaves, which the underMouse() test
        // in paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
        setFixedSize(select->_options.width, 44);
    }
    // Share of a half turn by which the chevron is drawn rotated: 0 points down, 0.5 is 90
    // degrees, 1 points up. OpacChevronTurn is given its address.
    qreal turn = 0;

protected:
    bool event(QEvent* event) override {
        // The select sees a key press before the button does; a key it handles never reaches the
        // button's own key handling.
        if (event->type() == QEvent::KeyPress && _select->handleTriggerKey(static_cast<QKeyEvent*>(event)))
            return true;
        return QAbstractButton::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OpacMenuPalette palette = opacMenuPalette(this, opacHeaderMenuSurface(this));
        // The half pixel inset puts the 1 px border on pixel centres, so it stays sharp and inside
        // the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(r, 11, 11);
        painter.fillPath(shape, palette.surface);
        if (underMouse() || hasFocus() || isDown())
            painter.fillPath(shape, isDown() ? palette.selectedRow : palette.hoveredRow);
        painter.setPen(QPen(palette.border, 1));
        painter.drawPath(shape);

        const auto& o = _select->_options;
        if (!o.showLabel) {
            if (o.icon)
                opacDrawGlyph(painter, rect(), *o.icon, palette.text, 22);
            return;
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Positions below are counted from the reading start, and this mirrors them for
        // right-to-left. At a width of 112 the chevron's 84 to 104 becomes 8 to 28.
        auto span = [&](qreal from, qreal w) {
            return rtl ? QRectF(width() - from - w, 0, w, height()) : QRectF(from, 0, w, height());
        };
        qreal x = 12;
        if (o.icon) {
            opacDrawGlyph(painter, span(x, 20), *o.icon, palette.text, 20);
            x += 28;
        }
        const qreal chevronX = width() - 8 - 20;
        painter.save();
        painter.translate(span(chevronX, 20).center());
        painter.rotate(180 * turn);
        opacDrawGlyph(painter, QRectF(-10, -10, 20, 20), OpacGlyph::ExpandMore, palette.text, 20);
        painter.restore();
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        painter.setFont(f);
        painter.setPen(palette.text);
        // At a width of 112 the chevron starts at 84, leaving 68 for the text without an icon and
        // 40 with one.
        const qreal textWidth = qMax<qreal>(0, chevronX - x - 4);
        // text() holds the escaped label, so both measuring and drawing use a mnemonic flag: a
        // doubled ampersand counts and shows as one.
        painter.drawText(
            span(x, textWidth),
            Qt::AlignVCenter | Qt::TextHideMnemonic | (rtl ? Qt::AlignRight : Qt::AlignLeft),
            QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(textWidth), Qt::TextShowMnemonic));
    }

private:
    OpacHeaderSelect* _select;
};

OpacHeaderSelect::OpacHeaderSelect(const OpacHeaderSelectOptions& options, QWidget* parent)
    : OpacMenuButtonBase(parent), _options(options) {
    // `_options` must be set by now, as the trigger's constructor reads its width from it.
    _trigger = new OpacHeaderSelectTrigger(this);
    _trigger->setToolTip(options.label);
    _trigger->setAccessibleName(options.label);
    opacAnnounceMenuTrigger(_trigger);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_trigger);
    setFixedSize(options.width, 44);
    _turn = new OpacChevronTurn(_trigger, &_trigger->turn);
    connect(_trigger, &QAbstractButton::clicked, this, [this] { toggleFromClick(); });
}

QAbstractButton* OpacHeaderSelect::trigger() const {
    return _trigger;
}
QWidget* OpacHeaderSelect::triggerWidget() const {
    return _trigger;
}

void OpacHeaderSelect::setItems(const QList<OpacHeaderSelectItem>& items) {
    _items = items;
    refresh();
}

void OpacHeaderSelect::setValue(const QVariant& value) {
    _value = value;
    refresh();
}

int OpacHeaderSelect::selectedItemIndex() const {
    for (int i = 0; i < _items.size(); ++i) {
        if (_items[i].value == _value)
            return i;
    }
    return _items.isEmpty() ? -1 : 0;
}

void OpacHeaderSelect::refresh() {
    const int selected = selectedItemIndex();
    const QString label = selected >= 0 ? _items[selected].label : QString();
    _trigger->setText(opacMnemonicEscaped(label));
    // The icon-only trigger still tells assistive technology which entry is chosen.
    opacSetAccessibleValue(_trigger, label);
    // Rows are marked by their value, not by `selected`: when no item has the value, the trigger
    // shows the first label but no row is marked. Rows that do not exist yet are skipped.
    for (int i = 0; i < _items.size(); ++i) {
        if (OpacMenuRow* row = itemRow(i))
            row->setSelected(_items[i].value == _value);
    }
    _trigger->update();
}

void OpacHeaderSelect::openMenu() {
    clearRows();
    const OpacMenuPalette palette = opacMenuPalette(this, opacHeaderMenuSurface(this));
    _menu->setLook(palette.surface, palette.border, palette.shadow, 11, _options.menuPadding);
    _menu->contentLayout()->setSpacing(_options.itemSpacing);
    OpacMenuRow::Look look;
    look.text = palette.text;
    look.primary = palette.primary;
    look.selectedBackground = palette.selectedRow;
    look.hoverBackground = palette.hoveredRow;
    look.height = _options.itemHeight;
    look.horizontalPadding = _options.itemPadding;
    look.radius = 7;
    look.checkGap = 8;
    for (int i = 0; i < _items.size(); ++i) {
        auto* row = new OpacMenuRow(_menu->contentWidget());
        row->setObjectName(QStringLiteral("opac-header-select-item-%1").arg(i));
        row->setText(opacMnemonicEscaped(_items[i].label));
        row->setLook(look);
        row->setSelected(_items[i].value == _value);
        connect(row, &QAbstractButton::clicked, this, [this, i] { select(i); });
        _menu->contentLayout()->addWidget(row);
        // The width loop below finds the rows through itemRow(), so each has to be registered
        // first.
        registerRow(i, row);
    }
    // The given width, or wider where a label would be cut ("English" in the 112 wide language
    // menu): a menu entry is read in full.
    const int given = _options.menuWidth.value_or(_options.width);
    int rowWidth = 0;
    for (int i = 0; i < _items.size(); ++i)
        if (OpacMenuRow* row = itemRow(i))
            rowWidth = qMax(rowWidth, row->sizeHint().width());
    // The upper bound is never below `given`, as qBound() needs. With 112 given, rows needing 150
    // get 150 and rows needing 500 get 400; with 450 given the menu is 450 wide.
    const int width = qBound(given, _menu->widthForRows(rowWidth), qMax(given, 400));
    _menu->popupBelow(_trigger, 6, width, 320);
}

void OpacHeaderSelect::menuOpenChanged() {
    _turn->follow(_isOpen);
    _trigger->update();
}

void OpacHeaderSelect::select(int index) {
    if (index < 0 || index >= _items.size())
        return;
    close(true);
    // A copy, because a slot of `changed` may call setItems() and replace the list while the
    // signal is being delivered. The comparison is with the owner's value, so picking the first
    // item is still reported when it was shown only as the fallback.
    const QVariant value = _items[index].value;
    if (value != _value)
        Q_EMIT changed(value);
}

} // namespace opac
