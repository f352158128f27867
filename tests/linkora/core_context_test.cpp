// Core contexts against the simulated printer: the administration session's
// lifecycle and its failures, the job path to a raw port this test listens
// on, and the same session opened through the exported DVK_ interface.

#include "DVKCore/AdminCommon.h"
#include "DVKCore/AdminKeys.h"
#include "DVKCore/CoreContext.h"
#include "linkora/DVKLibrary.h"
#include "linkora/DVKResultCodes.h"
#include "simPrinter.h"
#include "sim_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using printersim::PrinterConfig;
using printersim::SimPrinter;

namespace {

constexpr uint16_t kOpEcho = 1;

// Shortens every session open to the fixture's fast budget for one test.
struct FastSessions : ::testing::Test {
    void SetUp() override {
        HrmpTiming t = linkora_test::fastTiming();
        CoreSetSessionTiming(&t);
    }
    void TearDown() override {
        CoreSetSessionTiming(nullptr);
        if (printer_) {
            printer_->stop();
        }
    }
    // A running printer on this executable's loopback host `host`.
    void startPrinter(int host, PrinterConfig config = {}) {
        config.address = orv::test::loopbackAddress(host);
        printer_ = std::make_unique<SimPrinter>(config);
        std::string error;
        ASSERT_TRUE(printer_->start(&error)) << error;
    }
    std::unique_ptr<SimPrinter> printer_;
};

// A context, initialised for administration, on lpd://<address>/.
CoreContext* adminContext(const std::string& address) {
    CoreContext* c = CoreCreateContext(("lpd://" + address + "/").c_str());
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(CoreAdminInitialize(c), kCoreNoErr);
    return c;
}

// Ends, terminates and deletes an administration context.
void closeAdmin(CoreContext* c) {
    EXPECT_EQ(CoreAdminEnd(c), kCoreNoErr);
    CoreAdminTerminate(c);
    CoreDeleteContext(c);
}

// A TCP listener on `address`, port chosen by the system.
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    explicit Listener(const std::string& address) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(fd, 1), 0);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
    // Everything one accepted connection sends until it closes (5 s cap).
    std::string receiveAll() {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) {
            return "<no connection>";
        }
        int c = accept(fd, nullptr, nullptr);
        std::string got;
        char buffer[4096];
        for (;;) {
            pollfd q{c, POLLIN, 0};
            if (poll(&q, 1, 5000) != 1) {
                break;
            }
            ssize_t r = read(c, buffer, sizeof buffer);
            if (r <= 0) {
                break;
            }
            got.append(buffer, size_t(r));
        }
        close(c);
        return got;
    }
};

} // namespace

// The shorter timing a test through a plug-in gives in the environment:
// only shortening is taken, anything else leaves the protocol's defaults.
TEST(CoreTiming, EnvironmentTextOnlyShortens) {
    struct Case {
        const char* text;
        bool taken;
        int64_t budget, io;
    } cases[] = {
        {"30,5", true, 30, 5},   {"1000,300", true, 1000, 300}, {"1001,5", false, 0, 0},
        {"30,301", false, 0, 0}, {"0,5", false, 0, 0},          {"-3,5", false, 0, 0},
        {"30", false, 0, 0},     {"30,5x", false, 0, 0},        {"", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    for (const Case& c : cases) {
        HrmpTiming t;
        EXPECT_EQ(CoreTimingFromText(c.text, &t), c.taken) << (c.text ? c.text : "null");
        if (c.taken) {
            EXPECT_EQ(t.budgetCs, c.budget);
            EXPECT_EQ(t.ioTimeoutCs, c.io);
            EXPECT_LE(t.openTimeoutCs, c.budget);
        } else {
            EXPECT_EQ(t.budgetCs, HrmpTiming().budgetCs) << "left as it was";
        }
    }
}

TEST(CoreContextCreate, DeviceUris) {
    const struct {
        const char* uri;
        bool made;
    } rows[] = {
        {nullptr, false},
        {"127.0.0.1", false}, // no "://"
        {"lpd://127.0.0.1/", true},
        {"lpd://[fe80::1%25en5]/", true},
    };
    for (const auto& r : rows) {
        CoreContext* c = CoreCreateContext(r.uri);
        EXPECT_EQ(c != nullptr, r.made) << (r.uri ? r.uri : "null");
        CoreDeleteContext(c);
    }
    CoreDeleteContext(nullptr);
}

TEST(CoreContextArguments, MissingBlocksAndNullsAreRefused) {
    EXPECT_EQ(CoreAdminInitialize(nullptr), kCoreErrParam);
    EXPECT_EQ(CoreAdminStart(nullptr), kCoreErrParam);
    EXPECT_EQ(CoreAdminEnd(nullptr), kCoreErrParam);
    EXPECT_EQ(CoreJobInitialize(nullptr), kCoreErrParam);
    CoreAdminTerminate(nullptr);
    CoreContext* c = CoreCreateContext("lpd://127.0.0.1/");
    ASSERT_NE(c, nullptr);
    TktLibTicket* t = reinterpret_cast<TktLibTicket*>(c); // never read
    // Without CoreAdminInitialize there is no administration block.
    EXPECT_EQ(CoreAdminStart(c), kCoreErrParam);
    EXPECT_EQ(CoreAdminOperate(c, kCoreOperateGet, t, t), kCoreErrParam);
    EXPECT_EQ(CoreAdminEnd(c), kCoreErrParam);
    // No job running.
    uint64_t length = 1;
    const uint8_t byte = 0;
    EXPECT_EQ(CoreJobWrite(c, &byte, &length), kCoreErrParam);
    EXPECT_EQ(CoreJobEnd(c), kCoreErrParam);
    CoreDeleteContext(c);
}

TEST_F(FastSessions, AdminLifecycleAgainstThePrinter) {
    ASSERT_NO_FATAL_FAILURE(startPrinter(2));
    CoreContext* c = adminContext(printer_->address());
    ASSERT_EQ(CoreAdminStart(c), kCoreNoErr);
    size_t echoes = printer_->requests(kOpEcho).size();
    EXPECT_EQ(echoes, 2u); // version, then the v2 question
    // A second start opens nothing.
    EXPECT_EQ(CoreAdminStart(c), kCoreNoErr);
    EXPECT_EQ(printer_->requests(kOpEcho).size(), echoes);

    TktLibTicket* t = nullptr;
    ASSERT_EQ(TktLibCreateTicket(&t), kTktLibNoErr);
    EXPECT_EQ(CoreAdminOperate(c, 3, t, t), kCoreErrParam);
    EXPECT_EQ(CoreAdminOperate(c, kCoreOperateGet, nullptr, t), kCoreErrParam);
    EXPECT_EQ(CoreAdminOperate(c, kCoreOperateGet, t, nullptr), kCoreErrParam);
    // Empty get, set and control requests send nothing and are answered
    // with nothing.
    auto requests = [this] {
        size_t n = 0;
        for (const auto& e : printer_->events()) {
            n += e.kind == printersim::SimEvent::Kind::Request ? 1 : 0;
        }
        return n;
    };
    size_t before = requests();
    for (uint32_t kind : {kCoreOperateGet, kCoreOperateSet, kCoreOperateControl}) {
        EXPECT_EQ(CoreAdminOperate(c, kind, t, t), kCoreNoErr) << kind;
    }
    EXPECT_EQ(requests(), before);
    EXPECT_EQ(t->size(), 0u);
    TktLibDisposeTicket(t);
    closeAdmin(c);
}

TEST_F(FastSessions, PrinterStatusDuringOpenStartsWithoutSession) {
    // The model query of the handshake answered with a status: the start
    // succeeds and every operation then reports the missing session.
    PrinterConfig config;
    config.model.objectStatus[101] = 5;
    ASSERT_NO_FATAL_FAILURE(startPrinter(3, config));
    CoreContext* c = adminContext(printer_->address());
    ASSERT_EQ(CoreAdminStart(c), kCoreNoErr);
    TktLibTicket* t = reinterpret_cast<TktLibTicket*>(c);
    EXPECT_EQ(CoreAdminOperate(c, kCoreOperateGet, t, t), kCoreErrVersion);
    closeAdmin(c);
}

TEST_F(FastSessions, HandshakeRefusalsAreReported) {
    const struct {
        const char* name;
        uint8_t version;
        const char* answer;
        int32_t want;
    } rows[] = {
        {"version 15", 15, "yes", kCoreErrVersion},
        {"no v2", 16, "no", kCoreErrNoV2},
    };
    int host = 4;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PrinterConfig config;
        config.model.protocolVersion = r.version;
        config.model.v2Answer = r.answer;
        ASSERT_NO_FATAL_FAILURE(startPrinter(host++, config));
        CoreContext* c = adminContext(printer_->address());
        EXPECT_EQ(CoreAdminStart(c), r.want);
        // The transport object the start made is gone; a retry starts clean.
        EXPECT_EQ(CoreAdminStart(c), r.want);
        closeAdmin(c);
        printer_->stop();
    }
}

TEST_F(FastSessions, AbsentPrinterFailsWithinTheBudget) {
    CoreContext* c = adminContext(orv::test::loopbackAddress(20));
    auto begin = std::chrono::steady_clock::now();
    int32_t rc = CoreAdminStart(c);
    auto spent = std::chrono::steady_clock::now() - begin;
    EXPECT_TRUE(rc == kCoreErrTimeout || rc == kCoreErrRefused) << rc;
    EXPECT_LT(spent, std::chrono::seconds(3));
    closeAdmin(c);
}

TEST(CoreJob, RawBytesArriveAtTheListeningPort) {
    std::string address = orv::test::loopbackAddress(6);
    Listener listener(address);
    CoreContext* c = CoreCreateContext(("lpd://" + address + "/").c_str());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(CoreJobInitialize(c), kCoreNoErr);
    ASSERT_EQ(CoreJobStart(c, listener.port, 1), kCoreNoErr);
    // A second start while the job runs is refused and leaves it running.
    EXPECT_EQ(CoreJobStart(c, listener.port, 1), kCoreErrParam);
    std::string payload = "first part|";
    payload += std::string(70000, 'x');
    payload += "|last part";
    size_t sent = 0;
    while (sent < payload.size()) {
        uint64_t length = payload.size() - sent;
        ASSERT_EQ(CoreJobWrite(c, reinterpret_cast<const uint8_t*>(payload.data() + sent), &length),
                  kCoreNoErr);
        ASSERT_GT(length, 0u);
        sent += length;
    }
    EXPECT_EQ(CoreJobEnd(c), kCoreNoErr);
    CoreJobTerminate(c);
    CoreDeleteContext(c);
    EXPECT_EQ(listener.receiveAll(), payload);
}

TEST(CoreJob, ClosedPortIsRefused) {
    std::string address = orv::test::loopbackAddress(7);
    uint16_t port;
    {
        Listener gone(address); // a port nobody listens on once closed
        port = gone.port;
    }
    CoreContext* c = CoreCreateContext(("lpd://" + address + "/").c_str());
    ASSERT_NE(c, nullptr);
    // A refusal seen at once (loopback) maps to 13, one seen while waiting to 6.
    int32_t rc = CoreJobStart(c, port, 1);
    EXPECT_TRUE(rc == kCoreErrPrinterRefused || rc == kCoreErrRefused) << rc;
    // Nothing half-open stays behind.
    uint64_t length = 1;
    const uint8_t byte = 0;
    EXPECT_EQ(CoreJobWrite(c, &byte, &length), kCoreErrParam);
    CoreDeleteContext(c);
}

TEST_F(FastSessions, ExportedInterfaceOpensAndClosesASession) {
    setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvkcore").c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(startPrinter(8));
    ASSERT_EQ(DVK_Initialize(), kDVKSuccess);
    CLibPrinterAddress* address = nullptr;
    ASSERT_EQ(DVK_PrinterAddressCreate("PWL_LPR", printer_->address().c_str(), nullptr, nullptr,
                                       &address),
              kDVKSuccess);
    CLibContext* context = nullptr;
    ASSERT_EQ(DVK_AdminOpen(&context, address), kDVKSuccess);
    EXPECT_EQ(printer_->requests(kOpEcho).size(), 2u);
    EXPECT_EQ(DVK_AdminClose(context), kDVKSuccess);
    DVK_PrinterAddressDispose(address);

    // Nobody answers at this address: a mapped time-out or refusal, quickly.
    ASSERT_EQ(DVK_PrinterAddressCreate("PWL_LPR", orv::test::loopbackAddress(21).c_str(), nullptr,
                                       nullptr, &address),
              kDVKSuccess);
    auto begin = std::chrono::steady_clock::now();
    int32_t rc = DVK_AdminOpen(&context, address);
    EXPECT_TRUE(rc == kDVKCoreTimeout || rc == kDVKCoreRefused) << rc;
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
    DVK_PrinterAddressDispose(address);
    DVK_Terminate();
}

TEST_F(FastSessions, ExportedInterfaceServesSetControlAndGetTickets) {
    setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvktickets").c_str(), 1);
    PrinterConfig config;
    // The printer refuses the media list number (method 16400 on 601).
    config.model.replies.push_back({29, {0, 0, 2, 0x59, 0x40, 0x10}, {{16, false, {}}}});
    ASSERT_NO_FATAL_FAILURE(startPrinter(9, config));
    ASSERT_EQ(DVK_Initialize(), kDVKSuccess);
    CLibPrinterAddress* address = nullptr;
    ASSERT_EQ(DVK_PrinterAddressCreate("PWL_LPR", printer_->address().c_str(), nullptr, nullptr,
                                       &address),
              kDVKSuccess);
    CLibContext* context = nullptr;
    ASSERT_EQ(DVK_AdminOpen(&context, address), kDVKSuccess);
    // A new ticket per transaction, as the plug-in makes them.
    std::vector<Ticket*> tickets;
    auto ticket = [&tickets] {
        Ticket* t = nullptr;
        EXPECT_EQ(DVK_TicketCreate(&t), kDVKSuccess);
        tickets.push_back(t);
        return t;
    };

    Ticket* set = ticket();
    Ticket* setResponse = ticket();
    DVK_TicketSetSInt32(set, ADMIN_KEY("WQDColorCheckThresholdDeltaEType"), 1);
    DVK_TicketSetSInt32(set, ADMIN_KEY("WQDColorCheckThresholdValue"), 0x0450);
    EXPECT_EQ(DVK_AdminSetInfo(context, set, setResponse), kDVKSuccess);
    int32_t confirmed = 0;
    DVK_TicketGetSInt32(setResponse, ADMIN_KEY("WQDColorCheckThresholdResult"), &confirmed);
    EXPECT_EQ(confirmed, 1);

    Ticket* get = ticket();
    Ticket* getResponse = ticket();
    DVK_TicketSetAttribute(get, ADMIN_KEY("WQDColorCheckThresholdValue"), kDVKTypeSInt32);
    EXPECT_EQ(DVK_AdminGetInfo(context, get, getResponse), kDVKSuccess);
    int32_t threshold = 0;
    DVK_TicketGetSInt32(getResponse, ADMIN_KEY("WQDColorCheckThresholdValue"), &threshold);
    EXPECT_EQ(threshold, 0x0450);

    // A refused setting is a failure at the interface too.
    Ticket* refused = ticket();
    DVK_TicketSetSInt32(refused, ADMIN_KEY("WQDMediaListNumber"), 2);
    EXPECT_EQ(DVK_AdminSetInfo(context, refused, ticket()), kDVKCorePrinterRefused);

    // A control of a job the printer does not have: the result list says so.
    Ticket* control = ticket();
    Ticket* controlResponse = ticket();
    DVK_TicketSetSInt32(control, ADMIN_KEY("CancelJob"), 0x7777);
    EXPECT_EQ(DVK_AdminControlInfo(context, control, controlResponse), kDVKSuccess);
    DVKArray* results = nullptr;
    ASSERT_EQ(DVK_TicketGetArray(controlResponse, ADMIN_KEY("ReultListOfControl"), &results),
              kDVKSuccess);
    int32_t result = 0;
    EXPECT_EQ(DVK_ArrayGetCount(results), 1u);
    EXPECT_EQ(DVK_ArrayGetSInt32(results, 0, &result), kDVKSuccess);
    EXPECT_EQ(result, 33); // no such job
    DVK_ArrayDispose(results);

    for (Ticket* t : tickets) {
        DVK_TicketDispose(t);
    }
    EXPECT_EQ(DVK_AdminClose(context), kDVKSuccess);
    DVK_PrinterAddressDispose(address);
    DVK_Terminate();
}
