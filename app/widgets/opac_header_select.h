#pragma once

#include "widgets/opac_menu_popup.h"

#include <QMargins>
#include <QVariant>

namespace opac {

struct OpacHeaderSelectItem {
    QVariant value;
    QString label;
    bool enabled = true;
};

// How an owner configures a header select.
struct OpacHeaderSelectOptions {
    QString label; // tooltip and accessible name of the trigger
    int width = 112;
    std::optional<OpacGlyph> icon;
    std::optional<int> menuWidth; // none: `width`
    bool showLabel = true;
    QMargins menuPadding{6, 6, 6, 6};
    int itemHeight = 44;
    int itemPadding = 14;
    int itemSpacing = 4;
};

// The three language choices, labelled in their own language and script.
QList<OpacHeaderSelectItem> opacLocaleSelectItems();
// The language select: 112 wide with the chosen language's name, or `iconOnly` a 44 wide globe
// with a 160 wide menu (narrower headers and the sign-in screen).
OpacHeaderSelectOptions opacLanguageSelectOptions(const QString& label, bool iconOnly);

class OpacHeaderSelectTrigger;

// Small drop-down of the shell header and the sign-in screen. It keeps no value of its own: it shows
// the owner's value and reports a different choice through `changed`.
class OpacHeaderSelect : public OpacMenuButtonBase {
    Q_OBJECT
public:
    explicit OpacHeaderSelect(const OpacHeaderSelectOptions& options, QWidget* parent = nullptr);

    void setItems(const QList<OpacHeaderSelectItem>& items);
    void setValue(const QVariant& value);
    QVariant value() const { return _value; }
    // The first item whose value equals the value; when none does, the first item (-1 with no items).
    int selectedItemIndex() const;
    QAbstractButton* trigger() const;

Q_SIGNALS:
    void changed(const QVariant& value);

protected:
    int itemCount() const override { return int(_items.size()); }
    bool isItemSelectable(int) const override { return true; }
    bool canOpenFromKeys() const override { return !_items.isEmpty(); }
    void openMenu() override;
    QWidget* triggerWidget() const override;
    void menuOpenChanged() override;

private:
    void select(int index);
    void refresh();

    friend class OpacHeaderSelectTrigger;
    OpacHeaderSelectOptions _options;
    QList<OpacHeaderSelectItem> _items;
    QVariant _value;
    OpacHeaderSelectTrigger* _trigger;
    OpacChevronTurn* _turn;
};

} // namespace opac
