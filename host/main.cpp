#include "view_controller.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    auto project = opac::engine::EngineProject::forDataFolder();
    opac::engine::ViewController controller(1280, 720, project, QCoreApplication::applicationDirPath());
    if (!controller.engine() || !controller.view())
        return 1;
    QWidget* view = controller.view();
    view->setWindowTitle(QStringLiteral("Vellora OPAC"));
    view->setGeometry(10, 10, 1280, 720);
    controller.engine()->setNextFrameCallback([view] { view->showMaximized(); });
    controller.forceRedraw();
    return app.exec();
}
