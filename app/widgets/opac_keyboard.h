#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

class QKeyEvent;
class QWidget;

namespace opac {

// The keyboard rules of the whole application, kept in one place (installed once, with the style):
// - Return and Enter that the focused button, tool button, tile or row leaves unhandled activate it
//   as Space does, once: a held key activates it no more.
// - The arrow keys in a group of exclusive choices (radio buttons, segments) move the focus only;
//   Space or Enter chooses. A choice that sends a request is never sent by browsing.
// - Tab and Shift+Tab follow the reading order of the window's layouts, also past parts that loaded
//   later than the rest.
void opacInstallKeyboard();

// Property: a self-drawn control (a tile, a row, a card) that activates on Space, so that Return and
// Enter reach it as Space.
inline constexpr const char* kOpacActivatesProperty = "opacActivates";
// Marks `widget` as such a control.
void opacMarkActivates(QWidget* widget);
// Whether `event` activates such a control: Space, pressed, not a repeat of a held key.
bool opacIsActivationKey(const QKeyEvent* event);

// The first control of `page` that Tab reaches (in reading order), or null.
QWidget* opacFirstFocusable(QWidget* page);

// Where the focus goes back to when a dialog or a route closes: taken when it opens, from the control
// that has the focus then. Given back to that control while it is shown and enabled; where a render
// replaced it, to the shown control of the same name on its page, inside parts of the same names;
// else to the first control of that page. Until the member presses a key or a button, a control of
// that name that a later render shows (the opener is busy, or what it started reloads its list)
// takes the focus again.
class OpacFocusReturn {
public:
    // The control that has the focus now, or the busy control the toolkit moved it from; while
    // nothing has the focus (a busy control that had it was disabled), the control that had it last.
    OpacFocusReturn();
    explicit OpacFocusReturn(QWidget* control);
    void restore() const;
    // Only to the control of the same name that replaced it, if there is one.
    void restoreToSuccessor() const;
    QWidget* control() const { return _control; }

private:
    QWidget* successor() const;
    static void focus(QWidget* target);

    QPointer<QWidget> _control;
    QPointer<QWidget> _page;
    QStringList _names; // its name and those of its named ancestors on the page, the nearest first
};

} // namespace opac
