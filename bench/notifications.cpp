// The notifications page with 200 notifications: from the reply in hand to the first frame that
// shows them, and a refresh with the same reply to its frame, against 200 plain QLabel rows made from
// the same reply (fetched by a bare QNetworkAccessManager, parsed, laid out and painted) in the same run.
// Goals: the page at most 3 x the plain rows; the unchanged refresh at most 0.5 x.
#include "bench_env.h"
#include "bench_page.h"

#include "account/notifications_page.h"
#include "core/opac_platform.h"
#include "plugin_registrar.h"
#include "sandbox.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace opac;

namespace {

constexpr int kRuns = 7;
constexpr int kItems = 200;

Json inbox() {
    Json items = Json::array();
    for (int i = 0; i < kItems; ++i) {
        items.push_back(
            Json{{"id", 10000 + i},
                 {"title", "Notification number " + std::to_string(i)},
                 {"body", "Your hold is moving up in the queue; you are now number 2 for this title."},
                 {"type", "hold"},
                 {"actionUrl", "/account/holds"},
                 {"occurredAt", "2026-12-08T14:20:00+06:00"},
                 {"readAt", i % 3 == 0 ? Json() : Json("2026-12-09T10:00:00+06:00")}});
    }
    return Json{{"items", items},
                {"unreadCount", (kItems + 2) / 3},
                {"pagination", {{"page", 1}, {"perPage", kItems}, {"total", kItems}, {"lastPage", 1}}}};
}

void runUntil(const std::function<bool()>& done) {
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// From the reply in hand (the page reports each inbox just before it shows it) to the painted frame,
// for the first load and for a refresh with the same reply, in ms.
std::pair<double, double> pageRun(OpacApi& api) {
    QElapsedTimer timer;
    NotificationsPage page(&api, {}, [&](const Json&) { timer.start(); }, {});
    page.resize(1400, 900);
    page.show();
    runUntil([&] { return page.state().inbox.has_value() && page.state().preferences.has_value(); });
    page.repaint();
    const double first = timer.nsecsElapsed() / 1e6;
    bool refreshed = false;
    QCoro::connect(page._refreshInbox(), &page, [&] { refreshed = true; });
    runUntil([&] { return refreshed; });
    page.repaint();
    return {first, timer.nsecsElapsed() / 1e6};
}

QCoro::Task<double> plainRun(QString url, QString token) {
    QNetworkAccessManager manager;
    QElapsedTimer timer;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-OPAC-Tenant", "crescent");
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = manager.get(request);
    co_await qCoro(reply).waitForFinished();
    timer.start(); // the reply in hand
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    const Json parsed = Json::parse(body.constData(), body.constData() + body.size());
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    for (const Json& item : parsed["items"])
        column->addWidget(new QLabel(QString::fromStdString(item.value("title", std::string())), &window));
    window.resize(1400, 900);
    window.show();
    window.repaint();
    co_return timer.nsecsElapsed() / 1e6;
}

QCoro::Task<> plainRuns(QString url, QString token, std::vector<double>* times) {
    co_await plainRun(url, token);
    for (int i = 0; i < kRuns; ++i)
        times->push_back(co_await plainRun(url, token));
}

} // namespace

int main(int argc, char** argv) {
    bench::isolate();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // the plain rows' windows come and go
    sandbox::Sandbox box;
    if (!box.start()) {
        std::fprintf(stderr, "bench_notifications: the sandbox did not start\n");
        return 1;
    }
    const Json reply = inbox();
    box.route("GET", "/v1/opac/notifications", [reply](const sandbox::RecordedRequest&, sandbox::Sandbox&) {
        return sandbox::Response::json(200, reply);
    });
    const QString token = QString::fromStdString(box.issueToken("m-417"));
    bench::MemorySecureStorage storage;
    storage.values.insert(QStringLiteral("opac_token"), token);
    engine::PluginRegistrar registrar;
    registrar.registerSecureStorage(&storage);
    OpacPlatform::setRegistrar(&registrar);
    const QString base = QString::fromStdString(box.baseUrl());
    OpacPlatform::setConfig({base, QString(), QStringLiteral("bench")});
    opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
    OpacApi api;

    std::vector<double> first, refresh, plain;
    {
        bench::QuietStderr quiet;
        pageRun(api); // warm-up
        for (int i = 0; i < kRuns; ++i) {
            const auto [f, r] = pageRun(api);
            first.push_back(f);
            refresh.push_back(r);
        }
    }
    bool done = false;
    QTimer::singleShot(0, [&] {
        QCoro::connect(plainRuns(base + QStringLiteral("/v1/opac/notifications"), token, &plain), &app, [&] {
            done = true;
            app.quit();
        });
    });
    app.exec();
    if (!done)
        return 1;
    const double f = bench::median(first), r = bench::median(refresh), p = bench::median(plain);
    std::printf("bench_notifications: %d notifications, reply to the first frame (median of %d)\n", kItems,
                kRuns);
    std::printf("  200 plain QLabel rows, reply to frame:     %7.1f ms\n", p);
    std::printf("  NotificationsPage, reply to first frame:   %7.1f ms  ratio %.2f (goal <= 3: %s)\n", f,
                f / p, f <= 3 * p ? "met" : "missed");
    std::printf("  NotificationsPage, unchanged refresh:      %7.1f ms  ratio %.2f (goal <= 0.5: %s)\n", r,
                r / p, r <= 0.5 * p ? "met" : "missed");
    box.stop();
    return 0;
}
