// HRMP job-packet framing, job-start and job-end sequences, read back by
// the simulated printer's job-channel decoder.
#include "hrmplib.h"
#include "jobPackets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

namespace sim = orv::sim::jobs;
using Bytes = std::vector<uint8_t>;

// Runs the rest of a test with a fixed time zone.
class FixedZone {
public:
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may stop being valid once the environment changes. Tests run in one process, so a zone left
    // behind would leak into later ones.
    explicit FixedZone(const char* zone) {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv("TZ", zone, 1);
        // The C library keeps its own parsed copy of the zone; without tzset a later conversion
        // could still use the previous one.
        tzset();
    }
    // Puts the environment back even when an ASSERT returns early from the test, since that still
    // leaves the scope.
    ~FixedZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells "TZ was unset" apart from "TZ was set to an empty string"; old_ is empty in both
    // cases.
    bool had_ = false;
    std::string old_;
};

// An open M2 handle with a two-character name and no date.
HRMPLib_HandleM2_t freshM2() {
    HRMPLib_HandleM2_t h;
    // The tag must be zero before the open call: HandleKinds shows that a zeroed record opens
    // while one holding the other kind's tag is refused, so stack garbage could fail here.
    memset(&h, 0, sizeof h);
    EXPECT_EQ(HRMPLib_OpenM2(&h), 0);
    strcpy(h.jobName, "ab");
    // With mode -1 the start block carries no date attribute, which keeps the golden bytes
    // independent of the clock.
    h.dateMode = -1;
    return h;
}

// The header part by size query, then into a buffer of that length.
Bytes header(HRMPLib_HandleM2_t* h) {
    // Capacity must start at 0 for the query. A null buffer with a nonzero capacity is answered
    // with HRMPLIB_NULL_ARGUMENT instead of a length.
    uint32_t size = 0;
    EXPECT_EQ(HRMPLib_CreateHeaderM2(h, nullptr, &size), HRMPLIB_BUFFER_TOO_SMALL);
    Bytes out(size);
    // The size argument is capacity on the way in and length on the way out, so the second call
    // gets its own variable and the two lengths can be compared.
    uint32_t filled = size;
    EXPECT_EQ(HRMPLib_CreateHeaderM2(h, out.data(), &filled), 0);
    EXPECT_EQ(filled, size);
    return out;
}

// The same two calls as header(), with one size variable for both, so the length written back by
// the second call is not compared with the first.
Bytes trailer(HRMPLib_HandleM2_t* h) {
    uint32_t size = 0;
    EXPECT_EQ(HRMPLib_CreateTrailerM2(h, nullptr, &size), HRMPLIB_BUFFER_TOO_SMALL);
    Bytes out(size);
    EXPECT_EQ(HRMPLib_CreateTrailerM2(h, out.data(), &size), 0);
    return out;
}

// Decodes packets with the simulated printer's reader.
sim::JobStream decode(const Bytes& bytes) {
    sim::JobStream stream;
    std::string error;
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function. After a
    // failed decode the caller still receives whatever the stream holds, and the test is already
    // marked as failed.
    EXPECT_TRUE(sim::decodeJobPackets(bytes.data(), bytes.size(), &stream, &error)) << error;
    return stream;
}

// "op/id" of every packet, the id being the attribute or method id.
std::vector<std::string> shape(const sim::JobStream& stream) {
    std::vector<std::string> out;
    for (const sim::JobPacket& p : stream.packets) {
        std::string item = std::to_string(p.op);
        // These three operations start their payload with a big-endian id: the payload 08 5C 00 03
        // 00 of an op 24 packet becomes "24/2140". A payload under two bytes is listed by its
        // operation alone.
        if ((p.op == 18 || p.op == 21 || p.op == 24) && p.data.size() >= 2)
            item += "/" + std::to_string((p.data[0] << 8) | p.data[1]);
        // Here the id sits behind four other bytes, so at least six are needed before it can be
        // read.
        if (p.op == 29 && p.data.size() >= 6)
            item += "/" + std::to_string((p.data[4] << 8) | p.data[5]);
        out.push_back(item);
    }
    return out;
}

// The packet header bytes a job packet must carry.
Bytes packetHeader(uint16_t op, uint16_t length, uint8_t flags = 0) {
    // Twenty bytes: the flags are byte 3, the operation is bytes 4 and 5 and the payload length is
    // bytes 8 and 9, both high byte first. The length leaves out these twenty bytes, so an empty
    // packet has length 0.
    return {0xCD,
            0xCA,
            0x10,
            flags,
            uint8_t(op >> 8),
            uint8_t(op),
            0,
            1,
            uint8_t(length >> 8),
            uint8_t(length),
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0};
}

// Joins the parts in the order given, so an expected stream reads as header, payload, header,
// payload.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(HrmpLib, FreshHeaderGolden) {
    HRMPLib_HandleM2_t h = freshM2();
    uint8_t block[65534];
    uint32_t blockLength = 0;
    // The start block is built alone first and checked against literal bytes; it then serves as
    // the payload of packet 107 below. After the leading 00 01 come attribute id 4, value length
    // 5, charset 3, text length 2 and the name: 2 + 1 + 2 = 5.
    ASSERT_EQ(HRMP_SetJobStart2(&h, block, &blockLength), 0);
    EXPECT_EQ(Bytes(block, block + blockLength),
              (Bytes{0x00, 0x01, 0x00, 0x04, 0x00, 0x05, 0x00, 0x03, 0x02, 'a', 'b'}));

    // What a handle sends when nothing but the name is set. The ids are big-endian, as in 0x07D7 =
    // 2007, 0x085C = 2140, 0x002E = 46 and 0x08A6 = 2214. Adding a default attribute to the
    // library changes these bytes and the total below.
    const Bytes expected = concat({
        packetHeader(107, 11),
        Bytes(block, block + 11),
        packetHeader(20, 4),
        {0, 0, 0, 0},
        packetHeader(21, 4),
        {0x07, 0xD7, 0x00, 0x01},
        packetHeader(23, 4),
        {0, 0, 0, 0},
        packetHeader(24, 5),
        {0x08, 0x5C, 0x00, 0x03, 0x00},
        packetHeader(24, 5),
        {0x00, 0x2E, 0x7B, 0x00, 0x00},
        packetHeader(24, 4),
        {0x07, 0xD7, 0x00, 0x01},
        packetHeader(24, 5),
        {0x08, 0xA6, 0x01, 0xFF, 0xFE},
    });
    // Eight headers of 20 bytes make 160, and the payloads 11 + 4 + 4 + 4 + 5 + 5 + 4 + 5 make 42.
    // Checking the sum first separates a slip in the literal from a fault in the library.
    ASSERT_EQ(expected.size(), 202u);
    EXPECT_EQ(header(&h), expected);
}

TEST(HrmpLib, ShortBufferKeepsWholeLeadingPackets) {
    HRMPLib_HandleM2_t h = freshM2();
    const Bytes full = header(&h);
    // One byte short of the 202 needed. The 0xEE fill makes untouched bytes recognisable
    // afterwards.
    Bytes out(full.size() - 1, 0xEE);
    uint32_t size = static_cast<uint32_t>(out.size());
    EXPECT_EQ(HRMPLib_CreateHeaderM2(&h, out.data(), &size), HRMPLIB_BUFFER_TOO_SMALL);
    // The reported size is the full length needed, not the number of bytes copied, so a caller can
    // allocate again from it.
    EXPECT_EQ(size, full.size());
    // The last packet is attribute 2214, a 20-byte header and 5 bytes of payload. The first 202 -
    // 25 = 177 bytes must therefore be present, and the remaining 24 of the 201 must still be
    // 0xEE.
    const size_t lastPacket = 25;
    EXPECT_TRUE(std::equal(full.begin(), full.end() - lastPacket, out.begin()));
    for (size_t i = full.size() - lastPacket; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << "a packet that does not fit is not copied in part";

    // A nonzero capacity with no buffer is refused, and leaves the size alone.
    uint32_t capacity = 10;
    EXPECT_EQ(HRMPLib_CreateHeaderM2(&h, nullptr, &capacity), HRMPLIB_NULL_ARGUMENT);
    EXPECT_EQ(capacity, 10u);
}

TEST(HrmpLib, HandleKinds) {
    HRMPLib_HandleM_t m1;
    memset(&m1, 0, sizeof m1);
    ASSERT_EQ(HRMPLib_OpenM(&m1), 0);
    // An M2 record whose tag says M1, as when an M1 handle is passed on.
    HRMPLib_HandleM2_t m2;
    memset(&m2, 0, sizeof m2);
    // Four bytes are copied with memcpy because the tag is compared as raw bytes and need not end
    // in a zero.
    memcpy(m2.tag, m1.tag, 4);
    uint8_t buffer[64];
    uint32_t size = sizeof buffer;
    const uint8_t* cursor = buffer;
    // Cursor and count are valid here, so the result of the data calls depends on the tag and not
    // on a bad argument.
    uint32_t remaining = 1;
    EXPECT_EQ(HRMPLib_CreateHeaderM2(&m2, buffer, &size), HRMPLIB_WRONG_KIND);
    EXPECT_EQ(HRMPLib_CreateTrailerM2(&m2, buffer, &size), HRMPLIB_WRONG_KIND);
    EXPECT_EQ(HRMPLib_GetDataM2(&m2, &cursor, &remaining, buffer, &size, 1), HRMPLIB_WRONG_KIND);
    // Opening does not overwrite a tag of the other kind; the record has to be zeroed first.
    EXPECT_EQ(HRMPLib_OpenM2(&m2), HRMPLIB_WRONG_KIND);
    // Closing differs from the other calls: for a tag of the wrong kind it answers "not open", not
    // "wrong kind".
    EXPECT_EQ(HRMPLib_CloseM2(&m2), HRMPLIB_NOT_OPEN);

    HRMPLib_HandleM2_t zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(HRMPLib_CreateHeaderM2(&zero, buffer, &size), HRMPLIB_NOT_OPEN);
    EXPECT_EQ(HRMPLib_CreateTrailerM2(&zero, buffer, &size), HRMPLIB_NOT_OPEN);
    EXPECT_EQ(HRMPLib_GetDataM2(&zero, &cursor, &remaining, buffer, &size, 1), HRMPLIB_NOT_OPEN);
    EXPECT_EQ(HRMPLib_CloseM2(&zero), HRMPLIB_NOT_OPEN);
    // A zero tag is what open accepts, so the failed calls above must have left the record
    // unchanged.
    EXPECT_EQ(HRMPLib_OpenM2(&zero), 0);
    EXPECT_EQ(HRMPLib_CloseM2(&zero), 0);
    EXPECT_EQ(HRMPLib_CreateHeaderM2(&zero, buffer, &size), HRMPLIB_NOT_OPEN)
        << "a closed handle is not open";
    EXPECT_EQ(HRMPLib_OpenM2(nullptr), HRMPLIB_NULL_ARGUMENT);

    HRMPLib_HandleM_t zeroM1;
    memset(&zeroM1, 0, sizeof zeroM1);
    // The mirror case: an M2 tag handed to the M1 functions gives the same two answers, wrong kind
    // from the header call and not open from close.
    memcpy(zeroM1.tag, "  M2", 4);
    EXPECT_EQ(HRMPLib_CreateHeaderM(&zeroM1, buffer, &size), HRMPLIB_WRONG_KIND);
    EXPECT_EQ(HRMPLib_CloseM(&zeroM1), HRMPLIB_NOT_OPEN);
    // Still open, since its tag was only copied out above and no call was made on m1 itself.
    EXPECT_EQ(HRMPLib_CloseM(&m1), 0);
}

TEST(HrmpLib, DateValidation) {
    struct Case {
        unsigned year, month, day, hour, minute, second;
        int32_t result;
    };
    // The accepted range is bounded by instants, not whole years: 1970-01-02 passes while noon on
    // the day before does not, and 2036-02-07 00:00:00 passes while one second later does not.
    // Both ends report a bad year. February 29 of 2100 is also reported as a bad year and not a
    // bad day, so the year verdict comes first.
    const Case cases[] = {
        {1970, 1, 1, 12, 0, 0, HRMPLIB_BAD_YEAR},
        {1970, 1, 2, 0, 0, 0, 0},
        {2036, 2, 7, 0, 0, 0, 0},
        {2036, 2, 7, 0, 0, 1, HRMPLIB_BAD_YEAR},
        {2036, 2, 8, 0, 0, 0, HRMPLIB_BAD_YEAR},
        {2036, 3, 1, 0, 0, 0, HRMPLIB_BAD_YEAR},
        {2000, 2, 29, 0, 0, 0, 0},
        {2024, 2, 29, 0, 0, 0, 0},
        {2023, 2, 29, 0, 0, 0, HRMPLIB_BAD_DAY},
        {1900 + 200, 2, 29, 0, 0, 0, HRMPLIB_BAD_YEAR},
        {2001, 4, 31, 0, 0, 0, HRMPLIB_BAD_DAY},
        {2001, 4, 0, 0, 0, 0, HRMPLIB_BAD_DAY},
        {2001, 13, 1, 0, 0, 0, HRMPLIB_BAD_MONTH},
        {1969, 12, 31, 0, 0, 0, HRMPLIB_BAD_YEAR},
        {2001, 1, 1, 24, 0, 0, HRMPLIB_BAD_HOUR},
        {2001, 1, 1, 0, 60, 0, HRMPLIB_BAD_MINUTE},
        {2001, 1, 1, 0, 0, 60, HRMPLIB_BAD_SECOND},
    };
    // Keeps a zone offset from moving the cases that lie a second or a day from the limits.
    FixedZone zone("UTC");
    for (const Case& c : cases) {
        HRMPLib_HandleM2_t h = freshM2();
        // Mode 2 takes the date from the handle's own fields, which the cases fill.
        h.dateMode = 2;
        h.year = static_cast<uint16_t>(c.year);
        h.month = static_cast<uint16_t>(c.month);
        h.day = static_cast<uint16_t>(c.day);
        h.hour = static_cast<uint16_t>(c.hour);
        h.minute = static_cast<uint16_t>(c.minute);
        h.second = static_cast<uint16_t>(c.second);
        uint32_t size = 0;
        int32_t rc = HRMPLib_CreateHeaderM2(&h, nullptr, &size);
        // An accepted date reaches the size query and so returns HRMPLIB_BUFFER_TOO_SMALL; that is
        // the success result here. It relies on size being 0 again in each round.
        EXPECT_EQ(rc, c.result == 0 ? HRMPLIB_BUFFER_TOO_SMALL : c.result)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
            << c.second;
    }
    HRMPLib_HandleM2_t h = freshM2();
    h.dateMode = 4;
    uint32_t size = 0;
    EXPECT_EQ(HRMPLib_CreateHeaderM2(&h, nullptr, &size), HRMPLIB_BAD_DATE_MODE);
    // A new handle clears the bad date mode, so the end mode is the one thing wrong in the next
    // two calls.
    h = freshM2();
    h.endMode = 3;
    EXPECT_EQ(HRMPLib_CreateHeaderM2(&h, nullptr, &size), HRMPLIB_BAD_END_MODE);
    // The trailer checks the end mode for itself and does not rely on a header call having done
    // so.
    EXPECT_EQ(HRMPLib_CreateTrailerM2(&h, nullptr, &size), HRMPLIB_BAD_END_MODE);
}

TEST(HrmpLib, TextLengthLimits) {
    struct Case {
        const char* name;
        int field; // 0 job name, 1 attribute-23 text, 2 client name, 3 panel message
        uint16_t charset;
        size_t bytes;
        int32_t result;
    };
    // The limits count bytes, whatever the charset: 16 two-byte units are 32 bytes and fit, 17
    // units are 34 and do not. The 40-byte names are the cases with no terminator, so the length
    // has to be found without reading on past the field.
    const Case cases[] = {
        {"job name 32", 0, 3, 32, 0},
        {"job name 33", 0, 3, 33, HRMPLIB_JOB_NAME_TOO_LONG},
        {"job name 16 units", 0, 1000, 32, 0},
        {"job name 17 units", 0, 1000, 34, HRMPLIB_JOB_NAME_TOO_LONG},
        {"job name 20 units, no end", 0, 1000, 40, HRMPLIB_JOB_NAME_TOO_LONG},
        {"attribute-23 128", 1, 3, 128, 0},
        {"attribute-23 129", 1, 3, 129, HRMPLIB_ATTR23_TOO_LONG},
        {"client name 33", 2, 3, 33, HRMPLIB_CLIENT_NAME_TOO_LONG},
        {"panel 33", 3, 3, 33, HRMPLIB_PANEL_MESSAGE_TOO_LONG},
        {"job name without an end", 0, 3, 40, HRMPLIB_JOB_NAME_TOO_LONG},
    };
    for (const Case& c : cases) {
        HRMPLib_HandleM2_t h = freshM2();
        h.textCharset = c.charset;
        h.panelCharset = c.charset;
        // Indexed by Case::field, so the order must match the numbers in the comment there. The
        // sizes need their own table, because sizeof on one of these pointers would give the size
        // of a pointer.
        char* fields[] = {h.jobName, h.attr23Text, h.clientName, h.panelMessage};
        const size_t sizes[] = {sizeof h.jobName, sizeof h.attr23Text, sizeof h.clientName,
                                sizeof h.panelMessage};
        memset(fields[c.field], 0, sizes[c.field]);
        // For charset 1000 the even bytes are 0 and the odd ones 'x', which makes big-endian units
        // of 0x0078. A byte-wise length would stop at the first 0 and let the overlong names
        // through.
        for (size_t i = 0; i < c.bytes; ++i)
            fields[c.field][i] = c.charset == 1000 && i % 2 == 0 ? 0 : 'x';
        uint32_t size = 0;
        EXPECT_EQ(HRMPLib_CreateHeaderM2(&h, nullptr, &size),
                  c.result == 0 ? HRMPLIB_BUFFER_TOO_SMALL : c.result)
            << c.name;
    }
}

TEST(HrmpLib, DataPackets) {
    HRMPLib_HandleM2_t h = freshM2();
    // More than one packet can hold, so the split between two packets is exercised.
    Bytes data(70000);
    // Since 7 is odd the pattern repeats after 256 bytes and not sooner, so a copy that starts a
    // few bytes off does not match.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    Bytes packet(HRMPLIB_MAX_DATA_PACKET);
    const uint8_t* cursor = data.data();
    uint32_t remaining = static_cast<uint32_t>(data.size());
    // Must be set again before each call, because the call replaces the capacity with the length
    // of the packet it wrote.
    uint32_t size = HRMPLIB_MAX_DATA_PACKET;
    ASSERT_EQ(HRMPLib_GetDataM2(&h, &cursor, &remaining, packet.data(), &size, 1),
              HRMPLIB_MORE_DATA);
    // 20 header bytes, one leading payload byte and 65534 bytes of data. Payload and lead byte
    // together are 65535, the largest value the 16-bit length field holds.
    EXPECT_EQ(size, 65555u);
    // Flag 0x02 marks a packet that others follow; it is clear on the last one below.
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 21),
              concat({packetHeader(26, 65535, 0x02), {0x01}}));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 65534, packet.begin() + 21));
    // The call itself advances the cursor and lowers the count: 70000 - 65534 = 4466. The caller
    // just calls again with the same variables.
    EXPECT_EQ(remaining, 4466u);
    size = HRMPLIB_MAX_DATA_PACKET;
    ASSERT_EQ(HRMPLib_GetDataM2(&h, &cursor, &remaining, packet.data(), &size, 1), 0);
    // 20 + 1 + 4466.
    EXPECT_EQ(size, 4487u);
    EXPECT_EQ(packet[3], 0x00);
    EXPECT_TRUE(std::equal(data.begin() + 65534, data.end(), packet.begin() + 21));
    EXPECT_EQ(cursor, data.data() + data.size());

    // Nothing left and final: one empty closing packet.
    size = HRMPLIB_MAX_DATA_PACKET;
    ASSERT_EQ(HRMPLib_GetDataM2(&h, &cursor, &remaining, packet.data(), &size, 1), 0);
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + size), concat({packetHeader(26, 1), {0x01}}));

    // Capacities 0 and 21 are size queries; 22 moves one byte per packet.
    const uint8_t two[2] = {5, 6};
    cursor = two;
    remaining = 2;
    // 21 bytes hold the header and the lead byte but no data, so such a call could never advance.
    // The size given back is that of a full packet, although two bytes are waiting. The cursor
    // must not move either, or the 5 expected below would be lost.
    for (uint32_t capacity : {0u, 21u}) {
        size = capacity;
        EXPECT_EQ(HRMPLib_GetDataM2(&h, &cursor, &remaining, packet.data(), &size, 1),
                  HRMPLIB_BUFFER_TOO_SMALL);
        EXPECT_EQ(size, 65555u);
    }
    size = 22;
    EXPECT_EQ(HRMPLib_GetDataM2(&h, &cursor, &remaining, packet.data(), &size, 1),
              HRMPLIB_MORE_DATA);
    EXPECT_EQ(size, 22u);
    EXPECT_EQ(packet[3], 0x02);
    EXPECT_EQ(packet[21], 5);
    size = 22;
    // The second byte uses up the data, so the flag goes back to 0 and the result from
    // HRMPLIB_MORE_DATA to 0.
    EXPECT_EQ(HRMPLib_GetDataM2(&h, &cursor, &remaining, packet.data(), &size, 1), 0);
    EXPECT_EQ(packet[3], 0x00);
    EXPECT_EQ(packet[21], 6);

    const uint8_t* none = nullptr;
    size = 100;
    // Both bytes have been sent by now, so a null data pointer is refused even when nothing is
    // left to read.
    EXPECT_EQ(HRMPLib_GetDataM2(&h, &none, &remaining, packet.data(), &size, 1),
              HRMPLIB_NULL_ARGUMENT);
    EXPECT_EQ(HRMPLib_GetDataM2(&h, &cursor, &remaining, packet.data(), nullptr, 1),
              HRMPLIB_NULL_ARGUMENT);
}

TEST(HrmpLib, ToUnicode) {
    int32_t size = 0;
    EXPECT_EQ(HRMPLib_ToUnicode(1251, "abc", nullptr, &size), HRMPLIB_BUFFER_TOO_SMALL);
    // Two bytes for each of the three characters and no terminator. The capacity of exactly 6
    // below is therefore enough.
    EXPECT_EQ(size, 6);
    uint8_t out[16] = {};
    size = 6;
    ASSERT_EQ(HRMPLib_ToUnicode(1251, "abc", out, &size), 0);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{0, 'a', 0, 'b', 0, 'c'}));

    struct Case {
        int32_t codePage;
        const char* text;
        int32_t result;
        Bytes expected;
    };
    // The bytes B0 A1 appear under two code pages and give U+554A and U+AC00, so the page must
    // really be honoured. The last two cases end after a lead byte whose second byte is missing.
    const Case cases[] = {
        {936, "\xB0\xA1", 0, {0x55, 0x4A}},
        {949, "\xB0\xA1", 0, {0xAC, 0x00}},
        {1251, "\xC0", 0, {0x04, 0x10}},
        {65001, "\xC3\xA9", 0, {0x00, 0xE9}},
        {65001, "\xC3", HRMPLIB_CONVERT_MALFORMED, {}},
        {936, "\xB0", HRMPLIB_CONVERT_MALFORMED, {}},
    };
    for (const Case& c : cases) {
        size = sizeof out;
        EXPECT_EQ(HRMPLib_ToUnicode(c.codePage, c.text, out, &size), c.result) << c.codePage;
        // On failure neither the buffer nor the size is compared, as there is no converted text to
        // expect.
        if (c.result == 0) {
            EXPECT_EQ(Bytes(out, out + size), c.expected) << c.codePage;
        }
    }
    // Output takes two bytes where the input takes one, so converting in place would overwrite
    // characters before they are read.
    char same[8] = "abc";
    size = sizeof same;
    EXPECT_EQ(HRMPLib_ToUnicode(1251, same, reinterpret_cast<uint8_t*>(same), &size),
              HRMPLIB_CONVERT_SAME_BUFFER);
    // A negative capacity does not count as a size query, even though the buffer is null.
    size = -1;
    EXPECT_EQ(HRMPLib_ToUnicode(1251, "a", nullptr, &size), HRMPLIB_NULL_ARGUMENT);
    size = 4;
    EXPECT_EQ(HRMPLib_ToUnicode(1251, nullptr, out, &size), HRMPLIB_NULL_ARGUMENT);

    // There is no terminator among the first 3 bytes, the limit passed, so the call fails rather
    // than converting a cut-off text.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    size = sizeof out;
    EXPECT_EQ(HRMPLib_ToUnicode_s(1251, unterminated, 3, out, &size), HRMPLIB_COPY_FAILED);
    // The terminator at index 2 ends the text inside the limit of 6. Two characters give 4 bytes,
    // and the x and y behind it are ignored.
    const char padded[8] = {'a', 'b', 0, 'x', 'y', 0, 0, 0};
    size = sizeof out;
    ASSERT_EQ(HRMPLib_ToUnicode_s(1251, padded, 6, out, &size), 0);
    EXPECT_EQ(size, 4) << "only the text up to its end is converted";
}

TEST(HrmpLib, Trailers) {
    HRMPLib_HandleM2_t h = freshM2();
    const Bytes fresh = trailer(&h);
    // Two empty packets and one with a single payload byte: 20 + 20 + 21 = 61.
    EXPECT_EQ(fresh, concat({packetHeader(25, 0), packetHeader(22, 0), packetHeader(19, 1), {0}}));
    EXPECT_EQ(fresh.size(), 61u);

    h.endMode = 2;
    const Bytes withEnd = trailer(&h);
    ASSERT_EQ(withEnd.size(), 87u);
    // The end mode inserts one packet of 20 + 6 = 26 bytes, taking 61 to 87. It starts at offset
    // 40, behind the two empty packets. Its payload is id 0x0113 = 275 followed by the four-byte
    // value 1.
    EXPECT_EQ(Bytes(withEnd.begin() + 40, withEnd.begin() + 66),
              concat({packetHeader(18, 6), {0x01, 0x13, 0, 0, 0, 1}}));

    // Attribute 2006 is absent until this field is set, and then it follows 275 and comes before
    // the closing packet 19.
    h.end2006 = 9;
    sim::JobStream stream = decode(trailer(&h));
    EXPECT_EQ(shape(stream), (std::vector<std::string>{"25", "22", "18/275", "18/2006", "19"}));
    EXPECT_TRUE(stream.ended);
}

TEST(HrmpLib, DocumentAttributeChoices) {
    HRMPLib_HandleM2_t h = freshM2();
    // One nonzero byte among the sixteen is enough to send attribute 2435, and it goes out whole.
    // It also takes the place of 2214, which a fresh handle sends, as the golden header shows.
    h.doc2435[5] = 0x42;
    sim::JobStream stream = decode(header(&h));
    const sim::JobAttribute* a2435 = sim::JobStream::find(stream.documentAttributes, 2435);
    ASSERT_NE(a2435, nullptr);
    EXPECT_EQ(a2435->value, Bytes(h.doc2435, h.doc2435 + 16));
    EXPECT_EQ(sim::JobStream::find(stream.documentAttributes, 2214), nullptr);
    EXPECT_EQ(sim::JobStream::find(stream.documentAttributes, 2029), nullptr);

    // Starts over, because the bytes set in doc2435 would otherwise carry on into the medium
    // cases.
    h = freshM2();
    h.mediumType = 0x33;
    h.mediumWord = 19;
    h.mediumValueA = 6100;
    h.mediumValueB = 2970;
    h.mediumLastByte = 3;
    stream = decode(header(&h));
    const sim::JobAttribute* medium = sim::JobStream::find(stream.documentAttributes, 2029);
    ASSERT_NE(medium, nullptr);
    // The fields keep fixed places, numbers high byte first: type 0x33, the constant 0xFE, the
    // word 19 = 0x0013, then 6100 = 0x17D4 and 2970 = 0x0B9A in four bytes each, and the last
    // byte.
    EXPECT_EQ(medium->value,
              (Bytes{0x33, 0xFE, 0x00, 0x13, 0, 0, 0x17, 0xD4, 0, 0, 0x0B, 0x9A, 0x03}));

    h.medium = 0x44; // the medium wins over the medium type
    stream = decode(header(&h));
    // The pointer has to be looked up again: it pointed into the stream that was just replaced.
    medium = sim::JobStream::find(stream.documentAttributes, 2029);
    ASSERT_NE(medium, nullptr);
    EXPECT_EQ(medium->value[0], 0x44);
}

TEST(HrmpLib, FullM2SequenceOrder) {
    FixedZone zone("UTC");
    HRMPLib_HandleM2_t h = freshM2();
    h.attr240 = 1;
    h.containerType = 3;
    // The entry is repeated as often as the count says. One entry takes 4 + 2 + 4 = 10 bytes
    // behind a 3-byte start, so a count of 2 gives the 23 bytes checked below.
    h.containerCount = 2;
    h.containerEntryA = 0x01020304;
    h.containerEntryB = 0x0506;
    h.containerEntryC = 0x0708090A;
    strcpy(h.attr23Text, "twenty-three");
    strcpy(h.clientName, "user");
    h.attr13 = 0x1234;
    h.attr280Switch = 1;
    h.attr280Value[0] = 0xAB;
    h.dateMode = 2;
    h.year = 2001;
    h.month = 7;
    h.day = 1;
    h.hour = 12;
    h.minute = 34;
    h.second = 56;
    h.jobAttr2007 = 1;
    // Zero is a value to send here, not a mark for "unset"; the first method packet reads back
    // with four zero bytes.
    h.creatorId = 0;
    h.outputMachineId = 4;
    h.groupId = 5;
    h.lutId = 6;
    h.jobLog = 2;
    h.colorimetryJobType = 3;
    strcpy(h.panelMessage, "panel");
    h.documentFormat = 9;
    h.doc2042 = 1;
    h.doc2217 = 2;
    h.doc2158 = 201;
    h.medium = 7;
    h.doc2343 = 3;
    h.doc2355 = 1;
    h.doc2409 = 3;
    // Wider than the two bytes the attribute carries; it reads back as FF FF.
    h.doc2410 = 0x1FFFF;
    // Each selector set becomes a 29/16390 packet of its own. They go out in the order 1, 2, 3, 7,
    // 9, 4, not sorted by number.
    h.selector1 = h.selector2 = h.selector3 = h.selector7 = h.selector9 = h.selector4 = 1;
    h.calibration = 0;
    h.pathMode = 1;
    h.doc2015 = 4;
    h.doc2303 = 5;
    sim::JobStream stream = decode(header(&h));
    // The order is part of what is checked, not just the set of packets. The same id 2007 appears
    // under operations 18, 21 and 24, so an id alone does not identify a packet.
    EXPECT_EQ(shape(stream),
              (std::vector<std::string>{"107",      "18/2007",  "29/16401", "29/16407", "29/16408",
                                        "29/16413", "29/16436", "29/16437", "20",       "21/2007",
                                        "23",       "24/2140",  "24/46",    "24/2007",  "24/2042",
                                        "24/2217",  "24/2158",  "24/2029",  "24/2214",  "24/2343",
                                        "24/2355",  "24/2409",  "24/2410",  "29/16390", "29/16390",
                                        "29/16390", "29/16390", "29/16390", "29/16390", "29/16395",
                                        "29/16404", "24/2015",  "24/2303"}));
    std::vector<uint16_t> ids;
    for (const sim::JobAttribute& a : stream.startBlock)
        ids.push_back(a.id);
    // Start-block attributes do not follow their ids: the date, 9, comes last, and the job name,
    // 4, comes after 240 and 304.
    EXPECT_EQ(ids, (std::vector<uint16_t>{240, 304, 4, 23, 6, 13, 280, 9}));
    EXPECT_EQ(sim::JobStream::find(stream.startBlock, 9)->value,
              (Bytes{0x7D, 0x17, 0x0F, 0x00, 0x0C, 0x22, 0xDA, 0xC0}));
    EXPECT_EQ(sim::JobStream::find(stream.startBlock, 304)->value,
              (Bytes{3, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Only the first byte was set, but the attribute has a fixed length and is sent with its
    // zeros.
    EXPECT_EQ(sim::JobStream::find(stream.startBlock, 280)->value.size(), 64u);
    EXPECT_EQ(sim::JobStream::find(stream.documentAttributes, 46)->value,
              (Bytes{9, 0x04, 'H', 'R', 'M', 'P', 0x00}));
    EXPECT_EQ(sim::JobStream::find(stream.documentAttributes, 2158)->value, (Bytes{1, 201, 0, 0}));
    EXPECT_EQ(sim::JobStream::find(stream.documentAttributes, 2410)->value, (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(stream.methods[0].parameters, (Bytes{0, 0, 0, 0}));
    // The six methods before it fill indexes 0 to 5, so index 6 is the first selector. The
    // parameters are 1, the selector's number and its value; index 9 is accordingly selector 7.
    EXPECT_EQ(stream.methods[6].parameters, (Bytes{1, 1, 1}));
    EXPECT_EQ(stream.methods[9].parameters, (Bytes{1, 7, 1}));
    EXPECT_EQ(stream.jobName()->utf8, "ab");

    // A container count the block cannot hold fails instead of overrunning.
    h.containerCount = 0xFFFF;
    // Size stays 0 through both calls, as the query needs. A failure here means the block is
    // refused while it is built, before there is a length to report.
    uint32_t size = 0;
    EXPECT_EQ(HRMPLib_CreateHeaderM2(&h, nullptr, &size), HRMPLIB_COPY_FAILED);
    h.containerCount = 60; // 603 bytes: more than one packet's block may carry
    EXPECT_EQ(HRMPLib_CreateHeaderM2(&h, nullptr, &size), HRMPLIB_COPY_FAILED);
}

TEST(HrmpLib, Dates) {
    HRMPLib_HandleM2_t h = freshM2();
    h.year = 2001;
    h.month = 7;
    h.day = 1;
    h.hour = 12;
    h.minute = 34;
    h.second = 56;
    uint8_t date[8];
    {
        FixedZone zone("UTC");
        h.dateMode = 2;
        ASSERT_EQ(HRMP_SetAnyTime2(&h, date), 0);
        // Year 2001 = 0x7D1 fills twelve bits and month 7 the next four, giving 7D 17. The third
        // byte is day 1 shifted left by three plus weekday 7 for Sunday. After a zero come hour 12
        // and minute 34, then the seconds as milliseconds: 56000 = 0xDAC0.
        EXPECT_EQ(Bytes(date, date + 8), (Bytes{0x7D, 0x17, 0x0F, 0x00, 0x0C, 0x22, 0xDA, 0xC0}));
    }
    {
        // Two hours east of UTC: the same local time is 10:34 UTC.
        FixedZone zone("XST-2");
        // Mode 3 reads the fields as local time and sends UTC. The zone string uses the POSIX
        // sign, where a negative offset lies east of Greenwich.
        h.dateMode = 3;
        ASSERT_EQ(HRMP_SetAnyTime2(&h, date), 0);
        EXPECT_EQ(date[4], 10);
        h.hour = 1; // and 23:34 on the day before, a Saturday
        ASSERT_EQ(HRMP_SetAnyTime2(&h, date), 0);
        EXPECT_EQ(date[4], 23);
        // 01:34 on July 1 less two hours falls on June 30, so day, weekday and month all have to
        // move with the hour. In the next check the low half of 0x16 is the month, now 6.
        EXPECT_EQ(date[2], (30 << 3) | 6);
        EXPECT_EQ(date[1], 0x16);
    }
    {
        FixedZone zone("UTC");
        // Taken just before the call. Year and weekday are compared and the time of day is left
        // out, since the clock moves on between the two reads.
        time_t before = time(nullptr);
        HRMP_SetTime(date);
        struct tm now {};
        gmtime_r(&before, &now);
        EXPECT_EQ((date[0] << 4) | (date[1] >> 4), now.tm_year + 1900);
        // The C library counts Sunday as 0 and the packet as 7.
        EXPECT_EQ(date[2] & 7, now.tm_wday == 0 ? 7 : now.tm_wday);
    }
}

TEST(HrmpLib, UnicodeJobNameValue) {
    HRMPLib_HandleM2_t h = freshM2();
    h.textCharset = HRMPLIB_CHARSET_UCS2;
    memset(h.jobName, 0, sizeof h.jobName);
    // Sixteen units fill the 32 bytes a name may have. The high bytes stay 0 from the memset, so
    // the low byte goes to the odd index.
    for (int i = 0; i < 16; ++i)
        h.jobName[2 * i + 1] = static_cast<char>('A' + i);
    sim::JobStream stream = decode(header(&h));
    const sim::JobAttribute* name = sim::JobStream::find(stream.startBlock, 4);
    ASSERT_NE(name, nullptr);
    // Two bytes of charset, 0x03E8 = 1000, one byte of length and 32 of text. The length 0x20
    // counts bytes, not characters.
    ASSERT_EQ(name->value.size(), 35u);
    EXPECT_EQ(Bytes(name->value.begin(), name->value.begin() + 3), (Bytes{0x03, 0xE8, 0x20}));
    EXPECT_EQ(stream.jobName()->utf8, "ABCDEFGHIJKLMNOP");
}

TEST(HrmpLib, M1Sequences) {
    HRMPLib_HandleM_t h;
    memset(&h, 0, sizeof h);
    ASSERT_EQ(HRMPLib_OpenM(&h), 0);
    strcpy(h.jobName, "job");
    strcpy(h.clientName, "me");
    strcpy(h.clientId, "id");
    h.dateMode = -1;
    // In mode 1 attribute 2004 appears among the header's packets; with mode 2 further down it
    // appears in the trailer.
    h.endMode = 1;
    h.medium = 9;
    h.doc2218 = 6;
    h.value2219 = 0x01020304;
    h.selector13 = 2;
    uint32_t size = 0;
    ASSERT_EQ(HRMPLib_CreateHeaderM(&h, nullptr, &size), HRMPLIB_BUFFER_TOO_SMALL);
    Bytes out(size);
    ASSERT_EQ(HRMPLib_CreateHeaderM(&h, out.data(), &size), 0);
    sim::JobStream stream = decode(out);
    // The M1 start is packet 17 with separate op 18 attributes behind it, where M2 packs them into
    // the one block of packet 107.
    EXPECT_EQ(shape(stream), (std::vector<std::string>{
                                 "17", "18/4", "18/6", "18/8", "18/2004", "20", "23", "24/2140",
                                 "24/46", "24/2029", "24/2214", "24/2218", "24/2219", "29/16390"}));
    EXPECT_EQ(stream.packets[0].data,
              (Bytes{0x00, 0x01, 0x11, 0x71, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sim::JobStream::find(stream.jobAttributes, 8)->value, (Bytes{2, 'i', 'd'}));
    // The parts of the medium that were not set go out as defaults: the word as 0xFFFE, both
    // four-byte values as 0 and the last byte as 1.
    EXPECT_EQ(sim::JobStream::find(stream.documentAttributes, 2029)->value,
              (Bytes{9, 0xFE, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(stream.methods[0].parameters, (Bytes{1, 13, 2}));

    h.endMode = 2;
    // Size still holds the header's length from above, and a null buffer with a nonzero capacity
    // would not be taken as a query.
    size = 0;
    ASSERT_EQ(HRMPLib_CreateTrailerM(&h, nullptr, &size), HRMPLIB_BUFFER_TOO_SMALL);
    out.assign(size, 0);
    ASSERT_EQ(HRMPLib_CreateTrailerM(&h, out.data(), &size), 0);
    EXPECT_EQ(shape(decode(out)), (std::vector<std::string>{"25", "22", "18/2004", "19"}));

    // 41 characters, which is refused. With the terminator the copy writes 42 bytes, so the field
    // must be at least that large for this line to stay inside it.
    strcpy(h.clientId, "0123456789012345678901234567890123456789X");
    size = 0;
    EXPECT_EQ(HRMPLib_CreateHeaderM(&h, nullptr, &size), HRMPLIB_CLIENT_ID_TOO_LONG);
}

} // namespace
