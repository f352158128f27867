// How stored tasks read in the summary boxes and the detail outline: a table
// of task dictionaries and the lines or values they must give, and the boxes'
// arrangement by task kind.
#include "ac_localized.h"
#include "ac_string_utils.h"
#include "scripted_interaction.h"
#include "tsm_summary_boxes.h"
#include "tsm_task_summary.h"

#include <QGroupBox>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace orv::tasksummary {
namespace {

// Texts read back as their keys, except the three used as formats.
class TaskSummary : public ::testing::Test {
protected:
    void SetUp() override {
        test::uiTestApplication();
        app::installStringTable(
            test::keyTable({{"WID290", "%1 s"}, {"WID340", "%1 ok"}, {"WID341", "%1 ng"}}));
    }
    // An empty table brings the shipped English texts back, so the key table set up here does not
    // leak into later tests of the same process that expect real words.
    void TearDown() override { app::installStringTable({}); }
};

// The start of each run in the cases below; end times are built from it, so a duration depends
// only on the seconds added.
const QDateTime kStart(QDate(2026, 3, 4), QTime(9, 5, 0));

// One call of sectionLines and the exact lines it must return. The whole list is compared, so a
// missing, extra or reordered line fails the case, and an empty list means the section must give
// nothing.
struct LinesCase {
    const char* name;
    TaskDict task;
    Section section;
    // Handed to sectionLines as it stands, not worked out from the task. It can decide the outcome
    // by itself: delta E results give no lines with kind 0 but two lines with kind 1.
    int kind;
    QStringList lines;
};

// Each line is a label key, one blank and the value's text. A value with a format goes through the
// installed table: a fan time of 75 fills "%1 s" and reads "WID441 75 s", and an average delta E
// of 1.234 is cut to 1.23 and then, being marked false, fills "%1 ng".
TEST_F(TaskSummary, SectionLinesOfTheEdgeCases) {
    // Built with the program's own date function, so these cases check where the start line
    // appears and not how a date is written.
    const QString startLine = QStringLiteral("WID452 ") + app::ResultDateString(kStart);
    // In the Measure cases the result kinds' line stays even when no kind is chosen, which leaves
    // "WID446 " with its trailing blank. The duration case adds 3725 seconds, which is 1 hour
    // (3600), 2 minutes (120) and 5 seconds, hence 01:02:05. Lines follow the section's order, not
    // the order in which a task names its keys: the average delta E comes before the maximum
    // although the verification case names the maximum first.
    const LinesCase cases[] = {
        {"no mode line without an exec mode",
         {{"kT_FriendlyName", "P1"}},
         Section::Basic,
         0,
         {"WID422 P1"}},
        {"exec mode 3 reads as verification",
         {{"kT_ExecMode", 3u}, {"kT_ModelName", "T7200"}, {"kT_SerialNumber", "S1"}},
         Section::Basic,
         1,
         {"WID421 WID155", "WID033 T7200", "WID423 S1"}},
        {"exec mode 0 reads as measurement",
         {{"kT_ExecMode", 0u}},
         Section::Basic,
         0,
         {"WID421 WID154"}},
        {"no dry fan choice uses the fan time",
         {{"kT_FanTime", 75u}, {"kT_NaturalTime", 30u}},
         Section::Measure,
         0,
         {"WID441 75 s", "WID446 "}},
        {"natural drying uses its own time",
         {{"kT_UseDryFan", false}, {"kT_FanTime", 75u}, {"kT_NaturalTime", 30u}},
         Section::Measure,
         0,
         {"WID440 WID269", "WID441 30 s", "WID446 "}},
        {"fan strength 7 is Nothing, result kinds joined in order",
         {{"kT_FanDuty", 7u},
          {"kT_ResultApplySpectro", true},
          {"kT_ResultApplyLab", true},
          {"kT_ResultApplyXyz", false}},
         Section::Measure,
         0,
         {"WID442 Nothing", "WID446 WID286/WID288"}},
        {"fan strength 1 is normal, long patches, light and observer",
         {{"kT_FanDuty", 1u},
          {"kT_PatchLong", true},
          {"kT_Light", 9u},
          {"kT_Degree", 1u},
          {"kT_EnvMode", 2u}},
         Section::Measure,
         0,
         {"WID438 WID459", "WID130 WID115", "WID442 WID114", "WID214 WID210", "WID215 WID283",
          "WID446 "}},
        {"print settings: full chart path, tray always the same text, cut and label",
         {{"kT_ChartPath", "/charts/a/c1.txt"},
          {"kT_PaperTray", 5u},
          {"kT_PaperCut", 2u},
          {"kT_ApplyLabel", false},
          {"kT_PaperSaveMode", true}},
         Section::Print,
         0,
         {"WID201 /charts/a/c1.txt", "WID424 WID005", "WID425 WID607", "WID205 WID112",
          "WID426 WID006"}},
        {"image settings: file name only, unknown position, rotation default",
         {{"kT_ImageFilePath", "/img/photo.tif"},
          {"kT_ImagePos", 4u},
          {"kT_ImageRotate", 0u},
          {"kT_ImageOrientation", 1u}},
         Section::Image,
         1,
         {"WID211 photo.tif", "WID428 WID210", "WID429 WID244", "WID431 WID616"}},
        {"conversion: literal engine names",
         {{"kT_ApplyCms", false}, {"kT_Cmm", 1u}, {"kT_Intent", 1u}},
         Section::Convert,
         1,
         {"WID432 WID098", "WID435 Adobe CMM", "WID436 WID260"}},
        {"verification off still lists the limits",
         {{"kT_RunColorCheck", false},
          {"kT_CertificationMaxDeltaE", 3.5},
          {"kT_CertificationAveDeltaE", 2.0},
          {"kT_Expression", 2u}},
         Section::Verify,
         1,
         {"WID448 WID098", "WID449 WID305", "WID219 2.00", "WID218 3.50"}},
        {"a merged row has no start line",
         {{"kT_TestResult", 0u}, {"kT_TaskStartDate", kStart}, {"kT_ManyStartDates", "(3)a-b"}},
         Section::Results,
         0,
         {"WID451 WID342"}},
        {"end equal to start gives no duration",
         {{"kT_TaskStartDate", kStart}, {"kT_TaskEndDate", kStart}},
         Section::Results,
         0,
         {startLine}},
        {"end after start gives the duration",
         {{"kT_TestResult", 2u},
          {"kT_TaskStartDate", kStart},
          {"kT_TaskEndDate", kStart.addSecs(3725)}},
         Section::Results,
         0,
         {"WID451 WID008", startLine, "WID453 01:02:05"}},
        {"delta E results only for verification tasks",
         {{"kT_AveDeltaE", 1.234}, {"kT_MaxDeltaE", 4.0}, {"kT_ResultMaxDeltaE", true}},
         Section::Results,
         0,
         {}},
        {"delta E results formatted by pass or fail",
         {{"kT_TestResult", 7u},
          {"kT_AveDeltaE", 1.234},
          {"kT_MaxDeltaE", 4.0},
          {"kT_ResultAveDeltaE", false},
          {"kT_ResultMaxDeltaE", true}},
         Section::Results,
         1,
         {"WID451 WID210", "WID219 1.23 ng", "WID218 4.00 ok"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sectionLines(c.section, c.task, c.kind), c.lines) << c.name;
    }
}

// A task without an exec mode counts as kind 0, the same as a stored mode of 0, while mode 3 gives
// kind 1. The title is not limited to those two kinds: 5 still gets the title key that mode 3
// reads as in the outline.
TEST_F(TaskSummary, KindOfATask) {
    EXPECT_EQ(taskKind({}), 0);
    EXPECT_EQ(taskKind({{"kT_ExecMode", 0u}}), 0);
    EXPECT_EQ(taskKind({{"kT_ExecMode", 3u}}), 1);
    EXPECT_EQ(taskKindTitleKey(0), "WID154");
    EXPECT_EQ(taskKindTitleKey(5), "WID155");
}

// One task and the label key and text pairs it must give. A setting the task lacks has no pair at
// all, which is different from a pair reading "--".
struct ValuesCase {
    const char* name;
    TaskDict task;
    QList<QPair<QString, QString>> values; // in summaryValues order
};

TEST_F(TaskSummary, SummaryValuesOfTheEdgeCases) {
    using V = QList<QPair<QString, QString>>;
    // WID211 is in every expected list, even for an empty task, because the image value reads "--"
    // unless the image is printed. With the colour check off, stored limits such as 3.5 are hidden
    // behind "--", whereas the outline's Verify section still lists them. With it on, the average
    // limit missing from the task leaves out WID219 rather than blanking it.
    const ValuesCase cases[] = {
        {"an empty task still blanks the image", {}, V{{"WID211", "--"}}},
        {"chart as its file name, cut, label",
         {{"kT_ChartPath", "/charts/c1.txt"},
          {"kT_PaperCut", 3u},
          {"kT_ApplyLabel", true},
          {"kT_Light", 2u}},
         V{{"WID201", "c1.txt"},
           {"WID205", "WID207"},
           {"WID208", "WID209"},
           {"WID214", "WID280"},
           {"WID211", "--"}}},
        {"an image that is not printed reads --",
         {{"kT_ImageFilePath", "/img/p.tif"}, {"kT_PrintImage", false}},
         V{{"WID211", "--"}}},
        {"a printed image reads its file name",
         {{"kT_ImageFilePath", "/img/p.tif"}, {"kT_PrintImage", true}},
         V{{"WID211", "p.tif"}}},
        {"colour check off blanks the four verification values",
         {{"kT_RunColorCheck", false},
          {"kT_CertificationMaxDeltaE", 3.5},
          {"kT_CertificationAveDeltaE", 2.0},
          {"kT_ResultCompareTo", "/r/ref.txt"}},
         V{{"WID211", "--"},
           {"WID216", "--"},
           {"WID217", "--"},
           {"WID218", "--"},
           {"WID219", "--"}}},
        {"colour check on shows the limits with two decimals",
         {{"kT_RunColorCheck", true},
          {"kT_CertificationMaxDeltaE", 3.5},
          {"kT_ResultCompareTo", "/r/ref.txt"},
          {"kT_Expression", 9u}},
         V{{"WID211", "--"}, {"WID216", "ref.txt"}, {"WID217", "WID210"}, {"WID218", "3.50"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(summaryValues(c.task), c.values) << c.name;
    }
}

TEST_F(TaskSummary, OutlineModelHoldsSectionsAndTheirLines) {
    const TaskDict task{{"kT_ExecMode", 0u}, {"kT_ChartPath", "/c.txt"}};
    QStandardItemModel model;
    // A row left from an earlier fill. The model owns the item once it is appended, and the count
    // of two below holds only if filling replaces old rows instead of adding to them.
    model.appendRow(new QStandardItem("stale"));
    fillOutlineModel(&model, outlineSections(task, {Section::Basic, Section::Print}, 0));
    // Stops the test here on a wrong count, since item() returns null for a row that does not
    // exist and the next checks dereference it.
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 1);
    // The header is looked up under the user role, so this is a key kept with the column and not
    // its displayed title.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::UserRole).toString(), "xmlkey");
    EXPECT_EQ(model.item(0)->text(), "WID225");
    EXPECT_EQ(model.item(1)->text(), "WID178");
    ASSERT_EQ(model.item(0)->rowCount(), 1);
    EXPECT_EQ(model.item(0)->child(0)->text(), "WID421 WID154");
    EXPECT_EQ(model.item(1)->child(0)->text(), "WID201 /c.txt");
    // Standard items are editable unless told otherwise, so the flag has to be cleared on section
    // rows and on the lines below them.
    EXPECT_FALSE(model.item(1)->isEditable());
    EXPECT_FALSE(model.item(1)->child(0)->isEditable());
}

TEST_F(TaskSummary, BoxesResetFillAndKeepWhatATaskLacks) {
    TaskSummaryBoxes boxes;
    for (const SummaryField& f : summaryFields()) {
        EXPECT_EQ(boxes.valueText(f.labelKey), "--") << f.labelKey;
        // The value fields can also be found by object name, "oValue" followed by the label key,
        // as in "oValueWID143"; renaming them breaks such lookups.
        EXPECT_EQ(boxes.findChild<ElidedLabel*>(QStringLiteral("oValue") + f.labelKey),
                  boxes.valueField(f.labelKey));
    }
    boxes.setResourceForSelectedTask({{"kT_PaperTypeStr", "Glossy"}, {"kT_Degree", 0u}});
    // Setting a task overwrites only the values it holds. The paper type of the previous task
    // therefore stays until setInitializedResource puts "--" back, and a caller who wants no
    // leftovers must reset between tasks.
    boxes.setResourceForSelectedTask({{"kT_Degree", 1u}});
    EXPECT_EQ(boxes.valueText("WID143"), "Glossy"); // the second task lacks it
    EXPECT_EQ(boxes.valueText("WID215"), "WID283");
    boxes.setInitializedResource();
    EXPECT_EQ(boxes.valueText("WID143"), "--");
}

TEST_F(TaskSummary, BoxesArrangedByTaskKind) {
    TaskSummaryBoxes boxes;
    // Reads a box's frame back from the text stored under its key, so the geometry checks also
    // cover the stored form.
    const auto frame = [&](SummaryBox b) {
        return rectFromString(boxes.boxFrames().value(summaryBoxFrameKey(b)).toString());
    };
    const SummaryBox all[] = {SummaryBox::Print, SummaryBox::Image, SummaryBox::Convert,
                              SummaryBox::Measure, SummaryBox::Verify};
    boxes.setDefaultBox(1);
    for (SummaryBox b : all) {
        // isHidden is asked rather than isVisible because the parent is not shown in this test,
        // and a child of an unshown parent is not visible even when nothing has hidden it.
        EXPECT_FALSE(boxes.box(b)->isHidden());
        EXPECT_EQ(boxes.box(b)->geometry(), frame(b));
        // Without this the overlap check could pass for nothing, as a null rectangle intersects no
        // other.
        EXPECT_FALSE(frame(b).isEmpty());
        for (SummaryBox other : all) {
            EXPECT_TRUE(b == other || !frame(b).intersects(frame(other)));
        }
    }
    // Switched on the same object, so the arrangement for kind 0 must also undo the one before:
    // Measure moves up under Print and the three boxes it does not use are hidden.
    boxes.setDefaultBox(0);
    const QRect print = boxes.box(SummaryBox::Print)->geometry();
    const QRect measure = boxes.box(SummaryBox::Measure)->geometry();
    EXPECT_EQ(print, frame(SummaryBox::Print));
    // QRect's bottom() is the last row inside the rectangle, top + height - 1, so adding 1 gives
    // the first free row and 4 is the gap. A Print box at top 0 with height 100 has bottom 99 and
    // puts Measure at 104.
    EXPECT_EQ(measure.top(), print.bottom() + 1 + 4);
    EXPECT_EQ(measure.x(), print.x());
    EXPECT_FALSE(boxes.box(SummaryBox::Measure)->isHidden());
    for (SummaryBox b : {SummaryBox::Image, SummaryBox::Convert, SummaryBox::Verify}) {
        EXPECT_TRUE(boxes.box(b)->isHidden());
    }
    // The height runs from row 0 to the end of Measure, so it takes in any space above Print; the
    // width is that of Print alone.
    EXPECT_EQ(boxes.sizeHint(), QSize(print.width(), measure.bottom() + 1));
}

TEST_F(TaskSummary, RectangleTextsReadBack) {
    const QRect r(3, -4, 120, 80);
    EXPECT_EQ(rectString(r), "{{3, -4}, {120, 80}}");
    EXPECT_EQ(rectFromString(rectString(r)), r);
    // A text with a number missing gives an empty rectangle, not one filled with the numbers that
    // could be read.
    EXPECT_TRUE(rectFromString("{{1, 2}, {3}}").isEmpty());
}

} // namespace
} // namespace orv::tasksummary
