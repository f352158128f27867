/*
 * Takes and releases named locks backed by lock files, and supplies the polling intervals and the
 * process liveness test that go with them. A lock is tied to one file in its group's lock folder,
 * and taking it polls at an interval from the shared settings, which are loaded on first use.
 * After a time-out, a caller can make one last try that does not wait and records the new owner.
 */
#include "DVKLibrary/CLibLock.h"

#include "DVKLibrary/dvk_storage.h"
#include "bundle/bd_bundle.h"
#include "plist/pl_codec.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <unistd.h>

namespace dvk {

std::unique_ptr<CLibLock> CLibLock::initWithName(const std::string& name,
                                                 const std::string& groupName, double timeout) {
    // A slash would let the name point outside the lock folder.
    if (name.empty() || groupName.empty() || name.find('/') != std::string::npos) {
        return nullptr;
    }
    std::string folder = storageSubfolder(groupName, kLockFolder);
    if (folder.empty()) {
        return nullptr;
    }
    std::unique_ptr<CLibLock> l(new CLibLock);
    l->name_ = name;
    l->groupName_ = groupName;
    l->timeout_ = timeout;
    l->file_ = std::make_unique<orv::lockfile::LockFile>(folder + "/" + name, 0600);
    return l;
}

int32_t CLibLock::lock() {
    // A second take through the same object is answered at once instead of waiting out the
    // time-out.
    if (file_->held()) {
        return kLockAlreadyHeld;
    }
    auto interval =
        std::chrono::microseconds(int64_t(CLibSettings::sharedSettings().tryLockInterval * 1e6));
    auto timeout = std::chrono::milliseconds(int64_t(timeout_ * 1000));
    // The cast drops fractions of a millisecond, so 0.0025 s polls every 2 ms; the 1000 µs floor
    // keeps 0.0005 s from becoming 0.
    auto result = file_->lockFor(timeout, std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::max(interval, std::chrono::microseconds(1000))));
    return result == orv::lockfile::Result::Acquired ? kLockTaken : kLockTimedOut;
}

int32_t CLibLock::unlock() {
    if (!file_->held()) {
        return kLockNotHeld;
    }
    file_->unlock();
    return kLockTaken;
}

bool CLibLock::recoverWithOwnerReference(int32_t* owner) {
    if (!owner) {
        return false;
    }
    // A lock this object already holds counts as success; on failure *owner stays untouched.
    if (file_->held() || file_->tryLock() == orv::lockfile::Result::Acquired) {
        *owner = int32_t(getpid());
        return true;
    }
    return false;
}

CLibSettings& CLibSettings::sharedSettings() {
    // Initialised once even with several threads, and never deleted, so it stays usable during
    // process exit.
    static CLibSettings* settings = [] {
        auto* s = new CLibSettings;
        s->loadSettings();
        return s;
    }();
    return *settings;
}

void CLibSettings::loadSettings() {
    // The library finds its own framework folder from its code address.
    auto bundle =
        orv::bundle::bundleOfAddress(reinterpret_cast<const void*>(&isProcessRunningByPID));
    if (bundle) {
        loadSettingsFromFile(bundle->resourcePath("Settings.plist"));
    }
}

void CLibSettings::loadSettingsFromFile(const std::string& path) {
    auto root = orv::pl::readFile(path);
    const auto* d = orv::pl::as<orv::pl::Dictionary>(root.get());
    if (!d) {
        return;
    }
    const struct {
        const char* key;
        double* value;
    } keys[] = {{"AdminThreadDequeueInterval", &dequeueInterval},
                {"AdminThreadPausingInterval", &pausingInterval},
                {"WaitForCompleteTaskRetryInterval", &waitForCompleteTaskRetryInterval},
                {"LockRetryInterval", &tryLockInterval}};
    // A missing key or a non-numeric value leaves that interval unchanged.
    for (const auto& k : keys) {
        const orv::pl::Object* v = d->get(k.key);
        if (const auto* r = orv::pl::as<orv::pl::Real>(v)) {
            *k.value = r->value();
        } else if (const auto* n = orv::pl::as<orv::pl::Integer>(v)) {
            *k.value = double(n->value());
        }
    }
}

bool CLibSettings::isProcessRunningByPID(int32_t pid) {
    if (pid == -1) {
        return false;
    }
    // kill() treats 0 and negative ids as process groups.
    if (pid <= 0) {
        return true; // not a process id we can ask about; never taken for dead
    }
    if (kill(pid_t(pid), 0) == 0) {
        return true;
    }
    // Signal 0 only probes; EPERM, for instance, means the process exists under another user.
    return errno != ESRCH;
}

} // namespace dvk
