// From a submitted search (Enter in the query field) to the frame in which the 20 result rows show
// their covers, against the same work done bare: one QNetworkAccessManager fetching the same
// /search URL and then the same 20 covers at once. The image cache is emptied before every run.
// Goal: at most 1.2 times the bare time plus 16 ms. Also prints the time to the first frame with
// the rows.
#include "bench_page.h"

#include "catalog/book_card.h"
#include "catalog/book_components.h"
#include "catalog/search_page.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_page_context.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace opac;
using bench::spinUntil;

namespace {

constexpr int kRuns = 12;

// The rows shown. The rows are the results area's own children: the probes below are asked after
// every turn of the event loop, so they look no deeper (a search of the whole tree took most of the
// main thread from the page it measured).
QList<BookListTile*> rows(SearchPage* page) {
    QList<BookListTile*> shown;
    if (page->resultsArea())
        for (auto* tile : page->resultsArea()->findChildren<BookListTile*>(Qt::FindDirectChildrenOnly))
            if (tile->isVisibleTo(page))
                shown << tile;
    return shown;
}

bool waitsForCover(const BookListTile* tile) {
    return !tile->coverUrl().isEmpty() && !tile->hasCoverImage();
}

// Whether 20 rows show and every one its cover; stops at the first row still waiting.
bool coversShown(SearchPage* page) {
    if (!page->resultsArea())
        return false;
    int shown = 0;
    for (QObject* child : page->resultsArea()->children()) {
        auto* tile = qobject_cast<BookListTile*>(child);
        if (!tile || !tile->isVisibleTo(page))
            continue;
        if (waitsForCover(tile))
            return false;
        ++shown;
    }
    return shown == 20;
}

} // namespace

int main(int argc, char** argv) {
    bench::isolate();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::SandboxPlatform platform;
    if (!platform.start("bench_search"))
        return 1;

    QWidget window;
    opacSetLanguageOn(&window, QStringLiteral("en"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    OpacApi api;
    auto* page = new SearchPage(&api, {}, {}, Json::object(), false, false, &window);
    layout->addWidget(page);
    window.resize(1400, 900);
    window.show();
    bench::QuietStderr quiet;
    if (!spinUntil([&] { return coversShown(page); })) {
        std::printf("bench_search: the first search did not show its covers\n");
        return 1;
    }
    QStringList covers;
    for (BookListTile* tile : rows(page))
        if (!tile->coverUrl().isEmpty())
            covers << tile->coverUrl();
    const QString searchUrl =
        platform.base + QStringLiteral("/v1/opac/search?sort=relevance&page=1&per_page=20");

    auto* query = page->findChild<QLineEdit*>(QStringLiteral("catalog-search-query"));
    std::vector<double> pageRuns, firstRows, bareRuns;
    for (int run = 0; run < kRuns; ++run) {
        // The page: Enter, then the frame with the rows, then the frame with every cover.
        OpacImageLoader::instance().clear();
        QElapsedTimer clock;
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        clock.start();
        QCoreApplication::sendEvent(query, &enter);
        if (!spinUntil([&] { return rows(page).size() == 20; }))
            return 1;
        window.repaint();
        firstRows.push_back(clock.nsecsElapsed() / 1e6);
        if (!spinUntil([&] { return coversShown(page); }))
            return 1;
        window.repaint();
        pageRuns.push_back(clock.nsecsElapsed() / 1e6);

        // Bare: the same reply and the same covers, no page.
        const double bare = bench::bareRun(searchUrl, [&covers](const Json&) { return covers; });
        if (bare < 0)
            return 1;
        bareRuns.push_back(bare);
    }
    const double bare = bench::median(bareRuns);
    const double full = bench::median(pageRuns);
    std::printf("bench_search: Enter to the frame with 20 rows and their %lld covers (median of %d)\n",
                static_cast<long long>(covers.size()), kRuns);
    std::printf("  bare QNetworkAccessManager (reply + covers): %7.1f ms\n", bare);
    std::printf("  search page, first frame with the rows:      %7.1f ms\n", bench::median(firstRows));
    std::printf("  search page, frame with every cover:         %7.1f ms\n", full);
    bench::printGoal("bench_search", pageRuns, bare);
    return 0;
}
