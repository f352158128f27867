// The service-discovery facility the device service's Bonjour search and the
// console's printer check run on: browse one service type, resolve one
// service, and let reports arrive on the calling thread. The real one sits on
// Avahi's DNS-SD compatibility library, which stays behind this interface;
// tests drive their callers from scripted sources.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv::dnssd {

// What a completed resolution yields.
struct ResolvedService {
    std::string name;
    std::string type;
    std::string domain;
    std::vector<uint8_t> txt;                // raw TXT record bytes
    std::vector<sockaddr_storage> addresses; // with port and, for IPv6, scope id
};

// A running browse or resolution; destroying it ends it, with no report after.
class DNSSDOperation {
public:
    virtual ~DNSSDOperation() = default;
};

class DNSSDSource {
public:
    virtual ~DNSSDSource() = default;

    // Reports each service instance name as it is found (added) or removed.
    using BrowseReport = std::function<void(const std::string& name, bool added)>;
    // Called once when the resolution completes. A null service means the
    // facility reported completion without its address list, name, type,
    // domain or TXT data.
    using ResolveReport = std::function<void(const ResolvedService* service)>;

    // Null when the browse cannot start.
    virtual std::unique_ptr<DNSSDOperation>
    browse(const std::string& type, const std::string& domain, BrowseReport report) = 0;
    // Null when the resolution cannot start.
    virtual std::unique_ptr<DNSSDOperation> resolve(const std::string& name,
                                                    const std::string& type,
                                                    const std::string& domain, int timeoutMs,
                                                    ResolveReport report) = 0;
    // Lets reports arrive on this thread for up to `ms` milliseconds.
    virtual void run(int ms) = 0;
};

// The real facility (Avahi's DNS-SD compatibility library).
std::unique_ptr<DNSSDSource> makeSystemDNSSDSource();

} // namespace orv::dnssd
