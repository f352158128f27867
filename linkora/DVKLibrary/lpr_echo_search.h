// Finding network printers by the management protocol's echo request on
// UDP: a broadcast (or one typed address), then a unicast confirmation of
// every printer that answered.
#pragma once

#include "linkora/DVKLibrary.h"
#include "plist/pl_value.h"

#include <cstdint>

namespace dvk {

// Discovery failure codes.
enum : int32_t {
    kSearchOK = 0,
    kSearchBadParameter = 1,
    kSearchNoMemory = 2,
    kSearchSocket = 3,
    kSearchWouldBlock = 4,
    kSearchSendFailed = 5,
};

constexpr uint16_t kEchoLocalPortFirst = 52685; // 0xCDCD
constexpr uint16_t kEchoLocalPortLast = 52940;
constexpr uint16_t kManagementPort = 47545; // 0xB9B9
constexpr uint64_t kEchoDefaultTimeoutMs = 10000;
constexpr uint64_t kEchoConfirmTimeoutMs = 3000;

// Waits of the search; tests shorten them.
struct EchoSearchTiming {
    uint64_t confirmTimeoutMs = kEchoConfirmTimeoutMs;
    uint16_t remotePort = kManagementPort;
};

// The UDP endpoint of one search.
struct UDPEndpoint {
    int fd = -1;
    uint16_t port = 0;
};

// Searches with `params` and appends one record {"PrinterAddress": number}
// per confirmed printer to `records`; a discovery failure code.
int32_t SearchLPRPrinterAddressList(const DVKLPRSearchParameters* params, orv::pl::Array* records,
                                    const EchoSearchTiming& timing = {});

// Sends one echo request to 255.255.255.255 without waiting for answers.
int32_t sendLPRHRMPEchoBroadCast(const EchoSearchTiming& timing = {});

// Makes the socket, bound to the first free port of 52685..52940.
int32_t LocalInitializeUDP(UDPEndpoint* endpoint);
// Closes the endpoint's socket.
void LocalTerminateUDP(UDPEndpoint* endpoint);

} // namespace dvk
