/*
 * Turns the branding's contact data into a page of clickable tiles. opacContactItems reads the
 * contact object and, through opacSocialLinks, the social links, and gives each entry a kind, a
 * label, a shown value and a URL that may be empty. BrandContactPage keeps the branding and builds
 * itself in render, started by a zero timer after construction. There the items become ContactTile
 * widgets in a grid, or a notice card when there are none. A tile paints itself from the item it
 * was given, and a click hands that item's URL to opacLaunchUrl.
 */
#include "shell/brand_contact_page.h"

#include "core/opac_display.h"
#include "core/opac_links.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "shell/home_shell_style.h"
#include "widgets/opac_navigation_style.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_style.h"
#include "widgets/opac_theme.h"
#include "widgets/opac_tile_grid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

// Strict parsing makes malformed text an invalid URL instead of repairing it. Text without a
// scheme, such as "example.org", is no web address either and gives an empty QUrl; its tile is
// still shown, as plain information.
QUrl webLink(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return shellstyle::isWebUrl(url) ? url : QUrl();
}

// The kinds are the strings that opacContactItems sets. "social" has no test of its own: it ends
// at the share glyph together with whatever else is not named here.
OpacGlyph glyphFor(const QString& kind) {
    if (kind == QLatin1String("address"))
        return shellstyle::kLocation;
    if (kind == QLatin1String("email"))
        return shellstyle::kEmail;
    if (kind == QLatin1String("phone"))
        return shellstyle::kPhone;
    if (kind == QLatin1String("website"))
        return shellstyle::kGlobe;
    return shellstyle::kShare;
}

// A contact tile: icon, label over value, and an open-in-new mark when it links somewhere.
class ContactTile : public QAbstractButton {
public:
    // More than two lines of a tile can ever show; the rest is never laid out.
    static constexpr qsizetype kMaxShownLength = 400;

    // The argument is moved into _item, so the body must read _item and not item. The value is cut
    // before opacOutsideText works on it, which bounds the work of each paint however long the
    // branding's text is; the tooltip still gets the whole value.
    ContactTile(OpacContactItem item, QWidget* parent) : QAbstractButton(parent), _item(std::move(item)) {
        _shown = opacOutsideText(_item.value.left(kMaxShownLength));
        setAccessibleName(_item.label);
        setToolTip(shellstyle::plainToolTip(opacOutsideText(_item.value)));
        // The empty URL is what marks a tile as mere information: it keeps the normal cursor and
        // stays out of the tab order.
        if (!_item.url.isEmpty()) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        } else {
            setFocusPolicy(Qt::NoFocus);
        }
        // The grid in render is told the same 92 for its tiles, so change both together.
        // paintEvent centres its text in whatever height results.
        setFixedHeight(92);
    }
    const OpacContactItem& item() const { return _item; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = opacPrimary(this);
        const QColor text = palette().color(QPalette::WindowText);
        const bool dark = opacIsDark(this);
        QColor border = dark ? QColor::fromRgb(0xFF374151) : QColor::fromRgb(0xFFE0E6ED);
        painter.setPen(QPen(opacDrawsOwnFocus(this) ? primary : border, 1));
        painter.setBrush(dark ? QColor::fromRgb(0xFF1F2937) : QColor(Qt::white));
        // The inset of half a pixel puts the middle of the one pixel pen on pixel centres, so the
        // border stays sharp and is not cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Positions are written for left to right and reflected here. QRect::right() is left +
        // width - 1, hence the extra 1: in a tile 300 wide, the icon at x 18 with width 28 has its
        // right at 45 and moves to 300 - 45 - 1 = 254, which again leaves 18 free at the side.
        auto mirrored = [&](QRect r) {
            return rtl ? QRect(width() - r.right() - 1, r.top(), r.width(), r.height()) : r;
        };
        opacDrawGlyph(painter, mirrored(QRect(18, 0, 28, height())), glyphFor(_item.kind), primary, 24);
        // Space kept free after the text: a plain margin, or room for the open-in-new mark. With
        // the 60 before the text, a linked tile 360 wide has 360 - 60 - 46 = 254 for its text.
        const int end = _item.url.isEmpty() ? 18 : 46;
        QFont title = font();
        title.setWeight(QFont::DemiBold);
        const QFontMetrics titleMetrics(title);
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.92);
        const QFontMetrics metrics(small);
        const int textWidth = width() - 60 - end;
        // The value laid out once: a first line, and the rest cut with an ellipsis on a second.
        QTextLayout layout(_shown, small);
        QTextOption option(rtl ? Qt::AlignRight : Qt::AlignLeft);
        option.setTextDirection(layoutDirection());
        // The layout serves only to find where the first line ends; the drawing is done with
        // drawText below. Breaking inside a word when no boundary fits keeps a long address
        // without spaces within the tile.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Stays at the full length if no line could be made, so that the whole text counts as the
        // first line and the rest is empty.
        qsizetype firstEnd = _shown.size();
        if (line.isValid()) {
            // In a tile narrower than its margins textWidth is zero or negative, so the line gets
            // at least one pixel.
            line.setLineWidth(qMax(1, textWidth));
            firstEnd = line.textStart() + line.textLength();
        }
        layout.endLayout();
        const QString first = _shown.left(firstEnd);
        // Trimming drops the space left at the break, and a tail of spaces alone then does not
        // count as a second line.
        const QString rest = _shown.mid(firstEnd).trimmed();
        const bool twoLines = !rest.isEmpty();
        // Title, gap and one or two value lines are centred as one block. With a title 18 high and
        // value lines of 15, two lines make 18 + 4 + 30 = 52, which starts at (92 - 52) / 2 = 20.
        const int block = titleMetrics.height() + 4 + metrics.height() * (twoLines ? 2 : 1);
        const QRect textArea = mirrored(QRect(60, (height() - block) / 2, textWidth, block));
        painter.setFont(title);
        painter.setPen(text);
        const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
        painter.drawText(QRect(textArea.left(), textArea.top(), textArea.width(), titleMetrics.height()),
                         side | Qt::AlignVCenter,
                         titleMetrics.elidedText(_item.label, Qt::ElideRight, textArea.width()));
        painter.setFont(small);
        painter.setPen(shellstyle::mutedText(this));
        const QString second =
            twoLines ? metrics.elidedText(rest, Qt::ElideRight, textArea.width()) : QString();
        const int y = textArea.top() + titleMetrics.height() + 4;
        painter.drawText(QRect(textArea.left(), y, textArea.width(), metrics.height()), side, first);
        if (!second.isEmpty())
            painter.drawText(QRect(textArea.left(), y + metrics.height(), textArea.width(), metrics.height()),
                             side, second);
        if (!_item.url.isEmpty())
            opacDrawGlyph(painter, mirrored(QRect(width() - 40, 0, 24, height())), shellstyle::kOpenInNew,
                          shellstyle::mutedText(this), 18);
    }

private:
    OpacContactItem _item;
    QString _shown; // the value as painted: capped, without direction controls
};

} // namespace

// An object's entries are appended directly, while list elements go through store because their
// names can repeat. A value that is neither object nor list gives an empty result.
QList<std::pair<QString, QString>> opacSocialLinks(const Json& value) {
    QList<std::pair<QString, QString>> links;
    // A repeated name replaces the address but keeps its first place: X with a, Y with b, then X
    // with c gives X with c followed by Y with b.
    auto store = [&links](const QString& name, const QString& url) {
        for (auto& link : links) {
            if (link.first == name) {
                link.second = url;
                return;
            }
        }
        links.append({name, url});
    };
    // The first member that is not null decides, even if its text is blank; later keys are then
    // not looked at.
    auto firstPresent = [](const Json& object, std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            const Json& member = jsonMember(object, key);
            if (!member.is_null())
                return jsonText(member).trimmed();
        }
        return QString();
    };
    if (value.is_object()) {
        for (const auto& [key, entry] : value.items()) {
            if (entry.is_null() || jsonText(entry).trimmed().isEmpty())
                continue;
            links.append({QString::fromStdString(key), jsonText(entry)});
        }
    } else if (value.is_array()) {
        int n = 0;
        for (const Json& element : value) {
            // Counted before anything is skipped, so the number is the position in the list: after
            // a blank second element the third is still "Link 3".
            ++n;
            const QString fallbackName = QStringLiteral("Link %1").arg(n);
            if (element.is_object()) {
                const QString url = firstPresent(element, {"url", "href", "value"});
                if (url.isEmpty())
                    continue;
                QString name = firstPresent(element, {"network", "name", "label"});
                store(name.isEmpty() ? fallbackName : name, url);
            } else {
                const QString url = jsonText(element).trimmed();
                if (!url.isEmpty())
                    store(fallbackName, url);
            }
        }
    }
    return links;
}

// Each contact field is trimmed before it is tested, so one of spaces alone gets no tile. The
// address item carries an empty URL and is therefore never a link.
QList<OpacContactItem> opacContactItems(const Json& branding, const QString& languageCode) {
    auto text = [&](const char* key) { return OpacStrings::get(languageCode, QString::fromLatin1(key)); };
    const Json& contact = jsonObject(branding, "contact");
    QList<OpacContactItem> items;
    const QString address = jsonText(contact, "address").trimmed();
    if (!address.isEmpty())
        items.append({QStringLiteral("address"), text("address"), address, QUrl()});
    const QString email = jsonText(contact, "email").trimmed();
    if (!email.isEmpty())
        items.append({QStringLiteral("email"), text("contactEmail"), email,
                      opacSchemeLink(QStringLiteral("mailto"), email)});
    const QString phone = jsonText(contact, "phone").trimmed();
    if (!phone.isEmpty())
        items.append({QStringLiteral("phone"), text("contactPhone"), phone,
                      opacSchemeLink(QStringLiteral("tel"), phone)});
    const QString website = jsonText(contact, "website").trimmed();
    if (!website.isEmpty())
        items.append({QStringLiteral("website"), text("website"), website, webLink(website)});
    // A social tile shows the name as its value; the address goes only into the URL. If webLink
    // turns the address down, the name still gets its tile.
    for (const auto& [name, url] : opacSocialLinks(jsonMember(branding, "socialLinks")))
        items.append({QStringLiteral("social"), text("socialLink"), name, webLink(url)});
    return items;
}

BrandContactPage::BrandContactPage(Json branding, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _branding(std::move(branding)), _onBack(std::move(onBack)) {
    setObjectName(QStringLiteral("contact-page"));
    QPointer<BrandContactPage> self(this);
    // Built once the page stands in the shell, so that it reads the shell's language.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->render();
    });
}

// Builds the page in one pass and takes nothing away first, so it is meant to run once. A new
// language or configuration reaches the contact page because HomeShell makes a new one, not by a
// second call.
void BrandContactPage::render() {
    const QString language = opacLanguageOf(this);
    auto text = [&](const char* key) { return OpacStrings::get(language, QString::fromLatin1(key)); };
    QWidget* content = shellstyle::scrollingPageContent(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 24);
    column->setSpacing(16);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(
        shellstyle::backButton(content, QStringLiteral("contact-back"), text("back"), _onBack));
    auto* icon = new QLabel(content);
    opacSetThemedPixmap(
        icon, shellstyle::kContactSupport, [this] { return opacPrimary(this); }, 28);
    heading->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(text("contact"), content);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    titles->addWidget(title);
    auto* intro = new QLabel(text("contactIntro"), content);
    intro->setWordWrap(true);
    titles->addWidget(intro);
    heading->addLayout(titles, 1);
    column->addLayout(heading);

    const QList<OpacContactItem> items = opacContactItems(_branding, language);
    if (items.isEmpty()) {
        auto* card = new QFrame(content);
        card->setObjectName(QStringLiteral("contact-unavailable"));
        card->setProperty("opacCard", true);
        auto* box = new QVBoxLayout(card);
        box->setContentsMargins(24, 28, 24, 28);
        box->setSpacing(8);
        auto* mark = new QLabel(card);
        mark->setAlignment(Qt::AlignCenter);
        opacSetThemedPixmap(
            mark, shellstyle::kContactSupport, [this] { return opacPrimary(this); }, 40);
        box->addWidget(mark);
        auto* headline = new QLabel(text("contactUnavailable"), card);
        headline->setAlignment(Qt::AlignCenter);
        QFont font = headline->font();
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        headline->setFont(font);
        box->addWidget(headline);
        auto* help = new QLabel(text("contactUnavailableHelp"), card);
        help->setAlignment(Qt::AlignCenter);
        help->setWordWrap(true);
        box->addWidget(help);
        column->addWidget(card);
    } else {
        auto* grid = new OpacTileGrid(content);
        grid->setObjectName(QStringLiteral("contact-grid"));
        grid->setSpacing(12, 12);
        // The limit belongs to the wide side: 720 gives two columns, 719 gives one.
        grid->setColumns([](int width) { return width >= 720 ? 2 : 1; });
        grid->setTileHeight([](int, int) { return 92; });
        int n = 0;
        for (const OpacContactItem& item : items) {
            auto* tile = new ContactTile(item, grid);
            // The running number keeps names unique where kinds repeat: a phone and two social
            // links give contact-tile-phone-0, contact-tile-social-1 and contact-tile-social-2.
            tile->setObjectName(QStringLiteral("contact-tile-%1-%2").arg(item.kind).arg(n++));
            // The click handler needs its own copy, since items is gone once render returns.
            const QUrl url = item.url;
            connect(tile, &QAbstractButton::clicked, this, [url] { opacLaunchUrl(url); });
            grid->addTile(tile);
        }
        column->addWidget(grid);
    }
    // Takes up the height left over, so that the tiles or the card stay at the top.
    column->addStretch(1);
}

} // namespace opac
