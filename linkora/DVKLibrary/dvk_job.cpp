// The job path of the device-service interface: print-data streams with
// on-line checks and status sub-codes.
//
// A close whose worker cannot be
// paused keeps the context with the caller and leaves the stream open for a
// later close, instead of releasing the context over a stream that nobody
// can end; a context kept after an off-line close (its stream already
// ended) is closed by the next DVK_JobClose, which gives back its record
// attachment and queue use.

#include "DVKCore/AdminKeys.h"
#include "DVKLibrary/CLibAdminThread.h"
#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_guard.h"
#include "DVKLibrary/dvk_process.h"
#include "DVKLibrary/dvk_result_map.h"
#include "DVKLibrary/dvk_ticket.h"
#include "linkora/DVKLibrary.h"

using namespace dvk;

namespace {

// The printer's answers carry the full key names, like every other request.
constexpr char kOnlineKey[] = ADMIN_KEY("PrinterOnline");
constexpr char kDetailKey[] = ADMIN_KEY("PrinterDetailCode");
// Unlike the two keys above this is a bare name, because it is looked up in the caller's options
// ticket and not sent to the printer.
constexpr char kIgnoreOffLineKey[] = "IgnoreOffLine";
// Detail codes count as off-line from 33554432 upwards and as on-line from 10001 to 16777215, both
// ends included. They are compared as signed numbers, so a code with the top bit set is negative
// and fits neither range.
constexpr int32_t kOffLineDetailMin = 0x2000000;
constexpr int32_t kOnLineDetailMin = 10001;
constexpr int32_t kOnLineDetailMax = 0xFFFFFF;

// Lets callers pass null for an output they do not want.
void setSubCode(uint32_t* subCode, uint32_t value) {
    if (subCode) {
        *subCode = value;
    }
}

// Asks the printer whether it is on line and for its detail code.
int32_t LocalGetPrinterStatus(CLibDeviceInfo* device, CLibPrinterAddress* address, uint32_t* online,
                              uint32_t* detail) {
    if (!online && !detail) {
        return kDVKSuccess;
    }
    // Cleared before anything can fail, so an error leaves the printer reported as off line with
    // no detail.
    setSubCode(online, 0);
    setSubCode(detail, 0);
    auto request = orv::pl::make<TktLibTicket>();
    auto response = orv::pl::make<TktLibTicket>();
    // Both attributes are requested even if the caller wants only one of the two answers.
    int32_t rc = TktLibSetAttribute(request.get(), kOnlineKey, kTktLibTypeBoolean);
    if (rc == kTktLibNoErr) {
        rc = TktLibSetAttribute(request.get(), kDetailKey, kTktLibTypeSInt32);
    }
    if (rc != kTktLibNoErr) {
        return ConvertTktLibError(rc);
    }
    // A network printer is asked over a short session of its own, separate from any job stream.
    // Its close result is dropped, so it cannot spoil an answer already received.
    if (!device->shouldUseQueue()) {
        CoreContextRef session = nullptr;
        rc = LibConnectorAdminOpen(&session, address);
        if (rc == kDVKSuccess) {
            rc = LibConnectorAdminGetInfo(session, request.get(), response.get());
            LibConnectorAdminClose(session);
        }
    } else {
        // The caller owns the queue: enqueue directly.
        double identifier = 0;
        rc = LocalEnqueue(kOperationGet, device, request.get(), response.get(), &identifier);
        if (rc == kDVKSuccess) {
            rc = LocalWaitForTaskComplete(device, response.get(), identifier);
        }
    }
    if (rc != kDVKSuccess) {
        return rc;
    }
    // A missing or non-true answer leaves *online at 0 while the call still succeeds, so callers
    // treat a printer that does not report this key as off line.
    uint32_t flag = 0;
    if (online && TktLibGetBoolean(response.get(), kOnlineKey, &flag) == kTktLibNoErr &&
        flag == kTktLibBoolTrue) {
        *online = 1;
    }
    int32_t code = 0;
    if (detail && TktLibGetSInt32(response.get(), kDetailKey, &code) == kTktLibNoErr) {
        *detail = uint32_t(code);
    }
    return kDVKSuccess;
}

// Passes (0) when the printer is on line or the options say to ignore that.
int32_t LocalShouldJobOpenConsideringOffline(TktLibTicket* options, CLibDeviceInfo* device,
                                             CLibPrinterAddress* address, uint32_t* subCode) {
    // With the option set to true the printer is not contacted at all, so the job opens even if
    // the status query would have failed.
    uint32_t ignore = 0;
    if (options && TktLibGetBoolean(options, kIgnoreOffLineKey, &ignore) == kTktLibNoErr &&
        ignore == kTktLibBoolTrue) {
        setSubCode(subCode, 0);
        return kDVKSuccess;
    }
    uint32_t online = 0;
    int32_t rc = LocalGetPrinterStatus(device, address, &online, nullptr);
    // Failing to ask is kept apart from being off line: the query's own code is returned with
    // sub-code 0, whereas an off-line printer gives kDVKPrinterError with kDVKSubCodeOffLine.
    if (rc != kDVKSuccess) {
        setSubCode(subCode, 0);
        return rc;
    }
    if (!online) {
        setSubCode(subCode, kDVKSubCodeOffLine);
        return kDVKPrinterError;
    }
    setSubCode(subCode, 0);
    return kDVKSuccess;
}

// The result of a refused job open and its sub-code.
int32_t LocalGetStatusSubCodeAtJobOpen(int32_t result, CLibDeviceInfo* device,
                                       CLibPrinterAddress* address, uint32_t* subCode) {
    // Only a refusal is worth a status query; other codes go back unchanged and the sub-code is
    // left alone.
    if (result != kDVKCorePrinterRefused) {
        return result;
    }
    // The detail is passed on only if it matches the on-line state. On line, 10001 is passed on
    // but 10000 becomes kDVKSubCodePrinterError; off line, 0x2000000 is passed on but 500 becomes
    // the general sub-code. The result is kDVKPrinterError in each case.
    uint32_t online = 0, detail = 0;
    if (LocalGetPrinterStatus(device, address, &online, &detail) != kDVKSuccess) {
        setSubCode(subCode, 0);
    } else if (online && int32_t(detail) >= kOnLineDetailMin &&
               int32_t(detail) <= kOnLineDetailMax) {
        setSubCode(subCode, detail);
    } else if (!online && int32_t(detail) >= kOffLineDetailMin) {
        setSubCode(subCode, detail);
    } else {
        setSubCode(subCode, kDVKSubCodePrinterError);
    }
    return kDVKPrinterError;
}

// The sub-code of a send that took nothing or a failed close.
int32_t offLineSubCode(CLibDeviceInfo* device, CLibPrinterAddress* address, uint32_t* subCode,
                       bool onlineIsSuccess) {
    // The last parameter decides what an on-line printer means: DVK_JobSend passes true, so taking
    // no data is then no error, while DVK_JobClose passes false, so its failure remains one. Off
    // line, a detail below 0x2000000 is replaced by kDVKSubCodeOffLine.
    uint32_t online = 0, detail = 0;
    if (LocalGetPrinterStatus(device, address, &online, &detail) != kDVKSuccess) {
        setSubCode(subCode, 0);
        return kDVKPrinterError;
    }
    if (online) {
        setSubCode(subCode, 0);
        return onlineIsSuccess ? kDVKSuccess : kDVKPrinterError;
    }
    setSubCode(subCode,
               int32_t(detail) >= kOffLineDetailMin ? detail : uint32_t(kDVKSubCodeOffLine));
    return kDVKPrinterError;
}

// Attaches to the record, checks that the printer is on line, opens the stream and binds it all to
// a context. The scoped guards give back whatever was acquired if a step fails.
int32_t LocalJobOpen(CLibContext** out, CLibPrinterAddress* address, Ticket* options,
                     uint32_t* subCode, uint32_t port, uint8_t flag) {
    auto context = std::make_unique<CLibContext>();
    ScopedCallState state;
    if (state.result() != kDVKSuccess) {
        return state.result();
    }
    if (!out || !address) {
        return kDVKBadParameter;
    }
    *out = nullptr;
    if (!address->deviceURI()) {
        return kDVKNoDeviceURI;
    }
    ScopedAttachment attachment(address);
    if (attachment.result() != kDVKSuccess) {
        return attachment.result();
    }
    CLibDeviceInfo* device = attachment.device();
    CoreContextRef core = nullptr;
    TktLibTicket* opts = toTkt(options);
    int32_t rc = kDVKSuccess;
    // The body lock is dropped before the printer is contacted, so the status query and the
    // opening of the stream do not hold up other users of the record.
    if (!device->shouldUseQueue()) {
        attachment.unlockBody();
        rc = LocalShouldJobOpenConsideringOffline(opts, device, address, subCode);
        if (rc == kDVKSuccess) {
            rc = LibConnectorJobOpen(&core, address, port, flag);
            if (rc != kDVKSuccess) {
                rc = LocalGetStatusSubCodeAtJobOpen(rc, device, address, subCode);
            }
        }
    } else if (device->queueOwnerExists()) {
        rc = kDVKBusy;
    } else {
        // Queue use has to come before the status check, which enqueues its request for this kind
        // of printer. The guard lives inside this branch, so on failure the queue is given back
        // before the record is detached.
        ScopedQueueUse queue(device, address);
        rc = queue.result();
        if (rc == kDVKSuccess) {
            rc = LocalShouldJobOpenConsideringOffline(opts, device, address, subCode);
            if (rc == kDVKSuccess) {
                rc = LibConnectorJobOpen(&core, address, port, flag);
                if (rc != kDVKSuccess) {
                    rc = LocalGetStatusSubCodeAtJobOpen(rc, device, address, subCode);
                }
            }
        }
        // Without keep() the guard would end the queue use on leaving this block; DVK_JobClose
        // ends it instead with LocalStopQueuing.
        if (rc == kDVKSuccess) {
            queue.keep();
        }
    }
    if (rc != kDVKSuccess) {
        return rc;
    }
    // The attachment moves into the context here, and release() also drops the body lock if the
    // queue branch left it held.
    context->bind(kJobContext, attachment.release(), address);
    context->coreContext = core;
    *out = context.release();
    state.opened();
    return kDVKSuccess;
}

void setSandbox() {
    std::lock_guard<std::mutex> g(processState().mutex);
    processState().appSandbox = true;
}

// With network port 9100 and USB channel 2, a USB address gives 2 and another type gives 9100. A
// null address also gives the network port, and the open then rejects it.
uint32_t job2Port(CLibPrinterAddress* address, int32_t networkPort, int32_t usbChannel) {
    bool usb = address && address->connectionType() == kConnectionUSB;
    return uint32_t(usb ? usbChannel : networkPort);
}

} // namespace

LINKORA_API int32_t DVK_JobOpen(CLibContext** out, CLibPrinterAddress* address, Ticket* options,
                                uint32_t* subCode) {
    // No port is chosen here, so 0xFFFFFFFF is passed with flag 0; DVK_JobOpen2 passes a real
    // choice with flag 1.
    return guardedCall(
        [&]() -> int32_t { return LocalJobOpen(out, address, options, subCode, uint32_t(-1), 0); });
}

LINKORA_API int32_t DVK_JobOpenOnSandbox(CLibContext** out, CLibPrinterAddress* address,
                                         Ticket* options, uint32_t* subCode) {
    return guardedCall([&]() -> int32_t {
        // Set before the open so that it applies to this call; it holds for the whole process and
        // is not cleared if the open fails.
        setSandbox();
        return DVK_JobOpen(out, address, options, subCode);
    });
}

LINKORA_API int32_t DVK_JobOpen2(CLibContext** out, CLibPrinterAddress* address, Ticket* options,
                                 uint32_t* subCode, int32_t networkPort, int32_t usbChannel) {
    return guardedCall([&]() -> int32_t {
        return LocalJobOpen(out, address, options, subCode,
                            job2Port(address, networkPort, usbChannel), 1);
    });
}

LINKORA_API int32_t DVK_JobOpen2OnSandbox(CLibContext** out, CLibPrinterAddress* address,
                                          Ticket* options, uint32_t* subCode, int32_t networkPort,
                                          int32_t usbChannel) {
    return guardedCall([&]() -> int32_t {
        setSandbox();
        return DVK_JobOpen2(out, address, options, subCode, networkPort, usbChannel);
    });
}

// On entry *length is the number of bytes offered, on return the number taken. When nothing was
// taken, the printer is asked for its status to explain why.
LINKORA_API int32_t DVK_JobSend(CLibContext* context, const uint8_t* data, uint32_t* length,
                                uint32_t /*flag*/, uint32_t* subCode) {
    return guardedCall([&]() -> int32_t {
        if (!context || !data || !length) {
            return kDVKBadParameter;
        }
        if (context->type != kJobContext) {
            return kDVKWrongContext;
        }
        // The flag is read only on entry, so a cancel stops the next send and not one already
        // writing.
        if (context->bAbort) {
            return kDVKCancelled;
        }
        CLibDeviceInfo* device = context->deviceInfo.get();
        int32_t rc;
        if (!device->shouldUseQueue()) {
            rc = LibConnectorJobSend(context->coreContext, data, length);
        } else {
            // The worker is paused so that it does not use the printer while job data is being
            // written. If that fails, nothing is sent and *length says so.
            auto worker = LocalAdminThreadForDevice(device->identifier());
            if (!worker || !worker->pause()) {
                *length = 0;
                return kDVKInternal;
            }
            rc = LibConnectorJobSend(context->coreContext, data, length);
            // Resumed before the status query below, which for a queue printer waits for a task
            // that the worker has to run.
            worker->resume();
        }
        // Any progress ends the call with the plain result: if 100 of 4096 bytes were taken, the
        // caller sends the remaining 3996 and no status query is made.
        if (*length != 0) {
            return rc;
        }
        // Success with no bytes and a refusal both lead to the status query; other errors are
        // returned as they are, with the sub-code untouched.
        if (rc != kDVKSuccess && rc != kDVKCorePrinterRefused) {
            return rc;
        }
        return offLineSubCode(device, context->printerAddress, subCode, true);
    });
}

// Only raises the flag that DVK_JobSend checks. The context is neither freed nor set to null, so
// it still needs DVK_JobClose, and a null argument counts as success.
LINKORA_API int32_t DVK_JobCancel(CLibContext** context) {
    return guardedCall([&]() -> int32_t {
        if (context && *context) {
            (*context)->bAbort = 1;
        }
        return kDVKSuccess;
    });
}

LINKORA_API int32_t DVK_JobClose(CLibContext* context, uint8_t /*abort*/, uint32_t* subCode) {
    return guardedCall([&]() -> int32_t {
        if (!context) {
            return kDVKBadParameter;
        }
        if (context->type != kJobContext) {
            return kDVKWrongContext;
        }
        CLibDeviceInfo* device = context->deviceInfo.get();
        // This success code also serves a repeated close: with the stream already gone, nothing
        // below changes it, and the call goes straight on to give back the queue use and the
        // attachment.
        int32_t rc = LocalLockTableAndDevice(device);
        if (rc != kDVKSuccess) {
            return rc; // the context stays with the caller, its stream open
        }
        const bool usb = device->shouldUseQueue();
        std::shared_ptr<CLibAdminThread> worker;
        // The worker needs pausing only while there is a stream to end; it stays null for network
        // printers and for a repeated close.
        if (usb && context->coreContext) {
            worker = LocalAdminThreadForDevice(device->identifier());
            if (!worker || !worker->pause()) {
                LocalUnlockTableAndDevice(device);
                return kDVKInternal; // the stream stays open for a later close
            }
        }
        if (context->coreContext) {
            rc = LibConnectorJobClose(context->coreContext);
            context->coreContext = nullptr; // freed by the close whatever it returned
        }
        // Has to precede the status query below, which on a queue printer depends on a running
        // worker.
        if (worker) {
            worker->resume();
        }
        if (rc != kDVKSuccess) {
            rc = rc == kDVKCorePrinterRefused
                     ? offLineSubCode(device, context->printerAddress, subCode, false)
                     : rc;
        } else {
            // Queue use ends before the detach, because detaching the last user removes the record
            // from the shared table. Both steps rely on the locks taken at the top.
            if (usb) {
                LocalStopQueuing(device, context->printerAddress);
            }
            LocalDetachLocked(device);
        }
        LocalUnlockTableAndDevice(device);
        // With either code the caller still owns the context and must close it again; with the
        // codes that pass this check it is freed below.
        if (rc == kDVKPrinterError || rc == kDVKBusy) {
            return rc;
        }
        // Comes after the unlock because the device pointer used there belongs to the context.
        delete context;
        LocalContextClosed();
        return rc;
    });
}
