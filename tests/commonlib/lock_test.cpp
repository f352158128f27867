// The recursive lock: re-entry on one thread, exclusion across threads.
#include "c_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(Lock, SameThreadReentersWithoutBlocking) {
    c_lock lock;
    lock.enter();
    lock.enter();
    lock.leave();
    lock.leave();
    // Released as often as taken: another thread gets it now.
    std::atomic<bool> got{false};
    std::thread t([&] {
        c_lock_guard hold(lock);
        got = true;
    });
    t.join();
    EXPECT_TRUE(got);
}

TEST(Lock, ExcludesOtherThreadsUntilFullyReleased) {
    c_lock lock;
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            c_lock_guard outer(lock);
            c_lock_guard inner(lock);
            int now = ++inside;
            if (now > maxInside) {
                maxInside = now;
            }
            --inside;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(maxInside.load(), 1);
}
