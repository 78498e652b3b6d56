// Start-up benchmark: from process start to the first drawn frame of vellora_opac, and its resident
// memory then, each as a ratio to a bare Qt Widgets window started the same way in the same run.
//   bench_startup [runs [host program]]
// On a machine that other work keeps busy, the elapsed times mostly measure the waits for a processor
// (the ratio then swings from run to run); run it as `chrt -f 20 bench_startup` where that is allowed,
// so that both programs get the processor as on an idle desktop. The processor time line stays
// steady either way.
#include "bench_report.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Sample {
    double ms = 0;
    long rssKb = 0;
    double cpuMs = 0;
};

// One start: the time until the program's first-frame line arrives, and the memory it reports.
std::optional<Sample> measure(const QString& program, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    // The marker comes on standard error: waitForReadyRead() waits for the read channel only, and on
    // the standard output it would return only when the program ends, after the marker.
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return std::nullopt;
    static const QRegularExpression marker(
        QStringLiteral("OPAC_FIRST_FRAME elapsed_ms=\\S+ rss_kb=(\\d+)(?: cpu_ms=([0-9.]+))?"));
    QByteArray err;
    std::optional<Sample> sample;
    while (!sample && process.state() != QProcess::NotRunning && clock.elapsed() < 30000) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
        const auto match = marker.match(QString::fromUtf8(err));
        if (match.hasMatch())
            sample =
                Sample{clock.nsecsElapsed() / 1e6, match.captured(1).toLong(), match.captured(2).toDouble()};
    }
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    if (!sample)
        std::fprintf(stderr, "bench_startup: no first frame from %s:\n%s\n", qPrintable(program),
                     err.constData());
    return sample;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 60;

    // Both programs get the same fresh folders and the same platform.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        env.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
        QDir().mkpath(home.filePath(QString::fromLatin1(name)));
    }
    // The runtime folder is a memory file system on a desktop (/run/user/<uid>): /dev/shm where there
    // is one, so that neither program waits for a disk's journal there.
    const QString shm = QStringLiteral("/dev/shm");
    QTemporaryDir runtime(QFileInfo(shm).isWritable()
                              ? shm + QStringLiteral("/opac-bench-XXXXXX")
                              : home.filePath(QStringLiteral("XDG_RUNTIME_DIR-XXXXXX")));
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("OPAC_BENCH_FIRST_FRAME"), QStringLiteral("1"));

    const QString host = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(OPAC_HOST_EXECUTABLE);
    const QString baseline = QStringLiteral(OPAC_BASELINE_EXECUTABLE);
    // One start of each first, so that both find the libraries in the page cache.
    if (!measure(host, env) || !measure(baseline, env))
        return 1;
    std::vector<double> hostMs, hostRss, hostCpu, baseMs, baseRss, baseCpu;
    for (int i = 0; i < runs; ++i) {
        const auto h = measure(host, env);
        const auto b = measure(baseline, env);
        if (!h || !b)
            return 1;
        hostMs.push_back(h->ms), hostRss.push_back(h->rssKb), hostCpu.push_back(h->cpuMs);
        baseMs.push_back(b->ms), baseRss.push_back(b->rssKb), baseCpu.push_back(b->cpuMs);
    }
    using opac::bench::Figure;
    using opac::bench::pairedRatios;
    using opac::bench::summarize;
    // Each start of the program is paired with the bare window's start that follows it.
    const auto time = pairedRatios(hostMs, baseMs), memory = pairedRatios(hostRss, baseRss),
               cpu = pairedRatios(hostCpu, baseCpu);
    const double tHost = summarize(hostMs).median, tBase = summarize(baseMs).median;
    const double mHost = summarize(hostRss).median, mBase = summarize(baseRss).median;
    const double cHost = summarize(hostCpu).median, cBase = summarize(baseCpu).median;
    std::printf("bench_startup: %d pairs of starts (medians), QT_QPA_PLATFORM=%s\n", runs,
                qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))));
    opac::bench::report(Figure{QStringLiteral("bench_startup"), QStringLiteral("time to first frame"),
                               QStringLiteral("vellora_opac %1 ms").arg(tHost, 0, 'f', 1),
                               QStringLiteral("bare Qt window %1 ms").arg(tBase, 0, 'f', 1), time.median,
                               time.spreadPercent(), QStringLiteral("<= 1.30"), time.median <= 1.3});
    opac::bench::report(Figure{QStringLiteral("bench_startup"), QStringLiteral("resident memory then"),
                               QStringLiteral("vellora_opac %1 kB").arg(mHost, 0, 'f', 0),
                               QStringLiteral("bare Qt window %1 kB").arg(mBase, 0, 'f', 0), memory.median,
                               memory.spreadPercent(), QStringLiteral("<= 1.25"), memory.median <= 1.25});
    // The processor time is not the goal, but it stays steady where other work competes for the processors.
    std::printf("  processor time until then: vellora_opac %.1f ms, bare Qt window %.1f ms, ratio %.2f "
                "(spread %.1f %%)\n",
                cHost, cBase, cpu.median, cpu.spreadPercent());
    return 0;
}
