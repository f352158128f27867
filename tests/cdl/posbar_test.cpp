// The positioning bar painted line by line: the runs of each segment at
// low resolutions, where the run lengths are truncated, read back from the
// band of a real chart page.
#include "c_mchart.h"
#include "chart_support.h"
#include "lmxcdl.h"
#include "posbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs of one pixel column through the bar, as "W7 B21 ...".
struct BarPage {
    std::vector<uint8_t> lines; // RGB lines of the bar only
    uint32_t width = 0, barX = 0, bh = 0, dpi = 0;

    std::string runs(int segment) const {
        uint32_t x = barX;
        for (int s = 0; s < 16 && cdl::chart::pos_order[s] != segment; ++s) {
            x += cdl::chart::pos_w[cdl::chart::pos_order[s]] * dpi / 300;
        }
        std::string out;
        char kind = 0;
        int n = 0;
        for (uint32_t y = 0; y < bh; ++y) {
            char k = lines[(size_t(y) * width + x) * 3] == 0 ? 'B' : 'W';
            if (k != kind && n) {
                out += std::string(out.empty() ? "" : " ") + kind + std::to_string(n);
                n = 0;
            }
            kind = k;
            ++n;
        }
        out += std::string(out.empty() ? "" : " ") + kind + std::to_string(n);
        return out;
    }
};

BarPage barAt(uint32_t dpi) {
    Chart c;
    cdlPAreaStruct a = area(20, 6100, 3000, dpi);
    EXPECT_EQ(LMXCDL_SetMChartSetting(c.h, a), LMXCDL_OK);
    auto rgb = rgbPatches(20);
    EXPECT_EQ(LMXCDL_SetMChartData_RGB(c.h, rgb.data(), 20), LMXCDL_OK);
    BarPage p;
    p.dpi = dpi;
    p.bh = cdl::chart::getposbar_height(dpi);
    cdlPosition band{0, 0, 1};
    uint32_t bytes = 0;
    EXPECT_EQ(LMXCDL_CreateChartToBuffer(c.h, 1, nullptr, &band, nullptr, &bytes), LMXCDL_OK);
    std::vector<uint8_t> first(bytes);
    EXPECT_EQ(LMXCDL_CreateChartToBuffer(c.h, 1, nullptr, &band, first.data(), &bytes), LMXCDL_OK);
    cdlMChartStruct r{};
    EXPECT_EQ(LMXCDL_GetMChartData(c.h, &r, 0), LMXCDL_OK);
    p.width = r.imageWidth;
    p.barX = r.barX;
    band = {0, r.barY, p.bh};
    bytes = p.width * 3 * p.bh;
    p.lines.resize(bytes);
    EXPECT_EQ(LMXCDL_CreateChartToBuffer(c.h, 1, nullptr, &band, p.lines.data(), &bytes),
              LMXCDL_OK);
    EXPECT_EQ(bytes, p.width * 3 * p.bh);
    return p;
}

TEST(PositioningBar, SegmentRunsAtLowResolutions) {
    struct Case {
        uint32_t dpi;
        int segment;
        const char* runs;
    } cases[] = {
        {150, 3, "W7 B21 W21 B21 W21 B1"},
        {100, 3, "W4 B14 W14 B14 W15"},
        {100, 5, "W1 B14 W14 B14 W14 B4"},
        {100, 1, "W30 B30 W1"},
        {100, 0, "B61"},
        {100, 15, "B61"},
        {300, 0, "B184"},
        {300, 15, "B184"},
        {300, 1, "W92 B92"},
        {300, 14, "B92 W92"},
    };
    for (const Case& c : cases) {
        BarPage p = barAt(c.dpi);
        EXPECT_EQ(p.runs(c.segment), c.runs) << c.dpi << " dpi, segment " << c.segment;
    }
}

TEST(PositioningBar, PlacementOnThePage) {
    BarPage p = barAt(300);
    EXPECT_EQ(p.width, 7123u);
    EXPECT_EQ(p.barX, 2923u);
    // Nothing black outside the bar's columns on any bar line.
    for (uint32_t y = 0; y < p.bh; ++y) {
        EXPECT_EQ(p.lines[(size_t(y) * p.width + p.barX - 1) * 3], 255);
        EXPECT_EQ(p.lines[(size_t(y) * p.width + p.barX + 1276) * 3], 255);
    }
}

} // namespace
