// The charts a folder offers and the check every chart the wizard takes goes
// through, with the real colour data plug-in reading the files.
#include "ac_cdl_loader.h"
#include "run_chart_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace orv::wizmora;

namespace {

// A CGATS chart of `n` patches, RGB (patch i is i, 2i, 3i) or CMYK only.
std::string writeChart(const std::string& path, int n, bool rgb = true) {
    std::ofstream f(path);
    f << "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID "
      << (rgb ? "RGB_R RGB_G RGB_B" : "CMYK_C CMYK_M CMYK_Y CMYK_K")
      << "\nEND_DATA_FORMAT\nNUMBER_OF_SETS " << n << "\nBEGIN_DATA\n";
    for (int i = 1; i <= n; ++i) {
        f << i << " " << i << " " << 2 * i << " " << 3 * i << (rgb ? "" : " 0") << "\n";
    }
    f << "END_DATA\n";
    return path;
}

class ChartFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(LMXCDLWRAP_initProcAddressFromCLDPlugin(ORVANE_TEST_BRISOL));
    }
    static void TearDownTestSuite() { LMXCDLWRAP_disposeProcAddressFromCLDPlugin(); }
};

TEST_F(ChartFiles, ListingOffersTheChartsByName) {
    const std::string dir = orv::test::makeTempDir("charts");
    writeChart(dir + "/b.txt", 1);
    writeChart(dir + "/A.txt", 1);
    writeChart(dir + "/.hidden.txt", 1);
    writeChart(dir + "/cgats-copyright.txt", 1);
    std::ofstream(dir + "/notes") << "any file but a hidden one is offered\n";
    fs::create_directory(dir + "/folder.txt");
    fs::create_directory_symlink(dir + "/folder.txt", dir + "/linked.txt");
    const auto listed = listChartFiles(QString::fromStdString(dir));
    ASSERT_TRUE(listed);
    const QString at = QString::fromStdString(dir) + "/";
    EXPECT_EQ((QStringList{at + "A.txt", at + "b.txt", at + "notes"}), *listed);

    const std::string quiet = orv::test::makeTempDir("quiet");
    writeChart(quiet + "/cgats-copyright.txt", 1);
    EXPECT_EQ(QStringList{}, listChartFiles(QString::fromStdString(quiet)));

    EXPECT_FALSE(listChartFiles(QString::fromStdString(dir + "/none")));
    EXPECT_FALSE(listChartFiles(QString::fromStdString(dir + "/A.txt"))) << "a file, no folder";
}

// The cases where a chart chosen in the list and a chart restored from a
// stored task were once judged apart: the restored one was taken over the
// limit, without RGB patches, or unread (keeping the previous chart's).
TEST_F(ChartFiles, CheckTable) {
    const std::string dir = orv::test::makeTempDir("check");
    std::ofstream(dir + "/garbage.txt") << "not a chart\n";
    const struct {
        const char* name;
        std::string path;
        int64_t limit;
        ChartFault fault;
        size_t patches;
    } cases[] = {
        {"exactly the limit", writeChart(dir + "/four.txt", 4), 4, ChartFault::None, 4},
        {"one over the limit", writeChart(dir + "/five.txt", 5), 4, ChartFault::TooManyPatches, 0},
        {"the same chart under a higher limit", dir + "/five.txt", 5, ChartFault::None, 5},
        {"CMYK only", writeChart(dir + "/cmyk.txt", 2, false), 4, ChartFault::Unreadable, 0},
        {"not a chart file", dir + "/garbage.txt", 4, ChartFault::Unreadable, 0},
        {"no such file", dir + "/missing.txt", 4, ChartFault::Unreadable, 0},
        {"a folder", dir, 4, ChartFault::Unreadable, 0},
        {"no path", "", 4, ChartFault::Unreadable, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChartPatches chart = readChartPatches(QString::fromStdString(c.path), c.limit);
        EXPECT_EQ(c.fault, chart.fault);
        ASSERT_EQ(c.patches, chart.patches.size());
        for (size_t i = 0; i < chart.patches.size(); ++i) {
            const double n = double(i + 1);
            EXPECT_EQ((RgbPatch{n, 2 * n, 3 * n}), chart.patches[i]) << "patch " << i;
        }
    }
}

} // namespace
