/*
 * Checks a base class that gives every derived class one shared object, created on first request.
 * The derived classes keep their constructors private and befriend the base, so sharedObject() is
 * the way to an instance. Two plain managers show that the object is the same on each call and
 * separate per class. A third, with a counting constructor, is requested by many threads at once
 * to show that a race still builds one object.
 */
#include "ac_shared_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

using orv::app::SharedBaseObject;

namespace {

std::atomic<int> g_slowBuilt{0};

class FirstManager : public SharedBaseObject<FirstManager> {
    // The base constructs the object, so it needs access to the private constructor.
    friend class SharedBaseObject<FirstManager>;
    FirstManager() = default;

public:
    static FirstManager& sharedDataManager() { return sharedObject(); }
    int value = 0;
};

class SecondManager : public SharedBaseObject<SecondManager> {
    friend class SharedBaseObject<SecondManager>;
    SecondManager() = default;

public:
    static SecondManager& sharedManager() { return sharedObject(); }
};

// Slow to build, so racing first calls really overlap.
class SlowManager : public SharedBaseObject<SlowManager> {
    friend class SharedBaseObject<SlowManager>;
    SlowManager() {
        ++g_slowBuilt;
        // Gives up the processor in mid-construction, which widens the window in which another
        // thread can ask for the object.
        std::this_thread::yield();
    }

public:
    static SlowManager& sharedDataManager() { return sharedObject(); }
};

} // namespace

TEST(SharedBaseObject, OneInstancePerClass) {
    FirstManager& a = FirstManager::sharedDataManager();
    a.value = 42;
    EXPECT_EQ(&a, &FirstManager::sharedObject());
    EXPECT_EQ(42, FirstManager::sharedDataManager().value);
    // The two classes are unrelated, so their addresses can be compared only as void pointers.
    EXPECT_NE(static_cast<void*>(&a), static_cast<void*>(&SecondManager::sharedManager()));
}

TEST(SharedBaseObject, CannotBeConstructedCopiedOrMoved) {
    // The traits judge from outside the class, so a private constructor counts as none. These
    // checks fail at compile time, not when the test runs.
    static_assert(!std::is_default_constructible_v<FirstManager>);
    static_assert(!std::is_copy_constructible_v<FirstManager>);
    static_assert(!std::is_move_constructible_v<FirstManager>);
    static_assert(!std::is_copy_assignable_v<FirstManager>);
}

TEST(SharedBaseObject, RacingFirstCallsGetOneInstance) {
    constexpr int kThreads = 16;
    // Each thread writes only its own slot and the slots are read after the joins, so the vector
    // needs no lock.
    std::vector<SlowManager*> seen(kThreads, nullptr);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Threads spin here until all have been started; otherwise the first could finish
            // building before the last exists.
            while (!go) {
            }
            seen[i] = &SlowManager::sharedDataManager();
        });
    }
    go = true;
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(1, g_slowBuilt.load());
    for (auto* p : seen) {
        EXPECT_EQ(seen[0], p);
    }
}
