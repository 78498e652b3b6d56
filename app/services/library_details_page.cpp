/*
 * Builds the details page of one library: a back button above a scrolling column with a card for
 * name, description and address and a card for the weekly hours. The constructor only stores the
 * data and registers for theme and language changes; the first show event triggers the build. Each
 * build discards the previous widgets and creates new ones from the same constant JSON, so nothing
 * typed or scrolled is carried over. The two flags tell the change handlers whether there is
 * anything to rebuild and which theme the current widgets were drawn for.
 */
#include "services/library_details_page.h"

#include "core/opac_strings.h"
#include "services/library_page_parts.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

// The pixmap is made for the parent's device pixel ratio while the label is fixed in logical
// pixels, so the icon keeps its layout size on a high-density screen. The colour is baked into the
// pixmap, so a theme change needs a new label.
QLabel* iconLabel(OpacGlyph glyph, int size, QColor color, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(opacGlyphPixmap(glyph, color, size, parent->devicePixelRatioF()));
    icon->setFixedSize(size, size);
    return icon;
}

} // namespace

LibraryDetailsPage::LibraryDetailsPage(Json library, QWidget* parent)
    : QWidget(parent), library(std::move(library)) {
    setObjectName(QStringLiteral("library-details-page"));
    // Rebuilt for the other theme once the toolkit has restyled every widget: rebuilding inside its
    // palette notice deletes widgets that it is still walking through.
    opacFollowTheme(this, [this] {
        // Colours are fixed in the pixmaps and style sheets at build time, so only a real switch
        // between light and dark is worth a rebuild. Before the first show there is nothing to
        // replace.
        if (_rendered && opacIsDark(this) != _renderedDark)
            render();
    });
    // The language's notice reaches the page after every widget in it: it may be made afresh there.
    opacFollowLanguage(this, [this] {
        if (_rendered)
            render();
    });
}

void LibraryDetailsPage::showEvent(QShowEvent* event) {
    // The language is known once the page stands in its route layer.
    if (!_rendered)
        render();
    QWidget::showEvent(event);
}

void LibraryDetailsPage::render() {
    _rendered = true;
    _renderedDark = opacIsDark(this);
    // The old layout has to go first, because a widget holds one layout and a second would not be
    // installed.
    delete layout();
    // Only direct children are listed: deleting each one takes its descendants with it, and a
    // recursive list would then hold pointers to widgets already gone.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    const QString language = opacLanguageOf(this);
    // The language is captured by value, so copies of this function stay usable after this method
    // returns.
    auto tr = [language](const QString& key) { return OpacStrings::get(language, key); };
    const OpacColorScheme scheme = opacSchemeOf(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 14, 20, 0);
    bar->addWidget(pagestyle::backButton(this, QStringLiteral("library-details-back"),
                                         [this] { opacCloseRoute(this); }));
    bar->addStretch(1);
    column->addLayout(bar);
    auto* scrollHost = new QWidget(this);
    // The stretch gives the scrolling part all the height below the bar, so the back button stays
    // in place while the content scrolls.
    column->addWidget(scrollHost, 1);

    QWidget* scrolled = pagestyle::scrollingPageContent(scrollHost);
    auto* centre = new QHBoxLayout(scrolled);
    centre->setContentsMargins(20, 20, 20, 20);
    auto* content = new QWidget(scrolled);
    content->setObjectName(QStringLiteral("library-details-content"));
    content->setMaximumWidth(900);
    // The content takes the width first, up to its maximum of 900, and the two zero stretches
    // share what is left. With 1200 available, each side gets 150.
    centre->addStretch(0);
    centre->addWidget(content, 1);
    centre->addStretch(0);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);

    auto* card = new QFrame(content);
    card->setProperty("opacCard", true);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 20, 20, 20);
    cardLayout->setSpacing(14);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(14);
    heading->addWidget(libraryIconTile(card), 0, Qt::AlignTop);
    auto* name = libraryNameText(jsonText(library, "name"), card, 26);
    name->setObjectName(QStringLiteral("library-details-name"));
    heading->addWidget(name, 1);
    cardLayout->addLayout(heading);
    const QString description = jsonText(library, "description").trimmed();
    if (!description.isEmpty()) {
        auto* text = new QLabel(card);
        text->setObjectName(QStringLiteral("library-details-description"));
        text->setTextFormat(Qt::RichText); // only for the line height; the text itself is escaped
        // Escaping comes before the line breaks are inserted; the other way round the break tags
        // would be shown as text. "A & B" followed by a new line and "C" becomes "A &amp; B<br>C".
        text->setText(QStringLiteral("<div style=\"line-height: 150%;\">%1</div>")
                          .arg(opacBreakableText(description)
                                   .toHtmlEscaped()
                                   .replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
        text->setWordWrap(true);
        cardLayout->addWidget(text);
    }
    const QString address = jsonText(library, "address").trimmed();
    if (!address.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(iconLabel(pagestyle::kLocation, 18, scheme.primary, card), 0, Qt::AlignTop);
        auto* line = libraryTextLabel(address, card);
        line->setObjectName(QStringLiteral("library-details-address"));
        row->addWidget(line, 1);
        cardLayout->addLayout(row);
    }
    body->addWidget(card);

    auto* hours = new QFrame(content);
    hours->setObjectName(QStringLiteral("library-details-hours"));
    hours->setProperty("opacCard", true);
    auto* hoursLayout = new QVBoxLayout(hours);
    hoursLayout->setContentsMargins(20, 20, 20, 20);
    hoursLayout->setSpacing(12);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(iconLabel(pagestyle::kClock, 20, scheme.primary, hours));
    title->addWidget(libraryTextLabel(tr(QStringLiteral("libraryHours")), hours, 18, 800), 1);
    hoursLayout->addLayout(title);
    const Json& week = jsonObject(library, "weeklyHours");
    if (hasLibraryDayEntries(week)) {
        auto* list = new LibraryOpeningHoursList(week, tr, std::nullopt, hours);
        list->setObjectName(QStringLiteral("library-details-hours-list"));
        hoursLayout->addWidget(list);
    } else {
        auto* none = libraryTextLabel(tr(QStringLiteral("hoursUnavailable")), hours);
        none->setObjectName(QStringLiteral("library-details-hours-unavailable"));
        none->setStyleSheet(QStringLiteral("color: %1;").arg(pagestyle::cssColor(scheme.secondary)));
        hoursLayout->addWidget(none);
    }
    body->addWidget(hours);
    // Takes up the spare height so that short cards stay at the top instead of being spread out.
    body->addStretch(1);
}

} // namespace opac
