#pragma once

#include "widgets/opac_modal_barrier.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace opac {

// The text key of a new password's strength: "passwordStrong", "passwordMedium" or "passwordWeak".
// Letters and digits are ASCII ones; lengths count UTF-16 code units.
QString opacPasswordStrengthKey(const QString& password);

// Current password given, the new one at least 8 long, the confirmation exactly equal.
bool opacPasswordCanSubmit(const QString& current, const QString& password, const QString& confirmation);

// The three entries, as typed.
struct OpacPasswordEntries {
    QString currentPassword;
    QString password;
    QString confirmPassword;
};

// The change-password dialog: three hidden fields with show/hide toggles, the new password's
// strength line, and messages that appear only after a submit. It never calls the backend.
class OpacPasswordDialog : public OpacBarrierDialog {
    Q_OBJECT
public:
    explicit OpacPasswordDialog(QWidget* parent);

    bool _canSubmit() const;
    QString _strength() const;
    // Validates and, when every field passes, accepts the dialog.
    void _submit();
    std::optional<OpacPasswordEntries> result() const { return _result; }

    // The dialog most recently opened and still shown (tests answer it).
    static OpacPasswordDialog* current();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Field {
        QLineEdit* edit = nullptr;
        QToolButton* toggle = nullptr;
        QLabel* helper = nullptr;
        QLabel* message = nullptr;
    };
    Field _field(QWidget* parent, const QString& key, const QString& label, bool current);
    void _toggle(Field& field);
    void render();
    QString text(const char* key) const;

    QString _language;
    Field _current;
    Field _new;
    Field _confirm;
    QPushButton* _submitButton = nullptr;
    bool _canSubmitAtLastRender = false;
    std::optional<OpacPasswordEntries> _result;
};

// Shows the dialog and completes with the entries, or nothing when it was closed without a submit.
QCoro::Task<std::optional<OpacPasswordEntries>> showOpacPasswordDialog(QWidget* context);

} // namespace opac
