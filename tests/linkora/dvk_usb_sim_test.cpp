// The shared USB queue over the real protocol core: the device URI travels
// as "usb://" to the USB transport, whose scripted backend carries the
// management channel to the simulated printer. Two real processes share the
// device table; only the queue owner has a printer behind its USB backend.

#include "CLibSharedInfo.h"
#include "DVKLibrary.h"
#include "dvk_address.h"
#include "dvk_process.h"
#include "dvk_storage.h"
#include "fork_child.h"
#include "simPrinter.h"
#include "test_support.h"
#include "usb_sim_bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace dvk;
using dvktest::Child;

namespace {

constexpr char kDeviceId[] = "MFG:Maker;MDL:Model A;SERN:X1;";
constexpr char kDeviceUri[] = "usb://Maker/Model%20A?serial=X1";
constexpr char kModelKey[] = LINKORA_KEY_PREFIX "ComponentModel";

// A USB backend with the simulated printer behind its bulk pipes.
struct UsbPrinter {
    usbfake::Backend backend;
    std::shared_ptr<usbfake::Peer1284> peer = std::make_shared<usbfake::Peer1284>();
    std::unique_ptr<usbfake::SimBridge> bridge;
    explicit UsbPrinter(const std::string& simAddress) {
        backend.addPrinter(kDeviceId, peer);
        bridge = std::make_unique<usbfake::SimBridge>(*peer, simAddress);
    }
};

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
        std::string err;
        ASSERT_TRUE(sim->start(&err)) << err;
        address = CLibPrinterAddress::initWithConnectionType(kConnectionUSB, "Model A", kDeviceUri);
    }
    void TearDown() override {
        address->release();
        sim->stop();
        EXPECT_EQ(processState().openCount, 0u);
        EXPECT_EQ(processState().sharedInfo.load(), nullptr);
    }

    // The model read through `context`; empty when the get fails.
    static std::string model(CLibContext* context) {
        Ticket *request = nullptr, *response = nullptr;
        DVK_TicketCreate(&request);
        DVK_TicketCreate(&response);
        DVK_TicketSetAttribute(request, kModelKey, kDVKTypeCString);
        char text[256] = {};
        std::string out;
        if (DVK_AdminGetInfo(context, request, response) == 0 &&
            DVK_TicketGetCString(response, kModelKey, text, sizeof text) == 0) {
            out = text;
        }
        DVK_TicketDispose(request);
        DVK_TicketDispose(response);
        return out;
    }

    std::unique_ptr<printersim::SimPrinter> sim;
    CLibPrinterAddress* address = nullptr;
};

// A holds the printer's one session; B, with no printer on its own USB
// backend, gets its answer from A's worker through the ticket files. After
// A's last close B takes the queue over with a printer of its own.
TEST_F(UsbQueueOnTheSim, SecondProcessIsServedByTheOwnersWorker) {
    Child owner([&](Child& self) {
        UsbPrinter usb(sim->address());
        usbfake::BackendScope scope(&usb.backend);
        CLibContext* c = nullptr;
        if (DVK_AdminOpen(&c, address) != 0) {
            return 1;
        }
        self.tell(model(c) == "Orvane Model A" ? 'o' : 'm');
        self.await(); // B has been served
        int rc = DVK_AdminClose(c);
        self.tell('c');
        return rc == 0 ? 0 : 2;
    });
    ASSERT_EQ(owner.hear(), 'o');

    usbfake::Backend nothingAttached;
    auto scope = std::make_unique<usbfake::BackendScope>(&nothingAttached);
    CLibContext* c = nullptr;
    ASSERT_EQ(DVK_AdminOpen(&c, address), 0);
    EXPECT_EQ(c->deviceInfo->record()->queueOwner, int32_t(owner.pid));
    const size_t getsBefore = sim->executed(printersim::kOpGet2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(model(c), "Orvane Model A");
    }
    EXPECT_GE(sim->executed(printersim::kOpGet2), getsBefore + 3);
    EXPECT_EQ(nothingAttached.claims, 0); // B never opened the printer itself

    owner.send('g');
    ASSERT_EQ(owner.hear(), 'c');
    EXPECT_EQ(owner.wait(), 0);
    UsbPrinter usb(sim->address());
    scope.reset(); // the old scope's end uninstalls whatever is installed
    scope = std::make_unique<usbfake::BackendScope>(&usb.backend);
    EXPECT_EQ(model(c), "Orvane Model A");
    EXPECT_EQ(c->deviceInfo->record()->queueOwner, int32_t(getpid()));
    EXPECT_EQ(DVK_AdminClose(c), 0);
    scope.reset();
}

} // namespace
