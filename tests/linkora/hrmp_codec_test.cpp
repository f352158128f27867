// The codec core: bind, the exchange against the simulated printer with its
// faults, the reply check, packed dates and the Pascal-string helpers.

#include "sim_fixture.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using linkora_test::SimSession;
using printersim::FaultRule;

namespace {

// Builds a raw request of `opcode` with `payload` in the session's send
// buffer; returns its length.
uint32_t buildRequest(HrmpSession* s, uint16_t opcode, const std::vector<uint8_t>& payload) {
    // Taking the number also advances the session's counter, so each request built here has its
    // own. The payload must fit behind the header in the send buffer, which is not enlarged here.
    uint16_t sequence = hrmpNextSequence(s);
    hrmp::writeHeader(s->sendBuffer->block,
                      hrmp::requestHeader(opcode, sequence, uint16_t(payload.size())));
    if (!payload.empty()) {
        std::memcpy(s->sendBuffer->block + hrmp::kHeaderSize, payload.data(), payload.size());
    }
    return uint32_t(hrmp::kHeaderSize + payload.size());
}

// Keeps two results apart: `exchange` says whether the sending and receiving worked, `status` what
// the reply check made of the received bytes. They can differ, as with a reply whose status flag
// is clear: 0 and 6.
struct Outcome {
    int32_t exchange;
    int32_t status;
    std::vector<uint8_t> data;
};

// One exchange and its reply check.
Outcome exchange(HrmpSession* s, uint16_t opcode, const std::vector<uint8_t>& payload = {}) {
    uint32_t length = buildRequest(s, opcode, payload);
    uint32_t received = 0;
    Outcome o{z_PAPStatus(s, length, &received), 0, {}};
    const uint8_t* data = nullptr;
    uint16_t dataLength = 0;
    // The check runs even when the exchange failed. It then finds no reply to the last sequence
    // number and gives 12.
    o.status = z_getReturnPacket(s->receiveBuffer->block, s->receivedLength, s->lastSequence, &data,
                                 &dataLength, nullptr);
    if (data) {
        // The data pointer leads into the receive buffer, which the next exchange overwrites, so
        // the bytes are copied out now.
        o.data.assign(data, data + dataLength);
    }
    return o;
}

} // namespace

// Adds nothing to the shared session fixture; it gives these tests a suite name of their own.
class CodecExchange : public SimSession {};

TEST_F(CodecExchange, SequencesRunFromOneAndWrapPastZero) {
    ASSERT_NO_FATAL_FAILURE(startPrinter(2));
    Outcome first = exchange(session_, 1);
    EXPECT_EQ(first.exchange, 0);
    EXPECT_EQ(first.status, 1);
    // Without a payload, opcode 1 is answered with the protocol version. With one, as in the loop
    // below, the payload comes back.
    EXPECT_EQ(first.data, std::vector<uint8_t>{16});
    // Puts the counter at its last value. The following requests must carry 65535, 1 and 2,
    // leaving out 0.
    session_->sequence = 65535;
    for (int i = 0; i < 3; ++i) {
        Outcome o = exchange(session_, 1, {'h', 'i'});
        EXPECT_EQ(o.exchange, 0);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.data, (std::vector<uint8_t>{'h', 'i'}));
    }
    std::vector<uint16_t> sequences;
    for (const auto& r : printer_->requests(1)) {
        // The sequence number is the big-endian u16 at header offset 6.
        sequences.push_back(uint16_t(r[6] << 8 | r[7]));
    }
    EXPECT_EQ(sequences, (std::vector<uint16_t>{1, 65535, 1, 2}));
}

TEST_F(CodecExchange, FaultsOfThePrinter) {
    using K = FaultRule::Kind;
    // A count of 1 disturbs just one reply, so a resend can succeed; -1 goes on until the faults
    // are cleared. The delay of 150 ms outlasts one read but not the budget, the one of 900 ms
    // outlasts both. Where nothing usable arrives, the exchange gives 4156, but 0 when foreign
    // packets kept coming in; the status is 12 either way.
    struct Row {
        const char* name;
        FaultRule fault;
        int32_t exchange;
        int32_t status;
    } rows[] = {
        {"first reply dropped: resent, answered once",
         {.kind = K::DropReply, .opcode = 1, .count = 1},
         0,
         1},
        {"late past one read: resent, answered once",
         {.kind = K::Delay, .opcode = 1, .count = 1, .delayMs = 150},
         0,
         1},
        {"foreign sequence first: skipped",
         {.kind = K::ForeignFirst, .opcode = 1, .count = 1},
         0,
         1},
        {"bad magic first: skipped", {.kind = K::BadMagicFirst, .opcode = 1, .count = 1}, 0, 1},
        {"padded datagram", {.kind = K::Pad, .opcode = 1, .count = 1, .bytes = 40}, 0, 1},
        {"truncated datagram: skipped, resend answered",
         {.kind = K::Truncate, .opcode = 1, .count = 1, .bytes = 3},
         0,
         1},
        {"status flag clear", {.kind = K::NoStatusFlag, .opcode = 1, .count = 1}, 0, 6},
        {"only foreign packets until the budget",
         {.kind = K::ForeignOnly, .opcode = 1, .count = -1, .repeat = 300, .everyMs = 5},
         0,
         12},
        {"late past the budget",
         {.kind = K::Delay, .opcode = 1, .count = -1, .delayMs = 900},
         4156,
         12},
        {"never answered", {.kind = K::DropReply, .opcode = 1, .count = -1}, 4156, 12},
    };
    int host = 10;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets a printer on an address of its own, so that delayed packets of one row do
        // not reach the next.
        ASSERT_NO_FATAL_FAILURE(startPrinter(host++));
        printer_->addFault(r.fault);
        auto started = std::chrono::steady_clock::now();
        Outcome o = exchange(session_, 1, {'a', 'b', 'c'});
        // Never past the budget by more than the last read and some slack.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
        if (r.fault.kind == K::ForeignOnly && o.exchange == 4156) {
            // A stalled machine can end the budget on a read time-out
            // between two foreign packets instead of on a foreign packet;
            // either way no foreign reply is taken.
            EXPECT_EQ(o.status, 12);
        } else {
            EXPECT_EQ(o.exchange, r.exchange);
            EXPECT_EQ(o.status, r.status);
        }
        // The printer may see a request several times, but must carry it out once at most.
        // Otherwise a lost reply would make an operation happen twice.
        EXPECT_LE(printer_->executed(1), 1u); // resends come from the reply cache
        for (const auto& req : printer_->requests(1)) {
            // The resend has to keep its sequence number, since a changed one would make it a new
            // request to the printer.
            EXPECT_EQ(req, printer_->requests(1).front()); // resent unchanged
        }
        // The next exchange is not disturbed by anything left over.
        printer_->clearFaults();
        // Late replies to the previous request may still be waiting on the socket. They carry the
        // old sequence number and have to be skipped here.
        Outcome next = exchange(session_, 1, {'x', 'y'});
        EXPECT_EQ(next.exchange, 0);
        EXPECT_EQ(next.status, 1);
        EXPECT_EQ(next.data, (std::vector<uint8_t>{'x', 'y'}));
        // The framework calls TearDown once, after the last row, so each row cleans up by hand.
        // The two pointers are then set to null so that the final call does not release them
        // again.
        TearDown();
        session_ = nullptr;
        transport_ = nullptr;
    }
}

TEST_F(CodecExchange, LargeReplyGrowsTheReceiveBuffer) {
    printersim::PrinterConfig config;
    std::vector<uint8_t> big(10000);
    for (size_t i = 0; i < big.size(); ++i) {
        // A pattern instead of a constant, so that bytes put in the wrong place are noticed.
        big[i] = uint8_t(i * 7);
    }
    config.model.replies.push_back({29, {}, {{1, false, big}}});
    ASSERT_NO_FATAL_FAILURE(startPrinter(3, config));
    EXPECT_EQ(RecievePacketSize(session_), 4096u);
    Outcome o = exchange(session_, 29, {0, 0, 2, 0x59, 0x40, 0x12});
    EXPECT_EQ(o.exchange, 0);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.data, big);
    // The 20-byte header and 10000 bytes of data. The packet size reported below stays at 4096: it
    // belongs to the bind mode and does not follow the buffer.
    EXPECT_EQ(session_->receiveBuffer->size, 10020u);
    EXPECT_EQ(RecievePacketSize(session_), 4096u);
}

TEST(CodecBind, FamiliesModesAndArguments) {
    std::string uri = "net:" + orv::test::loopbackAddress(4);
    TavoObject* t = tavoCreate(uri.c_str());
    HrmpBindRequest request;
    request.transportUri = uri.c_str();
    request.transport = t;
    int reserved = 0;
    // A non-null value that is never followed. It makes visible that a failed bind sets the
    // caller's pointer to null.
    HrmpSession* s = reinterpret_cast<HrmpSession*>(&reserved);
    uint16_t family = 9;
    // The family is judged first here: 9 is unknown and gives 19. With a known family, bind mode 1
    // is refused with -1.
    EXPECT_EQ(HRMP_Bind(&request, &family, &reserved, &s), 19);
    EXPECT_EQ(s, nullptr);
    family = kHrmpFamilyNet;
    request.bindMode = 1;
    EXPECT_EQ(HRMP_Bind(&request, &family, &reserved, &s), -1);
    EXPECT_EQ(HRMP_Bind(&request, &family, nullptr, &s), 15850);
    EXPECT_EQ(HRMP_Bind(nullptr, &family, &reserved, &s), 15850);
    request.bindMode = kHrmpBindManagement;
    family = kHrmpFamilyNet6;
    // Success is 1 at this level, for bind and unbind alike, while the glue calls return 0.
    ASSERT_EQ(HRMP_Bind(&request, &family, &reserved, &s), 1);
    EXPECT_EQ(RecievePacketSize(s), 4096u);
    EXPECT_TRUE(s->channel1Open);
    EXPECT_EQ(HRMP_Unbind(s), 1);
    EXPECT_EQ(HRMP_Unbind(nullptr), 1);
    tavoDestroy(t);

    // A data session on the simulated printer's TCP channel.
    printersim::PrinterConfig config;
    config.address = orv::test::loopbackAddress(5);
    printersim::SimPrinter printer(config);
    ASSERT_TRUE(printer.start());
    std::string dataUri = "net:" + config.address;
    TavoObject* data = tavoCreate(dataUri.c_str());
    request.dataTransport = data;
    request.bindMode = kHrmpBindData;
    family = kHrmpFamilyUsb;
    ASSERT_EQ(HRMP_Bind(&request, &family, &reserved, &s), 1);
    // A data session works with 65535 bytes and the second channel, a management session with 4096
    // and the first.
    EXPECT_EQ(RecievePacketSize(s), 65535u);
    EXPECT_TRUE(s->channel2Open);
    EXPECT_EQ(HRMP_Unbind(s), 1);
    tavoDestroy(data);
}

TEST(CodecReplyCheck, StatusesAndDataBounds) {
    auto packet = [](uint8_t flags, uint16_t sequence, uint16_t length, uint16_t status) {
        // The data is filled with 0xAB behind a full header, so each row can change a single
        // header field or cut the length.
        std::vector<uint8_t> p(20 + length, 0xAB);
        hrmp::Header h;
        h.flags = flags;
        h.sequence = sequence;
        h.dataLength = length;
        h.status = status;
        hrmp::writeHeader(p.data(), h);
        return p;
    };
    // Flag 0x01 marks a valid status; without it the result is 6 whatever the status field says. A
    // foreign sequence number gives 12, and so do 19 bytes, one short of a header. In the row with
    // length 22 the header promises 20 + 4 = 24 bytes, so the result is 2 and no data is handed
    // out.
    struct Row {
        std::vector<uint8_t> bytes;
        uint64_t length; // 0: the whole packet
        int32_t status;
        uint16_t dataLength;
        uint8_t continued;
    } rows[] = {
        {packet(0x01, 7, 4, 1), 0, 1, 4, 0},   {packet(0x03, 7, 4, 29), 0, 29, 4, 1},
        {packet(0x01, 7, 4, 4), 0, 4, 4, 0},   {packet(0x01, 8, 4, 1), 0, 12, 0, 0},
        {packet(0x00, 7, 4, 1), 0, 6, 0, 0},   {packet(0x01, 7, 0, 5), 0, 5, 0, 0},
        {packet(0x01, 7, 4, 1), 22, 2, 0, 0}, // declares more than arrived
        {packet(0x01, 7, 0, 1), 19, 12, 0, 0},
    };
    for (const auto& r : rows) {
        const uint8_t* data = nullptr;
        uint16_t length = 99;
        uint8_t continued = 9;
        uint64_t have = r.length ? r.length : r.bytes.size();
        EXPECT_EQ(z_getReturnPacket(r.bytes.data(), have, 7, &data, &length, &continued), r.status);
        EXPECT_EQ(length, r.dataLength);
        // A refused or empty reply leaves the pointer null, so callers can test it instead of the
        // length.
        EXPECT_EQ(data != nullptr, r.dataLength > 0);
    }
    uint16_t sequence = 0, dataLength = 0;
    auto p = packet(0x01, 300, 2, 1);
    uint16_t expected = 301;
    // Twenty bytes are enough although the packet declares two more: this check looks at the
    // header alone and leaves the data length to its caller.
    EXPECT_EQ(z_CheckHRMPHeader(p.data(), 20, nullptr, &sequence, &dataLength), 1);
    EXPECT_EQ(sequence, 300);
    EXPECT_EQ(dataLength, 2);
    // The expected number is compared only when one is passed; the call above with null accepted
    // sequence 300.
    EXPECT_EQ(z_CheckHRMPHeader(p.data(), 20, &expected, nullptr, nullptr), 0);
    EXPECT_EQ(z_CheckHRMPHeader(p.data(), 19, nullptr, nullptr, nullptr), 0);
    // The first byte belongs to the magic, and a packet with a different one is no header at all.
    p[0] = 0xCE;
    EXPECT_EQ(z_CheckHRMPHeader(p.data(), 20, nullptr, nullptr, nullptr), 0);
}

TEST(CodecStatus, ProtocolStatusRange) {
    // Statuses 1 to 33 count as protocol statuses, except 12, which the reply check uses when no
    // matching reply was found. Only the low 16 bits matter: 0x10001 is taken as 1, while -1
    // becomes 0xFFFF and falls outside.
    struct Row {
        int32_t value, want;
    } rows[] = {{0, 0},  {1, 1},       {11, 1},   {12, 0},    {13, 1}, {33, 1},
                {34, 0}, {0x10001, 1}, {4156, 0}, {15850, 0}, {-1, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(checkHRMPError(r.value), r.want) << r.value;
    }
}

TEST(CodecDates, PackedDateAndUniversalToLocal) {
    const uint8_t packed[8] = {0x7E, 0x99, 0x18, 0x00, 0x0E, 0x1F, 0x75, 0x30};
    int16_t r[7] = {};
    EXPECT_EQ(HRMP2MacDateTime(packed, r, 0), packed + 8);
    // 0x7E99 is the year 0x7E9, 2025, followed by month 9 in the low four bits. 0x18 holds day 3
    // in its upper five bits and weekday code 0 in the lower three. 0x0E and 0x1F are 14:31, and
    // 0x7530 is 30000 milliseconds, thus 30 seconds.
    EXPECT_EQ(std::vector<int16_t>(r, r + 7), (std::vector<int16_t>{2025, 9, 3, 14, 31, 30, 1}));
    const uint8_t code7[8] = {0x7E, 0x99, 0x1F, 0x00, 0, 0, 0, 0};
    HRMP2MacDateTime(code7, r, 0);
    // 0x1F is again day 3, now with weekday code 7. Codes 0 and 7 both come out as 1.
    EXPECT_EQ(r[6], 1);

    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // Berlin is one hour ahead in winter and two in summer. So 00:30 UTC becomes 01:30, but 01:30
    // UTC, after the change, becomes 03:30. Weekdays run from 1 to 7, and 7 is followed by 1.
    struct Row {
        std::vector<int16_t> utc, local;
    } rows[] = {
        // Summer time begins at 01:00 UTC: the offset is the one of that instant.
        {{2025, 3, 30, 0, 30, 0, 1}, {2025, 3, 30, 1, 30, 0, 1}},
        {{2025, 3, 30, 1, 30, 0, 1}, {2025, 3, 30, 3, 30, 0, 1}},
        // Across the year's end the weekday moves on and wraps.
        {{2024, 12, 31, 23, 30, 5, 7}, {2025, 1, 1, 0, 30, 5, 1}},
        // Outside the calendar: left as it is.
        {{2025, 13, 1, 0, 0, 0, 3}, {2025, 13, 1, 0, 0, 0, 3}},
        {{2025, 1, 0, 0, 0, 0, 3}, {2025, 1, 0, 0, 0, 0, 3}},
    };
    for (auto& row : rows) {
        // Converts the seven fields in place, which is why the loop takes its rows by non-const
        // reference.
        L_GMT2Local(row.utc.data());
        EXPECT_EQ(row.utc, row.local);
    }
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        // A variable that was not set has to be removed again: an empty TZ is not the same as
        // none. The tzset afterwards makes the C library take up the restored zone for later
        // tests.
        unsetenv("TZ");
    }
    tzset();
}

TEST(CodecPascal, HelpersAtTheirBoundaries) {
    std::string s255(255, 'a'), s256(256, 'b');
    std::vector<char> buf(300, 0);
    // Copies the terminating zero too. The conversion works in place, moving the text up by one to
    // make room for the length, so 255 characters end at index 255.
    std::memcpy(buf.data(), s255.c_str(), 256);
    EXPECT_EQ(PWL_Utl_c2pstr(buf.data())[0], 255);
    EXPECT_EQ(buf[255], 'a');
    std::memcpy(buf.data(), s256.c_str(), 257);
    // A length of 256 does not fit the length byte. The result is an empty string, not one cut to
    // 255.
    EXPECT_EQ(PWL_Utl_c2pstr(buf.data())[0], 0);

    uint8_t src[41] = {40};
    std::memset(src + 1, 'x', 40);
    uint8_t dst[256] = {};
    EXPECT_EQ(CopyString8(src, dst, 32), src);
    // The copy is cut to the limit of 32, while the source keeps its own length of 40. A null
    // source empties the target instead of leaving it as it was.
    EXPECT_EQ(dst[0], 32);
    EXPECT_EQ(src[0], 40);
    CopyString8(nullptr, dst, 32);
    EXPECT_EQ(dst[0], 0);

    struct Num {
        int64_t value;
        const char* text;
    } nums[] = {{-2147483648LL, ""}, {2147483647, "2147483647"}, {0, "0"}, {-5, "-5"}};
    for (const auto& n : nums) {
        // One length byte and ten characters. 2147483647 fills it exactly; -2147483648 would need
        // eleven characters and comes out empty.
        uint8_t out[11];
        PWL_Utl_NumToString(n.value, out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), n.text);
    }

    const uint8_t abc[] = {3, 'a', 'b', 'c'}, abd[] = {3, 'a', 'b', 'd'}, ab[] = {2, 'a', 'b'};
    EXPECT_EQ(PWL_Utl_PLstrcmp(abc, abc), 0);
    EXPECT_LT(PWL_Utl_PLstrcmp(abc, abd), 0);
    EXPECT_GT(PWL_Utl_PLstrcmp(abc, ab), 0);
    // A null argument gives 0 as well, so this result alone does not prove that two strings are
    // equal.
    EXPECT_EQ(PWL_Utl_PLstrcmp(abc, nullptr), 0);
    uint8_t joined[16] = {};
    // The source comes first, the target second. The returned size includes the length byte: 1 + 2
    // here, and 1 + 5 after the other string is appended.
    EXPECT_EQ(PWL_Utl_copyString(ab, joined), 3u);
    EXPECT_EQ(PWL_Utl_catString(abc, joined), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(joined + 1), joined[0]), "ababc");
}

// Received Pascal strings are cut to the field and to what arrived, and the
// offset after them is where the sender put the next value.
TEST(CodecPascal, ReceivedStringsAreBoundedByFieldAndArrival) {
    const uint8_t wire[] = {0xAA, 5, 'h', 'e', 'l', 'l', 'o', 9};
    struct Case {
        size_t size, at, limit;
        std::string text;
        size_t next;
    } cases[] = {
        {8, 1, 255, "hello", 7}, // whole string, next value after it
        {8, 1, 3, "hel", 7},     // cut to the field, offset as sent
        {5, 1, 255, "hel", 7},   // cut to what arrived, offset as sent
        {8, 8, 255, "", 8},      // nothing left: empty, the end
        {8, 9, 255, "", 8},      // past the end: empty, the end
    };
    for (const Case& c : cases) {
        // Starts with a stale length of 255, so the rows expecting an empty text fail unless the
        // length is rewritten.
        uint8_t out[256] = {0xFF, 'x'};
        // With 5 bytes arrived, the string at offset 1 declares five characters but only three are
        // there. The text is cut to "hel", yet the offset returned is 1 + 1 + 5 = 7, beyond what
        // arrived. A caller may pass that offset on: a start at or past the end yields an empty
        // string and the size.
        EXPECT_EQ(ReadPascal(wire, c.size, c.at, out, c.limit), c.next) << c.at << "/" << c.size;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), c.text);
        // With a null target the string is only stepped over, and the offset must be the same.
        EXPECT_EQ(ReadPascal(wire, c.size, c.at, nullptr, 0), c.next);
    }

    // A value of a character set alone: one caller empties the field, the
    // other keeps what it held; a value shorter than the set leaves both.
    const uint8_t value[] = {0x00, 0x6A, 3, 'a', 'b', 'c'};
    // The value is a u16 character set, 0x6A, and then a Pascal string. Four bytes leave room for
    // the length and one character, so "a" is read. With two bytes the text is absent and
    // AbsentText decides; with one byte not even the set is complete, and it stays at 7.
    struct CharsetCase {
        size_t length;
        AbsentText absent;
        uint32_t charset;
        std::string text;
    } charsetCases[] = {
        {6, AbsentText::Empty, 0x6A, "abc"},     {6, AbsentText::Unchanged, 0x6A, "abc"},
        {4, AbsentText::Empty, 0x6A, "a"},       {2, AbsentText::Empty, 0x6A, ""},
        {2, AbsentText::Unchanged, 0x6A, "old"}, {1, AbsentText::Empty, 7, "old"},
    };
    for (const CharsetCase& c : charsetCases) {
        uint8_t field[33] = {3, 'o', 'l', 'd'};
        uint32_t charset = 7;
        ReadCharsetText(value, c.length, &charset, field, 32, c.absent);
        EXPECT_EQ(charset, c.charset) << c.length;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(field + 1), field[0]), c.text) << c.length;
    }

    const uint8_t withNul[] = {4, 'a', 0, 'b', 'c'};
    EXPECT_EQ(PascalChars(withNul).size(), 4u);
    // The C text stops at the embedded zero, whereas PascalChars keeps all four characters, so the
    // two are not interchangeable.
    EXPECT_EQ(PascalCText(withNul), "a");
    EXPECT_TRUE(PascalChars(nullptr).empty());
    uint8_t written[256];
    // The target must hold 256 bytes: text longer than 255 characters is cut to what the length
    // byte can express.
    WritePascal(written, std::string(300, 'z'));
    EXPECT_EQ(written[0], 255);
}

TEST(CodecMemory, HandlesKeepContentsAndReportErrors) {
    Pwl_Mem_Handle h = Pwl_Mem_NewHandle(0);
    ASSERT_NE(h, nullptr);
    uint32_t size = 9;
    EXPECT_EQ(Pwl_Mem_GetHandleSize(h, &size), 0);
    // A handle asked for with 0 bytes still owns one, so its block can be written to.
    EXPECT_EQ(size, 1u);
    h->block[0] = 42;
    EXPECT_EQ(Pwl_Mem_SetHandleSize(h, 100), 0);
    EXPECT_EQ(h->block[0], 42);
    // Bytes added by growing are zero, and the old content stays in front of them.
    EXPECT_EQ(h->block[99], 0);
    EXPECT_EQ(Pwl_Mem_SetHandleSize(nullptr, 5), 15850);
    EXPECT_EQ(Pwl_Mem_GetHandleSize(nullptr, &size), 15850);
    // On a null handle the size is set to 0 besides the error, so the earlier value does not
    // survive.
    EXPECT_EQ(size, 0u);
    Pwl_Mem_DisposeHandle(h);
    Pwl_Mem_DisposeHandle(nullptr);
    void* p = nullptr;
    EXPECT_EQ(HRMP_AllocMemory(16, &p), 1);
    HRMP_FreeMemory(p);
    // A null result pointer is tolerated and also reports 1, so the return value does not show
    // that memory was handed out.
    EXPECT_EQ(HRMP_AllocMemory(16, nullptr), 1);
}
