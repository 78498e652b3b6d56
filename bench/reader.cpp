// The document reader, in one run:
// - one page at 150 dpi drawn through the reader's tile queue, cold (the first page of a freshly
//   opened document) and warm, against the wall time of pdftoppm drawing the same page at 150 dpi;
//   goal: at most 1.2 times;
// - a page turn at 1400 x 900, frames paced at 60 per second: the paint time of each frame of the turn
//   against a plain draw of the same snapshot; goal: every frame under 16 ms. The same turn drawn by
//   the UI thread alone is printed beside it.
#include "bench_reader.h"
#include "bench_report.h"

#include "digital/digital_pdf_document.h"
#include "digital/digital_pdf_turn.h"
#include "sample_books.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

using namespace opac;

namespace {

bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Milliseconds to have every tile of `page` (0-based) at 150 dpi from the model's queue.
double drawPage(PdfDocumentModel& model, int page) {
    const int zoomKey = PdfDocumentModel::zoomKeyFor(150.0 / 72, 1);
    const QSize pixels = model.scaledPageSize(page, zoomKey);
    QList<PdfTileKey> keys;
    for (int row = 0; row * kPdfTileSize < pixels.height(); ++row)
        for (int column = 0; column * kPdfTileSize < pixels.width(); ++column)
            keys << PdfTileKey{page, zoomKey, column, row};
    QElapsedTimer clock;
    clock.start();
    model.want(keys);
    const bool done = spinUntil([&] {
        return std::all_of(keys.begin(), keys.end(),
                           [&](const PdfTileKey& key) { return !model.tile(key).isNull(); });
    });
    return done ? clock.nsecsElapsed() / 1e6 : -1;
}

double pdftoppm(const QString& pdf, int page, const QString& out) {
    QElapsedTimer clock;
    clock.start();
    const int status = QProcess::execute(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"), QString::number(page + 1),
         QStringLiteral("-l"), QString::number(page + 1), QStringLiteral("-singlefile"), pdf, out});
    return status == 0 ? clock.nsecsElapsed() / 1e6 : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const bench::ReaderBench bench(argc, argv);
    const QString pdf = bench.write(QStringLiteral("book.pdf"), opac::test::samplePdf(120));
    if (pdf.isEmpty())
        return 1;
    bool ok = true;

    // Cold: a fresh document and its first page; warm: further pages of the same document.
    std::vector<double> cold, warm, baseline;
    for (int run = 0; run < 5; ++run) {
        PdfDocumentModel model;
        auto load = model.load(QUrl::fromLocalFile(pdf));
        spinUntil([&] { return load.isReady(); });
        if (!model.isReady()) {
            std::printf("reader: the document did not open\n");
            return 1;
        }
        cold.push_back(drawPage(model, 0));
        for (int page : {10, 40, 70})
            warm.push_back(drawPage(model, page + run));
        baseline.push_back(pdftoppm(pdf, 10 + run, bench.path(QStringLiteral("out"))));
    }
    const double b = median(baseline);
    if (b <= 0) {
        std::printf("reader: pdftoppm is missing (poppler-utils)\n");
        ok = false;
    } else {
        const opac::bench::Samples c = opac::bench::summarize(cold), w = opac::bench::summarize(warm);
        std::printf("bench_reader: a page at 150 dpi, %zu samples (medians)\n", cold.size());
        const QString base = QStringLiteral("pdftoppm %1 ms").arg(b, 0, 'f', 1);
        opac::bench::report({QStringLiteral("bench_reader"), QStringLiteral("page at 150 dpi, cold"),
                             QStringLiteral("%1 ms").arg(c.median, 0, 'f', 1), base, c.median / b,
                             c.spreadPercent(), QStringLiteral("<= 1.2"), c.median / b <= 1.2});
        opac::bench::report({QStringLiteral("bench_reader"), QStringLiteral("page at 150 dpi, warm"),
                             QStringLiteral("%1 ms").arg(w.median, 0, 'f', 1), base, w.median / b,
                             w.spreadPercent(), QStringLiteral("<= 1.2"), w.median / b <= 1.2});
    }

    // A turn at 1400 x 900: two snapshots of two-page spreads, 54 frames (900 ms at 60 per second).
    const QSize area(1400, 900);
    QImage from(area, QImage::Format_ARGB32_Premultiplied), to(area, QImage::Format_ARGB32_Premultiplied);
    from.fill(QColor(0x9e, 0x9e, 0x9e));
    to.fill(QColor(0x9e, 0x9e, 0x9e));
    {
        QPainter p(&from);
        p.fillRect(QRect(90, 42, 608, 816), Qt::white);
        p.fillRect(QRect(702, 42, 608, 816), QColor(250, 250, 245));
        QPainter q(&to);
        q.fillRect(QRect(90, 42, 608, 816), QColor(245, 250, 250));
        q.fillRect(QRect(702, 42, 608, 816), Qt::white);
    }
    // Wall time and the UI thread's own CPU time of each frame: on a busy machine the gap between
    // the two is the time the thread waited for a CPU, which no drawing code can win back.
    auto threadMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
    };
    struct TurnFigures {
        double worst = 0, mean = 0, worstCpu = 0, worstCpuWall = 0, setupMs = 0;
        int bands = 0;
    };
    constexpr int kFrames = 54;
    // `threads` draw each frame (0: as many as the reader uses).
    auto runTurn = [&](int threads) {
        PdfTurnSnapshot turn;
        if (threads > 0)
            turn.setDrawingThreads(threads);
        turn.resize(area);
        TurnFigures figures;
        QElapsedTimer setup;
        setup.start();
        turn.setTurn(from, to, 1236, 1236, false, false, -1);
        figures.setupMs = setup.nsecsElapsed() / 1e6;
        QImage canvas(area, QImage::Format_ARGB32_Premultiplied);
        // As a window's backing store, the canvas has been drawn before the turn.
        canvas.fill(Qt::white);
        double total = 0;
        // Frames come at 60 per second, as the animation's ticks do: the UI thread rests between
        // them, as it does in the window (a loop drawing frame after frame would be taken for a batch
        // job by the scheduler of a busy machine, and measured as one).
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame <= kFrames; ++frame) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(frame * 1'000'000 / 60));
            turn.setProgress(pdfTurnEase(double(frame) / kFrames));
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = threadMs();
            QPainter painter(&canvas);
            // As the window paints it: where the frame changed.
            turn.paintFrame(painter, QRectF(QPointF(0, 0), area), turn.takeChangedRect());
            painter.end();
            const double ms = clock.nsecsElapsed() / 1e6;
            const double cpu = threadMs() - cpuStart;
            if (ms > figures.worst)
                figures.worstCpuWall = cpu;
            figures.worst = std::max(figures.worst, ms);
            figures.worstCpu = std::max(figures.worstCpu, cpu);
            figures.bands = std::max(figures.bands, turn.lastFrameBands());
            total += ms;
        }
        figures.mean = total / (kFrames + 1);
        return figures;
    };
    // The same turn drawn by the UI thread alone, for comparison.
    const TurnFigures alone = runTurn(1);
    const TurnFigures turn = runTurn(0);
    QImage canvas(area, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> plain;
    for (int frame = 0; frame < 20; ++frame) {
        QElapsedTimer clock;
        clock.start();
        QPainter painter(&canvas);
        painter.drawImage(QPoint(0, 0), from);
        painter.end();
        plain.push_back(clock.nsecsElapsed() / 1e6);
    }
    const double p = median(plain);
    for (const TurnFigures* figures : {&alone, &turn})
        std::printf(
            "bench_reader: page turn at 1400x900 in up to %d band(s): worst frame %.1f ms (of it %.1f ms "
            "on the UI thread's CPU), mean %.1f ms, worst UI thread CPU time of a frame %.1f ms, set-up "
            "once %.1f ms\n",
            figures->bands, figures->worst, figures->worstCpuWall, figures->mean, figures->worstCpu,
            figures->setupMs);
    opac::bench::report({QStringLiteral("bench_reader"), QStringLiteral("page turn, worst frame"),
                         QStringLiteral("%1 ms").arg(turn.worst, 0, 'f', 1),
                         QStringLiteral("plain draw %1 ms").arg(p, 0, 'f', 1), p > 0 ? turn.worst / p : 0, -1,
                         QStringLiteral("< 16 ms"), turn.worst < 16});
    return ok ? 0 : 1;
}
