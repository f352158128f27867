// The queue worker and queue ownership.
//
// Whenever the owning process aborts
// its worker (also after a stop that could not be completed) it clears the
// queue owner, so the queue never keeps an owner that serves nobody and the
// next operation of any process takes it over; the worker reads the
// process's table pointer atomically; a failed dequeue waits one interval
// instead of retrying at once.

#include "DVKLibrary/CLibAdminThread.h"

#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_process.h"
#include "DVKLibrary/dvk_result_map.h"
#include "DVKLibrary/dvk_storage.h"
#include "linkora/DVKResultCodes.h"

#include <chrono>
#include <unistd.h>

namespace dvk {
namespace {

// Runs a device's queued operations on a worker thread and decides which process owns that queue.
// LocalStartQueuing starts a worker if the queue has no owner, LocalEnqueue and
// LocalWaitForTaskComplete pass an operation through the queue and collect its result, and
// LocalStopQueuing ends the worker with the last counted use. The worker dequeues a task, calls
// the core with its tickets and files a complete task under the same operation. State and pause
// flag are guarded by mutex_ and announced through changed_, while the per-device table is guarded
// by the process state's own mutex.
std::chrono::microseconds interval(double seconds) {
    // The floor of 0.0001 s turns zero or negative settings into 100 microseconds, so a wait loop
    // cannot spin without pausing; 0.5 s gives 500000.
    return std::chrono::microseconds(int64_t(std::max(seconds, 0.0001) * 1e6));
}

std::string uriOf(CLibDeviceInfo* deviceInfo) {
    return deviceInfo->identifier();
}

std::atomic<void (*)()> workerAllocationHook{nullptr};

} // namespace

void setWorkerAllocationHookForTesting(void (*hook)()) {
    workerAllocationHook = hook;
}

std::unique_ptr<CLibAdminThread>
CLibAdminThread::initWithDeviceInfo(const CLibDeviceInfo* deviceInfo,
                                    CLibPrinterAddress* printerAddress,
                                    std::atomic<CLibSharedInfo*>* mapping) {
    if (!deviceInfo || !printerAddress || !mapping) {
        return nullptr;
    }
    if (auto hook = workerAllocationHook.load()) {
        // Runs before anything is created or retained, so a hook that throws leaves nothing to
        // undo.
        hook();
    }
    std::unique_ptr<CLibAdminThread> t(new CLibAdminThread);
    t->deviceInfo_ = deviceInfo->clone(); // lock objects of its own
    if (!t->deviceInfo_) {
        return nullptr;
    }
    // The reference is taken once the clone has succeeded, and the destructor gives it back. The
    // mapping pointer is only borrowed, so what it points to must outlive the worker.
    printerAddress->retain();
    t->printerAddress_ = printerAddress;
    t->mapping_ = mapping;
    return t;
}

CLibAdminThread::~CLibAdminThread() {
    // The thread must be joined before the members it uses go away; destroying a joinable
    // std::thread would end the process.
    abort();
    if (printerAddress_) {
        printerAddress_->release();
    }
}

int CLibAdminThread::state() {
    std::lock_guard<std::mutex> g(mutex_);
    return state_;
}

void CLibAdminThread::setState(int state) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        state_ = state;
    }
    changed_.notify_all();
}

bool CLibAdminThread::waitForState(int state, double seconds) {
    std::unique_lock<std::mutex> g(mutex_);
    // Tests the current state only, so a state that the worker enters and leaves before this
    // thread wakes can be missed.
    return changed_.wait_for(g, interval(seconds), [&] { return state_ == state; });
}

int32_t CLibAdminThread::start() {
    // A thread that has finished but was not joined still counts as joinable, so abort() has to
    // come before another start.
    if (thread_.joinable()) {
        return kDVKInternal;
    }
    {
        std::lock_guard<std::mutex> g(mutex_);
        startingError_ = 0;
        state_ = kWorkerIdle;
        pauseRequestFlag_ = false;
    }
    cancelled_ = false;
    try {
        thread_ = std::thread(&CLibAdminThread::threadBody, this);
    } catch (...) {
        return kDVKInternal;
    }
    std::unique_lock<std::mutex> g(mutex_);
    // Finished is awaited as well as Running, so a failed open is reported at once through
    // startingError_ instead of after the full time-out.
    bool started = changed_.wait_for(g, interval(dvkTimeouts().workerHandover), [&] {
        return state_ == kWorkerRunning || state_ == kWorkerFinished;
    });
    int32_t rc = !started ? kDVKInternal : startingError_;
    g.unlock();
    if (rc != kDVKSuccess) {
        // Joining here leaves the object startable again. After a time-out the join still waits
        // until the open call in the worker returns.
        cancelled_ = true;
        thread_.join();
    }
    return rc;
}

bool CLibAdminThread::pause() {
    if (!thread_.joinable()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (pauseRequestFlag_) {
            return true;
        }
        pauseRequestFlag_ = true;
    }
    // The worker looks at the flag between operations, so a long operation can use up this wait.
    // The request is then withdrawn below and the worker carries on.
    if (waitForState(kWorkerPaused, dvkTimeouts().workerHandover)) {
        return true;
    }
    std::lock_guard<std::mutex> g(mutex_);
    pauseRequestFlag_ = false;
    return false;
}

bool CLibAdminThread::resume() {
    if (!thread_.joinable()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (!pauseRequestFlag_) {
            return true;
        }
        pauseRequestFlag_ = false;
    }
    changed_.notify_all();
    std::unique_lock<std::mutex> g(mutex_);
    // A worker that is closing down or has ended also counts as resumed, since it will not report
    // Running again. On a time-out the pause request is put back.
    bool ok = changed_.wait_for(g, interval(dvkTimeouts().workerHandover), [&] {
        return state_ == kWorkerRunning || state_ == kWorkerFinished || state_ == kWorkerIdle;
    });
    if (!ok) {
        pauseRequestFlag_ = true;
    }
    return ok;
}

void CLibAdminThread::abort() {
    if (!thread_.joinable()) {
        return;
    }
    // The worker's waits are timed, so it notices the flag within one interval even if it was not
    // yet waiting when notified.
    cancelled_ = true;
    changed_.notify_all();
    // The thread ends after the operation in progress; the core's own
    // time-outs bound that, so joining cannot hang for good.
    thread_.join();
    // Never leave an owner that serves nobody.
    if (deviceInfo_->record()->queueOwner == int32_t(getpid())) {
        deviceInfo_->clearQueueOwner();
    }
}

void CLibAdminThread::threadBody() {
    const auto& settings = CLibSettings::sharedSettings();
    const auto dequeueInterval = interval(settings.dequeueInterval);
    const auto pausingInterval = interval(settings.pausingInterval);

    CoreContextRef session = nullptr;
    int32_t opened = LibConnectorAdminOpen(&session, printerAddress_);
    if (opened != kDVKSuccess) {
        cancelled_ = true;
        {
            // The error and the final state change under one lock, so start() cannot see Finished
            // without the error code.
            std::lock_guard<std::mutex> g(mutex_);
            startingError_ = opened;
            state_ = kWorkerFinished;
        }
        changed_.notify_all();
        return;
    }
    setState(kWorkerRunning);
    while (!cancelled_) {
        {
            std::unique_lock<std::mutex> g(mutex_);
            if (pauseRequestFlag_) {
                if (state_ != kWorkerPaused) {
                    state_ = kWorkerPaused;
                    changed_.notify_all();
                }
                // The time limit makes the loop look at both flags again even without a
                // notification.
                changed_.wait_for(g, pausingInterval,
                                  [&] { return !pauseRequestFlag_ || cancelled_.load(); });
                continue;
            }
            // Reports Running again after a pause, which is the state resume() waits for.
            if (state_ != kWorkerRunning) {
                state_ = kWorkerRunning;
                changed_.notify_all();
            }
        }
        if (mapping_->load() == nullptr) {
            break;
        }
        std::unique_ptr<CLibOperationTask> task;
        int32_t rc = deviceInfo_->dequeueOperation(&task);
        if (rc != kDeviceOK) {
            std::unique_lock<std::mutex> g(mutex_);
            // Only a cancel ends this wait early; a pause request is noticed when the interval is
            // over.
            changed_.wait_for(g, dequeueInterval, [&] { return cancelled_.load(); });
            continue;
        }
        // An unknown operation type keeps this value, so whoever waits for it gets an error
        // instead of no answer.
        int32_t result = kDVKInternal;
        TktLibTicket* in = task->inputTicket.get();
        TktLibTicket* out = task->outputTicket.get();
        switch (task->type) {
        case kOperationGet:
            result = LibConnectorAdminGetInfo(session, in, out);
            break;
        case kOperationSet:
            result = LibConnectorAdminSetInfo(session, in, out);
            break;
        case kOperationControl:
            result = LibConnectorAdminControlInfo(session, in, out);
            break;
        case kOperationStop:
            // The loop ends at its next test, not here, so the stop itself is still filed as
            // complete and LocalStopQueuing gets its answer.
            cancelled_ = true;
            result = kDVKSuccess;
            break;
        default:
            break;
        }
        // The table may have gone while the operation ran; its result is then dropped and the
        // session is closed.
        if (mapping_->load() == nullptr) {
            break;
        }
        CLibCompleteTask done;
        // The output ticket moves along with the task, for LocalWaitForTaskComplete to merge into
        // the caller's response.
        done.operation = std::move(*task);
        done.error = result;
        deviceInfo_->addCompleteTask(&done);
    }
    setState(kWorkerIdle);
    LibConnectorAdminClose(session);
    setState(kWorkerFinished);
}

// ------------------------------------------------------- process side

std::shared_ptr<CLibAdminThread> LocalAdminThreadForDevice(const std::string& deviceURI) {
    auto& ps = processState();
    std::lock_guard<std::mutex> g(ps.mutex);
    // Uses find so that a lookup adds no entry. The returned shared pointer keeps the worker alive
    // even if its entry is erased meanwhile.
    auto it = ps.multiDeviceControlInfo.find(deviceURI);
    return it == ps.multiDeviceControlInfo.end() ? nullptr : it->second.adminThread;
}

int32_t LocalStartQueuing(CLibDeviceInfo* deviceInfo, CLibPrinterAddress* address, bool useFlag) {
    if (!deviceInfo || !address) {
        return kDVKBadParameter;
    }
    auto& ps = processState();
    const std::string uri = uriOf(deviceInfo);
    // The owner may be another process. The use is then counted in an entry that can have no
    // worker, which LocalStopQueuing allows for.
    if (deviceInfo->queueOwnerExists()) {
        if (useFlag) {
            std::lock_guard<std::mutex> g(ps.mutex);
            ++ps.multiDeviceControlInfo[uri].portCount;
        }
        return kDVKSuccess;
    }
    std::shared_ptr<CLibAdminThread> worker =
        CLibAdminThread::initWithDeviceInfo(deviceInfo, address, &ps.sharedInfo);
    if (!worker) {
        return kDVKNoMemory;
    }
    // Ownership is claimed only after the worker has opened its session, so a failed start leaves
    // the queue free for others.
    int32_t rc = worker->start();
    if (rc != kDVKSuccess) {
        return rc;
    }
    deviceInfo->setQueueOwner();
    std::shared_ptr<CLibAdminThread> previous;
    {
        std::lock_guard<std::mutex> g(ps.mutex);
        QueueUse& use = ps.multiDeviceControlInfo[uri];
        // Moved out so that the old worker's destructor, which may join a thread, runs after the
        // lock is released.
        previous = std::move(use.adminThread);
        use.adminThread = worker;
        if (useFlag) {
            ++use.portCount;
        }
    }
    return kDVKSuccess; // a previous, stopped worker is released here
}

ScopedQueueUse::~ScopedQueueUse() {
    if (started_ != kDVKSuccess || !deviceInfo_) {
        return;
    }
    try {
        LocalStopQueuing(deviceInfo_, address_);
    } catch (...) {
        // Memory ran out again: the use stays counted, as when the stop
        // fails, rather than ending the process.
    }
}

int32_t LocalStopQueuing(CLibDeviceInfo* deviceInfo, CLibPrinterAddress* address) {
    if (!deviceInfo || !address) {
        return kDVKBadParameter;
    }
    auto& ps = processState();
    const std::string uri = uriOf(deviceInfo);
    std::shared_ptr<CLibAdminThread> worker;
    {
        std::lock_guard<std::mutex> g(ps.mutex);
        auto it = ps.multiDeviceControlInfo.find(uri);
        if (it == ps.multiDeviceControlInfo.end()) {
            return kDVKSuccess;
        }
        // Two counted starts give 2: the first stop lowers it to 1 and returns, the second goes on
        // to end the worker. A count of 0 or 1 ends it at once.
        if (it->second.portCount > 1) {
            --it->second.portCount;
            return kDVKSuccess;
        }
        // Copied so that the lock need not be held during the wait for the stop and the join.
        worker = it->second.adminThread;
    }
    int32_t rc = kDVKSuccess;
    if (worker) {
        double id = 0;
        rc = LocalEnqueue(kOperationStop, deviceInfo, nullptr, nullptr, &id);
        if (rc == kDVKSuccess) {
            rc = LocalWaitForTaskComplete(deviceInfo, nullptr, id);
        }
        worker->abort(); // also when the stop failed; clears the owner
    }
    std::lock_guard<std::mutex> g(ps.mutex);
    // Looked up again, because the table could have changed while the lock was released.
    auto it = ps.multiDeviceControlInfo.find(uri);
    if (it != ps.multiDeviceControlInfo.end()) {
        if (rc != kDVKSuccess) {
            it->second.adminThread.reset(); // the entry and its use stay
        } else {
            ps.multiDeviceControlInfo.erase(it);
        }
    }
    return rc;
}

int32_t LocalEnqueue(int32_t type, CLibDeviceInfo* deviceInfo, TktLibTicket* request,
                     TktLibTicket* response, double* identifier) {
    if (!deviceInfo) {
        return kDVKBadParameter;
    }
    return LocalConvertDeviceInfoError(
        deviceInfo->enqueueOperation(type, request, response, identifier));
}

int32_t LocalWaitForTaskComplete(CLibDeviceInfo* deviceInfo, TktLibTicket* response,
                                 double identifier) {
    if (!deviceInfo) {
        return kDVKBadParameter;
    }
    std::unique_ptr<CLibCompleteTask> done;
    int32_t rc = deviceInfo->waitForCompleteTask(identifier, &done);
    if (rc != kDeviceOK) {
        return LocalConvertDeviceInfoError(rc);
    }
    // An operation's own error is returned as it is and nothing is merged, so the response stays
    // unchanged.
    if (done->error != kDVKSuccess) {
        return done->error;
    }
    if (!response || !done->operation.outputTicket) {
        return kDVKSuccess;
    }
    return ConvertTktLibError(TktLibMergeTicket(response, done->operation.outputTicket.get()));
}

} // namespace dvk
