// Cross-process locks on lock files.
//
// The lock is an exclusive flock() on an open lock file, so the kernel drops
// it when the holder closes the file or dies: a crashed program never leaves
// a lock behind that someone has to break. The lock file itself stays; it
// holds no data.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

namespace orv::lockfile {

enum class Result {
    Acquired, // this object now holds the lock
    Busy,     // another holder kept it for the whole wait
    Failed,   // the lock file could not be opened (missing folder, permissions)
};

// One lock on one lock file. Not shared between threads: two objects on the
// same path exclude each other, in one process or in two.
class LockFile {
public:
    // `mode` is used when the lock file has to be created.
    explicit LockFile(std::string path, mode_t mode = 0600);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Takes the lock when it is free, without waiting.
    Result tryLock(std::string* error = nullptr);
    // Takes the lock, trying again every `interval` until `timeout` has passed.
    Result lockFor(std::chrono::milliseconds timeout,
                   std::chrono::milliseconds interval = std::chrono::milliseconds(2),
                   std::string* error = nullptr);
    // Takes the lock, waiting as long as it takes.
    Result lock(std::string* error = nullptr);
    // Releases the lock; harmless when not held.
    void unlock();

    bool held() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    Result acquire(bool wait, std::string* error);

    std::string path_;
    mode_t mode_;
    int fd_ = -1;
};

// Holds a LockFile for one scope; check acquired() before touching what it guards.
class ScopedLock {
public:
    ScopedLock(LockFile& lock, std::chrono::milliseconds timeout, std::string* error = nullptr)
        : lock_(lock), result_(lock.lockFor(timeout, std::chrono::milliseconds(2), error)) {}
    ~ScopedLock() {
        if (result_ == Result::Acquired) {
            lock_.unlock();
        }
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    Result result() const { return result_; }
    bool acquired() const { return result_ == Result::Acquired; }

private:
    LockFile& lock_;
    Result result_;
};

} // namespace orv::lockfile
