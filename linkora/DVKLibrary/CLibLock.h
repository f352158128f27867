// Named locks shared by every process of the device service, and the
// library's polling intervals.
//
// A lock is an exclusive flock() on a lock file in the group's lock folder,
// so the kernel releases it when its holder dies: a lock of a dead process is
// free at once and is never broken from outside, which also means a live
// holder can never lose its lock to a waiter that read a stale owner.
#pragma once

#include "lockfile/lk_lockfile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dvk {

// Results of lock() and unlock().
enum : int32_t {
    kLockTaken = 0,
    kLockTimedOut = 1,
    kLockAlreadyHeld = 2,
    kLockNotHeld = 3,
};

class CLibLock {
public:
    // Null when the name or group is empty or the lock folder cannot be made.
    static std::unique_ptr<CLibLock> initWithName(const std::string& name,
                                                  const std::string& groupName, double timeout);

    // Takes the lock, trying until the time-out.
    int32_t lock();
    // Releases it.
    int32_t unlock();
    // Takes the lock when it is free now; on success records this process
    // as owner in *owner. (A dead owner's lock is already free.)
    bool recoverWithOwnerReference(int32_t* owner);

    bool locking() const { return file_->held(); }
    const std::string& name() const { return name_; }

private:
    CLibLock() = default;
    std::string name_;
    std::string groupName_;
    double timeout_ = 0;
    std::unique_ptr<orv::lockfile::LockFile> file_;
};

// Holds one of the cross-process locks (a CLibLock, the shared table, a
// device record) for a scope: made from what taking the lock answered, it
// unlocks on every way out of the scope, early returns and exceptions
// included, when the lock was taken. `result()` is the answer of the take.
template <class Lockable>
class [[nodiscard]] ScopedLock {
public:
    ScopedLock(Lockable& lockable, int32_t result, int32_t takenResult) noexcept
        : lockable_(result == takenResult ? &lockable : nullptr), result_(result) {}
    ~ScopedLock() { unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    bool held() const { return lockable_ != nullptr; }
    int32_t result() const { return result_; }
    // Unlocks before the scope ends.
    void unlock() noexcept {
        if (lockable_) {
            lockable_->unlock();
            lockable_ = nullptr;
        }
    }
    // Leaves the lock held past the scope: its unlocking is the caller's.
    void keep() noexcept { lockable_ = nullptr; }

private:
    Lockable* lockable_;
    int32_t result_;
};

// The four polling intervals, in seconds, from the optional Settings.plist
// in the library's resources (defaults 0.002 s).
class CLibSettings {
public:
    static CLibSettings& sharedSettings();

    double dequeueInterval = 0.002;
    double pausingInterval = 0.002;
    double waitForCompleteTaskRetryInterval = 0.002;
    double tryLockInterval = 0.002;

    // Reads the settings file of the library's bundle, when there is one.
    void loadSettings();
    // Reads one settings file; keys with numbers replace the defaults.
    void loadSettingsFromFile(const std::string& path);

    // True when a process with this id exists (a zombie counts); -1 is never
    // running, and a process we cannot tell about counts as running.
    static bool isProcessRunningByPID(int32_t pid);
};

} // namespace dvk
