#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>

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
    QColor outline; // edges of controls: check boxes, radio buttons, outlined buttons and chips
    QColor errorContainer;
    QColor onErrorContainer;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor surfaceContainerHighest;
    QColor outlineVariant;
    QColor mutedText; // secondary text: authors, captions, placeholder icons
    QColor secondary;
    QColor tertiary;
    QColor surfaceContainerLowest;
};

inline constexpr QRgb kOpacSeedColor = 0xFF0F9D90;

OpacColorScheme opacColorScheme(bool dark, QColor seed = QColor::fromRgba(kOpacSeedColor));
QPalette opacPalette(const OpacColorScheme& scheme);
// One style sheet per theme: page background, cards (QFrame[opacCard="true"]) and text fields.
QString opacStyleSheet(const OpacColorScheme& scheme);

// Property that the root sets to the darkness of the theme it shows.
inline constexpr const char* kOpacDarkProperty = "opacDark";

// Whether the theme in force for `widget` is dark and its primary colour (the nearest ancestor's
// kOpacPrimaryProperty, else the theme's).
bool opacIsDark(const QWidget* widget);
QColor opacPrimary(const QWidget* widget);
QColor opacErrorColor(const QWidget* widget);
// Property that the shell's frame sets to its brand primary colour, on itself and, for widgets not
// yet beneath it, on the application.
inline constexpr const char* kOpacPrimaryProperty = "opacPrimary";
// The colour roles in force for `widget`: those of its theme's darkness, with the primary colour
// of the nearest widget above it that sets kOpacPrimaryProperty (the brand colour), else the
// theme's own. Read from properties, not palettes: style sheets put the application palette back on
// widgets beneath them.
OpacColorScheme opacSchemeOf(const QWidget* widget);

// The brand colour as the primary colour of a theme: unchanged in the light theme; in the dark one
// lightened, in its own hue, until text and icons in it read on the dark cards (contrast 4.5:1).
QColor opacReadablePrimary(QColor brand, bool dark);
// `color` in its own hue, lightened on a dark `background` or darkened on a light one until text in
// it reads there (contrast 4.5:1); unchanged when it already does.
QColor opacReadableOn(QColor color, QColor background);
// The contrast ratio of two opaque colours (1 to 21).
qreal opacContrast(QColor a, QColor b);

// `top` at `opacity` blended over the opaque colour `under`.
QColor opacBlend(QColor top, qreal opacity, QColor under);
QColor opacWithAlpha(QColor color, qreal opacity);
// The container tones of a primary colour: tiles and highlights that carry it, and their content.
QColor opacPrimaryContainer(QColor primary, bool dark);
QColor opacOnPrimaryContainer(QColor primary, bool dark);

// Puts the theme on the whole application: its palette and its style sheet, so that every widget,
// menu, dialog and tooltip draws in it whatever the desktop's own palette is. The desktop's palette
// is kept (the first call remembers it) for opacSystemIsDark.
void opacApplyApplicationTheme(const OpacColorScheme& scheme, const QString& extraStyleSheet = {});
// Gives the application its desktop palette and no style sheet again.
void opacRestoreDesktopTheme();
// The application's palette changed from outside (the desktop, or a test standing in for it):
// remembers it as the desktop's and returns true; false while the theme itself is being applied.
bool opacNoteApplicationPaletteChange();
// Reads the desktop's palette afresh after the platform's theme changed.
void opacRefreshDesktopPalette();
// The scheme last applied to the application (light until one is applied).
const OpacColorScheme& opacCurrentScheme();

// Announces each theme applied to the application; widgets that compute colours when they are
// built recompute them here.
class OpacThemeNotifier : public QObject {
    Q_OBJECT
public:
    static OpacThemeNotifier& instance();
Q_SIGNALS:
    void changed();
};
// Runs `apply` now and after every change of the theme, for as long as `owner` lives.
void opacFollowTheme(QObject* owner, std::function<void()> apply);
// A style sheet computed from the theme in force, set now and again after every switch.
void opacFollowThemeStyle(QWidget* widget, std::function<QString()> styleSheet);

// The operating system's brightness: the registry's AppsUseLightTheme on Windows, elsewhere the
// lightness of the platform's palette (Qt 6.4 has no colour-scheme query).
bool opacSystemIsDark();

} // namespace opac
