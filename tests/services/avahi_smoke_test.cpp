// The private Avahi fixture: inside its network namespace, a service
// published with avahi-publish-service is browsed, resolved and its host
// name looked up through the dns_sd library.
#include "test_support.h"

#include <dns_sd.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <net/if.h>
#include <set>
#include <string>
#include <sys/select.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Feeds replies of `ref` to its callbacks until `done` or the deadline.
bool pump(DNSServiceRef ref, const bool& done, Clock::time_point deadline) {
    // The socket belongs to `ref` and is only watched here. The caller keeps ownership of `ref`
    // and deallocates it after the pump returns.
    int fd = DNSServiceRefSockFD(ref);
    // `done` is a reference to the flag inside the callback's context struct.
    // DNSServiceProcessResult runs the callback on this thread, so the next test of the loop sees
    // the change without a lock.
    while (!done && Clock::now() < deadline) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        // Rebuilt in each pass, like the set, because select may change both. 100000 microseconds
        // is a tenth of a second, which bounds how late the deadline is noticed.
        timeval tv{0, 100000};
        int n = select(fd + 1, &set, nullptr, nullptr, &tv);
        // DNSServiceProcessResult blocks when there is nothing to read, so it is called only after
        // select reports the socket readable.
        if (n > 0 && DNSServiceProcessResult(ref) != kDNSServiceErr_NoError) {
            return false;
        }
    }
    return done;
}

// Context for onBrowse. The caller sets `wanted` before browsing starts; `domain` and `interface`
// mean something only once `done` is true.
struct Browse {
    std::string wanted;
    bool done = false;
    std::string domain;
    uint32_t interface = 0;
};

void DNSSD_API onBrowse(DNSServiceRef, DNSServiceFlags flags, uint32_t iface,
                        DNSServiceErrorType err, const char* name, const char*, const char* domain,
                        void* ctx) {
    auto* b = static_cast<Browse*>(ctx);
    // Removals arrive through the same callback without the Add flag, and other services of the
    // type arrive under other names. Neither may end the wait.
    if (err == kDNSServiceErr_NoError && (flags & kDNSServiceFlagsAdd) && b->wanted == name) {
        // Copied into a string because the library's pointers are good only for the length of the
        // callback.
        b->domain = domain;
        b->interface = iface;
        b->done = true;
    }
}

struct Resolve {
    bool done = false;
    std::string host;
    uint16_t port = 0;
    std::string product;
};

void DNSSD_API onResolve(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType err,
                         const char*, const char* host, uint16_t portNetworkOrder, uint16_t txtLen,
                         const unsigned char* txt, void* ctx) {
    auto* r = static_cast<Resolve*>(ctx);
    if (err != kDNSServiceErr_NoError) {
        return;
    }
    r->host = host;
    // The port arrives in network byte order: 9107 is 0x2393, sent as the bytes 23 93 whatever the
    // host's own order is.
    r->port = ntohs(portNetworkOrder);
    uint8_t len = 0;
    // The result points into the TXT record and is not terminated, so the copy below goes by
    // `len`. A missing key gives null and leaves `product` empty, yet the resolve still counts as
    // done.
    const void* value = TXTRecordGetValuePtr(txtLen, txt, "product", &len);
    if (value) {
        r->product.assign(static_cast<const char*>(value), len);
    }
    r->done = true;
}

struct Address {
    bool done = false;
    std::string ipv4;
};

void DNSSD_API onRecord(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType err,
                        const char*, uint16_t type, uint16_t, uint16_t len, const void* data,
                        uint32_t, void* ctx) {
    auto* a = static_cast<Address*>(ctx);
    // inet_ntop reads exactly four bytes for AF_INET, so a record of another type or length is
    // passed over.
    if (err == kDNSServiceErr_NoError && type == kDNSServiceType_A && len == 4) {
        char text[INET_ADDRSTRLEN];
        a->ipv4 = inet_ntop(AF_INET, data, text, sizeof text);
        a->done = true;
    }
}

} // namespace

TEST(AvahiFixture, PublishedServiceIsBrowsedResolvedAndAddressed) {
    ORV_REQUIRE_SERVICE("avahi");
    ASSERT_TRUE(orv::test::insideServiceNetns())
        << "the test runs outside the namespace: add it with orvane_add_test(... NETNS)";

    // Nothing of the machine's network is visible here.
    std::set<std::string> interfaces;
    // The list ends with an entry whose index is 0 and whose name is null, so the index is tested
    // before the name is read.
    if (struct if_nameindex* list = if_nameindex()) {
        for (struct if_nameindex* i = list; i->if_index != 0; ++i) {
            interfaces.insert(i->if_name);
        }
        if_freenameindex(list);
    }
    EXPECT_EQ(interfaces, std::set<std::string>{"lo"});

    // The process id makes the name unique to this run, and onBrowse compares the whole name.
    const std::string name = "Orvane Smoke " + std::to_string(getpid());
    pid_t publisher = orv::test::startProgram(
        {"avahi-publish-service", name, "_printer._tcp", "9107", "product=(Smoke Model)"});
    ASSERT_GT(publisher, 0);
    // One deadline covers browse, resolve and address lookup together: 20 seconds in all, not for
    // each step.
    const auto deadline = Clock::now() + std::chrono::seconds(20);

    Browse browse;
    browse.wanted = name;
    DNSServiceRef ref = nullptr;
    ASSERT_EQ(DNSServiceBrowse(&ref, 0, 0, "_printer._tcp", nullptr, onBrowse, &browse),
              kDNSServiceErr_NoError);
    // A time-out is recorded without leaving the test, so that `ref` is still deallocated and the
    // publisher still stopped below.
    EXPECT_TRUE(pump(ref, browse.done, deadline)) << "not found: " << name;
    DNSServiceRefDeallocate(ref);

    Resolve resolve;
    if (browse.done) {
        // Resolving takes the interface and domain that the browse reply gave, which is why it
        // runs only after a successful browse.
        ASSERT_EQ(DNSServiceResolve(&ref, 0, browse.interface, name.c_str(), "_printer._tcp",
                                    browse.domain.c_str(), onResolve, &resolve),
                  kDNSServiceErr_NoError);
        EXPECT_TRUE(pump(ref, resolve.done, deadline));
        DNSServiceRefDeallocate(ref);
        EXPECT_EQ(resolve.port, 9107);
        EXPECT_EQ(resolve.product, "(Smoke Model)");
    }

    if (resolve.done) {
        Address address;
        ASSERT_EQ(DNSServiceQueryRecord(&ref, 0, browse.interface, resolve.host.c_str(),
                                        kDNSServiceType_A, kDNSServiceClass_IN, onRecord, &address),
                  kDNSServiceErr_NoError);
        EXPECT_TRUE(pump(ref, address.done, deadline)) << resolve.host;
        DNSServiceRefDeallocate(ref);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. With `lo` as the only interface, the host has to resolve to a loopback address.
        EXPECT_EQ(address.ipv4.rfind("127.", 0), 0u) << address.ipv4;
    }
    orv::test::stopProgram(publisher);
}
