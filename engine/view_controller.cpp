#include "view_controller.h"

#include "feature_modules.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

namespace opac::engine {

Engine::~Engine() = default;

void Engine::setNextFrameCallback(std::function<void()> callback) {
    _nextFrame = std::move(callback);
}

void Engine::reloadSystemFonts() {
    // Qt reads fonts through fontconfig; a repolish makes every widget pick up the new metrics.
    for (QWidget* w : QApplication::allWidgets())
        w->update();
}

ViewController::ViewController(int width, int height, const EngineProject& project, const QString& baseDir) {
    const QString modulePath = project.resolvedModulePath(baseDir);
    if (!QFileInfo::exists(modulePath)) {
        _error = QStringLiteral("application module not found: ") + modulePath;
        return;
    }
    auto library = std::make_unique<QLibrary>(modulePath);
    if (!library->load()) {
        _error = library->errorString();
        return;
    }
    const QByteArray entryName =
        project.entryPointName.isEmpty() ? QByteArray(kDefaultEntryPoint) : project.entryPointName;
    auto entry = reinterpret_cast<ModuleEntry>(library->resolve(entryName.constData()));
    if (!entry) {
        _error = QStringLiteral("application module has no entry point ") + QString::fromLatin1(entryName);
        return;
    }
    _engine.reset(new Engine());
    _engine->_project = project;
    _engine->_library = std::move(library);
    _engine->_entry = entry;

    ModuleContext context;
    context.project = project;
    context.arguments = project.entryArguments;
    context.registrar = &_engine->_registrar;
    context.dataFolder = QFileInfo(modulePath).absolutePath();
    // The module's feature modules lie beside it.
    setFeatureModuleFolder(context.dataFolder);
    QWidget* root = entry(&context);
    if (!root) {
        _error = QStringLiteral("application module gave no root view");
        return;
    }
    root->resize(width, height);
    _view = root;
}

ViewController::~ViewController() {
    // The view belongs to the module: delete it while the module's code is still loaded.
    delete _view.data();
    _engine.reset();
}

void ViewController::forceRedraw() {
    if (_frameScheduled || !_view)
        return;
    _frameScheduled = true;
    QTimer::singleShot(0, _view.data(), [this] { drawFrame(); });
}

void ViewController::drawFrame() {
    _frameScheduled = false;
    if (!_view || !_engine)
        return;
    // Compose the frame: every widget of the view polished and laid out, so that the window's first
    // expose paints finished content. Rendering it into a pixmap here as well would draw every
    // start's first frame twice.
    _view->ensurePolished();
    for (QWidget* child : _view->findChildren<QWidget*>())
        child->ensurePolished();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (auto callback = std::exchange(_engine->_nextFrame, nullptr))
        callback();
}

} // namespace opac::engine
