#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

// What the screenshot tools share: letting the program run for a while, finding and pressing the
// shown widget of a name, and grabbing a window with the dialogs above it.
namespace opac::test {

inline void pump(int ms = 600) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

template <typename T = QWidget> T* shown(QWidget* root, const QString& name) {
    for (T* widget : root->findChildren<T*>(name)) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

inline void press(QWidget* root, const QString& name, int settleMs = 400) {
    if (auto* button = shown<QAbstractButton>(root, name))
        button->click();
    pump(settleMs);
}

// The window with the dialogs that stand above it.
inline QImage windowWithDialogs(QWidget* window) {
    QImage image = window->grab().toImage();
    QPainter painter(&image);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible() && qobject_cast<QDialog*>(top))
            painter.drawPixmap(top->pos() - window->pos(), top->grab());
    }
    return image;
}

} // namespace opac::test
