#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace opac {

class ErrorState;
class MemberServiceActionCard;
class MemberServiceRequestCard;

// What the page shows; every change goes through the page's render step.
struct MemberServicesPageState {
    // The replies of the last load that yielded: none until the first one has.
    std::optional<Json> configuration;
    std::optional<Json> requests;
    bool loading = false;
    bool failed = false; // the first load failed: the error view with its retry
    bool busy = false;   // a deletion runs
};

// The library's member services with the member's own requests: apply for a service, open the
// reading room, refresh the list and delete a request after typing its code. `onBack` empty: the
// back control closes the page's route. `onOpenReadingRoom` empty: the reading-room card pushes the
// booking page for the first library. `revealRequests`: scroll to the requests once the first load
// has finished.
class MemberServicesPage : public QWidget {
    Q_OBJECT
public:
    MemberServicesPage(OpacApi* api, std::function<void()> onBack, std::function<void()> onOpenReadingRoom,
                       QString defaultLibraryId, bool revealRequests, QWidget* parent = nullptr);
    ~MemberServicesPage() override;

    OpacApi* const api;
    const std::function<void()> onBack;
    const std::function<void()> onOpenReadingRoom;
    const QString defaultLibraryId;
    const bool revealRequests;

    const MemberServicesPageState& state() const { return _state; }
    QScrollArea* scrollArea() const { return _scroll; }
    QWidget* requestsSection() const { return _requestsSection; }
    QWidget* actionGrid() const { return _grid; }

    // Loads the configuration and the requests; true when this load yielded (its replies are shown
    // unless a newer load started). A failure is shown by the page itself.
    QCoro::Task<bool> _load();
    void _revealServiceRequests();
    QCoro::Task<> _deleteServiceRequest(Json request);
    // Runs a changing operation with the busy state; reloads on success, reports a failure.
    QCoro::Task<bool> _run(std::function<QCoro::Task<>()> operation);
    QCoro::Task<> _serviceApplication(QString type, QList<Json> libraries);
    static QCoro::Task<> _logMemberService(QString text);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void build();
    void render();
    void renderCatalogue();
    void renderRequests();
    void openReadingRoom();
    QString text(const QString& key) const;

    MemberServicesPageState _state;
    bool _started = false;
    bool _submitted = false;
    int _loadTicket = 0;
    int _dataRevision = 0;
    int _shownRevision = -1;

    QScrollArea* _scroll = nullptr;
    QWidget* _column = nullptr;
    QProgressBar* _busyBar = nullptr;
    QWidget* _spinner = nullptr;
    ErrorState* _errorState = nullptr;
    QWidget* _grid = nullptr;
    QList<MemberServiceActionCard*> _cards;
    QWidget* _requestsSection = nullptr;
    QLabel* _count = nullptr;
    QPushButton* _refresh = nullptr;
    QList<MemberServiceRequestCard*> _requestCards;
};

} // namespace opac
