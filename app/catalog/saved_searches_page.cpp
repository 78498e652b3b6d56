/*
 * Shows the saved searches fetched from the server, one card each with run, edit and delete
 * buttons, and a second page that runs one of them. _load() starts a numbered request, load()
 * stores its outcome, and render() rebuilds the whole body from _loadState, _answer and
 * _deletingId. Editing and deleting are coroutines that wait for a dialog and reload the list on
 * success. Since render() discards the cards they were started from, they hold their own copy of
 * the saved search and reach the page through a QPointer after a wait.
 */
#include "catalog/saved_searches_page.h"

#include "catalog/catalog_search_criteria.h"
#include "catalog/saved_search_editor_dialog.h"
#include "catalog/search_page.h"
#include "core/opac_diagnostics.h"
#include "core/opac_paths.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "widgets/error_state.h"
#include "widgets/opac_clear_layout.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_menu_popup.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

constexpr OpacGlyph kPlay = OpacGlyph(0xe037);
constexpr OpacGlyph kEdit = OpacGlyph(0xe3c9);
constexpr OpacGlyph kDelete = OpacGlyph(0xe872);
constexpr OpacGlyph kSearchOff = OpacGlyph(0xea76);

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

SavedSearchesPage::SavedSearchesPage(OpacApi* api, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), api(api), onBack(std::move(onBack)) {
    setObjectName(QStringLiteral("saved-searches-page"));
    _body = pagestyle::scrollingPageContent(this);
    _layout = new QVBoxLayout(_body);
    _layout->setContentsMargins(20, 20, 20, 20);
    _layout->setSpacing(12);
    // Must come last, as _load() renders at once and needs _body and _layout.
    _load();
}

void SavedSearchesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Rebuilds the body at each show, so texts and colours are looked up again.
    render();
}

// Starts a load and outdates those before it. _answer is left alone, so a reload keeps the old
// cards on screen instead of the progress circle; after a failure it is empty, and a retry shows
// the circle.
void SavedSearchesPage::_load() {
    _loadState = Load::Waiting;
    const int serial = ++_loadSerial;
    render();
    opacLaunch(load(serial), QStringLiteral("Load saved searches"));
}

QCoro::Task<> SavedSearchesPage::load(int serial) {
    QPointer<SavedSearchesPage> self(this);
    OpacApi* client = api;
    std::optional<Json> reply;
    try {
        reply = co_await client->get(QString::fromLatin1("/saved-searches"));
    } catch (const std::exception& error) {
        opacLaunch(OpacDiagnostics::error(QString::fromLatin1("Load saved searches"), error),
                   QString::fromLatin1("Load saved searches"));
    }
    // Drops a reply that a newer load has overtaken: if load 1 answers after load 2 was started,
    // its serial 1 no longer equals _loadSerial 2. The page itself is tested first, since reading
    // _loadSerial needs it.
    if (!self || serial != self->_loadSerial)
        co_return;
    if (reply) {
        self->_loadState = Load::Answered;
        self->_answer = jsonList(*reply, "data");
    } else {
        self->_loadState = Load::Failed;
        self->_answer.reset();
    }
    self->render();
}

void SavedSearchesPage::render() {
    // Everything is rebuilt, so no pointer to a card or button may be kept across a render().
    opacClearLayout(_layout);
    const QString lang = opacLanguageOf(this);
    const auto text = [&](const char* key) { return OpacStrings::get(lang, QString::fromLatin1(key)); };
    if (_loadState == Load::Failed) {
        _layout->addWidget(
            opacLoadErrorState(this, _body, QStringLiteral("saved-searches-error"), [this] { _load(); }));
        _layout->addStretch(1);
        return;
    }
    // Tests the answer rather than Load::Waiting, so that the circle appears only when there is no
    // earlier list to show.
    if (!_answer) {
        _layout->addStretch(1);
        auto* progress = new OpacProgressCircle(36, _body);
        progress->setObjectName(QStringLiteral("saved-searches-loading"));
        _layout->addWidget(progress, 0, Qt::AlignCenter);
        _layout->addStretch(1);
        return;
    }
    auto* heading = new QWidget(_body);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 8);
    headingRow->setSpacing(12);
    headingRow->addWidget(pagestyle::backButton(heading, QStringLiteral("saved-searches-page-back"), [this] {
        if (onBack)
            onBack();
    }));
    auto* title = plainLabel(text("savedSearches"), heading);
    QFont headline = title->font();
    headline.setPixelSize(24);
    headline.setWeight(QFont::Bold);
    title->setFont(headline);
    headingRow->addWidget(title, 1);
    _layout->addWidget(heading);

    if (_answer->empty()) {
        auto* icon = new QLabel(_body);
        icon->setObjectName(QStringLiteral("saved-searches-empty-icon"));
        icon->setPixmap(opacGlyphPixmap(kSearchOff, pagestyle::mutedText(this), 36, devicePixelRatioF()));
        _layout->addSpacing(24);
        _layout->addWidget(icon, 0, Qt::AlignHCenter);
        auto* empty = plainLabel(text("noSavedSearches"), _body);
        empty->setObjectName(QStringLiteral("saved-searches-empty"));
        empty->setAlignment(Qt::AlignCenter);
        _layout->addWidget(empty);
    }
    // An entry that is no object still gets a card, built from an empty object: without an id its
    // edit and delete buttons are disabled.
    for (const Json& saved : *_answer)
        _layout->addWidget(card(saved.is_object() ? saved : Json::object(), lang));
    _layout->addStretch(1);
}

QWidget* SavedSearchesPage::card(const Json& saved, const QString& lang) {
    const auto text = [&](const char* key) { return OpacStrings::get(lang, QString::fromLatin1(key)); };
    const QString id = jsonText(saved, "id");
    auto* frame = new QFrame(_body);
    frame->setObjectName(QStringLiteral("saved-search-") + id);
    frame->setProperty("opacCard", true);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(4);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    // Names and criteria of any length keep to their lines: the card's buttons stay on screen.
    auto* name = new OpacElidedText(jsonText(saved, "name"), 2, frame);
    name->setObjectName(QStringLiteral("saved-search-name"));
    QFont bold = name->font();
    bold.setWeight(QFont::DemiBold);
    bold.setPixelSize(16);
    name->setFont(bold);
    texts->addWidget(name);
    auto* line = new OpacElidedText(savedSearchCriteriaLine(jsonObject(saved, "criteria")), 2, frame);
    line->setObjectName(QStringLiteral("saved-search-criteria"));
    line->setMuted(true);
    texts->addWidget(line);
    row->addLayout(texts, 1);

    // The colour is given as a pointer to a member of the scheme and wrapped in a function, so it
    // is read from the frame's scheme when that function is called rather than fixed here.
    const auto iconButton = [frame](const QString& key, OpacGlyph glyph, QColor OpacColorScheme::*role,
                                    const QString& tip) {
        auto* button = pagestyle::iconButton(frame, key, glyph, tip, 22,
                                             [frame, role] { return opacSchemeOf(frame).*role; });
        button->setFixedSize(40, 40);
        return button;
    };
    auto* run =
        iconButton(QStringLiteral("saved-search-run"), kPlay, &OpacColorScheme::primary, text("runSearch"));
    // The click handlers capture copies: the reference handed in by render() is to a temporary
    // that ends with that call.
    connect(run, &QToolButton::clicked, this, [this, saved] { _run(saved); });
    auto* edit =
        iconButton(QStringLiteral("saved-search-edit"), kEdit, &OpacColorScheme::onSurface, text("edit"));
    // Without an id it cannot be named in a path: it runs, but is neither edited nor deleted.
    edit->setEnabled(!id.isEmpty());
    connect(edit, &QToolButton::clicked, this,
            [this, saved] { opacLaunch(_edit(saved), QStringLiteral("Edit saved search")); });
    row->addWidget(run);
    row->addWidget(edit);
    // The card under deletion shows progress in place of its delete button. The holder has the
    // buttons' 40 by 40 size, so the row does not shift, and 11 + 18 + 11 = 40 centres the circle
    // in it.
    if (_deletingId && *_deletingId == id) {
        auto* holder = new QWidget(frame);
        holder->setObjectName(QStringLiteral("saved-search-deleting"));
        holder->setFixedSize(40, 40);
        auto* progress = new OpacProgressCircle(18, holder);
        progress->move(11, 11);
        row->addWidget(holder);
    } else {
        auto* remove = iconButton(QStringLiteral("saved-search-delete"), kDelete, &OpacColorScheme::error,
                                  text("remove"));
        // One deletion at a time: while _deletingId is set, the delete buttons of the other cards
        // are disabled as well.
        remove->setEnabled(!_deletingId && !id.isEmpty());
        connect(remove, &QToolButton::clicked, this,
                [this, saved] { opacLaunch(_remove(saved), QStringLiteral("Delete saved search")); });
        row->addWidget(remove);
    }
    return frame;
}

void SavedSearchesPage::_run(const Json& savedSearch) {
    opacPushRoute(this, new SavedSearchResultsPage(api, jsonText(savedSearch, "name"),
                                                   jsonObject(savedSearch, "criteria")));
}

// Takes the saved search by value, since a render() during the wait can delete the card and the
// handler that held it.
QCoro::Task<> SavedSearchesPage::_edit(Json savedSearch) {
    QPointer<SavedSearchesPage> self(this);
    const QString lang = opacLanguageOf(this);
    const bool updated = co_await editOpacSavedSearch(this, api, std::move(savedSearch));
    // A dialog closed without an update leaves the list as it is, with no request and no message.
    if (!updated || !self)
        co_return;
    self->_load();
    opacPlainSnackBar(self, OpacStrings::get(lang, QString::fromLatin1("savedSearchUpdated")));
}

QCoro::Task<> SavedSearchesPage::_remove(Json savedSearch) {
    const QString lang = opacLanguageOf(this);
    const auto text = [&](const char* key) { return OpacStrings::get(lang, QString::fromLatin1(key)); };
    const QString id = jsonText(savedSearch, "id");
    if (id.isEmpty() || _deletingId)
        co_return;
    const QString name = jsonText(savedSearch, "name").trimmed();
    QPointer<SavedSearchesPage> self(this);
    OpacApi* client = api;
    const bool confirmed = co_await showOpacConfirmationDialog(
        this, text("deleteSavedSearch"),
        text("deleteSavedSearchConfirm").replace(QString::fromLatin1("{name}"), name), text("remove"),
        text("cancel"), OpacGlyph::DeleteOutline, true);
    // _deletingId is tested again after the dialog: another deletion can begin while the question
    // is open, and the member holds just one id.
    if (!confirmed || !self || self->_deletingId)
        co_return;
    // Set only once confirmed, then rendered, so that the card's button turns into the progress
    // circle before the request goes out.
    self->_deletingId = id;
    self->render();
    bool deleted = false;
    try {
        co_await client->deleteRequest(opacSavedSearchPath(id));
        deleted = true;
    } catch (const std::exception& error) {
        opacLaunch(OpacDiagnostics::error(QString::fromLatin1("Delete saved search"), error),
                   QString::fromLatin1("Delete saved search"));
    }
    if (!self)
        co_return;
    if (deleted) {
        self->_load();
        opacPlainSnackBar(self, text("savedSearchDeleted"));
    } else {
        opacPlainSnackBar(self, text("savedSearchDeleteFailed"));
    }
    // Reached after success and failure alike. Without the reset the delete buttons would stay
    // disabled, and without the render the change would not show.
    self->_deletingId.reset();
    self->render();
}

SavedSearchResultsPage::SavedSearchResultsPage(OpacApi* api, QString name, Json criteria, QWidget* parent)
    : QWidget(parent), api(api), name(std::move(name)), criteria(std::move(criteria)) {
    setObjectName(QStringLiteral("saved-search-results-page"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("saved-search-results-bar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 4);
    row->setSpacing(12);
    row->addWidget(pagestyle::backButton(bar, QStringLiteral("saved-search-results-back"),
                                         [this] { opacCloseRoute(this); }));
    // this->name here and this->criteria below, because the parameters were moved into the members
    // and no longer hold the values.
    auto* title = new OpacElidedLabel(this->name, bar);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("saved-search-results-title"));
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Bold);
    title->setFont(font);
    row->addWidget(title, 1);
    layout->addWidget(bar);
    // The query and branch arguments are empty, so the form is filled from the criteria alone. The
    // two false flags leave out the barcode button and the saved-search card.
    layout->addWidget(new SearchPage(api, QString(), QString(), this->criteria, false, false, this), 1);
}

} // namespace opac
