#include "widgets/opac_rounded_box.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

namespace opac {

namespace {

// The whole box drawn as one path: its fill, then the line on it.
void drawPath(QPainter& painter, const QRectF& box, int radius, const QColor& fill, const QColor& border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, fill);
    if (border.isValid()) {
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    painter.restore();
}

// A box of 2 × (radius + 1) on a side, drawn as a path: its quarters are the corners of any larger box.
QPixmap cornerPicture(int radius, const QColor& fill, const QColor& border, qreal ratio) {
    const int side = 2 * (radius + 1);
    const QString key = QStringLiteral("opac-rounded-box|%1@%2|%3|%4")
                            .arg(radius)
                            .arg(ratio)
                            .arg(fill.rgba(), 0, 16)
                            .arg(border.isValid() ? border.rgba() : 0, 0, 16);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    picture = QPixmap(QSize(side, side) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        drawPath(painter, QRectF(0, 0, side, side), radius, fill, border);
    }
    QPixmapCache::insert(key, picture);
    return picture;
}

} // namespace

void opacDrawRoundedBox(QPainter& painter, const QRect& box, int radius, const QColor& fill,
                        const QColor& border) {
    const int corner = radius + 1;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A box with no straight parts, or a painter that scales or turns, takes the path itself.
    if (box.width() < 2 * corner || box.height() < 2 * corner || radius < 0 ||
        painter.worldTransform().type() > QTransform::TxTranslate) {
        drawPath(painter, QRectF(box), radius, fill, border);
        return;
    }
    const QPixmap picture = cornerPicture(radius, fill, border, ratio);
    const qreal source = corner * ratio;
    const int right = box.x() + box.width() - corner;
    const int bottom = box.y() + box.height() - corner;
    painter.drawPixmap(QRectF(box.x(), box.y(), corner, corner), picture, QRectF(0, 0, source, source));
    painter.drawPixmap(QRectF(right, box.y(), corner, corner), picture, QRectF(source, 0, source, source));
    painter.drawPixmap(QRectF(box.x(), bottom, corner, corner), picture, QRectF(0, source, source, source));
    painter.drawPixmap(QRectF(right, bottom, corner, corner), picture,
                       QRectF(source, source, source, source));
    // The straight edges: the outermost pixel is half covered by the fill (the shape stands half a
    // pixel inside the box), with the line over it.
    QColor edgeFill = fill;
    edgeFill.setAlphaF(fill.alphaF() / 2);
    const int inner = box.width() - 2 * corner;
    const int tall = box.height() - 2 * corner;
    const QRect edges[] = {{box.x() + corner, box.y(), inner, 1},
                           {box.x() + corner, box.y() + box.height() - 1, inner, 1},
                           {box.x(), box.y() + corner, 1, tall},
                           {box.x() + box.width() - 1, box.y() + corner, 1, tall}};
    for (const QRect& edge : edges) {
        painter.fillRect(edge, edgeFill);
        if (border.isValid())
            painter.fillRect(edge, border);
    }
    // The inside: the band between the top and bottom corners, and the two between the side ones.
    painter.fillRect(QRect(box.x() + 1, box.y() + corner, box.width() - 2, tall), fill);
    painter.fillRect(QRect(box.x() + corner, box.y() + 1, inner, corner - 1), fill);
    painter.fillRect(QRect(box.x() + corner, bottom, inner, corner - 1), fill);
}

} // namespace opac
