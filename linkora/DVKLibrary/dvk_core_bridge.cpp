/*
 * Each call checks its pointers, goes through the function table from coreInterface() and turns
 * the core's code into a DVK code. An open creates a context on the address's URI, initializes and
 * starts it, and hands it out only when both steps succeed. The caller then owns that context and
 * passes it to the close of the same kind exactly once, since the close frees it. Nothing is
 * locked here, so callers arrange any exclusion themselves.
 */
#include "DVKLibrary/dvk_core_bridge.h"

#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_result_map.h"
#include "linkora/DVKResultCodes.h"

#include <algorithm>
#include <string>

namespace dvk {
namespace {

// A new core context on the address's device URI; DVK code.
int32_t newContext(CLibPrinterAddress* address, CoreContextRef* out) {
    // A null address, a missing URI, an unset createContext and a null context from the core all
    // end in the same code, kDVKNoMemory.
    auto uri = address ? address->deviceURI() : std::nullopt;
    auto& core = coreInterface();
    if (!uri || !core.createContext) {
        return kDVKNoMemory;
    }
    *out = core.createContext(uri->c_str());
    return *out ? kDVKSuccess : kDVKNoMemory;
}

// The kind tells the core which operation to run: 0 for get, 1 for set and 2 for control, as the
// three wrappers below pass it.
int32_t operate(CoreContextRef context, uint32_t kind, TktLibTicket* request,
                TktLibTicket* response) {
    if (!context || !request || !response) {
        return kDVKBadParameter;
    }
    auto& core = coreInterface();
    if (!core.adminOperate) {
        return kDVKCoreOther;
    }
    return LocalConvertCoreError(core.adminOperate(context, kind, request, response));
}

} // namespace

int32_t LibConnectorAdminOpen(CoreContextRef* out, CLibPrinterAddress* address) {
    if (!out) {
        return kDVKBadParameter;
    }
    *out = nullptr;
    CoreContextRef context = nullptr;
    if (int32_t made = newContext(address, &context); made != kDVKSuccess) {
        return made;
    }
    auto& core = coreInterface();
    int32_t rc = core.adminInitialize(context);
    if (rc == 0) {
        rc = core.adminStart(context);
    }
    // Termination runs even when adminInitialize itself failed and adminStart was skipped, so a
    // core placed in the table must accept that. The code returned is that of the step that
    // failed.
    if (rc != 0) {
        core.adminTerminate(context);
        core.deleteContext(context);
        return LocalConvertCoreError(rc);
    }
    *out = context;
    return kDVKSuccess;
}

int32_t LibConnectorAdminGetInfo(CoreContextRef context, TktLibTicket* request,
                                 TktLibTicket* response) {
    return operate(context, 0, request, response);
}

int32_t LibConnectorAdminSetInfo(CoreContextRef context, TktLibTicket* request,
                                 TktLibTicket* response) {
    return operate(context, 1, request, response);
}

int32_t LibConnectorAdminControlInfo(CoreContextRef context, TktLibTicket* request,
                                     TktLibTicket* response) {
    return operate(context, 2, request, response);
}

int32_t LibConnectorAdminClose(CoreContextRef context) {
    if (!context) {
        return kDVKBadParameter;
    }
    auto& core = coreInterface();
    // Only adminEnd yields a code; the two calls after it return nothing and run even if it
    // failed. The context must be deleted last because both earlier calls use it.
    int32_t rc = core.adminEnd(context);
    core.adminTerminate(context);
    core.deleteContext(context);
    return LocalConvertCoreError(rc);
}

int32_t LibConnectorJobOpen(CoreContextRef* out, CLibPrinterAddress* address, uint32_t port,
                            uint8_t flag) {
    if (!out) {
        return kDVKBadParameter;
    }
    *out = nullptr;
    CoreContextRef context = nullptr;
    if (int32_t made = newContext(address, &context); made != kDVKSuccess) {
        return made;
    }
    auto& core = coreInterface();
    int32_t rc = core.jobInitialize(context);
    if (rc == 0) {
        rc = core.jobStart(context, port, flag);
    }
    // *out is still null here, so a caller that sees an error has no context to close.
    if (rc != 0) {
        core.deleteContext(context);
        return LocalConvertCoreError(rc);
    }
    *out = context;
    return kDVKSuccess;
}

int32_t LibConnectorJobSend(CoreContextRef context, const uint8_t* data, uint32_t* length) {
    if (!context || !data || !length) {
        return kDVKBadParameter;
    }
    // The core counts in 64 bits and the caller in 32. The count is written back even on an error
    // and is capped at what was offered: with 4096 offered, 1000 taken gives 1000, and a reported
    // 5000 would give 4096.
    uint64_t n = *length;
    int32_t rc = coreInterface().jobWrite(context, data, &n);
    *length = uint32_t(std::min<uint64_t>(n, *length));
    return LocalConvertCoreError(rc);
}

int32_t LibConnectorJobClose(CoreContextRef context) {
    if (!context) {
        return kDVKBadParameter;
    }
    auto& core = coreInterface();
    // The result of jobEnd is saved first, since the context it came from no longer exists by the
    // time the code is converted.
    int32_t rc = core.jobEnd(context);
    core.jobTerminate(context);
    core.deleteContext(context);
    return LocalConvertCoreError(rc);
}

} // namespace dvk
