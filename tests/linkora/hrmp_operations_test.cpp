// HRMP operations: request sizes and bytes, reply decoding with its
// refusals, every operation exchanged with the simulated printer, and a
// binary resource read over the data channel.

#include "DVKCore/hrmpOperations.h"
#include "sim_fixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using linkora_test::SimSession;
using Bytes = std::vector<uint8_t>;

namespace {

// A session with a send buffer only, for building requests.
struct BuildSession {
    // make_ functions write into this session's sendBuffer and advance its sequence, so one
    // BuildSession shared by several requests holds only the latest packet.
    HrmpSession s;
    BuildSession() { s.sendBuffer = Pwl_Mem_NewHandle(kHrmpSendBufferSize); }
    ~BuildSession() { Pwl_Mem_DisposeHandle(s.sendBuffer); }
    // `size` is what make_ returned, the whole packet with its 20-byte header. A refused request
    // returns 0, which gives empty bytes here instead of a range that ends before it starts.
    Bytes payload(uint32_t size) const {
        return size ? Bytes(s.sendBuffer->block + 20, s.sendBuffer->block + size) : Bytes();
    }
    // The header keeps the payload length as a 16-bit value at offset 8, so it should equal the
    // returned size minus 20.
    uint16_t dataLength() const { return hrmp::getU16(s.sendBuffer->block + 8); }
};

// A reply packet with `status`, sequence 5 and `data`.
Bytes reply(uint16_t status, const Bytes& data, uint8_t flags = 0x01) {
    // The header takes the first 20 bytes and the data is appended after it. Sequence 5 matches
    // the number the decoding test passes to each get_ function, so a reply is taken as belonging
    // to the request unless a row changes it.
    Bytes p(20);
    hrmp::Header h;
    h.flags = flags;
    h.sequence = 5;
    h.dataLength = uint16_t(data.size());
    h.status = status;
    hrmp::writeHeader(p.data(), h);
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

} // namespace

// Each make_ call overwrites the same buffer from its start, so a payload has to be compared
// before the next request is built. Expected sizes include the 20-byte header, and numbers go out
// high byte first.
TEST(HrmpRequests, SizesAndLayouts) {
    BuildSession b;
    const uint32_t objects[3] = {101, 601, 0x01020304};
    const uint16_t attributes[2] = {1056, 282};
    HrmpGet2Request get2;
    get2.objectCount = 3;
    get2.objects = objects;
    get2.attributeCount = 2;
    get2.attributes = attributes;
    // 20 header bytes, two leading 16-bit words, a 16-bit object count, three 4-byte ids, a 16-bit
    // attribute count and two 2-byte attributes: 20 + 4 + 2 + 12 + 2 + 4 = 44.
    EXPECT_EQ(make_Get2(&b.s, nullptr, &get2), 44u);
    EXPECT_EQ(b.dataLength(), 24);
    EXPECT_EQ(b.payload(44), (Bytes{0x01, 0xEC, 0, 0, 0, 3, 0, 0, 0,    101,  0,    0,
                                    2,    0x59, 1, 2, 3, 4, 0, 2, 0x04, 0x20, 0x01, 0x1A}));

    HrmpGetListElementRequest gle;
    // Without a selector the payload is 15 bytes. The four selector bytes set below are added as
    // they are, giving 39.
    EXPECT_EQ(make_GetListElement(&b.s, nullptr, &gle), 35u);
    const uint8_t selector[4] = {9, 8, 7, 6};
    gle.selectorFlag = 1;
    gle.selectorLength = 4;
    gle.selector = selector;
    EXPECT_EQ(make_GetListElement(&b.s, nullptr, &gle), 39u);

    const uint8_t params[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    HrmpExecuteMethodRequest em{601, 16418, params, 10};
    // A 4-byte object, a 2-byte method and ten parameter bytes make 16 bytes of payload, with no
    // separate parameter count; the reader has to derive it from the data length.
    EXPECT_EQ(make_ExecuteMethod(&b.s, nullptr, &em), 36u);
    EXPECT_EQ(b.dataLength(), 16);

    const uint32_t ids[5] = {1, 2, 3, 4, 5};
    HrmpDeleteFilesRequest del{5, ids, 0xAABBCCDD};
    // 20 + 2 for the count + 5 * 4 for the ids + 4 for the trailing word = 46.
    EXPECT_EQ(make_DeleteFiles(&b.s, nullptr, &del), 46u);

    // An endpoint is sent as a 16-bit type, a one-byte address length and that many address bytes.
    // The last two address bytes are the port, 0x232F = 9007.
    HrmpEndpoint ipv4{1, 6, {127, 0, 0, 2, 0x23, 0x2F}};
    EXPECT_EQ(make_Unreserve(&b.s, nullptr, &ipv4), 29u);
    EXPECT_EQ(b.payload(29), (Bytes{0, 1, 6, 127, 0, 0, 2, 0x23, 0x2F}));
    // With length 0 no address bytes are sent, although the struct still has room for them: 20 + 3
    // = 23.
    HrmpEndpoint bare{3, 0, {}};
    EXPECT_EQ(make_Unreserve(&b.s, nullptr, &bare), 23u);
    EXPECT_EQ(b.payload(23), (Bytes{0, 3, 0}));

    // The value starts with a zero byte, so its length of 5 is given explicitly; a string length
    // function would stop at 0. The selector is the four-byte array used for GetListElement above.
    HrmpSet2Request set2{1, 4, selector, 2002, 10601, reinterpret_cast<const uint8_t*>("\0\3Box"),
                         5};
    EXPECT_EQ(make_Set2(&b.s, nullptr, &set2), 37u);
    EXPECT_EQ(b.payload(37),
              (Bytes{1, 4, 9, 8, 7, 6, 0, 0, 7, 0xD2, 0x29, 0x69, 0, 3, 'B', 'o', 'x'}));

    HrmpListExRequest listEx;
    listEx.object = 101;
    listEx.key = 15;
    EXPECT_EQ(make_ListEx(&b.s, nullptr, &listEx), 35u);
    EXPECT_EQ(b.payload(35), (Bytes{0, 0, 2, 0, 1, 0, 0, 0, 101, 0, 4, 0, 15, 0, 0}));
    // Only the key type changes from the request that was just built, so the 0 returned is a
    // refusal of type 3. The reply decoder turns the same type down with 6.
    listEx.keyType = 3;
    EXPECT_EQ(make_ListEx(&b.s, nullptr, &listEx), 0u);

    // Attribute values are raw bytes that the caller has already put in wire order; here a 16-bit
    // 3.
    const uint8_t copies[2] = {0, 3};
    HrmpFileAttribute attribute{2007, 2, copies};
    HrmpFileEntry entries[2] = {{77, 1, &attribute}, {78, 0, nullptr}};
    HrmpExecuteFile2Request ef{77, 1, 2, entries};
    // The 7 bytes are file id, one byte and a 16-bit entry count. The first entry takes 6 bytes
    // plus 2 + 2 + 2 for its attribute, 12 in all; the second has no attributes and stops after
    // its zero count, at 6.
    EXPECT_EQ(make_ExecuteFile2(&b.s, nullptr, &ef), 20u + 7 + 12 + 6);
    EXPECT_EQ(b.payload(45), (Bytes{0,    0,    0, 77, 1, 0, 2, 0, 0, 0,  77, 0, 1,
                                    0x07, 0xD7, 0, 2,  0, 3, 0, 0, 0, 78, 0,  0}));
}

TEST(HrmpRequests, OversizeRequestsAreRefusedWithoutUsingASequence) {
    BuildSession b;
    // Long enough for the largest count used below, so each count describes memory that really
    // exists and a refusal comes from the size limit.
    std::vector<uint32_t> ids(70000, 1);
    HrmpDeleteFilesRequest del{121, ids.data(), 0};
    // 121 is the largest count that fits: 20 + 2 + 484 + 4 = 510 of the 512 bytes. One more id
    // would need 514.
    EXPECT_EQ(make_DeleteFiles(&b.s, nullptr, &del), 510u);
    // Read after a successful build, so it is the number the next request will use. A refused
    // request must leave it alone, or the printer would see a gap.
    uint16_t next = b.s.sequence;
    del.count = 122; // 26 + 488 bytes do not fit in 512
    EXPECT_EQ(make_DeleteFiles(&b.s, nullptr, &del), 0u);
    del.count = 70000; // would be cut by the u16 count field
    EXPECT_EQ(make_DeleteFiles(&b.s, nullptr, &del), 0u);
    EXPECT_EQ(b.s.sequence, next);
    HrmpGet2Request get2;
    // The ids alone take 800 bytes, more than the whole buffer.
    get2.objectCount = 200;
    get2.objects = ids.data();
    EXPECT_EQ(make_Get2(&b.s, nullptr, &get2), 0u);
    EXPECT_EQ(make_Get2(&b.s, nullptr, nullptr), 0u);
}

// Each row decodes one hand-built packet and compares just the returned status. A well-formed
// reply passes the printer's own status through (1, 4, 5 or 29), while 2 stands for lengths or
// counts that don't agree with the data and 12 for a sequence other than 5.
TEST(HrmpReplies, DecodingAndRefusals) {
    struct Row {
        const char* name;
        // Each operation has its own result type, so a lambda hides it and lets the rows share one
        // signature.
        std::function<int32_t(const Bytes&)> read;
        Bytes packet;
        int32_t want;
    };
    auto get2 = [](const Bytes& p) {
        HrmpGet2Result r;
        return get_Get2(p.data(), p.size(), 5, &r);
    };
    auto lo2 = [](const Bytes& p) {
        HrmpListObjects2Result r;
        int32_t st = get_ListObjects2(p.data(), p.size(), 5, &r);
        // Runs for refused replies too, so a failed decode must leave `ids` as something
        // HRMP_FreeMemory accepts. The same holds for the other lambdas that free.
        HRMP_FreeMemory(r.ids);
        return st;
    };
    auto listEx = [](const Bytes& p) {
        HrmpListExResult r;
        int32_t st = get_ListEx(p.data(), p.size(), 5, &r);
        HRMP_FreeMemory(r.data);
        return st;
    };
    auto reserve = [](const Bytes& p) {
        HrmpReserveResult r;
        return get_Reserve(p.data(), p.size(), 5, &r);
    };
    auto deleted = [](const Bytes& p) {
        HrmpFileIdsResult r;
        int32_t st = get_DeleteFiles(p.data(), p.size(), 5, &r);
        HRMP_FreeMemory(r.ids);
        return st;
    };
    auto method = [](const Bytes& p) {
        HrmpExecuteMethodResult r;
        int32_t st = get_ExecuteMethod(p.data(), p.size(), 5, &r);
        HRMP_FreeMemory(r.data);
        return st;
    };
    // Here the header flags decide the result as well as the status. Status 1 with flags 0x03
    // reads as 29, more parts to come; with 0x01 it stays 1, the last part; with 0x00 it is
    // refused with 6.
    auto acquire = [](const Bytes& p) {
        HrmpAcquireResourceResult r;
        int32_t st = get_AcquireResource(p.data(), p.size(), 5, &r);
        HRMP_FreeMemory(r.data);
        return st;
    };
    Bytes lo2Head = {0, 0, 1, 0, 201, 22, 0, 0, 1, 245, 0, 0, 0, 0};
    // The declared count and the number of ids really appended are separate, so a row can make the
    // count lie: lo2With(3, 2) announces 12 bytes of ids and supplies 8.
    auto lo2With = [&](uint16_t count, size_t ids) {
        Bytes d = lo2Head;
        d.push_back(uint8_t(count >> 8));
        d.push_back(uint8_t(count));
        d.insert(d.end(), ids * 4, 7);
        return d;
    };
    Bytes listExHead = {0, 0, 1, 0, 0, 0, 101};
    Row rows[] = {
        {"Get2 status 5", get2, reply(5, {}), 5},
        {"Get2 short", get2, reply(1, {0}), 2},
        {"Get2 foreign sequence", get2,
         [] {
             Bytes p = reply(1, {0, 1});
             // Byte 7 is the low byte of the sequence; changing 5 to 6 makes this the answer to
             // some other request.
             p[7] = 6;
             return p;
         }(),
         12},
        {"ListObjects2 two ids, more", lo2, reply(4, lo2With(2, 2)), 4},
        {"ListObjects2 count over the data", lo2, reply(1, lo2With(3, 2)), 2},
        {"ListObjects2 continue", lo2, reply(29, lo2With(0, 0)), 29},
        {"ListEx key type 3", listEx,
         reply(1,
               [&] {
                   Bytes d = listExHead;
                   // Key type 3 in the first word is what gets this reply refused; the row below
                   // has type 4 with the same words after it and is accepted.
                   d.insert(d.end(), {0, 3, 0, 15, 0, 25, 0, 0, 0, 0, 0, 1});
                   return d;
               }()),
         6},
        {"ListEx key type 4", listEx,
         reply(4,
               [&] {
                   Bytes d = listExHead;
                   d.insert(d.end(), {0, 4, 0, 15, 0, 25, 0, 0, 0, 0, 0, 1, 3, 'a', 'b', 'c'});
                   return d;
               }()),
         4},
        {"Reserve unknown address type", reserve, reply(1, {0x07, 0xDC, 0, 0, 1, 245, 0, 20, 0}),
         2},
        {"Reserve type 1 short address", reserve,
         reply(1, {0x07, 0xDC, 0, 0, 1, 245, 0, 1, 6, 127, 0}), 2},
        {"DeleteFiles count over the data", deleted, reply(1, {0, 3, 0, 0, 0, 1}), 2},
        {"ExecuteMethod declares more than arrived", method,
         [] {
             Bytes p = reply(1, {0, 0, 2, 0x59, 0x40, 0x22, 1});
             // Rewrites the low byte of the declared data length to 40 while only 7 data bytes
             // follow the header.
             p[9] = 40;
             return p;
         }(),
         2},
        {"ExecuteMethod more", method, reply(4, {0, 0, 2, 0x59, 0x40, 0x22, 1}), 4},
        {"AcquireResource continued", acquire, reply(1, {0, 16, 0, 0, 1, 2}, 0x03), 29},
        {"AcquireResource last", acquire, reply(1, {0, 16, 0, 0, 1, 2}, 0x01), 1},
        {"AcquireResource no status flag", acquire, reply(1, {0, 16, 0, 0}, 0x00), 6},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.read(r.packet), r.want) << r.name;
    }
}

class HrmpExchange : public SimSession {};

// Each row scripts one reply, runs the operation and compares the payload the printer received.
// The result records live outside the table and are captured by reference, so their fields can be
// checked once the loop is done.
TEST_F(HrmpExchange, EveryOperationAgainstThePrinter) {
    // startPrinter reports through fatal assertions, which only leave the function they occur in.
    // The wrapper stops the test as well, before session_ is used.
    ASSERT_NO_FATAL_FAILURE(startPrinter(2));
    // One row per operation: what the printer must receive (payload) and
    // what it answers; `check` reads the result record.
    struct Row {
        const char* name;
        uint16_t opcode;
        Bytes expectedPayload;
        Bytes replyData;
        // The status the call must return. It also chooses the scripted header status: 29 is sent
        // as 29, anything else as 1.
        int32_t status;
        std::function<int32_t()> call;
    };
    HrmpEchoResult echo;
    HrmpGet2Result get2;
    HrmpSet2Result set2;
    HrmpGetListElementResult gle;
    HrmpListObjects2Result lo2;
    HrmpListExResult listEx;
    HrmpExecuteMethodResult em;
    // CancelJob, PauseJob, ResumeJob and Delete share this record, each overwriting the one
    // before.
    HrmpJobResult job;
    HrmpPromoteJobResult promote;
    HrmpExecuteFile2Result ef;
    HrmpFileIdsResult files;
    HrmpChangeFileBoxPasswordResult cfbp;
    const uint32_t objects[1] = {601};
    const uint16_t attributes[1] = {282};
    const uint32_t ids[2] = {0x1001, 0x1002};
    const uint8_t params[2] = {145, 0};
    const uint8_t value[3] = {0, 3, 'x'};
    // Passed beside the ExecuteFile2 request; the payload that row expects contains neither word.
    uint32_t callerWords[2] = {0xFFFF0001, 0};
    Row rows[] = {
        {"Echo",
         1,
         {'h', 'e', 'l', 'l', 'o'},
         {'h', 'e', 'l', 'l', 'o'},
         1,
         [&] {
             HrmpEchoRequest r{reinterpret_cast<const uint8_t*>("hello"), 5};
             return HRMP_Echo(session_, nullptr, &r, &echo);
         }},
        {"Get2",
         102,
         {1, 0xEC, 0, 0, 0, 1, 0, 0, 2, 0x59, 0, 1, 1, 0x1A},
         {0, 1, 0, 0, 2, 0x59},
         1,
         [&] {
             HrmpGet2Request r;
             r.objectCount = 1;
             r.objects = objects;
             r.attributeCount = 1;
             r.attributes = attributes;
             return HRMP_Get2(session_, nullptr, &r, &get2);
         }},
        {"Set2",
         105,
         {0, 0, 0, 0, 0, 101, 0x03, 0xF9, 0, 3, 'x'},
         {0, 0, 0, 101, 0x03, 0xF9},
         1,
         [&] {
             // Flag 0, length 0 and no selector become two zero bytes, followed directly by the
             // object id.
             HrmpSet2Request r{0, 0, nullptr, 101, 1017, value, 3};
             return HRMP_Set2(session_, nullptr, &r, &set2);
         }},
        {"GetListElement",
         103,
         {0, 0, 1, 0xEC, 1, 0, 0, 0, 0, 2, 0x59, 0x08, 0x54, 0, 0},
         {0, 9, 3, 0, 0, 2, 0x59, 0, 0, 0, 0, 0, 0, 0, 2, 0xAA, 0xBB},
         29,
         [&] {
             HrmpGetListElementRequest r;
             r.object = 601;
             r.attribute = 2132;
             return HRMP_GetListElement(session_, nullptr, &r, &gle);
         }},
        {"ListObjects2",
         114,
         {0, 0, 1, 0xEC, 1, 0, 201, 22, 0, 0, 1, 245, 0, 0, 0, 0, 0, 0},
         {0, 0, 1, 0, 201, 22, 0, 0, 1, 245, 0, 0, 0, 0, 0, 2, 0, 0, 0x10, 1, 0, 0, 0x10, 2},
         1,
         [&] {
             HrmpListObjects2Request r;
             r.objectClass = 201;
             r.kind = 22;
             r.argument1 = 501;
             return HRMP_ListObjects2(session_, nullptr, &r, &lo2);
         }},
        {"ListEx",
         56,
         {0, 0, 2, 0, 1, 0, 0, 0, 101, 0, 4, 0, 13, 0, 0},
         {0, 0, 1, 0, 0, 0, 101, 0, 4, 0, 13, 0, 24, 0, 0, 0, 0, 0, 1, 0xDE, 0xAD},
         1,
         [&] {
             HrmpListExRequest r;
             r.object = 101;
             r.key = 13;
             return HRMP_ListEx(session_, nullptr, &r, &listEx);
         }},
        {"ExecuteMethod",
         29,
         {0, 0, 2, 0x59, 0x40, 0x13, 145, 0},
         {0, 0, 2, 0x59, 0x40, 0x13, 145, 0, 3, 40},
         1,
         [&] {
             HrmpExecuteMethodRequest r{601, 16403, params, 2};
             return HRMP_ExecuteMethod(session_, nullptr, &r, &em);
         }},
        {"CancelJob",
         31,
         {0, 0, 0x10, 1},
         {0, 0, 0x10, 1},
         1,
         [&] {
             HrmpJobRequest r{0x1001};
             return HRMP_CancelJob(session_, nullptr, &r, &job);
         }},
        {"PauseJob",
         32,
         {0, 0, 0x10, 1},
         {0, 0, 0x10, 1},
         1,
         [&] {
             HrmpJobRequest r{0x1001};
             return HRMP_PauseJob(session_, nullptr, &r, &job);
         }},
        {"ResumeJob",
         33,
         {0, 0, 0x10, 1},
         {0, 0, 0x10, 1},
         1,
         [&] {
             HrmpJobRequest r{0x1001};
             return HRMP_ResumeJob(session_, nullptr, &r, &job);
         }},
        {"Delete",
         11,
         {0, 0, 0x10, 2},
         {0, 0, 0x10, 2},
         1,
         [&] {
             HrmpJobRequest r{0x1002};
             return HRMP_Delete(session_, nullptr, &r, &job);
         }},
        {"PromoteJob",
         34,
         {0, 0, 0x10, 1, 0, 0, 0, 0},
         {0, 0, 0x10, 1, 0, 0, 0, 9},
         1,
         [&] {
             // The second word goes out as 0 and the scripted reply returns 9 in its place, so the
             // later check on words[1] shows that the result comes from the reply and not from the
             // request.
             HrmpPromoteJobRequest r{0x1001, 0};
             return HRMP_PromoteJob(session_, nullptr, &r, &promote);
         }},
        {"ExecuteFile2",
         112,
         {0, 0, 0, 77, 1, 0, 1, 0, 0, 0, 77, 0, 1, 0x07, 0xD7, 0, 2, 0, 2},
         {0, 0, 0, 77, 0, 0, 0, 1, 1},
         1,
         [&] {
             // The request only points at these locals, so they have to live until the call
             // returns.
             const uint8_t copies[2] = {0, 2};
             HrmpFileAttribute a{2007, 2, copies};
             HrmpFileEntry e{77, 1, &a};
             HrmpExecuteFile2Request r{77, 1, 1, &e};
             return HRMP_ExecuteFile2(session_, callerWords, &r, &ef);
         }},
        {"DeleteFiles",
         95,
         {0, 2, 0, 0, 0x10, 1, 0, 0, 0x10, 2, 0, 0, 0, 42},
         {0, 2, 0, 0, 0x10, 1, 0, 0, 0x10, 2},
         1,
         [&] {
             HrmpDeleteFilesRequest r{2, ids, 42};
             return HRMP_DeleteFiles(session_, nullptr, &r, &files);
         }},
        {"ReplaceFiles",
         97,
         {0, 2, 0, 0, 0x10, 1, 0, 0, 0x10, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3},
         {0, 0, 0, 5, 0, 6, 0, 1, 0, 0, 0x10, 1},
         1,
         [&] {
             // Uses its own record because `files` still holds the ids from the DeleteFiles row,
             // which are checked and freed after the loop. The reply is a 4-byte word 5, a 16-bit
             // 6, the count 1 and one id, fewer than the two ids sent.
             HrmpFileIdsResult out;
             HrmpReplaceFilesRequest r{2, ids, {1, 2, 3}};
             int32_t st = HRMP_ReplaceFiles(session_, nullptr, &r, &out);
             EXPECT_EQ(out.word, 5u);
             EXPECT_EQ(out.count, 1);
             EXPECT_EQ(out.ids[0], 0x1001u);
             HRMP_FreeMemory(out.ids);
             return st;
         }},
        {"ChangeFileBoxPassword",
         71,
         {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 5},
         {0, 0, 0, 1, 1},
         1,
         [&] {
             HrmpChangeFileBoxPasswordRequest r{{1, 2, 3, 4}, 5};
             return HRMP_ChangeFileBoxPassword(session_, nullptr, &r, &cfbp);
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        printer_->setScriptedReply(
            {r.opcode, {}, {{uint16_t(r.status == 29 ? 29 : 1), false, r.replyData}}});
        // Drops what earlier rows left behind, so that the count below covers this call only.
        printer_->clearEvents();
        EXPECT_EQ(r.call(), r.status);
        auto requests = printer_->requests(r.opcode);
        // Exactly one request means the operation was neither repeated nor skipped; it also has to
        // hold before requests[0] is read.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(Bytes(requests[0].begin() + 20, requests[0].end()), r.expectedPayload);
    }
    EXPECT_EQ(Bytes(echo.data, echo.data + echo.length), (Bytes{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(get2.answered, 1);
    // The reply carried 6 bytes. The leading 16-bit count goes to `answered`, and the 4 bytes
    // after it are the data.
    EXPECT_EQ(get2.length, 4);
    EXPECT_EQ(set2.attribute, 1017);
    EXPECT_EQ(gle.continuation, 9);
    // The reply holds four 16-bit words, 0, 0, 0 and 2, and then the data bytes 0xAA and 0xBB,
    // which make up `length`.
    EXPECT_EQ(gle.words[3], 2);
    EXPECT_EQ(gle.length, 2);
    // Fatal, because the next line reads the second id.
    ASSERT_EQ(lo2.count, 2);
    EXPECT_EQ(lo2.ids[1], 0x1002u);
    EXPECT_EQ(listEx.key, 13u);
    EXPECT_EQ(listEx.words[0], 24);
    EXPECT_EQ(Bytes(listEx.data, listEx.data + listEx.length), (Bytes{0xDE, 0xAD}));
    EXPECT_EQ(em.method, 16403);
    // The data starts after the object and method, so the two parameter bytes the reply repeats
    // are still part of it.
    EXPECT_EQ(Bytes(em.data, em.data + em.length), (Bytes{145, 0, 3, 40}));
    EXPECT_EQ(promote.words[1], 9u);
    EXPECT_EQ(ef.byte1, 1);
    EXPECT_EQ(files.count, 2);
    EXPECT_EQ(cfbp.byte1, 1);
    // Variable-length results are handed to the caller, who releases them with HRMP_FreeMemory.
    // The ReplaceFiles row has already freed its own.
    HRMP_FreeMemory(echo.data);
    HRMP_FreeMemory(get2.data);
    HRMP_FreeMemory(gle.data);
    HRMP_FreeMemory(lo2.ids);
    HRMP_FreeMemory(listEx.data);
    HRMP_FreeMemory(em.data);
    HRMP_FreeMemory(files.ids);
}

// No reply is scripted here, so the answers come from the simulated printer's own model.
TEST_F(HrmpExchange, VersionProbeAndPrinterStatus) {
    ASSERT_NO_FATAL_FAILURE(startPrinter(3));
    // An Echo without data is the version probe: the answer is read from `version` instead of from
    // returned bytes.
    HrmpEchoRequest probe{nullptr, 0};
    HrmpEchoResult version;
    EXPECT_EQ(HRMP_Echo(session_, nullptr, &probe, &version), 1);
    EXPECT_EQ(version.version, 16);
    HrmpGet2Result get2;
    const uint32_t object = 9;
    HrmpGet2Request r;
    r.objectCount = 1;
    r.objects = &object;
    EXPECT_EQ(HRMP_Get2(session_, nullptr, &r, &get2), 33); // an object the printer lacks
    // Without a session the call fails with its own code, distinct from the printer's status 33
    // above.
    EXPECT_EQ(HRMP_Get2(nullptr, nullptr, &r, &get2), 15850);
}

// Follows the whole order: reserve an endpoint on the command session, bind a second session for
// data, fetch the parts, unbind, and release the endpoint on the command session.
TEST_F(HrmpExchange, BinaryResourceOverTheDataChannel) {
    printersim::PrinterConfig config;
    Bytes resource(2500);
    for (size_t i = 0; i < resource.size(); ++i) {
        // The pattern repeats only after 256 bytes, so a lost, doubled or swapped part shows up:
        // byte 0 is 0, while byte 1000, the first of the second part, is 200.
        resource[i] = uint8_t(i * 13);
    }
    // 2500 bytes in parts of 1000 arrive as 1000, 1000 and 500, which is why the statuses below
    // are 29, 29 and 1.
    config.model.resources.push_back({0x100000, resource, 1000});
    ASSERT_NO_FATAL_FAILURE(startPrinter(4, config));

    HrmpReserveRequest reserve;
    HrmpReserveResult endpoint;
    ASSERT_EQ(HRMP_Reserve(session_, nullptr, &reserve, &endpoint), 1);
    EXPECT_EQ(endpoint.endpoint.type, 1);
    // The port is in address bytes 4 and 5, high byte first.
    EXPECT_EQ(endpoint.endpoint.address[4] << 8 | endpoint.endpoint.address[5], 9007);

    TavoObject* data = tavoCreate(uri_.c_str());
    HrmpBindRequest bind;
    bind.transportUri = uri_.c_str();
    // The data session runs over its own transport object, so the command session stays usable for
    // the Unreserve at the end.
    bind.dataTransport = data;
    bind.bindMode = kHrmpBindData;
    uint16_t type = endpoint.endpoint.type;
    int reserved = 0;
    HrmpSession* dataSession = nullptr;
    HrmpTiming timing = linkora_test::fastTiming();
    ASSERT_EQ(HRMP_Bind(&bind, &type, &reserved, &dataSession, &timing), 1);

    Bytes got;
    uint32_t id = 0x100000;
    // Passed by address to each call of the loop, so one variable serves the whole series of
    // parts.
    uint16_t sequence = 0;
    std::vector<int32_t> statuses;
    // Three rounds are enough; the bound keeps a stream that never reports its last part from
    // looping forever.
    for (int i = 0; i < 10; ++i) {
        HrmpAcquireResourceResult part;
        int32_t st = HRMP_AcquireResource(dataSession, nullptr, &id, &part, &sequence);
        statuses.push_back(st);
        if (st != 1 && st != 29) {
            break;
        }
        got.insert(got.end(), part.data, part.data + part.length);
        HRMP_FreeMemory(part.data);
        if (st == 1) {
            break;
        }
        // Only the first call names the resource. An id of 0 asks for the next part of the one
        // already started.
        id = 0;
    }
    EXPECT_EQ(statuses, (std::vector<int32_t>{29, 29, 1}));
    EXPECT_EQ(got, resource);
    // Without a result record or a sequence the call returns -1.
    EXPECT_EQ(HRMP_AcquireResource(dataSession, nullptr, &id, nullptr, nullptr), -1);
    // Unbind comes before tavoDestroy, because the session was bound to that transport.
    EXPECT_EQ(HRMP_Unbind(dataSession), 1);
    tavoDestroy(data);

    HrmpEndpoint back;
    EXPECT_EQ(HRMP_Unreserve(session_, nullptr, &endpoint.endpoint, &back), 1);
    EXPECT_EQ(back.type, 1);
    // Six bytes cover the IPv4 address and the port, the whole address of a type 1 endpoint.
    EXPECT_EQ(std::memcmp(back.address, endpoint.endpoint.address, 6), 0);
}
