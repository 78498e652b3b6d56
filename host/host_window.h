#pragma once

#include "host_platform.h"
#include "host_trace.h"
#include "native_plugins.h"
#include "view_controller.h"

#include <QMainWindow>

#include <memory>

namespace opac::host {

// The main window: holds the engine's view controller, registers the native plugins and embeds the
// module's root view as its central content. It stays hidden until the engine has drawn its first
// frame, then shows itself maximised.
class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    HostWindow(engine::EngineProject project, HostPlatform& platform, HostPlugins& plugins, QString baseDir,
               HostTrace trace = {});
    ~HostWindow() override;

    // Title, position and size in device-independent pixels (Qt scales them by the monitor's DPI).
    // False when the engine or its view could not be created; the window is then never shown.
    bool create(const QString& title, QPoint origin, QSize size);

    engine::ViewController* viewController() const { return _viewController.get(); }
    QString errorString() const { return _error; }

    // Ends the event loop with 0 when the window is closed, whatever other windows are open.
    void setQuitOnClose(bool quit) { _quitOnClose = quit; }

    // Shuts the view and the engine down; the window itself stays until it is deleted.
    void releaseViewController();

Q_SIGNALS:
    // The first frame has been drawn and the window is shown.
    void shown();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void applyTitleBarTheme();

    engine::EngineProject _project;
    HostPlatform& _platform;
    HostPlugins& _plugins;
    QString _baseDir;
    HostTrace _trace;
    std::unique_ptr<engine::ViewController> _viewController;
    QString _error;
    bool _quitOnClose = false;
};

} // namespace opac::host
