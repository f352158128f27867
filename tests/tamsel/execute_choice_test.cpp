// Which calibration a medium gets, which trays take which execute type, and
// the size minimum at its 99 % edge.
#include "tamsel/tm_calib_codes.h"
#include "tamsel/tm_execute_choice.h"
#include "tamsel/tm_task_data.h"

#include <gtest/gtest.h>

using namespace orv::tamsel;

// Each row passes one combination of task, unit and flags through chooseExecuteType and compares
// the whole result, so a wrong support flag fails even where the chosen type is right. The second
// expected number is 0 where the medium can be handled and 9 where it can't.
TEST(ExecuteChoice, TaskUnitGroupAndFlags) {
    const struct {
        int taskId;
        // With hasEntry false the function gets a null pointer, which is not the same as an entry
        // whose flags are all 0. For task 1 with the unit, null gives {1, 9} while zero flags give
        // {2, 9}.
        bool hasUnit, isMask, hasEntry;
        // The last two expected booleans come in the opposite order to the first two flags: unique
        // first, then common. Flags 1, 0, 1 without the unit therefore give {2, 0, false, true}.
        // In the colour check rows both stay false whatever the flags are.
        uint8_t flag1, flag2, flag3; // common, unique, spectrophotometer
        ExecuteTypeChoice expected;
    } cases[] = {
        // Colour check: the spectrophotometer flag alone decides.
        {3, true, false, true, 1, 1, 1, {3, 0, false, false}},
        {3, true, false, true, 1, 1, 0, {3, 9, false, false}},
        {3, false, true, true, 0, 0, 1, {3, 0, false, false}},
        {3, true, false, false, 1, 1, 1, {3, 9, false, false}},
        // Calibration without the unit: multi-sensor or nothing.
        {1, false, false, true, 1, 0, 1, {2, 0, false, true}},
        {1, false, false, true, 0, 1, 0, {2, 0, true, false}},
        {1, false, false, true, 0, 0, 1, {2, 9, false, false}},
        // With the unit and flag 55: spectrophotometer, unless in a group
        // where a multi-sensor calibration is possible.
        {1, true, false, true, 1, 1, 1, {1, 0, true, true}},
        {1, true, true, true, 1, 0, 1, {2, 0, false, true}},
        {1, true, true, true, 0, 0, 1, {1, 0, false, false}},
        {1, true, false, true, 1, 0, 0, {2, 0, false, true}},
        {1, true, false, true, 0, 0, 0, {2, 9, false, false}},
        {1, true, false, false, 1, 1, 1, {1, 9, false, false}},
    };
    for (const auto& c : cases) {
        // Value initialisation zeroes the rest of the entry, so the result can depend on nothing
        // but the three flags set below.
        s_mit_media_info e{};
        e.flag1 = c.flag1;
        e.flag2 = c.flag2;
        e.flag3 = c.flag3;
        const auto got =
            chooseExecuteType(c.taskId, c.hasUnit, c.isMask, c.hasEntry ? &e : nullptr);
        EXPECT_EQ(got, c.expected)
            << "task " << c.taskId << " unit " << c.hasUnit << " mask " << c.isMask << " entry "
            << c.hasEntry << " flags " << int(c.flag1) << int(c.flag2) << int(c.flag3);
    }
}

// The minima are left empty here, so a refusal can come from the tray and not from the size. Each
// type is asked twice with the same 1000 x 1000 sheet and only the manual flag changed.
TEST(ExecuteChoice, ManualTrayTakesOnlyTheMultiSensorCalibration) {
    for (int type : {143, 145, 146, 150, 151}) {
        EXPECT_EQ(checkSupportTrayAndSize(type, true, 1000, 1000, {}),
                  type == 143 ? kCalibSuccess : kCalibUnsupportedTray)
            << type;
        EXPECT_EQ(checkSupportTrayAndSize(type, false, 1000, 1000, {}), kCalibSuccess) << type;
    }
}

TEST(ExecuteChoice, SizeAtTheNinetyNinePercentEdge) {
    // A minimum of 1001 allows 990 (1001 * 99 / 100 = 990.99, truncated).
    SizeMinima m{1001, 501, 1001, 1001, 1001, 1001, 1001};
    const struct {
        int type;
        bool manual;
        int32_t width, height;
        int code;
    } cases[] = {
        {143, false, 990, 0, 0},   {143, false, 989, 0, 17}, {145, false, 990, 0, 0},
        {145, false, 989, 0, 17},  {146, false, 989, 0, 17}, {150, false, 989, 0, 17},
        {151, false, 990, 0, 0},   {143, true, 990, 495, 0}, {143, true, 990, 494, 17},
        {143, true, 989, 495, 17}, {144, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkSupportTrayAndSize(c.type, c.manual, c.width, c.height, m), c.code)
            << c.type << " " << c.width << "x" << c.height;
    }
    // A minimum of 0 makes the limit 0 as well, so even a sheet of width 0 gets through.
    EXPECT_EQ(checkSupportTrayAndSize(145, false, 0, 0, SizeMinima{}), kCalibSuccess)
        << "no minimum in the settings";
}

TEST(CalibCodes, NamesAndCodesAgree) {
    // Names are checked by a round trip from code to name and back. Codes 2 and 15 have no name
    // and must give an empty string, so they are left out of the way back.
    for (int code = 0; code <= 19; ++code) {
        const std::string name = calibErrName(code);
        if (code == 2 || code == 15) {
            EXPECT_TRUE(name.empty()) << code;
            continue;
        }
        EXPECT_EQ(exceptionStringtoCalibErrCode(name), code) << name;
    }
    // Text that matches no name gives 0, which is also what the name of code 0 gives. A caller
    // can't tell the two apart by the result.
    EXPECT_EQ(exceptionStringtoCalibErrCode("calib_unknown"), 0);
    EXPECT_EQ(exceptionStringtoCalibErrCode("CALIB_ABORT"), 0);
}

// Alert and sound are independent: 19 has neither, 7 has a sound but no alert, and 13 has an alert
// but no sound. The type matters too, as code 12 gives WID388 for 146 but WID374 for 151.
TEST(CalibCodes, EndOfRunAlerts) {
    const struct {
        int code, type;
        const char* key; // "" none
        int dialog;
        bool sound;
    } cases[] = {
        {13, 143, "WID640", 1, false}, {18, 150, "WID640", 1, false}, {14, 145, "WID642", 2, true},
        {16, 150, "WID353", 2, true},  {17, 143, "WID683", 2, true},  {19, 143, "", 0, false},
        {1, 150, "WID233", 2, true},   {3, 143, "WID233", 2, true},   {12, 146, "WID388", 2, true},
        {12, 151, "WID374", 2, true},  {7, 0, "", 0, true},
    };
    for (const auto& c : cases) {
        const EndOfRunAlert a = endOfRunAlert(c.code, c.type);
        EXPECT_EQ(a.sound, c.sound) << c.code;
        if (*c.key == '\0') {
            EXPECT_FALSE(a.alert) << c.code;
            continue;
        }
        // This has to be fatal, because the lines below dereference the alert.
        ASSERT_TRUE(a.alert) << c.code;
        EXPECT_EQ(a.alert->key, c.key) << c.code;
        EXPECT_EQ(a.alert->type, c.dialog) << c.code;
    }
}
