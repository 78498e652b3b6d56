#include "uncaught_errors.h"

namespace opac::engine {

namespace {
UncaughtErrorHook& hook() {
    static UncaughtErrorHook h;
    return h;
}
} // namespace

void setUncaughtErrorHook(UncaughtErrorHook h) {
    hook() = std::move(h);
}

bool reportUncaughtError(std::exception_ptr error) {
    const UncaughtErrorHook h = hook(); // a copy: the hook may replace itself
    if (!h)
        return false;
    h(std::move(error));
    return true;
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (!reportUncaughtError(std::current_exception()))
            throw;
        return false; // the event counts as not handled
    }
}

} // namespace opac::engine
