// Transport objects: a transport URI chooses the TCP/IP or the USB transport
// by its prefix, and every later call is forwarded through that transport's
// table. Everything above reaches a printer only through these functions.
//
// A datagram-channel read of zero bytes releases what is left of the last
// datagram, so that the codec can take one packet per datagram.
#pragma once

#include "tavowrapper/tavoTypes.h"

#include <cstdint>

struct TavoObject;

// Transport URI prefixes, compared exactly and case-sensitively.
constexpr const char* kTavoPrefixNet = "net:";
constexpr const char* kTavoPrefixNet6 = "net6:";
constexpr const char* kTavoPrefixMdns = "mdns:";
constexpr const char* kTavoPrefixUsb = "usb://";
constexpr const char* kTavoPrefixNotUse = "notuse:";

// A transport object for the URI; null when the URI is null or not a
// transport URI, names "notuse:", or the transport's create fails.
TavoObject* tavoCreate(const char* transportUri);
// Destroys the transport's handle and the object; null accepted.
void tavoDestroy(TavoObject* object);
// Opens one channel; -1 when the object or its transport is missing.
int32_t tavoOpen(TavoObject* object, int32_t mode, uint32_t port, uint8_t flag, void* eventInfo,
                 char** nameOut, int64_t timeoutCs);
// Reads from the open channel; -1 for a missing argument.
int32_t tavoRead(TavoObject* object, uint32_t channel, uint8_t* buffer, uint64_t* length,
                 int64_t timeoutCs);
// Writes to the open channel; -1 for a missing argument.
int32_t tavoWrite(TavoObject* object, uint32_t channel, const uint8_t* buffer, uint64_t* length,
                  int64_t timeoutCs);
// Closes the open channel; -1 when something is missing.
int32_t tavoClose(TavoObject* object, uint32_t channel);
