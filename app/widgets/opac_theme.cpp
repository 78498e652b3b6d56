#include "widgets/opac_theme.h"

#include "widgets/opac_keyboard.h"
#include "widgets/opac_style.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSettings>
#include <QStyle>
#include <QWidget>

#include <cmath>
#include <optional>

namespace opac {

namespace {

// A tone of the seed's hue at the given HSL lightness and saturation.
QColor tone(QColor seed, qreal saturation, qreal lightness) {
    return QColor::fromHslF(qMax<qreal>(0, seed.hslHueF()), saturation, lightness);
}

QString css(QColor c) {
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

struct ApplicationTheme {
    std::optional<QPalette> desktop;
    OpacColorScheme scheme;
    bool applying = false;
    QPalette applied; // the application's palette as the theme left it
    // The style the theme set. Once a style sheet applies, the application's style is the sheet's
    // wrapper around it, so it is known by this pointer; it empties when Qt deletes the style (another
    // style set, the application gone).
    QPointer<OpacStyle> style;
};

ApplicationTheme& applicationTheme() {
    static ApplicationTheme theme{std::nullopt, opacColorScheme(false), false, QPalette(), nullptr};
    return theme;
}

} // namespace

namespace {
OpacColorScheme makeColorScheme(bool dark, QColor seed);
}

OpacColorScheme opacColorScheme(bool dark, QColor seed) {
    // Asked for on every paint of many widgets, nearly always for the same seed: the last scheme
    // of each darkness is kept.
    struct Last {
        QColor seed;
        std::optional<OpacColorScheme> scheme;
    };
    static Last last[2];
    Last& entry = last[dark ? 1 : 0];
    if (!entry.scheme || entry.seed != seed) {
        entry.seed = seed;
        entry.scheme = makeColorScheme(dark, seed);
    }
    return *entry.scheme;
}

namespace {

OpacColorScheme makeColorScheme(bool dark, QColor seed) {
    OpacColorScheme s;
    s.dark = dark;
    if (dark) {
        s.primary = tone(seed, 0.62, 0.58);
        s.onPrimary = tone(seed, 1.0, 0.11);
        s.error = QColor(0xFF, 0xB4, 0xAB);
        s.onError = QColor(0x69, 0x00, 0x05);
        s.surface = QColor(0x1F, 0x29, 0x37);
        s.onSurface = QColor(0xE5, 0xE7, 0xEB);
        s.background = QColor::fromRgb(0xFF111827);
        s.card = QColor::fromRgb(0xFF1F2937);
        s.cardBorder = QColor::fromRgb(0xFF374151);
        s.field = QColor::fromRgb(0xFF1F2937);
    } else {
        s.primary = tone(seed, 1.0, 0.21);
        s.onPrimary = Qt::white;
        s.error = QColor(0xBA, 0x1A, 0x1A);
        s.onError = Qt::white;
        s.surface = Qt::white;
        s.onSurface = QColor(0x17, 0x1D, 0x1C);
        s.background = QColor::fromRgb(0xFFF6F8FB);
        s.card = Qt::white;
        s.cardBorder = QColor::fromRgb(0xFFE0E6ED);
        s.field = Qt::white;
    }
    // Edges of fields and controls stand out 3:1 from what they stand on (the page, a card, the
    // field's fill) in either theme.
    s.fieldBorder = QColor::fromRgb(dark ? 0xFF737D8C : 0xFF7C8797);
    s.outline = s.fieldBorder;
    // Containers: the seed's hue for the secondary role (low chroma), a hue turned by 60 degrees for
    // the tertiary one, the standard error hue for errors.
    const qreal hue = qMax<qreal>(0, seed.hslHueF());
    const QColor tertiarySeed = QColor::fromHslF(std::fmod(hue + 1.0 / 6, 1.0), 0.5, 0.5);
    if (dark) {
        s.errorContainer = QColor(0x4D, 0x1C, 0x1E); // a deep red that does not glare on the dark page
        s.onErrorContainer = QColor(0xFF, 0xDA, 0xD6);
        s.secondaryContainer = tone(seed, 0.22, 0.26);
        s.onSecondaryContainer = tone(seed, 0.45, 0.88);
        s.tertiaryContainer = tone(tertiarySeed, 0.35, 0.27);
        s.onTertiaryContainer = tone(tertiarySeed, 0.65, 0.88);
        s.surfaceContainerHighest = QColor::fromRgb(0xFF374151);
        s.outlineVariant = QColor::fromRgb(0xFF4B5563);
        s.mutedText = QColor::fromRgb(0xFFAAB2BE);
        s.secondary = tone(seed, 0.28, 0.74);
        s.tertiary = tone(tertiarySeed, 0.42, 0.74);
        s.surfaceContainerLowest = QColor::fromRgb(0xFF0B1220);
    } else {
        s.errorContainer = QColor(0xFF, 0xDA, 0xD6);
        s.onErrorContainer = QColor(0x41, 0x00, 0x02);
        s.secondaryContainer = tone(seed, 0.35, 0.9);
        s.onSecondaryContainer = tone(seed, 0.45, 0.14);
        s.tertiaryContainer = tone(tertiarySeed, 0.6, 0.9);
        s.onTertiaryContainer = tone(tertiarySeed, 0.6, 0.15);
        s.surfaceContainerHighest = QColor::fromRgb(0xFFE2E8F0);
        s.outlineVariant = QColor::fromRgb(0xFFCBD5E1);
        s.mutedText = QColor::fromRgb(0xFF5A677A);
        s.secondary = tone(seed, 0.22, 0.34);
        s.tertiary = tone(tertiarySeed, 0.36, 0.34);
        s.surfaceContainerLowest = Qt::white;
    }
    return s;
}

} // namespace

QPalette opacPalette(const OpacColorScheme& s) {
    QPalette p;
    const QColor text = s.onSurface;
    QColor muted = text;
    muted.setAlphaF(0.45);
    p.setColor(QPalette::Window, s.background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, s.field);
    p.setColor(QPalette::AlternateBase, s.card);
    p.setColor(QPalette::Text, text);
    // A hint must read like secondary text, not like a disabled one.
    p.setColor(QPalette::PlaceholderText, s.mutedText);
    p.setColor(QPalette::Button, s.card);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, s.error);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::ToolTipBase, s.card);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, s.cardBorder.lighter(120));
    p.setColor(QPalette::Mid, s.cardBorder);
    p.setColor(QPalette::Dark, s.cardBorder.darker(130));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    return p;
}

QString opacStyleSheet(const OpacColorScheme& s) {
    QColor disabled = s.onSurface;
    disabled.setAlphaF(0.38);
    return QStringLiteral(
               "QWidget#opac-root { background: %1; }\n"
               "QFrame[opacCard=\"true\"] { background: %2; border: 1px solid %3; border-radius: 18px; }\n"
               "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox { background: %4; color: %5;"
               " border: 1px solid %6; border-radius: 14px; padding: 8px 12px; }\n"
               "QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 2px solid %7; }\n"
               "QLineEdit:disabled { color: %8; }\n"
               "QComboBox::drop-down { border: none; width: 24px; }\n"
               "QToolTip { background: %2; color: %5; border: 1px solid %3; }\n"
               // Thin bars on a clear track, the same under every platform style.
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }\n"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }\n"
               "QScrollBar::handle { background: %9; border-radius: 4px; margin: 1px; }\n"
               "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %10; }\n"
               "QScrollBar::handle:vertical { min-height: 32px; }\n"
               "QScrollBar::handle:horizontal { min-width: 32px; }\n"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }\n"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
        .arg(css(s.background), css(s.card), css(s.cardBorder), css(s.field), css(s.onSurface),
             css(s.fieldBorder), css(s.primary), css(disabled))
        .arg(css(opacWithAlpha(s.onSurface, 0.28)), css(opacWithAlpha(s.onSurface, 0.45)));
}

namespace {

// A mark set with setProperty() on a widget above: asked for on every paint of many widgets, so the
// widget's own marks are looked through first (property() searches the declared ones before them).
QVariant markOf(const QWidget* widget, const char* name) {
    const QList<QByteArray> marks = widget->dynamicPropertyNames();
    for (const QByteArray& mark : marks) {
        if (mark == name)
            return widget->property(name);
    }
    return {};
}

} // namespace

bool opacIsDark(const QWidget* widget) {
    // The root marks the theme it shows; style sheets may change the palettes below it.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant dark = markOf(w, kOpacDarkProperty);
        if (dark.isValid())
            return dark.toBool();
    }
    const QPalette p = widget ? widget->palette() : QGuiApplication::palette();
    return p.color(QPalette::Window).lightness() < 128;
}

QColor opacPrimary(const QWidget* widget) {
    // A palette set on part of the tree does not reach widgets added to it later under a style
    // sheet: the shell marks its brand colour as a property instead.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant primary = markOf(w, kOpacPrimaryProperty);
        if (primary.isValid())
            return primary.value<QColor>();
    }
    // A page made before it stands in the shell (a route, made by its opener) reads the colour the
    // shell marks on the application.
    if (const QCoreApplication* app = QCoreApplication::instance()) {
        const QVariant brand = app->property(kOpacPrimaryProperty);
        if (brand.isValid())
            return brand.value<QColor>();
    }
    return opacColorScheme(opacIsDark(widget)).primary;
}

QColor opacErrorColor(const QWidget* widget) {
    return opacColorScheme(opacIsDark(widget)).error;
}

OpacColorScheme opacSchemeOf(const QWidget* widget) {
    OpacColorScheme scheme = opacColorScheme(opacIsDark(widget));
    scheme.primary = opacPrimary(widget);
    return scheme;
}

namespace {

qreal luminance(QColor c) {
    auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

qreal opacContrast(QColor a, QColor b) {
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor opacReadablePrimary(QColor brand, bool dark) {
    if (!dark || !brand.isValid())
        return brand;
    return opacReadableOn(brand, opacColorScheme(true).card);
}

QColor opacReadableOn(QColor color, QColor background) {
    if (!color.isValid() || !background.isValid() || opacContrast(color, background) >= 4.5)
        return color;
    // Towards white on a background that white stands out on more than black, else towards black.
    const qreal step =
        opacContrast(Qt::white, background) > opacContrast(Qt::black, background) ? 0.02 : -0.02;
    QColor shown = color.toHsl();
    const qreal hue = qMax<qreal>(0, shown.hslHueF());
    const qreal saturation = shown.hslSaturationF();
    for (qreal lightness = shown.lightnessF();
         opacContrast(shown, background) < 4.5 && lightness > 0.0 && lightness < 1.0;) {
        lightness = qBound<qreal>(0.0, lightness + step, 1.0);
        shown = QColor::fromHslF(hue, saturation, lightness);
    }
    return shown.toRgb();
}

QColor opacBlend(QColor top, qreal opacity, QColor under) {
    const qreal a = qBound<qreal>(0, opacity, 1);
    return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a),
                            top.greenF() * a + under.greenF() * (1 - a),
                            top.blueF() * a + under.blueF() * (1 - a), 1.0);
}

QColor opacWithAlpha(QColor color, qreal opacity) {
    color.setAlphaF(qBound<qreal>(0, opacity, 1));
    return color;
}

QColor opacPrimaryContainer(QColor primary, bool dark) {
    const qreal hue = qMax<qreal>(0, primary.hslHueF());
    const qreal saturation = qMin<qreal>(primary.hslSaturationF(), 0.7);
    return QColor::fromHslF(hue, saturation, dark ? 0.24 : 0.9);
}

QColor opacOnPrimaryContainer(QColor primary, bool dark) {
    const qreal hue = qMax<qreal>(0, primary.hslHueF());
    return QColor::fromHslF(hue, qMin<qreal>(primary.hslSaturationF(), 0.8), dark ? 0.88 : 0.14);
}

bool opacSystemIsDark() {
#ifdef Q_OS_WIN
    QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (light.isValid())
        return light.toInt() == 0;
#endif
    const ApplicationTheme& theme = applicationTheme();
    const QPalette desktop = theme.desktop ? *theme.desktop : QGuiApplication::palette();
    return desktop.color(QPalette::Window).lightness() < 128;
}

namespace {

// Under an application style sheet, Qt's style-sheet style keeps what it worked out for every widget
// it draws, and forgets it when the widget is destroyed: only for widgets it styles. A scroll area's
// viewport without a style sheet of its own is drawn through its scroll area, and what is kept for it
// outlives it (about 550 bytes for each scroll area a page builds and drops). An empty sheet of its own
// makes the viewport one that Qt styles, and so forgets; it adds no rule.
class ViewportSheets : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
            if (area && area->viewport() == widget && widget->styleSheet().isEmpty())
                widget->setStyleSheet(QStringLiteral(" "));
        }
        return false;
    }
};

void installViewportSheets() {
    static QPointer<ViewportSheets> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new ViewportSheets(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

} // namespace

void opacApplyApplicationTheme(const OpacColorScheme& scheme, const QString& extraStyleSheet) {
    ApplicationTheme& theme = applicationTheme();
    if (!theme.desktop)
        theme.desktop = QGuiApplication::palette();
    theme.scheme = scheme;
    theme.applying = true;

    // The platform's own styles (the Windows one above all) draw many controls from the system's
    // theme and ignore the palette: a dark theme needs a style that honours it.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (!theme.style) {
            theme.style = new OpacStyle;
            QApplication::setStyle(theme.style);
        }
        opacInstallFocusRing();
        opacInstallKeyboard();
        installViewportSheets();
        QApplication::setPalette(opacPalette(scheme));
        const QString sheet = opacStyleSheet(scheme) + extraStyleSheet;
        if (app->styleSheet() != sheet)
            app->setStyleSheet(sheet);
    }
    theme.applied = QGuiApplication::palette();
    theme.applying = false;
    Q_EMIT OpacThemeNotifier::instance().changed();
}

void opacRestoreDesktopTheme() {
    ApplicationTheme& theme = applicationTheme();
    if (!theme.desktop)
        return;
    theme.applying = true;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setStyleSheet(QString());
        QApplication::setPalette(*theme.desktop);
    }
    theme.applying = false;
    theme.desktop.reset();
}

bool opacNoteApplicationPaletteChange() {
    ApplicationTheme& theme = applicationTheme();
    if (theme.applying || !theme.desktop)
        return false;
    if (QGuiApplication::palette() == theme.applied)
        return false;
    theme.desktop = QGuiApplication::palette();
    return true;
}

void opacRefreshDesktopPalette() {
    ApplicationTheme& theme = applicationTheme();
    if (!theme.desktop)
        return;
    // With no palette of its own the application shows the platform's.
    theme.applying = true;
    QGuiApplication::setPalette(QPalette());
    theme.desktop = QGuiApplication::palette();
    theme.applying = false;
}

const OpacColorScheme& opacCurrentScheme() {
    return applicationTheme().scheme;
}

OpacThemeNotifier& OpacThemeNotifier::instance() {
    static OpacThemeNotifier notifier;
    return notifier;
}

void opacFollowTheme(QObject* owner, std::function<void()> apply) {
    apply();
    QObject::connect(&OpacThemeNotifier::instance(), &OpacThemeNotifier::changed, owner, std::move(apply));
}

void opacFollowThemeStyle(QWidget* widget, std::function<QString()> styleSheet) {
    opacFollowTheme(widget, [widget, styleSheet = std::move(styleSheet)] {
        const QString sheet = styleSheet();
        if (sheet != widget->styleSheet())
            widget->setStyleSheet(sheet);
    });
}

} // namespace opac
