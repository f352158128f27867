// Spectrum to XYZ and L*a*b*: the white points and worked example the
// conversion is defined by, the edge values, the argument checks, and the
// XYZ to L*a*b* step against Little CMS.
#include "colorconv.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using cdl::conv::spectrum_to;

// 400 to 700 nm in 10-nm steps: the spectra the printer measures.
constexpr uint16_t kStart = 400;
constexpr uint16_t kEnd = 700;
constexpr uint16_t kStep = 10;
constexpr int kCount = 31;

struct Triple {
    double v[3];
};

Triple convert(int32_t illuminant, uint32_t observer, int32_t kind, const std::vector<double>& R,
               uint16_t start = kStart, uint16_t end = kEnd, uint16_t step = kStep) {
    Triple t{{-1, -1, -1}};
    EXPECT_EQ(spectrum_to(illuminant, start, end, step, R.data(), observer, kind, t.v), 0u);
    return t;
}

// White points of the 400-700 nm, 10-nm grid as published with the tables,
// Xn and Zn rounded to four decimals (Yn is 100): every row must come out
// within half a unit of the fourth decimal.
struct WhiteRow {
    int32_t illuminant;
    uint32_t observer;
    double Xn;
    double Zn;
};

const WhiteRow kWhites[] = {
    {CC_ILLUMINANT_D50, CC_OBSERVER_2DEG, 96.3145, 82.4056},
    {CC_ILLUMINANT_D50, CC_OBSERVER_10DEG, 96.6791, 81.4511},
    {CC_ILLUMINANT_D65, CC_OBSERVER_2DEG, 94.9401, 108.7063},
    {CC_ILLUMINANT_D65, CC_OBSERVER_10DEG, 94.7813, 107.3492},
    {CC_ILLUMINANT_A, CC_OBSERVER_2DEG, 109.6913, 35.5453},
    {CC_ILLUMINANT_A, CC_OBSERVER_10DEG, 111.0617, 35.2040},
};
constexpr double kFourDecimals = 5e-5;

TEST(SpectralConversion, PerfectReflectorGivesWhitePointAndNeutralWhite) {
    const std::vector<double> ones(kCount, 1.0);
    for (const WhiteRow& w : kWhites) {
        SCOPED_TRACE(testing::Message()
                     << "illuminant " << w.illuminant << " observer " << w.observer);
        const Triple xyz = convert(w.illuminant, w.observer, CC_OUTPUT_XYZ, ones);
        EXPECT_NEAR(xyz.v[0], w.Xn, kFourDecimals);
        EXPECT_NEAR(xyz.v[1], 100.0, 1e-12);
        EXPECT_NEAR(xyz.v[2], w.Zn, kFourDecimals);
        const Triple lab = convert(w.illuminant, w.observer, CC_OUTPUT_LAB, ones);
        EXPECT_NEAR(lab.v[0], 100.0, 1e-12);
        EXPECT_NEAR(lab.v[1], 0.0, 1e-12);
        EXPECT_NEAR(lab.v[2], 0.0, 1e-12);
    }
}

// The worked example: D50, 2°, R_i = 0.2 + 0.6 × i / 30.
TEST(SpectralConversion, WorkedExample) {
    std::vector<double> R(kCount);
    for (int i = 0; i < kCount; ++i) {
        R[i] = 0.2 + 0.6 * i / 30.0;
    }
    const Triple xyz = convert(CC_ILLUMINANT_D50, CC_OBSERVER_2DEG, CC_OUTPUT_XYZ, R);
    EXPECT_NEAR(xyz.v[0], 53.200933, 1e-6);
    EXPECT_NEAR(xyz.v[1], 52.071231, 1e-6);
    EXPECT_NEAR(xyz.v[2], 25.994104, 1e-6);
    const Triple lab = convert(CC_ILLUMINANT_D50, CC_OBSERVER_2DEG, CC_OUTPUT_LAB, R);
    EXPECT_NEAR(lab.v[0], 77.323411, 1e-6);
    EXPECT_NEAR(lab.v[1], 7.991394, 1e-6);
    EXPECT_NEAR(lab.v[2], 24.757124, 1e-6);
}

// Flat spectra: the cube-root branch, the linear branch (903.29) and negative
// values, whose ratios are raised to 0 before L*a*b*.
TEST(SpectralConversion, FlatSpectra) {
    struct Case {
        double value;
        double Y;
        double L;
    };
    const Case cases[] = {
        {0.5, 50.0, 76.069261},
        {0.005, 0.5, 4.51645},
        {-0.2, -20.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::vector<double> R(kCount, c.value);
        const Triple xyz = convert(CC_ILLUMINANT_D50, CC_OBSERVER_2DEG, CC_OUTPUT_XYZ, R);
        EXPECT_NEAR(xyz.v[1], c.Y, 1e-9);
        const Triple lab = convert(CC_ILLUMINANT_D50, CC_OBSERVER_2DEG, CC_OUTPUT_LAB, R);
        EXPECT_NEAR(lab.v[0], c.L, 1e-6);
        EXPECT_NEAR(lab.v[1], 0.0, 1e-9);
        EXPECT_NEAR(lab.v[2], 0.0, 1e-9);
    }
}

// The weighted sum written out from the tables, for grids other than 10 nm.
Triple reference_xyz(int32_t illuminant, const double (*cmf)[CC_CMF_COLUMNS], uint16_t start,
                     uint16_t end, uint16_t step, const std::vector<double>& R) {
    double W = 0, X = 0, Y = 0, Z = 0;
    for (int nm = start, i = 0; nm <= end; nm += step, ++i) {
        const int row = (nm - 380) / 5;
        EXPECT_EQ(cmf[row][0], nm);
        EXPECT_EQ(g_dlight_data[row][0], nm);
        const double S = g_dlight_data[row][illuminant];
        W += S * cmf[row][2];
        X += S * R[i] * cmf[row][1];
        Y += S * R[i] * cmf[row][2];
        Z += S * R[i] * cmf[row][3];
    }
    return Triple{{X * 100 / W, Y * 100 / W, Z * 100 / W}};
}

// Each value is weighted with the table row of its own wavelength: the full
// 380-780 range uses the first and last rows, and coarser steps stride the
// rows instead of taking them 10 nm apart.
TEST(SpectralConversion, GridsUseTheRowsOfTheirWavelengths) {
    struct Grid {
        uint16_t start, end, step;
    };
    const Grid grids[] = {
        {380, 780, 10}, {400, 700, 20}, {420, 660, 30}, {380, 780, 100}, {560, 560, 10}};
    for (const Grid& g : grids) {
        SCOPED_TRACE(testing::Message() << g.start << "-" << g.end << "/" << g.step);
        std::vector<double> R;
        for (int nm = g.start; nm <= g.end; nm += g.step) {
            R.push_back(0.1 + (nm - 380) / 500.0);
        }
        const Triple got =
            convert(CC_ILLUMINANT_D65, CC_OBSERVER_10DEG, CC_OUTPUT_XYZ, R, g.start, g.end, g.step);
        const Triple want =
            reference_xyz(CC_ILLUMINANT_D65, g_dcmf_10degree_data, g.start, g.end, g.step, R);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got.v[k], want.v[k], 1e-9);
        }
    }
}

TEST(SpectralConversion, ArgumentAndRangeChecks) {
    const std::vector<double> R(41, 0.5);
    struct Case {
        int32_t illuminant;
        uint32_t observer;
        uint16_t start, end, step;
        bool nullResult;
        uint32_t code;
    };
    const Case cases[] = {
        {0, 0, 400, 700, 10, false, CC_BAD_ARGUMENT},
        {4, 0, 400, 700, 10, false, CC_BAD_ARGUMENT},
        {-1, 0, 400, 700, 10, false, CC_BAD_ARGUMENT},
        {1, 2, 400, 700, 10, false, CC_BAD_ARGUMENT},
        {1, 0, 400, 700, 10, true, CC_BAD_ARGUMENT},
        // The argument check comes before the range check.
        {4, 0, 370, 700, 10, false, CC_BAD_ARGUMENT},
        {1, 0, 370, 700, 10, false, CC_OUT_OF_RANGE},
        {1, 0, 400, 790, 10, false, CC_OUT_OF_RANGE},
        {1, 0, 405, 705, 10, false, CC_OUT_OF_RANGE},
        {1, 0, 400, 700, 5, false, CC_OUT_OF_RANGE},
        {1, 0, 400, 700, 0, false, CC_OUT_OF_RANGE},
        {1, 0, 700, 400, 10, false, CC_OUT_OF_RANGE},
        {1, 0, 0, 0, 0, false, CC_OUT_OF_RANGE},
        {1, 0, 380, 780, 10, false, CC_OK},
        {3, 1, 400, 700, 10, false, CC_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "illuminant " << c.illuminant << " observer " << c.observer << " grid "
                     << c.start << "-" << c.end << "/" << c.step);
        double result[3] = {7, 8, 9};
        EXPECT_EQ(spectrum_to(c.illuminant, c.start, c.end, c.step, R.data(), c.observer,
                              CC_OUTPUT_LAB, c.nullResult ? nullptr : result),
                  c.code);
        if (c.code != CC_OK) {
            EXPECT_EQ(result[0], 7);
            EXPECT_EQ(result[1], 8);
            EXPECT_EQ(result[2], 9);
        }
        EXPECT_EQ(g_cimoutdata, nullptr);
    }
}

// Several samples in one call give what each gives alone; a count of 0 only
// hands out the (empty) buffer; a grid off the tables is refused.
TEST(SpectralConversion, SeveralSamplesInOneCall) {
    std::vector<double> values;
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < kCount; ++i) {
            values.push_back(0.1 + 0.25 * s + i / 100.0);
        }
    }
    double* out = nullptr;
    ASSERT_EQ(spectr_trans(CC_ILLUMINANT_A, CC_OUTPUT_LAB, 3, kStart, kEnd, kStep, values.data(),
                           g_dcmf_10degree_data, &out),
              0);
    ASSERT_EQ(out, g_cimoutdata);
    // Every conversion starts from a fresh buffer, so take the results out
    // before the single conversions below.
    const std::vector<double> all(out, out + 9);
    procfree();
    EXPECT_EQ(g_cimoutdata, nullptr);
    for (int s = 0; s < 3; ++s) {
        const std::vector<double> one(values.begin() + s * kCount,
                                      values.begin() + (s + 1) * kCount);
        const Triple alone = convert(CC_ILLUMINANT_A, CC_OBSERVER_10DEG, CC_OUTPUT_LAB, one);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(all[s * 3 + k], alone.v[k]) << "sample " << s;
        }
    }

    ASSERT_EQ(spectr_trans(CC_ILLUMINANT_D65, CC_OUTPUT_XYZ, 0, kStart, kEnd, kStep, nullptr,
                           g_dcmf_2degree_data, &out),
              0);
    EXPECT_NE(out, nullptr);
    procfree();

    EXPECT_EQ(spectr_trans(CC_ILLUMINANT_D65, CC_OUTPUT_XYZ, 1, 400, 800, 10, values.data(),
                           g_dcmf_2degree_data, &out),
              static_cast<int32_t>(CC_OUT_OF_RANGE));
    EXPECT_EQ(spectr_trans(17, CC_OUTPUT_XYZ, 1, kStart, kEnd, kStep, values.data(),
                           g_dcmf_2degree_data, &out),
              static_cast<int32_t>(CC_OUT_OF_RANGE));
    EXPECT_EQ(g_cimoutdata, nullptr);
}

TEST(SpectralConversion, ValueCount) {
    EXPECT_EQ(spectrcount_per_line(400, 700, 10), 31);
    EXPECT_EQ(spectrcount_per_line(380, 780, 10), 41);
    EXPECT_EQ(spectrcount_per_line(400, 700, 40), 8);
    EXPECT_EQ(spectrcount_per_line(400, 700, 0), 0);
}

// The XYZ to L*a*b* step against Little CMS, whose constants are the exact CIE
// ratios: equal on the cube-root branch, within the 0.03 that 7.78 and 903.29
// allow on the linear one.
TEST(SpectralConversion, LabStepAgreesWithLittleCms) {
    const cmsCIEXYZ white{96.4212, 100.0, 82.5188};
    const double samples[][3] = {
        {53.2, 52.07, 25.99}, {20.0, 18.0, 30.0}, {90.0, 95.0, 80.0},
        {5.0, 4.0, 2.0},      {0.5, 0.6, 0.4},    {0.1, 0.2, 0.3},
    };
    for (const auto& s : samples) {
        double L, a, b;
        convert_xyz_to_lab(s[0], s[1], s[2], white.X, white.Y, white.Z, &L, &a, &b);
        const cmsCIEXYZ xyz{s[0] / 100.0, s[1] / 100.0, s[2] / 100.0};
        const cmsCIEXYZ wp{white.X / 100.0, white.Y / 100.0, white.Z / 100.0};
        cmsCIELab ref;
        cmsXYZ2Lab(&wp, &ref, &xyz);
        const bool linear =
            s[0] / white.X <= 0.008856 || s[1] / white.Y <= 0.008856 || s[2] / white.Z <= 0.008856;
        const double tol = linear ? 0.03 : 1e-9;
        EXPECT_NEAR(L, ref.L, tol);
        EXPECT_NEAR(a, ref.a, tol);
        EXPECT_NEAR(b, ref.b, tol);
    }
}

} // namespace
