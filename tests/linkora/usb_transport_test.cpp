/*
 * Tests the handle-based USB transport from creating a handle to destroying it, on an in-process
 * printer. Create decodes the address and finds or adds a shared context, open picks a channel
 * from the mode, reads and writes run on that channel, and close stops the printer once no channel
 * is left. Several handles can refer to one context, which lives until the last of them is
 * destroyed. The number of contexts is limited, so a handle left over from one test would disturb
 * the counts in another.
 */
#include "tavo_usb_multichannel/multichannel.h"
#include "tavowrapper/tavoTypes.h"
#include "tavowrapper/tavoUSBlib.h"
#include "usb_fake.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace usbfake;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr const char* kId = "MFG:Maker;MDL:Model A;SERN:X1;";
// Escaped on purpose: it matches the ID above only after "%20" has been decoded to a space.
constexpr const char* kAddress = "Maker/Model%20A?serial=X1";

// The context a transport handle refers to.
UsbDeviceContext* contextOf(void* h) {
    return static_cast<UsbTransportHandle*>(h)->context;
}

class UsbTransport : public ::testing::Test {
protected:
    void SetUp() override {
        peer = std::make_shared<Peer1284>();
        be.addPrinter(kId, peer);
    }
    Backend be;
    BackendScope scope{&be};
    std::shared_ptr<Peer1284> peer;
};

} // namespace

TEST(UsbTransportDecode, EscapesDecodeAndMalformedOnesStayText) {
    // Two hex digits in either case make one character: "%4a" is 0x4A, the letter J. "%00" stays
    // as it is, since decoding it would put a terminating zero in the middle of the text.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"A%4aB", "AJB"},       {"Maker/Model%20A?serial=X1", "Maker/Model A?serial=X1"},
        {"Model%2", "Model%2"}, {"Model%", "Model%"},
        {"a%zzb", "a%zzb"},     {"a%G1b", "a%G1b"},
        {"a%00b", "a%00b"},     {"%25", "%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalDecodeUsbAddress(c.in), c.out) << c.in;
    }
}

TEST(UsbTransportCache, SharedContextsAndSixteenSlots) {
    // The contexts are shared by the whole process, so the counts below hold only if every earlier
    // test destroyed its handles.
    ASSERT_EQ(LocalUsbContextsInUse(), 0u);
    void* a = tavoUSBlibCreate("Maker/Model%20A?serial=X1");
    void* b = tavoUSBlibCreate("Maker/Model A?serial=X1");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both spellings decode to the same address, so they share one context, and the limit counts
    // printers rather than handles.
    EXPECT_EQ(contextOf(a), contextOf(b));
    EXPECT_EQ(contextOf(a)->refCount, 2u);
    EXPECT_EQ(tavoUSBlibCreate(nullptr), nullptr);

    std::vector<void*> others;
    // With the context shared by the first two handles, 15 more fill all 16 slots.
    for (int i = 0; i < 15; ++i) {
        others.push_back(tavoUSBlibCreate(("M/P?serial=" + std::to_string(i)).c_str()));
        ASSERT_NE(others.back(), nullptr);
    }
    EXPECT_EQ(LocalUsbContextsInUse(), 16u);
    EXPECT_EQ(tavoUSBlibCreate("M/P?serial=extra"), nullptr) << "the 17th printer";
    EXPECT_EQ(LocalUsbContextsInUse(), 16u);
    void* again = tavoUSBlibCreate("M/P?serial=3");
    EXPECT_NE(again, nullptr) << "a printer already cached still gets handles";
    tavoUSBlibDestroy(again);

    tavoUSBlibDestroy(a);
    EXPECT_EQ(LocalUsbContextsInUse(), 16u) << "the second handle keeps the context";
    tavoUSBlibDestroy(b);
    EXPECT_EQ(LocalUsbContextsInUse(), 15u);
    for (void* h : others) {
        tavoUSBlibDestroy(h);
    }
    EXPECT_EQ(LocalUsbContextsInUse(), 0u);
    tavoUSBlibDestroy(nullptr);
}

TEST_F(UsbTransport, OpenModeChoosesChannel) {
    // In job mode the port is taken as the channel when the flag is 1, and with the flag at 0 the
    // channel is 0x10. Port 300 does not fit the 8-bit channel number and is refused, as is the
    // unknown mode 3; both leave the channel at 0.
    struct Case {
        int32_t mode;
        uint32_t port;
        uint8_t flag;
        int32_t result;
        uint8_t channel;
    } cases[] = {
        {kTavoModeJob, 0xFFFFFFFF, 0, kTavoOK, 0x10},
        {kTavoModeJob, 0x40, 1, kTavoOK, 0x40},
        {kTavoModeDatagram, 0, 0, kTavoOK, 0x20},
        {kTavoModeStream, 0, 1, kTavoOK, 0x30},
        {3, 0, 0, kTavoErrNoCause, 0},
        {kTavoModeJob, 300, 1, kTavoErrNoCause, 0},
    };
    for (const auto& c : cases) {
        void* h = tavoUSBlibCreate(kAddress);
        ASSERT_NE(h, nullptr);
        uint8_t event[40];
        // The fill pattern shows that the event bytes are really written: the last one must change
        // from 0xAA to 0.
        std::memset(event, 0xAA, sizeof event);
        char* name = nullptr;
        EXPECT_EQ(tavoUSBlibOpen(h, c.mode, c.port, c.flag, event, &name, 50), c.result)
            << c.mode << "/" << c.flag;
        EXPECT_EQ(static_cast<UsbTransportHandle*>(h)->channel, c.channel);
        // The first two bytes hold 15, low byte first. This is checked before the result is looked
        // at, so a refused open must fill the event as well.
        EXPECT_EQ(event[0] | (event[1] << 8), 15);
        EXPECT_EQ(event[39], 0);
        if (c.result == kTavoOK) {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, "Maker/Model A?serial=X1");
            // The name is allocated for the caller, who has to release it with free.
            std::free(name);
            EXPECT_EQ(tavoUSBlibClose(h, 0), kTavoOK);
        }
        tavoUSBlibDestroy(h);
    }
    EXPECT_EQ(tavoUSBlibOpen(nullptr, 1, 0, 0, nullptr, nullptr, 50), kTavoErrNoCause);
    EXPECT_EQ(tavoUSBlibClose(nullptr, 0), kTavoErrNoCause);
}

TEST_F(UsbTransport, FailuresCarryTheirCause) {
    void* missing = tavoUSBlibCreate("Maker/Other?serial=X1");
    EXPECT_EQ(tavoUSBlibOpen(missing, 1, 0, 0, nullptr, nullptr, 20), kTavoErrReset);
    tavoUSBlibDestroy(missing);

    void* h = tavoUSBlibCreate(kAddress);
    be.devices[0].busyClaims = -1;
    EXPECT_EQ(tavoUSBlibOpen(h, 1, 0, 0, nullptr, nullptr, 10), kTavoErrBusy);
    be.devices[0].busyClaims = 0;

    // The same handle is used again after each refused open, so a failure must leave it fit for
    // another try.
    peer->setOpenResult(0x20, 4);
    EXPECT_EQ(tavoUSBlibOpen(h, 1, 0, 0, nullptr, nullptr, 50), kTavoErrRefusedAtOnce);
    peer->setOpenResult(0x20, 0);

    ASSERT_EQ(tavoUSBlibOpen(h, 1, 0, 0, nullptr, nullptr, 50), kTavoOK);
    uint8_t buf[8];
    uint64_t len = sizeof buf;
    EXPECT_EQ(tavoUSBlibRead(h, 1, buf, &len, 5), kTavoErrTimeout) << "nothing to read";
    EXPECT_EQ(tavoUSBlibRead(h, 1, nullptr, &len, 5), kTavoErrNoCause);
    EXPECT_EQ(tavoUSBlibClose(h, 1), kTavoOK);
    tavoUSBlibDestroy(h);
}

TEST_F(UsbTransport, RequestAndReplyOverTwoChannels) {
    // The printer answers each data packet with its bytes plus one.
    peer->setService(0x20, [](const Bytes& req) {
        Bytes reply = req;
        for (auto& b : reply) {
            // Adding one wraps 255 to 0, which is why the comparison below casts the sum back to 8
            // bits: 255 + 1 must count as 0 and not as 256.
            ++b;
        }
        return reply;
    });
    void* mgmt = tavoUSBlibCreate(kAddress);
    void* data = tavoUSBlibCreate(kAddress);
    ASSERT_EQ(tavoUSBlibOpen(mgmt, kTavoModeDatagram, 0xFFFFFFFF, 0, nullptr, nullptr, 100),
              kTavoOK);
    ASSERT_EQ(tavoUSBlibOpen(data, kTavoModeStream, 0xFFFFFFFF, 0, nullptr, nullptr, 100), kTavoOK);
    Bytes req(700);
    for (size_t i = 0; i < req.size(); ++i) {
        req[i] = uint8_t(i);
    }
    uint64_t len = req.size();
    ASSERT_EQ(tavoUSBlibWrite(mgmt, 1, req.data(), &len, 100), kTavoOK);
    EXPECT_EQ(len, req.size());
    Bytes got(700);
    len = got.size();
    ASSERT_EQ(tavoUSBlibRead(mgmt, 1, got.data(), &len, 100), kTavoOK);
    EXPECT_EQ(len, got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], uint8_t(req[i] + 1)) << i;
    }

    // Closing one channel keeps the printer open for the other; the last ends it.
    UsbDeviceContext* ctx = contextOf(mgmt);
    EXPECT_EQ(tavoUSBlibClose(mgmt, 1), kTavoOK);
    EXPECT_TRUE(ctx->running);
    EXPECT_EQ(tavoUSBlibClose(data, 2), kTavoOK);
    EXPECT_FALSE(ctx->running);
    tavoUSBlibDestroy(mgmt);
    tavoUSBlibDestroy(data);
}
