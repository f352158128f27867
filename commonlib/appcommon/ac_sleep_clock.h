// Pauses and the clock behind polling loops. The measurement run, the
// calibration runner and the console's device threads wait between printer
// polls (10 ms, 0.5 s, 1 s, 5 s) and measure how long they have waited; they
// ask one SleepClock for both, so a test hands them a VirtualSleepClock and a
// loop that would poll for minutes runs at once.
//
// No Qt here: the same interface serves code without an event loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace orv::app {

class SleepClock {
public:
    using Duration = std::chrono::milliseconds;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~SleepClock() = default;
    // Blocks the calling thread for `duration` (nothing for zero or less).
    virtual void sleepFor(Duration duration) = 0;
    // A monotonic time point; only differences between two of them mean
    // anything.
    virtual TimePoint now() const = 0;

    // Convenience for code that counts in microseconds (the job send pause).
    void sleepMicroseconds(uint32_t microseconds);
};

// The real clock: std::this_thread::sleep_for and std::chrono::steady_clock.
SleepClock& systemSleepClock();

// A clock whose time moves only when someone sleeps on it: sleepFor returns at
// once after adding the duration to the clock and to the record of pauses, and
// then calls the hook (if any) with the pause's number (from 1) and its length.
// A hook is where a test changes the world between two polls (the printer's
// next state, the user's cancel). Safe to use from several threads; the hook
// runs on the sleeping thread, outside the clock's lock.
class VirtualSleepClock : public SleepClock {
public:
    using Hook = std::function<void(size_t pauseNumber, Duration pause)>;

    VirtualSleepClock();
    void sleepFor(Duration duration) override;
    TimePoint now() const override;

    void setHook(Hook hook);
    // Moves the clock without recording a pause.
    void advance(Duration duration);
    // Every pause asked for, in order (zero-length ones included).
    std::vector<Duration> pauses() const;
    // How many pauses of exactly `duration` were asked for.
    size_t pauseCount(Duration duration) const;
    // The sum of all pauses.
    Duration slept() const;

private:
    mutable std::mutex mutex_;
    TimePoint now_;
    std::vector<Duration> pauses_;
    Hook hook_;
};

} // namespace orv::app
