#pragma once

#include <QCoroTask>

#include <functional>

namespace opac {

// Runs `work` on a pool thread and resumes the caller on its own thread once it is done; what
// `work` throws is thrown here. For file and parsing work that would hold the window longer than a
// frame: `work` owns what it needs (it may outlive a caller that is destroyed meanwhile) and touches
// nothing that the UI thread changes while it runs.
QCoro::Task<void> opacRunAway(std::function<void()> work);

} // namespace opac
