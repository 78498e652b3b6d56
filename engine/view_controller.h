#pragma once

#include "engine_export.h"
#include "engine_project.h"
#include "module_entry.h"
#include "plugin_registrar.h"

#include <QLibrary>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace opac::engine {

// One running application module: the loaded library, its plugin registrar and the next-frame
// callback.
class OPAC_ENGINE_EXPORT Engine {
public:
    ~Engine();

    PluginRegistrar& registrar() { return _registrar; }
    const EngineProject& project() const { return _project; }

    // Runs `callback` once, on the UI thread, after the next frame of the view has been drawn.
    void setNextFrameCallback(std::function<void()> callback);
    // Rereads the installed fonts and repaints the view.
    void reloadSystemFonts();

private:
    friend class ViewController;
    Engine() = default;
    EngineProject _project;
    PluginRegistrar _registrar;
    std::unique_ptr<QLibrary> _library;
    ModuleEntry _entry = nullptr;
    std::function<void()> _nextFrame;
};

// Creates an engine on a project and the view of the module's root widget at a given size.
// Either is missing when creation failed: no module file, no entry point, or no root widget.
// The module's entry is called from the constructor; the host registers its plugins right after
// and before the event loop runs, so the entry must not use them synchronously.
class OPAC_ENGINE_EXPORT ViewController {
public:
    // `baseDir` is the folder the project's relative paths are resolved against (the executable's).
    ViewController(int width, int height, const EngineProject& project, const QString& baseDir);
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    Engine* engine() const { return _engine.get(); }
    QWidget* view() const { return _view.data(); }
    // Why creation failed, for the host's message; empty when it did not.
    const QString& errorString() const { return _error; }

    // Schedules a new frame: the view is composed (polished and laid out), then the next-frame
    // callback runs; Qt paints the frame when the window is exposed.
    void forceRedraw();

private:
    void drawFrame();
    std::unique_ptr<Engine> _engine;
    QPointer<QWidget> _view;
    QString _error;
    bool _frameScheduled = false;
};

} // namespace opac::engine
