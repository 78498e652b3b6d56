#pragma once

#include <QColor>

class QPainter;
class QRect;

namespace opac {

// Draws `box` as a rectangle with corners of `radius`, filled with `fill` and edged inside the box
// with a 1 px line of `border` (none when it is invalid), antialiased as QPainter draws a rounded
// rectangle. The corners come from a picture made once per look and shared; the straight parts are
// plain fills. A box as tall as a long list then costs its four corners and a few rectangles, and
// only what the painter's clip lets through is drawn.
void opacDrawRoundedBox(QPainter& painter, const QRect& box, int radius, const QColor& fill,
                        const QColor& border = QColor());

} // namespace opac
