// How a stored task reads in a row of the console's and the wizard's task
// tables, with the shipped English texts: its name, the date of a run, the
// word for how it ended and the mark of a failed run. The two programs wrote
// these apart until they shared them; the cases where their copies gave
// different answers are marked, with the answer both now give.
#include "ac_localized.h"
#include "ac_string_utils.h"
#include "scripted_interaction.h"
#include "tsm_task_row.h"

#include <QIcon>

#include <gtest/gtest.h>

#include <ostream>

// Texts in failure messages as they read.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace orv::tasksummary {
namespace {

class TaskRow : public ::testing::Test {
protected:
    void SetUp() override {
        test::uiTestApplication();
        app::installStringTable({}); // the shipped English texts
    }
};

const QDateTime kStart(QDate(2026, 3, 4), QTime(9, 5, 0));

TEST_F(TaskRow, NameDateAndResultTexts) {
    EXPECT_EQ("Daily", taskNameText({{"kT_TaskName", "Daily"}}));
    EXPECT_EQ("(no name)", taskNameText({{"kT_TaskName", ""}}));
    EXPECT_EQ("(no name)", taskNameText({}));

    const struct {
        const char* what;
        TaskDict task;
        QString date;
    } dates[] = {
        {"a run", {{"kT_TaskStartDate", kStart}}, app::ResultDateString(kStart)},
        {"a merged row",
         {{"kT_TaskStartDate", kStart}, {"kT_ManyStartDates", "(3)3/4/26-3/9/26"}},
         "(3)3/4/26-3/9/26"},
        // The copies differed here: the wizard drew an unreadable date as a
        // time of "-1:-1", the console left it empty. Nothing is the honest
        // answer for a date the record does not hold.
        {"no start date", {}, ""},
        {"an unreadable start date", {{"kT_TaskStartDate", "yesterday"}}, ""},
    };
    for (const auto& c : dates) {
        EXPECT_EQ(c.date, runDateText(c.task)) << c.what;
    }

    // The console's table and the outline name an unknown result apart.
    const struct {
        QVariant result;
        const char* table;
        const char* outline;
    } results[] = {
        {0u, "Completed", "Completed"},
        {1u, "Failed", "Failed"},
        {2u, "Cancel", "Cancel"},
        {7u, "OK", "Off"},
        {QVariant(), "Completed", "Completed"},
    };
    for (const auto& c : results) {
        EXPECT_EQ(c.table, runResultText(c.result, "WID004")) << c.result.toString().toStdString();
        EXPECT_EQ(c.outline, runResultText(c.result, "WID210"))
            << c.result.toString().toStdString();
    }
}

TEST_F(TaskRow, OnlyAFailedRunIsMarkedAndSaysWhy) {
    const struct {
        const char* what;
        TaskDict task;
        QString why; // empty: no mark
    } cases[] = {
        {"completed", {{"kT_TestResult", 0u}}, ""},
        {"failed, reason kept",
         {{"kT_TestResult", 1u}, {"kT_ErrorCode", 8u}},
         "Failed: The printer reports an error or is busy. Check the printer."},
        {"failed, stored before reasons were kept", {{"kT_TestResult", 1u}}, "Failed"},
        {"stopped", {{"kT_TestResult", 2u}}, ""},
        {"no result", {}, ""},
        {"a merged row has no one outcome",
         {{"kT_TestResult", 1u}, {"kT_ManyStartDates", "(2)3/4/26-3/9/26"}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.why, failedRunMark(c.task, Qt::ToolTipRole).toString());
        EXPECT_EQ(!c.why.isEmpty(),
                  !failedRunMark(c.task, Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_FALSE(failedRunMark(c.task, Qt::DisplayRole).isValid());
    }
}

} // namespace
} // namespace orv::tasksummary
