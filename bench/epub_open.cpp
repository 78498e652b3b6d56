// Opening EPUB books of the shapes publishers make, in the reader as a member opens them: the
// longest block of the UI thread's event loop from the reader's creation until the chapters in view
// are parsed and laid out at their full height, against the same for a small book of three short
// chapters opened in the same run. Books: a textbook of large chapters, a spine of 20,000 chapters, a picture
// book of JPEG pages, a Japanese novel in vertical writing. Goal: no block of 100 ms or more.
#include "bench_reader.h"
#include "bench_report.h"

#include "digital/digital_epub_view.h"
#include "digital/digital_reader_frame.h"
#include "sample_books.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace opac;

namespace {

double threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

struct Opening {
    double worstMs = -1;   // the longest gap between two turns of the event loop (wall time)
    double worstCpuMs = 0; // the UI thread's own CPU time in that gap
    double readyMs = 0;    // creation to the chapters in view laid out
};

// Every chapter view made so far has its text parsed and laid out.
bool settled(DigitalReaderFrame* frame) {
    EpubContinuousView* list = frame->epubContinuous();
    if (!list || !list->chapterView(0))
        return false;
    for (int i = 0; i < list->chapterCount(); ++i)
        if (EpubChapterView* view = list->chapterView(i); view && !view->isReady())
            return false;
    return true;
}

Opening open(const QString& path) {
    Opening result;
    double lastWall = 0, lastCpu = 0;
    QElapsedTimer wall;
    wall.start();
    // A timer that fires as often as the loop lets it: the gap between two of its ticks is a block.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = wall.nsecsElapsed() / 1e6, cpu = threadMs();
        if (now - lastWall > result.worstMs) {
            result.worstMs = now - lastWall;
            result.worstCpuMs = cpu - lastCpu;
        }
        lastWall = now;
        lastCpu = cpu;
    });
    DigitalReaderFrame* frame = nullptr;
    tick.start();
    lastWall = wall.nsecsElapsed() / 1e6;
    lastCpu = threadMs();
    // Opened from inside the loop, as a click pushes the reader: its making is one of the blocks.
    QTimer::singleShot(0, [&] {
        frame = new DigitalReaderFrame(
            QStringLiteral("Book"), QStringLiteral("epub"), QUrl::fromLocalFile(path),
            [](double, QString) -> QCoro::Task<void> { co_return; }, [] {});
        frame->resize(1400, 900);
        frame->show();
    });
    QElapsedTimer limit;
    limit.start();
    while (!(frame && settled(frame))) {
        if (limit.elapsed() > 120'000 || (frame && frame->findChild<QWidget*>("digital-reader-epub-error"))) {
            delete frame;
            return {};
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    result.readyMs = limit.elapsed();
    // A moment more: what the opening left for later turns counts too.
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    tick.stop();
    delete frame;
    QCoreApplication::processEvents();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const bench::ReaderBench bench(argc, argv);
    const QString baselinePath = bench.write(QStringLiteral("sample.epub"), opac::test::longSpineEpub(3));
    if (baselinePath.isEmpty())
        return 1;
    const QList<std::pair<QString, std::function<QByteArray()>>> kinds{
        {QStringLiteral("textbook, 3 chapters of 4 MB"),
         [] { return opac::test::largeChapterEpub(3, 4'000'000); }},
        {QStringLiteral("spine of 20,000 chapters"), [] { return opac::test::longSpineEpub(20'000); }},
        {QStringLiteral("picture book, 40 JPEG pages"), [] { return opac::test::imagePagesEpub(40); }},
        {QStringLiteral("vertical Japanese, 16 chapters"),
         [] { return opac::test::verticalJapaneseEpub(16, 20'000); }}};
    bool ok = true;
    int n = 0;
    for (const auto& [name, make] : kinds) {
        const QString path = bench.write(QStringLiteral("book%1.epub").arg(++n), make());
        if (path.isEmpty())
            return 1;
        std::vector<double> worst, base, cpu, ready;
        for (int run = 0; run < 3; ++run) {
            const Opening b = open(baselinePath);
            const Opening o = open(path);
            if (o.worstMs < 0 || b.worstMs < 0) {
                std::printf("bench_epub_open: %s did not open\n", qPrintable(name));
                ok = false;
                break;
            }
            worst.push_back(o.worstMs);
            base.push_back(b.worstMs);
            cpu.push_back(o.worstCpuMs);
            ready.push_back(o.readyMs);
        }
        if (worst.empty())
            continue;
        const bench::Samples w = bench::summarize(worst), r = bench::pairedRatios(worst, base);
        std::printf("bench_epub_open: %s: longest block %.1f ms (of it %.1f ms on the UI thread's CPU), "
                    "chapters in view ready after %.0f ms\n",
                    qPrintable(name), w.median, bench::summarize(cpu).median, bench::summarize(ready).median);
        bench::report({QStringLiteral("bench_epub_open"), name + QStringLiteral(", longest block"),
                       QStringLiteral("%1 ms").arg(w.median, 0, 'f', 1),
                       QStringLiteral("3 short chapters %1 ms").arg(bench::summarize(base).median, 0, 'f', 1),
                       r.median, r.spreadPercent(), QStringLiteral("< 100 ms"), w.median < 100});
    }
    return ok ? 0 : 1;
}
