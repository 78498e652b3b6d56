// The installer's digest: a 200 MB random file through the download's verifier in 64 KiB chunks,
// against sha256sum on the same file in the same run. Prints MB/s and the ratio (goal: >= 0.8).
#include "bench_env.h"
#include "bench_report.h"

#include "update/opac_update.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>

using namespace opac;

namespace {

constexpr qint64 kSize = 200LL * 1024 * 1024;
constexpr qint64 kChunk = 64 * 1024;

bool writeRandomFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (qint64 written = 0; written < kSize; written += kChunk) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), kChunk / 4);
        if (file.write(chunk) != kChunk)
            return false;
    }
    return true;
}

// Seconds for the verifier, reading the file in download-sized chunks; the digest in `digest`.
double verifier(const QString& path, QString* digest) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QElapsedTimer timer;
    timer.start();
    OpacSha256 sha;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    qint64 n = 0;
    while ((n = file.read(chunk.data(), kChunk)) > 0)
        sha.add(QByteArrayView(chunk.constData(), n));
    *digest = sha.hexDigest();
    return timer.nsecsElapsed() / 1e9;
}

double sha256sum(const QString& path, QString* digest) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("sha256sum"), {path});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    *digest = QString::fromLatin1(process.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    bench::isolate();
    QCoreApplication app(argc, argv);
    const QString path = QDir::tempPath() + QStringLiteral("/update-hash.bin");
    if (!writeRandomFile(path)) {
        std::fprintf(stderr, "update_hash: cannot write %s\n", qPrintable(path));
        return 1;
    }
    // Each measured five times in turn; the file is in the page cache for both.
    std::vector<double> ourRuns, theirRuns;
    QString ourDigest, theirDigest;
    for (int round = 0; round < 5; ++round) {
        ourRuns.push_back(verifier(path, &ourDigest));
        theirRuns.push_back(sha256sum(path, &theirDigest));
    }
    const double ours = *std::min_element(ourRuns.begin(), ourRuns.end());
    const double theirs = *std::min_element(theirRuns.begin(), theirRuns.end());
    QFile::remove(path);
    if (ours <= 0 || theirs <= 0 || ourDigest != theirDigest) {
        std::fprintf(stderr, "update_hash: measurement failed (digests %s / %s)\n", qPrintable(ourDigest),
                     qPrintable(theirDigest));
        return 1;
    }
    const double mb = kSize / (1024.0 * 1024.0);
    // A speed ratio: sha256sum's time over ours, pair by pair.
    const bench::Samples ratio = bench::pairedRatios(theirRuns, ourRuns);
    std::printf("bench_update_hash: 200 MB, 5 pairs (medians)\n");
    bench::report(
        {QStringLiteral("bench_update_hash"), QStringLiteral("installer digest"),
         QStringLiteral("verifier %1 MB/s").arg(mb / bench::summarize(ourRuns).median, 0, 'f', 0),
         QStringLiteral("sha256sum %1 MB/s").arg(mb / bench::summarize(theirRuns).median, 0, 'f', 0),
         ratio.median, ratio.spreadPercent(), QStringLiteral(">= 0.8"), ratio.median >= 0.8});
    return 0;
}
