// The digital cache on 300 MB: its streaming encrypt and decrypt stages into a discarding device
// against `openssl speed -evp aes-256-gcm -bytes 16384` of the same run (goal: >= 0.8 each), and a
// whole materialize of a 300 MB entry on real files against a plain QSaveFile copy of the same bytes
// on the same file system (goal: >= 0.8), with the growth of peak memory (VmHWM) during it (goal:
// under 64 MiB); and a whole cache of 300 MB from the sandbox against the plain download path into a
// QSaveFile (goal: >= 0.8), with the growth of peak memory during the cache (goal: under 64 MiB; the
// sandbox makes the payload as it sends it, so it holds no copy of it in this process).
#include "bench_env.h"
#include "bench_report.h"

#include "core/opac_download.h"
#include "core/opac_platform.h"
#include "digital/digital_cache.h"
#include "plugin_registrar.h"
#include "sandbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace opac;

namespace {

constexpr qint64 kSize = 300LL * 1000 * 1000;
constexpr qint64 kPiece = 16 * 1024 * 1024;
constexpr qint64 kChunk = 256 * 1024;
constexpr int kRounds = 5;
// The whole materialize and its plain copy write to the disk, whose speed other work moves most:
// more pairs of them.
constexpr int kCopyRounds = 9;

// Takes every byte and keeps none.
class Discard : public QIODevice {
public:
    Discard() { open(QIODevice::WriteOnly); }
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override { return size; }
};

// Random bytes behind a WAV file's header: the cache keeps only content of the format it claims.
QByteArray randomBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    std::memcpy(bytes.data(), "RIFF\xff\xff\xff\xffWAVEfmt ", 16);
    return bytes;
}

// Feeds kSize bytes of `piece`, 256 KiB at a time as the network and files do; seconds taken.
template <typename Stage> double feed(Stage& stage, const QByteArray& piece) {
    QElapsedTimer timer;
    timer.start();
    for (qint64 fed = 0; fed < kSize;) {
        for (qint64 at = 0; at < piece.size() && fed < kSize; at += kChunk, fed += kChunk)
            stage.update(piece.constData() + at, qMin(kChunk, kSize - fed));
    }
    stage.finish();
    return timer.nsecsElapsed() / 1e9;
}

double opensslBytesPerSecond() {
    QProcess process;
    process.start(QStringLiteral("openssl"),
                  {QStringLiteral("speed"), QStringLiteral("-evp"), QStringLiteral("aes-256-gcm"),
                   QStringLiteral("-bytes"), QStringLiteral("16384"), QStringLiteral("-seconds"),
                   QStringLiteral("1"), QStringLiteral("-mr")});
    if (!process.waitForFinished(-1))
        return -1;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("+F:") && line.contains(":AES-256-GCM:"))
            return line.split(':').value(3).toDouble();
    }
    return -1;
}

qint64 peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Seconds for a plain copy through a QSaveFile (committed, so flushed to disk as the cache's is).
double plainCopy(const QString& from, const QString& to) {
    QElapsedTimer timer;
    timer.start();
    QFile in(from);
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return -1;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    qint64 n = 0;
    while ((n = in.read(chunk.data(), kChunk)) > 0)
        out.write(chunk.constData(), n);
    if (!out.commit())
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

QCoro::Task<int> run() {
    const double openssl = opensslBytesPerSecond();
    if (openssl <= 0) {
        std::printf("digital_cache: openssl speed gave no figure\n");
        co_return 1;
    }
    const QByteArray key(32, '\7'), nonce(12, '\1'), tag(16, '\2');
    const QByteArray piece = randomBytes(kPiece);
    std::vector<double> encrypts, decrypts;
    for (int round = 0; round < kRounds; ++round) {
        Discard sink;
        DigitalCacheEncryptor encryptor(&sink, key, nonce);
        encrypts.push_back(feed(encryptor, piece));
        DigitalCacheDecryptor decryptor(&sink, key, nonce,
                                        tag); // the tag fails at the end: only speed counts
        decrypts.push_back(feed(decryptor, piece));
    }
    const bench::Samples encrypt = bench::summarize(encrypts), decrypt = bench::summarize(decrypts);

    // A 300 MB entry written as the cache writes it, then opened by the cache.
    DigitalCache& cache = DigitalCache::instance();
    QDir().mkpath(cache.cacheFolder());
    const QString plain = QDir::tempPath() + QStringLiteral("/digital-cache-plain.bin");
    {
        QFile plainFile(plain);
        QSaveFile bin(cache.cacheFolder() + QStringLiteral("/42--1.bin"));
        if (!plainFile.open(QIODevice::WriteOnly) || !bin.open(QIODevice::WriteOnly))
            co_return 1;
        DigitalCacheEncryptor encryptor(&bin, key, nonce);
        for (qint64 written = 0; written < kSize; written += kPiece) {
            const qint64 n = qMin(kPiece, kSize - written);
            plainFile.write(piece.constData(), n);
            encryptor.update(piece.constData(), n);
        }
        const QByteArray realTag = encryptor.finish();
        bin.seek(12);
        bin.write(realTag);
        if (!bin.commit())
            co_return 1;
        QFile json(cache.cacheFolder() + QStringLiteral("/42--1.json"));
        json.open(QIODevice::WriteOnly);
        json.write(R"({"memberId":"42","loanId":"1","expiresAt":"2999-01-01T00:00:00.000Z","format":"wav"})");
    }
    // Rounds of each, interleaved: both read from the page cache and end in a commit.
    std::vector<double> materializes, copies;
    qint64 growthKiB = 0;
    bool same = true;
    for (int round = 0; round < kCopyRounds; ++round) {
        const qint64 peakBefore = peakKiB();
        QElapsedTimer timer;
        timer.start();
        const std::optional<QUrl> copy =
            co_await cache.materialize(QStringLiteral("1"), QStringLiteral("42"));
        materializes.push_back(timer.nsecsElapsed() / 1e9);
        growthKiB = std::max(growthKiB, peakKiB() - peakBefore);
        same = same && copy && QFileInfo(copy->toLocalFile()).size() == kSize;
        copies.push_back(plainCopy(plain, QDir::tempPath() + QStringLiteral("/digital-cache-copy.bin")));
        if (copies.back() <= 0)
            break;
    }
    const double copied = copies.back();
    co_await cache.purgeAll();
    QFile::remove(plain);
    QFile::remove(QDir::tempPath() + QStringLiteral("/digital-cache-copy.bin"));
    if (!same || copied <= 0) {
        std::printf("digital_cache: materialize or the plain copy failed\n");
        co_return 1;
    }

    // The whole download of 300 MB from the sandbox: the cache (encrypting into its entry) against the
    // plain download path into a QSaveFile, best of two each.
    sandbox::Sandbox box;
    if (!box.start())
        co_return 1;
    // The random piece, then 'Z' to 300 MB: made piece by piece as it is sent.
    const std::string head = piece.toStdString();
    box.route("GET", "/content/300mb", [&head](const sandbox::RecordedRequest&, sandbox::Sandbox&) {
        sandbox::Response response;
        response.contentType = "application/octet-stream";
        sandbox::Stream stream;
        stream.chunkSize = 256 * 1024;
        stream.generatedSize = size_t(kSize);
        stream.generate = [&head](size_t offset, char* out, size_t size) {
            const size_t fromHead = offset < head.size() ? std::min(size, head.size() - offset) : 0;
            std::memcpy(out, head.data() + std::min(offset, head.size()), fromHead);
            std::memset(out + fromHead, 0x5a, size - fromHead);
        };
        response.stream = std::move(stream);
        return response;
    });
    const QUrl url(QString::fromStdString(box.baseUrl()) + QStringLiteral("/content/300mb"));
    std::vector<double> cacheds, downloads;
    qint64 cacheGrowthKiB = 0;
    for (int round = 0; round < 3; ++round) {
        const qint64 peakBefore = peakKiB();
        QElapsedTimer timer;
        timer.start();
        co_await cache.cache(url, QDateTime::currentDateTimeUtc().addDays(1), QStringLiteral("wav"),
                             QStringLiteral("2"), QStringLiteral("42"));
        cacheds.push_back(timer.nsecsElapsed() / 1e9);
        cacheGrowthKiB = std::max(cacheGrowthKiB, peakKiB() - peakBefore);
        OpacDownloadRequest request;
        request.url = url;
        request.targetPath = QDir::tempPath() + QStringLiteral("/digital-cache-download.bin");
        timer.restart();
        co_await opacDownloadToFile(request);
        downloads.push_back(timer.nsecsElapsed() / 1e9);
    }
    QFile::remove(QDir::tempPath() + QStringLiteral("/digital-cache-download.bin"));
    box.stop();
    co_await cache.purgeAll();

    const double mb = kSize / 1e6;
    const bench::Samples cached = bench::summarize(cacheds), downloaded = bench::summarize(downloads);
    const bench::Samples materialized = bench::summarize(materializes),
                         plainCopied = bench::summarize(copies);
    // Speed ratios: the baseline's time over ours, pair by pair.
    const bench::Samples cacheRatio = bench::pairedRatios(downloads, cacheds);
    const bench::Samples wholeRatio = bench::pairedRatios(copies, materializes);
    const double encryptRatio = kSize / encrypt.median / openssl,
                 decryptRatio = kSize / decrypt.median / openssl;
    const auto rate = [mb](const char* what, double seconds) {
        return QStringLiteral("%1 %2 MB/s").arg(QLatin1String(what)).arg(mb / seconds, 0, 'f', 0);
    };
    std::printf("bench_digital_cache: 300 MB, %d rounds, %d of the materialize (medians)\n", kRounds,
                kCopyRounds);
    bench::report({QStringLiteral("bench_digital_cache"), QStringLiteral("cache 300 MB from the sandbox"),
                   rate("cache", cached.median), rate("plain download into a QSaveFile", downloaded.median),
                   cacheRatio.median, cacheRatio.spreadPercent(), QStringLiteral(">= 0.8"),
                   cacheRatio.median >= 0.8});
    bench::report({QStringLiteral("bench_digital_cache"), QStringLiteral("cache, peak memory growth"),
                   QStringLiteral("%1 MiB").arg(cacheGrowthKiB / 1024.0, 0, 'f', 1), QStringLiteral("-"),
                   cacheGrowthKiB / 1024.0 / 64, -1, QStringLiteral("< 64 MiB"), cacheGrowthKiB < 64 * 1024});
    bench::report({QStringLiteral("bench_digital_cache"), QStringLiteral("encrypt stage"),
                   rate("encrypt", encrypt.median),
                   QStringLiteral("openssl speed %1 MB/s").arg(openssl / 1e6, 0, 'f', 0), encryptRatio,
                   encrypt.spreadPercent(), QStringLiteral(">= 0.8"), encryptRatio >= 0.8});
    bench::report({QStringLiteral("bench_digital_cache"), QStringLiteral("decrypt stage"),
                   rate("decrypt", decrypt.median),
                   QStringLiteral("openssl speed %1 MB/s").arg(openssl / 1e6, 0, 'f', 0), decryptRatio,
                   decrypt.spreadPercent(), QStringLiteral(">= 0.8"), decryptRatio >= 0.8});
    bench::report({QStringLiteral("bench_digital_cache"), QStringLiteral("materialize 300 MB"),
                   rate("materialize", materialized.median), rate("plain QSaveFile copy", plainCopied.median),
                   wholeRatio.median, wholeRatio.spreadPercent(), QStringLiteral(">= 0.8"),
                   wholeRatio.median >= 0.8});
    bench::report({QStringLiteral("bench_digital_cache"), QStringLiteral("materialize, peak memory growth"),
                   QStringLiteral("%1 MiB").arg(growthKiB / 1024.0, 0, 'f', 1), QStringLiteral("-"),
                   growthKiB / 1024.0 / 64, -1, QStringLiteral("< 64 MiB"), growthKiB < 64 * 1024});
    co_return 0;
}

} // namespace

int main(int argc, char** argv) {
    bench::isolate();
    QCoreApplication app(argc, argv);
    bench::MemorySecureStorage storage;
    storage.values.insert(DigitalCache::kKeyName,
                          QString::fromLatin1(QByteArray(32, '\7').toBase64(QByteArray::Base64UrlEncoding)));
    engine::PluginRegistrar registrar;
    registrar.registerSecureStorage(&storage);
    OpacPlatform::setRegistrar(&registrar);
    int status = 1;
    QTimer::singleShot(0, [&] {
        // A stage that fails ends the run with its reason, rather than leaving it waiting.
        QCoro::connect(
            []() -> QCoro::Task<int> {
                try {
                    co_return co_await run();
                } catch (const std::exception& error) {
                    std::printf("digital_cache: could not measure: %s\n", error.what());
                    co_return 1;
                }
            }(),
            &app,
            [&](int result) {
                status = result;
                app.quit();
            });
    });
    bench::QuietStderr quiet;
    app.exec();
    return status;
}
