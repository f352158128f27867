// The pause-and-clock interface: the virtual clock never blocks, moves by
// exactly what was slept, records every pause and lets a hook act between
// pauses; the real clock really waits.

#include "ac_sleep_clock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orv::app;
using std::chrono::milliseconds;

TEST(SleepClock, VirtualClockMovesOnlyBySleeps) {
    VirtualSleepClock clock;
    const auto start = clock.now();
    std::vector<size_t> seen;
    // The hook gets the pause's number, counted from 1, and its length; the second pause is the
    // 5000 ms one.
    clock.setHook([&](size_t n, milliseconds d) {
        seen.push_back(n);
        if (n == 2) {
            EXPECT_EQ(d, milliseconds(5000));
        }
    });
    const auto realStart = std::chrono::steady_clock::now();
    clock.sleepFor(milliseconds(500));
    clock.sleepFor(milliseconds(5000));
    clock.sleepMicroseconds(20000);
    clock.sleepMicroseconds(1); // rounded up: still a pause
    // A zero pause moves no time but is still recorded and still calls the hook, as the fifth
    // entry in both lists shows.
    clock.sleepFor(milliseconds(0));
    // Moves the clock without counting as sleep: now() gains 5528 ms in total, slept() only 5521,
    // and neither the pause list nor the hook sees the 7.
    clock.advance(milliseconds(7));
    // More than five virtual seconds have passed by now, so one real second is a generous limit
    // that still catches a real wait.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, milliseconds(1000))
        << "nothing blocked";
    EXPECT_EQ(clock.now() - start, milliseconds(500 + 5000 + 20 + 1 + 7));
    EXPECT_EQ(clock.slept(), milliseconds(500 + 5000 + 20 + 1));
    EXPECT_EQ(clock.pauses(),
              (std::vector<milliseconds>{milliseconds(500), milliseconds(5000), milliseconds(20),
                                         milliseconds(1), milliseconds(0)}));
    EXPECT_EQ(clock.pauseCount(milliseconds(500)), 1u);
    EXPECT_EQ(seen, (std::vector<size_t>{1, 2, 3, 4, 5}));
}

// Two threads add 1000 × 1 ms and 1000 × 2 ms. An update lost between them would leave the sum
// under 3000 or the count of 2 ms pauses under 1000.
TEST(SleepClock, VirtualClockIsSharedSafelyBetweenThreads) {
    VirtualSleepClock clock;
    std::thread a([&] {
        for (int i = 0; i < 1000; ++i) {
            clock.sleepFor(milliseconds(1));
        }
    });
    std::thread b([&] {
        for (int i = 0; i < 1000; ++i) {
            clock.sleepFor(milliseconds(2));
        }
    });
    a.join();
    b.join();
    EXPECT_EQ(clock.slept(), milliseconds(3000));
    EXPECT_EQ(clock.pauseCount(milliseconds(2)), 1000u);
}

TEST(SleepClock, SystemClockWaits) {
    SleepClock& clock = systemSleepClock();
    const auto before = clock.now();
    clock.sleepFor(milliseconds(20));
    // Only a lower bound is checked, because a loaded machine may wake the thread much later than
    // asked.
    EXPECT_GE(clock.now() - before, milliseconds(20));
}
