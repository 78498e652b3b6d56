#pragma once

#include "engine_export.h"

#include <functional>

class QWidget;

namespace opac::engine {

// Runs `work` once, on the UI thread, after the first frame of `view`'s window has been painted, or
// after `fallbackMs` when no frame comes (a window that is never shown). Nothing runs once `view` is
// gone. For start-up work that the first frame does not need.
OPAC_ENGINE_EXPORT void runAfterFirstFrame(QWidget* view, std::function<void()> work, int fallbackMs = 1000);

} // namespace opac::engine
