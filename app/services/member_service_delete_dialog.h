#pragma once

#include "widgets/opac_modal_barrier.h"

#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;

namespace opac {

class OpacTextField;

// Asks for the code of a service request before it is deleted. The delete button is enabled only
// while the typed text, trimmed and upper-cased, equals the code; cancel, Escape and a click outside
// answer no.
class MemberServiceDeleteDialog : public OpacBarrierDialog {
    Q_OBJECT
public:
    MemberServiceDeleteDialog(QWidget* page, const QString& code);

    const QString code;
    // The text as typed, trimmed, its letter case kept.
    QString typedCode() const;
    OpacTextField* codeField() const { return _field; }
    QPushButton* deleteButton() const { return _delete; }
    QPushButton* cancelButton() const { return _cancel; }

    // The dialog most recently opened and still shown (tests answer it).
    static MemberServiceDeleteDialog* current();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    OpacTextField* _field;
    QPushButton* _cancel;
    QPushButton* _delete;
};

// Shows the dialog over `page` and completes with the typed text when the member confirmed, else none.
QCoro::Task<std::optional<QString>> askMemberServiceDeletion(QWidget* page, QString code);

} // namespace opac
