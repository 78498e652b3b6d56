// Hours of use: the signed-in window driven through many rounds of what a member does, with the heap
// in use (glibc's mallinfo2) after each. Three phases, one after the other in the same window:
// - the shell's round (home, a search, a title route, the account and its current loans, the
//   notifications, the digital shelf and the library), with the picture cache and the live widgets;
// - a lent PDF and a lent EPUB opened from the digital shelf in the reader and closed again;
// - a sign-out and a sign-in.
// Caches fill in the first rounds; after that, every round leaves what it found. Baseline of each
// phase: the heap in use after its round 20, the level the later rounds must keep.
// Goal of each: growth after round 20 of at most 1 KB a round (the least-squares slope over the later
// rounds). Bounded caches inside Qt fill up for a while and then drop
// some 100 KB at once: a phase runs long enough to take in more than one such turn, or its figure
// depends on where in the turn it stopped. The sandbox backend runs as its own program, as scripts/run starts
// it: its worker threads (each with glibc's cache of freed blocks) and its records are not the program's
// heap.
#include "bench_report.h"

#include "core/opac_platform.h"
#include "digital/digital_document_reader.h"
#include "digital/digital_reader_frame.h"
#include "fake_plugins.h"
#include "feature_modules.h"
#include "opac_test_util.h"
#include "shell/home_shell.h"
#include "shell/opac_app.h"
#include "shell/opac_login_experience.h"
#include "shell_rounds.h"
#include "test_support.h"
#include "widgets/opac_page_context.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#define Q_TEST_QPIXMAPCACHE // for totalUsed(): how much of the heap the shared picture cache holds
#include <QPixmapCache>
#include <QProcess>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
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

// Processes events until `done` holds, at most 30 s; whether it held.
bool spinFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Every request answered, nothing on the pool and nothing left to delete.
bool settle() {
    return test::settleNetwork() && spinFor([] { return test::programIdle(); }) && test::settleNetwork();
}

// The sign-in screen filled in and sent; the shell once it stands.
HomeShell* signIn(OpacApp& root) {
    OpacLoginExperience* login = nullptr;
    if (!spinFor([&] { return (login = qobject_cast<OpacLoginExperience*>(root.currentScreen())); }))
        return nullptr;
    login->panel()->identifierInput()->setText(QStringLiteral("CL-000417"));
    login->panel()
        ->findChild<QLineEdit*>(QStringLiteral("login-password"))
        ->setText(QStringLiteral("reading-2026"));
    login->panel()->submit();
    HomeShell* shell = nullptr;
    if (!spinFor([&] { return (shell = qobject_cast<HomeShell*>(root.currentScreen())); }) || !settle())
        return nullptr;
    return shell;
}

// The loan's read button on the digital shelf pressed, its reader waited for until its document is
// shown (a PDF's first page drawn, an EPUB's chapters read), and closed again.
bool readAndClose(HomeShell& shell, const QString& loanId) {
    shell._selectDestination(destination::kDigitalLibrary);
    QAbstractButton* read = nullptr;
    if (!spinFor([&] {
            QWidget* page = shell.currentPage();
            read = page ? page->findChild<QAbstractButton*>(QStringLiteral("digital-loan-read-") + loanId)
                        : nullptr;
            return read && read->isEnabled() && test::programIdle();
        })) {
        std::fprintf(stderr, "bench_navigation_memory: no read button for %s\n", qPrintable(loanId));
        return false;
    }
    read->click();
    DigitalDocumentReaderPage* reader = nullptr;
    if (!spinFor([&] {
            reader = qobject_cast<DigitalDocumentReaderPage*>(shell.routes()->topRoute());
            if (!reader)
                return false;
            DigitalReaderFrame* frame = reader->frame();
            return frame->isPdf() ? frame->loadingSettled() : frame->chapterCount() > 0;
        }) ||
        !settle()) {
        std::fprintf(stderr, "bench_navigation_memory: the reader of %s did not show its document\n",
                     qPrintable(loanId));
        return false;
    }
    opacCloseRoute(reader);
    return spinFor([&] { return !shell.routes()->topRoute(); }) && settle();
}

// The sandbox backend as its own process on a free port; stopped with the benchmark.
class Backend {
public:
    ~Backend() {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.terminate();
        if (!_process.waitForFinished(10000))
            _process.kill();
        _process.waitForFinished(10000);
    }
    // The base URL it listens on, or empty when it did not start.
    QString start() {
        _process.setProgram(QStringLiteral(OPAC_SANDBOX_EXECUTABLE));
        _process.setArguments({QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("--port"), QStringLiteral("0")});
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start();
        if (!_process.waitForStarted(10000))
            return {};
        // Its one line on stdout: "opac-sandbox listening on <base URL>".
        const QByteArray prefix("opac-sandbox listening on ");
        QByteArray line;
        while (!line.endsWith('\n') && _process.waitForReadyRead(30000))
            line += _process.readLine();
        line = line.trimmed();
        return line.startsWith(prefix) ? QString::fromUtf8(line.mid(prefix.size())) : QString();
    }

private:
    QProcess _process;
};

struct Phase {
    const char* name; // the figure's text: "heap growth per <name>"
    int rounds;
    std::function<bool(int round)> round; // false: the round could not be made
};

// Runs a phase's rounds, printing the heap after the first five and every tenth, and reports its
// growth after round kLevelRound; false when a round failed.
bool run(const Phase& phase, const std::function<void()>& afterRound, const std::function<QString()>& extra) {
    std::printf("  %s\n  round  heap in use (KB)  %s\n", phase.name, qPrintable(extra()));
    std::vector<double> at, heap;
    for (int round = 1; round <= phase.rounds; ++round) {
        if (!phase.round(round)) {
            std::fprintf(stderr, "bench_navigation_memory: %s: round %d did not settle\n", phase.name, round);
            return false;
        }
        afterRound();
        const double used = heapInUse();
        if (round <= 5 || round % 10 == 0)
            std::printf("  %5d  %16.1f  %s\n", round, used / 1024, qPrintable(extra()));
        std::fflush(stdout);
        if (round >= kLevelRound) {
            at.push_back(round);
            heap.push_back(used);
        }
    }
    if (heap.size() < 10)
        return true;
    const double growth = slope(at, heap);
    const double level = heap.front();
    bench::report(
        {QStringLiteral("bench_navigation_memory"),
         QStringLiteral("heap growth per %1 after round %2 (%3 rounds)")
             .arg(QLatin1String(phase.name))
             .arg(kLevelRound)
             .arg(phase.rounds),
         QStringLiteral("%1 bytes a round").arg(growth, 0, 'f', 0),
         QStringLiteral("heap in use after round %1: %2 KB").arg(kLevelRound).arg(level / 1024, 0, 'f', 0),
         level > 0 ? growth / level : 0, -1, QStringLiteral("<= 1 KB a round"),
         growth <= kGoalBytesPerRound});
    return true;
}

} // namespace

int main(int argc, char** argv) {
    test::isolateTestEnvironment();
    QApplication app(argc, argv);
    // OPAC_BENCH_ROUNDS: another number of rounds for every phase (fewer than 30 print the rounds
    // without a figure).
    const int asked = qEnvironmentVariableIntValue("OPAC_BENCH_ROUNDS");
    test::FakePlatform platform;
    OpacPlatform::setRegistrar(&platform.registrar);
    engine::setFeatureModuleFolder(QStringLiteral(OPAC_BENCH_DATA_DIR));
    // The sandbox runs as its own program, as scripts/run starts it: its threads and what it keeps
    // are not the program's heap.
    Backend backend;
    const QString base = backend.start();
    if (base.isEmpty()) {
        std::fprintf(stderr, "bench_navigation_memory: the sandbox did not start\n");
        return 1;
    }
    OpacPlatform::setConfig({base, QString(), QStringLiteral("bench")});

    OpacApp root;
    root.resize(1400, 900);
    root.show();
    root.start();
    HomeShell* shell = signIn(root);
    if (!shell) {
        std::fprintf(stderr, "bench_navigation_memory: the member was not signed in\n");
        return 1;
    }
    // What the harness itself records (the secure store's calls) is not the program's memory.
    auto forget = [&] { platform.secureStorage.calls.clear(); };
    auto shellFigures = [&] {
        return QStringLiteral("picture cache %1 MiB, %2 widgets, %3 objects under the shell")
            .arg(QPixmapCache::totalUsed())
            .arg(QApplication::allWidgets().size())
            .arg(shell ? shell->findChildren<QObject*>().size() : 0);
    };
    const Phase navigation{"round through the shell", asked > 0 ? asked : 400,
                           [&](int) { return test::shellRound(*shell); }};
    const Phase reading{"open and close of a lent PDF and EPUB", asked > 0 ? asked : 120, [&](int) {
                            return readAndClose(*shell, QStringLiteral("dl-315")) &&
                                   readAndClose(*shell, QStringLiteral("dl-313"));
                        }};
    const Phase signing{"sign-out and sign-in", asked > 0 ? asked : 120, [&](int) {
                            shell->signOut();
                            shell = signIn(root);
                            return shell != nullptr;
                        }};
    for (const Phase* phase : {&navigation, &reading, &signing}) {
        if (!run(*phase, forget, shellFigures))
            return 1;
    }
    return 0;
}
