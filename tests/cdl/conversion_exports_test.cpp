// The conversion family behind its shared lock: threads converting at the
// same time each get their own correct result.
#include "lmxcdl.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// 380 to 730 in steps of 10 makes 36 samples, so values must hold at least 36. The struct takes a
// mutable pointer into the vector, hence the non-const reference.
cdlCIELab labOf(std::vector<double>& values) {
    cdlSPECTRO_REF s{380, 730, 10, values.data()};
    cdlCIELab lab{};
    EXPECT_EQ(LMXCDL_SpectroRefToLAB(1, s, 0, &lab), LMXCDL_OK);
    return lab;
}

TEST(ConversionExports, ConcurrentConversionsStayIndependent) {
    std::vector<double> white(36, 1.0), grey(36, 0.2);
    // Both references are computed before any thread starts. They lie far apart (L near 100
    // against about 52), so a result mixed up between the threads would show.
    const cdlCIELab wantWhite = labOf(white);
    const cdlCIELab wantGrey = labOf(grey);
    EXPECT_NEAR(wantWhite.L, 100.0, 1e-6);
    EXPECT_LT(wantGrey.L, 60.0);

    auto work = [](std::vector<double> values, cdlCIELab want, int* mismatches) {
        cdlSPECTRO_REF s{380, 730, 10, values.data()};
        for (int i = 0; i < 2000; ++i) {
            cdlCIELab lab{};
            cdlCIEXYZ xyz{};
            // The comparison is exact because the same input went through the same function; for
            // XYZ only the status is checked.
            if (LMXCDL_SpectroRefToLAB(1, s, 0, &lab) != LMXCDL_OK || lab.L != want.L ||
                lab.a != want.a || lab.b != want.b ||
                LMXCDL_SpectroRefToXYZ(1, s, 0, &xyz) != LMXCDL_OK) {
                ++*mismatches;
            }
        }
    };
    int badWhite = 0, badGrey = 0;
    std::thread a(work, white, wantWhite, &badWhite);
    std::thread b(work, grey, wantGrey, &badGrey);
    // The counters are plain ints, one per thread, and are read only after the joins.
    a.join();
    b.join();
    EXPECT_EQ(badWhite, 0);
    EXPECT_EQ(badGrey, 0);
}

TEST(ConversionExports, ArgumentsReachTheFamilyChecks) {
    std::vector<double> v(36, 0.5);
    cdlSPECTRO_REF s{380, 730, 10, v.data()};
    EXPECT_EQ(LMXCDL_SpectroRefToLAB(1, s, 0, nullptr), LMXCDL_CONV_BAD_ARGUMENT);
    cdlCIEXYZ xyz{};
    EXPECT_EQ(LMXCDL_SpectroRefToXYZ(4, s, 0, &xyz), LMXCDL_CONV_BAD_ARGUMENT);
    double de = -1;
    cdlCIELab c1{50, 2.6772, -79.7751}, c2{50, 0, -82.7485};
    ASSERT_EQ(LMXCDL_DeltaE(2, &de, c1, c2), LMXCDL_OK);
    EXPECT_NEAR(de, 2.0425, 1e-4);
    // Formula numbers run from 0 to 4, so 5 is the first one refused.
    EXPECT_EQ(LMXCDL_DeltaE(5, &de, c1, c2), LMXCDL_CONV_BAD_ARGUMENT);
}

} // namespace
