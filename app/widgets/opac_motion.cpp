/*
 * Eases highlight looks, cross-fades a widget from its old look and sets up drag scrolling. The
 * highlight and the cross-fade both consult one process-wide switch at the moment they start;
 * switching it off does not stop an animation that is already running. A highlight change goes
 * from setTarget() through the animation, or straight past it, into moveTo(), which stores the
 * value, repaints the owner and then calls the listener.
 */
#include "widgets/opac_motion.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScroller>
#include <QScrollerProperties>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <utility>

namespace opac {

namespace {
// A plain variable without a lock, so it belongs to the GUI thread like the widgets that read it.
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
    // Repeating the current target leaves a running animation alone instead of restarting its
    // easing curve.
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
    // Starting from the present value avoids a jump. With a duration of 150 ms and a value of 0.4,
    // going back to 0 takes 60 ms and going on to 1 takes 90 ms.
    _animation->setStartValue(_value);
    _animation->setEndValue(end);
    _animation->start();
}

void OpacHighlightMotion::moveTo(qreal value) {
    // qFuzzyCompare compares relatively and is useless next to 0, where a highlight starts and
    // ends, so both sides are shifted by 1.
    if (qFuzzyCompare(1 + value, 1 + _value))
        return;
    _value = value;
    _owner->update();
    if (_onChange)
        _onChange();
}

void opacCrossFadeFromNow(QWidget* widget, int durationMs) {
    if (!widget || !animations || !widget->isVisible() || widget->size().isEmpty())
        return;
    // A fade already running goes on from its own picture; the newest change starts a new one.
    for (QLabel* old :
         widget->findChildren<QLabel*>(QStringLiteral("opac-cross-fade"), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto* cover = new QLabel(widget);
    cover->setObjectName(QStringLiteral("opac-cross-fade"));
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The cover is still hidden here, so the grab does not contain it.
    cover->setPixmap(widget->grab());
    cover->setGeometry(widget->rect());
    auto* opacity = new QGraphicsOpacityEffect(cover);
    opacity->setOpacity(1.0);
    cover->setGraphicsEffect(opacity);
    cover->show();
    cover->raise();
    // The animation is a child of the cover: a newer fade that deletes the cover also ends this
    // animation, along with a start that is still pending.
    auto* fade = new QPropertyAnimation(opacity, "opacity", cover);
    fade->setDuration(durationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    // The change itself may take a while (a style sheet over every widget): the fade starts once
    // it is made, so that its whole time is seen.
    QTimer::singleShot(0, fade, [fade] { fade->start(); });
}

void opacEnableDragScrolling(QAbstractScrollArea* area) {
    QWidget* viewport = area->viewport();
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(viewport);
    // This is a copy; the changes below count only once it is handed back to the scroller.
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(properties);
}

} // namespace opac
