#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace opac {

// What assistive technology learns of our widgets beyond what their class tells it.
//
// Two rules hold for the whole program once `opacInstallAccessibility` has run (the root does it,
// and so does the first widget that uses one of the calls below):
// - a button without text (an icon) takes its tooltip as its accessible name and follows it, so a
//   page that retranslates its tooltips retranslates the name; a name the code set itself stays;
// - a widget given a role, a press, a state or a value below is read through our own interface.
//
// Set roles and presses where the widget is made, before assistive technology meets it.
void opacInstallAccessibility();

// Announces `widget` as `role`. A button role gets the press action: it runs `press`, or clicks a
// QAbstractButton when `press` is empty.
void opacSetAccessibleRole(QWidget* widget, QAccessible::Role role, std::function<void()> press = {});
// Announces every widget of exactly the class `type` (not its subclasses) as `role`, for widgets
// made by the thousand, such as a text that paints itself.
void opacSetAccessibleClassRole(const QMetaObject& type, QAccessible::Role role);
// Marks `widget` expandable, expanded or not; a change is announced.
void opacSetAccessibleExpanded(QWidget* widget, bool expanded);
// Marks `widget` selectable, selected or not; a change is announced.
void opacSetAccessibleSelected(QWidget* widget, bool selected);
// The widget's value (the choice a select shows, the page a thumb stands at); a change is
// announced. A numeric value with a range also answers as a value (a slider's).
void opacSetAccessibleValue(QWidget* widget, const QString& value);
void opacSetAccessibleRange(QWidget* widget, int minimum, int maximum, int value);
// Hides what lies inside `widget`: its own name and value say it all.
void opacHideAccessibleChildren(QWidget* widget);
// The trigger of a menu (a select, the profile menu): a button, collapsed until its menu opens,
// whose name and value say all that is inside it.
void opacAnnounceMenuTrigger(QWidget* trigger);
// A picture drawn by `action` inside a line edit, which does nothing when pressed: read as an
// image named `name`, not as a button.
void opacSetDecorativeAction(QAction* action, const QString& name);

} // namespace opac
