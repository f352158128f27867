// The preview size search against a colour data plug-in whose layout answers
// from a script: a match at once, a walk to the size that matches, a search
// that turns back, the 0.1 mm floor and the round cap.
#include "ac_cdl_loader.h"
#include "run_chart_create_manager.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <fstream>

using namespace orv::wizmora;

namespace {

// One layout request as the plug-in received it; width and height are in 0.1 mm.
struct Call {
    uint32_t dpi, width, height;
};

// The layout calls the scripted plug-in saw since it last read a script.
std::vector<Call> scriptedCalls() {
    // RTLD_NOLOAD gives a handle only if the plug-in is already in the process, so the calls are
    // read from the instance the search used and not from a fresh copy with an empty record.
    void* so = dlopen(ORVANE_TEST_CDL_SCRIPTED_SO, RTLD_NOW | RTLD_NOLOAD);
    if (!so) {
        return {};
    }
    auto count = reinterpret_cast<uint32_t (*)()>(dlsym(so, "CdlScripted_CallCount"));
    auto call = reinterpret_cast<int (*)(uint32_t, uint32_t*, uint32_t*, uint32_t*)>(
        dlsym(so, "CdlScripted_Call"));
    std::vector<Call> out;
    for (uint32_t i = 0; count && call && i < count(); ++i) {
        Call c{};
        call(i, &c.dpi, &c.width, &c.height);
        out.push_back(c);
    }
    // The successful dlopen added a reference, which is given back here so that the plug-in can
    // still be unloaded in TearDown.
    dlclose(so);
    return out;
}

struct PreviewSearch : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(LMXCDLWRAP_initProcAddressFromCLDPlugin(ORVANE_TEST_CDL_SCRIPTED));
        chart = ChartCreateManager::create();
        ASSERT_TRUE(chart);
        dir = orv::test::makeTempDir("preview");
    }
    void TearDown() override {
        // The chart manager goes before the plug-in's entry points are released, the reverse of
        // the order in SetUp.
        chart.reset();
        LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
    }
    std::string script(const std::string& text) {
        const std::string path = dir + "/chart.txt";
        // Each call overwrites the same file. A line reads resolution, first size, last size,
        // count, with * for an open end; the fixed lines give 7 columns and 5 rows at 300 dpi, and
        // the case adds its own for 60 dpi.
        std::ofstream(path) << "patches 40\ncolumns 300 0 * 7\nrows 300 0 * 5\n" << text;
        return path;
    }
    std::unique_ptr<ChartCreateManager> chart;
    std::string dir;
};

// The print arrangement is 7 columns by 5 rows; the preview is searched at 60 dpi.
TEST_F(PreviewSearch, FindsTheAreaThatKeepsThePrintArrangement) {
    constexpr int kCap = ChartCreateManager::kMaxPreviewSearchRounds;
    const struct {
        const char* name;
        const char* script;
        uint32_t width, height; // the area searched from
        QSizeF found;
        // Both sides move by 1 in the same round. In the second case the height reaches 603 in
        // round 4 and the width goes from 898 to 890 in round 9, which makes 2 * 9 calls. From
        // height 3 the rounds ask 3, 2 and 1, then stop. A refused first call ends the search, so
        // that case counts 1 and not 2.
        size_t previewCalls; // layout calls at 60 dpi (two per round)
    } cases[] = {
        {"match at the first try: the area comes back", "columns 60 0 * 7\nrows 60 0 * 5\n", 898,
         600, QSizeF(898, 600), 2},
        {"rows too few: the height grows until they match; columns too many: the width shrinks",
         "columns 60 0 890 7\ncolumns 60 891 * 8\nrows 60 0 602 4\nrows 60 603 * 5\n", 898, 600,
         QSizeF(890, 603), 2 * 9},
        {"too few at H and too many at H + 1: no size",
         "columns 60 0 * 7\nrows 60 0 600 4\n"
         "rows 60 601 * 6\n",
         898, 600, QSizeF(), 2 * 2},
        {"always too many rows: the height stops at 0.1 mm", "columns 60 0 * 7\nrows 60 0 * 9\n",
         898, 3, QSizeF(), 2 * 3},
        {"always too few rows: the search gives up after its cap",
         "columns 60 0 * 7\nrows 60 0 * 1\n", 898, 600, QSizeF(), 2 * size_t(kCap)},
        {"the plug-in refuses the preview resolution", "", 898, 600, QSizeF(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = script(c.script);
        cdlPAreaStruct area{0, c.width, c.height, 60, 116, 110, 8, 4, 45};
        const QSizeF found = chart->calcPreviewChartSize(area, path, true);
        EXPECT_EQ(found, c.found);
        const std::vector<Call> calls = scriptedCalls();
        // Even the refused case has the two print calls at 300 dpi; the assertion also guards the
        // indexing below.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0].dpi, 300u) << "the print arrangement is asked first";
        EXPECT_EQ(calls[1].dpi, 300u);
        const size_t preview = size_t(
            std::count_if(calls.begin(), calls.end(), [](const Call& k) { return k.dpi == 60; }));
        EXPECT_EQ(preview, c.previewCalls);
        for (const Call& k : calls) {
            // A fatal check, so a search that runs below the floor reports once and not for every
            // later call.
            ASSERT_GE(k.height, 1u) << "no side is asked below 0.1 mm";
            ASSERT_GE(k.width, 1u);
        }
    }
}

TEST_F(PreviewSearch, UnreadableChartGivesNoSize) {
    cdlPAreaStruct area{0, 898, 600, 60, 116, 110, 8, 4, 45};
    EXPECT_TRUE(chart->calcPreviewChartSize(area, dir + "/missing.txt", true).isEmpty());
    EXPECT_TRUE(scriptedCalls().empty()) << "no layout is asked without a chart";
}

} // namespace
