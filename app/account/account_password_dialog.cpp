/*
 * Collects the current password and a new one typed twice, and hands the three entries to the
 * coroutine that opened the dialog. Each edit runs render(), which works out the strength line and
 * whether submitting is possible; _submit() checks field by field, stores the entries and accepts.
 * The dialog's finished signal then resumes showOpacPasswordDialog(), which takes the result
 * before it schedules the dialog's deletion. The rules for length, strength and equality sit in
 * free functions that need no widget.
 */
#include "account/account_password_dialog.h"

#include "core/opac_strings.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_modal_barrier.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_theme.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace opac {

namespace {

// Holds the newest dialog without owning it. The QPointer turns null when the dialog is destroyed,
// so current() cannot reach a dead one.
QPointer<OpacPasswordDialog> gCurrent;

constexpr OpacGlyph kVisibility = OpacGlyph(0xe8f4);
constexpr OpacGlyph kVisibilityOff = OpacGlyph(0xe8f5);

// QChar::isLetter() would also accept letters such as é; here they fall through to the symbol
// class.
bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// Examples: "abcdefgh" is weak (no digit), "abcdefg1" medium, "abcdefghijk1" with 12 units still
// medium for lack of a symbol, and "abcdefghij1!" strong.
QString opacPasswordStrengthKey(const QString& p) {
    bool letter = false, digit = false, symbol = false;
    for (QChar c : p) {
        if (isAsciiLetter(c))
            letter = true;
        else if (isAsciiDigit(c))
            digit = true;
        else
            symbol = true;
    }
    // Length alone is not enough: all three classes must be present, or the password drops to the
    // tests below.
    if (p.size() >= 12 && letter && digit && symbol)
        return QStringLiteral("passwordStrong");
    if (p.size() < 8)
        return QStringLiteral("passwordWeak");
    // From 8 units up, a missing letter or digit still means weak, so twenty letters in a row are
    // weak.
    return letter && digit ? QStringLiteral("passwordMedium") : QStringLiteral("passwordWeak");
}

// Strength plays no part: eight equal letters pass although they rate as weak. Nothing is trimmed,
// so spaces count in the length and in the comparison.
bool opacPasswordCanSubmit(const QString& current, const QString& password, const QString& confirmation) {
    return !current.isEmpty() && password.size() >= 8 && confirmation == password;
}

OpacPasswordDialog::OpacPasswordDialog(QWidget* parent)
    : OpacBarrierDialog(parent), _language(opacLanguageOf(parent)) {
    setObjectName(QStringLiteral("opac-password-dialog"));
    // A dialog is a window of its own, and windows inherit the parent's font and palette only with
    // this attribute.
    setAttribute(Qt::WA_WindowPropagation);
    if (parent) {
        setLayoutDirection(parent->layoutDirection());
        setLocale(parent->locale());
    }
    setWindowTitle(text("changePassword"));
    // Qt's own modality stays off; when there is a parent, a barrier is installed on its window at
    // the end of the constructor.
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(text("changePassword"), this);
    title->setObjectName(QStringLiteral("password-dialog-title"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    titleRow->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("password-dialog-close"));
    close->setToolTip(text("close"));
    close->setAutoRaise(true);
    opacSetThemedIcon(
        close, OpacGlyph::Close, [this] { return opacSchemeOf(this).onSurface; }, 20);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    auto* scroll = new QScrollArea(this);
    // No Tab stop of its own: Tab reaches its fields, and it scrolls to the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setFixedWidth(440);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* help = new QLabel(text("passwordHelp"), body);
    help->setWordWrap(true);
    column->addWidget(help);
    column->addSpacing(18);
    _current = _field(body, QStringLiteral("current"), text("currentPassword"), true);
    // _field() creates the edit as a child of its box, so the edit's parent is the whole field
    // with caption, toggle and messages.
    column->addWidget(_current.edit->parentWidget());
    column->addSpacing(14);
    _new = _field(body, QStringLiteral("new"), text("newPassword"), false);
    column->addWidget(_new.edit->parentWidget());
    column->addSpacing(14);
    _confirm = _field(body, QStringLiteral("confirm"), text("confirmPassword"), false);
    column->addWidget(_confirm.edit->parentWidget());
    scroll->setWidget(body);
    // Slightly wider than the 440 pixel body: with the horizontal scroll bar off, a narrower area
    // would cut the fields without a way to reach the rest.
    scroll->setMinimumWidth(444);
    // The content height plus 40, capped at 420: a body of 300 asks for 340, one of 500 for 420
    // and scrolls.
    scroll->setMinimumHeight(qMin(body->sizeHint().height() + 40, 420));
    layout->addWidget(scroll, 1);

    // Enter moves on from the first two fields and submits from the last, only while a submit is
    // possible at the last render.
    connect(_current.edit, &QLineEdit::returnPressed, this,
            [this] { _new.edit->setFocus(Qt::TabFocusReason); });
    connect(_new.edit, &QLineEdit::returnPressed, this,
            [this] { _confirm.edit->setFocus(Qt::TabFocusReason); });
    // The flag is renewed on every text change, so Enter follows the same condition as the submit
    // button.
    connect(_confirm.edit, &QLineEdit::returnPressed, this, [this] {
        if (_canSubmitAtLastRender)
            _submit();
    });

    auto* actions = new QHBoxLayout();
    actions->addStretch();
    auto* cancel = new QPushButton(text("cancel"), this);
    cancel->setObjectName(QStringLiteral("password-dialog-cancel"));
    cancel->setFlat(true);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit could
    // then click one. The fields handle Enter themselves.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    _submitButton = new QPushButton(text("updatePassword"), this);
    _submitButton->setObjectName(QStringLiteral("password-dialog-submit"));
    _submitButton->setAutoDefault(false);
    opacFollowThemeStyle(_submitButton, [this] {
        // The disabled colours are translucent, hence HexArgb: the plain name() leaves the alpha
        // out and would give solid colours.
        const OpacColorScheme scheme = opacSchemeOf(this);
        return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px;"
                              " min-height: 20px; padding: 8px 18px; font-weight: 600; }"
                              "QPushButton:disabled { background: %3; color: %4; }")
            .arg(scheme.primary.name(), scheme.onPrimary.name(),
                 opacWithAlpha(scheme.onSurface, 0.12).name(QColor::HexArgb),
                 opacWithAlpha(scheme.onSurface, 0.38).name(QColor::HexArgb));
    });
    connect(_submitButton, &QPushButton::clicked, this, &OpacPasswordDialog::_submit);
    actions->addWidget(cancel);
    actions->addWidget(_submitButton);
    layout->addLayout(actions);

    if (parent && parent->window())
        installBarrier(parent->window());
    // render() must come last: it reads all three fields, connects their toggles and uses the
    // submit button.
    gCurrent = this;
    render();
}

// The visibility test matters because a closed dialog lives on until its deferred deletion runs.
OpacPasswordDialog* OpacPasswordDialog::current() {
    return gCurrent && gCurrent->isVisible() ? gCurrent.data() : nullptr;
}

QString OpacPasswordDialog::text(const char* key) const {
    return OpacStrings::get(_language, QString::fromLatin1(key));
}

// Builds one field and returns bare pointers to its widgets, which the box owns through Qt's
// parent chain. The toggle's click is not connected here: `field` is a local that gets copied out,
// so render() connects it later with the address of the member.
OpacPasswordDialog::Field OpacPasswordDialog::_field(QWidget* parent, const QString& key,
                                                     const QString& label, bool current) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(label, box);
    column->addWidget(caption);
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    Field field;
    field.edit = new QLineEdit(box);
    field.edit->setObjectName(QStringLiteral("password-field-") + key);
    field.edit->setEchoMode(QLineEdit::Password);
    field.edit->setAccessibleName(label);
    // What the platform's password managers read: the current password, or a new one.
    field.edit->setProperty("autofillHint",
                            current ? QStringLiteral("password") : QStringLiteral("newPassword"));
    field.edit->setMinimumHeight(40);
    caption->setBuddy(field.edit);
    row->addWidget(field.edit, 1);
    field.toggle = new QToolButton(box);
    field.toggle->setObjectName(QStringLiteral("password-toggle-") + key);
    field.toggle->setAutoRaise(true);
    // Reachable with Tab, but a mouse click on it leaves the focus in the edit, so typing can go
    // on.
    field.toggle->setFocusPolicy(Qt::TabFocus);
    row->addWidget(field.toggle);
    column->addLayout(row);
    // Starts hidden in each field; render() fills and shows only the one of the new password.
    field.helper = new QLabel(box);
    field.helper->setObjectName(QStringLiteral("password-helper-") + key);
    field.helper->setWordWrap(true);
    field.helper->setVisible(false);
    column->addWidget(field.helper);
    field.message = new QLabel(box);
    field.message->setObjectName(QStringLiteral("password-message-") + key);
    field.message->setWordWrap(true);
    field.message->setVisible(false);
    opacFollowThemeStyle(field.message,
                         [this] { return QStringLiteral("color: %1;").arg(opacErrorColor(this).name()); });
    column->addWidget(field.message);
    // render() uses the submit button, so no field's text may be set before the constructor has
    // made that button.
    connect(field.edit, &QLineEdit::textChanged, this, [this] { render(); });
    return field;
}

// The echo mode is the only record of whether a field is shown, so render() has to follow to bring
// icon and tooltip in line.
void OpacPasswordDialog::_toggle(Field& field) {
    field.edit->setEchoMode(field.edit->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                          : QLineEdit::Password);
    render();
}

bool OpacPasswordDialog::_canSubmit() const {
    return opacPasswordCanSubmit(_current.edit->text(), _new.edit->text(), _confirm.edit->text());
}

QString OpacPasswordDialog::_strength() const {
    return opacPasswordStrengthKey(_new.edit->text());
}

// Derives everything from the widgets' present state, so it can be called at any time after
// construction and as often as needed.
void OpacPasswordDialog::render() {
    for (Field* field : {&_current, &_new, &_confirm}) {
        const bool visible = field->edit->echoMode() == QLineEdit::Normal;
        // Tooltip and icon tell what a click will do, not the present state: a shown field offers
        // to hide.
        field->toggle->setToolTip(text(visible ? "hidePassword" : "showPassword"));
        field->toggle->setAccessibleName(field->toggle->toolTip());
        opacSetThemedIcon(
            field->toggle, visible ? kVisibilityOff : kVisibility,
            [this] { return opacSchemeOf(this).mutedText; }, 20);
        // render() runs on each keystroke. Without this mark every run would add another click
        // handler, and two handlers would switch the field twice, back to where it was. The
        // captured pointer is to a member, so it lives as long as the dialog.
        if (!field->toggle->property("connected").toBool()) {
            field->toggle->setProperty("connected", true);
            connect(field->toggle, &QToolButton::clicked, this, [this, field] { _toggle(*field); });
        }
    }
    // An empty new password also gets this line and rates as weak.
    _new.helper->setText(text("passwordStrength") + QStringLiteral(": ") +
                         text(_strength().toLatin1().constData()) + QStringLiteral(". ") +
                         text("changePasswordLength"));
    _new.helper->setVisible(true);
    _canSubmitAtLastRender = _canSubmit();
    _submitButton->setEnabled(_canSubmitAtLastRender);
}

void OpacPasswordDialog::_submit() {
    const QString current = _current.edit->text();
    const QString password = _new.edit->text();
    const QString confirmation = _confirm.edit->text();
    // The same conditions as opacPasswordCanSubmit(), taken apart so that each field gets its own
    // message. A field that passes has an empty one.
    const std::pair<Field*, QString> checks[] = {
        {&_current, current.isEmpty() ? text("passwordRequired") : QString()},
        {&_new, password.size() < 8 ? text("changePasswordLength") : QString()},
        {&_confirm, confirmation != password ? text("passwordMismatch") : QString()},
    };
    bool valid = true;
    // The loop does not stop at the first failure: every message is renewed, and one left from an
    // earlier try disappears once its field passes.
    for (const auto& [field, message] : checks) {
        field->message->setText(message);
        field->message->setVisible(!message.isEmpty());
        valid = valid && message.isEmpty();
    }
    if (!valid)
        return;
    // Stored before accept(), because accept() emits finished and the waiting coroutine reads the
    // result after that.
    _result = OpacPasswordEntries{current, password, confirmation};
    accept();
}

void OpacPasswordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The close button was created earlier and comes first in the tab order, so the focus is put
    // into the first field explicitly.
    _current.edit->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<std::optional<OpacPasswordEntries>> showOpacPasswordDialog(QWidget* context) {
    QPointer<OpacPasswordDialog> dialog = new OpacPasswordDialog(context);
    OpacDialogAnswer answer;
    // One signal covers every ending: accept gives true, while the cancel button, the close button
    // and Escape give false. It is connected before show() so that no ending is missed.
    QObject::connect(dialog.data(), &QDialog::finished, &answer,
                     [&answer](int result) { Q_EMIT answer.answered(result == QDialog::Accepted); });
    dialog->show();
    // Nothing that could finish the dialog may go between show() and this wait, since an answer
    // emitted before the wait starts would be lost.
    const bool accepted = co_await qCoro(&answer, &OpacDialogAnswer::answered);
    std::optional<OpacPasswordEntries> entries;
    // The dialog can be destroyed along with its parent during the wait; the result is then empty
    // even after an accept.
    if (dialog) {
        if (accepted)
            entries = dialog->result();
        // Deferred, because the coroutine may be resumed from within the dialog's own finished
        // signal, where a direct delete would pull the object from under its running code.
        dialog->deleteLater();
    }
    co_return entries;
}

} // namespace opac
