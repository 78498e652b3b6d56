#pragma once

#include "widgets/opac_icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace opac {

// The palette that the select field, the header select and the profile menu share.
struct OpacMenuPalette {
    QColor surface;
    QColor border;
    QColor text;
    QColor primary;
    QColor selectedRow; // primary blended over the surface
    QColor hoveredRow;
    QColor shadow;
};

// `surface` none: the select menu surface of the context's theme.
OpacMenuPalette opacMenuPalette(const QWidget* context, std::optional<QColor> surface = std::nullopt);
// Surface of the header select and the profile menu.
QColor opacHeaderMenuSurface(const QWidget* context);

// Whether translucent windows show what lies beneath them: false on an X11 desktop without a
// compositing manager, where the transparent parts of a window come out black. Asked each time a
// menu opens. `override` stands in for the desktop in tests (nullopt: ask the desktop again).
bool opacDesktopComposites();
void opacOverrideDesktopComposites(std::optional<bool> composites);

// An anchored pop-up menu: a surface with border, corners and a shadow, whose content scrolls
// beyond a maximum height. Closes on a click outside it (the toolkit's popup behaviour). Without a
// compositing desktop there is no room for the shadow: the window is the surface, cut to its
// rounded shape.
class OpacMenuPopup : public QWidget {
    Q_OBJECT
public:
    explicit OpacMenuPopup(QWidget* owner);

    void setLook(QColor surface, QColor border, QColor shadow, int radius, QMargins padding);
    QVBoxLayout* contentLayout() const { return _content; }
    QWidget* contentWidget() const { return _contentWidget; }
    // Removes and deletes every row and heading.
    void clearContent();

    // The surface width whose rows are `rowWidth` wide (after setLook).
    int widthForRows(int rowWidth);

    // Shows the menu `gap` below `anchor`, `width` wide; aligned to the anchor's start edge, or to its
    // end edge when `alignEnd`.
    void popupBelow(QWidget* anchor, int gap, int width, int maxHeight, bool alignEnd = false);

    static constexpr int kShadowMargin = 14;
    // The room around the surface for its shadow as last opened (0 without compositing).
    int shadowMargin() const { return _shadowMargin; }

    // While the menu is open it receives the keyboard; keys pressed while none of its rows has
    // focus (the menu was opened by a click and focus stayed on the trigger) go to `handler` as
    // the trigger's keys. True when handled.
    void setTriggerKeyHandler(std::function<bool(QKeyEvent*)> handler) { _triggerKeys = std::move(handler); }

Q_SIGNALS:
    void opened();
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<bool(QKeyEvent*)> _triggerKeys;
    QColor _border;
    int _radius = 0;
    int _shadowMargin = kShadowMargin;
    QFrame* _frame;
    QScrollArea* _scroll;
    QWidget* _contentWidget;
    QVBoxLayout* _content;
};

// One row of a pop-up menu.
class OpacMenuRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit OpacMenuRow(QWidget* parent = nullptr);

    struct Look {
        QColor text;
        QColor primary;
        QColor selectedBackground;
        QColor hoverBackground;
        int height = 44;
        int horizontalPadding = 14;
        int radius = 7;
        int checkGap = 12;
        int iconSize = 19;
        bool highlightWhilePressed = false;
        int fontWeight = -1; // -1: bold when selected, semi-bold otherwise
    };
    void setLook(const Look& look);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    // A `directional` glyph (one that points along the reading direction) is mirrored right to left.
    void setLeadingGlyph(std::optional<OpacGlyph> glyph, bool directional = false) {
        _glyph = glyph;
        _glyphDirectional = directional;
        update();
    }
    // Sees every key press first; true when it handled the key.
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { _keyHandler = std::move(handler); }

    // The width that shows the whole label in its boldest weight, with the check mark.
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont(bool selected) const;
    Look _look;
    bool _selected = false;
    std::optional<OpacGlyph> _glyph;
    bool _glyphDirectional = false;
    std::function<bool(QKeyEvent*)> _keyHandler;
};

// The keyboard scheme and the open/close mechanics that the three menu components share.
class OpacMenuButtonBase : public QWidget {
    Q_OBJECT
public:
    explicit OpacMenuButtonBase(QWidget* parent = nullptr);
    bool isMenuOpen() const { return _isOpen; }
    OpacMenuPopup* menu() const { return _menu; }
    // The row of item `index` while the menu has rows, else null.
    OpacMenuRow* itemRow(int index) const;

protected:
    // What a component tells the scheme.
    virtual int itemCount() const = 0;
    virtual bool isItemSelectable(int index) const = 0;
    // Whether `_openAndFocus` may open the menu (the select field stops when disabled or empty).
    virtual bool canOpenFromKeys() const = 0;
    // Whether row focus waits for the next frame even while the menu is open.
    virtual bool alwaysDeferItemFocus() const { return true; }
    // Fills and shows the menu.
    virtual void openMenu() = 0;
    virtual QWidget* triggerWidget() const = 0;
    virtual void menuOpenChanged() { update(); }

    // Key handling; true when handled.
    bool handleTriggerKey(QKeyEvent* event);
    bool handleItemKey(int index, QKeyEvent* event);
    void toggleFromClick();
    void openAndFocus(bool last);
    void focusItem(int index);
    int edgeEnabledIndex(bool last) const;
    int nextEnabledIndex(int from, int step) const;
    void close(bool returnFocus);

    void registerRow(int index, OpacMenuRow* row);
    void clearRows();

    OpacMenuPopup* _menu;
    bool _isOpen = false;

private:
    QList<QPointer<OpacMenuRow>> _rows;
};

// The chevron of a menu trigger: half a turn while the menu is open, the turn animated over 150 ms.
// `turn` (0 closed, 1 open) belongs to the trigger, which paints with it.
class OpacChevronTurn : public QObject {
public:
    OpacChevronTurn(QWidget* trigger, qreal* turn);
    void follow(bool open);

private:
    QPointer<QWidget> _trigger;
    qreal* _turn;
    QVariantAnimation* _animation;
};

// A one-line label that cuts its text with an ellipsis; text() keeps the whole text.
class OpacElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Runs `step` after the current event has been handled, if `guard` still exists.
void opacAfterFrame(QObject* guard, std::function<void()> step);

} // namespace opac
