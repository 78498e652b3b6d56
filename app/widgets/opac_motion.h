#pragma once

#include <QEasingCurve>
#include <QObject>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace opac {

// Whether widgets animate. Qt 6.4 has no query for the system's reduced-motion setting (and the
// toolkit's effect flags are off on some platforms for no user's reason), so animations are on by
// default; tests and a future platform query switch them through the setter.
bool opacAnimationsEnabled();
void opacSetAnimationsEnabled(bool enabled);

// A look between 0 (normal) and 1 (highlighted) that eases towards its target over `durationMs`, or
// jumps there while animations are off, repainting `owner` at every step: the hover and focus looks
// of rows and tiles. A change of target half way turns back from where the look stands.
class OpacHighlightMotion : public QObject {
public:
    OpacHighlightMotion(QWidget* owner, int durationMs, QEasingCurve curve = QEasingCurve::Linear);

    void setTarget(bool highlighted);
    bool target() const { return _target; }
    qreal value() const { return _value; }
    int durationMs() const { return _duration; }
    // Runs after every change of value, once the owner has been asked to repaint.
    void setOnChange(std::function<void()> onChange) { _onChange = std::move(onChange); }

private:
    void moveTo(qreal value);

    QWidget* _owner;
    int _duration;
    QVariantAnimation* _animation;
    bool _target = false;
    qreal _value = 0;
    std::function<void()> _onChange;
};

} // namespace opac
