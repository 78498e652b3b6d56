#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;
class QWidget;

namespace opac {

// Style sheet of the outlined back and navigation icon buttons, by the brightness of the context.
QString opacNavigationIconButtonStyle(const QWidget* context);
// Applies the style to an icon button (size 40, round corners).
void opacApplyNavigationIconButtonStyle(QAbstractButton* button);

// The red outlined icon buttons of delete and remove actions: the foreground (icon) colour, and
// the style sheet (a border in that colour, corners of 10, the red overlay while hovered or
// focused), by the brightness of the context.
QColor opacDestructiveIconColor(const QWidget* context);
QString opacDestructiveIconButtonStyle(const QWidget* context);
// Applies the style and follows theme switches; the caller sets an icon in opacDestructiveIconColor
// (opacSetThemedIcon).
void opacApplyDestructiveIconButtonStyle(QAbstractButton* button);

} // namespace opac
