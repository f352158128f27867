// The shared USB queue over the real protocol core: the device URI travels
// as "usb://" to the USB transport, whose scripted backend carries the
// management channel to the simulated printer. Two real processes share the
// device table; only the queue owner has a printer behind its USB backend.

#include "DVKLibrary/CLibSharedInfo.h"
#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_process.h"
#include "DVKLibrary/dvk_storage.h"
#include "dvk_sim_support.h"
#include "fork_child.h"
#include "linkora/DVKLibrary.h"
#include "simPrinter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace dvk;
using dvktest::Child;
using dvktest::readModel;
using dvktest::UsbPrinter;

namespace {

struct UsbQueueOnTheSim : ::testing::Test {
    void SetUp() override {
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvku").c_str(), 1);
        auto& t = dvkTimeouts();
        t.tableLock = t.bodyLock = t.queueLock = t.completionLock = 5;
        t.completionWait = 10;
        t.workerHandover = 10;
        printersim::PrinterConfig c;
        c.address = orv::test::loopbackAddress(2);
        sim = std::make_unique<printersim::SimPrinter>(c);
        address = CLibPrinterAddress::initWithConnectionType(kConnectionUSB, "Model A",
                                                             dvktest::kUsbDeviceUri);
    }
    void TearDown() override {
        // Also after a SetUp that stopped early (the printer's port taken).
        if (address) {
            address->release();
        }
        if (sim) {
            sim->stop();
        }
        EXPECT_EQ(processState().openCount, 0u);
        EXPECT_EQ(processState().sharedInfo.load(), nullptr);
    }

    // Started by each test, after any fork: the printer answers on a thread
    // of its own, which a forked child must not inherit mid-allocation.
    void startPrinter() {
        std::string err;
        ASSERT_TRUE(sim->start(&err)) << err;
    }

    std::unique_ptr<printersim::SimPrinter> sim;
    CLibPrinterAddress* address = nullptr;
};

// A holds the printer's one session; B, with no printer on its own USB
// backend, gets its answer from A's worker through the ticket files. After
// A's last close B takes the queue over with a printer of its own.
TEST_F(UsbQueueOnTheSim, SecondProcessIsServedByTheOwnersWorker) {
    Child owner([&](Child& self) {
        self.await(); // the printer answers
        UsbPrinter usb(sim->address());
        usbfake::BackendScope scope(&usb.backend);
        CLibContext* c = nullptr;
        if (DVK_AdminOpen(&c, address) != 0) {
            return 1;
        }
        self.tell(readModel(c) == "Orvane Model A" ? 'o' : 'm');
        self.await(); // B has been served
        int rc = DVK_AdminClose(c);
        self.tell('c');
        return rc == 0 ? 0 : 2;
    });
    ASSERT_NO_FATAL_FAILURE(startPrinter());
    owner.send('s');
    ASSERT_EQ(owner.hear(), 'o');

    usbfake::Backend nothingAttached;
    auto scope = std::make_unique<usbfake::BackendScope>(&nothingAttached);
    CLibContext* c = nullptr;
    ASSERT_EQ(DVK_AdminOpen(&c, address), 0);
    EXPECT_EQ(c->deviceInfo->record()->queueOwner, int32_t(owner.pid));
    const size_t getsBefore = sim->executed(printersim::kOpGet2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readModel(c), "Orvane Model A");
    }
    EXPECT_GE(sim->executed(printersim::kOpGet2), getsBefore + 3);
    EXPECT_EQ(nothingAttached.claims, 0); // B never opened the printer itself

    owner.send('g');
    ASSERT_EQ(owner.hear(), 'c');
    EXPECT_EQ(owner.wait(), 0);
    UsbPrinter usb(sim->address());
    scope.reset(); // the old scope's end uninstalls whatever is installed
    scope = std::make_unique<usbfake::BackendScope>(&usb.backend);
    EXPECT_EQ(readModel(c), "Orvane Model A");
    EXPECT_EQ(c->deviceInfo->record()->queueOwner, int32_t(getpid()));
    EXPECT_EQ(DVK_AdminClose(c), 0);
    scope.reset();
}

} // namespace

namespace {

// Measurement mode over USB names a channel; the job travels on it while
// the job holds the printer's queue, and mode off is asked afterwards.
TEST_F(UsbQueueOnTheSim, JobOnTheChannelMeasurementModeNames) {
    ASSERT_NO_FATAL_FAILURE(startPrinter());
    UsbPrinter usb(sim->address());
    usbfake::BackendScope scope(&usb.backend);
    CLibContext* admin = nullptr;
    ASSERT_EQ(DVK_AdminOpen(&admin, address), 0);
    dvktest::ModeAnswer on = dvktest::changeMode(admin, true);
    ASSERT_EQ(on.rc, 0);
    EXPECT_EQ(on.result, 1);
    EXPECT_EQ(on.channel, 0x10);
    EXPECT_EQ(on.port, 0);
    // A USB job is refused while any process, this one included, owns the queue.
    CLibContext* job = nullptr;
    EXPECT_EQ(DVK_JobOpen2(&job, address, nullptr, nullptr, 9100, on.channel), kDVKBusy);
    ASSERT_EQ(DVK_AdminClose(admin), 0);

    uint32_t sub = 5;
    ASSERT_EQ(DVK_JobOpen2(&job, address, nullptr, &sub, 9100, on.channel), 0);
    EXPECT_EQ(sub, 0u);
    EXPECT_EQ(job->deviceInfo->record()->queueOwner, int32_t(getpid()));
    const auto data = dvktest::jobData(150000);
    EXPECT_EQ(dvktest::sendAll(job, data, 40000), 0);
    EXPECT_EQ(DVK_JobClose(job, 0, &sub), 0);
    EXPECT_EQ(usb.bridge->jobBytes(), data);

    ASSERT_EQ(DVK_AdminOpen(&admin, address), 0);
    EXPECT_EQ(dvktest::changeMode(admin, false).result, 1);
    EXPECT_EQ(DVK_AdminClose(admin), 0);
}

} // namespace
