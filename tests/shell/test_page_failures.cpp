// Every page that loads a reply, against every way a reply can fail: the page shows its error state
// with a retry, never its empty state or a loading ring that never ends, and the retry recovers once
// the backend answers again. What it says is the text its page names for the failure, in the page's
// language, or a refusal's own message where the page shows one: never a parser's position, an
// exception's text or the network's error string. The same holds for the members' actions.
#include "account/account_page.h"
#include "account/account_records_page.h"
#include "account/card_page.h"
#include "account/notifications_page.h"
#include "catalog/catalog_detail_page.h"
#include "catalog/home_page.h"
#include "catalog/search_page.h"
#include "core/opac_platform.h"
#include "core/opac_strings.h"
#include "digital/digital_library_page.h"
#include "fake_plugins.h"
#include "opac_test_util.h"
#include "sandbox.h"
#include "services/join_library_page.h"
#include "services/library_calendar_section.h"
#include "services/library_page.h"
#include "services/member_services_page.h"
#include "services/reading_room_reservation_page.h"
#include "test_support.h"
#include "update/opac_software_update_page.h"
#include "update/opac_update.h"
#include "widgets/error_state.h"
#include "widgets/opac_elided_text.h"
#include "widgets/opac_inline_notice.h"
#include "widgets/opac_motion.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_snack_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace opac;

namespace {

// Short, with room for a loaded machine to answer a good request in time.
constexpr OpacReplyLimits kShortLimits{std::chrono::milliseconds(1500), std::chrono::milliseconds(3000),
                                       1024 * 1024};
// The stalled reply comes after both limits in kShortLimits, 1500 and 3000 ms, so the client has
// to give up first. If those limits grow to 5000 ms or more, this must grow too, or the stalled
// rows receive a good reply.
constexpr int kStallMs = 5000; // past both deadlines
// The longest any single wait may last. The waits poll and stop as soon as their condition holds,
// so a passing row does not spend this time; it only has to stay well above the 3000 ms a stalled
// request may take.
constexpr int kWaitMs = 20000;

// How a reply fails. "refused" points the program at a port where nothing listens. The refusals
// whose message gives no text (an object, a list, an empty text) read the client's fallback.
enum class Kind {
    NotFound,
    ServerError,
    Refused,
    Stalled,
    NotJson,
    TooDeep,
    TooBig,
    // Well-formed JSON with status 200 whose top level is not the object a page reads, so only the
    // shape can make the load fail.
    WrongType,
    RefusalObject,
    RefusalList,
    RefusalEmpty
};

// Must stay equal to the message in the 404 body that failureOf builds, since the tests compare
// whole texts.
const QString kRefusalText = QStringLiteral("That record is gone.");
const QString kRefusalFallback = QStringLiteral("Unable to complete this request.");

// The refusal's own text a page that shows refusals shows; none for a failure that is no refusal.
std::optional<QString> refusalTextOf(Kind kind) {
    // The 500 reply has the body {} and so no message, which puts it with the three 422 kinds that
    // read the fallback. The default covers the failures without a refusal: refused, stalled, not
    // JSON, too deep, too big and wrong type. A new kind that is a refusal needs its own case
    // here, or its rows expect the wrong text.
    switch (kind) {
    case Kind::NotFound:
        return kRefusalText;
    case Kind::ServerError:
    case Kind::RefusalObject:
    case Kind::RefusalList:
    case Kind::RefusalEmpty:
        return kRefusalFallback;
    default:
        return std::nullopt;
    }
}

// Every text the page shows a member: labels, wrapped texts, notices and the window's snack bar.
QStringList shownTexts(QWidget* page) {
    // Visibility is asked relative to the window, so a label that sits in the widget tree under a
    // hidden parent is left out. Without that test, the text of a state the page is not showing
    // could satisfy or fail a check.
    QStringList texts;
    for (auto* label : page->findChildren<QLabel*>())
        if (label->isVisibleTo(page->window()))
            texts << label->text();
    for (auto* text : page->findChildren<OpacElidedText*>())
        if (text->isVisibleTo(page->window()))
            texts << text->text();
    for (auto* notice : page->findChildren<OpacInlineNotice*>())
        if (notice->isVisibleTo(page->window()))
            texts << notice->message();
    if (OpacSnackBar* bar = OpacSnackBar::shownIn(page))
        texts << bar->message();
    return texts;
}

// A text the program or a library makes for its log, seen on the screen.
std::optional<QString> internalText(const QStringList& texts) {
    // The marks are matched anywhere in a text and in any case, so "Connection refused" is caught
    // by "refused". A page that rightly shows one of these words, such as a size in bytes, would
    // fail the check as well.
    static const QStringList marks{QStringLiteral("json"),           QStringLiteral("parse error"),
                                   QStringLiteral("refused"),        QStringLiteral("the reply"),
                                   QStringLiteral("timed out"),      QStringLiteral("canceled"),
                                   QStringLiteral("server replied"), QStringLiteral("nested more than"),
                                   QStringLiteral("bytes"),          QStringLiteral("exception")};
    for (const QString& text : texts) {
        for (const QString& mark : marks)
            if (text.contains(mark, Qt::CaseInsensitive))
                return text;
    }
    return std::nullopt;
}

// Builds objects inside one another around the number 1: a depth of 2 gives {"a":{"a":1}}, and a
// depth of 0 gives just 1.
std::string nestedBody(int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i)
        body += "{\"a\":";
    body += "1";
    body += std::string(size_t(depth), '}');
    return body;
}

// Sets only the fields a kind needs and leaves the others at the defaults of sandbox::Failure.
// Refused comes back untouched, because no reply of the sandbox can stand for a closed port;
// callers handle that kind with pointAt(closedPortUrl()) instead.
sandbox::Failure failureOf(Kind kind) {
    sandbox::Failure failure;
    switch (kind) {
    case Kind::NotFound:
        failure.status = 404;
        failure.body = R"({"message":"That record is gone."})";
        break;
    case Kind::ServerError:
        failure.status = 500;
        failure.body = "{}";
        break;
    case Kind::Stalled:
        failure.delay = std::chrono::milliseconds(kStallMs);
        break;
    case Kind::NotJson:
        failure.brokenBody = true;
        break;
    case Kind::TooDeep:
        // The status is 200 and the JSON is well formed, so nothing but the depth can fail the
        // load: 200 nested objects inside the outer one.
        failure.status = 200;
        failure.body = "{\"items\":" + nestedBody(200) + "}";
        break;
    case Kind::TooBig:
        // The padding alone is 1536 KiB against the 1024 KiB that kShortLimits allows. The list
        // beside it is valid and empty, so a client that ignored the size would show the empty
        // state and the row would fail.
        failure.status = 200;
        failure.body = "{\"items\":[],\"padding\":\"" + std::string(1536 * 1024, 'x') + "\"}";
        break;
    case Kind::WrongType:
        failure.status = 200;
        failure.body = "[]";
        break;
    case Kind::RefusalObject:
        // The message is an object keyed by language rather than a text. The page must read the
        // fallback, not "Card expired." and not the raw JSON.
        failure.status = 422;
        failure.body = R"({"message":{"en":"Card expired."}})";
        break;
    case Kind::RefusalList:
        failure.status = 422;
        failure.body = R"({"message":[]})";
        break;
    case Kind::RefusalEmpty:
        failure.status = 422;
        failure.body = R"({"message":""})";
        break;
    case Kind::Refused:
        break;
    }
    return failure;
}

// Listening without a port number lets the system pick a free one. Closing the probe leaves that
// port with no listener, so a connection to it is refused at once instead of running into a
// deadline.
QString closedPortUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Returns the first match that is visible within the window, or null. Leaving out the name accepts
// a widget of type T under any name. Hidden matches are passed over, so a widget that exists but
// is not on the screen does not count as shown.
template <typename T> T* shown(QWidget* root, const QString& name = QString()) {
    for (T* widget : root->findChildren<T*>(name)) {
        if (widget->isVisibleTo(root->window()))
            return widget;
    }
    return nullptr;
}

// The shared error state's retry, when it is shown.
QAbstractButton* errorStateRetry(QWidget* page) {
    // The button is searched for inside the visible error state, not in the whole page, so a
    // button elsewhere cannot be taken for the retry.
    ErrorState* error = shown<ErrorState>(page);
    return error ? error->findChild<QPushButton*>(QStringLiteral("opac-error-state-retry")) : nullptr;
}

// One page and how to judge it from outside. The cases fill the leading fields by position, so a
// new field belongs after them and needs a default. `loaded` and `retry` cast the widget back to
// the type that `make` built, which means the functions of one case must agree on that type.
struct PageCase {
    std::string failPath; // the request that fails (a path prefix)
    std::function<QWidget*(OpacApi*)> make;
    // True only after a good reply. The tests also require it to be false while the error shows,
    // so a condition that merely says the request has ended is not enough.
    std::function<bool(QWidget*)> loaded;
    // The retry shown with the page's error state; null while it is not shown.
    std::function<QAbstractButton*(QWidget*)> retry = errorStateRetry;
    // When empty, the page gets no rows in wrongShapedListIsAFailedLoad.
    std::string listKey = {}; // the list of records the page shows, if it shows one
    // What a failed load says: the key of its text, and whether a refusal shows its own message.
    QString failureKey = QStringLiteral("libraryLoadError");
    // When false, a 404 or 422 reads the text of failureKey like any other failure.
    bool showsRefusal = false;
};

// The id is the one the reading room case opens with and the one init() stores as the chosen
// library.
const QList<Json> kLibraries{Json{{"id", "dhanmondi"}, {"name", "Dhanmondi Branch"}}};

// Built anew on each call, so the data functions and the tests share keys, not objects. A key
// doubles as the start of the row's name, and the test looks its case up again by that key.
QMap<QString, PageCase> pageCases() {
    QMap<QString, PageCase> cases;
    cases["search"] = {
        "/v1/opac/search",
        [](OpacApi* api) { return new SearchPage(api, {}, {}, Json::object(), false, false); },
        [](QWidget* page) { return shown<QWidget>(page, "catalog-search-pagination") != nullptr; }};
    cases["title"] = {"/v1/opac/catalog/1001",
                      [](OpacApi* api) { return new CatalogDetailPage(api, QStringLiteral("1001")); },
                      [](QWidget* page) { return shown<QWidget>(page, "catalog-detail-body") != nullptr; }};
    cases["home"] = {"/v1/opac/home", [](OpacApi* api) { return new HomePage(api, {}, {}); },
                     [](QWidget* page) {
                         // The cast is unchecked and relies on `page` being the widget this case's
                         // `make` returned, as do the other casts below.
                         return static_cast<HomePage*>(page)->homeRequest().phase ==
                                HomeRequest::Phase::answered;
                     }};
    cases["account overview"] = {
        "/v1/opac/account", [](OpacApi* api) { return new AccountPage(api, {}); },
        [](QWidget* page) { return shown<QWidget>(page, "account-overview") != nullptr; }};
    cases["account records"] = {"/v1/opac/loans",
                                [](OpacApi* api) {
                                    return new AccountRecordsPage(api, QStringLiteral("loans"),
                                                                  QStringLiteral("Loans"), {});
                                },
                                [](QWidget* page) {
                                    const auto& records = static_cast<AccountRecordsPage*>(page)->records();
                                    // A load that ended in failure may be done too, so both flags
                                    // are needed to tell success from the error state.
                                    return records.done && !records.failed;
                                }};
    cases["card"] = {
        "/v1/opac/card", [](OpacApi* api) { return new CardPage(api, {}, Json::object(), Json::object()); },
        [](QWidget* page) { return static_cast<CardPage*>(page)->status() == CardPage::Status::Loaded; }};
    cases["notifications"] = {"/v1/opac/notifications",
                              [](OpacApi* api) { return new NotificationsPage(api, {}, {}, {}); },
                              [](QWidget* page) {
                                  const auto& state = static_cast<NotificationsPage*>(page)->state();
                                  return state.inbox && !state.loadError;
                              }};
    cases["digital shelf"] = {
        "/v1/opac/digital/loans", [](OpacApi* api) { return new DigitalLibraryPage(api, {}, {}); },
        [](QWidget* page) {
            // The end of the load says nothing about its outcome, so the shared error state must
            // also be absent.
            return static_cast<DigitalLibraryPage*>(page)->loadDone() && !errorStateRetry(page);
        }};
    cases["reading room"] = {"/v1/opac/reading-rooms",
                             [](OpacApi* api) {
                                 return new ReadingRoomReservationPage(api, {}, QStringLiteral("dhanmondi"),
                                                                       QStringLiteral("Dhanmondi Branch"),
                                                                       kLibraries, {});
                             },
                             [](QWidget* page) {
                                 const auto& state = static_cast<ReadingRoomReservationPage*>(page)->state();
                                 // An empty list does not count as loaded here, so the sandbox has
                                 // to offer at least one room for this library.
                                 return !state.loading && !state.error && !state.rooms.isEmpty();
                             }};
    cases["member services"] = {
        "/v1/opac/service-requests",
        [](OpacApi* api) { return new MemberServicesPage(api, {}, {}, QStringLiteral("dhanmondi"), false); },
        [](QWidget* page) {
            const auto& state = static_cast<MemberServicesPage*>(page)->state();
            // At least one request must be listed, which makes this case depend on the sandbox
            // holding a service request for the member whose token init() issues.
            return !state.loading && !state.failed && state.requests &&
                   !jsonList(*state.requests, "items").empty();
        }};
    cases["join"] = {"/v1/opac/registration/settings",
                     [](OpacApi* api) { return new JoinLibraryPage(api, {}); },
                     [](QWidget* page) {
                         return static_cast<JoinLibraryPage*>(page)->state().settings ==
                                JoinLibraryPageState::Settings::Loaded;
                     }};
    cases["library"] = {
        "/v1/opac/library", [](OpacApi* api) { return new LibraryPage(api, {}, {}); },
        [](QWidget* page) { return static_cast<LibraryPage*>(page)->state() == LibraryPage::State::Loaded; }};
    // This section stands alone as the host's base widget and has a retry button of its own, so it
    // replaces the default that looks for the shared error state.
    cases["calendar"] = {"/v1/opac/library/calendar",
                         [](OpacApi* api) { return new LibraryCalendarSection(api); },
                         [](QWidget* page) {
                             return static_cast<LibraryCalendarSection*>(page)->state() ==
                                    LibraryCalendarSection::State::Loaded;
                         },
                         [](QWidget* page) -> QAbstractButton* {
                             return shown<QAbstractButton>(page, "library-calendar-retry");
                         }};
    // The factory ignores the client it is handed. The deadline of this page's check is likewise
    // set apart from the client's, in initTestCase().
    cases["update page"] = {"/v1/software-releases/check",
                            [](OpacApi*) { return new OpacSoftwareUpdatePage({}); },
                            [](QWidget* page) {
                                auto* update = static_cast<OpacSoftwareUpdatePage*>(page);
                                return update->release() && !update->checking() && !update->errorKey();
                            },
                            [](QWidget* page) -> QAbstractButton* {
                                auto* update = static_cast<OpacSoftwareUpdatePage*>(page);
                                // The button that checks for updates serves as the retry, so its
                                // being visible does not prove a failure. Only a finished check
                                // with an error key counts; otherwise the test's last step, that
                                // no retry remains after recovery, could fail on a page that has
                                // loaded.
                                if (update->checking() || !update->errorKey())
                                    return nullptr;
                                return shown<QAbstractButton>(page, "software-update-check");
                            }};
    // These fields follow `retry` in the struct and are set by name, so the cases above need not
    // spell out the default retry. Pages not named here keep libraryLoadError.
    cases["search"].failureKey = QStringLiteral("searchLoadError");
    cases["reading room"].failureKey = QStringLiteral("readingRoomLoadFailed");
    // With this set, the 404 row expects "That record is gone." and the 500 row the fallback,
    // while a stalled reply still expects the text of readingRoomLoadFailed.
    cases["reading room"].showsRefusal = true;
    cases["calendar"].failureKey = QStringLiteral("calendarLoadError");
    cases["update page"].failureKey = QStringLiteral("updateCheckFailed");
    cases["search"].listKey = "items";
    cases["account records"].listKey = "items";
    cases["notifications"].listKey = "items";
    cases["digital shelf"].listKey = "items";
    cases["reading room"].listKey = "items";
    cases["library"].listKey = "items";
    // The calendar's records sit under another key than the other pages' lists, and the
    // wrong-shaped body is built from this name.
    cases["calendar"].listKey = "holidays";
    return cases;
}

// A member's action whose request fails: the page stands loaded, then `act` sends the request that
// `method` `failPath` answers. `shown` is the failure text the page shows, empty while none.
struct ActionCase {
    std::string method;
    std::string failPath;
    std::function<QWidget*(OpacApi*)> make;
    // The precondition of `act`. The failure is set up only after this holds, so the page's own
    // first load meets a good backend.
    std::function<bool(QWidget*)> ready;
    std::function<void(QWidget*)> act;
    std::function<bool(QWidget*)> finished; // the action has run to its end
    std::function<QString(QWidget*)> shown;
    // An empty key turns the check round: the test then demands that no text appears for such a
    // failure.
    QString failureKey;       // what a failure that is no refusal reads; empty: nothing is shown
    // True by default, the opposite of PageCase, so an action that hides refusals has to say so.
    bool showsRefusal = true; // a refusal shows its own message, else the failure key's text too
    // The body sent with status 200 in the wrong shape row. A case overrides it to break the reply
    // one level down, at the list itself.
    std::string wrongShape = "[]";
};

QString snackOf(QWidget* page) {
    OpacSnackBar* bar = OpacSnackBar::shownIn(page);
    return bar ? bar->message() : QString();
}

ReadingRoomReservationPage* readingRoom(QWidget* page) {
    return static_cast<ReadingRoomReservationPage*>(page);
}

QMap<QString, ActionCase> actionCases() {
    QMap<QString, ActionCase> cases;
    // The returned function keeps the bare pointer and runs after this call has ended, so `id`
    // must be a string literal. The same goes for `purpose` below.
    const auto title = [](const char* id) {
        return [id](OpacApi* api) { return new CatalogDetailPage(api, QString::fromLatin1(id)); };
    };
    // Also guards the read action, which dereferences detail() without a test of its own.
    const auto titleShown = [](QWidget* page) {
        return static_cast<CatalogDetailPage*>(page)->detail().has_value();
    };
    const auto notAccessing = [](QWidget* page) {
        return !static_cast<CatalogDetailPage*>(page)->accessingDigital();
    };
    const auto read = [](const char* purpose) {
        return [purpose](QWidget* page) {
            auto* detail = static_cast<CatalogDetailPage*>(page);
            opacLaunch(detail->accessDigitalFromCatalog(*detail->detail(), QString::fromLatin1(purpose)),
                       QStringLiteral("test"));
        };
    };
    cases["title, read"] = {"POST",         "/v1/opac/digital/resources/dr-1007/borrow",
                            title("1007"),  titleShown,
                            read("stream"), notAccessing,
                            snackOf,        QStringLiteral("unableOpenDigital")};
    // Only a POST under the loans path fails here. A POST to the resource's borrow path lies
    // outside this prefix and is still answered, so the failure can strike at a different step
    // than in the case above.
    cases["title, download"] = {"POST",           "/v1/opac/digital/loans/",
                                title("1007"),    titleShown,
                                read("download"), notAccessing,
                                snackOf,          QStringLiteral("unableOpenDigital")};
    cases["title, hold"] = {
        "POST",
        "/v1/opac/catalog/1001/holds",
        title("1001"),
        titleShown,
        [](QWidget* page) {
            opacLaunch(static_cast<CatalogDetailPage*>(page)->placeHold(), QStringLiteral("test"));
        },
        [](QWidget* page) { return !static_cast<CatalogDetailPage*>(page)->placingHold(); },
        snackOf,
        QStringLiteral("requestFailed")};
    // `finished` is constantly true, so the wait ends on the snack bar's text alone. That works
    // because this case expects some text for each kind; with an empty failureKey the wait would
    // end before the request did.
    cases["title, reading list"] = {"POST",
                                    "/v1/opac/shelves/sh-1/items",
                                    title("1001"),
                                    titleShown,
                                    [](QWidget* page) {
                                        // The page goes in as a parameter, not as a capture. A
                                        // coroutine copies its parameters into its own frame,
                                        // while captures live in the lambda object, a temporary
                                        // that is gone once this statement ends, perhaps with the
                                        // request still running.
                                        opacLaunch(
                                            [](QPointer<QWidget> page) -> QCoro::Task<> {
                                                co_await static_cast<CatalogDetailPage*>(page.data())
                                                    ->selectShelfMembership(QStringLiteral("sh-1"), page);
                                            }(page),
                                            QStringLiteral("test"));
                                    },
                                    [](QWidget*) { return true; },
                                    snackOf,
                                    QStringLiteral("shelfActionFailed")};
    const auto room = [](OpacApi* api) -> QWidget* {
        return new ReadingRoomReservationPage(api, {}, QStringLiteral("dhanmondi"),
                                              QStringLiteral("Dhanmondi Branch"), kLibraries, {});
    };
    const auto roomReady = [](QWidget* page) {
        return !readingRoom(page)->state().loading && !readingRoom(page)->state().rooms.isEmpty();
    };
    const auto roomError = [](QWidget* page) { return readingRoom(page)->state().error.value_or(QString()); };
    // The page has loaded once by the time this runs, so the case covers a later load of a page
    // that already shows its rooms.
    cases["reading room, load"] = {
        "GET",
        "/v1/opac/reading-rooms",
        room,
        roomReady,
        [](QWidget* page) { opacLaunch(readingRoom(page)->_load(), QStringLiteral("test")); },
        [](QWidget* page) { return !readingRoom(page)->state().loading; },
        roomError,
        QStringLiteral("readingRoomLoadFailed")};
    // An object at the top and an object where the list of rooms belongs, so the list's own check
    // is what has to fail.
    cases["reading room, load"].wrongShape = R"({"items":{"id":1}})";
    // The slash at the end of the path keeps the list of rooms itself outside the failure.
    // Refusals are not shown here, so the 404 row expects the text of readingRoomLoadFailed
    // instead of "That record is gone."
    cases["reading room, availability"] = {
        "GET",
        "/v1/opac/reading-rooms/",
        room,
        roomReady,
        [](QWidget* page) { opacLaunch(readingRoom(page)->_loadAvailability(), QStringLiteral("test")); },
        [](QWidget* page) { return !readingRoom(page)->state().loadingAvailability; },
        roomError,
        QStringLiteral("readingRoomLoadFailed"),
        false,
        R"({"slots":{"a":1}})"};
    // The shelf's own actions show a refusal; any other failure of theirs only reaches the log.
    cases["digital shelf, borrow"] = {
        "POST",
        "/v1/opac/digital/resources/",
        [](OpacApi* api) { return new DigitalLibraryPage(api, {}, {}); },
        [](QWidget* page) { return static_cast<DigitalLibraryPage*>(page)->loadDone(); },
        [](QWidget* page) {
            auto* shelf = static_cast<DigitalLibraryPage*>(page);
            // Taken out first so that the closure below carries the client and not the page.
            OpacApi* api = shelf->api;
            opacLaunch(shelf->action(QStringLiteral("dr-1"),
                                     [api]() -> QCoro::Task<> {
                                         // The client is given the path without /v1/opac, while
                                         // failPath is matched with it. The two must keep naming
                                         // the same resource, or the failure never applies.
                                         co_await api->post(QStringLiteral("/digital/resources/dr-1/borrow"),
                                                            Json::object());
                                     }),
                       QStringLiteral("test"));
        },
        [](QWidget* page) {
            auto* shelf = static_cast<DigitalLibraryPage*>(page);
            // Both must hold, because for a failure that is no refusal this is the only thing the
            // test waits for: it expects no text, so there is none to signal the end.
            return shelf->busyKey().isEmpty() && shelf->loadDone();
        },
        snackOf,
        QString()};
    return cases;
}

} // namespace

// Lets QTest keep a Kind in a data column and QFETCH read it back. It has to stand outside any
// namespace and ahead of the first such use.
Q_DECLARE_METATYPE(Kind)

class TestPageFailures : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform;
    std::unique_ptr<sandbox::Sandbox> box;
    std::unique_ptr<OpacApi> api;
    // Members are destroyed in reverse order, so the host goes before the client whose raw pointer
    // was handed to its page, and the client before the sandbox.
    std::unique_ptr<OpacRouteHost> host;

    // The setting is shared by the whole program, and the single client is not rebuilt when it
    // changes. The tests count on the next request using the new address, both to break the
    // connection and to mend it before the retry.
    void pointAt(const QString& base) { OpacPlatform::setConfig({base, QString(), QStringLiteral("opac")}); }

    // The language and the display format are set on the host before the page is made and placed
    // in it, so the first texts are already in the row's language. Dates do not depend on the
    // machine, since format and time zone are fixed. The page belongs to the current row: init()
    // and cleanup() drop its host.
    QWidget* showPage(const PageCase& pageCase, const QString& language = QStringLiteral("en")) {
        host = std::make_unique<OpacRouteHost>();
        opacSetLanguageOn(host.get(), language);
        opacSetDisplayFormatOn(host.get(), {QStringLiteral("d/m/Y"), QStringLiteral("Asia/Dhaka")});
        QWidget* page = pageCase.make(api.get());
        host->setBase(page);
        host->resize(1200, 900);
        host->show();
        return page;
    }

private Q_SLOTS:
    void initTestCase() {
        test::isolateTestEnvironment();
        platform = std::make_unique<test::FakePlatform>();
        OpacPlatform::setRegistrar(&platform->registrar);
        box = std::make_unique<sandbox::Sandbox>();
        QVERIFY(box->start());
        api = std::make_unique<OpacApi>();
        opacSetAnimationsEnabled(false);
        OpacApi::setRequestLimits(kShortLimits);
        // The update check keeps a timeout of its own, so the request limits do not shorten it. It
        // gets the same total of 3000 ms, which ends the stalled row of the update page before the
        // reply at 5000 ms.
        OpacUpdateService::setCheckTimeoutMs(int(kShortLimits.total.count()));
    }

    void init() {
        // The last row's page goes first, so it is not alive while the settings, the address and
        // the token change under it.
        host.reset();
        // The load test raises the limits before its retry, so each row has to set the short ones
        // again.
        OpacApi::setRequestLimits(kShortLimits);
        // No offline copy of an earlier row stands in for a failed reply.
        opacPreferences().clear();
        // A refused row of the action test ends with the program still pointed at the closed port.
        pointAt(QString::fromStdString(box->baseUrl()));
        platform->secureStorage.values.insert(QStringLiteral("opac_token"),
                                              QString::fromStdString(box->issueToken("m-417")));
        // Written after the clear above, which would otherwise wipe them.
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
        opacPreferences().setValue(QStringLiteral("opac_library"), QStringLiteral("dhanmondi"));
        box->clearFailures();
    }

    void cleanup() {
        // Runs after a failed row too. A failed check returns from the test at once, so tidying up
        // at a test's end would be skipped.
        host.reset();
        box->clearFailures();
    }

    void cleanupTestCase() {
        host.reset();
        // The limits belong to the classes, not to this object, and would outlast it.
        OpacApi::setRequestLimits(OpacApi::kRequestLimits);
        OpacUpdateService::setCheckTimeoutMs(0);
    }

    // Crosses the pages with the kinds: 14 pages and 11 kinds make 154 rows, with names such as
    // "search, 500".
    void failedLoadShowsErrorAndRetryRecovers_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<Kind>("kind");
        const QList<std::pair<const char*, Kind>> kinds{{"404 with a message", Kind::NotFound},
                                                        {"500", Kind::ServerError},
                                                        {"refused", Kind::Refused},
                                                        {"stalled", Kind::Stalled},
                                                        {"not JSON", Kind::NotJson},
                                                        {"too deep", Kind::TooDeep},
                                                        {"too big", Kind::TooBig},
                                                        {"array", Kind::WrongType},
                                                        {"message an object", Kind::RefusalObject},
                                                        {"message a list", Kind::RefusalList},
                                                        {"message empty", Kind::RefusalEmpty}};
        for (const QString& page : pageCases().keys()) {
            for (const auto& [name, kind] : kinds)
                QTest::addRow("%s, %s", qPrintable(page), name) << page << kind;
        }
    }
    void failedLoadShowsErrorAndRetryRecovers() {
        QFETCH(QString, page);
        QFETCH(Kind, kind);
        const PageCase pageCase = pageCases().value(page);
        // The failure must be in place before the page is made, or its first request could get a
        // good answer.
        if (kind == Kind::Refused)
            pointAt(closedPortUrl());
        else
            box->fail("GET", pageCase.failPath, failureOf(kind), -1);

        QWidget* shownPage = showPage(pageCase);

        // Waiting for the retry covers the endless loading ring: a page that never leaves it runs
        // out of time here. The next check then rules out a page that shows its error and counts
        // as loaded at once.
        QTRY_VERIFY_WITH_TIMEOUT(pageCase.retry(shownPage), kWaitMs);
        QVERIFY(!pageCase.loaded(shownPage));
        const std::optional<QString> refusal = refusalTextOf(kind);
        const QString expected = pageCase.showsRefusal && refusal
                                     ? *refusal
                                     : OpacStrings::get(QStringLiteral("en"), pageCase.failureKey);
        // Polled once more because the text may settle later than the button. The match is on a
        // whole text, not a part of one, and a failing row prints all that the page showed.
        QTRY_VERIFY2_WITH_TIMEOUT(shownTexts(shownPage).contains(expected),
                                  qPrintable(shownTexts(shownPage).join(u" | ")), kWaitMs);
        const std::optional<QString> internal = internalText(shownTexts(shownPage));
        QVERIFY2(!internal, qPrintable(internal.value_or(QString())));

        // Both repairs are made for every kind, since a refused row changed the address and the
        // others planted a failure.
        box->clearFailures();
        pointAt(QString::fromStdString(box->baseUrl()));
        // The retry meets a good backend under the program's own limits: the short ones could end
        // a good request on a loaded machine.
        OpacApi::setRequestLimits(OpacApi::kRequestLimits);
        // The button is looked up afresh here instead of being kept from the wait above, because
        // the page may have rebuilt its widgets since.
        QTest::mouseClick(pageCase.retry(shownPage), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pageCase.loaded(shownPage), kWaitMs);
        // Recovery means the error is gone as well, not just that content has appeared beside it.
        QVERIFY(!pageCase.retry(shownPage));
    }

    // A list the page cannot read (an object, or texts where records belong) is a failed load, not
    // the page's empty state.
    void wrongShapedListIsAFailedLoad_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QByteArray>("list");
        // Kept in a variable because both iterators must come from the same map, and each call of
        // pageCases() builds a new one.
        const QMap<QString, PageCase> cases = pageCases();
        for (auto it = cases.cbegin(); it != cases.cend(); ++it) {
            if (it->listKey.empty())
                continue;
            // For search the two bodies become {"items":{"id":1}} and {"items":["a","b"]}. The
            // second is a real list, so a page that checks only for a list and not for records
            // would pass the first row and fail this one.
            QTest::addRow("%s, an object", qPrintable(it.key())) << it.key() << QByteArray(R"({"id":1})");
            QTest::addRow("%s, texts", qPrintable(it.key())) << it.key() << QByteArray(R"(["a","b"])");
        }
    }
    // What a member reads after an action whose request fails, in the page's language.
    void actionFailuresReadInTheMembersWords_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("language");
        const QList<std::pair<const char*, Kind>> kinds{{"unreadable 200", Kind::NotJson},
                                                        {"wrong shape", Kind::WrongType},
                                                        {"refused", Kind::Refused},
                                                        {"refusal with a text", Kind::NotFound},
                                                        {"message an object", Kind::RefusalObject},
                                                        {"message a list", Kind::RefusalList},
                                                        {"message empty", Kind::RefusalEmpty}};
        // Seven kinds in English and one extra row in Bengali for each of the seven actions, 56
        // rows in all. The Bengali row uses a refused connection because no server text is
        // involved, so the expected words can come only from the page's own strings.
        for (const QString& action : actionCases().keys()) {
            for (const auto& [name, kind] : kinds)
                QTest::addRow("%s, %s", qPrintable(action), name) << action << kind << QStringLiteral("en");
            QTest::addRow("%s, refused, Bengali", qPrintable(action))
                << action << Kind::Refused << QStringLiteral("bn");
        }
    }
    void actionFailuresReadInTheMembersWords() {
        QFETCH(QString, action);
        QFETCH(Kind, kind);
        QFETCH(QString, language);
        const ActionCase actionCase = actionCases().value(action);
        // Only the first three fields matter here, because showPage() uses nothing but `make`. The
        // good load comes first, so any failure seen later stems from the action.
        QWidget* page = showPage({actionCase.failPath, actionCase.make, actionCase.ready}, language);
        QTRY_VERIFY_WITH_TIMEOUT(actionCase.ready(page), kWaitMs);
        test::settle();
        // A snack bar left from the load would count as the action's message and end the wait too
        // early, or break the rows that expect none.
        if (OpacSnackBar* bar = OpacSnackBar::shownIn(page))
            bar->close();

        if (kind == Kind::Refused) {
            pointAt(closedPortUrl());
        } else {
            sandbox::Failure failure = failureOf(kind);
            if (kind == Kind::WrongType)
                failure.body = actionCase.wrongShape;
            // Instead of the broken body used for page loads, the action gets a complete HTML page
            // with status 200, as a server down for maintenance may send.
            if (kind == Kind::NotJson) {
                failure.brokenBody = false;
                failure.status = 200;
                failure.body = "<html><body>Down for maintenance</body></html>";
            }
            box->fail(actionCase.method, actionCase.failPath, failure, -1);
        }
        const std::optional<QString> refusal = refusalTextOf(kind);
        // For example, "digital shelf, borrow" expects "That record is gone." for the 404 but
        // nothing for a refused connection, since its failureKey is empty.
        const QString expected =
            refusal && actionCase.showsRefusal
                ? *refusal
                : (actionCase.failureKey.isEmpty() ? QString()
                                                   : OpacStrings::get(language, actionCase.failureKey));
        actionCase.act(page);
        // When a text is expected, the end of the action is not enough, as the message may appear
        // a little later. When none is expected, the end of the action is all there is to wait
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(
            actionCase.finished(page) && (expected.isEmpty() || !actionCase.shown(page).isEmpty()), kWaitMs);
        // Gives a late message time to appear. Without it, a row that expects silence could pass
        // just before an unwanted text shows.
        test::settle();
        QCOMPARE(actionCase.shown(page), expected);
        const std::optional<QString> internal = internalText(shownTexts(page));
        QVERIFY2(!internal, qPrintable(internal.value_or(QString())));
    }

    void wrongShapedListIsAFailedLoad() {
        QFETCH(QString, page);
        QFETCH(QByteArray, list);
        const PageCase pageCase = pageCases().value(page);
        // The body has status 200 and the page's own list key, so for the calendar the second row
        // sends {"holidays":["a","b"]}. The path must be set to fail before the page is made, as
        // its first load is the one under test.
        box->fail("GET", pageCase.failPath,
                  {200, "{\"" + pageCase.listKey + "\":" + list.toStdString() + "}"}, -1);
        QWidget* shownPage = showPage(pageCase);
        QTRY_VERIFY_WITH_TIMEOUT(pageCase.retry(shownPage), kWaitMs);
        // Only the state is checked here; the wording of a failed load is covered by the rows of
        // failedLoadShowsErrorAndRetryRecovers.
        QVERIFY(!pageCase.loaded(shownPage));
    }
};

QTEST_MAIN(TestPageFailures)
#include "test_page_failures.moc"
