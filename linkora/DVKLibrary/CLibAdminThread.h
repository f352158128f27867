// The worker that holds a USB printer's one administration session and
// serves the device's request queue for every process, and the per-process
// bookkeeping that decides who runs it.
#pragma once

#include "DVKLibrary/CLibSharedInfo.h"
#include "DVKLibrary/dvk_core_bridge.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace dvk {

// Worker states.
enum : int {
    kWorkerIdle = 0,
    kWorkerRunning = 1,
    kWorkerPaused = 2,
    kWorkerFinished = 3,
};

class CLibAdminThread {
public:
    // A worker for the record and address; null when either is missing.
    // It stops when *mapping becomes null.
    static std::unique_ptr<CLibAdminThread>
    initWithDeviceInfo(const CLibDeviceInfo* deviceInfo, CLibPrinterAddress* printerAddress,
                       std::atomic<CLibSharedInfo*>* mapping);
    // Aborts the thread first.
    ~CLibAdminThread();

    // DVK code: 0 when the thread runs and its session is open.
    int32_t start();
    // True when the worker is paused (or already asked to pause).
    bool pause();
    // True when the worker runs again (or was not paused).
    bool resume();
    // Ends the thread and waits for it.
    void abort();

    int state();
    bool hasThread() const { return thread_.joinable(); }

private:
    CLibAdminThread() = default;
    void threadBody();
    void setState(int state);
    bool waitForState(int state, double seconds);

    std::thread thread_;
    std::unique_ptr<CLibDeviceInfo> deviceInfo_;
    CLibPrinterAddress* printerAddress_ = nullptr;
    std::atomic<CLibSharedInfo*>* mapping_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    int state_ = kWorkerIdle;
    bool pauseRequestFlag_ = false;
    std::atomic<bool> cancelled_{false};
    int32_t startingError_ = 0;
};

// Makes sure a live worker serves the device's queue, counting a new use of
// it when `useFlag`; the caller holds the record's body lock. DVK code.
int32_t LocalStartQueuing(CLibDeviceInfo* deviceInfo, CLibPrinterAddress* address, bool useFlag);
// Gives back one use; the owning process's last use stops its worker. DVK code.
int32_t LocalStopQueuing(CLibDeviceInfo* deviceInfo, CLibPrinterAddress* address);
// A new use of a device's queue while a session is set up: started (counted)
// on construction with the record's body lock held, and given back on every
// way out of the scope (early returns and exceptions included) unless the
// session keeps it.
class [[nodiscard]] ScopedQueueUse {
public:
    ScopedQueueUse(CLibDeviceInfo* deviceInfo, CLibPrinterAddress* address)
        : deviceInfo_(deviceInfo), address_(address),
          started_(LocalStartQueuing(deviceInfo, address, true)) {}
    ~ScopedQueueUse();
    ScopedQueueUse(const ScopedQueueUse&) = delete;
    ScopedQueueUse& operator=(const ScopedQueueUse&) = delete;

    int32_t result() const { return started_; }
    // Leaves the use to the session.
    void keep() noexcept { deviceInfo_ = nullptr; }

private:
    CLibDeviceInfo* deviceInfo_;
    CLibPrinterAddress* address_;
    int32_t started_;
};

// Runs where a queue's worker is about to be made, before anything is
// allocated for it: tests make it throw std::bad_alloc to stand for memory
// running out there. Null (the default) runs nothing.
void setWorkerAllocationHookForTesting(void (*hook)());

// Enqueues an operation; DVK code.
int32_t LocalEnqueue(int32_t type, CLibDeviceInfo* deviceInfo, TktLibTicket* request,
                     TktLibTicket* response, double* identifier);
// Waits for the operation's completion and merges its output into
// `response` (when given); DVK code.
int32_t LocalWaitForTaskComplete(CLibDeviceInfo* deviceInfo, TktLibTicket* response,
                                 double identifier);
// This process's worker for the device, when it owns the queue.
std::shared_ptr<CLibAdminThread> LocalAdminThreadForDevice(const std::string& deviceURI);

} // namespace dvk
