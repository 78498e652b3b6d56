// The host's start-up order and exit codes, each run in a fresh process (opac_host_probe) with a
// recording platform and a test module.
#include "test_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The result of one probe process. The exit code starts at -1, which no case expects, so a probe
// that hangs or crashes cannot pass for one that ended with 0 or 1.
struct ProbeRun {
    int exitCode = -1;
    QStringList lines;
};

// Each case starts the probe as a child through runProbe and compares the lines it printed and its
// exit code. The runtime folder is shared by all the cases and is removed with the test object.
class HostStartupTest : public QObject {
    Q_OBJECT
    QTemporaryDir _runtime;

    // Starts the probe with the case's path as its first argument and the extra arguments after
    // it, so "ok" with a and b gives three arguments in all. Only standard output is collected.
    ProbeRun runProbe(const QString& caseName, const QStringList& arguments = {}) {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(OPAC_HOST_PROBE),
                    QStringList{QStringLiteral(OPAC_HOST_CASES) + QLatin1Char('/') + caseName} + arguments);
        ProbeRun run;
        // After 60 seconds the probe is killed and reaped, and the caller gets -1 with no lines.
        // Output printed before the hang is not returned.
        if (!probe.waitForFinished(60000)) {
            probe.kill();
            probe.waitForFinished();
            return run;
        }
        // After a crash exitCode() has no useful meaning, so the crash is mapped to -1.
        run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
        // The newline at the end of the output leaves an empty last piece in the split, and blank
        // lines are dropped along with it.
        for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                run.lines << QString::fromUtf8(line);
        return run;
    }

private Q_SLOTS:
    void initTestCase() {
        opac::test::isolateTestEnvironment();
        QVERIFY(_runtime.isValid());
        // A runtime folder must be accessible to its owner only (mode 0700), which Qt checks for
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Every step in its order, from restart registration to the exit code of a closed window.
    void wholeStartupSequence() {
        // The two extra arguments return twice in the expected list: as the count in "entry
        // arguments 2" and joined in "module entry a|b".
        const ProbeRun run = runProbe(QStringLiteral("ok"), {QStringLiteral("a"), QStringLiteral("b")});
        const QStringList expected = {
            QStringLiteral("platform registerRestart"),
            QStringLiteral("platform attachOrOpenConsole"),
            QStringLiteral("platform comInitialize"),
            QStringLiteral("application"),
            QStringLiteral("engine project data/app.so"),
            QStringLiteral("platform commandLineArguments"),
            QStringLiteral("entry arguments 2"),
            QStringLiteral("platform appsUseLightTheme"),
            QStringLiteral("platform applyTitleBarTheme dark"),
            QStringLiteral("module entry a|b"),
            QStringLiteral("view controller"),
            QStringLiteral("register app_links"),
            QStringLiteral("register file_selector"),
            QStringLiteral("register secure_storage"),
            QStringLiteral("register share"),
            QStringLiteral("register url_launcher"),
            QStringLiteral("embed view"),
            QStringLiteral("event loop"),
            QStringLiteral("first frame"),
            QStringLiteral("show maximized"),
            QStringLiteral("window closed"),
            QStringLiteral("event loop ended 0"),
            QStringLiteral("view controller released"),
            QStringLiteral("platform comUninitialize"),
            QStringLiteral("window disposed"),
            QStringLiteral("exit 0"),
        };
        // Comparing the whole list makes an added, missing or swapped step fail, not only a wrong
        // one.
        QCOMPARE(run.lines, expected);
        QCOMPARE(run.exitCode, 0);
    }

    void engineOrViewMissingEndsWithOne_data() {
        QTest::addColumn<QString>("caseName");
        QTest::newRow("no module file") << QStringLiteral("missing");
        QTest::newRow("module without entry") << QStringLiteral("noentry");
        QTest::newRow("entry gives no root view") << QStringLiteral("nullroot");
    }
    void engineOrViewMissingEndsWithOne() {
        QFETCH(QString, caseName);
        const ProbeRun run = runProbe(caseName);
        // This comparison comes first because it leaves the function when it fails, so last()
        // below is not reached with the empty list of a probe that timed out.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.lines.contains(QStringLiteral("exit 1")), qPrintable(run.lines.join('\n')));
        // No plugins, no event loop, and the window was never shown.
        QVERIFY(!run.lines.contains(QStringLiteral("register app_links")));
        QVERIFY(!run.lines.contains(QStringLiteral("event loop")));
        QVERIFY(!run.lines.contains(QStringLiteral("show maximized")));
        // The failed start ends without the message loop's COM clean-up.
        QVERIFY(!run.lines.contains(QStringLiteral("platform comUninitialize")));
        QVERIFY(run.lines.contains(QStringLiteral("window disposed")));
        QCOMPARE(run.lines.last(), QStringLiteral("exit 1"));
    }
};

} // namespace

// The test itself needs no GUI application, since the windows belong to the probe process.
QTEST_GUILESS_MAIN(HostStartupTest)
#include "test_host_startup.moc"
