/*
 * Checks a file lock between objects in one process and between processes. Holder forks a child
 * that takes the lock and reports it through one pipe, so the parent starts trying only once the
 * lock is held. The child then waits on a second pipe until the parent writes a byte or kills it,
 * and its exit frees the lock.
 */
#include "lockfile/lk_lockfile.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace orv::lockfile;
using namespace std::chrono_literals;

namespace {

// A child process that takes the lock, tells the parent through a pipe, then
// waits for a byte from the parent; it exits (or is killed) holding it.
struct Holder {
    pid_t pid = -1;
    // Write end of the pipe that ends the child; release() closes it, and a test that kills the
    // child closes it itself.
    int toChild = -1;

    explicit Holder(const std::string& path) {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) {
            return;
        }
        pid = fork();
        if (pid == 0) {
            LockFile l(path);
            char c = l.tryLock() == Result::Acquired ? 'y' : 'n';
            (void)!write(ready[1], &c, 1);
            (void)!read(go[0], &c, 1);
            _exit(0); // no unlock: the kernel must release it
        }
        // With the parent's copy closed, the read below returns 0 if the child dies early, instead
        // of blocking forever.
        close(ready[1]);
        close(go[0]);
        toChild = go[1];
        char c = 0;
        if (read(ready[0], &c, 1) != 1 || c != 'y') {
            // Marks a holder without the lock; the tests require pid to be positive.
            pid = -1;
        }
        close(ready[0]);
    }
    void release() {
        char c = 'x';
        (void)!write(toChild, &c, 1);
        // Once this returns the child is gone, and its lock with it.
        waitpid(pid, nullptr, 0);
        close(toChild);
    }
};

} // namespace

TEST(LockFile, ExcludesOtherObjectsInThisProcess) {
    std::string path = orv::test::makeTempDir("lk") + "/a.lock";
    LockFile a(path), b(path);
    EXPECT_EQ(a.tryLock(), Result::Acquired);
    EXPECT_EQ(a.tryLock(), Result::Acquired) << "taking a held lock again is harmless";
    EXPECT_EQ(b.tryLock(), Result::Busy);
    EXPECT_EQ(b.lockFor(20ms, 2ms), Result::Busy);
    EXPECT_FALSE(b.held());
    a.unlock();
    EXPECT_EQ(b.tryLock(), Result::Acquired);
    b.unlock();
    b.unlock(); // unlocking twice is harmless
}

TEST(LockFile, AnotherProcessHoldingItMakesUsWaitOrSkip) {
    std::string path = orv::test::makeTempDir("lk") + "/b.lock";
    Holder holder(path);
    ASSERT_GT(holder.pid, 0);
    LockFile mine(path);
    EXPECT_EQ(mine.tryLock(), Result::Busy);

    // Released while we wait: the wait ends with the lock.
    std::thread releaser([&] {
        std::this_thread::sleep_for(30ms);
        holder.release();
    });
    EXPECT_EQ(mine.lockFor(5s, 1ms), Result::Acquired);
    // The thread uses holder by reference and must be joined before both go out of scope.
    releaser.join();
    EXPECT_TRUE(mine.held());
}

TEST(LockFile, DeathOfTheHolderReleasesIt) {
    std::string path = orv::test::makeTempDir("lk") + "/c.lock";
    Holder holder(path);
    ASSERT_GT(holder.pid, 0);
    LockFile mine(path);
    EXPECT_EQ(mine.tryLock(), Result::Busy);
    kill(holder.pid, SIGKILL);
    waitpid(holder.pid, nullptr, 0);
    EXPECT_EQ(mine.lockFor(5s, 1ms), Result::Acquired);
    close(holder.toChild);
}

TEST(LockFile, UnusablePathFailsWithAReason) {
    std::string dir = orv::test::makeTempDir("lk");
    // One path lies in a folder that does not exist, the other is a folder itself.
    for (const std::string& path : {dir + "/missing/x.lock", dir}) {
        LockFile l(path);
        std::string err;
        EXPECT_EQ(l.tryLock(&err), Result::Failed) << path;
        EXPECT_EQ(l.lockFor(10ms, 1ms, &err), Result::Failed) << "a failure is not waited out";
        EXPECT_NE(err.find(path), std::string::npos) << err;
    }
}

TEST(LockFile, ScopedLockReleasesAtScopeEnd) {
    std::string path = orv::test::makeTempDir("lk") + "/d.lock";
    LockFile a(path), b(path);
    {
        ScopedLock held(a, 10ms);
        ASSERT_TRUE(held.acquired());
        // A scoped lock that was not acquired must leave a's lock alone when it ends.
        ScopedLock other(b, 10ms);
        EXPECT_EQ(other.result(), Result::Busy);
    }
    EXPECT_FALSE(a.held());
    EXPECT_EQ(b.tryLock(), Result::Acquired);
}
