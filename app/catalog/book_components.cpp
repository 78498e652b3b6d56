/*
 * Draws a cover thumbnail, a status pill and a loading strip. Free functions do the measuring,
 * colouring and drawing, and the widgets keep the state and call them from their paint events, so
 * that rows painting themselves get the same look. A thumbnail resolves its address once, asks for
 * the picture when it is shown or resized, and repaints when the callback brings it. A pill's
 * label drives its size and accessible name, while its status drives the colours.
 */
#include "catalog/book_components.h"

#include "core/opac_display.h"
#include "core/opac_strings.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace opac {

namespace {

constexpr OpacGlyph kBookOutline = OpacGlyph(0xe865);

// Assistive technology reads a thumbnail with a cover as an image.
QAccessibleInterface* thumbnailAccessible(const QString& key, QObject* object) {
    // Qt offers a factory the class names of many kinds of object; null leaves this one to the
    // other factories. The key is the class name with its namespace, so renaming or moving the
    // class must change this string too.
    if (key != QLatin1String("opac::OpacCoverThumbnail"))
        return nullptr;
    auto* thumbnail = qobject_cast<OpacCoverThumbnail*>(object);
    if (!thumbnail)
        return nullptr;
    // The role is chosen once, when the interface is made. That holds because the address is set
    // in the constructor and not changed later.
    return new QAccessibleWidget(thumbnail,
                                 thumbnail->url().isEmpty() ? QAccessible::Client : QAccessible::Graphic);
}

} // namespace

OpacCoverThumbnail::OpacCoverThumbnail(const Json& coverUrl, QWidget* parent)
    : QWidget(parent), _url(opacPublicAssetUrl(coverUrl)) {
    // A static initialiser runs once per process, with the first thumbnail, so no start-up code
    // has to register the factory.
    static const bool installed = [] {
        QAccessible::installFactory(thumbnailAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("opac-cover-thumbnail"));
    setFixedSize(46, 62);
}

// Resolves the address just as the constructor does, so that both ask the loader for the same one.
void OpacCoverThumbnail::prefetch(const Json& coverUrl) {
    OpacImageLoader::instance().prefetch(opacPublicAssetUrl(coverUrl));
}

void OpacCoverThumbnail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    load();
}

void OpacCoverThumbnail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A hidden thumbnail may still change size several times; showEvent loads for the size it ends
    // up with.
    if (isVisible())
        load();
}

void OpacCoverThumbnail::load() {
    // Whatever arrives replaces the old picture; a null one makes the next paint draw the icon.
    opacLoadForWidget(this, _url, _loadedFor, [this](const QPixmap& image) {
        _image = image;
        update();
    });
}

void opacDrawCoverThumbnail(QPainter& painter, const QRectF& box, const QPixmap& image,
                            const OpacColorScheme& scheme, int iconSize) {
    // Callers go on painting with the same painter, so the clip and the render hints must not
    // outlive this call.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 6, 6);
    painter.fillPath(rounded, scheme.surfaceContainerHighest);
    if (!image.isNull()) {
        painter.setClipPath(rounded);
        opacDrawCovering(painter, box, image);
    } else {
        // The half-side limit already acts at the default size: a 46 x 62 box gives min(24, 23) =
        // 23 px, while an 80 x 80 box gives the full 24.
        opacDrawGlyph(painter, box, kBookOutline, scheme.primary,
                      qMin<qreal>(iconSize, qMin(box.width(), box.height()) * 0.5));
    }
    painter.restore();
}

void OpacCoverThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    opacDrawCoverThumbnail(painter, QRectF(rect()), _image, opacSchemeOf(this), _iconSize);
}

void OpacCoverThumbnail::setIconSize(int pixels) {
    if (pixels == _iconSize)
        return;
    _iconSize = pixels;
    update();
}

// With a `themeSource` its scheme decides and `dark` is ignored; `dark` counts only without a
// widget. An empty or unknown status falls through to the secondary container colours.
CatalogStatusColors catalogStatusColors(const QString& status, bool dark, const QWidget* themeSource) {
    const QString code = status.toLower();
    const OpacColorScheme scheme = themeSource ? opacSchemeOf(themeSource) : opacColorScheme(dark);
    // The green and amber pills get deep fills with light text in the dark theme (a pale pill glares
    // on the dark surface); the light green's text is a shade darker so that it reads 4.5:1.
    if (code == u"available" || code == u"digital_available")
        return scheme.dark ? CatalogStatusColors{QColor::fromRgba(0xFF0B3D2E), QColor::fromRgba(0xFF7EE2B8)}
                           : CatalogStatusColors{QColor::fromRgba(0xFFDFF6EE), QColor::fromRgba(0xFF077856)};
    if (code == u"reference_only")
        return scheme.dark ? CatalogStatusColors{QColor::fromRgba(0xFF4A3500), QColor::fromRgba(0xFFFFD58A)}
                           : CatalogStatusColors{QColor::fromRgba(0xFFFFEFD2), QColor::fromRgba(0xFF9A5700)};
    if (code == u"checked_out" || code == u"unavailable" || code == u"currently_unavailable")
        return {scheme.errorContainer, scheme.onErrorContainer};
    return {scheme.secondaryContainer, scheme.onSecondaryContainer};
}

QString catalogStatusLabel(const QString& languageCode, const QString& status) {
    if (status.isEmpty())
        return {};
    return OpacStrings::get(languageCode, status);
}

QString catalogSpokenStatus(const QString& status, QString label) {
    // A translated label doesn't start with the code and stays as it is. The empty check matters:
    // each label starts with an empty string, so words would be inserted in front of it.
    if (!status.isEmpty() && label.startsWith(status))
        label.replace(0, status.size(), opacCodeInWords(status));
    return label;
}

QFont catalogStatusBadgeFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(QFont::ExtraBold);
    return f;
}

QSize catalogStatusBadgeSize(const QFont& font, const QString& label) {
    const QFontMetricsF metrics(font);
    return {qCeil(metrics.horizontalAdvance(label)) + 22, qCeil(metrics.height()) + 10};
}

void drawCatalogStatusBadge(QPainter& painter, const QRect& box, const QString& label,
                            const CatalogStatusColors& colors) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel off each side keeps the smoothed edge inside the box: 80 x 24 becomes 79 x 23
    // with a radius of 11.5.
    const QRectF pill = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.background);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setPen(colors.text);
    const QRect inside = box.adjusted(10, 0, -10, 0);
    painter.drawText(inside, Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(label, Qt::ElideRight, inside.width()));
    painter.restore();
}

CatalogStatusBadge::CatalogStatusBadge(const QString& status, const QString& label, QWidget* parent)
    : QWidget(parent), _status(status), _label(label) {
    setObjectName(QStringLiteral("catalog-status-badge"));
    static const bool announced = [] {
        opacSetAccessibleClassRole(staticMetaObject, QAccessible::StaticText); // a text, as a label is
        return true;
    }();
    Q_UNUSED(announced);
    // A painter opened on a widget starts with the widget's font, so setting it here makes the
    // measured and the drawn text agree.
    setFont(catalogStatusBadgeFont(font()));
    setAccessibleName(catalogSpokenStatus(status, label));
    // Layouts may not stretch the pill beyond its hint, so it stays as wide as its label needs.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void CatalogStatusBadge::setLabel(const QString& label) {
    if (label == _label)
        return;
    _label = label;
    setAccessibleName(catalogSpokenStatus(_status, label));
    // The width follows the label, so the layout has to ask for the hint again; a repaint alone
    // would elide a longer label.
    updateGeometry();
    update();
}

CatalogStatusColors CatalogStatusBadge::colors() const {
    return catalogStatusColors(_status, opacIsDark(this), this);
}

QSize CatalogStatusBadge::sizeHint() const {
    return catalogStatusBadgeSize(font(), _label);
}

void CatalogStatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawCatalogStatusBadge(painter, rect(), _label, colors());
}

namespace {

// Reads the scheme at each paint, so a repaint after a theme change is enough to recolour it.
class SkeletonBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(opacSchemeOf(this).surfaceContainerHighest);
        painter.drawRoundedRect(QRectF(rect()), 18, 18);
    }
};

} // namespace

BookSkeleton::BookSkeleton(QWidget* parent) : QScrollArea(parent) {
    setFocusPolicy(Qt::NoFocus); // a placeholder while loading: nothing to reach
    setObjectName(QStringLiteral("book-skeleton"));
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(220);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget below takes ownership.
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (int i = 0; i < 5; ++i) {
        auto* box = new SkeletonBox(strip);
        box->setFixedSize(150, 220);
        row->addWidget(box);
    }
    // Takes up the spare width, so that the fixed boxes stay together at the leading edge in a
    // wide view.
    row->addStretch(1);
    setWidget(strip);
    // The strip fills a wider viewport but doesn't shrink below its contents: 5 x 150 + 4 x 12 =
    // 798 px, under which the horizontal bar appears.
    setWidgetResizable(true);
    strip->setAutoFillBackground(false); // setWidget turns it on
}

} // namespace opac
