#include "catalog/book_card.h"

#include "catalog/book_components.h"
#include "catalog/book_metrics.h"
#include "catalog/catalog_detail_page.h"
#include "core/opac_display.h"
#include "core/opac_strings.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <QtMath>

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

// A picture that many cards draw alike (the same size, colours and text): made once and shared
// through the pixmap cache, so a strip of cards does not draw it for each of them.
QPixmap sharedPicture(const QString& key, QSize size, qreal ratio,
                      const std::function<void(QPainter&)>& draw) {
    const QString fullKey =
        QStringLiteral("opac-card|%1x%2@%3|").arg(size.width()).arg(size.height()).arg(ratio) + key;
    QPixmap picture;
    if (QPixmapCache::find(fullKey, &picture))
        return picture;
    picture = QPixmap(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        draw(painter);
    }
    QPixmapCache::insert(fullKey, picture);
    return picture;
}

bool isActivationKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

// The pill of a card: primary for exactly "available" and "digital_available", else the error colour.
class AvailabilityBadge : public QWidget {
public:
    AvailabilityBadge(const QString& label, const QString& status, QWidget* parent)
        : QWidget(parent), _label(label), _status(status) {
        setObjectName(QStringLiteral("book-availability-badge"));
        setFont(pixelFont(this, 11, QFont::Bold));
        setAccessibleName(label);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

    void setLabel(const QString& label) {
        _label = label;
        setAccessibleName(label);
        updateGeometry();
        update();
    }
    QString label() const { return _label; }
    QColor color() const {
        const bool good = _status == u"available" || _status == u"digital_available";
        const OpacColorScheme scheme = opacSchemeOf(this);
        return good ? scheme.primary : scheme.error;
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {qCeil(metrics.horizontalAdvance(_label)) + 33, qCeil(metrics.height()) + 8};
    }
    QSize minimumSizeHint() const override { return {31, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        // Drawn once per size, colour, label and direction for all badges alike, then copied:
        // strips repaint it often.
        const QColor c = color();
        const qreal ratio = devicePixelRatioF();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        if (_rendered.size() != size() * ratio || _renderedColor != c || _renderedLabel != _label ||
            _renderedRtl != rtl) {
            _renderedColor = c;
            _renderedLabel = _label;
            _renderedRtl = rtl;
            const QString key =
                QStringLiteral("badge|%1|%2|%3|").arg(c.name(QColor::HexArgb)).arg(rtl).arg(font().key()) +
                _label;
            _rendered =
                sharedPicture(key, size(), ratio, [&](QPainter& painter) { drawPill(painter, c, rtl); });
        }
        QPainter(this).drawPixmap(0, 0, _rendered);
    }

private:
    void drawPill(QPainter& painter, const QColor& c, bool rtl) const {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font());
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(opacWithAlpha(c, 0.22), 1));
        painter.setBrush(opacWithAlpha(c, 0.11));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        const qreal dotX = rtl ? width() - 10 - 7 : 10;
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawEllipse(QRectF(dotX, (height() - 7) / 2.0, 7, 7));
        painter.setPen(c);
        const QRect text = rtl ? rect().adjusted(10, 0, -23, 0) : rect().adjusted(23, 0, -10, 0);
        painter.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
                         fontMetrics().elidedText(_label, Qt::ElideRight, text.width()));
    }

    QString _label;
    QString _status;
    QPixmap _rendered;
    QColor _renderedColor;
    QString _renderedLabel;
    bool _renderedRtl = false;
};

// The five stars of a card and the count in parentheses.
class StarRow : public QWidget {
public:
    StarRow(int filled, std::int64_t count, QWidget* parent)
        : QWidget(parent), _filled(filled), _count(QStringLiteral("(%1)").arg(count)) {
        setObjectName(QStringLiteral("book-card-stars"));
        setFont(pixelFont(this, 11, QFont::Medium));
        setFixedHeight(16);
    }
    QSize sizeHint() const override { return {5 * 14 + 4 + fontMetrics().horizontalAdvance(_count), 16}; }

protected:
    void paintEvent(QPaintEvent*) override {
        // Glyphs are costly to draw: kept as a picture per size and direction.
        const qreal ratio = devicePixelRatioF();
        const QColor countColor = opacSchemeOf(this).mutedText;
        if (_rendered.size() != size() * ratio || _renderedDirection != layoutDirection() ||
            _renderedColor != countColor) {
            _rendered = QPixmap(size() * ratio);
            _rendered.setDevicePixelRatio(ratio);
            _rendered.fill(Qt::transparent);
            _renderedDirection = layoutDirection();
            _renderedColor = countColor;
            QPainter cache(&_rendered);
            draw(cache);
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, _rendered);
    }

private:
    void draw(QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font());
        const int total = sizeHint().width();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        qreal x = (width() - total) / 2.0;
        // Stars run from the start edge: mirrored in right-to-left layouts.
        for (int i = 1; i <= 5; ++i) {
            const qreal left = rtl ? width() - x - 14 : x;
            opacDrawGlyph(painter, QRectF(left, 1, 14, 14), i <= _filled ? kStar : kStarOutline,
                          QColor::fromRgba(kStarAmber), 14);
            x += 14;
        }
        painter.setPen(opacSchemeOf(this).mutedText);
        const qreal textWidth = total - 5 * 14;
        const QRectF label(rtl ? width() - x - textWidth : x, 0, textWidth, 16);
        painter.drawText(label, Qt::AlignCenter, _count);
    }

    int _filled;
    QString _count;
    QPixmap _rendered;
    Qt::LayoutDirection _renderedDirection = Qt::LeftToRight;
    QColor _renderedColor;
};

// The cover of a card: a neutral gradient with the picture covering it, or the placeholder when
// there is no picture to load or it failed (while it loads, the gradient alone).
class CardCover : public QWidget {
public:
    CardCover(const QString& url, const QString& title, QWidget* parent)
        : QWidget(parent), _url(url), _title(title) {
        setObjectName(QStringLiteral("book-card-cover"));
        if (_url.isEmpty())
            showPlaceholder();
    }

    bool showsPlaceholder() const { return _image.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The picture is asked for once the card is drawn (fetched earlier when its section saw it
        // come into sight): cards out of sight (further along the strip, further down the page)
        // wait, so the first screen's covers come first. A body fetched already is decoded now and
        // drawn in this frame.
        if (_loadedFor != size() * devicePixelRatioF()) {
            _painting = true;
            load();
            _painting = false;
        }
        // Drawn once per size, picture and theme, then copied: scrolling repaints it often.
        const qreal ratio = devicePixelRatioF();
        const bool dark = opacIsDark(this);
        if (_rendered.size() != size() * ratio || _renderedDark != dark || _renderedDirty) {
            _rendered = QPixmap(size() * ratio);
            _rendered.setDevicePixelRatio(ratio);
            _rendered.fill(Qt::transparent);
            _renderedDark = dark;
            _renderedDirty = false;
            QPainter painter(&_rendered);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF area(rect());
            // Top corners rounded like the card, bottom square.
            QPainterPath shape;
            const qreal r = 14;
            shape.moveTo(area.left(), area.bottom());
            shape.lineTo(area.left(), area.top() + r);
            shape.quadTo(area.topLeft(), QPointF(area.left() + r, area.top()));
            shape.lineTo(area.right() - r, area.top());
            shape.quadTo(area.topRight(), QPointF(area.right(), area.top() + r));
            shape.lineTo(area.right(), area.bottom());
            shape.closeSubpath();
            QLinearGradient backdrop(area.topLeft(), area.bottomRight());
            backdrop.setColorAt(0, dark ? QColor(0x33, 0x41, 0x55) : QColor(0xF1, 0xF5, 0xF9));
            backdrop.setColorAt(1, dark ? QColor(0x1E, 0x29, 0x3B) : QColor(0xE2, 0xE8, 0xF0));
            painter.fillPath(shape, backdrop);
            if (!_image.isNull()) {
                painter.setClipPath(shape);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                opacDrawCovering(painter, area, _image);
            }
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, _rendered);
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange)
            refreshIcon();
        QWidget::changeEvent(event);
    }

private:
    // Made when first needed: most cards show a picture and never need it.
    void showPlaceholder() {
        if (!_placeholder) {
            auto* column = new QVBoxLayout(this);
            column->setContentsMargins(12, 12, 12, 12);
            column->setSpacing(8);
            column->addStretch(1);
            _placeholder = new QWidget(this);
            _placeholder->setObjectName(QStringLiteral("book-cover-placeholder"));
            auto* inner = new QVBoxLayout(_placeholder);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->setSpacing(8);
            _icon = new QLabel(_placeholder);
            _icon->setObjectName(QStringLiteral("book-cover-placeholder-icon"));
            _icon->setAlignment(Qt::AlignCenter);
            _icon->setFixedHeight(40);
            inner->addWidget(_icon);
            auto* text = new OpacElidedText(_title, 3, _placeholder);
            text->setObjectName(QStringLiteral("book-cover-placeholder-title"));
            text->setFont(pixelFont(this, 13, QFont::Bold));
            text->setAlignment(Qt::AlignHCenter);
            inner->addWidget(text);
            column->addWidget(_placeholder);
            column->addStretch(1);
            refreshIcon();
        }
        _placeholder->show();
    }
    void refreshIcon() {
        if (!_icon)
            return;
        const QColor muted = opacSchemeOf(this).mutedText;
        if (muted != _iconColor) {
            _iconColor = muted;
            _icon->setPixmap(opacGlyphPixmap(OpacGlyph::MenuBook, muted, 38, devicePixelRatioF()));
        }
    }
    void load() {
        opacLoadForWidget(this, _url, _loadedFor, [this](const QPixmap& image) {
            _image = image;
            _renderedDirty = true;
            // Answered while this cover paints: drawn in this frame; children change after it.
            if (_painting)
                QMetaObject::invokeMethod(this, &CardCover::showPicture, Qt::QueuedConnection);
            else
                showPicture();
        });
    }
    // The placeholder for a picture that failed, none over a picture.
    void showPicture() {
        if (_image.isNull())
            showPlaceholder();
        else if (_placeholder)
            _placeholder->hide();
        update();
    }

    QString _url;
    QString _title;
    QPixmap _image;
    QPixmap _rendered;
    bool _renderedDark = false;
    bool _renderedDirty = true;
    QSize _loadedFor;
    bool _painting = false;
    QWidget* _placeholder = nullptr;
    QLabel* _icon = nullptr;
    QColor _iconColor;
};

} // namespace

BookCard::BookCard(const Json& item, OpacApi* api, QWidget* parent) : QWidget(parent), item(item), api(api) {
    setObjectName(QStringLiteral("book-card-%1").arg(jsonText(item, "id")));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);

    _title = jsonText(item, "title").trimmed();
    _authors = textsOf(jsonMember(item, "authors")).join(QStringLiteral(", "));
    const Json& rating = jsonObject(item, "rating");
    const double average = jsonNumber(jsonMember(rating, "average")).value_or(0.0);
    _count = jsonInt(rating, "count");
    _filledStars = bookCardFilledStars(average, _count);
    _status = jsonText(jsonObject(item, "availability"), "status").trimmed();
    _cover = opacPublicAssetUrl(jsonMember(item, "coverUrl"));
    setAccessibleName(_title);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    _coverArea = new CardCover(_cover, _title, this);
    column->addWidget(_coverArea, 1);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(10, 8, 10, 10);
    text->setSpacing(4);
    auto* title = new OpacElidedText(_title, 2, this);
    title->setObjectName(QStringLiteral("book-card-title"));
    title->setFont(pixelFont(this, 13, QFont::Bold));
    title->setAlignment(Qt::AlignHCenter);
    text->addWidget(title);
    if (!_authors.isEmpty()) {
        auto* authors = new OpacElidedText(_authors, 1, this);
        authors->setObjectName(QStringLiteral("book-card-authors"));
        authors->setFont(pixelFont(this, 12, QFont::Normal));
        authors->setMuted(true);
        authors->setAlignment(Qt::AlignHCenter);
        text->addWidget(authors);
    }
    if (_count > 0)
        text->addWidget(new StarRow(_filledStars, _count, this));
    if (!_status.isEmpty()) {
        _badge = new AvailabilityBadge(_status, _status, this);
        text->addWidget(_badge, 0, Qt::AlignHCenter);
    }
    column->addLayout(text);
}

QString BookCard::badgeLabel() const {
    return _badge ? static_cast<AvailabilityBadge*>(_badge)->label() : QString();
}

QColor BookCard::badgeColor() const {
    return _badge ? static_cast<AvailabilityBadge*>(_badge)->color() : QColor();
}

bool BookCard::showsPlaceholder() const {
    return static_cast<CardCover*>(_coverArea)->showsPlaceholder();
}

QSize BookCard::sizeHint() const {
    return minimumSize() == maximumSize() ? minimumSize() : QWidget::sizeHint();
}

QSize BookCard::minimumSizeHint() const {
    return minimumSize() == maximumSize() ? minimumSize() : QWidget::minimumSizeHint();
}

void BookCard::prefetchCover() const {
    OpacImageLoader::instance().prefetch(_cover);
}

bool BookCard::hasHeightForWidth() const {
    return minimumSize() != maximumSize() && QWidget::hasHeightForWidth();
}

void BookCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Texts in the page's language, known once the card stands in it.
    if (_badge)
        static_cast<AvailabilityBadge*>(_badge)->setLabel(catalogStatusLabel(opacLanguageOf(this), _status));
}

void BookCard::paintEvent(QPaintEvent*) {
    // The rounded card once per size, focus and colours for all cards alike, then copied: strips
    // repaint it often.
    const OpacColorScheme scheme = opacSchemeOf(this);
    const QColor border = hasFocus() ? scheme.primary : scheme.cardBorder;
    const qreal ratio = devicePixelRatioF();
    if (_background.size() != size() * ratio || _backgroundBorder != border ||
        _backgroundFill != scheme.card || _backgroundFocus != hasFocus()) {
        _backgroundBorder = border;
        _backgroundFill = scheme.card;
        _backgroundFocus = hasFocus();
        const int pen = hasFocus() ? 2 : 1;
        const QString key = QStringLiteral("card|%1|%2|%3")
                                .arg(border.name(QColor::HexArgb), scheme.card.name(QColor::HexArgb))
                                .arg(pen);
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        _background = sharedPicture(key, size(), ratio, [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(border, pen));
            painter.setBrush(scheme.card);
            painter.drawRoundedRect(card, 14, 14);
        });
    }
    QPainter(this).drawPixmap(0, 0, _background);
}

void BookCard::open() {
    _openCatalog(this, api, jsonText(item, "id"));
}

void BookCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        open();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void BookCard::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

BookListTile::BookListTile(const Json& item, OpacApi* api, QWidget* parent)
    : QFrame(parent), item(item), api(api) {
    setObjectName(QStringLiteral("book-list-tile-%1").arg(jsonText(item, "id")));
    setProperty("opacCard", true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);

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
    setAccessibleName(_title);

    _grid = new QGridLayout(this);
    _grid->setContentsMargins(12, 12, 12, 12);
    _grid->setHorizontalSpacing(14);
    _grid->setVerticalSpacing(8);
    _thumbnail = new OpacCoverThumbnail(jsonMember(item, "coverUrl"), this);
    _grid->addWidget(_thumbnail, 0, 0, 2, 1, Qt::AlignTop);

    auto* texts = new QWidget(this);
    texts->setObjectName(QStringLiteral("book-list-tile-texts"));
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* title = new OpacElidedText(_title, 2, texts);
    title->setObjectName(QStringLiteral("book-list-tile-title"));
    title->setFont(pixelFont(this, 15, QFont::ExtraBold));
    column->addWidget(title);
    auto* authorLine = new OpacElidedText(_authors, 2, texts);
    authorLine->setObjectName(QStringLiteral("book-list-tile-authors"));
    authorLine->setFont(pixelFont(this, 14, QFont::Normal));
    column->addWidget(authorLine);
    _authorsText = authorLine;
    auto* locationRow = new QWidget(texts);
    auto* row = new QHBoxLayout(locationRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* pin = new QLabel(locationRow);
    pin->setObjectName(QStringLiteral("book-list-tile-pin"));
    pin->setFixedSize(16, 16);
    row->addWidget(pin);
    auto* location = new OpacElidedText(_location, 1, locationRow);
    location->setObjectName(QStringLiteral("book-list-tile-location"));
    location->setFont(pixelFont(this, 13, QFont::Normal));
    location->setMuted(true);
    row->addWidget(location, 1);
    column->addWidget(locationRow);
    _locationLine = locationRow;
    _grid->addWidget(texts, 0, 1);
    _grid->setColumnStretch(1, 1);

    _badge = new CatalogStatusBadge(_status, _status, this);
    _grid->addWidget(_badge, 0, 2, Qt::AlignTop);
    opacFollowTheme(this, [this] { applyTheme(); });
}

void BookListTile::applyTheme() {
    const QColor muted = opacSchemeOf(this).mutedText;
    if (muted == _pinColor)
        return;
    _pinColor = muted;
    if (auto* pin = _locationLine->findChild<QLabel*>())
        pin->setPixmap(opacGlyphPixmap(pagestyle::kLocation, muted, 16, devicePixelRatioF()));
}

void BookListTile::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    applyTheme();
    const QString language = opacLanguageOf(this);
    if (language == _labelLanguage)
        return;
    _labelLanguage = language;
    _badge->setLabel(catalogStatusLabel(language, _status));
    if (_authors.isEmpty())
        static_cast<OpacElidedText*>(_authorsText)
            ->setText(OpacStrings::get(language, QStringLiteral("unknownAuthor")));
    const QString location =
        _location.isEmpty() ? OpacStrings::get(language, QStringLiteral("locationNotSpecified")) : _location;
    if (auto* text = _locationLine->findChild<OpacElidedText*>())
        text->setText(location);
}

QString BookListTile::authorsText() const {
    return static_cast<OpacElidedText*>(_authorsText)->text();
}

QString BookListTile::locationText() const {
    const auto* text = _locationLine->findChild<OpacElidedText*>();
    return text ? text->text() : QString();
}

void BookListTile::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    placeBadge();
}

void BookListTile::placeBadge() {
    const bool atEnd = contentsRect().width() - 24 >= 520;
    if (atEnd == _badgeAtEnd)
        return;
    _badgeAtEnd = atEnd;
    _grid->removeWidget(_badge);
    if (atEnd)
        _grid->addWidget(_badge, 0, 2, Qt::AlignTop);
    else
        _grid->addWidget(_badge, 1, 1, Qt::AlignLeading | Qt::AlignTop);
}

void BookListTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        _openCatalog(this, api, jsonText(item, "id"));
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void BookListTile::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        _openCatalog(this, api, jsonText(item, "id"));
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
