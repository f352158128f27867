#include "lockfile/lk_lockfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace orv::lockfile {
namespace {

void setError(std::string* error, const std::string& what, int err) {
    if (error) {
        *error = what + ": " + std::strerror(err);
    }
}

} // namespace

LockFile::LockFile(std::string path, mode_t mode) : path_(std::move(path)), mode_(mode) {}

LockFile::~LockFile() {
    unlock();
}

// Opens the lock file and flocks it, blocking or not. Each attempt opens the
// file afresh: flock belongs to the open file description, so a descriptor of
// our own is what makes two objects in one process exclude each other.
Result LockFile::acquire(bool wait, std::string* error) {
    if (fd_ >= 0) {
        return Result::Acquired;
    }
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode_);
    if (fd < 0) {
        setError(error, path_, errno);
        return Result::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            return Result::Busy;
        }
        setError(error, path_, err);
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Acquired;
}

Result LockFile::tryLock(std::string* error) {
    return acquire(false, error);
}

Result LockFile::lock(std::string* error) {
    return acquire(true, error);
}

Result LockFile::lockFor(std::chrono::milliseconds timeout, std::chrono::milliseconds interval,
                         std::string* error) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Result r = acquire(false, error);
        if (r != Result::Busy) {
            return r;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return Result::Busy;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(interval, deadline - now));
    }
}

void LockFile::unlock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace orv::lockfile
