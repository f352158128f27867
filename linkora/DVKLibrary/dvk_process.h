// The per-process state of the device-service interface and the context
// handle its callers hold.
//
// The state is guarded by one process-wide mutex, held only while the state
// itself is read or changed (and while it is set up), never across a wait
// for a cross-process lock, a queued operation or a worker hand-over. A
// count of calls in progress keeps the state alive under a call that has
// not yet made its context, so a concurrent last close cannot tear it down.
#pragma once

#include "DVKLibrary/CLibSharedInfo.h"
#include "DVKLibrary/dvk_core_bridge.h"
#include "linkora/DVKLibrary.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace dvk {

class CLibAdminThread;

// One device's entry in this process's queue-use registry.
struct QueueUse {
    uint32_t portCount = 0;                       // contexts of this process using the queue
    std::shared_ptr<CLibAdminThread> adminThread; // only in the owning process
};

struct ProcessState {
    std::mutex mutex;
    std::unique_ptr<CLibSharedInfo> attachment; // owns what sharedInfo points at
    std::atomic<CLibSharedInfo*> sharedInfo{nullptr};
    std::map<std::string, QueueUse> multiDeviceControlInfo;
    uint32_t openCount = 0;
    uint32_t callsInProgress = 0;
    bool appSandbox = false;
};

ProcessState& processState();

// The group name used at the next set-up (the application-group identifier
// when the sandbox flag is set, read from $ORVANE_DVK_APP_GROUP).
std::string storageGroupName(bool sandbox);

// Sets the state up when needed and counts one call in progress; DVK code.
int32_t LocalAcquireState();
// Ends a call in progress; `openedContexts` contexts it made stay counted.
// Tears the state down when no call and no context remains.
void LocalReleaseState(int openedContexts);
// One context fewer; tears the state down when it was the last.
void LocalContextClosed();

// The library version as a 16-bit number from its version text.
int32_t versionNumberFromString(const std::string& version);

} // namespace dvk

// The context handle of administration (type 0) and job (type 1) sessions.
struct CLibContext {
    // A session's context is made before the session attaches to its
    // printer's record, so that running out of memory leaves the shared
    // table untouched; binding it afterwards cannot fail.
    void bind(int64_t contextType, std::unique_ptr<dvk::CLibDeviceInfo> device,
              CLibPrinterAddress* address) noexcept;
    ~CLibContext();

    int64_t type = 0;
    std::unique_ptr<dvk::CLibDeviceInfo> deviceInfo;
    CLibPrinterAddress* printerAddress = nullptr; // retained
    dvk::CoreContextRef coreContext = nullptr;    // never freed here: the bridge closes it
    std::atomic<uint8_t> bAbort{0};
};

namespace dvk {
inline constexpr int64_t kAdminContext = 0;
inline constexpr int64_t kJobContext = 1;
} // namespace dvk

namespace dvk {

// Finds or registers the address's record and attaches to it: the table
// lock, then the record's body lock, then the table unlocked. On success the
// body lock is held and *device is the record's handle. DVK code.
int32_t LocalAttachDevice(CLibPrinterAddress* address, std::unique_ptr<CLibDeviceInfo>* device);
// Detaches under both locks and frees the record when no attachment is
// left; when a lock cannot be taken the attachment stays.
void LocalDetachDevice(CLibDeviceInfo* device);
// Detaches and frees when unused; the caller holds both locks.
void LocalDetachLocked(CLibDeviceInfo* device);
// Takes the table lock and then the record's body lock; DVK code (on a
// failure neither is held).
int32_t LocalLockTableAndDevice(CLibDeviceInfo* device);
// Releases both.
void LocalUnlockTableAndDevice(CLibDeviceInfo* device);

// One open call's hold on this process's state: set up when needed and
// counted on construction, given back on every way out of the call (early
// returns and exceptions included); `opened()` counts the context the call
// made as staying open.
class [[nodiscard]] ScopedCallState {
public:
    ScopedCallState() : result_(LocalAcquireState()) {}
    ~ScopedCallState() {
        if (result_ == kDVKSuccess) {
            LocalReleaseState(opened_ ? 1 : 0);
        }
    }
    ScopedCallState(const ScopedCallState&) = delete;
    ScopedCallState& operator=(const ScopedCallState&) = delete;

    int32_t result() const { return result_; }
    void opened() noexcept { opened_ = true; }

private:
    int32_t result_;
    bool opened_ = false;
};

// An open call's attachment to its printer's record while the session is
// set up. Made by LocalAttachDevice, with the record's body lock held; on
// every way out that does not hand the record to a context (early returns
// and exceptions included) it gives the body lock back and detaches, so an
// open that fails, however it fails, leaves no attachment in the table.
class [[nodiscard]] ScopedAttachment {
public:
    explicit ScopedAttachment(CLibPrinterAddress* address)
        : result_(LocalAttachDevice(address, &device_)), bodyLocked_(result_ == kDVKSuccess) {}
    ~ScopedAttachment();
    ScopedAttachment(const ScopedAttachment&) = delete;
    ScopedAttachment& operator=(const ScopedAttachment&) = delete;

    int32_t result() const { return result_; }
    CLibDeviceInfo* device() const { return device_.get(); }
    // Gives the body lock back; the attachment stays.
    void unlockBody() noexcept;
    // Hands the attached record, body lock given back, to the session.
    std::unique_ptr<CLibDeviceInfo> release() noexcept;

private:
    std::unique_ptr<CLibDeviceInfo> device_;
    int32_t result_;
    bool bodyLocked_;
};

} // namespace dvk
