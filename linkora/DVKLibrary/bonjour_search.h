// Finding network printers announced by multicast DNS service discovery.
#pragma once

#include "DVKLibrary/dnssd_source.h"
#include "plist/pl_value.h"

#include <functional>
#include <string>

namespace dvk {

// Windows and hooks of the search. The defaults are the shipped values;
// tests shorten the windows and script the source and the probe.
struct BonjourSearchEnvironment {
    int browseWindowMs = 500;
    int resolveWindowMs = 10000; // per service type
    int resolveTimeoutMs = 10000;
    int sliceMs = 10;
    DNSSDSource* source = nullptr;              // null: the system's
    std::function<bool(const sockaddr*)> probe; // null: LocalIsConnect
    std::function<void()> echoBroadcast;        // null: sendLPRHRMPEchoBroadCast
};

// Browses and resolves the printer service types; appends one discovery
// record per resolved service to `records`. Always 0.
int32_t SearchBonjourPrinterAddressList(orv::pl::Array* records,
                                        const BonjourSearchEnvironment& env = {});

// Resolves one service instance name; the first record obtained, or null.
orv::pl::Ref<orv::pl::Dictionary> bonjourPrinterAddress(const char* name,
                                                        const BonjourSearchEnvironment& env = {});

// The model text of a TXT record ("product=(...)"), or empty when none.
std::string LocalModelFromTXT(const uint8_t* txt, size_t length);

// Quick connection probe: false only when connecting fails at once with
// EADDRNOTAVAIL or EHOSTUNREACH.
bool LocalIsConnect(const sockaddr* address);

} // namespace dvk
