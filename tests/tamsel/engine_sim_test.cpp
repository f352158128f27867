// The runner's engine over the real printer controller plug-in against a
// simulated printer: the pre-checks, the run-time checks with their retry
// question, and runs polled to their end, to a time-out, a failure, an
// error-class status, a stop and a lost connection. Pauses are recorded,
// never slept.
#include "ac_bdl_loader.h"
#include "ac_calib_record.h"
#include "ac_dvk_operator.h"
#include "demo_printers.h"
#include "simControlModel.h"
#include "simPrinter.h"
#include "sim_host.h"
#include "tamsel/tm_calib_codes.h"
#include "tamsel/tm_calibration.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include "simScenario.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

using namespace orv::tamsel;
using namespace orv::app;
using orv::app::DVKOperator;
using Shown = orv::tamsel::test::ScriptedHost::Shown;

namespace {

const std::string kPontrel = ORVANE_TEST_PONTREL;

using Tweak = std::function<void(printersim::PrinterConfig&)>;

// Holds one simulated printer, the controller connected to it and the engine under test, with a
// scripted host in place of windows and a virtual clock in place of sleeping. A test calls start,
// then run or the single checks, and reads the outcome from task, host, clock and control(). Tests
// that loop over cases call TearDown before each start; that renews printer, controller and
// engine, while task, host and clock carry over.
struct EngineSim : ::testing::Test {
    // The plug-in is bound once for the whole suite. The outcome is kept in a static member, and
    // start turns a failure into a failed test.
    static void SetUpTestSuite() { loaded = BDLWRAP_initProcAddressFromBunlde(kPontrel); }
    static void TearDownTestSuite() { BDLWRAP_disposeProcAddressFromBunlde(); }

    // Starts an idle printer (changed by `tweak`) and an engine for a task
    // of `taskId` on it.
    void start(const Tweak& tweak = {}, int taskId = kTaskSpectroCalibration) {
        // A failed ASSERT leaves only this method, so callers wrap start in
        // ASSERT_NO_FATAL_FAILURE to end the test as well.
        ASSERT_TRUE(loaded) << "the printer controller plug-in binds all its exports";
        // The last argument makes each start replace the directory set by the one before.
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        printersim::PrinterConfig config;
        config.address = orv::test::loopbackAddress(7);
        config.model.device.state = 5; // idle
        // The tweak comes after the defaults, so a case can override the idle state, and before
        // the copy into facts, so the task below names the model and serial the printer really
        // has.
        if (tweak) {
            tweak(config);
        }
        facts = config.model.device;
        printer = std::make_unique<printersim::SimPrinter>(config);
        std::string error;
        ASSERT_TRUE(printer->start(&error)) << error;
        dvk = DVKOperator::create();
        ASSERT_TRUE(dvk);
        // Only pointers into config.address are stored here; config must stay alive until the call
        // is done.
        const s_prnConnectionInfo info{"IPv4", config.address.c_str(), "", nullptr};
        ASSERT_EQ(dvk->createPrinterAddress(&info), kPrinterResultSuccess);
        task.ConnectType = "IPv4";
        task.ConnectName = QString::fromStdString(config.address);
        task.ConnectModel = QString::fromStdString(facts.modelName);
        task.ConnectSerial = QString::fromStdString(facts.deviceNumber);
        task.taskId = taskId;
        // Stands for a run nobody has stopped. The stop tests clear it, and execute then ends with
        // kCalibAbort.
        task.isProceeding = true;
        // The engine works on the fixture's own task: tests change its fields after this line and
        // expect the engine to see them.
        engine = std::make_unique<Calibration>(*dvk, task, host, clock);
    }

    // The pre-checks as the runner makes them; the first code that is not 0.
    int preChecks() {
        // Each check runs only if the one before gave 0, and finalizeCalibration follows either
        // way. The checks may also change task.taskId, for example from 1 to 2 when multi-sensor
        // calibration has to be used.
        int code = engine->checkPrinterStatus();
        if (code == 0) {
            code = engine->checkExecuteType();
        }
        if (code == 0) {
            code = engine->checkCalibrationAdjust();
        }
        engine->finalizeCalibration();
        return code;
    }

    // The run as the progress window's thread makes it.
    int run(int executeType) {
        // EXPECT, since ASSERT cannot be used in a function that returns a value. After a failed
        // pre-check the run still goes on, with the failure noted.
        EXPECT_EQ(preChecks(), 0);
        // Must be set before checkExecute, which judges tray and size for this type.
        task.ExecuteTypeId = executeType;
        int code = engine->checkExecute();
        if (code == 0) {
            code = engine->execute();
        }
        // preChecks has already finalized its own part; this call ends the run itself, also after
        // a failed check.
        engine->finalizeCalibration();
        return code;
    }

    // The pauses the engine asked for, in milliseconds.
    std::vector<int> pauses() const {
        // The list grows over the whole test, as TearDown does not reset the clock. Tests that
        // compare it therefore call start only once.
        std::vector<int> out;
        for (auto d : clock.pauses()) {
            out.push_back(int(d.count()));
        }
        return out;
    }

    // Changes the printer's facts while it runs.
    void changePrinter(const std::function<void(printersim::PrinterModel&)>& change) {
        printer->withModel([&](printersim::PrinterModel& m) {
            change(m);
            // Comes after the change, so that it works on the new facts.
            printersim::refreshDeviceState(m.config());
        });
    }
    printersim::ControlModelState control() {
        printersim::ControlModelState st;
        // Copied out, because the model is only handed over for the length of the callback.
        printer->withModel([&](printersim::PrinterModel& m) { st = printersim::controlState(m); });
        return st;
    }

    void TearDown() override {
        // The engine was built on the controller and the controller talks to the printer, so they
        // go in this order. Tests also call this themselves before their first start, when all
        // three are still null, and the framework calls it once more at the end.
        engine.reset();
        dvk.reset();
        if (printer) {
            printer->stop();
        }
    }

    static inline bool loaded = false;
    // A copy made by start once the tweak has run; later changes through changePrinter do not
    // reach it.
    printersim::DeviceFacts facts;
    std::unique_ptr<printersim::SimPrinter> printer;
    std::unique_ptr<DVKOperator> dvk;
    // Must stay declared before task, which is bound to it: members are initialised in the order
    // of declaration.
    std::unique_ptr<TaskDataManager> taskData = std::make_unique<TaskDataManager>();
    TaskDataManager& task = *taskData; // lives as long as the fixture
    // Gives the prepared answers and records alerts, questions, progress and timer calls. Its
    // lists outlive TearDown, so a test with several cases clears those it compares.
    test::ScriptedHost host;
    orv::app::VirtualSleepClock clock;
    std::unique_ptr<Calibration> engine;
};

void mediaFlags(printersim::PrinterConfig& c, uint8_t b33, uint8_t b34) {
    // Both media types get the same two bytes, so a case does not depend on which of them is
    // loaded. A failure here ends the helper, and the ASSERT_NO_FATAL_FAILURE around start then
    // ends the test.
    for (uint32_t type : {0x12u, 0x13u}) {
        ASSERT_TRUE(printersim::setMediaInfoFlags(c.model.device, type, 1, b33, b34));
    }
}

} // namespace

TEST_F(EngineSim, PreChecks) {
    // taskIn is the task asked for and taskOut the one left after the pre-checks. A link group
    // (mask) moves task 1 to 2, but with bytes 0 and 2 there is no multi-sensor kind to move to
    // and it stays 1. With both bytes 0 the code is 9, yet the task has already become 2. The
    // colour check stays 3 even when refused.
    const struct {
        const char* why;
        Tweak tweak;
        int taskIn;
        bool mask;
        int code;
        int taskOut;
    } cases[] = {
        {"spectrophotometer calibration", {}, 1, false, 0, 1},
        {"in a link group: multi-sensor", {}, 1, true, 0, 2},
        {"no unit: multi-sensor", [](auto& c) { c.model.device.spectrophotometerState = 2; }, 1,
         false, 0, 2},
        {"unique kind only, in a group", [](auto& c) { mediaFlags(c, 2, 0); }, 1, true, 0, 2},
        {"no kind at all", [](auto& c) { mediaFlags(c, 0, 0); }, 1, false, 9, 2},
        {"group without multi-sensor: spectrophotometer", [](auto& c) { mediaFlags(c, 0, 2); }, 1,
         true, 0, 1},
        {"colour check", {}, 3, false, 0, 3},
        {"colour check without flag 55", [](auto& c) { mediaFlags(c, 1, 0); }, 3, false, 9, 3},
        {"another printer's serial", [](auto& c) { c.model.device.deviceNumber = "SN-9999"; }, 1,
         false, 3, 1},
        {"nothing loaded",
         [](auto& c) {
             for (auto& t : c.model.device.trays) {
                 t.loaded = 0;
             }
         },
         1, false, 4, 1},
        {"adjustment value set", [](auto& c) { c.model.control.calibrationAdjust = 3; }, 1, false,
         11, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TearDown();
        task.IsMaskSPCalibration = c.mask;
        // The task outlives TearDown, so what an earlier case found out about the medium is
        // cleared by hand.
        task.SupportUnique = task.SupportCommon = false;
        ASSERT_NO_FATAL_FAILURE(start(c.tweak, c.taskIn));
        // The serial the command line names stays the printer's own.
        if (std::string(c.why) == "another printer's serial") {
            // start has just copied the changed serial, which would match. With SN-0042 in the
            // task against SN-9999 in the printer, the check gives code 3.
            task.ConnectSerial = "SN-0042";
        }
        EXPECT_EQ(preChecks(), c.code);
        EXPECT_EQ(task.taskId, c.taskOut);
    }
}

TEST_F(EngineSim, RunToTheEndBuildsTheRecordFromThePrintersOwn) {
    ASSERT_NO_FATAL_FAILURE(
        start([](auto& c) { c.model.control.progressStep = 40; }, kTaskColorCheck));
    ASSERT_EQ(run(kExecColorCheckNormal), 0);
    // Steps of 40 show 40 and 80, each followed by a 5 s pause. The next poll finds the run
    // finished, so there is neither a third progress nor a third pause.
    EXPECT_EQ(host.progresses, (std::vector<int>{40, 80}));
    EXPECT_EQ(pauses(), (std::vector<int>{5000, 5000}));
    EXPECT_TRUE(host.alerts.empty());
    EXPECT_EQ(task.DeltaEValue, "1.20");

    // The record equals the one made from the printer's own answers.
    s_calibration cal{};
    s_mit_media_info* table = nullptr;
    int32_t count = 0;
    ASSERT_EQ(dvk->calibrationInfo(0x12, DVKOperator::langCode(), 1, true, &cal), 0);
    ASSERT_EQ(dvk->mitMediaInfo(&table, &count, true), 0);
    // Built before disposeMitMediaInfo, as the table is the controller's and must not be used
    // after that call.
    const QByteArray expected = calibInfoToData(cal, table, count, 0x12);
    dvk->disposeMitMediaInfo();
    ASSERT_TRUE(task.calibInfoData());
    EXPECT_EQ(*task.calibInfoData(), expected);
    EXPECT_EQ(calibRecordInt(expected, calib_record::kLoadedMediaType), 0x12);
    EXPECT_EQ(calibRecordInt(expected, calib_record::kListState), 0);
    EXPECT_EQ(calibRecordInt(expected, 296), kExecColorCheckNormal) << "the check just made";
    EXPECT_NE(expected.mid(344, 17), QByteArray(17, '\0')) << "the entry's GUID";
}

// A finished calibration of the medium itself reaches the console's record
// as the medium's own calibration with nothing printed since: what the
// console shows as "This medium is calibrated.".
TEST_F(EngineSim, FinishedCalibrationRecordsAFreshCalibrationOfTheMedium) {
    ASSERT_NO_FATAL_FAILURE(start([](auto& c) {
        c.model.control.progressStep = 50;
        // Makes the printer enter a finished run of this type as calibration type 1, the value
        // expected at offset 272 below.
        c.model.control.recordedCalibrationTypes = {{kExecSpectroNormal, 1}};
    }));
    ASSERT_EQ(run(kExecSpectroNormal), 0);
    ASSERT_TRUE(task.calibInfoData());
    const QByteArray record = *task.calibInfoData();
    EXPECT_EQ(calibRecordInt(record, 272), 1) << "calibration type: the medium's own";
    EXPECT_NE(calibRecordInt(record, 276), 0) << "calibration date";
    EXPECT_EQ(calibRecordInt(record, 340), 0) << "dot-count state: nothing printed since";
}

TEST_F(EngineSim, HundredPercentStartsTheTimerAndItsTimeOutEndsTheRun) {
    ASSERT_NO_FATAL_FAILURE(start([](auto& c) {
        c.model.control.progressStep = 100;
        // Keeps the run at 100 % without finishing, so only the time-out can end it.
        c.model.control.holdAtFullProgress = true;
    }));
    host.onTimer = [&](bool on) {
        if (on) {
            engine->setTimeOutFlag(); // the timer fires before the next poll
        }
    };
    EXPECT_EQ(run(kExecSpectroNormal), kCalibEjectCutTimeout);
    // Full progress is shown as 99 while the printer has not yet reported the end.
    EXPECT_EQ(host.progresses, (std::vector<int>{99}));
    // 90 is recorded when the timer starts and -1 when it is stopped, so the timer does not
    // outlive the failed run.
    EXPECT_EQ(host.timer, (std::vector<int>{90, -1}));
    EXPECT_EQ(host.alerts, (std::vector<Shown>{{"WID640", 1}}));
}

TEST_F(EngineSim, PollOutcomes) {
    using Model = printersim::PrinterModel;
    // atProgress runs each time the engine reports progress, so what it changes is met by the next
    // poll. One poll with an error-class status is forgiven if the following one is clear; two in
    // a row end the run.
    const struct {
        const char* why;
        int step;
        std::function<void(Model&, int progress)> atProgress;
        int code;
        std::vector<Shown> alerts;
        // 0 for the rows that leave it out. In the last two, 8 keeps the printer waiting for the
        // user during the run, which still gives one alert and not one per poll, and 6 counts as
        // idle and gives none.
        uint8_t stateWhileRunning = 0;
    } cases[] = {
        {"the printer fails the run",
         25,
         [](Model& m, int) { printersim::controlState(m).runStatus = printersim::kRunFailed; },
         kCalibExecuteErr,
         {{"WID388", 2}}},
        {"error-class status twice",
         25,
         [](Model& m, int) { m.config().device.detailCodes = {0x04000001}; },
         kCalibPrnStatusErr,
         {{"WID388", 2}}},
        {"error-class status once",
         25,
         [](Model& m, int p) {
             // The poll after 25 % meets the error-class status. The progress shown at 50 % then
             // replaces it, so the count never reaches two.
             m.config().device.detailCodes = {p == 25 ? 0x03000001u : 0x02000000u};
         },
         0,
         {}},
        {"tolerated statuses",
         25,
         [](Model& m, int p) {
             // Two different statuses on successive polls: if they counted as errors, the second
             // would end the run as in the case "twice".
             m.config().device.detailCodes = {p == 25 ? 0x03031101u : 0x03863000u};
         },
         0,
         {}},
        {"the printer waits for the user once",
         25,
         [](Model& m, int p) { m.config().device.state = p == 25 ? 8 : 5; },
         0,
         {{"WID640", 1}}},
        {"waiting for the user throughout the run", 50, [](Model&, int) {}, 0, {{"WID640", 1}}, 8},
        {"idle state 6 while running", 50, [](Model&, int) {}, 0, {}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TearDown();
        host.alerts.clear();
        ASSERT_NO_FATAL_FAILURE(start([&](auto& cfg) {
            cfg.model.control.progressStep = uint8_t(c.step);
            cfg.model.control.stateWhileRunning = c.stateWhileRunning;
        }));
        // Set after start and before run. The change is made inside the engine's progress call, so
        // it is in place before the engine polls again.
        host.onProgress = [&](int p) { changePrinter([&](Model& m) { c.atProgress(m, p); }); };
        EXPECT_EQ(run(kExecSpectroSafety), c.code);
        EXPECT_EQ(host.alerts, c.alerts);
        // The function refers to names of this pass of the loop and must not outlive them.
        host.onProgress = nullptr;
    }
}

TEST_F(EngineSim, RunTimeChecksAskBeforeGivingUp) {
    // Answer 1000 retries and 1001 gives up with the code of the failed check. In the last row the
    // retry finds the printer idle, so one question is asked and the 1001 stays unused.
    const struct {
        const char* why;
        uint32_t detail;
        uint8_t state;
        std::vector<int64_t> answers;
        int code;
        size_t questions;
    } cases[] = {
        {"spectrophotometer read error", 0x038A0016, 5, {1001}, kCalibSpectroReadErr, 1},
        {"error-class status", 0x04000000, 5, {1001}, kCalibPrnStatusErr, 1},
        {"not idle", 0x02000000, 3, {1001}, kCalibIdleErr, 1},
        {"not idle, retried once, then idle", 0x02000000, 3, {1000, 1001}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TearDown();
        host.questions.clear();
        ASSERT_NO_FATAL_FAILURE(start([&](auto& cfg) {
            cfg.model.device.detailCodes = {c.detail};
            cfg.model.device.state = c.state;
        }));
        // The pre-checks pass in spite of the status and state set above; judging these is left to
        // checkExecute.
        EXPECT_EQ(preChecks(), 0);
        task.ExecuteTypeId = kExecMultiSensor;
        // Replaces the whole list, so an answer left over from an earlier row cannot be given
        // here.
        host.answers.assign(c.answers.begin(), c.answers.end());
        // Plays the user who puts the printer right before choosing to retry: state 6 counts as
        // idle as well as 5, so the second look succeeds.
        host.onQuestion = [&](int64_t answer) {
            if (answer == 1000) {
                changePrinter([](auto& m) { m.config().device.state = 6; });
            }
        };
        EXPECT_EQ(engine->checkExecute(), c.code);
        EXPECT_EQ(host.questions.size(), c.questions);
        if (!host.questions.empty()) {
            EXPECT_EQ(host.questions.front(), (Shown{"WID357", 6}));
        }
        engine->finalizeCalibration();
    }
}

TEST_F(EngineSim, TrayAndSizeFailuresAlertWithoutAQuestion) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(preChecks(), 0);
    // The tray is judged first. The flag has to be cleared again further down, or the size check
    // would not be reached.
    task.IsManualTray = true;
    task.ExecuteTypeId = kExecColorCheckNormal;
    EXPECT_EQ(engine->checkExecute(), kCalibUnsupportedTray);
    task.IsManualTray = false;
    CalibrationSettings s;
    // Taken from the width in the task, so the loaded medium is 100 too narrow whatever its size.
    s.minima.colorCheckNormalRoll = task.UseMediaWidth + 100;
    engine->setSettings(s);
    EXPECT_EQ(engine->checkExecute(), kCalibUnsupportedSize);
    EXPECT_EQ(host.alerts, (std::vector<Shown>{{"WID353", 2}, {"WID683", 2}}));
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(EngineSim, StopBeforeTheStartWasAcceptedCancelsNothing) {
    // The printer would refuse this type, so the test also shows that the stop takes precedence
    // over the refused start.
    ASSERT_NO_FATAL_FAILURE(
        start([](auto& c) { c.model.control.refusedKinds = {kExecMultiSensor}; }));
    ASSERT_EQ(preChecks(), 0);
    task.ExecuteTypeId = kExecMultiSensor;
    ASSERT_EQ(engine->checkExecute(), 0);
    task.isProceeding = false; // the user confirmed the stop
    EXPECT_EQ(engine->execute(), kCalibAbort);
    EXPECT_TRUE(host.alerts.empty()) << "a stop shows nothing, not the refused start";
    // Still idle, so no cancel reached the printer; a cancelled run would be left as kRunFailed.
    EXPECT_EQ(control().runStatus, printersim::kRunIdle);
}

TEST_F(EngineSim, RefusedStartPerExecuteType) {
    // Types from 150 up are colour checks and need the other task and another alert: 151 gives
    // WID374, while 145 gives WID388.
    for (int type : {143, 145, 146, 150, 151}) {
        SCOPED_TRACE(type);
        TearDown();
        host.alerts.clear();
        ASSERT_NO_FATAL_FAILURE(
            start([&](auto& c) { c.model.control.refusedKinds = {uint8_t(type)}; },
                  type >= 150 ? kTaskColorCheck : kTaskSpectroCalibration));
        EXPECT_EQ(run(type), kCalibExecuteErr);
        EXPECT_EQ(host.alerts, (std::vector<Shown>{{type >= 150 ? "WID374" : "WID388", 2}}));
    }
}

TEST_F(EngineSim, StopAfterTheStartCancelsAndWaits) {
    ASSERT_NO_FATAL_FAILURE(start([](auto& c) {
        c.model.control.progressStep = 10;
        // After the cancel the printer reports itself as running for two more polls, which are the
        // last two 5 s pauses expected below.
        c.model.control.cancelRunningPolls = 2;
    }));
    int stopQuestionSleeps = 0;
    host.onProgress = [&](int p) {
        // The question comes up at the second progress. From there the engine looks every second,
        // instead of polling the printer, until the flag is lowered.
        if (p == 20) {
            engine->setWaitAbort(true); // the stop question is up
        }
    };
    clock.setHook([&](size_t, std::chrono::milliseconds d) {
        // Counts only the one-second waits. Both flags change within the third, before the engine
        // looks again, so it finds the question answered and the run stopped.
        if (d == Calibration::kAbortPollInterval && ++stopQuestionSleeps == 3) {
            task.isProceeding = false; // confirmed
            engine->setWaitAbort(false);
        }
    });
    EXPECT_EQ(run(kExecMultiSensor), kCalibAbort);
    EXPECT_EQ(stopQuestionSleeps, 3);
    EXPECT_EQ(control().runStatus, printersim::kRunFailed) << "cancelled on the printer";
    // 5 s polls: 10 %, then the stop; the cancel's wait polls twice.
    EXPECT_EQ(pauses(), (std::vector<int>{5000, 1000, 1000, 1000, 5000, 5000}));
    EXPECT_TRUE(host.alerts.empty());
}

TEST_F(EngineSim, SecondAnswerToTheStopQuestionLetsTheRunGoOn) {
    ASSERT_NO_FATAL_FAILURE(start([](auto& c) { c.model.control.progressStep = 50; }));
    host.onProgress = [&](int p) {
        if (p == 50) {
            engine->setWaitAbort(true);
        }
    };
    // The first one-second wait lowers the flag but leaves isProceeding true, so the engine goes
    // back to polling and the run reaches its end.
    clock.setHook([&](size_t, std::chrono::milliseconds d) {
        if (d == Calibration::kAbortPollInterval) {
            engine->setWaitAbort(false); // "continue"
        }
    });
    EXPECT_EQ(run(kExecMultiSensor), 0);
    EXPECT_EQ(control().runStatus, printersim::kRunFinished);
}

TEST(CalibrationScenario, KeysOfCalibrationRuns) {
    const std::string path = orv::test::makeTempDir("scenario") + "/calibration.plist";
    // The unnamed stream is closed at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(path) << "<plist><dict><key>Printers</key><array><dict>"
                           "<key>Address</key><string>127.0.0.4</string>"
                           "<key>Device</key><dict>"
                           "<key>Trays</key><array><dict><key>Number</key><integer>7</integer>"
                           "<key>Name</key><string>Manual</string><key>Alias</key>"
                           "<integer>7</integer><key>Loaded</key><integer>1</integer>"
                           "<key>MediumTypeEx</key><integer>19</integer><key>Width</key>"
                           "<integer>2100</integer><key>Height</key><integer>2970</integer>"
                           "</dict></array>"
                           "<key>MediaFlags</key><array><dict><key>MediaType</key>"
                           "<integer>19</integer><key>Byte33</key><integer>2</integer>"
                           "<key>Byte34</key><integer>0</integer></dict></array>"
                           "</dict>"
                           "<key>Control</key><dict>"
                           "<key>RefusedKinds</key><array><integer>145</integer>"
                           "<integer>151</integer></array>"
                           "<key>CancelRunningPolls</key><integer>3</integer>"
                           "<key>HoldAtFullProgress</key><true/>"
                           "<key>StateWhileRunning</key><integer>8</integer>"
                           "<key>CalibrationAdjust</key><integer>2</integer>"
                           "</dict></dict></array></dict></plist>";
    std::vector<printersim::PrinterConfig> printers;
    std::string error;
    ASSERT_TRUE(printersim::loadScenario(path, &printers, &error)) << error;
    ASSERT_EQ(printers.size(), 1u);
    const auto& c = printers[0].model.control;
    // The kinds are kept as a set, so their order in the file does not matter.
    EXPECT_EQ(c.refusedKinds, (std::set<uint8_t>{145, 151}));
    EXPECT_EQ(c.cancelRunningPolls, 3);
    EXPECT_TRUE(c.holdAtFullProgress);
    EXPECT_EQ(c.stateWhileRunning, 8);
    EXPECT_EQ(c.calibrationAdjust, 2);
    const auto& trays = printers[0].model.device.trays;
    ASSERT_EQ(trays.size(), 1u);
    EXPECT_EQ(trays[0].alias, 7);
    EXPECT_EQ(trays[0].mediumTypeEx, 19);
    EXPECT_EQ(trays[0].height, 2970u);
    // The media table entry of type 0x13 (19) now says: unique kind, no
    // spectrophotometer; a medium the table lacks is refused.
    const auto& table = printers[0].model.device.lists.at(13).items.front();
    // Entries are 327 bytes long, so bytes 33 and 34 of the third one lie at 687 and 688.
    EXPECT_EQ(table[2 * 327 + 33], 2);
    EXPECT_EQ(table[2 * 327 + 34], 0);
    // Opening the file again empties it, so this scenario replaces the first. Type 4660 is not in
    // the media table, and the error must name the key at fault.
    std::ofstream(path) << "<plist><dict><key>Printers</key><array><dict>"
                           "<key>Address</key><string>127.0.0.4</string><key>Device</key><dict>"
                           "<key>MediaFlags</key><array><dict><key>MediaType</key>"
                           "<integer>4660</integer></dict></array></dict>"
                           "</dict></array></dict></plist>";
    EXPECT_FALSE(printersim::loadScenario(path, &printers, &error));
    EXPECT_NE(error.find("MediaFlags"), std::string::npos) << error;
}

TEST(CalibrationScenario, ShippedRunnerPrinterIsReady) {
    // Loads the scenario file from the source tree, so an edit there that takes away what the
    // runner relies on fails here.
    std::vector<printersim::PrinterConfig> printers;
    std::string error;
    ASSERT_TRUE(printersim::loadScenario(orv::test::sourceDir() +
                                             "/printersim/scenarios/calibration-printer.plist",
                                         &printers, &error))
        << error;
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].address, "127.0.0.3");
    EXPECT_EQ(printers[0].model.device.state, 5) << "idle as the runner checks it";
    // A run moves on by 10 % with each poll, so its progress can be followed in small steps.
    EXPECT_EQ(printers[0].model.control.progressStep, 10);
}

// The printers the README's commands start let the runner do both of its
// jobs, as the console starts them (a stand-alone printer, its own model and
// serial), from the pre-checks to the printer's "finished".
TEST_F(EngineSim, DemoPrintersCalibrateAndCheckColourToTheEnd) {
    for (const std::string& file : orv::test::demoScenarioFiles()) {
        for (const int taskId : {kTaskSpectroCalibration, kTaskColorCheck}) {
            SCOPED_TRACE(file + (taskId == kTaskColorCheck ? ", colour check" : ", calibration"));
            TearDown();
            host.alerts.clear();
            host.questions.clear();
            task.IsMaskSPCalibration = false;
            // Left over from the printer before; each one has to be judged by its own medium.
            task.SupportUnique = task.SupportCommon = false;
            ASSERT_NO_FATAL_FAILURE(start(
                [&](printersim::PrinterConfig& c) {
                    // A copy, not a reference: loading overwrites c, and the demo printer has to
                    // answer at the test's address rather than its own.
                    const std::string address = c.address;
                    orv::test::loadDemoPrinter(file, address, &c);
                },
                taskId));
            ASSERT_EQ(preChecks(), 0);
            // Chosen from task.taskId and not from the loop's taskId, since the pre-checks may
            // have turned task 1 into 2, which needs the multi-sensor type.
            task.ExecuteTypeId = task.taskId == kTaskColorCheck           ? kExecColorCheckNormal
                                 : task.taskId == kTaskSpectroCalibration ? kExecSpectroNormal
                                                                          : kExecMultiSensor;
            // The steps of run are written out here because the type is known only after the
            // pre-checks, while run takes it beforehand.
            int code = engine->checkExecute();
            if (code == 0) {
                code = engine->execute();
            }
            engine->finalizeCalibration();
            EXPECT_EQ(code, 0);
            // A demo printer must get through without any alert or question, not merely end with
            // code 0.
            EXPECT_EQ(host.alerts, std::vector<Shown>{});
            EXPECT_EQ(host.questions, std::vector<Shown>{});
            EXPECT_EQ(control().runStatus, printersim::kRunFinished);
        }
    }
}
