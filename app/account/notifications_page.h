#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace opac {

class ErrorState;
class NotificationRow;
class NotificationSwitch;
class NotificationSurfaceCard;
class OpacButtonSpinner;

// The notifications inbox with its settings card. Reports every new inbox through `onInboxChanged`
// and a chosen action through `onOpenAction`. While shown it refreshes the inbox every 15 s, on each
// raise of the client's refresh counter and when the application becomes active again; F5 (the
// desktop's pull-to-refresh) loads inbox and preferences afresh.
class NotificationsPage : public QWidget {
    Q_OBJECT
public:
    NotificationsPage(OpacApi* api, std::function<void()> onBack,
                      std::function<void(const Json& inbox)> onInboxChanged,
                      std::function<void(const Json& notification)> onOpenAction, QWidget* parent = nullptr);
    ~NotificationsPage() override;

    OpacApi* const api;
    const std::function<void()> onBack;
    const std::function<void(const Json& inbox)> onInboxChanged;
    const std::function<void(const Json& notification)> onOpenAction;

    struct State {
        std::optional<Json> inbox;
        std::optional<Json> preferences;
        std::optional<QString> loadError;
        bool saving = false;
        bool markingAllRead = false;
        bool clearing = false;
        std::optional<QString> deletingId;
        bool pulling = false; // a pull-to-refresh load runs
    };
    const State& state() const { return _state; }
    // Made in place of `old` (a switch of the language): the settings switches keep the member's
    // unsaved edits once the preferences are loaded again.
    void keepChoicesOf(const NotificationsPage* old);

    // Test seam: the period of the inbox refresh (15 s unless set).
    void setRefreshInterval(std::chrono::milliseconds interval);
    QTimer* refreshTimer() const { return _refreshTimer; }

    QCoro::Task<> _load();
    QCoro::Task<> _refreshInbox();
    QCoro::Task<> _markAllRead();
    QCoro::Task<> _openNotificationDetails(Json notification);
    QCoro::Task<> _deleteNotification(Json notification);
    QCoro::Task<> _clearNotifications();
    QCoro::Task<> _save();
    // Pull-to-refresh: a full load, which drops unsaved switch changes.
    QCoro::Task<> pullToRefresh();
    // A switch of the settings card: the new value in the loaded preferences, not yet saved.
    void setPreference(const QString& field, bool enabled);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void start();
    void render();
    void buildContent();
    void arrange(bool wide);
    void renderHeader();
    void renderInbox();
    void renderSettings();
    QString text(const char* key) const;
    void launch(QCoro::Task<> task);

    State _state;
    std::optional<Json> _keptPreferences; // the switches of the page this one replaced
    bool _started = false;
    bool _wide = true;
    bool _arranged = false;
    QTimer* _refreshTimer = nullptr;

    ErrorState* _error = nullptr;
    QWidget* _loading = nullptr;
    QWidget* _content = nullptr; // "notifications-centered-shell"
    QProgressBar* _pullBar = nullptr;
    QVBoxLayout* _shellColumn = nullptr;
    QWidget* _wideRow = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _scrollColumn = nullptr;
    QScrollArea* _stickyScroll = nullptr;
    QWidget* _stickyColumn = nullptr;

    NotificationSurfaceCard* _header = nullptr;
    QWidget* _backButton = nullptr;
    QLabel* _title = nullptr;
    QLabel* _pill = nullptr;
    QWidget* _headerActions = nullptr;
    QPushButton* _markAll = nullptr;
    QPushButton* _clearAll = nullptr;
    OpacButtonSpinner* _markAllSpinner = nullptr;
    OpacButtonSpinner* _clearSpinner = nullptr;

    NotificationSurfaceCard* _inboxCard = nullptr;
    QVBoxLayout* _rowsColumn = nullptr;
    QWidget* _empty = nullptr;
    QList<NotificationRow*> _rows;
    bool _pendingScheduled = false;

    NotificationSurfaceCard* _settings = nullptr;
    QHash<QString, NotificationSwitch*> _switches;
    QPushButton* _saveButton = nullptr;
    OpacButtonSpinner* _saveSpinner = nullptr;
};

} // namespace opac
