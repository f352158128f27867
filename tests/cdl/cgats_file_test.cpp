// Reading and writing CGATS files: the narrow dialect, its refusals, the
// writer's exact layout and the round trip.
#include "c_cgats.h"
#include "cgats_instance.h"
#include "comma_locale.h"
#include "lmxcdl.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// Checks the CGATS reader and writer through the library's C interface, using real files in
// temporary folders. Reader tests build a file's text, read it into an Instance handle and fetch
// the records with getAll(), which asks for the count before the data. Writer tests fill a handle
// with the Set calls, write it out and compare the text, with the clock fixed by the CgatsWrite
// fixture because the header carries the time. A handle takes one successful read, so cases use
// fresh ones. The mask 63 asks for all six record groups.
std::string writeTemp(const std::string& content, const std::string& name = "in.txt") {
    std::string path = orv::test::makeTempDir("cgats") + "/" + name;
    // Binary mode keeps "\r" and "\r\n" exactly as the test wrote them. The temporary stream
    // closes at the end of this statement, so the file is complete before its path is used.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces every "\n" of a LF file by another line end.
std::string withLineEnds(const std::string& lf, const std::string& end) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') {
            out += end;
        } else {
            out += c;
        }
    }
    return out;
}

template <class Rec>
std::vector<Rec> getAll(LMXCDL_RESULT (*get)(LMXCDL_CGATS, Rec*, size_t*), LMXCDL_CGATS h) {
    size_t n = 0;
    EXPECT_EQ(get(h, nullptr, &n), LMXCDL_OK);
    std::vector<Rec> out(n);
    // An empty vector's data() may be null, and a null buffer means "count only", so the second
    // call is skipped when there is nothing to fetch.
    if (n) {
        EXPECT_EQ(get(h, out.data(), &n), LMXCDL_OK);
    }
    return out;
}

size_t groupSize(LMXCDL_CGATS h) {
    size_t total = 0, n = 0;
    uint16_t per = 0, ch = 0;
    // Passing null asks each getter for its count only. The sum relies on n being set for empty
    // groups too; a getter that left it alone would add the previous group's count again. Note
    // that the last two getters take their extra argument on different sides of the count.
    LMXCDL_GetRGB(h, nullptr, &n), total += n;
    LMXCDL_GetCMYK(h, nullptr, &n), total += n;
    LMXCDL_GetLAB(h, nullptr, &n), total += n;
    LMXCDL_GetXYZ(h, nullptr, &n), total += n;
    LMXCDL_GetSpectroRef(h, nullptr, &n, &per), total += n;
    LMXCDL_GetCMYK_ALPHA(h, nullptr, &ch, &n), total += n;
    return total;
}

// The values sit on edges: a hash inside a quoted string, which must not start a comment, a
// negative zero, and LAB a and b at -128 and 128, the ends of the accepted range.
const char* kRgbLab = "CGATS.17\n"
                      "ORIGINATOR\t\"test # with hash\"\n"
                      "NUMBER_OF_FIELDS\t7\n"
                      "BEGIN_DATA_FORMAT\n"
                      "SAMPLE_ID\tRGB_R\tRGB_G\tRGB_B\tLAB_L\tLAB_A\tLAB_B\n"
                      "END_DATA_FORMAT\n"
                      "NUMBER_OF_SETS\t2\n"
                      "BEGIN_DATA\n"
                      "1\t255\t0\t0\t53.24\t80.09\t67.2\n"
                      "2\t0\t128.5\t255\t-0\t-128\t128\n"
                      "END_DATA\n";

TEST(CgatsRead, LineEndsAndSeparatorsGiveTheSameRecords) {
    const std::string lf = kRgbLab;
    std::string spaced = lf;
    // Two tabs, one space, a leading and a trailing separator.
    spaced.replace(spaced.find("1\t255\t0"), 7, "  1\t\t255 0");
    // Searching from "BEGIN_DATA\n", with the line end included, passes over the _FORMAT keywords.
    // One position before END_DATA is the line end of row 2, and replacing zero characters there
    // inserts the trailing separators.
    spaced.replace(spaced.find("END_DATA\n", spaced.find("BEGIN_DATA\n")) - 1, 0, " \t");
    for (const std::string& content :
         {lf, withLineEnds(lf, "\r\n"), withLineEnds(lf, "\r"), spaced}) {
        Instance c;
        ASSERT_EQ(LMXCDL_ReadCGATS(c.h, writeTemp(content).c_str(), 63), LMXCDL_OK);
        auto rgb = getAll(LMXCDL_GetRGB, c.h);
        auto lab = getAll(LMXCDL_GetLAB, c.h);
        ASSERT_EQ(rgb.size(), 2u);
        ASSERT_EQ(lab.size(), 2u);
        EXPECT_EQ(rgb[0].R, 255);
        EXPECT_EQ(rgb[1].G, 128.5);
        EXPECT_EQ(lab[0].b, 67.2);
        EXPECT_EQ(lab[1].a, -128);
        // Two RGB and two LAB records.
        EXPECT_EQ(groupSize(c.h), 4u); // nothing else was filled
    }
}

TEST(CgatsRead, ColumnOrderDecidesTheFields) {
    Instance c;
    // Values go to R, G and B from left to right whatever the order of the names, so 10 lands in R
    // although its column is called RGB_B. Spectral columns behave differently: they are sorted by
    // wavelength.
    std::string f = "BEGIN_DATA_FORMAT\nSAMPLE_ID RGB_B RGB_G RGB_R\nEND_DATA_FORMAT\n"
                    "NUMBER_OF_SETS 1\nBEGIN_DATA\n1 10 20 30\nEND_DATA\n";
    ASSERT_EQ(LMXCDL_ReadCGATS(c.h, writeTemp(f).c_str(), 63), LMXCDL_OK);
    auto rgb = getAll(LMXCDL_GetRGB, c.h);
    ASSERT_EQ(rgb.size(), 1u);
    EXPECT_EQ(rgb[0].R, 10); // the blue column, as the columns stand
    EXPECT_EQ(rgb[0].B, 30);
}

// Files the dialect refuses or accepts, one row each.
TEST(CgatsRead, DialectCases) {
    // sets is pasted in unchanged, so a case can pass a quoted count, and rows must bring its own
    // line ends. NUMBER_OF_FIELDS stays 4 whatever format says.
    auto rgbFile = [](const std::string& sets, const std::string& rows,
                      const std::string& format = "SAMPLE_ID\tRGB_R\tRGB_G\tRGB_B\n") {
        return "CGATS.17\nNUMBER_OF_FIELDS\t4\nBEGIN_DATA_FORMAT\n" + format +
               "END_DATA_FORMAT\nNUMBER_OF_SETS\t" + sets + "\nBEGIN_DATA\n" + rows + "END_DATA\n";
    };
    const std::string two = "1\t1\t2\t3\n2\t4\t5\t6\n";
    struct Case {
        const char* what;
        std::string content;
        LMXCDL_RESULT expect;
        size_t rgbCount;
    };
    // A value outside its range has its own code, as RGB 255.5 shows; the other refusals here are
    // format errors. The NUL case passes its length of 5 because a plain literal would end at the
    // NUL, and substr(9) drops "CGATS.17" with its line end.
    const Case cases[] = {
        {"plain", rgbFile("2", two), LMXCDL_OK, 2},
        {"quoted set count", rgbFile("\"2\"", two), LMXCDL_CGATS_FORMAT, 0},
        {"set count matches no group", rgbFile("3", two), LMXCDL_CGATS_FORMAT, 0},
        {"set count missing",
         "BEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n1 1 2 "
         "3\nEND_DATA\n",
         LMXCDL_CGATS_FORMAT, 0},
        {"END_DATA in a sample name", rgbFile("2", "1\t1\t2\t3\nEND_DATA_x\t4\t5\t6\n"),
         LMXCDL_CGATS_FORMAT, 0},
        {"hash in a data line drops it", rgbFile("2", "1\t1\t2\t3\n#2\t4\t5\t6\n"),
         LMXCDL_CGATS_FORMAT, 0},
        {"one field name per line", rgbFile("2", two, "SAMPLE_ID\nRGB_R\nRGB_G\nRGB_B\n"),
         LMXCDL_CGATS_FORMAT, 0},
        {"exponent", rgbFile("1", "1\t1e-3\t2\t3\n"), LMXCDL_CGATS_FORMAT, 0},
        {"plus sign", rgbFile("1", "1\t+1\t2\t3\n"), LMXCDL_CGATS_FORMAT, 0},
        {"decimal comma", rgbFile("1", "1\t1,5\t2\t3\n"), LMXCDL_CGATS_FORMAT, 0},
        {"too few values", rgbFile("1", "1\t1\t2\n"), LMXCDL_CGATS_FORMAT, 0},
        {"no separator", rgbFile("1", "1\n"), LMXCDL_CGATS_FORMAT, 0},
        {"RGB 255.5", rgbFile("1", "1\t255.5\t2\t3\n"), LMXCDL_CGATS_OUT_OF_RANGE, 0},
        {"two decimal points read up to the second", rgbFile("1", "1\t1.5.7\t2\t3\n"), LMXCDL_OK,
         1},
        {"field count differs from NUMBER_OF_FIELDS",
         std::string("NUMBER_OF_FIELDS 9\n") + rgbFile("2", two).substr(9), LMXCDL_OK, 2},
        {"keyword block repeated", rgbFile("2", two) + "BEGIN_DATA\nEND_DATA\n",
         LMXCDL_CGATS_FORMAT, 0},
        {"comment mentioning BEGIN_DATA is not recorded",
         "# see BEGIN_DATA_FORMAT below\n" + rgbFile("2", two), LMXCDL_OK, 2},
        {"no line end in the first 2048 bytes", std::string(3000, 'x') + "\n" + rgbFile("2", two),
         LMXCDL_CGATS_FORMAT, 0},
        {"NUL before the first line end", std::string("ab\0c\n", 5) + rgbFile("2", two),
         LMXCDL_CGATS_FORMAT, 0},
        {"empty file", "", LMXCDL_CGATS_FORMAT, 0},
    };
    for (const Case& c : cases) {
        Instance inst;
        EXPECT_EQ(LMXCDL_ReadCGATS(inst.h, writeTemp(c.content).c_str(), 63), c.expect) << c.what;
        // A refused file must also leave no records behind, hence the count of 0 in those rows.
        EXPECT_EQ(getAll(LMXCDL_GetRGB, inst.h).size(), c.rgbCount) << c.what;
    }
}

TEST(CgatsRead, XyzUncheckedAndColorantSets) {
    {
        Instance c;
        // XYZ has no range check: -1 and 200 are both taken as they stand.
        std::string f = "BEGIN_DATA_FORMAT\nSAMPLE_ID XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n"
                        "NUMBER_OF_SETS 1\nBEGIN_DATA\n1 -1 200 0.5\nEND_DATA\n";
        ASSERT_EQ(LMXCDL_ReadCGATS(c.h, writeTemp(f).c_str(), 63), LMXCDL_OK);
        EXPECT_EQ(getAll(LMXCDL_GetXYZ, c.h)[0].X, -1);
    }
    // Values rise in steps of 5, so the 20-colorant row ends exactly at 100.
    for (int n : {6, 20}) {
        std::string names = "SAMPLE_ID", values = "1";
        for (int k = 1; k <= n; ++k) {
            names += " PC" + std::to_string(n) + "_" + std::to_string(k);
            values += " " + std::to_string(k * 5);
        }
        std::string f = "BEGIN_DATA_FORMAT\n" + names +
                        "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 2\n"
                        "BEGIN_DATA\n" +
                        values + "\n" + values + "\nEND_DATA\n";
        Instance c;
        ASSERT_EQ(LMXCDL_ReadCGATS(c.h, writeTemp(f).c_str(), 63), LMXCDL_OK) << n;
        uint16_t ch = 0;
        size_t rows = 0;
        ASSERT_EQ(LMXCDL_GetCMYK_ALPHA(c.h, nullptr, &ch, &rows), LMXCDL_OK);
        EXPECT_EQ(ch, n);
        EXPECT_EQ(rows, 2u);
        // The data comes back as one flat array, row after row, so its size is channels times
        // rows.
        std::vector<double> out(size_t(n) * rows);
        ASSERT_EQ(LMXCDL_GetCMYK_ALPHA(c.h, out.data(), &ch, &rows), LMXCDL_OK);
        // This is the last value of the second row: for n = 6, index 11 holds 30; for n = 20,
        // index 39 holds 100.
        EXPECT_EQ(out[size_t(n) + n - 1], n * 5);
    }
}

// Spectral columns: order, spacing and bounds of the wavelength list.
TEST(CgatsRead, SpectralGrids) {
    struct Case {
        const char* what;
        std::vector<int> wavelengths;
        LMXCDL_RESULT expect;
        uint16_t start, end, step;
        // An empty list means that the values are not compared.
        std::vector<double> firstValues; // values in wavelength order
    };
    std::vector<int> full;
    for (int w = 380; w <= 730; w += 10) {
        full.push_back(w);
    }
    // For 400/410/430 the gaps are 10 and 20 and the expected step of 13 is neither, so
    // wavelengths of an uneven list cannot be rebuilt from start and step.
    const Case cases[] = {
        {"380-730 every 10", full, LMXCDL_OK, 380, 730, 10, {}},
        {"400/410/430", {400, 410, 430}, LMXCDL_OK, 400, 430, 13, {0.1, 0.2, 0.3}},
        {"columns out of order keep their values",
         {420, 400, 410},
         LMXCDL_OK,
         400,
         420,
         10,
         {0.2, 0.3, 0.1}},
        {"uneven 400/401/500", {400, 401, 500}, LMXCDL_CGATS_FORMAT, 0, 0, 0, {}},
        {"duplicate 400/400/410", {400, 400, 410}, LMXCDL_CGATS_FORMAT, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        std::string names = "SAMPLE_ID", row = "1";
        for (size_t i = 0; i < c.wavelengths.size(); ++i) {
            names += " SPECTRAL_" + std::to_string(c.wavelengths[i]);
            // The value follows the column's position: for 420, 400, 410 the row is 0.1, 0.2, 0.3,
            // and sorting by wavelength must return 0.2, 0.3, 0.1.
            row += " 0." + std::to_string(i + 1);
        }
        std::string f = "BEGIN_DATA_FORMAT\n" + names +
                        "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 1\n"
                        "BEGIN_DATA\n" +
                        row + "\nEND_DATA\n";
        Instance inst;
        ASSERT_EQ(LMXCDL_ReadCGATS(inst.h, writeTemp(f).c_str(), 63), c.expect) << c.what;
        size_t n = 0;
        uint16_t per = 0;
        ASSERT_EQ(LMXCDL_GetSpectroRef(inst.h, nullptr, &n, &per), LMXCDL_OK);
        if (c.expect != LMXCDL_OK) {
            EXPECT_EQ(n, 0u) << c.what;
            continue;
        }
        ASSERT_EQ(n, 1u);
        EXPECT_EQ(per, c.wavelengths.size()) << c.what;
        std::vector<double> values(per);
        // The caller owns the value buffer. It needs room for per values, so the count query has
        // to come first.
        cdlSPECTRO_REF rec{0, 0, 0, values.data()};
        ASSERT_EQ(LMXCDL_GetSpectroRef(inst.h, &rec, &n, &per), LMXCDL_OK);
        EXPECT_EQ(rec.start, c.start) << c.what;
        EXPECT_EQ(rec.end, c.end) << c.what;
        EXPECT_EQ(rec.step, c.step) << c.what;
        if (!c.firstValues.empty()) {
            EXPECT_EQ(values, c.firstValues) << c.what;
        }
    }
    // A wavelength too large for 16 bits is no spectral column (no wrap to 4464).
    std::string f = "BEGIN_DATA_FORMAT\nSAMPLE_ID SPECTRAL_70000 SPECTRAL_4464 RGB_R RGB_G RGB_B\n"
                    "END_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n1 1 2 3 4 5\nEND_DATA\n";
    Instance inst;
    ASSERT_EQ(LMXCDL_ReadCGATS(inst.h, writeTemp(f).c_str(), 63), LMXCDL_OK);
    size_t n = 0;
    uint16_t per = 0;
    LMXCDL_GetSpectroRef(inst.h, nullptr, &n, &per);
    // The one column left is the real SPECTRAL_4464. Had 70000 wrapped to 16 bits, it would have
    // become a duplicate of it.
    EXPECT_EQ(per, 1);
}

TEST(CgatsRead, RefusedReadsEmptyTheStore) {
    std::string good = writeTemp(kRgbLab);
    Instance c;
    ASSERT_EQ(LMXCDL_ReadCGATS(c.h, good.c_str(), 63), LMXCDL_OK);
    // The path does not exist, yet the answer is "already read", so that check comes before the
    // file is opened. The refusal also clears the records of the first read.
    EXPECT_EQ(LMXCDL_ReadCGATS(c.h, "/nonexistent/file", 63), LMXCDL_CGATS_ALREADY_READ);
    EXPECT_EQ(groupSize(c.h), 0u);
    // 0 selects no group and 64 lies beyond the six group bits, so both are refused although the
    // file itself is good.
    EXPECT_EQ(LMXCDL_ReadCGATS(c.h, good.c_str(), 0), LMXCDL_CGATS_BAD_ARGUMENT);
    EXPECT_EQ(LMXCDL_ReadCGATS(c.h, good.c_str(), 64), LMXCDL_CGATS_BAD_ARGUMENT);

    Instance d;
    cdlRGB r{1, 2, 3};
    ASSERT_EQ(LMXCDL_SetRGB(d.h, &r, 1), LMXCDL_OK);
    // Records put in with a Set call are dropped by a failed read too, not just those from an
    // earlier file.
    EXPECT_EQ(LMXCDL_ReadCGATS(d.h, "/nonexistent/file", 63), LMXCDL_CGATS_OPEN_FAILED);
    EXPECT_EQ(groupSize(d.h), 0u);
    // A failed read may be tried again.
    EXPECT_EQ(LMXCDL_ReadCGATS(d.h, good.c_str(), LMXCDL_FLAG_RGB), LMXCDL_OK);
    // The file has two RGB and two LAB records; the RGB flag alone takes 2 of the 4.
    EXPECT_EQ(groupSize(d.h), 2u);
}

// A chart file of a real-world producer: header keywords with quoted strings,
// space separators with a trailing space; only its first table is taken,
// since this dialect reads one table per file.
TEST(CgatsRead, RealWorldTargetFile) {
    const char* src = "/usr/share/colord/ti1/printer-short.ti1";
    std::ifstream in(src);
    if (!in) {
        ORV_MISSING_PREREQUISITE(src << " not installed (package colord-data)");
    }
    std::string line, first;
    while (std::getline(in, line)) {
        first += line + "\n";
        // rfind with position 0 tests how the line starts. END_DATA_FORMAT starts with END_DATA as
        // well, so it has to be ruled out or the copy would stop before the data. The line is
        // added before this test, so the closing keyword is in the copy.
        if (line.rfind("END_DATA", 0) == 0 && line.rfind("END_DATA_FORMAT", 0) != 0) {
            break;
        }
    }
    Instance c;
    ASSERT_EQ(LMXCDL_ReadCGATS(c.h, writeTemp(first).c_str(), 63), LMXCDL_OK);
    auto rgb = getAll(LMXCDL_GetRGB, c.h);
    auto xyz = getAll(LMXCDL_GetXYZ, c.h);
    ASSERT_EQ(rgb.size(), 196u);
    ASSERT_EQ(xyz.size(), 196u);
    EXPECT_EQ(xyz[5].Y, 71.801);
    EXPECT_EQ(rgb[11].G, 53.567);
    // The whole file holds three tables: refused.
    Instance d;
    EXPECT_EQ(LMXCDL_ReadCGATS(d.h, src, 63), LMXCDL_CGATS_FORMAT);
}

time_t fixedClock() {
    struct tm t {};
    // struct tm counts years from 1900 and months from 0, so 11 is December.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 16;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 42;
    // -1 lets mktime work out daylight saving itself, so that the local time stays 09:05 in
    // whatever zone the test runs.
    t.tm_isdst = -1;
    return mktime(&t);
}

class CgatsWrite : public ::testing::Test {
protected:
    // The clock is set for the whole process, so TearDown has to take it out again or later tests
    // would run with the fixed time.
    void SetUp() override { cdl::set_cgats_clock(fixedClock); }
    void TearDown() override { cdl::set_cgats_clock(nullptr); }
};

TEST_F(CgatsWrite, GoldenTwoSampleFile) {
    Instance c;
    cdlRGB r[2] = {{255, 0, 0}, {0, 128.5, 255}};
    ASSERT_EQ(LMXCDL_SetRGB(c.h, r, 2), LMXCDL_OK);
    std::string path = orv::test::makeTempDir("w") + "/out.txt";
    ASSERT_EQ(LMXCDL_WriteCGATS(c.h, path.c_str()), LMXCDL_OK);
    // The whole file is compared, so a change in spacing, order or decimals fails here. Sample
    // numbers are generated from 1, since the records carry none, and the clock's 42 seconds do
    // not appear.
    EXPECT_EQ(readAll(path), "CGATS.17\n"
                             "CREATED\t\"12/16/2026\" # Time: 09:05\n"
                             "NUMBER_OF_FIELDS\t4\n"
                             "BEGIN_DATA_FORMAT\n"
                             "SAMPLE_ID\tRGB_R\tRGB_G\tRGB_B\n"
                             "END_DATA_FORMAT\n"
                             "NUMBER_OF_SETS\t2\n"
                             "BEGIN_DATA\n"
                             "1\t255.00\t0.00\t0.00\n"
                             "2\t0.00\t128.50\t255.00\n"
                             "END_DATA\n");
}

TEST_F(CgatsWrite, SensorHeaderAndFieldOrder) {
    Instance c;
    // The braces zero the members that are not set below. The number codes come out as words in
    // the header: filter 1 as UVcut, illumination 2 as D50, observer 0 as angle 2 and backing 1 as
    // white.
    cdlSensorInfo s{};
    std::snprintf(s.instrument, sizeof s.instrument, "ILS30");
    s.filter = 1;
    s.illumination = 2;
    s.observer = 0;
    s.backing = 1;
    s.temperature = 23;
    s.humidity = 45;
    ASSERT_EQ(LMXCDL_SetSensorInfo(c.h, s), LMXCDL_OK);
    cdlCMYK k{1, 2, 3, 4};
    // Chosen for rounding to two decimals: -0.004 keeps its sign as "-0.00", and 0.005 becomes
    // "0.01".
    cdlCIELab l{50, -0.004, 0.005};
    double pc[6] = {1, 2, 3, 4, 5, 6};
    // 380 to 730 in steps of 10 makes 36 values. With the sample number, 4 CMYK, 6 colorants and 3
    // LAB fields this gives the 50 in NUMBER_OF_FIELDS. Spectral values are written with four
    // decimals, so 0.12345 becomes "0.1235".
    std::vector<double> sp(36, 0.12345);
    cdlSPECTRO_REF spec{380, 730, 10, sp.data()};
    ASSERT_EQ(LMXCDL_SetCMYK(c.h, &k, 1), LMXCDL_OK);
    ASSERT_EQ(LMXCDL_SetLAB(c.h, &l, 1), LMXCDL_OK);
    ASSERT_EQ(LMXCDL_SetCMYK_ALPHA(c.h, pc, 6, 1), LMXCDL_OK);
    ASSERT_EQ(LMXCDL_SetSpectroRef(c.h, &spec, 1), LMXCDL_OK);
    std::string path = orv::test::makeTempDir("w") + "/out.txt";
    ASSERT_EQ(LMXCDL_WriteCGATS(c.h, path.c_str()), LMXCDL_OK);
    std::string text = readAll(path);
    EXPECT_NE(text.find("INSTRUMENTATION\t\"ILS30\"\n"
                        "MEASUREMENT_SOURCE\t\"Filter=UVcut\tIllumination=D50\tObserverAngle=2\t"
                        "WhiteBase=Abs\"\n"
                        "SAMPLE_BACKING\t\"white\"\n"
                        "INSIDE_TEMPERATURE\t23\n"
                        "INSIDE_HUMIDITY\t45\n"
                        "NUMBER_OF_FIELDS\t50\n"),
              std::string::npos)
        << text;
    // LAB was set before the six colorants but is written after them: the writer's own group order
    // decides, not the order of the Set calls.
    EXPECT_NE(text.find("SAMPLE_ID\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\tPC6_1\tPC6_2\tPC6_3\tPC6_4\t"
                        "PC6_5\tPC6_6\tLAB_L\tLAB_A\tLAB_B\tSPECTRAL_380\tSPECTRAL_390"),
              std::string::npos);
    EXPECT_NE(text.find("\tSPECTRAL_730\n"), std::string::npos);
    EXPECT_NE(text.find("\n1\t1.00\t2.00\t3.00\t4.00\t1.00\t2.00\t3.00\t4.00\t5.00\t6.00\t50.00\t"
                        "-0.00\t0.01\t0.1235\t"),
              std::string::npos)
        << text;
}

TEST_F(CgatsWrite, TextExportTypes) {
    Instance c;
    cdlRGB r[2] = {{255, 0, 0}, {1, 2, 3}};
    ASSERT_EQ(LMXCDL_SetRGB(c.h, r, 2), LMXCDL_OK);
    std::string dir = orv::test::makeTempDir("t");
    ASSERT_EQ(LMXCDL_WriteText(c.h, (dir + "/a.csv").c_str(), LMXCDL_FILETYPE_COMMA), LMXCDL_OK);
    // The text export holds values only, with neither header nor sample numbers.
    EXPECT_EQ(readAll(dir + "/a.csv"), "255.00,0.00,0.00\n1.00,2.00,3.00\n");
    ASSERT_EQ(LMXCDL_WriteText(c.h, (dir + "/a.tab").c_str(), LMXCDL_FILETYPE_TAB), LMXCDL_OK);
    EXPECT_EQ(readAll(dir + "/a.tab"), "255.00\t0.00\t0.00\n1.00\t2.00\t3.00\n");
    EXPECT_EQ(LMXCDL_WriteText(c.h, (dir + "/b").c_str(), 2), LMXCDL_CGATS_BAD_ARGUMENT);
    // An unknown file type is refused before a file is created.
    EXPECT_FALSE(std::ifstream(dir + "/b").good());
}

TEST_F(CgatsWrite, UnequalGroupsAndFailuresLeaveTheOldFile) {
    Instance c;
    // With 24 RGB and 23 LAB records, sample 24 would have no LAB values, so neither writer
    // produces a file.
    std::vector<cdlRGB> rgb(24, cdlRGB{1, 2, 3});
    std::vector<cdlCIELab> lab(23, cdlCIELab{50, 0, 0});
    ASSERT_EQ(LMXCDL_SetRGB(c.h, rgb.data(), rgb.size()), LMXCDL_OK);
    ASSERT_EQ(LMXCDL_SetLAB(c.h, lab.data(), lab.size()), LMXCDL_OK);
    std::string dir = orv::test::makeTempDir("w");
    std::string path = dir + "/old.txt";
    std::ofstream(path) << "old content";
    EXPECT_EQ(LMXCDL_WriteCGATS(c.h, path.c_str()), LMXCDL_CGATS_NOTHING_TO_WRITE);
    EXPECT_EQ(LMXCDL_WriteText(c.h, path.c_str(), 0), LMXCDL_CGATS_NOTHING_TO_WRITE);
    EXPECT_EQ(readAll(path), "old content");

    Instance empty;
    EXPECT_EQ(LMXCDL_WriteCGATS(empty.h, path.c_str()), LMXCDL_CGATS_NOTHING_TO_WRITE);

    // Setting adds to the group and does not replace it: 23 plus 1 gives the 24 that now match
    // RGB.
    ASSERT_EQ(LMXCDL_SetLAB(c.h, lab.data(), 1), LMXCDL_OK); // now 24 and 24
    EXPECT_EQ(LMXCDL_WriteCGATS(c.h, (dir + "/missing/x.txt").c_str()), LMXCDL_CGATS_OPEN_FAILED);
    EXPECT_EQ(LMXCDL_WriteCGATS(c.h, dir.c_str()), LMXCDL_CGATS_OPEN_FAILED);

    // A disk that fills up half-way: the write fails and the old file stays.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // it lets the write call fail with an error the library can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again without special rights. 200 bytes
    // is less than the 24 rows need, so the failure comes part-way through the data.
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after limit and signal handler are restored, because
    // both act on the whole process, including the test's own output files.
    LMXCDL_RESULT full = LMXCDL_WriteCGATS(c.h, path.c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(full, LMXCDL_CGATS_EXCEPTION);
    EXPECT_EQ(readAll(path), "old content");

    // The same handle and path now succeed, so the failed write left the records intact.
    ASSERT_EQ(LMXCDL_WriteCGATS(c.h, path.c_str()), LMXCDL_OK);
    std::string text = readAll(path);
    EXPECT_NE(text.find("NUMBER_OF_FIELDS\t7\n"), std::string::npos);
    EXPECT_NE(text.find("SAMPLE_ID\tRGB_R\tRGB_G\tRGB_B\tLAB_L\tLAB_A\tLAB_B\n"),
              std::string::npos);
    // The row with number 24 directly before END_DATA shows that the added LAB record was paired
    // with the last RGB one.
    EXPECT_NE(text.find("\n24\t1.00\t2.00\t3.00\t50.00\t0.00\t0.00\nEND_DATA\n"),
              std::string::npos);
}

TEST_F(CgatsWrite, RoundTripThroughTheReader) {
    Instance c;
    cdlRGB rgb[2] = {{0.004, 100.126, 255}, {12.5, 0, 1}};
    cdlCMYK cmyk[2] = {{0, 50.556, 100, 1}, {2, 3, 4, 5}};
    cdlCIELab lab[2] = {{0, -128, 128}, {99.999, 1.234, -5.678}};
    cdlCIEXYZ xyz[2] = {{0, 95.047, 108.883}, {1234.5, 0.001, 2}};
    std::vector<double> v1(36), v2(36);
    for (size_t i = 0; i < 36; ++i) {
        // The extra 0.00004 is less than half of the fourth decimal, so it is lost in writing:
        // 0.01004 comes back as 0.0100, within the 0.00005 allowed below.
        v1[i] = 0.01 * double(i) + 0.00004;
        v2[i] = 1.5 - 0.03 * double(i);
    }
    cdlSPECTRO_REF sp[2] = {{380, 730, 10, v1.data()}, {380, 730, 10, v2.data()}};
    // Two samples of six colorants, stored one after the other.
    double pc[12] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 55.555};
    ASSERT_EQ(LMXCDL_SetRGB(c.h, rgb, 2), LMXCDL_OK);
    ASSERT_EQ(LMXCDL_SetCMYK(c.h, cmyk, 2), LMXCDL_OK);
    ASSERT_EQ(LMXCDL_SetLAB(c.h, lab, 2), LMXCDL_OK);
    ASSERT_EQ(LMXCDL_SetXYZ(c.h, xyz, 2), LMXCDL_OK);
    ASSERT_EQ(LMXCDL_SetSpectroRef(c.h, sp, 2), LMXCDL_OK);
    ASSERT_EQ(LMXCDL_SetCMYK_ALPHA(c.h, pc, 6, 2), LMXCDL_OK);
    std::string path = orv::test::makeTempDir("rt") + "/rt.txt";
    ASSERT_EQ(LMXCDL_WriteCGATS(c.h, path.c_str()), LMXCDL_OK);

    Instance back;
    ASSERT_EQ(LMXCDL_ReadCGATS(back.h, path.c_str(), 63), LMXCDL_OK);
    auto r = getAll(LMXCDL_GetRGB, back.h);
    auto k = getAll(LMXCDL_GetCMYK, back.h);
    auto l = getAll(LMXCDL_GetLAB, back.h);
    auto x = getAll(LMXCDL_GetXYZ, back.h);
    ASSERT_EQ(r.size(), 2u);
    // Exact comparison works because the reader is expected to turn the written text, such as
    // "100.13", into the same double as the literal here. What returns is the rounded value, not
    // the 100.126 that was set.
    EXPECT_EQ(r[0].R, 0.00);
    EXPECT_EQ(r[0].G, 100.13);
    EXPECT_EQ(k[0].M, 50.56);
    EXPECT_EQ(l[1].L, 100.00); // 99.999 rounds to the upper bound, still in range
    EXPECT_EQ(l[1].b, -5.68);
    EXPECT_EQ(x[1].X, 1234.50);
    size_t n = 0;
    uint16_t per = 0, ch = 0;
    ASSERT_EQ(LMXCDL_GetSpectroRef(back.h, nullptr, &n, &per), LMXCDL_OK);
    ASSERT_EQ(n, 2u);
    ASSERT_EQ(per, 36);
    std::vector<double> b1(36), b2(36);
    // Each record needs its own buffer of 36 values; a shared one would leave both with the same
    // numbers.
    cdlSPECTRO_REF out[2] = {{0, 0, 0, b1.data()}, {0, 0, 0, b2.data()}};
    ASSERT_EQ(LMXCDL_GetSpectroRef(back.h, out, &n, &per), LMXCDL_OK);
    for (size_t i = 0; i < 36; ++i) {
        EXPECT_NEAR(b1[i], v1[i], 0.00005);
        EXPECT_NEAR(b2[i], v2[i], 0.00005);
    }
    size_t rows = 0;
    ASSERT_EQ(LMXCDL_GetCMYK_ALPHA(back.h, nullptr, &ch, &rows), LMXCDL_OK);
    EXPECT_EQ(ch, 6);
    EXPECT_EQ(rows, 2u);
}

// A process whose locale writes decimal commas (as a Qt program's does)
// still writes and reads points.
TEST_F(CgatsWrite, CommaDecimalLocaleChangesNothing) {
    ORV_ENTER_COMMA_LOCALE(comma, LC_ALL);
    Instance c;
    cdlRGB r[1] = {{12.5, 0.25, 255}};
    ASSERT_EQ(LMXCDL_SetRGB(c.h, r, 1), LMXCDL_OK);
    std::string dir = orv::test::makeTempDir("de");
    ASSERT_EQ(LMXCDL_WriteCGATS(c.h, (dir + "/a.txt").c_str()), LMXCDL_OK);
    ASSERT_EQ(LMXCDL_WriteText(c.h, (dir + "/a.csv").c_str(), 0), LMXCDL_OK);
    Instance back;
    ASSERT_EQ(LMXCDL_ReadCGATS(back.h, (dir + "/a.txt").c_str(), 63), LMXCDL_OK);
    EXPECT_NE(readAll(dir + "/a.txt").find("1\t12.50\t0.25\t255.00\n"), std::string::npos);
    // Here the comma is also the separator, so decimal commas would turn three values into
    // "12,50,0,25,255,00", which reads as six.
    EXPECT_EQ(readAll(dir + "/a.csv"), "12.50,0.25,255.00\n");
    auto rgb = getAll(LMXCDL_GetRGB, back.h);
    ASSERT_EQ(rgb.size(), 1u);
    EXPECT_EQ(rgb[0].R, 12.5);
}

} // namespace
