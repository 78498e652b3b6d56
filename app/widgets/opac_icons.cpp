#include "widgets/opac_icons.h"

#include "widgets/opac_theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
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

QIcon glyphIconBesideText(OpacGlyph glyph, QColor color, int size, Qt::LayoutDirection direction) {
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size + kExtraIconGap, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The text stands after the icon in the reading direction.
        const qreal x = direction == Qt::RightToLeft ? kExtraIconGap : 0;
        opacDrawGlyph(painter, QRectF(x, 0, size, size), glyph, color, size);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Draws the icon again when the button's direction changes (the gap moves to the other side).
class DirectionWatch : public QObject {
public:
    DirectionWatch(QAbstractButton* button, std::function<void()> apply)
        : QObject(button), _apply(std::move(apply)) {
        button->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange)
            _apply();
        return false;
    }

private:
    std::function<void()> _apply;
};

} // namespace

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

void opacSetThemedIcon(QAbstractButton* button, OpacGlyph glyph, std::function<QColor()> color, int size) {
    auto apply = [button, glyph, color = std::move(color), size] {
        if (!showsTextBesideIcon(button)) {
            button->setIcon(opacGlyphIcon(glyph, color(), size));
            return;
        }
        button->setIconSize(QSize(size + kExtraIconGap, size));
        button->setIcon(glyphIconBesideText(glyph, color(), size, button->layoutDirection()));
    };
    new DirectionWatch(button, apply);
    opacFollowTheme(button, std::move(apply));
}

void opacSetThemedPixmap(QLabel* label, OpacGlyph glyph, std::function<QColor()> color, int size) {
    opacFollowTheme(label, [label, glyph, color = std::move(color), size] {
        label->setPixmap(opacGlyphPixmap(glyph, color(), size, label->devicePixelRatioF()));
    });
}

} // namespace opac
