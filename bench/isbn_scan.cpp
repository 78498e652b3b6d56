// One 1280 x 720 NV12 camera frame without a code through the ISBN scanner's frame path (the
#include "bench_report.h"
// feature module's pushFrame: map, Y plane, EAN-13 decode), against zxing-cpp's ReadBarcodes with
// the same hints on the same Y plane. Prints the ratio (goal: <= 1.2).
#define ZX_USE_UTF8 1

#include "catalog/isbn_scanner_backend.h"
#include "feature_modules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <ZXing/ReadBarcode.h>

#include <cstdio>
#include <cstring>

using namespace opac;

namespace {

// Each timing covers this many frames, and its total is divided by the same number, so both sides
// come out as time per frame.
constexpr int kFrames = 60;

// A frame with texture but no code: soft noise over a grey gradient, as a camera sees a table.
QVideoFrame sampleFrame() {
    const QSize size(1280, 720);
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_NV12));
    // The plane pointers and strides used below are valid only while the frame is mapped.
    frame.map(QVideoFrame::WriteOnly);
    // A fixed seed gives the same noise, and so the same pixels, in every run.
    QRandomGenerator random(42);
    for (int y = 0; y < size.height(); ++y) {
        // Rows are stepped by the plane's stride, which may be larger than the 1280 visible
        // pixels.
        uchar* row = frame.bits(0) + y * frame.bytesPerLine(0);
        // Brightness stays within a byte: the gradient adds at most (1279 + 719) / 30 = 66 and the
        // noise at most 23, so values run from 90 to 179.
        for (int x = 0; x < size.width(); ++x)
            row[x] = uchar(90 + (x + y) / 30 + int(random.bounded(24)));
    }
    // NV12 keeps its interleaved chroma in a second plane of half the height, here 360 rows; 128
    // is neutral, which leaves the picture grey.
    std::memset(frame.bits(1), 128, size_t(frame.bytesPerLine(1) * size.height() / 2));
    frame.unmap();
    return frame;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    engine::setFeatureModuleFolder(QStringLiteral(OPAC_BENCH_DATA_DIR));
    QString error;
    auto scanner = engine::createFeature<IsbnScannerBackend>(QStringLiteral("opac_scanner"),
                                                             "opacCreateIsbnScannerBackend", &error);
    if (!scanner) {
        std::fprintf(stderr, "bench_isbn_scan: %s\n", qPrintable(error));
        return 1;
    }
    int detections = 0;
    // Counts over the whole run, warm-up included; the verdict at the end needs it to be zero.
    scanner->setHandlers([&detections](const IsbnDetection&) { ++detections; }, {});
    const QVideoFrame frame = sampleFrame();

    // The same plane and hints as the scanner's decoder.
    QVideoFrame mapped = frame;
    mapped.map(QVideoFrame::ReadOnly);
    // A deep copy, row padding included, so the pixels outlast the unmap below.
    const QByteArray plane(reinterpret_cast<const char*>(mapped.bits(0)),
                           mapped.bytesPerLine(0) * frame.height());
    // Read before the unmap, since the stride is valid only while mapped.
    const int stride = mapped.bytesPerLine(0);
    mapped.unmap();
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::EAN13);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryDownscale(true);
    // The view only points into `plane`, which must therefore outlive it and stay unchanged.
    const ZXing::ImageView view(reinterpret_cast<const uint8_t*>(plane.constData()), frame.width(),
                                frame.height(), ZXing::ImageFormat::Lum, stride);

    const auto bare = [&] {
        QElapsedTimer timer;
        timer.start();
        int found = 0;
        for (int i = 0; i < kFrames; ++i)
            found += int(ZXing::ReadBarcodes(view, hints).size());
        return std::pair{timer.nsecsElapsed(), found};
    };
    const auto path = [&] {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kFrames; ++i)
            scanner->pushFrame(frame);
        return timer.nsecsElapsed();
    };
    bare();
    path(); // warm-up
    std::vector<double> baseline, measured;
    for (int round = 0; round < 7; ++round) {
        // Nanoseconds for the batch become milliseconds per frame: 120,000,000 ns / 60 / 1e6 = 2
        // ms.
        baseline.push_back(bare().first / double(kFrames) / 1e6);
        measured.push_back(path() / double(kFrames) / 1e6);
    }
    // Entries with the same index come from the same round, run back to back, so a slow spell of
    // the machine tends to touch both.
    const opac::bench::Samples ratio = opac::bench::pairedRatios(measured, baseline);
    std::printf("bench_isbn_scan: %d frames of 1280 x 720 NV12 without a code, 7 pairs (medians)%s\n",
                kFrames, detections ? "  (codes found in a frame without one!)" : "");
    // The goal needs both conditions: a ratio of 1.1 with one detection still misses it.
    opac::bench::report(
        {QStringLiteral("bench_isbn_scan"), QStringLiteral("camera frame without a code"),
         QStringLiteral("scanner frame path %1 ms").arg(opac::bench::summarize(measured).median, 0, 'f', 2),
         QStringLiteral("zxing on the Y plane %1 ms").arg(opac::bench::summarize(baseline).median, 0, 'f', 2),
         ratio.median, ratio.spreadPercent(), QStringLiteral("<= 1.20"), ratio.median <= 1.2 && !detections});
    return 0;
}
