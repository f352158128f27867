// The console's network service for a printer reached over Bonjour: on the
// main thread it resolves the printer's service through the shared
// service-discovery facility and tells the device threads how that ended.
#pragma once

#include "rg_dvk_thread_procs.h"

#include "dnssd/ds_source.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv::consolva {

// Resolve outcomes as the device threads read them.
enum ResolveState : int32_t {
    kResolvePending = 0,
    kResolveDone = 1,
    kResolveFailed = 2,
};

class DNSSDBonjourService final : public QObject, public BonjourService {
public:
    using Outcome = std::function<void(int32_t state)>;

    // `source` must outlive the service; `outcome` runs on the main thread.
    DNSSDBonjourService(dnssd::DNSSDSource& source, std::string name, std::string type,
                        std::string domain, Outcome outcome, QObject* parent = nullptr);
    ~DNSSDBonjourService() override;

    void resolveWithTimeout(std::chrono::milliseconds timeout) override;
    void stop() override;

    // Addresses of the last completed resolution (port and scope included).
    const std::vector<sockaddr_storage>& addresses() const { return addresses_; }

private:
    void finish(const dnssd::ResolvedService* service);

    dnssd::DNSSDSource& source_;
    std::string name_;
    std::string type_;
    std::string domain_;
    Outcome outcome_;
    std::unique_ptr<dnssd::DNSSDOperation> resolving_;
    std::vector<sockaddr_storage> addresses_;
    // Lets the facility's reports arrive while the main thread runs its
    // event loop (the facility reports only from inside run()).
    QTimer pump_;
};

} // namespace orv::consolva
