// The measurement run's public steps through the real printer controller
// plug-in against a simulated printer: building the jobs through the
// builder interface, the label job, the mode-off switch with and without
// reporting, a run whose job files are not all there, and two roll jobs
// printed and measured by the printer. Pauses go to a virtual clock.
#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_dvk_operator.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "measured_jobs.h"
#include "run_color_verify.h"
#include "run_data_managers.h"
#include "run_job_builder.h"
#include "run_path_string.h"
#include "run_sim_support.h"
#include "scripted_interaction.h"
#include "simPrinter.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QCoreApplication>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace orv::wizmora;
using orv::app::DVKOperator;
using orv::test::Shown;

namespace {

// A builder whose answers the test sets; it records what it was asked.
struct FakeBuilder : RunJobBuilder {
    // Every build succeeds by default, so a test sets only the answer it is about.
    bool pjob = true, sjob = true, ljob = true;
    bool stopOnP = false; // the user stops the run while the P jobs print
    std::vector<std::string> asked;
    bool createPJob() override {
        asked.push_back("P");
        // The proceeding flag drops inside the call while pjob is still returned. With pjob false
        // the caller sees a failed build and a stopped run at once, which is how the stopped case
        // shows that the stop wins: code 26 and no alert instead of 14 with WID359.
        if (stopOnP)
            StatusDataManager::sharedDataManager().setProceeding(false);
        return pjob;
    }
    bool createSJob() override {
        asked.push_back("S");
        return sjob;
    }
    bool createLJob() override {
        asked.push_back("L");
        // Only a successful label build leaves a print file behind.
        if (ljob)
            std::ofstream(PathString::ljobPrintFile()) << "label";
        return ljob;
    }
};

struct RunSteps : ::testing::Test {
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv for its whole life, so both are
        // static and argv ends in a null pointer.
        static int argc = 1;
        static char name[] = "color_verify_steps_test";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process, so an existing one is reused. The new one
        // is not deleted and lasts until the process ends.
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        loaded = orv::test::loadRunPlugins(ORVANE_TEST_PONTREL, ORVANE_TEST_BRISOL);
    }
    static void TearDownTestSuite() { orv::test::unloadRunPlugins(); }

    void SetUp() override {
        // A failed plug-in load fails each test here, before a printer or an operator is set up.
        ASSERT_TRUE(loaded);
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        orv::app::ExternalParamManager().setIsCompleateNotifyForMeasure(false);
        // The data managers are process-wide and outlive a test, so their state is reset and the
        // proceeding flag raised again before every run.
        TaskDataManager::sharedDataManager().initializeMember();
        TaskDataManager::sharedDataManager().setCurrentWorkDirectory(
            orv::test::makeTempDir("work"));
        ImageDataManager::sharedDataManager().initializeMember();
        StatusDataManager::sharedDataManager().setProceeding(true);

        printersim::PrinterConfig config;
        config.address = orv::test::loopbackAddress(7);
        config.model.jobs.jobs.clear();
        // With a single step and manual advance, the scripted poll answer stays at ready to
        // measure.
        config.model.polls.advance = printersim::PollScript::Advance::Manual;
        config.model.polls.steps = {orv::test::readyToMeasure()};
        printer = std::make_unique<printersim::SimPrinter>(config);
        std::string error;
        ASSERT_TRUE(printer->start(&error)) << error;
        op = DVKOperator::create();
        ASSERT_TRUE(op);
        // The structure holds a bare pointer into config.address, so config has to outlive the
        // createPrinterAddress call.
        const s_prnConnectionInfo info{"IPv4", config.address.c_str(), "", nullptr};
        ASSERT_EQ(op->createPrinterAddress(&info), kPrinterResultSuccess);
        verify = std::make_unique<ColorVerify>();
        // verify gets a raw pointer while op keeps ownership, so op must not be reset before
        // verify.
        verify->setDVKOperator(op.get());
        verify->setSleepClock(&clock);
        verify->setInterfaceTypeReader([](DVKOperator&) { return kPrinterInterfaceIPv4; });
        // Listening starts before mode_on_check, so whatever that check notifies is recorded too;
        // the clear at the end of SetUp removes it.
        notified.listen(*verify);
        ASSERT_EQ(verify->mode_on_check(), 0);
        statuses.clear();
    }
    // googletest calls this even after a fatal failure in SetUp, hence the null checks. The order
    // matters: the run is finalized while operator and printer still exist, verify goes before the
    // operator it points to, and the printer stops last.
    void TearDown() override {
        if (verify)
            verify->finalize_verify();
        verify.reset();
        op.reset();
        if (printer)
            printer->stop();
    }

    std::vector<std::string> alerts() const {
        std::vector<std::string> out;
        for (const auto& s : ui.shown(Shown::Kind::Alert))
            out.push_back(s.text.toStdString());
        return out;
    }
    bool inMeasurementMode() { return orv::test::inMeasurementMode(*printer); }

    static inline bool loaded = false;
    orv::test::ScriptedInteraction ui;
    orv::app::VirtualSleepClock clock;
    std::unique_ptr<printersim::SimPrinter> printer;
    std::unique_ptr<DVKOperator> op;
    std::unique_ptr<ColorVerify> verify;
    orv::test::RunStatuses notified;
    // This and jobNumbers are references into notified, so clearing them empties the recorder
    // itself. Members are initialized in declaration order, so notified has to stay above them.
    std::vector<int>& statuses = notified.statuses;
    std::vector<int>& jobNumbers = notified.jobNumbers; // -1: the notification carried none
};

TEST_F(RunSteps, BuildingTheJobsAsksTheBuilderInOrder) {
    // Each row gives the builder's answers and the expected outcome. A flagged conversion error
    // returns 13 before the builder is asked anything; a failed P build returns 14 and S is never
    // asked; a failed S build returns the same code and alert after both were asked.
    const struct {
        const char* what;
        bool colourConversionFailed, pjob, sjob, stop;
        int32_t code;
        std::vector<std::string> asked;
        std::vector<std::string> alerts;
    } cases[] = {
        {"both built", false, true, true, false, 0, {"P", "S"}, {}},
        {"chart conversion failed", true, true, true, false, 13, {}, {"WID614"}},
        {"chart print jobs not built", false, false, true, false, 14, {"P"}, {"WID359"}},
        {"measurement jobs not built", false, true, false, false, 14, {"P", "S"}, {"WID359"}},
        {"stopped while printing", false, false, true, true, 26, {"P"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one verify and the same managers, so leftovers are cleared and both flags
        // set again for each row.
        ui.clear();
        statuses.clear();
        StatusDataManager::sharedDataManager().setProceeding(true);
        ImageDataManager::sharedDataManager().setColorConvertionErrored(c.colourConversionFailed);
        FakeBuilder builder;
        builder.pjob = c.pjob;
        builder.sjob = c.sjob;
        builder.stopOnP = c.stop;
        EXPECT_EQ(verify->create_jobfile(builder), c.code);
        EXPECT_EQ(builder.asked, c.asked);
        EXPECT_EQ(alerts(), c.alerts);
        // Only the first status is compared; the rows say nothing about those that follow.
        EXPECT_EQ(statuses.front(), kRunStatusBuildingJobs);
    }
}

TEST_F(RunSteps, LabelJobIsBuiltOnlyWhenTheTaskPrintsOne) {
    const struct {
        const char* what;
        bool label, built;
        int32_t code;
        std::vector<std::string> asked;
        bool modeOff;
    } cases[] = {
        {"no label", false, true, 0, {}, false},
        {"label built", true, true, 0, {"L"}, false},
        {"label not built", true, false, 14, {"L"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A failed label build leaves measurement mode, so every row switches it on afresh.
        ASSERT_EQ(verify->mode_on(), 0);
        TaskDataManager::sharedDataManager().setPrintLabel(c.label);
        FakeBuilder builder;
        builder.ljob = c.built;
        EXPECT_EQ(verify->create_ljobfile(builder), c.code);
        EXPECT_EQ(builder.asked, c.asked);
        // This has to be read before the mode_off below, which would make all rows look alike.
        EXPECT_EQ(inMeasurementMode(), !c.modeOff);
        EXPECT_EQ(verify->mode_off(false, false), 0);
    }
}

TEST_F(RunSteps, ModeOffReportsAFailedSwitchOnlyWhenAsked) {
    // Status 9 is expected in every row, even when the mode was already off. A refusal, here
    // result 3 or 17, adds status 13, alert WID367 and code 24 only with reporting on; with it off
    // the same refusal returns 0 silently.
    const struct {
        const char* what;
        bool switchOn;
        uint8_t offResult;
        bool report;
        int32_t code;
        std::vector<std::string> alerts;
        std::vector<int> statuses;
    } cases[] = {
        {"switched off", true, 0, true, 0, {}, {9}},
        {"refused, reporting on", true, 3, true, 24, {"WID367"}, {9, 13}},
        {"refused, reporting off", true, 3, false, 0, {}, {9}},
        {"in use, reporting on", true, 17, true, 24, {"WID367"}, {9, 13}},
        {"already off", false, 0, true, 0, {}, {9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last row skips this and relies on the reset at the end of the previous row to start
        // with the mode off.
        if (c.switchOn) {
            ASSERT_EQ(verify->mode_on(), 0);
        }
        // The answer is scripted after mode_on, so it meets only the switch-off.
        printer->withModel([&](printersim::PrinterModel& m) {
            printersim::controlState(m).scriptedModeResult = c.offResult;
        });
        ui.clear();
        statuses.clear();
        EXPECT_EQ(verify->mode_off(true, c.report), c.code);
        EXPECT_EQ(alerts(), c.alerts);
        EXPECT_EQ(statuses, c.statuses);
        // Without this reset a refused row would pass its scripted refusal, and possibly the mode
        // itself, on to the next row.
        printer->withModel([](printersim::PrinterModel& m) {
            printersim::controlState(m).scriptedModeResult = 0;
            printersim::controlState(m).measurementMode = false;
        });
    }
}

TEST_F(RunSteps, AMissingJobFileEndsTheRunBeforeAnythingIsSent) {
    // Two roll jobs need four files, numbered from 0. Only sjob1.prn is left out, so job 0 is
    // complete and still must not be sent.
    ImageDataManager::sharedDataManager().setJobCount(2);
    std::filesystem::create_directories(PathString::pjobDirectory());
    std::filesystem::create_directories(PathString::sjobDirectory());
    for (const std::string& f :
         {PathString::pjobDirectory() + "/pjob0.prn", PathString::pjobDirectory() + "/pjob1.prn",
          PathString::sjobDirectory() + "/sjob0.prn"})
        std::ofstream(f) << "job";
    // The mode is on beforehand, so finding it off afterwards shows that execute switched it off.
    ASSERT_EQ(verify->mode_on(), 0);
    ui.clear();
    statuses.clear();
    EXPECT_EQ(verify->execute(), kCvfCreateJobErr);
    EXPECT_EQ(alerts(), std::vector<std::string>{"WID359"});
    // Mode off after the alert, then the failure.
    EXPECT_EQ(statuses, (std::vector<int>{9, 13}));
    EXPECT_FALSE(inMeasurementMode());
    EXPECT_EQ(printer->jobConnectionsAccepted(), 0u);
}

// Two roll jobs through execute on a printer that prints and measures
// them: statuses 3, 4, 5 for job 0 (no job number), 3 and 4 with job number
// 1, 5, then 6; every job received under its name and completed with a new
// handle; one block fetched per measurement job and decoded into the result
// file, whose values are those of the printed colours' spectra.
TEST_F(RunSteps, ExecuteSendsEveryJobAndWritesTheMeasuredResult) {
    ImageDataManager::sharedDataManager().setJobCount(2);
    std::filesystem::create_directories(PathString::pjobDirectory());
    std::filesystem::create_directories(PathString::sjobDirectory());
    // Roll job 0 holds chart 1, roll job 1 charts 2 and 3.
    using Colours = std::vector<std::array<uint8_t, 3>>;
    // The fourth and fifth numbers of a chart multiply to its number of colours: 2 x 1 for the two
    // greys of chart 1, 1 x 1 for chart 2.
    std::vector<orv::test::PaintedPage> pages(2);
    pages[0].charts = {{1, 0, 0, 2, 1, Colours{{45, 45, 45}, {250, 250, 250}}}};
    pages[1].charts = {{2, 0, 0, 1, 1, Colours{{100, 100, 100}}},
                       {3, 0, 60, 2, 1, Colours{{0, 0, 0}, {10, 10, 10}}}};
    // The grey levels in chart order across both pages; result row k is compared with printed[k],
    // so the two lists must change together.
    const std::vector<double> printed = {45, 250, 100, 0, 10};
    const std::string scratch = orv::test::makeTempDir("jobs");
    for (int n = 0; n < 2; ++n) {
        const std::string number = std::to_string(n);
        // Print and measurement job come from the same page, so the layout measured matches the
        // one printed. The names are checked again on arrival.
        auto pjob = orv::test::printJobOf(pages[n], scratch, "Lmx P Job " + number);
        auto sjob = orv::test::measurementJobOf(pages[n], scratch, "Lmx S Job " + number);
        ASSERT_FALSE(pjob.empty() || sjob.empty());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // execute reads it.
        std::ofstream(PathString::pjobDirectory() + "/pjob" + number + ".prn", std::ios::binary)
            .write(reinterpret_cast<const char*>(pjob.data()), std::streamsize(pjob.size()));
        std::ofstream(PathString::sjobDirectory() + "/sjob" + number + ".prn", std::ios::binary)
            .write(reinterpret_cast<const char*>(sjob.data()), std::streamsize(sjob.size()));
    }
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    // One distinct entry per patch, deliberately unlike the printed greys, so a result row paired
    // with the wrong entry shows up.
    task.setRGBArray({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}});
    task.setLightSource(1);
    task.setInternalCgatsPath(task.CurrentWorkDirectory() + "/resultchart.txt");
    task.setSavedCgatsPath(task.CurrentWorkDirectory() + "/out.txt");
    // A run that never sees its job complete stops instead of hanging.
    clock.setHook([&](size_t n, std::chrono::milliseconds) {
        // Virtual pauses take no real time, so an endless wait would spin; lowering the proceeding
        // flag ends it.
        if (n > 10000)
            StatusDataManager::sharedDataManager().setProceeding(false);
    });
    ASSERT_EQ(verify->mode_on(), 0);
    statuses.clear();
    jobNumbers.clear();
    // Taken after mode_on, so the difference counts only what execute fetches.
    const size_t fetchesBefore = printer->received(printersim::kOpAcquireResource);
    EXPECT_EQ(verify->execute(), 0) << (alerts().empty() ? "" : alerts().front());
    clock.setHook({});
    EXPECT_EQ(statuses, (std::vector<int>{3, 4, 5, 3, 4, 5, 6}));
    EXPECT_EQ(jobNumbers, (std::vector<int>{-1, -1, -1, 1, 1, -1, -1}));
    std::vector<std::string> names;
    std::set<uint32_t> handles;
    for (const auto& job : printer->receivedJobs()) {
        names.push_back(job.name);
        handles.insert(job.handle);
        EXPECT_EQ(job.error, "");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Lmx P Job 0", "Lmx S Job 0", "Lmx P Job 1",
                                               "Lmx S Job 1"}));
    // A set drops duplicates, so four entries mean four different handles.
    EXPECT_EQ(handles.size(), 4u);
    EXPECT_EQ(printer->received(printersim::kOpAcquireResource) - fetchesBefore, 2u);
    ASSERT_TRUE(verify->spectra());
    EXPECT_TRUE(std::filesystem::exists(task.SavedCgatsPath()));
    // The printed greys' flat spectra, paired with the chart's RGB by position.
    cmsHANDLE it8 = cmsIT8LoadFromFile(nullptr, task.InternalCgatsPath().c_str());
    ASSERT_TRUE(it8);
    ASSERT_EQ(cmsIT8GetPropertyDbl(it8, "NUMBER_OF_SETS"), 5);
    for (size_t k = 0; k < printed.size(); ++k) {
        SCOPED_TRACE(k);
        const std::string id = std::to_string(k + 1);
        // Level 45 gives 45 * 40 / 10000 = 0.18, and 250 gives exactly 1, the cap.
        const double y = std::min(1.0, printed[k] * 40 / 10000);
        // CIE lightness: 0.18 gives about 49.5 and 1 gives 100. Level 0 takes the linear branch
        // and yields 0, where the cube root formula would give -16.
        const double l = y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : 24389.0 / 27 * y;
        EXPECT_NEAR(cmsIT8GetDataDbl(it8, id.c_str(), "LAB_L"), l, 0.006);
        // A flat spectrum is neutral, so a* stays at zero whatever the lightness.
        EXPECT_NEAR(cmsIT8GetDataDbl(it8, id.c_str(), "LAB_A"), 0, 0.006);
        EXPECT_EQ(cmsIT8GetDataDbl(it8, id.c_str(), "RGB_R"), double(k + 1));
    }
    cmsIT8Free(it8);
}

} // namespace
