// From the fresh GET /home to the frame in which every card of the first screen shows its cover,
// against a bare QNetworkAccessManager that fetches the same /home and the same covers from the same
// sandbox and decodes them. The image cache is emptied before each run. Goal: <= 1.2 x + 16 ms.
#include "bench_page.h"

#include "catalog/book_card.h"
#include "catalog/book_section.h"
#include "catalog/home_page.h"
#include "core/opac_display.h"
#include "widgets/opac_image_loader.h"

#include <QApplication>

using namespace opac;

namespace {

constexpr int kRuns = 7;

// Whether `card` is shown and its box meets the page's first screen.
bool inFirstScreen(const BookCard* card, const HomePage* page) {
    if (!card->isVisibleTo(page))
        return false;
    return QRect(card->mapTo(page, QPoint(0, 0)), card->size()).intersects(page->rect());
}

// The cards whose box meets the page's first screen.
QList<BookCard*> firstScreen(const QList<BookSection*>& sections, const HomePage* page) {
    QList<BookCard*> cards;
    for (const BookSection* section : sections) {
        for (BookCard* card : section->cards()) {
            if (inFirstScreen(card, page))
                cards << card;
        }
    }
    return cards;
}

// Whether every card of the first screen (one at least) shows its cover. Asked after every turn of
// the event loop, so it stops at the first card still waiting and finds the cards through their
// sections rather than searching the whole page: the probe must not slow what it measures.
bool coversShown(const QList<BookSection*>& sections, const HomePage* page) {
    bool any = false;
    for (const BookSection* section : sections) {
        for (const BookCard* card : section->cards()) {
            if (!inFirstScreen(card, page))
                continue;
            if (!card->coverUrl().isEmpty() && card->showsPlaceholder())
                return false;
            any = true;
        }
    }
    return any;
}

qint64 homeRun(OpacApi& api, int* shown) {
    OpacImageLoader::instance().clear();
    bench::forgetOfflineCopies();
    QElapsedTimer timer;
    timer.start();
    HomePage page(&api, {}, {});
    // The page makes its sections once, empty; they get their cards when the reply is in.
    const QList<BookSection*> sections = page.findChildren<BookSection*>();
    page.resize(1400, 900);
    page.show();
    const bool shownAll = bench::spinUntil([&] {
        return page.homeRequest().phase == HomeRequest::Phase::answered && coversShown(sections, &page);
    });
    if (!shownAll)
        return -1;
    page.repaint(); // the frame that shows them
    const qint64 ns = timer.nsecsElapsed();
    *shown = int(firstScreen(sections, &page).size());
    return ns;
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
    bench::printGoal("bench_home", page, b);
    return 0;
}
