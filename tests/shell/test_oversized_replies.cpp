// Pages against replies far larger than what they asked for (100,000 entries, 5,000-character texts):
// each keeps and draws a bounded number of entries, and the window keeps answering while it handles
// the reply.
#include "../catalog/catalog_test_fixture.h"
#include "account/account_records_logic.h"
#include "account/account_records_page.h"
#include "account/notification_deletion.h"
#include "account/notifications_page.h"
#include "catalog/book_card.h"
#include "catalog/catalog_detail_page.h"
#include "catalog/catalog_detail_widgets.h"
#include "catalog/search_page.h"
#include "core/opac_api.h"
#include "services/library_calendar.h"
#include "services/library_calendar_section.h"
#include "shell/opac_about_page.h"
#include "widgets/error_state.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

using namespace opac;
using sandbox::RecordedRequest;
using sandbox::Response;

namespace {

constexpr qint64 kAnswerMs = 100 * test::kBuildSlowdown;

constexpr int kMany = 100'000;
const QString kLongText = QString(5000, QLatin1Char('W'));

qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Beside the page: a timer that ticks every few milliseconds and keeps the longest stretch of work
// the UI thread did between two ticks. Thread CPU time, not wall time, so that a loaded machine that
// keeps the test waiting for a CPU does not count as the page holding the window.
class StallMeter {
public:
    StallMeter() {
        _timer.setInterval(5);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = threadCpuNs();
            _worst = qMax(_worst, now - _last);
            _last = now;
        });
    }
    void start() {
        _worst = 0;
        _last = threadCpuNs();
        _timer.start();
    }
    qint64 stopMs() {
        _timer.stop();
        return qMax(_worst, threadCpuNs() - _last) / 1'000'000;
    }

private:
    QTimer _timer;
    qint64 _last = 0;
    qint64 _worst = 0;
};

// A list reply of `count` copies of `entry`, each with its own id.
std::string listReply(const char* key, int count, sandbox::Json entry,
                      sandbox::Json around = sandbox::Json::object()) {
    sandbox::Json list = sandbox::Json::array();
    for (int i = 1; i <= count; ++i) {
        entry["id"] = i;
        list.push_back(entry);
    }
    around[key] = std::move(list);
    return around.dump();
}

int countNamed(QWidget* page, const QString& pattern) {
    const QRegularExpression name(QLatin1Char('^') + pattern + QLatin1Char('$'));
    int count = 0;
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if (name.match(child->objectName()).hasMatch())
            ++count;
    }
    return count;
}

// Whether the page shows its load error (a reply that outlasted the request's deadline, say)
// instead of the entries.
bool failed(QWidget* page) {
    const auto shown = [page](QWidget* widget) { return widget && widget->isVisibleTo(page); };
    const QList<ErrorState*> errors = page->findChildren<ErrorState*>();
    return std::any_of(errors.begin(), errors.end(), shown) ||
           shown(page->findChild<QWidget*>(QStringLiteral("library-calendar-retry")));
}

struct Oversized {
    // Routes the sandbox serves for this row: method, pattern, body.
    QList<std::tuple<std::string, std::string, std::shared_ptr<const std::string>>> routes;
    std::function<QWidget*(OpacApi* api)> open;
    // Entries the page draws now; -1 while it has not handled the reply.
    std::function<int(QWidget* page)> drawn;
    int bound = 0;
};

} // namespace

Q_DECLARE_METATYPE(std::shared_ptr<Oversized>)

class TestOversizedReplies : public QObject {
    Q_OBJECT
    test::CatalogFixture fx;

    static std::shared_ptr<const std::string> body(std::string text) {
        return std::make_shared<const std::string>(std::move(text));
    }

    static std::shared_ptr<Oversized> accountRecords(const QString& kind, const std::string& path,
                                                     std::shared_ptr<const std::string> reply) {
        auto row = std::make_shared<Oversized>();
        row->routes = {{"GET", path, std::move(reply)}};
        row->open = [kind](OpacApi* api) {
            return new AccountRecordsPage(api, kind, QStringLiteral("Records"), [] {});
        };
        row->drawn = [](QWidget* page) {
            return static_cast<AccountRecordsPage*>(page)->records().done
                       ? countNamed(page, QStringLiteral("account-record-\\d+"))
                       : -1;
        };
        row->bound = kAccountRecordsShown;
        return row;
    }

private Q_SLOTS:
    void initTestCase() {
        fx.start();
        // What the first window of the process loads once (fonts, styles) is not the first row's.
        test::PageWindow w(QStringLiteral("en"), {1300, 900});
        w.show(new OpacAboutPage([] {}, Json::object(), Json::object(), Json::object(), nullptr, nullptr));
        test::settle();
    }
    void init() { fx.reset(); }

    // The big replies are made once for the whole table, not per row.
    void boundedAndAnswering_data() {
        QTest::addColumn<std::shared_ptr<Oversized>>("row");
        const std::string longText = kLongText.toStdString();

        {
            auto row = std::make_shared<Oversized>();
            sandbox::Json around = {
                {"pagination", {{"page", 1}, {"per_page", 20}, {"total", 21}, {"last_page", 2}}}};
            row->routes = {
                {"GET", "/v1/opac/search",
                 body(listReply("items", kMany, {{"title", "Rivers"}, {"authors", {"A. Writer"}}}, around))}};
            row->open = [](OpacApi* api) {
                return new SearchPage(api, QString(), QString(), Json::object(), false, false);
            };
            row->drawn = [](QWidget* page) {
                const int tiles = int(page->findChildren<BookListTile*>().size());
                return tiles > 0 ? tiles : -1;
            };
            row->bound = 20;
            QTest::newRow("search: 100,000 items for per_page=20") << row;
        }
        {
            auto row = std::make_shared<Oversized>();
            sandbox::Json title = {{"id", 1}, {"title", "Rivers"}};
            row->routes = {{"GET", "/v1/opac/catalog/1",
                            body(listReply("copies", kMany,
                                           {{"libraryName", "Central"}, {"status", "available"}}, title))}};
            row->open = [](OpacApi* api) { return new CatalogDetailPage(api, QStringLiteral("1")); };
            row->drawn = [](QWidget* page) {
                auto* copies = page->findChild<CatalogCopiesTable*>();
                // The rows drawn, without the last one that says more follow.
                return copies ? copies->table()->rowCount() - 1 : -1;
            };
            row->bound = int(CatalogCopiesTable::kShown);
            QTest::newRow("title: 100,000 copies") << row;
        }
        const sandbox::Json loan = {{"title", "Rivers"}, {"dueDate", "2026-06-01T12:00:00Z"}};
        QTest::newRow("loans: 100,000") << accountRecords(QStringLiteral("loans"), "/v1/opac/loans",
                                                          body(listReply("items", kMany, loan)));
        QTest::newRow("transactions: 100,000") << accountRecords(
            QStringLiteral("transactions"), "/v1/opac/transactions",
            body(listReply("transactions", kMany,
                           {{"description", "Fine"}, {"amountMinor", 250}, {"direction", "debit"}})));
        QTest::newRow("loans: 5,000-character titles") << accountRecords(
            QStringLiteral("loans"), "/v1/opac/loans",
            body(listReply("items", 400, {{"title", longText}, {"dueDate", "2026-06-01"}})));
        {
            auto row = std::make_shared<Oversized>();
            sandbox::Json around = {{"unreadCount", kMany}};
            row->routes = {
                {"GET", "/v1/opac/notifications",
                 body(listReply("items", kMany, {{"title", "Hold ready"}, {"body", "Collect it"}}, around))}};
            row->open = [](OpacApi* api) {
                return new NotificationsPage(
                    api, [] {}, nullptr, nullptr);
            };
            row->drawn = [](QWidget* page) {
                const int rows = countNamed(page, QStringLiteral("notification-row-\\d+"));
                return rows > 0 ? rows : -1;
            };
            row->bound = int(kNotificationsShown);
            QTest::newRow("notifications: 100,000") << row;
        }
        {
            auto row = std::make_shared<Oversized>();
            const QDate day = QDate::currentDate();
            const std::string date = day.toString(Qt::ISODate).toStdString();
            row->routes = {{"GET", "/v1/opac/library/calendar",
                            body(listReply("holidays", kMany, {{"date", date}, {"reason", "Holiday"}}))}};
            // In a scroll area, as on the library's page: a window that grew with the panel would
            // repaint the whole of its new height at every batch of lines.
            row->open = [](OpacApi* api) {
                auto* scroll = new QScrollArea;
                scroll->setWidgetResizable(true);
                scroll->setWidget(new LibraryCalendarSection(api));
                return scroll;
            };
            row->drawn = [day](QWidget* page) {
                auto* cell = page->findChild<QWidget*>(QStringLiteral("library-calendar-day-") +
                                                       day.toString(Qt::ISODate));
                if (!cell)
                    return -1;
                // The day's summary is bounded however many holidays it has.
                if (cell->accessibleName().size() > kLibraryDaySummaryLength + 1)
                    return int(cell->accessibleName().size());
                // The side panel: its bounded lines and the one that says more follow.
                return countNamed(page, QStringLiteral("library-calendar-entry")) - 1;
            };
            row->bound = kLibraryCalendarEntries;
            QTest::newRow("calendar: 100,000 holidays on one day") << row;
        }
        {
            auto row = std::make_shared<Oversized>();
            const QString name(kMany, QLatin1Char('N'));
            row->open = [name](OpacApi*) {
                Json named = Json::object();
                named["name"] = name.toStdString();
                Json branding = Json::object();
                branding["appName"] = name.toStdString();
                return new OpacAboutPage([] {}, branding, named, Json::object(), nullptr, nullptr);
            };
            row->drawn = [](QWidget* page) {
                auto* tenant = page->findChild<QLabel*>(QStringLiteral("about-tenant-name"));
                auto* app = page->findChild<QLabel*>(QStringLiteral("about-app-name"));
                return tenant && app ? int(qMax(tenant->text().size(), app->text().size())) : -1;
            };
            row->bound = 301; // the shown part and its ellipsis
            QTest::newRow("about: 100,000-character names") << row;
        }
    }

    void boundedAndAnswering() {
        QFETCH(std::shared_ptr<Oversized>, row);
        for (const auto& [method, pattern, reply] : row->routes) {
            fx.box->route(method, pattern, [reply](const RecordedRequest&, sandbox::Sandbox&) {
                Response response;
                response.body = *reply;
                return response;
            });
        }
        test::PageWindow w(QStringLiteral("en"), {1300, 900});
        auto* api = new OpacApi(&w.window);
        StallMeter meter;
        meter.start();
        QWidget* page = w.show(row->open(api));
        // Pages that lay out their rows a screenful per frame are done once the count holds.
        QTRY_VERIFY_WITH_TIMEOUT(row->drawn(page) >= 0 || failed(page), 30000);
        QVERIFY2(!failed(page), "the page shows its load error");
        QTRY_VERIFY_WITH_TIMEOUT(row->drawn(page) >= row->bound, 10000);
        test::settle();
        const qint64 worstMs = meter.stopMs();
        QCOMPARE(row->drawn(page), row->bound);
        QVERIFY2(worstMs < kAnswerMs, qPrintable(QStringLiteral("the window held for %1 ms").arg(worstMs)));
    }
};

QTEST_MAIN(TestOversizedReplies)
#include "test_oversized_replies.moc"
