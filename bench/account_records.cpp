// The loan history at 50 per page: from the reply in hand to the first frame that shows its rows,
// against 50 plain QLabel rows made from the same reply (fetched by a bare QNetworkAccessManager,
// parsed, laid out and painted) in the same run. Goal: the page at most 3 x the plain rows.
#include "bench_env.h"
#include "bench_page.h"
#include "bench_report.h"

#include "account/account_record_surface.h"
#include "account/account_records_page.h"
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

constexpr int kRuns = 41;
constexpr int kPerPage = 50;

void runUntil(const std::function<bool()>& done) {
    QElapsedTimer limit;
    limit.start();
    // One pass of the events at a time: a pass bounded by a time keeps going for as long as events
    // keep coming, and the end of the work would be seen late by up to that time.
    while (!done() && limit.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void paintNow(QWidget& window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.repaint();
}

// The member picks 50 per page: from that reply in hand to the painted frame, in ms; -1 when the page
// did not get its 50 loans or the frame did not show them.
double pageRun(OpacApi& api) {
    QElapsedTimer timer;
    AccountRecordsPage::setReplyObserverForTesting([&] { timer.start(); });
    AccountRecordsPage page(&api, QStringLiteral("loanHistory"), QStringLiteral("Loan history"), [] {});
    page.resize(1400, 900);
    page.show();
    runUntil([&] { return page.records().done; });
    AccountRecordsPage::HistoryChange change;
    change.perPage = kPerPage;
    page._updateHistoryQuery(change);
    runUntil([&] { return page.records().done; });
    paintNow(page);
    const double ms = timer.nsecsElapsed() / 1e6;
    AccountRecordsPage::setReplyObserverForTesting({});
    // The frame timed is the one that shows the loans: the first screenful of them at least.
    int shown = 0;
    for (const auto* row : page.findChildren<OpacAccountRecordSurface*>())
        shown += row->isVisible() && row->height() > 0;
    if (page.records().failed || jsonList(page.records().reply, "items").size() != size_t(kPerPage) ||
        shown < 12)
        return -1;
    return ms;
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
    paintNow(window);
    co_return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    bench::isolate();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // the plain rows' windows come and go
    sandbox::Sandbox box;
    if (!box.start()) {
        std::fprintf(stderr, "bench_account_records: the sandbox did not start\n");
        return 1;
    }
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

    const QString url =
        base + QStringLiteral("/v1/opac/loan-history?status=all&page=1&perPage=%1").arg(kPerPage);
    // Page and plain runs alternate; the ratio is the median of the pairs' ratios.
    std::vector<double> page, plain;
    {
        bench::QuietStderr quiet;
        pageRun(api); // warm-up
        bench::resultNow(plainRun(url, token));
        for (int i = 0; i < kRuns; ++i) {
            page.push_back(pageRun(api));
            plain.push_back(bench::resultNow(plainRun(url, token)));
            if (page.back() < 0 || plain.back() < 0)
                break;
        }
    }
    if (page.back() < 0) {
        std::printf("bench_account_records: could not measure: the page's frame did not show %d loans\n",
                    kPerPage);
        return 1;
    }
    if (plain.back() < 0) {
        std::printf("bench_account_records: could not measure: the plain rows' request did not finish\n");
        return 1;
    }
    const bench::Samples ratio = bench::pairedRatios(page, plain);
    std::printf("bench_account_records: loan history at %d per page, %d pairs (medians)\n", kPerPage, kRuns);
    bench::report({QStringLiteral("bench_account_records"), QStringLiteral("reply to first frame"),
                   QStringLiteral("AccountRecordsPage %1 ms").arg(bench::summarize(page).median, 0, 'f', 1),
                   QStringLiteral("%1 plain QLabel rows %2 ms")
                       .arg(kPerPage)
                       .arg(bench::summarize(plain).median, 0, 'f', 1),
                   ratio.median, ratio.spreadPercent(), QStringLiteral("<= 3"), ratio.median <= 3});
    box.stop();
    return 0;
}
