#pragma once

#include "widgets/opac_icons.h"
#include "widgets/opac_modal_barrier.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

class QPushButton;

namespace opac {

// Filled-button style sheet for destructive actions: the error colour, white text.
QString opacDestructiveButtonStyle(const QWidget* context);
// Filled-button style sheet of a primary action: the primary colour, its on-colour text.
QString opacFilledButtonStyle(const QWidget* context);
// Text-button style sheet: no background, the primary colour.
QString opacTextButtonStyle(const QWidget* context);

// The confirmation dialog. Cancel holds the focus when it opens, so Enter or Space right away
// cancels; Escape and a click outside the dialog cancel as well.
class OpacConfirmationDialog : public OpacBarrierDialog {
    Q_OBJECT
public:
    OpacConfirmationDialog(QWidget* parent, const QString& title, const QString& message,
                           const QString& confirmLabel, const QString& cancelLabel, OpacGlyph icon,
                           bool destructive);
    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* confirmButton() const { return _confirm; }

    // The dialog most recently opened and still shown (tests answer it).
    static OpacConfirmationDialog* current();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* _cancel;
    QPushButton* _confirm;
};

// Carries a dialog's answer to the coroutine waiting for it; lives in that coroutine's frame, so the
// wake-up cannot be lost when the dialog is deleted.
class OpacDialogAnswer : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void answered(bool accepted);
};

// Opens `dialog` with open() and completes with true when it finishes accepted (false when it is
// rejected or deleted unanswered); the dialog is deleted later.
QCoro::Task<bool> opacAwaitDialog(QDialog* dialog);

// Shows the dialog with open() and completes with true only when the confirm button was pressed.
QCoro::Task<bool> showOpacConfirmationDialog(QWidget* context, QString title, QString message,
                                             QString confirmLabel, QString cancelLabel, OpacGlyph icon,
                                             bool destructive = false);

} // namespace opac
