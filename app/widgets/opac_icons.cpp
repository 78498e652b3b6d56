#include "widgets/opac_icons.h"

#include "widgets/opac_theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace opac {

namespace {

QString iconFamily() {
    static const QString family = [] {
        const QStringList candidates = {
            QStringLiteral(
                "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"),
        };
        for (const QString& path : candidates) {
            const int id = QFontDatabase::addApplicationFont(path);
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                return QFontDatabase::applicationFontFamilies(id).first();
        }
        return QStringLiteral("Material Icons");
    }();
    return family;
}

// The styles put 4 px between a button's icon and its text; the glyph's pixmap carries the rest of
// the gap on its text side.
constexpr int kExtraIconGap = kOpacIconTextGap - 4;

bool showsTextBesideIcon(const QAbstractButton* button) {
    if (button->text().isEmpty())
        return false;
    if (auto* tool = qobject_cast<const QToolButton*>(button))
        return tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
    return qobject_cast<const QPushButton*>(button) != nullptr;
}

// The pixmaps of an icon are shared by every button that shows the same glyph, colour, size and
// direction: an icon scales and tints through the shared picture cache under its pixmaps' own keys,
// so pixmaps made afresh for each button would leave an entry there for every button ever made.
QPixmap glyphBesideTextPixmap(OpacGlyph glyph, QColor color, int size, qreal ratio,
                              Qt::LayoutDirection direction, bool mirrored) {
    const QString key = QStringLiteral("opac-glyph-beside-text|%1|%2|%3|%4|%5|%6")
                            .arg(quint32(glyph))
                            .arg(color.rgba())
                            .arg(size)
                            .arg(ratio)
                            .arg(int(direction))
                            .arg(int(mirrored));
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(QSize(size + kExtraIconGap, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The text stands after the icon in the reading direction. A mirrored glyph is the drawn one
    // turned over, pixel for pixel, as on buttons without text (text drawn through a mirroring
    // painter is rasterised differently).
    const qreal x = direction == Qt::RightToLeft ? kExtraIconGap : 0;
    painter.drawPixmap(
        QPointF(x, 0),
        opacDirectionalGlyphPixmap(glyph, color, size, ratio, mirrored ? Qt::RightToLeft : Qt::LeftToRight));
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon glyphIconBesideText(OpacGlyph glyph, QColor color, int size, Qt::LayoutDirection direction,
                          bool mirrored = false) {
    QIcon icon;
    for (qreal ratio : {1.0, 2.0})
        icon.addPixmap(glyphBesideTextPixmap(glyph, color, size, ratio, direction, mirrored));
    return icon;
}

// Draws the icon again when the widget's direction changes (the gap moves to the other side), or
// that of the widget it stands in (its reading direction, which a directional glyph follows).
class DirectionWatch : public QObject {
public:
    DirectionWatch(QWidget* widget, std::function<void()> apply) : QObject(widget), _apply(std::move(apply)) {
        widget->installEventFilter(this);
        watchParent(widget);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange)
            _apply();
        if (event->type() == QEvent::ParentChange && watched == parent()) {
            watchParent(static_cast<QWidget*>(watched));
            _apply();
        }
        return false;
    }

private:
    void watchParent(QWidget* widget) {
        if (_parent)
            _parent->removeEventFilter(this);
        _parent = widget->parentWidget();
        if (_parent)
            _parent->installEventFilter(this);
    }
    std::function<void()> _apply;
    QPointer<QWidget> _parent;
};

} // namespace

void opacBoundSharedPictureCache() {
    QPixmapCache::setCacheLimit(kOpacSharedPictureCacheKb);
}

void opacDrawGlyph(QPainter& painter, const QRectF& rect, OpacGlyph glyph, QColor color, qreal size) {
    QFont font(iconFamily());
    font.setPixelSize(qMax(1, qRound(size)));
    font.setStyleStrategy(QFont::NoFontMerging);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(static_cast<char16_t>(glyph))));
    painter.restore();
}

QPixmap opacGlyphPixmap(OpacGlyph glyph, QColor color, int size, qreal devicePixelRatio) {
    // Shaping a glyph costs far more than copying it, and pages ask for the same few many times.
    const QString key = QStringLiteral("opac-glyph|%1|%2|%3|%4")
                            .arg(quint32(glyph))
                            .arg(color.rgba())
                            .arg(size)
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        opacDrawGlyph(painter, QRectF(0, 0, size, size), glyph, color, size);
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon opacGlyphIcon(OpacGlyph glyph, QColor color, int size) {
    QIcon icon;
    icon.addPixmap(opacGlyphPixmap(glyph, color, size, 1.0));
    icon.addPixmap(opacGlyphPixmap(glyph, color, size, 2.0));
    return icon;
}

namespace {

void setThemedIcon(QAbstractButton* button, OpacGlyph glyph, std::function<QColor()> color, int size,
                   bool directional) {
    auto apply = [button, glyph, color = std::move(color), size, directional] {
        const bool mirrored = directional && opacReadingDirection(button) == Qt::RightToLeft;
        if (!showsTextBesideIcon(button)) {
            QIcon icon;
            for (qreal ratio : {1.0, 2.0})
                icon.addPixmap(opacDirectionalGlyphPixmap(glyph, color(), size, ratio,
                                                          mirrored ? Qt::RightToLeft : Qt::LeftToRight));
            button->setIcon(icon);
            return;
        }
        button->setIconSize(QSize(size + kExtraIconGap, size));
        button->setIcon(glyphIconBesideText(glyph, color(), size, button->layoutDirection(), mirrored));
    };
    opacFollowThemeAndDirection(button, std::move(apply));
}

void setThemedPixmap(QLabel* label, OpacGlyph glyph, std::function<QColor()> color, int size,
                     bool directional) {
    auto apply = [label, glyph, color = std::move(color), size, directional] {
        const Qt::LayoutDirection direction = directional ? opacReadingDirection(label) : Qt::LeftToRight;
        label->setPixmap(
            opacDirectionalGlyphPixmap(glyph, color(), size, label->devicePixelRatioF(), direction));
    };
    if (directional)
        opacFollowThemeAndDirection(label, std::move(apply));
    else
        opacFollowTheme(label, std::move(apply));
}

} // namespace

void opacFollowThemeAndDirection(QWidget* widget, std::function<void()> apply) {
    new DirectionWatch(widget, apply);
    opacFollowTheme(widget, std::move(apply));
}

Qt::LayoutDirection opacReadingDirection(const QWidget* widget) {
    if (!widget)
        return Qt::LeftToRight;
    const QWidget* context = widget->parentWidget() ? widget->parentWidget() : widget;
    return context->layoutDirection();
}

QPixmap opacDirectionalGlyphPixmap(OpacGlyph glyph, QColor color, int size, qreal devicePixelRatio,
                                   Qt::LayoutDirection direction) {
    const QPixmap pixmap = opacGlyphPixmap(glyph, color, size, devicePixelRatio);
    if (direction != Qt::RightToLeft)
        return pixmap;
    // Kept like the glyph itself, for the same reason as the icons above.
    const QString key = QStringLiteral("opac-glyph-mirrored|%1|%2|%3|%4")
                            .arg(quint32(glyph))
                            .arg(color.rgba())
                            .arg(size)
                            .arg(devicePixelRatio);
    QPixmap mirrored;
    if (QPixmapCache::find(key, &mirrored))
        return mirrored;
    mirrored = pixmap.transformed(QTransform().scale(-1, 1));
    mirrored.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, mirrored);
    return mirrored;
}

void opacSetThemedIcon(QAbstractButton* button, OpacGlyph glyph, std::function<QColor()> color, int size) {
    setThemedIcon(button, glyph, std::move(color), size, false);
}

void opacSetThemedPixmap(QLabel* label, OpacGlyph glyph, std::function<QColor()> color, int size) {
    setThemedPixmap(label, glyph, std::move(color), size, false);
}

void opacSetThemedDirectionalIcon(QAbstractButton* button, OpacGlyph glyph, std::function<QColor()> color,
                                  int size) {
    setThemedIcon(button, glyph, std::move(color), size, true);
}

void opacSetThemedDirectionalPixmap(QLabel* label, OpacGlyph glyph, std::function<QColor()> color, int size) {
    setThemedPixmap(label, glyph, std::move(color), size, true);
}

} // namespace opac
