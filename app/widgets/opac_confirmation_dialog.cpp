#include "widgets/opac_confirmation_dialog.h"

#include "widgets/opac_elided_text.h"
#include "widgets/opac_modal_barrier.h"
#include "widgets/opac_theme.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace opac {

namespace {

QPointer<OpacConfirmationDialog> gCurrent;

} // namespace

// The buttons are at least twice their corner radius high (20 px of text and 2 x 8 px of padding for
// 18 px corners): the toolkit drops a radius larger than half the height and draws the button square.
QString opacDestructiveButtonStyle(const QWidget* context) {
    const QColor error = opacErrorColor(context);
    const QColor disabled = opacWithAlpha(error, 0.38);
    return QStringLiteral(
               "QPushButton { background: %1; color: white; border: none; border-radius: 18px;"
               " padding: 8px 18px; min-height: 20px; font-weight: 600; }\n"
               "QPushButton:disabled { background: rgba(%2,%3,%4,%5); color: rgba(255,255,255,178); }\n")
        .arg(error.name())
        .arg(disabled.red())
        .arg(disabled.green())
        .arg(disabled.blue())
        .arg(disabled.alpha());
}

QString opacFilledButtonStyle(const QWidget* context) {
    const OpacColorScheme scheme = opacSchemeOf(context);
    const QColor disabled = opacWithAlpha(scheme.onSurface, 0.12);
    const QColor disabledText = opacWithAlpha(scheme.onSurface, 0.38);
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px;"
                          " padding: 8px 18px; min-height: 20px; font-weight: 600; }\n"
                          "QPushButton:disabled { background: %3; color: %4; }\n")
        .arg(scheme.primary.name(), scheme.onPrimary.name(), disabled.name(QColor::HexArgb),
             disabledText.name(QColor::HexArgb));
}

QString opacTextButtonStyle(const QWidget* context) {
    const OpacColorScheme scheme = opacSchemeOf(context);
    return QStringLiteral(
               "QPushButton { background: transparent; color: %1; border: none; border-radius: 18px;"
               " padding: 8px 14px; min-height: 20px; font-weight: 600; }\n"
               "QPushButton:hover { background: %2; }\n"
               "QPushButton:disabled { color: %3; }\n")
        .arg(scheme.primary.name(), opacWithAlpha(scheme.primary, 0.08).name(QColor::HexArgb),
             opacWithAlpha(scheme.onSurface, 0.38).name(QColor::HexArgb));
}

OpacConfirmationDialog::OpacConfirmationDialog(QWidget* parent, const QString& title, const QString& message,
                                               const QString& confirmLabel, const QString& cancelLabel,
                                               OpacGlyph icon, bool destructive)
    : OpacBarrierDialog(parent) {
    setObjectName(QStringLiteral("opac-confirmation-dialog"));
    setAttribute(Qt::WA_WindowPropagation);
    // A window of its own does not inherit the caller's direction: Arabic lays it out right to left.
    if (parent) {
        setLayoutDirection(parent->layoutDirection());
        setLocale(parent->locale());
    }
    setWindowTitle(title);
    // The barrier stands in for modality so that a click outside can dismiss the dialog.
    setModal(false);
    const OpacColorScheme scheme = opacColorScheme(opacIsDark(parent));
    const QColor accent = destructive ? scheme.error : scheme.primary;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("opac-confirm-icon"));
    iconLabel->setPixmap(opacGlyphPixmap(icon, accent, 28, devicePixelRatioF()));
    iconLabel->setProperty("accentColor", accent);
    layout->addWidget(iconLabel, 0, Qt::AlignHCenter);
    auto* titleLabel = new QLabel(opacBreakableText(title), this);
    titleLabel->setObjectName(QStringLiteral("opac-confirm-title"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::Bold);
    titleLabel->setFont(titleFont);
    layout->addWidget(titleLabel);
    // The message scrolls when it is taller than the window leaves room for (a title of thousands of
    // characters in it): the buttons stay on screen.
    auto* body = new QScrollArea(this);
    body->setObjectName(QStringLiteral("opac-confirm-body"));
    body->setFrameShape(QFrame::NoFrame);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->setWidgetResizable(true);
    body->viewport()->setAutoFillBackground(false);
    auto* messageLabel = new QLabel(opacBreakableText(message), body);
    messageLabel->setObjectName(QStringLiteral("opac-confirm-message"));
    messageLabel->setAccessibleName(message);
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    messageLabel->setAutoFillBackground(false);
    body->setWidget(messageLabel);
    layout->addWidget(body, 0, Qt::AlignHCenter);

    auto* actions = new QHBoxLayout();
    actions->addStretch();
    _cancel = new QPushButton(cancelLabel, this);
    _cancel->setObjectName(QStringLiteral("opac-confirm-cancel"));
    _cancel->setFlat(true);
    _confirm = new QPushButton(confirmLabel, this);
    _confirm->setObjectName(QStringLiteral("opac-confirm-action"));
    _confirm->setIcon(opacGlyphIcon(destructive ? OpacGlyph::DeleteOutline : OpacGlyph::Check,
                                    destructive ? QColor(Qt::white) : scheme.onPrimary, 18));
    _confirm->setProperty("destructive", destructive);
    _confirm->setStyleSheet(destructive ? opacDestructiveButtonStyle(parent) : opacFilledButtonStyle(parent));
    // Enter goes to the focused button; cancel holds the focus when the dialog opens.
    _cancel->setAutoDefault(true);
    _cancel->setDefault(true);
    _confirm->setAutoDefault(true);
    actions->addWidget(_cancel);
    actions->addWidget(_confirm);
    layout->addLayout(actions);
    setStyleSheet(
        QStringLiteral(
            "QDialog#opac-confirmation-dialog { background: %1; }"
            "QPushButton#opac-confirm-cancel { color: %2; background: transparent;"
            " border: none; border-radius: 18px; padding: 8px 14px; min-height: 20px; font-weight: 600; }"
            "QPushButton#opac-confirm-cancel:hover, QPushButton#opac-confirm-cancel:focus"
            " { background: %3; }")
            .arg(scheme.card.name(), scheme.primary.name(),
                 opacBlend(scheme.primary, 0.10, scheme.card).name()));
    // A window sizes itself from its layout's size hints, which do not follow the height a wrapped
    // text needs at its width: the texts get their widths and heights here, so none is clipped.
    // Never wider or taller than the window it stands over: the message scrolls inside what is left.
    const QSize room =
        parent && parent->window() ? parent->window()->size() - QSize(32, 32) : QSize(4096, 4096);
    const QMargins margins = layout->contentsMargins();
    const int textWidth = [&] {
        int widest = qMax(titleLabel->fontMetrics().horizontalAdvance(title),
                          messageLabel->fontMetrics().horizontalAdvance(message));
        widest = qMax(widest, actions->sizeHint().width());
        // With a character to spare: shaped text (Arabic) can lay out a little wider than its advance,
        // and a message measured at its own width broke onto a second line its body had no room for.
        widest += messageLabel->fontMetrics().averageCharWidth();
        return qMax(120, std::min({widest, 420, room.width() - margins.left() - margins.right()}));
    }();
    titleLabel->setFixedWidth(textWidth);
    titleLabel->setMinimumHeight(titleLabel->heightForWidth(textWidth));
    const int messageHeight = messageLabel->heightForWidth(textWidth);
    const int chrome = margins.top() + margins.bottom() + 3 * layout->spacing() +
                       iconLabel->sizeHint().height() + titleLabel->minimumHeight() +
                       actions->sizeHint().height();
    const int bodyHeight = qMax(48, qMin(messageHeight, room.height() - chrome));
    if (bodyHeight < messageHeight) {
        // Room for the scroll bar beside the lines.
        const int bar = body->verticalScrollBar()->sizeHint().width();
        messageLabel->setMinimumHeight(messageLabel->heightForWidth(textWidth - bar));
        body->setFixedSize(textWidth, bodyHeight);
    } else {
        // The whole message fits: no scroll bar, which the label's own minimum (a guess at two lines)
        // would show and which would take the width its one line was measured at.
        messageLabel->setMinimumHeight(messageHeight);
        body->setFixedSize(textWidth, messageHeight);
        body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_confirm, &QPushButton::clicked, this, &QDialog::accept);

    if (parent && parent->window())
        installBarrier(parent->window());
    gCurrent = this;
}

OpacConfirmationDialog* OpacConfirmationDialog::current() {
    return gCurrent && gCurrent->isVisible() ? gCurrent.data() : nullptr;
}

void OpacConfirmationDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    _cancel->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<bool> opacAwaitDialog(QDialog* dialog) {
    QPointer<QDialog> shown = dialog;
    OpacDialogAnswer answer;
    // A dialog closed without a value (window closed, owner gone) counts as cancel.
    QObject::connect(dialog, &QDialog::finished, &answer,
                     [&answer](int result) { Q_EMIT answer.answered(result == QDialog::Accepted); });
    // Shown without modality of its own: the barrier takes the window's input, so that a click
    // outside reaches it and dismisses the dialog.
    dialog->show();
    const bool accepted = co_await qCoro(&answer, &OpacDialogAnswer::answered);
    if (shown)
        shown->deleteLater();
    co_return accepted;
}

QCoro::Task<bool> showOpacConfirmationDialog(QWidget* context, QString title, QString message,
                                             QString confirmLabel, QString cancelLabel, OpacGlyph icon,
                                             bool destructive) {
    co_return co_await opacAwaitDialog(
        new OpacConfirmationDialog(context, title, message, confirmLabel, cancelLabel, icon, destructive));
}

} // namespace opac
