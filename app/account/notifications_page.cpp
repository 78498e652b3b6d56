/*
 * Shows a member's notification inbox with its unread count, and beside or below it the switches
 * of the notification channels. The first show loads inbox and preferences together; a timer, a
 * session signal, the application's return to the front and F5 load again. The work runs in
 * coroutines that change _state and then call render(), which brings the widgets in line with it.
 * Because the page may be deleted while a coroutine waits, a QPointer tells whether it is still
 * there. buildContent() must come before arrange(), and arrange() before the header, inbox and
 * settings are filled.
 */
#include "account/notifications_page.h"

#include "account/notification_deletion.h"
#include "account/notification_preferences.h"
#include "account/notifications_page_parts.h"
#include "core/opac_diagnostics.h"
#include "core/opac_paths.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "widgets/error_state.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_flow_layout.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_layout_batch.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_progress_circle.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_theme.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace opac {

namespace {

constexpr OpacGlyph kDoneAll = OpacGlyph(0xe877);
constexpr OpacGlyph kSweep = OpacGlyph(0xe16c);
constexpr OpacGlyph kBell = OpacGlyph(0xe7f4);
// The page width from which the settings stand beside the inbox: 900 is wide, 899 is narrow.
constexpr int kWideFrom = 900;
constexpr int kMaxContentWidth = 1240;
// The first rows with the reply, the rest a few at a pass: one pass of new rows (made, polished,
// laid out and drawn) takes about a millisecond a row.
constexpr int kRowsAtOnce = 10;
// The smaller number holds while the page has no rows yet. An inbox of 200 takes one pass of 10,
// nine of 20 and a last one for the remaining 10.
constexpr int kRowsPerPass = 20;

// Paths and log texts, made outside the coroutines that send them.
QString notificationsPath() {
    return QStringLiteral("/notifications");
}
QString preferencesPath() {
    return QStringLiteral("/notification-preferences");
}
QString readPath(const QString& id) {
    return opacNotificationPath(id, u"/read");
}
QString readAllPath() {
    return QStringLiteral("/notifications/read-all");
}
QString notificationPath(const QString& id) {
    return opacNotificationPath(id);
}
// Concatenated: an id or type holding "%1" must not be taken for a placeholder.
QString deletionLine(const char* what, const QString& id, const QString& type) {
    return QStringLiteral("Notification deletion ") + QLatin1String(what) + QStringLiteral(" id=") + id +
           QStringLiteral(" type=") + type;
}
QString tag(const char* text) {
    return QString::fromLatin1(text);
}
Json emptyBody() {
    return Json::object();
}

// The three flags and the deletion mark run from the start of their operation to its end, on every
// path, for as long as the page lives.
class ScopeExit {
public:
    // The guard must be a named local of the coroutine: its destructor then runs at co_return, on
    // an exception, or when the coroutine's frame is destroyed.
    explicit ScopeExit(std::function<void()> run) : _run(std::move(run)) {}
    ~ScopeExit() {
        // Calling an empty std::function throws, and an exception leaving a destructor ends the
        // program.
        if (_run)
            _run();
    }
    // A copy would run the action a second time.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    std::function<void()> _run;
};

// `field` is the key in the preferences reply, and also names the switch and finds it in
// _switches; `labelKey` is the key of its label in the string table.
struct Channel {
    const char* field;
    const char* labelKey;
};
// The order here is the order of the switches on the settings card. notificationPreferencesBody()
// names the same four fields by itself, so a new channel needs a change there too.
constexpr Channel kChannels[] = {{"email_enabled", "emailNotifications"},
                                 {"push_enabled", "pushNotifications"},
                                 {"sms_enabled", "smsNotifications"},
                                 {"whatsapp_enabled", "whatsappNotifications"}};

// Plain text format, because QLabel otherwise guesses, and would render a text that looks like
// HTML as markup.
QLabel* plain(const QString& text, QWidget* parent, int pixelSize, int weight = QFont::Normal) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    return l;
}

} // namespace

// Makes just the timer, the empty column and the shortcut; the rest waits for start(). Each of the
// three callbacks may be empty, and is tested before it is called.
NotificationsPage::NotificationsPage(OpacApi* api, std::function<void()> onBack,
                                     std::function<void(const Json& inbox)> onInboxChanged,
                                     std::function<void(const Json& notification)> onOpenAction,
                                     QWidget* parent)
    : QWidget(parent), api(api), onBack(std::move(onBack)), onInboxChanged(std::move(onInboxChanged)),
      onOpenAction(std::move(onOpenAction)) {
    setObjectName(QStringLiteral("notifications-page"));
    _refreshTimer = new QTimer(this);
    // Set but not started: polling begins in start(), so a page that was never shown sends nothing
    // on its own.
    _refreshTimer->setInterval(std::chrono::seconds(15));
    connect(_refreshTimer, &QTimer::timeout, this, [this] { launch(_refreshInbox()); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Pull-to-refresh has no desktop gesture: F5 loads inbox and preferences again.
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works while the focus is in the page or in one of its children, and leaves the key to
    // others elsewhere.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] { launch(pullToRefresh()); });
}

NotificationsPage::~NotificationsPage() = default;

// On a running timer Qt begins the new interval from now, so the time already waited is lost.
void NotificationsPage::setRefreshInterval(std::chrono::milliseconds interval) {
    _refreshTimer->setInterval(interval);
}

// The language is read from the page at each call, so this needs a living page.
QString NotificationsPage::text(const char* key) const {
    return OpacStrings::get(opacLanguageOf(this), QLatin1String(key));
}

// Signal handlers cannot await, so an operation is handed over here and goes on by itself; its
// outcome reaches the page through _state and render().
void NotificationsPage::launch(QCoro::Task<> task) {
    opacLaunch(std::move(task), QStringLiteral("Notifications"));
}

void NotificationsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows find _started set and do not load or connect a second time.
    if (!_started)
        start();
}

void NotificationsPage::start() {
    // Set first, because render() returns at once without it.
    _started = true;
    // Every connection has the page as its context: leaving the destination deletes the page and
    // ends its refreshing.
    connect(&OpacSession::instance(), &OpacSession::notificationRefreshRequestedChanged, this,
            [this] { launch(_refreshInbox()); });
    // Catches up with what arrived while the application was in the background, without waiting
    // for the next tick of the timer.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            launch(_refreshInbox());
    });
    _refreshTimer->start();
    // With neither an inbox nor an error yet, this puts up the progress circle.
    render();
    // The page's frame is made while the first load is under way; the reply then only fills it.
    buildContent();
    // Hidden again so that the circle stands alone; render() shows the content once there is an
    // inbox.
    _content->hide();
    launch(_load());
}

void NotificationsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a crossing of the limit matters: 1000 to 950 does nothing, 1000 to 899 arranges the
    // page anew. Before the first arrangement there is nothing to move.
    if (_content && _arranged && (width() >= kWideFrom) != _wide)
        render();
}

bool NotificationsPage::event(QEvent* event) {
    // Dates and numbers in the rows depend on the display format, which render() reads afresh and
    // hands to each row.
    if (event->type() == opacDisplayFormatChangedEvent() && _started)
        render();
    return QWidget::event(event);
}

// Loads inbox and preferences as one unit: if either fails, neither is stored and the page shows
// the error state.
QCoro::Task<> NotificationsPage::_load() {
    // Becomes null when the page is deleted while the coroutine waits; `this` must not be used
    // after that.
    QPointer<NotificationsPage> self(this);
    // Both requests are under way before either is awaited.
    QCoro::Task<Json> inboxRequest = api->get(notificationsPath());
    QCoro::Task<Json> preferencesRequest = api->get(preferencesPath());
    Json inbox;
    Json preferences;
    std::optional<QString> failure;
    // Fetched before the first wait, since the handlers below may run when the page is gone.
    const QString failed = text("libraryLoadError");
    try {
        inbox = co_await std::move(inboxRequest);
        opacReplyObjects(inbox, "items"); // an inbox of another shape cannot be read
    } catch (const std::exception& error) {
        failure = opacErrorText(error, failed);
    }
    // Awaited even if the inbox failed. The first failure keeps its message; one from here counts
    // when the inbox came through.
    try {
        preferences = co_await std::move(preferencesRequest);
    } catch (const std::exception& error) {
        if (!failure)
            failure = opacErrorText(error, failed);
    }
    if (!self)
        co_return;
    // An inbox loaded earlier stays in _state, but render() puts the error first, so it is not
    // seen until a load succeeds.
    if (failure) {
        _state.loadError = *failure;
        render();
        co_return;
    }
    // Cut before it is handed out, so that the callback and the page hold the same items, 200 at
    // most.
    inbox = boundNotificationInbox(std::move(inbox));
    if (onInboxChanged)
        onInboxChanged(inbox);
    // The callback runs outside code, which may delete this page.
    if (!self)
        co_return;
    _state.inbox = std::move(inbox);
    // Choices taken over from an earlier page win over the reply, but just for the channel fields:
    // with push switched off there and on in the reply, it shows off, while the per-event
    // preferences stay those of the reply.
    if (_keptPreferences) {
        if (preferences.is_object() && _keptPreferences->is_object()) {
            for (const Channel& channel : kChannels) {
                if (_keptPreferences->contains(channel.field))
                    preferences[channel.field] = (*_keptPreferences)[channel.field];
            }
        }
        // Used once; the next load takes the reply's values as they come.
        _keptPreferences.reset();
    }
    _state.preferences = std::move(preferences);
    _state.loadError.reset();
    render();
}

// Loads the inbox alone and leaves the preferences as they are, so that the timer does not undo
// switches the member has moved but not saved.
QCoro::Task<> NotificationsPage::_refreshInbox() {
    QPointer<NotificationsPage> self(this);
    Json inbox;
    try {
        inbox = co_await api->get(notificationsPath());
        opacReplyObjects(inbox, "items");
    } catch (const std::exception&) {
        // What is on the screen stays, and the next tick tries again.
        co_return; // refresh failures are silent
    }
    if (!self)
        co_return;
    inbox = boundNotificationInbox(std::move(inbox));
    if (onInboxChanged)
        onInboxChanged(inbox);
    if (!self)
        co_return;
    _state.inbox = std::move(inbox);
    // A refresh that succeeds also ends the error state of an earlier load. If the preferences
    // never arrived, renderSettings() keeps their card hidden.
    _state.loadError.reset();
    render();
}

// Unlike the silent refresh, this shows a bar while it runs, loads the preferences too, and puts
// up the error state on failure.
QCoro::Task<> NotificationsPage::pullToRefresh() {
    QPointer<NotificationsPage> self(this);
    _state.pulling = true;
    render();
    ScopeExit done([self] {
        if (!self)
            return;
        self->_state.pulling = false;
        self->render();
    });
    co_await _load();
}

QCoro::Task<> NotificationsPage::_markAllRead() {
    if (_state.markingAllRead)
        co_return;
    QPointer<NotificationsPage> self(this);
    // Set before the first wait, so that a second click already finds it and returns.
    _state.markingAllRead = true;
    render();
    ScopeExit done([self] {
        if (!self)
            return;
        self->_state.markingAllRead = false;
        self->render();
    });
    // C++ does not allow co_await in a catch block, so the exception is kept here and reported
    // after it. The other operations that log their failures do the same.
    std::exception_ptr failure;
    try {
        co_await api->put(readAllPath(), emptyBody());
        // Loads again instead of editing the items here, so the read marks and the count are those
        // of the server.
        if (self)
            co_await _load();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await OpacDiagnostics::error(tag("Mark all notifications as read"), failure);
        if (self)
            opacErrorSnackBar(this, text("notificationMarkReadFailed"));
    }
}

// Takes the notification by value: the coroutine outlives the click, and a reload during it may
// update or delete the row that held the original.
QCoro::Task<> NotificationsPage::_openNotificationDetails(Json notification) {
    QPointer<NotificationsPage> self(this);
    const QString id = jsonText(notification, "id");
    // An id without text has no path of its own, so it is not marked read.
    if (jsonMember(notification, "readAt").is_null() && !id.isEmpty()) {
        std::exception_ptr failure;
        try {
            co_await api->put(readPath(id), emptyBody());
            if (self)
                co_await _load();
        } catch (...) {
            failure = std::current_exception();
        }
        // A failed mark is reported but does not stop the details from opening.
        if (failure) {
            co_await OpacDiagnostics::error(tag("Notification mark as read"), failure);
            if (self)
                opacErrorSnackBar(this, text("notificationMarkReadFailed"));
        }
    }
    if (!self)
        co_return;
    // Shows the notification as it was when clicked; the reload above does not change this copy.
    auto* dialog =
        new NotificationDetailsDialog(this, notification, opacDisplayFormatOf(this), opacLanguageOf(this));
    const bool viewDetails = co_await opacAwaitDialog(dialog);
    // The dialog was open for any length of time, so the page is tested again before its callback
    // is read.
    if (viewDetails && self && onOpenAction)
        onOpenAction(notification);
}

QCoro::Task<> NotificationsPage::_deleteNotification(Json notification) {
    // One deletion or clearing at a time: both edit the same inbox, and _state has room for one
    // id.
    if (_state.deletingId || _state.clearing)
        co_return;
    QPointer<NotificationsPage> self(this);
    const QString id = jsonText(notification, "id");
    const QString type = jsonText(notification, "type");
    // "/notifications/" with an empty id is the path of clearing the whole inbox.
    if (id.isEmpty())
        co_return;
    QString message = text("deleteNotificationConfirm");
    // replace() does not go over the inserted text again, so a title that itself holds "{title}"
    // is shown as it is.
    message.replace(QStringLiteral("{title}"), opacOutsideText(jsonText(notification, "title")));
    const bool confirmed =
        co_await showOpacConfirmationDialog(this, text("deleteNotification"), message, text("delete"),
                                            text("cancel"), OpacGlyph::DeleteOutline, true);
    // Tested again after the dialog, because another deletion or a clearing may have begun while
    // it was open.
    if (!confirmed || !self || _state.deletingId || _state.clearing)
        co_return;
    // From here the row with this id is marked as being deleted, and the header's buttons are
    // disabled, until the guard below resets it.
    _state.deletingId = id;
    render();
    ScopeExit done([self] {
        if (!self)
            return;
        self->_state.deletingId.reset();
        self->render();
    });
    co_await OpacDiagnostics::log(deletionLine("requested", id, type));
    std::exception_ptr failure;
    try {
        co_await api->deleteRequest(notificationPath(id));
        // The guard still runs on this return, finds the page gone and does nothing.
        if (!self)
            co_return;
        // Nothing loaded to take the item from: the deletion itself succeeded, so no failure.
        if (_state.inbox) {
            // Works on the inbox of this moment, not that of the click: a refresh may have
            // replaced it during the request. If the item is already gone from it, the inbox comes
            // back unchanged.
            Json changed = removeNotificationFromInbox(*_state.inbox, id);
            if (onInboxChanged)
                onInboxChanged(changed);
            if (!self)
                co_return;
            // Stored after the callback, which may have deleted the page. Rendering then drops the
            // row while the deletion mark is still set.
            _state.inbox = std::move(changed);
            render();
            co_await OpacDiagnostics::log(deletionLine("completed", id, type));
            if (self)
                opacSuccessSnackBar(this, text("notificationDeleted"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await OpacDiagnostics::error(tag("Notification deletion"), failure);
        if (self)
            opacErrorSnackBar(this, text("notificationDeleteFailed"));
    }
}

// Empties the whole inbox after a confirmation dialog that is given a code. It follows the same
// steps as _deleteNotification(), with a flag in place of the id.
QCoro::Task<> NotificationsPage::_clearNotifications() {
    if (_state.clearing || _state.deletingId)
        co_return;
    QPointer<NotificationsPage> self(this);
    const QString code = notificationClearCode();
    auto* dialog = new ClearNotificationsDialog(this, code, opacLanguageOf(this));
    const bool confirmed = co_await opacAwaitDialog(dialog);
    // The dialog does not stop the page's other work, so the conditions from the top are tested
    // again.
    if (!confirmed || !self || _state.clearing || _state.deletingId)
        co_return;
    _state.clearing = true;
    render();
    ScopeExit done([self] {
        if (!self)
            return;
        self->_state.clearing = false;
        self->render();
    });
    co_await OpacDiagnostics::log(tag("Clear all notifications requested"));
    std::exception_ptr failure;
    try {
        // The same path that is read with GET; DELETE on it, without an id, clears everything.
        co_await api->deleteRequest(notificationsPath());
        if (!self)
            co_return;
        if (_state.inbox) {
            // Emptied here instead of loaded again; the reply's other keys are kept.
            Json emptied = clearNotificationInbox(*_state.inbox);
            if (onInboxChanged)
                onInboxChanged(emptied);
            if (!self)
                co_return;
            _state.inbox = std::move(emptied);
            render();
            co_await OpacDiagnostics::log(tag("Clear all notifications completed"));
            if (self)
                opacSuccessSnackBar(this, text("notificationsCleared"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await OpacDiagnostics::error(tag("Clear all notifications"), failure);
        if (self)
            opacErrorSnackBar(this, text("notificationClearFailed"));
    }
}

// For a page that takes the place of another: carries over its switches, saved or not. They take
// effect at the next successful _load(), so this belongs before the first show. A null `old`, or
// one whose preferences never loaded, changes nothing.
void NotificationsPage::keepChoicesOf(const NotificationsPage* old) {
    if (old && old->_state.preferences)
        _keptPreferences = old->_state.preferences;
}

// Changes the choice in _state alone; nothing is sent until _save().
void NotificationsPage::setPreference(const QString& field, bool enabled) {
    if (!_state.preferences || _state.saving)
        return;
    // A reply that is not an object, such as a list, cannot take a named key, so it is replaced by
    // an empty object first.
    if (!_state.preferences->is_object())
        *_state.preferences = Json::object();
    (*_state.preferences)[field.toStdString()] = enabled;
    render();
}

// Sends all channels and the per-event preferences together, whichever of them changed.
QCoro::Task<> NotificationsPage::_save() {
    if (_state.saving || !_state.preferences)
        co_return;
    QPointer<NotificationsPage> self(this);
    _state.saving = true;
    render();
    ScopeExit done([self] {
        if (!self)
            return;
        self->_state.saving = false;
        self->render();
    });
    // Built before the wait. The switches are disabled and setPreference() refuses changes while
    // saving, so what is shown stays equal to what is sent.
    Json body = notificationPreferencesBody(*_state.preferences);
    std::optional<QString> failure;
    const QString failed = text("requestFailed");
    try {
        co_await api->put(preferencesPath(), std::move(body));
    } catch (const std::exception& error) {
        failure = opacErrorText(error, failed);
    }
    if (!self)
        co_return;
    // The switches keep what was sent, or the unsaved edits after a failure.
    if (failure)
        opacPlainSnackBar(this, *failure);
    else
        opacSuccessSnackBar(this, text("settingsSaved"));
}

// Shows one of three states: the error, then the progress circle, then the content, in that order
// of precedence. It may be called at any time and as often as needed, since it builds what is
// missing and updates the rest.
void NotificationsPage::render() {
    if (!_started)
        return;
    // A retry does not clear the error first, so this state stays up until a load or refresh
    // succeeds.
    if (_state.loadError) {
        if (_content)
            _content->hide();
        if (_loading)
            _loading->hide();
        if (!_error) {
            _error = opacLoadErrorState(this, this, QStringLiteral("notifications-error"),
                                        [this] { launch(_load()); });
            // The cast holds because the constructor gave the page a QVBoxLayout.
            static_cast<QVBoxLayout*>(layout())->addWidget(_error, 1);
        }
        _error->show();
        return;
    }
    if (_error) {
        // Deleted later: the retry button that led here may still be in its handler.
        _error->hide();
        _error->deleteLater();
        _error = nullptr;
    }
    if (!_state.inbox) {
        if (_content)
            _content->hide();
        if (!_loading) {
            _loading = new QWidget(this);
            auto* centre = new QVBoxLayout(_loading);
            auto* circle = new OpacProgressCircle(36, _loading);
            circle->setObjectName(QStringLiteral("notifications-loading"));
            centre->addWidget(circle, 0, Qt::AlignCenter);
            static_cast<QVBoxLayout*>(layout())->addWidget(_loading, 1);
        }
        _loading->show();
        return;
    }
    // The circle is not needed again: once there is an inbox, the operations here replace it but
    // do not take it away.
    if (_loading) {
        _loading->hide();
        _loading->deleteLater();
        _loading = nullptr;
    }
    if (!_content)
        buildContent();
    // Taken from the current width, not from _wide, which still holds the last arrangement.
    const bool wide = width() >= kWideFrom;
    // Arranging takes the layouts apart, so it is left out when the form has not changed.
    if (!_arranged || wide != _wide)
        arrange(wide);
    _content->show();
    _pullBar->setVisible(_state.pulling);
    renderHeader();
    renderInbox();
    renderSettings();
}

// Makes the widgets once and connects them; arrange() gives them their places and the render
// methods their contents.
void NotificationsPage::buildContent() {
    auto* outer = new QWidget(this);
    auto* centring = new QHBoxLayout(outer);
    centring->setContentsMargins(0, 0, 0, 0);
    _content = new QWidget(outer);
    _content->setObjectName(QStringLiteral("notifications-centered-shell"));
    // The layout centres the shell once it reaches this width: on a page 1600 wide, 180 stay free
    // on each side.
    _content->setMaximumWidth(kMaxContentWidth);
    centring->addWidget(_content, 1);
    static_cast<QVBoxLayout*>(layout())->addWidget(outer, 1);
    // The outer box is what shows and hides.
    _content = outer;
    // Found by name, as _content now points to the outer box.
    QWidget* shell = outer->findChild<QWidget*>(QStringLiteral("notifications-centered-shell"));
    _shellColumn = new QVBoxLayout(shell);
    _shellColumn->setSpacing(0);
    _pullBar = new QProgressBar(shell);
    _pullBar->setObjectName(QStringLiteral("notifications-refreshing"));
    // An empty range makes the bar run without showing progress, since the length of a load is
    // unknown.
    _pullBar->setRange(0, 0);
    _pullBar->setTextVisible(false);
    _pullBar->setFixedHeight(3);
    _pullBar->hide();

    // Makes one vertical scroll area and hands its inner widget back through `column`, which
    // arrange() fills.
    auto makeScroll = [&](const char* key, QWidget*& column) {
        auto* scroll = new QScrollArea(shell);
        // No Tab stop of its own: Tab reaches the controls inside, and scrolls them into view.
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setObjectName(QLatin1String(key));
        scroll->setFrameShape(QFrame::NoFrame);
        // The inner widget follows the width of the view, so texts wrap instead of running out of
        // sight; there is no horizontal bar to reach them with.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        // Has no parent yet: setWidget() below gives it to the scroll area, which then owns it.
        column = new QWidget;
        auto* box = new QVBoxLayout(column);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        scroll->setWidget(column);
        return scroll;
    };
    _scroll = makeScroll("notifications-page-scroll", _scrollColumn);
    _stickyScroll = makeScroll("notifications-sticky-settings", _stickyColumn);
    _stickyScroll->setFixedWidth(330);
    _wideRow = new QWidget(shell);
    _wideRow->setObjectName(QStringLiteral("notifications-wide-layout"));
    auto* rowLayout = new QHBoxLayout(_wideRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(18);

    // Header card.
    _header = new NotificationSurfaceCard(shell);
    _header->setObjectName(QStringLiteral("notifications-header-card"));
    auto* back = pagestyle::backButton(_header, QStringLiteral("notifications-page-back"), [this] {
        if (onBack)
            onBack();
    });
    _backButton = back;
    _title = plain(text("notifications"), _header, 26, QFont::Bold);
    _title->setObjectName(QStringLiteral("notifications-title"));
    _pill = plain(QString(), _header, 13, QFont::Bold);
    _pill->setObjectName(QStringLiteral("notifications-unread-count"));
    _pill->setAlignment(Qt::AlignCenter);
    // With the height of 28 and a radius of 14, a single digit stands in a circle; longer counts
    // widen it to a pill.
    _pill->setMinimumWidth(28);
    _pill->setFixedHeight(28);
    opacFollowThemeStyle(_pill, [this] {
        const QColor primary = opacPrimary(this);
        return QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 14px;"
                              " padding: 0 9px;")
            .arg(primary.name(), notificationPrimaryContainer(this).name(),
                 opacWithAlpha(primary, 0.45).name(QColor::HexArgb));
    });
    _headerActions = new QWidget(_header);
    // A flow, so that the two buttons go on separate lines when a narrow header has no room for
    // both.
    auto* flow = new OpacFlowLayout(_headerActions, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setRowAlignment(Qt::AlignTrailing);
    _markAll = new QPushButton(text("markAllRead"), _headerActions);
    _markAll->setObjectName(QStringLiteral("notifications-mark-all-read"));
    opacSetThemedIcon(
        _markAll, kDoneAll, [this] { return opacPrimary(this); }, 18);
    opacFollowThemeStyle(_markAll, [this] { return opacTextButtonStyle(this); });
    _markAllSpinner = new OpacButtonSpinner(_markAll, 16);
    connect(_markAll, &QPushButton::clicked, this, [this] { launch(_markAllRead()); });
    _clearAll = new QPushButton(text("clearNotifications"), _headerActions);
    _clearAll->setObjectName(QStringLiteral("notifications-clear-all"));
    opacSetThemedIcon(
        _clearAll, kSweep, [this] { return opacErrorColor(this); }, 18);
    opacFollowThemeStyle(_clearAll, [this] {
        const QColor error = opacErrorColor(this);
        return QStringLiteral(
                   "QPushButton { background: transparent; color: %1; border: none; border-radius: 18px;"
                   " padding: 8px 14px; font-weight: 600; }"
                   "QPushButton:hover { background: %2; }"
                   "QPushButton:disabled { color: %3; }")
            .arg(error.name(), opacWithAlpha(error, 0.08).name(QColor::HexArgb),
                 opacWithAlpha(opacSchemeOf(this).onSurface, 0.38).name(QColor::HexArgb));
    });
    _clearSpinner = new OpacButtonSpinner(_clearAll, 16);
    connect(_clearAll, &QPushButton::clicked, this, [this] { launch(_clearNotifications()); });
    flow->addWidget(_markAll);
    flow->addWidget(_clearAll);

    // Inbox card.
    _inboxCard = new NotificationSurfaceCard(shell);
    _inboxCard->setObjectName(QStringLiteral("notifications-inbox-card"));
    // Keeps the card from shrinking to a strip when it holds few rows or none.
    _inboxCard->setMinimumHeight(220);
    // One style sheet for every row's buttons, and their icons again after a switch of the theme.
    opacFollowThemeStyle(_inboxCard, [this] { return notificationRowActionsStyle(this); });
    opacFollowTheme(_inboxCard, [this] {
        for (NotificationRow* row : std::as_const(_rows))
            row->applyTheme();
    });
    auto* inboxColumn = new QVBoxLayout(_inboxCard);
    inboxColumn->setContentsMargins(10, 10, 10, 10);
    inboxColumn->setSpacing(0);
    // The rows have a column of their own, so renderInbox() can empty it without touching the
    // notice and the stretch below.
    _rowsColumn = new QVBoxLayout;
    _rowsColumn->setSpacing(7);
    inboxColumn->addLayout(_rowsColumn);
    _empty = new QWidget(_inboxCard);
    _empty->setObjectName(QStringLiteral("notifications-empty"));
    auto* emptyColumn = new QVBoxLayout(_empty);
    emptyColumn->setContentsMargins(0, 40, 0, 40);
    emptyColumn->setSpacing(10);
    auto* bell = new QLabel(_empty);
    opacSetThemedPixmap(
        bell, kBell, [this] { return opacPrimary(this); }, 30);
    emptyColumn->addWidget(bell, 0, Qt::AlignHCenter);
    auto* none = plain(text("noNotifications"), _empty, 15);
    none->setAlignment(Qt::AlignCenter);
    none->setWordWrap(true);
    emptyColumn->addWidget(none);
    inboxColumn->addWidget(_empty);
    // Takes up spare height, so that few rows stay at the top of the card.
    inboxColumn->addStretch(1);

    // Settings card.
    _settings = new NotificationSurfaceCard(shell);
    _settings->setObjectName(QStringLiteral("notifications-settings-card"));
    auto* settingsColumn = new QVBoxLayout(_settings);
    settingsColumn->setContentsMargins(20, 20, 20, 20);
    settingsColumn->setSpacing(0);
    settingsColumn->addWidget(plain(text("notificationSettings"), _settings, 17, QFont::Bold));
    settingsColumn->addSpacing(12);
    for (const Channel& channel : kChannels) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 6, 0, 6);
        auto* name = plain(text(channel.labelKey), _settings, 14);
        name->setWordWrap(true);
        row->addWidget(name, 1);
        auto* toggle = new NotificationSwitch(_settings);
        // A copy for the lambda below, which outlives this loop.
        const QString field = QLatin1String(channel.field);
        toggle->setObjectName(QStringLiteral("notification-switch-") + field);
        // The switch carries no text itself; assistive technology would otherwise find it without
        // a name.
        toggle->setAccessibleName(name->text());
        // clicked comes from the member alone. toggled would also fire when renderSettings() calls
        // setChecked(), and lead back into setPreference().
        connect(toggle, &QAbstractButton::clicked, this,
                [this, field](bool checked) { setPreference(field, checked); });
        row->addWidget(toggle);
        settingsColumn->addLayout(row);
        _switches.insert(field, toggle);
    }
    settingsColumn->addSpacing(8);
    _saveButton = new QPushButton(text("save"), _settings);
    _saveButton->setObjectName(QStringLiteral("notification-settings-save"));
    opacFollowThemeStyle(_saveButton, [this] { return opacFilledButtonStyle(this); });
    _saveSpinner = new OpacButtonSpinner(_saveButton, 16);
    connect(_saveButton, &QPushButton::clicked, this, [this] { launch(_save()); });
    settingsColumn->addWidget(_saveButton);
}

// Puts the same widgets into the wide or the narrow form. Nothing is made anew but layouts and
// spacers, so the rows, the switches and their states survive the change.
void NotificationsPage::arrange(bool wide) {
    _arranged = true;
    _wide = wide;
    // Deletes the layout items, not the widgets they stand for; those keep their parent until they
    // are added elsewhere.
    auto clear = [](QLayout* layout) {
        while (QLayoutItem* item = layout->takeAt(0))
            delete item;
    };
    clear(_shellColumn);
    clear(_wideRow->layout());
    auto* scrollColumn = static_cast<QVBoxLayout*>(_scrollColumn->layout());
    auto* stickyColumn = static_cast<QVBoxLayout*>(_stickyColumn->layout());
    clear(scrollColumn);
    clear(stickyColumn);
    _scrollColumn->setObjectName(wide ? QString() : QStringLiteral("notifications-narrow-layout"));

    // The header: one row in the wide form; title row over the buttons in the narrow one.
    delete _header->layout();
    // The previous title row went with the header's old layout. That one had to go first, because
    // a widget accepts a new layout only when it has none.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(_backButton);
    titleRow->addWidget(_title);
    titleRow->addWidget(_pill, 0, Qt::AlignVCenter);
    if (wide) {
        auto* headerRow = new QHBoxLayout(_header);
        headerRow->setContentsMargins(18, 16, 18, 16);
        headerRow->setSpacing(12);
        headerRow->addLayout(titleRow, 1);
        titleRow->addStretch(1);
        headerRow->addWidget(_headerActions, 0, Qt::AlignVCenter);
        _headerActions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    } else {
        auto* headerColumn = new QVBoxLayout(_header);
        headerColumn->setContentsMargins(18, 16, 18, 16);
        headerColumn->setSpacing(10);
        titleRow->addStretch(1);
        headerColumn->addLayout(titleRow);
        headerColumn->addWidget(_headerActions);
    }

    // In the wide form the header stays above the two scroll areas; in the narrow one it scrolls
    // away with the inbox and the settings.
    if (wide) {
        _shellColumn->setContentsMargins(16, 16, 16, 16);
        _shellColumn->addWidget(_pullBar);
        _shellColumn->addWidget(_header);
        _shellColumn->addSpacing(18);
        _shellColumn->addWidget(_wideRow, 1);
        _wideRow->layout()->addWidget(_scroll);
        // The inbox takes what the settings leave: in a shell of 1240, less 32 for margins, 18 for
        // the gap and 330 for the settings, that is 860.
        static_cast<QHBoxLayout*>(_wideRow->layout())->setStretchFactor(_scroll, 1);
        _wideRow->layout()->addWidget(_stickyScroll);
        _wideRow->show();
        _stickyScroll->show();
        scrollColumn->addWidget(_inboxCard);
        scrollColumn->addStretch(1);
        stickyColumn->addWidget(_settings);
        stickyColumn->addStretch(1);
    } else {
        _shellColumn->setContentsMargins(0, 0, 0, 0);
        _shellColumn->addWidget(_pullBar);
        _shellColumn->addWidget(_scroll, 1);
        _wideRow->hide();
        _stickyScroll->hide();
        // The margins are inside the scrolled column here, so that the scroll bar stands at the
        // page's edge.
        scrollColumn->setContentsMargins(16, 16, 16, 16);
        scrollColumn->addWidget(_header);
        scrollColumn->addSpacing(18);
        scrollColumn->addWidget(_inboxCard);
        scrollColumn->addSpacing(18);
        scrollColumn->addWidget(_settings);
        scrollColumn->addStretch(1);
    }
    // Emptying a layout keeps its margins, so those of an earlier narrow form must be taken back.
    if (wide)
        scrollColumn->setContentsMargins(0, 0, 0, 0);
}

// Needs a loaded inbox, which render() has made sure of.
void NotificationsPage::renderHeader() {
    const Json& inbox = *_state.inbox;
    const qint64 unread = jsonInt(inbox, "unreadCount", 0);
    const bool hasItems = !jsonList(inbox, "items").empty();
    const QString count = QString::number(unread);
    if (_pill->text() != count)
        _pill->setText(count);
    _pill->setAccessibleName(count + QLatin1Char(' ') + text("notifications"));
    // Goes by the unread count, while the clear button goes by the items: an inbox of read
    // notifications can still be cleared.
    _markAll->setEnabled(unread != 0 && !_state.markingAllRead && !_state.clearing && !_state.deletingId);
    _clearAll->setEnabled(hasItems && !_state.clearing && !_state.deletingId);
    // Told of changes only, as render() also runs for other reasons while the operation is under
    // way.
    if (_markAllSpinner->isBusy() != _state.markingAllRead)
        _markAllSpinner->setBusy(_state.markingAllRead, opacPrimary(this));
    if (_clearSpinner->isBusy() != _state.clearing)
        _clearSpinner->setBusy(_state.clearing, opacErrorColor(this));
}

// Matches the items to the rows by id. With rows A, B, C and items N, A, C, it makes N, keeps A
// and C, and deletes B.
void NotificationsPage::renderInbox() {
    const Json& items = jsonList(*_state.inbox, "items");
    const OpacDisplayFormat format = opacDisplayFormatOf(this);
    const QString language = opacLanguageOf(this);
    const bool deletionRunning = _state.deletingId.has_value();
    // Rows are kept and updated in place, in the order of the items: a refresh keeps the scroll
    // position and the focused row. New rows are made a screenful at a time, the rest over the next
    // passes of the event loop, so that a long inbox's first frame does not wait for all of them.
    QHash<QString, QList<NotificationRow*>> byId;
    // A list for each id, because ids may repeat; rows of the same id are then reused in their old
    // order.
    for (NotificationRow* row : std::as_const(_rows))
        byId[jsonText(row->notification(), "id")].append(row);
    QList<NotificationRow*> next;
    next.reserve(qsizetype(items.size()));
    int made = 0;
    bool more = false;
    bool any = false;
    for (const Json& item : items) {
        if (!item.is_object())
            continue;
        // Set before the row is made, so that the empty notice does not show while rows are still
        // to come.
        any = true;
        const QString id = jsonText(item, "id");
        QList<NotificationRow*>& same = byId[id];
        NotificationRow* row = nullptr;
        if (!same.isEmpty()) {
            row = same.takeFirst();
        } else if (made < (_rows.isEmpty() ? kRowsAtOnce : kRowsPerPass)) {
            row = new NotificationRow([this](const Json& n) { launch(_openNotificationDetails(n)); },
                                      [this](const Json& n) { launch(_deleteNotification(n)); }, _inboxCard);
            ++made;
        } else {
            // The loop goes on instead of stopping: rows that later items already have must still
            // be claimed, or they would be deleted below as left over.
            more = true;
            continue;
        }
        // Reused rows are updated too, so a change of read mark, display format or running
        // deletion reaches them.
        row->update(item, _state.deletingId && *_state.deletingId == id, _state.clearing, deletionRunning,
                    format, language);
        next.append(row);
    }
    for (const QList<NotificationRow*>& left : std::as_const(byId)) {
        for (NotificationRow* row : left) {
            // Hidden at once but deleted later, as the call may come from the row's own click. A
            // row left over also makes `next` differ from _rows, so the block below drops the
            // pointer to it.
            row->hide();
            row->deleteLater();
        }
    }
    if (next != _rows) {
        // Rows only added at the end (the next pass of a long inbox) leave the others in place: a
        // column built again loses what its items know of their sizes, and lays out every row anew.
        const bool appended =
            next.size() > _rows.size() && std::equal(_rows.cbegin(), _rows.cend(), next.cbegin());
        // From A, B to A, B, C just C is added; from A, B to N, A, B the column is emptied and
        // filled again in the new order.
        if (!appended) {
            while (QLayoutItem* item = _rowsColumn->takeAt(0))
                delete item;
        }
        OpacLayoutBatch batch(_rowsColumn);
        for (qsizetype i = appended ? _rows.size() : 0; i < next.size(); ++i) {
            _rowsColumn->addWidget(next[i]);
            batch.show(next[i]);
        }
        _rows = std::move(next);
    }
    _empty->setVisible(!any);
    // One pass waits at a time, however often render() runs before it.
    if (more && !_pendingScheduled) {
        _pendingScheduled = true;
        // A zero timer fires after the events already waiting, and with the page as its context it
        // does not fire once the page is deleted.
        QTimer::singleShot(0, this, [this] {
            // Reset before the call, so that renderInbox() can schedule the pass after this one.
            _pendingScheduled = false;
            // A load may have failed since the pass was scheduled; the rows then wait for the next
            // render().
            if (_state.inbox && !_state.loadError)
                renderInbox();
        });
    }
}

void NotificationsPage::renderSettings() {
    const bool loaded = _state.preferences.has_value();
    _settings->setVisible(loaded);
    // In the wide form the settings column keeps its place even while its card is hidden, so the
    // inbox does not change width when the preferences arrive.
    _stickyScroll->setVisible(_wide);
    if (!loaded)
        return;
    const Json& preferences = *_state.preferences;
    for (const Channel& channel : kChannels) {
        NotificationSwitch* toggle = _switches.value(QLatin1String(channel.field));
        // Read by the same function that builds the PUT body, so a switch shows what saving would
        // send.
        toggle->setChecked(notificationPreferenceEnabled(jsonMember(preferences, channel.field)));
        toggle->setEnabled(!_state.saving);
    }
    const QString label = _state.saving ? text("working") : text("save");
    if (_saveButton->text() != label)
        _saveButton->setText(label);
    // Disabled along with the switches while saving; the guard in _save() renders once more at the
    // end and frees them.
    _saveButton->setEnabled(!_state.saving);
    if (_saveSpinner->isBusy() != _state.saving)
        _saveSpinner->setBusy(_state.saving, opacSchemeOf(this).onPrimary);
}

} // namespace opac
