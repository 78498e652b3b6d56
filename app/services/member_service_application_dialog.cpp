/*
 * Builds a form for one service application and sends it through a handler supplied by the caller.
 * The constructor creates the widgets that the service type needs, and edits to them lead to
 * render(), which recomputes button states, the message counter and the error line from the
 * current entries. application() turns the widgets into a plain value that the readiness checks
 * and the submission both read. _submit() is a coroutine: it validates, takes a keyed payload,
 * awaits the handler and then either finishes the dialog or shows an error. While _submitting is
 * set, the form's own cancel and close buttons do nothing.
 */
#include "services/member_service_application_dialog.h"

#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "services/member_services_style.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_flow_layout.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_required_label.h"
#include "widgets/opac_select_field.h"
#include "widgets/opac_text_field.h"
#include "widgets/opac_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

// Holds the dialog constructed last. A QPointer resets itself to null when that dialog is
// destroyed, so no destructor has to clear it.
QPointer<MemberServiceApplicationDialog> gCurrent;

// Matches the type exactly; a type not listed here gets the sparkles glyph, so an unknown service
// still has an icon.
OpacGlyph dialogGlyph(const QString& type) {
    if (type == QLatin1String("enquiry"))
        return servicesglyph::kSupportAgent;
    if (type == QLatin1String("title_request"))
        return servicesglyph::kLibraryAdd;
    if (type == QLatin1String("interlibrary_loan"))
        return servicesglyph::kLocalLibrary;
    if (type == QLatin1String("clearance"))
        return servicesglyph::kVerifiedUser;
    return servicesglyph::kSparkles;
}

} // namespace

// The parameters share their names with the const members and are moved from in the initialiser
// list. In the body a bare `type` or `libraries` would therefore read the moved-from parameter,
// which is why the members are reached through `this->`.
MemberServiceApplicationDialog::MemberServiceApplicationDialog(QString type, QList<Json> libraries,
                                                               SubmitHandler onSubmit,
                                                               QString defaultLibraryId, QWidget* parent)
    : OpacBarrierDialog(parent), type(std::move(type)), libraries(std::move(libraries)),
      onSubmit(std::move(onSubmit)), defaultLibraryId(std::move(defaultLibraryId)) {
    setObjectName(QStringLiteral("member-service-application-dialog"));
    // A dialog is a window of its own, and by default a window does not inherit its parent's font
    // and palette; this attribute lets them through. Layout direction and locale are copied by
    // hand below.
    setAttribute(Qt::WA_WindowPropagation);
    setModal(false); // the barrier stands in for modality
    if (parent) {
        setLayoutDirection(parent->layoutDirection());
        setLocale(parent->locale());
    }
    const QString lang = opacLanguageOf(parent);
    const auto text = [&](const QString& key) { return OpacStrings::get(lang, key); };
    const OpacColorScheme scheme = opacSchemeOf(parent);
    const QString titleText = text(memberServiceApplicationTitleKey(this->type));
    setWindowTitle(titleText);
    const int screenWidth = parent && parent->window() ? parent->window()->width() : 800;
    // The width follows the parent window within fixed bounds: a window of 500 gives 424, one of
    // 800 gives 576 (724 capped) and one of 300 gives 240 (224 raised). In the widest form two
    // detail fields of 270 with their gap of 12 take 552 and fit side by side.
    const int contentWidth = qBound(240, screenWidth - 76, 576);
    const int detailWidth = qBound(200, screenWidth - 76, 270);

    // The default library is preselected when its id is in the offered list. Otherwise _libraryId
    // stays without a value and the member has to choose.
    for (const Json& library : this->libraries) {
        if (jsonText(library, "id") == this->defaultLibraryId)
            _libraryId = this->defaultLibraryId;
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);

    // Title row: the type's tile, its title over its help, the close button.
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(12);
    auto* tile = new QLabel(this);
    tile->setFixedSize(42, 42);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                            .arg(opacPrimaryContainer(scheme.primary, scheme.dark).name()));
    tile->setPixmap(opacGlyphPixmap(dialogGlyph(this->type),
                                    opacOnPrimaryContainer(scheme.primary, scheme.dark), 22,
                                    devicePixelRatioF()));
    titleRow->addWidget(tile, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* heading = new QLabel(titleText, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(19);
    headingFont.setWeight(QFont::Bold);
    heading->setFont(headingFont);
    auto* help = new QLabel(text(memberServiceApplicationHelpKey(this->type)), this);
    help->setTextFormat(Qt::PlainText);
    help->setWordWrap(true);
    help->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.mutedText.name()));
    titles->addWidget(heading);
    titles->addWidget(help);
    titleRow->addLayout(titles, 1);
    _closeButton = new QToolButton(this);
    _closeButton->setObjectName(QStringLiteral("member-service-application-close"));
    _closeButton->setIcon(opacGlyphIcon(OpacGlyph::Close, scheme.onSurface, 20));
    _closeButton->setIconSize(QSize(20, 20));
    _closeButton->setAutoRaise(true);
    _closeButton->setToolTip(text(QStringLiteral("close")));
    _closeButton->setAccessibleName(text(QStringLiteral("close")));
    connect(_closeButton, &QToolButton::clicked, this, [this] { _close(); });
    titleRow->addWidget(_closeButton, 0, Qt::AlignTop);
    layout->addLayout(titleRow);

    // Content.
    auto* content = new QWidget(this);
    content->setFixedWidth(contentWidth);
    auto* fields = new QVBoxLayout(content);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(12);
    auto* review = new QLabel(text(QStringLiteral("serviceStaffReview")), content);
    review->setTextFormat(Qt::PlainText);
    review->setWordWrap(true);
    fields->addWidget(review);
    _errorLabel = new QLabel(content);
    _errorLabel->setObjectName(QStringLiteral("member-service-submit-error"));
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setWordWrap(true);
    _errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.error.name()));
    _errorLabel->hide();
    fields->addWidget(_errorLabel);

    _library = new OpacSelectField(content);
    _library->setObjectName(QStringLiteral("member-service-library-field"));
    QList<OpacSelectItem> items;
    for (const Json& library : this->libraries)
        items.append({jsonText(library, "id"), opacOutsideText(jsonText(library, "name"))});
    _library->setItems(items);
    _library->setDecoration(
        {text(QStringLiteral("library")) + QStringLiteral(" *"), {}, false, std::nullopt});
    _library->setMenuColor(opacSelectMenuSurface(parent));
    _library->setMenuBorderRadius(opacSelectMenuBorderRadius);
    _library->setMenuMaxHeight(opacSelectMenuMaxHeight(parent));
    // An invalid QVariant stands for "nothing chosen", which the validator below reports as
    // missing. The value is set before the change handler is connected, so render() cannot run
    // here while the buttons it uses are still null.
    _library->setValue(_libraryId ? QVariant(*_libraryId) : QVariant());
    const QString required = text(QStringLiteral("requiredField"));
    // The message is captured by value because the validator is called long after the
    // constructor's locals are gone.
    _library->setValidator([required](const QVariant& value) {
        return value.isNull() || value.toString().trimmed().isEmpty() ? required : QString();
    });
    connect(_library, &OpacSelectField::changed, this, [this](const QVariant& value) {
        _libraryId = value.toString();
        render();
    });
    fields->addWidget(_library);

    // Makes a single-line field whose edits refresh the form. The type decides which fields are
    // made; the pointers of the others stay null, and application(), showEvent() and _submit()
    // test for that.
    const auto line = [&](const QString& key, const char* labelKey, int limit, bool requiredField) {
        auto* field = new OpacTextField(text(QString::fromLatin1(labelKey)), content);
        field->setObjectName(key);
        field->setRequired(requiredField);
        field->setMaxLength(limit);
        field->setCounterShown(true);
        connect(field, &QLineEdit::textChanged, this, [this] { render(); });
        return field;
    };
    if (this->type == QLatin1String("enquiry")) {
        _subject = line(QStringLiteral("member-service-subject-field"), "subject", kSubjectLimit, true);
        fields->addWidget(_subject);
    } else if (memberServiceIsTitleRequest(this->type)) {
        _title = line(QStringLiteral("member-service-title-field"), "title", kTitleLimit, true);
        fields->addWidget(_title);
        auto* details = new QWidget(content);
        details->setObjectName(QStringLiteral("request-title-detail-fields"));
        auto* flow = new OpacFlowLayout(details, 12, 12);
        flow->setContentsMargins(0, 0, 0, 0);
        _author = line(QStringLiteral("member-service-author-field"), "author", kAuthorLimit, false);
        _identifier = line(QStringLiteral("member-service-identifier-field"), "serviceIdentifier",
                           kIdentifierLimit, false);
        // line() creates the fields as children of the content widget, so they are moved to the
        // details widget whose flow layout arranges them.
        for (OpacTextField* field : {_author, _identifier}) {
            field->setParent(details);
            field->setFixedWidth(qMin(detailWidth, contentWidth));
            flow->addWidget(field);
        }
        fields->addWidget(details);
    }

    // The message is mandatory for an enquiry and optional notes for the other types; _submit()
    // applies the same distinction.
    const bool enquiry = this->type == QLatin1String("enquiry");
    if (enquiry) {
        fields->addWidget(new OpacRequiredLabel(text(QStringLiteral("message")), content));
    } else {
        auto* notes = new QLabel(text(QStringLiteral("serviceOptionalNotes")), content);
        notes->setTextFormat(Qt::PlainText);
        fields->addWidget(notes);
    }
    _message = new QPlainTextEdit(content);
    _message->setObjectName(QStringLiteral("member-service-message-field"));
    // Without this, Tab would insert a tab character and keyboard users could not move on to the
    // buttons.
    _message->setTabChangesFocus(true);
    const int lineHeight = _message->fontMetrics().lineSpacing();
    // Room for three to five lines: with a line spacing of 18 the height lies between 70 and 106
    // pixels.
    _message->setMinimumHeight(3 * lineHeight + 16);
    _message->setMaximumHeight(5 * lineHeight + 16);
    fields->addWidget(_message);
    _messageCounter = new QLabel(content);
    _messageCounter->setObjectName(QStringLiteral("member-service-message-counter"));
    _messageCounter->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    _messageCounter->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.mutedText.name()));
    fields->addWidget(_messageCounter);
    // A plain text edit has no length limit of its own: longer text is cut back where it was typed.
    connect(_message, &QPlainTextEdit::textChanged, this, [this] {
        const QString all = _message->toPlainText();
        // The cut drops the end of the whole text, wherever the insertion was made. Pasting 3
        // characters at the end of 4999 gives 5002, cut to 5000 with the cursor moved from 5002 to
        // 5000; a cursor further forward keeps its position.
        if (all.size() > kMessageLimit) {
            QTextCursor cursor = _message->textCursor();
            const int at = qMin(cursor.position(), kMessageLimit);
            // setPlainText() would emit textChanged and enter this handler again. The block ends
            // with this scope, so render() below runs once, on the shortened text.
            const QSignalBlocker block(_message);
            _message->setPlainText(all.left(kMessageLimit));
            cursor = _message->textCursor();
            cursor.setPosition(at);
            _message->setTextCursor(cursor);
        }
        render();
    });
    layout->addWidget(content);

    // Actions.
    auto* actions = new QHBoxLayout();
    actions->addStretch();
    _cancel = new QPushButton(text(QStringLiteral("cancel")), this);
    _cancel->setObjectName(QStringLiteral("member-service-application-cancel"));
    _cancel->setStyleSheet(opacTextButtonStyle(parent));
    _submitButton = new QPushButton(this);
    _submitButton->setObjectName(QStringLiteral("member-service-application-submit"));
    _submitButton->setStyleSheet(opacFilledButtonStyle(parent));
    // The text first: the icon is then made as one beside a text. The send arrow points along the
    // reading direction.
    _submitButton->setText(text(QStringLiteral("serviceSubmitApplication")));
    opacSetThemedDirectionalIcon(
        _submitButton, servicesglyph::kSend, [parent] { return opacSchemeOf(parent).onPrimary; }, 18);
    _spinner = new OpacButtonSpinner(_submitButton, 16);
    // QDialog makes push buttons auto-default, so Enter in a single-line field would press one of
    // them. With both flags off, Enter neither cancels nor submits.
    for (QPushButton* button : {_cancel, _submitButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setCursor(Qt::PointingHandCursor);
    }
    connect(_cancel, &QPushButton::clicked, this, [this] { _close(); });
    connect(_submitButton, &QPushButton::clicked, this,
            [this] { opacLaunch(_submit(), QStringLiteral("Member services")); });
    actions->addWidget(_cancel);
    actions->addWidget(_submitButton);
    layout->addLayout(actions);

    if (parent && parent->window())
        installBarrier(parent->window());
    // render() comes last because it dereferences the buttons, the spinner, the message and both
    // labels, which must all exist. This first call sets the initial button states and the
    // counter.
    gCurrent = this;
    render();
}

// Null when no dialog was made, when the last one has been destroyed or when it is hidden.
MemberServiceApplicationDialog* MemberServiceApplicationDialog::current() {
    return gCurrent && gCurrent->isVisible() ? gCurrent.data() : nullptr;
}

// At most one of the two fields exists. For types with neither, the focus is left to Qt's default.
void MemberServiceApplicationDialog::showEvent(QShowEvent* event) {
    OpacBarrierDialog::showEvent(event);
    if (_subject)
        _subject->setFocus(Qt::OtherFocusReason);
    else if (_title)
        _title->setFocus(Qt::OtherFocusReason);
}

// Takes a snapshot of the entries as typed, without trimming; fields that this type lacks become
// empty strings. ready(), dirty() and _submit() all go through it, so they judge the same data.
MemberServiceApplication MemberServiceApplicationDialog::application() const {
    MemberServiceApplication a;
    a.type = type;
    a.libraryId = _libraryId;
    a.subject = _subject ? _subject->text() : QString();
    a.title = _title ? _title->text() : QString();
    a.author = _author ? _author->text() : QString();
    a.identifier = _identifier ? _identifier->text() : QString();
    a.message = _message->toPlainText();
    return a;
}

// Derives the visible state from _submitting, _error and the entries, and has to be called after a
// change to any of them. It writes to no input field, so it cannot set off the change handlers
// that call it.
void MemberServiceApplicationDialog::render() {
    const QString lang = opacLanguageOf(parentWidget());
    _closeButton->setEnabled(!_submitting);
    _cancel->setEnabled(!_submitting);
    _submitButton->setText(OpacStrings::get(lang, _submitting ? QStringLiteral("saving")
                                                              : QStringLiteral("serviceSubmitApplication")));
    _submitButton->setEnabled(!_submitting && dirty() && ready());
    _spinner->setBusy(_submitting, opacSchemeOf(parentWidget()).onPrimary);
    _messageCounter->setText(QStringLiteral("%1/%2").arg(_message->toPlainText().size()).arg(kMessageLimit));
    // Typing does not clear an error: it stays visible until the next submission that passes
    // validation resets it.
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(_error.has_value());
}

// Shared by the cancel and close buttons. The test backs up their disabled state while a
// submission is under way.
void MemberServiceApplicationDialog::_close() {
    if (!_submitting)
        done(QDialog::Rejected);
}

QCoro::Task<> MemberServiceApplicationDialog::_submit() {
    // Stops a second submission while one is running, and holds even when the method is called
    // directly instead of through the button.
    if (_submitting || !ready())
        co_return;
    // The checks do not stop at the first failure. Blank means empty after trimming, so a subject
    // of three spaces is refused; null fields are skipped because the type does not have them.
    bool valid = _library->validate();
    for (OpacTextField* field : {_subject, _title}) {
        if (field && field->text().trimmed().isEmpty())
            valid = false;
    }
    if (type == QLatin1String("enquiry") && _message->toPlainText().trimmed().isEmpty())
        valid = false;
    if (!valid)
        co_return;
    // The payload is fixed before the first suspension, so edits made while it is being sent do
    // not change it. _requestKey is a member and thus survives a failed attempt for the next one.
    const Json application = _requestKey.keyed(memberServiceApplicationPayload(this->application()));
    _submitting = true;
    _error.reset();
    render();
    // The dialog may be destroyed while the handler is awaited. The guard, the language and a copy
    // of the handler live in the coroutine frame, so the running call does not depend on the
    // dialog's own onSubmit.
    QPointer<MemberServiceApplicationDialog> self(this);
    const QString lang = opacLanguageOf(parentWidget());
    SubmitHandler submit = onSubmit;
    bool sent = false;
    try {
        co_await submit(application);
        // Reached when the awaited task finishes without throwing; a std::exception leaves the
        // flag false and its text is not shown to the member.
        sent = true;
    } catch (const std::exception&) {
    }
    // No member may be touched after the await until this test has passed.
    if (!self)
        co_return;
    // _submitting stays true on success, so a finished dialog cannot send its application again.
    if (sent) {
        done(QDialog::Accepted);
        co_return;
    }
    // Cleared before render(), which then enables the buttons again; the entries are left as they
    // were for another attempt.
    _submitting = false;
    _error = OpacStrings::get(lang, QStringLiteral("serviceSubmitFailed"));
    render();
}

} // namespace opac
