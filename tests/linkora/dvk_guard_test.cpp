// No exception crosses a DVK_ function: the guard turns it into the memory
// or internal code, and a scoped cross-process lock is given back on every
// way out of its scope.

#include "DVKLibrary/CLibLock.h"
#include "DVKLibrary/dvk_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

// guardedCall hands back what the body returns, even when that is itself an error code such as
// kDVKBusy. Only std::bad_alloc maps to the memory code; other exceptions, including a thrown int,
// map to the internal code.
TEST(DVKGuard, ExceptionsBecomeCodes) {
    struct Case {
        const char* name;
        std::function<int32_t()> body;
        int32_t expected;
    } cases[] = {
        {"answer passes", [] { return int32_t(kDVKBusy); }, kDVKBusy},
        {"out of memory", []() -> int32_t { throw std::bad_alloc(); }, kDVKNoMemory},
        {"other exception", []() -> int32_t { throw std::runtime_error("x"); }, kDVKInternal},
        {"non-standard throw", []() -> int32_t { throw 7; }, kDVKInternal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dvk::guardedCall(c.body), c.expected) << c.name;
    }
    // The first argument is the answer used when the body throws; otherwise the body's own value,
    // here 3, comes back.
    EXPECT_EQ(dvk::guardedValue<uint32_t>(0x7fffffffu, []() -> uint32_t { throw 1; }), 0x7fffffffu);
    EXPECT_EQ(dvk::guardedValue<uint32_t>(0u, [] { return 3u; }), 3u);
    EXPECT_NO_THROW(dvk::guardedVoid([] { throw std::bad_alloc(); }));
}

// Counts lock and unlock calls.
struct CountingLock {
    int unlocks = 0;
    int32_t unlock() {
        ++unlocks;
        return 0;
    }
};

TEST(DVKGuard, ScopedLockUnlocksOnceOnEveryWayOut) {
    struct Case {
        const char* name;
        int32_t takeResult;
        bool throws;
        bool keep;
        int expectedUnlocks;
    } cases[] = {
        {"taken, normal exit", 0, false, false, 1},
        {"taken, exception", 0, true, false, 1},
        {"not taken", 3, false, false, 0},
        {"taken, kept for the caller", 0, false, true, 0},
    };
    for (const auto& c : cases) {
        CountingLock lock;
        try {
            // The scope does not take the lock itself. It is given the result of an earlier
            // attempt, and a result of 3 means there is nothing to unlock.
            dvk::ScopedLock scope(lock, c.takeResult, 0);
            EXPECT_EQ(scope.held(), c.takeResult == 0) << c.name;
            EXPECT_EQ(scope.result(), c.takeResult) << c.name;
            if (c.keep) {
                // After keep() the destructor leaves the lock taken, and unlocking passes to the
                // caller.
                scope.keep();
            }
            if (c.throws) {
                throw std::runtime_error("x");
            }
        } catch (const std::runtime_error&) {
        }
        // Checked outside the try block, once the destructor has run on either way out.
        EXPECT_EQ(lock.unlocks, c.expectedUnlocks) << c.name;
    }
    CountingLock early;
    {
        dvk::ScopedLock scope(early, 0, 0);
        // An early unlock clears held(), so the destructor does not unlock a second time.
        scope.unlock();
        EXPECT_FALSE(scope.held());
    }
    EXPECT_EQ(early.unlocks, 1);
}

} // namespace
