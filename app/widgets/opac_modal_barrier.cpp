#include "widgets/opac_modal_barrier.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace opac {

OpacModalBarrier::OpacModalBarrier(QWidget* window, QDialog* dialog) : QWidget(window), _dialog(dialog) {
    setGeometry(window->rect());
    window->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
}

bool OpacModalBarrier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

void OpacModalBarrier::setDimOpacity(qreal opacity) {
    _dimAlpha = qBound(0, qRound(opacity * 255), 255);
    update();
}

void OpacModalBarrier::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, _dimAlpha));
}

void OpacModalBarrier::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (_clickCloses)
        closeFromOutside();
}

void OpacModalBarrier::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (event->key() == Qt::Key_Escape)
        closeFromOutside();
}

void OpacModalBarrier::closeFromOutside() {
    if (_dialog && (!_allowed || _allowed()))
        _dialog->reject();
}

} // namespace opac
