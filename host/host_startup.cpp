#include "host_startup.h"

#include "app_links_plugin.h"
#include "first_frame_marker.h"
#include "host_window.h"
#include "native_plugins.h"
#include "screenshot.h"
#include "uncaught_errors.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include <cstdio>

namespace opac::host {

namespace {

// The program icon (icon group 101 of the Windows resources) for every window. Read with Qt's own PNG
// reader: an icon made from the file name, or a reader left to detect the format, first loads every
// image format plugin to ask it, before the first frame.
QIcon programIcon() {
    QFile file(QStringLiteral(":/host/vellora_opac.png"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

QList<QByteArray> toByteArrays(const std::vector<std::string>& arguments) {
    QList<QByteArray> result;
    result.reserve(static_cast<qsizetype>(arguments.size()));
    for (const std::string& argument : arguments)
        result << QByteArray::fromStdString(argument);
    return result;
}

int runApplication(HostPlatform& platform, const HostOptions& options) {
    const HostTrace& trace = options.trace;
    const QString baseDir =
        options.baseDir.isEmpty() ? QCoreApplication::applicationDirPath() : options.baseDir;

    engine::EngineProject project = engine::EngineProject::forDataFolder();
    traceStep(trace, QStringLiteral("engine project ") + project.modulePath);
    project.entryArguments = toByteArrays(platform.commandLineArguments());
    traceStep(trace, QStringLiteral("entry arguments %1").arg(project.entryArguments.size()));

    // One running start per user and installation: a second start hands its links over and ends.
    const QString serverName = HostAppLinks::serverNameFor(baseDir);
    const QList<QUrl> links = HostAppLinks::linksFromArguments(project.entryArguments);
    if (HostAppLinks::handOver(serverName, links)) {
        traceStep(trace, QStringLiteral("handed over to the running start"));
        platform.comUninitialize();
        return 0;
    }
    HostPlugins plugins(serverName);
    if (!plugins.appLinks.listen())
        std::fprintf(stderr, "vellora_opac: app links from later starts are not received\n");
    plugins.appLinks.addLinks(links);

    HostWindow window(project, platform, plugins, baseDir, trace);
    if (!window.create(QString::fromLatin1(kWindowTitle), QPoint(10, 10), QSize(1280, 720))) {
        std::fprintf(stderr, "vellora_opac: %s\n", qUtf8Printable(window.errorString()));
        traceStep(trace, QStringLiteral("exit 1"));
        return 1;
    }
    HostAppLinks::raiseOnSecondStart(plugins.appLinks, &window);
    // The main window, not the last one, ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    window.setQuitOnClose(true);
    const QString screenshot = qEnvironmentVariable("OPAC_SCREENSHOT");
    if (!screenshot.isEmpty())
        saveScreenshotWhenShown(window, screenshot);
    if (qEnvironmentVariableIntValue("OPAC_BENCH_FIRST_FRAME") == 1)
        installFirstFrameMarker(window, true);
    if (options.onWindowCreated)
        options.onWindowCreated(window);

    traceStep(trace, QStringLiteral("event loop"));
    const int code = QApplication::exec();
    traceStep(trace, QStringLiteral("event loop ended %1").arg(code));
    window.releaseViewController();
    // COM goes before the window object; a start that failed never reaches this.
    platform.comUninitialize();
    return code;
}

} // namespace

int hostMain(HostPlatform& platform, int& argc, char** argv, const HostOptions& options) {
    platform.registerRestart();
    platform.attachOrOpenConsole();
    // Before the QApplication: Qt's own COM use then joins this apartment.
    platform.comInitialize();
    int code = 0;
    {
        engine::GuardedApplication app(argc, argv);
        QApplication::setWindowIcon(programIcon());
        traceStep(options.trace, QStringLiteral("application"));
        code = runApplication(platform, options);
    }
    return code;
}

} // namespace opac::host
