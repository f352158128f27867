// The system's service discovery through Avahi's DNS-SD compatibility
// library. Its resolve gives host name, port and TXT but no addresses (the
// library has no address-info call), so a resolution also queries the
// host's A and AAAA records and reports completion once addresses came in.

#include "dnssd/ds_source.h"

#include <dns_sd.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <set>

namespace orv::dnssd {
namespace {

using Clock = std::chrono::steady_clock;

// After the first address record, wait this long for the other family.
constexpr auto kAddressGrace = std::chrono::milliseconds(200);

class AvahiSource;

// Owns one library reference; releasing it ends the browse or query and closes its socket.
// Clearing the pointer makes a second reset() harmless. A copied holder would free the same
// reference twice, so keep each one in its operation.
struct RefHolder {
    DNSServiceRef ref = nullptr;
    ~RefHolder() { reset(); }
    void reset() {
        if (ref) {
            DNSServiceRefDeallocate(ref);
            ref = nullptr;
        }
    }
};

// Keeps a register of the live operations and drives them all from run(), on the caller's thread
// and without locks. It must outlive its operations, because each one takes itself off the
// register when destroyed.
class AvahiSource final : public DNSSDSource {
public:
    AvahiSource() {
        // The compatibility layer warns on stderr at every first use.
        setenv("AVAHI_COMPAT_NOWARN", "1", 0);
    }

    std::unique_ptr<DNSSDOperation> browse(const std::string& type, const std::string& domain,
                                           BrowseReport report) override;
    std::unique_ptr<DNSSDOperation> resolve(const std::string& name, const std::string& type,
                                            const std::string& domain, int timeoutMs,
                                            ResolveReport report) override;
    void run(int ms) override;

    // Not owned: callers hold the operations, which enter and leave the set in their constructor
    // and destructor.
    std::set<class Watched*> watched;
};

// An operation whose references the source polls.
class Watched : public DNSSDOperation {
public:
    explicit Watched(AvahiSource& src) : src_(src) { src_.watched.insert(this); }
    ~Watched() override { src_.watched.erase(this); }
    virtual void refs(std::vector<DNSServiceRef>* out) = 0;
    // Called at the end of run() for work that depends on time rather than on a reply. It may
    // report, and so may end in this object's destruction.
    virtual void tick() {}

protected:
    AvahiSource& src_;
};

class BrowseOp final : public Watched {
public:
    BrowseOp(AvahiSource& src, DNSSDSource::BrowseReport report)
        : Watched(src), report_(std::move(report)) {}

    bool start(const std::string& type, const std::string& domain) {
        // The library keeps `this` for its callbacks, so the operation must stay at one address;
        // it lives on the heap behind a unique_ptr.
        return DNSServiceBrowse(&ref_.ref, 0, 0, type.c_str(), domain.c_str(), &BrowseOp::reply,
                                this) == kDNSServiceErr_NoError;
    }
    // Needs no null check: an operation whose start failed is destroyed before run() can ask it.
    void refs(std::vector<DNSServiceRef>* out) override { out->push_back(ref_.ref); }

private:
    static void reply(DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType err,
                      const char* name, const char*, const char*, void* ctx) {
        if (err != kDNSServiceErr_NoError || !name) {
            return;
        }
        // A reply without the add flag means that the service has gone.
        static_cast<BrowseOp*>(ctx)->report_(name, (flags & kDNSServiceFlagsAdd) != 0);
    }

    DNSSDSource::BrowseReport report_;
    RefHolder ref_;
};

// Resolves in two stages: the resolve reply gives host, port and TXT and starts the A and AAAA
// queries, whose replies collect addresses. tick() then decides when the result is complete or too
// late.
class ResolveOp final : public Watched {
public:
    ResolveOp(AvahiSource& src, DNSSDSource::ResolveReport report, int timeoutMs)
        : Watched(src), report_(std::move(report)),
          deadline_(Clock::now() + std::chrono::milliseconds(timeoutMs)) {}

    bool start(const std::string& name, const std::string& type, const std::string& domain) {
        svc_.name = name;
        svc_.type = type;
        svc_.domain = domain;
        return DNSServiceResolve(&resolve_.ref, 0, 0, name.c_str(), type.c_str(), domain.c_str(),
                                 &ResolveOp::resolved, this) == kDNSServiceErr_NoError;
    }

    // The address queries have no reference until the resolve reply has come, and after stop()
    // none of the three has one.
    void refs(std::vector<DNSServiceRef>* out) override {
        for (auto* h : {&resolve_, &queryA_, &queryAAAA_}) {
            if (h->ref) {
                out->push_back(h->ref);
            }
        }
    }

    // Completion is decided here and not in address(), because stop() frees references that run()
    // may still have to process while it hands out replies.
    void tick() override {
        if (done_) {
            return;
        }
        auto now = Clock::now();
        if (now > deadline_) {
            done_ = true; // timed out: no report
            stop();
            return;
        }
        // With an A record at 0 ms and no AAAA, the first tick at 200 ms or later completes; with
        // both families in, the next tick does.
        bool complete =
            (gotA_ && gotAAAA_) || (firstAddress_ && now - *firstAddress_ >= kAddressGrace);
        if (complete) {
            done_ = true;
            stop();
            // Comes last because the report may destroy this object. The service it gets is a
            // member here, so a receiver must copy what it wants to keep.
            report_(&svc_);
        }
    }

private:
    void stop() {
        resolve_.reset();
        queryA_.reset();
        queryAAAA_.reset();
    }

    static void resolved(DNSServiceRef, DNSServiceFlags, uint32_t ifIndex, DNSServiceErrorType err,
                         const char*, const char* host, uint16_t portNet, uint16_t txtLen,
                         const unsigned char* txt, void* ctx) {
        auto* self = static_cast<ResolveOp*>(ctx);
        // Only the first good reply counts: once the A query runs, a further one, say from another
        // interface, must not overwrite its reference.
        if (err != kDNSServiceErr_NoError || !host || self->queryA_.ref) {
            return;
        }
        // Stays in network byte order, as the socket addresses need it.
        self->port_ = portNet;
        self->ifIndex_ = ifIndex;
        self->svc_.txt.assign(txt, txt + txtLen);
        // The results go unchecked: if one query does not start, the other family and the grace
        // period settle the resolution, or the deadline does.
        DNSServiceQueryRecord(&self->queryA_.ref, 0, ifIndex, host, kDNSServiceType_A,
                              kDNSServiceClass_IN, &ResolveOp::address, self);
        DNSServiceQueryRecord(&self->queryAAAA_.ref, 0, ifIndex, host, kDNSServiceType_AAAA,
                              kDNSServiceClass_IN, &ResolveOp::address, self);
    }

    static void address(DNSServiceRef, DNSServiceFlags flags, uint32_t ifIndex,
                        DNSServiceErrorType err, const char*, uint16_t rrtype, uint16_t,
                        uint16_t rdlen, const void* rdata, uint32_t, void* ctx) {
        auto* self = static_cast<ResolveOp*>(ctx);
        // Only added records count; a withdrawn one does not take its address back out of the
        // list.
        if (err != kDNSServiceErr_NoError || !(flags & kDNSServiceFlagsAdd) || !rdata) {
            return;
        }
        sockaddr_storage ss{};
        // The exact length is required before the copy below reads that many bytes from the
        // record.
        if (rrtype == kDNSServiceType_A && rdlen == 4) {
            auto* in = reinterpret_cast<sockaddr_in*>(&ss);
            in->sin_family = AF_INET;
            in->sin_port = self->port_;
            std::memcpy(&in->sin_addr, rdata, 4);
            self->gotA_ = true;
        } else if (rrtype == kDNSServiceType_AAAA && rdlen == 16) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = self->port_;
            std::memcpy(&in6->sin6_addr, rdata, 16);
            // A link-local IPv6 address is usable only with its interface. If the record names
            // none (0) and the resolve reply came on interface 3, the scope is 3.
            in6->sin6_scope_id = ifIndex ? ifIndex : self->ifIndex_;
            self->gotAAAA_ = true;
        } else {
            return;
        }
        self->svc_.addresses.push_back(ss);
        // Only the first address starts the grace period; later ones do not extend it.
        if (!self->firstAddress_) {
            self->firstAddress_ = Clock::now();
        }
    }

    DNSSDSource::ResolveReport report_;
    Clock::time_point deadline_;
    ResolvedService svc_;
    RefHolder resolve_, queryA_, queryAAAA_;
    uint16_t port_ = 0;
    uint32_t ifIndex_ = 0;
    bool gotA_ = false, gotAAAA_ = false, done_ = false;
    std::optional<Clock::time_point> firstAddress_;
};

std::unique_ptr<DNSSDOperation>
AvahiSource::browse(const std::string& type, const std::string& domain, BrowseReport report) {
    auto op = std::make_unique<BrowseOp>(*this, std::move(report));
    // On failure the operation is destroyed on return, which also takes it off the register.
    if (!op->start(type, domain)) {
        return nullptr;
    }
    return op;
}

std::unique_ptr<DNSSDOperation> AvahiSource::resolve(const std::string& name,
                                                     const std::string& type,
                                                     const std::string& domain, int timeoutMs,
                                                     ResolveReport report) {
    auto op = std::make_unique<ResolveOp>(*this, std::move(report), timeoutMs);
    if (!op->start(name, type, domain)) {
        return nullptr;
    }
    return op;
}

// Makes one pass: a single wait, one round of replies, then the ticks. It returns early when a
// reply comes, so a caller that wants the whole time must call again. With no operations the poll
// simply sleeps for `ms`.
void AvahiSource::run(int ms) {
    std::vector<DNSServiceRef> refs;
    for (auto* w : watched) {
        w->refs(&refs);
    }
    std::vector<pollfd> fds;
    for (auto ref : refs) {
        // `fds` and `refs` run in parallel: entry i of one belongs to entry i of the other.
        fds.push_back({DNSServiceRefSockFD(ref), POLLIN, 0});
    }
    // A timeout or an interrupted poll skips the replies but not the ticks, so deadlines and grace
    // periods pass without traffic too.
    if (poll(fds.data(), fds.size(), ms) > 0) {
        for (size_t i = 0; i < fds.size(); ++i) {
            // Processing a reference with nothing to read would block, so only readable ones are
            // processed.
            if (fds[i].revents & POLLIN) {
                DNSServiceProcessResult(refs[i]);
            }
        }
    }
    // Ticks may report completion, and a report may destroy operations.
    std::vector<Watched*> now(watched.begin(), watched.end());
    for (auto* w : now) {
        // If the first operation's report destroys the second, the copied list still holds the
        // second's pointer; the register shows that it has gone.
        if (watched.count(w)) {
            w->tick();
        }
    }
}

} // namespace

std::unique_ptr<DNSSDSource> makeSystemDNSSDSource() {
    return std::make_unique<AvahiSource>();
}

} // namespace orv::dnssd
