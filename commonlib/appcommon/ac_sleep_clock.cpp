/*
 * Serves the pauses and time readings of polling loops from either the system's steady clock or a
 * simulated one. The simulated clock keeps its time, its list of pauses and its hook behind one
 * mutex, which each method takes for itself. Microsecond pauses become milliseconds and go through
 * the virtual sleepFor, so both clocks treat them alike.
 */
#include "ac_sleep_clock.h"

#include <numeric>
#include <thread>

namespace orv::app {

// 1 gives 1 ms, 1500 gives 2 ms and 0 stays 0; widening to 64 bits keeps the added 999 from
// wrapping.
void SleepClock::sleepMicroseconds(uint32_t microseconds) {
    // Rounded up so that a short pause is still a pause.
    sleepFor(Duration((int64_t(microseconds) + 999) / 1000));
}

namespace {

class SystemSleepClock final : public SleepClock {
public:
    void sleepFor(Duration duration) override {
        if (duration.count() > 0) {
            std::this_thread::sleep_for(duration);
        }
    }
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

} // namespace

SleepClock& systemSleepClock() {
    static SystemSleepClock clock;
    return clock;
}

// Starts at an arbitrary fixed point so that tests see the same numbers on
// every run.
VirtualSleepClock::VirtualSleepClock() : now_(TimePoint(std::chrono::hours(1))) {}

void VirtualSleepClock::sleepFor(Duration duration) {
    Hook hook;
    size_t number = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pauses_.push_back(duration);
        if (duration.count() > 0) {
            now_ += duration;
        }
        number = pauses_.size();
        // Copied here and called after the lock is released: the mutex is not recursive, so a hook
        // calling now() or advance() under it would deadlock.
        hook = hook_;
    }
    if (hook) {
        hook(number, duration);
    }
}

SleepClock::TimePoint VirtualSleepClock::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

void VirtualSleepClock::setHook(Hook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
}

void VirtualSleepClock::advance(Duration duration) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += duration;
}

std::vector<SleepClock::Duration> VirtualSleepClock::pauses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pauses_;
}

size_t VirtualSleepClock::pauseCount(Duration duration) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (auto p : pauses_) {
        n += p == duration ? 1 : 0;
    }
    return n;
}

SleepClock::Duration VirtualSleepClock::slept() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::accumulate(pauses_.begin(), pauses_.end(), Duration(0));
}

} // namespace orv::app
