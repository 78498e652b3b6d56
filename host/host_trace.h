#pragma once

#include <QString>

#include <functional>

namespace opac::host {

// Receives the name of each start-up step as it happens. Empty in the program; tests record it.
using HostTrace = std::function<void(const QString& step)>;

inline void traceStep(const HostTrace& trace, const QString& step) {
    if (trace)
        trace(step);
}

} // namespace opac::host
