/*
 * Shows the member's digital library card and, on request, its codes enlarged on a page of their
 * own. The first show of CardPage starts a load of "/card"; the page then moves between loading,
 * failed and loaded, and render rebuilds everything below the back bar from that status. Branding
 * and tenant come from outside and may change at any time, so their setters draw again only once a
 * card is loaded. A ticket number ties a reply to the load that asked for it, and a reply to an
 * older load is dropped. The small widgets at the top paint the card's parts, and CardCodesPage
 * gets copies of the two code values with no link back to the card.
 */
#include "account/card_page.h"

#include "account/digital_card_codes.h"
#include "core/opac_display.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "widgets/error_state.h"
#include "widgets/opac_flow_layout.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

#include <utility>

namespace opac {

namespace {

constexpr OpacGlyph kLocalLibrary = OpacGlyph(0xe54b);
constexpr OpacGlyph kPerson = OpacGlyph(0xe7fd);
constexpr OpacGlyph kFullscreen = OpacGlyph(0xe5d0);
// Upper bound for the card face in fitCard. CardCodesPage::resizeEvent writes the same 620 as a
// literal, so a change here does not reach it.
constexpr int kCardMaxWidth = 620;
const QString kWhiteText = QStringLiteral("color: white; background: transparent;");
// Alpha 204 of 255 is the 80% white that cardFaceColour tests its contrast with; the two must
// change together, or the 4.5:1 check covers a text colour that is not drawn.
const QString kMutedWhiteText = QStringLiteral("color: rgba(255,255,255,204); background: transparent;");

// Trimming makes a value of spaces alone count as empty, so the fallbacks and isEmpty checks in
// renderFace treat it like a missing one.
QString trimmedText(const Json& card, std::string_view key) {
    return jsonText(card, key).trimmed();
}

// Makes the card's text labels. Size is in pixels and letterSpacing is in absolute pixels; at 0
// the font keeps its own spacing.
QLabel* label(const QString& text, QWidget* parent, int pixelSize, bool bold, const QString& style,
              qreal letterSpacing = 0) {
    auto* l = new QLabel(text, parent);
    // QLabel would otherwise guess the format, and a name from the backend that looks like HTML
    // would be rendered as markup instead of shown as typed.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    if (bold)
        f.setWeight(QFont::Bold);
    if (letterSpacing > 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    l->setFont(f);
    return l;
}

// A filled rounded rectangle behind its children.
class RoundedBox : public QWidget {
public:
    RoundedBox(std::function<QColor()> colour, qreal radius, QWidget* parent)
        : QWidget(parent), _colour(std::move(colour)), _radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is asked for at every paint, so a function that returns a changing colour
        // takes effect at the next repaint without rebuilding the widget.
        painter.setBrush(_colour());
        painter.drawRoundedRect(QRectF(rect()), _radius, _radius);
    }

private:
    std::function<QColor()> _colour;
    qreal _radius;
};

// An image from a public asset path or URL, or an icon at 0.46 of `size` when there is none, the
// address is no web address or the picture does not load.
class CardImage : public QWidget {
public:
    // Cover fills the whole area and may cut the picture's edges, as for the photo; Contain shows
    // all of it and may leave bands, as for the logo.
    enum class Fit { Cover, Contain };

    // Starts the load at once and shows the icon until a picture arrives. `area` is the fixed
    // widget size, while `size` sets both the icon's scale and the largest decoded side: the photo
    // is 92 by 112 with a `size` of 112, its longer side.
    CardImage(const Json& path, OpacGlyph icon, QColor iconColour, QSize area, int size, Fit fit,
              qreal radius, QWidget* parent)
        : QWidget(parent), _icon(icon), _iconColour(iconColour), _size(size), _fit(fit), _radius(radius) {
        setFixedSize(area);
        const QString url = opacPublicAssetUrl(jsonText(path).trimmed());
        setProperty("imageUrl", url);
        // With no usable address nothing is requested, _picture stays null and paintEvent keeps
        // drawing the icon.
        if (url.isEmpty())
            return;
        // Decoded no larger than drawn: at most the square of `size` in device pixels.
        const int side = qCeil(size * devicePixelRatioF());
        // The picture may arrive after a render has thrown this widget away, so the callback
        // checks the pointer before it touches any member. A null picture also ends there and
        // leaves the icon in place.
        QPointer<CardImage> self(this);
        OpacImageLoader::instance().load(url, QSize(side, side), this, [self](const QPixmap& picture) {
            if (!self || picture.isNull())
                return;
            self->_picture = picture;
            self->setProperty("imageLoaded", true);
            self->update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        // The clip rounds the picture's own corners; without it a square picture would cover the
        // rounded corners of the box behind.
        clip.addRoundedRect(QRectF(rect()), _radius, _radius);
        painter.setClipPath(clip);
        if (_picture.isNull()) {
            opacDrawGlyph(painter, QRectF(rect()), _icon, _iconColour, 0.46 * _size);
            return;
        }
        if (_fit == Fit::Cover) {
            opacDrawCovering(painter, QRectF(rect()), _picture);
            return;
        }
        // Contain: the largest size with the picture's proportions that fits the widget, then
        // centred. A 200 by 100 logo in the 52 by 52 square becomes 52 by 26, with 13 px free
        // above and below.
        QSizeF shown = QSizeF(_picture.deviceIndependentSize()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), shown);
        target.moveCenter(QRectF(rect()).center());
        painter.drawPixmap(target, _picture, QRectF(_picture.rect()));
    }

private:
    OpacGlyph _icon;
    QColor _iconColour;
    int _size;
    Fit _fit;
    qreal _radius;
    QPixmap _picture;
};

// The brand colour as the card's face: darkened in its hue until the card's softest text (white at
// 80%) reads on it 4.5:1. The dark theme's primary is lightened for text on dark cards and would
// carry white text at about 3:1.
QColor cardFaceColour(QColor brand) {
    QColor face = brand.toHsl();
    // Greys have no hue and Qt reports -1 for them, which fromHslF does not accept; 0 stands in,
    // and with no saturation the hue makes no difference.
    const qreal hue = qMax<qreal>(0, face.hslHueF());
    // The text is blended anew over each candidate face, since white at 80% darkens along with
    // what lies under it. A brand colour that already reaches 4.5:1 passes through without a step.
    for (qreal lightness = face.lightnessF();
         opacContrast(opacBlend(Qt::white, 0.8, face), face) < 4.5 && lightness > 0.0;) {
        // Steps of 0.02, such as 0.50, 0.48, 0.46. The clamp turns a last step from 0.01 into
        // exactly 0, where the loop's second condition ends it.
        lightness = qMax<qreal>(0.0, lightness - 0.02);
        face = QColor::fromHslF(hue, face.hslSaturationF(), lightness);
    }
    return face.toRgb();
}

// The card face: the brand colour with rounded corners.
class CardFace : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Worked out at paint time from the current primary colour, so a change of theme needs
        // only a repaint of the face.
        painter.setBrush(cardFaceColour(opacPrimary(this)));
        painter.drawRoundedRect(QRectF(rect()), 24, 24);
    }
};

// The thin line across the card in a 30 px high band.
class CardDivider : public QWidget {
public:
    explicit CardDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(30); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A single pixel row at half the height, y = 15 in the 30 px band, so the band itself
        // supplies the space above and below the line.
        painter.fillRect(QRect(0, height() / 2, width(), 1), QColor(255, 255, 255, 61));
    }
};

// Picks the string key for the enlarge button by which codes exist. With neither it would answer
// "showBarcode", but renderFace returns before asking in that case.
QString buttonKey(bool barcode, bool qr) {
    if (barcode && qr)
        return QStringLiteral("showQrCodeAndBarcode");
    return qr ? QStringLiteral("showQrCode") : QStringLiteral("showBarcode");
}

} // namespace

// Builds only the back bar. The body below it is made by render, which the first showEvent reaches
// through _reload, so a page that is never shown asks the backend for nothing.
CardPage::CardPage(OpacApi* api, std::function<void()> onBack, Json branding, Json tenant, QWidget* parent)
    : QWidget(parent), api(api), onBack(std::move(onBack)), _branding(std::move(branding)),
      _tenant(std::move(tenant)) {
    setObjectName(QStringLiteral("card-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 14, 20, 0);
    // `this->onBack` means the member; the plain name would be the constructor's parameter, which
    // has already been moved from. An empty function makes the button do nothing.
    bar->addWidget(pagestyle::backButton(this, QStringLiteral("digital-card-back"), [this] {
        if (this->onBack)
            this->onBack();
    }));
    bar->addStretch(1);
    column->addLayout(bar);
}

// Equal branding returns early and spares a rebuild of the body. While the card is not loaded the
// value is only stored, and the render that follows a successful load picks it up.
void CardPage::setBranding(Json branding) {
    if (branding == _branding)
        return;
    _branding = std::move(branding);
    if (_started && _status == Status::Loaded)
        render();
}

// Works like setBranding: the tenant's name is read in renderFace, so a new one has to rebuild the
// face when a card is on show, and otherwise waits for the next load.
void CardPage::setTenant(Json tenant) {
    if (tenant == _tenant)
        return;
    _tenant = std::move(tenant);
    if (_started && _status == Status::Loaded)
        render();
}

// Empty until a card is loaded, and again after a failed load, because _load then replaces _card
// with an empty object.
QString CardPage::barcodeValue() const {
    return trimmedText(_card, "barcodeValue");
}

QString CardPage::qrValue() const {
    return trimmedText(_card, "qrValue");
}

// Runs the load on the first show only; hiding and showing the page again keeps the card it has.
// After that, the retry button of the failed state starts a new load.
void CardPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    _reload();
}

void CardPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitCard();
}

void CardPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // _face is null while the page is loading or failed, and then there is nothing to repaint.
    if (event->type() == QEvent::LayoutDirectionChange && _face)
        _face->update();
}

// Also the retry handler of the failed state. The status is set before render, which chooses what
// to build by it, and render comes before the launch so that the loading view cannot replace the
// outcome of a load that ends at once.
void CardPage::_reload() {
    _status = Status::Loading;
    const int ticket = ++_ticket;
    render();
    opacLaunch(_load(ticket), QStringLiteral("Digital card"));
}

// Fetches the card and shows the outcome. An exception and a reply that is not a JSON object both
// count as failure.
QCoro::Task<> CardPage::_load(int ticket) {
    // The page may be destroyed while the request is under way, and a coroutine does not keep its
    // object alive.
    QPointer<CardPage> self(this);
    Json reply;
    bool failed = false;
    try {
        reply = co_await api->get(QStringLiteral("/card"));
        failed = !reply.is_object();
    } catch (const std::exception&) {
        failed = true; // every failure shows the fixed text of the failed state
    }
    // `self` is tested first, because reading _ticket on a destroyed page would be undefined. The
    // ticket test drops overtaken replies: if load 1 is still pending when load 2 starts, _ticket
    // is 2 and the reply to 1 changes nothing.
    if (!self || ticket != _ticket)
        co_return;
    _status = failed ? Status::Failed : Status::Loaded;
    // A failure clears the old card too, so that barcodeValue and qrValue cannot return codes from
    // an earlier load.
    _card = failed ? Json::object() : std::move(reply);
    render();
}

// Passes the values as they stand now; a later load of the card does not alter a full-screen page
// that is already open.
void CardPage::openFullScreen() {
    opacPushRoute(this, new CardCodesPage(barcodeValue(), qrValue()));
}

// Throws away the old body and builds a new one for the current status. Pointers to widgets inside
// the body do not outlive this call, which is why _face is reset first: fitCard and changeEvent
// test it and may run while no face exists.
void CardPage::render() {
    _face = nullptr;
    if (_body) {
        // Deleted once the handler that led here (the retry button's) has returned; out of the tree
        // at once, so that nothing finds the old content.
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    // The cast relies on the constructor having installed a QVBoxLayout on the page.
    auto* column = static_cast<QVBoxLayout*>(layout());
    const QString language = opacLanguageOf(this);
    _body = new QWidget(this);
    column->addWidget(_body, 1);
    if (_status == Status::Loading) {
        auto* centre = new QVBoxLayout(_body);
        auto* busy = new QProgressBar(_body);
        busy->setObjectName(QStringLiteral("digital-card-loading"));
        // Equal minimum and maximum turn a QProgressBar into a busy indicator with no percentage.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(140, 4);
        centre->addWidget(busy, 0, Qt::AlignCenter);
        return;
    }
    if (_status == Status::Failed) {
        auto* centre = new QVBoxLayout(_body);
        centre->addWidget(
            opacLoadErrorState(this, _body, QStringLiteral("digital-card-error"), [this] { _reload(); }));
        centre->addStretch(1);
        return;
    }
    QWidget* content = pagestyle::scrollingPageContent(_body);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(20, 8, 20, 20);
    auto* face = new CardFace(content);
    face->setObjectName(QStringLiteral("digital-card-face"));
    auto* faceColumn = new QVBoxLayout(face);
    faceColumn->setContentsMargins(28, 28, 28, 28);
    faceColumn->setSpacing(0);
    // Set before fitCard below, which does nothing without it.
    _face = face;
    renderFace(faceColumn);
    contentColumn->addWidget(face, 0, Qt::AlignHCenter | Qt::AlignTop);
    contentColumn->addStretch(1);
    // The viewport can change width when the page does not, for instance when a scroll bar
    // appears, so the page's own resizeEvent is not enough to keep the card fitted. The new
    // viewport needs the filter again after each rebuild.
    if (auto* scroll = _body->findChild<QScrollArea*>())
        scroll->viewport()->installEventFilter(this);
    fitCard();
}

// Only watches: the event goes on to the viewport, since the base class does not consume it.
bool CardPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize)
        fitCard();
    return QWidget::eventFilter(watched, event);
}

// Sets the face's width from the space inside the page's 20 px side margins, held between 200 and
// 620. A viewport of 500 gives 460, one of 800 gives 620, and one of 220 gives 200, wider than the
// space left. With no scroll area the page's own width is used.
void CardPage::fitCard() {
    if (!_face)
        return;
    auto* scroll = _body ? _body->findChild<QScrollArea*>() : nullptr;
    const int available = (scroll ? scroll->viewport()->width() : width()) - 40;
    _face->setFixedWidth(qMax(200, qMin(kCardMaxWidth, available)));
}

// Fills the face from top to bottom: header, divider, member, ID line, codes. It reads _card,
// _tenant and _branding as they are now and adds to an empty layout, so it must run once per new
// face.
void CardPage::renderFace(QVBoxLayout* face) {
    QWidget* parent = face->parentWidget();
    const QString language = opacLanguageOf(this);
    auto text = [&](const QString& key) { return OpacStrings::get(language, key); };
    const QString libraryName = trimmedText(_card, "libraryName");
    // The tenant's name wins, then the card's library name, then a dash. With no tenant name the
    // library name appears twice, as title and as subtitle.
    QString title = jsonText(_tenant, "name").trimmed();
    if (title.isEmpty())
        title = libraryName;

    // Header: logo, title over subtitle, "Library Card" at the end.
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* logoSquare = new RoundedBox([] { return QColor(Qt::white); }, 12, parent);
    logoSquare->setFixedSize(52, 52);
    auto* logoLayout = new QVBoxLayout(logoSquare);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    auto* logo = new CardImage(jsonMember(_branding, "logoUrl"), kLocalLibrary, opacPrimary(this), {52, 52},
                               52, CardImage::Fit::Contain, 12, logoSquare);
    logo->setObjectName(QStringLiteral("digital-card-logo"));
    logoLayout->addWidget(logo);
    header->addWidget(logoSquare, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* titleLabel = label(opacOutsideText(title.isEmpty() ? QStringLiteral("\u2014") : title), parent, 20,
                             true, kWhiteText);
    titleLabel->setObjectName(QStringLiteral("digital-card-title"));
    titleLabel->setWordWrap(true);
    titles->addWidget(titleLabel);
    auto* subtitle = label(opacOutsideText(libraryName), parent, 13, false, kMutedWhiteText);
    subtitle->setObjectName(QStringLiteral("digital-card-subtitle"));
    subtitle->setWordWrap(true);
    // Hidden when empty, so the title does not have a blank line under it.
    subtitle->setVisible(!libraryName.isEmpty());
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    // Spaced letters, except in Arabic, whose joined letters must not be pulled apart.
    auto* cardLabel = label(text(QStringLiteral("card")), parent, 11, true, kWhiteText,
                            language == QLatin1String("ar") ? 0 : 0.8);
    header->addWidget(cardLabel, 0, Qt::AlignTop);
    face->addLayout(header);
    face->addWidget(new CardDivider(parent));

    // Member: photo, then the name above the details.
    auto* member = new QHBoxLayout;
    member->setSpacing(18);
    auto* photo = new CardImage(jsonMember(_card, "photoUrl"), kPerson, Qt::white, {92, 112}, 112,
                                CardImage::Fit::Cover, 14, parent);
    photo->setObjectName(QStringLiteral("digital-card-photo"));
    auto* photoBack = new RoundedBox([] { return QColor(255, 255, 255, 31); }, 14, parent);
    photoBack->setFixedSize(92, 112);
    auto* photoLayout = new QVBoxLayout(photoBack);
    photoLayout->setContentsMargins(0, 0, 0, 0);
    // The photo was made as a child of the face; it moves into its translucent backing, which
    // shows through behind the icon when there is no picture.
    photo->setParent(photoBack);
    photoLayout->addWidget(photo);
    member->addWidget(photoBack, 0, Qt::AlignTop);
    auto* who = new QVBoxLayout;
    who->setSpacing(12);
    const QString name = trimmedText(_card, "name");
    auto* nameLabel = label(opacOutsideText(name.isEmpty() ? QStringLiteral("\u2014") : name), parent, 22,
                            true, kWhiteText);
    nameLabel->setObjectName(QStringLiteral("digital-card-name"));
    nameLabel->setWordWrap(true);
    who->addWidget(nameLabel);
    auto* detailsBox = new QWidget(parent);
    auto* details = new OpacFlowLayout(detailsBox, 18, 12);
    details->setContentsMargins(0, 0, 0, 0);
    // Formatted by the page's display format. If the result is empty, _detail shows a dash in its
    // place.
    const QString expiry = opacDisplayDate(jsonMember(_card, "expiryDate"), opacDisplayFormatOf(this));
    details->addWidget(
        _detail(text(QStringLiteral("memberType")), trimmedText(_card, "memberType"), detailsBox));
    details->addWidget(
        _detail(text(QStringLiteral("membershipPlan")), trimmedText(_card, "membershipPlan"), detailsBox));
    details->addWidget(_detail(text(QStringLiteral("membershipExpiry")), expiry, detailsBox));
    who->addWidget(detailsBox);
    who->addStretch(1);
    member->addLayout(who, 1);
    face->addLayout(member);

    // Member ID line.
    face->addSpacing(16);
    auto* idRow = new QHBoxLayout;
    idRow->setSpacing(2);
    idRow->addWidget(
        label(text(QStringLiteral("memberId")) + QStringLiteral(": "), parent, 14, false, kMutedWhiteText));
    // Unlike the name and the details, a missing number gets no dash; the caption stands alone.
    auto* number = label(opacOutsideText(trimmedText(_card, "memberNumber")), parent, 14, true, kWhiteText);
    number->setObjectName(QStringLiteral("digital-card-member-number"));
    // Lets the member select the number with the mouse and copy it.
    number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    idRow->addWidget(number);
    idRow->addStretch(1);
    face->addLayout(idRow);

    // Codes and the button that enlarges them.
    const QString barcode = barcodeValue();
    const QString qr = qrValue();
    // Without any code the card ends here, with neither the white box nor the button to enlarge
    // it. One code is enough for both.
    if (barcode.isEmpty() && qr.isEmpty())
        return;
    face->addSpacing(18);
    auto* box = new RoundedBox([] { return QColor(Qt::white); }, 12, parent);
    box->setObjectName(QStringLiteral("digital-card-codes-box"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(18, 18, 18, 18);
    // The codes sit on white whatever the brand colour is. CardCodesPage uses the same widget with
    // the third argument true.
    boxLayout->addWidget(new DigitalCardCodes(barcode, qr, false, box));
    face->addWidget(box);
    face->addSpacing(12);
    // "&" in "Show QR Code & Barcode" is no shortcut mark.
    auto* enlarge = new QPushButton(
        text(buttonKey(!barcode.isEmpty(), !qr.isEmpty())).replace(QLatin1Char('&'), QStringLiteral("&&")),
        parent);
    enlarge->setObjectName(QStringLiteral("digital-card-full-screen"));
    enlarge->setCursor(Qt::PointingHandCursor);
    enlarge->setIcon(opacGlyphIcon(kFullscreen, Qt::white, 18));
    enlarge->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent;"
                                          " border: 1px solid rgba(255,255,255,179); border-radius: 20px;"
                                          " min-height: 20px; padding: 9px 18px; font-weight: 600; }"
                                          "QPushButton:hover { background: rgba(255,255,255,25); }"));
    connect(enlarge, &QPushButton::clicked, this, [this] { openFullScreen(); });
    face->addWidget(enlarge, 0, Qt::AlignLeading);
}

// One caption over its value, 100 to 180 px wide; longer values wrap. An empty value becomes a
// dash, so the three details keep their places whatever the card lacks.
QWidget* CardPage::_detail(const QString& label, const QString& value, QWidget* parent) const {
    auto* pair = new QWidget(parent);
    pair->setMinimumWidth(100);
    pair->setMaximumWidth(180);
    auto* column = new QVBoxLayout(pair);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    // The parameter `label` hides the helper function of that name, hence the qualified call.
    auto* caption = opac::label(label.toUpper(), pair, 11, true, kMutedWhiteText, 0.4);
    column->addWidget(caption);
    const QString shown = value.trimmed();
    auto* text = opac::label(shown.isEmpty() ? QStringLiteral("\u2014") : opacOutsideText(shown), pair, 15,
                             true, kWhiteText);
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("digital-card-detail-value"));
    column->addWidget(text);
    return pair;
}

// Lays out the back bar and, below it, the white box with the codes. The stretches above and below
// the box centre it vertically when the page is taller than the codes need.
CardCodesPage::CardCodesPage(const QString& barcodeValue, const QString& qrValue, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("digital-card-full-screen-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 14, 20, 0);
    bar->addWidget(pagestyle::backButton(this, QStringLiteral("digital-card-full-screen-back"),
                                         [this] { opacCloseRoute(this); }));
    bar->addStretch(1);
    column->addLayout(bar);
    auto* host = new QWidget(this);
    column->addWidget(host, 1);
    QWidget* content = pagestyle::scrollingPageContent(host);
    auto* centre = new QVBoxLayout(content);
    centre->setContentsMargins(24, 24, 24, 24);
    centre->addStretch(1);
    _box = new RoundedBox([] { return QColor(Qt::white); }, 16, content);
    _box->setObjectName(QStringLiteral("digital-card-full-screen-box"));
    auto* boxLayout = new QVBoxLayout(_box);
    boxLayout->setContentsMargins(28, 28, 28, 28);
    _codes = new DigitalCardCodes(barcodeValue, qrValue, true, _box);
    boxLayout->addWidget(_codes);
    centre->addWidget(_box, 0, Qt::AlignHCenter);
    centre->addStretch(1);
}

void CardCodesPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The codes at most 620 px wide, inside the 24 px page padding.
    _box->setFixedWidth(qMax(200, qMin(620 + 56, width() - 48 - 16)));
}

} // namespace opac
