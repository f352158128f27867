// The measurement settings page: the custom-drying sheet's validation, the
// drying estimate, restoring a stored task, and Cancel in the sheet.
#include "config_fixture.h"
#include "wizmora_ui/wz_measure_config.h"
#include "wizmora_ui/wz_print_config.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace orv::wizard;
using orv::test::ScriptedInteraction;
using orv::wizard::test::ConfigPages;
using orv::wizard::test::in;
using orv::wizmora::TaskDataManager;

namespace {

// Drives the measurement settings page and its custom-drying sheet with key and mouse events, then
// checks alerts, widgets and the shared task data. Sheet tests call selectDryMode and
// showCustomPanel first, fill in the controls, and finish with OK or Cancel. The drying arithmetic
// is tested without a page, by passing input structs through dryingSeconds and dryingTimeText. The
// restore test feeds stored key/value maps to the page and reads back pop-up indexes.
void type(QLineEdit* field, const QString& text) {
    field->selectAll();
    // Typing an empty text sends no keys, so the old content has to be deleted separately for the
    // empty fan time case.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

} // namespace

TEST_F(ConfigPages, CustomDryingValidationTable) {
    auto host = makeHost();
    MeasureConfigViewController& page = *host->measurePage();
    host->view()->show();
    // The limits are inclusive: 24 h 0 min and 3600 s pass, one minute or one second more is
    // refused. Minutes have a limit of their own, since 23 h 60 min adds up to 24 h and is still
    // refused.
    const struct {
        const char* name;
        bool fan;
        const char* first;  // fan seconds, or hours
        const char* second; // minutes
        bool accepted;
    } cases[] = {
        {"24 h 0 min", false, "24", "0", true},    {"24 h 1 min", false, "24", "1", false},
        {"25 h 0 min", false, "25", "0", false},   {"23 h 59 min", false, "23", "59", true},
        {"23 h 60 min", false, "23", "60", false}, {"3600 s", true, "3600", "", true},
        {"3601 s", true, "3601", "", false},       {"empty fan time", true, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        page.selectDryMode(1);
        page.showCustomPanel();
        QDialog* sheet = page.customPanel();
        ASSERT_TRUE(sheet->isVisible());
        EXPECT_EQ(Qt::WindowModal, sheet->windowModality());
        if (c.fan) {
            QTest::mouseClick(in<QRadioButton>(sheet, "oCustomFanRadioBtn"), Qt::LeftButton);
            type(in<QLineEdit>(sheet, "oCustomFanTimeTxtField"), c.first);
        } else {
            QTest::mouseClick(in<QRadioButton>(sheet, "oCustomNaturalDryRadioBtn"), Qt::LeftButton);
            type(in<QLineEdit>(sheet, "oCustomNaturalHourTxtField"), c.first);
            type(in<QLineEdit>(sheet, "oCustomNaturalMinTxtField"), c.second);
        }
        QTest::mouseClick(in<QPushButton>(sheet, "oCustomOKBtn"), Qt::LeftButton);
        EXPECT_EQ(c.accepted ? QStringList{} : QStringList{"WID615"}, ui.alertTexts());
        // A refused OK must leave the sheet open, which is why the else branch below presses
        // Cancel before the next row opens it again.
        EXPECT_EQ(!c.accepted, sheet->isVisible());
        if (c.accepted) {
            ASSERT_TRUE(page.customOption());
            EXPECT_EQ(c.fan ? 1 : 0, page.customOption()->fanMode);
            if (!c.fan) {
                EXPECT_EQ(
                    uint32_t(QString(c.first).toInt() * 3600 + QString(c.second).toInt() * 60),
                    TaskDataManager::sharedDataManager().NaturalDryTime());
            }
        } else {
            QTest::mouseClick(in<QPushButton>(sheet, "oCustomCancelBtn"), Qt::LeftButton);
        }
    }
}

TEST(DryingEstimate, Table) {
    const auto fan = [](std::vector<uint32_t> rows, uint32_t seconds) {
        DryingEstimateInput in;
        in.rowsPerPage = std::move(rows);
        in.fan = true;
        in.fanTime = seconds;
        return in;
    };
    // Natural time is multiplied by pages or by jobs, not by rows: 3 pages in 2 jobs take 3 h per
    // chart and 2 h otherwise.
    const auto natural = [](size_t pages, uint16_t jobs, bool perChart) {
        DryingEstimateInput in;
        in.rowsPerPage.assign(pages, 10);
        in.jobCount = jobs;
        in.fan = false;
        in.naturalTime = 3600;
        in.perChart = perChart;
        return in;
    };
    struct Case {
        const char* name;
        DryingEstimateInput in;
        const char* text;
    };
    // A begun block counts as a full one: 13 rows in blocks of 6 make 3 blocks, 3 x 75 = 225 s. A
    // second page of 6 rows adds one block, 300 s in total.
    std::vector<Case> cases = {
        {"13 rows in blocks of 6 at 75 s", fan({13}, 75), "00:03:45"},
        {"two pages add up", fan({13, 6}, 75), "00:05:00"},
        {"no pages", fan({}, 75), "00:00:00"},
    };
    {
        // The cap limits the total, not the time of a block: 225 s drops to 60 s, where capping
        // the 75 s per block would give 3 x 60 = 180 s.
        DryingEstimateInput capped = fan({13}, 75);
        capped.shorten = true;
        capped.capSeconds = 60;
        cases.push_back({"capped at 1 min", capped, "00:01:00"});
        DryingEstimateInput large = fan({13}, 75);
        large.largePatch = true;
        cases.push_back({"large patches in blocks of 2", large, "00:08:45"});
        DryingEstimateInput noBlock = fan({13}, 75);
        noBlock.blockNormal = 0;
        cases.push_back({"a block setting of 0 is the built-in 6", noBlock, "00:03:45"});
        DryingEstimateInput noLarge = fan({13}, 75);
        noLarge.largePatch = true;
        noLarge.blockLarge = 0;
        cases.push_back({"a large block of 0 is the built-in 2", noLarge, "00:08:45"});
    }
    cases.push_back({"natural 1 h, 3 pages, per chart", natural(3, 2, true), "03:00:00"});
    cases.push_back({"natural 1 h, 3 pages in 2 jobs", natural(3, 2, false), "02:00:00"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, dryingTimeText(dryingSeconds(c.in)));
    }
    // Hours are not wrapped into days and may take three digits: 360001 s is 100 h and 1 s.
    EXPECT_EQ("100:00:01", dryingTimeText(360001));
}

TEST_F(ConfigPages, EstimateFromTheChartAtEveryResolution) {
    auto host = makeHost();
    orv::wizmora::ImageDataManager::sharedDataManager().setRollWidth(1500);
    host->printPage()->selectChart(
        host->printPage()->view()->findChild<QComboBox*>("oChartPopupBtn")->findText("Chart4.txt"));
    MeasureConfigViewController& page = *host->measurePage();
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    // With a fan time of 0 a fan estimate would be zero whatever the layout, and the last check in
    // the loop would say nothing about the layout.
    task.setFanTime(75);
    for (uint16_t id : {0, 1, 2, 3, 9}) {
        SCOPED_TRACE(id);
        task.setResolutionID(id);
        uint16_t jobs = 0;
        const auto rows = page.SplittedHNumArray(&jobs);
        ASSERT_FALSE(rows.empty()) << "every resolution has a layout";
        EXPECT_GE(jobs, 1);
        EXPECT_NE("00:00:00", page.TotalTimeStr());
    }
}

TEST_F(ConfigPages, MeasureRestoreIgnoresValuesOutsideTheMenus) {
    auto host = makeHost();
    MeasureConfigViewController& page = *host->measurePage();
    QComboBox* light = in<QComboBox>(page.view(), "oLightSourcePopupBtn");
    QComboBox* observer = in<QComboBox>(page.view(), "oObserverDegreePopupBtn");
    QComboBox* wind = in<QComboBox>(page.customPanel(), "oCustomWindAmountPopupBtn");
    // The menu sizes fix which stored values are valid below: kT_Light runs from 1 to 3 and
    // selects index value - 1, while kT_FanDuty runs from 0 to 4 and is the index itself.
    ASSERT_EQ(3, light->count());
    ASSERT_EQ(5, wind->count());
    // Row order matters, because a refused value must leave the index set by an earlier row:
    // kT_Light 2 selects index 1, 0 and 4 keep it there, and 3 moves it to 2.
    const struct {
        const char* key;
        int value;
        QComboBox* popup;
        int indexAfter;
    } cases[] = {
        {"kT_Light", 2, light, 1},  {"kT_Light", 0, light, 1},     {"kT_Light", 4, light, 1},
        {"kT_Light", 3, light, 2},  {"kT_Degree", 1, observer, 1}, {"kT_Degree", 2, observer, 1},
        {"kT_FanDuty", 4, wind, 4}, {"kT_FanDuty", 5, wind, 4},    {"kT_FanDuty", -1, wind, 4},
    };
    ScriptedInteraction ui;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        page.setAllResourceFromHistory({{c.key, c.value}, {"kT_EnvMode", 1}});
        EXPECT_EQ(c.indexAfter, c.popup->currentIndex());
    }
    // One ScriptedInteraction spans the whole loop, so this also shows that out-of-range values
    // are dropped silently.
    EXPECT_TRUE(ui.alertTexts().isEmpty());
}

TEST_F(ConfigPages, CancelInTheSheetPutsThePatchSizeBackWithoutNewImages) {
    auto host = makeHost();
    orv::wizmora::ImageDataManager::sharedDataManager().setRollWidth(1500);
    host->printPage()->selectChart(
        host->printPage()->view()->findChild<QComboBox*>("oChartPopupBtn")->findText("Chart3.txt"));
    ASSERT_EQ(1, chartImagesMade);
    host->view()->show();
    MeasureConfigViewController& page = *host->measurePage();
    page.selectDryMode(1);
    page.showCustomPanel();
    QDialog* sheet = page.customPanel();
    QTest::mouseClick(in<QRadioButton>(sheet, "oCustomPatchSizeLargeCell"), Qt::LeftButton);
    // The choice reaches the shared task data on the click, before OK, so Cancel has to put the
    // earlier value back.
    EXPECT_EQ(1, TaskDataManager::sharedDataManager().PatchType());
    QTest::mouseClick(in<QPushButton>(sheet, "oCustomCancelBtn"), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(0, TaskDataManager::sharedDataManager().PatchType());
    EXPECT_EQ(1, chartImagesMade) << "the preview keeps its images";
    EXPECT_FALSE(page.customOption());

    // OK with the large patch makes the images anew.
    page.showCustomPanel();
    QTest::mouseClick(in<QRadioButton>(sheet, "oCustomPatchSizeLargeCell"), Qt::LeftButton);
    QTest::mouseClick(in<QPushButton>(sheet, "oCustomOKBtn"), Qt::LeftButton);
    // The count rises by exactly one: OK makes new images, whereas the earlier click followed by
    // Cancel made none.
    EXPECT_EQ(2, chartImagesMade);
    EXPECT_EQ(1, TaskDataManager::sharedDataManager().PatchType());
}
