/*
 * Builds a form for renaming a saved search and changing its keywords, and sends the change to the
 * server. The constructor creates the widgets and keeps the trimmed starting texts; each edit then
 * runs render(), which derives enabled states, button text and error line from _saving, _errorText
 * and canSave(). Saving is a coroutine that sets _saving, awaits the request and then either
 * finishes the dialog or puts an error into the form. The dialog can be destroyed during that
 * wait, so the coroutine continues on local copies and a QPointer.
 */
#include "catalog/saved_search_editor_dialog.h"

#include "catalog/catalog_search_criteria.h"
#include "core/opac_diagnostics.h"
#include "core/opac_paths.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_modal_barrier.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_text_field.h"
#include "widgets/opac_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

constexpr OpacGlyph kSaveGlyph = OpacGlyph(0xe161);
constexpr int kContentWidth = 520;
constexpr int kInset = 20;

// A QPointer turns null by itself when the dialog is destroyed, so current() cannot return a
// dangling pointer. A dialog created later replaces the entry.
QPointer<SavedSearchEditorDialog> gCurrent;

} // namespace

SavedSearchEditorDialog::SavedSearchEditorDialog(OpacApi* api, Json savedSearch, QWidget* parent)
    : OpacBarrierDialog(parent), api(api), savedSearch(std::move(savedSearch)) {
    setObjectName(QStringLiteral("saved-search-editor"));
    setAttribute(Qt::WA_WindowPropagation);
    setModal(false); // the barrier stands in for modality
    const QString lang = opacLanguageOf(parent);
    if (parent) {
        setLayoutDirection(parent->layoutDirection());
        setLocale(parent->locale());
    }
    const auto text = [&](const char* key) { return OpacStrings::get(lang, QString::fromLatin1(key)); };
    setWindowTitle(text("editSavedSearch"));
    const OpacColorScheme scheme = opacSchemeOf(parent);

    // Read through this->, because the parameter of the same name was moved into the member and no
    // longer holds the data.
    const Json& criteria = jsonObject(this->savedSearch, "criteria");
    // Trimmed like normalizedName() and normalizedKeywords(), so outer spaces in the stored texts
    // do not by themselves make isDirty() true.
    _initialName = jsonText(this->savedSearch, "name").trimmed();
    _initialKeywords = jsonText(criteria, "q").trimmed();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    auto* titleRow = new QHBoxLayout();
    _title = new QLabel(text("editSavedSearch"), this);
    _title->setTextFormat(Qt::PlainText);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::Bold);
    _title->setFont(titleFont);
    titleRow->addWidget(_title, 1);
    _closeButton = new QToolButton(this);
    _closeButton->setObjectName(QStringLiteral("saved-search-editor-close"));
    _closeButton->setIcon(opacGlyphIcon(OpacGlyph::Close, scheme.onSurface, 20));
    _closeButton->setIconSize(QSize(20, 20));
    _closeButton->setAutoRaise(true);
    _closeButton->setToolTip(text("close"));
    _closeButton->setAccessibleName(text("close"));
    connect(_closeButton, &QToolButton::clicked, this, [this] { _close(); });
    titleRow->addWidget(_closeButton);
    layout->addLayout(titleRow);

    _name = new OpacTextField(text("name"), this);
    _name->setObjectName(QStringLiteral("saved-search-editor-name"));
    _name->setRequired(true);
    _name->setMaxLength(160);
    _name->setCounterShown(true);
    _name->setText(_initialName);
    _name->setMinimumWidth(qMin(kContentWidth, 360));
    layout->addWidget(_name);
    _keywords = new OpacTextField(text("keywords"), this);
    _keywords->setObjectName(QStringLiteral("saved-search-editor-keywords"));
    _keywords->setText(_initialKeywords);
    layout->addWidget(_keywords);
    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("saved-search-editor-error"));
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.error.name()));
    _error->hide();
    layout->addWidget(_error);
    // Connected only after both setText() calls above: render() uses the buttons and the spinner,
    // which are created further down.
    connect(_name, &QLineEdit::textChanged, this, [this] { render(); });
    connect(_keywords, &QLineEdit::textChanged, this, [this] { render(); });
    // "Next" on the name, "done" on the keywords.
    connect(_name, &QLineEdit::returnPressed, this, [this] { _keywords->setFocus(Qt::TabFocusReason); });
    // Enter takes the same path as the save button. _save() tests canSave() itself, so an
    // unchanged or nameless form sends nothing.
    connect(_keywords, &QLineEdit::returnPressed, this,
            [this] { opacLaunch(_save(), QStringLiteral("Saved search update")); });

    auto* actions = new QHBoxLayout();
    actions->addStretch();
    _cancel = new QPushButton(text("cancel"), this);
    _cancel->setObjectName(QStringLiteral("saved-search-editor-cancel"));
    _cancel->setStyleSheet(opacTextButtonStyle(parent));
    _saveButton = new QPushButton(text("save"), this);
    _saveButton->setObjectName(QStringLiteral("saved-search-editor-save"));
    _saveButton->setStyleSheet(opacFilledButtonStyle(parent));
    _saveButton->setIcon(opacGlyphIcon(kSaveGlyph, scheme.onPrimary, 18));
    _spinner = new OpacButtonSpinner(_saveButton, 16);
    // Enter belongs to the fields, never to a default button.
    for (QPushButton* button : {_cancel, _saveButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setCursor(Qt::PointingHandCursor);
    }
    connect(_cancel, &QPushButton::clicked, this, [this] { _close(); });
    connect(_saveButton, &QPushButton::clicked, this,
            [this] { opacLaunch(_save(), QStringLiteral("Saved search update")); });
    actions->addWidget(_cancel);
    actions->addWidget(_saveButton);
    layout->addLayout(actions);

    if (parent && parent->window()) {
        QWidget* window = parent->window();
        // A click outside never closes the editor; Escape on the barrier follows the dialog's rule.
        installBarrier(window)->setClickCloses(false);
        // The extra 48 is the layout's left and right margin of 24 each. A window 1000 wide gives
        // min(568, 960) = 568, one 600 wide gives 560, and one 300 wide gives 260, which the next
        // line raises to 280.
        const int width = qMin(kContentWidth + 48, window->width() - 2 * kInset);
        setFixedWidth(qMax(width, 280));
    }
    gCurrent = this;
    render();
}

SavedSearchEditorDialog* SavedSearchEditorDialog::current() {
    // A dialog that was closed but not yet destroyed is still in gCurrent, so visibility is tested
    // too.
    return gCurrent && gCurrent->isVisible() ? gCurrent.data() : nullptr;
}

void SavedSearchEditorDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    _name->setFocus(Qt::OtherFocusReason);
}

QString SavedSearchEditorDialog::normalizedName() const {
    return _name->text().trimmed();
}
QString SavedSearchEditorDialog::normalizedKeywords() const {
    return _keywords->text().trimmed();
}
bool SavedSearchEditorDialog::isDirty() const {
    // Outer spaces do not count: with the initial name "Poetry", typing " Poetry " is no change,
    // and undoing an edit by hand makes the form unchanged again.
    return normalizedName() != _initialName || normalizedKeywords() != _initialKeywords;
}
bool SavedSearchEditorDialog::canSave() const {
    // Empty keywords are accepted, an empty name is not. Without an id there is no path to send
    // the update to, so such a saved search cannot be saved however it is edited.
    return !_saving && !normalizedName().isEmpty() && isDirty() && !jsonText(savedSearch, "id").isEmpty();
}

void SavedSearchEditorDialog::render() {
    const QString lang = opacLanguageOf(parentWidget());
    _closeButton->setEnabled(!_saving);
    _cancel->setEnabled(!_saving);
    _name->setEnabled(!_saving);
    _keywords->setEnabled(!_saving);
    _saveButton->setText(OpacStrings::get(lang, _saving ? QStringLiteral("saving") : QStringLiteral("save")));
    _spinner->setBusy(_saving, opacSchemeOf(parentWidget()).onPrimary);
    _saveButton->setEnabled(canSave());
    _error->setVisible(_errorText.has_value());
    _error->setText(_errorText.value_or(QString()));
}

void SavedSearchEditorDialog::_close() {
    // Ignored while the request runs, so that its outcome still reaches the form. Unlike
    // allowsOutsideClose() this does not test isDirty(): the close and cancel buttons discard
    // changes.
    if (!_saving)
        done(QDialog::Rejected);
}

QCoro::Task<> SavedSearchEditorDialog::_save() {
    // Also keeps a second Enter from sending a second request, because canSave() is false once
    // _saving is set.
    if (!canSave())
        co_return;
    _saving = true;
    _errorText.reset();
    render();
    const QString id = jsonText(savedSearch, "id");
    const QString lang = opacLanguageOf(parentWidget());
    // Body, id and language are taken before the wait; afterwards the fields may be gone.
    const Json body = savedSearchUpdateBody(savedSearch, normalizedName(), normalizedKeywords());
    opacLaunch(OpacDiagnostics::log(QString::fromLatin1("Saved search update requested id=") + id),
               QString::fromLatin1("Saved search update"));
    QPointer<SavedSearchEditorDialog> self(this);
    OpacApi* client = api;
    bool updated = false;
    try {
        co_await client->put(opacSavedSearchPath(id), body);
        updated = true;
    } catch (const std::exception& error) {
        // Logged from locals before self is tested, so a failure is recorded even when the dialog
        // no longer exists.
        opacLaunch(OpacDiagnostics::error(QString::fromLatin1("Saved search update id=") + id, error),
                   QString::fromLatin1("Saved search update"));
    }
    if (updated) {
        opacLaunch(OpacDiagnostics::log(QString::fromLatin1("Saved search update completed id=") + id),
                   QString::fromLatin1("Saved search update"));
        // Calls done() directly, since _close() would refuse: _saving is still true here.
        if (self)
            self->done(QDialog::Accepted);
        co_return;
    }
    if (!self)
        co_return;
    // Only a failure gets here. Clearing _saving unlocks the fields with the typed text intact,
    // and the error stays until the next _save() resets it.
    self->_saving = false;
    self->_errorText = OpacStrings::get(lang, QString::fromLatin1("savedSearchUpdateFailed"));
    self->render();
}

QCoro::Task<bool> editOpacSavedSearch(QWidget* context, OpacApi* api, Json savedSearch) {
    co_return co_await opacAwaitDialog(new SavedSearchEditorDialog(api, std::move(savedSearch), context));
}

} // namespace opac
