/*
 * Paints a rounded row background that fades between a plain and a highlighted look. Pointer and
 * focus events only set the target of one shared motion; paintEvent() draws the value the motion
 * has reached.
 */
#include "account/account_record_surface.h"

#include "widgets/opac_motion.h"
#include "widgets/opac_rounded_box.h"
#include "widgets/opac_theme.h"

#include <QApplication>
#include <QPainter>

namespace opac {

namespace {

QColor mix(const QColor& from, const QColor& to, qreal t) {
    return QColor::fromRgbF(
        from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
        from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

} // namespace

OpacAccountRecordSurface::OpacAccountRecordSurface(QWidget* parent)
    : QFrame(parent), _motion(new OpacHighlightMotion(this, kAnimationMs)) {
    // Watches the whole application, because a child taking the focus sends no focus event to this
    // frame. `this` as context ends the connection with the row.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

bool OpacAccountRecordSurface::highlighted() const {
    return _motion->target();
}

qreal OpacAccountRecordSurface::highlightLook() const {
    return _motion->value();
}

void OpacAccountRecordSurface::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    _motion->setTarget(true);
}

// Clears the highlight even while the focus is still inside.
void OpacAccountRecordSurface::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    _motion->setTarget(false);
}

// Only a move of the focus into or out of the row reports; moves inside it change nothing.
void OpacAccountRecordSurface::focusMoved(QWidget* now) {
    const bool inside = now && (now == this || isAncestorOf(now));
    if (inside == _focusInside)
        return;
    _focusInside = inside;
    _motion->setTarget(inside);
}

void OpacAccountRecordSurface::paintEvent(QPaintEvent*) {
    const OpacColorScheme s = opacSchemeOf(this);
    const qreal t = _motion->value();
    const QColor highlight = opacBlend(opacPrimaryContainer(s.primary, s.dark), 0.28, s.surface);
    QPainter painter(this);
    opacDrawRoundedBox(painter, rect(), 14, mix(s.surface, highlight, t),
                       mix(s.outlineVariant, s.primary, t));
}

} // namespace opac
