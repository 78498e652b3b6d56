#pragma once

#include "engine_export.h"

#include <QApplication>

#include <exception>
#include <functional>

namespace opac::engine {

// Exceptions that escape an event handler. The host's application object catches them in notify()
// and hands them to the module's hook, so the program goes on; with no hook set they end the
// program as before.
using UncaughtErrorHook = std::function<void(std::exception_ptr)>;
OPAC_ENGINE_EXPORT void setUncaughtErrorHook(UncaughtErrorHook hook);
// Hands `error` to the hook; false when no hook is set.
OPAC_ENGINE_EXPORT bool reportUncaughtError(std::exception_ptr error);

// The application object of a program that embeds the module.
class OPAC_ENGINE_EXPORT GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace opac::engine
