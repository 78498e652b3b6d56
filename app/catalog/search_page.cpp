/*
 * Runs the catalog search page: a query line, a folding panel of advanced fields, a card of saved
 * searches and the results. Widgets and values live in one SearchPageState; handlers change it and
 * call render(), which redraws only the parts whose language, theme or version differs from what
 * was last shown. A search goes from form() through criteria() to runSearch(), which numbers the
 * request, shows a skeleton, awaits the reply and bumps resultsVersion so that fillResults()
 * builds the rows. The first search waits until the page is shown. Coroutines that continue after
 * a wait go through a QPointer, and a search reply that is no longer the latest is dropped.
 */
#include "catalog/search_page.h"

#include "catalog/advanced_search_panel.h"
#include "catalog/book_card.h"
#include "catalog/book_components.h"
#include "catalog/isbn_scanner_page.h"
#include "catalog/saved_search_card.h"
#include "core/opac_diagnostics.h"
#include "core/opac_paths.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "widgets/error_state.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_clear_layout.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_data_pagination.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_menu_popup.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_text_field.h"
#include "widgets/opac_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <optional>

namespace opac {

namespace {

constexpr OpacGlyph kSearchGlyph = OpacGlyph(0xe8b6);
constexpr OpacGlyph kArrowForward = OpacGlyph(0xe5c8);
constexpr OpacGlyph kQrScanner = OpacGlyph(0xf206);
constexpr OpacGlyph kTune = OpacGlyph(0xe429);
constexpr OpacGlyph kExpandLess = OpacGlyph(0xe5ce);

} // namespace

// Everything the page shows; `SearchPage::render` draws it.
struct SearchPageState {
    QLineEdit* query = nullptr;
    // Index i here belongs to kCatalogAdvancedFields[i]; form(), applyForm() and scan() rely on
    // that pairing.
    QList<OpacTextField*> fields; // the ten advanced fields, in kCatalogAdvancedFields order

    struct Results {
        enum class Phase { Waiting, Failed, Replied };
        Phase phase = Phase::Waiting;
        int serial = 0;
        Json reply;
    };
    // Empty until the first search starts, then replaced by each new one. While it is empty the
    // results area stays hidden and resultsArea() returns null.
    std::optional<Results> results;
    // Counts changes of the results. A search that runs to its end raises it twice, once for the
    // skeleton and once for the outcome; renderResults() rebuilds only when it differs from
    // shownResultsVersion.
    int resultsVersion = 0;
    // From the last reply that was still current when it arrived. A new search or a failure leaves
    // them, so the panel keeps its choices meanwhile.
    Json facets = Json::object();
    bool advancedOpen = false;
    QString availability = QStringLiteral("all"), delivery = QStringLiteral("all"),
            materialType = QStringLiteral("all"), language = QStringLiteral("all"),
            format = QStringLiteral("all"), sort = QStringLiteral("relevance"), libraryId;
    int requestedPage = 1;
    int perPage = 20;
    // The number of the newest search. A reply whose own number is lower is out of date.
    int requestSerial = 0;
    // The criteria as last sent. The form may have been edited since, so texts about the shown
    // results go by this.
    OpacStringPairs lastQuery;

    QList<Json> savedSearchList;
    // Says whether the card may show: set after a load, even a failed one, and cleared when nobody
    // is signed in.
    bool savedSearchesAvailable = false;
    bool savingSearch = false;
    // The key of the saved-search status line: the text is looked up at each render, in the language
    // of the moment.
    std::optional<QString> savedSearchMessage;

    // Widgets the render step fills.
    QAction* searchIcon = nullptr; // the magnifier in front, a picture only
    QAction* submitIcon = nullptr;
    QAction* scanIcon = nullptr; // only with barcode scanning
    QPushButton* toggle = nullptr;
    AdvancedSearchPanel* panel = nullptr;
    QPushButton* clear = nullptr;
    QPushButton* submit = nullptr;
    SavedSearchCard* card = nullptr;
    QWidget* resultsArea = nullptr;
    // What was last drawn. -1 matches no version, so it forces the results to be filled again, as
    // after a change of language.
    int shownResultsVersion = -1;
    QString shownLanguage;
    QString shownLook;
    // Empty means the toggle's icon must be drawn anew whichever way the panel stands.
    std::optional<bool> shownToggle;
    // The running animation deletes itself when it stops, which turns this pointer null.
    QPointer<QPropertyAnimation> scroll;
};

SearchPage::SearchPage(OpacApi* api, QString initialQuery, QString libraryId, Json initialCriteria,
                       bool barcodeScanning, bool savedSearches, QWidget* parent)
    : QWidget(parent), api(api), initialQuery(std::move(initialQuery)), libraryId(std::move(libraryId)),
      initialCriteria(std::move(initialCriteria)), barcodeScanning(barcodeScanning),
      savedSearches(savedSearches), _state(std::make_unique<SearchPageState>()) {
    setObjectName(QStringLiteral("search-page"));
    SearchPageState& s = *_state;
    QWidget* content = pagestyle::scrollingPageContent(this);
    // Depends on the call above having put a scroll area under this page; scrollToResults() needs
    // it.
    _scroll = findChild<QScrollArea*>();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(0);

    s.query = new QLineEdit(content);
    s.query->setObjectName(QStringLiteral("catalog-search-query"));
    s.query->setMinimumHeight(52);
    s.query->setClearButtonEnabled(false);
    QAction* searchIcon = s.query->addAction(QIcon(), QLineEdit::LeadingPosition);
    s.searchIcon = searchIcon;
    if (this->barcodeScanning) {
        s.scanIcon = s.query->addAction(QIcon(), QLineEdit::TrailingPosition);
        s.scanIcon->setObjectName(QStringLiteral("catalog-search-scan"));
        connect(s.scanIcon, &QAction::triggered, this,
                [this] { opacLaunch(scan(), QStringLiteral("ISBN scan")); });
    }
    s.submitIcon = s.query->addAction(QIcon(), QLineEdit::TrailingPosition);
    s.submitIcon->setObjectName(QStringLiteral("catalog-search-submit-icon"));
    // The field's icons in the theme in force; the go arrow points along the reading direction.
    opacFollowThemeAndDirection(s.query, [this, searchIcon] {
        SearchPageState& s = *_state;
        const QColor muted = opacSchemeOf(this).mutedText;
        searchIcon->setIcon(opacGlyphIcon(kSearchGlyph, muted, 22));
        if (s.scanIcon)
            s.scanIcon->setIcon(opacGlyphIcon(kQrScanner, muted, 22));
        QIcon go;
        // A pixmap for each of two pixel ratios, so that the icon has one for standard and one for
        // doubled screens.
        for (qreal ratio : {1.0, 2.0})
            go.addPixmap(
                opacDirectionalGlyphPixmap(kArrowForward, muted, 22, ratio, s.query->layoutDirection()));
        s.submitIcon->setIcon(go);
    });
    connect(s.submitIcon, &QAction::triggered, this, [this] { search(1, true); });
    connect(s.query, &QLineEdit::returnPressed, this, [this] { search(1, true); });
    layout->addWidget(s.query);

    auto* gap = new QWidget(content);
    gap->setObjectName(QStringLiteral("catalog-advanced-search-top-gap"));
    gap->setFixedHeight(12);
    layout->addWidget(gap);

    s.toggle = new QPushButton(content);
    s.toggle->setObjectName(QStringLiteral("catalog-advanced-search-toggle"));
    s.toggle->setCursor(Qt::PointingHandCursor);
    // Opening or closing the panel changes no criteria, so it renders without searching.
    connect(s.toggle, &QPushButton::clicked, this, [this] {
        _state->advancedOpen = !_state->advancedOpen;
        render();
    });
    layout->addWidget(s.toggle, 0, Qt::AlignLeading);
    layout->addSpacing(8);

    for (const CatalogAdvancedField& advanced : kCatalogAdvancedFields) {
        auto* field = new OpacTextField(QString(), content);
        field->setObjectName(QStringLiteral("catalog-advanced-") + QLatin1String(advanced.key));
        s.fields << field;
    }
    // A choice in the panel comes back through setSelect(), which stores it in the page's state;
    // the panel is then given its values again by render().
    s.panel = new AdvancedSearchPanel(
        s.fields, [this](const QString& key, const QString& value) { setSelect(key, value); }, content);
    layout->addWidget(s.panel);
    layout->addSpacing(12);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch();
    s.clear = new QPushButton(content);
    s.clear->setObjectName(QStringLiteral("catalog-search-clear"));
    s.clear->setCursor(Qt::PointingHandCursor);
    connect(s.clear, &QPushButton::clicked, this, [this] { clear(); });
    s.submit = new QPushButton(content);
    s.submit->setObjectName(QStringLiteral("catalog-search-submit"));
    s.submit->setCursor(Qt::PointingHandCursor);
    connect(s.submit, &QPushButton::clicked, this, [this] { search(1, true); });
    buttons->addWidget(s.clear);
    buttons->addWidget(s.submit);
    layout->addLayout(buttons);

    s.card = new SavedSearchCard(content);
    s.card->hide();
    // Each keystroke in the name renders the page, which lets the card follow the text. The
    // results are not rebuilt, since their version is unchanged.
    connect(s.card->nameField(), &QLineEdit::textChanged, this, [this] { render(); });
    connect(s.card, &SavedSearchCard::saveRequested, this,
            [this] { opacLaunch(_saveSearch(), QStringLiteral("Save catalog search")); });
    layout->addSpacing(16);
    layout->addWidget(s.card);

    s.resultsArea = new QWidget(content);
    s.resultsArea->setObjectName(QStringLiteral("catalog-search-results"));
    auto* results = new QVBoxLayout(s.resultsArea);
    results->setContentsMargins(0, 16, 0, 0);
    results->setSpacing(10);
    s.resultsArea->hide();
    layout->addWidget(s.resultsArea);
    layout->addStretch(1);

    // Start: the form from the opener's criteria; the panel opens for anything but a query and a
    // branch.
    applyForm(catalogFormFromInitialCriteria(this->initialCriteria, this->initialQuery, this->libraryId));
    s.advancedOpen = catalogInitialCriteriaOpenPanel(this->initialCriteria);
    // The buttons' looks are drawn by the render step, which a switch of the theme runs again.
    connect(&OpacThemeNotifier::instance(), &OpacThemeNotifier::changed, this, [this] {
        if (_started)
            render();
    });
    // Started at the very end, because it can reach render(), which uses the widgets created
    // above.
    opacLaunch(_loadSavedSearches(), QStringLiteral("Load saved searches"));
}

// Defined here, where SearchPageState is complete, as the smart pointer to it needs the full type
// to delete it.
SearchPage::~SearchPage() = default;

void SearchPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Opened as a route the page outlives a switch of the language: its texts follow it.
    if (event->type() == QEvent::LocaleChange && _started)
        render();
}

// Renders at each show, but focuses the query and searches only at the first. The search starts at
// requestedPage, which keepChoicesOf() may have set to, say, 3, and is put off until after a
// frame.
void SearchPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    render();
    if (_started)
        return;
    _started = true;
    _state->query->setFocus(Qt::OtherFocusReason);
    opacAfterFrame(this, [this] { search(_state->requestedPage); });
}

// Takes over the form of another page for the same branch. It works only before the first show,
// whose search then uses these values; results are not copied but fetched anew. The page size is
// set separately because applyForm() leaves it out.
void SearchPage::keepChoicesOf(const SearchPage* old) {
    if (!old || _started || old->libraryId != libraryId)
        return;
    applyForm(old->form());
    _state->perPage = old->_state->perPage;
    _state->advancedOpen = old->_state->advancedOpen;
    _state->requestedPage = old->_state->requestedPage;
}

// Collects the current input as typed, without trimming. Searching and saving both start from
// this, so a new criterion has to be added here and in applyForm().
CatalogSearchForm SearchPage::form() const {
    const SearchPageState& s = *_state;
    CatalogSearchForm form;
    form.q = s.query->text();
    for (int i = 0; i < s.fields.size(); ++i)
        form.*kCatalogAdvancedFields[i].column = s.fields[i]->text();
    form.availability = s.availability;
    form.delivery = s.delivery;
    form.materialType = s.materialType;
    form.language = s.language;
    form.format = s.format;
    form.sort = s.sort;
    form.libraryId = s.libraryId;
    form.perPage = s.perPage;
    return form;
}

// The reverse of form(), except that perPage stays as it is. It only fills the widgets and values:
// callers render and search afterwards.
void SearchPage::applyForm(const CatalogSearchForm& form) {
    SearchPageState& s = *_state;
    s.query->setText(form.q);
    for (int i = 0; i < s.fields.size(); ++i)
        s.fields[i]->setText(form.*kCatalogAdvancedFields[i].column);
    s.availability = form.availability;
    s.delivery = form.delivery;
    s.materialType = form.materialType;
    s.language = form.language;
    s.format = form.format;
    s.sort = form.sort;
    s.libraryId = form.libraryId;
}

OpacStringPairs SearchPage::criteria(int page) const {
    return catalogSearchCriteria(form(), page);
}

const OpacStringPairs& SearchPage::lastQuery() const {
    return _state->lastQuery;
}
int SearchPage::requestSerial() const {
    return _state->requestSerial;
}
const Json& SearchPage::facets() const {
    return _state->facets;
}
bool SearchPage::advancedOpen() const {
    return _state->advancedOpen;
}
QWidget* SearchPage::resultsArea() const {
    return _state->results ? _state->resultsArea : nullptr;
}
AdvancedSearchPanel* SearchPage::advancedPanel() const {
    return _state->panel;
}
SavedSearchCard* SearchPage::savedSearchCard() const {
    return _state->card;
}

// The keys are the request's names, such as "material_type", not those of the members. An unknown
// key changes nothing. The new value is shown at once but takes effect with the next search.
void SearchPage::setSelect(const QString& key, const QString& value) {
    SearchPageState& s = *_state;
    QString* target = key == QLatin1String("availability")    ? &s.availability
                      : key == QLatin1String("delivery")      ? &s.delivery
                      : key == QLatin1String("material_type") ? &s.materialType
                      : key == QLatin1String("language")      ? &s.language
                      : key == QLatin1String("format")        ? &s.format
                      : key == QLatin1String("sort")          ? &s.sort
                      : key == QLatin1String("library_id")    ? &s.libraryId
                                                              : nullptr;
    if (target)
        *target = value;
    render();
}

// A scanned ISBN joins the form's other criteria: the ISBN field gets it, the panel opens.
QCoro::Task<> SearchPage::scan() {
    QPointer<SearchPage> self(this);
    const std::optional<QString> isbn = co_await IsbnScannerPage::scan(this);
    if (!isbn || !self)
        co_return;
    SearchPageState& s = *self->_state;
    for (int i = 0; i < s.fields.size(); ++i) {
        // The ISBN field is found by comparing member pointers, so its place in the list does not
        // matter.
        if (kCatalogAdvancedFields[i].column == &CatalogSearchForm::isbn)
            s.fields[i]->setText(*isbn);
    }
    s.advancedOpen = true;
    self->render();
    // After the field is filled, since the search reads its criteria from the widgets.
    self->search(1, true);
}

void SearchPage::search(int requestedPage, bool scrollToResults) {
    opacLaunch(runSearch(requestedPage, scrollToResults), QStringLiteral("Catalog search"));
}

// Up to the first co_await this runs within the caller, so members can be used directly.
// Afterwards the page may be deleted or a newer search may have begun, and the code uses locals or
// tests self first.
QCoro::Task<> SearchPage::runSearch(int page, bool scroll) {
    SearchPageState& s = *_state;
    s.requestedPage = page;
    // Criteria and page size are fixed here, so edits made during the wait do not change how the
    // reply is read.
    const OpacStringPairs criteria = this->criteria(page);
    const int perPage = s.perPage;
    // Outdates the searches still waiting. With search 4 under way, this one becomes 5, and the
    // reply to 4 is later dropped because 4 is no longer requestSerial.
    const int serial = ++s.requestSerial;
    s.lastQuery = criteria;
    opacLaunch(OpacDiagnostics::log(QString::fromLatin1("Catalog search requested page=%1 fields=%2")
                                        .arg(page)
                                        .arg(catalogSearchFieldsText(criteria))),
               QString::fromLatin1("Catalog search log"));
    const QString branch = s.libraryId;
    OpacApi* client = api;
    // Asked for first: the request is on its way while the skeleton is made.
    QCoro::Task<Json> request =
        branch.isEmpty() ? client->search(criteria) : client->searchInLibrary(criteria, branch);
    // Replaces the earlier results at once: the old rows give way to the skeleton, and they do not
    // come back if this search fails.
    s.results = SearchPageState::Results{SearchPageState::Results::Phase::Waiting, serial, Json()};
    ++s.resultsVersion;
    render();
    // Waits a frame, so that the skeleton has been shown and the results area has a position to
    // scroll to.
    if (scroll)
        opacAfterFrame(this, [this] { scrollToResults(); });

    QPointer<SearchPage> self(this);
    std::optional<Json> reply;
    try {
        Json answer = co_await std::move(request);
        // Items that are no list of records are a reply that cannot be read, not an empty result.
        opacReplyObjects(answer, "items");
        reply = std::move(answer);
    } catch (const std::exception&) {
        // Shown by the results area only; the client has logged the failure. A branch that cannot be
        // sent as a header ends here too.
    }
    if (reply) {
        // The facets belong to the newest search only. The log entry below is written for an
        // outdated reply as well, and even when the page is gone.
        if (self && serial == self->_state->requestSerial)
            self->_state->facets = jsonObject(*reply, "facets");
        const Json& pagination = jsonObject(*reply, "pagination");
        // Used for the log: the server's total if given, else the number of items, else 0. A reply
        // with 7 items and no total is logged as 7. It is counted before the list is cut.
        const std::int64_t total = pagination.contains("total") ? jsonInt(pagination, "total")
                                   : reply->contains("items") ? std::int64_t(jsonList(*reply, "items").size())
                                                              : 0;
        QString pageText;
        for (const auto& [key, value] : criteria) {
            if (key == QLatin1String("page"))
                pageText = value;
        }
        opacLaunch(
            OpacDiagnostics::log(
                QString::fromLatin1("Catalog search completed page=%1 total=%2").arg(pageText).arg(total)),
            QString::fromLatin1("Catalog search log"));
    }
    // Everything below changes the page, so it is left to the newest search. The page is tested
    // first, because reading the serial needs it.
    if (!self || serial != self->_state->requestSerial)
        co_return;
    SearchPageState& now = *self->_state;
    // The results are present here: a matching serial means they are still the ones this call put
    // in place as Waiting.
    now.results->phase =
        reply ? SearchPageState::Results::Phase::Replied : SearchPageState::Results::Phase::Failed;
    if (reply) {
        // The page draws what it asked for: a reply with more items than its page size is cut.
        if (auto items = reply->find("items"); items != reply->end() && items->is_array())
            jsonKeepHead(*items, std::size_t(qMax(1, perPage)));
        now.results->reply = std::move(*reply);
    }
    // Without this second step render() would take the results for drawn and leave the skeleton
    // standing.
    ++now.resultsVersion;
    self->render();
}

void SearchPage::clear() {
    SearchPageState& s = *_state;
    // Starts from the current form, so whatever CatalogSearchForm::clear() does not touch is put
    // back unchanged. The page size stays too, as applyForm() ignores it.
    CatalogSearchForm empty = form();
    empty.clear();
    applyForm(empty);
    s.requestedPage = 1;
    s.advancedOpen = false;
    render();
    // Clearing also searches, so the results match the emptied form.
    search();
}

void SearchPage::scrollToResults() {
    SearchPageState& s = *_state;
    if (!s.results || !s.resultsArea->isVisible())
        return;
    QWidget* content = _scroll->widget();
    // Applies pending layout changes first; otherwise the position and the scroll range could date
    // from before the results were filled.
    if (content->layout())
        content->layout()->activate();
    QScrollBar* bar = _scroll->verticalScrollBar();
    const int top = s.resultsArea->mapTo(content, QPoint(0, 0)).y();
    // Stops short of the area by 4 percent of the visible height. With the area at 600 and a
    // viewport of 800 the target is 600 - 32 = 568; if the bar ends at 500, it is 500.
    const int target =
        qBound(bar->minimum(), top - int(_scroll->viewport()->height() * 0.04), bar->maximum());
    // Two animations on one scroll bar would pull against each other, so the earlier one ends
    // first and thereby deletes itself.
    if (s.scroll)
        s.scroll->stop();
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(350);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    s.scroll = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Brings the widgets in line with the state and starts no search, so it can run as often as
// needed. Costly parts are guarded by the shown values, and handlers call it after changing the
// state.
void SearchPage::render() {
    SearchPageState& s = *_state;
    const QString lang = opacLanguageOf(this);
    const auto text = [&](const char* key) { return OpacStrings::get(lang, QString::fromLatin1(key)); };
    const OpacColorScheme scheme = opacSchemeOf(this);
    // Only the fixed texts are set here. shownLanguage is not updated yet, because the results
    // test it again further down.
    if (lang != s.shownLanguage) {
        s.query->setPlaceholderText(text("hint"));
        s.query->setAccessibleName(text("hint"));
        opacSetDecorativeAction(s.searchIcon, text("search"));
        s.submitIcon->setToolTip(text("search"));
        s.submitIcon->setText(text("search"));
        if (s.scanIcon) {
            s.scanIcon->setToolTip(text("scanIsbn"));
            s.scanIcon->setText(text("scanIsbn"));
        }
        s.clear->setText(text("clear"));
        s.submit->setText(text("search"));
    }
    // Style sheets re-polish their widgets: set them only when the theme changed.
    const QString look = scheme.primary.name() + (scheme.dark ? QStringLiteral("d") : QStringLiteral("l"));
    if (look != s.shownLook) {
        s.shownLook = look;
        s.clear->setStyleSheet(opacTextButtonStyle(this));
        s.submit->setStyleSheet(opacFilledButtonStyle(this));
        s.submit->setIcon(opacGlyphIcon(kSearchGlyph, scheme.onPrimary, 18));
        s.toggle->setStyleSheet(opacTextButtonStyle(this));
        // The toggle's icon is drawn in the primary colour, so a new theme makes it out of date
        // even though the panel has not moved.
        s.shownToggle.reset();
    }
    s.toggle->setText(text("advancedSearch"));
    if (s.shownToggle != s.advancedOpen) {
        s.shownToggle = s.advancedOpen;
        s.toggle->setIcon(opacGlyphIcon(s.advancedOpen ? kExpandLess : kTune, scheme.primary, 20));
    }
    opacSetAccessibleExpanded(s.toggle, s.advancedOpen);

    // The panel is drawn from the page's values whenever it shows.
    if (s.advancedOpen)
        s.panel->setValues(
            {s.availability, s.delivery, s.materialType, s.language, s.format, s.sort, s.libraryId}, s.facets,
            lang);
    s.panel->setVisible(s.advancedOpen);

    s.card->setVisible(savedSearches && s.savedSearchesAvailable);
    // isVisibleTo() asks whether the card would show along with the page, so it is also filled
    // when the page itself is still hidden.
    if (s.card->isVisibleTo(this))
        s.card->render(
            {lang, s.savingSearch,
             s.savedSearchMessage ? std::optional<QString>(OpacStrings::get(lang, *s.savedSearchMessage))
                                  : std::nullopt,
             s.savedSearchList},
            [this](const Json& saved) { _applySavedSearch(saved); },
            [this](const Json& saved) {
                opacLaunch(_deleteSavedSearch(saved), QStringLiteral("Delete saved search"));
            });

    // The rows hold texts in the old language, so they are built again. This must precede the
    // assignment below, and that must precede renderResults(), because fillResults() reads
    // shownLanguage.
    if (lang != s.shownLanguage)
        s.shownResultsVersion = -1;
    s.shownLanguage = lang;
    renderResults();
}

void SearchPage::renderResults() {
    SearchPageState& s = *_state;
    // Nothing new to draw: the rows stay as they are, and the area shows if there has been a
    // search. This keeps a render at each keystroke cheap.
    if (!s.results || s.shownResultsVersion == s.resultsVersion) {
        s.resultsArea->setVisible(s.results.has_value());
        return;
    }
    s.shownResultsVersion = s.resultsVersion;
    // Filled while hidden and shown once, its new widgets with it, at once (so that a scroll after
    // this frame measures what the member sees): a widget shown inside a shown one lays out every
    // layout above it, and one shown before its parent has laid it out lays its texts out at its
    // default width first; twenty rows shown one by one did both twenty times.
    s.resultsArea->hide();
    fillResults();
    s.resultsArea->show();
}

// Builds the area's content from scratch for the current phase. Called by renderResults() alone,
// which makes sure that results exist and that the area is hidden meanwhile.
void SearchPage::fillResults() {
    SearchPageState& s = *_state;
    // The constructor gave the area a QVBoxLayout, which this cast relies on.
    auto* layout = static_cast<QVBoxLayout*>(s.resultsArea->layout());
    opacClearLayout(layout);
    const QString lang = s.shownLanguage;
    const auto text = [&](const char* key) { return OpacStrings::get(lang, QString::fromLatin1(key)); };
    QWidget* area = s.resultsArea;
    switch (s.results->phase) {
    case SearchPageState::Results::Phase::Waiting: {
        auto* skeleton = new BookSkeleton(area);
        skeleton->setObjectName(QStringLiteral("catalog-search-skeleton"));
        layout->addWidget(skeleton);
        return;
    }
    case SearchPageState::Results::Phase::Failed: {
        // Trying again goes through search(), so it reads the form as it stands then, including
        // edits made since the failure.
        layout->addWidget(opacLoadErrorState(
            this, area, QStringLiteral("catalog-search-error"), [this] { search(); },
            QStringLiteral("searchLoadError")));
        return;
    }
    case SearchPageState::Results::Phase::Replied:
        break;
    }
    const Json& reply = s.results->reply;
    const Json& items = jsonList(reply, "items");
    if (items.empty()) {
        auto* empty = new QLabel(
            catalogSearchIsLibraryBrowse(s.lastQuery) ? text("emptyLibrary") : text("empty"), area);
        empty->setObjectName(QStringLiteral("catalog-search-empty"));
        empty->setTextFormat(Qt::PlainText);
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 24, 0, 24);
        layout->addWidget(empty);
        return;
    }
    // Every cover is asked for before the rows are made: the fetches run while they are built.
    for (const Json& item : items) {
        if (item.is_object())
            OpacCoverThumbnail::prefetch(jsonMember(item, "coverUrl"));
    }
    const Json& pagination = jsonObject(reply, "pagination");
    // Without a total from the server the number of items in hand is shown, so 20 rows are
    // announced as 20.
    const std::int64_t total = jsonInt(pagination, "total", std::int64_t(items.size()));

    auto* header = new QWidget(area);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(text("searchAndBrowse"), header);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    headerRow->addWidget(title, 1);
    const QString count = QString::number(total) + QLatin1Char(' ') + text("itemsLabel");
    auto* chip = new QLabel(count, header);
    chip->setObjectName(QStringLiteral("catalog-search-total"));
    chip->setTextFormat(Qt::PlainText);
    chip->setAccessibleName(count);
    chip->setAlignment(Qt::AlignCenter);
    // A pill in every script and theme: the style drops a corner radius above half the height, and
    // a label's own height follows its font.
    chip->setFixedHeight(28);
    // The radius of 14 is half the fixed height of 28. The style is made in a callback, so that
    // the colours come from the scheme in force when it runs.
    opacFollowThemeStyle(chip, [chip] {
        const OpacColorScheme scheme = opacSchemeOf(chip);
        return QStringLiteral("QLabel { background: %1; color: %2; border-radius: 14px; padding: 0 12px;"
                              " font-weight: 600; }")
            .arg(scheme.secondaryContainer.name(), scheme.onSecondaryContainer.name());
    });
    headerRow->addWidget(chip, 0, Qt::AlignVCenter);
    layout->addWidget(header);

    for (const Json& item : items) {
        if (!item.is_object())
            continue;
        layout->addWidget(new BookListTile(item, api, area));
    }

    auto* pager = new OpacDataPagination(lang, area);
    pager->setObjectName(QStringLiteral("catalog-search-pagination"));
    // Missing paging details fall back to the page asked for, a single last page and the chosen
    // page size, so the pager works with a reply that has no pagination.
    pager->setPaging(jsonInt(pagination, "page", s.requestedPage), jsonInt(pagination, "last_page", 1),
                     jsonIntSaturated(pagination, "per_page", s.perPage), total, {10, 20, 50});
    connect(pager, &OpacDataPagination::pageChanged, this, [this](qint64 page) { search(int(page)); });
    // The size is stored before the search starts, because form() takes it from the state.
    connect(pager, &OpacDataPagination::perPageChanged, this, [this](int size) {
        _state->perPage = size;
        render();
        search();
    });
    layout->addWidget(pager);
}

// The saved-search card.

Json SearchPage::_savableCriteria() const {
    return catalogSavableCriteria(form());
}

// Fetches the list for the card, at the start and again after a save or a deletion. It catches its
// own failures and leaves savedSearchMessage alone, so callers can set their message afterwards.
QCoro::Task<> SearchPage::_loadSavedSearches() {
    if (!savedSearches)
        co_return;
    QPointer<SearchPage> self(this);
    OpacApi* client = api;
    try {
        // A secure store that cannot be read fails the load like a failed request: the caller (a
        // save or a deletion that went through) hears nothing of it.
        const bool signedIn = co_await client->isAuthenticated();
        if (!self)
            co_return;
        if (!signedIn) {
            // Signed out, the card is hidden. The list itself is left as it was.
            _state->savedSearchesAvailable = false;
            render();
            co_return;
        }
        const Json reply = co_await client->get(QString::fromLatin1("/saved-searches"));
        if (!self)
            co_return;
        QList<Json> list;
        // An entry that is no object becomes an empty one rather than being dropped, so the card
        // can expect objects throughout.
        for (const Json& saved : jsonList(reply, "data"))
            list << (saved.is_object() ? saved : Json::object());
        _state->savedSearchList = std::move(list);
        _state->savedSearchesAvailable = true;
        render();
    } catch (const std::exception& error) {
        opacLaunch(OpacDiagnostics::error(QString::fromLatin1("Load saved searches"), error),
                   QString::fromLatin1("Load saved searches"));
        if (!self)
            co_return;
        // After a failure the card still shows, with the list it had before, so that a search can
        // be saved all the same.
        _state->savedSearchesAvailable = true;
        render();
    }
}

QCoro::Task<> SearchPage::_saveSearch() {
    SearchPageState& s = *_state;
    const QString name = s.card->nameField()->text().trimmed();
    // Outer spaces are no name. The flag stops a second save while the first is under way.
    if (name.isEmpty() || s.savingSearch)
        co_return;
    // Taken before the wait, so edits made during the request do not get into what is saved.
    const Json criteria = catalogCriteriaToSave(_savableCriteria(), name);
    s.savingSearch = true;
    s.savedSearchMessage.reset();
    render();
    QPointer<SearchPage> self(this);
    OpacApi* client = api;
    std::optional<QString> message;
    Json body = Json::object();
    // The JSON value takes a standard string; toStdString() converts the name to UTF-8.
    body["name"] = name.toStdString();
    body["criteria"] = criteria;
    try {
        co_await client->post(QString::fromLatin1("/saved-searches"), std::move(body));
        message = QString::fromLatin1("searchSaved");
    } catch (const std::exception& error) {
        opacLaunch(OpacDiagnostics::error(QString::fromLatin1("Save catalog search"), error),
                   QString::fromLatin1("Save catalog search"));
        message = QString::fromLatin1("savedSearchSaveFailed");
    }
    if (!self)
        co_return;
    // The reload after a save that went through is not the save: it reports nothing of its own.
    if (*message == QLatin1String("searchSaved")) {
        // Clearing the field triggers a render. savingSearch stays set through the reload as well,
        // so another save cannot start until the list is up to date.
        self->_state->card->nameField()->clear();
        co_await self->_loadSavedSearches();
        if (!self)
            co_return;
    }
    // Message and flag are set together at the end, so the status line appears with the reloaded
    // list, or right away after a failure.
    self->_state->savedSearchMessage = message;
    self->_state->savingSearch = false;
    self->render();
}

void SearchPage::_applySavedSearch(const Json& savedSearch) {
    const Json criteria = jsonObject(savedSearch, "criteria");
    // The current form goes in as the base, and the result replaces the page's input before the
    // search reads it.
    applyForm(catalogFormFromSavedSearch(form(), criteria));
    _state->advancedOpen = catalogSavedSearchOpensPanel(criteria);
    render();
    search(1, true);
}

// Takes the saved search by value: the wait outlasts the callback that passed it, and the card's
// list may be replaced meanwhile.
QCoro::Task<> SearchPage::_deleteSavedSearch(Json savedSearch) {
    const QString lang = opacLanguageOf(this);
    const auto text = [&](const char* key) { return OpacStrings::get(lang, QString::fromLatin1(key)); };
    const QString name = jsonText(savedSearch, "name").trimmed();
    const QString id = jsonText(savedSearch, "id");
    // A saved search without an id cannot be named in a path: nothing is asked or sent.
    if (id.isEmpty())
        co_return;
    QPointer<SearchPage> self(this);
    OpacApi* client = api;
    const bool confirmed = co_await showOpacConfirmationDialog(
        this, text("deleteSavedSearch"),
        text("deleteSavedSearchConfirm").replace(QString::fromLatin1("{name}"), name), text("delete"),
        text("cancel"), OpacGlyph::DeleteOutline, true);
    // Declining sends nothing and leaves an earlier status message in place.
    if (!confirmed || !self)
        co_return;
    std::optional<QString> message;
    try {
        co_await client->deleteRequest(opacSavedSearchPath(id));
        message = QString::fromLatin1("savedSearchDeleted");
    } catch (const std::exception& error) {
        opacLaunch(OpacDiagnostics::error(QString::fromLatin1("Delete saved search"), error),
                   QString::fromLatin1("Delete saved search"));
        message = QString::fromLatin1("savedSearchDeleteFailed");
    }
    if (!self)
        co_return;
    // The reload after a deletion that went through is not the deletion: it reports nothing.
    if (*message == QLatin1String("savedSearchDeleted")) {
        // Fetched before the message is set, so the list no longer comes from before the deletion
        // when the member is told of it. After a failure the list stays and only the message
        // changes.
        co_await self->_loadSavedSearches();
        if (!self)
            co_return;
    }
    self->_state->savedSearchMessage = message;
    self->render();
}

} // namespace opac
