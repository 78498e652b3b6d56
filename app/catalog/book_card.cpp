#include "catalog/book_card.h"

#include "catalog/book_components.h"
#include "catalog/book_metrics.h"
#include "catalog/catalog_detail_page.h"
#include "core/opac_display.h"
#include "core/opac_strings.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_keyboard.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_shared_fonts.h"
#include "widgets/opac_style.h"
#include "widgets/opac_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QStyle>
#include <QtMath>

#include <algorithm>
#include <functional>

namespace opac {

namespace {

constexpr OpacGlyph kStar = OpacGlyph(0xe838);
constexpr OpacGlyph kStarOutline = OpacGlyph(0xe83a);
constexpr OpacGlyph kCloudOff = OpacGlyph(0xe2c1);
constexpr QRgb kStarAmber = 0xFFF59E0B;

QFont pixelFont(const QWidget* widget, int pixels, QFont::Weight weight) {
    QFont f = widget->font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// The elements of a list as texts, in order.
QStringList textsOf(const Json& list) {
    QStringList texts;
    if (list.is_array()) {
        for (const Json& element : list)
            texts << jsonText(element);
    }
    return texts;
}

// An empty picture of `size` logical pixels for a device pixel ratio.
QPixmap transparentPicture(QSize size, qreal ratio) {
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    return picture;
}

// A picture that many cards draw alike (the same size, colours and text): made once and shared
// through the pixmap cache, so a strip of cards does not draw it for each of them.
QPixmap sharedPicture(const QString& key, QSize size, qreal ratio,
                      const std::function<void(QPainter&)>& draw) {
    const QString fullKey =
        QStringLiteral("opac-card|%1x%2@%3|").arg(size.width()).arg(size.height()).arg(ratio) + key;
    QPixmap picture;
    if (QPixmapCache::find(fullKey, &picture))
        return picture;
    picture = transparentPicture(size, ratio);
    {
        QPainter painter(&picture);
        draw(painter);
    }
    QPixmapCache::insert(fullKey, picture);
    return picture;
}

// Measures of the card's text block (under the cover).
constexpr int kTextSide = 10;
constexpr int kTextTop = 8;
constexpr int kTextBottom = 10;
constexpr int kTextSpacing = 4;
constexpr int kStarSize = 14;
constexpr int kStarRowHeight = 16;
constexpr int kCornerRadius = 14;

// The pill's colour: primary for exactly "available" and "digital_available", else the error colour.
QColor availabilityColor(const QString& status, const OpacColorScheme& scheme) {
    const bool good = status == u"available" || status == u"digital_available";
    return good ? scheme.primary : scheme.error;
}

// A fully rounded pill in `c` at 11 % edged at 22 %, a 7 px dot and the label in `c`.
void drawAvailabilityPill(QPainter& painter, const QRect& box, const QString& label, const QColor& c,
                          bool rtl) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(opacWithAlpha(c, 0.22), 1));
    painter.setBrush(opacWithAlpha(c, 0.11));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const qreal dotX = rtl ? box.right() + 1 - 10 - 7 : box.left() + 10;
    painter.setPen(Qt::NoPen);
    painter.setBrush(c);
    painter.drawEllipse(QRectF(dotX, box.top() + (box.height() - 7) / 2.0, 7, 7));
    painter.setPen(c);
    const QRect text = rtl ? box.adjusted(10, 0, -23, 0) : box.adjusted(23, 0, -10, 0);
    painter.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(label, Qt::ElideRight, text.width()));
    painter.restore();
}

// The cover's outline: the top corners rounded like the card, the bottom square.
QPainterPath coverShape(const QRectF& area) {
    QPainterPath shape;
    const qreal r = kCornerRadius;
    shape.moveTo(area.left(), area.bottom());
    shape.lineTo(area.left(), area.top() + r);
    shape.quadTo(area.topLeft(), QPointF(area.left() + r, area.top()));
    shape.lineTo(area.right() - r, area.top());
    shape.quadTo(area.topRight(), QPointF(area.right(), area.top() + r));
    shape.lineTo(area.right(), area.bottom());
    shape.closeSubpath();
    return shape;
}

// What the cover's outline leaves of its box: the two top corners outside their curves.
QPainterPath coverCorners(const QRectF& area) {
    QPainterPath corners;
    const qreal r = kCornerRadius;
    corners.moveTo(area.topLeft());
    corners.lineTo(area.left() + r, area.top());
    corners.quadTo(area.topLeft(), QPointF(area.left(), area.top() + r));
    corners.closeSubpath();
    corners.moveTo(area.topRight());
    corners.lineTo(area.right(), area.top() + r);
    corners.quadTo(area.topRight(), QPointF(area.right() - r, area.top()));
    corners.closeSubpath();
    return corners;
}

// The neutral gradient behind a cover, in the light or dark theme.
void drawCoverBackdrop(QPainter& painter, const QRectF& area, bool dark) {
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient backdrop(area.topLeft(), area.bottomRight());
    backdrop.setColorAt(0, dark ? QColor(0x33, 0x41, 0x55) : QColor(0xF1, 0xF5, 0xF9));
    backdrop.setColorAt(1, dark ? QColor(0x1E, 0x29, 0x3B) : QColor(0xE2, 0xE8, 0xF0));
    painter.fillPath(coverShape(area), backdrop);
}

// Lines of text stacked from `top`, each centred in `width` from `left`.
int drawCentredLines(QPainter& painter, const QStringList& lines, int left, int top, int width) {
    const int step = painter.fontMetrics().lineSpacing();
    for (const QString& line : lines) {
        painter.drawText(QRect(left, top, width, step),
                         Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, line);
        top += step;
    }
    return top;
}

} // namespace

// The card draws its cover, texts, stars and pill itself: one widget per title, so that a strip of
// cards is quick to build and to draw.
struct BookCard::Fonts {
    QFont title;
    QFont authors;
    QFont stars;
    QFont badge;
    int titleLine = 0;
    int authorsLine = 0;
    int badgeHeight = 0;
};

BookCard::BookCard(const Json& item, OpacApi* api, QWidget* parent) : QWidget(parent), item(item), api(api) {
    setObjectName(QStringLiteral("book-card-%1").arg(jsonText(item, "id")));
    setFocusPolicy(Qt::StrongFocus);
    opacMarkActivates(this);
    opacSetAccessibleRole(this, QAccessible::Button, [this] { open(); });
    setCursor(Qt::PointingHandCursor);

    _title = jsonText(item, "title").trimmed();
    _authors = textsOf(jsonMember(item, "authors")).join(QStringLiteral(", "));
    const Json& rating = jsonObject(item, "rating");
    const double average = jsonNumber(jsonMember(rating, "average")).value_or(0.0);
    _count = jsonInt(rating, "count");
    _filledStars = bookCardFilledStars(average, _count);
    _status = jsonText(jsonObject(item, "availability"), "status").trimmed();
    _badgeLabel = _status;
    _cover = opacPublicAssetUrl(jsonMember(item, "coverUrl"));
    setAccessibleName(_title);
    describe();
}

BookCard::~BookCard() = default;

const BookCard::Fonts& BookCard::fonts() const {
    if (!_fonts) {
        _fonts = opacSharedFonts<Fonts>(font(), [this](Fonts& made) {
            made.title = pixelFont(this, 13, QFont::Bold);
            made.authors = pixelFont(this, 12, QFont::Normal);
            made.stars = pixelFont(this, 11, QFont::Medium);
            made.badge = pixelFont(this, 11, QFont::Bold);
            made.titleLine = QFontMetrics(made.title).lineSpacing();
            made.authorsLine = QFontMetrics(made.authors).lineSpacing();
            made.badgeHeight = qCeil(QFontMetricsF(made.badge).height()) + 8;
        });
    }
    return *_fonts;
}

void BookCard::describe() {
    // What the drawn texts say, for assistive technology: the title is the name.
    QStringList parts;
    if (!_authors.isEmpty())
        parts << _authors;
    if (!_badgeLabel.isEmpty())
        parts << catalogSpokenStatus(_status, _badgeLabel);
    setAccessibleDescription(parts.join(QStringLiteral(" · ")));
}

QString BookCard::badgeLabel() const {
    return _status.isEmpty() ? QString() : _badgeLabel;
}

QColor BookCard::badgeColor() const {
    return _status.isEmpty() ? QColor() : availabilityColor(_status, opacSchemeOf(this));
}

bool BookCard::showsPlaceholder() const {
    return _image.isNull();
}

QSize BookCard::sizeHint() const {
    // Carousels fix the size; elsewhere the carousel's usual card.
    return minimumSize() == maximumSize() ? minimumSize() : QSize(158, 310);
}

QSize BookCard::minimumSizeHint() const {
    return minimumSize() == maximumSize() ? minimumSize() : QSize(120, 240);
}

void BookCard::prefetchCover() const {
    OpacImageLoader::instance().prefetch(_cover);
}

int BookCard::textWidth() const {
    return width() - 2 - 2 * kTextSide;
}

const QStringList& BookCard::titleLines() const {
    const int width = textWidth();
    if (width != _titleLinesWidth) {
        _titleLinesWidth = width;
        _titleLines = opacElideLines(_title, fonts().title, width, 2).lines;
    }
    return _titleLines;
}

int BookCard::textBlockHeight() const {
    const Fonts& f = fonts();
    int height = kTextTop + int(titleLines().size()) * f.titleLine + kTextBottom;
    if (!_authors.isEmpty())
        height += kTextSpacing + f.authorsLine;
    if (_count > 0)
        height += kTextSpacing + kStarRowHeight;
    if (!_status.isEmpty())
        height += kTextSpacing + f.badgeHeight;
    return height;
}

QRect BookCard::coverRect() const {
    // The cover takes what the texts leave, inside the card's 1 px edge.
    return QRect(1, 1, width() - 2, qMax(0, height() - 2 - textBlockHeight()));
}

void BookCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Texts in the page's language, known once the card stands in it.
    const QString label = catalogStatusLabel(opacLanguageOf(this), _status);
    if (label != _badgeLabel) {
        _badgeLabel = label;
        _textPicture = QPixmap();
        describe();
        update();
    }
}

void BookCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        _fonts.reset();
        _titleLinesWidth = -1;
        _textPicture = QPixmap();
        _coverPicture = QPixmap();
    }
    QWidget::changeEvent(event);
}

void BookCard::loadCover(QSize pixels) {
    // The picture is asked for once the card is drawn (fetched earlier when its section saw it come
    // into sight): cards out of sight wait, so the first screen's covers come first. A body fetched
    // already is decoded at once and drawn in the frame being painted.
    opacLoadForWidget(this, _cover, pixels, _loadedFor, [this](const QPixmap& image) {
        _image = image;
        _coverFailed = image.isNull();
        _coverPicture = QPixmap();
        if (!_painting)
            update(coverRect()); // the texts stay as they are
    });
}

void BookCard::paintEvent(QPaintEvent*) {
    const OpacColorScheme scheme = opacSchemeOf(this);
    const qreal ratio = devicePixelRatioF();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect cover = coverRect();
    if (!_cover.isEmpty()) {
        _painting = true;
        loadCover(cover.size() * ratio);
        _painting = false;
    }

    // The rounded card once per size, focus and colours for all cards alike.
    const bool focused = opacDrawsOwnFocus(this);
    const QColor border = focused ? scheme.primary : scheme.cardBorder;
    if (_background.size() != size() * ratio || _backgroundBorder != border ||
        _backgroundFill != scheme.card || _backgroundFocus != focused) {
        _backgroundBorder = border;
        _backgroundFill = scheme.card;
        _backgroundFocus = focused;
        const int pen = focused ? 2 : 1;
        const QString key = QStringLiteral("card|%1|%2|%3")
                                .arg(border.name(QColor::HexArgb), scheme.card.name(QColor::HexArgb))
                                .arg(pen);
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        _background = sharedPicture(key, size(), ratio, [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(border, pen));
            painter.setBrush(scheme.card);
            painter.drawRoundedRect(card, kCornerRadius, kCornerRadius);
        });
    }

    // The cover and the texts each once per size, theme and direction (and picture): strips
    // repaint their cards often.
    const PictureKey coverKey{
        cover.size(), ratio, scheme.dark, rtl, scheme.onSurface.rgba(), scheme.mutedText.rgba(), 0};
    if (_coverPicture.isNull() || coverKey != _coverKey) {
        _coverKey = coverKey;
        _coverPicture = renderCover(cover.size(), ratio, scheme);
    }
    const QSize textSize(width(), height() - cover.bottom() - 1);
    const QColor badge = availabilityColor(_status, scheme);
    const PictureKey textKey{
        textSize, ratio, scheme.dark, rtl, scheme.onSurface.rgba(), scheme.mutedText.rgba(), badge.rgba()};
    if (_textPicture.isNull() || textKey != _textKey) {
        _textKey = textKey;
        _textPicture = renderTexts(textSize, ratio, scheme, rtl);
    }

    QPainter painter(this);
    // The cover is opaque but for its top corners: the card's background is drawn around it only.
    const int band = qMin(cover.top() + kCornerRadius, cover.bottom() + 1);
    const QRect around[] = {
        QRect(0, 0, width(), band), QRect(0, band, cover.left(), cover.bottom() + 1 - band),
        QRect(cover.right() + 1, band, width() - cover.right() - 1, cover.bottom() + 1 - band),
        QRect(0, cover.bottom() + 1, width(), height() - cover.bottom() - 1)};
    for (const QRect& part : around) {
        if (!part.isEmpty())
            painter.drawPixmap(part, _background,
                               QRectF(QRectF(part).topLeft() * ratio, QSizeF(part.size()) * ratio));
    }
    painter.drawPixmap(cover.topLeft(), _coverPicture);
    painter.drawPixmap(0, cover.bottom() + 1, _textPicture);
}

QPixmap BookCard::renderCover(QSize size, qreal ratio, const OpacColorScheme& scheme) const {
    if (size.isEmpty())
        return transparentPicture(size, ratio);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    const bool placeholder = _image.isNull() && (_cover.isEmpty() || _coverFailed);
    // While the picture loads, the gradient alone: alike for every card of the size.
    if (_image.isNull() && !placeholder)
        return sharedPicture(QStringLiteral("cover|%1").arg(scheme.dark), size, ratio,
                             [&](QPainter& painter) { drawCoverBackdrop(painter, area, scheme.dark); });
    QPixmap picture = transparentPicture(size, ratio);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!_image.isNull()) {
        // The picture cropped to cover the area, then the top corners cut round: quicker than
        // drawing it through a rounded clip.
        if (_image.hasAlphaChannel())
            drawCoverBackdrop(painter, area, scheme.dark);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        opacDrawCovering(painter, area, _image);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillPath(coverCorners(area), Qt::black);
        return picture;
    }
    // No picture to load, or it failed: the book icon over the title, centred.
    drawCoverBackdrop(painter, area, scheme.dark);
    const Fonts& f = fonts();
    const int inner = size.width() - 24;
    const QStringList lines = opacElideLines(_title, f.title, inner, 3).lines;
    const int content = 40 + 8 + int(lines.size()) * f.titleLine;
    const int top = 12 + qMax(0, (size.height() - 24 - content) / 2);
    painter.drawPixmap(QPointF(12 + (inner - 38) / 2.0, top + 1),
                       opacGlyphPixmap(OpacGlyph::MenuBook, scheme.mutedText, 38, ratio));
    painter.setFont(f.title);
    painter.setPen(scheme.onSurface);
    drawCentredLines(painter, lines, 12, top + 48, inner);
    return picture;
}

void BookCard::drawStarRow(QPainter& painter, int width, qreal ratio, bool rtl, const QColor& muted,
                           const QFont& font) const {
    // Five stars from the start edge and the count after them, centred as one.
    painter.setFont(font);
    const QString count = QStringLiteral("(%1)").arg(_count);
    const int total = 5 * kStarSize + 4 + painter.fontMetrics().horizontalAdvance(count);
    painter.setRenderHint(QPainter::Antialiasing);
    qreal x = (width - total) / 2.0;
    const auto visual = [&](qreal start, qreal extent) { return rtl ? width - start - extent : start; };
    const QColor amber = QColor::fromRgba(kStarAmber);
    const QPixmap filled = opacGlyphPixmap(kStar, amber, kStarSize, ratio);
    const QPixmap outlined = opacGlyphPixmap(kStarOutline, amber, kStarSize, ratio);
    for (int i = 1; i <= 5; ++i) {
        painter.drawPixmap(QPointF(visual(x, kStarSize), 1), i <= _filledStars ? filled : outlined);
        x += kStarSize;
    }
    painter.setPen(muted);
    const qreal countWidth = total - 5 * kStarSize;
    painter.drawText(QRectF(visual(x, countWidth), 0, countWidth, kStarRowHeight), Qt::AlignCenter, count);
}

QPixmap BookCard::renderTexts(QSize size, qreal ratio, const OpacColorScheme& scheme, bool rtl) const {
    QPixmap picture = transparentPicture(size, ratio);
    if (size.isEmpty())
        return picture;
    QPainter painter(&picture);
    const Fonts& f = fonts();
    const int left = 1 + kTextSide;
    const int width = textWidth();
    painter.setFont(f.title);
    painter.setPen(scheme.onSurface);
    int y = drawCentredLines(painter, titleLines(), left, kTextTop, width);
    if (!_authors.isEmpty()) {
        painter.setFont(f.authors);
        painter.setPen(scheme.mutedText);
        y = drawCentredLines(painter, opacElideLines(_authors, f.authors, width, 1).lines, left,
                             y + kTextSpacing, width);
    }
    // The stars and the pill look alike on many cards: each is drawn once and shared.
    if (_count > 0) {
        y += kTextSpacing;
        const QString key = QStringLiteral("stars|%1|%2|%3|%4|")
                                .arg(_filledStars)
                                .arg(_count)
                                .arg(rtl)
                                .arg(scheme.mutedText.rgba()) +
                            f.stars.key();
        painter.drawPixmap(left, y,
                           sharedPicture(key, QSize(width, kStarRowHeight), ratio, [&](QPainter& row) {
                               drawStarRow(row, width, ratio, rtl, scheme.mutedText, f.stars);
                           }));
        y += kStarRowHeight;
    }
    if (!_status.isEmpty()) {
        y += kTextSpacing;
        const QColor color = availabilityColor(_status, scheme);
        const QString key = QStringLiteral("pill|%1|%2|").arg(color.rgba()).arg(rtl) + f.badge.key() +
                            QLatin1Char('|') + _badgeLabel;
        painter.drawPixmap(
            left, y, sharedPicture(key, QSize(width, f.badgeHeight), ratio, [&](QPainter& pill) {
                pill.setFont(f.badge);
                const int pillWidth =
                    qMin(qCeil(QFontMetricsF(f.badge).horizontalAdvance(_badgeLabel)) + 33, width);
                drawAvailabilityPill(pill, QRect((width - pillWidth) / 2, 0, pillWidth, f.badgeHeight),
                                     _badgeLabel, color, rtl);
            }));
    }
    return picture;
}

void BookCard::open() {
    openCatalogTitle(this, api, jsonText(item, "id"));
}

void BookCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        open();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void BookCard::keyPressEvent(QKeyEvent* event) {
    if (opacIsActivationKey(event)) {
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The row draws its thumbnail, texts, pin and pill itself where a grid of child widgets stood (the
// same places, sizes and pictures): twenty rows are quick to build, lay out and draw.
namespace {

// Measures of the row, as its grid had them.
constexpr int kRowPadding = 12;
constexpr int kRowGap = 14;    // between the thumbnail, the texts and the pill
constexpr int kRowLineGap = 8; // under the texts' row, above the pill or the empty row beside it
constexpr int kTextGap = 4;    // between the text lines, and after the pin
constexpr QSize kThumbnailSize(46, 62);
constexpr int kPinSize = 16;
constexpr int kHintColumn = 320; // the texts' width in the row's size hint before it is laid out

} // namespace

struct BookListTile::Fonts {
    QFont title;
    QFont authors;
    QFont location;
    QFont badge;
    int titleLine = 0;
    int authorsLine = 0;
    int locationLine = 0;
};

BookListTile::BookListTile(const Json& item, OpacApi* api, QWidget* parent)
    : QFrame(parent), item(item), api(api) {
    setObjectName(QStringLiteral("book-list-tile-%1").arg(jsonText(item, "id")));
    setProperty("opacCard", true);
    setFocusPolicy(Qt::StrongFocus);
    opacMarkActivates(this);
    setCursor(Qt::PointingHandCursor);
    opacSetAccessibleRole(this, QAccessible::Button,
                          [this] { openCatalogTitle(this, this->api, jsonText(this->item, "id")); });

    _title = jsonText(item, "title");
    QStringList authors;
    for (const QString& author : textsOf(jsonMember(item, "authors"))) {
        if (!author.trimmed().isEmpty())
            authors << author.trimmed();
    }
    _authors = authors.join(QStringLiteral(", "));
    const Json& availability = jsonObject(item, "availability");
    const Json& status = jsonMember(availability, "status");
    _status = status.is_null() ? QStringLiteral("currently_unavailable") : jsonText(status);
    _location = jsonText(availability, "library").trimmed();
    _cover = opacPublicAssetUrl(jsonMember(item, "coverUrl"));
    setAccessibleName(_title);
    // In the language of the page it is made in, so that its first layout is its last; looked at
    // again once shown.
    localize();
    opacFollowTheme(this, [this] { update(); });
}

BookListTile::~BookListTile() = default;

const BookListTile::Fonts& BookListTile::fonts() const {
    if (!_fonts) {
        _fonts = opacSharedFonts<Fonts>(font(), [this](Fonts& made) {
            made.title = pixelFont(this, 15, QFont::ExtraBold);
            made.authors = pixelFont(this, 14, QFont::Normal);
            made.location = pixelFont(this, 13, QFont::Normal);
            made.badge = catalogStatusBadgeFont(font());
            made.titleLine = QFontMetrics(made.title).lineSpacing();
            made.authorsLine = QFontMetrics(made.authors).lineSpacing();
            made.locationLine = QFontMetrics(made.location).lineSpacing();
        });
    }
    return *_fonts;
}

QSize BookListTile::badgeSize() const {
    if (!_badgeSize.isValid())
        _badgeSize = catalogStatusBadgeSize(fonts().badge, _badgeLabel);
    return _badgeSize;
}

CatalogStatusColors BookListTile::badgeColors() const {
    return catalogStatusColors(_status, opacIsDark(this), this);
}

void BookListTile::localize() {
    const QString language = opacLanguageOf(this);
    _labelLanguage = language;
    _badgeLabel = catalogStatusLabel(language, _status);
    _authorsShown =
        _authors.isEmpty() ? OpacStrings::get(language, QStringLiteral("unknownAuthor")) : _authors;
    _locationShown =
        _location.isEmpty() ? OpacStrings::get(language, QStringLiteral("locationNotSpecified")) : _location;
    describe();
}

void BookListTile::describe() {
    // What the drawn texts say, for assistive technology: the title is the name.
    QStringList parts;
    for (const QString& part : {_authorsShown, _locationShown, catalogSpokenStatus(_status, _badgeLabel)}) {
        if (!part.isEmpty())
            parts << part;
    }
    setAccessibleDescription(parts.join(QStringLiteral(" · ")));
}

const BookListTile::Layout& BookListTile::layoutFor(int width) const {
    for (const Layout& cached : _layouts) {
        if (cached.width == width)
            return cached;
    }
    const Fonts& f = fonts();
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right() - 2 * kRowPadding;
    const QSize badge = badgeSize();
    Layout made;
    made.width = width;
    made.atEnd = inner >= 520;
    const int column = inner - kThumbnailSize.width() - kRowGap - (made.atEnd ? kRowGap + badge.width() : 0);
    made.titleLines = opacElideLines(_title, f.title, column, 2).lines;
    made.authorLines = opacElideLines(_authorsShown, f.authors, column, 2).lines;
    made.locationLine =
        opacElideLines(_locationShown, f.location, column - kPinSize - kTextGap, 1).lines.value(0);
    const int texts = int(made.titleLines.size()) * f.titleLine + kTextGap +
                      int(made.authorLines.size()) * f.authorsLine + kTextGap + locationRowHeight(made);
    // The thumbnail spans the texts' row and the row under it (the pill's, or empty with the pill
    // at the end), with the gap between them.
    const int rows =
        made.atEnd ? qMax(texts, badge.height()) + kRowLineGap : texts + kRowLineGap + badge.height();
    made.height = qMax(rows, kThumbnailSize.height()) + 2 * kRowPadding + margins.top() + margins.bottom();
    Layout& slot = _layouts[size_t(_nextLayout)];
    _nextLayout = (_nextLayout + 1) % int(_layouts.size());
    slot = std::move(made);
    return slot;
}

int BookListTile::locationRowHeight(const Layout& layout) const {
    return qMax(kPinSize, layout.locationLine.isEmpty() ? 0 : fonts().locationLine);
}

void BookListTile::invalidateLayout() {
    _badgeSize = QSize();
    _layouts.fill({});
    _titleBlock = {};
    _authorsBlock = {};
    _locationBlock = {};
}

int BookListTile::heightForWidth(int width) const {
    return layoutFor(width).height;
}

QSize BookListTile::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    const int texts = kPinSize + kTextGap;
    const int badge = badgeSize().width();
    const int width = margins.left() + margins.right() + 2 * kRowPadding + kThumbnailSize.width() + kRowGap +
                      (_badgeAtEnd ? texts + kRowGap + badge : qMax(texts, badge));
    // The lines needed at its width, so that layouts that do not ask for the height for a width
    // still give every line its room.
    return {width, sizeHint().height()};
}

QSize BookListTile::sizeHint() const {
    // At its width once laid out (or its fixed width); before, one line each in a column of
    // kHintColumn, without laying a text out for a width the row may never have. A resize that
    // changes the height tells the layout (resizeEvent).
    const QMargins margins = contentsMargins();
    QSize hint;
    if (testAttribute(Qt::WA_Resized) || minimumWidth() == maximumWidth()) {
        const int width = testAttribute(Qt::WA_Resized) ? this->width() : minimumWidth();
        hint = {width, heightForWidth(width)};
    } else {
        const Fonts& f = fonts();
        const QSize badge = badgeSize();
        const int texts = (_title.isEmpty() ? 0 : f.titleLine) + kTextGap + f.authorsLine + kTextGap +
                          qMax(kPinSize, f.locationLine);
        const int width = margins.left() + margins.right() + 2 * kRowPadding + kThumbnailSize.width() +
                          kRowGap + kHintColumn + kRowGap + badge.width();
        hint = {width, margins.top() + margins.bottom() + 2 * kRowPadding +
                           qMax(qMax(texts, badge.height()) + kRowLineGap, kThumbnailSize.height())};
    }
    _hintHeight = hint.height();
    return hint;
}

void BookListTile::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (!_cover.isEmpty()) {
        opacLoadForWidget(this, _cover, kThumbnailSize * devicePixelRatioF(), _loadedFor,
                          [this](const QPixmap& image) {
                              _image = image;
                              update(thumbnailRect()); // the texts stay as they are
                          });
    }
    if (opacLanguageOf(this) != _labelLanguage) {
        localize();
        invalidateLayout();
        updateGeometry();
        update();
    }
}

QRect BookListTile::thumbnailRect() const {
    const QRect bounds = contentsRect();
    return QStyle::visualRect(layoutDirection(), bounds,
                              QRect(bounds.topLeft() + QPoint(kRowPadding, kRowPadding), kThumbnailSize));
}

void BookListTile::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    _badgeAtEnd = contentsRect().width() - 2 * kRowPadding >= 520;
    // Layouts that place the row by its size hint (aligned in a grid cell) learn its new height.
    if (_hintHeight >= 0 && heightForWidth(width()) != _hintHeight)
        updateGeometry();
}

void BookListTile::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        _fonts.reset();
    // The style sheet may give the card another edge, and so the texts another width.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ContentsRectChange || event->type() == QEvent::LayoutDirectionChange) {
        invalidateLayout();
        updateGeometry();
    }
    QFrame::changeEvent(event);
}

void BookListTile::drawBlock(QPainter& painter, const QRegion& dirty, Block& block, const QRect& box,
                             const QStringList& lines, const QFont& font, const QColor& color) {
    if (lines.isEmpty() || !dirty.intersects(box))
        return;
    // Drawn as the text widgets drew them (a picture of the block's size), once per look.
    const qreal ratio = devicePixelRatioF();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (block.picture.isNull() || block.picture.size() != box.size() * ratio ||
        block.picture.devicePixelRatio() != ratio || block.color != color || block.rtl != rtl) {
        block.picture =
            opacRenderLines(lines, font, color, box.size(), ratio, rtl ? Qt::AlignRight : Qt::AlignLeft);
        block.color = color;
        block.rtl = rtl;
    }
    painter.drawPixmap(box.topLeft(), block.picture);
}

void BookListTile::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event); // the card, as the style sheet draws it
    const Fonts& f = fonts();
    const Layout& layout = layoutFor(width());
    const OpacColorScheme scheme = opacSchemeOf(this);
    const QRect bounds = contentsRect();
    const QRect inner = bounds.adjusted(kRowPadding, kRowPadding, -kRowPadding, -kRowPadding);
    const auto visual = [&](const QRect& logical) {
        return QStyle::visualRect(layoutDirection(), bounds, logical);
    };
    const QSize badge = badgeSize();
    const int left = inner.left() + kThumbnailSize.width() + kRowGap;
    const int column = inner.right() + 1 - left - (layout.atEnd ? kRowGap + badge.width() : 0);

    // Only the parts in the region asked for: a cover that comes repaints the thumbnail alone, and a
    // row squeezed for a moment before its page has its height draws no texts it cannot show.
    const QRegion& dirty = event->region();
    QPainter painter(this);
    if (dirty.intersects(thumbnailRect()))
        opacDrawCoverThumbnail(painter, QRectF(thumbnailRect()), _image, scheme);
    int y = inner.top();
    const int titleHeight = int(layout.titleLines.size()) * f.titleLine;
    drawBlock(painter, dirty, _titleBlock, visual(QRect(left, y, column, titleHeight)), layout.titleLines,
              f.title, scheme.onSurface);
    y += titleHeight + kTextGap;
    const int authorsHeight = int(layout.authorLines.size()) * f.authorsLine;
    drawBlock(painter, dirty, _authorsBlock, visual(QRect(left, y, column, authorsHeight)),
              layout.authorLines, f.authors, scheme.onSurface);
    y += authorsHeight + kTextGap;
    // The pin centred beside the location's line.
    const int rowHeight = locationRowHeight(layout);
    painter.drawPixmap(
        visual(QRect(left, y + (rowHeight - kPinSize) / 2, kPinSize, kPinSize)).topLeft(),
        opacGlyphPixmap(pagestyle::kLocation, scheme.mutedText, kPinSize, devicePixelRatioF()));
    if (!layout.locationLine.isEmpty()) {
        const int textLeft = left + kPinSize + kTextGap;
        drawBlock(painter, dirty, _locationBlock,
                  visual(QRect(textLeft, y, column - kPinSize - kTextGap, rowHeight)), {layout.locationLine},
                  f.location, scheme.mutedText);
    }
    y += rowHeight;

    const QRect pill =
        layout.atEnd ? QRect(inner.right() + 1 - badge.width(), inner.top(), badge.width(), badge.height())
                     : QRect(left, y + kRowLineGap, qMin(badge.width(), column), badge.height());
    if (dirty.intersects(visual(pill))) {
        painter.setFont(f.badge);
        drawCatalogStatusBadge(painter, visual(pill), _badgeLabel, badgeColors());
    }
}

void BookListTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        openCatalogTitle(this, api, jsonText(item, "id"));
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void BookListTile::keyPressEvent(QKeyEvent* event) {
    if (opacIsActivationKey(event)) {
        openCatalogTitle(this, api, jsonText(item, "id"));
        return;
    }
    QFrame::keyPressEvent(event);
}

OfflineCacheNotice::OfflineCacheNotice(const QString& languageCode, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("offline-cache-notice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("offline-cache-notice-icon"));
    icon->setFixedSize(22, 22);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(OpacStrings::get(languageCode, QStringLiteral("offlineCached")), this);
    text->setObjectName(QStringLiteral("offline-cache-notice-text"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    setAutoFillBackground(false);
    opacFollowTheme(this, [this] { applyTheme(); });
}

void OfflineCacheNotice::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    applyTheme();
}

void OfflineCacheNotice::applyTheme() {
    const OpacColorScheme scheme = opacSchemeOf(this);
    if (auto* icon = findChild<QLabel*>(QStringLiteral("offline-cache-notice-icon")))
        icon->setPixmap(opacGlyphPixmap(kCloudOff, scheme.onSecondaryContainer, 22, devicePixelRatioF()));
    if (auto* text = findChild<QLabel*>(QStringLiteral("offline-cache-notice-text"))) {
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, scheme.onSecondaryContainer);
        text->setPalette(palette);
    }
}

void OfflineCacheNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(opacSchemeOf(this).secondaryContainer);
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
}

} // namespace opac
