// The start-up rule: the libraries that only some pages use stay out of the first frame and load on
// first use from their feature modules.
#include "after_first_frame.h"
#include "feature_modules.h"
#include "feature_probe.h"
#include "test_support.h"

#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

// From the dynamic loader's trace (LD_DEBUG=files) of a start, the feature-only libraries that were
// loaded before the first-frame line, each with what pulled it in.
QStringList featureLibrariesBeforeFirstFrame(const QString& trace, const QStringList& featureOnly) {
    // Matches the loader's lines of the form "file=libQt6Pdf.so.6 [0];  needed by /b/data/app.so
    // [0]". The captures are the library, how it came in, and who asked for it. The pattern is
    // static, so it is compiled once for all calls.
    static const QRegularExpression load(
        QStringLiteral(R"(file=(\S+) \[\d+\];\s+(needed by|dynamically loaded by) (\S+))"));
    QStringList found;
    for (const QString& line : trace.split(QLatin1Char('\n'))) {
        // Loads after this line are allowed, so reading stops here. A trace without the line is
        // searched to its end, which is why the test of the real program checks for the line
        // first.
        if (line.contains(QLatin1String("OPAC_FIRST_FRAME")))
            break;
        const auto m = load.match(line);
        if (!m.hasMatch())
            continue;
        // The trace gives a bare name for a needed library and often a full path for an opened
        // one, so only the file name is compared.
        const QString file = QFileInfo(m.captured(1)).fileName();
        // The name must be followed by a dot or a dash. With libzip in the list, libzip.so.5 would
        // match and libzipper.so.1 would not, while libgstreamer matches libgstreamer-1.0.so.0.
        for (const QString& name : featureOnly)
            if (file.startsWith(name + QLatin1Char('.')) || file.startsWith(name + QLatin1Char('-')))
                found << QStringLiteral("%1 (%2 %3)")
                             .arg(file, m.captured(2), QFileInfo(m.captured(3)).fileName());
    }
    // The same library asked for twice by the same file is reported once. Another requester gives
    // a different text and stays as an entry of its own.
    found.removeDuplicates();
    return found;
}

// The build passes the names as one string separated by bars. They are name stems without ".so" or
// a version, as the matching above adds the separator itself.
const QStringList kFeatureOnly = QStringLiteral(OPAC_FEATURE_ONLY_FILES).split(QLatin1Char('|'));

// The cases run in one process and in the order of their declaration, so a module that one slot
// loads is still loaded for the slots after it.
class StartupRuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { opac::test::isolateTestEnvironment(); }

    void traceNamesWhatPulledALibraryIn_data() {
        QTest::addColumn<QString>("trace");
        QTest::addColumn<QStringList>("found");
        const QString pdfNeeded =
            QStringLiteral("  77:\tfile=libQt6Pdf.so.6 [0];  needed by /b/data/app.so [0]\n");
        const QString zxingLoaded = QStringLiteral(
            "  77:\tfile=/usr/lib/libZXing.so.2 [0];  dynamically loaded by /b/data/app.so [0]\n");
        const QString frame = QStringLiteral("OPAC_FIRST_FRAME elapsed_ms=40.1 rss_kb=30000 cpu_ms=20.0\n");
        const QString core =
            QStringLiteral("  77:\tfile=libQt6Core.so.6 [0];  needed by /b/vellora_opac [0]\n");
        // The core library precedes the PDF library in this trace but is not feature-only, so just
        // one entry is expected.
        QTest::newRow("needed") << core + pdfNeeded + frame
                                << QStringList{"libQt6Pdf.so.6 (needed by app.so)"};
        QTest::newRow("dlopen") << zxingLoaded + frame
                                << QStringList{"libZXing.so.2 (dynamically loaded by app.so)"};
        // The same PDF line as in the first row, now behind the frame line, gives nothing.
        QTest::newRow("after the frame") << core + frame + pdfNeeded << QStringList{};
        // libzipper is no libzip; GStreamer's libraries carry their version after a dash.
        QTest::newRow("names") << QStringLiteral("  7:\tfile=libzipper.so.1 [0];  needed by /b/x.so [0]\n") +
                                      frame
                               << QStringList{};
        QTest::newRow("gstreamer")
            << QStringLiteral(
                   "  7:\tfile=libgstreamer-1.0.so.0 [0];  needed by /q/libgstreamermediaplugin.so [0]\n") +
                   frame
            << QStringList{"libgstreamer-1.0.so.0 (needed by libgstreamermediaplugin.so)"};
    }
    void traceNamesWhatPulledALibraryIn() {
        QFETCH(QString, trace);
        QFETCH(QStringList, found);
        QCOMPARE(featureLibrariesBeforeFirstFrame(trace, kFeatureOnly), found);
    }

    // The real program, started as the start-up benchmark starts it.
    void noFeatureLibraryBeforeTheFirstFrame() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // All the base folders point into one fresh folder, so the program starts without the
        // user's settings and caches and leaves nothing among them.
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            env.insert(QString::fromLatin1(name), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("OPAC_BENCH_FIRST_FRAME"), QStringLiteral("1"));
        // The socket named here does not exist in the new folder, so the program cannot reach the
        // user's session bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + home.filePath("no-bus"));
        // The loader writes its trace to standard error. The first-frame line has to arrive in the
        // same stream, because only their order there tells what was loaded earlier.
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        QProcess host;
        host.setProcessEnvironment(env);
        host.setStandardOutputFile(QProcess::nullDevice());
        host.start(QStringLiteral(OPAC_HOST_EXECUTABLE), {});
        // The program has to end by itself within 60 seconds. A program that could not be started
        // fails here too.
        QVERIFY(host.waitForFinished(60000));
        const QString trace = QString::fromUtf8(host.readAllStandardError());
        // This check and the next keep an empty result from passing for the wrong reason: the
        // trace must reach the first frame and must show the module being loaded.
        QVERIFY2(trace.contains(QLatin1String("OPAC_FIRST_FRAME")), qPrintable(trace.right(2000)));
        QVERIFY2(trace.contains(QLatin1String("app.so")), "the trace does not show the module loading");
        const QStringList found = featureLibrariesBeforeFirstFrame(trace, kFeatureOnly);
        if (!found.isEmpty())
            QFAIL(qPrintable(
                QStringLiteral("loaded before the first frame, though only some pages use them: ") +
                found.join(QStringLiteral(", "))));
    }

    // Every feature module of the build loads: the libraries it links are there and resolve.
    void everyFeatureModuleLoads() {
        // Empty parts are skipped so that an empty setting gives an empty list, which the next
        // check refuses. Otherwise the loop would have nothing to test and pass.
        const QStringList modules =
            QStringLiteral(OPAC_FEATURE_MODULES).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        QVERIFY(!modules.isEmpty());
        for (const QString& file : modules) {
            // Destroying a QLibrary does not unload the library, so each module stays in the
            // process after its turn.
            QLibrary library(file);
            QVERIFY2(library.load(), qPrintable(library.errorString()));
        }
    }

    // Start-up work waits for the first painted frame, runs once, falls back to a timer for a
    // window that is never shown, and never runs for a view that is gone.
    void workRunsAfterTheFirstFrame() {
        int painted = 0, hidden = 0, gone = 0;
        QWidget shown;
        shown.resize(200, 100);
        // The fallback of 60 seconds is far longer than the 5 seconds QTRY_COMPARE waits by
        // default, so a count of 1 below must come from the paint and not from the timer.
        opac::engine::runAfterFirstFrame(
            &shown, [&painted] { ++painted; }, 60000);
        QWidget never;
        opac::engine::runAfterFirstFrame(
            &never, [&hidden] { ++hidden; }, 50);
        // The widget is deleted before its 10 ms fallback is due. The waits below run well past
        // that time, so a callback that outlived its widget would show in the counter.
        auto* deleted = new QWidget;
        opac::engine::runAfterFirstFrame(
            deleted, [&gone] { ++gone; }, 10);
        delete deleted;
        QTest::qWait(20);
        // Nothing has been shown yet, so the work must still be waiting.
        QCOMPARE(painted, 0);
        shown.show();
        QTRY_COMPARE(painted, 1);
        QTRY_COMPARE(hidden, 1);
        // Asks for a second paint. The 100 ms wait also lets the 50 ms timer of the unshown widget
        // pass again, so a repeat of either would raise its counter.
        shown.update();
        QTest::qWait(100);
        QCOMPARE(painted, 1);
        QCOMPARE(hidden, 1);
        QCOMPARE(gone, 0);
    }

    void featureModuleLoadsOnFirstUseAndStays() {
        opac::engine::setFeatureModuleFolder(QStringLiteral(OPAC_TEST_FEATURE_FOLDER));
        // Holds only while nothing in this process has used test_feature. The data-driven case
        // that also loads it must therefore stay below this one.
        QVERIFY(!opac::engine::isFeatureModuleLoaded(QStringLiteral("test_feature")));
        QString error;
        auto probe = opac::engine::createFeature<FeatureProbe>(QStringLiteral("test_feature"),
                                                               "opacCreateFeatureProbe", &error);
        QVERIFY2(probe, qPrintable(error));
        QCOMPARE(probe->answer(), 42);
        QVERIFY(opac::engine::isFeatureModuleLoaded(QStringLiteral("test_feature")));
        // The second call finds the module already loaded and leaves out the error argument. Both
        // objects are alive when their addresses are compared, so different addresses mean two
        // separate backends.
        auto second = opac::engine::createFeature<FeatureProbe>(QStringLiteral("test_feature"),
                                                                "opacCreateFeatureProbe");
        QVERIFY(second && second.get() != probe.get());
    }

    void missingFeaturesAreNamed_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("factory");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no module") << "no_such_feature" << QByteArray("opacCreateFeatureProbe")
                                   << "feature module not found: ";
        QTest::newRow("no factory") << "test_feature" << QByteArray("opacCreateNothing")
                                    << "has no opacCreateNothing";
        QTest::newRow("no backend") << "test_feature" << QByteArray("opacCreateNoFeatureProbe")
                                    << "made no backend";
        // A name with a folder in it is refused as a name, with a different reason from a module
        // that is not found. The same goes for the next row and for the empty name.
        QTest::newRow("a path") << "../data/app" << QByteArray("opacModuleMain")
                                << "not a feature module name";
        QTest::newRow("a folder") << "sub/test_feature" << QByteArray("opacCreateFeatureProbe")
                                  << "not a feature module name";
        QTest::newRow("empty") << "" << QByteArray("opacCreateFeatureProbe") << "not a feature module name";
    }
    void missingFeaturesAreNamed() {
        QFETCH(QString, name);
        QFETCH(QByteArray, factory);
        QFETCH(QString, reason);
        // Set again here so that this case also works when it is run alone.
        opac::engine::setFeatureModuleFolder(QStringLiteral(OPAC_TEST_FEATURE_FOLDER));
        QString error;
        QVERIFY(!opac::engine::createFeature<FeatureProbe>(name, factory.constData(), &error));
        // Only a part of the message is compared, since the "not found" text ends in a colon with
        // more after it.
        QVERIFY2(error.contains(reason), qPrintable(error));
    }
};

} // namespace

// The cases create widgets, so the full application object is needed here rather than the core
// one.
QTEST_MAIN(StartupRuleTest)
#include "test_startup_rule.moc"
