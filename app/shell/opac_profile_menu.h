#pragma once

#include "widgets/opac_menu_popup.h"

#include <functional>

namespace opac {

struct OpacProfileMenuOptions {
    QString name;
    QString detail; // empty: no second heading line
    QString accountLabel;
    QString servicesLabel;
    QString signOutLabel;
    bool showServices = false;
};

class OpacProfileTrigger;

// The member's menu at the end of the wide header: a pill with the avatar, the name and a chevron,
// opening a menu with the account, the member services (when offered) and signing out.
class OpacProfileMenu : public OpacMenuButtonBase {
    Q_OBJECT
public:
    // `avatar` is shown at the start of the trigger; the menu takes ownership.
    OpacProfileMenu(const OpacProfileMenuOptions& options, QWidget* avatar, QWidget* parent = nullptr);
    void setOptions(const OpacProfileMenuOptions& options);
    QAbstractButton* trigger() const;
    bool triggerActive() const;
    bool triggerFocused() const { return _triggerFocused; }
    QSize sizeHint() const override;

    static constexpr int kTriggerWidth = 170;
    static constexpr int kMenuWidth = 260;

Q_SIGNALS:
    void accountRequested();
    void servicesRequested();
    void signOutRequested();

protected:
    int itemCount() const override { return _options.showServices ? 3 : 2; }
    bool isItemSelectable(int) const override { return true; }
    bool canOpenFromKeys() const override { return true; }
    void openMenu() override;
    QWidget* triggerWidget() const override;
    void menuOpenChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void select(int index);
    void applyMeasures();

    friend class OpacProfileTrigger;
    OpacProfileMenuOptions _options;
    OpacProfileTrigger* _trigger;
    QWidget* _avatar;
    OpacChevronTurn* _turn;
    bool _hovered = false;
    bool _triggerFocused = false;
    int _preferredWidth = kTriggerWidth;
    // Paddings 5 and 10, the gaps around the name and the chevron: the trigger less avatar and name.
    static constexpr int kTriggerChrome = 5 + 8 + 8 + 15 + 10;
};

} // namespace opac
