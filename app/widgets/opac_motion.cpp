#include "widgets/opac_motion.h"

#include <QVariantAnimation>
#include <QWidget>

#include <utility>

namespace opac {

namespace {
bool animations = true;
}

bool opacAnimationsEnabled() {
    return animations;
}

void opacSetAnimationsEnabled(bool enabled) {
    animations = enabled;
}

OpacHighlightMotion::OpacHighlightMotion(QWidget* owner, int durationMs, QEasingCurve curve)
    : QObject(owner), _owner(owner), _duration(durationMs), _animation(new QVariantAnimation(this)) {
    _animation->setEasingCurve(curve);
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { moveTo(value.toReal()); });
}

void OpacHighlightMotion::setTarget(bool highlighted) {
    if (highlighted == _target)
        return;
    _target = highlighted;
    _animation->stop();
    const qreal end = highlighted ? 1 : 0;
    if (!opacAnimationsEnabled() || _duration <= 0) {
        moveTo(end);
        return;
    }
    // Turning back half way takes only the share of the time that is left to undo.
    _animation->setDuration(qMax(1, qRound(_duration * qAbs(end - _value))));
    _animation->setStartValue(_value);
    _animation->setEndValue(end);
    _animation->start();
}

void OpacHighlightMotion::moveTo(qreal value) {
    if (qFuzzyCompare(1 + value, 1 + _value))
        return;
    _value = value;
    _owner->update();
    if (_onChange)
        _onChange();
}

} // namespace opac
