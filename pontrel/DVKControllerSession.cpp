// Service start and end, administration sessions and job connections of the
// device-service wrapper.

#include "DVKController.h"

#include <thread>

namespace pontrel {

namespace {
// Starts and ends the device service and runs the two kinds of connection built on it:
// administration sessions, which carry ticket transactions, and job connections, which carry data
// blocks. An open call hands its context to the caller, who passes it to the later calls and
// finally to the matching close. Open calls clear the caller's context before trying, so a failure
// never leaves an old handle behind.
constexpr int kOpenTries = 5;
}

std::unique_ptr<DVKController> DVKController::create() {
    // Without a started service no controller exists, so holders of one need not ask whether
    // initialization worked.
    if (DVK_Initialize() != kDVKSuccess) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not reach it; the plain new works
    // because this is a member.
    std::unique_ptr<DVKController> controller(new DVKController());
    // Set only after a successful start. An object from DVKControllerAccess::unstarted keeps it
    // false, and its destructor then leaves the service alone.
    controller->started_ = true;
    return controller;
}

DVKController::~DVKController() {
    if (started_) {
        DVK_Terminate();
    }
}

int32_t DVKController::executeAdminOpen(CLibPrinterAddress* address, CLibContext** context) {
    if (!context) {
        return kPrinterResultBadArgument;
    }
    *context = nullptr;
    if (!address) {
        return kPrinterResultNoConnection;
    }
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        // A fresh local for each try keeps whatever a failed open wrote away from the caller's
        // context.
        CLibContext* opened = nullptr;
        int32_t rc = DVK_AdminOpen(&opened, address);
        if (rc == kDVKSuccess) {
            *context = opened;
            return kPrinterResultSuccess;
        }
        if (rc == kDVKNoDeviceURI) {
            break; // an address without a device URI never opens
        }
        // A busy printer often frees up within seconds.
        std::this_thread::sleep_for(retryPause_);
    }
    // Reached after five failed tries or at once for a missing device URI. Each other failure is
    // followed by a pause, so five of them take about 5 seconds with the default of 1000 ms.
    return kPrinterResultNoConnection;
}

int32_t DVKController::executeAdminClose(CLibContext* context) {
    if (context) {
        // The close result is dropped: the caller gets success either way and must not use the
        // context again.
        DVK_AdminClose(context);
    }
    return kPrinterResultSuccess;
}

int32_t DVKController::executeAdminGetInfo(CLibContext* context, Ticket* request,
                                           Ticket* response) {
    if (!context || !request || !response) {
        return kPrinterResultBadArgument;
    }
    return mapAdminResult(DVK_AdminGetInfo(context, request, response));
}

int32_t DVKController::executeAdminSetInfo(CLibContext* context, Ticket* request,
                                           Ticket* response) {
    if (!context || !request || !response) {
        return kPrinterResultBadArgument;
    }
    return mapAdminResult(DVK_AdminSetInfo(context, request, response));
}

int32_t DVKController::executeAdminControl(CLibContext* context, Ticket* request,
                                           Ticket* response) {
    if (!context || !request || !response) {
        return kPrinterResultBadArgument;
    }
    return mapAdminResult(DVK_AdminControlInfo(context, request, response));
}

int32_t DVKController::executeJobOpen2(CLibPrinterAddress* address, CLibContext** context,
                                       int32_t port, int32_t channel) {
    if (!context) {
        return kPrinterResultBadArgument;
    }
    *context = nullptr;
    uint32_t status = 0;
    CLibContext* opened = nullptr;
    // Unlike executeAdminOpen this tries once, and a null address gets the same answer as a
    // refused connection.
    if (!address ||
        DVK_JobOpen2(&opened, address, nullptr, &status, port, channel) != kDVKSuccess) {
        return kPrinterResultNoConnection;
    }
    *context = opened;
    return kPrinterResultSuccess;
}

int32_t DVKController::executeJobClose(CLibContext* context, uint8_t abort) {
    if (!context) {
        // Closing a connection that was never opened counts as done, so cleanup code may call this
        // unconditionally.
        return kPrinterResultSuccess;
    }
    uint32_t status = 0;
    return DVK_JobClose(context, abort, &status) == kDVKSuccess ? kPrinterResultSuccess
                                                                : kPrinterResultFailed;
}

int32_t DVKController::executeJobSend(CLibContext* context, const void* data, uint8_t flag,
                                      uint32_t* size) {
    if (!context || !data || !size) {
        return kPrinterResultBadArgument;
    }
    uint32_t status = 0;
    // The service updates size in place, so the caller must compare it with what it offered and
    // send the rest again from that offset.
    int32_t rc = DVK_JobSend(context, static_cast<const uint8_t*>(data), size, flag, &status);
    // A block the printer did not take is a failure the caller must see, so
    // the job connection is closed rather than fed on.
    return rc == kDVKSuccess ? kPrinterResultSuccess : kPrinterResultFailed;
}

bool DVKController::canUSBSearch() {
    return DVK_GetConnectionCount("USB") == 0;
}

} // namespace pontrel
