// UDP echo discovery against simulated printers: subnet broadcast on the
// loopback network, a typed address, the unicast confirmation, replies that
// are not answers, the local port range, and (as root) the limited broadcast
// between two network namespaces joined by a veth pair.

#include "DVKLibrary/lpr_echo_search.h"
#include "lockfile/lk_lockfile.h"
#include "simPrinter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using printersim::FaultRule;
using printersim::PrinterConfig;
using printersim::SimPrinter;

namespace {

constexpr const char kLoopbackBroadcast[] = "127.255.255.255";
constexpr uint16_t kEcho = 1;

uint32_t toNumber(const std::string& dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted.c_str(), &a);
    return ntohl(a.s_addr);
}

DVKLPRSearchParameters params(uint64_t timeout, uint8_t use, const std::string& dotted) {
    DVKLPRSearchParameters p{timeout, use, {}};
    uint32_t n = toNumber(dotted);
    for (int i = 0; i < 4; ++i) {
        p.address[i] = uint8_t(n >> (24 - 8 * i));
    }
    return p;
}

// The printers found on this test's own loopback network, sorted.
std::vector<std::string> found(const orv::pl::Array& records) {
    const std::string ownNet =
        orv::test::loopbackAddress(0).substr(0, orv::test::loopbackAddress(0).size() - 1);
    std::vector<std::string> out;
    for (const auto& r : records.items()) {
        auto* d = orv::pl::as<orv::pl::Dictionary>(r.get());
        auto* n = d ? orv::pl::as<orv::pl::Integer>(d->get("PrinterAddress")) : nullptr;
        in_addr a{htonl(uint32_t(n ? n->value() : 0))};
        std::string text = inet_ntoa(a);
        if (text.rfind("127.", 0) != 0 || text.rfind(ownNet, 0) == 0) {
            out.push_back(text);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::unique_ptr<SimPrinter> startPrinter(const std::string& address, bool broadcast = true) {
    PrinterConfig c;
    c.address = address;
    if (broadcast) {
        c.broadcastAddress = kLoopbackBroadcast;
    }
    auto sim = std::make_unique<SimPrinter>(c);
    std::string err;
    EXPECT_TRUE(sim->start(&err)) << err;
    return sim;
}

// Short enough for a quick test, long enough for a loaded machine: every
// printer here answers at once or not at all.
constexpr uint64_t kCollectMs = 2000;

dvk::EchoSearchTiming fast() {
    dvk::EchoSearchTiming t;
    t.confirmTimeoutMs = kCollectMs;
    return t;
}

// The loopback broadcast address and the local port range are shared by
// every test run on this machine, not only by the tests of one run (which
// a CTest resource lock covers): hold a machine-wide lock while using them.
struct EchoSearch : ::testing::Test {
    orv::lockfile::LockFile machineWide{"/tmp/orvane-loopback-broadcast.lock", 0666};
    void SetUp() override { ASSERT_EQ(machineWide.lock(), orv::lockfile::Result::Acquired); }
};

TEST_F(EchoSearch, SubnetBroadcastFindsEveryPrinter) {
    auto a = startPrinter(orv::test::loopbackAddress(2));
    auto b = startPrinter(orv::test::loopbackAddress(3));
    auto records = orv::pl::make<orv::pl::Array>();
    auto p = params(kCollectMs, 1, kLoopbackBroadcast);
    ASSERT_EQ(dvk::SearchLPRPrinterAddressList(&p, records.get(), fast()), dvk::kSearchOK);
    EXPECT_EQ(found(*records), (std::vector<std::string>{orv::test::loopbackAddress(2),
                                                         orv::test::loopbackAddress(3)}));
    // Broadcast then one unicast confirmation each.
    EXPECT_EQ(a->requests(kEcho).size(), 2u);
    EXPECT_EQ(b->requests(kEcho).size(), 2u);
}

TEST_F(EchoSearch, TypedAddressIsTheOnlyCandidate) {
    auto a = startPrinter(orv::test::loopbackAddress(2), false);
    auto b = startPrinter(orv::test::loopbackAddress(3), false);
    auto records = orv::pl::make<orv::pl::Array>();
    auto p = params(5000, 1, orv::test::loopbackAddress(2));
    ASSERT_EQ(dvk::SearchLPRPrinterAddressList(&p, records.get(), fast()), dvk::kSearchOK);
    EXPECT_EQ(found(*records), std::vector<std::string>{orv::test::loopbackAddress(2)});
    EXPECT_EQ(a->requests(kEcho).size(), 1u);
    EXPECT_EQ(b->requests(kEcho).size(), 0u) << "no broadcast for a typed address";

    // A typed address that nobody answers: nothing, after one wait.
    records = orv::pl::make<orv::pl::Array>();
    p = params(5000, 1, orv::test::loopbackAddress(9));
    ASSERT_EQ(dvk::SearchLPRPrinterAddressList(&p, records.get(), fast()), dvk::kSearchOK);
    EXPECT_EQ(records->size(), 0u);
    EXPECT_EQ(dvk::SearchLPRPrinterAddressList(nullptr, records.get()), dvk::kSearchBadParameter);
    EXPECT_EQ(dvk::SearchLPRPrinterAddressList(&p, nullptr), dvk::kSearchBadParameter);
}

TEST_F(EchoSearch, RepliesThatAreNotAnswers) {
    const struct {
        const char* name;
        FaultRule fault;
        std::vector<std::string> expect;
        size_t echoes; // requests the printer saw
    } cases[] = {
        {"19-byte reply", {FaultRule::Kind::Truncate, kEcho, -1, 0, 0, 2}, {}, 1},
        {"sequence other than 1", {FaultRule::Kind::ForeignOnly, kEcho, -1}, {}, 1},
        {"no unicast answer", {FaultRule::Kind::DropReply, kEcho, -1, 1}, {}, 2},
        {"answers twice", {FaultRule::Kind::Duplicate, kEcho, 1}, {"2"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = startPrinter(orv::test::loopbackAddress(2));
        a->addFault(c.fault);
        auto records = orv::pl::make<orv::pl::Array>();
        auto p = params(kCollectMs, 1, kLoopbackBroadcast);
        ASSERT_EQ(dvk::SearchLPRPrinterAddressList(&p, records.get(), fast()), dvk::kSearchOK);
        EXPECT_EQ(found(*records).size(), c.expect.size());
        EXPECT_EQ(a->requests(kEcho).size(), c.echoes);
    }
}

TEST_F(EchoSearch, TakesTheNextFreeLocalPort) {
    int busy = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(dvk::kEchoLocalPortFirst);
    if (bind(busy, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(busy);
        GTEST_SKIP() << "port " << dvk::kEchoLocalPortFirst << " is held by someone else";
    }
    dvk::UDPEndpoint ep;
    ASSERT_EQ(dvk::LocalInitializeUDP(&ep), dvk::kSearchOK);
    // The next free one; other programs on this machine may hold the
    // following ports too.
    EXPECT_GT(ep.port, dvk::kEchoLocalPortFirst);
    EXPECT_LE(ep.port, dvk::kEchoLocalPortLast);
    dvk::LocalTerminateUDP(&ep);
    close(busy);
}

// --- between two network namespaces (root only)

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Two namespaces joined by a veth pair: the printer in one, the searcher
// in the other, which also has a default route so the limited broadcast
// leaves through the veth. Removed again at the end.
struct NamespacePair {
    std::string printerNs, searchNs, net;
    bool ok = false;
    NamespacePair() {
        std::string tag = std::to_string(getpid() % 100000);
        printerNs = "orvp" + tag;
        searchNs = "orvs" + tag;
        net = "10.251." + std::to_string(getpid() % 250) + ".";
        std::string a = "orva" + tag, b = "orvb" + tag;
        ok = run("ip netns add " + printerNs) && run("ip netns add " + searchNs) &&
             run("ip link add " + a + " type veth peer name " + b) &&
             run("ip link set " + a + " netns " + printerNs) &&
             run("ip link set " + b + " netns " + searchNs) &&
             run("ip -n " + printerNs + " addr add " + net + "1/24 dev " + a) &&
             run("ip -n " + searchNs + " addr add " + net + "2/24 dev " + b) &&
             run("ip -n " + printerNs + " link set " + a + " up") &&
             run("ip -n " + searchNs + " link set " + b + " up") &&
             run("ip -n " + printerNs + " link set lo up") &&
             run("ip -n " + searchNs + " link set lo up") &&
             run("ip -n " + searchNs + " route add default dev " + b);
    }
    ~NamespacePair() {
        run("ip netns del " + printerNs);
        run("ip netns del " + searchNs);
    }
};

// Runs `body` on a thread that has entered namespace `ns`; sockets it makes
// belong to that namespace.
template <class F>
void inNamespace(const std::string& ns, F&& body) {
    std::thread t([&] {
        int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(setns(fd, CLONE_NEWNET), 0);
        close(fd);
        body();
    });
    t.join();
}

TEST(EchoSearchNamespaces, BroadcastsReachAPrinterOnAnotherHost) {
    if (!orv::test::runningAsRoot()) {
        GTEST_SKIP() << "needs root for network namespaces";
    }
    NamespacePair pair;
    if (!pair.ok) {
        ORV_MISSING_PREREQUISITE("could not make network namespaces here");
    }
    std::unique_ptr<SimPrinter> sim;
    inNamespace(pair.printerNs, [&] {
        PrinterConfig c;
        c.address = pair.net + "1";
        c.broadcastAddress = "0.0.0.0"; // every broadcast that reaches the host
        sim = std::make_unique<SimPrinter>(c);
        std::string err;
        ASSERT_TRUE(sim->start(&err)) << err;
    });
    ASSERT_TRUE(sim);
    const struct {
        DVKLPRSearchParameters p;
        const char* what;
    } cases[] = {
        {params(kCollectMs, 1, pair.net + "255"), "subnet broadcast"},
        {params(kCollectMs, 0, pair.net + "77"), "use-address 0 broadcasts anyway"},
        {params(kCollectMs, 1, "255.255.255.255"), "limited broadcast"},
        {params(kCollectMs, 1, "0.0.0.0"), "all-zero address broadcasts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto records = orv::pl::make<orv::pl::Array>();
        int32_t rc = -1;
        inNamespace(pair.searchNs,
                    [&] { rc = dvk::SearchLPRPrinterAddressList(&c.p, records.get(), fast()); });
        EXPECT_EQ(rc, dvk::kSearchOK);
        EXPECT_EQ(found(*records), std::vector<std::string>{pair.net + "1"});
    }
    sim->stop();
}

} // namespace
