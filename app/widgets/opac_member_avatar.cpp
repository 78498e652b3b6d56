#include "widgets/opac_member_avatar.h"

#include "core/opac_display.h"
#include "core/opac_platform.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_theme.h"

#include <QImage>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QtMath>

namespace opac {

namespace {
constexpr qint64 kMaxPhotoBytes = 8 * 1024 * 1024;
}

QString opacAvatarInitial(const Json& name) {
    const QString text = jsonText(name).trimmed();
    if (text.isEmpty() || text == QStringLiteral("null"))
        return {};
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
    const int side = qCeil(2 * _radius);
    return {side, side};
}

void OpacMemberAvatar::loadPhoto() {
    // Images go through the plain manager: no OPAC headers, no cookies.
    QNetworkRequest request{QUrl(_photoAddress)};
    QNetworkReply* reply = opacPlainNetwork().get(request);
    QPointer<OpacMemberAvatar> self(this);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxPhotoBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, reply, [self, reply] {
        reply->deleteLater();
        if (!self || reply->error() != QNetworkReply::NoError)
            return; // the fallback stays
        QImage image;
        if (image.loadFromData(reply->readAll()) && !image.isNull()) {
            self->_photo = QPixmap::fromImage(image);
            self->update();
        }
    });
}

void OpacMemberAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, 2 * _radius, 2 * _radius);
    QPainterPath circle;
    circle.addEllipse(square);
    painter.fillPath(circle, QColor::fromRgba(0x2614B8A6));
    painter.setClipPath(circle);
    if (!_photo.isNull()) {
        // Scaled to cover the square.
        const QSizeF scaled = QSizeF(_photo.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(square.center().x() - scaled.width() / 2,
                            square.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
        painter.drawPixmap(target, _photo, QRectF(_photo.rect()));
        return;
    }
    const QColor text = opacIsDark(this) ? QColor(0xF8, 0xFA, 0xFC) : QColor(0x17, 0x20, 0x33);
    if (_initial.isEmpty()) {
        opacDrawGlyph(painter, square, OpacGlyph::PersonOutline, text, _iconSize);
        return;
    }
    QFont f = font();
    f.setPixelSize(qMax(1, qRound(0.52 * _iconSize)));
    f.setWeight(QFont::ExtraBold);
    painter.setFont(f);
    painter.setPen(text);
    painter.drawText(square, Qt::AlignCenter, _initial);
}

} // namespace opac
