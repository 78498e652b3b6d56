// The notifications page with 200 notifications: from the reply in hand to the first frame that
// shows them, and a refresh with the same reply to its frame, against 200 plain QLabel rows made from
// the same reply (fetched by a bare QNetworkAccessManager, parsed, laid out and painted) in the same run.
// Goals: the page at most 3 x the plain rows; the unchanged refresh at most 0.5 x. The refresh's frame
// paints what the refresh marked for painting, not the whole window again. Page and plain runs
// alternate, and each ratio is the median of the pairs' ratios.
#include "bench_env.h"
#include "bench_page.h"
#include "bench_report.h"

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
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace opac;

namespace {

constexpr int kRuns = 41;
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
    // One pass of the events at a time: a pass bounded by a time keeps going for as long as events
    // keep coming, and the end of the work would be seen late by up to that time.
    while (!done() && limit.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A refresh that brings the inbox already shown, to its painted frame (its own function, so that a
// profile can be limited to it). The frame is what the refresh leaves to lay out and paint, as the
// window's next frame would draw it: a refresh that changes nothing should leave next to nothing.
[[gnu::noinline]] void unchangedRefresh(NotificationsPage& page) {
    bool refreshed = false;
    QCoro::connect(page._refreshInbox(), &page, [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        refreshed = true;
    });
    runUntil([&] { return refreshed; });
}

// From the reply in hand (the page reports each inbox just before it shows it) to the painted frame,
// for the first load and for a refresh with the same reply, in ms.
std::pair<double, double> pageRun(OpacApi& api) {
    QElapsedTimer timer;
    NotificationsPage page(&api, {}, [&](const Json&) { timer.start(); }, {});
    page.setRefreshInterval(std::chrono::hours(1)); // only the refresh measured below
    page.resize(1400, 900);
    page.show();
    runUntil([&] { return page.state().inbox.has_value() && page.state().preferences.has_value(); });
    page.repaint();
    const double first = timer.nsecsElapsed() / 1e6;
    // The rows past the first screenful are made over the next passes of the event loop: the refresh
    // is of the whole inbox once it stands, not of the rows still being made.
    runUntil([&] {
        return page.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^notification-row-\\d+$")))
                   .size() == kItems;
    });
    // The page also refreshes when the application becomes active: let such a refresh land first.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    page.repaint();
    unchangedRefresh(page);
    const double refresh = timer.nsecsElapsed() / 1e6;
    return {first, refresh};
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

    const QString url = base + QStringLiteral("/v1/opac/notifications");
    std::vector<double> first, refresh, plain;
    {
        bench::QuietStderr quiet;
        pageRun(api); // warm-up
        bench::resultNow(plainRun(url, token));
        for (int i = 0; i < kRuns; ++i) {
            const auto [f, r] = pageRun(api);
            first.push_back(f);
            refresh.push_back(r);
            plain.push_back(bench::resultNow(plainRun(url, token)));
            if (plain.back() < 0)
                break;
        }
    }
    if (plain.back() < 0) {
        std::printf("bench_notifications: could not measure: the plain rows' request did not finish\n");
        return 1;
    }
    const bench::Samples f = bench::summarize(first), r = bench::summarize(refresh),
                         p = bench::summarize(plain);
    const bench::Samples firstRatio = bench::pairedRatios(first, plain);
    const bench::Samples refreshRatio = bench::pairedRatios(refresh, plain);
    std::printf("bench_notifications: %d notifications, %d pairs (medians)\n", kItems, kRuns);
    const QString baseline = QStringLiteral("200 plain QLabel rows %1 ms").arg(p.median, 0, 'f', 1);
    bench::report({QStringLiteral("bench_notifications"), QStringLiteral("reply to first frame"),
                   QStringLiteral("NotificationsPage %1 ms").arg(f.median, 0, 'f', 1), baseline,
                   firstRatio.median, firstRatio.spreadPercent(), QStringLiteral("<= 3"),
                   firstRatio.median <= 3});
    bench::report({QStringLiteral("bench_notifications"), QStringLiteral("unchanged refresh"),
                   QStringLiteral("NotificationsPage %1 ms").arg(r.median, 0, 'f', 1), baseline,
                   refreshRatio.median, refreshRatio.spreadPercent(), QStringLiteral("<= 0.5"),
                   refreshRatio.median <= 0.5});
    box.stop();
    return 0;
}
