#pragma once

#include <QString>

class QAbstractButton;
class QWidget;

namespace opac {

// Style sheet of the outlined back and navigation icon buttons, by the brightness of the context.
QString opacNavigationIconButtonStyle(const QWidget* context);
// Applies the style to an icon button (size 40, round corners).
void opacApplyNavigationIconButtonStyle(QAbstractButton* button);

} // namespace opac
