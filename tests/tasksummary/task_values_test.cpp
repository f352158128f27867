// The words a stored task's settings read as, with the shipped English
// texts, in each place that shows or writes them. The outline and the CSV
// export wrote their words apart until they shared one table; the rows here
// are the keys whose words differ by place, and the rules next to them.
#include "ac_localized.h"
#include "scripted_interaction.h"
#include "tsm_task_summary.h"
#include "tsm_task_values.h"

#include <gtest/gtest.h>

#include <string>

namespace orv::tasksummary {
namespace {

class TaskValues : public ::testing::Test {
protected:
    void SetUp() override {
        test::uiTestApplication();
        app::installStringTable({}); // the shipped English texts
    }
};

TEST_F(TaskValues, EachPlaceReadsAValueInItsOwnWords) {
    using U = ValueUse;
    struct Case {
        const char* key;
        QVariant value;
        U use;
        const char* text;
    };
    const Case cases[] = {
        // Paper cut 2 and an unknown cut.
        {"kT_PaperCut", 2, U::Outline, "None"},
        {"kT_PaperCut", 2, U::SummaryBox, "None"},
        {"kT_PaperCut", 2, U::CsvExport, "Off"},
        {"kT_PaperCut", 9, U::Outline, "Off"},
        {"kT_PaperCut", 9, U::CsvExport, ""},
        {"kT_PaperCut", 3, U::CsvExport, "After each chart"},
        // The fan's standard strength and an unknown one.
        {"kT_FanDuty", 1, U::Outline, "Normal"},
        {"kT_FanDuty", 1, U::CsvExport, "Normal"},
        {"kT_FanDuty", 7, U::Outline, "Nothing"},
        {"kT_FanDuty", 7, U::CsvExport, "Off"},
        {"kT_FanDuty", 0, U::CsvExport, "Weak"},
        // The fan's longest time: On/None in the outline, Yes/No exported.
        {"kT_ApplyFanMaxTime", true, U::Outline, "On"},
        {"kT_ApplyFanMaxTime", false, U::Outline, "None"},
        {"kT_ApplyFanMaxTime", true, U::CsvExport, "Yes"},
        {"kT_ApplyFanMaxTime", false, U::CsvExport, "No"},
        // The label: Yes/No in the outline, On/Off in the box and export.
        {"kT_ApplyLabel", true, U::Outline, "Yes"},
        {"kT_ApplyLabel", true, U::SummaryBox, "On"},
        {"kT_ApplyLabel", false, U::CsvExport, "Off"},
        // Paths: the box shows the file's name, the others the whole path.
        {"kT_ChartPath", "/charts/a/c1.txt", U::Outline, "/charts/a/c1.txt"},
        {"kT_ChartPath", "/charts/a/c1.txt", U::SummaryBox, "c1.txt"},
        {"kT_ChartPath", "/charts/a/c1.txt", U::CsvExport, "/charts/a/c1.txt"},
        {"kT_ResultCompareTo", "/r/ref.txt/", U::SummaryBox, "ref.txt"},
        // The same everywhere.
        {"kT_EnvMode", 0, U::CsvExport, "Normal"},
        {"kT_EnvMode", 4, U::Outline, "Custom"},
        {"kT_PaperTray", 0, U::CsvExport, "Roll paper"},
        {"kT_TestResult", 1, U::CsvExport, "Failed"},
        {"kT_TestResult", 5, U::Outline, "Off"},
        {"kT_CertificationMaxDeltaE", 2.345, U::SummaryBox, "2.35"},
        // A key without words reads as stored.
        {"kT_RollWidthStr", "24 in", U::CsvExport, "24 in"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, taskValueText(QLatin1String(c.key), c.value, c.use).toStdString())
            << c.key << " " << c.value.toString().toStdString() << " in use " << int(c.use);
    }
}

TEST_F(TaskValues, ResultKindsAndTheDryingTimeOfEachPlace) {
    EXPECT_EQ("", resultKindsText({}));
    EXPECT_EQ("L*a*b*/Spectral", resultKindsText({{"kT_ResultApplyLab", true},
                                                  {"kT_ResultApplyXyz", false},
                                                  {"kT_ResultApplySpectro", true}}));
    // Fan drying shows the fan's time, natural drying its own; a task that
    // does not say is fan drying in the outline, natural drying exported.
    const QVariantMap fan{{"kT_UseDryFan", true}};
    const QVariantMap natural{{"kT_UseDryFan", false}};
    for (ValueUse use : {ValueUse::Outline, ValueUse::CsvExport}) {
        EXPECT_EQ("kT_FanTime", dryingTimeKey(fan, use));
        EXPECT_EQ("kT_NaturalTime", dryingTimeKey(natural, use));
    }
    EXPECT_EQ("kT_FanTime", dryingTimeKey({}, ValueUse::Outline));
    EXPECT_EQ("kT_NaturalTime", dryingTimeKey({}, ValueUse::CsvExport));
}

// Some label texts end in a blank of their own ("Model: "); the outline's
// line still reads with one blank between label and value.
TEST_F(TaskValues, AnOutlineLineHasOneBlankAfterItsLabel) {
    const QStringList lines = sectionLines(
        Section::Basic, {{"kT_ModelName", "Lmx T7200"}, {"kT_SerialNumber", "SN-7200"}}, 0);
    EXPECT_EQ((QStringList{"Model: Lmx T7200", "Serial number: SN-7200"}), lines)
        << lines.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace orv::tasksummary
