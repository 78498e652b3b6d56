/*
 * Takes the main window from hidden construction to close. create() builds the view controller,
 * registers the plugins, embeds the view and arms a callback that shows the window on the first
 * frame; releaseViewController() undoes the embedding and drops the controller. Closing can end
 * the event loop, and native messages can lead to a new title bar theme or a font reload. The
 * platform and the plugins are held by reference and must outlive the window.
 */
#include "host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace opac::host {

HostWindow::HostWindow(engine::EngineProject project, HostPlatform& platform, HostPlugins& plugins,
                       QString baseDir, HostTrace trace)
    : _project(std::move(project)), _platform(platform), _plugins(plugins), _baseDir(std::move(baseDir)),
      _trace(std::move(trace)) {}

HostWindow::~HostWindow() {
    releaseViewController();
    traceStep(_trace, QStringLiteral("window disposed"));
}

bool HostWindow::create(const QString& title, QPoint origin, QSize size) {
    // A repeated create() drops the earlier controller first; on the first call this does nothing.
    releaseViewController();
    setWindowTitle(title);
    // The restored geometry; the window itself shows maximised.
    move(origin);
    resize(size);
    applyTitleBarTheme();

    const QSize client = size;
    _viewController =
        std::make_unique<engine::ViewController>(client.width(), client.height(), _project, _baseDir);
    traceStep(_trace, QStringLiteral("view controller"));
    // The failed controller stays in place after its message is copied; a later release or the
    // destructor frees it.
    if (!_viewController->engine() || !_viewController->view()) {
        _error = _viewController->errorString();
        return false;
    }
    engine::Engine* engine = _viewController->engine();
    registerNativePlugins(engine->registrar(), _plugins, _trace);
    _plugins.fileSelector.setParentWindow(this);

    setCentralWidget(_viewController->view());
    _viewController->view()->setFocus();
    traceStep(_trace, QStringLiteral("embed view"));

    // Set before forceRedraw() below, so that the frame it asks for finds the callback in place;
    // without the callback the window would stay hidden.
    engine->setNextFrameCallback([this] {
        traceStep(_trace, QStringLiteral("first frame"));
        showMaximized();
        traceStep(_trace, QStringLiteral("show maximized"));
        Q_EMIT shown();
    });
    _viewController->forceRedraw();
    return true;
}

void HostWindow::releaseViewController() {
    // After an explicit release the destructor's call ends here, so the release is traced once.
    if (!_viewController)
        return;
    // The view belongs to the module: it goes with the controller, before the window.
    if (centralWidget() == _viewController->view())
        takeCentralWidget();
    _viewController.reset();
    traceStep(_trace, QStringLiteral("view controller released"));
}

void HostWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // A refused close leaves the event loop running.
    if (!event->isAccepted())
        return;
    traceStep(_trace, QStringLiteral("window closed"));
    if (_quitOnClose)
        QCoreApplication::exit(0);
}

bool HostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // Window messages of Windows; other platforms' events are not classified.
    const bool windowsMessage = eventType == QByteArrayLiteral("windows_generic_MSG");
    switch (windowsMessage ? _platform.classifyNativeMessage(message) : NativeMessageKind::Other) {
    case NativeMessageKind::ColourChange:
        applyTitleBarTheme();
        break;
    case NativeMessageKind::FontChange:
        if (_viewController && _viewController->engine())
            _viewController->engine()->reloadSystemFonts();
        break;
    case NativeMessageKind::Other:
        break;
    }
    return QMainWindow::nativeEvent(eventType, message, result);
}

void HostWindow::applyTitleBarTheme() {
    const std::optional<bool> light = _platform.appsUseLightTheme();
    // Unreadable setting: the title bar keeps the system's default.
    if (!light)
        return;
    // The setting says light, the platform takes dark: true becomes false here.
    _platform.applyTitleBarTheme(reinterpret_cast<void*>(winId()), !*light);
}

} // namespace opac::host
