// Paint time per animation step of an arrow scroll over 40 cards with covers, against the same
// steps over 40 plain pixmap labels of the card's size, both in a strip of the same width in this
// process. Goal: ratio <= 1.5.
#include "bench_env.h"
#include "bench_report.h"

#include "catalog/book_card.h"
#include "catalog/book_section.h"
#include "core/opac_platform.h"
#include "plugin_registrar.h"
#include "sandbox.h"
#include "widgets/opac_image_loader.h"

#include <QApplication>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

using namespace opac;

namespace {

constexpr int kSteps = 18; // 280 ms at 60 frames a second
constexpr int kRounds = 20;

// The paint time of the animation's steps from 0 to one arrow step, per step, in microseconds.
double paintPerStep(QScrollArea* strip) {
    QScrollBar* bar = strip->horizontalScrollBar();
    const int target = std::max(240, int(0.82 * strip->viewport()->width()));
    const QEasingCurve curve(QEasingCurve::OutCubic);
    qint64 total = 0;
    for (int round = 0; round < kRounds; ++round) {
        bar->setValue(0);
        strip->viewport()->repaint();
        for (int step = 1; step <= kSteps; ++step) {
            bar->setValue(int(target * curve.valueForProgress(double(step) / kSteps)));
            QElapsedTimer timer;
            timer.start();
            strip->viewport()->repaint();
            total += timer.nsecsElapsed();
        }
    }
    return total / 1000.0 / (kRounds * kSteps);
}

void pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char** argv) {
    bench::isolate();
    QApplication app(argc, argv);
    sandbox::Sandbox box;
    if (!box.start())
        return 1;
    bench::MemorySecureStorage storage;
    engine::PluginRegistrar registrar;
    registrar.registerSecureStorage(&storage);
    OpacPlatform::setRegistrar(&registrar);
    OpacPlatform::setConfig({QString::fromStdString(box.baseUrl()), QString(), QStringLiteral("bench")});
    OpacApi api;

    Json items = Json::array();
    for (int i = 0; i < 40; ++i) {
        const int id = 1002 + (i % 20) * 3; // ids with covers: 1002, 1005, ...
        items.push_back({{"id", id},
                         {"title", "A title of two lines for the card"},
                         {"authors", {"An Author"}},
                         {"coverUrl", "storage/covers/" + std::to_string(id) + ".jpg"},
                         {"rating", {{"average", 4.2}, {"count", 7}}},
                         {"availability", {{"status", "available"}}}});
    }
    QWidget window;
    window.resize(1200, 400);
    auto* section = new BookSection(QStringLiteral("Popular"), items, &api, nullptr, false, {}, &window);
    section->resize(1200, 400);
    window.show();
    // Every cover in memory first: the benchmark measures painting, not loading.
    for (int i = 0; i < 400; ++i) {
        pump(20);
        const auto cards = section->cards();
        if (std::all_of(cards.begin(), cards.end(), [](BookCard* c) { return !c->showsPlaceholder(); }))
            break;
    }
    // The baseline: the same strip of plain labels with a pixmap of the card's size.
    QWidget plainWindow;
    plainWindow.resize(1200, 400);
    auto* plain = new QScrollArea(&plainWindow);
    plain->setGeometry(0, 0, 1200, 322);
    plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(12);
    layout->setContentsMargins(0, 0, 0, 0);
    QPixmap picture(section->cardWidth(), 310);
    picture.fill(Qt::darkCyan);
    for (int i = 0; i < 40; ++i) {
        auto* label = new QLabel(row);
        label->setPixmap(picture);
        label->setFixedSize(picture.size());
        layout->addWidget(label);
    }
    plain->setWidget(row);
    plainWindow.show();
    pump(100);

    paintPerStep(section->strip());
    paintPerStep(plain);
    std::vector<double> cards, labels;
    for (int pair = 0; pair < 9; ++pair) {
        cards.push_back(paintPerStep(section->strip()));
        labels.push_back(paintPerStep(plain));
    }
    const bench::Samples ratio = bench::pairedRatios(cards, labels);
    std::printf(
        "bench_carousel: paint per step of an arrow scroll (%d steps), 40 items, %d px cards, 9 pairs "
        "(medians)\n",
        kSteps, section->cardWidth());
    bench::report(
        {QStringLiteral("bench_carousel"), QStringLiteral("paint per scroll step"),
         QStringLiteral("book cards %1 us").arg(bench::summarize(cards).median, 0, 'f', 1),
         QStringLiteral("plain pixmap labels %1 us").arg(bench::summarize(labels).median, 0, 'f', 1),
         ratio.median, ratio.spreadPercent(), QStringLiteral("<= 1.50"), ratio.median <= 1.5});
    box.stop();
    return 0;
}
