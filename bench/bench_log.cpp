// Lines through OpacDiagnostics against plain appends of the same lines to a QFile, in pairs of
// 10,000 lines each taken one after the other; prints the median of the pairs' ratios with its
// spread (goal: <= 2). Standard error goes to /dev/null while the log runs.
#include "bench_env.h"
#include "bench_report.h"

#include "core/opac_diagnostics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace opac;

namespace {

constexpr int kLines = 10000;
// With 15 ratios the median falls on index 0.5 * 14 = 7 of the sorted list, a measured value; the
// quartiles fall at 3.5 and 10.5, halfway between two neighbours.
constexpr int kPairs = 15;

// Cycles through four messages by i % 4, so i = 6 gives the search line with page=6; the failure
// line carries no number and repeats unchanged.
QStringList sampleLines() {
    QStringList lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        switch (i % 4) {
        case 0:
            lines << QStringLiteral("API GET /catalog/%1 started").arg(i);
            break;
        case 1:
            lines << QStringLiteral("API GET /catalog/%1 completed status=200").arg(i);
            break;
        case 2:
            lines << QStringLiteral("Search submitted q=rain&page=%1&per_page=20").arg(i);
            break;
        default:
            lines << QStringLiteral("API POST /holds failed: Unable to complete this request.");
        }
    }
    return lines;
}

// Nanoseconds for opening a fresh file and appending every line, or -1 when it cannot be opened.
qint64 plainAppends(const QStringList& lines, const QString& path) {
    QFile::remove(path);
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return -1;
    for (const QString& line : lines) {
        QByteArray bytes = line.toUtf8();
        bytes.append('\n');
        file.write(bytes);
        // Hands each line to the system on its own; without this QFile would gather many lines
        // into one write and the baseline would cost less.
        file.flush();
    }
    return timer.nsecsElapsed();
}

qint64 logLines(const QStringList& lines) {
    QFile::remove(OpacDiagnostics::file());
    OpacDiagnostics::_resetForTesting();
    // Set up before the timer starts, so that the redirection is not counted.
    bench::QuietStderr quiet;
    QElapsedTimer timer;
    timer.start();
    for (const QString& line : lines)
        OpacDiagnostics::log(line);
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char** argv) {
    bench::isolate();
    QCoreApplication app(argc, argv);
    const QStringList lines = sampleLines();
    const QString plainPath = OpacDiagnostics::directory() + QStringLiteral("/plain.log");
    // A failure here goes unnoticed, but the first pair checks for it again.
    plainAppends(lines, plainPath); // warm-up
    logLines(lines);
    std::vector<double> plain, logged;
    for (int pair = 0; pair < kPairs; ++pair) {
        const qint64 p = plainAppends(lines, plainPath);
        if (p < 0) {
            std::printf("bench_log: could not measure: %s cannot be written\n", qPrintable(plainPath));
            return 1;
        }
        // Nanoseconds per run to microseconds per line: 17,000,000 / 10,000 / 1000 = 1.7.
        plain.push_back(double(p) / kLines / 1000.0);
        logged.push_back(double(logLines(lines)) / kLines / 1000.0);
    }
    // The log is the measured side, so a ratio above 1 means it is slower. This is the median of
    // ratios, which may differ from the quotient of the two medians printed beside it.
    const bench::Samples ratio = bench::pairedRatios(logged, plain);
    const bench::Samples p = bench::summarize(plain), l = bench::summarize(logged);
    std::printf("bench_log: %d pairs of %d lines (medians)\n", kPairs, kLines);
    bench::report({QStringLiteral("bench_log"), QStringLiteral("log lines"),
                   QStringLiteral("OpacDiagnostics::log %1 us per line").arg(l.median, 0, 'f', 2),
                   QStringLiteral("plain QFile appends %1 us per line").arg(p.median, 0, 'f', 2),
                   ratio.median, ratio.spreadPercent(), QStringLiteral("<= 2.00"), ratio.median <= 2.0});
    // A missed goal shows only in the report; the exit status stays 0.
    return 0;
}
