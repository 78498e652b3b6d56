// 100,000 lines through OpacDiagnostics against plain appends of the same lines to a QFile.
// Prints the ratio (goal: <= 2). Standard error goes to /dev/null while the log runs.
#include "bench_env.h"

#include "core/opac_diagnostics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace opac;

namespace {

constexpr int kLines = 100000;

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
        file.flush();
    }
    return timer.nsecsElapsed();
}

qint64 logLines(const QStringList& lines) {
    QFile::remove(OpacDiagnostics::file());
    OpacDiagnostics::_resetForTesting();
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
    plainAppends(lines, plainPath); // warm-up
    logLines(lines);
    qint64 plain = 0;
    qint64 logged = 0;
    for (int round = 0; round < 3; ++round) {
        plain += plainAppends(lines, plainPath);
        logged += logLines(lines);
    }
    std::printf("bench_log: %d lines, 3 rounds\n", kLines);
    std::printf("  plain QFile appends:  %7.2f us per line\n", double(plain) / (3.0 * kLines) / 1000.0);
    std::printf("  OpacDiagnostics::log: %7.2f us per line\n", double(logged) / (3.0 * kLines) / 1000.0);
    std::printf("  ratio: %.2f (goal <= 2.00)\n", double(logged) / double(plain));
    return 0;
}
