#pragma once

#include "core/opac_api.h"
#include "core/opac_json.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QVBoxLayout;

namespace opac {

class BookSection;
class ErrorState;
class NewArrivalsSection;
class OfflineCacheNotice;

// One request of the home page: waiting, failed, or answered with its reply.
struct HomeRequest {
    enum class Phase { waiting, failed, answered };
    Phase phase = Phase::waiting;
    Json reply = Json::object();
};

// The first destination of the shell: the member's attention items, the library's catalogue sections
// (the offline copy at once, then the fresh reply) and the personalised sections. F5 or the refresh
// button asks for the catalogue sections again.
class HomePage : public QWidget {
    Q_OBJECT
public:
    HomePage(OpacApi* api, std::function<void()> onOpenAccount, std::function<void()> onOpenSearch,
             QWidget* parent = nullptr);
    ~HomePage() override;

    OpacApi* const api;
    const std::function<void()> onOpenAccount;
    const std::function<void()> onOpenSearch;

    const HomeRequest& homeRequest() const { return _home; }
    const std::optional<HomeRequest>& attentionRequest() const { return _attention; }
    const std::optional<HomeRequest>& personalisedRequest() const { return _personalised; }

    // Made in place of `old` (a switch of the language): the new arrivals show what the member chose.
    void keepChoicesOf(const HomePage* old);

    // A new plain GET /home (the refresh and the error state's retry).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the offline copy, if any, then the reply of `fresh`, the GET /home of request `request`.
    QCoro::Task<> _cachedThenRefresh(int request, QCoro::Task<Json> fresh);
    QCoro::Task<> startPersonal();
    QCoro::Task<> loadHome(int request);
    QCoro::Task<> loadInto(std::optional<HomeRequest> HomePage::*slot, QString path);
    void render();
    void renderHome();
    void renderAttention();
    void renderPersonalised();
    QString language() const;
    // Fills the sections left for later, and the ways that start it.
    void fillBelowSight();
    void deferBelowSight();
    // Whether `section` would start below the visible part of the page.
    bool startsBelowSight(const BookSection* section) const;

    HomeRequest _home;
    std::optional<HomeRequest> _attention;
    std::optional<HomeRequest> _personalised;
    int _homeCounter = 0;         // only the reply of the latest home request may change the block
    bool _fillAfterFrame = false; // sections below sight wait for the next frame of the block
    QList<QMetaObject::Connection> _fillTriggers;

    QAbstractScrollArea* _scroll = nullptr; // the page's own
    QVBoxLayout* _column = nullptr;
    QWidget* _attentionBlock = nullptr;
    Json _attentionShown;
    QWidget* _gap = nullptr;
    ErrorState* _error = nullptr;
    QString _errorLanguage;
    OfflineCacheNotice* _notice = nullptr;
    QWidget* _sections = nullptr;
    NewArrivalsSection* _newArrivals = nullptr;
    BookSection* _popular = nullptr;
    BookSection* _staffPicks = nullptr;
    BookSection* _digitalResources = nullptr;
    QWidget* _personalBlock = nullptr;
    BookSection* _recommended = nullptr;
    BookSection* _recentlyViewed = nullptr;
};

} // namespace opac
