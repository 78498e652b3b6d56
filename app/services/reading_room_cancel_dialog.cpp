/*
 * Builds the confirmation for one reservation and shows the progress and the refusal of a request
 * that its owner runs. Confirm only emits a signal; the owner then calls setBusy(true) and later
 * either accepts the dialog or calls setWarning and setBusy(false), after which the member can try
 * again. Keep rejects the dialog directly. The confirm button holds two stacked faces, a label and
 * a spinner, and setBusy switches the face together with the enabled state of both buttons.
 */
#include "services/reading_room_cancel_dialog.h"

#include "core/opac_strings.h"
#include "services/reading_room_widgets.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_progress_circle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace opac {

ReadingRoomCancelDialog::ReadingRoomCancelDialog(QWidget* page, const QString& languageCode,
                                                 const QString& roomName, const QString& period)
    : OpacBarrierDialog(page) {
    setObjectName(QStringLiteral("cancel-reservation-dialog"));
    setAttribute(Qt::WA_WindowPropagation);
    setLayoutDirection(page->layoutDirection());
    setLocale(page->locale());
    // The barrier stands in for modality so that a click outside can close the dialog.
    setModal(false);
    const QString title = OpacStrings::get(languageCode, QStringLiteral("readingRoomCancel"));
    setWindowTitle(title);
    setMinimumWidth(360);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(14);
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Bold);
    heading->setFont(font);
    layout->addWidget(heading);
    // Created empty and hidden in its place above the reservation text, so setWarning only has to
    // fill and show it.
    _warning = new ReadingRoomCancellationWarning(QString(), this);
    _warning->hide();
    layout->addWidget(_warning);
    auto* text = new QLabel(roomName + u'\n' + period, this);
    text->setObjectName(QStringLiteral("cancel-reservation-text"));
    // Plain text shows markup in a room name as it stands instead of interpreting it.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch();
    _keep =
        new QPushButton(OpacStrings::get(languageCode, QStringLiteral("readingRoomKeepReservation")), this);
    _keep->setObjectName(QStringLiteral("keep-reservation-action"));
    _keep->setFlat(true);
    _keep->setAutoDefault(true);
    // Enter keeps the reservation while the focus is here; autoDefault on the confirm button lets
    // Enter press that one once it has the focus.
    _keep->setDefault(true);
    _confirm = new QPushButton(this);
    _confirm->setObjectName(QStringLiteral("confirm-cancel-reservation-action"));
    _confirm->setAutoDefault(true);
    _confirm->setStyleSheet(opacDestructiveButtonStyle(page));
    // The button has no text of its own, as child widgets form its face, so assistive tools need
    // this name.
    _confirm->setAccessibleName(title);
    // The label and the spinner take turns inside the button, so its size stays the same.
    _confirmFace = new QStackedLayout(_confirm);
    _confirmLabel = new QLabel(title);
    _confirmLabel->setAlignment(Qt::AlignCenter);
    // Clicks have to pass through the label to the button beneath it.
    _confirmLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    _confirmLabel->setStyleSheet(QStringLiteral("color: white; font-weight: 600; background: transparent;"));
    auto* spinnerHolder = new QWidget;
    spinnerHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* spinnerLayout = new QHBoxLayout(spinnerHolder);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    _spinner = new OpacProgressCircle(18, spinnerHolder);
    _spinner->setColor(QColor(Qt::white));
    _spinner->setObjectName(QStringLiteral("confirm-cancel-reservation-spinner"));
    spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    // The order of these two calls fixes the indices used by setBusy: 0 is the label, 1 the
    // spinner.
    _confirmFace->addWidget(_confirmLabel);
    _confirmFace->addWidget(spinnerHolder);
    // A button without text does not size itself to the label, so the label's hint plus a border
    // sets the minimum.
    _confirm->setMinimumSize(_confirmLabel->sizeHint() + QSize(40, 18));
    actions->addWidget(_keep);
    actions->addWidget(_confirm);
    layout->addLayout(actions);
    connect(_keep, &QPushButton::clicked, this, &QDialog::reject);
    connect(_confirm, &QPushButton::clicked, this, &ReadingRoomCancelDialog::confirmed);

    if (page->window())
        installBarrier(page->window())->setDimOpacity(0.5);
}

void ReadingRoomCancelDialog::setBusy(bool busy) {
    _busy = busy;
    _keep->setEnabled(!busy);
    _confirm->setEnabled(!busy);
    _confirmFace->setCurrentIndex(busy ? 1 : 0);
}

void ReadingRoomCancelDialog::setWarning(const QString& warning) {
    _warning->setMessage(warning);
    _warning->setVisible(!warning.isEmpty());
    adjustSize();
}

QString ReadingRoomCancelDialog::warning() const {
    // isVisibleTo looks at the warning's own hidden state, so the answer also holds while the
    // dialog is not on screen.
    return _warning->isVisibleTo(this) ? _warning->message() : QString();
}

void ReadingRoomCancelDialog::showEvent(QShowEvent* event) {
    OpacBarrierDialog::showEvent(event);
    _keep->setFocus(Qt::OtherFocusReason);
}

} // namespace opac
