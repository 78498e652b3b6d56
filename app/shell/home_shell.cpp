/*
 * Runs the shell around the destinations: _state holds the history, the configuration, the member,
 * the active library and the unread notifications, and a change to it is followed by render.
 * render lets rebuildPageIfNeeded compare page keys, which calls createPage only when a key or the
 * destination differs, then passes late data to a page that stays and redraws the frame. Changes
 * come from app links, from callbacks handed to the pages and from coroutines that load from the
 * server. Those coroutines must check a QPointer to the shell after waiting and before touching
 * it, because it may be gone by then.
 */
#include "shell/home_shell.h"

#include "account/account_page.h"
#include "account/card_page.h"
#include "account/notifications_page.h"
#include "catalog/catalog_detail_page.h"
#include "catalog/home_page.h"
#include "catalog/reading_lists_page.h"
#include "catalog/saved_searches_page.h"
#include "catalog/search_page.h"
#include "core/opac_diagnostics.h"
#include "core/opac_paths.h"
#include "core/opac_platform.h"
#include "digital/digital_library_page.h"
#include "opac_build_settings.h"
#include "plugin_registrar.h"
#include "plugins.h"
#include "services/join_library_page.h"
#include "services/library_page.h"
#include "services/member_services_page.h"
#include "services/reading_room_reservation_page.h"
#include "shell/brand_contact_page.h"
#include "shell/home_shell_frame.h"
#include "shell/home_shell_style.h"
#include "shell/more_page.h"
#include "shell/opac_about_page.h"
#include "update/opac_software_update_page.h"
#include "widgets/opac_page_style.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace opac {

namespace {

// Ids from app links go into request paths: letters, digits, "-" and "_" only.
bool isStrictId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return pattern.match(id).hasMatch();
}

// The last value of a query parameter, with "+" read as a space as web forms send it.
QString queryValue(const QUrl& link, const QString& name) {
    const QUrlQuery query(link.query(QUrl::FullyEncoded));
    const QStringList values = query.allQueryItemValues(name, QUrl::FullyEncoded);
    if (values.isEmpty())
        return {};
    QString raw = values.last();
    // The order matters: plus signs are replaced while the text is still encoded, so a real plus
    // sent as %2B survives. "a+b%2Bc" becomes "a b%2Bc" and then "a b+c"; decoding first would
    // turn both into spaces.
    raw.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(raw.toUtf8());
}

// Decoded path segments; "/a/b/" gives "a", "b" and an empty last segment.
QStringList pathSegments(const QUrl& link) {
    QString path = link.path(QUrl::FullyEncoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        return {};
    // Splitting comes before decoding, so an encoded slash stays inside its segment:
    // "/catalog/a%2Fb" gives "catalog" and "a/b", and isStrictId then turns the second down.
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString& segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toUtf8());
    return segments;
}

// Starts the logging task without waiting for it, so that functions which are not coroutines can
// log too.
void logLine(const QString& line) {
    opacLaunch(OpacDiagnostics::log(line), QStringLiteral("Platform"));
}

// Moves the object under `key` out of a reply; anything else gives an empty object.
Json takeObject(Json& reply, const char* key) {
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_object())
        return Json::object();
    // The moved-from member stays behind in the reply, so a key is to be taken only once.
    return std::move(*it);
}

} // namespace

// Stores the place being left; current itself is not in entries. Choosing the present destination
// again adds nothing: from 0, the visits 3, 3, 5 leave 0 and 3 in entries, and back then gives 3.
// Beyond kMaxEntries the oldest places are forgotten first.
void OpacDestinationHistory::visit(int index) {
    if (index == current)
        return;
    entries.append(current);
    while (entries.size() > kMaxEntries)
        entries.removeFirst();
    current = index;
}

// With nothing left to return to, the answer is destination 0, so calling this on an empty history
// is allowed.
int OpacDestinationHistory::back() {
    current = entries.isEmpty() ? 0 : entries.takeLast();
    return current;
}

// Both limits belong to the wider class: 640 is Compact, 641 and 1240 are Medium, 1241 is Wide.
HomeShellWidth homeShellWidthClass(int windowWidth) {
    if (windowWidth >= 1241)
        return HomeShellWidth::Wide;
    if (windowWidth >= 641)
        return HomeShellWidth::Medium;
    return HomeShellWidth::Compact;
}

// The frame has to exist before anything that leads to render, which uses _frame without a check.
// The loads are started but not waited for, so the first page may stand on default state; a reply
// that arrives later renders again.
HomeShell::HomeShell(LocaleCallback onLocaleChanged, std::function<void()> onToggleTheme,
                     std::function<void()> onSignOut, QWidget* parent)
    : QWidget(parent), _onLocaleChanged(std::move(onLocaleChanged)), _onToggleTheme(std::move(onToggleTheme)),
      _onSignOut(std::move(onSignOut)), _api(std::make_shared<OpacApi>()), _unreadTimer(new QTimer(this)),
      _routes(new OpacRouteHost(this)) {
    setObjectName(QStringLiteral("home-shell"));
    // Set before the frame and the first page are made, since widgets read the language from the
    // shell while they are built.
    opacSetLanguageOn(this, _languageCode);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_routes);
    _frame = new HomeShellFrame(this);
    _routes->setBase(_frame);

    // App links: the ones that arrived before the shell existed, then the stream.
    if (auto* registrar = OpacPlatform::registrar(); registrar && registrar->appLinks()) {
        connect(registrar->appLinks(), &engine::AppLinksPlugin::linkReceived, this,
                [this](const QUrl& link) { _openLink(link); });
        QTimer::singleShot(0, this, [this] { openPendingLinks(); });
    }
    // On the desktop this fires on every activation of the window, which is more often than a
    // phone's return to the foreground; a few extra reloads are harmless.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            launchUnreadReload();
    });
    connect(&OpacSession::instance(), &OpacSession::notificationRefreshRequestedChanged, this,
            [this] { launchUnreadReload(); });
    _unreadTimer->setInterval(kUnreadReloadInterval);
    // The periodic reload waits for the one still out: stalled reloads must not pile up and take
    // every connection to the host.
    connect(_unreadTimer, &QTimer::timeout, this, [this] {
        if (_unreadInFlight == 0)
            launchUnreadReload();
    });
    _unreadTimer->start();

    opacLaunch(_loadConfiguration(), QStringLiteral("Platform"));
    launchUnreadReload();
    opacLaunch(_loadHeaderMember(), QStringLiteral("Platform"));
    render();
}

HomeShell::~HomeShell() = default;

void HomeShell::openPendingLinks() {
    if (auto* registrar = OpacPlatform::registrar(); registrar && registrar->appLinks()) {
        for (const QUrl& link : registrar->appLinks()->takePendingLinks())
            _openLink(link);
    }
}

void HomeShell::setLanguageCode(const QString& languageCode) {
    if (languageCode == _languageCode)
        return;
    _languageCode = languageCode;
    // Must come before render, because the page made there reads the language from the shell. The
    // code is part of internalPageKey, so the current page is always replaced here.
    opacSetLanguageOn(this, languageCode);
    render();
}

// No page key contains the theme, so render keeps the current page, and with it what the member
// has entered.
void HomeShell::setDarkTheme(bool dark) {
    if (dark == _dark)
        return;
    _dark = dark;
    render();
}

void HomeShell::setUnreadReloadInterval(std::chrono::milliseconds interval) {
    _unreadTimer->start(interval);
}

HomeShellWidth HomeShell::widthClass() const {
    return homeShellWidthClass(width());
}

QWidget* HomeShell::currentPage() const {
    return _page;
}

bool HomeShell::_memberServicesEnabled() const {
    return shellstyle::memberServicesEnabled(_state.features);
}

// Stops at the first text that is not blank, under whatever key, and builds no tiles; which
// entries get one is decided by opacContactItems. createPage uses the answer to choose whether the
// About page gets a way to the contact page.
bool HomeShell::_hasBrandContact() const {
    auto present = [](const Json& value) { return !value.is_null() && !jsonText(value).trimmed().isEmpty(); };
    const Json& contact = jsonMember(_state.branding, "contact");
    if (contact.is_object()) {
        for (const auto& [key, value] : contact.items()) {
            if (present(value))
                return true;
        }
    }
    const Json& social = jsonMember(_state.branding, "socialLinks");
    QList<Json> entries;
    if (social.is_object()) {
        for (const auto& [key, value] : social.items())
            entries << value;
    } else if (social.is_array()) {
        for (const Json& value : social)
            entries << value;
    }
    for (const Json& entry : entries) {
        if (entry.is_object()) {
            for (const auto& [key, value] : entry.items()) {
                if (present(value))
                    return true;
            }
        } else if (present(entry)) {
            return true;
        }
    }
    return false;
}

// The active library's own zone wins. If it is blank, or no library matches the active id, the
// tenant's zone is used, and the result is empty when that is blank too.
QString HomeShell::_activeDisplayTimezone() const {
    for (const Json& library : _state.libraries) {
        if (jsonText(library, "id") != _state.activeLibraryId)
            continue;
        const QString zone = jsonText(library, "timezone").trimmed();
        if (!zone.isEmpty())
            return zone;
    }
    return jsonText(_state.tenant, "timezone").trimmed();
}

OpacDisplayFormat HomeShell::displayFormat() const {
    // The default stands in only for a missing or null pattern; one that is present is passed on
    // as it is.
    const Json& pattern = jsonMember(_state.localization, "dateFormat");
    return {pattern.is_null() ? QStringLiteral("d/m/Y") : jsonText(pattern), _activeDisplayTimezone()};
}

// update runs before render, so the page is created from the values it sets. The search counter
// goes up even when search is already shown: visit then does nothing, but the changed page key
// still gives a fresh search page.
void HomeShell::_selectDestination(int index, std::function<void()> update) {
    logLine(QStringLiteral("Navigation selected index=%1").arg(index));
    if (update)
        update();
    if (index == destination::kSearch)
        ++_state.searchCounter;
    _state.history.visit(index);
    render();
}

// Just one page is kept, so the destination returned to is built anew. A search page then starts
// from the query and library still held in _state.
void HomeShell::_navigateBack() {
    const int now = _state.history.back();
    render();
    logLine(QStringLiteral("Navigation back to index=%1").arg(now));
}

// A title link opens a route over the shell, while a search link selects a destination inside it;
// other paths do nothing. "/catalog/42" opens title 42, but "/catalog/42/" has three segments and
// is ignored.
void HomeShell::_openLink(const QUrl& link) {
    const QString webHost = QUrl(QString::fromUtf8(build::kWebBaseUrl)).host();
    if (link.host().compare(webHost, Qt::CaseInsensitive) != 0)
        return;
    const QStringList segments = pathSegments(link);
    if (segments.size() == 2 && segments[0] == QLatin1String("catalog")) {
        if (!isStrictId(segments[1])) {
            // The path is logged in encoded form, so a line break in the link stays %0A and does
            // not split the log line.
            logLine(QStringLiteral("App link rejected: catalogue id does not match the id pattern path=%1")
                        .arg(link.path(QUrl::FullyEncoded)));
            return;
        }
        // A title already on top is not opened again: a flood of one link stacks no pages.
        if (auto* top = qobject_cast<CatalogDetailPage*>(_routes->topRoute());
            top && top->catalogId == segments[1])
            return;
        openCatalogTitle(_routes, api(), segments[1]);
        return;
    }
    if (!segments.isEmpty() && segments[0] == QLatin1String("search")) {
        const QString query = queryValue(link, QStringLiteral("q"));
        const QString libraryId = queryValue(link, QStringLiteral("library_id"));
        // A missing library id is allowed and has to be tested first, since isStrictId refuses
        // empty text. The empty id is then stored below and clears the library of an earlier
        // search.
        if (!libraryId.isEmpty() && !isStrictId(libraryId)) {
            logLine(QStringLiteral("App link rejected: library id does not match the id pattern"));
            return;
        }
        _selectDestination(destination::kSearch, [this, query, libraryId] {
            _state.searchQuery = query;
            _state.searchLibraryId = libraryId;
        });
    }
}

// The test is for a prefix, so "/services/12" leads to member services too. Raising the counter
// changes that page's key, which makes it afresh even when it is already shown, and a count above
// zero is also passed to its constructor.
void HomeShell::_openNotificationAction(const Json& notification) {
    if (jsonText(notification, "actionUrl").startsWith(QLatin1String("/services")))
        _selectDestination(destination::kMemberServices, [this] { ++_state.servicesCounter; });
    else
        _selectDestination(destination::kNotifications);
}

// The value is taken as a copy because the coroutine goes on after its caller has returned.
QCoro::Task<void> HomeShell::_openHeaderNotification(QString value) {
    if (value == QLatin1String("__all__")) {
        _selectDestination(destination::kNotifications);
        co_return;
    }
    // Ids arrive as numbers or texts; the menu carries their text form, so compare text forms.
    std::optional<Json> found;
    // The notification is copied before the first wait: it is marked as read below, and the reload
    // then replaces the list it was found in.
    for (const Json& item : _state.unreadNotifications) {
        if (jsonText(item, "id") == value) {
            found = item;
            break;
        }
    }
    QPointer<HomeShell> self(this);
    // A share of its own keeps the client alive through the request even if the shell is destroyed
    // meanwhile.
    auto api = _api;
    // If the request throws, the coroutine ends here, with neither a reload nor a change of page.
    co_await api->put(opacNotificationPath(value, u"/read"), Json::object());
    if (!self)
        co_return;
    // The reload swallows its own failures, so the member still gets to the destination when only
    // the reload fails.
    co_await _loadUnreadNotifications();
    if (!self)
        co_return;
    if (found)
        _openNotificationAction(*found);
    else
        _selectDestination(destination::kNotifications);
}

// An empty id means no library and is sent to the client as no value. The shell takes the id over
// only after the client has it, so pages remade by render ask with the new library; if the client
// throws, the shell keeps the old one.
QCoro::Task<void> HomeShell::_selectActiveLibrary(QString id) {
    QPointer<HomeShell> self(this);
    auto api = _api;
    std::optional<QString> chosen;
    if (!id.isEmpty())
        chosen = id;
    co_await api->selectLibrary(std::move(chosen));
    if (!self)
        co_return;
    _state.activeLibraryId = id;
    render();
}

// Everything is collected in locals and written to _state in one go after the last wait, so no
// render in between sees half a configuration.
QCoro::Task<void> HomeShell::_loadConfiguration() {
    QPointer<HomeShell> self(this);
    auto api = _api;
    try {
        Json reply = co_await api->get(QStringLiteral("/configuration"));
        QList<Json> libraries;
        if (auto it = reply.find("libraries"); it != reply.end() && it->is_array()) {
            // A library whose id cannot be sent in the library header is not offered.
            for (Json& library : *it) {
                if (library.is_object() && opacSendableHeaderValue(jsonText(library, "id")))
                    libraries << std::move(library);
            }
        }
        const std::optional<QString> stored = co_await api->selectedLibrary();
        const bool storedSet = stored && !stored->isEmpty();
        bool found = false;
        for (const Json& library : libraries)
            found = found || (storedSet && jsonText(library, "id") == *stored);
        // A stored library that the reply does not offer is dropped in the client as well, so that
        // client and shell agree that none is active.
        if (storedSet && !found)
            co_await api->selectLibrary(std::nullopt);
        if (!self)
            co_return;
        _state.features = takeObject(reply, "features");
        _state.branding = takeObject(reply, "branding");
        _state.localization = takeObject(reply, "localization");
        _state.tenant = takeObject(reply, "tenant");
        _state.libraries = std::move(libraries);
        _state.activeLibraryId = found ? *stored : QString();
        // Changes the internal key of the pages listed in internalPageKey, so the render below
        // makes the current page again if it is one of them.
        ++_configRevision;
        render();
    } catch (...) {
        // The shell keeps its defaults; the client has logged the failed request.
    }
}

// After a failure the member stays as it was and the shell goes on without a message.
QCoro::Task<void> HomeShell::_loadHeaderMember() {
    QPointer<HomeShell> self(this);
    auto api = _api;
    try {
        Json reply = co_await api->get(QStringLiteral("/account"));
        if (!self)
            co_return;
        _state.member = takeObject(reply, "member");
        render();
    } catch (...) {
    }
}

QCoro::Task<void> HomeShell::_loadUnreadNotifications() {
    QPointer<HomeShell> self(this);
    auto api = _api;
    // Reloads overlap (timer, counter, foreground, header choice): only the newest may apply.
    const int request = ++_unreadRequest;
    ++_unreadInFlight;
    // Lowers the count on every way out, be it a reply, an early return or an exception. A count
    // left too high would keep the timer from ever reloading again. The QPointer guards against a
    // shell that is already gone.
    struct Landed {
        QPointer<HomeShell> shell;
        ~Landed() {
            if (shell)
                --shell->_unreadInFlight;
        }
    } landed{self};
    try {
        Json reply = co_await api->get(
            QStringLiteral("/notifications?unread_only=1&per_page=%1").arg(kUnreadPageSize));
        // With requests 5 and 6 both out, the reply to 5 is dropped whether it arrives before or
        // after the other. Without this a slow old reply could overwrite a newer list.
        if (!self || request != _unreadRequest)
            co_return;
        QList<Json> items;
        if (auto it = reply.find("items"); it != reply.end() && it->is_array()) {
            // Only as many as were asked for: the menu builds one entry for each.
            for (Json& item : *it) {
                if (items.size() == kUnreadPageSize)
                    break;
                items << std::move(item);
            }
        }
        _state.unreadNotifications = std::move(items);
        // The count comes from the server and can be larger than the list, which ends at
        // kUnreadPageSize.
        _state.unreadCount = jsonIntSaturated(reply, "unreadCount");
        render();
    } catch (...) {
    }
}

void HomeShell::launchUnreadReload() {
    opacLaunch(_loadUnreadNotifications(), QStringLiteral("Platform"));
}

// Takes the unread entries from an inbox the notifications page already has, which saves a
// request. That page's key holds none of this data, so the render below does not replace the page
// that is calling.
void HomeShell::_inboxChanged(const Json& inbox) {
    QList<Json> unread;
    for (const Json& item : jsonList(inbox, "items")) {
        if (item.is_object() && jsonMember(item, "readAt").is_null())
            unread << item;
    }
    _state.unreadNotifications = unread;
    _state.unreadCount = jsonIntSaturated(inbox, "unreadCount");
    render();
}

void HomeShell::signOut() {
    if (_onSignOut)
        _onSignOut();
}

void HomeShell::changeLocale(const QString& languageCode) {
    if (_onLocaleChanged)
        _onLocaleChanged(languageCode);
}

void HomeShell::toggleTheme() {
    if (_onToggleTheme)
        _onToggleTheme();
}

// Holds what, besides the destination, calls for a new page: choosing library 7 turns "home-" into
// "home-7". Destinations with the empty key are not remade when the library changes. As several
// share that key, it means something only together with the index.
QString HomeShell::pageKey(int index) const {
    const QString& active = _state.activeLibraryId;
    switch (index) {
    case destination::kHome:
        return QStringLiteral("home-%1").arg(active);
    case destination::kSearch:
        return QStringLiteral("search-%1-%2-%3")
            .arg(active, _state.searchLibraryId, QString::number(_state.searchCounter));
    case destination::kLibrary:
        return QStringLiteral("library-%1").arg(active);
    case destination::kMemberServices:
        return QStringLiteral("member-services-%1-%2").arg(active).arg(_state.servicesCounter);
    case destination::kReadingRoom:
        return QStringLiteral("reading-room-%1").arg(active);
    default:
        return {};
    }
}

QString HomeShell::internalPageKey(int index) const {
    // Pages are made with the language of the moment and some with the configuration's maps, so a
    // change of either makes them afresh too (the configuration is loaded once, at start).
    QString key = pageKey(index) + QLatin1Char('|') + _languageCode;
    switch (index) {
    // A destination belongs in this list when its page is built from configuration data that
    // render does not pass on later. The account and card pages are absent because render updates
    // them in place.
    case destination::kSearch:
    case destination::kContact:
    case destination::kMore:
    case destination::kAbout:
    case destination::kReadingRoom:
        // With library 7 active, no search library, counter 2, language en and revision 1, the
        // search key is "search-7--2|en|1".
        key += QLatin1Char('|') + QString::number(_configRevision);
        break;
    default:
        break;
    }
    return key;
}

QWidget* HomeShell::createPage(int index) {
    auto back = [this] { _navigateBack(); };
    // The inner function copies the index, since the page calls it long after this method has
    // returned.
    auto select = [this](int to) { return [this, to] { _selectDestination(to); }; };
    OpacApi* client = api();
    const QString& active = _state.activeLibraryId;
    // Made in the page area: a page reads the brand colour, the language and the direction of the
    // shell while it is made.
    QWidget* area = _frame->pageArea();
    switch (index) {
    case destination::kHome:
        return new HomePage(client, select(destination::kAccount), select(destination::kSearch), area);
    case destination::kSearch:
        return new SearchPage(client, _state.searchQuery, _state.searchLibraryId, Json::object(),
                              opacFeatureEnabled(_state.features, "barcodeScanning", false),
                              opacFeatureEnabled(_state.features, "savedSearches", true), area);
    case destination::kAccount:
        return new AccountPage(client, accountCardAction(), area);
    case destination::kDigitalLibrary:
        return new DigitalLibraryPage(client, back, select(destination::kReadingLists), area);
    case destination::kCard:
        return new CardPage(client, back, _state.branding, _state.tenant, area);
    case destination::kLibrary:
        return new LibraryPage(
            client, back,
            [this](const QString& libraryId) {
                // The old query is cleared, so that the chosen library is not searched for the
                // words of an earlier search.
                _selectDestination(destination::kSearch, [this, libraryId] {
                    _state.searchQuery.clear();
                    _state.searchLibraryId = libraryId;
                });
            },
            area);
    case destination::kNotifications:
        return new NotificationsPage(
            client, back, [this](const Json& inbox) { _inboxChanged(inbox); },
            [this](const Json& notification) { _openNotificationAction(notification); }, area);
    case destination::kReadingLists:
        return new ShelvesPage(client, back, area);
    case destination::kSavedSearches:
        return new SavedSearchesPage(client, back, area);
    case destination::kMemberServices:
        return new MemberServicesPage(client, back, select(destination::kReadingRoom), active,
                                      _state.servicesCounter > 0, area);
    case destination::kJoinLibrary:
        return new JoinLibraryPage(client, back, area);
    case destination::kContact:
        return new BrandContactPage(_state.branding, back, area);
    case destination::kMore:
        return new MorePage(this, area);
    case destination::kAbout:
        return new OpacAboutPage(back, _state.branding, _state.tenant, _state.features,
                                 select(destination::kLibrary),
                                 _hasBrandContact() ? std::function<void()>(select(destination::kContact))
                                                    : std::function<void()>(),
                                 area);
    case destination::kReadingRoom: {
        std::optional<QString> libraryName;
        for (const Json& library : _state.libraries) {
            if (jsonText(library, "id") == active) {
                libraryName = jsonText(library, "name");
                break;
            }
        }
        return new ReadingRoomReservationPage(
            client, back, active, libraryName, _state.libraries,
            [this](const QString& id) { opacLaunch(_selectActiveLibrary(id), QStringLiteral("Platform")); },
            area);
    }
    // Shares the default branch, so an unexpected index still gives a page and rebuildPageIfNeeded
    // need not deal with null.
    case destination::kSoftwareUpdate:
    default:
        return new OpacSoftwareUpdatePage(back, area);
    }
}

namespace {

// `page`, made in place of `old`, takes the member's choices from it when both are a `Page`.
template <typename Page> void keepChoices(QWidget* page, QWidget* old) {
    // Does nothing when the new page is of another type, so the caller can simply try each type in
    // turn. There the old page has the same type, as both were made for one destination.
    if (auto* made = qobject_cast<Page*>(page))
        made->keepChoicesOf(qobject_cast<Page*>(old));
}

} // namespace

void HomeShell::rebuildPageIfNeeded() {
    const int index = _state.history.current;
    const QString key = internalPageKey(index);
    // Renders that change neither destination nor key, such as one for a new unread count, end
    // here and leave the page untouched.
    if (_page && index == _pageIndex && key == _pageKey)
        return;
    QWidget* old = _page;
    // Only the language or the configuration changed: the same page, made again.
    const bool samePage = old && index == _pageIndex && pageKey(index) == _pageBaseKey;
    if (old) {
        // The old page may be the sender of what led here: delete it once its handler has returned.
        old->hide();
        // The delayed deletion also keeps the old page readable while its entries, choices and
        // scroll place are carried over below.
        old->deleteLater();
    }
    _pageIndex = index;
    _pageKey = key;
    // Kept without language and revision to tell a remake from new content. A new language leaves
    // "home-7" as it is, so the choices are carried over; a new library changes it, and the page
    // starts clean.
    _pageBaseKey = pageKey(index);
    _page = createPage(index);
    // The same destination made again in another language keeps what the member typed and chose.
    if (samePage) {
        opacCarryEntries(old, _page);
        keepChoices<ReadingRoomReservationPage>(_page, old);
        keepChoices<SearchPage>(_page, old);
        keepChoices<HomePage>(_page, old);
        keepChoices<JoinLibraryPage>(_page, old);
        keepChoices<AccountPage>(_page, old);
        keepChoices<LibraryPage>(_page, old);
        keepChoices<NotificationsPage>(_page, old);
        pagestyle::keepScrollPlace(old, _page);
    }
    _frame->setPage(_page);
}

// Empty while the feature is off. It is given to the account page when that is made and again in
// render, so a configuration that arrives later can bring the action or take it away.
std::function<void()> HomeShell::accountCardAction() {
    if (!opacFeatureEnabled(_state.features, "digitalCard", false))
        return {};
    return [this] { _selectDestination(destination::kCard); };
}

void HomeShell::render() {
    // The brand colour of the theme shown first: a page made now reads it.
    _frame->applyTheme();
    rebuildPageIfNeeded();
    // The account page outlives a late configuration (no second load): it takes the card action.
    if (auto* account = qobject_cast<AccountPage*>(_page.data()))
        account->setOnOpenCard(accountCardAction());
    // So does the card page: its header takes the branding and the tenant without a new GET /card.
    if (auto* card = qobject_cast<CardPage*>(_page.data())) {
        card->setBranding(_state.branding);
        card->setTenant(_state.tenant);
    }
    const OpacDisplayFormat format = displayFormat();
    // Set on the frame before the event goes out, so a page that answers the event by asking the
    // frame finds the new format. A page made just above was built before this line and gets the
    // event as well.
    _frame->setDisplayFormat(format);
    if (format != _pageFormat) {
        _pageFormat = format;
        if (_page) {
            // sendEvent delivers before it returns, so an event on the stack is enough.
            QEvent changed{QEvent::Type(opacDisplayFormatChangedEvent())};
            QCoreApplication::sendEvent(_page, &changed);
        }
    }
    _frame->render();
    // Comes last, so that a listener finds the new page and the redrawn frame in place.
    Q_EMIT rendered();
}

// Qt sends a show event each time the shell is shown again, and the flag limits the update notice
// to one attempt. The timer lets the showing finish first; if the shell is hidden or gone by then,
// the notice is left out.
void HomeShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_firstShow)
        return;
    _firstShow = false;
    QPointer<HomeShell> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            showOpacUpdateNotice(self);
    });
}

void HomeShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page keys do not depend on the width, so only the frame is arranged anew and the page
    // stays.
    _frame->render();
}

} // namespace opac
