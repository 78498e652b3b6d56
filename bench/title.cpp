// From `openCatalogTitle` to the frame in which the title page's header card shows its cover, against a
// bare QNetworkAccessManager that fetches the same /catalog/<id> and the same cover from the same
// sandbox and decodes it. The image cache and the offline copies are emptied before each run.
// Goal: <= 1.2 x + 16 ms.
#include "bench_page.h"

#include "catalog/book_components.h"
#include "catalog/catalog_detail_page.h"
#include "core/opac_display.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_page_context.h"

#include <QApplication>

using namespace opac;

namespace {

constexpr int kRuns = 9;
// A physical title with a cover, four copies and related titles.
const char* const kTitle = "1002";

qint64 titleRun(OpacApi& api) {
    OpacImageLoader::instance().clear();
    bench::forgetOfflineCopies();
    OpacRouteHost host;
    host.setBase(new QWidget);
    host.resize(1400, 900);
    host.show();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    openCatalogTitle(host.widget(0), &api, QString::fromLatin1(kTitle));
    auto* page = qobject_cast<CatalogDetailPage*>(host.topRoute());
    if (!page)
        return -1;
    const bool shown = bench::spinUntil([page] {
        auto* cover = page->findChild<OpacCoverThumbnail*>(QStringLiteral("catalog-cover"));
        return !page->isLoading() && cover && cover->hasImage();
    });
    if (!shown)
        return -1;
    host.repaint(); // the frame that shows it
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char** argv) {
    bench::isolate();
    QApplication app(argc, argv);
    bench::SandboxPlatform platform;
    if (!platform.start("bench_title"))
        return 1;
    OpacApi api;

    std::vector<double> page;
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
    // The same /catalog/<id> and its cover.
    const double b = bench::bareMedian(
        kRuns, platform.base + QStringLiteral("/v1/opac/catalog/") + QString::fromLatin1(kTitle),
        [](const Json& detail) { return QStringList{opacPublicAssetUrl(jsonMember(detail, "coverUrl"))}; });
    if (b < 0)
        return 1;
    const double p = bench::median(page);
    std::printf("bench_title: openCatalogTitle to the frame with the header's cover (median of %d)\n", kRuns);
    std::printf("  bare QNetworkAccessManager, /catalog/%s and cover: %7.1f ms\n", kTitle, b);
    std::printf("  CatalogDetailPage:                               %7.1f ms\n", p);
    bench::printGoal("bench_title", page, b);
    return 0;
}
