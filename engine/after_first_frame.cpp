#include "after_first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace opac::engine {

namespace {

// Watches the application's events until a widget of the view's window is painted. A child of the
// view, so that it goes with it.
class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget* view, std::function<void()> work, int fallbackMs)
        : QObject(view), _view(view), _work(std::move(work)) {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(fallbackMs, this, [this] { finish(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!_done && event->type() == QEvent::Paint && watched->isWidgetType() && _view &&
            static_cast<QWidget*>(watched)->window() == _view->window()) {
            _done = true;
            // After the paint has been delivered and the frame flushed.
            QTimer::singleShot(0, this, [this] { finish(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void finish() {
        if (!_work)
            return;
        QCoreApplication::instance()->removeEventFilter(this);
        auto work = std::exchange(_work, nullptr);
        deleteLater();
        work();
    }

    QPointer<QWidget> _view;
    std::function<void()> _work;
    bool _done = false;
};

} // namespace

void runAfterFirstFrame(QWidget* view, std::function<void()> work, int fallbackMs) {
    if (!view || !work)
        return;
    new FirstFrameWatch(view, std::move(work), fallbackMs);
}

} // namespace opac::engine
