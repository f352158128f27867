// The device record's operation queue and completion list.
//
// Each of the following closes a way to lose work or to be misled: an operation identifier is made
// unique under the queue lock (two processes enqueuing within the clock's resolution would
// otherwise share ticket files and completions); ticket file names are derived from the identifier
// and the names stored in a slot are only checked against them; an unreadable queue head is dropped
// with an error completion instead of rotating forever; completions nobody collected within twice
// the wait are expired so the list cannot fill up for good; an unreadable response is taken out of
// the list together with its file.

#include "DVKLibrary/CLibSharedInfo.h"
#include "DVKLibrary/dvk_result_map.h"
#include "DVKLibrary/dvk_storage.h"
#include "DVKLibrary/dvk_ticket_files.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace dvk {
namespace {

constexpr double kIdentifierStep = 1e-6; // distinct at ten decimals for centuries

// Seconds since 2001-01-01 00:00:00 UTC.
double absoluteTimeNow() {
    using namespace std::chrono;
    auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return double(us) / 1e6 - 978307200.0;
}

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void setName(char (&field)[256], const std::string& name) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, name.data(), std::min(name.size(), sizeof field - 1));
}

bool nameIs(const char (&field)[256], const std::string& name) {
    return std::string(field, strnlen(field, sizeof field)) == name;
}

void clearSlot(OperationSlot* slot) {
    std::memset(slot, 0, sizeof *slot);
}

void clearCompletion(CompletionSlot* slot) {
    std::memset(slot, 0, sizeof *slot);
}

// Removes slot 0 and moves the others down by one.
void popHead(OperationSlot (&slots)[kSlotCount]) {
    std::memmove(&slots[0], &slots[1], sizeof(OperationSlot) * (kSlotCount - 1));
    clearSlot(&slots[kSlotCount - 1]);
}

bool usableIdentifier(double id) {
    return std::isfinite(id) && id != 0;
}

// Identifiers handed out by this process, kept increasing.
std::atomic<double> g_lastIdentifier{0};

void sleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t(std::max(s, 0.0001) * 1e6)));
}

} // namespace

int32_t CLibDeviceInfo::enqueueOperation(int32_t type, TktLibTicket* inputTicket,
                                         TktLibTicket* outputTicket, double* identifier) {
    if (!identifier) {
        return kDeviceBadArgument;
    }
    if (type < kOperationGet || type > kOperationStop) {
        return kDeviceBadArgument;
    }
    if (type != kOperationStop && (!inputTicket || !outputTicket)) {
        return kDeviceBadArgument;
    }
    *identifier = 0;
    ScopedLock queue(*queueLock_, lockRecordLock(*queueLock_, &record_->queueLockOwner), kDeviceOK);
    if (!queue.held()) {
        return queue.result();
    }
    int32_t rc = kDeviceOK;
    OperationSlot* slot = nullptr;
    for (auto& s : record_->operations) {
        if (s.identifier == 0) {
            slot = &s;
            break;
        }
    }
    if (!slot) {
        return kDeviceQueueFull;
    }
    const bool withTickets = inputTicket && outputTicket;
    const std::string requests = withTickets ? ticketDirectoryForRequest() : std::string();
    const std::string responses = withTickets ? ticketDirectoryForResponse() : std::string();

    // A new identifier: later than this process's last one, and not in use
    // in the queue, the completion list or the ticket folders.
    double id = std::max(absoluteTimeNow(), g_lastIdentifier.load() + kIdentifierStep);
    auto inUse = [&](double candidate) {
        for (const auto& s : record_->operations) {
            if (s.identifier == candidate) {
                return true;
            }
        }
        for (const auto& c : record_->completions) {
            if (c.operation.identifier == candidate) {
                return true;
            }
        }
        return withTickets && (ticketFileExists(requests, inputTicketName(candidate)) ||
                               ticketFileExists(requests, outputTicketName(candidate)) ||
                               ticketFileExists(responses, outputTicketName(candidate)));
    };
    while (inUse(id)) {
        id += kIdentifierStep;
    }
    g_lastIdentifier.store(id);

    if (withTickets) {
        if (requests.empty()) {
            return kDeviceFileNotWritten;
        }
        rc = writeTicketFile(requests, inputTicketName(id), inputTicket);
        if (rc == kDeviceOK) {
            rc = writeTicketFile(requests, outputTicketName(id), outputTicket);
        }
        if (rc != kDeviceOK) {
            removeTicketFile(requests, inputTicketName(id));
            removeTicketFile(requests, outputTicketName(id));
            return rc;
        }
    }
    clearSlot(slot);
    slot->type = type;
    if (withTickets) {
        setName(slot->inputName, inputTicketName(id));
        setName(slot->outputName, outputTicketName(id));
    }
    slot->identifier = id;
    *identifier = id;
    return kDeviceOK;
}

int32_t CLibDeviceInfo::dequeueOperation(std::unique_ptr<CLibOperationTask>* out) {
    if (!out) {
        return kDeviceBadArgument;
    }
    out->reset();
    ScopedLock queue(*queueLock_, lockRecordLock(*queueLock_, &record_->queueLockOwner), kDeviceOK);
    if (!queue.held()) {
        return queue.result();
    }
    int32_t rc = kDeviceOK;
    OperationSlot head = record_->operations[0];
    if (head.identifier == 0) {
        return kDeviceQueueEmpty;
    }
    popHead(record_->operations);

    auto task = std::make_unique<CLibOperationTask>();
    task->identifier = head.identifier;
    task->type = head.type;
    const std::string requests = ticketDirectoryForRequest();
    const std::string inputName = inputTicketName(head.identifier);
    const std::string outputName = outputTicketName(head.identifier);
    if (!usableIdentifier(head.identifier) || head.type < kOperationGet ||
        head.type > kOperationStop) {
        rc = kDeviceNotParsed; // a garbage slot
    } else if (head.type != kOperationStop) {
        if (!nameIs(head.inputName, inputName) || !nameIs(head.outputName, outputName)) {
            rc = kDeviceNotParsed; // names that are not ours: touch no file by them
        } else {
            rc = readTicketFile(requests, inputName, &task->inputTicket);
            if (rc == kDeviceOK) {
                rc = readTicketFile(requests, outputName, &task->outputTicket);
            }
        }
    }
    if (usableIdentifier(head.identifier)) {
        removeTicketFile(requests, inputName);
        removeTicketFile(requests, outputName);
    }
    queue.unlock();

    if (rc != kDeviceOK) {
        // Dropped; its waiter learns of it at once instead of timing out.
        if (usableIdentifier(head.identifier)) {
            CLibCompleteTask failed;
            failed.operation.identifier = head.identifier;
            failed.operation.type = head.type;
            failed.error = LocalConvertDeviceInfoError(rc);
            addCompleteTask(&failed);
        }
        return rc;
    }
    *out = std::move(task);
    return kDeviceOK;
}

int32_t CLibDeviceInfo::addCompleteTask(const CLibCompleteTask* task) {
    if (!task) {
        return kDeviceBadArgument;
    }
    ScopedLock completions(*completeListLock_,
                           lockRecordLock(*completeListLock_, &record_->completionLockOwner),
                           kDeviceOK);
    if (!completions.held()) {
        return completions.result();
    }
    int32_t rc = kDeviceOK;
    const std::string responses = ticketDirectoryForResponse();
    // Completions whose waiters have long given up make room.
    const double now = absoluteTimeNow();
    const double expiry = 2 * dvkTimeouts().completionWait + 1;
    for (auto& c : record_->completions) {
        double id = c.operation.identifier;
        if (id != 0 && (!std::isfinite(id) || now - id > expiry)) {
            if (usableIdentifier(id)) {
                removeTicketFile(responses, outputTicketName(id));
            }
            clearCompletion(&c);
        }
    }
    CompletionSlot* slot = nullptr;
    for (auto& c : record_->completions) {
        if (c.operation.identifier == 0) {
            slot = &c;
            break;
        }
    }
    if (!slot) {
        return kDeviceCompletionsFull;
    }
    const double id = task->operation.identifier;
    const bool withOutput = task->operation.outputTicket.get() != nullptr;
    if (withOutput) {
        rc = writeTicketFile(responses, outputTicketName(id), task->operation.outputTicket.get());
        if (rc != kDeviceOK) {
            removeTicketFile(responses, outputTicketName(id));
            return rc;
        }
    }
    clearCompletion(slot);
    slot->operation.type = task->operation.type;
    if (withOutput) {
        setName(slot->operation.outputName, outputTicketName(id));
    }
    slot->error = task->error;
    slot->operation.identifier = id;
    return kDeviceOK;
}

int32_t CLibDeviceInfo::waitForCompleteTask(double identifier,
                                            std::unique_ptr<CLibCompleteTask>* out) {
    if (identifier == 0 || !out) {
        return kDeviceBadArgument;
    }
    out->reset();
    const double start = monotonicSeconds();
    const double retry = CLibSettings::sharedSettings().waitForCompleteTaskRetryInterval;
    const double limit = dvkTimeouts().completionWait;
    for (;;) {
        ScopedLock completions(*completeListLock_,
                               lockRecordLock(*completeListLock_, &record_->completionLockOwner),
                               kDeviceOK);
        if (!completions.held()) {
            return completions.result();
        }
        int32_t rc = kDeviceOK;
        for (auto& c : record_->completions) {
            if (c.operation.identifier != identifier) {
                continue;
            }
            auto done = std::make_unique<CLibCompleteTask>();
            done->operation.identifier = identifier;
            done->operation.type = c.operation.type;
            done->error = c.error;
            const std::string responses = ticketDirectoryForResponse();
            const std::string name = outputTicketName(identifier);
            if (c.operation.outputName[0] != '\0') {
                rc = readTicketFile(responses, name, &done->operation.outputTicket);
            }
            removeTicketFile(responses, name);
            clearCompletion(&c);
            completions.unlock();
            if (rc != kDeviceOK) {
                return rc;
            }
            *out = std::move(done);
            return kDeviceOK;
        }
        completions.unlock();
        sleepSeconds(retry);
        if (monotonicSeconds() - start >= limit) {
            return kDeviceWaitTimedOut;
        }
    }
}

} // namespace dvk
