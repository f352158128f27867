// The wizard's progress window: the two bars and the remaining time as the
// run reports its phases, the job thread's step sequence and its outcomes
// (history entry, console notice, when the application ends), the stop
// question on Cancel and on the window's close button while the job thread
// holds at its abort check, a store kept busy by another program, and the
// page shell's progress hooks. The run's device side is a scripted run that
// posts the sequencer's notices and answers each step's code; its abort
// checks are the real sequencer's.
#include "ac_apps_operator.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "history_notices.h"
#include "lockfile/lk_lockfile.h"
#include "run_color_verify.h"
#include "run_data_managers.h"
#include "run_store.h"
#include "run_verify_codes.h"
#include "scripted_interaction.h"
#include "test_support.h"
#include "ts_history_accessor.h"
#include "wizmora_ui/wz_page_shell.h"
#include "wizmora_ui/wz_progress_view.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace orv::wizard;
using namespace orv::wizmora;
using orv::app::localizedString;
using orv::test::Shown;
using std::chrono::milliseconds;

namespace {

constexpr int64_t kYes = orv::app::kAlertFirstButtonReturn;
constexpr int64_t kNo = orv::app::kAlertSecondButtonReturn;
const char* const kPrinter = "LMX-P9600-27";

QVariantMap status(int32_t code) {
    return {{QString(kCvfStatusKey), code}};
}

// The run's device side: each step answers its scripted code, execute
// posts the phases of `jobs` roll jobs, and every step passes the real
// sequencer's abort check first.
struct ScriptedRun final : ProgressRun {
    struct Script {
        int32_t modeOnCheck = 0, createJobFile = 0, modeOn = 0, execute = 0, printLabel = 0,
                modeOff = 0;
        uint16_t jobs = 2;
        // execute posts status 13 itself before it fails, as a failing
        // operation of the sequencer does.
        bool postsFailure = false;
        // execute waits at this gate (then checks for an abort) until the
        // test opens it.
        bool gated = false;
    };
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool gateOpen = false;
        std::vector<std::string> calls;
        int releases = 0;
        orv::app::VirtualSleepClock clock;
        std::atomic<size_t> abortWaits{0};
    };

    ScriptedRun(Script s, Shared& box) : script(s), box(box) {
        verify.setSleepClock(&box.clock);
        box.clock.setHook([&box](size_t, milliseconds) { ++box.abortWaits; });
    }
    void call(const std::string& name) {
        std::lock_guard g(box.m);
        box.calls.push_back(name);
    }
    // The sequencer's abort check: 26 when the user stopped the run.
    int32_t abortCheck() {
        try {
            verify.check_abort();
            return 0;
        } catch (...) {
            return verify.finishFailedOperation(std::current_exception(), false);
        }
    }

    void setNotices(Notices n) override { notices = std::move(n); }
    int32_t modeOnCheck() override {
        call("check");
        notices.status(status(kRunStatusCheckingPrinter));
        return script.modeOnCheck;
    }
    void makePrintImage() override {
        call("image");
        ImageDataManager::sharedDataManager().setJobCount(script.jobs);
    }
    int32_t createJobFile() override {
        call("jobs");
        notices.status(status(kRunStatusBuildingJobs));
        return script.createJobFile;
    }
    int32_t modeOn() override {
        call("on");
        return script.modeOn;
    }
    int32_t execute() override {
        call("execute");
        if (script.gated) {
            std::unique_lock lock(box.m);
            box.cv.wait(lock, [this] { return box.gateOpen; });
        }
        if (const int32_t rc = abortCheck()) {
            return rc;
        }
        for (uint16_t j = 0; j < script.jobs; ++j) {
            notices.status(status(kRunStatusPrintJobWaiting));
            notices.remainTime({{QString(kCvfRemainTimeKey), 120}});
            notices.status(status(kRunStatusMeasureJobWaiting));
            notices.status(status(kRunStatusReadingColorimetry));
        }
        if (script.postsFailure) {
            notices.status(status(kRunStatusFailed));
        }
        return script.execute;
    }
    int32_t printLabel() override {
        call("label");
        notices.status(status(kRunStatusLabelJobWaiting));
        return script.printLabel;
    }
    int32_t modeOff(bool post, bool report) override {
        call(std::string("off ") + (post ? "Y" : "N") + (report ? "Y" : "N"));
        if (post) {
            notices.status(status(kRunStatusModeOff));
        }
        return script.modeOff;
    }
    void finalize() override { call("finalize"); }
    void releaseJobBuilder() override {
        std::lock_guard g(box.m);
        ++box.releases;
    }
    ColorVerify* sequencer() override { return &verify; }

    Script script;
    Shared& box;
    Notices notices;
    ColorVerify verify;
};

template <class W>
W* outlet(QWidget* window, const char* name) {
    W* w = window->findChild<W*>(name);
    EXPECT_TRUE(w) << name;
    return w;
}

struct Progress : ::testing::Test {
    void SetUp() override {
        orv::test::uiTestApplication(); // the built-in English texts
        ui.clear();
        ui.onShown({});
        shared_ = std::make_unique<ScriptedRun::Shared>();
        mainClock_ = std::make_unique<orv::app::VirtualSleepClock>();
        terminated = 0;
        const orv::app::ExternalParamManager params;
        params.setAutoCloseForTlqCheck(false);
        params.setIsCompleateNotifyForMeasure(false);
        TaskDataManager::sharedDataManager().initializeMember();
        ImageDataManager::sharedDataManager().initializeMember();
        StatusDataManager::sharedDataManager().initializeMember();

        runStore = orv::test::makeRunStore();
        ASSERT_FALSE(runStore.work.empty());
        store = runStore.accessor.get();
        work = runStore.work;
        TaskDataManager& task = TaskDataManager::sharedDataManager();
        task.setCurrentWorkDirectory(work);
        task.setPrinterId(kPrinter);
        task.setPrinterModel("Lmx P9600");

        progress = std::make_unique<ProgressViewController>();
        progress->setHistoryObject(store);
        progress->setSleepClock(mainClock_.get());
        progress->setTerminateHandler([this] {
            ++terminated;
            EXPECT_EQ(1, progress->condition()) << "the application ends only after the job thread";
        });
        progress->setThreadWatchInterval(milliseconds(1));
        w = progress->window();
    }
    void TearDown() override {
        if (progress && progress->condition() == 0) {
            std::lock_guard g(shared().m);
            shared().gateOpen = true;
            shared().cv.notify_all();
        }
        progress.reset();
    }

    void start(ScriptedRun::Script script, bool printLabel = false) {
        TaskDataManager::sharedDataManager().setPrintLabel(printLabel);
        progress->setRunFactory(
            [this, script] { return std::make_unique<ScriptedRun>(script, shared()); });
        StatusDataManager::sharedDataManager().setStartProceeding();
        progress->showProgressWindow();
        progress->executeProgress();
    }
    bool runEnded() {
        return QTest::qWaitFor([this] { return progress->condition() == 1; }, 10000);
    }
    void openGate() {
        std::lock_guard g(shared().m);
        shared().gateOpen = true;
        shared().cv.notify_all();
    }
    std::vector<std::string> calls() {
        std::lock_guard g(shared().m);
        return shared().calls;
    }
    QList<orv::taskstore::TaskDict> history() { return runStore.history(kPrinter); }

    QProgressBar* totalBar() { return outlet<QProgressBar>(w, "oTotalProgressBar"); }
    QProgressBar* phaseBar() { return outlet<QProgressBar>(w, "oMeasureProgressBar"); }
    QLabel* label(const char* name) { return outlet<QLabel>(w, name); }
    QPushButton* cancelBtn() { return outlet<QPushButton>(w, "oCancelBtn"); }

    orv::test::ScriptedInteraction ui;
    orv::test::RunStore runStore;
    orv::taskstore::HistoryAccessor* store = nullptr;
    std::string work;
    std::unique_ptr<orv::app::VirtualSleepClock> mainClock_;
    std::unique_ptr<ScriptedRun::Shared> shared_;
    orv::app::VirtualSleepClock& mainClock() { return *mainClock_; }
    ScriptedRun::Shared& shared() { return *shared_; }
    std::unique_ptr<ProgressViewController> progress;
    QWidget* w = nullptr;
    int terminated = 0;
};

void keepPicture(QWidget* window, const QString& name) {
    const QString dir = qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/wizmora";
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + "/" + name + ".png")) << name.toStdString();
}

} // namespace

TEST_F(Progress, TotalBarStepsAndPhaseTexts) {
    struct Row {
        int32_t code; // -1: a status without a code
        int total;    // the total bar after it
        const char* phase;
    };
    const struct {
        const char* name;
        bool label;
        int64_t steps;
        std::vector<Row> rows;
    } cases[] = {
        {"two roll jobs and a label",
         true,
         7,
         {{1, 0, "WID468"},
          {2, 0, "WID469"},
          {3, 14, "WID316"},
          {4, 28, "WID317"},
          {5, 42, "WID470"},
          {3, 42, "WID316"},
          {4, 56, "WID317"},
          {5, 70, "WID470"},
          {6, 70, "WID470"},
          {7, 70, "WID318"},
          {8, 70, "WID318"},
          {9, 84, "WID471"},
          {0, 84, "WID471"},
          {14, 84, "WID471"},
          {-1, 84, "WID471"},
          {10, 100, "WID472"}}},
        {"two roll jobs, no label",
         false,
         6,
         {{3, 16, "WID316"},
          {4, 32, "WID317"},
          {5, 48, "WID470"},
          {4, 64, "WID317"},
          {5, 80, "WID470"},
          {9, 80, "WID471"},
          {10, 100, "WID472"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        progress->setTotalSteps(2, c.label);
        EXPECT_EQ(c.steps, progress->totalJobCount());
        for (const Row& r : c.rows) {
            SCOPED_TRACE(r.code);
            progress->updateProgress(r.code < 0 ? QVariantMap{{"other", 4}} : status(r.code));
            EXPECT_EQ(r.total, totalBar()->value());
            EXPECT_EQ(localizedString(r.phase), label("oMeasureStatuslabel")->text());
        }
    }
}

TEST_F(Progress, RemainingTimeMovesThePhaseBar) {
    const struct {
        std::optional<qlonglong> remain; // nothing: a notice without a value
        int bar;
        const char* time; // nullptr: the label keeps its text
    } rows[] = {
        {600, 0, "00:10:00"}, {300, 50, "00:05:00"}, {{}, 0, nullptr},      {450, 25, "00:07:30"},
        {-1, 0, nullptr},     {0, 100, "00:00:00"},  {3725, 0, "01:02:05"},
    };
    progress->setTotalSteps(1, false);
    progress->updateProgress(status(kRunStatusMeasureJobWaiting)); // a phase of known length
    for (const auto& r : rows) {
        SCOPED_TRACE(r.remain.value_or(-99));
        const QString before = label("oRestTimeLabel")->text();
        QVariantMap info;
        if (r.remain) {
            info.insert(kCvfRemainTimeKey, *r.remain);
        }
        progress->setRemainTime(info);
        EXPECT_EQ(r.bar, phaseBar()->value());
        const QString expected = r.time ? localizedString("WID319").replace("%@", r.time) : before;
        EXPECT_EQ(expected, label("oRestTimeLabel")->text());
        if (r.remain == 0) {
            // A new phase resets the longest wait: 0 then means done.
            progress->updateProgress(status(kRunStatusReadingColorimetry));
        }
    }
}

// Every outcome through the job thread: the steps run, what the window
// shows, the history entry, and whether the application ends by itself.
TEST_F(Progress, RunOutcomesEndTheApplicationAsTheUserChose) {
    const struct {
        const char* name;
        ScriptedRun::Script script;
        bool label;
        bool autoClose;
        std::vector<std::string> calls;
        int result;            // TestResult in the history
        bool endsWithoutClick; // the application ends by itself
        const char* headline;
        int32_t failure;    // the run error code the window and history give, 0 none
        const char* reason; // the failure's text in the window, nullptr none
    } cases[] = {
        {"done",
         {},
         false,
         false,
         {"check", "image", "jobs", "on", "execute", "off YY", "finalize"},
         0,
         false,
         "WID333",
         0,
         nullptr},
        {"done with a label, closing by itself",
         {},
         true,
         true,
         {"check", "image", "jobs", "on", "execute", "label", "off YY", "finalize"},
         0,
         true,
         "WID333",
         0,
         nullptr},
        {"stopped during the measurement",
         {.execute = 26},
         false,
         false,
         {"check", "image", "jobs", "on", "execute", "off NY", "finalize"},
         2,
         false,
         "WID335",
         0,
         nullptr},
        {"stopped, and mode off fails",
         {.execute = 26, .modeOff = 24},
         false,
         false,
         {"check", "image", "jobs", "on", "execute", "off NY", "finalize"},
         1,
         true,
         "WID343",
         24,
         "WID367"},
        {"printer check fails: no job, no mode switch",
         {.modeOnCheck = 8},
         false,
         false,
         {"check", "finalize"},
         1,
         true,
         "WID343",
         8,
         "WID365"},
        {"measurement fails after posting its own failure",
         {.execute = 16, .postsFailure = true},
         false,
         false,
         {"check", "image", "jobs", "on", "execute", "finalize"},
         1,
         true,
         "WID343",
         16,
         "WID360"},
        {"mode on fails: mode was never on",
         {.modeOn = 11},
         false,
         false,
         {"check", "image", "jobs", "on", "finalize"},
         1,
         true,
         "WID343",
         11,
         "WID358"},
    };
    ORV_REQUIRE_SERVICE("dbus");
    orv::test::HistoryNotices catcher;
    ASSERT_TRUE(catcher.listener.isListening());
    std::vector<QVariantMap>& notices = catcher.received;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        notices.clear();
        orv::app::ExternalParamManager().setAutoCloseForTlqCheck(c.autoClose);
        start(c.script, c.label);
        ASSERT_TRUE(runEnded());
        EXPECT_EQ(c.calls, calls());
        EXPECT_EQ(localizedString(c.headline), label("oExecLabel")->text());
        EXPECT_EQ(c.failure, progress->failureCode());
        if (c.reason) {
            // A failed run says so and why, instead of bars and a time
            // that only tell how far it got.
            QLabel* reason = label("oMeasureStatuslabel");
            EXPECT_TRUE(orv::app::hasLocalizedString(c.reason)) << "an English text";
            EXPECT_EQ(localizedString(c.reason), reason->text());
            EXPECT_TRUE(reason->isVisible());
            EXPECT_GE(reason->height(), reason->heightForWidth(reason->width())) << "not clipped";
            for (const char* gone : {"oMeasureProgressBar", "oTotalProgressBar",
                                     "oTotalStatusLabel", "oRestTimeLabel"}) {
                EXPECT_FALSE(outlet<QWidget>(w, gone)->isVisible()) << gone;
            }
            keepPicture(w, QStringLiteral("progress-failed-%1").arg(c.failure));
        }
        EXPECT_FALSE(StatusDataManager::sharedDataManager().isProceeding());

        const auto tasks = history();
        ASSERT_EQ(1, tasks.size()) << "every run is stored, whatever its outcome";
        EXPECT_EQ(c.result, tasks.front().value("kT_TestResult").toInt());
        EXPECT_EQ(c.failure, tasks.front().value("kT_ErrorCode").toInt())
            << "the history keeps why";
        EXPECT_EQ("Done", progress->lastStoreOutcome());
        ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() == 1; }, 5000));
        EXPECT_EQ(0, notices.front().value(orv::app::AppsProcessType).toInt());
        EXPECT_EQ(kPrinter, notices.front().value(orv::app::AppsProcessPrinterId).toString());
        {
            std::lock_guard g(shared().m);
            EXPECT_GE(shared().releases, 1) << "the job builder is released";
        }

        // The watch ends the application once the thread has ended.
        QTest::qWait(20);
        EXPECT_EQ(c.endsWithoutClick ? 1 : 0, terminated);
        if (!c.endsWithoutClick) {
            EXPECT_EQ(localizedString("WID004"), cancelBtn()->text());
            EXPECT_TRUE(cancelBtn()->isDefault()) << "Return presses the finish button";
            QTest::mouseClick(cancelBtn(), Qt::LeftButton);
            EXPECT_EQ(1, terminated);
            EXPECT_FALSE(StatusDataManager::sharedDataManager().isCloseWindow());
        }
        EXPECT_EQ(c.autoClose, orv::app::ExternalParamManager().isAutoCloseForTlqCheck());
    }
}

// The window's close button and Cancel during a run ask first; while the
// question is open the job thread holds at its abort check.
TEST_F(Progress, StopQuestionHoldsTheRunUntilAnswered) {
    const struct {
        const char* name;
        bool closeButton; // else Cancel
        int64_t answer;
        int result;
        const char* headline;
    } cases[] = {
        {"close button, go on", true, kNo, 0, "WID333"},
        {"close button, stop", true, kYes, 2, "WID335"},
        {"Cancel, stop", false, kYes, 2, "WID335"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        size_t waitsWhileAsked = 0;
        bool cancelDisabledAfterYes = false;
        ui.answerAlerts({c.answer});
        ui.onShown([&](const Shown& s) {
            if (s.kind != Shown::Kind::Alert) {
                return;
            }
            // The run may go on only to its abort check, and waits there.
            openGate();
            (void)QTest::qWaitFor([&] { return shared().abortWaits.load() >= 2; }, 10000);
            waitsWhileAsked = shared().abortWaits.load();
        });
        start({.gated = true});
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls().size() >= 5; }, 10000)); // in execute
        if (c.closeButton) {
            w->close();
        } else {
            QTest::mouseClick(cancelBtn(), Qt::LeftButton);
        }
        cancelDisabledAfterYes = !cancelBtn()->isEnabled();
        const auto alerts = ui.shown(Shown::Kind::Alert);
        ASSERT_EQ(1u, alerts.size());
        EXPECT_EQ(localizedString("WID320"), alerts[0].text);
        EXPECT_EQ(3, alerts[0].type);
        EXPECT_GE(waitsWhileAsked, 2u) << "the job thread held at its abort check";
        EXPECT_EQ(c.answer == kYes, cancelDisabledAfterYes);
        ASSERT_TRUE(runEnded());
        EXPECT_EQ(localizedString(c.headline), label("oExecLabel")->text());
        const auto tasks = history();
        ASSERT_EQ(1, tasks.size());
        EXPECT_EQ(c.result, tasks.front().value("kT_TestResult").toInt());
        // A run that ended done or stopped keeps its window up, even after
        // the close button asked during the run.
        QTest::qWait(20);
        EXPECT_EQ(0, terminated);
        EXPECT_TRUE(w->isVisible());
        // After the run the close button ends the application, without a question.
        w->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminated == 1; }, 5000));
        EXPECT_EQ(1u, ui.shown(Shown::Kind::Alert).size());
    }
}

TEST_F(Progress, BusyStoreIsRetriedThenReportedNotStored) {
    orv::lockfile::LockFile holder(store->facade().lockPath());
    ASSERT_EQ(orv::lockfile::Result::Acquired, holder.tryLock());
    store->facade().setLockWait(milliseconds(0));
    start({});
    ASSERT_TRUE(runEnded());
    holder.unlock();
    EXPECT_EQ("Busy", progress->lastStoreOutcome());
    EXPECT_EQ(20u, mainClock().pauseCount(milliseconds(500))) << "retried for the whole 10 s";
    EXPECT_EQ(QStringList{localizedString("WZHistoryBusy")}, ui.alertTexts());
    EXPECT_TRUE(history().isEmpty());
}

// The window as the user sees it: after the first four phases of a run of
// two roll jobs with a label, and once the run is done.
TEST_F(Progress, ScreenshotShowsEveryOutletAndTheBars) {
    w->setWindowTitle(localizedString("WID154") + " " + kPrinter);
    progress->showProgressWindow();
    progress->setTotalSteps(2, true);
    for (int32_t code : {1, 2, 3, 4}) {
        progress->updateProgress(status(code));
    }
    progress->setRemainTime({{QString(kCvfRemainTimeKey), 95}});
    QTest::qWait(1);
    keepPicture(w, "progress-running");
    const char* outlets[] = {"oExecLabel",          "oMeasureStatuslabel", "oRestTimeLabel",
                             "oMeasureProgressBar", "oTotalStatusLabel",   "oTotalProgressBar",
                             "oAutoCloseBtn",       "oCancelBtn"};
    std::vector<QRect> rects;
    for (const char* name : outlets) {
        SCOPED_TRACE(name);
        QWidget* o = outlet<QWidget>(w, name);
        ASSERT_TRUE(o);
        EXPECT_TRUE(o->isVisible());
        const QRect r(o->mapTo(w, QPoint(0, 0)), o->size());
        EXPECT_TRUE(w->rect().contains(r)) << "inside the window";
        EXPECT_FALSE(r.isEmpty());
        for (const QRect& other : rects) {
            EXPECT_FALSE(r.intersects(other)) << "overlaps another outlet";
        }
        rects.push_back(r);
    }
    EXPECT_EQ(28, totalBar()->value());
    EXPECT_EQ(localizedString("WID317"), label("oMeasureStatuslabel")->text());
    EXPECT_EQ(localizedString("WID332"), label("oExecLabel")->text());
    EXPECT_EQ(localizedString("WID008"), cancelBtn()->text());
    EXPECT_EQ(localizedString("WID315"), label("oTotalStatusLabel")->text());
    EXPECT_EQ(localizedString("WID322"), outlet<QCheckBox>(w, "oAutoCloseBtn")->text());

    progress->updateProgress(status(kRunStatusFinished));
    keepPicture(w, "progress-finished");
    EXPECT_EQ(100, totalBar()->value());
    EXPECT_EQ(100, phaseBar()->value());
    EXPECT_EQ(localizedString("WID004"), cancelBtn()->text());
}

// The shell starts the run in the progress window in place of the main
// window; a quit during the run goes through the stop question, and the
// shell's cancel waits for the run to be stored before the end.
TEST_F(Progress, ShellStartsAndEndsTheProgressWindow) {
    struct Blank : WizardPage {
        QWidget page;
        orv::taskstore::HistoryAccessor* history = nullptr;
        QWidget* view() override { return &page; }
        void setHistoryObject(orv::taskstore::HistoryAccessor* h) override { history = h; }
    } intro, tasks, config;
    QWidget main;
    auto* box = new QStackedWidget(&main);
    SwitchViewMainController shell(box, &intro, &tasks, &config);
    shell.setProgressController(progress.get());
    shell.setHistoryObject(store);
    for (const Blank* page : {&intro, &tasks, &config}) {
        EXPECT_EQ(store, page->history) << "every page gets the task store";
    }
    main.show();
    ASSERT_FALSE(shell.isProgressView());

    TaskDataManager::sharedDataManager().setPrinterNameForUI("Lmx P9600 (27)");
    progress->setRunFactory([this] {
        return std::make_unique<ScriptedRun>(ScriptedRun::Script{.gated = true}, shared());
    });
    shell.startProgress();
    EXPECT_TRUE(shell.isProgressView());
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(&shell, progress->delegate());
    EXPECT_EQ(localizedString("WID154") + " Lmx P9600 (27)", w->windowTitle());
    EXPECT_TRUE(StatusDataManager::sharedDataManager().isProceeding());

    // A quit from the menu asks; "no" lets the run go on.
    ui.answerAlerts({kNo});
    ui.onShown([this](const Shown&) { openGate(); });
    shell.finishProgress();
    EXPECT_EQ(QStringList{localizedString("WID320")}, ui.alertTexts());
    EXPECT_TRUE(StatusDataManager::sharedDataManager().isCloseWindow());
    // The application's own end: after the run has ended and been stored.
    shell.cancelProgress();
    EXPECT_FALSE(StatusDataManager::sharedDataManager().isCloseWindow());
    ASSERT_TRUE(runEnded());
    EXPECT_TRUE(QTest::qWaitFor([this] { return terminated == 1; }, 5000));
    EXPECT_EQ(1, history().size());
}

// The completion sound: at the end of a run done or stopped, only when the
// user asked for it and its file is there; never after a failure.
TEST_F(Progress, CompletionSoundWhenAskedForAndPresent) {
    const std::string wav = orv::test::makeTempDir("sound") + "/done.wav";
    std::ofstream(wav) << "RIFF";
    const struct {
        bool enabled;
        std::string path;
        int32_t code;
        size_t sounds;
    } rows[] = {
        {true, wav, kRunStatusFinished, 1},
        {true, wav, kRunStatusAborted, 1},
        {true, wav, kRunStatusFailed, 0},
        {false, wav, kRunStatusFinished, 0},
        {true, wav + ".gone", kRunStatusFinished, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.code) + " " + r.path + (r.enabled ? " on" : " off"));
        ui.clear();
        const orv::app::ExternalParamManager params;
        params.setIsCompleateNotifyForMeasure(r.enabled);
        params.setWavFilePathForMeasure(r.path);
        progress->updateProgress(status(r.code));
        EXPECT_EQ(r.sounds, ui.shown(Shown::Kind::Sound).size());
    }
}

// A stop confirmed too late to stop the run: the run still ends done, and
// the finish button can be pressed.
TEST_F(Progress, FinishButtonUsableAfterALateStop) {
    progress->setTotalSteps(1, false);
    progress->updateProgress(status(kRunStatusCancelRequested));
    EXPECT_FALSE(cancelBtn()->isEnabled());
    progress->updateProgress(status(kRunStatusFinished));
    EXPECT_EQ(localizedString("WID004"), cancelBtn()->text());
    EXPECT_TRUE(cancelBtn()->isEnabled());
    QTest::mouseClick(cancelBtn(), Qt::LeftButton);
    EXPECT_EQ(1, terminated);
}
