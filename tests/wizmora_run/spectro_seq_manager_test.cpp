// Measured spectra and result files through the real colour data plug-in:
// blocks built as the printer serves them, result files read back with
// Little CMS or split by their separator.
#include "ac_cdl_loader.h"
#include "run_data_managers.h"
#include "run_spectro_seq_manager.h"
#include "simSpectrobin.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using orv::wizmora::RgbPatch;
using orv::wizmora::SpectroSeqManager;
using orv::wizmora::TaskDataManager;
using printersim::Spectrobin;
using printersim::SpectrobinChart;

// Drives measured spectra from printer blocks to result files and reads the files back. The
// helpers build charts with flat spectra and pack them into a block; SpectroSeqManager takes
// blocks in through pickupSpectro, then writeFileAndCalcDeltaE pairs the collected patches with
// the RGB values and writes an internal file and the user's file. Paths, RGB values, light source
// and result choices come from the shared TaskDataManager, which the fixture sets up before each
// test. Pickup therefore has to precede the write, and the patch count has to match the RGB count.
struct It8Free {
    void operator()(void* h) const { cmsIT8Free(h); }
};
using It8 = std::unique_ptr<void, It8Free>;

// A chart of `count` patches in one row, every value of patch p `raw[p]`.
SpectrobinChart flatChart(uint8_t id, const std::vector<uint16_t>& raw) {
    SpectrobinChart c;
    c.id = id;
    c.columns = uint16_t(raw.size());
    c.rows = 1;
    // Each patch gets 31 values, one per 10 nm step from 400 to 700: (700 - 400) / 10 + 1 = 31. A
    // raw value is the reflectance times 10000, so 1800 is read back as 0.18.
    for (uint16_t v : raw)
        c.patches.push_back(std::vector<uint16_t>(31, v));
    return c;
}

// The returned vector owns the bytes. The tests keep it in a local variable because pickupSpectro
// is given only a raw pointer into it.
std::vector<uint8_t> blockOf(std::vector<SpectrobinChart> charts) {
    Spectrobin b;
    b.charts = std::move(charts);
    return printersim::buildSpectrobin(b);
}

// A newline at the end of the file adds no empty last entry, so the size is the number of written
// lines. A file that cannot be opened gives an empty list.
std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Counts separators plus one: "255,0,0" has two commas and so three fields. A separator at the end
// of the line would count as one more field, and an empty line still counts as one.
size_t fieldsOf(const std::string& line, char sep) {
    return size_t(std::count(line.begin(), line.end(), sep)) + 1;
}

class SpectroSeq : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, so no test calls into a plug-in that did not
        // load. TearDown still runs.
        ASSERT_TRUE(LMXCDLWRAP_initProcAddressFromCLDPlugin(ORVANE_TEST_BRISOL));
        TaskDataManager& task = TaskDataManager::sharedDataManager();
        // The task is a single object shared by the tests, so it is initialized again before each
        // one. This comes before the setters below, so that it cannot undo them.
        task.initializeMember();
        dir = orv::test::makeTempDir("spectro");
        task.setInternalCgatsPath(dir + "/resultchart.txt");
        task.setSavedCgatsPath(dir + "/out.txt");
        // Three RGB values mean that a write succeeds only after exactly three patches were picked
        // up, unless a test sets its own list.
        task.setRGBArray({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
        task.setLightSource(1); // D50
        task.setObserverDegree(0);
    }
    void TearDown() override { LMXCDLWRAP_disposeProcAddressFromCLDPlugin(); }

    std::string dir;
};

TEST_F(SpectroSeq, GroupsFollowTheResultFlagsInEveryFormat) {
    struct Case {
        bool lab, xyz, spectro;
        int format;
        std::vector<const char*> fields; // after SAMPLE_ID and RGB
    };
    // The flags are Lab, XYZ and spectra in that order, then the file format: 0 is CGATS, 1
    // comma-separated, 2 tab-separated. The last row turns every group off and must still give a
    // file with the RGB values.
    const Case cases[] = {
        {true, false, false, 0, {"LAB_L", "LAB_A", "LAB_B"}},
        {true, true, false, 0, {"LAB_L", "LAB_A", "LAB_B", "XYZ_X", "XYZ_Y", "XYZ_Z"}},
        {false, true, true, 1, {"XYZ_X", "XYZ_Y", "XYZ_Z", "SPECTRAL_400", "SPECTRAL_700"}},
        {false, false, true, 2, {"SPECTRAL_400", "SPECTRAL_700"}},
        {true, true, true, 2, {"LAB_L", "XYZ_X", "SPECTRAL_400"}},
        {false, false, false, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lab << c.xyz << c.spectro << " format " << c.format);
        TaskDataManager& task = TaskDataManager::sharedDataManager();
        task.setResultApplyLab(c.lab);
        task.setResultApplyXYZ(c.xyz);
        task.setResultApplySpectro(c.spectro);
        task.setSavedCgatsFormat(c.format);
        // A new manager for each case, because patches add up over pickups: reusing one would
        // bring six patches against three RGB values in the second case.
        SpectroSeqManager seq;
        const std::vector<uint8_t> block = blockOf({flatChart(1, {1800, 5000, 10000})});
        ASSERT_TRUE(seq.pickupSpectro(block.data()));
        ASSERT_TRUE(seq.writeFileAndCalcDeltaE());

        // The internal file is CGATS whatever the user chose.
        It8 it8(cmsIT8LoadFromFile(nullptr, task.InternalCgatsPath().c_str()));
        ASSERT_TRUE(it8);
        EXPECT_EQ(cmsIT8GetPropertyDbl(it8.get(), "NUMBER_OF_SETS"), 3);
        // One sample id, three RGB fields, then the chosen groups, with the flags used as 0 or 1.
        // Lab and XYZ give 1 + 3 + 3 + 3 = 10 fields; all three groups give 10 + 31 = 41.
        const size_t expected = 1 + 3 + 3 * c.lab + 3 * c.xyz + 31 * c.spectro;
        EXPECT_EQ(cmsIT8GetPropertyDbl(it8.get(), "NUMBER_OF_FIELDS"), double(expected));
        EXPECT_EQ(cmsIT8GetDataDbl(it8.get(), "1", "RGB_R"), 255);
        for (const char* field : c.fields)
            EXPECT_GE(cmsIT8FindDataFormat(it8.get(), field), 0) << field;
        // These compare in both directions: a chosen group must be present and one that was not
        // chosen must be absent, which Little CMS reports as a negative index.
        EXPECT_EQ(cmsIT8FindDataFormat(it8.get(), "LAB_L") >= 0, c.lab);
        EXPECT_EQ(cmsIT8FindDataFormat(it8.get(), "XYZ_X") >= 0, c.xyz);
        EXPECT_EQ(cmsIT8FindDataFormat(it8.get(), "SPECTRAL_550") >= 0, c.spectro);

        if (c.format == 0) {
            It8 user(cmsIT8LoadFromFile(nullptr, task.SavedCgatsPath().c_str()));
            ASSERT_TRUE(user);
            EXPECT_EQ(cmsIT8GetPropertyDbl(user.get(), "NUMBER_OF_FIELDS"), double(expected));
        } else {
            // Text files hold one line per patch, no header, no sample id.
            const char sep = c.format == 1 ? ',' : '\t';
            const std::vector<std::string> rows = lines(task.SavedCgatsPath());
            // Exactly three lines for three patches also proves that no header line was written.
            ASSERT_EQ(rows.size(), 3u);
            for (const std::string& row : rows)
                EXPECT_EQ(fieldsOf(row, sep), expected - 1) << row;
        }
    }
}

TEST_F(SpectroSeq, FlatSpectraGiveNeutralLab) {
    SpectroSeqManager seq;
    const std::vector<uint8_t> block = blockOf({flatChart(1, {1800, 10000, 0})});
    // Equal reflectance at every wavelength scales the light source's white, so A and B are 0 and
    // only L changes. With Y = 0.18, L = 116 * cbrt(0.18) - 16 = 49.50; raw 10000 is full
    // reflectance with L 100, and raw 0 gives L 0.
    ASSERT_TRUE(seq.pickupSpectro(block.data()));
    ASSERT_TRUE(seq.writeFileAndCalcDeltaE());
    It8 it8(cmsIT8LoadFromFile(nullptr,
                               TaskDataManager::sharedDataManager().InternalCgatsPath().c_str()));
    ASSERT_TRUE(it8);
    const struct {
        const char* id;
        double L;
    } expected[] = {{"1", 49.50}, {"2", 100.0}, {"3", 0.0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_NEAR(cmsIT8GetDataDbl(it8.get(), e.id, "LAB_L"), e.L, 0.005);
        EXPECT_NEAR(cmsIT8GetDataDbl(it8.get(), e.id, "LAB_A"), 0.0, 0.005);
        EXPECT_NEAR(cmsIT8GetDataDbl(it8.get(), e.id, "LAB_B"), 0.0, 0.005);
    }
}

TEST_F(SpectroSeq, BlocksComeInOrderWithTheirChartsReversed) {
    SpectroSeqManager seq;
    const std::vector<uint8_t> first = blockOf({flatChart(1, {1000}), flatChart(2, {2000, 2100})});
    const std::vector<uint8_t> second = blockOf({flatChart(3, {3000}), flatChart(4, {4000})});
    ASSERT_TRUE(seq.pickupSpectro(first.data()));
    ASSERT_TRUE(seq.pickupSpectro(second.data()));
    std::vector<double> firstValues;
    // The reading at 400 nm is enough to tell the patches apart, because every chart here is flat
    // and every raw value is different.
    for (const QVariant& patch : seq.spectra())
        firstValues.push_back(patch.toMap().value("spect_400").toDouble());
    // The first block holds charts 1 and 2 and yields chart 2 (0.2, 0.21), then chart 1 (0.1); the
    // second yields chart 4, then chart 3. Only the charts of a block are reversed: the patches
    // inside a chart and the blocks themselves keep their order.
    EXPECT_EQ(firstValues, (std::vector<double>{0.2, 0.21, 0.1, 0.4, 0.3}));
    const QVariantMap one = seq.spectra().first().toMap();
    EXPECT_EQ(one.value("startnm").toInt(), 400);
    EXPECT_EQ(one.value("endnm").toInt(), 700);
    EXPECT_EQ(one.value("stepnm").toInt(), 10);
    EXPECT_TRUE(one.contains("spect_700"));
    ASSERT_TRUE(seq.sensorInfo());
    EXPECT_STREQ(seq.sensorInfo()->instrument, "Spectro unit");
}

TEST_F(SpectroSeq, WritesThatCannotPairOrHaveNothingFail) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint16_t>> charts; // raw values per chart
        std::vector<RgbPatch> rgb;
    };
    const std::vector<RgbPatch> three{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    // The counts are compared over all charts together: the last case has 1 + 3 = 4 patches
    // against three RGB values, although its second chart alone would fit.
    const Case cases[] = {
        {"chart without RGB values", {{1800, 1800, 1800}}, {}},
        {"fewer patches than RGB values", {{1800, 1800}}, three},
        {"more patches than RGB values", {{1800}, {1800, 1800, 1800}}, three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskDataManager& task = TaskDataManager::sharedDataManager();
        task.setRGBArray(c.rgb);
        // Clears away any file at this path, so that the check at the end of the loop speaks for
        // this case alone. Removing a file that does not exist is not an error.
        std::filesystem::remove(task.InternalCgatsPath());
        std::vector<SpectrobinChart> charts;
        for (size_t i = 0; i < c.charts.size(); ++i)
            charts.push_back(flatChart(uint8_t(i + 1), c.charts[i]));
        SpectroSeqManager seq;
        const std::vector<uint8_t> block = blockOf(charts);
        // The pickup succeeds even when the counts differ. The mismatch only shows in the write,
        // once all charts are in.
        ASSERT_TRUE(seq.pickupSpectro(block.data()));
        EXPECT_FALSE(seq.writeFileAndCalcDeltaE());
        // Nothing is written once the pairing is known to fail.
        EXPECT_FALSE(std::filesystem::exists(task.InternalCgatsPath()));
    }
}

TEST_F(SpectroSeq, ABlockWithoutChartsLeavesNothingToWrite) {
    SpectroSeqManager seq;
    const std::vector<uint8_t> block = blockOf({});
    // A well-formed block with no charts is already reported as a failure by the pickup, and the
    // write then fails as well because no patch was collected.
    EXPECT_FALSE(seq.pickupSpectro(block.data()));
    EXPECT_FALSE(seq.writeFileAndCalcDeltaE());
    EXPECT_FALSE(std::filesystem::exists(TaskDataManager::sharedDataManager().InternalCgatsPath()));
}

TEST_F(SpectroSeq, AnUnknownIlluminantFailsTheWrite) {
    TaskDataManager::sharedDataManager().setLightSource(0);
    SpectroSeqManager seq;
    // Three patches match the fixture's three RGB values, so the light source is the only thing
    // left that can make the write fail.
    const std::vector<uint8_t> block = blockOf({flatChart(1, {1800, 1800, 1800})});
    ASSERT_TRUE(seq.pickupSpectro(block.data()));
    EXPECT_FALSE(seq.writeFileAndCalcDeltaE());
}

TEST_F(SpectroSeq, AnUnreadableBlockAddsNothing) {
    SpectroSeqManager seq;
    const std::vector<uint8_t> good = blockOf({flatChart(1, {1800})});
    ASSERT_TRUE(seq.pickupSpectro(good.data()));
    Spectrobin bad;
    bad.format = 9; // a block format the library does not know
    bad.charts = {flatChart(2, {2000})};
    const std::vector<uint8_t> block = printersim::buildSpectrobin(bad);
    EXPECT_FALSE(seq.pickupSpectro(block.data()));
    EXPECT_FALSE(seq.pickupSpectro(nullptr));
    // The good patch picked up first is still there and nothing was added: neither the unknown
    // format nor the null block changes what was already collected.
    EXPECT_EQ(seq.spectra().size(), 1);
}

} // namespace
