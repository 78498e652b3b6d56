#pragma once

#include "core/opac_json.h"
#include "services/member_services.h"
#include "widgets/opac_modal_barrier.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace opac {

class OpacButtonSpinner;
class OpacSelectField;
class OpacTextField;

// The form with which a member applies for one service. `onSubmit` sends the application (its
// payload with the request key); a failure of its task is a failed submission, which leaves the
// dialog open with its entries, so that the same application keeps its request key. Finishes
// Accepted after a successful submission. A click outside closes it at any time; a submission
// under way then goes on without it.
class MemberServiceApplicationDialog : public OpacBarrierDialog {
    Q_OBJECT
public:
    using SubmitHandler = std::function<QCoro::Task<>(Json application)>;
    MemberServiceApplicationDialog(QString type, QList<Json> libraries, SubmitHandler onSubmit,
                                   QString defaultLibraryId, QWidget* parent);

    const QString type;
    const QList<Json> libraries;
    const SubmitHandler onSubmit;
    const QString defaultLibraryId;

    static constexpr int kSubjectLimit = 180;
    static constexpr int kTitleLimit = 240;
    static constexpr int kAuthorLimit = 180;
    static constexpr int kIdentifierLimit = 120;
    static constexpr int kMessageLimit = 5000;

    MemberServiceApplication application() const;
    bool ready() const { return memberServiceApplicationReady(application()); }
    bool dirty() const { return memberServiceApplicationDirty(application()); }
    bool submitting() const { return _submitting; }
    std::optional<QString> error() const { return _error; }

    QCoro::Task<> _submit();

    // The dialog most recently opened and still shown (tests answer it).
    static MemberServiceApplicationDialog* current();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void _close();

    std::optional<QString> _libraryId;
    MemberServiceRequestKey _requestKey;
    bool _submitting = false;
    std::optional<QString> _error;
    OpacSelectField* _library = nullptr;
    OpacTextField* _subject = nullptr;
    OpacTextField* _title = nullptr;
    OpacTextField* _author = nullptr;
    OpacTextField* _identifier = nullptr;
    QPlainTextEdit* _message = nullptr;
    QLabel* _messageCounter = nullptr;
    QLabel* _errorLabel = nullptr;
    QToolButton* _closeButton = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _submitButton = nullptr;
    OpacButtonSpinner* _spinner = nullptr;
};

} // namespace opac
