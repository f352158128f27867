// Chart reference data blocks made by the test kit's generator, decoded back
// to the spectra they were made from; the row flip, the patch strides, the
// header and record checks, and truncated or crafted blocks.
#include "spectrobin.h"
#include "simSpectrobin.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace cdl::refdata;
using printersim::buildSpectrobin;
using printersim::sampleChart;
using printersim::sampleRaw;
using printersim::Spectrobin;
using printersim::SpectrobinChart;

std::array<double, kValuesPerPatch> decoded(const ChartView& v, uint64_t position) {
    std::array<double, kValuesPerPatch> out;
    out.fill(-1);
    decode_patch(v, position, out.data());
    return out;
}

ChartView found(const std::vector<uint8_t>& bytes, uint8_t id) {
    ChartView v;
    const char* trace = nullptr;
    EXPECT_EQ(find_chart(bytes.data(), bytes.size(), id, &v, &trace), kOk) << trace;
    return v;
}

TEST(Spectrobin, GeneratedBlockDecodesToItsSpectra) {
    Spectrobin b;
    b.instrument = "Inline spectro 2";
    b.backing = 2;
    b.temperature = 31;
    b.humidity = 60;
    b.charts = {sampleChart(7, 4, 3), sampleChart(3, 1, 1), sampleChart(9, 5, 2)};
    b.charts[1].illumination = 3;
    b.charts[1].observer = 1;
    b.charts[1].filter = 1;
    const std::vector<uint8_t> bytes = buildSpectrobin(b);
    EXPECT_EQ(check_block_size(bytes.data(), bytes.size()), kOk);

    uint32_t count = 99;
    ASSERT_EQ(list_chart_ids(bytes.data(), bytes.size(), nullptr, &count), kOk);
    ASSERT_EQ(count, 3u);
    uint8_t ids[3] = {};
    ASSERT_EQ(list_chart_ids(bytes.data(), bytes.size(), ids, &count), kOk);
    EXPECT_EQ(ids[0], 7);
    EXPECT_EQ(ids[1], 3);
    EXPECT_EQ(ids[2], 9);

    for (const SpectrobinChart& c : b.charts) {
        SCOPED_TRACE(static_cast<int>(c.id));
        const ChartView v = found(bytes, c.id);
        ASSERT_EQ(v.patchCount, static_cast<uint32_t>(c.columns) * c.rows);
        EXPECT_STREQ(v.instrument, "Inline spectro 2");
        EXPECT_EQ(v.backing, 2);
        EXPECT_EQ(v.temperature, 31);
        EXPECT_EQ(v.humidity, 60);
        EXPECT_EQ(v.illumination, c.illumination);
        EXPECT_EQ(v.observer, c.observer);
        EXPECT_EQ(v.filter, c.filter);
        for (uint32_t p = 0; p < v.patchCount; ++p) {
            const auto values = decoded(v, p);
            for (uint32_t i = 0; i < kValuesPerPatch; ++i) {
                ASSERT_EQ(values[i], sampleRaw(c.id, p, i) / 10000.0) << "patch " << p;
            }
        }
    }
}

// Rows stored bottom-up: on a 3 × 2 grid stored patches 0, 1, 2 are output
// positions 3, 4, 5 and stored 3, 4, 5 are 0, 1, 2. With fewer patches than
// slots the caller gets the first positions of the flipped grid.
TEST(Spectrobin, BottomUpRowsAreFlipped) {
    struct Case {
        uint8_t direction;
        std::optional<uint32_t> patchCount;
        std::vector<uint32_t> storedForPosition;
    };
    const Case cases[] = {
        {0, std::nullopt, {0, 1, 2, 3, 4, 5}},
        {1, std::nullopt, {3, 4, 5, 0, 1, 2}},
        {1, 4u, {3, 4, 5, 0}},
        {0, 2u, {0, 1}},
    };
    for (const Case& c : cases) {
        Spectrobin b;
        b.charts = {sampleChart(5, 3, 2, c.direction)};
        b.charts[0].patchCount = c.patchCount;
        const std::vector<uint8_t> bytes = buildSpectrobin(b);
        const ChartView v = found(bytes, 5);
        ASSERT_EQ(v.patchCount, c.storedForPosition.size());
        for (uint32_t p = 0; p < v.patchCount; ++p) {
            EXPECT_EQ(stored_patch(v, p), c.storedForPosition[p]);
            EXPECT_EQ(decoded(v, p)[0], sampleRaw(5, c.storedForPosition[p], 0) / 10000.0);
        }
    }
}

// Bytes per patch decide how many values a patch gives (at most 31, the rest
// 0) and how far apart patches start (rounded up to even). An odd size is
// accepted while the last patch's values still end inside the patch data; a
// patch of no bytes at all is refused.
TEST(Spectrobin, BytesPerPatch) {
    struct Case {
        uint16_t bpp;
        uint16_t columns;
        uint32_t valuesRead;
        uint32_t code;
    };
    const Case cases[] = {
        {62, 3, 31, kOk},      {40, 3, 20, kOk},    {64, 3, 31, kOk},      {80, 2, 31, kOk},
        {2, 3, 1, kOk},        {0, 3, 0, kBadData}, {1, 3, 0, kOk},        {63, 2, 31, kOk},
        {63, 3, 31, kBadData}, {41, 2, 20, kOk},    {41, 3, 20, kBadData}, {61, 1, 30, kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bpp " << c.bpp << " columns " << c.columns);
        Spectrobin b;
        b.charts = {sampleChart(1, c.columns, 1, 0, c.bpp)};
        const std::vector<uint8_t> bytes = buildSpectrobin(b);
        ChartView v;
        ASSERT_EQ(find_chart(bytes.data(), bytes.size(), 1, &v), c.code);
        if (c.code != kOk) {
            continue;
        }
        EXPECT_EQ(v.valuesInPatch, c.valuesRead);
        for (uint32_t p = 0; p < c.columns; ++p) {
            const auto values = decoded(v, p);
            for (uint32_t i = 0; i < kValuesPerPatch; ++i) {
                const double want = i < c.valuesRead ? sampleRaw(1, p, i) / 10000.0 : 0.0;
                ASSERT_EQ(values[i], want) << "patch " << p << " value " << i;
            }
        }
    }
}

TEST(Spectrobin, RawValuesAreReflectanceTimesTenThousand) {
    Spectrobin b;
    SpectrobinChart c = sampleChart(1, 3, 1);
    c.patches[0][0] = 10000;
    c.patches[1][0] = 0xFFFF;
    c.patches[2][0] = 0;
    b.charts = {c};
    const std::vector<uint8_t> bytes = buildSpectrobin(b);
    const ChartView v = found(bytes, 1);
    EXPECT_EQ(decoded(v, 0)[0], 1.0);
    EXPECT_EQ(decoded(v, 1)[0], 6.5535);
    EXPECT_EQ(decoded(v, 2)[0], 0.0);
}

// A name filling all 32 bytes is cut to 31 characters and terminated.
TEST(Spectrobin, InstrumentNameIsTerminated) {
    Spectrobin b;
    b.instrument = std::string(32, 'N');
    b.charts = {sampleChart(1, 1, 1)};
    const std::vector<uint8_t> bytes = buildSpectrobin(b);
    const ChartView v = found(bytes, 1);
    EXPECT_EQ(std::string(v.instrument), std::string(31, 'N'));
}

// One malformed field per case; every case is refused by both the list (with
// a buffer) and the decoder, and the list writes no identifier.
TEST(Spectrobin, MalformedBlocksAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(Spectrobin&);
        bool listRefuses;
        bool findRefuses;
    };
    const Case cases[] = {
        {"65 charts", [](Spectrobin& b) { b.charts.resize(65, sampleChart(1, 1, 1)); }, true, true},
        {"format 2", [](Spectrobin& b) { b.format = 2; }, true, true},
        {"backing 3", [](Spectrobin& b) { b.backing = 3; }, true, true},
        {"first length off by one", [](Spectrobin& b) { b.charts[0].length = 16 + 62 * 6 + 1; },
         true, true},
        {"direction 2", [](Spectrobin& b) { b.charts[0].direction = 2; }, true, true},
        {"patch count above the grid", [](Spectrobin& b) { b.charts[0].patchCount = 7; }, false,
         true},
        {"later record's length wrong",
         [](Spectrobin& b) {
             b.charts.push_back(sampleChart(8, 1, 1));
             b.charts[1].length = 5;
         },
         true, false},
        {"more charts announced than present", [](Spectrobin& b) { b.chartCount = 2; }, true,
         false},
        // 4096 × 4096 × 256 is 2^32: a 32-bit sum 16 + that would wrap to 16.
        {"grid product wrapping 32 bits",
         [](Spectrobin& b) {
             b.charts[0] = sampleChart(4, 0, 0);
             b.charts[0].columns = 4096;
             b.charts[0].rows = 4096;
             b.charts[0].bytesPerPatch = 256;
             b.charts[0].length = 16;
             b.charts[0].patchCount = 1;
             b.charts[0].dataBytes = 0;
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spectrobin b;
        b.charts = {sampleChart(4, 3, 2)};
        c.spoil(b);
        const std::vector<uint8_t> bytes = buildSpectrobin(b);
        uint32_t count = 0;
        const uint32_t listed = list_chart_ids(bytes.data(), bytes.size(), nullptr, &count);
        uint8_t ids[70] = {};
        if (listed == kOk) {
            const uint32_t rc = list_chart_ids(bytes.data(), bytes.size(), ids, &count);
            EXPECT_EQ(rc, c.listRefuses ? kBadData : kOk);
            if (rc != kOk) {
                EXPECT_EQ(ids[0], 0);
            }
        } else {
            EXPECT_TRUE(c.listRefuses);
        }
        ChartView v;
        EXPECT_EQ(find_chart(bytes.data(), bytes.size(), 4, &v), c.findRefuses ? kBadData : kOk);
    }
}

TEST(Spectrobin, ListArguments) {
    Spectrobin b;
    b.charts = {sampleChart(4, 1, 1), sampleChart(6, 1, 1)};
    const std::vector<uint8_t> bytes = buildSpectrobin(b);
    uint8_t ids[3] = {0xEE, 0xEE, 0xEE};
    uint32_t count = 3;
    EXPECT_EQ(list_chart_ids(bytes.data(), bytes.size(), ids, &count), kBadData);
    EXPECT_EQ(ids[0], 0xEE);
    EXPECT_EQ(list_chart_ids(bytes.data(), bytes.size(), ids, nullptr), kBadData);
    count = 5;
    EXPECT_EQ(list_chart_ids(nullptr, kUnknownSize, ids, &count), kBadData);
    EXPECT_EQ(count, 0u);

    ChartView v;
    const char* trace = nullptr;
    EXPECT_EQ(find_chart(bytes.data(), bytes.size(), 5, &v, &trace), kBadData);
    EXPECT_STREQ(trace, "No data!");
    EXPECT_EQ(find_chart(nullptr, kUnknownSize, 4, &v), kBadData);

    Spectrobin empty;
    empty.charts = {sampleChart(4, 1, 1)};
    empty.chartCount = 0;
    const std::vector<uint8_t> none = buildSpectrobin(empty);
    count = 7;
    EXPECT_EQ(list_chart_ids(none.data(), none.size(), nullptr, &count), kOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(find_chart(none.data(), none.size(), 4, &v), kBadData);
}

// Every proper prefix of a good block is refused wherever the size is known;
// under the sanitizers this also shows that nothing is read past the end.
TEST(Spectrobin, TruncatedBlocksAreRefused) {
    Spectrobin b;
    b.charts = {sampleChart(2, 2, 2), sampleChart(3, 3, 1, 1, 40)};
    const std::vector<uint8_t> bytes = buildSpectrobin(b);
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        // An exact-size copy so that a read past n is a heap overflow.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        const uint8_t* data = cut.empty() ? bytes.data() : cut.data();
        EXPECT_EQ(check_block_size(data, n), kBadData);
        uint32_t count = 2;
        uint8_t ids[2];
        EXPECT_EQ(list_chart_ids(data, n, ids, &count), kBadData);
        ChartView v;
        EXPECT_EQ(find_chart(data, n, 3, &v), kBadData);
    }
    EXPECT_EQ(check_block_size(bytes.data(), bytes.size()), kOk);
}

} // namespace
