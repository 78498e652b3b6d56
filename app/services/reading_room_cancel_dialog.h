#pragma once

#include "widgets/opac_modal_barrier.h"

class QLabel;
class QPushButton;
class QStackedLayout;

namespace opac {

class OpacProgressCircle;
class ReadingRoomCancellationWarning;

// Asks before a reading-room reservation is cancelled. The page runs the request while the dialog
// stays open: `setBusy` disables both buttons and shows a spinner, `setWarning` shows a refusal
// above the reservation. Keep (focused when it opens) rejects; a click on the dimmed window or
// Escape closes it without a result.
class ReadingRoomCancelDialog : public OpacBarrierDialog {
    Q_OBJECT
public:
    ReadingRoomCancelDialog(QWidget* page, const QString& languageCode, const QString& roomName,
                            const QString& period);

    void setBusy(bool busy);
    bool busy() const { return _busy; }
    void setWarning(const QString& warning);
    QString warning() const;
    QPushButton* keepButton() const { return _keep; }
    QPushButton* confirmButton() const { return _confirm; }

Q_SIGNALS:
    // The confirm button was pressed; the dialog stays open.
    void confirmed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool _busy = false;
    ReadingRoomCancellationWarning* _warning;
    QPushButton* _keep;
    QPushButton* _confirm;
    QStackedLayout* _confirmFace;
    OpacProgressCircle* _spinner;
    QLabel* _confirmLabel;
};

} // namespace opac
