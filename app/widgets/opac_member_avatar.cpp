/*
 * Draws a round avatar of fixed size: a photo once one arrives, otherwise an initial or a person
 * icon. The constructor works out the address and the initial, then asks the shared loader for the
 * photo; the callback stores it and repaints, and paintEvent decides what to show.
 */
#include "widgets/opac_member_avatar.h"

#include "core/opac_display.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QtMath>

namespace opac {

QString opacAvatarInitial(const Json& name) {
    QString text = jsonText(name).trimmed();
    if (text == QStringLiteral("null"))
        return {};
    // Invisible format characters (direction controls and marks, joiners) are no initial.
    qsizetype start = 0;
    while (start < text.size() &&
           (text.at(start).category() == QChar::Other_Format || text.at(start).isSpace()))
        ++start;
    text = text.mid(start);
    if (text.isEmpty())
        return {};
    // A grapheme can take several UTF-16 units: an "e" followed by a combining accent gives an end
    // of 2, so both stay together.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : 1).toUpper();
}

OpacMemberAvatar::OpacMemberAvatar(const Json& photoUrl, const Json& name, qreal radius, qreal iconSize,
                                   QWidget* parent)
    : QWidget(parent), _photoAddress(opacPublicAssetUrl(photoUrl)), _initial(opacAvatarInitial(name)),
      _radius(radius), _iconSize(iconSize) {
    setObjectName(QStringLiteral("opac-member-avatar"));
    setFixedSize(sizeHint());
    if (!_photoAddress.isEmpty())
        loadPhoto();
}

QSize OpacMemberAvatar::sizeHint() const {
    // Rounded up so that the whole circle fits: a radius of 20.25 gives a side of 41.
    const int side = qCeil(2 * _radius);
    return {side, side};
}

void OpacMemberAvatar::loadPhoto() {
    // The photo is requested in device pixels: a radius of 18 at a ratio of 1.5 asks for 54 by 54.
    const int side = qCeil(2 * _radius * devicePixelRatioF());
    OpacImageLoader::instance().load(_photoAddress, QSize(side, side), this, [this](const QPixmap& photo) {
        if (photo.isNull())
            return; // the fallback stays
        _photo = photo;
        update();
    });
}

void OpacMemberAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, 2 * _radius, 2 * _radius);
    QPainterPath circle;
    circle.addEllipse(square);
    // The alpha byte 0x26 (38 of 255) leaves a faint tint behind the initial or the icon.
    painter.fillPath(circle, QColor::fromRgba(0x2614B8A6));
    painter.setClipPath(circle);
    if (!_photo.isNull()) {
        opacDrawCovering(painter, square, _photo);
        return;
    }
    const QColor text = opacIsDark(this) ? QColor(0xF8, 0xFA, 0xFC) : QColor(0x17, 0x20, 0x33);
    if (_initial.isEmpty()) {
        opacDrawGlyph(painter, square, OpacGlyph::PersonOutline, text, _iconSize);
        return;
    }
    QFont f = font();
    // A font's pixel size must be above zero, hence the floor of 1; an icon size of 24 gives 12.
    f.setPixelSize(qMax(1, qRound(0.52 * _iconSize)));
    f.setWeight(QFont::ExtraBold);
    painter.setFont(f);
    painter.setPen(text);
    painter.drawText(square, Qt::AlignCenter, _initial);
}

} // namespace opac
