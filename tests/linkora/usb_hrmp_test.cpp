// The same management-protocol exchanges with the simulated printer over
// "net:" and over "usb://", where the in-process IEEE 1284.4 printer carries
// them to it.

#include "hrmpproto/hrmpHeader.h"
#include "simPrinter.h"
#include "tavowrapper/tavoTypes.h"
#include "tavowrapper/tavowrapper.h"
#include "test_support.h"
#include "usb_sim_bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace usbfake;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint16_t kOpEcho = 1;

class HrmpOverTransports : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        printersim::PrinterConfig c;
        c.address = orv::test::loopbackAddress(2);
        sim = std::make_unique<printersim::SimPrinter>(c);
        std::string err;
        // If this fails, the test body is skipped but TearDown still runs, which is why sim is
        // created before the assertion.
        ASSERT_TRUE(sim->start(&err)) << err;
        if (GetParam()) {
            peer = std::make_shared<Peer1284>();
            be.addPrinter("MFG:Maker;MDL:Model A;SERN:X1;", peer);
            bridge = std::make_unique<SimBridge>(*peer, c.address);
            // Maker, model and serial repeat the fields of the device ID above, with the space
            // escaped as %20.
            uri = "usb://Maker/Model%20A?serial=X1";
        } else {
            uri = "net:" + c.address;
        }
    }
    void TearDown() override {
        // The bridge was built on the peer and the printer's address, so it goes before the
        // printer stops. Over "net:" it is null and the reset does nothing.
        bridge.reset();
        sim->stop();
    }

    // One exchange: the request, then the reply read as the codec reads it
    // (20 header bytes, then the data they announce).
    Bytes exchange(TavoObject* t, uint32_t channel, uint16_t sequence, const Bytes& payload,
                   hrmp::Header* reply) {
        Bytes req(hrmp::kHeaderSize);
        hrmp::writeHeader(req.data(),
                          hrmp::requestHeader(kOpEcho, sequence, uint16_t(payload.size())));
        req.insert(req.end(), payload.begin(), payload.end());
        uint64_t len = req.size();
        // EXPECT is used in this helper because ASSERT needs a function that returns void. The
        // length goes in as the size wanted and comes back as the size moved.
        EXPECT_EQ(tavoWrite(t, channel, req.data(), &len, 300), kTavoOK);
        EXPECT_EQ(len, req.size());
        uint8_t head[hrmp::kHeaderSize];
        len = sizeof head;
        EXPECT_EQ(tavoRead(t, channel, head, &len, 300), kTavoOK);
        EXPECT_EQ(len, sizeof head);
        EXPECT_TRUE(hrmp::readHeader(head, sizeof head, reply));
        Bytes data(reply->dataLength);
        len = data.size();
        // A reply that announces no data has nothing more to read, so a second read would only
        // wait.
        if (len > 0) {
            EXPECT_EQ(tavoRead(t, channel, data.data(), &len, 300), kTavoOK);
        }
        return data;
    }

    Backend be;
    // Declared after be, so it is destroyed first and the backend is uninstalled while it still
    // exists.
    BackendScope scope{&be};
    std::unique_ptr<printersim::SimPrinter> sim;
    std::shared_ptr<Peer1284> peer;
    std::unique_ptr<SimBridge> bridge;
    std::string uri;
};

} // namespace

TEST_P(HrmpOverTransports, EchoOnManagementAndResourceChannels) {
    struct Case {
        int32_t mode;
        Bytes payload;
    } cases[] = {
        {kTavoModeDatagram, {'h', 'e', 'l', 'l', 'o'}},
        {kTavoModeDatagram, Bytes(1500, 0x5A)}, // several IEEE 1284.4 packets each way
        {kTavoModeStream, {'r', 'e', 's'}},
    };
    // Each case uses a new number, so a reply left over from an earlier exchange would not match.
    uint16_t sequence = 1;
    for (const auto& c : cases) {
        TavoObject* t = tavoCreate(uri.c_str());
        ASSERT_NE(t, nullptr) << uri;
        ASSERT_EQ(tavoOpen(t, c.mode, 0xFFFFFFFF, 0, nullptr, nullptr, 1000), kTavoOK) << uri;
        hrmp::Header reply;
        // The mode also serves as the channel number for reading, writing and closing.
        Bytes data = exchange(t, uint32_t(c.mode), sequence, c.payload, &reply);
        EXPECT_EQ(reply.sequence, sequence);
        EXPECT_EQ(reply.opcode, kOpEcho);
        EXPECT_EQ(data, c.payload) << uri << " mode " << c.mode;
        ++sequence;
        EXPECT_EQ(tavoClose(t, uint32_t(c.mode)), kTavoOK);
        tavoDestroy(t);
    }
}

INSTANTIATE_TEST_SUITE_P(NetAndUsb, HrmpOverTransports, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "usb" : "net"; });

// Job data goes out on channel 0x10 in packets of the size the printer allows.
TEST(HrmpOverUsb, JobDataArrivesWhole) {
    Backend be;
    BackendScope scope(&be);
    auto peer = std::make_shared<Peer1284>();
    be.addPrinter("MFG:Maker;MDL:Model A;SERN:X1;", peer);
    SimBridge bridge(*peer, orv::test::loopbackAddress(3));
    // The space is left unescaped here, unlike in the fixture's URI.
    TavoObject* t = tavoCreate("usb://Maker/Model A?serial=X1");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(tavoOpen(t, kTavoModeJob, 0xFFFFFFFF, 0, nullptr, nullptr, 500), kTavoOK);
    Bytes job(150000);
    for (size_t i = 0; i < job.size(); ++i) {
        // The values run 7, 38, 69 and repeat every 256 bytes, so lost or reordered data shows up
        // unless it is displaced by a multiple of 256.
        job[i] = uint8_t(i * 31 + 7);
    }
    uint64_t len = job.size();
    ASSERT_EQ(tavoWrite(t, 0, job.data(), &len, 500), kTavoOK);
    EXPECT_EQ(len, job.size());
    EXPECT_EQ(bridge.jobBytes(), job);
    EXPECT_EQ(tavoClose(t, 0), kTavoOK);
    tavoDestroy(t);
}
