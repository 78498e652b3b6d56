#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QTimer;

namespace opac {

// An indeterminate progress circle: an arc turning in the primary colour (or the given one).
class OpacProgressCircle : public QWidget {
    Q_OBJECT
public:
    explicit OpacProgressCircle(int diameter, QWidget* parent = nullptr);
    // The arc's colour; the primary colour unless set.
    void setColor(QColor color);
    // The arc's colour asked at every paint, so that it follows a switch of the theme.
    void setColor(std::function<QColor()> color);
    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int _diameter;
    std::function<QColor()> _color;
    int _angle = 0;
    QTimer* _timer;
};

// Puts a turning progress circle of `diameter` in place of a button's icon while `busy`; the
// button's own icon comes back afterwards.
class OpacButtonSpinner : public QObject {
public:
    OpacButtonSpinner(QAbstractButton* button, int diameter);
    void setBusy(bool busy, QColor color);
    bool isBusy() const { return _busy; }

private:
    void frame();

    QPointer<QAbstractButton> _button;
    int _diameter;
    QColor _color;
    QIcon _icon;
    QSize _iconSize;
    bool _busy = false;
    int _angle = 0;
    QTimer* _timer;
};

} // namespace opac
