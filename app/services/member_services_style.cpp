/*
 * Draws the catalogue part of the member services: it picks a glyph for a service type, derives
 * the colours from the theme, builds the service cards and lays them out in a grid of equal-height
 * rows. A card does not store its colours; the functions it hands to the theme helpers work them
 * out afresh from the card itself. The grid measures and places through one shared routine, so the
 * height it reports for a width matches the rows it then sets.
 */
#include "services/member_services_style.h"

#include "widgets/opac_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidgetItem>

namespace opac {

// The comparison is exact and case-sensitive, so an empty or unknown type ends at the sparkles
// glyph. Note the mixed spelling of the keys: "readingRoom" beside "title_request".
OpacGlyph memberServiceCardGlyph(const QString& type) {
    if (type == QLatin1String("enquiry"))
        return servicesglyph::kSupportAgent;
    if (type == QLatin1String("title_request"))
        return servicesglyph::kMenuBook;
    if (type == QLatin1String("interlibrary_loan"))
        return servicesglyph::kInstitution;
    if (type == QLatin1String("readingRoom"))
        return servicesglyph::kSeat;
    if (type == QLatin1String("clearance"))
        return servicesglyph::kTaskDone;
    return servicesglyph::kSparkles;
}

MemberServicesVisualStyle MemberServicesVisualStyle::from(const QWidget* context) {
    const OpacColorScheme scheme = opacSchemeOf(context);
    MemberServicesVisualStyle style;
    if (scheme.dark) {
        style.cardSurface = QColor::fromRgba(0xFF101722);
        style.cardBorder = QColor(255, 255, 255, 0x1F);
        style.titleText = QColor::fromRgba(0xFFF8FAFC);
        style.bodyText = QColor::fromRgba(0xFFAAB6C7);
        style.iconTile = opacWithAlpha(scheme.secondary, 0.16);
        // A colour without a hue, such as a grey, reports hue -1; the clamp turns that into 0.
        // Lightness is fixed at 0.34 while hue and saturation stay the theme's.
        style.icon = scheme.primary;
        // The dark theme's secondary is a light tone: white text needs a deeper one to be read.
        style.button = QColor::fromHslF(qMax<qreal>(0, scheme.secondary.hslHueF()),
                                        scheme.secondary.hslSaturationF(), 0.34);
        style.buttonText = Qt::white;
    } else {
        // A scheme may leave its card colour unset; the general surface colour then stands in.
        style.cardSurface = scheme.card.isValid() ? scheme.card : scheme.surface;
        style.cardBorder = scheme.outlineVariant;
        style.titleText = scheme.onSurface;
        style.bodyText = scheme.mutedText;
        style.iconTile = opacPrimaryContainer(scheme.primary, false);
        style.icon = opacOnPrimaryContainer(scheme.primary, false);
        style.button = scheme.primary;
        style.buttonText = scheme.onPrimary;
    }
    return style;
}

// The three-string call fills %1 to %3 in one pass, and the radius then takes %4, the lowest
// marker left. HexArgb keeps the alpha: the dark border becomes #1fffffff, where a plain name
// would turn it solid white.
QString MemberServicesVisualStyle::cardSheet(const QString& selector) const {
    return QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
        .arg(selector, cardSurface.name(QColor::HexArgb), cardBorder.name(QColor::HexArgb))
        .arg(kCardRadius);
}

MemberServiceActionCard::MemberServiceActionCard(OpacGlyph icon, const QString& title,
                                                 const QString& description, std::function<void()> onPressed,
                                                 QWidget* parent)
    : QFrame(parent), icon(icon), title(title), description(description), onPressed(std::move(onPressed)) {
    setAttribute(Qt::WA_StyledBackground);
    // The style sheet selects the card by this property. A bare QFrame selector would also match
    // the labels inside, since QLabel derives from QFrame, and give them the card's border.
    setProperty("memberServiceCard", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    auto* tile = new QLabel(this);
    tile->setObjectName(QStringLiteral("member-service-card-tile"));
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    opacSetThemedPixmap(
        tile, icon, [this] { return MemberServicesVisualStyle::from(this).icon; }, 24);
    layout->addWidget(tile, 0, Qt::AlignLeading);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("member-service-card-title"));
    // Plain text shows markup characters in a title as they are, instead of letting the label
    // guess at rich text.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont font = heading->font();
    font.setPixelSize(17);
    font.setWeight(QFont::Bold);
    heading->setFont(font);
    layout->addWidget(heading);
    _description = new QLabel(description, this);
    _description->setObjectName(QStringLiteral("member-service-card-description"));
    _description->setTextFormat(Qt::PlainText);
    _description->setWordWrap(true);
    layout->addWidget(_description);
    // When the row makes the card taller than its content, the stretch takes the extra height, so
    // the buttons of a row line up at the bottom.
    layout->addStretch(1);
    _button = new QPushButton(title, this);
    _button->setObjectName(QStringLiteral("member-service-card-button"));
    _button->setCursor(Qt::PointingHandCursor);
    // The parameter of the same name was moved from in the initialiser list; only the member,
    // reached through this, still holds the callback.
    _button->setEnabled(bool(this->onPressed));
    _button->setAutoDefault(false);
    opacSetThemedIcon(
        _button, icon, [this] { return MemberServicesVisualStyle::from(this).buttonText; }, 18);
    connect(_button, &QPushButton::clicked, this, [this] {
        if (this->onPressed)
            this->onPressed();
    });
    layout->addWidget(_button);
    // The rules below find the children by the object names set above, so a name must change in
    // both places.
    opacFollowThemeStyle(this, [this] {
        const MemberServicesVisualStyle style = MemberServicesVisualStyle::from(this);
        // A service that is not offered shows an empty grey button, not a faded filled one: the two
        // states must not look alike.
        const QColor disabledButton = opacWithAlpha(style.titleText, 0.12);
        const QColor disabledText = opacWithAlpha(style.titleText, 0.45);
        return style.cardSheet(QStringLiteral("QFrame[memberServiceCard=\"true\"]")) +
               QStringLiteral(
                   "QLabel#member-service-card-tile { background: %1; border-radius: 12px; border: none; }"
                   "QLabel#member-service-card-title { color: %2; background: transparent; border: none; }"
                   "QLabel#member-service-card-description { color: %3; background: transparent;"
                   " border: none; }"
                   "QPushButton#member-service-card-button { background: %4; color: %5; border: none;"
                   " border-radius: 12px; padding: 10px 14px; font-weight: 600; }"
                   "QPushButton#member-service-card-button:disabled { background: %6; color: %7; }")
                   .arg(style.iconTile.name(QColor::HexArgb), style.titleText.name(QColor::HexArgb),
                        style.bodyText.name(QColor::HexArgb), style.button.name(QColor::HexArgb),
                        style.buttonText.name(QColor::HexArgb), disabledButton.name(QColor::HexArgb),
                        disabledText.name(QColor::HexArgb));
    });
}

QString MemberServiceActionCard::descriptionShown() const {
    return _description->text();
}

// Applies the same floor as the grid's rows, so a card with little text still asks for 176.
int MemberServiceActionCard::heightForWidth(int width) const {
    return qMax(layout()->heightForWidth(width), MemberServicesGridLayout::kMinCardHeight);
}

MemberServicesGridLayout::MemberServicesGridLayout(QWidget* parent) : QLayout(parent) {
    // The arranging code uses the whole rectangle without subtracting margins, which holds only
    // while they are zero.
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items but not the widgets they wrap, which belong to their parent. The loop
// ends when taking from the empty list gives null.
MemberServicesGridLayout::~MemberServicesGridLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

int MemberServicesGridLayout::columnsFor(int width) {
    return width >= 1080 ? 3 : width >= 720 ? 2 : 1;
}

void MemberServicesGridLayout::addItem(QLayoutItem* item) {
    _items.append(item);
}

// Ownership of the item passes to the caller. An index out of range gives null, as Qt expects of a
// layout.
QLayoutItem* MemberServicesGridLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

QSize MemberServicesGridLayout::minimumSize() const {
    return QSize(200, kMinCardHeight);
}

QSize MemberServicesGridLayout::sizeHint() const {
    return QSize(1080, heightForWidth(1080));
}

void MemberServicesGridLayout::setGeometry(const QRect& rect) {
    // The base class records the rectangle, so that geometry() reports it.
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// With apply false nothing moves and only the total height is worked out, which is how
// heightForWidth uses it.
int MemberServicesGridLayout::arrange(const QRect& rect, bool apply) const {
    const int columns = columnsFor(rect.width());
    // At width 1080 this is (1080 - 2 * 18) / 3 = 348. The division rounds down, so a pixel or two
    // can stay free at the trailing edge.
    const int cardWidth = (rect.width() - (columns - 1) * kGap) / columns;
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int y = rect.y();
    for (int first = 0; first < _items.size(); first += columns) {
        int rowHeight = kMinCardHeight;
        // The last row may be short: with 5 cards in 3 columns it starts at 3 and stops at 5.
        for (int i = first; i < qMin(first + columns, int(_items.size())); ++i) {
            QLayoutItem* item = _items[i];
            const int h =
                item->hasHeightForWidth() ? item->heightForWidth(cardWidth) : item->sizeHint().height();
            rowHeight = qMax(rowHeight, h);
        }
        if (apply) {
            for (int i = first; i < qMin(first + columns, int(_items.size())); ++i) {
                const int column = i - first;
                // QRect::right() is x + width - 1, hence the + 1. Right to left at width 1080 the
                // columns start at 732, 366 and 0.
                const int x = rtl ? rect.right() + 1 - (column + 1) * cardWidth - column * kGap
                                  : rect.x() + column * (cardWidth + kGap);
                _items[i]->setGeometry(QRect(x, y, cardWidth, rowHeight));
            }
        }
        y += rowHeight + kGap;
    }
    // The loop adds a gap after the last row too, so one is taken off: two rows of 176 give 370.
    // An empty grid would otherwise come out at -18.
    return _items.isEmpty() ? 0 : y - kGap - rect.y();
}

} // namespace opac
