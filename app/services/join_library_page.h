#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"
#include "widgets/opac_page_context.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace opac {

class ErrorState;
class OpacButtonSpinner;
class OpacInlineNotice;
class OpacSelectField;
class OpacTextField;

// What the page shows; every change goes through the page's render step.
struct JoinLibraryPageState {
    enum class Settings { Loading, Failed, Loaded };
    Settings settings = Settings::Loading;
    Json reply = Json::object();
    Json countries = Json::array();
    std::optional<QString> countryIso;
    std::optional<QString> libraryId;
    bool termsAccepted = false;
    bool submitting = false;
    std::optional<QString> notice;
    std::optional<QString> error;
};

// The membership request: loads the registration settings (countries, libraries, whether online
// registration is open), checks the form and sends it. `onBack` empty: the back control closes the
// page's route. Ctrl+Enter in the message sends the form (Enter starts a new line there).
class JoinLibraryPage : public QWidget {
    Q_OBJECT
public:
    JoinLibraryPage(OpacApi* api, std::function<void()> onBack, QWidget* parent = nullptr);
    ~JoinLibraryPage() override;

    OpacApi* const api;
    const std::function<void()> onBack;

    const JoinLibraryPageState& state() const { return _state; }
    // Made in place of `old` (a switch of the language): starts with what was typed and chosen there.
    void keepChoicesOf(const JoinLibraryPage* old);

    QCoro::Task<Json> loadSettings();
    void submit();
    // "requiredField" when the value is empty after trimming.
    QString _required(const QString& value) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> startSettings();
    QCoro::Task<> _send();
    void build();
    QWidget* _pageHeader(QWidget* parent);
    void render();
    bool validate();
    void clearForm();
    QString text(const QString& key) const;

    JoinLibraryPageState _state;
    bool _started = false;
    OpacEntries _keptEntries; // typed on the page this one replaced, for the fields made when shown
    int _settingsTicket = 0;

    QStackedWidget* _views = nullptr;
    QWidget* _loadingView = nullptr;
    QWidget* _failedView = nullptr;
    QWidget* _closedView = nullptr;
    QWidget* _formView = nullptr;
    QLabel* _registrationMessage = nullptr;
    OpacInlineNotice* _noticeBox = nullptr;
    OpacInlineNotice* _errorBox = nullptr;
    OpacTextField* _name = nullptr;
    OpacTextField* _email = nullptr;
    OpacSelectField* _country = nullptr;
    OpacTextField* _phone = nullptr;
    OpacSelectField* _library = nullptr;
    OpacTextField* _password = nullptr;
    OpacTextField* _confirmPassword = nullptr;
    QPlainTextEdit* _address = nullptr;
    QPlainTextEdit* _message = nullptr;
    QCheckBox* _terms = nullptr;
    QPushButton* _submit = nullptr;
    OpacButtonSpinner* _spinner = nullptr;
};

} // namespace opac
