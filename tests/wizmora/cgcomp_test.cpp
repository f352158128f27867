// Row compressors of the label raster: the worked examples as goldens, and
// random rows encoded and decoded back by the simulated printer's decoders.
#include "cgComp.h"
#include "volqStream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

namespace sim = orv::sim::jobs;
using Bytes = std::vector<uint8_t>;

// A state that frees its seed rows when the test ends.
struct State {
    CgCompState s{};
    // Gtest's ASSERT macros cannot be used in a constructor, so a failed set-up is only recorded
    // and the test runs on.
    State(int32_t rowLength, int32_t method, int32_t planes) {
        EXPECT_TRUE(CgCompInitialize(&s, rowLength, method, planes));
    }
    ~State() { CgCompTerminate(&s); }
    // With the seed row method the state remembers each plane's last row, so the order of calls
    // decides the output.
    Bytes encode(const Bytes& row, int32_t plane, int32_t planes) {
        // The spare byte keeps the buffer non-empty even if the maximum size is 0.
        Bytes out(static_cast<size_t>(CgCompGetCompressMaxSize(&s)) + 1);
        int32_t n =
            s.encoder(&s, out.data(), row.data(), plane, planes, static_cast<int32_t>(row.size()));
        // A refusal comes back as -1; the clamp below keeps it from turning into a huge size_t in
        // resize.
        EXPECT_GE(n, 0);
        out.resize(static_cast<size_t>(std::max(n, 0)));
        return out;
    }
};

// Each call gets a new state sized to its own row, so no earlier row can influence the result.
Bytes packed(const Bytes& row) {
    State st(static_cast<int32_t>(row.size()), CGCOMP_METHOD_PACKBITS, 1);
    return st.encode(row, 0, 1);
}

TEST(CgComp, PackBitsExamples) {
    struct Case {
        Bytes row;
        Bytes expected;
    };
    Bytes long130(130, 0x61);
    Bytes fivePairs; // 61 then pairs: pairs join the open literal
    fivePairs.push_back(0x61);
    for (uint8_t v = 0x62; v < 0x67; ++v)
        fivePairs.insert(fivePairs.end(), {v, v});
    // A control byte up to 0x7F announces that many plus one literal bytes; from 0x81 on, the next
    // byte repeats 257 minus the control value times. So 0xFE means three copies, and 130 equal
    // bytes split into 128 (0x81) and 2 (0xFF). Single bytes do not share a literal, but a pair
    // joins one already open: 61 62 62 becomes 02 61 62 62.
    const Case cases[] = {
        {{}, {}},
        {{0x61, 0x62, 0x63}, {0x00, 0x61, 0x00, 0x62, 0x00, 0x63}},
        {{0x61, 0x62, 0x62, 0x63}, {0x02, 0x61, 0x62, 0x62, 0x00, 0x63}},
        {{0x61, 0x61, 0x61, 0x62}, {0xFE, 0x61, 0x00, 0x62}},
        {long130, {0x81, 0x61, 0xFF, 0x61}},
        {Bytes(129, 0x61), {0x81, 0x61, 0x00, 0x61}},
        {{0x62, 0x62, 0x61}, {0xFF, 0x62, 0x00, 0x61}},
        {fivePairs, {0x0A, 0x61, 0x62, 0x62, 0x63, 0x63, 0x64, 0x64, 0x65, 0x65, 0x66, 0x66}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(packed(c.row), c.expected) << "row of " << c.row.size();
}

TEST(CgComp, PairsFillALiteralToItsLimitThenStartANewOne) {
    // 0x61 then 70 distinct pairs: the literal takes pairs while it holds
    // at most 126 bytes, so it closes at 127; the 64th pair opens a new
    // literal that the remaining six pairs join.
    Bytes row{0x01};
    for (int i = 0; i < 70; ++i)
        row.insert(row.end(), {static_cast<uint8_t>(2 + i), static_cast<uint8_t>(2 + i)});
    // The row has 141 bytes. They come out as 1 + 127 and 1 + 14 bytes, 143 in all, with the
    // second control byte at index 128.
    Bytes out = packed(row);
    EXPECT_EQ(out[0], 126); // 1 + 63 pairs = 127 bytes
    EXPECT_EQ(out[128], 13);
    EXPECT_EQ(out.size(), 143u);
    Bytes decoded;
    ASSERT_TRUE(sim::unpackBits(out.data(), out.size(), &decoded, 1 << 16));
    EXPECT_EQ(decoded, row);
}

// The top three bits of a command hold the number of new bytes less one, the low five the distance
// from the previous change. A distance of 31 or more goes on in extra bytes, and 255 asks for
// another: 300 = 31 + 255 + 14 gives 1F FF 0E, while exactly 31 still needs a 00. Ten changed
// bytes need two commands, eight (E0) and two (20).
TEST(CgComp, SeedRowExamples) {
    struct Case {
        size_t changedFrom;
        size_t changedCount;
        Bytes expectedPrefix; // command bytes before or between the new bytes
        size_t expectedLength;
    };
    // Row of 400 zero bytes after a zero seed; change some bytes to 0x55.
    const Case cases[] = {
        {40, 1, {0x1F, 0x09, 0x55}, 3},
        {300, 1, {0x1F, 0xFF, 0x0E, 0x55}, 4},
        {0, 10, {0xE0, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x20, 0x55, 0x55}, 12},
        {30, 1, {0x1E, 0x55}, 2},
        {31, 1, {0x1F, 0x00, 0x55}, 3},
        {286, 1, {0x1F, 0xFF, 0x00, 0x55}, 4},
    };
    for (const Case& c : cases) {
        State st(400, CGCOMP_METHOD_SEEDROW, 1);
        Bytes zero(400, 0);
        Bytes first = st.encode(zero, 0, 1);
        // 400 zeros are three runs of 128 and one of 16, as 257 - 0xF1 = 16.
        EXPECT_EQ(first, (Bytes{0x81, 0, 0x81, 0, 0x81, 0, 0xF1, 0})); // PackBits first row
        Bytes row = zero;
        for (size_t i = 0; i < c.changedCount; ++i)
            row[c.changedFrom + i] = 0x55;
        Bytes out = st.encode(row, 0, 1);
        // The whole output is compared, so the unchanged tail after the last new byte must produce
        // nothing.
        EXPECT_EQ(out, c.expectedPrefix) << "change at " << c.changedFrom;
        EXPECT_EQ(out.size(), c.expectedLength);
    }
}

TEST(CgComp, FirstRowOfEveryPlaneIsPackBitsAndRepeatsAreEmpty) {
    State st(16, CGCOMP_METHOD_SEEDROW, 3);
    Bytes row(16, 0x11);
    for (int32_t p = 0; p < 3; ++p)
        EXPECT_EQ(st.encode(row, p, 3), (Bytes{0xF1, 0x11})) << "plane " << p;
    // Every plane is now compared with its own seed. An unchanged row gives length 0, which is a
    // valid result and distinct from the -1 of a refusal.
    for (int32_t p = 0; p < 3; ++p)
        EXPECT_TRUE(st.encode(row, p, 3).empty()) << "plane " << p;
}

TEST(CgComp, RefusesRowsPastTheOutputOrSeedSize) {
    State seed(8, CGCOMP_METHOD_SEEDROW, 2);
    Bytes longRow(9, 1);
    Bytes out(64);
    EXPECT_EQ(CgCompSeedrow(&seed.s, out.data(), longRow.data(), 0, 2, 9), -1);
    // The length fits here; plane 2 is refused because two planes are numbered 0 and 1.
    EXPECT_EQ(CgCompSeedrow(&seed.s, out.data(), longRow.data(), 2, 2, 8), -1);
    CgCompState bad{};
    EXPECT_FALSE(CgCompInitialize(&bad, 8, 3, 8));
    EXPECT_FALSE(CgCompInitialize(&bad, 8, 1, 1));
    State none(8, CGCOMP_METHOD_NONE, 1);
    EXPECT_EQ(CgCompGetCompressMaxSize(&none.s), 8);
    EXPECT_EQ(none.encode(Bytes(8, 7), 0, 1), Bytes(8, 7));
    EXPECT_EQ(CgCompNone(&none.s, out.data(), longRow.data(), 0, 1, 9), -1);
}

TEST(CgComp, RandomRowsRoundTripThroughThePrintersDecoder) {
    // The fixed seed makes a failing block come back on every run.
    std::mt19937 random(19);
    constexpr int32_t kPlanes = 3;
    for (int block = 0; block < 40; ++block) {
        // Lengths run from 0 to 699, so empty rows occur as well as offsets that need two extra
        // bytes (286 and up).
        const int32_t length = static_cast<int32_t>(random() % 700);
        State st(length, CGCOMP_METHOD_SEEDROW, kPlanes);
        std::vector<Bytes> seeds(kPlanes);
        Bytes row(static_cast<size_t>(length));
        for (auto& v : row)
            v = static_cast<uint8_t>(random() % 3 == 0 ? random() : 0);
        for (int r = 0; r < 12; ++r) {
            for (int32_t p = 0; p < kPlanes; ++p) {
                // Sparse changes so long offsets and short runs both occur;
                // some rows are shorter than the seed.
                Bytes next = row;
                // The base row itself never changes, so two full rows in succession differ in at
                // most 11 + 11 places.
                const int32_t changes = static_cast<int32_t>(random() % 12);
                for (int32_t c = 0; c < changes && length > 0; ++c)
                    next[random() % static_cast<size_t>(length)] = static_cast<uint8_t>(random());
                // Rows 4 and 9 are cut, possibly to nothing. Row 0 never is, so every plane starts
                // with a full-length seed.
                if (r % 5 == 4 && !next.empty())
                    next.resize(random() % next.size());
                Bytes out = st.encode(next, p, kPlanes);
                // Twice the row is the worst case of PackBits here: a control byte for every
                // single byte.
                ASSERT_LE(out.size(), 2 * next.size());
                if (r == 0) {
                    Bytes decoded;
                    ASSERT_TRUE(sim::unpackBits(out.data(), out.size(), &decoded, 1 << 16));
                    EXPECT_EQ(decoded, next);
                    seeds[p] = decoded;
                } else {
                    Bytes decoded = seeds[p];
                    ASSERT_TRUE(sim::applyDeltaRow(out.data(), out.size(), &decoded, 1 << 16));
                    // After a cut row the seed is short. Zeros past its end count as unchanged and
                    // may be left out of the delta, so they are filled in here.
                    decoded.resize(std::max(decoded.size(), next.size()), 0);
                    EXPECT_EQ(Bytes(decoded.begin(), decoded.begin() + next.size()), next)
                        << "block " << block << " row " << r << " plane " << p;
                    // Storing the row as cut, not the longer decoded one, drops the old tail: the
                    // next row is compared with zeros there.
                    seeds[p] = next;
                }
            }
        }
    }
}

} // namespace
