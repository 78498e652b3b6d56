#pragma once

#include <QProxyStyle>

class QWidget;

namespace opac {

// The program's style: the platform-neutral Fusion style, with the parts that Fusion draws from
// the window colour alone (and that vanish on a dark page) drawn in the theme's colours instead:
// check boxes and radio buttons with the control outline, focus shown once by the focus ring
// (below), rows of item views with the same ring, and table headers flat in the theme's lines.
class OpacStyle : public QProxyStyle {
    Q_OBJECT
public:
    OpacStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

// Property: a widget that shows its focus itself (text fields change their border) gets no ring.
inline constexpr const char* kOpacOwnFocusProperty = "opacOwnFocus";

// One ring in the theme's primary colour around the control that has the keyboard focus, drawn
// the same way for every control in both themes; shown while the member uses the keyboard (from a key
// press on), hidden from a mouse press on. Installed once for the application.
void opacInstallFocusRing();
// The control the ring is drawn around now, or null when it is hidden.
QWidget* opacFocusRingTarget();
// Whether a widget that paints its own focus look (a card's primary edge) should draw it: only while
// the ring is not around it, so that the focus is shown once.
bool opacDrawsOwnFocus(const QWidget* widget);

} // namespace opac
