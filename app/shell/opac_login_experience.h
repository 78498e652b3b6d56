#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QLinearGradient;
class QPointF;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace opac {

class OpacApi;
class OpacHeaderSelect;

// The sign-in card: identifier, password, error text, the sign-in button and, when the library
// accepts registrations, the join button.
class LoginPanel : public QWidget {
    Q_OBJECT
public:
    LoginPanel(OpacApi* api, std::function<void()> onSignedIn, const QString& languageCode,
               QWidget* parent = nullptr);

    void setLanguageCode(const QString& languageCode);
    bool isBusy() const { return _busy; }
    bool registrationOpen() const { return _registration; }
    QString errorText() const { return _error; }
    QLineEdit* identifierInput() const { return _identifier; }

    // The sign-in operation of the button and of Enter in the password input. A submit while one is
    // under way is ignored.
    void submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> runSubmit();
    QCoro::Task<> loadRegistrationAvailability();
    void openRegistration();
    void render();

    QPointer<OpacApi> _api;
    std::function<void()> _onSignedIn;
    QString _language;
    bool _busy = false;
    bool _registration = false;
    bool _focusedOnce = false;
    QString _error;
    QLabel* _title;
    QLabel* _identifierLabel;
    QLineEdit* _identifier;
    QLabel* _passwordLabel;
    QLineEdit* _password;
    QLabel* _errorLabel;
    QPushButton* _signIn;
    QPushButton* _join;
};

// The sign-in screen: gradient background, top bar with the product, the theme button and the
// language select, the welcome text and the sign-in card beside (900 wide or more) or below it.
class OpacLoginExperience : public QWidget {
    Q_OBJECT
public:
    using LocaleCallback = std::function<void(const QString& languageCode)>;
    OpacLoginExperience(OpacApi* api, std::function<void()> onSignedIn, LocaleCallback onLocaleChanged,
                        std::function<void()> onToggleTheme, QWidget* parent = nullptr);

    void setLanguageCode(const QString& languageCode);
    void setDarkTheme(bool dark);
    LoginPanel* panel() const { return _panel; }
    bool isWideLayout() const { return _wide; }

    static constexpr int kWideFrom = 900;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void relayout(bool wide);
    void updateCardWidth();
    void updateHeroSize();
    QLinearGradient background(QPointF topLeft, QPointF bottomRight) const;

    LocaleCallback _onLocaleChanged;
    std::function<void()> _onToggleTheme;
    QString _language = QStringLiteral("en");
    bool _dark = false;
    bool _wide = false;
    bool _laidOut = false;
    QFrame* _topBar = nullptr;
    QLabel* _productIcon = nullptr;
    QLabel* _productName = nullptr;
    QToolButton* _themeButton = nullptr;
    OpacHeaderSelect* _languageSelect = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QWidget* _hero = nullptr;
    QLabel* _heroTitle = nullptr;
    QLabel* _heroBody = nullptr;
    QFrame* _card = nullptr;
    LoginPanel* _panel = nullptr;
};

} // namespace opac
