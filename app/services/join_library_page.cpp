/*
 * Shows the library registration form and sends it. The first show builds the widgets, puts back
 * kept entries and starts loading the settings, whose reply fills the country and library lists.
 * The load's stage, the choices and the messages live in _state, and render() copies them to the
 * widgets, so a handler changes _state first and then calls render(). Typed text stays in its
 * fields until submit() checks it and _send() posts it. Both requests suspend, so the code after
 * each one first checks that the page still exists.
 */
#include "services/join_library_page.h"

#include "core/opac_diagnostics.h"
#include "core/opac_display.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "services/join_library.h"
#include "services/member_services_style.h"
#include "widgets/error_state.h"
#include "widgets/opac_inline_notice.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_text_field.h"
#include "widgets/opac_theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace opac {

namespace {

// The dynamic property that ties a field to its error label: errorLine() writes it and showError()
// reads it.
const char* const kErrorLabel = "joinErrorLabel";

// The error line under a field, shown after a submit attempt.
QLabel* errorLine(QWidget* field, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Derived from the field's name, so the field must have been named before this is called.
    label->setObjectName(field->objectName() + QStringLiteral("-error"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    opacFollowThemeStyle(label, [label] {
        return QStringLiteral("color: %1; font-size: 12px;").arg(opacErrorColor(label).name());
    });
    label->hide();
    // Stored as a QObject pointer because showError() asks for exactly that type. The property
    // does not own the label; its parent does.
    field->setProperty(kErrorLabel, QVariant::fromValue(static_cast<QObject*>(label)));
    return label;
}

void showError(OpacTextField* field, const QString& message) {
    // A field without an error label still gets its error state below. An empty message hides the
    // label and clears that state.
    if (auto* label = qobject_cast<QLabel*>(field->property(kErrorLabel).value<QObject*>())) {
        label->setText(message);
        label->setVisible(!message.isEmpty());
    }
    field->setError(!message.isEmpty());
}

QPlainTextEdit* multiLine(const QString& key, int lines, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(key);
    // Tab leaves the field instead of typing a tab character, which keeps the form usable from the
    // keyboard.
    edit->setTabChangesFocus(true);
    // Fixed from the font at creation: with a line spacing of 17 px, two lines give 2 * 17 + 18 =
    // 52 px.
    edit->setFixedHeight(lines * edit->fontMetrics().lineSpacing() + 18);
    return edit;
}

} // namespace

JoinLibraryPage::JoinLibraryPage(OpacApi* api, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), api(api), onBack(std::move(onBack)) {
    setObjectName(QStringLiteral("membership-request-page"));
    // Opened from sign-in the page outlives a switch of the language: the texts of the render step
    // follow it (those set once follow it where they are made).
    opacFollowLanguage(this, [this] {
        // Before the first show there are no widgets for render() to write to.
        if (_started)
            render();
    });
}

JoinLibraryPage::~JoinLibraryPage() = default;

QString JoinLibraryPage::text(const QString& key) const {
    // The language is looked up on each call, so a text fetched after a switch comes in the new
    // one.
    return OpacStrings::get(opacLanguageOf(this), key);
}

QString JoinLibraryPage::_required(const QString& value) const {
    const QString key = joinLibraryRequiredError(value);
    return key.isEmpty() ? QString() : text(key);
}

void JoinLibraryPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the form is built and the settings
    // are requested on the first one only.
    if (_started)
        return;
    _started = true;
    // Built once the page stands in its window: its texts are in the language found above it.
    build();
    // Follows build(), which creates the fields that the entries belong to. The exchange leaves
    // _keptEntries empty, so the page does not hold on to the typed values.
    opacPutEntries(std::exchange(_keptEntries, {}), this);
    opacLaunch(startSettings(), QStringLiteral("Join library"));
}

void JoinLibraryPage::keepChoicesOf(const JoinLibraryPage* old) {
    // Has an effect only before this page's first show, and only with an old page that has been
    // built and so has fields to take from.
    if (!old || _started || !old->_started)
        return;
    _keptEntries = opacTakeEntries(old);
    // These need no widgets yet: the render() at the end of build() shows them. The old page's
    // notice, error and settings reply are left behind, and the settings are loaded afresh.
    _state.countryIso = old->_state.countryIso;
    _state.libraryId = old->_state.libraryId;
    _state.termsAccepted = old->_state.termsAccepted;
}

QWidget* JoinLibraryPage::_pageHeader(QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("membership-request-header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(pagestyle::backButton(header, QStringLiteral("membership-request-page-back"), [this] {
        // A page opened without a callback closes its own route instead.
        if (onBack)
            onBack();
        else
            opacCloseRoute(this);
    }));
    auto* title = new QLabel(text(QStringLiteral("membershipRequest")), header);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont font = title->font();
    font.setPixelSize(24);
    font.setWeight(QFont::Bold);
    title->setFont(font);
    row->addWidget(title, 1);
    opacFollowLanguage(title, [this, title] { title->setText(text(QStringLiteral("membershipRequest"))); });
    return header;
}

void JoinLibraryPage::build() {
    QWidget* content = pagestyle::scrollingPageContent(this);
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(20, 20, 20, 20);
    // On a wide window the form stops growing at 760 px, while the content around it still fills
    // the page.
    auto* column = new QWidget(content);
    column->setMaximumWidth(760);
    centre->addWidget(column);
    auto* outer = new QVBoxLayout(column);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(16);
    // The header stays above every view, the failed load's too: opened from sign-in, its back
    // control is the only way back.
    outer->addWidget(_pageHeader(column));
    // Holds the loading, failed, closed and form views; render() alone picks the one to show.
    _views = new QStackedWidget(column);
    outer->addWidget(_views);
    outer->addStretch(1);

    _loadingView = new QWidget(_views);
    auto* loading = new QVBoxLayout(_loadingView);
    loading->addStretch();
    auto* circle = new OpacProgressCircle(36, _loadingView);
    circle->setObjectName(QStringLiteral("join-library-loading"));
    loading->addWidget(circle, 0, Qt::AlignCenter);
    loading->addStretch();
    _loadingView->setMinimumHeight(280);
    _views->addWidget(_loadingView);

    // The retry goes through startSettings(), so it gets a new ticket and shows the loading view
    // again.
    _failedView = opacLoadErrorState(this, _views, QStringLiteral("join-library-load-error"),
                                     [this] { opacLaunch(startSettings(), QStringLiteral("Join library")); });
    _views->addWidget(_failedView);

    _closedView = new QWidget(_views);
    auto* closed = new QVBoxLayout(_closedView);
    closed->setContentsMargins(0, 40, 0, 40);
    auto* closedText = new QLabel(text(QStringLiteral("registrationUnavailable")), _closedView);
    closedText->setObjectName(QStringLiteral("join-library-unavailable"));
    closedText->setTextFormat(Qt::PlainText);
    closedText->setWordWrap(true);
    closedText->setAlignment(Qt::AlignCenter);
    opacFollowLanguage(closedText, [this, closedText] {
        closedText->setText(text(QStringLiteral("registrationUnavailable")));
    });
    closed->addWidget(closedText);
    closed->addStretch();
    _views->addWidget(_closedView);

    _formView = new QWidget(_views);
    auto* form = new QVBoxLayout(_formView);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    _registrationMessage = new QLabel(_formView);
    _registrationMessage->setObjectName(QStringLiteral("join-library-registration-message"));
    _registrationMessage->setTextFormat(Qt::PlainText);
    _registrationMessage->setWordWrap(true);
    form->addWidget(_registrationMessage);
    const QString lang = opacLanguageOf(this);
    _noticeBox = new OpacInlineNotice(lang, _formView);
    _noticeBox->setObjectName(QStringLiteral("join-library-notice"));
    _noticeBox->hide();
    connect(_noticeBox, &OpacInlineNotice::dismissed, this, [this] {
        // Cleared in the state as well, or the next render() would bring the dismissed notice
        // back.
        _state.notice.reset();
        render();
    });
    form->addWidget(_noticeBox);
    _errorBox = new OpacInlineNotice(lang, _formView);
    _errorBox->setObjectName(QStringLiteral("join-library-error"));
    _errorBox->hide();
    connect(_errorBox, &OpacInlineNotice::dismissed, this, [this] {
        _state.error.reset();
        render();
    });
    form->addWidget(_errorBox);

    // The helper itself may capture by reference, as it is used only within build(). The language
    // callback outlives build() and therefore copies what it needs; labelKey points to a string
    // literal, which stays valid.
    const auto line = [&](const QString& key, const char* labelKey) {
        auto* field = new OpacTextField(text(QString::fromLatin1(labelKey)), _formView);
        // Set before errorLine() is called, which builds the label's name from it.
        field->setObjectName(key);
        opacFollowLanguage(field,
                           [this, field, labelKey] { field->setLabel(text(QString::fromLatin1(labelKey))); });
        form->addWidget(field);
        form->addWidget(errorLine(field, _formView));
        return field;
    };
    const auto select = [&](const QString& key, const char* labelKey) {
        auto* field = new OpacSelectField(_formView);
        field->setObjectName(key);
        field->setDecoration({text(QString::fromLatin1(labelKey)), {}, false, std::nullopt});
        field->setMenuColor(opacSelectMenuSurface(this));
        field->setMenuBorderRadius(opacSelectMenuBorderRadius);
        field->setMenuMaxHeight(opacSelectMenuMaxHeight(this));
        opacFollowLanguage(field, [this, field, labelKey] {
            field->setDecoration({text(QString::fromLatin1(labelKey)), {}, false, std::nullopt});
        });
        form->addWidget(field);
        return field;
    };
    _name = line(QStringLiteral("join-library-name"), "fullName");
    _email = line(QStringLiteral("join-library-email"), "email");
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    _country = select(QStringLiteral("join-library-phone-country"), "phoneCountry");
    connect(_country, &OpacSelectField::changed, this, [this](const QVariant& value) {
        // The state has to take the new value before render(), which writes the state's value back
        // into the field.
        _state.countryIso = value.toString();
        render();
    });
    _phone = line(QStringLiteral("join-library-phone"), "phone");
    _phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    _library = select(QStringLiteral("join-library-library"), "selectLibrary");
    connect(_library, &OpacSelectField::changed, this, [this](const QVariant& value) {
        // As with the country: stored first, then rendered, so that the old choice does not
        // return.
        _state.libraryId = value.toString();
        render();
    });
    _password = line(QStringLiteral("join-library-password"), "password");
    _confirmPassword = line(QStringLiteral("join-library-confirm-password"), "confirmPassword");
    for (OpacTextField* secret : {_password, _confirmPassword}) {
        secret->setEchoMode(QLineEdit::Password);
        // Besides hiding the characters, this asks the input method not to predict, capitalise or
        // store what is typed.
        secret->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                    Qt::ImhSensitiveData);
    }
    auto* addressLabel = new QLabel(text(QStringLiteral("address")), _formView);
    addressLabel->setTextFormat(Qt::PlainText);
    opacFollowLanguage(addressLabel,
                       [this, addressLabel] { addressLabel->setText(text(QStringLiteral("address"))); });
    form->addWidget(addressLabel);
    _address = multiLine(QStringLiteral("join-library-address"), 2, _formView);
    // The buddy link lets a mnemonic in the label move the focus to the field, and names the field
    // for assistive tools.
    addressLabel->setBuddy(_address);
    form->addWidget(_address);
    auto* messageLabel = new QLabel(text(QStringLiteral("registrationMessage")), _formView);
    messageLabel->setTextFormat(Qt::PlainText);
    opacFollowLanguage(messageLabel, [this, messageLabel] {
        messageLabel->setText(text(QStringLiteral("registrationMessage")));
    });
    form->addWidget(messageLabel);
    _message = multiLine(QStringLiteral("join-library-message"), 3, _formView);
    messageLabel->setBuddy(_message);
    form->addWidget(_message);
    // The message's done action: Enter adds a line in a multi-line field, Ctrl+Enter sends the form.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // Return is the main key and Enter the one on the keypad, so each needs its own shortcut.
        // With the widget context they fire only while the message has the focus.
        auto* send = new QShortcut(keys, _message);
        send->setContext(Qt::WidgetShortcut);
        connect(send, &QShortcut::activated, this, &JoinLibraryPage::submit);
    }

    // Enter in a one-line field moves on to the next field.
    const QList<QWidget*> order{
        _name,   _email, _country->trigger(), _phone, _library->trigger(), _password, _confirmPassword,
        _address};
    // Only the one-line fields have returnPressed. The two selects and the address stand in
    // `order` merely as places to move to.
    const QList<OpacTextField*> lines{_name, _email, _phone, _password, _confirmPassword};
    for (OpacTextField* field : lines) {
        const qsizetype at = order.indexOf(field);
        // value() yields null past the end instead of failing. For the email, at index 1, the next
        // is the country's trigger at index 2; for the repeated password it is the address.
        QWidget* next = order.value(at + 1);
        connect(field, &QLineEdit::returnPressed, this, [next] {
            if (next)
                next->setFocus(Qt::TabFocusReason);
        });
    }

    _terms = new QCheckBox(text(QStringLiteral("acceptTerms")), _formView);
    _terms->setObjectName(QStringLiteral("join-library-terms"));
    opacFollowLanguage(_terms, [this] { _terms->setText(text(QStringLiteral("acceptTerms"))); });
    connect(_terms, &QCheckBox::toggled, this, [this](bool checked) {
        _state.termsAccepted = checked;
        // Ticking or unticking drops the error shown, among them the request to accept the terms.
        _state.error.reset();
        render();
    });
    form->addSpacing(4);
    form->addWidget(_terms);
    form->addSpacing(6);
    _submit = new QPushButton(_formView);
    _submit->setObjectName(QStringLiteral("join-library-submit"));
    _submit->setCursor(Qt::PointingHandCursor);
    // In a dialog, an auto-default button could be pressed by Enter in a one-line field, where
    // Enter is meant to move on.
    _submit->setAutoDefault(false);
    _submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    opacFollowThemeStyle(_submit, [this] {
        const OpacColorScheme scheme = opacSchemeOf(_submit);
        return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                              " padding: 12px 18px; font-weight: 600; }"
                              "QPushButton:disabled { background: %3; color: %4; }")
            .arg(scheme.primary.name(), scheme.onPrimary.name(),
                 opacWithAlpha(scheme.onSurface, 0.12).name(QColor::HexArgb),
                 opacWithAlpha(scheme.onSurface, 0.38).name(QColor::HexArgb));
    });
    // The text first: the icon is then made as one beside a text, with the gap on the text's side.
    _submit->setText(text(QStringLiteral("submitRequest")));
    opacSetThemedDirectionalIcon(
        _submit, servicesglyph::kSend, [this] { return opacSchemeOf(_submit).onPrimary; }, 18);
    _spinner = new OpacButtonSpinner(_submit, 16);
    connect(_submit, &QPushButton::clicked, this, &JoinLibraryPage::submit);
    form->addWidget(_submit);
    _views->addWidget(_formView);
    // Brings the new widgets in line with the state, including choices kept from an earlier page,
    // before the settings arrive.
    render();
}

void JoinLibraryPage::render() {
    using Settings = JoinLibraryPageState::Settings;
    // Matters only once the settings are loaded, when it decides between the form and the closed
    // view.
    const bool open = jsonFlag(jsonObject(_state.reply, "registration"), "enabled");
    switch (_state.settings) {
    case Settings::Loading:
        _views->setCurrentWidget(_loadingView);
        break;
    case Settings::Failed:
        _views->setCurrentWidget(_failedView);
        break;
    case Settings::Loaded:
        _views->setCurrentWidget(open ? _formView : _closedView);
        break;
    }
    const QString message = opacOutsideText(jsonText(jsonObject(_state.reply, "registration"), "message"));
    _registrationMessage->setText(message);
    // A message of nothing but white space is hidden, so it leaves no gap above the form.
    _registrationMessage->setVisible(!message.trimmed().isEmpty());
    if (_state.notice)
        _noticeBox->setNotice(*_state.notice, false);
    _noticeBox->setVisible(_state.notice.has_value());
    if (_state.error)
        _errorBox->setNotice(*_state.error, true);
    _errorBox->setVisible(_state.error.has_value());

    // Without a choice the field gets an invalid QVariant, which no country's value equals.
    _country->setValue(_state.countryIso ? QVariant(*_state.countryIso) : QVariant());
    _library->setValue(_state.libraryId ? QVariant(*_state.libraryId) : QVariant());
    _country->setEnabled(!_state.submitting);
    _library->setEnabled(!_state.submitting);
    _terms->setEnabled(!_state.submitting);
    {
        // setChecked() would otherwise emit toggled(), whose handler clears the error just shown
        // and calls render() again from within this one.
        const QSignalBlocker block(_terms);
        _terms->setChecked(_state.termsAccepted);
    }
    _submit->setEnabled(!_state.submitting);
    // The label is set on each call, which also puts it into the new language after a switch.
    _submit->setText(
        text(_state.submitting ? QStringLiteral("submittingRequest") : QStringLiteral("submitRequest")));
    _spinner->setBusy(_state.submitting, opacSchemeOf(_submit).onPrimary);
}

QCoro::Task<> JoinLibraryPage::startSettings() {
    QPointer<JoinLibraryPage> self(this);
    // Numbers the loads. If a second one starts while the first is waiting, the first comes back
    // with 1 against a counter of 2 and leaves the stage to the newer load.
    const int ticket = ++_settingsTicket;
    _state.settings = JoinLibraryPageState::Settings::Loading;
    render();
    bool loaded = false;
    // A failure ends up as a flag, so the stage is set in one place after the check that the page
    // still exists.
    try {
        co_await loadSettings();
        loaded = true;
    } catch (const std::exception&) {
    }
    // The pointer is tested first, because reading the counter already needs a living page.
    if (!self || ticket != _settingsTicket)
        co_return;
    _state.settings =
        loaded ? JoinLibraryPageState::Settings::Loaded : JoinLibraryPageState::Settings::Failed;
    render();
}

QCoro::Task<Json> JoinLibraryPage::loadSettings() {
    QPointer<JoinLibraryPage> self(this);
    OpacApi* client = api;
    Json reply = co_await client->get(QStringLiteral("/registration/settings"));
    // With the page gone, so are its state and its fields; the reply is returned without touching
    // them.
    if (!self)
        co_return reply;
    _state.reply = reply;
    // Kept beyond filling the list: _send() looks up the chosen country's name and dialling code
    // here.
    _state.countries = jsonList(reply, "countries");
    // The current choice goes in, so loading again does not replace a country already picked.
    _state.countryIso = joinLibraryCountryIso(_state.countryIso, reply);
    QList<OpacSelectItem> countries;
    for (const Json& country : _state.countries) {
        // The iso is the item's value, the same text as _state.countryIso, which is how render()
        // selects the entry.
        countries.append({jsonText(country, "iso"),
                          opacOutsideText(QStringLiteral("%1 (%2)").arg(jsonText(country, "name"),
                                                                        jsonText(country, "dialing_code")))});
    }
    _country->setItems(countries);
    QList<OpacSelectItem> libraries;
    bool known = false;
    for (const Json& library : jsonList(reply, "libraries")) {
        libraries.append({jsonText(library, "id"), opacOutsideText(jsonText(library, "name"))});
        // Stays false when nothing is chosen as well; the reset below then changes nothing.
        known = known || (_state.libraryId && jsonText(library, "id") == *_state.libraryId);
    }
    // A library kept from before a switch of the language that the settings no longer offer is
    // no choice.
    if (!known)
        _state.libraryId.reset();
    _library->setItems(libraries);
    co_return reply;
}

bool JoinLibraryPage::validate() {
    bool valid = true;
    const auto check = [&](OpacTextField* field, const QString& messageKey) {
        // A field that passes gets an empty message, which removes the error of an earlier
        // attempt.
        const QString message = messageKey.isEmpty() ? QString() : text(messageKey);
        showError(field, message);
        valid = valid && message.isEmpty();
    };
    check(_name, joinLibraryRequiredError(_name->text()));
    check(_email, joinLibraryEmailError(_email->text()));
    const QString required = text(QStringLiteral("requiredField"));
    const QString country = _state.countryIso.value_or(QString());
    const QString library = _state.libraryId.value_or(QString());
    // The validators judge copies of the choices taken just above, not their argument, so they are
    // set anew on each run.
    _country->setValidator(
        [required, country](const QVariant&) { return country.trimmed().isEmpty() ? required : QString(); });
    _library->setValidator(
        [required, library](const QVariant&) { return library.trimmed().isEmpty() ? required : QString(); });
    // validate() stands before `&& valid` so that it runs even after an earlier failure, and all
    // errors appear at once.
    valid = _country->validate() && valid;
    check(_phone, joinLibraryRequiredError(_phone->text()));
    valid = _library->validate() && valid;
    check(_password, joinLibraryPasswordError(_password->text()));
    // Compares with the password as typed, without trimming, just as both are sent.
    check(_confirmPassword, joinLibraryConfirmError(_password->text(), _confirmPassword->text()));
    return valid;
}

void JoinLibraryPage::clearForm() {
    for (OpacTextField* field : {_name, _email, _phone, _password, _confirmPassword}) {
        field->clear();
        // Takes away any error still shown, since the emptied field would otherwise look rejected.
        showError(field, QString());
    }
    _address->clear();
    _message->clear();
    // The library and the consent are reset while the country stays, so a further request starts
    // with the same one.
    _state.libraryId.reset();
    _state.termsAccepted = false;
    // With the rules of the last attempt removed, the check that follows has nothing to hold
    // against the emptied library.
    _country->setValidator({});
    _library->setValidator({});
    _country->validate();
    _library->validate();
}

void JoinLibraryPage::submit() {
    // The shortcuts reach this even while the button is disabled, so a request under way has to be
    // tested for here.
    if (!_started || _state.submitting)
        return;
    // Runs before the terms are looked at, so one attempt shows the field errors and the missing
    // consent together.
    const bool valid = validate();
    if (valid && _state.termsAccepted) {
        opacLaunch(_send(), QStringLiteral("Platform"));
        return;
    }
    // When the terms are accepted and only a field is wrong, the messages under the fields are all
    // that appears.
    if (!_state.termsAccepted) {
        _state.error = text(QStringLiteral("acceptTermsError"));
        render();
    }
}

QCoro::Task<> JoinLibraryPage::_send() {
    QPointer<JoinLibraryPage> self(this);
    // Set before the first suspension, so a second submit() finds it and returns.
    _state.submitting = true;
    _state.error.reset();
    _state.notice.reset();
    render();
    // The fields are read before the request, so what is typed while it runs does not change what
    // is sent.
    JoinLibraryForm form;
    form.name = _name->text();
    form.email = _email->text();
    form.phone = _phone->text();
    form.password = _password->text();
    form.confirmPassword = _confirmPassword->text();
    form.address = _address->toPlainText();
    form.message = _message->toPlainText();
    form.countryIso = _state.countryIso.value_or(QString());
    form.libraryId = _state.libraryId.value_or(QString());
    const Json body = joinLibraryBody(form, _state.countries);
    OpacApi* client = api;
    std::optional<Json> reply;
    std::optional<QString> failure;
    // Fetched ahead of the request because text() needs the page, which may be gone by the time an
    // error is handled.
    const QString failed = text(QStringLiteral("requestFailed"));
    try {
        // Afterwards exactly one of `reply` and `failure` is set for a std::exception or a normal
        // return, and the branch below relies on it.
        reply = co_await client->post(QStringLiteral("/registration"), body);
    } catch (const std::exception& error) {
        // A refusal's message; no connection or a broken reply: a text of ours rather than nothing.
        failure = opacErrorText(error, failed);
    }
    // The page may have been closed meanwhile; the request has still been made, but there is
    // nothing left to show its outcome on.
    if (!self)
        co_return;
    if (reply) {
        // Only a success empties the form. After a failure the entries stay, so they can be
        // corrected and sent again.
        clearForm();
        const QString message = jsonText(*reply, "message");
        _state.notice =
            message.isEmpty() ? text(QStringLiteral("requestSubmitted")) : opacOutsideText(message);
    } else {
        _state.error = failure;
    }
    // Reached after either outcome; the render() that follows unlocks the selects, the terms and
    // the button.
    _state.submitting = false;
    render();
}

} // namespace opac
