// From a submitted search (Enter in the query field) to the frame in which the 20 result rows show
// their covers, against the same work done bare: one QNetworkAccessManager fetching the same
// /search URL and then the same 20 covers at once. The image cache is emptied before every run.
// Goal: at most 1.2 times the bare time plus 16 ms. Also prints the time to the first frame with
// the rows.
#include "bench_env.h"

#include "catalog/book_card.h"
#include "catalog/book_components.h"
#include "catalog/search_page.h"
#include "core/opac_platform.h"
#include "plugin_registrar.h"
#include "sandbox.h"
#include "widgets/opac_image_loader.h"
#include "widgets/opac_page_context.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace opac;

namespace {

constexpr int kRuns = 12;

// Processes events until `done` holds; false after 10 s.
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

QList<BookListTile*> rows(SearchPage* page) {
    QList<BookListTile*> shown;
    if (page->resultsArea())
        for (auto* tile : page->resultsArea()->findChildren<BookListTile*>())
            if (tile->isVisibleTo(page))
                shown << tile;
    return shown;
}

bool coversShown(SearchPage* page) {
    const auto tiles = rows(page);
    if (tiles.size() != 20)
        return false;
    return std::all_of(tiles.begin(), tiles.end(), [](BookListTile* tile) {
        return tile->thumbnail()->url().isEmpty() || tile->thumbnail()->hasImage();
    });
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    bench::isolate();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    sandbox::Sandbox box;
    if (!box.start()) {
        std::fprintf(stderr, "bench_search: the sandbox did not start\n");
        return 1;
    }
    bench::MemorySecureStorage storage;
    engine::PluginRegistrar registrar;
    registrar.registerSecureStorage(&storage);
    OpacPlatform::setRegistrar(&registrar);
    const QString base = QString::fromStdString(box.baseUrl());
    OpacPlatform::setConfig({base, QString(), QStringLiteral("opac")});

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
        if (!tile->thumbnail()->url().isEmpty())
            covers << tile->thumbnail()->url();
    const QString searchUrl = base + QStringLiteral("/v1/opac/search?sort=relevance&page=1&per_page=20");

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
        QNetworkAccessManager manager;
        clock.restart();
        QNetworkRequest request{QUrl(searchUrl)};
        request.setRawHeader("Accept", "application/json");
        QNetworkReply* reply = manager.get(request);
        if (!spinUntil([&] { return reply->isFinished(); }))
            return 1;
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        const Json parsed = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
        if (!parsed.is_object())
            return 1;
        int pending = int(covers.size());
        for (const QString& cover : covers) {
            QNetworkReply* image = manager.get(QNetworkRequest(QUrl(cover)));
            QObject::connect(image, &QNetworkReply::finished, image, [image, &pending] {
                QImage decoded;
                decoded.loadFromData(image->readAll());
                --pending;
                image->deleteLater();
            });
        }
        if (!spinUntil([&] { return pending == 0; }))
            return 1;
        bareRuns.push_back(clock.nsecsElapsed() / 1e6);
    }
    const double bare = median(bareRuns);
    const double full = median(pageRuns);
    const double goal = 1.2 * bare + 16.0;
    std::printf("bench_search: Enter to the frame with 20 rows and their %lld covers (median of %d)\n",
                static_cast<long long>(covers.size()), kRuns);
    std::printf("  bare QNetworkAccessManager (reply + covers): %7.1f ms\n", bare);
    std::printf("  search page, first frame with the rows:      %7.1f ms\n", median(firstRows));
    std::printf("  search page, frame with every cover:         %7.1f ms\n", full);
    std::printf("  ratio: %.2f; goal: at most 1.2 x bare + 16 ms = %.1f ms (%s)\n", full / bare, goal,
                full <= goal ? "met" : "missed");
    box.stop();
    return 0;
}
