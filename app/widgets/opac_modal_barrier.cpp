#include "widgets/opac_modal_barrier.h"

#include "widgets/opac_theme.h"

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace opac {

namespace {

// `source` blurred by a Gaussian of about `sigma` pixels (the effect's radius spans some 2.5 sigma).
QPixmap blurred(const QPixmap& source, qreal sigma) {
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(source);
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(sigma * 2.5);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    const QSizeF logical = QSizeF(source.size()) / source.devicePixelRatio();
    QPixmap out(source.size());
    out.setDevicePixelRatio(source.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    scene.render(&painter, QRectF(QPointF(), logical), QRectF(QPointF(), logical));
    return out;
}

} // namespace

OpacModalBarrier::OpacModalBarrier(QWidget* window, QDialog* dialog) : QWidget(window), _dialog(dialog) {
    setGeometry(window->rect());
    window->installEventFilter(this);
    if (dialog)
        dialog->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
}

bool OpacModalBarrier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // A dialog of its own window opens over the middle of the window, not of the screen, where the
    // toolkit puts it without a window manager, nor offset by the frame it guesses the dialog has.
    // Shown before it is mapped: a dialog that places itself does so in its own show handler, after.
    if (watched == _dialog && event->type() == QEvent::Show && _dialog->isWindow()) {
        const QRect area = parentWidget()->window()->geometry();
        _dialog->move(area.center() - QPoint(_dialog->width() / 2, _dialog->height() / 2));
    }
    if (watched == _dialog && event->type() == QEvent::Hide)
        returnFocus();
    // The edge drawn around the dialog moves with it.
    if (watched == _dialog && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                               event->type() == QEvent::Show || event->type() == QEvent::Hide))
        update();
    return false;
}

void OpacModalBarrier::returnFocus() {
    _focusReturn.restore();
    // A dialog of its own window: the window system hands the focus back to the covered window
    // afterwards, to the control the toolkit last knew there. Unless another dialog has opened since.
    QWidget* control = _focusReturn.control();
    if (!control)
        return;
    QTimer::singleShot(0, control, [focusReturn = _focusReturn, control] {
        // The barrier has no meta-object of its own: a qobject_cast would take any widget for one.
        for (QWidget* child : control->window()->findChildren<QWidget*>()) {
            auto* other = dynamic_cast<OpacModalBarrier*>(child);
            if (other && other->isVisible() && other->_dialog && other->_dialog->isVisible())
                return;
        }
        if (QApplication::focusWidget() != control)
            focusReturn.restore();
    });
}

void OpacModalBarrier::setDimOpacity(qreal opacity) {
    _dimAlpha = qBound(0, qRound(opacity * 255), 255);
    update();
}

void OpacModalBarrier::setBackdropBlur(qreal sigma) {
    QWidget* covered = parentWidget();
    _backdrop = sigma > 0 && covered ? blurred(covered->grab(), sigma) : QPixmap();
    update();
}

void OpacModalBarrier::setShownFraction(qreal fraction) {
    _shown = qBound<qreal>(0, fraction, 1);
    update();
}

void OpacModalBarrier::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(_shown);
    // A window that grew since the grab shows the grab stretched: still blurred, never sharp.
    if (!_backdrop.isNull())
        painter.drawPixmap(rect(), _backdrop);
    painter.fillRect(rect(), QColor(0, 0, 0, _dimAlpha));
    // The dialog's surface is close to the dimmed page in the dark theme: an edge in the theme's
    // control outline sets it apart (3:1 against the dimmed page) in either theme.
    if (_dialog && _dialog->isVisible() && _dialog->isWindow()) {
        const QRect box(mapFromGlobal(_dialog->geometry().topLeft()), _dialog->size());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(opacSchemeOf(this).outline, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(box).adjusted(-1, -1, 1, 1));
    }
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

bool OpacModalBarrier::closeFromOutsideAllowed() const {
    if (auto* dialog = qobject_cast<OpacBarrierDialog*>(_dialog.data()))
        return dialog->allowsOutsideClose();
    return !_allowed || _allowed();
}

void OpacModalBarrier::closeFromOutside() {
    if (auto* dialog = qobject_cast<QDialog*>(_dialog.data()); dialog && closeFromOutsideAllowed())
        dialog->reject();
}

OpacBarrierDialog::OpacBarrierDialog(QWidget* parent) : QDialog(parent) {
    connect(this, &QDialog::finished, this, [this] {
        _finished = true;
        if (_barrier) {
            _barrier->hide(); // gone from view at once, deleted later
            _barrier->deleteLater();
        }
    });
}

OpacBarrierDialog::~OpacBarrierDialog() {
    delete _barrier;
    // Deleted with its owner before it was answered: the waiting caller still gets an answer.
    if (!_finished)
        Q_EMIT finished(QDialog::Rejected);
}

void OpacBarrierDialog::reject() {
    if (allowsOutsideClose())
        closeFromOutside();
}

OpacModalBarrier* OpacBarrierDialog::installBarrier(QWidget* area) {
    delete _barrier;
    _barrier = new OpacModalBarrier(area, this);
    _barrier->show();
    _barrier->raise();
    return _barrier;
}

} // namespace opac
