#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

namespace opac {

enum class OpacThemeMode { Light, Dark, System };

// The colour roles of one theme, derived from the seed colour.
struct OpacColorScheme {
    bool dark = false;
    QColor primary;
    QColor onPrimary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor background; // page background
    QColor card;
    QColor cardBorder;
    QColor field; // text-field fill
    QColor fieldBorder;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor surfaceContainerHighest;
    QColor outlineVariant;
    QColor mutedText; // secondary text: authors, captions, placeholder icons
};

inline constexpr QRgb kOpacSeedColor = 0xFF0F9D90;

OpacColorScheme opacColorScheme(bool dark, QColor seed = QColor::fromRgba(kOpacSeedColor));
QPalette opacPalette(const OpacColorScheme& scheme);
// One style sheet per theme: page background, cards (QFrame[opacCard="true"]) and text fields.
QString opacStyleSheet(const OpacColorScheme& scheme);

// Property that the root sets to the darkness of the theme it shows.
inline constexpr const char* kOpacDarkProperty = "opacDark";

// Whether the theme in force for `widget` is dark (read from its palette) and its primary colour.
bool opacIsDark(const QWidget* widget);
QColor opacPrimary(const QWidget* widget);
QColor opacErrorColor(const QWidget* widget);
// Property that the shell's frame sets to its brand primary colour.
inline constexpr const char* kOpacPrimaryProperty = "opacPrimary";
// The colour roles in force for `widget`: those of its theme's darkness, with the primary colour
// of the nearest widget above it that sets kOpacPrimaryProperty (the brand colour), else the
// theme's own. Read from properties, not palettes: style sheets put the application palette back on
// widgets beneath them.
OpacColorScheme opacSchemeOf(const QWidget* widget);

// `top` at `opacity` blended over the opaque colour `under`.
QColor opacBlend(QColor top, qreal opacity, QColor under);
QColor opacWithAlpha(QColor color, qreal opacity);

// The operating system's brightness: the registry's AppsUseLightTheme on Windows, elsewhere the
// lightness of the platform's palette (Qt 6.4 has no colour-scheme query).
bool opacSystemIsDark();

} // namespace opac
