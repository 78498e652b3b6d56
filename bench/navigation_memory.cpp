// Hours of use: the signed-in window driven through the shell's round (home, a search, a title route,
// the account and its current loans, the notifications, the digital shelf and the library) for many
// rounds, with the heap in use (glibc's mallinfo2) and the live widgets after each. Caches fill in
// the first rounds; after that, every round leaves what it found. Baseline: the heap in use after
// round 20, the level the later rounds must keep.
// Goal: growth after round 20 of at most 1 KB a round (the least-squares slope over the later rounds).
#include "bench_report.h"

#include "core/opac_platform.h"
#include "fake_plugins.h"
#include "sandbox.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "shell/opac_login_experience.h"
#include "shell_rounds.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#define Q_TEST_QPIXMAPCACHE // for totalUsed(): how much of the heap the shared picture cache holds
#include <QPixmapCache>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace opac;

namespace {

constexpr int kLevelRound = 20;
constexpr double kGoalBytesPerRound = 1024;

double heapInUse() {
    return double(mallinfo2().uordblks);
}

// Bytes per round: the least-squares slope of `values` against their round numbers.
double slope(const std::vector<double>& rounds, const std::vector<double>& values) {
    const double n = double(values.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sx += rounds[i];
        sy += values[i];
        sxx += rounds[i] * rounds[i];
        sxy += rounds[i] * values[i];
    }
    const double d = n * sxx - sx * sx;
    return d > 0 ? (n * sxy - sx * sy) / d : 0;
}

// Processes events until `done` holds, at most 30 s.
template <typename Done> void spinFor(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv) {
    test::isolateTestEnvironment();
    QApplication app(argc, argv);
    // OPAC_BENCH_ROUNDS: another number of rounds (fewer than 30 print the rounds without a figure).
    const int asked = qEnvironmentVariableIntValue("OPAC_BENCH_ROUNDS");
    const int rounds = asked > 0 ? asked : 120;
    test::FakePlatform platform;
    OpacPlatform::setRegistrar(&platform.registrar);
    sandbox::Sandbox box;
    if (!box.start()) {
        std::fprintf(stderr, "bench_navigation_memory: the sandbox did not start\n");
        return 1;
    }
    OpacPlatform::setConfig({QString::fromStdString(box.baseUrl()), QString(), QStringLiteral("bench")});

    OpacApp root;
    root.resize(1400, 900);
    root.show();
    root.start();
    HomeShell* shell = nullptr;
    {
        auto* login = [&]() -> OpacLoginExperience* {
            OpacLoginExperience* found = nullptr;
            spinFor([&] { return (found = qobject_cast<OpacLoginExperience*>(root.currentScreen())); });
            return found;
        }();
        if (!login) {
            std::fprintf(stderr, "bench_navigation_memory: no sign-in screen\n");
            return 1;
        }
        login->panel()->identifierInput()->setText(QStringLiteral("CL-000417"));
        login->panel()
            ->findChild<QLineEdit*>(QStringLiteral("login-password"))
            ->setText(QStringLiteral("reading-2026"));
        login->panel()->submit();
        spinFor([&] { return (shell = qobject_cast<HomeShell*>(root.currentScreen())); });
        if (!shell || !test::settleNetwork()) {
            std::fprintf(stderr, "bench_navigation_memory: the member was not signed in\n");
            return 1;
        }
    }

    std::printf("  round  heap in use (KB)  picture cache (MiB)  widgets  objects under the shell\n");
    std::vector<double> at, heap;
    for (int round = 1; round <= rounds; ++round) {
        if (!test::shellRound(*shell)) {
            std::fprintf(stderr, "bench_navigation_memory: round %d did not settle\n", round);
            return 1;
        }
        box.clearRequests(); // the sandbox's own record of what was asked: not the program's memory
        const double used = heapInUse();
        const int widgets = int(QApplication::allWidgets().size());
        const int objects = int(shell->findChildren<QObject*>().size());
        if (round <= 5 || round % 10 == 0)
            std::printf("  %5d  %16.1f  %19d  %7d  %d\n", round, used / 1024, QPixmapCache::totalUsed(),
                        widgets, objects);
        std::fflush(stdout);
        if (round >= kLevelRound) {
            at.push_back(round);
            heap.push_back(used);
        }
    }
    if (heap.size() < 10)
        return 0;
    const double growth = slope(at, heap);
    const double level = heap.front();
    bench::report(
        {QStringLiteral("bench_navigation_memory"),
         QStringLiteral("heap growth per round after round %1 (%2 rounds)").arg(kLevelRound).arg(rounds),
         QStringLiteral("%1 bytes a round").arg(growth, 0, 'f', 0),
         QStringLiteral("heap in use after round %1: %2 KB").arg(kLevelRound).arg(level / 1024, 0, 'f', 0),
         level > 0 ? growth / level : 0, -1, QStringLiteral("<= 1 KB a round"),
         growth <= kGoalBytesPerRound});
    return 0;
}
