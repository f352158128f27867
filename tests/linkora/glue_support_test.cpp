// Support queries and binary resources of the protocol session against the
// simulated printer.

#include "DVKCore/lib_hrmpGlue.h"
#include "sim_fixture.h"

#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using printersim::PrinterConfig;
using printersim::SimPrinter;
using printersim::WirePacket;

namespace {

// A support-list value: two unread bytes, u16 count, {u16 number, u8 flag}.
Bytes supportList(std::vector<std::pair<uint16_t, uint8_t>> entries) {
    Bytes v = {0, 0, uint8_t(entries.size() >> 8), uint8_t(entries.size())};
    for (auto [number, flag] : entries) {
        v.insert(v.end(), {uint8_t(number >> 8), uint8_t(number), flag});
    }
    return v;
}

// Fixture for one printer and one open session per test. The printer address must stay alive as
// long as both, so it is kept here, and out_ starts at 16 bytes because the calls under test
// enlarge it when a result needs more.
class GlueSupport : public ::testing::Test {
protected:
    // The ASSERT lines leave only this function, so each test wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void open(int host, PrinterConfig config) {
        config.address = orv::test::loopbackAddress(host);
        printer_ = std::make_unique<SimPrinter>(config);
        ASSERT_TRUE(printer_->start());
        uri_ = "net:" + config.address;
        transport_ = tavoCreate(uri_.c_str());
        HrmpTiming timing = linkora_test::fastTiming();
        ASSERT_EQ(glue_hrmpOpen(uri_.c_str(), transport_, kHrmpBindManagement, &session_, &timing),
                  0);
        // The handshake itself sends requests with opcode 102. Dropping them here lets a test
        // count just its own queries.
        printer_->clearEvents();
    }
    // The session goes before the transport, since it was opened on top of it.
    void TearDown() override {
        glue_hrmpClose(&session_);
        tavoDestroy(transport_);
        Pwl_Mem_DisposeHandle(out_);
    }
    std::unique_ptr<SimPrinter> printer_;
    std::string uri_;
    TavoObject* transport_ = nullptr;
    GlueSession* session_ = nullptr;
    Pwl_Mem_Handle out_ = Pwl_Mem_NewHandle(16);
};

} // namespace

TEST_F(GlueSupport, BitsAreAskedOnceAndFlagZeroMeansUnsupported) {
    PrinterConfig c;
    // Three cases in one list: a number present with flag 0, an ordinary one with flag 1, and
    // 40000, which does not fit a signed 16-bit value.
    c.model.attributes[501][63] = supportList({{279, 0}, {2018, 1}, {40000, 1}});
    c.model.attributes[501][116] = supportList({{16403, 1}, {16418, 1}, {9, 0}});
    c.model.attributes[2002][169] = supportList({}); // no file-box attribute at all
    ASSERT_NO_FATAL_FAILURE(open(2, c));
    EXPECT_EQ(glue_hrmpSupportJobAttribute(session_, 0x400), 0); // 279 with flag 0
    EXPECT_EQ(glue_hrmpSupportJobAttribute(session_, 0x2), 1);
    EXPECT_EQ(glue_hrmpSupportJobAttribute(session_, 0), 1);
    // Three questions, one request: the first answer was kept. Bit 0x400 and bit 0x2 were both
    // decided from the same list.
    EXPECT_EQ(printer_->requests(102).size(), 1u);
    EXPECT_EQ(glue_hrmpSupportJobAttribute(nullptr, 0), 0);

    // Nothing supported at all still answers 1 for no bits.
    EXPECT_EQ(glue_hrmpSupportFileBoxAttribute(session_, 0), 1);
    EXPECT_EQ(glue_hrmpSupportFileBoxAttribute(session_, 0x1), 0);

    int32_t count = 0;
    // Entries with flag 0 are left out of the list, so three entries give a count of 2. The
    // numbers arrive widened to 32 bits in host order; 40000 is 0x9C40 and would read 0xFFFF9C40
    // if it were widened as signed.
    ASSERT_EQ(glue_hrmpSupportJobAttributeList(session_, out_, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(out_->block)[1], 40000u); // no sign extension
    ASSERT_EQ(glue_hrmpSupportMethodList(session_, out_, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(out_->block)[0], 16403u);
}

TEST_F(GlueSupport, AFailedQueryIsAskedAgainNotCachedAsNothing) {
    PrinterConfig c;
    ASSERT_NO_FATAL_FAILURE(open(3, c));
    printer_->addFault(
        {.kind = printersim::FaultRule::Kind::DropReply, .opcode = 102, .count = -1});
    // A lost reply gives the same 0 as an unsupported bit, so the caller cannot tell the two
    // apart.
    EXPECT_EQ(glue_hrmpSupportPrinterAttribute(session_, 0x1), 0);
    printer_->clearFaults();
    printer_->withModel([](printersim::PrinterModel& m) {
        m.config().attributes[601][111] = supportList({{2150, 1}, {342, 1}});
    });
    // Only a new request can yield 1 here, because the list was put into the model after the
    // failed query.
    EXPECT_EQ(glue_hrmpSupportPrinterAttribute(session_, 0x1), 1);
    EXPECT_EQ(glue_hrmpSupportPrinterAttribute(session_, 0x100), 1);
    EXPECT_EQ(glue_hrmpSupportPrinterAttribute(session_, 0x2), 0);
}

TEST_F(GlueSupport, MonitorFunctionSet) {
    PrinterConfig c;
    c.model.attributes[501][212] = supportList({{35, 1}, {34, 1}, {32, 1}});
    // This value starts directly with its count: 2, then 1001 and 1002 with flag 1. The two
    // leading bytes that supportList writes are absent.
    c.model.attributes[101][1002] = {0, 2, 0x03, 0xE9, 1, 0x03, 0xEA, 1};
    c.model.replies.push_back(
        {114, {}, {WirePacket{1, false, {0, 0, 1, 0x03, 0xEA, 23, 0, 0, 0x0F, 0xC1,
                                         0, 0, 0, 0,    0,    1,  0, 0, 0,    42}}}});
    ASSERT_NO_FATAL_FAILURE(open(4, c));
    // The filler 9 shows that the call writes the zero in flags[2] itself.
    uint8_t flags[4] = {9, 9, 9, 9};
    ASSERT_EQ(glue_hrmpGetfunc_forMonitor(session_, flags), 0);
    EXPECT_EQ(flags[0], 2 | 4); // 33 (0x04) missing, so no bit 8
    EXPECT_EQ(flags[1], 2);
    EXPECT_EQ(flags[2], 0);
    EXPECT_EQ(glue_hrmpGetfunc_forMonitor(session_, nullptr), 15850);
}

TEST_F(GlueSupport, BinaryResourceIsReservedReadAndReleased) {
    PrinterConfig c;
    Bytes resource(2500);
    for (size_t i = 0; i < resource.size(); ++i) {
        // Since 31 is odd, the pattern repeats only after 256 bytes, so lost or swapped pieces of
        // most lengths show up in the comparison.
        resource[i] = uint8_t(i * 31);
    }
    c.model.resources.push_back({0x100000, resource, 700});
    ASSERT_NO_FATAL_FAILURE(open(5, c));
    uint32_t size = 0;
    ASSERT_EQ(glue_hrmpBinaryAquireResource(session_, 0x100000, out_, &size), 0);
    ASSERT_EQ(size, resource.size());
    EXPECT_EQ(Bytes(out_->block, out_->block + size), resource);
    EXPECT_EQ(printer_->executed(2), 1u);
    EXPECT_EQ(printer_->executed(63), 1u);
    // The session must not keep a pointer to the data transport once the resource is read.
    EXPECT_EQ(session_->bind->dataTransport, nullptr);

    // An unknown resource: the printer's status, and the reservation is
    // still given back.
    printer_->clearEvents();
    EXPECT_EQ(glue_hrmpBinaryAquireResource(session_, 0x200000, out_, &size), 5);
    EXPECT_EQ(printer_->executed(63), 1u);

    // A resource whose packets all say "more" ends with a time-out within
    // the budget rather than waiting for ever.
    printer_->setScriptedReply(
        {49, {}, {WirePacket{1, true, {0, 16, 0, 0, 1}}, WirePacket{1, true, {0, 16, 0, 0, 2}}}});
    // Both packets carry the "more" flag, so the transfer has no end. The result is 4156, the code
    // an exchange without an answer also gives.
    EXPECT_EQ(glue_hrmpBinaryAquireResource(session_, 0x100000, out_, &size), 4156);
    EXPECT_EQ(glue_hrmpBinaryAquireResource(nullptr, 1, out_, &size), 15850);
}
