#pragma once

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace opac {

class OpacHighlightMotion;

// One link of the account page: its label, a count pill and a chevron on a surface (object name
// "opac-account-nav-tile-surface"). Hover or keyboard focus raises the surface by a pixel and tints it
// with the theme's secondary colour, easing in over 150 ms; Enter or Space opens it like a click.
class OpacAccountNavTile : public QFrame {
    Q_OBJECT
public:
    OpacAccountNavTile(const QString& key, const QString& label, const QString& count,
                       std::function<void()> onTap, QWidget* parent = nullptr);
    bool hovered() const { return _hovered; }
    bool focused() const { return _focused; }
    // How far the surface stands in its active look, from 0 to 1.
    qreal activeLook() const;
    QWidget* surface() const { return _surface; }
    static constexpr int kAnimationMs = 150;
    void _setHovered(bool value);
    void _setFocused(bool value);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();
    std::function<void()> _onTap;
    QWidget* _surface;
    QVBoxLayout* _rise;
    OpacHighlightMotion* _motion;
    bool _hovered = false;
    bool _focused = false;
};

// A titled card of link tiles separated by dividers.
class OpacAccountLinkGroup : public QFrame {
    Q_OBJECT
public:
    OpacAccountLinkGroup(const QString& title, QWidget* parent = nullptr);
    void addTile(OpacAccountNavTile* tile);

private:
    QVBoxLayout* _tiles;
};

} // namespace opac
