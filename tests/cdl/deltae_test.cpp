// Colour differences: the published reference values, Little CMS as an
// independent implementation on a table of pairs, the hue edge at b* = -0.0,
// and the argument and range checks.
#include "colorconv.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using cdl::conv::delta_e;

struct Lab {
    double L, a, b;
};

// For inputs that must be accepted. EXPECT_EQ does not stop the test, so if a refused call leaves
// r alone the caller goes on with -1, which no colour difference can equal.
double de(uint32_t formula, Lab c1, Lab c2) {
    double r = -1;
    EXPECT_EQ(delta_e(formula, &r, c1.L, c1.a, c1.b, c2.L, c2.a, c2.b), 0u);
    return r;
}

// Reference values of all five formulas (0 1976, 1 1994, 2 CIEDE2000,
// 3 CMC 2:1, 4 CMC 1:1), six decimals.
struct FiveFormulas {
    Lab c1, c2;
    // Indexed by formula number; NAN marks an entry without a reference value.
    double want[5];
};
// Under 1976 the first row is the plain distance: sqrt(6² + 29.5² + 3²) = sqrt(915.25) =
// 30.253099. The fourth and fifth rows differ only in the sign of a zero b* and expect the same
// results.
const FiveFormulas kReference[] = {
    {{50, 2.5, 0}, {56, -27, -3}, {30.253099, 23.964093, 31.903005, 38.061769, 38.360059}},
    {{60, 20, 30}, {55, 25, 20}, {12.247449, 8.674063, 9.208530, 13.121092, 13.613027}},
    // Swapped: CMC takes colour 1 as the standard, the others are symmetric.
    {{55, 25, 20}, {60, 20, 30}, {12.247449, 8.674063, 9.208530, 11.007020, NAN}},
    // b* = -0.0 is a hue of 180°, not -180°.
    {{60, -30, -0.0}, {60, -30, 0.1}, {0.1, NAN, 0.068210, 0.065750, NAN}},
    {{60, -30, 0}, {60, -30, 0.1}, {0.1, NAN, 0.068210, 0.065750, NAN}},
    // Identical colours.
    {{50, 10, -10}, {50, 10, -10}, {0, 0, 0, 0, 0}},
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0, 0, 0}},
};

TEST(DeltaE, ReferenceValuesOfAllFormulas) {
    for (const FiveFormulas& r : kReference) {
        for (uint32_t f = 0; f < 5; ++f) {
            // EXPECT_NEAR fails against NAN whatever the result, so these entries have to be
            // skipped.
            if (std::isnan(r.want[f])) {
                continue;
            }
            SCOPED_TRACE(testing::Message()
                         << "(" << r.c1.L << "," << r.c1.a << "," << r.c1.b << ") vs (" << r.c2.L
                         << "," << r.c2.a << "," << r.c2.b << ") formula " << f);
            // 5e-7 is half a unit of the table's sixth decimal.
            EXPECT_NEAR(de(f, r.c1, r.c2), r.want[f], 5e-7);
        }
    }
}

// Two neutral colours differ only in lightness: 1976 and 1994 give |ΔL|.
TEST(DeltaE, NeutralColoursDifferOnlyInLightness) {
    EXPECT_NEAR(de(CC_DE_1976, {40, 0, 0}, {47, 0, 0}), 7.0, 1e-12);
    EXPECT_NEAR(de(CC_DE_1994, {40, 0, 0}, {47, 0, 0}), 7.0, 1e-12);
    // CIEDE2000 and both CMC forms weight the lightness difference, so the result need not be 7.
    // Only its sign is checked, and that a repeated call gives the identical value.
    for (uint32_t f = 2; f < 5; ++f) {
        const double d = de(f, {40, 0, 0}, {47, 0, 0});
        EXPECT_GT(d, 0.0);
        EXPECT_EQ(d, de(f, {40, 0, 0}, {47, 0, 0}));
    }
}

// CIEDE2000 test data of Sharma, Wu and Dalal (Color Res. Appl. 30(1), 2005),
// four decimals.
struct Pair {
    Lab c1, c2;
    double dE00;
};
// Several rows sit on the edge where two hues are 180° apart. Against (2.49, -0.0010), a second
// colour (-2.49, 0.0009) is just under 180° away and (-2.49, 0.0011) just over. Past the edge the
// mean hue flips to the opposite side, which moves the expected value from 7.1792 to 7.2195.
// Rounding these inputs would lose the case.
const Pair kSharma[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};

TEST(DeltaE, Ciede2000PublishedTestData) {
    for (const Pair& p : kSharma) {
        SCOPED_TRACE(testing::Message()
                     << "(" << p.c1.L << "," << p.c1.a << "," << p.c1.b << ") vs (" << p.c2.L << ","
                     << p.c2.a << "," << p.c2.b << ")");
        // 5e-5 is half a unit of the table's fourth decimal.
        EXPECT_NEAR(de(CC_DE_2000, p.c1, p.c2), p.dE00, 5e-5);
        // The formula is symmetric.
        EXPECT_NEAR(de(CC_DE_2000, p.c2, p.c1), p.dE00, 5e-5);
    }
}

// Little CMS as an independent implementation of 1976, CIEDE2000 and CMC
// (colour 1 the standard) on every pair above plus a grid across the hue
// circle, the lightness range and the chroma range. Its CIE 1994 uses other
// weights (0.048/0.014, reference chroma), so formula 1 is not compared.
TEST(DeltaE, AgreesWithLittleCms) {
    std::vector<std::pair<Lab, Lab>> pairs;
    for (const Pair& p : kSharma) {
        pairs.push_back({p.c1, p.c2});
    }
    for (const FiveFormulas& r : kReference) {
        pairs.push_back({r.c1, r.c2});
    }
    // Lightness takes 5, 35, 65 and 95, hue 24 steps of 15°, and chroma 2, 6, 18 and 54, which
    // gives 384 colour pairs, each used in both orders. Values must stay inside the range delta_e
    // accepts: the highest lightness is 95 + 3.5 = 98.5, while a further chroma step to 162 would
    // exceed the limit of 128 for a* and b*.
    for (double L = 5; L <= 95; L += 30) {
        for (int hue = 0; hue < 360; hue += 15) {
            for (double C = 2; C <= 100; C *= 3) {
                const double h = hue * 3.141592653589793 / 180.0;
                const Lab c1{L, C * std::cos(h), C * std::sin(h)};
                // The second colour is lighter, has 0.8 of the chroma and is turned by 0.3 rad,
                // about 17°. The fixed offset (1, -2) is about 2.24 long, so at C = 2 it outweighs
                // the remaining chroma of 1.6 and spreads the hue differences widely; at C = 54 it
                // hardly matters.
                const Lab c2{L + 3.5, C * 0.8 * std::cos(h + 0.3) + 1.0,
                             C * 0.8 * std::sin(h + 0.3) - 2.0};
                pairs.push_back({c1, c2});
                // The swapped pair is a separate case for CMC, whose weights come from the first
                // colour.
                pairs.push_back({c2, c1});
            }
        }
    }
    for (const auto& [c1, c2] : pairs) {
        SCOPED_TRACE(testing::Message() << "(" << c1.L << "," << c1.a << "," << c1.b << ") vs ("
                                        << c2.L << "," << c2.a << "," << c2.b << ")");
        const cmsCIELab l1{c1.L, c1.a, c1.b};
        const cmsCIELab l2{c2.L, c2.a, c2.b};
        EXPECT_NEAR(de(CC_DE_1976, c1, c2), cmsDeltaE(&l1, &l2), 1e-9);
        // The three ones are the lightness, chroma and hue weights, left neutral. In the CMC calls
        // below, the last two arguments are the lightness and chroma weights, giving 2:1 and 1:1.
        EXPECT_NEAR(de(CC_DE_2000, c1, c2), cmsCIE2000DeltaE(&l1, &l2, 1, 1, 1), 1e-9);
        EXPECT_NEAR(de(CC_DE_CMC_2_1, c1, c2), cmsCMCdeltaE(&l1, &l2, 2, 1), 1e-9);
        EXPECT_NEAR(de(CC_DE_CMC_1_1, c1, c2), cmsCMCdeltaE(&l1, &l2, 1, 1), 1e-9);
    }
}

// conv_atan2 takes x first and y second, the reverse of std::atan2: (0, 2) is straight up and
// gives pi / 2. For (-1, -0.0) it gives pi, where std::atan2 would return -pi, and this keeps both
// zeros of b* at the same hue. Angles on the axes are compared exactly, the diagonals within
// 1e-15.
TEST(DeltaE, HueAngleCaseTable) {
    const double pi = 3.141592653589793;
    EXPECT_EQ(conv_atan2(1, 0), 0.0);
    EXPECT_EQ(conv_atan2(-1, 0), pi);
    EXPECT_EQ(conv_atan2(-1, -0.0), pi);
    EXPECT_EQ(conv_atan2(0, 2), pi / 2);
    EXPECT_EQ(conv_atan2(0, -2), -pi / 2);
    EXPECT_EQ(conv_atan2(0, 0), 0.0);
    EXPECT_NEAR(conv_atan2(-1, 1), 3 * pi / 4, 1e-15);
    EXPECT_NEAR(conv_atan2(-1, -1), -3 * pi / 4, 1e-15);
    EXPECT_NEAR(conv_atan2(1, -1), -pi / 4, 1e-15);
}

TEST(DeltaE, ArgumentAndRangeChecks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        uint32_t formula;
        // L, a, b of the first colour, then of the second.
        double v[6];
        bool nullResult;
        uint32_t code;
    };
    // The first row puts L at 0 and 100 and a and b at ±128, so the limits themselves are
    // accepted. NaN is tried in each of the six positions because every ordered comparison with it
    // is false, and a test written as "below the minimum or above the maximum" would let it
    // through.
    const Case cases[] = {
        {0, {100, -128, 128, 0, 128, -128}, false, CC_OK},
        {2, {100.0001, 0, 0, 50, 0, 0}, false, CC_OUT_OF_RANGE},
        {2, {50, 0, 128.5, 50, 0, 0}, false, CC_OUT_OF_RANGE},
        {2, {50, -128.01, 0, 50, 0, 0}, false, CC_OUT_OF_RANGE},
        {2, {50, 0, 0, -0.01, 0, 0}, false, CC_OUT_OF_RANGE},
        {2, {50, 0, 0, 50, 200, 0}, false, CC_OUT_OF_RANGE},
        {2, {50, 0, 0, 50, 0, -1e9}, false, CC_OUT_OF_RANGE},
        {2, {nan, 0, 0, 50, 0, 0}, false, CC_OUT_OF_RANGE},
        {2, {50, nan, 0, 50, 0, 0}, false, CC_OUT_OF_RANGE},
        {2, {50, 0, nan, 50, 0, 0}, false, CC_OUT_OF_RANGE},
        {2, {50, 0, 0, nan, 0, 0}, false, CC_OUT_OF_RANGE},
        {2, {50, 0, 0, 50, nan, 0}, false, CC_OUT_OF_RANGE},
        {2, {50, 0, 0, 50, 0, nan}, false, CC_OUT_OF_RANGE},
        {2, {50, 0, 0, 50, 0, std::numeric_limits<double>::infinity()}, false, CC_OUT_OF_RANGE},
        {5, {50, 0, 0, 50, 0, 0}, false, CC_BAD_ARGUMENT},
        {0xFFFFFFFF, {50, 0, 0, 50, 0, 0}, false, CC_BAD_ARGUMENT},
        {0, {50, 0, 0, 50, 0, 0}, true, CC_BAD_ARGUMENT},
        // The range check comes before the formula and pointer checks.
        {5, {101, 0, 0, 50, 0, 0}, true, CC_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "formula " << c.formula << " (" << c.v[0] << "," << c.v[1] << "," << c.v[2]
                     << ") vs (" << c.v[3] << "," << c.v[4] << "," << c.v[5] << ")");
        // 42 is a marker: a refused call must leave the caller's result untouched. In the rows
        // that pass a null pointer it cannot change anyway, so there only the code matters.
        double result = 42;
        EXPECT_EQ(delta_e(c.formula, c.nullResult ? nullptr : &result, c.v[0], c.v[1], c.v[2],
                          c.v[3], c.v[4], c.v[5]),
                  c.code);
        if (c.code != CC_OK) {
            EXPECT_EQ(result, 42);
        }
    }
}

} // namespace
