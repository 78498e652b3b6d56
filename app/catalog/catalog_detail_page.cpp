/*
 * Shows one catalog title and runs the actions on it. _load fetches the reply into _state, and
 * render() replaces the whole body from that state, while _renderBusy updates only the buttons and
 * the rating, so an action in progress does not rebuild the page. Holds and ratings end in a
 * reload; sharing, digital access and reading lists leave the reply as it is. The actions are
 * coroutines that can outlive the page: each keeps a QPointer to it and tests it after a wait
 * before touching a member. Related titles are added last, after the first paint when the page is
 * long.
 */
#include "catalog/catalog_detail_page.h"

#include "catalog/book_card.h"
#include "catalog/book_components.h"
#include "catalog/book_section.h"
#include "catalog/catalog_detail_metadata.h"
#include "catalog/catalog_detail_widgets.h"
#include "catalog/catalog_shelf_picker.h"
#include "catalog/material_type_display.h"
#include "catalog/reading_lists_page.h"
#include "core/opac_diagnostics.h"
#include "core/opac_display.h"
#include "core/opac_paths.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "digital/digital_access_url.h"
#include "digital/digital_download_save.h"
#include "opac_build_settings.h"
#include "plugin_registrar.h"
#include "plugins.h"
#include "services/member_services_page.h"
#include "widgets/error_state.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_flow_layout.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_reader_route.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace opac {

namespace {

constexpr OpacGlyph kPlaylistAdd = OpacGlyph(0xe03b);
constexpr OpacGlyph kBookmarkAdd = OpacGlyph(0xe598);
constexpr OpacGlyph kMenuBook = OpacGlyph(0xea19);
constexpr OpacGlyph kDownload = OpacGlyph(0xf090);
constexpr OpacGlyph kLock = OpacGlyph(0xe897);

// Needs a font sized in points: for one sized in pixels pointSizeF() is -1, and the product would
// not be a usable size.
QFont scaled(QFont font, qreal factor, QFont::Weight weight) {
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// What the title offers of a digital resource: whether it has one, and may read it here or save it.
struct DigitalOffer {
    bool digital = false;
    bool stream = false;
    bool download = false;
};
DigitalOffer digitalOffer(const Json& reply) {
    const Json& digitalAccess = jsonObject(reply, "digitalAccess");
    return {!jsonText(reply, "digitalResourceId").isEmpty(), jsonFlag(digitalAccess, "streamAllowed"),
            jsonFlag(digitalAccess, "downloadAllowed")};
}

// The availability's status, "currently_unavailable" when the reply gives none.
QString availabilityStatus(const Json& reply) {
    const QString status = jsonText(jsonObject(reply, "availability"), "status");
    return status.isEmpty() ? QStringLiteral("currently_unavailable") : status;
}

// A button of the action row: filled or outlined, with its glyph in the matching colour.
// The text comes first: the icon is then made as one beside a text, with its gap, from the start.
QPushButton* actionButton(const QString& key, OpacGlyph glyph, bool filled, const QString& text,
                          QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setProperty("opacFilled", filled);
    button->setMinimumHeight(40);
    button->setIconSize(QSize(18, 18));
    // The colours are given as functions that look up the scheme when they are called, so a theme
    // change gets the new colours without the button being made again.
    opacSetThemedIcon(
        button, glyph,
        [button, filled] {
            const OpacColorScheme scheme = opacSchemeOf(button);
            return filled ? scheme.onPrimary : scheme.primary;
        },
        18);
    opacFollowThemeStyle(button, [button, filled] {
        const OpacColorScheme scheme = opacSchemeOf(button);
        if (filled)
            return QStringLiteral(
                       "QPushButton { background: %1; color: %2; border: none; border-radius: 20px;"
                       " padding: 0 18px; font-weight: 600; }"
                       "QPushButton:disabled { background: %3; color: %4; }")
                .arg(pagestyle::cssColor(scheme.primary), pagestyle::cssColor(scheme.onPrimary),
                     pagestyle::cssColor(scheme.surfaceContainerHighest),
                     pagestyle::cssColor(scheme.mutedText));
        return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                              " border-radius: 20px; padding: 0 18px; font-weight: 600; }"
                              "QPushButton:disabled { color: %3; }")
            .arg(pagestyle::cssColor(scheme.primary), pagestyle::cssColor(scheme.outline),
                 pagestyle::cssColor(scheme.mutedText));
    });
    return button;
}

// Where a digital run starts: an open title is opened, any other borrowed.
QString digitalStartPath(const QString& resourceId, bool openToMembers) {
    return opacDigitalResourcePath(resourceId, openToMembers ? u"/open" : u"/borrow");
}

// The texts are taken by value because the coroutine goes on after its caller has returned; the
// client is a plain pointer and has to outlive the call. Progress is a percentage held within 0 to
// 100, so 104 is sent as 100.
QCoro::Task<void> reportDigitalProgress(OpacApi* client, QString loanId, double progress, QString position) {
    Json body = Json::object();
    body["progress"] = std::clamp(progress, 0.0, 100.0);
    body["position"] = position.toStdString();
    const QString path = opacDigitalLoanPath(loanId, u"/progress");
    co_await client->put(path, body);
}

} // namespace

// Builds the frame that stays for the page's whole life, the bar with the back button and the
// scroll area; the rest comes from render(). The scroll area must exist before _load() is called,
// because that coroutine runs at once up to its first wait and draws the loading state on the way.
CatalogDetailPage::CatalogDetailPage(OpacApi* api, QString catalogId, QWidget* parent)
    : QWidget(parent), api(api), catalogId(std::move(catalogId)) {
    setObjectName(QStringLiteral("catalog-detail-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 8, 12, 8);
    barLayout->addWidget(
        pagestyle::backButton(bar, QStringLiteral("catalog-detail-back"), [this] { opacCloseRoute(this); }));
    auto* heading = new QLabel(bar);
    heading->setObjectName(QStringLiteral("catalog-detail-title"));
    heading->setFont(scaled(heading->font(), 1.3, QFont::Bold));
    barLayout->addWidget(heading, 1);
    layout->addWidget(bar);
    _scroll = new QScrollArea(this);
    // No Tab stop of its own: Tab reaches the controls inside, and scrolls them into view.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setObjectName(QStringLiteral("catalog-detail-scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(_scroll, 1);

    // Opened as a route the page outlives a switch of the language: it is drawn again in the new one.
    opacFollowLanguage(this, [this] { render(); });
    opacLaunch(_load(), QStringLiteral("Catalog detail"));
    opacLaunch(_sendView(), QStringLiteral("Catalog detail view"));
}

QString CatalogDetailPage::text(const char* key) const {
    return OpacStrings::get(opacLanguageOf(this), QString::fromLatin1(key));
}

QString CatalogDetailPage::_catalogPath(QStringView tail) const {
    return opacCatalogPath(catalogId, tail);
}

// Tells the server that the title was viewed, for signed-in members only. The client and the path
// are taken before the first wait, and the page is tested after it. Building the path can throw as
// well, so it stands inside the try.
QCoro::Task<> CatalogDetailPage::_sendView() {
    QPointer<CatalogDetailPage> self(this);
    OpacApi* client = api;
    try {
        const QString path = _catalogPath(u"/view");
        if (!co_await client->isAuthenticated() || !self)
            co_return;
        co_await client->post(path, Json::object());
    } catch (...) {
        // A lost view ping changes nothing the member sees.
    }
}

void CatalogDetailPage::_reload() {
    opacLaunch(_load(), QStringLiteral("Catalog detail"));
}

// Each call takes a new ticket, and only the holder of the latest may write its result. If a
// reload starts while load 1 is waiting, the counter goes to 2, and load 1 finds its ticket
// outdated when it returns and leaves without a trace. The page pointer is tested before the
// ticket, which is a member.
QCoro::Task<> CatalogDetailPage::_load() {
    QPointer<CatalogDetailPage> self(this);
    const int ticket = ++_loadTicket;
    _state.loading = true;
    render();
    std::optional<Json> reply;
    try {
        // An id that cannot name a path ("." or "..") fails here, like any other failed load.
        const QString path = _catalogPath();
        reply = co_await api->get(path);
    } catch (const std::exception&) {
        // Every failure (refused, stalled, unreadable, a status) shows the error state; the client
        // has logged it.
        reply.reset();
    }
    if (!self || ticket != _loadTicket)
        co_return;
    _state.loading = false;
    // A reply that arrived but is no object, such as a list, counts as a failure too, so the code
    // that builds the body can rely on an object.
    _state.failed = !reply || !reply->is_object();
    // Moved, not copied: a title can list many copies.
    if (_state.failed) {
        _state.detail.reset();
    } else {
        // The rest of a long list is freed away from the window.
        if (auto related = reply->find("relatedTitles"); related != reply->end())
            jsonKeepHead(*related, kRelatedTitlesShown);
        _state.detail = std::move(reply);
    }
    render();
    // Once the new controls are shown; unless the member has moved the focus out of the page.
    if (std::optional<OpacFocusReturn> back = std::exchange(_focusAfterLoad, std::nullopt)) {
        QTimer::singleShot(0, this, [this, back = *back] {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || isAncestorOf(focus))
                back.restoreToSuccessor();
        });
    }
}

// Replaces the body according to _state: the loading ring, the error state or the title. The
// pointers into the old body and the pending related titles are reset first, so nothing done
// below, or by an event in between, works on parts that are going away. Called by _load at its
// start and end, and on a change of language.
void CatalogDetailPage::render() {
    if (auto* heading = findChild<QLabel*>(QStringLiteral("catalog-detail-title")))
        heading->setText(text("catalogDetails"));
    // Kept aside while the body it stands in goes.
    if (_copies) {
        // Deleting the body deletes its children, so the table is moved to the page until
        // _buildBody decides whether to use it again.
        _copies->hide();
        _copies->setParent(this);
    }
    // Deferred, because the click that led here may come from a button inside this body.
    if (_body)
        _body->deleteLater();
    _headerCard = nullptr;
    _relatedPending = false;
    _relatedAfterPaint = false;
    QWidget* body = nullptr;
    if (_state.loading) {
        body = new QWidget;
        body->setObjectName(QStringLiteral("catalog-detail-loading"));
        auto* column = new QVBoxLayout(body);
        column->addStretch();
        auto* ring = new CatalogBusyRing(body);
        column->addWidget(ring, 0, Qt::AlignHCenter);
        column->addStretch();
    } else if (_state.failed || !_state.detail) {
        body =
            opacLoadErrorState(this, nullptr, QStringLiteral("catalog-detail-error"), [this] { _reload(); });
    } else {
        body = _buildBody(*_state.detail);
    }
    _body = body;
    // setWidget deletes the widget the area still holds, at once. Taking the old body out first
    // leaves it to the deferred deletion above.
    _scroll->takeWidget();
    _scroll->setWidget(body);
    // The order counts. The header needs the body in the scroll area to know its width, the rating
    // has to be in its slot before the layout is settled, and _placeRelatedTitles reads the scroll
    // range, which is right only after that.
    _placeHeader();
    _renderBusy();
    _settleLayout();
    _placeRelatedTitles();
}

void CatalogDetailPage::_settleLayout() {
    // Laid out whole before the next frame, which would otherwise show parts half placed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Stacks the sections from the top down: an offline notice, the header, the description, the
// subjects and the copies. The related titles are only noted as pending here. The widget returned
// has no parent; render() gives it to the scroll area.
QWidget* CatalogDetailPage::_buildBody(const Json& reply) {
    const QString language = opacLanguageOf(this);
    auto* outer = new QWidget;
    outer->setObjectName(QStringLiteral("catalog-detail-body"));
    auto* outerLayout = new QHBoxLayout(outer);
    auto* content = new QWidget(outer);
    content->setMaximumWidth(1240);
    outerLayout->addWidget(content, 1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    if (jsonFlag(reply, "_offlineCached"))
        column->addWidget(new OfflineCacheNotice(language, content));
    column->addWidget(_buildHeader(reply, content));

    const QString description = jsonText(reply, "description");
    // A description made only of blanks counts as missing and gets the replacement text.
    auto* about = catalogPlainLabel(description.trimmed().isEmpty() ? text("descriptionUnavailable")
                                                                    : opacOutsideText(description),
                                    content);
    about->setObjectName(QStringLiteral("catalog-about-text"));
    column->addWidget(new CatalogSectionCard(text("about"), about, content));

    QStringList subjects;
    for (const char* key : {"subjects", "categories"}) {
        for (const Json& entry : jsonList(reply, key))
            subjects << opacOutsideText(jsonText(entry));
    }
    if (!subjects.isEmpty()) {
        auto* chips = new QWidget(content);
        chips->setObjectName(QStringLiteral("catalog-subject-chips"));
        auto* chipRows = new OpacFlowLayout(chips, 8, 8);
        for (const QString& subject : std::as_const(subjects)) {
            auto* chip = new QLabel(subject);
            chip->setTextFormat(Qt::PlainText);
            chip->setObjectName(QStringLiteral("catalog-subject-chip"));
            opacFollowThemeStyle(chip, [chip] {
                const OpacColorScheme scheme = opacSchemeOf(chip);
                return QStringLiteral(
                           "QLabel { border: 1px solid %1; border-radius: 8px; padding: 6px 12px; }")
                    .arg(pagestyle::cssColor(scheme.outlineVariant));
            });
            chipRows->addWidget(chip);
        }
        column->addWidget(new CatalogSectionCard(text("subjectsAndCategories"), chips, content));
    }

    const Json& copies = jsonList(reply, "copies");
    // The copies of the last reply stay when they are the same: a reload after a rating or a hold
    // would otherwise build them all again.
    if (_copies && (copies.empty() || !_copies->shows(copies, language)))
        delete _copies;
    // Three cases: an empty list drops the kept table and shows a label, a list that shows()
    // accepts for this language keeps the table, and any other gets a new one.
    if (!copies.empty() && !_copies)
        _copies = new CatalogCopiesTable(copies, language, content);
    QWidget* copiesContent = copies.empty()
                                 ? static_cast<QWidget*>(catalogPlainLabel(text("noPhysicalCopies"), content))
                                 : _copies;
    copiesContent->setObjectName(copies.empty() ? QStringLiteral("catalog-no-copies")
                                                : QStringLiteral("catalog-copies"));
    column->addWidget(new CatalogSectionCard(text("copiesAndLocations"), copiesContent, content));
    // A kept table was hidden by render(), and a widget hidden explicitly does not come back with
    // its parent.
    copiesContent->show();

    column->addStretch();
    _column = column;
    _relatedPending = !jsonList(reply, "relatedTitles").empty();
    return outer;
}

void CatalogDetailPage::_placeRelatedTitles() {
    if (!_relatedPending)
        return;
    // A page that runs past the first screen and is shown from its top gets its related titles, its
    // last part, once that screen is drawn: they start below it, so nothing on it moves.
    const QScrollBar* scroll = _scroll->verticalScrollBar();
    // Waiting makes sense only if a paint of the header card is due, since that is what ends the
    // wait in eventFilter. A page that is hidden, scrolled or short enough to fit gets its related
    // titles now.
    if (_headerCard && isVisible() && scroll->maximum() > 0 && scroll->value() == 0)
        _relatedAfterPaint = true;
    else
        _addRelatedTitles();
}

// Also runs from a timer, by which time a reload may have begun. render() clears the pending flag,
// so a late call then finds nothing to do; clearing it here keeps the section from being added
// twice.
void CatalogDetailPage::_addRelatedTitles() {
    _relatedAfterPaint = false;
    if (!_relatedPending || !_column || !_state.detail)
        return;
    _relatedPending = false;
    auto* content = _column->parentWidget();
    auto* section = new BookSection(text("relatedTitles"), jsonList(*_state.detail, "relatedTitles"), api,
                                    nullptr, false, nullptr, content);
    section->setObjectName(QStringLiteral("catalog-related-titles"));
    // Above the closing stretch.
    _column->insertWidget(_column->count() - 1, section);
    section->show();
    _settleLayout();
}

// Builds the card with the cover and the details beside it, and stores the parts that _placeHeader
// and _renderRating work on later. Sizes, margins and direction are not final here: _placeHeader
// sets them from the width the card gets.
QWidget* CatalogDetailPage::_buildHeader(const Json& reply, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("catalog-header-card"));
    card->setProperty("opacCard", true);
    _headerCard = card;
    auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, card);
    _headerLayout = layout;
    _cover = new OpacCoverThumbnail(reply.value("coverUrl", Json()), card);
    _cover->setIconSize(72);
    _cover->setObjectName(QStringLiteral("catalog-cover"));
    // The picture is on its way while the rest of the page is built; the cover asks for it at its
    // size once it is laid out and shown.
    OpacImageLoader::instance().prefetch(_cover->url());
    layout->addWidget(_cover, 0, Qt::AlignTop);

    // Beside the cover (below it on a narrow card), from the top down.
    auto* details = new QWidget(card);
    details->setObjectName(QStringLiteral("catalog-details"));
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    layout->addWidget(details, 1, Qt::AlignTop);
    const DigitalOffer offer = digitalOffer(reply);
    _addStatusAndTitles(reply, column);
    _addRatingSlot(column);
    _addContributorsAndDetails(reply, column);
    // Shown when the title has a digital resource but neither reading nor downloading is allowed,
    // which is also when _actionsRow makes neither button.
    if (offer.digital && !offer.stream && !offer.download)
        column->addWidget(_restrictedNotice(details));
    _addPickupLibraries(reply, column);
    if (availabilityStatus(reply) == u"reference_only")
        _addReferenceOnly(column);
    column->addSpacing(10);
    column->addWidget(_actionsRow(reply, details));

    // Lets the page see the card's resizes, which can come after its own, and its first paint.
    card->installEventFilter(this);
    return card;
}

// The status badge with the count of copies on the shelf, the title, its subtitle and its authors.
void CatalogDetailPage::_addStatusAndTitles(const Json& reply, QVBoxLayout* column) {
    QWidget* details = column->parentWidget();
    const QString status = availabilityStatus(reply);
    QString count = jsonText(jsonObject(reply, "availability"), "availableCopies");
    if (count.isEmpty())
        count = QStringLiteral("0");
    auto* badge = new CatalogStatusBadge(
        status, QStringLiteral("%1 \u00b7 %2").arg(catalogStatusLabel(opacLanguageOf(this), status), count),
        details);
    badge->setObjectName(QStringLiteral("catalog-status-badge"));
    column->addWidget(badge, 0, Qt::AlignLeading);
    column->addSpacing(4);

    // The title, subtitle and authors in a few lines each: a title of thousands of characters would
    // push the actions off the first screen.
    auto* title = opacElidedWithTip(opacOutsideText(jsonText(reply, "title")), 3, details);
    title->setObjectName(QStringLiteral("catalog-title"));
    title->setFont(scaled(title->font(), 2.0, QFont::ExtraBold));
    column->addWidget(title);
    const QString subtitle = jsonText(reply, "subtitle");
    if (!subtitle.isEmpty()) {
        auto* line = opacElidedWithTip(opacOutsideText(subtitle), 2, details);
        line->setObjectName(QStringLiteral("catalog-subtitle"));
        line->setFont(scaled(line->font(), 1.2, QFont::Medium));
        column->addWidget(line);
    }
    const QString authors = catalogDetailAuthors(reply.value("authors", Json()));
    if (!authors.isEmpty()) {
        auto* line = opacElidedWithTip(opacOutsideText(authors), 2, details);
        line->setObjectName(QStringLiteral("catalog-authors"));
        column->addWidget(line);
    }
}

// Where the rating stands; _renderRating fills it.
void CatalogDetailPage::_addRatingSlot(QVBoxLayout* column) {
    auto* ratingSlot = new QWidget(column->parentWidget());
    ratingSlot->setObjectName(QStringLiteral("catalog-rating-slot"));
    auto* ratingLayout = new QVBoxLayout(ratingSlot);
    ratingLayout->setContentsMargins(0, 0, 0, 0);
    _ratingSlot = ratingSlot;
    column->addWidget(ratingSlot);
}

// The contributors other than the authors, with their roles, and the grid of publisher, year,
// edition, language, material type, format, series and ISBN.
void CatalogDetailPage::_addContributorsAndDetails(const Json& reply, QVBoxLayout* column) {
    QWidget* details = column->parentWidget();
    QStringList contributors;
    for (const Json& entry : jsonList(reply, "contributors")) {
        // Only the exact role "author" is left out here, as the authors have their own line; an
        // entry without a role is kept, with empty brackets.
        if (!entry.is_object() || jsonText(entry, "role") == u"author")
            continue;
        contributors << QStringLiteral("%1 (%2)").arg(opacOutsideText(jsonText(entry, "name")),
                                                      opacOutsideText(jsonText(entry, "role")));
    }
    if (!contributors.isEmpty()) {
        auto* line = opacElidedWithTip(contributors.join(QStringLiteral(", ")), 2, details);
        line->setObjectName(QStringLiteral("catalog-contributors"));
        column->addWidget(line);
    }

    const CatalogDetailMetadata metadata = CatalogDetailMetadata::fromPayload(reply);
    auto* grid = new CatalogMetadataGrid(
        {{text("publisher"), metadata.publisher},
         {text("publicationYear"), metadata.publication},
         {text("edition"), metadata.edition},
         {text("language"), metadata.language},
         {text("materialType"), materialTypeDisplayLabel(metadata.materialType, opacLanguageOf(this))},
         {text("format"), metadata.format},
         {text("series"), metadata.series},
         {text("isbn"), metadata.isbn}},
        details);
    grid->setObjectName(QStringLiteral("catalog-metadata-grid"));
    column->addWidget(grid);
}

// The notice of a digital title that may be neither read nor downloaded here.
QFrame* CatalogDetailPage::_restrictedNotice(QWidget* parent) {
    auto* notice = new QFrame(parent);
    notice->setObjectName(QStringLiteral("catalog-restricted-notice"));
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(14, 12, 14, 12);
    auto* lock = new QLabel(notice);
    opacSetThemedPixmap(
        lock, kLock, [notice] { return opacSchemeOf(notice).onTertiaryContainer; }, 22);
    row->addWidget(lock, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* headingText = catalogPlainLabel(text("digitalAccessRestricted"), notice);
    headingText->setFont(scaled(headingText->font(), 1.0, QFont::Bold));
    texts->addWidget(headingText);
    texts->addWidget(catalogPlainLabel(text("digitalAccessRestrictedHelp"), notice));
    row->addLayout(texts, 1);
    notice->setAccessibleName(text("digitalAccessRestricted") + QStringLiteral(". ") +
                              text("digitalAccessRestrictedHelp"));
    notice->setFocusPolicy(Qt::TabFocus);
    // Read as one unit: its name holds the heading and the help.
    opacSetAccessibleRole(notice, QAccessible::StaticText);
    opacHideAccessibleChildren(notice);
    // Both rules are tied to the object name. QLabel is itself a QFrame, so a plain QFrame rule
    // would give the labels inside the background and the rounded corners as well.
    opacFollowThemeStyle(notice, [notice] {
        const OpacColorScheme scheme = opacSchemeOf(notice);
        return QStringLiteral("QFrame#catalog-restricted-notice { background: %1; border-radius: 12px; }"
                              "QFrame#catalog-restricted-notice QLabel { color: %2; }")
            .arg(pagestyle::cssColor(scheme.tertiaryContainer),
                 pagestyle::cssColor(scheme.onTertiaryContainer));
    });
    return notice;
}

// "Available for pickup" and the branches with their copies, for a physical title that lists them.
void CatalogDetailPage::_addPickupLibraries(const Json& reply, QVBoxLayout* column) {
    const Json& pickup = jsonList(reply, "pickupLibraries");
    // Pickup concerns physical copies only, so a digital resource or the status
    // "digital_available" each suppress the list, even if the reply names branches.
    if (digitalOffer(reply).digital || availabilityStatus(reply) == u"digital_available" || pickup.empty())
        return;
    QWidget* details = column->parentWidget();
    auto* headingText = catalogPlainLabel(text("availableForPickup"), details);
    headingText->setObjectName(QStringLiteral("catalog-pickup-heading"));
    headingText->setFont(scaled(headingText->font(), 1.0, QFont::Bold));
    column->addWidget(headingText);
    QStringList entries;
    for (const Json& entry : pickup) {
        if (!entry.is_object())
            continue;
        QString available = jsonText(entry, "availableCopies");
        entries << QStringLiteral("%1 (%2)").arg(opacOutsideText(jsonText(entry, "libraryName")),
                                                 available.isEmpty() ? QStringLiteral("0") : available);
    }
    auto* line = opacElidedWithTip(entries.join(QStringLiteral(" \u00b7 ")), 3, details);
    line->setObjectName(QStringLiteral("catalog-pickup-line"));
    column->addWidget(line);
}

// "Reference use only" and the button that asks a librarian (member services).
void CatalogDetailPage::_addReferenceOnly(QVBoxLayout* column) {
    QWidget* details = column->parentWidget();
    auto* line = catalogPlainLabel(text("referenceUseOnly"), details);
    line->setObjectName(QStringLiteral("catalog-reference-only"));
    column->addWidget(line);
    auto* ask = new QToolButton(details);
    ask->setObjectName(QStringLiteral("catalog-ask-librarian"));
    ask->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ask->setAutoRaise(true);
    ask->setText(text("askLibrarian"));
    opacSetThemedIcon(
        ask, pagestyle::kSupportAgent, [ask] { return opacSchemeOf(ask).primary; }, 18);
    connect(ask, &QToolButton::clicked, this, [this] { _openMemberServices(); });
    column->addWidget(ask, 0, Qt::AlignLeading);
}

// The row of actions: save to a reading list, place a hold, read now, download, share. The hold
// and read buttons carry their progress rings (_renderActionsBusy).
QWidget* CatalogDetailPage::_actionsRow(const Json& reply, QWidget* parent) {
    const DigitalOffer offer = digitalOffer(reply);
    auto* actionsRow = new QWidget(parent);
    actionsRow->setObjectName(QStringLiteral("catalog-actions"));
    auto* actionRows = new OpacFlowLayout(actionsRow, 10, 10);
    auto* shelf = actionButton(QStringLiteral("catalog-shelf-trigger"), kPlaylistAdd, false,
                               text("saveToShelf"), actionsRow);
    connect(shelf, &QPushButton::clicked, this, [this] { _openShelfPicker(); });
    actionRows->addWidget(shelf);
    // The buttons of the last reply belong to the body being replaced. Cleared first, they stay
    // null when this reply does not allow the action, and _renderActionsBusy skips them.
    _holdButton = nullptr;
    _readButton = nullptr;
    _downloadButton = nullptr;
    if (jsonFlag(jsonObject(reply, "actions"), "canHold")) {
        _holdButton =
            actionButton(QStringLiteral("catalog-hold"), kBookmarkAdd, true, text("placeHold"), actionsRow);
        _holdSpinner = new OpacButtonSpinner(_holdButton, 16);
        connect(_holdButton, &QPushButton::clicked, this,
                [this] { opacLaunch(placeHold(), QStringLiteral("Platform")); });
        actionRows->addWidget(_holdButton);
    }
    if (offer.digital && offer.stream) {
        _readButton =
            actionButton(QStringLiteral("catalog-read"), kMenuBook, true, text("readNow"), actionsRow);
        _readSpinner = new OpacButtonSpinner(_readButton, 16);
        connect(_readButton, &QPushButton::clicked, this, [this] {
            // The reply is read at the time of the click and copied into the coroutine, so a
            // reload that replaces _state.detail during the run does not change what it works on.
            if (_state.detail)
                opacLaunch(accessDigitalFromCatalog(*_state.detail, QStringLiteral("stream")),
                           QStringLiteral("Platform"));
        });
        actionRows->addWidget(_readButton);
    }
    if (offer.digital && offer.download) {
        _downloadButton =
            actionButton(QStringLiteral("catalog-download"), kDownload, false, text("download"), actionsRow);
        connect(_downloadButton, &QPushButton::clicked, this, [this] {
            if (_state.detail)
                opacLaunch(accessDigitalFromCatalog(*_state.detail, QStringLiteral("download")),
                           QStringLiteral("Platform"));
        });
        actionRows->addWidget(_downloadButton);
    }
    auto* share = actionButton(QStringLiteral("catalog-share"), pagestyle::kShare, false, text("shareTitle"),
                               actionsRow);
    connect(share, &QPushButton::clicked, this,
            [this] { opacLaunch(shareTitle(), QStringLiteral("Platform")); });
    actionRows->addWidget(share);
    return actionsRow;
}

// Brings the buttons and the rating in line with the action flags without rebuilding the page.
// While a load runs, or after a failed one, the stored button pointers may refer to a body on its
// way out, so nothing is touched; the render() that ends the load calls this again.
void CatalogDetailPage::_renderBusy() {
    if (!_state.detail || _state.loading || _state.failed)
        return;
    _renderActionsBusy();
    _renderRating(*_state.detail);
}

// The hold, read and download buttons while their action runs: their texts, whether they take a
// click, their rings.
void CatalogDetailPage::_renderActionsBusy() {
    // The ring of a busy button is drawn in the colour of its disabled text.
    const QColor ringColor = opacSchemeOf(this).mutedText;
    if (_holdButton) {
        _holdButton->setText(text(_state.placingHold ? "placingHold" : "placeHold"));
        _holdButton->setEnabled(!_state.placingHold);
        _holdSpinner->setBusy(_state.placingHold, ringColor);
    }
    // Reading and downloading share one flag, so either of them blocks both buttons, while the
    // ring and the "working" text appear on the read button alone.
    if (_readButton) {
        _readButton->setText(text(_state.accessingDigital ? "working" : "readNow"));
        _readButton->setEnabled(!_state.accessingDigital);
        _readSpinner->setBusy(_state.accessingDigital, ringColor);
    }
    if (_downloadButton)
        _downloadButton->setEnabled(!_state.accessingDigital);
}

// The rating in its slot, made again: the average, the count and the member's own stars, which
// take a click while the title may be rated and no rating is being saved.
void CatalogDetailPage::_renderRating(const Json& reply) {
    if (!_ratingSlot)
        return;
    // The old row goes once the current event is done: its star may be the sender of the click
    // that led here, and a tool button still writes to itself after its click handlers return.
    for (QWidget* old : _ratingSlot->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Detached as well as hidden, so that the slot's only child from here on is the new
        // summary; the lookup above would otherwise find the old one again on the next call.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    const Json& rating = jsonObject(reply, "rating");
    std::optional<std::int64_t> mine;
    // An absent or null value leaves the optional empty, which keeps "not rated" apart from any
    // number.
    if (rating.contains("mine") && !rating["mine"].is_null())
        mine = jsonInt(rating, "mine");
    std::function<void(int)> onRate;
    // While a rating is being saved the function stays empty, so a second click cannot send
    // another one. It holds the page weakly, since the summary may call it late.
    if (jsonFlag(jsonObject(reply, "actions"), "canRate") && !_state.savingRating) {
        onRate = [self = QPointer<CatalogDetailPage>(this)](int stars) {
            if (self)
                opacLaunch(self->rateTitle(stars), QStringLiteral("Platform"));
        };
    }
    auto* summary = new CatalogRatingSummary(catalogRatingAverage(rating.value("average", Json())),
                                             jsonInt(rating, "count"), mine, _state.savingRating,
                                             std::move(onRate), opacLanguageOf(this), _ratingSlot);
    summary->setObjectName(QStringLiteral("catalog-rating"));
    _ratingSlot->layout()->addWidget(summary);
    // Shown now, not in a later turn of the event loop: the header would grow a frame later.
    summary->show();
    _placeStarsInTabOrder(summary);
}

// Tab reaches the stars where they stand, before the controls below them, not after the rest of the
// page: they go after the control that comes before those.
void CatalogDetailPage::_placeStarsInTabOrder(CatalogRatingSummary* summary) {
    const auto takesTab = [summary](QWidget* widget) {
        return (widget->focusPolicy() & Qt::TabFocus) && !summary->isAncestorOf(widget);
    };
    // Walks forward from the slot to the first widget that Tab can reach and that is not part of
    // the summary, then back from there to the nearest such widget before it. With back button,
    // slot and save button in the chain, the walk finds the save button, then the back button, and
    // the stars go between the two. The chain is a ring, so both loops end where they began if
    // nothing fits.
    QWidget* below = _ratingSlot->nextInFocusChain();
    while (below != _ratingSlot && !takesTab(below))
        below = below->nextInFocusChain();
    QWidget* previous = below->previousInFocusChain();
    while (previous != below && !takesTab(previous))
        previous = previous->previousInFocusChain();
    // Each star follows the one before it, so Tab runs through them in the order of the list.
    for (QToolButton* star : summary->stars()) {
        QWidget::setTabOrder(previous, star);
        previous = star;
    }
}

void CatalogDetailPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeHeader();
}

// Watches the header card without holding back its events: the result is that of the base class in
// every case.
bool CatalogDetailPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _headerCard && event->type() == QEvent::Resize)
        _placeHeader();
    if (watched == _headerCard && event->type() == QEvent::Paint && _relatedAfterPaint) {
        // Cleared at once, so several paints in a row start a single timer.
        _relatedAfterPaint = false;
        // After this frame, not inside its painting.
        QTimer::singleShot(0, this, [this] { _addRelatedTitles(); });
    }
    return QWidget::eventFilter(watched, event);
}

// Sets margins and the header's shape from the width at hand. In a viewport of 900 px the page
// padding is 24 and the card gets 852; less 26 on each side that leaves 800, which is at least
// 760, so the cover stands beside the details at 260 by 380. At 840 px only 740 remain, and a
// cover of 180 by 250 goes on top.
void CatalogDetailPage::_placeHeader() {
    const int available = _scroll->viewport()->width();
    const bool narrowPage = available < 700;
    if (_body) {
        if (auto* outerLayout = _body->layout()) {
            const int padding = narrowPage ? 16 : 24;
            outerLayout->setContentsMargins(padding, padding, padding, padding);
        }
    }
    if (!_headerCard || !_headerLayout || !_cover)
        return;
    const int padding = narrowPage ? 18 : 26;
    _headerLayout->setContentsMargins(padding, padding, padding, padding);
    const int inner = _headerCard->width() - 2 * padding;
    const bool wide = inner >= 760;
    // Setting sizes resizes the card, which calls this method again through the event filter, so
    // an unchanged shape must end here. The cover's width is tested too because after a rebuild
    // _headerWide still describes the old card while the new cover has no size yet.
    if (wide == _headerWide && _cover->width() == (wide ? 260 : 180))
        return;
    _headerWide = wide;
    _headerLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _headerLayout->setSpacing(wide ? 36 : 18);
    _cover->setFixedSize(wide ? QSize(260, 380) : QSize(180, 250));
    _headerLayout->setAlignment(_cover, wide ? Qt::AlignTop : Qt::AlignHCenter);
}

// Posts the hold and, when it is accepted, reloads the title so that copies and status come from
// the server. The button shows its busy state in between, and a failure leaves the page as it was,
// with a message.
QCoro::Task<> CatalogDetailPage::placeHold() {
    QPointer<CatalogDetailPage> self(this);
    // Noted before the busy state is drawn: a button that is disabled loses the focus, and the
    // reload would then have none to give back.
    if (_holdButton && _holdButton->hasFocus())
        _focusAfterLoad = OpacFocusReturn(_holdButton);
    _state.placingHold = true;
    _renderBusy();
    // Runs on every way out, including an exception. After a success the reload has already set
    // the loading flag, so _renderBusy does nothing here and the buttons come back with the new
    // body.
    const auto clear = qScopeGuard([self] {
        if (self) {
            self->_state.placingHold = false;
            self->_renderBusy();
        }
    });
    const QString failed = text("requestFailed");
    try {
        const QString path = _catalogPath(u"/holds");
        co_await api->post(path, Json::object());
        if (!self)
            co_return;
        opacPlainSnackBar(this, text("holdPlaced"));
        _reload();
    } catch (const std::exception& failure) {
        // A refused connection or an unreadable reply is reported too, in the member's words.
        if (self)
            opacPlainSnackBar(this, opacErrorText(failure, failed));
    }
}

QCoro::Task<> CatalogDetailPage::rateTitle(int rating) {
    QPointer<CatalogDetailPage> self(this);
    // Noted before _renderBusy, which replaces the row of stars and with it the one that was
    // clicked. Any focus inside the page is kept, as the reload renews the whole body.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        _focusAfterLoad = OpacFocusReturn(focus);
    _state.savingRating = true;
    _renderBusy();
    const auto clear = qScopeGuard([self] {
        if (self) {
            self->_state.savingRating = false;
            self->_renderBusy();
        }
    });
    // Built before the co_await: GCC 12 cannot keep a braced list alive across one.
    Json body = Json::object();
    body["rating"] = rating;
    const QString failed = text("requestFailed");
    try {
        // The page shows the new average only through the reload; the member's stars are not
        // changed ahead of the server's answer.
        const QString path = _catalogPath(u"/rating");
        co_await api->put(path, body);
        if (!self)
            co_return;
        _reload();
        opacPlainSnackBar(this, text("ratingSaved"));
    } catch (const std::exception& failure) {
        if (self)
            opacPlainSnackBar(this, opacErrorText(failure, failed));
    }
}

// Offers the title's web address to the platform's share plugin and falls back to the clipboard if
// there is no registrar, no plugin, or the plugin reports that it is unavailable. Any other result
// ends the run without a message.
QCoro::Task<> CatalogDetailPage::shareTitle() {
    QPointer<CatalogDetailPage> self(this);
    QString base = QString::fromUtf8(build::kWebBaseUrl);
    // Every closing slash goes, so that joining with "/catalog/" gives exactly one between the
    // two.
    while (base.endsWith(u'/'))
        base.chop(1);
    const QString link = base + QStringLiteral("/catalog/") + opacPathSegment(catalogId);
    engine::SharePlugin* share = OpacPlatform::registrar() ? OpacPlatform::registrar()->share() : nullptr;
    const engine::ShareResult result =
        share ? co_await share->share(link, QString()) : engine::ShareResult::Unavailable;
    if (result != engine::ShareResult::Unavailable)
        co_return;
    QGuiApplication::clipboard()->setText(link);
    if (self)
        opacPlainSnackBar(this, text("shareLinkCopied"));
}

// Takes a digital title from click to reader or saved file in three steps: a loan is started, by
// opening or borrowing as the access policy says; the loan's id is exchanged for a grant for this
// purpose; and the grant yields the address to read or download. Each step needs the result of the
// one before, and a failure in any of them ends in the same handler, which logs it and shows a
// message. The item comes by value so that it lasts through the waits.
QCoro::Task<> CatalogDetailPage::accessDigitalFromCatalog(Json item, QString purpose) {
    QPointer<CatalogDetailPage> self(this);
    _state.accessingDigital = true;
    _renderBusy();
    const auto clear = qScopeGuard([self] {
        if (self) {
            self->_state.accessingDigital = false;
            self->_renderBusy();
        }
    });
    // The texts of this run, in the page's language at its start.
    const QString unable = text("unableOpenDigital");
    const QString saved = text("downloadSaved");
    const QString downloadFailed = text("downloadFailed");
    const QString fallbackName = text("digitalBookFile");
    const Json digitalAccess = jsonObject(item, "digitalAccess");
    const bool openToMembers = jsonText(digitalAccess, "accessPolicy") == QLatin1String("open_to_members");
    const QString startPath = digitalStartPath(jsonText(item, "digitalResourceId"), openToMembers);
    const QString format = jsonText(digitalAccess, "format").toLower();
    const QString title = jsonText(item, "title");
    OpacApi* client = api;
    try {
        const Json loan = co_await client->post(startPath, Json::object());
        const QString loanId = jsonText(loan, "id");
        // A loan without an id has nothing to be granted.
        if (loanId.isEmpty())
            throw OpacException(unable, 422);
        Json grantBody = Json::object();
        grantBody["purpose"] = purpose.toStdString();
        const QString grantPath = opacDigitalLoanPath(loanId, u"/grant");
        const Json grant = co_await client->post(grantPath, grantBody);
        const std::optional<QUrl> uri = opacDigitalAccessUri(grant);
        if (!uri)
            throw OpacException(unable, 422);
        if (purpose == QLatin1String("stream")) {
            // Without the page there is no place to push a reader on, so a member who has left by
            // now gets none. A download goes on regardless, and only its message depends on the
            // page.
            if (self) {
                // The callback holds the client and the loan id but not the page, as the reader
                // may report progress at a time when the page is gone.
                QWidget* reader =
                    opacMakeReader(title, format, *uri, [client, loanId](double progress, QString position) {
                        return reportDigitalProgress(client, loanId, progress, std::move(position));
                    });
                if (!reader)
                    throw std::runtime_error("no reader is set up");
                OpacDialogAnswer closed;
                // Turns the end of the reader into a signal that can be awaited. The answer object
                // is the receiver, so the connection ends with it and the reference it captures is
                // not used after that.
                connect(reader, &QObject::destroyed, &closed, [&closed] { Q_EMIT closed.answered(true); });
                // If the reader is destroyed while it is being pushed, its signal has already been
                // sent and a wait for it would never end; the null pointer shows this and the wait
                // is skipped.
                QPointer<QWidget> shown(reader);
                // The title page stays busy until the reader's route is closed.
                if (opacPushRoute(this, reader) && shown)
                    co_await qCoro(&closed, &OpacDialogAnswer::answered);
            }
        } else if (purpose == QLatin1String("download")) {
            const std::optional<QString> path =
                co_await saveDigitalDownload(*uri, title, format, downloadFailed, fallbackName);
            if (path && self)
                opacPlainSnackBar(this, saved);
        }
    } catch (...) {
        // A coroutine cannot await inside a catch handler, so the log entry is launched as a task
        // of its own, with the exception kept alive by its pointer.
        const std::exception_ptr failure = std::current_exception();
        opacLaunch(OpacDiagnostics::error(QStringLiteral("Digital catalog access"), failure),
                   QStringLiteral("Diagnostics"));
        if (self)
            opacPlainSnackBar(this, opacErrorText(failure, unable));
    }
}

void CatalogDetailPage::_openMemberServices() {
    opacPushRoute(this, new MemberServicesPage(api, nullptr, nullptr, QString(), false));
}

// Opens the picker with three callbacks that hold the page weakly. Loading throws once the page is
// gone, since it has no list to return, while saving answers false. The first two are coroutines,
// and the captures of a lambda live in the lambda, not in the coroutine's frame, so they read self
// only before their first wait.
void CatalogDetailPage::_openShelfPicker() {
    QPointer<CatalogDetailPage> self(this);
    auto* picker = new CatalogShelfPicker(
        [self](int page) -> QCoro::Task<Json> {
            if (!self)
                throw OpacException(QStringLiteral("Unable to complete this request."), 0);
            co_return co_await self->_loadShelfChoices(page);
        },
        [self](QString shelfId, QWidget* context) -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            co_return co_await self->selectShelfMembership(std::move(shelfId), context);
        },
        [self] {
            if (self)
                self->_openReadingLists();
        },
        this);
    picker->show();
}

// Logs the request, fetches one page of lists and logs the outcome. Id and client are copied
// before the first wait, and no member is used after it, so it can finish even if the page is
// closed meanwhile.
QCoro::Task<Json> CatalogDetailPage::_loadShelfChoices(int page) {
    const QString id = catalogId;
    OpacApi* client = api;
    co_await OpacDiagnostics::log(QStringLiteral("Catalog reading lists requested catalog_id=%1 page=%2")
                                      .arg(id, QString::number(page)));
    try {
        Json reply = co_await client->catalogShelfChoices(id, page);
        co_await OpacDiagnostics::log(
            QStringLiteral("Catalog reading lists loaded catalog_id=%1 page=%2 count=%3")
                .arg(id, QString::number(page), QString::number(jsonList(reply, "items").size())));
        co_return reply;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        opacLaunch(
            OpacDiagnostics::error(QStringLiteral("Catalog reading lists catalog_id=%1").arg(id), failure),
            QStringLiteral("Diagnostics"));
        // Passed on after logging, so that the caller sees the failure as well.
        std::rethrow_exception(failure);
    }
}

// Adds the title to one reading list and answers whether it was saved. A second request for a list
// whose first is still running gets false at once, while other lists can be saved at the same
// time. The messages go to the widget passed in, which can disappear before the page does, so the
// two are tracked separately.
QCoro::Task<bool> CatalogDetailPage::selectShelfMembership(QString shelfId, QWidget* context) {
    if (_state.savingShelfIds.contains(shelfId))
        co_return false;
    QPointer<CatalogDetailPage> self(this);
    QPointer<QWidget> where(context);
    const QString shelfText = text("shelfSaved");
    const QString failedText = text("shelfActionFailed");
    _state.savingShelfIds.insert(shelfId);
    // Frees the list for another try on every way out. The id is copied into the guard, which uses
    // it only while the page exists.
    const auto clear = qScopeGuard([self, shelfId] {
        if (self)
            self->_state.savingShelfIds.remove(shelfId);
    });
    OpacApi* client = api;
    Json body = Json::object();
    body["catalogId"] = catalogId.toStdString();
    opacLaunch(OpacDiagnostics::log(
                   QStringLiteral("Catalog reading list assignment requested shelf_id=%1").arg(shelfId)),
               QStringLiteral("Diagnostics"));
    // Filled in the handler and shown after it; an empty text never gets that far, because the
    // path without a failure returns from inside the try.
    QString failure;
    try {
        co_await client->post(opacShelfPath(shelfId, u"/items"), body);
        // A page that has gone ends the run with false, whatever the server has stored.
        if (!self)
            co_return false;
        opacLaunch(OpacDiagnostics::log(
                       QStringLiteral("Catalog reading list assignment completed shelf_id=%1").arg(shelfId)),
                   QStringLiteral("Diagnostics"));
        // Only the message depends on the widget: the answer is true even if it has closed.
        if (where)
            opacSuccessSnackBar(where, shelfText);
        co_return true;
    } catch (const std::exception& error) {
        failure = opacErrorText(error, failedText);
        opacLaunch(OpacDiagnostics::error(
                       QStringLiteral("Catalog reading list assignment shelf_id=%1").arg(shelfId), error),
                   QStringLiteral("Diagnostics"));
    }
    if (self && where)
        opacErrorSnackBar(where, failure);
    co_return false;
}

void CatalogDetailPage::_openReadingLists() {
    opacLaunch(
        OpacDiagnostics::log(QStringLiteral("Catalog reading lists opened catalog_id=%1").arg(catalogId)),
        QStringLiteral("Diagnostics"));
    // The page's back control closes the route it stands in.
    auto route = std::make_shared<QPointer<QWidget>>();
    // The callback is needed to construct the page it has to close, so it holds a shared slot that
    // is filled right afterwards. The slot is a QPointer and reads null once the page is
    // destroyed, which makes a late call harmless.
    auto* page = new ShelvesPage(api, [route] {
        if (*route)
            opacCloseRoute(*route);
    });
    *route = page;
    opacPushRoute(this, page);
}

// The page is made without a parent and handed to the route. Its constructor has by then started
// the load, so it is pushed with its loading state already drawn.
void openCatalogTitle(QWidget* context, OpacApi* api, const QString& catalogId) {
    opacPushRoute(context, new CatalogDetailPage(api, catalogId));
}

} // namespace opac
