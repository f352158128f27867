// The chart reference data exports as the wizard calls them, on blocks made
// by the test kit's generator: list, count query, full decode, and the
// counts-only and refusal paths.
#include "lmxcdl.h"
#include "simSpectrobin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using printersim::buildSpectrobin;
using printersim::sampleChart;
using printersim::sampleRaw;
using printersim::Spectrobin;

// Builds the block that the tests below decode. Block-wide readings sit beside per-chart ones, and
// the two charts differ in id, grid, row order and bytes per patch, so a decoder that mixes up the
// charts or their settings gives wrong results.
Spectrobin twoCharts() {
    Spectrobin b;
    b.instrument = "Unit 7";
    b.backing = 2;
    b.temperature = 28;
    b.humidity = 51;
    b.charts = {sampleChart(12, 3, 2, 1), sampleChart(4, 2, 2, 0, 40)};
    b.charts[0].illumination = 3;
    b.charts[0].observer = 1;
    b.charts[0].filter = 1;
    // Three patches in a 2 × 2 grid leave the last slot empty; the decode must then report 3
    // patches, not 4.
    b.charts[1].patchCount = 3;
    return b;
}

TEST(RefdataExports, WizardCallingOrder) {
    const Spectrobin b = twoCharts();
    const std::vector<uint8_t> block = buildSpectrobin(b);

    // The count goes both ways: a call without an id array stores the number of charts, and the
    // next call passes that number back with an array of the same size.
    uint32_t count = 0;
    ASSERT_EQ(LMXCDL_GetMChartIDList(block.data(), nullptr, &count), LMXCDL_OK);
    ASSERT_EQ(count, 2u);
    std::vector<uint8_t> ids(count);
    ASSERT_EQ(LMXCDL_GetMChartIDList(block.data(), ids.data(), &count), LMXCDL_OK);
    EXPECT_EQ(ids, (std::vector<uint8_t>{12, 4}));

    // Output position -> stored patch of each chart: chart 12 is stored
    // bottom-up, chart 4 top-down with one empty slot.
    const std::vector<std::vector<uint32_t>> stored = {{3, 4, 5, 0, 1, 2}, {0, 1, 2}};
    for (size_t c = 0; c < ids.size(); ++c) {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(static_cast<int>(ids[c]));
        uint32_t patches = 0, values = 0;
        // With neither records nor sensor this only asks for the sizes, which the buffers below
        // are allocated from.
        ASSERT_EQ(LMXCDL_GetSpectrorefByMChartID(block.data(), ids[c], nullptr, &patches, &values,
                                                 nullptr),
                  LMXCDL_OK);
        ASSERT_EQ(patches, stored[c].size());
        ASSERT_EQ(values, 31u);
        // Filled with -1 so that a value the decoder never wrote can't pass for the 0.0 expected
        // past the end of a short patch.
        std::vector<std::vector<double>> room(patches, std::vector<double>(values, -1));
        std::vector<cdlSPECTRO_REF> records(patches);
        for (uint32_t p = 0; p < patches; ++p) {
            // The records only point into room, so room must keep its size and outlive them.
            records[p].values = room[p].data();
        }
        cdlSensorInfo sensor{};
        ASSERT_EQ(LMXCDL_GetSpectrorefByMChartID(block.data(), ids[c], records.data(), &patches,
                                                 &values, &sensor),
                  LMXCDL_OK);
        EXPECT_STREQ(sensor.instrument, "Unit 7");
        EXPECT_EQ(sensor.backing, 2);
        EXPECT_EQ(sensor.temperature, 28);
        EXPECT_EQ(sensor.humidity, 51);
        EXPECT_EQ(sensor.illumination, b.charts[c].illumination);
        EXPECT_EQ(sensor.observer, b.charts[c].observer);
        EXPECT_EQ(sensor.filter, b.charts[c].filter);
        // Stored values take two bytes each. Chart 4 has 40 bytes per patch, so 20 values;
        // positions 20 to 30 of its 31 must come back as 0.0.
        const uint32_t valuesInPatch = b.charts[c].bytesPerPatch / 2;
        for (uint32_t p = 0; p < patches; ++p) {
            EXPECT_EQ(records[p].start, 400);
            EXPECT_EQ(records[p].end, 700);
            EXPECT_EQ(records[p].step, 10);
            for (uint32_t i = 0; i < 31; ++i) {
                const double want =
                    i < valuesInPatch ? sampleRaw(ids[c], stored[c][p], i) / 10000.0 : 0.0;
                ASSERT_EQ(room[p][i], want) << "position " << p << " value " << i;
            }
        }
    }
}

// With the record array or the sensor record missing, only the counts are
// stored; nothing else of the caller's is touched.
TEST(RefdataExports, CountsOnlyWithoutRecordsOrSensor) {
    const std::vector<uint8_t> block = buildSpectrobin(twoCharts());
    std::vector<double> room(31, -1);
    // One record is enough although chart 12 has six patches, because without a sensor record no
    // record may be filled.
    cdlSPECTRO_REF record{1, 2, 3, room.data()};
    cdlSensorInfo sensor{};
    std::memset(&sensor, 0x5A, sizeof sensor);

    uint32_t patches = 0, values = 0;
    EXPECT_EQ(LMXCDL_GetSpectrorefByMChartID(block.data(), 12, &record, &patches, &values, nullptr),
              LMXCDL_OK);
    EXPECT_EQ(patches, 6u);
    EXPECT_EQ(values, 31u);
    EXPECT_EQ(record.start, 1);
    EXPECT_EQ(room[0], -1);

    // Cleared so that the 3 checked below comes from this call and not from the one before.
    patches = values = 0;
    EXPECT_EQ(LMXCDL_GetSpectrorefByMChartID(block.data(), 4, nullptr, &patches, &values, &sensor),
              LMXCDL_OK);
    EXPECT_EQ(patches, 3u);
    EXPECT_EQ(sensor.backing, 0x5A);
}

TEST(RefdataExports, RefusedCallsWriteNothing) {
    const std::vector<uint8_t> good = buildSpectrobin(twoCharts());
    Spectrobin many;
    // All 65 charts carry id 1, the id asked for below, so the refusal comes from the number of
    // charts and not from a failed lookup.
    many.charts.resize(65, sampleChart(1, 1, 1));
    const std::vector<uint8_t> tooMany = buildSpectrobin(many);

    uint32_t patches = 77, values = 77;
    std::vector<double> room(31, -1);
    // Chart 12 needs six records. They can share one buffer because no call here may write values.
    std::vector<cdlSPECTRO_REF> records(6, cdlSPECTRO_REF{0, 0, 0, room.data()});
    cdlSensorInfo sensor{};
    sensor.backing = 9;
    struct Case {
        const char* what;
        const uint8_t* block;
        uint8_t id;
        bool nullPatches, nullValues;
    };
    const Case cases[] = {
        {"patch count pointer NULL", good.data(), 12, true, false},
        {"value count pointer NULL", good.data(), 12, false, true},
        {"block NULL", nullptr, 12, false, false},
        {"no chart with the id", good.data(), 13, false, false},
        {"65 charts", tooMany.data(), 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LMXCDL_GetSpectrorefByMChartID(c.block, c.id, records.data(),
                                                 c.nullPatches ? nullptr : &patches,
                                                 c.nullValues ? nullptr : &values, &sensor),
                  LMXCDL_REFDATA_BAD_ARGUMENT);
    }
    // A record without room for its values is refused before anything is
    // written.
    records[4].values = nullptr;
    // Only the fifth of six records lacks a buffer. A decoder that checked each record just before
    // filling it would already have overwritten room[0].
    EXPECT_EQ(
        LMXCDL_GetSpectrorefByMChartID(good.data(), 12, records.data(), &patches, &values, &sensor),
        LMXCDL_REFDATA_BAD_ARGUMENT);
    // These checks cover the table's calls as well: the 77s, the 9 and the -1 were set once,
    // before the first of them.
    EXPECT_EQ(patches, 77u);
    EXPECT_EQ(values, 77u);
    EXPECT_EQ(sensor.backing, 9);
    EXPECT_EQ(room[0], -1);

    uint8_t ids[70] = {};
    uint32_t count = 5;
    // The array comes with a count of 5 but the block holds 2 charts; the mismatch is refused and
    // no id is written.
    EXPECT_EQ(LMXCDL_GetMChartIDList(good.data(), ids, &count), LMXCDL_REFDATA_BAD_ARGUMENT);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(LMXCDL_GetMChartIDList(good.data(), ids, nullptr), LMXCDL_REFDATA_BAD_ARGUMENT);
    EXPECT_EQ(LMXCDL_GetMChartIDList(tooMany.data(), nullptr, &count), LMXCDL_REFDATA_BAD_ARGUMENT);
    EXPECT_EQ(LMXCDL_GetMChartIDList(nullptr, ids, &count), LMXCDL_REFDATA_BAD_ARGUMENT);
    // Unlike the patch and value counts above, this count does not keep its old value: the 5
    // passed in has become 0 by the end of the refused calls.
    EXPECT_EQ(count, 0u);
}

} // namespace
