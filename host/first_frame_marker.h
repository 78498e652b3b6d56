#pragma once

// Start-up measurement for the benchmark: after the first paint of a top-level window, prints
//   OPAC_FIRST_FRAME elapsed_ms=<since the process started> rss_kb=<resident memory> cpu_ms=<CPU time used>
// to standard error (the CPU time, of all threads, stays meaningful on a loaded machine, where the elapsed
// time also counts the waits for a processor). Header only, so that the bare baseline program uses the very
// same code.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace opac::host {

namespace detail {

inline long residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Milliseconds since the process started, from the kernel's start time (clock ticks after boot).
inline double elapsedSinceProcessStartMs() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / 100.0;
}

// User and system time of the whole process so far.
inline double cpuTimeMs() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Watches the application's events, not only the window's: installed after the module has queued its
// own work behind the first frame (engine::runAfterFirstFrame), it sees that frame's paint first, so
// the line it prints comes before that work runs, which delays no frame.
class FirstFrameMarker : public QObject {
public:
    FirstFrameMarker(QWidget* window, bool quitAfter)
        : QObject(window), _window(window), _quitAfter(quitAfter) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!_done && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == _window) {
            _done = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // After the paint has been delivered and flushed.
            QTimer::singleShot(0, this, [this] {
                std::fprintf(stderr, "OPAC_FIRST_FRAME elapsed_ms=%.1f rss_kb=%ld cpu_ms=%.1f\n",
                             elapsedSinceProcessStartMs(), residentKilobytes(), cpuTimeMs());
                std::fflush(stderr);
                if (_quitAfter)
                    QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* _window;
    bool _quitAfter;
    bool _done = false;
};

} // namespace detail

inline void installFirstFrameMarker(QWidget& window, bool quitAfter) {
    new detail::FirstFrameMarker(&window, quitAfter);
}

} // namespace opac::host
