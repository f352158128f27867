// The job path of the device-service interface against simulated printers,
// through the real protocol core: measurement mode names the raw job port,
// the job goes there, and refusals carry the printer's status sub-codes.
// Last, the main road through the DVK_ functions alone.

#include "dvk_sim_support.h"
#include "linkora/DVKLibrary.h"
#include "lockfile/lk_lockfile.h"
#include "simPrinter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using dvktest::changeMode;
using dvktest::jobData;
using dvktest::key;
using dvktest::ModeAnswer;
using dvktest::sendAll;

namespace {

constexpr char kLoopbackBroadcast[] = "127.255.255.255";

// The component state attribute: state, reason, one detail code that is
// also the primary code, and the online byte (3 means off line).
std::vector<uint8_t> componentState(bool online, uint32_t detail) {
    std::vector<uint8_t> v = {3, 0, 1};
    // Writes the detail code twice, high byte first: 0x2000001 becomes 02 00 00 01 02 00 00 01.
    // With the three leading bytes and the online byte the value is 12 bytes long.
    for (int round = 0; round < 2; ++round) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            v.push_back(uint8_t(detail >> shift));
        }
    }
    v.push_back(online ? 1 : 3);
    return v;
}

// One simulated printer and one address object naming it per test. The storage folder is set
// before the first DVK_ call, and the simulator must be running before a test opens anything on
// the address.
struct JobPath : ::testing::Test {
    void SetUp() override {
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvkj").c_str(), 1);
        printersim::PrinterConfig c;
        c.address = orv::test::loopbackAddress(2);
        sim = std::make_unique<printersim::SimPrinter>(c);
        std::string err;
        ASSERT_TRUE(sim->start(&err)) << err;
        ASSERT_EQ(
            DVK_PrinterAddressCreate("PWL_LPR", c.address.c_str(), nullptr, nullptr, &address), 0);
    }
    void TearDown() override {
        DVK_PrinterAddressDispose(address);
        sim->stop();
    }
    // Swaps the state attribute while the simulator runs, so a test can change what the next open
    // finds.
    void setState(bool online, uint32_t detail) {
        sim->withModel([&](printersim::PrinterModel& m) {
            m.config().attributes[601][282] = componentState(online, detail);
        });
    }

    std::unique_ptr<printersim::SimPrinter> sim;
    CLibPrinterAddress* address = nullptr;
};

// Mode on names the port; a job opened there arrives whole; mode off
// closes the port again.
TEST_F(JobPath, JobGoesToThePortMeasurementModeNames) {
    CLibContext* admin = nullptr;
    // The administration context stays open for the whole job, because measurement mode is
    // switched off through it at the end.
    ASSERT_EQ(DVK_AdminOpen(&admin, address), 0);
    ModeAnswer on = changeMode(admin, true);
    ASSERT_EQ(on.rc, 0);
    EXPECT_EQ(on.result, 1);
    EXPECT_EQ(on.port, 9100);
    EXPECT_EQ(on.channel, 0);
    ASSERT_TRUE(sim->jobPortListening());

    CLibContext* job = nullptr;
    // Preset to a value the call should not give, so the 0 below proves that a successful open
    // writes the sub-code.
    uint32_t sub = 77;
    ASSERT_EQ(DVK_JobOpen2(&job, address, nullptr, &sub, on.port, 0x10), 0);
    EXPECT_EQ(sub, 0u);
    // 200000 bytes in blocks of 65536 make three full blocks and a rest of 3392, so a short last
    // block is covered too.
    const auto data = jobData(200000);
    EXPECT_EQ(sendAll(job, data, 65536), 0);
    EXPECT_EQ(DVK_JobClose(job, 0, &sub), 0);

    ModeAnswer off = changeMode(admin, false);
    EXPECT_EQ(off.rc, 0);
    EXPECT_EQ(off.result, 1);
    EXPECT_FALSE(sim->jobPortListening());
    // The client can finish sending before the simulator has read everything; wait for the
    // connection to end before comparing bytes.
    ASSERT_TRUE(sim->waitJobConnectionsEnded(1, 5000));
    EXPECT_EQ(sim->jobBytes(), data);
    // All blocks travelled over a single connection.
    EXPECT_EQ(sim->jobConnectionsAccepted(), 1u);
    EXPECT_EQ(DVK_AdminClose(admin), 0);
}

// Off line at open, and the sub-codes of a job port that refuses.
TEST_F(JobPath, OpenSubCodesFromThePrinterState) {
    Ticket* ignore = nullptr;
    DVK_TicketCreate(&ignore);
    DVK_TicketSetBoolean(ignore, "IgnoreOffLine", 1);
    // An off-line printer fails with 1001 unless the options ignore it. When the port refuses, the
    // sub-code depends on the detail code, and the rows sit on both sides of each limit: on line,
    // 10001 is passed on while 10000 becomes 1011; off line, 0x2000000 is passed on while
    // 0x1FFFFFF becomes 1011.
    struct Case {
        const char* what;
        bool online;
        uint32_t detail;
        bool portOpen;
        Ticket* options;
        int32_t result;
        uint32_t subCode;
    } cases[] = {
        {"on line", true, 0, true, nullptr, 0, 0},
        {"off line: not connected", false, 0x2000001, true, nullptr, kDVKPrinterError, 1001},
        {"off line, ignored", false, 0x2000001, true, ignore, 0, 0},
        {"refused, on line, detail 10000", true, 10000, false, nullptr, kDVKPrinterError, 1011},
        {"refused, on line, detail 10001", true, 10001, false, nullptr, kDVKPrinterError, 10001},
        {"refused, off line, 0x2000000", false, 0x2000000, false, ignore, kDVKPrinterError,
         0x2000000},
        {"refused, off line, 0x1FFFFFF", false, 0x1FFFFFF, false, ignore, kDVKPrinterError, 1011},
    };
    CLibContext* admin = nullptr;
    ASSERT_EQ(DVK_AdminOpen(&admin, address), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Back on line first, so that the mode change does not run under the state the previous
        // row left behind.
        setState(true, 0);
        // Mode on or off is what opens or closes the job port, so this sets up the accepting and
        // refusing rows.
        ModeAnswer mode = changeMode(admin, c.portOpen);
        ASSERT_EQ(mode.rc, 0);
        ASSERT_EQ(sim->jobPortListening(), c.portOpen);
        // Set only after the mode change; this is the state the open below must report on.
        setState(c.online, c.detail);
        // The count runs on across rows, so each row compares with its own starting value.
        const size_t accepted = sim->jobConnectionsAccepted();
        CLibContext* job = nullptr;
        uint32_t sub = 77;
        // The port is given as a fixed number because the refusing rows have measurement mode off.
        EXPECT_EQ(DVK_JobOpen2(&job, address, c.options, &sub, 9100, 0x10), c.result);
        EXPECT_EQ(sub, c.subCode);
        if (job) {
            EXPECT_EQ(DVK_JobClose(job, 0, &sub), 0);
        }
        // The port is listening in this row, so a connection attempt would have raised the count.
        // The unchanged count shows that the 1001 came from the state check.
        if (c.subCode == 1001) {
            EXPECT_EQ(sim->jobConnectionsAccepted(), accepted); // never connected
        }
    }
    setState(true, 0);
    changeMode(admin, false);
    EXPECT_EQ(DVK_AdminClose(admin), 0);
    // Disposed last, since the rows hold this same pointer.
    DVK_TicketDispose(ignore);
}

// A cancelled job takes nothing more; its close still ends the stream.
TEST_F(JobPath, CancelledJobSendsNothingMore) {
    CLibContext* admin = nullptr;
    ASSERT_EQ(DVK_AdminOpen(&admin, address), 0);
    ASSERT_EQ(changeMode(admin, true).result, 1);
    CLibContext* job = nullptr;
    ASSERT_EQ(DVK_JobOpen2(&job, address, nullptr, nullptr, 9100, 0x10), 0);
    const auto data = jobData(1000);
    EXPECT_EQ(sendAll(job, data, 1000), 0);
    // Cancel takes the address of the pointer, but the context remains usable: the send and the
    // close below still go through it.
    EXPECT_EQ(DVK_JobCancel(&job), 0);
    uint32_t length = 1000;
    EXPECT_EQ(DVK_JobSend(job, data.data(), &length, 0, nullptr), kDVKCancelled);
    EXPECT_EQ(DVK_JobClose(job, 1, nullptr), 0);
    changeMode(admin, false);
    ASSERT_TRUE(sim->waitJobConnectionsEnded(1, 5000));
    // The 1000 bytes sent before the cancel arrive; the second 1000 do not.
    EXPECT_EQ(sim->jobBytes(), data);
    EXPECT_EQ(DVK_AdminClose(admin), 0);
}

// Three printers found by the echo search, one opened, its model read,
// measurement mode on, a job sent, mode off, closed: DVK_ functions only.
TEST(MainRoad, FindOpenReadModelMeasureAndClose) {
    // The loopback broadcast is shared with every test on this machine.
    orv::lockfile::LockFile machineWide{"/tmp/orvane-loopback-broadcast.lock", 0666};
    // Taken before any simulator listens on the broadcast address, so tests that use the same lock
    // file do not answer each other's searches.
    ASSERT_EQ(machineWide.lock(), orv::lockfile::Result::Acquired);
    setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvkr").c_str(), 1);
    std::vector<std::unique_ptr<printersim::SimPrinter>> sims;
    // All three share one model name and differ only in address, so the address in the listed name
    // is what tells them apart.
    for (int host : {2, 3, 4}) {
        printersim::PrinterConfig c;
        c.address = orv::test::loopbackAddress(host);
        c.broadcastAddress = kLoopbackBroadcast;
        sims.push_back(std::make_unique<printersim::SimPrinter>(c));
        std::string err;
        ASSERT_TRUE(sims.back()->start(&err)) << err;
    }
    ASSERT_EQ(DVK_Initialize(), 0);

    DVKSearchKeyList* keys = nullptr;
    ASSERT_EQ(DVK_SearchKeyListCreate(&keys), 0);
    ASSERT_EQ(DVK_SearchKeyListAppend(keys, "Orvane Model A"), 0);
    // The four bytes are the same address as kLoopbackBroadcast, on which the simulators listen.
    DVKLPRSearchParameters search{1500, 1, {127, 255, 255, 255}};
    DVKPrinterList* list = nullptr;
    ASSERT_EQ(DVK_PrinterListCreate("PWL_LPR", &search, keys, &list), 0);
    // Only this executable's printers count (its own 127.0.N.x addresses).
    const std::string ownNet =
        orv::test::loopbackAddress(2).substr(0, orv::test::loopbackAddress(2).rfind('.') + 1);
    std::vector<std::string> names;
    CLibPrinterAddress* chosen = nullptr;
    for (uint32_t i = 0; i < DVK_PrinterListGetCount(list); ++i) {
        char name[256] = {};
        CLibPrinterAddress* a = nullptr;
        // Each address handed out here is disposed by this test: at once when it is foreign or not
        // wanted, at the end for the chosen one.
        ASSERT_EQ(DVK_PrinterListGetAddress(list, i, name, &a), 0);
        // Names read "model (address)". The opening bracket ties the match to the start of the
        // address, and printers of other test programs are left out.
        if (std::string(name).find("(" + ownNet) == std::string::npos) {
            DVK_PrinterAddressDispose(a);
            continue;
        }
        names.push_back(name);
        if (std::string(name) == "Orvane Model A (" + sims[1]->address() + ")") {
            chosen = a;
        } else {
            DVK_PrinterAddressDispose(a);
        }
    }
    // Replies can come in any order. Sorting puts hosts 2, 3 and 4 in the order of the expected
    // list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Orvane Model A (" + sims[0]->address() + ")",
                                               "Orvane Model A (" + sims[1]->address() + ")",
                                               "Orvane Model A (" + sims[2]->address() + ")"}));
    ASSERT_NE(chosen, nullptr);

    CLibContext* admin = nullptr;
    ASSERT_EQ(DVK_AdminOpen(&admin, chosen), 0);
    EXPECT_EQ(dvktest::readModel(admin), "Orvane Model A");
    ModeAnswer on = changeMode(admin, true);
    ASSERT_EQ(on.result, 1);
    CLibContext* job = nullptr;
    uint32_t sub = 5;
    // Port and channel both come from the mode answer, so this open depends on what the printer
    // named.
    ASSERT_EQ(DVK_JobOpen2(&job, chosen, nullptr, &sub, on.port, on.channel), 0);
    const auto data = jobData(100000);
    EXPECT_EQ(sendAll(job, data, 32768), 0);
    EXPECT_EQ(DVK_JobClose(job, 0, &sub), 0);
    EXPECT_EQ(changeMode(admin, false).result, 1);
    EXPECT_EQ(DVK_AdminClose(admin), 0);
    EXPECT_EQ(DVK_GetConnectionCount("USB"), 0u);

    ASSERT_TRUE(sims[1]->waitJobConnectionsEnded(1, 5000));
    EXPECT_EQ(sims[1]->jobBytes(), data);
    EXPECT_FALSE(sims[1]->jobPortListening());
    // Same model, same search, but no job: the data went to the chosen address alone.
    EXPECT_TRUE(sims[0]->jobBytes().empty());
    EXPECT_TRUE(sims[2]->jobBytes().empty());
    // The chosen address is disposed on its own, apart from the list it came from.
    DVK_PrinterAddressDispose(chosen);
    DVK_PrinterListDispose(list);
    DVK_SearchKeyListDispose(keys);
    DVK_Terminate();
}

} // namespace
