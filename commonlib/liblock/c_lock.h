// The recursive lock of the colour data library: one per instance and one
// per stateless export family.
#pragma once

#include <mutex>

// Lock interface: acquire with enter, release with leave.
class i_lock {
public:
    // Acquires the lock; a thread that holds it may enter again.
    virtual void enter() = 0;
    // Releases one level of the lock.
    virtual void leave() = 0;

protected:
    ~i_lock() = default;
};

// The one lock implementation: a recursive mutex, so an operation may call
// another operation of the same instance on the same thread.
class c_lock final : public i_lock {
public:
    c_lock() = default;
    c_lock(const c_lock&) = delete;
    c_lock& operator=(const c_lock&) = delete;

    // Acquires the mutex (recursively).
    void enter() override;
    // Releases one level of the mutex.
    void leave() override;

private:
    std::recursive_mutex mutex_;
};

// Holds an i_lock for the lifetime of a scope, so every return path and
// every exception releases it.
class c_lock_guard {
public:
    explicit c_lock_guard(i_lock& lock) : lock_(lock) { lock_.enter(); }
    ~c_lock_guard() { lock_.leave(); }
    c_lock_guard(const c_lock_guard&) = delete;
    c_lock_guard& operator=(const c_lock_guard&) = delete;

private:
    i_lock& lock_;
};
