// The baseline of the start-up benchmark: a bare Qt Widgets window of the host's size with one line
// of text (so that both programs pay for loading the fonts), shown maximised, with the same
// first-frame marker as the host.
#include "first_frame_marker.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Vellora OPAC"));
    window.setAlignment(Qt::AlignCenter);
    window.setWindowTitle(QStringLiteral("Vellora OPAC"));
    window.move(10, 10);
    window.resize(1280, 720);
    opac::host::installFirstFrameMarker(window, true);
    window.showMaximized();
    return QApplication::exec();
}
