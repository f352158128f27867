/*
 * Checks how the process-wide task, layout and status objects feed a run's history entry. Values
 * go in through the setters, DataDictFromTaskData() gathers them from the task and layout objects
 * without taking arguments, and HistoryManager::setTaskDict() moves the dictionary into a store
 * record. Separate tests cover the rule for recognising an automatic profile and the job sizes in
 * 0.1 mm. Since the objects outlive each test, those that use them reset them before setting
 * values.
 */
#include "run_data_managers.h"
#include "run_history_dict.h"
#include "ts_task_file.h"

#include <gtest/gtest.h>

using namespace orv::wizmora;
using namespace orv::taskstore;

TEST(RunDataManagers, RunDictionaryFromTheTaskData) {
    TaskDataManager& t = TaskDataManager::sharedDataManager();
    ImageDataManager& img = ImageDataManager::sharedDataManager();
    t.initializeMember();
    img.initializeMember();
    EXPECT_EQ(&t, &TaskDataManager::sharedDataManager());

    // Unset texts and dates are left out; numbers are always there.
    TaskDict empty = DataDictFromTaskData();
    EXPECT_FALSE(empty.contains("kT_TaskName"));
    EXPECT_FALSE(empty.contains("kT_TaskStartDate"));
    EXPECT_TRUE(empty.contains("kT_RollWidth"));
    // A fresh task stores its initial values.
    const std::pair<const char*, QVariant> initial[] = {
        {"kT_PaperSaveMode", true}, {"kT_ResultApplyLab", true},
        {"kT_RunColorCheck", true}, {"kT_Intent", qulonglong(0xFFFFFFFF)},
        {"kT_ImageStretch", true},  {"kT_ImageOrientation", 1u},
        {"kT_ImagePos", 1u},        {"kT_TestResult", 0u},
    };
    // Layout values are stored as numbers here: the portrait flag, true after a reset, appears as
    // orientation 1. The intent is compared as a 64-bit 0xFFFFFFFF, so it must not be widened to a
    // negative number.
    for (const auto& [key, value] : initial) {
        EXPECT_EQ(empty.value(key), value) << key;
    }

    t.setLogPath("/store/work/0001ABCD/tasks.xml");
    t.setPrinterId("Printer-1");
    t.setTaskName("Weekly");
    t.setTaskStartDate(QDateTime::fromSecsSinceEpoch(1000));
    // Two different media ids are set on purpose: kT_PaperTypeId must carry 77 from
    // setMediaTypeHrmpID(), not this 5.
    t.setMediaTypeID(5);
    t.setMediaTypeHrmpID(77);
    t.setFanMode(1);
    // Only the low 16 bits reach the dictionary, so 0x10002 is read back as 2 under kT_Light.
    t.setLightSource(0x10002);
    t.setPatchType(1);
    t.setSavedCgatsFormat(2);
    t.setRenderingIntent(3);
    t.setCertificationMaxDeltaE(2.5);
    t.setInternalCgatsPath("resultchart.txt");
    // The fractions show that the area is cut to whole numbers: 120.9 becomes 120, where rounding
    // would give 121.
    img.setUserImageAreaSize(QSizeF(120.9, 80.2));
    img.setUserImagePortrate(true);
    img.setUserImagePosition(2);

    TaskDict d = DataDictFromTaskData();
    EXPECT_FALSE(d.contains("kT_TaskId"));
    EXPECT_FALSE(d.contains("kT_PreviewImage"));
    EXPECT_EQ(0u, d.value("kT_ExecMode").toUInt());
    EXPECT_EQ(77u, d.value("kT_PaperTypeId").toUInt());
    EXPECT_TRUE(d.value("kT_UseDryFan").toBool());
    EXPECT_EQ(2u, d.value("kT_Light").toUInt());
    EXPECT_TRUE(d.value("kT_PatchLong").toBool());
    EXPECT_EQ(120u, d.value("kT_ImagePrintAreaWidth").toULongLong());
    EXPECT_EQ(80u, d.value("kT_ImagePrintAreaHeight").toULongLong());
    EXPECT_EQ(1u, d.value("kT_ImageOrientation").toUInt());

    // The dictionary fills a record the store can take.
    c_measure_task_operator r;
    // Some values change name or form on the way: the printer id ends up as the friendly name, the
    // saved CGATS format as the extension, and the start date as seconds since the epoch.
    HistoryManager::setTaskDict(d, &r);
    EXPECT_EQ("Printer-1", r.text(kFriendlyName));
    EXPECT_EQ(1000, r.date(kTaskStartDate));
    EXPECT_EQ(2u, r.u16(kExtention));
    EXPECT_EQ(3u, r.u64(kIntent));
    EXPECT_DOUBLE_EQ(2.5, r.real(kCertificationMaxDeltaE));
    EXPECT_EQ("/store/work/0001ABCD/tasks.xml", r.taskFilePath());
}

TEST(RunDataManagers, AutoProfileOnlyForTwoKnownEqualNames) {
    struct Row {
        const char* dst;
        const char* autoIcc;
        bool isAuto;
    };
    // The part of the first path after its last slash must equal the second name, and neither may
    // be empty. Two empty names are equal but do not count, and a path ending in a slash has an
    // empty last part, so it does not match either.
    const Row rows[] = {
        {"", "", false}, // a new task knows neither
        {"", "Lmx_Glossy.icc", false},
        {"/p/Lmx_Glossy.icc", "", false},
        {"/p/Lmx_Glossy.icc", "Lmx_Glossy.icc", true},
        {"Lmx_Glossy.icc", "Lmx_Glossy.icc", true},
        {"/p/Lmx_Matte.icc", "Lmx_Glossy.icc", false},
        {"/p/Lmx_Glossy.icc/", "Lmx_Glossy.icc", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.isAuto, isAutoProfile(r.dst, r.autoIcc)) << r.dst << " vs " << r.autoIcc;
    }
}

TEST(RunDataManagers, JobSizesInTenthsOfMillimetres) {
    ImageDataManager& img = ImageDataManager::sharedDataManager();
    img.initializeMember();
    img.setResolution(300);
    img.setJobCount(1);
    // The second entry is the label job, at the index equal to JobCount. 3000 x 254 / 300 is
    // exactly 2540, while the height of 301 needs rounding up.
    img.setJobPixelSizes({QSizeF(3000, 301), QSizeF(600, 150)});
    img.setChartCountOfJobs({2});
    img.setChartPositions({{QPointF(1, 2), QPointF(3, 4)}});
    img.setPosBarPositions({{QPointF(5, 6), QPointF(7, 8)}});
    img.setJobCutFlags({true});
    EXPECT_EQ(1, img.JobCount());
    EXPECT_EQ(2, img.ChartCountOfJob(0));
    // The label job has a pixel size but no charts, so its chart count is 0.
    EXPECT_EQ(0, img.ChartCountOfJob(1));
    EXPECT_EQ(QPointF(3, 4), img.ChartPosition(0, 1));
    EXPECT_EQ(QPointF(), img.ChartPosition(0, 2));
    EXPECT_TRUE(img.JobCutFlag(0));
    EXPECT_EQ(QSizeF(2540, 255), img.JobMiliSize(0)); // ceil(301 x 254 / 300) = 255
    EXPECT_EQ(QSizeF(508, 127), img.JobMiliSize(1));  // the label job
    EXPECT_EQ(QSizeF(0, 0), img.JobMiliSize(2));

    StatusDataManager& st = StatusDataManager::sharedDataManager();
    st.initializeMember();
    EXPECT_FALSE(st.isProceeding());
    st.setStartProceeding();
    EXPECT_TRUE(st.isProceeding());
    st.setStopProceeding();
    EXPECT_FALSE(st.isProceeding());
}
