// The whole measurement run, end to end: a task prepared in code (a chart of
// two roll jobs, label on) goes through the job thread's steps in order
// (printer check, chart images and composite pages, chart print jobs
// captured through a private scheduler and the stand-in driver, measurement
// jobs, mode on, execute, label, mode off, finalize) against a simulated
// printer that prints and measures what it receives. The result files are
// read back with Little CMS and checked value by value against the
// printer's spectra model. Variants: a stop while chart print job 1 prints,
// a spectrophotometer fault during a measurement job, a failing mode off
// and a missing measurement job file. Pauses go to a virtual clock.
#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_dvk_operator.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "cups_operator.h"
#include "demo_printers.h"
#include "job_operator.h"
#include "run_chart_create_manager.h"
#include "run_color_verify.h"
#include "run_data_managers.h"
#include "run_image_manager.h"
#include "run_path_string.h"
#include "run_printer_data.h"
#include "run_sim_support.h"
#include "scripted_interaction.h"
#include "simPrinter.h"
#include "standin_queue.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QGuiApplication>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace orv::wizmora;
using orv::app::DVKOperator;

namespace {

constexpr int kPatches = orv::test::kRunChartPatches;
constexpr uint8_t kModeOn = 1, kModeOff = 2;
constexpr uint16_t kMethodChangeMode = 16418;
constexpr uint16_t kOpCancelJob = 31;

std::array<uint8_t, 3> chartRgb(int i) {
    return orv::test::runChartRgb(i);
}

// What the printer's log shows: mode switches and received jobs, in order.
std::vector<std::string> printerStory(const printersim::SimPrinter& printer) {
    // Events come in the order the printer logged them. Mode changes are taken from the request's
    // own bytes, so a switch the printer refuses appears too: the cases with a refused mode off
    // still end in "mode off".
    std::vector<std::string> story;
    for (const auto& e : printer.events()) {
        if (e.kind == printersim::SimEvent::Kind::JobReceived) {
            story.push_back(e.name);
            continue;
        }
        const size_t at = printersim::kWireHeaderSize;
        // The size test must come ahead of the reads: the method id takes two bytes at offset 4 of
        // the body and the operation is the byte at offset 7, so the body needs at least 8 bytes.
        if (e.kind != printersim::SimEvent::Kind::Executed ||
            e.opcode != printersim::kOpExecuteMethod || e.bytes.size() < at + 8 ||
            printersim::readU16(e.bytes.data() + at + 4) != kMethodChangeMode)
            continue;
        const uint8_t operation = e.bytes[at + 7];
        if (operation == kModeOn)
            story.push_back("mode on");
        else if (operation == kModeOff)
            story.push_back("mode off");
    }
    return story;
}

// Holds one printer, one task and one ColorVerify at a time. begin() sets up the first two, run()
// drives the steps, and the helpers below read what the simulated printer recorded; a test may
// repeat begin() and run() for each of its cases.
struct MeasurementRun : ::testing::Test {
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "measurement_run_e2e_test";
        static char* argv[] = {name, nullptr};
        // The label is drawn with fonts: a GUI application, off screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt allows one application object per process. This one is not deleted; it stays until
        // the process ends, like the static argc and argv it refers to.
        if (!QCoreApplication::instance())
            new QGuiApplication(argc, argv);
        loaded = orv::test::loadRunPlugins(ORVANE_TEST_PONTREL, ORVANE_TEST_BRISOL);
    }
    static void TearDownTestSuite() { orv::test::unloadRunPlugins(); }

    void SetUp() override {
        ORV_REQUIRE_SERVICE("cupsd");
        ASSERT_TRUE(loaded);
        queue.emplace("orvane_e2e_" + std::to_string(getpid()));
        ASSERT_TRUE(queue->ok()) << queue->error();
        // Set before begin(), which creates the DVK operator, and pointing to a folder made for
        // this test.
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        orv::app::ExternalParamManager().setIsCompleateNotifyForMeasure(false);
        // A failed ASSERT in begin() only leaves begin(), so the wrapper is needed to stop the
        // set-up here.
        ASSERT_NO_FATAL_FAILURE(begin());
    }

    // A fresh task, work folder and printer; `tweak` changes the printer.
    void begin(const std::function<void(printersim::PrinterConfig&)>& tweak = {}) {
        // Users go before what they use: verify holds a bare pointer to op, and the printer stops
        // when the objects of the last run that talk to it are gone. TearDown() keeps the same
        // order.
        verify.reset();
        chart.reset();
        op.reset();
        if (printer)
            printer->stop();
        notified.clear();
        ui.clear();
        work = orv::test::makeTempDir("work");
        // The work folder must be made first, as the task is prepared with it. A new folder for
        // each begin() also means that a result file found later was written by the run just made.
        prepareTask();

        printersim::PrinterConfig config;
        config.address = orv::test::loopbackAddress(33);
        config.jobPort = 0;
        config.model.jobs.jobs.clear();
        config.model.polls.advance = printersim::PollScript::Advance::Manual;
        config.model.polls.steps = {orv::test::readyToMeasure()};
        config.model.measure.printingState = 7;
        // Applied after the defaults and before the printer is built from the config, so that a
        // case can override them.
        if (tweak)
            tweak(config);
        printer = std::make_unique<printersim::SimPrinter>(config);
        std::string error;
        ASSERT_TRUE(printer->start(&error)) << error;
        op = DVKOperator::create();
        ASSERT_TRUE(op);
        const s_prnConnectionInfo info{"IPv4", config.address.c_str(), "", nullptr};
        ASSERT_EQ(op->createPrinterAddress(&info), kPrinterResultSuccess);
        chart = ChartCreateManager::create();
        ASSERT_TRUE(chart);
    }
    void TearDown() override {
        verify.reset();
        chart.reset();
        op.reset();
        if (printer)
            printer->stop();
        queue.reset();
    }

    // The task a user would have set up on the configuration pages.
    void prepareTask() { orv::test::prepareRunTask(work, queue->name()); }

    // The job thread's steps; `beforeExecute` may spoil the run's files.
    struct Outcome {
        int32_t rc = 0;
        bool modeWasOn = false;
    };
    // Each step runs just when the ones before it returned 0; another code skips to the end, where
    // only a failed mode off after a stop can replace it. The hooks sit at fixed points:
    // beforeExecute after the job files are made and the mode is on, beforeModeOff after the label
    // step. report is handed to mode_off() at the end of a complete run.
    Outcome run(const std::function<void()>& beforeExecute = {},
                const std::function<void()>& beforeModeOff = {}, bool report = true) {
        Outcome out;
        StatusDataManager::sharedDataManager().setStartProceeding();
        // Every pause of the run: the case's own look at the printer, and a
        // stop for a run that would otherwise wait for ever.
        clock.setHook([this](size_t n, std::chrono::milliseconds) {
            if (onPause)
                onPause();
            // After 20000 pauses the run is asked to stop, so an event that does not come ends in
            // a failed check instead of a hang.
            if (n > 20000)
                StatusDataManager::sharedDataManager().setProceeding(false);
        });
        verify = std::make_unique<ColorVerify>();
        verify->setDVKOperator(op.get());
        verify->setSleepClock(&clock);
        verify->setInterfaceTypeReader([](DVKOperator&) { return kPrinterInterfaceIPv4; });
        notified.listen(*verify);
        TaskDataManager& task = TaskDataManager::sharedDataManager();
        int32_t rc = verify->mode_on_check();
        if (rc == 0) {
            // The chart images are made for this resolution, so it has to be set ahead of
            // makeChartTiffFromCGATS().
            ImageDataManager::sharedDataManager().setResolution(
                PrinterDataManager::ResolutionValue(task.ResolutionID()));
            // Built anew for each run from the current work folder. When the printer check fails
            // this line is skipped; the later uses of *jobs all sit behind rc == 0.
            jobs.emplace(*cups, orv::jobs::runFoldersOfWorkFolder(), "English");
            jobs->makeChartTiffFromCGATS(task.ChartPath(), PathString::chartDirectory(), "tmp",
                                         true, chart.get());
            rc = verify->create_jobfile(*jobs);
        }
        if (rc == 0) {
            rc = verify->mode_on();
            out.modeWasOn = rc == 0;
            if (rc == 0) {
                if (beforeExecute)
                    beforeExecute();
                rc = verify->execute();
            }
        }
        if (rc == 0 && task.PrintLabel()) {
            ImageManager().labelImage();
            rc = verify->create_ljobfile(*jobs);
            if (rc == 0)
                rc = verify->print_ljobfile();
        }
        // Only a finished or a stopped run switches the mode off here. After other failures, such
        // as 25 for the spectrophotometer fault, run() makes no such call, and the "mode off" in
        // the printer's log comes from ColorVerify itself.
        if (out.modeWasOn && rc == 0) {
            if (beforeModeOff)
                beforeModeOff();
            rc = verify->mode_off(true, report);
        } else if (out.modeWasOn && rc == kCvfAbort) {
            const int32_t off = verify->mode_off(false, true);
            // After a stop the abort code stays the result unless switching off fails as well;
            // then that failure's code wins.
            rc = off != 0 ? off : rc;
        }
        // Runs on every path, even when the printer check failed; the tests ask isRunSessionOpen()
        // after it and expect false.
        verify->finalize_verify();
        // The hook counts towards the forced stop and calls onPause, so it is taken off before the
        // caller goes on.
        clock.setHook({});
        out.rc = rc;
        return out;
    }

    // Administration sessions opened: every session asks the protocol
    // version once, and so does each job send for its own data channel.
    size_t adminSessionsOpened() const {
        // With five job connections and one administration session the version is asked for six
        // times, and 6 - 5 = 1.
        return orv::test::sessionsOpened(*printer) - printer->jobConnectionsAccepted();
    }
    // Counts the requests whose body starts with the colorimetry resource's id; requests too short
    // to hold the four bytes are passed over. The tests expect two from a full run, which has two
    // measurement jobs.
    size_t colorimetryFetches() const {
        size_t n = 0;
        for (const auto& request : printer->requests(printersim::kOpAcquireResource))
            n += request.size() >= printersim::kWireHeaderSize + 4 &&
                         printersim::readU32(request.data() + printersim::kWireHeaderSize) ==
                             printersim::kColorimetryResourceId
                     ? 1
                     : 0;
        return n;
    }
    std::vector<std::string> queuedJobs() {
        std::vector<std::string> names;
        printer->withModel([&](printersim::PrinterModel& m) {
            for (const auto& j : printersim::jobState(m).jobs)
                names.push_back(j.name);
        });
        return names;
    }
    bool inMeasurementMode() { return orv::test::inMeasurementMode(*printer); }
    std::vector<std::string> alerts() const {
        std::vector<std::string> out;
        for (const auto& s : ui.shown(orv::test::Shown::Kind::Alert))
            out.push_back(s.text.toStdString());
        return out;
    }

    static inline bool loaded = false;
    std::optional<orv::test::StandinQueue> queue;
    std::string work;
    orv::test::ScriptedInteraction ui;
    orv::app::VirtualSleepClock clock;
    std::unique_ptr<printersim::SimPrinter> printer;
    std::unique_ptr<DVKOperator> op;
    std::unique_ptr<ChartCreateManager> chart;
    // Declared ahead of jobs, which is built on it: members are destroyed in reverse order, so the
    // seam outlives its user.
    std::unique_ptr<orv::jobs::CupsSeam> cups = orv::jobs::makeLibCupsSeam();
    std::optional<orv::jobs::JobOperator> jobs;
    std::unique_ptr<ColorVerify> verify;
    orv::test::RunStatuses notified;
    std::vector<int>& statuses = notified.statuses;
    std::vector<int>& jobNumbers = notified.jobNumbers;
    // Called from the clock's hook on each pause of a run; empty means nothing is done. Set it
    // before run() and clear it after, since it may refer to the caller's locals.
    std::function<void()> onPause;
};

// The printer's prediction for one printed patch, as the colour library
// converts it.
struct Predicted {
    // One value per 10 nm from 400 to 700: (700 - 400) / 10 + 1 = 31.
    std::array<double, 31> spectrum{};
    cdlCIELab lab{};
    cdlCIEXYZ xyz{};
};
// Takes the simulated printer's reflectance for the colour, in ten-thousandths, so that 1800
// becomes 0.18, and lets the colour library convert the spectrum to Lab and XYZ for the given
// light source and observer.
Predicted predict(std::array<uint8_t, 3> rgb, int32_t illuminant, uint32_t observer) {
    Predicted p;
    const auto raw = printersim::reflectanceOf(rgb[0], rgb[1], rgb[2]);
    for (size_t i = 0; i < raw.size(); ++i)
        p.spectrum[i] = raw[i] / 10000.0;
    cdlSPECTRO_REF ref{400, 700, 10, p.spectrum.data()};
    EXPECT_EQ(LMXCDLWRAP_SpectroRefToLAB(illuminant, ref, observer, &p.lab), 0);
    EXPECT_EQ(LMXCDLWRAP_SpectroRefToXYZ(illuminant, ref, observer, &p.xyz), 0);
    return p;
}

TEST_F(MeasurementRun, WholeRunWritesWhatThePrinterMeasured) {
    const Outcome out = run();
    ASSERT_EQ(out.rc, 0) << (alerts().empty() ? "" : alerts().front());
    // The chart has two roll jobs, so the statuses 3, 4, 5 come twice; positions 5 and 6 are the
    // second round's 3 and 4, which must carry job number 1.
    EXPECT_EQ(statuses, (std::vector<int>{1, 2, 3, 4, 5, 3, 4, 5, 6, 8, 9}));
    EXPECT_EQ(jobNumbers[5], 1);
    EXPECT_EQ(jobNumbers[6], 1);
    EXPECT_EQ(printerStory(*printer),
              (std::vector<std::string>{"mode on", "Lmx P Job 0", "Lmx S Job 0", "Lmx P Job 1",
                                        "Lmx S Job 1", "Lmx L Job", "mode off"}));
    EXPECT_EQ(adminSessionsOpened(), 1u);
    EXPECT_FALSE(verify->isRunSessionOpen());
    EXPECT_EQ(colorimetryFetches(), 2u);
    EXPECT_FALSE(inMeasurementMode());

    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    for (const std::string& file : {task.InternalCgatsPath(), task.SavedCgatsPath()}) {
        SCOPED_TRACE(file);
        cmsHANDLE it8 = cmsIT8LoadFromFile(nullptr, file.c_str());
        ASSERT_TRUE(it8);
        ASSERT_EQ(cmsIT8GetPropertyDbl(it8, "NUMBER_OF_SETS"), kPatches);
        for (int i = 0; i < kPatches; ++i) {
            SCOPED_TRACE(i);
            const std::string id = std::to_string(i + 1);
            const auto rgb = chartRgb(i);
            const Predicted want =
                predict(rgb, task.LightSource(), uint32_t(task.ObserverDegree()));
            auto value = [&](const char* field) {
                return cmsIT8GetDataDbl(it8, id.c_str(), field);
            };
            EXPECT_EQ(value("RGB_R"), rgb[0]);
            EXPECT_EQ(value("RGB_G"), rgb[1]);
            EXPECT_EQ(value("RGB_B"), rgb[2]);
            // The tolerance is half a unit of the fourth decimal, the step of the printer's
            // ten-thousandths; the Lab and XYZ checks below allow half a unit of the second.
            for (int nm = 400, b = 0; nm <= 700; nm += 10, ++b)
                ASSERT_NEAR(value(("SPECTRAL_" + std::to_string(nm)).c_str()), want.spectrum[b],
                            0.00005)
                    << nm << " nm";
            EXPECT_NEAR(value("LAB_L"), want.lab.L, 0.005);
            EXPECT_NEAR(value("LAB_A"), want.lab.a, 0.005);
            EXPECT_NEAR(value("LAB_B"), want.lab.b, 0.005);
            EXPECT_NEAR(value("XYZ_X"), want.xyz.X, 0.005);
            EXPECT_NEAR(value("XYZ_Y"), want.xyz.Y, 0.005);
            EXPECT_NEAR(value("XYZ_Z"), want.xyz.Z, 0.005);
            // A fixed anchor for the first patch: predict() relies on the colour library, so an
            // error there could hide on both sides of the checks above. L of 49.50 with a and b at
            // 0 is a neutral grey reflecting about 18 percent: 116 x cube root of 0.18 - 16.
            if (i == 0) {
                EXPECT_NEAR(value("LAB_L"), 49.50, 0.005);
                EXPECT_NEAR(value("LAB_A"), 0, 0.005);
                EXPECT_NEAR(value("LAB_B"), 0, 0.005);
            }
        }
        cmsIT8Free(it8);
    }
}

// The printers the README's commands start pass the run's printer check
// and measure a whole run as they are shipped. A question of the check stops
// the run, so that the test names it instead of looping on "continue".
TEST_F(MeasurementRun, DemoPrintersMeasureAWholeRun) {
    ui.onShown([](const orv::test::Shown& s) {
        if (s.kind == orv::test::Shown::Kind::Alert)
            StatusDataManager::sharedDataManager().setProceeding(false);
    });
    for (const std::string& file : orv::test::demoScenarioFiles()) {
        SCOPED_TRACE(file);
        ASSERT_NO_FATAL_FAILURE(begin([&](printersim::PrinterConfig& c) {
            // A copy, because loading the scenario writes into c, and the address handed over must
            // not change with it.
            const std::string address = c.address;
            orv::test::loadDemoPrinter(file, address, &c);
        }));
        if (HasFatalFailure())
            return;
        const Outcome out = run();
        EXPECT_EQ(out.rc, 0);
        EXPECT_EQ(alerts(), std::vector<std::string>{});
        EXPECT_EQ(colorimetryFetches(), 2u);
        EXPECT_TRUE(std::filesystem::exists(TaskDataManager::sharedDataManager().SavedCgatsPath()));
    }
}

// How a run ends when something goes wrong on the way, and what the printer
// saw: one administration session in every case, measurement mode switched
// off last, and a result file only when everything was measured.
TEST_F(MeasurementRun, RunsThatEndEarlyOrFailAtTheEnd) {
    const struct {
        const char* what;
        std::function<void(printersim::PrinterConfig&)> printer;
        std::function<void(MeasurementRun&)> onPause, beforeExecute, beforeModeOff;
        bool report;
        int32_t rc;
        std::vector<std::string> alerts;
        std::vector<std::string> story;
        // Whether both result files exist at the end. They do even when mode off is refused, since
        // the measuring was complete by then.
        bool result;
    } cases[] = {
        {"stopped while chart print job 1 prints",
         [](printersim::PrinterConfig& c) { c.model.measure.printingPolls = 6; },
         [](MeasurementRun& t) {
             // Looked at on each pause. With printingPolls at 6 the job is still printing when a
             // pause finds it in the queue, and the stop then comes before its measurement job is
             // sent, so the story has no "Lmx S Job 1".
             const auto queued = t.queuedJobs();
             if (std::find(queued.begin(), queued.end(), "Lmx P Job 1") != queued.end())
                 StatusDataManager::sharedDataManager().setProceeding(false);
         },
         {},
         {},
         true,
         kCvfAbort,
         {},
         {"mode on", "Lmx P Job 0", "Lmx S Job 0", "Lmx P Job 1", "mode off"},
         false},
        {"spectrophotometer fault during a measurement job",
         [](printersim::PrinterConfig& c) { c.model.measure.measurementFaultCode = 0x038A0016; },
         {},
         {},
         {},
         true,
         25,
         {"WID642"},
         {"mode on", "Lmx P Job 0", "Lmx S Job 0", "mode off"},
         false},
        {"mode off refused, reported",
         {},
         {},
         {},
         [](MeasurementRun& t) {
             // Scripted just ahead of mode off, because a refusal set from the start could meet
             // mode on as well.
             t.printer->withModel([](printersim::PrinterModel& m) {
                 printersim::controlState(m).scriptedModeResult = 3;
             });
         },
         true,
         24,
         {"WID367"},
         {"mode on", "Lmx P Job 0", "Lmx S Job 0", "Lmx P Job 1", "Lmx S Job 1", "Lmx L Job",
          "mode off"},
         true},
        {"mode off refused, not reported",
         {},
         {},
         {},
         [](MeasurementRun& t) {
             // The same refusal, but with report off the run returns 0 and shows no alert, though
             // the printer's log has the request.
             t.printer->withModel([](printersim::PrinterModel& m) {
                 printersim::controlState(m).scriptedModeResult = 3;
             });
         },
         false,
         0,
         {},
         {"mode on", "Lmx P Job 0", "Lmx S Job 0", "Lmx P Job 1", "Lmx S Job 1", "Lmx L Job",
          "mode off"},
         true},
        {"measurement job file missing",
         {},
         {},
         [](MeasurementRun&) {
             // By now the files are made and the mode is on, so the loss shows up in execute(): no
             // job reaches the printer, not even the first.
             std::filesystem::remove(PathString::sjobDirectory() + "/sjob1.prn");
         },
         {},
         true,
         kCvfCreateJobErr,
         {"WID359"},
         {"mode on", "mode off"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(begin(c.printer));
        if (HasFatalFailure())
            return;
        // Wrapped only when the case has a hook: a lambda around an empty std::function would
        // count as set, and calling it would throw.
        onPause = c.onPause ? std::function<void()>([&] { c.onPause(*this); }) : nullptr;
        const Outcome out =
            run(c.beforeExecute ? std::function<void()>([&] { c.beforeExecute(*this); }) : nullptr,
                c.beforeModeOff ? std::function<void()>([&] { c.beforeModeOff(*this); }) : nullptr,
                c.report);
        onPause = nullptr;
        EXPECT_EQ(out.rc, c.rc);
        EXPECT_EQ(alerts(), c.alerts);
        EXPECT_EQ(printerStory(*printer), c.story);
        EXPECT_EQ(adminSessionsOpened(), 1u);
        EXPECT_FALSE(verify->isRunSessionOpen());
        const TaskDataManager& task = TaskDataManager::sharedDataManager();
        EXPECT_EQ(std::filesystem::exists(task.InternalCgatsPath()), c.result);
        EXPECT_EQ(std::filesystem::exists(task.SavedCgatsPath()), c.result);
        if (out.rc == kCvfAbort) {
            // The printing job was cancelled on the printer: it left the
            // queue without completing.
            EXPECT_EQ(printer->executed(kOpCancelJob), 1u);
            EXPECT_TRUE(queuedJobs().empty());
        }
    }
}

// The result groups follow the task's three flags, and the user's file holds
// the internal file's numbers in the chosen format (text formats: one line a
// patch, no header, no sample id).
TEST_F(MeasurementRun, ResultGroupsAndFormatsFollowTheTask) {
    const struct {
        int format;
        bool lab, xyz, spectro;
    } cases[] = {{1, true, true, false}, {2, false, false, true}, {0, true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_NO_FATAL_FAILURE(begin());
        if (HasFatalFailure())
            return;
        TaskDataManager& task = TaskDataManager::sharedDataManager();
        // begin() prepares the task anew, so these settings come after it and before run() uses
        // them.
        task.setSavedCgatsFormat(c.format);
        task.setResultApplyLab(c.lab);
        task.setResultApplyXYZ(c.xyz);
        task.setResultApplySpectro(c.spectro);
        ASSERT_EQ(run().rc, 0) << (alerts().empty() ? "" : alerts().front());

        cmsHANDLE it8 = cmsIT8LoadFromFile(nullptr, task.InternalCgatsPath().c_str());
        ASSERT_TRUE(it8);
        // Sample id, three RGB fields, then the chosen groups: 1 + 3 + 3 + 3 = 10 for Lab and XYZ,
        // 1 + 3 + 31 = 35 for the spectrum, 7 for Lab alone.
        const int fields = 1 + 3 + 3 * c.lab + 3 * c.xyz + 31 * c.spectro;
        EXPECT_EQ(cmsIT8GetPropertyDbl(it8, "NUMBER_OF_FIELDS"), fields);
        EXPECT_EQ(cmsIT8FindDataFormat(it8, "LAB_L") >= 0, c.lab);
        EXPECT_EQ(cmsIT8FindDataFormat(it8, "XYZ_X") >= 0, c.xyz);
        EXPECT_EQ(cmsIT8FindDataFormat(it8, "SPECTRAL_550") >= 0, c.spectro);
        // Every value of the user's file, row by row, without the sample id.
        std::vector<std::vector<double>> user;
        if (c.format == 0) {
            cmsHANDLE saved = cmsIT8LoadFromFile(nullptr, task.SavedCgatsPath().c_str());
            ASSERT_TRUE(saved);
            for (int r = 0; r < kPatches; ++r) {
                user.emplace_back();
                // Starts at 1 to skip the sample id, so a row has fields - 1 values, like a row of
                // the text formats.
                for (int f = 1; f < fields; ++f)
                    user.back().push_back(cmsIT8GetDataRowColDbl(saved, r, f));
            }
            cmsIT8Free(saved);
        } else {
            std::ifstream in(task.SavedCgatsPath());
            const char sep = c.format == 1 ? ',' : '\t';
            for (std::string line; std::getline(in, line);) {
                if (line.empty())
                    continue;
                user.emplace_back();
                std::stringstream cells(line);
                for (std::string cell; std::getline(cells, cell, sep);)
                    user.back().push_back(std::stod(cell));
            }
        }
        ASSERT_EQ(user.size(), size_t(kPatches));
        for (int r = 0; r < kPatches; ++r) {
            ASSERT_EQ(user[size_t(r)].size(), size_t(fields - 1)) << "row " << r;
            // f counts the internal file's columns with the id at 0; the user's row lacks it,
            // hence f - 1.
            for (int f = 1; f < fields; ++f)
                EXPECT_NEAR(user[size_t(r)][size_t(f - 1)], cmsIT8GetDataRowColDbl(it8, r, f), 1e-9)
                    << "row " << r << " field " << f;
        }
        cmsIT8Free(it8);
    }
}

} // namespace
