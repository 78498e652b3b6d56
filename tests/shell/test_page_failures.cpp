// Every page that loads a reply, against every way a reply can fail: the page shows its error state
// with a retry, never its empty state or a loading ring that never ends, and the retry recovers once
// the backend answers again.
#include "account/account_page.h"
#include "account/account_records_page.h"
#include "account/card_page.h"
#include "account/notifications_page.h"
#include "catalog/catalog_detail_page.h"
#include "catalog/home_page.h"
#include "catalog/search_page.h"
#include "core/opac_platform.h"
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
#include "widgets/opac_motion.h"
#include "widgets/opac_page_context.h"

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
constexpr int kStallMs = 5000; // past both deadlines
constexpr int kWaitMs = 20000;

// How a reply fails. "refused" points the program at a port where nothing listens.
enum class Kind { NotFound, ServerError, Refused, Stalled, NotJson, TooDeep, TooBig, WrongType };

std::string nestedBody(int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i)
        body += "{\"a\":";
    body += "1";
    body += std::string(size_t(depth), '}');
    return body;
}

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
        failure.status = 200;
        failure.body = "{\"items\":" + nestedBody(200) + "}";
        break;
    case Kind::TooBig:
        failure.status = 200;
        failure.body = "{\"items\":[],\"padding\":\"" + std::string(1536 * 1024, 'x') + "\"}";
        break;
    case Kind::WrongType:
        failure.status = 200;
        failure.body = "[]";
        break;
    case Kind::Refused:
        break;
    }
    return failure;
}

QString closedPortUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

template <typename T> T* shown(QWidget* root, const QString& name = QString()) {
    for (T* widget : root->findChildren<T*>(name)) {
        if (widget->isVisibleTo(root->window()))
            return widget;
    }
    return nullptr;
}

// The shared error state's retry, when it is shown.
QAbstractButton* errorStateRetry(QWidget* page) {
    ErrorState* error = shown<ErrorState>(page);
    return error ? error->findChild<QPushButton*>(QStringLiteral("opac-error-state-retry")) : nullptr;
}

struct PageCase {
    std::string failPath; // the request that fails (a path prefix)
    std::function<QWidget*(OpacApi*)> make;
    std::function<bool(QWidget*)> loaded;
    // The retry shown with the page's error state; null while it is not shown.
    std::function<QAbstractButton*(QWidget*)> retry = errorStateRetry;
    std::string listKey = {}; // the list of records the page shows, if it shows one
};

const QList<Json> kLibraries{Json{{"id", "dhanmondi"}, {"name", "Dhanmondi Branch"}}};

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
                                 return !state.loading && !state.error && !state.rooms.isEmpty();
                             }};
    cases["member services"] = {
        "/v1/opac/service-requests",
        [](OpacApi* api) { return new MemberServicesPage(api, {}, {}, QStringLiteral("dhanmondi"), false); },
        [](QWidget* page) {
            const auto& state = static_cast<MemberServicesPage*>(page)->state();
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
    cases["calendar"] = {"/v1/opac/library/calendar",
                         [](OpacApi* api) { return new LibraryCalendarSection(api); },
                         [](QWidget* page) {
                             return static_cast<LibraryCalendarSection*>(page)->state() ==
                                    LibraryCalendarSection::State::Loaded;
                         },
                         [](QWidget* page) -> QAbstractButton* {
                             return shown<QAbstractButton>(page, "library-calendar-retry");
                         }};
    cases["update page"] = {"/v1/software-releases/check",
                            [](OpacApi*) { return new OpacSoftwareUpdatePage({}); },
                            [](QWidget* page) {
                                auto* update = static_cast<OpacSoftwareUpdatePage*>(page);
                                return update->release() && !update->checking() && !update->errorKey();
                            },
                            [](QWidget* page) -> QAbstractButton* {
                                auto* update = static_cast<OpacSoftwareUpdatePage*>(page);
                                if (update->checking() || !update->errorKey())
                                    return nullptr;
                                return shown<QAbstractButton>(page, "software-update-check");
                            }};
    cases["search"].listKey = "items";
    cases["account records"].listKey = "items";
    cases["notifications"].listKey = "items";
    cases["digital shelf"].listKey = "items";
    cases["reading room"].listKey = "items";
    cases["library"].listKey = "items";
    cases["calendar"].listKey = "holidays";
    return cases;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestPageFailures : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform;
    std::unique_ptr<sandbox::Sandbox> box;
    std::unique_ptr<OpacApi> api;
    std::unique_ptr<OpacRouteHost> host;

    void pointAt(const QString& base) { OpacPlatform::setConfig({base, QString(), QStringLiteral("opac")}); }

    QWidget* showPage(const PageCase& pageCase) {
        host = std::make_unique<OpacRouteHost>();
        opacSetLanguageOn(host.get(), QStringLiteral("en"));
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
        OpacUpdateService::setCheckTimeoutMs(int(kShortLimits.total.count()));
    }

    void init() {
        host.reset();
        // No offline copy of an earlier row stands in for a failed reply.
        opacPreferences().clear();
        pointAt(QString::fromStdString(box->baseUrl()));
        platform->secureStorage.values.insert(QStringLiteral("opac_token"),
                                              QString::fromStdString(box->issueToken("m-417")));
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
        opacPreferences().setValue(QStringLiteral("opac_library"), QStringLiteral("dhanmondi"));
        box->clearFailures();
    }

    void cleanup() {
        host.reset();
        box->clearFailures();
    }

    void cleanupTestCase() {
        host.reset();
        OpacApi::setRequestLimits(OpacApi::kRequestLimits);
        OpacUpdateService::setCheckTimeoutMs(0);
    }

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
                                                        {"array", Kind::WrongType}};
        for (const QString& page : pageCases().keys()) {
            for (const auto& [name, kind] : kinds)
                QTest::addRow("%s, %s", qPrintable(page), name) << page << kind;
        }
    }
    void failedLoadShowsErrorAndRetryRecovers() {
        QFETCH(QString, page);
        QFETCH(Kind, kind);
        const PageCase pageCase = pageCases().value(page);
        if (kind == Kind::Refused)
            pointAt(closedPortUrl());
        else
            box->fail("GET", pageCase.failPath, failureOf(kind), -1);

        QWidget* shownPage = showPage(pageCase);

        QTRY_VERIFY_WITH_TIMEOUT(pageCase.retry(shownPage), kWaitMs);
        QVERIFY(!pageCase.loaded(shownPage));

        box->clearFailures();
        pointAt(QString::fromStdString(box->baseUrl()));
        QTest::mouseClick(pageCase.retry(shownPage), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pageCase.loaded(shownPage), kWaitMs);
        QVERIFY(!pageCase.retry(shownPage));
    }

    // A list the page cannot read (an object, or texts where records belong) is a failed load, not
    // the page's empty state.
    void wrongShapedListIsAFailedLoad_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QByteArray>("list");
        const QMap<QString, PageCase> cases = pageCases();
        for (auto it = cases.cbegin(); it != cases.cend(); ++it) {
            if (it->listKey.empty())
                continue;
            QTest::addRow("%s, an object", qPrintable(it.key())) << it.key() << QByteArray(R"({"id":1})");
            QTest::addRow("%s, texts", qPrintable(it.key())) << it.key() << QByteArray(R"(["a","b"])");
        }
    }
    void wrongShapedListIsAFailedLoad() {
        QFETCH(QString, page);
        QFETCH(QByteArray, list);
        const PageCase pageCase = pageCases().value(page);
        box->fail("GET", pageCase.failPath,
                  {200, "{\"" + pageCase.listKey + "\":" + list.toStdString() + "}"}, -1);
        QWidget* shownPage = showPage(pageCase);
        QTRY_VERIFY_WITH_TIMEOUT(pageCase.retry(shownPage), kWaitMs);
        QVERIFY(!pageCase.loaded(shownPage));
    }
};

QTEST_MAIN(TestPageFailures)
#include "test_page_failures.moc"
