// Chart settings, patch data and the page layout: the worked layouts, the
// unit rules, the order maps and the refusals.
#include "c_mchart.h"
#include "chart_support.h"
#include "lmxcdl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// A chart is taken through its stages: settings first, then patch data that must match them, then
// the page layout worked out from areas, patch sizes and resolution. Refusals are checked by
// result code, and layouts against pixel numbers that can be recomputed by hand. The unit
// conversions and order maps are also called directly, which helps to tell a rounding error from a
// layout error. Zero resolution counts as a bad argument, while a non-zero one outside 30 to 1200
// has its own code.
TEST(ChartSetting, RefusalsAndLimits) {
    struct Case {
        const char* what;
        cdlPAreaStruct a;
        LMXCDL_RESULT expect;
    };
    // The margin is taken off both sides of a patch. At the usual patch height of 110, a margin of
    // 54 leaves 2 while 55 leaves nothing. With patches 900 tall it is the width that gives out: 2
    // * 61 = 122 is more than 116.
    const Case cases[] = {
        {"worked area", area(300), LMXCDL_OK},
        {"29 dpi", area(300, 6100, 36000, 29), LMXCDL_CHART_RESOLUTION},
        {"1201 dpi", area(300, 6100, 36000, 1201), LMXCDL_CHART_RESOLUTION},
        {"30 dpi", area(300, 6100, 36000, 30), LMXCDL_OK},
        {"1200 dpi", area(300, 6100, 36000, 1200), LMXCDL_OK},
        {"corner 8 upwards", area(300, 6100, 36000, 300, 8, 2), LMXCDL_CHART_BAD_ARGUMENT},
        {"margin 54", area(300, 6100, 36000, 300, 8, 4, 54), LMXCDL_OK},
        {"margin 55", area(300, 6100, 36000, 300, 8, 4, 55), LMXCDL_CHART_BAD_ARGUMENT},
        {"margin 61 with tall patches", area(300, 6100, 36000, 300, 8, 4, 61, 116, 900),
         LMXCDL_CHART_BAD_ARGUMENT},
        {"no patches", area(0), LMXCDL_CHART_BAD_ARGUMENT},
        {"zero width", area(300, 0), LMXCDL_CHART_BAD_ARGUMENT},
        {"zero resolution", area(300, 6100, 36000, 0), LMXCDL_CHART_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        Chart chart;
        EXPECT_EQ(LMXCDL_SetMChartSetting(chart.h, c.a), c.expect) << c.what;
    }
    EXPECT_EQ(LMXCDL_SetMChartSetting(nullptr, area(300)), LMXCDL_CHART_BAD_ARGUMENT);
}

TEST(ChartData, CheckedInOrder) {
    Chart c;
    auto rgb = rgbPatches(10);
    std::vector<cdlCMYK> cmyk(10, cdlCMYK{10, 20, 30, 40});
    std::vector<double> six(60, 50.0);
    // Data needs a setting first, because the setting's patch count is what the number of records
    // is checked against; 9 records for 10 patches are refused below.
    EXPECT_EQ(LMXCDL_SetMChartData_RGB(c.h, rgb.data(), 10), LMXCDL_CHART_NO_SETTING);
    ASSERT_EQ(LMXCDL_SetMChartSetting(c.h, area(10)), LMXCDL_OK);
    EXPECT_EQ(LMXCDL_SetMChartData_RGB(c.h, rgb.data(), 9), LMXCDL_CHART_BAD_ARGUMENT);
    EXPECT_EQ(LMXCDL_SetMChartData_RGB(c.h, nullptr, 10), LMXCDL_CHART_BAD_ARGUMENT);
    // Three channels are too few for this call, even though the buffer holds enough numbers. The
    // accepted call further down reads all 60 values as 10 patches of 6.
    EXPECT_EQ(LMXCDL_SetMChartData_CMYK_ALPHA(c.h, six.data(), 3, 10), LMXCDL_CHART_FEW_CHANNELS);
    EXPECT_EQ(LMXCDL_SetMChartData_RGB(c.h, rgb.data(), 10), LMXCDL_OK);
    EXPECT_EQ(LMXCDL_SetMChartData_CMYK(c.h, cmyk.data(), 10), LMXCDL_OK);
    EXPECT_EQ(LMXCDL_SetMChartData_CMYK_ALPHA(c.h, six.data(), 6, 10), LMXCDL_OK);
    // A colour no integer can hold is refused, not converted.
    rgb[3].G = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(LMXCDL_SetMChartData_RGB(c.h, rgb.data(), 10), LMXCDL_CHART_BAD_ARGUMENT);
    // 1e300 is finite, so a test for NaN alone would let it through, and converting it to an
    // integer is undefined in C++.
    rgb[3].G = 1e300;
    EXPECT_EQ(LMXCDL_SetMChartData_RGB(c.h, rgb.data(), 10), LMXCDL_CHART_BAD_ARGUMENT);

    cdlMChartStruct rec[1];
    // Setting and data do not create a layout by themselves. The null record on the next line gets
    // the argument error instead, so the pointer is checked before the layout.
    EXPECT_EQ(LMXCDL_GetMChartData(c.h, rec, 0), LMXCDL_CHART_NO_LAYOUT);
    EXPECT_EQ(LMXCDL_GetMChartData(c.h, nullptr, 0), LMXCDL_CHART_BAD_ARGUMENT);
    uint64_t size = 0;
    EXPECT_EQ(LMXCDL_GetPageSize(c.h, 0, &size), LMXCDL_CHART_NO_LAYOUT);
}

TEST(ChartLayout, UnitRules) {
    using namespace cdl::chart;
    // Sizes are in tenths of a millimetre, 254 to the inch. Patches are rounded: 110 * 300 / 254 =
    // 129.9 becomes 130. Areas are cut off so that they never exceed the space given: 6100 * 300 /
    // 254 = 7204.7 becomes 7204.
    EXPECT_EQ(patch_to_px(116, 300), 137u);
    EXPECT_EQ(patch_to_px(110, 300), 130u);
    EXPECT_EQ(*area_to_px(6100, 300), 7204u);
    EXPECT_EQ(*area_to_px(36000, 300), 42519u);
    EXPECT_FALSE(area_to_px(4000000, 1200).has_value()); // the 32-bit product would wrap
    // Halves are rounded away from zero, so both signs behave alike.
    EXPECT_EQ(round_dbl(-2.5), -3.0);
    EXPECT_EQ(round_dbl(2.5), 3.0);
    // The bar width is not proportional to the resolution: 150 dpi gives 630, not half of 1276.
    // The height is, with 92, 184 and 736.
    EXPECT_EQ(getposbar_width(300), 1276u);
    EXPECT_EQ(getposbar_width(150), 630u);
    EXPECT_EQ(getposbar_width(1200), 5104u);
    EXPECT_EQ(getposbar_height(300), 184u);
    EXPECT_EQ(getposbar_height(150), 92u);
    EXPECT_EQ(getposbar_height(1200), 736u);
}

// The worked layouts, through LMXCDL_CalcTiffInfoEx in pixels.
TEST(ChartLayout, WorkedLayouts) {
    struct Case {
        const char* what;
        cdlPAreaStruct a;
        uint32_t bar;
        std::vector<uint32_t> rows;
        std::vector<uint32_t> heights;
        uint32_t width;
        uint32_t columns;
    };
    // For 3000 patches in 51 columns 59 rows are needed. A height of 3000 is 3543 pixels; less the
    // bar of 184 that leaves 3359, or 25 rows of 130, so the pages hold 25, 25 and 9 rows and a
    // full page is 25 * 130 + 184 = 3434 high. Without the bar 27 rows fit. The column count is
    // one below what the width could hold: 7204 / 137 gives 52, and 51 are used.
    const Case cases[] = {
        {"300 patches", area(300), 1, {6}, {964}, 7123, 51},
        {"3000 patches, bar", area(3000, 6100, 3000), 1, {25, 25, 9}, {3434, 3434, 1354}, 7123, 51},
        {"3000 patches, no bar",
         area(3000, 6100, 3000),
         0,
         {27, 27, 5},
         {3510, 3510, 650},
         7123,
         51},
        {"narrow area", area(10, 400), 1, {5}, {5 * 130 + 184}, 1276, 2},
    };
    for (const Case& c : cases) {
        Chart chart;
        uint32_t pages = 0;
        // The first call passes no records and only asks for the page count; the second fills one
        // record per page, so the vector must be sized in between.
        ASSERT_EQ(LMXCDL_CalcTiffInfoEx(chart.h, c.a, 0, c.bar, &pages, nullptr, nullptr),
                  LMXCDL_OK)
            << c.what;
        ASSERT_EQ(pages, c.rows.size()) << c.what;
        std::vector<cdlMChartStruct> recs(pages);
        ASSERT_EQ(LMXCDL_CalcTiffInfoEx(chart.h, c.a, 0, c.bar, &pages, recs.data(), nullptr),
                  LMXCDL_OK);
        for (uint32_t p = 0; p < pages; ++p) {
            EXPECT_EQ(recs[p].rows, c.rows[p]) << c.what << " page " << p;
            EXPECT_EQ(recs[p].imageHeight, c.heights[p]) << c.what << " page " << p;
            EXPECT_EQ(recs[p].imageWidth, c.width) << c.what;
            EXPECT_EQ(recs[p].columns, c.columns) << c.what;
            // This is the patch count of the whole chart, repeated on each page, not the number of
            // patches on that page.
            EXPECT_EQ(recs[p].patchCount, c.a.patchCount);
            EXPECT_EQ(recs[p].patchWidth, 137u);
            EXPECT_EQ(recs[p].patchHeight, 130u);
        }
    }
    Chart chart;
    uint32_t cols = 0;
    EXPECT_EQ(LMXCDL_GetPatchWCountByWidth(chart.h, 6100, 116, 300, &cols), LMXCDL_OK);
    EXPECT_EQ(cols, 51u);
    EXPECT_EQ(LMXCDL_GetPatchWCountByWidth(chart.h, 6100, 116, 300, nullptr),
              LMXCDL_CHART_BAD_ARGUMENT);
    cdlMChartStruct w{};
    // The marker value shows that the width calculation does not touch the row count.
    w.rows = 77;
    ASSERT_EQ(LMXCDL_CalcTiffWidthInfo(chart.h, 400, 116, 300, 0, &w), LMXCDL_OK);
    EXPECT_EQ(w.imageWidth, 1276u); // the bar is wider than two columns
    EXPECT_EQ(w.columns, 2u);
    EXPECT_EQ(w.rows, 77u); // left as it was
    ASSERT_EQ(LMXCDL_CalcTiffWidthInfo(chart.h, 6100, 116, 300, 1, &w), LMXCDL_OK);
    // With the unit argument at 1 the width comes back in tenths of a millimetre, cut off: 7123 *
    // 254 / 300 = 6030.8 gives 6030. The patch width is the 116 passed in; converting 137 pixels
    // back would give 115.
    EXPECT_EQ(w.imageWidth, uint32_t(7123 * 2.54 * 100.0 / 300));
    EXPECT_EQ(w.patchWidth, 116u);
}

TEST(ChartLayout, ExtraPixelAt1200DpiAndNoRowRefusals) {
    Chart chart;
    cdlPAreaStruct a = area(10, 6100, 36000, 1200, 8, 4, 0, 116, 220);
    uint32_t pages = 0;
    cdlMChartStruct rec{};
    // 220 * 1200 / 254 is 1039.4, which rounds to 1039. The full layout reports one pixel more at
    // this resolution, while the height calculation below reports the plain 1039.
    ASSERT_EQ(LMXCDL_CalcTiffInfoEx(chart.h, a, 0, 1, &pages, &rec, nullptr), LMXCDL_OK);
    EXPECT_EQ(rec.patchHeight, 1040u);
    ASSERT_EQ(LMXCDL_CalcTiffHeightInfo(chart.h, 36000, 220, 10, 5, 1200, 0, 1, &pages, &rec),
              LMXCDL_OK);
    EXPECT_EQ(rec.patchHeight, 1039u);
    // Ten patches in five columns make two rows. The column count of 0 replaces the one the full
    // layout had put into the same record.
    EXPECT_EQ(rec.rows, 2u);
    EXPECT_EQ(rec.columns, 0u);

    // A height that holds no patch row once the bar is taken off.
    cdlPAreaStruct low = area(10, 6100, 170);
    // A height of 170 is 200 pixels at 300 dpi. Less the bar of 184 that leaves 16, far below one
    // patch of 130.
    EXPECT_EQ(LMXCDL_CalcTiffInfoEx(chart.h, low, 0, 1, &pages, nullptr, nullptr),
              LMXCDL_CHART_BAD_ARGUMENT);
    EXPECT_EQ(LMXCDL_CalcTiffHeightInfo(chart.h, 170, 110, 10, 5, 300, 0, 1, &pages, nullptr),
              LMXCDL_CHART_BAD_ARGUMENT);
    EXPECT_EQ(LMXCDL_CalcTiffInfoEx(chart.h, area(10), 2, 1, &pages, nullptr, nullptr),
              LMXCDL_CHART_BAD_ARGUMENT);
    EXPECT_EQ(LMXCDL_CalcTiffInfoEx(chart.h, area(10), 0, 1, nullptr, nullptr, nullptr),
              LMXCDL_CHART_BAD_ARGUMENT);
}

TEST(ChartLayout, OrderMaps) {
    using cdl::chart::setpatchmap;
    // Read in lines of three, mode 1 numbers the patches downwards: 0, 1, 2, 3 stand under each
    // other. Mode 7 is the same list backwards, as mode 6 is for mode 0.
    EXPECT_EQ(setpatchmap(1, 12, 3), (std::vector<uint32_t>{0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11}));
    EXPECT_EQ(setpatchmap(7, 12, 3), (std::vector<uint32_t>{11, 7, 3, 10, 6, 2, 9, 5, 1, 8, 4, 0}));
    EXPECT_EQ(setpatchmap(0, 6, 3), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(setpatchmap(6, 6, 3), (std::vector<uint32_t>{5, 4, 3, 2, 1, 0}));
    // Every mode is a permutation of the slots.
    for (int mode = 0; mode < 8; ++mode) {
        // Sorting a permutation of 20 slots gives 0 to 19. A repeated number would mean one patch
        // placed twice and another left out.
        std::vector<uint32_t> m = setpatchmap(mode, 20, 4);
        std::sort(m.begin(), m.end());
        for (uint32_t i = 0; i < 20; ++i) {
            EXPECT_EQ(m[i], i) << "mode " << mode;
        }
    }
    EXPECT_EQ(cdl::chart::order_mode(1, 2), 7);
    // Corner 8 with direction 2 has no order mode; it is the pair that the setting call refuses as
    // a bad argument.
    EXPECT_EQ(cdl::chart::order_mode(8, 2), -1);
}

TEST(ChartExports, EveryExportRefusesNullHandle) {
    cdlRGB rgb{};
    cdlCMYK cmyk{};
    double v[4] = {};
    cdlMChartStruct rec{};
    uint32_t n = 0;
    uint64_t size = 0;
    cdlPosition band{0, 0, 1};
    uint8_t byte = 0;
    const std::vector<std::function<LMXCDL_RESULT()>> calls = {
        [&] { return LMXCDL_SetMChartSetting(nullptr, area(1)); },
        [&] { return LMXCDL_SetMChartData_RGB(nullptr, &rgb, 1); },
        [&] { return LMXCDL_SetMChartData_CMYK(nullptr, &cmyk, 1); },
        [&] { return LMXCDL_SetMChartData_CMYK_ALPHA(nullptr, v, 4, 1); },
        [&] { return LMXCDL_GetMChartData(nullptr, &rec, 0); },
        [&] { return LMXCDL_GetPatchWCountByWidth(nullptr, 6100, 116, 300, &n); },
        [&] { return LMXCDL_CalcTiffWidthInfo(nullptr, 6100, 116, 300, 0, &rec); },
        [&] { return LMXCDL_CalcTiffHeightInfo(nullptr, 3000, 110, 10, 5, 300, 0, 1, &n, &rec); },
        [&] { return LMXCDL_CalcTiffInfoEx(nullptr, area(1), 0, 1, &n, &rec, nullptr); },
        [&] { return LMXCDL_GetPageSize(nullptr, 0, &size); },
        [&] { return LMXCDL_CreateTiffEx(nullptr, "/tmp/x", &n, 1, nullptr, 0); },
        [&] { return LMXCDL_CreateTiff_M(nullptr, nullptr, &size, &n, 1); },
        [&] { return LMXCDL_CreateChartToBuffer(nullptr, 1, nullptr, &band, &byte, &n); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        // The number in the message is the zero-based position in the list above.
        EXPECT_EQ(calls[i](), LMXCDL_CHART_BAD_ARGUMENT) << "call " << i;
    }
    LMXCDL_DeleteMChartInstance(nullptr); // ignored
}

} // namespace
