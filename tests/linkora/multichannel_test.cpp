/*
 * Runs the multichannel USB transport against a fake IEEE 1284 printer and checks both the results
 * and the raw packets. A fixture registers the printer, and the tests open channels through two
 * handles that share one device context, so they also share the session, its channel table and its
 * credit. Packets start with a six-byte header: two channel bytes, a 16-bit total length, a credit
 * byte and one more byte. Channel 0 carries commands, and the other channels carry data. An open
 * has to succeed before a write or read, and closing the last channel ends the session.
 */
#include "tavo_usb_multichannel/multichannel.h"
#include "tavo_usb_multichannel/usbThread.h"
#include "usb_fake.h"

#include <gtest/gtest.h>

using namespace usbfake;
using Bytes = std::vector<uint8_t>;

namespace {

// The manufacturer, model and serial number here have to agree with the context text in SetUp,
// which names the same printer in another form.
constexpr const char* kId = "MFG:Maker;MDL:Model A;SERN:X1;";

class Multichannel : public ::testing::Test {
protected:
    void SetUp() override {
        peer = std::make_shared<Peer1284>();
        be.addPrinter(kId, peer);
        ctx.text = "Maker/Model A?serial=X1";
    }
    void TearDown() override {
        for (auto* h : {&a, &b}) {
            // Channel 0 marks a handle that is not open. Open handles are closed first, while the
            // device context they point to is still in use.
            if (h->channel) {
                MultichannelClose(h);
            }
        }
        USBThreadClose(&ctx);
    }
    // Data packets (not transaction packets) the printer received.
    std::vector<Bytes> dataPackets() {
        std::vector<Bytes> out;
        for (auto& p : peer->received()) {
            // Two zero channel bytes mark a command packet; its command byte comes right after the
            // header, at index 6.
            if (p[0] != 0 || p[1] != 0) {
                out.push_back(p);
            }
        }
        return out;
    }
    // Commands the printer received, by command byte.
    std::vector<uint8_t> commands() {
        std::vector<uint8_t> out;
        for (auto& p : peer->received()) {
            if (p[0] == 0 && p[1] == 0 && p.size() > 6) {
                out.push_back(p[6]);
            } else {
                out.push_back(0xDD); // data
            }
        }
        return out;
    }

    Backend be;
    // Declared after `be` so that it is destroyed before the backend it points to.
    BackendScope scope{&be};
    std::shared_ptr<Peer1284> peer;
    UsbDeviceContext ctx;
    UsbTransportHandle a{&ctx, 0}, b{&ctx, 0};
};

} // namespace

TEST_F(Multichannel, FirstOpenStartsSessionByteExact) {
    ASSERT_EQ(MultichannelOpen(&a, kMcChannelManagement, 50), kUsbResultOK);
    auto rx = peer->received();
    ASSERT_EQ(rx.size(), 2u);
    // The length field counts the header too: 8 bytes here, and 0x11 = 17 for the OpenChannel
    // packet that follows.
    EXPECT_EQ(rx[0], (Bytes{0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x01}));
    EXPECT_EQ(rx[1], (Bytes{0x00, 0x00, 0x00, 0x11, 0x01, 0x00, 0x01, 0x20, 0x20, 0x02, 0x00, 0x10,
                            0x00, 0x00, 0x00, 0x00, 0x10}));
    EXPECT_EQ(a.channel, 0x20);
    // One open channel already gives 2, so the count includes one entry besides the opened
    // channels. It falls to 0 only when the session ends.
    EXPECT_EQ(ctx.sessionCount, 2);

    ASSERT_EQ(MultichannelOpen(&b, kMcChannelResources, 50), kUsbResultOK);
    rx = peer->received();
    ASSERT_EQ(rx.size(), 3u) << "a second channel sends only OpenChannel";
    EXPECT_EQ(rx[2][6], kMcOpenChannel);
    EXPECT_EQ(MultichannelOpen(&b, kMcChannelResources, 50), kUsbResultNoCause)
        << "a channel already open";

    // Closing the last channel ends the session; the next open starts with Init.
    EXPECT_EQ(MultichannelClose(&a), kUsbResultOK);
    EXPECT_TRUE(ctx.running);
    EXPECT_EQ(MultichannelClose(&b), kUsbResultOK);
    EXPECT_FALSE(ctx.running);
    EXPECT_EQ(ctx.sessionCount, 0);
    auto cmds = commands();
    EXPECT_EQ(Bytes(cmds.end() - 3, cmds.end()),
              (Bytes{kMcCloseChannel, kMcCloseChannel, kMcExit}));
    ASSERT_EQ(MultichannelOpen(&a, kMcChannelManagement, 50), kUsbResultOK);
    // The printer's log only grows, so the old size is the index of the first command sent after
    // the session was closed.
    EXPECT_EQ(commands()[cmds.size()], kMcInit);
}

TEST_F(Multichannel, WriteSplitsIntoPacketsAndAsksForCredit) {
    peer->setChannelAnswer(0x20, 512, 4096, 1);
    ASSERT_EQ(MultichannelOpen(&a, 0x20, 50), kUsbResultOK);
    Bytes data(1200);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = uint8_t(i * 7);
    }
    int64_t len = int64_t(data.size());
    ASSERT_EQ(MultichannelWrite(&a, data.data(), &len, 50), kUsbResultOK);
    EXPECT_EQ(len, 1200);
    auto packets = dataPackets();
    ASSERT_EQ(packets.size(), 3u);
    Bytes joined;
    std::vector<size_t> sizes;
    for (auto& p : packets) {
        sizes.push_back(p.size() - 6);
        joined.insert(joined.end(), p.begin() + 6, p.end());
    }
    // A 512-byte packet leaves 506 bytes after the header: 506 + 506 + 188 = 1200.
    EXPECT_EQ(sizes, (std::vector<size_t>{506, 506, 188}));
    EXPECT_EQ(joined, data);
    // Credit 1 from the open covers the first packet; each later one is asked for.
    auto cmds = commands();
    // The first two entries are Init and OpenChannel from the open.
    EXPECT_EQ(Bytes(cmds.begin() + 2, cmds.end()),
              (Bytes{0xDD, kMcCreditRequest, 0xDD, kMcCreditRequest, 0xDD}));
    EXPECT_EQ(packets[0][4], 16) << "each data packet tops the printer's credit up to the grant";
}

TEST_F(Multichannel, ResourceChannelFirstCreditByte) {
    ASSERT_EQ(MultichannelOpen(&a, 0x30, 50), kUsbResultOK);
    Bytes data(10, 1);
    int64_t len = 10;
    ASSERT_EQ(MultichannelWrite(&a, data.data(), &len, 50), kUsbResultOK);
    auto packets = dataPackets();
    ASSERT_EQ(packets.size(), 1u);
    // The first packet on this channel grants 244 credits, where channel 0x20 grants 16; the
    // channel state must record the same number.
    EXPECT_EQ(packets[0][4], 244);
    EXPECT_EQ(ctx.channels[0x30]->creditOutstanding, 244);
}

TEST_F(Multichannel, ReadKeepsSurplusForTheNextRead) {
    peer->setChannelAnswer(0x20, 512, 512, 1);
    Bytes answer(506);
    for (size_t i = 0; i < answer.size(); ++i) {
        answer[i] = uint8_t(i);
    }
    // 506 bytes and a header fill one 512-byte packet exactly, so the whole answer arrives at the
    // first read.
    peer->setService(0x20, [&](const Bytes&) { return answer; });
    ASSERT_EQ(MultichannelOpen(&a, 0x20, 50), kUsbResultOK);
    Bytes req{1, 2, 3};
    int64_t len = 3;
    ASSERT_EQ(MultichannelWrite(&a, req.data(), &len, 50), kUsbResultOK);
    uint8_t buf[512];
    len = 20;
    ASSERT_EQ(MultichannelRead(&a, buf, &len, 50), kUsbResultOK);
    EXPECT_EQ(len, 20);
    // 506 received minus the 20 asked for leaves 486, which the next read takes in full.
    EXPECT_EQ(ctx.channels[0x20]->held.size(), 486u);
    size_t seen = peer->received().size();
    len = 486;
    ASSERT_EQ(MultichannelRead(&a, buf, &len, 50), kUsbResultOK);
    // The second read starts where the first stopped, at byte 20. Byte 505 has wrapped round to
    // 249.
    EXPECT_EQ(buf[0], 20);
    EXPECT_EQ(buf[485], uint8_t(505));
    EXPECT_EQ(peer->received().size(), seen) << "served from held bytes";
}

TEST_F(Multichannel, PrinterCreditDuringWaitIsAnswered) {
    ASSERT_EQ(MultichannelOpen(&a, 0x20, 50), kUsbResultOK);
    uint16_t before = ctx.channels[0x20]->sendCredit;
    // A Credit command adding 4 to channel 0x20. It is queued before the second open, so it
    // arrives while that open is waiting for its own reply.
    peer->inject({0x00, 0x00, 0x00, 0x0B, 0x01, 0x00, 0x03, 0x20, 0x20, 0x00, 0x04});
    ASSERT_EQ(MultichannelOpen(&b, 0x30, 50), kUsbResultOK);
    EXPECT_EQ(ctx.channels[0x20]->sendCredit, before + 4);
    auto rx = peer->received();
    bool answered = false;
    for (auto& p : rx) {
        // The reply repeats the command with the top bit set, 0x03 becoming 0x83. It may stand
        // anywhere among the packets, so the whole log is searched.
        answered |= p == Bytes{0x00, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x83, 0x00, 0x20, 0x20};
    }
    EXPECT_TRUE(answered);
}

TEST_F(Multichannel, RefusedOpenOfOnlyChannelEndsSession) {
    peer->setOpenResult(0x20, 3);
    // Results 3 and 4 are reported as refused and result 1 as no cause. Since no other channel is
    // open, the failed open must also undo the session it started, down to sending Exit.
    EXPECT_EQ(MultichannelOpen(&a, 0x20, 50), kUsbResultRefused);
    EXPECT_EQ(a.channel, 0);
    EXPECT_EQ(ctx.sessionCount, 0);
    EXPECT_FALSE(ctx.running);
    EXPECT_EQ(commands().back(), kMcExit);
    peer->setOpenResult(0x20, 4);
    EXPECT_EQ(MultichannelOpen(&a, 0x20, 50), kUsbResultRefused);
    peer->setOpenResult(0x20, 1);
    EXPECT_EQ(MultichannelOpen(&a, 0x20, 50), kUsbResultNoCause);
}

TEST_F(Multichannel, BadPacketsNeitherCorruptNorDesynchronise) {
    // The 64 limits the packets that may arrive on channel 0x20, which makes the 100-byte one
    // below too long.
    peer->setChannelAnswer(0x20, 512, 64, 1);
    ASSERT_EQ(MultichannelOpen(&a, 0x20, 50), kUsbResultOK);
    ASSERT_EQ(MultichannelOpen(&b, 0x30, 50), kUsbResultOK);
    ctx.channels[0x20]->creditOutstanding = 16; // no Credit command needed for the reads

    // A packet of channel 0x30 arriving on a 0x20 read is kept for 0x30.
    peer->inject({0x30, 0x30, 0x00, 0x08, 0x00, 0x00, 'r', 's'});
    peer->inject({0x20, 0x20, 0x00, 0x08, 0x00, 0x00, 'o', 'k'});
    uint8_t buf[8];
    int64_t len = 2;
    ASSERT_EQ(MultichannelRead(&a, buf, &len, 50), kUsbResultOK);
    EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{'o', 'k'}));
    EXPECT_EQ(ctx.channels[0x30]->held, (Bytes{'r', 's'}));

    // Too long for the channel's buffer: refused, but read to its end.
    Bytes big = {0x20, 0x20, 0x00, 100, 0x00, 0x00};
    // 100 is both the real size and the length in the header, so the 94 bytes after the header
    // must be consumed for the next packet to be found.
    big.resize(100, 'x');
    peer->inject(big);
    len = 2;
    EXPECT_EQ(MultichannelRead(&a, buf, &len, 50), kUsbResultNoCause);
    peer->inject({0x20, 0x20, 0x00, 0x08, 0x00, 0x00, 'n', 'x'});
    len = 2;
    ASSERT_EQ(MultichannelRead(&a, buf, &len, 50), kUsbResultOK);
    EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{'n', 'x'})) << "the stream stayed in step";

    // A Credit command too short to carry its credit, and an Error command.
    peer->inject({0x00, 0x00, 0x00, 0x09, 0x01, 0x00, 0x03, 0x20, 0x20});
    len = 2;
    EXPECT_EQ(MultichannelRead(&a, buf, &len, 50), kUsbResultNoCause);
    peer->inject({0x00, 0x00, 0x00, 0x07, 0x01, 0x00, 0x7F});
    len = 2;
    EXPECT_EQ(MultichannelRead(&a, buf, &len, 50), kUsbResultNoCause);
}

TEST_F(Multichannel, PrinterGrantingNoCreditEndsWriteAtTimeOut) {
    peer->setChannelAnswer(0x10, 512, 0, 0);
    // The open grants no credit and later requests get none either, so the write can only wait
    // until its time runs out.
    peer->setCreditGrant(0);
    ASSERT_EQ(MultichannelOpen(&a, kMcChannelJob, 50), kUsbResultOK);
    Bytes data(10, 1);
    int64_t len = 10;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(MultichannelWrite(&a, data.data(), &len, 10), kUsbResultTimeout);
    // A wide upper bound: it catches a write that keeps asking for credit without end, yet
    // tolerates a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(len, 10) << "left as it was on failure";
    uint8_t buf[4];
    len = 4;
    EXPECT_EQ(MultichannelRead(&a, buf, &len, 10), kUsbResultNoCause)
        << "job channel is write-only";
}
