// The progress window over the real run sequencer, the printer controller
// plug-in and a simulated printer. With no paper loaded the sequencer's
// printer question comes up on the main thread while the job thread waits,
// and the run ends as the user answers it, or as the user stops it from the
// window meanwhile. With paper, two roll jobs (their job files prepared as
// the job builder writes them) are printed and measured by the printer and
// the run is stored and announced. Pauses go to a virtual clock.
#include "ac_dvk_operator.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "history_notices.h"
#include "measured_jobs.h"
#include "run_color_verify.h"
#include "run_data_managers.h"
#include "run_job_builder.h"
#include "run_path_string.h"
#include "run_sim_support.h"
#include "run_store.h"
#include "scripted_interaction.h"
#include "simPrinter.h"
#include "test_support.h"
#include "ts_history_accessor.h"
#include "wizmora_ui/wz_progress_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace orv::wizard;
using namespace orv::wizmora;
using orv::app::localizedString;
using orv::test::Shown;

namespace {

constexpr int64_t kGoOn = orv::app::kAlertFirstButtonReturn;
constexpr int64_t kStop = orv::app::kAlertSecondButtonReturn;
const char* const kPrinter = "LMX-S5400-7";

// The job files the builder would have written, already there.
struct WrittenJobs : RunJobBuilder {
    bool createPJob() override { return true; }
    bool createSJob() override { return true; }
    bool createLJob() override { return false; }
};

// The sequencer run with the job build's output prepared by the test: the
// chart print through the print system is not part of this run.
struct PreparedJobsRun final : ProgressRun {
    explicit PreparedJobsRun(std::unique_ptr<ProgressRun> real) : real(std::move(real)) {}
    void setNotices(Notices n) override { real->setNotices(std::move(n)); }
    int32_t modeOnCheck() override { return real->modeOnCheck(); }
    void makePrintImage() override { ImageDataManager::sharedDataManager().setJobCount(2); }
    int32_t createJobFile() override { return real->sequencer()->create_jobfile(builder); }
    int32_t modeOn() override { return real->modeOn(); }
    int32_t execute() override { return real->execute(); }
    int32_t printLabel() override { return real->printLabel(); }
    int32_t modeOff(bool post, bool report) override { return real->modeOff(post, report); }
    void finalize() override { real->finalize(); }
    void releaseJobBuilder() override { real->releaseJobBuilder(); }
    ColorVerify* sequencer() override { return real->sequencer(); }
    std::unique_ptr<ProgressRun> real;
    WrittenJobs builder;
};

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct ProgressSim : ::testing::Test {
    static void SetUpTestSuite() {
        orv::test::uiTestApplication();
        loaded = orv::test::loadRunPlugins(ORVANE_TEST_PONTREL, ORVANE_TEST_BRISOL);
    }
    static void TearDownTestSuite() { orv::test::unloadRunPlugins(); }

    void SetUp() override {
        ASSERT_TRUE(loaded) << "the printer controller and colour plug-ins bind all their exports";
        terminated = 0;
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        const orv::app::ExternalParamManager params;
        params.setAutoCloseForTlqCheck(false);
        params.setIsCompleateNotifyForMeasure(false);
        TaskDataManager::sharedDataManager().initializeMember();
        ImageDataManager::sharedDataManager().initializeMember();
        StatusDataManager::sharedDataManager().initializeMember();

        store = orv::test::makeRunStore();
        ASSERT_FALSE(store.work.empty());
        TaskDataManager& task = TaskDataManager::sharedDataManager();
        task.setCurrentWorkDirectory(store.work);
        task.setPrinterId(kPrinter);

        progress = std::make_unique<ProgressViewController>();
        progress->setHistoryObject(store.accessor.get());
        progress->setSleepClock(&clock);
        progress->setThreadWatchInterval(std::chrono::milliseconds(1));
        progress->setTerminateHandler([this] { ++terminated; });
        progress->setRunFactory([this] { return makeSequencerRun(op.get(), nullptr, &clock); });
    }
    // The printer, idle with or without paper, and the run's operator on it.
    void startPrinter(bool paper) {
        printersim::PrinterConfig config;
        config.address = orv::test::loopbackAddress(27);
        config.model.jobs.jobs.clear();
        config.model.polls.advance = printersim::PollScript::Advance::Manual;
        printersim::PollStep idle = orv::test::readyToMeasure();
        idle.loadStatus = paper ? 1 : 0;
        config.model.polls.steps = {idle};
        printer = std::make_unique<printersim::SimPrinter>(config);
        std::string error;
        ASSERT_TRUE(printer->start(&error)) << error;
        op = orv::app::DVKOperator::create();
        ASSERT_TRUE(op);
        const s_prnConnectionInfo info{"IPv4", config.address.c_str(), "", nullptr};
        ASSERT_EQ(op->createPrinterAddress(&info), kPrinterResultSuccess);
        progress->setDVKObject(op.get());
    }
    void run() {
        StatusDataManager::sharedDataManager().setStartProceeding();
        progress->showProgressWindow();
        progress->executeProgress();
    }
    bool runEnded() {
        return QTest::qWaitFor([&] { return progress->condition() == 1; }, 30000);
    }
    QList<orv::taskstore::TaskDict> history() { return store.history(kPrinter); }
    void TearDown() override {
        progress.reset();
        op.reset();
        if (printer) {
            printer->stop();
        }
    }

    QPushButton* cancelBtn() { return progress->window()->findChild<QPushButton*>("oCancelBtn"); }

    static inline bool loaded = false;
    orv::test::ScriptedInteraction ui;
    orv::app::VirtualSleepClock clock;
    orv::test::RunStore store;
    std::unique_ptr<printersim::SimPrinter> printer;
    std::unique_ptr<orv::app::DVKOperator> op;
    std::unique_ptr<ProgressViewController> progress;
    int terminated = 0;
};

} // namespace

TEST_F(ProgressSim, PrinterQuestionAndStopFromTheWindowEndTheRun) {
    const QString paperQuestion = localizedString(runQuestion(3).key);
    const struct {
        const char* name;
        bool stopFromWindow; // Cancel in the window while the question is up
        int result;
        bool endsWithoutClick;
        const char* headline;
    } cases[] = {
        {"the user answers stop to the printer question", false, 1, true, "WID343"},
        {"the user stops the run from the window", true, 2, false, "WID335"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ui.clear();
        bool pressed = false;
        if (c.stopFromWindow) {
            ui.answerAlerts({kGoOn, kGoOn});
            ui.onShown([&](const Shown& s) {
                // While the sequencer's question is up the user presses Cancel
                // and confirms; the question is then answered "continue".
                if (!pressed && s.text == paperQuestion) {
                    pressed = true;
                    QTest::mouseClick(cancelBtn(), Qt::LeftButton);
                }
            });
        } else {
            ui.answerAlerts({kStop});
        }
        ASSERT_NO_FATAL_FAILURE(startPrinter(false));
        run();
        ASSERT_TRUE(runEnded());

        QStringList expected{paperQuestion};
        if (c.stopFromWindow) {
            expected = QStringList{paperQuestion, localizedString("WID320")};
        }
        EXPECT_EQ(expected, ui.alertTexts());
        EXPECT_EQ(localizedString(c.headline),
                  progress->window()->findChild<QLabel*>("oExecLabel")->text());
        const auto tasks = history();
        ASSERT_EQ(1, tasks.size());
        EXPECT_EQ(c.result, tasks.front().value("kT_TestResult").toInt());
        QTest::qWait(20);
        EXPECT_EQ(c.endsWithoutClick ? 1 : 0, terminated);
    }
}

// A whole run through the window: the printer prints and measures both roll
// jobs, the bars step up to 100, the result is written, and the run is
// stored with result 0 and announced to the console from this process.
TEST_F(ProgressSim, MeasuredRunFillsTheBarsAndIsStoredAndAnnounced) {
    ORV_REQUIRE_SERVICE("dbus");
    orv::test::HistoryNotices catcher;
    ASSERT_TRUE(catcher.listener.isListening());
    std::vector<QVariantMap>& notices = catcher.received;

    // Roll job 0 holds chart 1, roll job 1 charts 2 and 3.
    using Colours = std::vector<std::array<uint8_t, 3>>;
    std::vector<orv::test::PaintedPage> pages(2);
    pages[0].charts = {{1, 0, 0, 2, 1, Colours{{45, 45, 45}, {250, 250, 250}}}};
    pages[1].charts = {{2, 0, 0, 1, 1, Colours{{100, 100, 100}}},
                       {3, 0, 60, 2, 1, Colours{{0, 0, 0}, {10, 10, 10}}}};
    std::filesystem::create_directories(PathString::pjobDirectory());
    std::filesystem::create_directories(PathString::sjobDirectory());
    const std::string scratch = orv::test::makeTempDir("jobs");
    for (int n = 0; n < 2; ++n) {
        const std::string number = std::to_string(n);
        const auto pjob = orv::test::printJobOf(pages[n], scratch, "Lmx P Job " + number);
        const auto sjob = orv::test::measurementJobOf(pages[n], scratch, "Lmx S Job " + number);
        ASSERT_FALSE(pjob.empty() || sjob.empty());
        writeFile(PathString::pjobDirectory() + "/pjob" + number + ".prn", pjob);
        writeFile(PathString::sjobDirectory() + "/sjob" + number + ".prn", sjob);
    }
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    task.setRGBArray({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}});
    task.setLightSource(1);
    task.setSavedCgatsPath(task.CurrentWorkDirectory() + "/out.txt");
    // A run that never sees its job complete stops instead of hanging.
    clock.setHook([](size_t n, std::chrono::milliseconds) {
        if (n > 20000) {
            StatusDataManager::sharedDataManager().setProceeding(false);
        }
    });

    ASSERT_NO_FATAL_FAILURE(startPrinter(true));
    progress->setRunFactory([this] {
        return std::make_unique<PreparedJobsRun>(makeSequencerRun(op.get(), nullptr, &clock));
    });
    QWidget* w = progress->window();
    auto* total = w->findChild<QProgressBar*>("oTotalProgressBar");
    std::vector<int> totals;
    QObject::connect(total, &QProgressBar::valueChanged, [&](int v) { totals.push_back(v); });
    run();
    ASSERT_TRUE(runEnded());

    EXPECT_EQ(QStringList{}, ui.alertTexts());
    // Two roll jobs, no label: 6 steps of 16, one at each print and each
    // measurement, then the end.
    EXPECT_EQ((std::vector<int>{16, 32, 48, 64, 80, 100}), totals);
    EXPECT_EQ(100, w->findChild<QProgressBar*>("oMeasureProgressBar")->value());
    EXPECT_EQ(localizedString("WID333"), w->findChild<QLabel*>("oExecLabel")->text());
    EXPECT_EQ(localizedString("WID004"), cancelBtn()->text());
    std::vector<std::string> names;
    for (const auto& job : printer->receivedJobs()) {
        names.push_back(job.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Lmx P Job 0", "Lmx S Job 0", "Lmx P Job 1",
                                               "Lmx S Job 1"}));
    EXPECT_TRUE(std::filesystem::exists(task.CurrentWorkDirectory() + "/resultchart.txt"));

    const auto tasks = history();
    ASSERT_EQ(1, tasks.size());
    EXPECT_EQ(0, tasks.front().value("kT_TestResult").toInt());
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() == 1; }, 5000));
    EXPECT_EQ(0, notices.front().value(orv::app::AppsProcessType).toInt());
    EXPECT_EQ(kPrinter, notices.front().value(orv::app::AppsProcessPrinterId).toString());
    QTest::qWait(20);
    EXPECT_EQ(1u, notices.size());
    EXPECT_EQ(0, terminated) << "done, without auto-close: the window stays";
}
