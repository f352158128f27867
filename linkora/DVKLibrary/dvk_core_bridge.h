// The bridge from the device-service interface to the protocol core: the
// only way administration sessions and jobs are opened, used and closed.
// Every function returns a DVK result code (core codes mapped once here).
#pragma once

#include "DVKTicketLibrary/TktLib.h"

#include <cstdint>

struct CLibPrinterAddress;

namespace dvk {

// An opaque core context.
using CoreContextRef = void*;

// The protocol core's context, administration and job functions, each
// returning a core error code. The library fills them with the real core;
// tests may put a scripted printer in their place.
struct CoreInterface {
    CoreContextRef (*createContext)(const char* deviceURI) = nullptr;
    void (*deleteContext)(CoreContextRef) = nullptr;
    int32_t (*adminInitialize)(CoreContextRef) = nullptr;
    int32_t (*adminStart)(CoreContextRef) = nullptr;
    int32_t (*adminOperate)(CoreContextRef, uint32_t kind, TktLibTicket* request,
                            TktLibTicket* response) = nullptr;
    int32_t (*adminEnd)(CoreContextRef) = nullptr;
    void (*adminTerminate)(CoreContextRef) = nullptr;
    int32_t (*jobInitialize)(CoreContextRef) = nullptr;
    int32_t (*jobStart)(CoreContextRef, uint32_t port, uint8_t flag) = nullptr;
    int32_t (*jobWrite)(CoreContextRef, const uint8_t* bytes, uint64_t* length) = nullptr;
    int32_t (*jobEnd)(CoreContextRef) = nullptr;
    void (*jobTerminate)(CoreContextRef) = nullptr;
};

// The core the bridge calls.
CoreInterface& coreInterface();

int32_t LibConnectorAdminOpen(CoreContextRef* out, CLibPrinterAddress* address);
int32_t LibConnectorAdminGetInfo(CoreContextRef context, TktLibTicket* request,
                                 TktLibTicket* response);
int32_t LibConnectorAdminSetInfo(CoreContextRef context, TktLibTicket* request,
                                 TktLibTicket* response);
int32_t LibConnectorAdminControlInfo(CoreContextRef context, TktLibTicket* request,
                                     TktLibTicket* response);
// Ends the session and frees the context whatever the result.
int32_t LibConnectorAdminClose(CoreContextRef context);

int32_t LibConnectorJobOpen(CoreContextRef* out, CLibPrinterAddress* address, uint32_t port,
                            uint8_t flag);
int32_t LibConnectorJobSend(CoreContextRef context, const uint8_t* data, uint32_t* length);
// Ends the job and frees the context whatever the result.
int32_t LibConnectorJobClose(CoreContextRef context);

} // namespace dvk
