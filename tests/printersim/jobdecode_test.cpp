// The simulated printer's job decoders refuse malformed job data with a
// reason, and never read past what they were given.
#include "jobDecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace sim = orv::sim::jobs;
using Bytes = std::vector<uint8_t>;

// A job packet: header (magic, version, flags, op, sequence 1, length) and data.
Bytes packet(uint16_t op, const Bytes& data, uint8_t flags = 0, uint8_t version = 0x10) {
    // The header is 20 bytes: two magic bytes, version, flags, then operation, sequence and length
    // as big-endian 16-bit numbers, and ten zero bytes. Operation 107 goes out as 00 6B. The
    // length is taken from the data, so a test that needs a wrong length has to change the packet
    // afterwards.
    Bytes out = {0xCD,
                 0xCA,
                 version,
                 flags,
                 uint8_t(op >> 8),
                 uint8_t(op),
                 0,
                 1,
                 uint8_t(data.size() >> 8),
                 uint8_t(data.size()),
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
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A stream that opens a job and enters raster mode, then `body`.
Bytes inRaster(const std::string& body) {
    // The last command opens raster mode and nothing here closes it, so a body that is to be
    // accepted must end with its own "\x1B*rC".
    return text("\x1B%-12345X@PJL\n\x1B%0A\x1B*r1A" + body);
}

TEST(JobDecode, MalformedPacketsAreRefused) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The first two packets are cut after they are built, so their length field still says 4: one
    // stops ten bytes into the 20-byte header, the other has its whole header but only three bytes
    // of data.
    Bytes truncatedHeader = packet(20, {0, 0, 0, 0});
    truncatedHeader.resize(10);
    Bytes shortData = packet(20, {0, 0, 0, 0});
    shortData.pop_back();
    Bytes badMagic = packet(20, {});
    badMagic[1] = 0xCB;
    // In the operation 107 cases the data starts with a 16-bit count, and an entry is an id, a
    // length and a value. {0, 2, 0, 4, 0, 1, 'a'} announces two entries and ends after the first;
    // in {0, 1, 0, 4, 0, 9, 'a'} the one entry claims nine bytes and has one.
    const Case cases[] = {
        {"truncated header", truncatedHeader},
        {"data past the end", shortData},
        {"bad magic", badMagic},
        {"wrong version", packet(20, {}, 0, 0x11)},
        {"unknown operation", packet(99, {})},
        {"start block count past its data", packet(107, {0, 2, 0, 4, 0, 1, 'a'})},
        {"start block value past its data", packet(107, {0, 1, 0, 4, 0, 9, 'a'})},
        {"bytes after the start block", packet(107, {0, 0, 7})},
        {"attribute without id", packet(24, {1})},
        {"method without id", packet(29, {0, 0, 0, 0, 0x40})},
        {"data without marker", packet(26, {0x02, 'x'})},
        {"data after the last data packet", join({packet(26, {1, 'a'}), packet(26, {1, 'b'})})},
        {"packet after the job end", join({packet(19, {0}), packet(20, {})})},
        {"header-only packet with data", packet(25, {1})},
        {"second job start", join({packet(107, {0, 0}), packet(107, {0, 0})})},
    };
    for (const Case& c : cases) {
        // Both are new for each case, so a reason left by an earlier case cannot satisfy the check
        // for a non-empty error.
        sim::JobStream stream;
        std::string error;
        EXPECT_FALSE(sim::decodeJobPackets(c.bytes.data(), c.bytes.size(), &stream, &error))
            << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }

    // Data still flagged as continuing when the job ends is refused whole.
    Bytes open = join({packet(26, {1, 'a'}, 0x02), packet(19, {0})});
    // Flag 0x02 promises more data, but operation 19 ends the job instead. This check goes through
    // decodeJob, which fills a whole job and not a packet stream.
    sim::DecodedJob job;
    std::string error;
    EXPECT_FALSE(sim::decodeJob(open.data(), open.size(), &job, &error));
}

TEST(JobDecode, MalformedStreamsAreRefused) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // In the compressed rows the counts do not fit the data. The PackBits byte 0x05 announces six
    // literal bytes and one follows; 0xFE asks for three copies of a byte that is not there. The
    // delta byte 0xE0 announces eight replacement bytes and one follows. Literals are split
    // because a hex escape takes in every hex digit after it: "\x05a" would be the single byte
    // 0x5A.
    const Case cases[] = {
        {"command before the job header", text("\x1B*r1A")},
        {"text outside the PJL header", text("\x1B%-12345X@PJL\n\x1B%0Ahello")},
        {"PJL line without its end", text("\x1B%-12345X@PJL SET A=1")},
        {"not a PJL line", text("\x1B%-12345Xhello\n")},
        {"escape at the end", text("\x1B%-12345X@PJL\n\x1B%0A\x1B")},
        {"command without terminator", text("\x1B%-12345X@PJL\n\x1B%0A\x1B*t600")},
        {"value out of range", text("\x1B%-12345X@PJL\n\x1B%0A\x1B*t99999999999R")},
        {"unknown command", text("\x1B%-12345X@PJL\n\x1B%0A\x1B*zQ")},
        {"stream ends in raster mode", inRaster("")},
        {"unknown compression", inRaster("\x1B*b9M\x1B*rC")},
        {"row data past the end", inRaster("\x1B*b5Wab")},
        {"negative row length", inRaster("\x1B*b-1Wab\x1B*rC")},
        {"PackBits literal past its data", inRaster("\x1B*b2M\x1B*b2W\x05"
                                                    "a\x1B*rC")},
        {"PackBits repeat without its byte", inRaster("\x1B*b2M\x1B*b1W\xFE\x1B*rC")},
        {"delta offset bytes run out", inRaster("\x1B*b3M\x1B*b2W\x1F\xFF\x1B*rC")},
        {"delta replacement past its data", inRaster("\x1B*b3M\x1B*b2W\xE0"
                                                     "a\x1B*rC")},
        {"row offset inside a row", inRaster("\x1B*b1Va\x1B*b2Y\x1B*rC")},
        {"raster end inside a row", inRaster("\x1B*b1Va\x1B*rC")},
        {"measurement block of the wrong size",
         inRaster("\x1B$b45W" + std::string(40, '\0') + std::string("\x01", 1) +
                  std::string(4, '\0') + "\x1B*rC")},
        {"measurement block too short", inRaster("\x1B$b4Wabcd\x1B*rC")},
        {"reset inside raster mode", inRaster("\x1B"
                                              "E")},
    };
    for (const Case& c : cases) {
        sim::VolqDocument document;
        std::string error;
        EXPECT_FALSE(sim::decodeVolq(c.bytes.data(), c.bytes.size(), &document, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

// `count` rows that each repeat the row above (delta rows of length 0).
std::string repeatedRows(int count) {
    // The compression method is set once and holds for the rows after it. Each of those rows costs
    // five bytes of input, however wide the row it repeats, so the size of the input does not
    // bound the decoded size.
    std::string rows = "\x1B*b3M";
    for (int i = 0; i < count; ++i)
        rows += "\x1B*b0W";
    return rows;
}

TEST(JobDecode, LimitsBoundWhatAStreamMayAskFor) {
    sim::VolqLimits limits;
    limits.maxRowBytes = 64;
    limits.maxDecodedBytes = 1000;
    limits.maxPlanes = 2;
    struct Case {
        const char* name;
        std::string body;
        bool accepted;
    };
    // The PackBits byte 0xC1 repeats the next byte 64 times, exactly maxRowBytes, so the first
    // case sits on the limit and is accepted; 0x81 repeats 128 times, already over it. The budget
    // case has one 64-byte row and 40 repeats of it: 41 x 64 = 2624 bytes against a
    // maxDecodedBytes of 1000.
    const Case cases[] = {
        {"row within limits",
         "\x1B*b2M\x1B*b2W\xC1"
         "a\x1B*rC",
         true},
        {"PackBits row over the width",
         "\x1B*b2M\x1B*b4W\x81"
         "a\x81"
         "a\x1B*rC",
         false},
        {"delta offset over the width",
         "\x1B*b3M\x1B*b4W\x1F\xFF\x00"
         "a\x1B*rC",
         false},
        {"more planes than allowed", "\x1B*b0Va\x1B*b0Vb\x1B*b0Vc\x1B*rC", false},
        {"repeated rows over the budget",
         "\x1B*b2M\x1B*b2W\xC1"
         "a" +
             repeatedRows(40) + "\x1B*rC",
         false},
    };
    for (const Case& c : cases) {
        Bytes bytes = inRaster(c.body);
        sim::VolqDocument document;
        std::string error;
        EXPECT_EQ(sim::decodeVolq(bytes.data(), bytes.size(), &document, &error, limits),
                  c.accepted)
            << c.name << ": " << error;
    }

    // A huge row offset advances the position without holding any rows.
    Bytes skip = inRaster("\x1B*b2147483647Y\x1B*rC");
    sim::VolqDocument document;
    std::string error;
    // No limits are passed, so this runs with the decoder's defaults. 2147483647 is the largest
    // signed 32-bit value: the height must reach it without overflowing, and the empty row list
    // shows that no blank rows were stored for the skipped part.
    ASSERT_TRUE(sim::decodeVolq(skip.data(), skip.size(), &document, &error)) << error;
    EXPECT_EQ(document.images.at(0).height, 2147483647);
    EXPECT_TRUE(document.images[0].rows.empty());
}

} // namespace
