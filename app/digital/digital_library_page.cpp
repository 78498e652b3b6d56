/*
 * Fills the page of a member's digital loans and runs what the member does there. A load fetches
 * the resources, active loans, past loans and shelves at once, keeps them in
 * DigitalLibraryPageState, and render() rebuilds the widgets from that state. Every load takes a
 * ticket, and only the newest one may store its replies or draw them. Member actions go through
 * action(), which sets a busy key, runs the operation, reloads and clears the key, while
 * renderBusy() hands the key to the existing widgets without a rebuild. Coroutines may outlast the
 * page, which is why a QPointer to it is tested after a wait.
 */
#include "digital/digital_library_page.h"

#include "catalog/book_components.h"
#include "core/opac_diagnostics.h"
#include "core/opac_paths.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "digital/digital_access_url.h"
#include "digital/digital_cache.h"
#include "digital/digital_document_reader.h"
#include "digital/digital_download_save.h"
#include "digital/digital_loan_card.h"
#include "digital/digital_resource_grid.h"
#include "digital/digital_shelf.h"
#include "digital/digital_shelf_header.h"
#include "digital/opac_digital_expiry.h"
#include "plugin_registrar.h"
#include "plugins.h"
#include "services/settled_reply.h"
#include "widgets/error_state.h"
#include "widgets/opac_clear_layout.h"
#include "widgets/opac_confirmation_dialog.h"
#include "widgets/opac_icons.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"
#include "widgets/opac_snack_bar.h"
#include "widgets/opac_theme.h"
#include "widgets/opac_tile_grid.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace opac {

namespace {

constexpr OpacGlyph kChevronLeft = OpacGlyph(0xe5cb);
constexpr OpacGlyph kChevronRight = OpacGlyph(0xe5cc);
// Timers take int milliseconds: a far expiry is reached in steps of a day.
constexpr qint64 kLongestTimerStep = 24LL * 60 * 60 * 1000;
// Wheel travel up past the top of the list that counts as a pull (three notches).
constexpr int kPullDistance = 360;

// The strings come by value because the coroutine goes on after the caller has returned, and
// references could dangle at the first wait. Progress is held to 0 to 100, so a reader reporting
// 100.4 sends 100.
QCoro::Task<void> reportDigitalProgress(OpacApi* client, QString loanId, double progress, QString position) {
    Json body = Json::object();
    body["progress"] = std::clamp(progress, 0.0, 100.0);
    body["position"] = position.toStdString();
    body["metadata"] = Json{{"layout", "built_in"}};
    const QString path = digitalLoanPath(loanId, QStringLiteral("/progress"));
    co_await client->put(path, body);
}

// Loads whose failure is shown by the page itself: nobody else needs to hear of it.
QCoro::Task<> quietly(QCoro::Task<> load) {
    // Swallows every exception, the backend's included. Use it only for a load whose outcome
    // render() already shows; a load wrapped in it leaves no trace in the log.
    try {
        co_await std::move(load);
    } catch (...) {
    }
}

} // namespace

// All that outlives a single render. done and failed pick the screen: not done gives the skeleton,
// done with failed gives the error state, done alone gives the shelf. ticket only grows, so it
// also counts the loads started.
struct DigitalLibraryPageState {
    // The newest load (the page's pending load) and what it gave.
    int ticket = 0;
    bool done = false;
    bool failed = false;
    Json resources = Json::object();
    Json activeLoans = Json::object();
    Json historyLoans = Json::object();
    Json shelves = Json::object();

    // Empty means idle. Otherwise it names the one action under way, such as "dismiss-12" for
    // clearing loan 12 from the history.
    QString busyKey;
    // Page numbers count from 1. They are what the next load asks for; the number drawn under a
    // section comes from the reply instead.
    int activePage = 1;
    int historyPage = 1;
    QTimer expiryTimer;
    // Milliseconds still to wait after the step the timer is running now; 0 means the current step
    // is the last.
    qint64 expiryLeft = 0;

    bool started = false;
    // Upward wheel travel gathered at the top of the list, in angleDelta units, where an ordinary
    // notch is 120. It returns to 0 on a reload, a downward turn or a scroll away from the top.
    int pulled = 0;
    DigitalAudioPlayerPage::BackendFactory audioBackend;

    // The widgets the busy key reaches without a new render.
    QVBoxLayout* column = nullptr;
    // Guarded pointers, because render() removes these widgets from the layout while the state
    // lives on. The lists are emptied and filled again by each render, and renderBusy() still
    // checks every entry for null.
    QList<QPointer<DigitalLoanCard>> cards;
    QPointer<DigitalResourceGrid> grid;
    // A paging button with whether its target page exists. While an action runs both buttons are
    // disabled, so this flag is needed to restore the right one afterwards: on page 1 of 3 only
    // "next" comes back.
    struct PagingButton {
        QPointer<QToolButton> button;
        bool enabledWhenIdle = false;
    };
    QList<PagingButton> paging;
};

DigitalLibraryPage::DigitalLibraryPage(OpacApi* api, std::function<void()> onBack,
                                       std::function<void()> onOpenReadingLists, QWidget* parent)
    : QWidget(parent), api(api), onBack(std::move(onBack)), onOpenReadingLists(std::move(onOpenReadingLists)),
      _state(std::make_unique<DigitalLibraryPageState>()) {
    setObjectName(QStringLiteral("digital-library-page"));
    QWidget* content = pagestyle::scrollingPageContent(this);
    _state->column = new QVBoxLayout(content);
    _state->column->setContentsMargins(20, 20, 20, 20);
    _state->column->setSpacing(0);
    // Wheel events over the list arrive at the scroll area's viewport, not at this widget, so the
    // pull has to be watched there. The scroll area must exist by now, which is why this follows
    // scrollingPageContent().
    if (auto* scroll = findChild<QScrollArea*>())
        scroll->viewport()->installEventFilter(this);
    _state->expiryTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the reload must come after the expiry.
    _state->expiryTimer.setTimerType(Qt::PreciseTimer);
    // With time left over, the timeout was only one step of a long wait and the next step is
    // armed. Otherwise a loan has expired and the lists are loaded again, this time without
    // quietly(), so a failure reaches opacLaunch.
    connect(&_state->expiryTimer, &QTimer::timeout, this, [this] {
        if (_state->expiryLeft > 0)
            _armExpiryTimer();
        else
            opacLaunch(_reload(), QStringLiteral("Platform"));
    });
}

// Defined here rather than in the header because the unique_ptr needs the complete
// DigitalLibraryPageState to delete it.
DigitalLibraryPage::~DigitalLibraryPage() = default;

QString DigitalLibraryPage::text(const char* key) const {
    return OpacStrings::get(opacLanguageOf(this), QString::fromLatin1(key));
}

QString DigitalLibraryPage::busyKey() const {
    return _state->busyKey;
}
int DigitalLibraryPage::activePage() const {
    return _state->activePage;
}
int DigitalLibraryPage::historyPage() const {
    return _state->historyPage;
}
int DigitalLibraryPage::loadsStarted() const {
    return _state->ticket;
}
bool DigitalLibraryPage::loadDone() const {
    return _state->done;
}
bool DigitalLibraryPage::loadFailed() const {
    return _state->failed;
}
bool DigitalLibraryPage::expiryReloadScheduled() const {
    return _state->expiryTimer.isActive();
}

// The factory is copied when an access starts, so setting another one affects later openings and
// not one already under way.
void DigitalLibraryPage::setAudioBackendFactory(DigitalAudioPlayerPage::BackendFactory factory) {
    _state->audioBackend = std::move(factory);
}

// The first load waits until the page is first shown. Later shows keep what is there, since
// started is never reset.
void DigitalLibraryPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_state->started)
        return;
    _state->started = true;
    refresh();
}

bool DigitalLibraryPage::event(QEvent* event) {
    // Expiry dates follow the shell's display format.
    if (event->type() == opacDisplayFormatChangedEvent() && _state->started && _state->done)
        render();
    return QWidget::event(event);
}

void DigitalLibraryPage::keyPressEvent(QKeyEvent* event) {
    // Pull-to-refresh has no desktop gesture: F5, or the wheel pulled on past the top.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        opacLaunch(quietly(_reload()), QStringLiteral("Platform"));
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DigitalLibraryPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        // Three notches up at the top make a pull: 120, 240, then 360 reaches kPullDistance and
        // reloads. Any other wheel event starts the count again, including a sideways one, whose
        // vertical delta is 0. The event is still passed on, so normal scrolling is unaffected.
        auto* wheel = static_cast<QWheelEvent*>(event);
        auto* scroll = findChild<QScrollArea*>();
        const bool atTop =
            scroll && scroll->verticalScrollBar()->value() == scroll->verticalScrollBar()->minimum();
        if (atTop && wheel->angleDelta().y() > 0) {
            _state->pulled += wheel->angleDelta().y();
            if (_state->pulled >= kPullDistance) {
                _state->pulled = 0;
                opacLaunch(quietly(_reload()), QStringLiteral("Platform"));
            }
        } else {
            _state->pulled = 0;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- loading ----

int DigitalLibraryPage::_startLoad() {
    // Raising the ticket first makes any load still running stale. Clearing done before render()
    // puts the skeleton up at once. The caller must pass the returned ticket to _runLoad(), or the
    // skeleton would never be replaced.
    _state->ticket += 1;
    _state->done = false;
    _state->failed = false;
    render();
    return _state->ticket;
}

void DigitalLibraryPage::refresh() {
    opacLaunch(quietly(_runLoad(_startLoad())), QStringLiteral("Platform"));
}

QCoro::Task<> DigitalLibraryPage::_reload() {
    co_await _runLoad(_startLoad());
}

// Fetches one page of loans and, if the list has become shorter, fetches its last page instead.
// Asking for page 3 when the reply says there are 2 sets the stored page to 2 and sends a second
// request for page 2, so the next load starts from a page that exists.
QCoro::Task<Json> DigitalLibraryPage::_loadLoanPage(QString status, int page) {
    QPointer<DigitalLibraryPage> self(this);
    OpacApi* client = api;
    Json reply = co_await client->digitalShelfLoans(status, page);
    const int lastPage = digitalLoanReplyLastPage(reply);
    if (lastPage < page) {
        // The page asked for is gone (its last loan was cleared): show the last one there is.
        if (self)
            (status == QLatin1String("active") ? _state->activePage : _state->historyPage) = lastPage;
        reply = co_await client->digitalShelfLoans(status, lastPage);
    }
    co_return reply;
}

// Runs the load that _startLoad() announced. A failure is drawn by the page and also thrown to the
// caller, which either drops it through quietly() or lets it travel on to action() or the log.
QCoro::Task<> DigitalLibraryPage::_runLoad(int ticket) {
    // Taken before the first wait: the page can be destroyed while the replies are on their way,
    // and this pointer then turns null.
    QPointer<DigitalLibraryPage> self(this);
    OpacApi* client = api;
    // The four requests run at once; each is awaited before a failure is looked at.
    QCoro::Task<SettledReply> resources = settleReply(client->get(QStringLiteral("/digital/resources")));
    QCoro::Task<SettledReply> active =
        settleReply(_loadLoanPage(QStringLiteral("active"), _state->activePage));
    QCoro::Task<SettledReply> history =
        settleReply(_loadLoanPage(QStringLiteral("history"), _state->historyPage));
    QCoro::Task<SettledReply> shelves = settleReply(client->get(QStringLiteral("/shelves")));
    SettledReply replies[4];
    replies[0] = co_await std::move(resources);
    replies[1] = co_await std::move(active);
    replies[2] = co_await std::move(history);
    replies[3] = co_await std::move(shelves);
    // A list of another shape cannot be read: the shelf fails to load rather than look empty.
    const std::string_view listKeys[4] = {"data", "items", "items", "items"};
    // A reply that arrived but lacks its list is turned into a failure of the same kind as a
    // failed request, so the code below has one case to handle. Replies that already failed carry
    // no value to check.
    for (int i = 0; i < 4; ++i) {
        if (replies[i].failure)
            continue;
        try {
            opacReplyObjects(replies[i].value, listKeys[i]);
        } catch (const std::exception&) {
            replies[i].failure = std::current_exception();
        }
    }
    // With several failures the first in the order resources, active, history, shelves is the one
    // reported.
    std::exception_ptr failure;
    for (const SettledReply& reply : replies) {
        if (reply.failure && !failure)
            failure = reply.failure;
    }
    // Has to come before the block below, which cuts the loan lists to 8 and then moves them out
    // of replies. Only a load in which all four replies were good reaches the cache.
    if (!failure)
        _reconcileCache(jsonList(replies[1].value, "items"), jsonList(replies[2].value, "items"));
    // A load that has been overtaken changes nothing here. If F5 starts load 5 while load 4 is
    // waiting, the replies of 4 find ticket 5 and are dropped, and load 5 draws the page when it
    // ends.
    if (self && _state->ticket == ticket) {
        _state->done = true;
        _state->failed = bool(failure);
        // After a failure the Json of the last good load stays in the state, though render() shows
        // the error instead, and an expiry timer already running is left alone.
        if (!failure) {
            _state->resources = std::move(replies[0].value);
            // Each section asked for a page of 8 loans ("per_page=8"): it keeps no more than that.
            for (Json* loans : {&replies[1].value, &replies[2].value}) {
                if (auto items = loans->is_object() ? loans->find("items") : loans->end();
                    items != loans->end())
                    jsonKeepHead(*items, 8);
            }
            _state->activeLoans = std::move(replies[1].value);
            _state->historyLoans = std::move(replies[2].value);
            _state->shelves = std::move(replies[3].value);
            _scheduleDigitalExpiryRefresh(jsonList(_state->activeLoans, "items"));
        }
        render();
    }
    // Thrown last, so the page has left the skeleton before the caller hears of the failure.
    if (failure)
        std::rethrow_exception(failure);
}

void DigitalLibraryPage::_reconcileCache(const Json& active, const Json& history) {
    opacLaunch(DigitalCache::instance().reconcile(digitalInactiveLoanKeys(active, history)),
               QStringLiteral("Platform"));
}

// Replaces the wait of the previous load. The timer is stopped first, so with no expiry to wait
// for no old timeout remains to cause a reload.
void DigitalLibraryPage::_scheduleDigitalExpiryRefresh(const Json& activeLoans) {
    _state->expiryTimer.stop();
    const std::optional<qint64> left = opacTimeUntilNextDigitalLoanExpiry(activeLoans);
    if (!left)
        return;
    // The extra 25 ms put the reload just after the expiry instead of on it, where the loan could
    // still count as active.
    _state->expiryLeft = *left + 25;
    _armExpiryTimer();
}

// Takes at most a day off the wait, since QTimer's int milliseconds end at about 24.8 days. For an
// expiry 30 hours away, expiryLeft starts at 108,000,025: the first step is 86,400,000 and leaves
// 21,600,025, the second takes the rest and leaves 0, and its timeout reloads.
void DigitalLibraryPage::_armExpiryTimer() {
    const qint64 step = std::min(_state->expiryLeft, kLongestTimerStep);
    _state->expiryLeft -= step;
    _state->expiryTimer.start(int(step));
}

// ---- member actions ----

void DigitalLibraryPage::_launchAction(QCoro::Task<> task) {
    // Failures other than the backend's are not the page's to show: they reach the log.
    opacLaunch(std::move(task), QStringLiteral("Platform"));
}

void DigitalLibraryPage::_setBusyKey(const QString& key) {
    _state->busyKey = key;
    renderBusy();
}

// The frame around every member action. The operation comes by value for a reason: a coroutine
// lambda reads its captures from the closure object, so the closure must live in this frame until
// the operation has finished. An operation should throw for failure, as a normal return leads to
// the reload and the success message.
QCoro::Task<> DigitalLibraryPage::action(QString key, std::function<QCoro::Task<>()> operation,
                                         QString successMessage) {
    QPointer<DigitalLibraryPage> self(this);
    const QString failed = text("requestFailed");
    _setBusyKey(key);
    std::exception_ptr uncaught;
    try {
        co_await operation();
        // The reload comes before the message, so success is announced over lists that already
        // show it. If the reload itself throws, the message is skipped and the handlers below deal
        // with the failure.
        if (self) {
            co_await _reload();
            if (self && !successMessage.isEmpty())
                opacSuccessSnackBar(this, successMessage);
        }
    } catch (const OpacException& failure) {
        if (self)
            opacPlainSnackBar(this, opacErrorText(failure, failed));
    } catch (const std::invalid_argument&) {
        // An id that cannot name a path ("." or ".."): nothing was sent, but the member pressed a
        // button and hears of it. The log gets it too.
        if (self)
            opacPlainSnackBar(this, failed);
        uncaught = std::current_exception();
    } catch (...) {
        uncaught = std::current_exception();
    }
    // Reached on every path, as the handlers store an exception instead of throwing it on.
    // Rethrowing before this point would leave the buttons disabled.
    if (self)
        _setBusyKey(QString());
    if (uncaught)
        std::rethrow_exception(uncaught);
}

// Checks the expiry against the clock at the moment of the press, since a card may have been on
// screen for hours. When the loan has run out, it tells the member, starts a reload and returns
// false; the caller must then stop.
bool DigitalLibraryPage::_requireActiveLoan(const Json& loan) {
    if (isOpacDigitalLoanActive(loan, OpacPlatform::now()))
        return true;
    opacPlainSnackBar(this, text("digitalLoanExpired"));
    opacLaunch(_reload(), QStringLiteral("Platform"));
    return false;
}

void DigitalLibraryPage::_changePage(bool active, int page) {
    // The operation sends nothing: it only stores the page number, and the reload that action()
    // does next asks for that page. Setting the number outside action() would leave the list as it
    // was.
    std::function<QCoro::Task<>()> operation = [this, active, page]() -> QCoro::Task<> {
        (active ? _state->activePage : _state->historyPage) = page;
        co_return;
    };
    _launchAction(action(active ? QStringLiteral("page-active") : QStringLiteral("page-history"), operation));
}

QCoro::Task<> DigitalLibraryPage::addToReadingList(Json loan, QString readingListId) {
    if (!_requireActiveLoan(loan))
        co_return;
    QPointer<DigitalLibraryPage> self(this);
    OpacApi* client = api;
    const QString added = text("addedToReadingList");
    // The loan is captured by value because the card that supplied it is removed when the page
    // renders again. The message is shown here, ahead of the reload, so action() is given no
    // success text.
    std::function<QCoro::Task<>()> operation = [self, client, loan, readingListId, added]() -> QCoro::Task<> {
        Json body = Json::object();
        body["catalogId"] = jsonMember(loan, "catalogId");
        const QString path = opacShelfPath(readingListId, u"/items");
        co_await client->post(path, body);
        if (self)
            opacPlainSnackBar(self, added);
    };
    co_await action(QStringLiteral("shelf-") + jsonText(loan, "id"), operation);
}

// Opens a resource and goes straight on to reading it. access() runs an action of its own inside
// this one, so for resource 7 and loan 12 the busy key goes from "open-7" to "12-stream", and
// backend errors of the reading part are shown by the inner action.
QCoro::Task<> DigitalLibraryPage::openAndRead(Json resource) {
    QPointer<DigitalLibraryPage> self(this);
    OpacApi* client = api;
    std::function<QCoro::Task<>()> operation = [self, client, resource]() -> QCoro::Task<> {
        const QString path = opacDigitalResourcePath(jsonText(resource, "id"), u"/open");
        const Json reply = co_await client->post(path, Json::object());
        const Json loan = digitalLoanFromOpenedResource(reply, resource);
        if (self)
            co_await self->access(loan, QStringLiteral("stream"));
    };
    co_await action(QStringLiteral("open-") + jsonText(resource, "id"), operation);
}

// The purpose is part of the busy key, which keeps the two uses of one loan apart: "12-stream" for
// reading and "12-download" for saving.
QCoro::Task<> DigitalLibraryPage::access(Json loan, QString purpose) {
    if (!_requireActiveLoan(loan))
        co_return;
    std::function<QCoro::Task<>()> operation = [this, loan, purpose]() {
        return _accessOperation(loan, purpose);
    };
    co_await action(jsonText(loan, "id") + QLatin1Char('-') + purpose, operation);
}

// Returns false, without throwing, when there is no launcher or the format may not leave the
// program; the caller turns that into the error message. The format is looked at only for local
// files, as a web address goes to the launcher as it is.
QCoro::Task<bool> DigitalLibraryPage::_openWithSystem(QUrl uri, QString format) {
    engine::PluginRegistrar* registrar = OpacPlatform::registrar();
    engine::UrlLauncherPlugin* launcher = registrar ? registrar->urlLauncher() : nullptr;
    if (!launcher)
        co_return false;
    if (!uri.isLocalFile())
        co_return co_await launcher->launch(uri);
    // A decrypted copy goes to another program only in a format it is meant to be read in.
    if (!digitalFormatMayOpenOutside(format))
        co_return false;
    co_return co_await launcher->openLocalFile(uri.toLocalFile());
}

// Gets a grant for the loan, makes a local copy if the loan allows it, and hands the result to a
// reader, a player, a download or another program. An OpacException is passed on for action() to
// show; other failures are shown here first and then rethrown for the log.
QCoro::Task<> DigitalLibraryPage::_accessOperation(Json loan, QString purpose) {
    QPointer<DigitalLibraryPage> self(this);
    OpacApi* client = api;
    // The texts of this run, in the page's language at its start.
    const QString unable = text("unableOpenDigital");
    const QString downloadFailed = text("downloadFailed");
    const QString saved = text("downloadSaved");
    const QString fallbackName = text("digitalBookFile");
    const QString loanId = jsonText(loan, "id");
    const QString memberId = jsonText(loan, "memberId");
    const QString title = jsonText(loan, "title");
    const bool canCache = jsonFlag(jsonObject(loan, "actions"), "canCache");
    // Copied, like the texts above, before the first wait, because the page and its state may be
    // gone by the time it is used.
    DigitalAudioPlayerPage::BackendFactory audioBackend = _state->audioBackend;
    DigitalCache& cache = DigitalCache::instance();
    std::exception_ptr uncaught;
    try {
        // A loan without an id, or with one that cannot name a path, has nothing to be granted.
        if (loanId.isEmpty() || loanId == QLatin1String(".") || loanId == QLatin1String(".."))
            throw OpacException(unable, 422);
        Json body = Json::object();
        body["purpose"] = purpose.toStdString();
        const QString grantPath = digitalLoanPath(loanId, QStringLiteral("/grant"));
        const Json grant = co_await client->post(grantPath, body);
        std::optional<QUrl> uri = opacDigitalAccessUri(grant);
        if (!uri)
            throw OpacException(unable, 422);
        if (canCache) {
            // A stored copy is filed under loan and member and has an end date, so a loan lacking
            // its expiry or member id is refused before anything is downloaded.
            const std::optional<QDateTime> expiry = parseOpacDigitalExpiry(jsonMember(loan, "expiresAt"));
            if (!expiry || memberId.isEmpty())
                throw OpacException(unable, 422);
            const Json& storedFormat = jsonMember(loan, "format");
            const QString cacheFormat =
                storedFormat.is_null() ? QStringLiteral("bin") : jsonText(storedFormat);
            // The file has to be in the cache before materialize() can give a readable copy of it.
            // If no copy comes back, uri stays the granted address and the loan is opened from
            // there.
            co_await cache.cache(*uri, expiry->toUTC(), cacheFormat, loanId, memberId);
            const std::optional<QUrl> copy = co_await cache.materialize(loanId, memberId);
            if (copy)
                uri = copy;
        }
        const QString format = jsonText(loan, "format").toLower();
        const DigitalHandOff handOff = digitalHandOffFor(purpose, format, digitalLoanIsAudio(loan),
                                                         bool(self), opacDigitalBuiltInAudioPlayer());
        if (handOff == DigitalHandOff::Reader || handOff == DigitalHandOff::AudioPlayer) {
            QWidget* route = nullptr;
            if (handOff == DigitalHandOff::Reader) {
                // Progress goes through the client and the loan id alone, so reporting does not
                // depend on the shelf page.
                route = new DigitalDocumentReaderPage(
                    title, format, *uri, [client, loanId](double progress, QString position) {
                        return reportDigitalProgress(client, loanId, progress, std::move(position));
                    });
            } else if (audioBackend) {
                route = new DigitalAudioPlayerPage(client, loan, *uri, audioBackend);
            } else {
                route = new DigitalAudioPlayerPage(client, loan, *uri);
            }
            // Lives in this coroutine's frame and is also the context of the connection, so the
            // connection ends with it. The route's destruction is the signal that the member has
            // closed it.
            OpacDialogAnswer closed;
            connect(route, &QObject::destroyed, &closed, [&closed] { Q_EMIT closed.answered(true); });
            // If the route was refused or is already destroyed, its signal will not come any more,
            // and waiting for it would hang this coroutine with the busy key still set.
            QPointer<QWidget> shown(route);
            // The shelf stays busy until the route is closed.
            if (opacPushRoute(this, route) && shown)
                co_await qCoro(&closed, &OpacDialogAnswer::answered);
            if (canCache)
                co_await cache.clearMaterialized(loanId, memberId);
            if (self)
                refresh();
        } else if (handOff == DigitalHandOff::Download) {
            std::optional<QString> path;
            // The failure is stored because co_await is not allowed inside a catch handler, and
            // the copy must be cleared before the failure is passed on. An empty path without a
            // failure shows no message.
            std::exception_ptr saveFailure;
            try {
                path = co_await saveDigitalDownload(*uri, title, format, downloadFailed, fallbackName);
            } catch (...) {
                saveFailure = std::current_exception();
            }
            // The decrypted copy was made for this save alone: saved, cancelled or failed, no one
            // opens it.
            if (canCache)
                co_await cache.clearMaterialized(loanId, memberId);
            if (saveFailure)
                std::rethrow_exception(saveFailure);
            if (path && self)
                opacPlainSnackBar(this, saved);
        } else {
            const bool opened = co_await _openWithSystem(*uri, format);
            if (!opened) {
                // A copy that nobody took is not left lying about.
                if (canCache)
                    co_await cache.clearMaterialized(loanId, memberId);
                throw OpacException(unable, 422);
            }
            // The other program may still be reading the file when the launch returns, so the copy
            // is not removed at once as it is in the other branches.
            if (canCache)
                cache.clearMaterializedLater(loanId, memberId);
        }
    } catch (const OpacException&) {
        throw;
    } catch (...) {
        // Leaves out OpacException, which action() already words for the member; handling it here
        // as well would show two messages.
        uncaught = std::current_exception();
    }
    if (uncaught) {
        // The cache, the network or the download failed: said plainly here, logged by the caller.
        if (self)
            opacPlainSnackBar(this, purpose == QLatin1String("download") ? downloadFailed : unable);
        std::rethrow_exception(uncaught);
    }
}

// ---- screen ----

void DigitalLibraryPage::render() {
    // Everything is rebuilt from the state, and the pointers to the old widgets are dropped
    // together with them. The two early returns below therefore leave cards, grid and paging
    // empty, which renderBusy() accepts.
    QVBoxLayout* column = _state->column;
    opacClearLayout(column);
    _state->cards.clear();
    _state->grid = nullptr;
    _state->paging.clear();
    QWidget* parent = column->parentWidget();
    if (!_state->done) {
        auto* skeleton = new BookSkeleton(parent);
        skeleton->setObjectName(QStringLiteral("digital-loading"));
        column->addWidget(skeleton);
        column->addStretch();
        return;
    }
    if (_state->failed) {
        column->addWidget(opacLoadErrorState(this, parent, QStringLiteral("digital-error"), [this] {
            opacLaunch(quietly(_reload()), QStringLiteral("Platform"));
        }));
        column->addStretch();
        return;
    }
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("digital-shelf"));
    body->setMaximumWidth(1400);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    renderLoaded(bodyColumn);
    // As wide as the page allows, up to its maximum, centred beyond it.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(0);
    row->addWidget(body, 1);
    row->addStretch(0);
    column->addLayout(row);
    column->addStretch();
    // An action reloads while its busy key is still set, so freshly made cards and buttons have to
    // be given the key here or they could be pressed in the middle of it.
    renderBusy();
}

namespace {
QLabel* heading(const QString& text, const QString& key, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(18);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}

QLabel* emptyText(const QString& text, const QString& key, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The muted colour is worked out inside the callback, so each run takes the colour that
    // applies at that time.
    opacFollowTheme(label, [label] {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, pagestyle::mutedText(label));
        label->setPalette(palette);
    });
    return label;
}
} // namespace

void DigitalLibraryPage::renderLoaded(QVBoxLayout* column) {
    QWidget* parent = column->parentWidget();
    column->addWidget(new DigitalShelfHeader(opacLanguageOf(this), onBack, onOpenReadingLists, parent));
    column->addSpacing(24);
    column->addWidget(loanSection(true, parent));
    column->addSpacing(28);
    column->addWidget(loanSection(false, parent));
    column->addSpacing(28);
    column->addWidget(heading(text("digitalCollection"), QStringLiteral("digital-collection-title"), parent));
    column->addSpacing(12);
    const Json& resources = jsonList(_state->resources, "data");
    if (resources.empty()) {
        column->addWidget(
            emptyText(text("noDigitalResources"), QStringLiteral("digital-no-resources"), parent));
        return;
    }
    auto* grid = new DigitalResourceGrid(parent);
    QPointer<DigitalLibraryPage> self(this);
    // Holds the page by guarded pointer. An open resource is borrowed and read in one go; any
    // other is only borrowed, and the reload after the action brings the new loan onto the shelf.
    const auto press = [self](const Json& resource) {
        if (!self)
            return;
        if (jsonText(resource, "accessPolicy") == QLatin1String("open_to_members")) {
            self->_launchAction(self->openAndRead(resource));
            return;
        }
        OpacApi* client = self->api;
        std::function<QCoro::Task<>()> operation = [client, resource]() -> QCoro::Task<> {
            const QString path = opacDigitalResourcePath(jsonText(resource, "id"), u"/borrow");
            co_await client->post(path, Json::object());
        };
        self->_launchAction(self->action(jsonText(resource, "id"), operation));
    };
    for (const Json& resource : resources)
        grid->addTile(new DigitalResourceCard(resource, opacLanguageOf(this), press, grid));
    _state->grid = grid;
    column->addWidget(grid);
}

// Builds the active or the history section with the same code; the name goes into the object
// names, such as "digital-active-loans". All the cards of a section share one display format and
// one "now", so they are judged against the same moment.
QWidget* DigitalLibraryPage::loanSection(bool active, QWidget* parent) {
    const QString name = active ? QStringLiteral("active") : QStringLiteral("history");
    const Json& reply = active ? _state->activeLoans : _state->historyLoans;
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("digital-") + name + QStringLiteral("-section"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(heading(text(active ? "digitalShelf" : "digitalShelfHistory"),
                              QStringLiteral("digital-") + name + QStringLiteral("-title"), section));
    const Json& items = jsonList(reply, "items");
    if (items.empty()) {
        column->addWidget(emptyText(text("noDigitalLoans"),
                                    QStringLiteral("digital-") + name + QStringLiteral("-empty"), section));
    } else {
        auto* grid = new OpacTileGrid(section);
        grid->setObjectName(QStringLiteral("digital-") + name + QStringLiteral("-loans"));
        grid->setColumns(digitalLoanColumns);
        grid->setSpacing(12, 12);
        const OpacDisplayFormat format = opacDisplayFormatOf(this);
        DigitalLoanCardContext context{opacLanguageOf(this), format, jsonList(_state->shelves, "items"),
                                       OpacPlatform::now()};
        QPointer<DigitalLibraryPage> self(this);
        DigitalLoanCardActions actions;
        actions.read = [self](const Json& loan) {
            if (self)
                self->_launchAction(self->access(loan, QStringLiteral("stream")));
        };
        actions.download = [self](const Json& loan) {
            if (self)
                self->_launchAction(self->access(loan, QStringLiteral("download")));
        };
        actions.returnEarly = [self](const Json& loan) {
            if (!self || !self->_requireActiveLoan(loan))
                return;
            OpacApi* client = self->api;
            // The server is asked first and the local copy is purged only after it has agreed, so
            // a refused return leaves the copy in place.
            std::function<QCoro::Task<>()> operation = [client, loan]() -> QCoro::Task<> {
                const QString loanId = jsonText(loan, "id");
                const QString path = digitalLoanPath(loanId);
                co_await client->deleteRequest(path);
                co_await DigitalCache::instance().purgeLoan(loanId, jsonText(loan, "memberId"));
            };
            self->_launchAction(self->action(jsonText(loan, "id"), operation, self->text("returnedEarly")));
        };
        // Has no check for an active loan, unlike an early return, so a loan that has already
        // ended can be cleared.
        actions.clear = [self](const Json& loan) {
            if (!self)
                return;
            OpacApi* client = self->api;
            std::function<QCoro::Task<>()> operation = [client, loan]() -> QCoro::Task<> {
                const QString path = digitalLoanPath(jsonText(loan, "id"), QStringLiteral("/shelf"));
                co_await client->deleteRequest(path);
            };
            self->_launchAction(self->action(QStringLiteral("dismiss-") + jsonText(loan, "id"), operation,
                                             self->text("digitalShelfCleared")));
        };
        actions.addToReadingList = [self](const Json& loan, const QString& listId) {
            if (self)
                self->_launchAction(self->addToReadingList(loan, listId));
        };
        for (const Json& loan : items) {
            auto* card = new DigitalLoanCard(loan, context, actions, grid);
            grid->addTile(card);
            _state->cards << card;
        }
        column->addWidget(grid);
    }
    const int lastPage = digitalLoanReplyLastPage(reply);
    if (lastPage > 1) {
        const int page = digitalLoanReplyPage(reply);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch();
        // Used only while this function runs, so it may capture by reference; the click handler
        // outlives it and copies what it needs. Targets such as page 0 are computed but cannot be
        // clicked, because that button is stored as not possible and renderBusy() disables it.
        const auto pageButton = [&](const QString& key, OpacGlyph glyph, const char* tip, int target,
                                    bool possible) {
            auto* button = new QToolButton(section);
            button->setObjectName(QStringLiteral("digital-") + name + key);
            button->setToolTip(text(tip));
            button->setAccessibleName(text(tip));
            button->setAutoRaise(true);
            button->setCursor(Qt::PointingHandCursor);
            // Previous and next point along the reading direction.
            opacSetThemedIcon(
                button, glyph, [button] { return opacSchemeOf(button).onSurface; }, 22);
            connect(button, &QToolButton::clicked, this,
                    [this, active, target] { _changePage(active, target); });
            _state->paging.push_back({button, possible});
            return button;
        };
        // A right-to-left layout mirrors the order of the row but not the glyphs, so the two
        // chevrons change places to keep pointing outwards.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        row->addWidget(pageButton(QStringLiteral("-previous"), rtl ? kChevronRight : kChevronLeft,
                                  "previousPage", page - 1, page > 1));
        auto* label = new QLabel(text("pageOf")
                                     .replace(QStringLiteral("{page}"), QString::number(page))
                                     .replace(QStringLiteral("{total}"), QString::number(lastPage)),
                                 section);
        label->setObjectName(QStringLiteral("digital-") + name + QStringLiteral("-page"));
        label->setTextFormat(Qt::PlainText);
        row->addWidget(label);
        row->addWidget(pageButton(QStringLiteral("-next"), rtl ? kChevronLeft : kChevronRight, "nextPage",
                                  page + 1, page < lastPage));
        row->addStretch();
        column->addLayout(row);
    }
    return section;
}

// The one place that turns the busy key into enabled or disabled controls. Cards receive the key
// itself, while the resource grid and the paging buttons only learn whether the page is idle. It
// can be called at any time, also when nothing has been rendered.
void DigitalLibraryPage::renderBusy() {
    const bool idle = _state->busyKey.isEmpty();
    for (const QPointer<DigitalLoanCard>& card : std::as_const(_state->cards)) {
        if (card)
            card->setBusyKey(_state->busyKey);
    }
    if (_state->grid)
        _state->grid->setButtonsEnabled(idle);
    for (const auto& paging : std::as_const(_state->paging)) {
        if (paging.button)
            paging.button->setEnabled(idle && paging.enabledWhenIdle);
    }
}

} // namespace opac
