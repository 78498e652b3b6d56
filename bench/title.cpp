// From `_openCatalog` to the frame in which the title page's header card shows its cover, against a
// bare QNetworkAccessManager that fetches the same /catalog/<id> and the same cover from the same
// sandbox and decodes it. The image cache and the offline copies are emptied before each run.
// Goal: <= 1.2 x + 16 ms.
#include "bench_env.h"

#include "catalog/book_components.h"
#include "catalog/catalog_detail_page.h"
#include "core/opac_display.h"
#include "core/opac_platform.h"
#include "plugin_registrar.h"
#include "sandbox.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_page_context.h"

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

constexpr int kRuns = 9;
// A physical title with a cover, four copies and related titles.
const char* const kTitle = "1002";

void forgetEverything() {
    OpacImageLoader::instance().clear();
    for (const QString& key : opacPreferences().allKeys()) {
        if (key.startsWith(QStringLiteral("opac_public_cache")))
            opacPreferences().remove(key);
    }
}

qint64 titleRun(OpacApi& api) {
    forgetEverything();
    OpacRouteHost host;
    host.setBase(new QWidget);
    host.resize(1400, 900);
    host.show();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    _openCatalog(host.widget(0), &api, QString::fromLatin1(kTitle));
    auto* page = qobject_cast<CatalogDetailPage*>(host.topRoute());
    if (!page)
        return -1;
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        auto* cover = page->findChild<OpacCoverThumbnail*>(QStringLiteral("catalog-cover"));
        if (!page->isLoading() && cover && cover->hasImage()) {
            host.repaint(); // the frame that shows it
            break;
        }
        if (timer.elapsed() > 20000)
            return -1;
    }
    return timer.nsecsElapsed();
}

QCoro::Task<qint64> bareRun(QString base) {
    QNetworkAccessManager manager;
    QElapsedTimer timer;
    timer.start();
    QNetworkRequest request{QUrl(base + QStringLiteral("/v1/opac/catalog/") + QString::fromLatin1(kTitle))};
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = manager.get(request);
    co_await qCoro(reply).waitForFinished();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    const Json detail = Json::parse(body.constData(), body.constData() + body.size());
    QNetworkReply* cover =
        manager.get(QNetworkRequest{QUrl(opacPublicAssetUrl(detail.value("coverUrl", Json())))});
    co_await qCoro(cover).waitForFinished();
    QImage image;
    image.loadFromData(cover->readAll());
    cover->deleteLater();
    co_return timer.nsecsElapsed();
}

// A coroutine of its own: a lambda's captures would not outlive the lambda.
QCoro::Task<> bareRuns(QString base, std::vector<double>* times) {
    co_await bareRun(base);
    for (int i = 0; i < kRuns; ++i)
        times->push_back((co_await bareRun(base)) / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    bench::isolate();
    QApplication app(argc, argv);
    sandbox::Sandbox box;
    if (!box.start()) {
        std::fprintf(stderr, "bench_title: the sandbox did not start\n");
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
    {
        bench::QuietStderr quiet;
        titleRun(api); // warm-up
        for (int i = 0; i < kRuns; ++i) {
            const qint64 ns = titleRun(api);
            if (ns < 0) {
                std::fprintf(stderr, "bench_title: the cover did not show\n");
                return 1;
            }
            page.push_back(ns / 1e6);
        }
    }
    bool done = false;
    QTimer::singleShot(0, [&] {
        QCoro::connect(bareRuns(base, &bare), &app, [&] {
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
    std::printf("bench_title: _openCatalog to the frame with the header's cover (median of %d)\n", kRuns);
    std::printf("  bare QNetworkAccessManager, /catalog/%s and cover: %7.1f ms\n", kTitle, b);
    std::printf("  CatalogDetailPage:                               %7.1f ms\n", p);
    std::printf("  ratio: %.2f; goal 1.2 x + 16 ms = %.1f ms (%s)\n", p / b, 1.2 * b + 16,
                p <= 1.2 * b + 16 ? "met" : "missed");
    box.stop();
    return 0;
}
