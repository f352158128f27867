// The TCP/IP transport: UDP datagrams to port 47545 for HRMP management,
// a TCP stream to port 9007 for binary resources, and a job channel that
// speaks LPD on port 515 or passes print data raw to a given port. One
// transport context holds one open channel at a time.
#pragma once

#include <cstdint>

constexpr uint16_t kTavoPortDatagram = 47545;
constexpr uint16_t kTavoPortStream = 9007;
constexpr uint16_t kTavoPortLpd = 515;
constexpr uint64_t kTavoDatagramBufferSize = 10240;

// A context for the address (host, IPv4, or IPv6 with optional "%"zone,
// optionally followed by "/" and an LPD queue name); null without memory.
void* tavolibCreate(const char* address);
// Releases everything the context holds; null accepted.
void tavolibDestroy(void* context);
// Opens the channel of `mode`; a second open while one is open fails with -1
// and closes the open one.
int32_t tavolibOpen(void* context, int32_t mode, uint32_t port, uint8_t flag, void* eventInfo,
                    char** nameOut, int64_t timeoutCs);
// Reads from the open channel. On the datagram channel a read hands out the
// rest of the current datagram and, once it is used up, reports 0 bytes
// until a read of zero bytes releases it; the next read then waits for the
// next datagram from the printer.
int32_t tavolibRead(void* context, uint32_t channel, uint8_t* buffer, uint64_t* length,
                    int64_t timeoutCs);
// Writes to the open channel; *length becomes the count sent.
int32_t tavolibWrite(void* context, uint32_t channel, const uint8_t* buffer, uint64_t* length,
                     int64_t timeoutCs);
// Closes the open channel; -1 for a null context.
int32_t tavolibClose(void* context, uint32_t channel);

// Translates a Linux error number seen on a socket into a transport error
// code: the fixed causes where the meaning matches, -1 where the raw number
// would be mistaken for a fixed cause, else 0x1000 | the number. `timedOut`
// says that EAGAIN came from a send or receive time-out.
int32_t tavolibErrnoToTransportError(int err, bool timedOut);
