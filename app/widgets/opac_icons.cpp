#include "widgets/opac_icons.h"

#include "widgets/opac_theme.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>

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
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    opacDrawGlyph(painter, QRectF(0, 0, size, size), glyph, color, size);
    return pixmap;
}

QIcon opacGlyphIcon(OpacGlyph glyph, QColor color, int size) {
    QIcon icon;
    icon.addPixmap(opacGlyphPixmap(glyph, color, size, 1.0));
    icon.addPixmap(opacGlyphPixmap(glyph, color, size, 2.0));
    return icon;
}

void opacSetThemedIcon(QAbstractButton* button, OpacGlyph glyph, std::function<QColor()> color, int size) {
    opacFollowTheme(button, [button, glyph, color = std::move(color), size] {
        button->setIcon(opacGlyphIcon(glyph, color(), size));
    });
}

void opacSetThemedPixmap(QLabel* label, OpacGlyph glyph, std::function<QColor()> color, int size) {
    opacFollowTheme(label, [label, glyph, color = std::move(color), size] {
        label->setPixmap(opacGlyphPixmap(glyph, color(), size, label->devicePixelRatioF()));
    });
}

} // namespace opac
