#pragma once

#include "widgets/opac_theme.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedLayout;

namespace opac {

class OpacApi;

// The root of the screen tree: the UI language, the theme and the signed-in gate. Shows a loading
// screen until it knows whether a session is stored, then the signed-in page or the sign-in screen,
// and returns to the sign-in screen when the backend reports that the session has expired.
class OpacApp : public QWidget {
    Q_OBJECT
public:
    explicit OpacApp(QWidget* parent = nullptr);
    ~OpacApp() override;

    // Starts listening to the session's end and restores the stored choices (not awaited).
    void start();

    QString locale() const { return _locale; }
    OpacThemeMode themeMode() const { return _themeMode; }
    std::optional<bool> signedIn() const { return _signedIn; }
    // The theme on screen: the mode, or the system's brightness in system mode.
    bool showsDarkTheme() const;
    // The loading screen, the sign-in screen or the shell (beneath any route opened over it).
    QWidget* currentScreen() const { return _screen; }
    OpacApi* api() const { return _api.get(); }

    // A change of theme cross-fades from the old look to the new over this time.
    static constexpr int kThemeFadeMs = 200;

    void _setLocale(const QString& languageCode);
    void _toggleTheme();
    void _handleSessionExpired();
    QCoro::Task<> _restorePreferences();

Q_SIGNALS:
    // After every change of state has been applied to the screen.
    void rendered();

protected:
    bool event(QEvent* event) override;

private:
    void setSignedIn(std::optional<bool> signedIn);
    void applyTheme();
    void applyLocale();
    void buildScreen();
    QWidget* buildSignedInPage();
    QCoro::Task<> signOut();

    QString _locale = QStringLiteral("en");
    OpacThemeMode _themeMode = OpacThemeMode::System;
    std::unique_ptr<OpacApi> _api;
    std::optional<bool> _signedIn;
    bool _started = false;
    QStackedLayout* _stack;
    QPointer<QWidget> _screen;
    QPointer<QWidget> _screenFrame; // the screen, or the route layer that holds it
};

// The stored choices as the root reads them.
QString opacStoredLanguage(const QVariant& stored);
OpacThemeMode opacStoredThemeMode(const QVariant& stored);

} // namespace opac
