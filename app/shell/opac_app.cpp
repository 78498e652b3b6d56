#include "opac_app.h"

#include "core/opac_api.h"
#include "core/opac_diagnostics.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "digital/digital_cache.h"
#include "digital/digital_document_reader.h"
#include "home_shell.h"
#include "loading_screen.h"
#include "opac_login_experience.h"
#include "widgets/opac_accessible.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_motion.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_reader_route.h"

#include <QEvent>
#include <QSettings>
#include <QStackedLayout>

#include <stdexcept>

namespace opac {

namespace {

const QString kLanguageKey = QStringLiteral("opac_language");
const QString kThemeKey = QStringLiteral("opac_theme");

// Writes one choice; a failed write reaches the launcher's log under "Platform" and the choice stays
// in force for this run.
QCoro::Task<> storeChoice(QString key, QString value) {
    QSettings& prefs = opacPreferences();
    prefs.setValue(key, value);
    if (!opacSyncPreferences())
        throw std::runtime_error("the preferences store cannot be written");
    co_return;
}

} // namespace

QString opacStoredLanguage(const QVariant& stored) {
    if (!stored.isValid() || stored.isNull())
        return QStringLiteral("en");
    return stored.toString();
}

OpacThemeMode opacStoredThemeMode(const QVariant& stored) {
    const QString text = stored.isValid() ? stored.toString() : QString();
    if (text == QStringLiteral("light"))
        return OpacThemeMode::Light;
    if (text == QStringLiteral("dark"))
        return OpacThemeMode::Dark;
    return OpacThemeMode::System;
}

OpacApp::OpacApp(QWidget* parent) : QWidget(parent), _api(std::make_unique<OpacApi>()) {
    opacSetSessionPurge([] { return DigitalCache::instance().purgeAll(); });
    opacSetReaderMaker(&DigitalDocumentReaderPage::make);
    opacBoundSharedPictureCache();
    setObjectName(QStringLiteral("opac-root"));
    setWindowTitle(QStringLiteral("Vellora OPAC"));
    setAttribute(Qt::WA_StyledBackground);
    // Names, e-mails and titles in Latin letters start at the right in an Arabic layout.
    pagestyle::alignLeadingLabelsToLayoutStart();
    opacInstallAccessibility();
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    applyTheme();
    applyLocale();
    buildScreen();
}

OpacApp::~OpacApp() {
    opacRestoreDesktopTheme();
}

void OpacApp::start() {
    if (_started)
        return;
    _started = true;
    // Disconnected with this object when the root goes away.
    connect(&OpacSession::instance(), &OpacSession::sessionExpiredChanged, this,
            [this] { _handleSessionExpired(); });
    opacLaunch(_restorePreferences(), QStringLiteral("Platform"));
}

bool OpacApp::showsDarkTheme() const {
    switch (_themeMode) {
    case OpacThemeMode::Light:
        return false;
    case OpacThemeMode::Dark:
        return true;
    case OpacThemeMode::System:
        break;
    }
    return opacSystemIsDark();
}

QCoro::Task<> OpacApp::_restorePreferences() {
    QPointer<OpacApp> self(this);
    QString language = _locale;
    OpacThemeMode mode = _themeMode;
    bool signedIn = false;
    std::exception_ptr failure;
    try {
        QSettings& prefs = opacPreferences();
        if (!opacSyncPreferences())
            throw std::runtime_error("the preferences store cannot be read");
        language = opacStoredLanguage(prefs.value(kLanguageKey));
        mode = opacStoredThemeMode(prefs.value(kThemeKey));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            signedIn = co_await _api->isAuthenticated();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // A store that cannot be read ends on the sign-in screen, never on an endless loading screen.
    if (failure)
        co_await OpacDiagnostics::error(QStringLiteral("Platform"), failure);
    if (!self)
        co_return;
    _locale = language;
    _themeMode = mode;
    applyTheme();
    applyLocale();
    setSignedIn(signedIn);
}

void OpacApp::_setLocale(const QString& languageCode) {
    _locale = languageCode;
    applyLocale();
    Q_EMIT rendered();
    opacLaunch(storeChoice(kLanguageKey, languageCode), QStringLiteral("Platform"));
}

void OpacApp::_toggleTheme() {
    const bool systemDark = opacSystemIsDark();
    const bool toLight =
        _themeMode == OpacThemeMode::Dark || (_themeMode == OpacThemeMode::System && systemDark);
    _themeMode = toLight ? OpacThemeMode::Light : OpacThemeMode::Dark;
    opacCrossFadeFromNow(this, kThemeFadeMs);
    applyTheme();
    Q_EMIT rendered();
    opacLaunch(storeChoice(kThemeKey, toLight ? QStringLiteral("light") : QStringLiteral("dark")),
               QStringLiteral("Platform"));
}

void OpacApp::_handleSessionExpired() {
    if (_signedIn == true)
        setSignedIn(false);
}

void OpacApp::setSignedIn(std::optional<bool> signedIn) {
    const bool changed = signedIn != _signedIn;
    _signedIn = signedIn;
    if (changed)
        buildScreen();
    Q_EMIT rendered();
}

void OpacApp::applyTheme() {
    const OpacColorScheme scheme = opacColorScheme(showsDarkTheme());
    setProperty(kOpacDarkProperty, scheme.dark);
    // The screens first (the shell sets its brand palette), then the application, whose change
    // notice lets colours computed at build time follow.
    if (auto* login = qobject_cast<OpacLoginExperience*>(_screen.data()))
        login->setDarkTheme(scheme.dark);
    else if (auto* shell = qobject_cast<HomeShell*>(_screen.data()))
        shell->setDarkTheme(scheme.dark);
    opacApplyApplicationTheme(scheme);
}

void OpacApp::applyLocale() {
    opacSetLanguageOn(this, _locale);
    setLayoutDirection(_locale == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    if (auto* login = qobject_cast<OpacLoginExperience*>(_screen.data()))
        login->setLanguageCode(_locale);
    else if (auto* shell = qobject_cast<HomeShell*>(_screen.data()))
        shell->setLanguageCode(_locale);
    // Last, once every screen knows the language: the locale's change notice reaches every widget
    // of the window, and the texts that stay on screen across the switch follow it there.
    setLocale(QLocale(_locale));
}

void OpacApp::buildScreen() {
    QWidget* next = nullptr;
    if (!_signedIn) {
        next = new LoadingScreen();
    } else if (*_signedIn) {
        next = buildSignedInPage();
    } else {
        auto* login = new OpacLoginExperience(
            _api.get(), [this] { setSignedIn(true); }, [this](const QString& code) { _setLocale(code); },
            [this] { _toggleTheme(); });
        login->setLanguageCode(_locale);
        login->setDarkTheme(showsDarkTheme());
        next = login;
    }
    // The sign-in screen opens pages of its own (joining the library) as routes above it.
    QWidget* frame = next;
    if (qobject_cast<OpacLoginExperience*>(next)) {
        auto* routes = new OpacRouteHost();
        routes->setBase(next);
        frame = routes;
    }
    QWidget* previous = _screenFrame;
    _stack->addWidget(frame);
    _stack->setCurrentWidget(frame);
    _screen = next;
    _screenFrame = frame;
    if (previous) {
        // Callbacks of the old screen may still be on the stack: delete it later.
        _stack->removeWidget(previous);
        previous->hide();
        previous->deleteLater();
    }
}

QWidget* OpacApp::buildSignedInPage() {
    auto* shell = new HomeShell([this](const QString& code) { _setLocale(code); }, [this] { _toggleTheme(); },
                                [this] { opacLaunch(signOut(), QStringLiteral("Platform")); });
    shell->setLanguageCode(_locale);
    shell->setDarkTheme(showsDarkTheme());
    return shell;
}

QCoro::Task<> OpacApp::signOut() {
    QPointer<OpacApp> self(this);
    // A failed sign-out keeps the shell; the launcher logs the failure.
    co_await _api->logout();
    if (self)
        self->setSignedIn(false);
}

bool OpacApp::event(QEvent* event) {
    // The desktop's palette changed (in system mode that may change the theme); the theme goes back
    // on the application either way.
    if (event->type() == QEvent::ApplicationPaletteChange && opacNoteApplicationPaletteChange())
        applyTheme();
    if (event->type() == QEvent::ThemeChange && _themeMode == OpacThemeMode::System) {
        // The picture is taken before the desktop's palette comes back for a moment.
        opacCrossFadeFromNow(this, kThemeFadeMs);
        opacRefreshDesktopPalette();
        applyTheme();
    }
    return QWidget::event(event);
}

} // namespace opac
