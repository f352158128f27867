// Event-loop waits of tests that start a program of the suite and wait for
// what it tells them.
#pragma once

#include <QTest>

#include <functional>

namespace orv::test {

// Runs the event loop until `done` holds or `ms` pass; a started program
// may take seconds on a loaded machine.
inline bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    return QTest::qWaitFor(done, ms);
}

} // namespace orv::test
