// The administration path of the device-service interface.
//
// DVK_AdminClose ends this process's
// own part of the session (the core session of a network printer, the queue
// use of a USB printer) even when the cross-process locks time out, so
// neither the session nor its socket nor the worker leaks; only the
// attachment to the shared record, which needs the locks, stays then.

#include "DVKLibrary/CLibAdminThread.h"
#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_guard.h"
#include "DVKLibrary/dvk_process.h"
#include "DVKLibrary/dvk_result_map.h"
#include "DVKLibrary/dvk_ticket.h"
#include "linkora/DVKLibrary.h"

using namespace dvk;

namespace {

// Opens in a fixed order: resolve the URI, count the call, attach to the printer's record, then
// start the queue or the network session. The scoped guards undo the count and the attachment on
// every early return, so a failed open leaves *out null.
int32_t adminOpen(CLibContext** out, CLibPrinterAddress* address) {
    if (!out || !address) {
        return kDVKBadParameter;
    }
    *out = nullptr;
    // For a Bonjour address this call may run the name lookup, so it comes before the attachment
    // takes the table and body locks.
    if (!address->deviceURI()) {
        return kDVKNoDeviceURI;
    }
    // Allocated before anything is counted or attached, so running out of memory here leaves
    // nothing to undo.
    auto context = std::make_unique<CLibContext>();
    ScopedCallState state;
    if (state.result() != kDVKSuccess) {
        return state.result();
    }
    ScopedAttachment attachment(address);
    if (attachment.result() != kDVKSuccess) {
        return attachment.result();
    }
    CoreContextRef core = nullptr;
    int32_t rc = kDVKSuccess;
    // The attachment arrives with the record's body lock held. Queuing is started under that lock,
    // while the network session is opened after unlocking, so other processes can reach the record
    // in the meantime.
    if (attachment.device()->shouldUseQueue()) {
        rc = LocalStartQueuing(attachment.device(), address, true);
        attachment.unlockBody();
    } else {
        attachment.unlockBody();
        rc = LibConnectorAdminOpen(&core, address);
    }
    if (rc != kDVKSuccess) {
        return rc;
    }
    // release() empties the guard, so its destructor no longer detaches; from here the context
    // carries the attachment until DVK_AdminClose.
    context->bind(kAdminContext, attachment.release(), address);
    context->coreContext = core;
    *out = context.release();
    state.opened();
    return kDVKSuccess;
}

using BridgeOperation = int32_t (*)(CoreContextRef, TktLibTicket*, TktLibTicket*);

// Runs one get, set or control request. A network printer is called directly on the context's own
// session; a queue printer gets the request enqueued under its record lock, and the call then
// blocks until that task completes.
int32_t adminOperate(CLibContext* context, Ticket* request, Ticket* response, int32_t queueType,
                     BridgeOperation direct) {
    if (!context || !request || !response) {
        return kDVKBadParameter;
    }
    if (context->type != kAdminContext) {
        return kDVKWrongContext;
    }
    CLibDeviceInfo* device = context->deviceInfo.get();
    if (!device->shouldUseQueue()) {
        return direct(context->coreContext, toTkt(request), toTkt(response));
    }
    int32_t rc = device->lock();
    if (rc != kDeviceOK) {
        return LocalConvertDeviceInfoError(rc);
    }
    // LocalEnqueue fills this in, and the wait below uses it to find this task among others.
    double identifier = 0;
    rc = LocalStartQueuing(device, context->printerAddress, false);
    if (rc == kDVKSuccess) {
        rc = LocalEnqueue(queueType, device, toTkt(request), toTkt(response), &identifier);
    }
    // Unlocked on success and failure alike, and before the wait, so the record is not held locked
    // while the task runs.
    device->unlock();
    if (rc != kDVKSuccess) {
        return rc;
    }
    return LocalWaitForTaskComplete(device, toTkt(response), identifier);
}

} // namespace

LINKORA_API int32_t DVK_AdminOpen(CLibContext** out, CLibPrinterAddress* address) {
    return guardedCall([&]() -> int32_t { return adminOpen(out, address); });
}

LINKORA_API int32_t DVK_AdminOpenOnSandbox(CLibContext** out, CLibPrinterAddress* address) {
    return guardedCall([&]() -> int32_t {
        {
            // The inner block drops the process mutex before the open starts. The flag belongs to
            // the whole process and stays set even when the open fails.
            std::lock_guard<std::mutex> g(processState().mutex);
            processState().appSandbox = true;
        }
        return adminOpen(out, address);
    });
}

LINKORA_API int32_t DVK_AdminGetInfo(CLibContext* context, Ticket* request, Ticket* response) {
    return guardedCall([&]() -> int32_t {
        return adminOperate(context, request, response, kOperationGet, LibConnectorAdminGetInfo);
    });
}

LINKORA_API int32_t DVK_AdminSetInfo(CLibContext* context, Ticket* request, Ticket* response) {
    return guardedCall([&]() -> int32_t {
        return adminOperate(context, request, response, kOperationSet, LibConnectorAdminSetInfo);
    });
}

LINKORA_API int32_t DVK_AdminControlInfo(CLibContext* context, Ticket* request, Ticket* response) {
    return guardedCall([&]() -> int32_t {
        return adminOperate(context, request, response, kOperationControl,
                            LibConnectorAdminControlInfo);
    });
}

LINKORA_API int32_t DVK_AdminClose(CLibContext* context) {
    return guardedCall([&]() -> int32_t {
        if (!context) {
            return kDVKBadParameter;
        }
        if (context->type != kAdminContext) {
            return kDVKWrongContext;
        }
        CLibDeviceInfo* device = context->deviceInfo.get();
        // The lock result is kept rather than returned at once, because the session or queue use
        // below has to end either way.
        const int32_t locked = LocalLockTableAndDevice(device);
        int32_t rc = kDVKSuccess;
        if (device->shouldUseQueue()) {
            rc = LocalStopQueuing(device, context->printerAddress);
        } else if (context->coreContext) {
            rc = LibConnectorAdminClose(context->coreContext);
            context->coreContext = nullptr; // freed by the close whatever it returned
        }
        if (locked == kDVKSuccess) {
            if (rc == kDVKSuccess) {
                LocalDetachLocked(device);
            }
            LocalUnlockTableAndDevice(device);
        }
        // The device pointer belongs to the context, so the context is deleted only after the
        // unlock. It is gone even when an error code is returned, and the caller must not close it
        // again.
        delete context;
        LocalContextClosed();
        // A lock failure takes precedence: if the locks time out but the session ends well, the
        // caller still gets the lock's code.
        return locked != kDVKSuccess ? locked : rc;
    });
}
