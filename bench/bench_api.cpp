// 1,000 sequential GETs of a public path through OpacApi, against the same GETs through a bare
// QNetworkAccessManager, both on the sandbox in this process. Prints the ratio (goal: <= 1.3).
#include "bench_env.h"
#include "bench_report.h"

#include "core/opac_api.h"
#include "core/opac_platform.h"
#include "plugin_registrar.h"
#include "sandbox.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cstdio>

using namespace opac;

namespace {

// Each side sends kPairs x kRequests = 10 x 100 = 1,000 measured GETs, split into pairs so that
// each ratio compares two runs made close together.
constexpr int kRequests = 100;
constexpr int kPairs = 10;

// Returns the nanoseconds for `count` GETs, each sent only after the last reply is read and
// parsed. The manager is new on every call, so opening its connection falls within the measured
// time. `url` is taken by value because the coroutine still needs it after it suspends.
QCoro::Task<qint64> bareLoop(QString url, int count) {
    QNetworkAccessManager manager;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Accept", "application/json");
        QNetworkReply* reply = manager.get(request);
        co_await qCoro(reply).waitForFinished();
        const QByteArray body = reply->readAll();
        const Json parsed = Json::parse(body.constData(), body.constData() + body.size());
        reply->deleteLater();
        if (!parsed.is_object())
            throw std::runtime_error("unexpected reply");
    }
    co_return timer.nsecsElapsed();
}

// The client is built before the timer starts, so only the requests are timed, not its
// construction.
QCoro::Task<qint64> clientLoop(int count) {
    OpacApi api;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        co_await api.get(QStringLiteral("/home"));
    co_return timer.nsecsElapsed();
}

QCoro::Task<> run(QString base, QString url) {
    // A short warm-up of each, then the measured runs.
    co_await bareLoop(url, 20);
    co_await clientLoop(20);
    std::vector<double> bare, client;
    for (int pair = 0; pair < kPairs; ++pair) {
        // Nanoseconds per loop become microseconds per request: 25,000,000 ns / 100 / 1000 = 250
        // us.
        bare.push_back(double(co_await bareLoop(url, kRequests)) / kRequests / 1000.0);
        // Lives until the end of this pass, so it covers the client's run alone; standard error is
        // back before the next bare run.
        bench::QuietStderr quiet;
        client.push_back(double(co_await clientLoop(kRequests)) / kRequests / 1000.0);
    }
    // The client goes first: the ratio is client over bare, and lower is better.
    const bench::Samples ratio = bench::pairedRatios(client, bare);
    std::printf("bench_api: %d pairs of %d sequential GETs of %s/v1/opac/home (medians)\n", kPairs, kRequests,
                qPrintable(base));
    bench::report(
        {QStringLiteral("bench_api"), QStringLiteral("GET of a public path"),
         QStringLiteral("OpacApi::get %1 us").arg(bench::summarize(client).median, 0, 'f', 1),
         QStringLiteral("bare QNetworkAccessManager %1 us").arg(bench::summarize(bare).median, 0, 'f', 1),
         ratio.median, ratio.spreadPercent(), QStringLiteral("<= 1.30"), ratio.median <= 1.3});
}

} // namespace

int main(int argc, char** argv) {
    // Comes before the application and the sandbox, so that paths they take from HOME or TMPDIR
    // already lie in the temporary home.
    bench::isolate();
    QCoreApplication app(argc, argv);
    sandbox::Sandbox box;
    if (!box.start()) {
        std::fprintf(stderr, "bench_api: the sandbox did not start\n");
        return 1;
    }
    // Both loops fetch this same fixed body, an object as bareLoop requires.
    box.route("GET", "/v1/opac/home", [](const sandbox::RecordedRequest&, sandbox::Sandbox&) {
        sandbox::Json sections = sandbox::Json::array();
        for (int i = 0; i < 8; ++i)
            sections.push_back({{"id", i}, {"title", "New arrivals"}, {"items", sandbox::Json::array()}});
        return sandbox::Response::json(200, {{"sections", sections}});
    });
    // The storage and the registrar are passed on by pointer, so they are locals of main that
    // outlive the event loop.
    bench::MemorySecureStorage storage;
    storage.values.insert(QStringLiteral("opac_token"), QStringLiteral("12|benchmarktoken"));
    engine::PluginRegistrar registrar;
    registrar.registerSecureStorage(&storage);
    OpacPlatform::setRegistrar(&registrar);
    const QString base = QString::fromStdString(box.baseUrl());
    OpacPlatform::setConfig({base, QStringLiteral("5"), QStringLiteral("opac")});

    // Deferred until app.exec() is running, since a quit() before that would have no loop to end.
    QTimer::singleShot(0, [&] {
        QCoro::connect(run(base, base + QStringLiteral("/v1/opac/home")), &app, [&] { app.quit(); });
    });
    app.exec();
    box.stop();
    return 0;
}
