// Work a worker thread hands to the thread of a window or the application:
// printer workers report and ask the user only there.
#pragma once

#include <functional>

class QObject;

namespace orv::app {

// Runs `work` in the thread `context` lives in; from another thread it is
// queued there and, with `wait`, the caller waits until it has run. Called
// from that thread itself it runs at once. A null `context` stands for the
// application; with no application running, `work` runs at once.
void runInThreadOf(QObject* context, const std::function<void()>& work, bool wait = true);

} // namespace orv::app
