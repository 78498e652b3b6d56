#include "digital/digital_pdf_turn.h"

#include "digital/digital_reader_math.h"
#include "widgets/opac_theme.h"

#include <QLinearGradient>
#include <QMatrix4x4>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace opac {

double pdfTurnEase(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

PdfTurnSnapshot::PdfTurnSnapshot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("digital-pdf-turn"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PdfTurnSnapshot::setTurn(QImage fromImage, QImage toImage, double fromClipWidth, double toClipWidth,
                              bool fromSingle, bool toSingle, int turnSign) {
    _from = std::move(fromImage);
    _to = std::move(toImage);
    _fromClip = fromClipWidth;
    _toClip = toClipWidth;
    _fromSingle = fromSingle;
    _toSingle = toSingle;
    _sign = turnSign < 0 ? -1 : 1;
    _progress = 0;
    const PdfTurnGeometry g =
        pdfTurnGeometry(_from.width(), _fromClip, _fromSingle, _to.width(), _toClip, _toSingle, _sign < 0);
    _makeShadow(g.leafWidth, _from.height());
    update();
}

void PdfTurnSnapshot::setCover(QImage fromImage, double fromClipWidth) {
    _from = std::move(fromImage);
    _to = QImage();
    _fromClip = fromClipWidth;
    _shadow = QImage();
    update();
}

void PdfTurnSnapshot::clear() {
    _from = _to = _shadow = QImage();
    update();
}

void PdfTurnSnapshot::setProgress(double progress) {
    _progress = progress;
    update();
}

void PdfTurnSnapshot::_makeShadow(double leafWidth, double leafHeight) {
    // A blurred rectangle of the leaf's size: drawn small and scaled up smoothly, once per turn.
    constexpr double kBlur = 34;
    constexpr int kShrink = 8;
    _shadowPad = kBlur;
    const QSize small(std::max(1, int((leafWidth + 2 * kBlur) / kShrink)),
                      std::max(1, int((leafHeight + 2 * kBlur) / kShrink)));
    QImage image(small, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.fillRect(QRectF(kBlur / kShrink, kBlur / kShrink, leafWidth / kShrink, leafHeight / kShrink),
                   Qt::black);
    }
    // Two smooth down-and-up passes spread the edge over about the blur radius.
    for (int pass = 0; pass < 2; ++pass) {
        const QSize tiny(std::max(1, small.width() / 4), std::max(1, small.height() / 4));
        image = image.scaled(tiny, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    _shadow = image;
}

namespace {

// The parts of a turn that do not move are snapshots at one image pixel per logical pixel: drawn
// at whole pixels they are a plain copy, where a smooth, scaled draw of the full area costs a frame.
void drawStill(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source) {
    if (std::abs(target.width() - source.width()) < 0.5 &&
        std::abs(target.height() - source.height()) < 0.5 &&
        painter.transform().type() <= QTransform::TxTranslate) {
        painter.drawImage(target.topLeft().toPoint(), image, source.toAlignedRect());
        return;
    }
    painter.drawImage(target, image, source);
}

} // namespace

void PdfTurnSnapshot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFrame(painter, rect());
}

void PdfTurnSnapshot::paintFrame(QPainter& painter, const QRectF& area) {
    painter.fillRect(area, opacSchemeOf(this).surface);
    if (_from.isNull())
        return;
    const double cx = area.center().x();
    if (_to.isNull()) {
        // Covering the jump: the spread before the turn, as it was.
        const double f = std::clamp(_fromClip, 0.0, double(_from.width()));
        painter.save();
        painter.setClipRect(QRectF(cx - f / 2, area.top(), f, area.height()));
        painter.drawImage(area, _from);
        painter.restore();
        return;
    }
    const bool forward = _sign < 0;
    const double t = std::clamp(_progress, 0.0, 1.0);
    const PdfTurnGeometry g =
        pdfTurnGeometry(_from.width(), _fromClip, _fromSingle, _to.width(), _toClip, _toSingle, forward);
    const double L = g.leafWidth;
    const double H = _from.height();
    const double s = std::sin(M_PI * t);
    const bool firstHalf = t < 0.5;

    painter.save();
    painter.setClipRect(QRectF(cx - std::max(g.fromVisible, g.toVisible) / 2, area.top(),
                               std::max(g.fromVisible, g.toVisible), area.height()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The spread after the turn, beneath everything.
    painter.save();
    painter.setClipRect(QRectF(cx - g.toVisible / 2, area.top(), g.toVisible, area.height()),
                        Qt::IntersectClip);
    drawStill(painter, area, _to, QRectF(QPointF(0, 0), _to.size()));
    painter.restore();

    // The page of the spread before the turn that does not move.
    if (!_fromSingle && L > 0) {
        const QRectF resting(cx - L / 2 + (forward ? -L / 2 : L / 2), area.top() + (area.height() - H) / 2, L,
                             H);
        drawStill(painter, resting, _from, QRectF(g.restingX, 0, L, H));
    }

    if (L > 0) {
        // The leaf: scaled about its spine edge, then turned about it in perspective, then moved.
        const QPointF edge(forward ? 0 : L, H / 2);
        QTransform scale;
        scale.translate(edge.x(), edge.y());
        scale.scale(pdfPageTurnSheetScale(t), 1);
        scale.translate(-edge.x(), -edge.y());
        QMatrix4x4 perspective;
        perspective(3, 2) = float(1.0 / 1800);
        perspective.rotate(float(pdfPageTurnAngle(_sign, t) * 180 / M_PI), 0, 1, 0);
        QTransform turn;
        turn.translate(edge.x(), edge.y());
        turn = QTransform::fromTranslate(-edge.x(), -edge.y()) * perspective.toTransform() * turn;
        const double offset = pdfPageTurnHorizontalOffset(_sign, _fromSingle, _toSingle, t, L);
        const QTransform place =
            QTransform::fromTranslate(cx - L / 2 + offset, area.top() + (area.height() - H) / 2);
        const QTransform leaf = scale * turn * place;

        // Its shadow, blurred once per turn, under the leaf.
        if (!_shadow.isNull() && s > 0.001) {
            // Drawn upright over the leaf's outline: a soft shadow needs no perspective, and a plain
            // scaled draw keeps the frame cheap.
            const QRectF outline =
                leaf.mapRect(QRectF(0, 0, L, H)).translated((forward ? -24 : 24) * s, 8 * s);
            painter.save();
            painter.setOpacity(0.32 * s);
            painter.drawImage(outline.adjusted(-_shadowPad, -_shadowPad, _shadowPad, _shadowPad), _shadow);
            painter.restore();
        }

        painter.save();
        painter.setTransform(leaf, true);
        if (!firstHalf) {
            // Past the middle the leaf shows its back: mirror it so the page reads the right way.
            painter.translate(L / 2, 0);
            painter.scale(-1, 1);
            painter.translate(-L / 2, 0);
        }
        const QRectF leafRect(0, 0, L, H);
        if (firstHalf)
            painter.drawImage(leafRect, _from, QRectF(g.fromLeafX, 0, L, H));
        else
            painter.drawImage(leafRect, _to, QRectF(g.toLeafX, 0, g.toLeafWidth, _to.height()));
        QLinearGradient shade(forward ? leafRect.topLeft() : leafRect.topRight(),
                              forward ? leafRect.topRight() : leafRect.topLeft());
        shade.setColorAt(0.42, QColor(0, 0, 0, 0));
        shade.setColorAt(1.0, QColor(0, 0, 0, int(std::lround(255 * 0.36 * s))));
        painter.fillRect(leafRect, shade);
        painter.restore();
    }
    painter.restore();
}

} // namespace opac
