// From the fresh GET /home to the frame in which every card of the first screen shows its cover,
// against a bare QNetworkAccessManager that fetches the same /home and the same covers from the same
// sandbox and decodes them. The image cache is emptied before each run. Goal: <= 1.2 x + 16 ms.
#include "bench_page.h"

#include "catalog/book_card.h"
#include "catalog/home_page.h"
#include "core/opac_display.h"
#include "widgets/opac_image_loader.h"

#include <QApplication>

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
    bench::forgetOfflineCopies();
    QElapsedTimer timer;
    timer.start();
    HomePage page(&api, {}, {});
    page.resize(1400, 900);
    page.show();
    const bool shownAll = bench::spinUntil([&] {
        if (page.homeRequest().phase != HomeRequest::Phase::answered)
            return false;
        const QList<BookCard*> cards = firstScreen(&page);
        *shown = int(cards.size());
        return !cards.isEmpty() && std::all_of(cards.begin(), cards.end(), [](BookCard* card) {
            return card->coverUrl().isEmpty() || !card->showsPlaceholder();
        });
    });
    if (!shownAll)
        return -1;
    page.repaint(); // the frame that shows them
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char** argv) {
    bench::isolate();
    QApplication app(argc, argv);
    bench::SandboxPlatform platform;
    if (!platform.start("bench_home"))
        return 1;
    OpacApi api;

    std::vector<double> page;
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
    // The same /home and the covers of the same first-screen cards.
    const double b =
        bench::bareMedian(kRuns, platform.base + QStringLiteral("/v1/opac/home"), [shown](const Json& home) {
            QStringList covers;
            const Json& arrivals = jsonList(jsonObject(home, "sections"), "newArrivals");
            for (int i = 0; i < shown && i < int(arrivals.size()); ++i) {
                const QString url = opacPublicAssetUrl(jsonMember(arrivals[size_t(i)], "coverUrl"));
                if (!url.isEmpty())
                    covers << url;
            }
            return covers;
        });
    if (b < 0)
        return 1;
    const double p = bench::median(page);
    std::printf("bench_home: fresh /home to the frame with the %d first-screen covers (median of %d)\n",
                shown, kRuns);
    std::printf("  bare QNetworkAccessManager, /home and covers: %7.1f ms\n", b);
    std::printf("  HomePage:                                     %7.1f ms\n", p);
    bench::printGoal(p, b);
    return 0;
}
