#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

// Shared by the benchmarks: the median of a set of samples with its spread, and the record of each
// figure for the summary table that scripts/bench prints at its end.
namespace opac::bench {

struct Samples {
    double median = 0;
    double low = 0;  // the lower quartile
    double high = 0; // the upper quartile
    std::size_t count = 0;
    // The middle half of the samples as a share of the median, in per cent: how far one run's
    // median may be from the next.
    double spreadPercent() const { return median > 0 ? 100.0 * (high - low) / median : 0; }
};

inline double quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty())
        return 0;
    const double at = q * double(sorted.size() - 1);
    const std::size_t below = std::size_t(at);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (at - double(below));
}

inline Samples summarize(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    Samples s;
    s.count = values.size();
    s.median = quantile(values, 0.5);
    s.low = quantile(values, 0.25);
    s.high = quantile(values, 0.75);
    return s;
}

// Ratios taken pair by pair (each sample of `measured` against the baseline sample taken beside it),
// so that a machine whose speed drifts during the run moves both sides of each pair alike.
inline Samples pairedRatios(const std::vector<double>& measured, const std::vector<double>& baseline) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(measured.size(), baseline.size()); ++i) {
        if (baseline[i] > 0)
            ratios.push_back(measured[i] / baseline[i]);
    }
    return summarize(ratios);
}

// One figure: printed as "  <figure>: <value>, <baseline>, ratio <r> (+-<spread> %) (goal <goal>: met)"
// and, when OPAC_BENCH_SUMMARY names a file, appended to it as one tab-separated line.
struct Figure {
    QString bench;    // "bench_log"
    QString name;     // "100,000 lines"
    QString value;    // "3.1 us per line"
    QString baseline; // "plain QFile appends 1.7 us per line"
    double ratio = 0;
    double spreadPercent = -1; // of the ratio; negative when there is none
    QString goal;              // "<= 2.00"
    bool met = false;
};

inline void report(const Figure& f) {
    const QString spread =
        f.spreadPercent >= 0 ? QStringLiteral(" (spread %1 %)").arg(f.spreadPercent, 0, 'f', 1) : QString();
    std::printf("  %s: %s; %s; ratio %.2f%s (goal %s: %s)\n", qPrintable(f.name), qPrintable(f.value),
                qPrintable(f.baseline), f.ratio, qPrintable(spread), qPrintable(f.goal),
                f.met ? "met" : "MISSED");
    std::fflush(stdout);
    const QByteArray path = qgetenv("OPAC_BENCH_SUMMARY");
    if (path.isEmpty())
        return;
    QFile summary(QString::fromLocal8Bit(path));
    if (!summary.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const auto clean = [](QString text) { return text.replace(QLatin1Char('\t'), QLatin1Char(' ')); };
    const QStringList fields{
        clean(f.bench),
        clean(f.name),
        clean(f.value),
        clean(f.baseline),
        QString::number(f.ratio, 'f', 2) +
            (f.spreadPercent >= 0 ? QStringLiteral(" +-%1%").arg(f.spreadPercent, 0, 'f', 0) : QString()),
        clean(f.goal),
        f.met ? QStringLiteral("met") : QStringLiteral("MISSED")};
    summary.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
}

} // namespace opac::bench
