// The colour store of a CGATS instance: all-or-nothing Set, bounded Get,
// spectral grids, n-colorant rows, the sensor record and the C boundary.
#include "c_cgats.h"
#include "cgats_instance.h"
#include "lmxcdl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The tests drive the colour store through its C functions and judge a call by its result code and
// by what a later Get reports. Get is used in two steps: with a null array it returns the stored
// count, then with an array it takes the count variable as the caller's capacity. Most cases run
// on a fresh Instance, so that records or a spectral grid left by one case cannot decide the next.
// The last two tests cover the instance lock, from two threads and from one thread that already
// holds it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

size_t countRGB(LMXCDL_CGATS h) {
    // The 99 shows up in the caller's comparison if the call returns without writing the count.
    // EXPECT is used because an ASSERT cannot return from a function that has a result.
    size_t n = 99;
    EXPECT_EQ(LMXCDL_GetRGB(h, nullptr, &n), LMXCDL_OK);
    return n;
}
size_t countLAB(LMXCDL_CGATS h) {
    size_t n = 99;
    EXPECT_EQ(LMXCDL_GetLAB(h, nullptr, &n), LMXCDL_OK);
    return n;
}

TEST(CgatsStore, EveryExportRefusesNullHandle) {
    cdlRGB rgb{};
    cdlCMYK cmyk{};
    cdlCIELab lab{};
    cdlCIEXYZ xyz{};
    double v[2] = {1, 2};
    // 380 to 390 in steps of 10 needs two values, which is what v holds, so the record itself is
    // well formed and the null handle is what gets refused.
    cdlSPECTRO_REF sp{380, 390, 10, v};
    cdlSensorInfo si{};
    size_t n = 0;
    uint16_t u = 0;
    const std::vector<std::function<LMXCDL_RESULT()>> calls = {
        [&] { return LMXCDL_ReadCGATS(nullptr, "x", 63); },
        [&] { return LMXCDL_WriteCGATS(nullptr, "x"); },
        [&] { return LMXCDL_WriteText(nullptr, "x", 0); },
        [&] { return LMXCDL_SetRGB(nullptr, &rgb, 1); },
        [&] { return LMXCDL_SetCMYK(nullptr, &cmyk, 1); },
        [&] { return LMXCDL_SetLAB(nullptr, &lab, 1); },
        [&] { return LMXCDL_SetXYZ(nullptr, &xyz, 1); },
        [&] { return LMXCDL_SetSpectroRef(nullptr, &sp, 1); },
        [&] { return LMXCDL_SetCMYK_ALPHA(nullptr, v, 2, 1); },
        [&] { return LMXCDL_SetSensorInfo(nullptr, si); },
        [&] { return LMXCDL_GetRGB(nullptr, nullptr, &n); },
        [&] { return LMXCDL_GetCMYK(nullptr, nullptr, &n); },
        [&] { return LMXCDL_GetLAB(nullptr, nullptr, &n); },
        [&] { return LMXCDL_GetXYZ(nullptr, nullptr, &n); },
        [&] { return LMXCDL_GetSpectroRef(nullptr, nullptr, &n, &u); },
        [&] { return LMXCDL_GetCMYK_ALPHA(nullptr, nullptr, &u, &n); },
    };
    // The number in the failure message is the zero-based position in the list above; new entries
    // belong at the end if old numbers are to keep their meaning.
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i](), LMXCDL_CGATS_BAD_ARGUMENT) << "call " << i;
    }
    LMXCDL_DeleteCGATSInstance(nullptr); // ignored
}

TEST(CgatsStore, AppendsInCallOrder) {
    Instance c;
    cdlRGB first[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    cdlRGB second[2] = {{10, 11, 12}, {255, 0, 0}};
    ASSERT_EQ(LMXCDL_SetRGB(c.h, first, 3), LMXCDL_OK);
    ASSERT_EQ(LMXCDL_SetRGB(c.h, second, 2), LMXCDL_OK);
    ASSERT_EQ(countRGB(c.h), 5u);
    cdlRGB out[5];
    size_t cap = 5;
    ASSERT_EQ(LMXCDL_GetRGB(c.h, out, &cap), LMXCDL_OK);
    // The second batch starts at index 3, right after the three records of the first.
    EXPECT_EQ(out[0].R, 1);
    EXPECT_EQ(out[3].R, 10);
    EXPECT_EQ(out[4].R, 255);
}

// One row per range case: the group, the offending record and the result.
TEST(CgatsStore, RangeChecksAreAllOrNothing) {
    // The set function makes the call under test and count reads the same colour group afterwards,
    // so a row checks both the result code and what was stored.
    struct Case {
        const char* what;
        std::function<LMXCDL_RESULT(LMXCDL_CGATS)> set;
        std::function<size_t(LMXCDL_CGATS)> count;
        LMXCDL_RESULT expect;
        size_t countAfter;
    };
    // The tested value sits in the third record behind two valid ones. A refusal must leave a
    // count of 0; a setter that stored records while checking them would leave 2.
    auto lab3 = [](double a) {
        return [a](LMXCDL_CGATS h) {
            cdlCIELab r[3] = {{50, 0, 0}, {60, 10, 10}, {70, a, 0}};
            return LMXCDL_SetLAB(h, r, 3);
        };
    };
    auto labL = [](double L) {
        return [L](LMXCDL_CGATS h) {
            cdlCIELab r{L, 0, 0};
            return LMXCDL_SetLAB(h, &r, 1);
        };
    };
    // XYZ has no upper limit at 100, as the accepted Y of 120 shows, but negative, NaN and
    // infinite values are refused.
    auto xyz = [](double x, double y, double z) {
        return [=](LMXCDL_CGATS h) {
            cdlCIEXYZ r{x, y, z};
            return LMXCDL_SetXYZ(h, &r, 1);
        };
    };
    auto countXYZ = [](LMXCDL_CGATS h) {
        size_t n = 0;
        LMXCDL_GetXYZ(h, nullptr, &n);
        return n;
    };
    auto rgb = [](double r) {
        return [r](LMXCDL_CGATS h) {
            cdlRGB v{0, r, 0};
            return LMXCDL_SetRGB(h, &v, 1);
        };
    };
    // Only the last channel varies, so the check has to reach the end of the record to see the bad
    // value.
    auto cmyk = [](double k) {
        return [k](LMXCDL_CGATS h) {
            cdlCMYK v{0, 0, 0, k};
            return LMXCDL_SetCMYK(h, &v, 1);
        };
    };
    auto countCMYK = [](LMXCDL_CGATS h) {
        size_t n = 0;
        LMXCDL_GetCMYK(h, nullptr, &n);
        return n;
    };
    const Case cases[] = {
        {"a* 128.5 in the third record", lab3(128.5), countLAB, LMXCDL_CGATS_OUT_OF_RANGE, 0},
        {"a* -128 accepted", lab3(-128), countLAB, LMXCDL_OK, 3},
        {"a* NaN", lab3(kNaN), countLAB, LMXCDL_CGATS_OUT_OF_RANGE, 0},
        {"L* 100.01", labL(100.01), countLAB, LMXCDL_CGATS_OUT_OF_RANGE, 0},
        {"L* NaN", labL(kNaN), countLAB, LMXCDL_CGATS_OUT_OF_RANGE, 0},
        {"XYZ 0 and above 100", xyz(0, 120, 5), countXYZ, LMXCDL_OK, 1},
        {"negative Y", xyz(1, -0.001, 1), countXYZ, LMXCDL_CGATS_OUT_OF_RANGE, 0},
        {"NaN Z", xyz(1, 1, kNaN), countXYZ, LMXCDL_CGATS_OUT_OF_RANGE, 0},
        {"infinite X", xyz(HUGE_VAL, 1, 1), countXYZ, LMXCDL_CGATS_OUT_OF_RANGE, 0},
        {"RGB 255 accepted", rgb(255), countRGB, LMXCDL_OK, 1},
        {"RGB 255.5", rgb(255.5), countRGB, LMXCDL_CGATS_OUT_OF_RANGE, 0},
        {"RGB -0.1", rgb(-0.1), countRGB, LMXCDL_CGATS_OUT_OF_RANGE, 0},
        {"CMYK 100.5", cmyk(100.5), countCMYK, LMXCDL_CGATS_OUT_OF_RANGE, 0},
        {"CMYK NaN", cmyk(kNaN), countCMYK, LMXCDL_CGATS_OUT_OF_RANGE, 0},
    };
    // A new instance for each row makes countAfter the absolute number stored by that one call.
    for (const Case& c : cases) {
        Instance inst;
        EXPECT_EQ(c.set(inst.h), c.expect) << c.what;
        EXPECT_EQ(c.count(inst.h), c.countAfter) << c.what;
    }
    Instance inst;
    cdlRGB one{1, 1, 1};
    // A null array and a count of zero are both argument errors; an empty Set is not treated as a
    // successful no-op.
    EXPECT_EQ(LMXCDL_SetRGB(inst.h, nullptr, 1), LMXCDL_CGATS_BAD_ARGUMENT);
    EXPECT_EQ(LMXCDL_SetRGB(inst.h, &one, 0), LMXCDL_CGATS_BAD_ARGUMENT);
    size_t n;
    EXPECT_EQ(LMXCDL_GetRGB(inst.h, nullptr, nullptr), LMXCDL_CGATS_BAD_ARGUMENT);
    // This is the first call that can fill n, which has no value until then. An empty group is a
    // success with a count of 0.
    EXPECT_EQ(LMXCDL_GetRGB(inst.h, nullptr, &n), LMXCDL_OK);
    EXPECT_EQ(n, 0u);
}

// A caller whose count is stale (another thread appended in between) gets
// a refusal rather than an overrun array.
TEST(CgatsStore, GetNeverWritesPastTheCallersCapacity) {
    Instance c;
    cdlRGB recs[4] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    ASSERT_EQ(LMXCDL_SetRGB(c.h, recs, 4), LMXCDL_OK);
    cdlRGB out[4];
    std::memset(out, 0, sizeof out);
    // Four records are stored, so a capacity of 3 is refused outright instead of being filled with
    // the first three. The last element still holding 0 shows that nothing was written there.
    size_t cap = 3;
    EXPECT_EQ(LMXCDL_GetRGB(c.h, out, &cap), LMXCDL_CGATS_BAD_ARGUMENT);
    EXPECT_EQ(out[3].R, 0);
    cap = 4;
    EXPECT_EQ(LMXCDL_GetRGB(c.h, out, &cap), LMXCDL_OK);
    EXPECT_EQ(out[3].R, 4);

    double rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(LMXCDL_SetCMYK_ALPHA(c.h, rows, 4, 2), LMXCDL_OK);
    double pc[8] = {};
    // The channel count matches and the row capacity of 1 is what falls short of the two stored
    // rows. pc[4] is the first value of the second row and would become 5 if that row were copied.
    uint16_t ch = 4;
    size_t nrows = 1;
    EXPECT_EQ(LMXCDL_GetCMYK_ALPHA(c.h, pc, &ch, &nrows), LMXCDL_CGATS_BAD_ARGUMENT);
    EXPECT_EQ(pc[4], 0);
}

TEST(CgatsStore, SpectralGridCases) {
    // The sizes follow (end - start) / step + 1: 36 values for 380 to 730 and 31 for 400 to 700,
    // both in steps of 10.
    std::vector<double> v36(36, 0.5), v31(31, 0.25);
    cdlSPECTRO_REF full{380, 730, 10, v36.data()};
    struct Case {
        const char* what;
        cdlSPECTRO_REF rec;
        LMXCDL_RESULT expect;
    };
    const Case afterFull[] = {
        {"400-700 after 380-730", {400, 700, 10, v31.data()}, LMXCDL_CGATS_BAD_ARGUMENT},
        {"start equals end", {380, 380, 10, v36.data()}, LMXCDL_CGATS_BAD_ARGUMENT},
        {"NULL values", {380, 730, 10, nullptr}, LMXCDL_CGATS_NO_MEMORY},
        {"same grid", {380, 730, 10, v36.data()}, LMXCDL_OK},
    };
    // The first stored record fixes the grid of the instance, and later records must match it.
    // That is why the full record goes in first, and why 400 to 700, a valid range by itself, is
    // refused here.
    for (const Case& c : afterFull) {
        Instance inst;
        ASSERT_EQ(LMXCDL_SetSpectroRef(inst.h, &full, 1), LMXCDL_OK);
        EXPECT_EQ(LMXCDL_SetSpectroRef(inst.h, &c.rec, 1), c.expect) << c.what;
    }
    // These records are wrong without any earlier grid to compare with. 380 to 385 is shorter than
    // one step of 10 and so gives a single value, which is too few.
    const Case onEmpty[] = {
        {"step 0 first", {380, 730, 0, v36.data()}, LMXCDL_CGATS_BAD_ARGUMENT},
        {"one value", {380, 385, 10, v36.data()}, LMXCDL_CGATS_BAD_ARGUMENT},
        {"NULL values", {380, 730, 10, nullptr}, LMXCDL_CGATS_NO_MEMORY},
    };
    for (const Case& c : onEmpty) {
        Instance inst;
        EXPECT_EQ(LMXCDL_SetSpectroRef(inst.h, &c.rec, 1), c.expect) << c.what;
        // Starting both at 9 proves that the call writes the count. A refused first record must
        // leave the group empty.
        size_t n = 9;
        uint16_t per = 9;
        EXPECT_EQ(LMXCDL_GetSpectroRef(inst.h, nullptr, &n, &per), LMXCDL_OK);
        EXPECT_EQ(n, 0u) << c.what;
    }

    // Values are copied: the caller's array may change afterwards.
    Instance inst;
    // The record named full still points at this buffer, so changing the elements in place also
    // changes what the next Set reads.
    for (size_t i = 0; i < 36; ++i) {
        v36[i] = double(i) / 100;
    }
    ASSERT_EQ(LMXCDL_SetSpectroRef(inst.h, &full, 1), LMXCDL_OK);
    // Assigning the same size overwrites the buffer that was passed in. If the store had kept the
    // pointer, back[35] would read 9 instead of 35 / 100 = 0.35.
    v36.assign(36, 9);
    size_t n = 0;
    uint16_t per = 0;
    EXPECT_EQ(LMXCDL_GetSpectroRef(inst.h, nullptr, &n, nullptr), LMXCDL_CGATS_BAD_ARGUMENT);
    ASSERT_EQ(LMXCDL_GetSpectroRef(inst.h, nullptr, &n, &per), LMXCDL_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(per, 36u);
    std::vector<double> back(36);
    // The caller supplies the values buffer inside the record, and Get fills in the grid fields
    // around it. Here n and per go in as capacities, one record of 36 values, as the previous call
    // returned them.
    cdlSPECTRO_REF out{0, 0, 0, back.data()};
    ASSERT_EQ(LMXCDL_GetSpectroRef(inst.h, &out, &n, &per), LMXCDL_OK);
    EXPECT_EQ(out.start, 380);
    EXPECT_EQ(out.end, 730);
    EXPECT_EQ(out.step, 10);
    EXPECT_DOUBLE_EQ(back[35], 0.35);
    cdlSPECTRO_REF noRoom{0, 0, 0, nullptr};
    EXPECT_EQ(LMXCDL_GetSpectroRef(inst.h, &noRoom, &n, &per), LMXCDL_CGATS_BAD_ARGUMENT);
    // Room for 31 values is less than the stored 36, so the call is refused rather than cut short.
    uint16_t tooFew = 31;
    EXPECT_EQ(LMXCDL_GetSpectroRef(inst.h, &out, &n, &tooFew), LMXCDL_CGATS_BAD_ARGUMENT);
}

TEST(CgatsStore, ColorantRows) {
    Instance c;
    double four[8] = {0, 10, 20, 30, 40, 50, 60, 100};
    double six[6] = {1, 2, 3, 4, 5, 6};
    double over[4] = {1, 2, 3, 100.5};
    uint16_t ch = 4;
    size_t rows = 2;
    double out[8];
    // An instance that never held colorant rows answers with the channel count error, unlike the
    // RGB and spectral groups, where asking an empty instance for the count succeeds with 0.
    EXPECT_EQ(LMXCDL_GetCMYK_ALPHA(c.h, out, &ch, &rows), LMXCDL_CGATS_CHANNEL_COUNT)
        << "never held PC values";
    // The eight values form two rows of four. This first Set fixes the channel count at 4, which
    // is why the six-channel row that follows is refused although its values are in range.
    ASSERT_EQ(LMXCDL_SetCMYK_ALPHA(c.h, four, 4, 2), LMXCDL_OK);
    EXPECT_EQ(LMXCDL_SetCMYK_ALPHA(c.h, six, 6, 1), LMXCDL_CGATS_CHANNEL_COUNT);
    EXPECT_EQ(LMXCDL_SetCMYK_ALPHA(c.h, over, 4, 1), LMXCDL_CGATS_OUT_OF_RANGE);
    EXPECT_EQ(LMXCDL_SetCMYK_ALPHA(c.h, nullptr, 4, 1), LMXCDL_CGATS_BAD_ARGUMENT);
    EXPECT_EQ(LMXCDL_SetCMYK_ALPHA(c.h, four, 0, 1), LMXCDL_CGATS_BAD_ARGUMENT);

    // With a null output array the two counts are results only, so entering with zeros is
    // accepted.
    ch = 0;
    rows = 0;
    ASSERT_EQ(LMXCDL_GetCMYK_ALPHA(c.h, nullptr, &ch, &rows), LMXCDL_OK);
    EXPECT_EQ(ch, 4);
    EXPECT_EQ(rows, 2u);
    uint16_t zero = 0;
    EXPECT_EQ(LMXCDL_GetCMYK_ALPHA(c.h, out, &zero, &rows), LMXCDL_CGATS_CHANNEL_COUNT);
    size_t noRows = 0;
    EXPECT_EQ(LMXCDL_GetCMYK_ALPHA(c.h, out, &ch, &noRows), LMXCDL_CGATS_BAD_ARGUMENT);
    // The channel count must match exactly and is not a mere capacity: 5 is refused like 0, even
    // though it is larger than the stored 4.
    uint16_t five = 5;
    EXPECT_EQ(LMXCDL_GetCMYK_ALPHA(c.h, out, &five, &rows), LMXCDL_CGATS_CHANNEL_COUNT);
    ASSERT_EQ(LMXCDL_GetCMYK_ALPHA(c.h, out, &ch, &rows), LMXCDL_OK);
    // Rows are stored one after another, so index 4 is the first channel of the second row. Index
    // 7 holds 100, the highest value accepted.
    EXPECT_EQ(out[4], 40);
    EXPECT_EQ(out[7], 100);
}

TEST(CgatsStore, SensorRecordLimits) {
    auto make = [](uint8_t backing, uint8_t illum, uint8_t obs, uint8_t filt, size_t nameLen) {
        cdlSensorInfo s{};
        // A length of 31 leaves room for the terminator. A length of 32 fills the whole field
        // without one, and the setter must refuse that instead of reading on past the end.
        std::memset(s.instrument, 'i', nameLen);
        if (nameLen < sizeof s.instrument) {
            s.instrument[nameLen] = '\0';
        }
        s.backing = backing;
        s.illumination = illum;
        s.observer = obs;
        s.filter = filt;
        // Temperature and humidity sit at 255 and 0 in all cases, and the accepted first row shows
        // that neither is refused.
        s.temperature = 255;
        s.humidity = 0;
        return s;
    };
    struct Case {
        const char* what;
        cdlSensorInfo info;
        LMXCDL_RESULT expect;
    };
    const Case cases[] = {
        {"all at their limits", make(2, 11, 1, 1, 31), LMXCDL_OK},
        {"backing 3", make(3, 0, 0, 0, 5), LMXCDL_CGATS_OUT_OF_RANGE},
        {"illumination 12", make(0, 12, 0, 0, 5), LMXCDL_CGATS_OUT_OF_RANGE},
        {"observer 2", make(0, 0, 2, 0, 5), LMXCDL_CGATS_OUT_OF_RANGE},
        {"filter 2", make(0, 0, 0, 2, 5), LMXCDL_CGATS_OUT_OF_RANGE},
        {"name of 32 characters", make(0, 0, 0, 0, 32), LMXCDL_CGATS_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        Instance inst;
        EXPECT_EQ(LMXCDL_SetSensorInfo(inst.h, c.info), c.expect) << c.what;
    }
    // The 32-byte name and six single-byte fields add up to 38 with no padding. The record is
    // passed by value over the C boundary, so a changed size would break callers built against the
    // old layout.
    static_assert(sizeof(cdlSensorInfo) == 38);
}

// Calls on one instance from several threads are serialised: every
// record of every thread arrives, none is torn.
TEST(CgatsStore, ConcurrentAppendsAllArrive) {
    Instance c;
    // The lambda refers to c, so both threads must be joined before c goes out of scope. An ASSERT
    // in here ends only the thread's own loop, and the total of 2 * 500 checked later exposes the
    // shortfall.
    auto work = [&](double v) {
        cdlRGB r{v, v, v};
        for (int i = 0; i < 500; ++i) {
            ASSERT_EQ(LMXCDL_SetRGB(c.h, &r, 1), LMXCDL_OK);
        }
    };
    std::thread a(work, 1.0), b(work, 2.0);
    a.join();
    b.join();
    ASSERT_EQ(countRGB(c.h), 1000u);
    std::vector<cdlRGB> out(1000);
    size_t cap = out.size();
    ASSERT_EQ(LMXCDL_GetRGB(c.h, out.data(), &cap), LMXCDL_OK);
    // The order in which the two threads' records interleave is not fixed, so only the records
    // themselves are checked: a torn one would mix 1 and 2 in its three channels.
    for (const cdlRGB& r : out) {
        EXPECT_TRUE(r.R == r.G && r.G == r.B);
    }
}

// An operation holding the instance lock may call another operation of the
// same instance on the same thread.
TEST(CgatsStore, SameThreadReentryDoesNotDeadlock) {
    Instance c;
    c_cgats* inst = c_cgats::from(c.h);
    // The calls below take the same lock again on this thread. With a lock that cannot be
    // re-entered the test would hang rather than fail. The guard is declared after c, so it is
    // released before the instance is deleted.
    c_lock_guard hold(inst->lock_);
    cdlRGB r{1, 2, 3};
    EXPECT_EQ(LMXCDL_SetRGB(c.h, &r, 1), LMXCDL_OK);
    EXPECT_EQ(countRGB(c.h), 1u);
}

} // namespace
