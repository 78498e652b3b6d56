#pragma once

#include "widgets/opac_menu_popup.h"

#include <QMargins>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace opac {

// One choice of a select: its value, whether it can be chosen, and the text that shows it.
struct OpacSelectItem {
    QVariant value;
    QString text;
    bool enabled = true;
};

// Label, hint and density of a select's trigger, drawn as for a text field.
struct OpacInputDecoration {
    QString label;
    QString hint;
    bool dense = false;
    std::optional<QMargins> contentPadding; // none: the theme's padding
};

// Menu look that owners pass in.
QColor opacSelectMenuSurface(const QWidget* context);
inline constexpr int opacSelectMenuBorderRadius = 11;
// The height of the context's window, clamped to 160..320.
int opacSelectMenuMaxHeight(const QWidget* context);

// Text form of a select value as used in keys: a whole real number keeps one decimal place.
QString opacSelectValueText(const QVariant& value);

class OpacSelectTrigger;

// Single-choice select: a trigger that looks like a text field, with the choices in an anchored
// pop-up menu. Works as a form field: `setValue` is the owner's value (a different one starts the
// field afresh), `currentValue` the field's own, `validate` runs the validator on demand. A
// disabled field (the owner passes no change handler) reports nothing and changes nothing.
class OpacSelectField : public OpacMenuButtonBase {
    Q_OBJECT
public:
    explicit OpacSelectField(QWidget* parent = nullptr);

    void setItems(const QList<OpacSelectItem>& items);
    const QList<OpacSelectItem>& items() const { return _items; }
    void setValue(const QVariant& value);
    QVariant currentValue() const { return _current; }
    void setDecoration(const OpacInputDecoration& decoration);
    void setValidator(std::function<QString(const QVariant&)> validator) {
        _validator = std::move(validator);
    }
    // Runs the validator; shows its text as the error text. True when there is none.
    bool validate();
    QString errorText() const { return _errorText; }
    void setExpanded(bool expanded);
    void setMenuColor(std::optional<QColor> color) { _menuColor = color; }
    void setMenuBorderRadius(std::optional<int> radius);
    void setMenuMaxHeight(std::optional<int> height) { _menuMaxHeight = height; }
    // The menu's width; none: the field's own width.
    void setMenuWidth(std::optional<int> width) { _menuWidth = width; }

    // The first item whose value equals the current value, or -1.
    int selectedIndex() const;
    QAbstractButton* trigger() const;

Q_SIGNALS:
    // A changed choice; the current value is already `value`.
    void changed(const QVariant& value);

protected:
    int itemCount() const override { return int(_items.size()); }
    bool isItemSelectable(int index) const override { return _items.value(index).enabled; }
    bool canOpenFromKeys() const override { return isEnabled() && !_items.isEmpty(); }
    bool alwaysDeferItemFocus() const override { return false; }
    void openMenu() override;
    QWidget* triggerWidget() const override;
    void menuOpenChanged() override;
    void changeEvent(QEvent* event) override;

private:
    void choose(int index);
    void rebuildRows();
    void refresh();

    friend class OpacSelectTrigger;
    QList<OpacSelectItem> _items;
    QVariant _ownerValue;
    QVariant _current;
    bool _hasOwnerValue = false;
    OpacInputDecoration _decoration;
    std::function<QString(const QVariant&)> _validator;
    QString _errorText;
    bool _expanded = true;
    std::optional<QColor> _menuColor;
    std::optional<int> _menuBorderRadius;
    std::optional<int> _menuMaxHeight;
    std::optional<int> _menuWidth;
    OpacSelectTrigger* _trigger;
    QLabel* _error;
    OpacChevronTurn* _turn;
};

// A dense select of fixed or bounded width for tool rows.
class OpacCompactSelect : public QWidget {
    Q_OBJECT
public:
    // `width` none: at least 112 and at most 220 wide.
    OpacCompactSelect(QColor menuColor, int menuBorderRadius, int menuMaxHeight,
                      std::optional<int> width = {}, QWidget* parent = nullptr);

    void setItems(const QList<OpacSelectItem>& items) { _field->setItems(items); }
    void setValue(const QVariant& value);
    OpacSelectField* field() const { return _field; }

Q_SIGNALS:
    void changed(const QVariant& value);

private:
    OpacSelectField* _field;
};

} // namespace opac
