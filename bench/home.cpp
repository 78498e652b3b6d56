// From the fresh GET /home to the frame in which every card of the first screen shows its cover,
// against a bare QNetworkAccessManager that fetches the same /home and the same covers from the same
// sandbox and decodes them. The image cache is emptied before each run. Goal: <= 1.2 x + 16 ms.
#include "bench_env.h"

#include "catalog/book_card.h"
#include "catalog/book_section.h"
#include "catalog/home_page.h"
#include "core/opac_display.h"
#include "core/opac_platform.h"
#include "plugin_registrar.h"
#include "sandbox.h"
#include "widgets/opac_image_loader.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace opac;

namespace {

constexpr int kRuns = 7;

// The cards whose box meets the page's first screen.
QList<BookCard*> firstScreen(HomePage* page) {
    QList<BookCard*> cards;
    for (BookCard* card : page->findChildren<BookCard*>()) {
        if (!card->isVisibleTo(page))
            continue;
        const QRect box(card->mapTo(page, QPoint(0, 0)), card->size());
        if (box.intersects(page->rect()))
            cards << card;
    }
    return cards;
}

qint64 homeRun(OpacApi& api, int* shown) {
    OpacImageLoader::instance().clear();
    opacPreferences().remove(QStringLiteral("opac_public_cache_index"));
    for (const QString& key : opacPreferences().allKeys()) {
        if (key.startsWith(QStringLiteral("opac_public_cache")))
            opacPreferences().remove(key);
    }
    QElapsedTimer timer;
    timer.start();
    HomePage page(&api, {}, {});
    page.resize(1400, 900);
    page.show();
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (page.homeRequest().phase != HomeRequest::Phase::answered)
            continue;
        const QList<BookCard*> cards = firstScreen(&page);
        const bool done = !cards.isEmpty() && std::all_of(cards.begin(), cards.end(), [](BookCard* card) {
            return card->coverUrl().isEmpty() || !card->showsPlaceholder();
        });
        if (done) {
            page.repaint(); // the frame that shows them
            *shown = int(cards.size());
            break;
        }
        if (timer.elapsed() > 20000)
            return -1;
    }
    return timer.nsecsElapsed();
}

QCoro::Task<qint64> bareRun(QString base, int cards) {
    QNetworkAccessManager manager;
    QElapsedTimer timer;
    timer.start();
    QNetworkRequest request{QUrl(base + QStringLiteral("/v1/opac/home"))};
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = manager.get(request);
    co_await qCoro(reply).waitForFinished();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    const Json home = Json::parse(body.constData(), body.constData() + body.size());
    QList<QNetworkReply*> covers;
    const Json& arrivals = home["sections"]["newArrivals"];
    for (int i = 0; i < cards && i < int(arrivals.size()); ++i) {
        const QString url = opacPublicAssetUrl(arrivals[size_t(i)].value("coverUrl", Json()));
        if (!url.isEmpty())
            covers << manager.get(QNetworkRequest{QUrl(url)});
    }
    for (QNetworkReply* cover : covers) {
        if (!cover->isFinished())
            co_await qCoro(cover).waitForFinished();
        QImage image;
        image.loadFromData(cover->readAll());
        cover->deleteLater();
    }
    co_return timer.nsecsElapsed();
}

// A coroutine of its own: a lambda's captures would not outlive the lambda.
QCoro::Task<> bareRuns(QString base, int cards, std::vector<double>* times) {
    co_await bareRun(base, cards);
    for (int i = 0; i < kRuns; ++i)
        times->push_back((co_await bareRun(base, cards)) / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    bench::isolate();
    QApplication app(argc, argv);
    sandbox::Sandbox box;
    if (!box.start()) {
        std::fprintf(stderr, "bench_home: the sandbox did not start\n");
        return 1;
    }
    bench::MemorySecureStorage storage;
    engine::PluginRegistrar registrar;
    registrar.registerSecureStorage(&storage);
    OpacPlatform::setRegistrar(&registrar);
    const QString base = QString::fromStdString(box.baseUrl());
    OpacPlatform::setConfig({base, QString(), QStringLiteral("bench")});
    opacPreferences().setValue(QStringLiteral("opac_tenant"), QStringLiteral("crescent"));
    OpacApi api;

    std::vector<double> page, bare;
    int shown = 0;
    {
        bench::QuietStderr quiet;
        homeRun(api, &shown); // warm-up
        for (int i = 0; i < kRuns; ++i) {
            const qint64 ns = homeRun(api, &shown);
            if (ns < 0) {
                std::fprintf(stderr, "bench_home: the covers did not show\n");
                return 1;
            }
            page.push_back(ns / 1e6);
        }
    }
    bool done = false;
    QTimer::singleShot(0, [&] {
        QCoro::connect(bareRuns(base, shown, &bare), &app, [&] {
            done = true;
            app.quit();
        });
    });
    app.exec();
    if (!done)
        return 1;
    std::sort(page.begin(), page.end());
    std::sort(bare.begin(), bare.end());
    const double p = page[page.size() / 2], b = bare[bare.size() / 2];
    std::printf("bench_home: fresh /home to the frame with the %d first-screen covers (median of %d)\n",
                shown, kRuns);
    std::printf("  bare QNetworkAccessManager, /home and covers: %7.1f ms\n", b);
    std::printf("  HomePage:                                     %7.1f ms\n", p);
    std::printf("  ratio: %.2f; allowance 1.2 x + 16 ms = %.1f ms (%s)\n", p / b, 1.2 * b + 16,
                p <= 1.2 * b + 16 ? "met" : "missed");
    box.stop();
    return 0;
}
