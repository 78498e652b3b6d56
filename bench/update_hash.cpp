// The installer's digest: a 200 MB random file through the download's verifier in 64 KiB chunks,
// against sha256sum on the same file in the same run. Prints MB/s and the ratio (goal: >= 0.8).
#include "bench_env.h"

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
    // Each measured three times, the best kept; the file is in the page cache for both.
    double ours = 1e9, theirs = 1e9;
    QString ourDigest, theirDigest;
    for (int round = 0; round < 3; ++round) {
        ours = std::min(ours, verifier(path, &ourDigest));
        theirs = std::min(theirs, sha256sum(path, &theirDigest));
    }
    QFile::remove(path);
    if (ours <= 0 || theirs <= 0 || ourDigest != theirDigest) {
        std::fprintf(stderr, "update_hash: measurement failed (digests %s / %s)\n", qPrintable(ourDigest),
                     qPrintable(theirDigest));
        return 1;
    }
    const double mb = kSize / (1024.0 * 1024.0);
    const double ratio = theirs / ours;
    std::printf("update_hash: verifier %.0f MB/s, sha256sum %.0f MB/s, ratio %.2f (goal >= 0.8) %s\n",
                mb / ours, mb / theirs, ratio, ratio >= 0.8 ? "ok" : "MISSED");
    return 0;
}
