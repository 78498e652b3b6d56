#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"
#include "digital/digital_audio_player_page.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QKeyEvent;
class QVBoxLayout;

namespace opac {

struct DigitalLibraryPageState;

// The digital shelf: the member's active digital loans and the returned and expired ones (eight a
// page each), their reading progress, and the library's digital collection. From it the member
// borrows, opens a resource open to all members, reads, listens to or downloads a loan, returns it
// early, clears a past loan from the shelf and adds a lent title to a reading list. Every load
// replaces the screen with its own result; only the newest load started is shown. F5, or pulling the
// list past its top with the wheel, loads it again.
class DigitalLibraryPage : public QWidget {
    Q_OBJECT
public:
    DigitalLibraryPage(OpacApi* api, std::function<void()> onBack, std::function<void()> onOpenReadingLists,
                       QWidget* parent = nullptr);
    ~DigitalLibraryPage() override;

    OpacApi* const api;
    const std::function<void()> onBack;
    const std::function<void()> onOpenReadingLists;

    // Starts a new load, which the screen follows from now on.
    void refresh();
    // The same, completing when that load completes and failing when it fails.
    QCoro::Task<> _reload();
    // Runs one member action under `key`: every control that starts an action is disabled until it
    // ends; the shelf loads again after it; a failure of the backend shows its message.
    QCoro::Task<> action(QString key, std::function<QCoro::Task<>()> operation, QString successMessage = {});
    // Opens a loan's content for `purpose` "stream" or "download": the grant, the encrypted offline
    // copy when the loan allows it, then the reader, the audio player, a file of the member's choice
    // or the system's handler.
    QCoro::Task<> access(Json loan, QString purpose);
    QCoro::Task<> openAndRead(Json resource);
    QCoro::Task<> addToReadingList(Json loan, QString readingListId);
    // True for a loan that is still active; otherwise says so, loads the shelf again and answers false.
    bool _requireActiveLoan(const Json& loan);

    // What the screen shows now.
    QString busyKey() const;
    int activePage() const;
    int historyPage() const;
    // Loads started so far, and whether the newest one has completed (and failed).
    int loadsStarted() const;
    bool loadDone() const;
    bool loadFailed() const;
    bool expiryReloadScheduled() const;

    // Tests hand in their own audio player.
    void setAudioBackendFactory(DigitalAudioPlayerPage::BackendFactory factory);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend struct DigitalLibraryPageState;
    int _startLoad();
    QCoro::Task<> _runLoad(int ticket);
    QCoro::Task<Json> _loadLoanPage(QString status, int page);
    static void _reconcileCache(const Json& active, const Json& history);
    void _scheduleDigitalExpiryRefresh(const Json& activeLoans);
    void _armExpiryTimer();
    QCoro::Task<> _accessOperation(Json loan, QString purpose);
    QCoro::Task<bool> _openWithSystem(QUrl uri, QString format);
    void _launchAction(QCoro::Task<> task);
    void _changePage(bool active, int page);
    void _setBusyKey(const QString& key);
    QString text(const char* key) const;
    void render();
    void renderLoaded(QVBoxLayout* column);
    void renderBusy();
    QWidget* loanSection(bool active, QWidget* parent);

    std::unique_ptr<DigitalLibraryPageState> _state;
};

} // namespace opac
