/*
 * Builds style sheets for two kinds of icon button from the colours of the theme around them. The
 * style functions only return text for the present theme. The apply functions pass
 * opacFollowThemeStyle a callback that builds the text anew from the button itself, so the colours
 * are worked out again each time it is called.
 */
#include "widgets/opac_navigation_style.h"

#include "widgets/opac_theme.h"

#include <QAbstractButton>

namespace opac {

namespace {
// QColor::name() would drop the alpha, so colours that may be translucent are written through
// here, with alpha from 0 to 255.
QString rgba(QColor c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
} // namespace

QString opacNavigationIconButtonStyle(const QWidget* context) {
    const bool dark = opacIsDark(context);
    const QColor background = dark ? QColor::fromRgb(0xFF1F2937) : QColor(Qt::white);
    // The button's edge must stand out 3:1 from the page: the theme's control outline.
    const QColor outline = opacColorScheme(dark).outline;
    const QColor primary = opacPrimary(context);
    // The minimum size leaves out the border: 38 plus 1 on each side gives 40, and a radius of 20
    // makes that a circle. The focus rule comes after the hover rule because both weigh the same:
    // a button that is hovered and focused takes the later, stronger 0.18 blend.
    return QStringLiteral(
               "QAbstractButton { color: %1; background: %2; border: 1px solid %3; border-radius: 20px;"
               " min-width: 38px; min-height: 38px; }\n"
               "QAbstractButton:hover { background: %4; }\n"
               "QAbstractButton:focus { background: %5; }\n")
        .arg(dark ? QStringLiteral("#F8FAFC") : QStringLiteral("#172033"), background.name(), rgba(outline),
             opacBlend(primary, 0.14, background).name(), opacBlend(primary, 0.18, background).name());
}

void opacApplyNavigationIconButtonStyle(QAbstractButton* button) {
    opacFollowThemeStyle(button, [button] { return opacNavigationIconButtonStyle(button); });
}

QColor opacDestructiveIconColor(const QWidget* context) {
    return opacIsDark(context) ? QColor::fromRgb(0xFFF87171) : QColor::fromRgb(0xFFDC2626);
}

QString opacDestructiveIconButtonStyle(const QWidget* context) {
    const bool dark = opacIsDark(context);
    const QColor foreground = opacDestructiveIconColor(context);
    // The border follows the foreground of the theme, while the overlay uses the same red in both
    // themes and changes only its alpha.
    return QStringLiteral("QAbstractButton { color: %1; background: transparent; border: 1px solid %2;"
                          " border-radius: 10px; }\n"
                          "QAbstractButton:hover, QAbstractButton:focus { background: %3; }\n")
        .arg(foreground.name(), rgba(opacWithAlpha(foreground, dark ? 0.90 : 0.75)),
             rgba(opacWithAlpha(QColor::fromRgb(0xFFDC2626), dark ? 0.18 : 0.08)));
}

void opacApplyDestructiveIconButtonStyle(QAbstractButton* button) {
    opacFollowThemeStyle(button, [button] { return opacDestructiveIconButtonStyle(button); });
}

} // namespace opac
