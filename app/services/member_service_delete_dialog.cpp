/*
 * Asks the member to type a request's confirmation code before it is deleted, and hands the typed
 * text back to a coroutine. askMemberServiceDeletion creates the dialog, waits for its answer and
 * returns the text on acceptance or nothing otherwise. Inside the dialog each change of the field
 * reaches render(), which decides whether the delete button is enabled, and the Return key obeys
 * that same button. Deleting the request itself is left to the caller.
 */
#include "services/member_service_delete_dialog.h"

#include "core/opac_strings.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_text_field.h"
#include "widgets/opac_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace opac {

namespace {
// A QPointer turns null by itself once the dialog is destroyed, so current() cannot return a
// dangling pointer. A newer dialog simply takes the place of an older one.
QPointer<MemberServiceDeleteDialog> gCurrent;
} // namespace

MemberServiceDeleteDialog::MemberServiceDeleteDialog(QWidget* page, const QString& code)
    : OpacBarrierDialog(page), code(code) {
    setObjectName(QStringLiteral("member-service-delete-dialog"));
    setAttribute(Qt::WA_WindowPropagation);
    setModal(false); // the barrier stands in for modality
    setLayoutDirection(page->layoutDirection());
    setLocale(page->locale());
    const QString lang = opacLanguageOf(page);
    const auto text = [&](const char* key) { return OpacStrings::get(lang, QString::fromLatin1(key)); };
    const OpacColorScheme scheme = opacSchemeOf(page);
    setWindowTitle(text("deleteServiceRequest"));
    // The window's width less 48 pixels, kept between 300 and 440: a window of 400 gives 352, one
    // of 320 gives 300 rather than 272, and one of 1000 gives 440.
    setFixedWidth(qBound(300, page->window() ? page->window()->width() - 48 : 420, 440));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(14);
    auto* title = new QLabel(text("deleteServiceRequest"), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto* help = new QLabel(text("deleteServiceRequestHelp"), this);
    help->setObjectName(QStringLiteral("member-service-delete-help"));
    help->setTextFormat(Qt::PlainText);
    help->setWordWrap(true);
    layout->addWidget(help);
    auto* shownCode = new QLabel(code, this);
    shownCode->setObjectName(QStringLiteral("member-service-delete-code"));
    shownCode->setTextFormat(Qt::PlainText);
    shownCode->setAlignment(Qt::AlignCenter);
    shownCode->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    shownCode->setLayoutDirection(Qt::LeftToRight);
    QFont codeFont = shownCode->font();
    codeFont.setPixelSize(28);
    codeFont.setWeight(QFont::Bold);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    shownCode->setFont(codeFont);
    shownCode->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; padding: 10px; }")
                                 .arg(scheme.surfaceContainerHighest.name()));
    layout->addWidget(shownCode);
    _field = new OpacTextField(text("confirmationCode"), this);
    _field->setObjectName(QStringLiteral("member-service-delete-field"));
    // A code is Latin letters and digits: it reads left to right in every language.
    _field->setLayoutDirection(Qt::LeftToRight);
    _field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhPreferUppercase);
    layout->addWidget(_field);
    connect(_field, &QLineEdit::textChanged, this, [this] { render(); });
    // Both buttons have autoDefault off, so Return in the field needs its own way to confirm. It
    // goes by the button's state and does nothing while the code does not match.
    connect(_field, &QLineEdit::returnPressed, this, [this] {
        if (_delete->isEnabled())
            accept();
    });

    auto* actions = new QHBoxLayout();
    actions->addStretch();
    _cancel = new QPushButton(text("cancel"), this);
    _cancel->setObjectName(QStringLiteral("member-service-delete-cancel"));
    _cancel->setStyleSheet(opacTextButtonStyle(page));
    _delete = new QPushButton(text("deleteServiceRequest"), this);
    _delete->setObjectName(QStringLiteral("member-service-delete-confirm"));
    _delete->setStyleSheet(opacDestructiveButtonStyle(page));
    _delete->setIcon(opacGlyphIcon(OpacGlyph::DeleteOutline, Qt::white, 18));
    for (QPushButton* button : {_cancel, _delete}) {
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
    }
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_delete, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(_cancel);
    actions->addWidget(_delete);
    layout->addLayout(actions);

    if (QWidget* window = page->window())
        installBarrier(window);
    gCurrent = this;
    // Runs last because it needs both _field and _delete. With the field still empty the delete
    // button starts disabled.
    render();
}

MemberServiceDeleteDialog* MemberServiceDeleteDialog::current() {
    return gCurrent && gCurrent->isVisible() ? gCurrent.data() : nullptr;
}

QString MemberServiceDeleteDialog::typedCode() const {
    return _field->text().trimmed();
}

void MemberServiceDeleteDialog::render() {
    // Only the typed side is upper-cased, so the code has to arrive in upper case: with "AB12CD"
    // the text " ab12cd " matches. An empty code would equal an empty field, hence the separate
    // test that keeps the button disabled.
    _delete->setEnabled(!code.isEmpty() && typedCode().toUpper() == code);
}

void MemberServiceDeleteDialog::showEvent(QShowEvent* event) {
    OpacBarrierDialog::showEvent(event);
    _field->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<std::optional<QString>> askMemberServiceDeletion(QWidget* page, QString code) {
    auto* dialog = new MemberServiceDeleteDialog(page, code);
    QString typed;
    // The text is read at the moment of acceptance, so nothing has to touch the dialog after the
    // wait. Writing through the reference works because typed lives in this coroutine's frame,
    // which stays while it is suspended.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &typed] { typed = dialog->typedCode(); });
    const bool confirmed = co_await opacAwaitDialog(dialog);
    if (!confirmed)
        co_return std::nullopt;
    co_return typed;
}

} // namespace opac
