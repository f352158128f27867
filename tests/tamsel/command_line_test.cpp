// The runner's command line: the one accepted shape and what it fills in,
// every way of getting it wrong, and the medium number's leading digits.
#include "tamsel/tm_task_data.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace orv::tamsel;

namespace {

// An accepted list of 17 items: the program's path, then eight pairs of name and value. Tests vary
// the last three values or edit the result.
QStringList argv(const QString& mode = "cal", const QString& group = "sa",
                 const QString& paper = "19") {
    return {"/suite/Tamsel",  "-id",       "P-7",     "-type",   "IPv4",
            "-name",          "127.0.0.9", "-serial", "SN-0042", "-devmodel",
            "Orvane Model A", "-mode",     mode,      "-group",  group,
            "-paper",         paper};
}

} // namespace

TEST(CommandLine, AcceptedListsFillTheTask) {
    // The mode picks the task (cal gives 1, col gives 3) and the group alone sets the mask.
    const struct {
        QString mode, group;
        int taskId;
        bool mask;
    } cases[] = {{"cal", "sa", 1, false},
                 {"cal", "lg", 1, true},
                 {"col", "sa", 3, false},
                 {"col", "lg", 3, true}};
    for (const auto& c : cases) {
        TaskDataManager task;
        ASSERT_TRUE(argumentCheck(argv(c.mode, c.group, "41abc"), &task)) << c.mode.toStdString();
        EXPECT_EQ(task.taskId, c.taskId);
        EXPECT_EQ(task.IsMaskSPCalibration, c.mask);
        EXPECT_EQ(task.PrinterId, "P-7");
        EXPECT_EQ(task.ConnectType, "IPv4");
        EXPECT_EQ(task.ConnectName, "127.0.0.9");
        EXPECT_EQ(task.ConnectSerial, "SN-0042");
        EXPECT_EQ(task.ConnectModel, "Orvane Model A");
        // The paper's text is kept whole; taking the number 41 from it is left to
        // intValueFromString.
        EXPECT_EQ(task.ArgMediaId, "41abc");
    }
}

TEST(CommandLine, EveryOtherListIsRefusedAndChangesNothing) {
    QStringList swapped = argv();
    swapped.swapItemsAt(1, 3); // "-type" where "-id" belongs
    // The values move with their names, so each pair stays whole and only the order is wrong.
    swapped.swapItemsAt(2, 4);
    // Both wrong lengths differ from 17 by one whole pair: 15 drops "-paper" with its value.
    QStringList fifteen = argv().mid(0, 15);
    QStringList nineteen = argv() + QStringList{"-extra", "1"};
    QStringList upper = argv();
    upper[1] = "-ID";
    const struct {
        const char* why;
        QStringList list;
    } cases[] = {
        {"mode CAL", argv("CAL")},       {"mode xx", argv("xx")}, {"group xx", argv("cal", "xx")},
        {"group LG", argv("col", "LG")}, {"15 items", fifteen},   {"19 items", nineteen},
        {"names reordered", swapped},    {"name case", upper},    {"empty", {}},
    };
    for (const auto& c : cases) {
        TaskDataManager task;
        // A mark set beforehand shows that a refused list leaves earlier values alone, besides
        // leaving taskId at 0.
        task.PrinterId = "kept";
        EXPECT_FALSE(argumentCheck(c.list, &task)) << c.why;
        EXPECT_EQ(task.PrinterId, "kept") << c.why;
        EXPECT_EQ(task.taskId, 0) << c.why;
    }
}

TEST(CommandLine, PaperIsTheLeadingDecimal) {
    // A sign is taken, but a leading space is not skipped and gives 0. "0x13" stops at the x, and
    // values past the 32-bit range end at its limits. The last entry, a character outside ASCII,
    // gives 0.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"41", 41},
                 {"41abc", 41},
                 {" 41", 0},
                 {"abc", 0},
                 {"", 0},
                 {"-7", -7},
                 {"+8x", 8},
                 {"0x13", 0},
                 {"4,1", 4},
                 {"99999999999", INT32_MAX},
                 {"-99999999999", INT32_MIN},
                 {"\xd9\xa4", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(intValueFromString(QString::fromUtf8(c.text)), c.value) << c.text;
    }
}
