/*
 * Runs one Bonjour resolution at a time. resolveWithTimeout starts the operation and a timer whose
 * ticks call source_.run(0), from which the facility reports; finish then stops the timer, stores
 * the addresses and passes the state to outcome_.
 */
#include "rg_bonjour_service.h"

namespace orv::consolva {
namespace {

// How often the facility gets a turn while a resolution runs.
constexpr int kPumpIntervalMs = 20;

} // namespace

DNSSDBonjourService::DNSSDBonjourService(dnssd::DNSSDSource& source, std::string name,
                                         std::string type, std::string domain, Outcome outcome,
                                         QObject* parent)
    : QObject(parent), source_(source), name_(std::move(name)), type_(std::move(type)),
      domain_(std::move(domain)), outcome_(std::move(outcome)) {
    pump_.setInterval(kPumpIntervalMs);
    connect(&pump_, &QTimer::timeout, this, [this] { source_.run(0); });
}

DNSSDBonjourService::~DNSSDBonjourService() {
    stop();
}

void DNSSDBonjourService::resolveWithTimeout(std::chrono::milliseconds timeout) {
    stop();
    // Cleared at the start, so after a failure addresses() is empty rather than left from an
    // earlier resolution.
    addresses_.clear();
    resolving_ =
        source_.resolve(name_, type_, domain_, static_cast<int>(timeout.count()),
                        [this](const dnssd::ResolvedService* service) { finish(service); });
    // Here outcome_ runs before this call returns, not later from the event loop.
    if (!resolving_) {
        outcome_(kResolveFailed);
        return;
    }
    pump_.start();
}

void DNSSDBonjourService::stop() {
    pump_.stop();
    resolving_.reset();
}

void DNSSDBonjourService::finish(const dnssd::ResolvedService* service) {
    pump_.stop();
    // A completion without addresses cannot be connected to: a failure.
    if (!service || service->addresses.empty()) {
        outcome_(kResolveFailed);
        return;
    }
    // Stored before outcome_ runs, so the callback can already read addresses().
    addresses_ = service->addresses;
    outcome_(kResolveDone);
}

} // namespace orv::consolva
