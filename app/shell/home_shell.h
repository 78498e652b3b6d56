#pragma once

#include "core/opac_api.h"
#include "core/opac_display.h"
#include "core/opac_json.h"
#include "widgets/opac_page_context.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace opac {

class OpacRouteHost;
class HomeShellFrame;

// The sixteen destinations of the shell, by the index that selects them.
namespace destination {
inline constexpr int kHome = 0;
inline constexpr int kSearch = 1;
inline constexpr int kAccount = 2;
inline constexpr int kDigitalLibrary = 3;
inline constexpr int kCard = 4;
inline constexpr int kLibrary = 5;
inline constexpr int kNotifications = 6;
inline constexpr int kReadingLists = 7;
inline constexpr int kSavedSearches = 8;
inline constexpr int kMemberServices = 9;
inline constexpr int kJoinLibrary = 10;
inline constexpr int kContact = 11;
inline constexpr int kMore = 12;
inline constexpr int kAbout = 13;
inline constexpr int kReadingRoom = 14;
inline constexpr int kSoftwareUpdate = 15;
inline constexpr int kCount = 16;
} // namespace destination

// The destination shown and the ones shown before it, oldest first, at most 50.
struct OpacDestinationHistory {
    static constexpr int kMaxEntries = 50;
    QList<int> entries;
    int current = 0;

    // Shows `index`; the same index again changes nothing.
    void visit(int index);
    // Back to the newest earlier entry, or home when there is none; returns the index now shown.
    int back();
};

// Everything the shell shows is derived from this one state.
struct HomeShellState {
    OpacDestinationHistory history;
    QString searchQuery;
    QString searchLibraryId;
    int searchCounter = 0;
    int servicesCounter = 0;
    Json features = Json::object();
    Json branding = Json::object();
    Json localization = Json::object();
    Json tenant = Json::object();
    QList<Json> libraries;
    QString activeLibraryId; // empty: all libraries
    QList<Json> unreadNotifications;
    int unreadCount = 0;
    std::optional<Json> member; // none until /account has answered
};

// Width classes of the shell window.
enum class HomeShellWidth { Wide, Medium, Compact };
HomeShellWidth homeShellWidthClass(int windowWidth);

// The frame after sign-in: header, destinations, bottom bar of narrow windows, and the route layer
// in which titles and other pages open above it.
//
// The root creates it with its three callbacks and tells it the UI language and theme brightness
// in force (setLanguageCode, setDarkTheme); it creates its own OpacApi.
class HomeShell : public QWidget {
    Q_OBJECT
public:
    // The language code of the chosen locale ("en", "bn", "ar").
    using LocaleCallback = std::function<void(const QString& languageCode)>;

    HomeShell(LocaleCallback onLocaleChanged, std::function<void()> onToggleTheme,
              std::function<void()> onSignOut, QWidget* parent = nullptr);
    ~HomeShell() override;

    void setLanguageCode(const QString& languageCode);
    QString languageCode() const { return _languageCode; }
    void setDarkTheme(bool dark);
    bool darkTheme() const { return _dark; }

    static constexpr std::chrono::milliseconds kUnreadReloadInterval{15000};
    // The unread notifications asked for, and kept, per load.
    static constexpr int kUnreadPageSize = 50;
    // Tests shorten the unread reload; takes effect at once.
    void setUnreadReloadInterval(std::chrono::milliseconds interval);

    const HomeShellState& state() const { return _state; }
    int index() const { return _state.history.current; }
    OpacApi* api() const { return _api.get(); }
    // The page of the shown destination, and the route layer above the shell.
    QWidget* currentPage() const;
    OpacRouteHost* routes() const { return _routes; }
    HomeShellWidth widthClass() const;

    // Derived values of the state.
    bool _memberServicesEnabled() const;
    bool _hasBrandContact() const;
    QString _activeDisplayTimezone() const;
    OpacDisplayFormat displayFormat() const;

    // Operations; each changes the state in one step and renders.
    void _selectDestination(int index, std::function<void()> update = {});
    void _navigateBack();
    void _openLink(const QUrl& link);
    void _openNotificationAction(const Json& notification);
    QCoro::Task<void> _openHeaderNotification(QString value);
    QCoro::Task<void> _selectActiveLibrary(QString id);
    QCoro::Task<void> _loadConfiguration();
    QCoro::Task<void> _loadHeaderMember();
    QCoro::Task<void> _loadUnreadNotifications();
    // What the notifications page reports after each load or change of its inbox.
    void _inboxChanged(const Json& inbox);

    void signOut();
    void changeLocale(const QString& languageCode);
    void toggleTheme();

Q_SIGNALS:
    // After every render of the state (tests wait for it).
    void rendered();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void rebuildPageIfNeeded();
    QWidget* createPage(int index);
    // The key of a destination's page; a change restarts the page.
    QString pageKey(int index) const;
    QString internalPageKey(int index) const;
    std::function<void()> accountCardAction();
    void launchUnreadReload();
    void openPendingLinks();

    LocaleCallback _onLocaleChanged;
    std::function<void()> _onToggleTheme;
    std::function<void()> _onSignOut;
    QString _languageCode = QStringLiteral("en");
    bool _dark = false;

    HomeShellState _state;
    // Shared with the coroutines that use it, which may outlive the shell by one reply.
    std::shared_ptr<OpacApi> _api;
    int _unreadRequest = 0;
    int _unreadInFlight = 0; // unread loads not yet answered
    int _configRevision = 0;
    OpacDisplayFormat _pageFormat;
    QTimer* _unreadTimer;
    OpacRouteHost* _routes;
    HomeShellFrame* _frame;
    QPointer<QWidget> _page;
    int _pageIndex = -1;
    QString _pageKey;
    QString _pageBaseKey; // pageKey() of the page shown, without the language
    bool _firstShow = true;
};

} // namespace opac
