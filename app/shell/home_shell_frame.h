#pragma once

#include "core/opac_display.h"
#include "core/opac_json.h"
#include "shell/home_shell_style.h"
#include "widgets/opac_menu_popup.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace opac {

class HomeShell;
class OpacHeaderSelect;
class OpacMenuPopup;
class OpacMessageArea;
class OpacProfileMenu;

// One destination button of the wide header's row.
class OpacHeaderNavigationButton : public QAbstractButton {
    Q_OBJECT
public:
    OpacHeaderNavigationButton(OpacGlyph glyph, QWidget* parent = nullptr);
    // Animated once the row is on screen; the first selection is shown at once.
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    QSize sizeHint() const override { return {42, 42}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OpacGlyph _glyph;
    bool _selected = false;
    qreal _tint = 0; // 0..1, animated over 200 ms
};

// The destination row of wide windows; stateless, rebuilt from the features.
class OpacHeaderNavigation : public QWidget {
    Q_OBJECT
public:
    OpacHeaderNavigation(const Json& features, int selectedIndex, std::function<void(int)> onSelected,
                         const QString& languageCode, QWidget* parent = nullptr);
    void setSelectedIndex(int index);

private:
    QList<std::pair<int, OpacHeaderNavigationButton*>> _buttons;
};

// The bell with its badge and the menu of unread notifications.
class HomeShellNotificationsButton : public QToolButton {
    Q_OBJECT
public:
    explicit HomeShellNotificationsButton(HomeShell* shell, QWidget* parent = nullptr);
    void setCount(int unreadCount);
    QLabel* badge() const { return _badge; }
    OpacMenuPopup* menu() const { return _menu; }
    void openMenu();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBadge();

    HomeShell* _shell;
    QLabel* _badge;
    QPointer<OpacMenuPopup> _menu;
};

class HomeShellHeader : public QWidget {
    Q_OBJECT
public:
    explicit HomeShellHeader(HomeShell* shell, QWidget* parent = nullptr);
    void render();
    // The width class follows the window, so the header's content must not hold the window at its
    // own width: a wide header would otherwise keep a wide window from ever becoming narrower.
    QSize minimumSizeHint() const override { return {0, QWidget::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* framed(QWidget* control, bool wide);
    void loadLogo(const QString& url);

    HomeShell* _shell;
    QString _signature;
    QHBoxLayout* _layout;
    QLabel* _logo = nullptr;
    OpacHeaderNavigation* _navigation = nullptr;
    OpacHeaderSelect* _librarySelect = nullptr;
    OpacHeaderSelect* _languageSelect = nullptr;
    HomeShellNotificationsButton* _notifications = nullptr;
    QString _logoUrl;
    QPixmap _logoPixmap;
};

class HomeShellBottomBar : public QWidget {
    Q_OBJECT
public:
    explicit HomeShellBottomBar(HomeShell* shell, QWidget* parent = nullptr);
    void render();
    // The entry shown as selected: the destination when it is 3 or less, else the fourth entry.
    static int selectedEntry(int destination) { return destination <= 3 ? destination : 3; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HomeShell* _shell;
    QList<QToolButton*> _entries;
    QString _signature;
};

// Header, the message area, welcome banner, the shown destination and the bottom bar, in the brand
// theme.
class HomeShellFrame : public QWidget {
    Q_OBJECT
public:
    explicit HomeShellFrame(HomeShell* shell);
    ~HomeShellFrame() override;
    void setPage(QWidget* page);
    void setDisplayFormat(const OpacDisplayFormat& format);
    void render();
    // The theme's brand colour and the frame's look; render() does it too.
    void applyTheme();
    QWidget* pageArea() const { return _pageArea; }
    OpacMessageArea* messageArea() const { return _messageArea; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void loadBackground(const QString& url);

    HomeShell* _shell;
    HomeShellHeader* _header;
    QWidget* _column;
    OpacMessageArea* _messageArea;
    QLabel* _banner;
    QWidget* _pageArea;
    QVBoxLayout* _pageLayout;
    HomeShellBottomBar* _bottomBar;
    QString _themeSignature;
    QColor _windowColor;
    QString _backgroundUrl;
    QPixmap _background;
};

} // namespace opac
