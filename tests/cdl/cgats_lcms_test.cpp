// Independent checks with Little CMS's IT8 parser: files this library
// writes load there with the same values, and files Little CMS writes are
// read here, or refused for the documented reason.
#include "c_cgats.h"
#include "cgats_instance.h"
#include "lmxcdl.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>
#include <vector>

namespace {

// Values are carried between the CGATS store and Little CMS through a file on disk, once in each
// direction. The first test fills an instance, writes it, and looks the numbers up again through
// Little CMS by property name and sample ID; the second builds a table in Little CMS, saves it and
// reads it into a fresh instance. It8 owns the Little CMS handle for one test scope and frees it
// on the way out, also when an ASSERT returns early; a failed load leaves a null handle, which the
// destructor skips.
struct It8 {
    explicit It8(cmsHANDLE h) : h(h) {}
    ~It8() {
        if (h) {
            cmsIT8Free(h);
        }
    }
    cmsHANDLE h;
};

TEST(CgatsLcms, OurFilesLoadInLittleCmsWithTheSameValues) {
    Instance c;
    cdlSensorInfo s{};
    std::snprintf(s.instrument, sizeof s.instrument, "Spectro Unit");
    s.filter = 1;
    s.illumination = 3;
    s.observer = 1;
    s.backing = 2;
    s.temperature = 24;
    s.humidity = 51;
    ASSERT_EQ(LMXCDL_SetSensorInfo(c.h, s), LMXCDL_OK);
    const size_t n = 24;
    std::vector<cdlRGB> rgb(n);
    std::vector<cdlCIELab> lab(n);
    std::vector<cdlCIEXYZ> xyz(n);
    std::vector<std::vector<double>> spectra(n, std::vector<double>(36));
    std::vector<cdlSPECTRO_REF> sp(n);
    for (size_t i = 0; i < n; ++i) {
        double f = double(i);
        // The factors keep the last record, i = 23, inside the ranges the setters check: R is
        // 241.5, L* is 92 and a* is -120.75.
        rgb[i] = {f * 10.5, 255 - f, f / 3};
        lab[i] = {f * 4, -f * 5.25, f * 1.125 - 10};
        xyz[i] = {f * 3.3, f * 4.1, f * 0.77};
        for (size_t w = 0; w < 36; ++w) {
            spectra[i][w] = 0.01 * double(w) + 0.001 * f;
        }
        // The record only points into spectra, so those vectors must stay alive and unresized
        // until LMXCDL_SetSpectroRef has returned. 380 to 730 in steps of 10 makes 36 values.
        sp[i] = {380, 730, 10, spectra[i].data()};
    }
    ASSERT_EQ(LMXCDL_SetRGB(c.h, rgb.data(), n), LMXCDL_OK);
    ASSERT_EQ(LMXCDL_SetLAB(c.h, lab.data(), n), LMXCDL_OK);
    ASSERT_EQ(LMXCDL_SetXYZ(c.h, xyz.data(), n), LMXCDL_OK);
    ASSERT_EQ(LMXCDL_SetSpectroRef(c.h, sp.data(), n), LMXCDL_OK);
    std::string path = orv::test::makeTempDir("lcms") + "/ours.txt";
    ASSERT_EQ(LMXCDL_WriteCGATS(c.h, path.c_str()), LMXCDL_OK);

    It8 it8(cmsIT8LoadFromFile(nullptr, path.c_str()));
    ASSERT_NE(it8.h, nullptr);
    EXPECT_EQ(cmsIT8GetPropertyDbl(it8.h, "NUMBER_OF_SETS"), 24);
    // One sample ID, three values each for RGB, LAB and XYZ, and 36 spectral bands: 46 columns.
    EXPECT_EQ(cmsIT8GetPropertyDbl(it8.h, "NUMBER_OF_FIELDS"), 1 + 3 + 3 + 3 + 36);
    EXPECT_EQ(cmsIT8GetPropertyDbl(it8.h, "INSIDE_TEMPERATURE"), 24);
    EXPECT_EQ(cmsIT8GetPropertyDbl(it8.h, "INSIDE_HUMIDITY"), 51);
    EXPECT_STREQ(cmsIT8GetProperty(it8.h, "INSTRUMENTATION"), "Spectro Unit");
    EXPECT_STREQ(cmsIT8GetProperty(it8.h, "MEASUREMENT_SOURCE"),
                 "Filter=UVcut\tIllumination=D65\tObserverAngle=10\tWhiteBase=Abs");
    EXPECT_STREQ(cmsIT8GetProperty(it8.h, "SAMPLE_BACKING"), "black");
    for (size_t i = 0; i < n; ++i) {
        // Sample IDs count from 1 while the arrays count from 0.
        std::string id = std::to_string(i + 1);
        EXPECT_NEAR(cmsIT8GetDataDbl(it8.h, id.c_str(), "RGB_R"), rgb[i].R, 0.005);
        EXPECT_NEAR(cmsIT8GetDataDbl(it8.h, id.c_str(), "RGB_B"), rgb[i].B, 0.005);
        EXPECT_NEAR(cmsIT8GetDataDbl(it8.h, id.c_str(), "LAB_A"), lab[i].a, 0.005);
        EXPECT_NEAR(cmsIT8GetDataDbl(it8.h, id.c_str(), "XYZ_Z"), xyz[i].Z, 0.005);
        // Band 35 is 380 + 35 * 10 = 730. The tighter tolerance is needed because neighbouring
        // records differ by only 0.001 here.
        EXPECT_NEAR(cmsIT8GetDataDbl(it8.h, id.c_str(), "SPECTRAL_730"), spectra[i][35], 0.00005);
    }
}

TEST(CgatsLcms, LittleCmsFilesReadHere) {
    It8 it8(cmsIT8Alloc(nullptr));
    cmsIT8SetSheetType(it8.h, "CGATS.17");
    cmsIT8SetPropertyStr(it8.h, "ORIGINATOR", "another writer");
    // Little CMS sizes its format and data tables from these two properties, so they must be set
    // before the first column name or cell.
    cmsIT8SetPropertyDbl(it8.h, "NUMBER_OF_FIELDS", 4);
    cmsIT8SetPropertyDbl(it8.h, "NUMBER_OF_SETS", 3);
    const char* names[] = {"SAMPLE_ID", "LAB_L", "LAB_A", "LAB_B"};
    for (int i = 0; i < 4; ++i) {
        cmsIT8SetDataFormat(it8.h, i, names[i]);
    }
    const double lab[3][3] = {{95.5, -1.25, 2.5}, {50, 60.75, -70}, {0, 0, 0}};
    for (int r = 0; r < 3; ++r) {
        cmsIT8SetDataRowCol(it8.h, r, 0, std::to_string(r + 1).c_str());
        for (int k = 0; k < 3; ++k) {
            // Column 0 holds the sample ID, so the colour values start at column 1.
            cmsIT8SetDataRowColDbl(it8.h, r, k + 1, lab[r][k]);
        }
    }
    std::string path = orv::test::makeTempDir("lcms") + "/theirs.txt";
    ASSERT_TRUE(cmsIT8SaveToFile(it8.h, path.c_str()));

    Instance c;
    ASSERT_EQ(LMXCDL_ReadCGATS(c.h, path.c_str(), 63), LMXCDL_OK);
    size_t n = 0;
    ASSERT_EQ(LMXCDL_GetLAB(c.h, nullptr, &n), LMXCDL_OK);
    ASSERT_EQ(n, 3u);
    std::vector<cdlCIELab> out(n);
    ASSERT_EQ(LMXCDL_GetLAB(c.h, out.data(), &n), LMXCDL_OK);
    // Exact comparison works because -1.25 and -70 have exact binary values and survive the trip
    // through decimal text.
    EXPECT_EQ(out[0].a, -1.25);
    EXPECT_EQ(out[1].b, -70);
}

} // namespace
