// The protocol session against the simulated printer: the handshake and its
// failures, the request loops with their fallbacks and bounds, and the job
// and file operations.

#include "DVKCore/lib_hrmpGlue.h"
#include "sim_fixture.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using printersim::PrinterConfig;
using printersim::ScriptedReply;
using printersim::SimPrinter;
using printersim::WirePacket;

namespace {

// Unlike a fixture that insists on a working session, this one hands the result of the open to the
// test, so that refused handshakes can be checked with the same code.
class Glue : public ::testing::Test {
protected:
    // Starts a printer on host `host` and opens a session; the open's result.
    int32_t open(int host, PrinterConfig config = {}) {
        config.address = orv::test::loopbackAddress(host);
        printer_ = std::make_unique<SimPrinter>(config);
        // EXPECT is used because ASSERT needs a function returning void, and this one returns the
        // result of the open.
        EXPECT_TRUE(printer_->start());
        uri_ = "net:" + config.address;
        transport_ = tavoCreate(uri_.c_str());
        HrmpTiming timing = linkora_test::fastTiming();
        return glue_hrmpOpen(uri_.c_str(), transport_, kHrmpBindManagement, &session_, &timing);
    }
    // Also runs after a failed open, when session_ is null; closing a null session is accepted and
    // gives 0.
    void TearDown() override {
        glue_hrmpClose(&session_);
        tavoDestroy(transport_);
        Pwl_Mem_DisposeHandle(out_);
    }
    // Get2 requests' object counts as the printer saw them.
    std::vector<int> get2Batches() {
        std::vector<int> batches;
        for (const auto& r : printer_->requests(102)) {
            EXPECT_LE(r.size(), 512u);
            // The object count stands 4 bytes into the payload, behind the 20-byte header, hence
            // bytes 24 and 25. The size check above it must come with every request, because a
            // batch is limited by the 512-byte send buffer.
            batches.push_back(r[24] << 8 | r[25]);
        }
        return batches;
    }
    std::unique_ptr<SimPrinter> printer_;
    std::string uri_;
    TavoObject* transport_ = nullptr;
    GlueSession* session_ = nullptr;
    Pwl_Mem_Handle out_ = Pwl_Mem_NewHandle(16);
};

// A big-endian u16 followed by `rest`.
Bytes be16(uint16_t v, Bytes rest = {}) {
    // The high byte goes first: 5 becomes 0, 5. The scripts below use it to match the handle that
    // opens a continuation request.
    Bytes b = {uint8_t(v >> 8), uint8_t(v)};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

} // namespace

TEST_F(Glue, HandshakeReadsModelAndState) {
    ASSERT_EQ(open(2), 0);
    ASSERT_NE(session_, nullptr);
    EXPECT_EQ(session_->protocolVersion, 16);
    // The model name is a Pascal string: its length is in byte 0 and the text starts at byte 1.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(session_->modelName + 1), session_->modelName[0]),
              "Orvane Model A");
    EXPECT_EQ(session_->componentState, 3);
    EXPECT_EQ(session_->detailCode, 0x02000000u);
    EXPECT_EQ(session_->online, 1);
    // Version echo, v2 question, model, state: in that order.
    std::vector<uint16_t> opcodes;
    // The event log holds more than requests, so other kinds are filtered out before the order is
    // compared.
    for (const auto& e : printer_->events()) {
        if (e.kind == printersim::SimEvent::Kind::Request) {
            opcodes.push_back(e.opcode);
        }
    }
    EXPECT_EQ(opcodes, (std::vector<uint16_t>{1, 1, 102, 102}));
    EXPECT_EQ(glue_hrmpClose(&session_), 0);
    EXPECT_EQ(session_, nullptr);
    // Closing sets the caller's pointer to null, which is why a second close finds nothing to do
    // and still returns 0.
    EXPECT_EQ(glue_hrmpClose(&session_), 0);
}

TEST_F(Glue, HandshakeFailures) {
    // The number of echoes tells how far the handshake got. Version 15 ends it after the first
    // opcode 1 request, a wrong answer after the second. The row "yes!" shows that the whole
    // answer has to match, not just its beginning.
    struct Row {
        const char* name;
        uint8_t version;
        const char* answer;
        int32_t want;
        size_t echoes;
    } rows[] = {
        {"version 15", 15, "yes", 15831, 1},
        {"no", 16, "no", 15832, 2},
        {"yes!", 16, "yes!", 15832, 2},
    };
    int host = 3;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PrinterConfig c;
        c.model.protocolVersion = r.version;
        c.model.v2Answer = r.answer;
        EXPECT_EQ(open(host++, c), r.want);
        EXPECT_EQ(session_, nullptr);
        EXPECT_EQ(printer_->requests(1).size(), r.echoes);
        // Model and state are asked for with opcode 102, so none of these requests may appear once
        // the version part has failed.
        EXPECT_TRUE(printer_->requests(102).empty());
        // The next open overwrites transport_, so it is released here. Setting it to null keeps
        // TearDown from destroying the last one a second time.
        tavoDestroy(transport_);
        transport_ = nullptr;
    }
    // The transport itself is a usable "net:" one; it is the URI passed to the open that gets
    // refused.
    for (const char* uri : {"mdns:printer.local", "notuse:host/"}) {
        TavoObject* t = tavoCreate("net:127.0.0.1");
        EXPECT_EQ(glue_hrmpOpen(uri, t, kHrmpBindManagement, &session_), -1) << uri;
        EXPECT_EQ(session_, nullptr);
        tavoDestroy(t);
    }
}

TEST(GlueComponentState, DetailCodeChoice) {
    auto value = [](std::vector<uint32_t> codes, uint32_t primary, uint8_t onlineByte) {
        // Layout of the value: state, reason, number of codes, the codes as big-endian u32, the
        // primary code, the online byte. Three codes make 3 + 12 + 5 = 20 bytes.
        Bytes v = {3, 7, uint8_t(codes.size())};
        for (uint32_t c : codes) {
            v.insert(v.end(), {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
        v.insert(v.end(), {uint8_t(primary >> 24), uint8_t(primary >> 16), uint8_t(primary >> 8),
                           uint8_t(primary), onlineByte});
        return v;
    };
    // A primary code that is also in the list wins, as 0x02000000 does over the larger 0x03000000.
    // A primary code missing from the list is not reported: 0x05000001 gives way to 0x03000000 in
    // the first row and to 0 in the third. Online bytes 1 and 2 count as online, 3 does not.
    struct Row {
        Bytes v;
        uint32_t detail;
        uint8_t online;
    } rows[] = {
        {value({0x02000000, 0x01060100, 0x03000000}, 0x05000001, 1), 0x03000000, 1},
        {value({0x02000000, 0x01060100, 0x03000000}, 0x02000000, 1), 0x02000000, 1},
        {value({0x06000000}, 0x05000001, 3), 0, 0},
        {value({}, 0, 2), 0, 1},
    };
    for (const auto& r : rows) {
        // Starting values that differ from the expected ones, so an output left unwritten fails
        // the row, also where 0 is expected.
        uint8_t state = 0, reason = 0, online = 9;
        uint32_t detail = 1;
        ASSERT_TRUE(
            glueDecodeComponentState(r.v.data(), r.v.size(), &state, &reason, &online, &detail));
        EXPECT_EQ(state, 3);
        EXPECT_EQ(reason, 7);
        EXPECT_EQ(detail, r.detail);
        EXPECT_EQ(online, r.online);
    }
    // More codes declared than the value holds: refused, nothing read.
    Bytes shortValue = {3, 0, 5, 0, 0, 0, 1};
    // Five codes would need 20 bytes, and only four follow the count. The refusal comes before any
    // output is touched, so null outputs do no harm.
    EXPECT_FALSE(glueDecodeComponentState(shortValue.data(), shortValue.size(), nullptr, nullptr,
                                          nullptr, nullptr));
}

TEST_F(Glue, Get2HalvesSkipsAndStops) {
    PrinterConfig c;
    std::vector<uint32_t> objects;
    for (uint32_t id = 1000; id < 1010; ++id) {
        objects.push_back(id);
        // Objects 1003 and 1007 lack attribute 4. They make a common request fail and have to be
        // skipped one at a time.
        if (id != 1003 && id != 1007) {
            c.model.attributes[id][4] = {0, 3, 1, 'a'};
        }
    }
    ASSERT_EQ(open(10, c), 0);
    printer_->clearEvents();
    uint16_t attribute = 4;
    uint32_t size = 0;
    uint16_t answered = 0;
    ASSERT_EQ(glue_hrmpGet2(session_, 10, objects.data(), 1, &attribute, out_, &size, &answered),
              0);
    EXPECT_EQ(answered, 8);
    // Each answered object takes 14 bytes in the output, the last 4 being its value, so eight
    // objects give 112.
    EXPECT_EQ(size, 8u * (4 + 2 + 2 + 2 + 4));
    auto batches = get2Batches();
    ASSERT_GE(batches.size(), 4u);
    // Ten objects are refused because of 1003 and 1007, then 1000 to 1004 because of 1003; the
    // pair 1000 and 1001 goes through. The batches after that are not pinned down, only that there
    // is at least one more.
    EXPECT_EQ(std::vector<int>(batches.begin(), batches.begin() + 3), (std::vector<int>{10, 5, 2}));
    EXPECT_EQ(hrmp::getU32(out_->block), 1000u);

    // A status 5 for an object asked alone ends the loop with 5.
    printer_->withModel([](printersim::PrinterModel& m) { m.config().objectStatus[1004] = 5; });
    // A missing attribute is skipped, but this status is passed on to the caller, though the
    // objects before 1004 could be answered.
    EXPECT_EQ(glue_hrmpGet2(session_, 10, objects.data(), 1, &attribute, out_, &size, &answered),
              5);
}

TEST_F(Glue, Get2RepliesThatWouldNeverEndOrOverrunAreRefused) {
    ASSERT_EQ(open(11), 0);
    const uint32_t objects[3] = {601, 601, 601};
    uint16_t attribute = 282;
    uint32_t size = 0;
    // Status 1 answering no object at all.
    printer_->setScriptedReply({102, {}, {WirePacket{1, false, {0, 0}}}});
    // A success that covers no object would leave the loop at the same place, asking the same
    // question again. It is reported as 2 instead.
    EXPECT_EQ(glue_hrmpGet2(session_, 3, objects, 1, &attribute, out_, &size, nullptr), 2);
    // Status 1 answering more objects than asked.
    printer_->setScriptedReply({102, {}, {WirePacket{1, false, {0, 9, 0, 0, 2, 0x59, 0, 0}}}});
    // The count of 9 exceeds the three objects asked for. Moving on by 9 would run past the end of
    // the caller's array.
    EXPECT_EQ(glue_hrmpGet2(session_, 3, objects, 1, &attribute, out_, &size, nullptr), 2);
}

TEST_F(Glue, Get2OfManyObjectsStaysWithinTheSendBuffer) {
    PrinterConfig c;
    std::vector<uint32_t> objects;
    for (uint32_t id = 5000; id < 5200; ++id) {
        objects.push_back(id);
        // Attribute 277 is asked for below but does not exist on these objects. They still count
        // as answered because 275 is there.
        c.model.attributes[id][275] = {0, 0, 0, 1};
    }
    ASSERT_EQ(open(12, c), 0);
    printer_->clearEvents();
    const uint16_t attributes[2] = {275, 277};
    uint32_t size = 0;
    uint16_t answered = 0;
    ASSERT_EQ(glue_hrmpGet2(session_, 200, objects.data(), 2, attributes, out_, &size, &answered),
              0);
    EXPECT_EQ(answered, 200);
    for (int b : get2Batches()) {
        // Fixed parts of the request take 28 bytes, each object 4 and each of the two attributes
        // 2. At 120 objects that is 28 + 480 + 4 = 512, so 200 objects need at least two requests.
        EXPECT_LE(28 + 4 * b + 2 * 2, 512);
    }
}

TEST_F(Glue, AttributeReaderFallsBackPerAttributeThenToListElements) {
    PrinterConfig c;
    c.model.attributes[601][2150] = {1, 2};
    c.model.attributes[601][2152] = {3};
    ASSERT_EQ(open(13, c), 0);
    const uint16_t attributes[2] = {2150, 2152};
    uint32_t size = 0;
    uint16_t count = 9;
    uint64_t path = 0;
    // Both together are refused; each alone is answered.
    Bytes bothAsked = {1, 0xEC, 0, 0, 0, 1, 0, 0, 2, 0x59, 0, 2};
    // The match bytes end with the attribute count 2. A request for a single attribute carries 1
    // there, does not match, and is answered from the model.
    printer_->setScriptedReply({102, bothAsked, {WirePacket{11, false, {}}}});
    ASSERT_EQ(
        glue_hrmpListAttributesOpen2(session_, 601, 2, attributes, out_, &size, &count, &path), 0);
    EXPECT_EQ(path, 1u);
    EXPECT_EQ(count, 0);
    // On this path each attribute is its number followed by the raw value: 0x0866 is 2150 with
    // bytes 1 and 2, 0x0868 is 2152 with byte 3.
    EXPECT_EQ(Bytes(out_->block, out_->block + size), (Bytes{0x08, 0x66, 1, 2, 0x08, 0x68, 3}));

    // Every Get2 of the object refused: the elements are listed instead.
    printer_->setScriptedReply(
        {102, {1, 0xEC, 0, 0, 0, 1, 0, 0, 2, 0x59}, {WirePacket{33, false, {}}}});
    // Scripts the first list request for one attribute of object 601: the match starts with handle
    // 0 and has state 1 at offset 4. In the reply the next handle is 0, which ends the listing,
    // and the element count sits right before the elements.
    auto gle = [](uint16_t attribute, Bytes elements, uint16_t n) {
        Bytes match = {
            0, 0, 1, 0xEC, 1, 0, 0, 0, 0, 2, 0x59, uint8_t(attribute >> 8), uint8_t(attribute)};
        Bytes data = {0, 0, 1, 0, 0, 2, 0x59, 0, 0, 0, 0, 0, 0, uint8_t(n >> 8), uint8_t(n)};
        data.insert(data.end(), elements.begin(), elements.end());
        return ScriptedReply{103, match, {WirePacket{1, false, data}}};
    };
    printer_->setScriptedReply(gle(2150, {0xA, 0xB}, 2));
    printer_->setScriptedReply(gle(2152, {0xC}, 1));
    ASSERT_EQ(
        glue_hrmpListAttributesOpen2(session_, 601, 2, attributes, out_, &size, &count, &path), 0);
    // The refusal scripted last matches only up to the object number, so it hits requests for one
    // attribute as well as for two. That leaves listing the elements, reported as path 2.
    EXPECT_EQ(path, 2u);
    EXPECT_EQ(count, 2);
    // Here a u16 element count stands between the attribute number and its data, which path 1 does
    // not write. A caller has to look at the path before it parses the buffer.
    EXPECT_EQ(Bytes(out_->block, out_->block + size),
              (Bytes{0x08, 0x66, 0, 2, 0xA, 0xB, 0x08, 0x68, 0, 1, 0xC}));
    EXPECT_EQ(
        glue_hrmpListAttributesOpen2(session_, 601, 0, attributes, out_, &size, &count, &path),
        15850);
}

TEST_F(Glue, ContinuationLoops) {
    ASSERT_EQ(open(14), 0);
    // GetListElement answered 29, 29, 1.
    auto gleReply = [](uint16_t requestHandle, uint16_t status, uint16_t nextHandle) {
        // Each reply is tied to the handle in the request and names the handle for the next one. A
        // loop that sent a wrong handle would not get the scripted answer.
        Bytes data = {uint8_t(nextHandle >> 8),
                      uint8_t(nextHandle),
                      3,
                      0,
                      0,
                      0,
                      7,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      1,
                      0xEE};
        return ScriptedReply{103, be16(requestHandle), {WirePacket{status, false, data}}};
    };
    // The chain runs 0 to 5 to 6. Status 29 means more is to come and status 1 ends it.
    printer_->setScriptedReply(gleReply(0, 29, 5));
    printer_->setScriptedReply(gleReply(5, 29, 6));
    printer_->setScriptedReply(gleReply(6, 1, 0));
    printer_->clearEvents();
    uint64_t size = 0;
    uint16_t count = 0;
    ASSERT_EQ(glue_hrmpGetListElement(session_, 7, 1, out_, &size, &count), 0);
    // One element of one byte per reply, added up over three replies.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(size, 3u);
    auto requests = printer_->requests(103);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1][20 + 4], 3); // state "next"
    EXPECT_EQ(requests[1][21], 5);     // the previous reply's handle
    EXPECT_EQ(requests[2][21], 6);

    // A listing that never ends is given up after the session's cap, with
    // one abort request.
    session_->maxContinuations = 20;
    // The reply to handle 5 now names 5 again, while the reply to handle 0 still leads there, so
    // the listing circles.
    printer_->setScriptedReply(gleReply(5, 29, 5));
    printer_->clearEvents();
    EXPECT_EQ(glue_hrmpGetListElement(session_, 7, 1, out_, &size, &count), 27);
    requests = printer_->requests(103);
    // At most the first request, 20 continuations and the abort: 22.
    EXPECT_LE(requests.size(), 22u);
    EXPECT_EQ(requests.back()[20 + 4], 4);

    // ListEx of key 9 pauses between replies.
    auto listExReply = [](uint16_t handle, uint16_t status, uint16_t next) {
        // The word the caller gets back is the 25 behind the key 9. After it come the element
        // count 1 and a two-byte element, the length 1 and an 'x'.
        Bytes data = {uint8_t(next >> 8),
                      uint8_t(next),
                      3,
                      0,
                      0,
                      0,
                      101,
                      0,
                      4,
                      0,
                      9,
                      0,
                      25,
                      0,
                      0,
                      0,
                      0,
                      0,
                      1,
                      1,
                      'x'};
        return ScriptedReply{56, be16(handle), {WirePacket{status, false, data}}};
    };
    // Handles 0, 1, 2 and 3 in turn. For this request status 4 is the one that asks for a
    // continuation, where the listing above used 29.
    printer_->setScriptedReply(listExReply(0, 4, 1));
    printer_->setScriptedReply(listExReply(1, 4, 2));
    printer_->setScriptedReply(listExReply(2, 4, 3));
    printer_->setScriptedReply(listExReply(3, 1, 0));
    session_->listExPauseMs = 30;
    uint16_t word = 0;
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(glue_hrmpListEx_ushort(session_, 101, 9, &word, out_, &size, &count), 0);
    // Four replies have three gaps between them, and 3 times 30 ms is 90. Only the lower bound is
    // checked, since a slow machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(90));
    EXPECT_EQ(word, 25);
    EXPECT_EQ(count, 4);
    // Four replies with two element bytes each; the length byte in front of 'x' is kept in the
    // output.
    EXPECT_EQ(size, 8u);
}

TEST_F(Glue, JobAndFileOperations) {
    ASSERT_EQ(open(15), 0);
    printer_->setScriptedReply({29, {}, {WirePacket{1, false, {0, 0, 2, 0x59, 0, 103}}}});
    printer_->clearEvents();
    EXPECT_EQ(glue_hrmpTestPrintEx(session_, 131), 0);
    EXPECT_EQ(glue_hrmpTestPrintEx(session_, 5), 0);
    auto requests = printer_->requests(29);
    ASSERT_EQ(requests.size(), 2u);
    // The user id is a u32 at offset 10, inside the 20-byte header. Test print 131 is sent under
    // the service id, test print 5 under 0.
    EXPECT_EQ(hrmp::getU32(requests[0].data() + 10), kServiceTestPrintUserId);
    EXPECT_EQ(hrmp::getU32(requests[1].data() + 10), 0u);

    const uint8_t markers[3] = {1, 7, 8};
    auto lastInput = [&] {
        Bytes last = printer_->requests(29).back();
        // Skips the 20-byte header and the 6 bytes of object number and method number, leaving the
        // input of the method.
        return Bytes(last.begin() + 26, last.end());
    };
    EXPECT_EQ(glue_hrmpHeadCleaning(session_, 2, 3, markers), 0);
    EXPECT_EQ(lastInput(), (Bytes{2, 3, 1, 7, 8}));
    EXPECT_EQ(glue_hrmpIndicateSuspendedJob(session_, 0x01020304, 1), 0);
    // The job id stands big-endian from the third byte on: 1, 2, 3, 4.
    EXPECT_EQ(lastInput(), (Bytes{1, 1, 1, 2, 3, 4, 0}));

    // A printer refusal of a method is returned, not success.
    printer_->setScriptedReply({29, {}, {WirePacket{7, false, {}}}});
    EXPECT_EQ(glue_hrmpTestPrint2(session_, 3), 7);

    // DeleteFiles: a reply listing more ids than the caller's array holds
    // leaves the array alone.
    printer_->setScriptedReply(
        {95, {}, {WirePacket{1, false, {0, 3, 0, 0, 0, 9, 0, 0, 0, 8, 0, 0, 0, 7}}}});
    uint32_t ids[2] = {1, 2};
    uint64_t count = 2;
    // The count goes both ways: on entry the number of ids in the array, on return the number the
    // printer listed. Three do not fit into two, so count and array keep their values while the
    // call still succeeds.
    EXPECT_EQ(glue_hrmpDeleteFiles(session_, &count, ids, 0), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ids[0], 1u);
    printer_->setScriptedReply({95, {}, {WirePacket{1, false, {0, 1, 0, 0, 0, 9}}}});
    // One id fits, so this time both the count and the first entry are replaced.
    EXPECT_EQ(glue_hrmpDeleteFiles(session_, &count, ids, 0), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(ids[0], 9u);

    printer_->setScriptedReply({31, {}, {WirePacket{1, false, {0, 0, 0, 5}}}});
    EXPECT_EQ(glue_hrmpCancelJob(session_, 5), 0);
    EXPECT_EQ(glue_hrmpCancelJob(nullptr, 5), 15850);
    uint8_t out[4];
    uint64_t outLength = sizeof out;
    printer_->setScriptedReply(
        {29, {}, {WirePacket{1, false, {0, 0, 2, 0x59, 0, 1, 1, 2, 3, 4, 5}}}});
    // After object and method the reply holds five output bytes, one more than the buffer takes.
    // The call reports 15851 rather than success with a cut result.
    EXPECT_EQ(glue_hrmpExecuteMethod(session_, 601, 1, nullptr, nullptr, out, &outLength), 15851);
}
