#include "widgets/opac_theme.h"

#include <QApplication>
#include <QSettings>
#include <QWidget>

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

} // namespace

OpacColorScheme opacColorScheme(bool dark, QColor seed) {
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
    s.fieldBorder = QColor::fromRgb(0xFFD7DFE8);
    return s;
}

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
    p.setColor(QPalette::PlaceholderText, muted);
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
               "QToolTip { background: %2; color: %5; border: 1px solid %3; }\n")
        .arg(css(s.background), css(s.card), css(s.cardBorder), css(s.field), css(s.onSurface),
             css(s.fieldBorder), css(s.primary), css(disabled));
}

bool opacIsDark(const QWidget* widget) {
    // The root marks the theme it shows; style sheets may change the palettes below it.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant dark = w->property(kOpacDarkProperty);
        if (dark.isValid())
            return dark.toBool();
    }
    const QPalette p = widget ? widget->palette() : QGuiApplication::palette();
    return p.color(QPalette::Window).lightness() < 128;
}

QColor opacPrimary(const QWidget* widget) {
    return (widget ? widget->palette() : QGuiApplication::palette()).color(QPalette::Highlight);
}

QColor opacErrorColor(const QWidget* widget) {
    return opacColorScheme(opacIsDark(widget)).error;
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
    // The application palette is the platform's: the root sets its theme on its own widgets only.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace opac
