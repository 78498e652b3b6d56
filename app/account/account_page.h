#pragma once

#include "account/account_records_page.h"
#include "core/opac_api.h"
#include "core/opac_json.h"
#include "widgets/opac_keyboard.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace opac {

struct AccountMembershipProgress;

// The member's account overview: profile, membership validity, the three metrics, the reading
// summary and the activity links. A metric or link opens its record list in place of the
// overview; the list's back button, Alt+Left or the mouse's back button close it again without a
// new load. F5 loads the account again. `onOpenCard` empty: no card button.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    AccountPage(OpacApi* api, std::function<void()> onOpenCard, QWidget* parent = nullptr);

    OpacApi* const api;
    const std::function<void()>& onOpenCard() const { return _onOpenCard; }
    // The shell hands a new card action when the configuration arrives; no new load.
    void setOnOpenCard(std::function<void()> onOpenCard);

    // What the page shows.
    struct State {
        int ticket = 0;
        bool done = false;
        bool failed = false;
        Json reply = Json::object();
        std::optional<QString> listKind;
        QString listTitle;
    };
    const State& state() const { return _state; }
    AccountRecordsPage* openRecords() const { return _records; }

    void openList(const QString& kind, const QString& title);
    // Made in place of `old` (a switch of the language): the list open there opens here, titled in
    // this page's language.
    void keepChoicesOf(const AccountPage* old);
    void closeList();
    void refresh();
    QCoro::Task<> changePassword();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> _load(int ticket);
    void render();
    void renderOverview(QVBoxLayout* column, int width);
    // The overview's parts, top to bottom, each made from the reply in `_state`.
    QWidget* profileCard(QWidget* parent, int width);
    QWidget* profileRail(QWidget* card, int railWidth, bool wide);
    QWidget* detailsPanel(QWidget* card, int panelWidth);
    QWidget* membershipValidity(QWidget* panel, const AccountMembershipProgress& validity);
    QWidget* vitalTiles(QWidget* panel, int panelWidth, bool withDates);
    QWidget* metrics(QWidget* parent, int width);
    QWidget* readingSummary(QWidget* parent, int width);
    QWidget* activityLinks(QWidget* parent, int width);
    // Opens the record list `kind` under the title of `titleKey`.
    std::function<void()> listOpener(const char* kind, const char* titleKey);
    QString text(const char* key) const;
    bool backRequested();

    std::function<void()> _onOpenCard;
    State _state;
    bool _started = false;
    int _tickets = 0;
    int _renderedWidth = -1;
    QWidget* _overviewHost = nullptr;
    QWidget* _overview = nullptr;
    QVBoxLayout* _overviewColumn = nullptr;
    QPointer<AccountRecordsPage> _records;
    // The tile a record list was opened from: the focus goes back to it when the list closes.
    OpacFocusReturn _listOpener{nullptr};
};

} // namespace opac
