// The measurement run's printer checks and waits, through the real printer
// controller plug-in and device operator, against a simulated printer whose
// state moves poll by poll: the pre-run question loop, the completion wait,
// the idle wait, the abort check with the cancelling of the printer job, the
// alerts with the completion sound, and the per-call sessions of a USB
// printer. Every pause goes to a virtual clock; each pause of half a second
// or more and each alert moves the printer on to its next scripted step.

#include "ac_bdl_loader.h"
#include "ac_dvk_operator.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "run_color_verify.h"
#include "run_data_managers.h"
#include "run_sim_support.h"
#include "scripted_interaction.h"
#include "simPrinter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace orv::wizmora;
using orv::app::DVKOperator;
using orv::test::Shown;
using printersim::PollStep;
using printersim::SimJob;
using std::chrono::milliseconds;

namespace {

const std::string kPontrel = ORVANE_TEST_PONTREL;

constexpr int32_t kOldCompletion = 100; // the record before the job was sent
// The detail code of a printer without conditions. Rows that test a condition put another code in
// its place or beside it.
constexpr uint32_t kReady = 0x02000000;
// In the question tests the first button repeats the check or accepts the warning, and the second
// ends the check with the code of the open question.
constexpr int64_t kGoOn = orv::app::kAlertFirstButtonReturn;
constexpr int64_t kStop = orv::app::kAlertSecondButtonReturn;
// A loop that has not ended after this many pauses is stopped by the user.
constexpr size_t kPatience = 200;

// The reason is 0 unless a row is about it; the completion wait judges the status and the reason
// separately.
SimJob job(uint32_t id, const char* name, uint8_t status, uint8_t reason = 0) {
    SimJob j;
    j.id = id;
    j.name = name;
    j.status = status;
    j.reason = reason;
    return j;
}

// A printer ready for a run: idle, unit ready, paper loaded, inks fine, no
// conditions, nothing queued, out of measurement mode.
PollStep ready() {
    // The fields are set outright, so a row built with `with` differs from a ready printer just in
    // what it changes.
    PollStep s;
    s.state = 5;
    s.reason = 0;
    s.detailCodes = std::vector<uint32_t>{kReady};
    // The lowest level here, 25, raises no question. The rows below show that 10 does, as do an
    // empty ink (0) and a level beyond 100 (120).
    s.inkLevels = std::vector<uint8_t>{80, 65, 55, 45, 70, 35, 25, 90};
    s.spectrophotometerState = 4;
    s.loadStatus = 1;
    s.jobs = std::vector<SimJob>{};
    return s;
}

// The same printer in measurement mode, in printer state `state`, with the
// print queue `jobs`.
PollStep busy(uint8_t state, std::vector<SimJob> jobs = {}) {
    PollStep s = ready();
    s.state = state;
    // The completion wait ends with code 9 when the printer is not in measurement mode, so its
    // scripts start from this step and not from ready().
    s.modeState = 1;
    s.jobs = std::move(jobs);
    return s;
}

PollStep with(PollStep s, const std::function<void(PollStep&)>& change) {
    // The step comes in by value, so calls can be nested and a shared step such as `printing`
    // stays as it was.
    change(s);
    return s;
}

PollStep withDetail(PollStep s, uint32_t code) {
    // The whole list is replaced, so kReady is gone and the given code stands alone.
    s.detailCodes = std::vector<uint32_t>{code};
    return s;
}

PollStep completed(PollStep s, uint32_t jobHandle, uint8_t state) {
    // The record carries a job handle and an end state, and the wait looks at both: state 0 or the
    // handle of another job makes it fail with 21.
    printersim::SimJobCompletion c;
    c.job = jobHandle;
    c.state = state;
    s.completion = c;
    return s;
}

using orv::test::sessionsOpened;

// Each test calls start(), which puts a scripted printer, a virtual clock, the operator and the
// ColorVerify under test together. run() then turns a check into its code. The check drives the
// script itself: its pauses and alerts reach the hooks set in start(), and these move the printer
// on. A check that neither pauses long enough nor shows an alert therefore sees the same printer
// state throughout.
struct ColorVerifyChecks : ::testing::Test {
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv, so they must live as long as the
        // application does and cannot be plain locals.
        static int argc = 1;
        static char name[] = "color_verify_sim_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            app = new QCoreApplication(argc, argv);
        }
        // The result is stored and then asserted in start(), so a plug-in that did not load shows
        // up as a clear failure in each test.
        loaded = BDLWRAP_initProcAddressFromBunlde(kPontrel);
        // Texts are their keys.
        orv::app::installStringTable(orv::test::keyTable());
    }
    static void TearDownTestSuite() { BDLWRAP_disposeProcAddressFromBunlde(); }

    void SetUp() override {
        // Each test gets a new storage folder, so nothing stored by an earlier test is found
        // again.
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        // These settings live in shared objects and outlast a test, so they are put back here.
        // With the notification off, an alert comes without the completion sound.
        StatusDataManager::sharedDataManager().setProceeding(true);
        orv::app::ExternalParamManager().setIsCompleateNotifyForMeasure(false);
    }

    // Starts the printer with `steps` and the run's operator on it.
    void start(std::vector<PollStep> steps, int32_t interfaceType = kPrinterInterfaceIPv4) {
        // ASSERT leaves just this function, so callers wrap start() in ASSERT_NO_FATAL_FAILURE.
        // Otherwise they would go on with null pointers.
        ASSERT_TRUE(loaded) << "the printer controller plug-in binds all its exports";
        printersim::PrinterConfig config;
        config.address = orv::test::loopbackAddress(6);
        config.model.jobs.jobs.clear();
        config.model.jobs.boxes.clear();
        // The printer already holds a successful completion of job 100. The same handle is given
        // to setOldJobHandle below, so that the wait does not take this old record for the end of
        // its own job.
        config.model.jobs.completion.job = kOldCompletion;
        config.model.jobs.completion.state = 1;
        // With manual advance, reading the state does not move the script. The same step can be
        // read several times within one pass and gives one consistent picture.
        config.model.polls.advance = printersim::PollScript::Advance::Manual;
        config.model.polls.steps = std::move(steps);
        printer = std::make_unique<printersim::SimPrinter>(config);
        clock = std::make_unique<orv::app::VirtualSleepClock>();
        // Table tests call start() once for each row on the same fixture, so what the hooks
        // recorded for the last row is reset here.
        heldAcrossPause = false;
        heldAcrossAlert = false;
        StatusDataManager::sharedDataManager().setProceeding(true);
        alertOnMainThread = true;
        std::string error;
        ASSERT_TRUE(printer->start(&error)) << error;
        op = DVKOperator::create();
        ASSERT_TRUE(op);
        // The connection is IPv4 over loopback even in the USB rows. What makes a printer a USB
        // one for the run is the answer of the interface type reader below.
        const s_prnConnectionInfo info{"IPv4", config.address.c_str(), "", nullptr};
        ASSERT_EQ(op->createPrinterAddress(&info), kPrinterResultSuccess);
        verify = std::make_unique<ColorVerify>();
        // The operator and the clock are passed as raw pointers. The fixture keeps owning them, so
        // both must outlive the ColorVerify.
        verify->setDVKOperator(op.get());
        verify->setSleepClock(clock.get());
        verify->setInterfaceTypeReader([interfaceType](DVKOperator&) { return interfaceType; });
        verify->setOldJobHandle(kOldCompletion);
        verify->setPhase(kRunStatusPrintJobWaiting);
        QObject::connect(verify.get(), &ColorVerify::remainTimeNotification,
                         [this](const QVariantMap& m) { remainNotices.push_back(m); });
        clock->setHook([this](size_t n, milliseconds d) {
            // The flag stays set once a pause finds a pass session open, so one bad pause in a
            // long loop is enough to fail the test.
            heldAcrossPause = heldAcrossPause || verify->isPassSessionOpen();
            // Shorter pauses, such as the 10 ms one after a refused mode switch, leave the printer
            // in its current step.
            if (d >= milliseconds(500)) {
                nextStep();
            }
            // This is the way out for a loop that would not end: the run is marked as stopped, so
            // the check ends with the abort code 26 and the test fails instead of hanging.
            if (n >= kPatience) {
                StatusDataManager::sharedDataManager().setProceeding(false);
            }
        });
        ui.onShown([this](const Shown& s) {
            heldAcrossAlert = heldAcrossAlert || verify->isPassSessionOpen();
            alertOnMainThread = alertOnMainThread && QThread::currentThread() == app->thread();
            // A sound is reported through the same hook but must not move the printer, or the
            // script would run ahead of the check.
            if (s.kind == Shown::Kind::Alert) {
                nextStep();
            }
        });
        // The session mode depends on the interface type reader, so it is chosen after the reader
        // is set and before the run session is opened.
        verify->chooseSessionMode();
        ASSERT_NO_THROW(verify->openRunSession());
    }

    void nextStep() {
        // The last step stays in force once it is reached. A script of one step therefore
        // describes a printer that does not change, as in the reason 11 row with its nine pauses.
        printer->withModel([](printersim::PrinterModel& m) { printersim::advancePollScript(m); });
    }

    // Runs one check the way a public operation ends it: its code.
    int32_t run(const std::function<void(ColorVerify&)>& check) {
        try {
            check(*verify);
            return 0;
        } catch (...) {
            // With false the failure is turned into its code without the alert for the failure
            // itself, so alerts() holds just the questions and notices of the check. The job
            // handle is cleared here too.
            return verify->finishFailedOperation(std::current_exception(), false);
        }
    }

    void TearDown() override {
        // Table tests call TearDown() by hand after each row and the framework calls it again at
        // the end, so it has to cope with objects that are already gone.
        if (verify) {
            try {
                // Closing may fail when the printer is no longer reachable. The error is dropped
                // so that the remaining objects are still released.
                verify->closeRunSession();
            } catch (...) {
            }
        }
        // The order runs from user to used: the ColorVerify points to the operator, and the
        // operator talks to the printer.
        verify.reset();
        op.reset();
        if (printer) {
            printer->stop();
        }
    }

    // The alerts' texts in order.
    std::vector<std::string> alerts() const {
        std::vector<std::string> out;
        // Sounds are left out here, so the expected lists hold alert texts alone.
        for (const auto& s : ui.shown(Shown::Kind::Alert)) {
            out.push_back(s.text.toStdString());
        }
        return out;
    }

    static inline QCoreApplication* app = nullptr;
    static inline bool loaded = false;
    orv::test::ScriptedInteraction ui;
    std::unique_ptr<orv::app::VirtualSleepClock> clock;
    std::unique_ptr<printersim::SimPrinter> printer;
    std::unique_ptr<DVKOperator> op;
    std::unique_ptr<ColorVerify> verify;
    std::vector<QVariantMap> remainNotices;
    bool heldAcrossPause = false;
    bool heldAcrossAlert = false;
    bool alertOnMainThread = true;
};

// ------------------------------------------------------- the pre-run check

TEST_F(ColorVerifyChecks, PreRunCheckAsksAndEndsAsAnswered) {
    const struct {
        const char* what;
        PollStep printer;
        // Answers are used in order, one for each question. An accepted low ink needs one, while
        // an empty ink is asked about again on the next pass and takes two kGoOn and one kStop.
        std::vector<int64_t> answers;
        // The code tells apart what the text does not: WID357 stands both for a printer condition
        // (8) and for a busy printer (10). WID355 likewise covers a unit that is not ready and a
        // unit condition, but there the code is 7 in both cases.
        int32_t code;
        std::vector<std::string> questions;
        // Ink questions have type 5 and the others type 6. The 0 in the first row is not compared,
        // because that row shows no alert.
        int32_t type; // of every question asked
    } cases[] = {
        {"ready", ready(), {}, 0, {}, 0},
        {"ink low is asked once and then accepted",
         with(ready(), [](PollStep& s) { (*s.inkLevels)[2] = 10; }),
         {kGoOn},
         0,
         {"WID354"},
         5},
        {"ink empty is asked on every pass",
         with(ready(), [](PollStep& s) { (*s.inkLevels)[0] = 0; }),
         {kGoOn, kGoOn, kStop},
         4,
         {"WID633", "WID633", "WID633"},
         5},
        {"ink level out of range",
         with(ready(), [](PollStep& s) { (*s.inkLevels)[3] = 120; }),
         {kStop},
         4,
         {"WID632"},
         5},
        {"nothing loaded",
         with(ready(), [](PollStep& s) { s.loadStatus = 0; }),
         {kStop},
         3,
         {"WID353"},
         6},
        {"unit not ready",
         with(ready(), [](PollStep& s) { s.spectrophotometerState = 0; }),
         {kStop},
         7,
         {"WID355"},
         6},
        {"unit read error", withDetail(ready(), 0x038A0016), {kStop}, 7, {"WID355"}, 6},
        {"other unit condition", withDetail(ready(), 0x038A0100), {kStop}, 7, {"WID355"}, 6},
        {"printer error", withDetail(ready(), 0x03010000), {kStop}, 8, {"WID357"}, 6},
        {"printer warning", withDetail(ready(), 0x04000001), {kStop}, 8, {"WID357"}, 6},
        {"already in measurement mode",
         with(ready(), [](PollStep& s) { s.modeState = 1; }),
         {kStop},
         9,
         {"WID356"},
         6},
        {"printer busy",
         with(ready(), [](PollStep& s) { s.state = 3; }),
         {kStop},
         10,
         {"WID357"},
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The task data is shared between rows, so the serial number is emptied first. Finding it
        // filled below then proves that this row's check read it.
        TaskDataManager::sharedDataManager().setSerialNumber("");
        ASSERT_NO_FATAL_FAILURE(start({c.printer}));
        for (int64_t a : c.answers) {
            ui.answerAlerts({a});
        }
        EXPECT_EQ(run([](ColorVerify& v) { v.check_all(false); }), c.code);
        EXPECT_EQ(alerts(), c.questions);
        for (const auto& s : ui.shown(Shown::Kind::Alert)) {
            EXPECT_EQ(s.type, c.type);
        }
        // The serial number is stored even in the rows that end with an error, so it is read
        // before the user's answer can end the check.
        EXPECT_EQ(TaskDataManager::sharedDataManager().SerialNumber(), "SN-0042");
        EXPECT_TRUE(ui.shown(Shown::Kind::Sound).empty()) << "questions play no sound";
        // The next row starts a new printer, so this one is stopped first. The recorded alerts
        // belong to the fixture and are cleared apart from it.
        TearDown();
        ui.clear();
    }
}

TEST_F(ColorVerifyChecks, PreRunCheckGoesOnOnceThePrinterIsReady) {
    // Busy, the user retries, then idle.
    ASSERT_NO_FATAL_FAILURE(start({with(ready(), [](PollStep& s) { s.state = 3; }), ready()}));
    // The alert itself moves the script from busy to ready, so the repeated check passes and one
    // question is all that is shown.
    ui.answerAlerts({kGoOn});
    EXPECT_EQ(run([](ColorVerify& v) { v.check_all(false); }), 0);
    EXPECT_EQ(alerts(), std::vector<std::string>{"WID357"});
}

// Reads of the printer's serial number: Get2 requests for the device number
// (attribute 1071 of object 101), which only the basic information asks for.
size_t serialReads(const printersim::SimPrinter& sim) {
    size_t n = 0;
    for (const auto& r : sim.requests(printersim::kOpGet2)) {
        bool object = false;
        bool attribute = false;
        // The request is searched at each byte offset after the header instead of being parsed, so
        // the count does not depend on where the fields stand. The bound i + 4 keeps the read
        // inside the request.
        for (size_t i = printersim::kWireHeaderSize; i + 4 <= r.size(); ++i) {
            object = object || printersim::readU32(r.data() + i) == 101;
        }
        for (size_t i = printersim::kWireHeaderSize; i + 2 <= r.size(); ++i) {
            attribute = attribute || printersim::readU16(r.data() + i) == 1071;
        }
        // A request counts once, and only when both numbers occur in it.
        n += object && attribute ? 1 : 0;
    }
    return n;
}

// The printer goes away during the check (its address is gone, so every
// per-call session fails with a connection error): question 2; "continue"
// repeats the check without reading the serial again and keeps the accepted
// ink warning.
TEST_F(ColorVerifyChecks, ConnectionLostDuringTheCheckIsAsked) {
    // As a USB printer it opens a session for each pass, so a lost address is noticed on the next
    // pass. A network printer would still hold its open session.
    ASSERT_NO_FATAL_FAILURE(
        start({with(ready(), [](PollStep& s) { (*s.inkLevels)[2] = 10; })}, kPrinterInterfaceUSB));
    TaskDataManager::sharedDataManager().setSerialNumber("");
    const std::string address = printer->address();
    // This replaces the hook set in start(), so alerts no longer move the script. With a single
    // step that changes nothing.
    ui.onShown([&](const Shown& s) {
        if (s.text == "WID354") {
            op->printerAddressDispose(); // the printer vanishes while the user reads
        } else if (s.text == "WID352") {
            // The address is restored while the question is open, so the repeated check finds the
            // printer again.
            const s_prnConnectionInfo info{"IPv4", address.c_str(), "", nullptr};
            ASSERT_EQ(op->createPrinterAddress(&info), kPrinterResultSuccess);
        }
    });
    // No answer is queued, so both alerts get the scripted default. It continues, as the result 0
    // shows.
    EXPECT_EQ(run([](ColorVerify& v) { v.check_all(false); }), 0);
    // The low ink is not asked about again after the reconnect: the accepted warning survives the
    // repeated check.
    EXPECT_EQ(alerts(), (std::vector<std::string>{"WID354", "WID352"}));
    EXPECT_EQ(serialReads(*printer), 1u);
    EXPECT_EQ(TaskDataManager::sharedDataManager().SerialNumber(), "SN-0042");

    // Declined, the connection error ends the check.
    op->printerAddressDispose();
    ui.clear();
    ui.answerAlerts({kStop});
    // The hook has to go, since it would create the address again as soon as WID352 appears.
    ui.onShown({});
    EXPECT_EQ(run([](ColorVerify& v) { v.check_all(false); }), 1);
    EXPECT_EQ(alerts(), std::vector<std::string>{"WID352"});
}

// ------------------------------------------------------ the completion wait

TEST_F(ColorVerifyChecks, CompletionWait) {
    // State 3 with job 7 listed in status 7 is a job being printed. A pass over this step ends in
    // a 5 s pause, where an empty queue gives one of half a second.
    const auto printing = busy(3, {job(7, "Lmx P Job 0", 7)});
    const struct {
        const char* what;
        // Each row's script moves on by its own pauses and alerts, so the number of steps passed
        // also depends on the kind of waiting that the row expects.
        std::vector<PollStep> steps;
        int32_t code;
        // Two limits are pinned here. Empty passes pause ten times before code 18, so three
        // uncounted passes in state 5 and ten counted ones make 13. Reason 11 fails within its
        // tenth pass, before pausing, which leaves 9.
        size_t halfSecondPauses;
        size_t fiveSecondPauses;
        // A notice moves the script as a pause does. After the medium notice the next pass already
        // finds the completion, so that row needs no pause at all.
        std::vector<std::string> alerts;
    } cases[] = {
        {"a completion in state 1 ends it", {printing, completed(busy(3), 7, 1)}, 0, 0, 1, {}},
        {"a completion in state 0 fails it", {printing, completed(busy(3), 7, 0)}, 21, 0, 1, {}},
        {"ten empty passes run out; state 5 passes do not count",
         {busy(5), busy(5), busy(5), busy(3)},
         18,
         13,
         0,
         {}},
        {"reason 11 fails on the tenth counted pass",
         {busy(3, {job(7, "Lmx P Job 0", 3, 11)})},
         23,
         9,
         0,
         {}},
        {"reason 25", {busy(3, {job(7, "Lmx P Job 0", 3, 25)})}, 23, 0, 0, {}},
        {"reason 14", {busy(3, {job(7, "Lmx P Job 0", 3, 14)})}, 23, 0, 0, {}},
        {"two jobs listed",
         {busy(3, {job(7, "Lmx P Job 0", 7), job(8, "Other", 3)})},
         22,
         0,
         0,
         {}},
        {"unit read error while waiting", {withDetail(busy(3), 0x038A0016)}, 25, 0, 0, {}},
        {"printer error while waiting", {withDetail(busy(3), 0x03010000)}, 8, 0, 0, {}},
        {"the harmless code is ignored",
         {completed(withDetail(busy(3), 0x03031101), 7, 1)},
         0,
         0,
         0,
         {}},
        {"a medium notice is shown and the wait goes on",
         {withDetail(busy(3), 0x03060000), completed(busy(3), 7, 1)},
         0,
         0,
         0,
         {"WID640"}},
        {"the user is needed at the panel",
         {busy(8), completed(busy(3), 7, 1)},
         0,
         1,
         0,
         {"WID640"}},
        {"no panel notice while the printer cleans itself",
         {completed(with(busy(8),
                         [](PollStep& s) {
                             // These two settings are what separates this row from the one before:
                             // state 8 alone brings up WID640, while state 8 with this code listed
                             // beside kReady and kReady as the primary code stays silent.
                             s.detailCodes = std::vector<uint32_t>{0x00020300, kReady};
                             s.primaryCode = kReady;
                         }),
                    7, 1)},
         0,
         0,
         0,
         {}},
        {"a held job is waited for without counting",
         {busy(3, {job(7, "Lmx P Job 0", 2)}), busy(3, {job(7, "Lmx P Job 0", 2)}),
          completed(busy(3), 7, 1)},
         0,
         2,
         0,
         {}},
        {"a job that finished between two polls, the printer idle again",
         {printing, completed(busy(5), 7, 1)},
         0,
         0,
         1,
         {}},
        {"another job's completion", {printing, completed(busy(3), 9, 1)}, 21, 0, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start(c.steps));
        const int32_t code = run([](ColorVerify& v) { v.check_complete_job(); });
        EXPECT_EQ(code, c.code);
        // The pause counts are checked along with the code, because a wait that polls too often or
        // gives up too early could still end with the right code.
        EXPECT_EQ(clock->pauseCount(milliseconds(500)), c.halfSecondPauses);
        EXPECT_EQ(clock->pauseCount(milliseconds(5000)), c.fiveSecondPauses);
        EXPECT_EQ(alerts(), c.alerts);
        for (const auto& s : ui.shown(Shown::Kind::Alert)) {
            EXPECT_EQ(s.type, 1) << "notices are warnings";
        }
        EXPECT_EQ(verify->jobHandle(), 0) << "cleared when done and when failed";
        TearDown();
        ui.clear();
        // The connection made in start() keeps adding to this list, so it is emptied between rows.
        remainNotices.clear();
    }
}

TEST_F(ColorVerifyChecks, PrintingPostsTheRemainingTime) {
    auto printing = busy(3, {job(7, "Lmx P Job 0", 9)});
    // The remaining time is part of the printer's step and reaches the notice unchanged as
    // cvfremaintime.
    printing.remainTime = 42;
    ASSERT_NO_FATAL_FAILURE(start({printing, completed(busy(3), 7, 1)}));
    verify->setJobNumber(1);
    EXPECT_EQ(run([](ColorVerify& v) { v.check_complete_job(); }), 0);
    // One pass sees the job printing and posts one notice. The pass that finds the completion adds
    // none.
    ASSERT_EQ(remainNotices.size(), 1u);
    EXPECT_EQ(remainNotices[0], (QVariantMap{{"cvfstatus", qlonglong(3)},
                                             {"cvfjobcount", qlonglong(1)},
                                             {"cvfremaintime", qlonglong(42)}}));
}

TEST_F(ColorVerifyChecks, CompletionWaitNeedsMeasurementMode) {
    // ready() does not set the measurement mode, unlike busy(), so the wait ends with the mode
    // error 9.
    ASSERT_NO_FATAL_FAILURE(start({ready()}));
    EXPECT_EQ(run([](ColorVerify& v) { v.check_complete_job(); }), 9);
}

// Measurement mode on, a job sent in blocks with its pauses on the run's
// clock, mode off; switching off a printer that is not in the mode fails
// with the mode error.
TEST_F(ColorVerifyChecks, ModeSwitchAndJobSend) {
    ASSERT_NO_FATAL_FAILURE(start({ready()}));
    // The first argument is the mode expected: off passes before the switch, and on passes after
    // it.
    EXPECT_EQ(run([](ColorVerify& v) { v.check_mode(false, false, true); }), 0);
    EXPECT_EQ(run([](ColorVerify& v) { v.change_mode(true, true); }), 0);
    EXPECT_EQ(run([](ColorVerify& v) { v.check_mode(true, false, true); }), 0);

    const std::string path = orv::test::makeTempDir("job") + "/pjob0.prn";
    // Three full blocks of 65535 bytes and a rest of 1000 make four blocks, hence the four pauses
    // below.
    std::ofstream(path, std::ios::binary) << std::string(3 * 65535 + 1000, 'J');
    EXPECT_EQ(verify->sendJob(path), kPrinterResultSuccess);
    EXPECT_EQ(clock->pauses().size(), 4u) << "one pause after every block, none real";
    // The printer takes the data in on its own side, so its byte count is final only after the job
    // connection has ended.
    EXPECT_TRUE(printer->waitJobConnectionsEnded(1, 5000));
    EXPECT_EQ(printer->jobBytes().size(), 3u * 65535 + 1000);

    EXPECT_EQ(run([](ColorVerify& v) { v.change_mode(false, false); }), 0);
    // The first call has already left the mode, so the same call now ends with 9 instead of
    // succeeding quietly.
    EXPECT_EQ(run([](ColorVerify& v) { v.change_mode(false, false); }), 9);
}

// A mode switch the printer refuses: 17 (in use) and any other result, the
// latter after an idle check when the call opens its own session.
TEST_F(ColorVerifyChecks, RefusedModeSwitch) {
    const struct {
        const char* what;
        PollStep printer;
        bool on;
        int32_t code;
        // The 10 ms pause belongs to the rows that end with 11, where the printer proves idle
        // after refusing. Result 17 gives 12 directly, and a busy printer gives 10 from the idle
        // check, both without that pause.
        size_t tenMsPauses;
    } cases[] = {
        {"in use", with(ready(), [](PollStep& s) { s.modeChangeResult = 17; }), true, 12, 0},
        {"refused, printer idle", with(ready(), [](PollStep& s) { s.modeChangeResult = 3; }), true,
         11, 1},
        {"refused, printer busy",
         with(ready(),
              [](PollStep& s) {
                  // The refusal is the same as in the row before, but the busy state found
                  // afterwards turns code 11 into 10.
                  s.modeChangeResult = 3;
                  s.state = 3;
              }),
         true, 10, 0},
        {"refused off",
         with(ready(),
              [](PollStep& s) {
                  // The printer has to be in the mode here. Otherwise switching off would end with
                  // the mode error 9 and not reach the refusal.
                  s.modeChangeResult = 3;
                  s.modeState = 1;
              }),
         false, 11, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start({c.printer}));
        const bool on = c.on;
        EXPECT_EQ(run([on](ColorVerify& v) { v.change_mode(on, on); }), c.code);
        EXPECT_EQ(clock->pauseCount(milliseconds(10)), c.tenMsPauses);
        TearDown();
    }
}

// ------------------------------------------------------------ the idle wait

TEST_F(ColorVerifyChecks, IdleWait) {
    const struct {
        const char* what;
        std::vector<PollStep> steps;
        int32_t code;
        // States 3 and 7 are waited out with 5 s pauses. An unexpected state such as 2 gets one
        // half-second pause and a second look, then ends with 18.
        size_t halfSecondPauses;
        size_t fiveSecondPauses;
    } cases[] = {
        {"idle at once", {busy(5)}, 0, 0, 0},
        {"idle too", {busy(6)}, 0, 0, 0},
        {"printing, then idle", {busy(3), busy(7), busy(5)}, 0, 0, 2},
        {"an unexpected state is not tolerated twice", {busy(2)}, 18, 1, 0},
        {"state 10", {busy(10)}, 10, 0, 0},
        {"state 4 is a lost connection", {busy(4)}, 1, 0, 0},
        {"state 8 with reason 11 while cleaning",
         {with(busy(8),
               [](PollStep& s) {
                   // The cleaning codes that keep the completion wait silent in state 8 do not
                   // help here: with reason 11 the idle wait ends at once with 10.
                   s.reason = 11;
                   s.detailCodes = std::vector<uint32_t>{0x00020300, kReady};
                   s.primaryCode = kReady;
               })},
         10,
         0,
         0},
        {"a printer warning", {withDetail(busy(5), 0x04000001)}, 8, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start(c.steps));
        EXPECT_EQ(run([](ColorVerify& v) { v.wait_component_idle(); }), c.code);
        EXPECT_EQ(clock->pauseCount(milliseconds(500)), c.halfSecondPauses);
        EXPECT_EQ(clock->pauseCount(milliseconds(5000)), c.fiveSecondPauses);
        TearDown();
        ui.clear();
    }
}

// ----------------------------------------------------- abort and cancelling

TEST_F(ColorVerifyChecks, StatusCheckLetsAnAbortWin) {
    ASSERT_NO_FATAL_FAILURE(start({ready()}));
    const struct {
        PrinterResultCode status;
        // The last two rows repeat statuses 7 and 8 with the run stopped, and both give 26 instead
        // of 2 and 1. A user's stop is thus not reported as a printer error.
        bool proceeding;
        int32_t code;
    } cases[] = {
        {0, true, 0}, {8, true, 1}, {7, true, 2}, {28, true, 2}, {7, false, 26}, {8, false, 26},
    };
    for (const auto& c : cases) {
        StatusDataManager::sharedDataManager().setProceeding(c.proceeding);
        EXPECT_EQ(run([&c](ColorVerify& v) { v.check_prn_err(c.status); }), c.code)
            << c.status << (c.proceeding ? "" : " aborted");
    }
    // The last row left the run stopped, and isAbort() reads that same shared state. The next
    // SetUp() puts it back.
    EXPECT_TRUE(verify->isAbort());
}

TEST_F(ColorVerifyChecks, AbortCancelsTheRunsJobOnThePrinter) {
    const struct {
        const char* what;
        std::vector<SimJob> queue;
        std::string name;
        // The job is found by its name and cancelled by its id, so job 11 of the same queue must
        // be left alone.
        std::vector<uint32_t> cancelled;
        size_t fiveSecondPauses;
        // A name found at once takes one listing. A missing one takes a second listing after the 5
        // s pause, in case the job turns up late, and an empty name takes none.
        size_t listings;
    } cases[] = {
        {"the chart print job of roll job 1",
         {job(11, "Lmx P Job 0", 3), job(12, "Lmx P Job 1", 7)},
         "Lmx P Job 1",
         {12},
         0,
         1},
        {"no job of that name: a second look 5 s later",
         {job(11, "Lmx P Job 0", 7)},
         "Lmx P Job 1",
         {},
         1,
         2},
        {"no current job name: nothing asked", {job(11, "Lmx P Job 0", 7)}, "", {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start({busy(3, c.queue)}));
        verify->setCurrentJobName(c.name);
        // Starting up has already sent requests of its own, so the record is cleared to count just
        // those of the abort.
        printer->clearEvents();
        // This has to follow start(), which sets the run to proceeding again.
        StatusDataManager::sharedDataManager().setProceeding(false);
        EXPECT_EQ(run([](ColorVerify& v) { v.check_abort(); }), 26);
        std::vector<uint32_t> cancelled;
        for (const auto& r : printer->requests(31)) { // CancelJob: u32 job
            // The body must be exactly the 4-byte job id before it is read as one.
            ASSERT_EQ(r.size(), printersim::kWireHeaderSize + 4);
            cancelled.push_back(printersim::readU32(r.data() + printersim::kWireHeaderSize));
        }
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(clock->pauseCount(milliseconds(5000)), c.fiveSecondPauses);
        EXPECT_EQ(printer->received(printersim::kOpListObjects2), c.listings);
        EXPECT_TRUE(alerts().empty()) << "an abort shows nothing";
        TearDown();
        StatusDataManager::sharedDataManager().setProceeding(true);
    }
}

TEST_F(ColorVerifyChecks, AbortCheckWaitsWhileTheCancelQuestionIsOpen) {
    ASSERT_NO_FATAL_FAILURE(start({ready()}));
    verify->setWaitAbort(true);
    // The replaced hook takes the pause limit of start() with it, so the third pause here is what
    // ends the loop.
    clock->setHook([this](size_t n, milliseconds) {
        if (n == 3) {
            // The user answered the progress window's question: stop.
            StatusDataManager::sharedDataManager().setProceeding(false);
            verify->setWaitAbort(false);
        }
    });
    EXPECT_EQ(run([](ColorVerify& v) { v.check_abort(); }), 26);
    // The open question is looked at again after each pause of a second, so releasing it in the
    // third pause leaves exactly three.
    EXPECT_EQ(clock->pauses(), std::vector<milliseconds>(3, milliseconds(1000)));
}

// ------------------------------------------------------- alerts and sound

TEST_F(ColorVerifyChecks, AlertsAndTheCompletionSound) {
    ASSERT_NO_FATAL_FAILURE(start({ready()}));
    const std::string wav = orv::test::makeTempDir("sound") + "/done.wav";
    // Only the path is compared below, so a few bytes are enough for the file.
    std::ofstream(wav) << "RIFF";
    orv::app::ExternalParamManager settings;
    settings.setWavFilePathForMeasure(wav);
    const struct {
        int32_t code;
        bool notify;
        // A sound needs both the setting and a suitable code: 18 and 13 play it, while the
        // warnings 19 and 20 and the silent codes do not, even with the setting on.
        bool sound;
        const char* alert; // null: nothing shown
        int32_t type;
    } cases[] = {
        {18, true, true, "WID363", 2},  {18, false, false, "WID363", 2},
        {13, true, true, "WID614", 2},  {19, true, false, "WID640", 1},
        {20, true, false, "WID640", 1}, {26, true, false, nullptr, 0},
        {6, true, false, nullptr, 0},   {0, true, false, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        settings.setIsCompleateNotifyForMeasure(c.notify);
        ui.clear();
        verify->displayAlert(c.code);
        // Asked without a kind, this returns alerts and sounds together in the order shown, which
        // the check on the order needs.
        const auto shown = ui.shown();
        // The alert's index: 0 when it stands alone, 1 when the sound comes first. The size at + 1
        // below then means exactly one alert.
        size_t at = 0;
        if (c.sound) {
            ASSERT_GE(shown.size(), 1u);
            EXPECT_EQ(shown[0].kind, Shown::Kind::Sound) << "the sound comes before the alert";
            EXPECT_EQ(shown[0].text.toStdString(), wav);
            at = 1;
        }
        if (c.alert) {
            ASSERT_EQ(shown.size(), at + 1);
            EXPECT_EQ(shown[at].kind, Shown::Kind::Alert);
            EXPECT_EQ(shown[at].text.toStdString(), c.alert);
            EXPECT_EQ(shown[at].type, c.type);
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
}

// The failing operation's end: status 13 posted and the alert shown, except
// for an abort; any failure that is not a run error is a printer error.
TEST_F(ColorVerifyChecks, FailedOperationsPostAndShow) {
    ASSERT_NO_FATAL_FAILURE(start({ready()}));
    std::vector<QVariantMap> posted;
    QObject::connect(verify.get(), &ColorVerify::statusNotification,
                     [&posted](const QVariantMap& m) { posted.push_back(m); });
    const struct {
        // The bad_alloc row stands for failures that carry no run code. It ends with 2 and WID352,
        // the printer error, while a RunError keeps its own code.
        std::exception_ptr error;
        int32_t code;
        const char* alert;
    } cases[] = {
        {std::make_exception_ptr(RunError(kCvfRetryOverErr)), 18, "WID363"},
        {std::make_exception_ptr(std::bad_alloc()), 2, "WID352"},
        {std::make_exception_ptr(RunError(kCvfAbort)), 26, nullptr},
    };
    for (const auto& c : cases) {
        posted.clear();
        ui.clear();
        // A handle other than 0 is set first, so that the 0 below proves it was cleared, also
        // after an abort.
        verify->setJobHandle(5);
        // With true the status is posted and the alert shown, which run() turns off by passing
        // false.
        EXPECT_EQ(verify->finishFailedOperation(c.error, true), c.code);
        EXPECT_EQ(verify->jobHandle(), 0);
        if (c.alert) {
            EXPECT_EQ(alerts(), std::vector<std::string>{c.alert});
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0], (QVariantMap{{"cvfstatus", qlonglong(13)}}));
        } else {
            EXPECT_TRUE(alerts().empty());
            EXPECT_TRUE(posted.empty());
        }
    }
}

// Asked from the job thread, a question is shown on the main thread while
// the job thread waits.
TEST_F(ColorVerifyChecks, QuestionsFromTheJobThreadAreShownOnTheMainThread) {
    ASSERT_NO_FATAL_FAILURE(start({with(ready(), [](PollStep& s) { s.state = 3; }), ready()}));
    ui.answerAlerts({kGoOn});
    std::atomic<bool> done{false};
    // The start value -1 is no code that a check returns, so a thread that never stored its result
    // would be noticed.
    std::atomic<int32_t> code{-1};
    std::thread jobThread([&] {
        code = run([](ColorVerify& v) { v.check_all(false); });
        done = true;
    });
    // The main thread has to keep handling events, because the question is shown there. Joining at
    // once would leave both threads waiting for each other.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    jobThread.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(alerts(), std::vector<std::string>{"WID357"});
    // The hook combines the thread of each thing shown into this flag, so a single one shown on
    // the job thread would make it false.
    EXPECT_TRUE(alertOnMainThread);
}

// ----------------------------------------------------------- sessions

// A USB printer holds no session across a pause or an alert: each polling
// pass opens its own; a network printer keeps its one session.
TEST_F(ColorVerifyChecks, SessionsPerPassForUsbOnePerRunForNetwork) {
    // The notice in the first pass moves the script on, the printing pass does so with its 5 s
    // pause, and the third pass finds the completion. That makes the three passes counted below.
    const auto steps =
        std::vector<PollStep>{withDetail(busy(3), 0x03060000), busy(3, {job(7, "Lmx P Job 0", 7)}),
                              completed(busy(3), 7, 1)};
    const struct {
        int32_t interfaceType;
        size_t sessions;
    } cases[] = {
        // Network: the run's one session. USB: the mode read's own, then one
        // per pass (three passes).
        {kPrinterInterfaceIPv4, 1},
        {kPrinterInterfaceUSB, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interfaceType);
        ASSERT_NO_FATAL_FAILURE(start(steps, c.interfaceType));
        // For a USB printer openRunSession() returns without holding a session, while for a
        // network printer it stays open until TearDown().
        EXPECT_EQ(verify->isRunSessionOpen(), c.interfaceType != kPrinterInterfaceUSB);
        EXPECT_EQ(run([](ColorVerify& v) { v.check_complete_job(); }), 0);
        EXPECT_EQ(sessionsOpened(*printer), c.sessions);
        EXPECT_EQ(alerts(), std::vector<std::string>{"WID640"});
        // The hooks in start() gather both flags at each pause and each alert, so the whole wait
        // is covered and not just its end.
        EXPECT_FALSE(heldAcrossPause);
        EXPECT_FALSE(heldAcrossAlert);
        EXPECT_FALSE(verify->isPassSessionOpen());
        TearDown();
        ui.clear();
    }
}

} // namespace
