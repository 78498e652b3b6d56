#pragma once

#include "bench_env.h"
#include "bench_report.h"

#include "core/opac_json.h"
#include "core/opac_platform.h"
#include "plugin_registrar.h"
#include "sandbox.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// Shared by the benchmarks that time a page over the sandbox against a bare QNetworkAccessManager
// doing the same fetches.
namespace opac::bench {

// The sandbox with the platform pointed at it: an in-memory secure store, the sample tenant, and
// the offline copies under a namespace of their own.
class SandboxPlatform {
public:
    // False, with a line on standard error, when the sandbox did not start.
    bool start(const char* bench) {
        if (!box.start()) {
            std::fprintf(stderr, "%s: the sandbox did not start\n", bench);
            return false;
        }
        registrar.registerSecureStorage(&storage);
        OpacPlatform::setRegistrar(&registrar);
        base = QString::fromStdString(box.baseUrl());
        OpacPlatform::setConfig({base, QString(), QStringLiteral("bench")});
        opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
        return true;
    }
    ~SandboxPlatform() { box.stop(); }

    sandbox::Sandbox box;
    MemorySecureStorage storage;
    engine::PluginRegistrar registrar;
    QString base; // the sandbox's origin
};

// Removes every offline copy and writes the store out now, so that a run starts without a copy
// and with nothing of the removal left to write while it is timed.
inline void forgetOfflineCopies() {
    QSettings& prefs = opacPreferences();
    for (const QString& key : prefs.allKeys()) {
        if (key.startsWith(QStringLiteral("opac_public_cache")))
            prefs.remove(key);
    }
    prefs.sync();
    QCoreApplication::sendPostedEvents(&prefs, QEvent::UpdateRequest);
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Processes events until `done` holds; false after `limitMs`.
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The result of `task`, the events processed until it ends; -1 when it has not ended after 20 s.
inline double resultNow(QCoro::Task<double> task) {
    double result = -1;
    bool done = false;
    QCoro::connect(std::move(task), QCoreApplication::instance(), [&](double value) {
        result = value;
        done = true;
    });
    return spinUntil([&] { return done; }) ? result : -1;
}

// Which pictures of a JSON reply the bare run fetches (absolute URLs).
using CoverPick = std::function<QStringList(const Json& reply)>;

// The bare work: GET `url` as JSON, parse it, then GET every picture `covers` picks, all at once,
// and decode each. Nanoseconds, or -1 when the reply is no JSON object.
inline QCoro::Task<qint64> bareFetch(QString url, CoverPick covers) {
    QNetworkAccessManager manager;
    QElapsedTimer timer;
    timer.start();
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = manager.get(request);
    co_await qCoro(reply).waitForFinished();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    const Json parsed = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (!parsed.is_object())
        co_return -1;
    QList<QNetworkReply*> pictures;
    for (const QString& picture : covers(parsed))
        pictures << manager.get(QNetworkRequest{QUrl(picture)});
    for (QNetworkReply* picture : pictures) {
        if (!picture->isFinished())
            co_await qCoro(picture).waitForFinished();
        QImage image;
        image.loadFromData(picture->readAll());
        picture->deleteLater();
    }
    co_return timer.nsecsElapsed();
}

// One bare run in milliseconds, the events processed until it ends; negative when it failed.
inline double bareRun(const QString& url, const CoverPick& covers) {
    bool done = false;
    qint64 ns = -1;
    QCoro::Task<qint64> task = bareFetch(url, covers);
    QCoro::connect(std::move(task), QCoreApplication::instance(), [&](qint64 result) {
        ns = result;
        done = true;
    });
    if (!spinUntil([&] { return done; }))
        return -1;
    return ns < 0 ? -1 : ns / 1e6;
}

// The median of `runs` bare runs after one to warm up; negative when one failed.
inline double bareMedian(int runs, const QString& url, const CoverPick& covers) {
    if (bareRun(url, covers) < 0)
        return -1;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = bareRun(url, covers);
        if (ms < 0)
            return -1;
        times.push_back(ms);
    }
    return median(times);
}

// The last line of a page benchmark: the page's median against the goal of at most 1.2 x bare + 16 ms,
// with the spread of the page's runs.
inline void printGoal(const char* bench, const std::vector<double>& pageRuns, double bare) {
    const Samples page = summarize(pageRuns);
    const double goal = 1.2 * bare + 16;
    report({QString::fromLatin1(bench), QStringLiteral("to the frame"),
            QStringLiteral("page %1 ms").arg(page.median, 0, 'f', 1),
            QStringLiteral("bare %1 ms").arg(bare, 0, 'f', 1), page.median / bare, page.spreadPercent(),
            QStringLiteral("<= 1.2 x bare + 16 ms = %1 ms").arg(goal, 0, 'f', 1), page.median <= goal});
}

} // namespace opac::bench
