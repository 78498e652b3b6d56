/*
 * Draws one turning arc in two settings: as a widget that paints itself, and as a series of icons
 * set on an existing button. Both advance an angle from their own timer and share the arc drawing.
 * The widget's timer runs between show and hide events, the button's between setBusy(true) and
 * setBusy(false).
 */
#include "widgets/opac_progress_circle.h"

#include "widgets/opac_theme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmapCache>
#include <QTimer>

namespace opac {

namespace {

constexpr int kFrameMs = 40;
// 24 divides 360, so a turn has exactly 15 distinct angles (600 ms at 40 ms each), which bounds
// the pixmaps cached for each colour, size and ratio.
constexpr int kStep = 24;

void drawArc(QPainter& painter, const QRectF& rect, QColor color, int angle) {
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax<qreal>(2.0, rect.width() / 8.0);
    // The stroke is centred on its path, so the rectangle shrinks by half the pen: at width 24 the
    // pen is 3 and the inset 1.5. Angles count in sixteenths of a degree, and the negative start
    // turns the arc clockwise.
    painter.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(rect.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), -angle * 16, 270 * 16);
}

} // namespace

OpacProgressCircle::OpacProgressCircle(int diameter, QWidget* parent)
    : QWidget(parent), _diameter(diameter), _timer(new QTimer(this)) {
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("progress"));
    _timer->setInterval(kFrameMs);
    connect(_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + kStep) % 360;
        update();
    });
}

void OpacProgressCircle::setColor(QColor color) {
    setColor([color] { return color; });
}

void OpacProgressCircle::setColor(std::function<QColor()> color) {
    _color = std::move(color);
    update();
}

void OpacProgressCircle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawArc(painter, rect(), _color ? _color() : opacSchemeOf(this).primary, _angle);
}

void OpacProgressCircle::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _timer->start();
}

void OpacProgressCircle::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _timer->stop();
}

OpacButtonSpinner::OpacButtonSpinner(QAbstractButton* button, int diameter)
    : QObject(button), _button(button), _diameter(diameter), _timer(new QTimer(this)) {
    _timer->setInterval(kFrameMs);
    connect(_timer, &QTimer::timeout, this, [this] { frame(); });
}

void OpacButtonSpinner::setBusy(bool busy, QColor color) {
    if (!_button)
        return;
    _color = color;
    // A repeated call while busy must not reach the saving below, or a spinner frame would be
    // stored as the button's own icon.
    if (busy == _busy) {
        if (busy)
            frame();
        return;
    }
    _busy = busy;
    if (busy) {
        _icon = _button->icon();
        _iconSize = _button->iconSize();
        _button->setIconSize(QSize(_diameter, _diameter));
        frame();
        _timer->start();
    } else {
        _timer->stop();
        _button->setIcon(_icon);
        _button->setIconSize(_iconSize);
    }
}

void OpacButtonSpinner::frame() {
    if (!_button)
        return;
    _angle = (_angle + kStep) % 360;
    const qreal ratio = _button->devicePixelRatioF();
    // The few frames of a turn are kept: an icon leaves its pixmaps in the shared picture cache under
    // their own keys, and a pixmap made afresh for every frame would add an entry each time.
    const QString key =
        QStringLiteral("opac-spinner|%1|%2|%3|%4").arg(_diameter).arg(_color.rgba()).arg(_angle).arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        // Sized in device pixels: diameter 16 at ratio 1.5 gives 24 by 24, still drawn in 16-unit
        // coordinates.
        pixmap = QPixmap(QSize(_diameter, _diameter) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        drawArc(painter, QRectF(0, 0, _diameter, _diameter), _color, _angle);
        painter.end();
        QPixmapCache::insert(key, pixmap);
    }
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    // Without its own Disabled pixmap, the icon would be greyed on a disabled button.
    icon.addPixmap(pixmap, QIcon::Disabled);
    _button->setIcon(icon);
}

} // namespace opac
