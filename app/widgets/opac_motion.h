#pragma once

#include <QEasingCurve>
#include <QObject>

#include <functional>

class QAbstractScrollArea;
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

// Covers `widget` with a picture of how it looks now, which fades out over `durationMs`: a change
// made right after it shows as a cross-fade from the old look to the new. Nothing happens while
// animations are off or the widget is not shown. The cover lets the mouse through and is named
// "opac-cross-fade".
void opacCrossFadeFromNow(QWidget* widget, int durationMs);

// The program's scroll behaviour on `area`: besides the wheel and the bars, a drag with the left
// mouse button scrolls it as a finger would (with the flick's momentum, without overshooting its
// ends). A press reaches the widgets beneath at once; a drag across the scrolling direction is left
// to them (selecting text in a field).
void opacEnableDragScrolling(QAbstractScrollArea* area);

} // namespace opac
