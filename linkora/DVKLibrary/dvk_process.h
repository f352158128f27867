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

} // namespace dvk
