// A measurement run through the progress window, end to end: a task as the
// configuration pages leave it (a chart of two roll jobs, label on), the
// window's own job thread and sequencer run, the chart print jobs captured
// through a private scheduler and the stand-in driver of a queue naming a
// shipped model, and a simulated printer that prints and measures what it
// receives. The run is stored in the history and announced to the console;
// a stop confirmed in the window is stored as stopped. Pauses go to a
// virtual clock.
#include "ac_dvk_operator.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "history_notices.h"
#include "run_chart_create_manager.h"
#include "run_data_managers.h"
#include "run_sim_support.h"
#include "run_store.h"
#include "scripted_interaction.h"
#include "simPrinter.h"
#include "standin_queue.h"
#include "test_support.h"
#include "ts_history_accessor.h"
#include "wizmora_ui/wz_progress_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace orv::wizard;
using namespace orv::wizmora;
using orv::app::localizedString;

namespace {

struct ProgressEndToEnd : ::testing::Test {
    static void SetUpTestSuite() {
        orv::test::uiTestApplication();
        loaded = orv::test::loadRunPlugins(ORVANE_TEST_PONTREL, ORVANE_TEST_BRISOL);
    }
    static void TearDownTestSuite() { orv::test::unloadRunPlugins(); }

    void SetUp() override {
        ORV_REQUIRE_SERVICE("cupsd");
        ORV_REQUIRE_SERVICE("dbus");
        ASSERT_TRUE(loaded) << "the printer controller and colour plug-ins bind all their exports";
        queue.emplace("orvane_wzprogress_" + std::to_string(getpid()));
        ASSERT_TRUE(queue->ok()) << queue->error();
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        const orv::app::ExternalParamManager params;
        params.setAutoCloseForTlqCheck(false);
        params.setIsCompleateNotifyForMeasure(false);
    }
    void TearDown() override {
        progress.reset();
        chart.reset();
        op.reset();
        if (printer) {
            printer->stop();
        }
        queue.reset();
    }

    // A fresh store, task, printer and window.
    void begin() {
        progress.reset();
        chart.reset();
        op.reset();
        if (printer) {
            printer->stop();
        }
        ui.clear();
        terminated = 0;
        store = orv::test::makeRunStore();
        ASSERT_FALSE(store.work.empty());
        orv::test::prepareRunTask(store.work, queue->name());

        printersim::PrinterConfig config;
        config.address = orv::test::loopbackAddress(34);
        config.jobPort = 0;
        config.model.jobs.jobs.clear();
        config.model.polls.advance = printersim::PollScript::Advance::Manual;
        config.model.polls.steps = {orv::test::readyToMeasure()};
        config.model.measure.printingState = 7;
        printer = std::make_unique<printersim::SimPrinter>(config);
        std::string error;
        ASSERT_TRUE(printer->start(&error)) << error;
        op = orv::app::DVKOperator::create();
        ASSERT_TRUE(op);
        const s_prnConnectionInfo info{"IPv4", config.address.c_str(), "", nullptr};
        ASSERT_EQ(op->createPrinterAddress(&info), kPrinterResultSuccess);
        chart = ChartCreateManager::create();
        ASSERT_TRUE(chart);

        // A run that would wait for ever is stopped.
        clock.setHook([](size_t n, std::chrono::milliseconds) {
            if (n > 20000) {
                StatusDataManager::sharedDataManager().setProceeding(false);
            }
        });
        progress = std::make_unique<ProgressViewController>();
        progress->setHistoryObject(store.accessor.get());
        progress->setDVKObject(op.get());
        progress->setChart(chart.get());
        progress->setSleepClock(&clock);
        progress->setThreadWatchInterval(std::chrono::milliseconds(1));
        progress->setTerminateHandler([this] { ++terminated; });
        progress->setRunFactory([this] { return makeSequencerRun(op.get(), chart.get(), &clock); });
    }

    std::vector<std::string> receivedJobs() const {
        std::vector<std::string> names;
        for (const auto& job : printer->receivedJobs()) {
            names.push_back(job.name);
        }
        return names;
    }
    bool inMeasurementMode() { return orv::test::inMeasurementMode(*printer); }

    static inline bool loaded = false;
    std::optional<orv::test::StandinQueue> queue;
    orv::test::ScriptedInteraction ui;
    orv::app::VirtualSleepClock clock;
    orv::test::RunStore store;
    std::unique_ptr<printersim::SimPrinter> printer;
    std::unique_ptr<orv::app::DVKOperator> op;
    std::unique_ptr<ChartCreateManager> chart;
    std::unique_ptr<ProgressViewController> progress;
    int terminated = 0;
};

} // namespace

TEST_F(ProgressEndToEnd, RunThroughTheWindowIsMeasuredStoredAndAnnounced) {
    const struct {
        const char* name;
        bool stopAtFirstMeasurement; // Cancel and yes once chart job 0 has printed
        std::vector<int> totals;     // the total bar's values in turn
        std::vector<std::string> jobs;
        int result;
        const char* headline;
    } cases[] = {
        {"done",
         false,
         // Two roll jobs and a label: 7 steps of 14.
         {14, 28, 42, 56, 70, 84, 100},
         {"Lmx P Job 0", "Lmx S Job 0", "Lmx P Job 1", "Lmx S Job 1", "Lmx L Job"},
         0,
         "WID333"},
        {"stopped in the window", true, {}, {}, 2, "WID335"},
    };
    orv::test::HistoryNotices catcher;
    ASSERT_TRUE(catcher.listener.isListening());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(begin());
        catcher.received.clear();
        QWidget* w = progress->window();
        auto* total = w->findChild<QProgressBar*>("oTotalProgressBar");
        auto* cancel = w->findChild<QPushButton*>("oCancelBtn");
        std::vector<int> totals;
        QObject::connect(total, &QProgressBar::valueChanged, [&](int v) {
            totals.push_back(v);
            if (c.stopAtFirstMeasurement && v == 28) {
                // The user stops the run while the window shows the first
                // measurement; the job thread waits meanwhile.
                ui.answerAlerts({orv::app::kAlertFirstButtonReturn});
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });

        StatusDataManager::sharedDataManager().setStartProceeding();
        progress->showProgressWindow();
        progress->executeProgress();
        ASSERT_TRUE(QTest::qWaitFor([&] { return progress->condition() == 1; }, 120000));

        EXPECT_EQ(localizedString(c.headline), w->findChild<QLabel*>("oExecLabel")->text());
        if (c.result == 0) {
            EXPECT_EQ(QStringList{}, ui.alertTexts());
            EXPECT_EQ(c.totals, totals);
            EXPECT_EQ(100, w->findChild<QProgressBar*>("oMeasureProgressBar")->value());
            EXPECT_EQ(c.jobs, receivedJobs());
        } else {
            EXPECT_EQ(QStringList{localizedString("WID320")}, ui.alertTexts());
            EXPECT_LT(receivedJobs().size(), 5u) << "the run stopped before its end";
        }
        EXPECT_FALSE(inMeasurementMode());
        EXPECT_EQ(localizedString("WID004"), cancel->text());

        const std::string id = queue->name();
        const auto tasks = store.history(id);
        ASSERT_EQ(1, tasks.size());
        EXPECT_EQ(c.result, tasks.front().value("kT_TestResult").toInt());
        ASSERT_TRUE(QTest::qWaitFor([&] { return catcher.received.size() == 1; }, 5000));
        EXPECT_EQ(0, catcher.received.front().value(orv::app::AppsProcessType).toInt());
        EXPECT_EQ(QString::fromStdString(id),
                  catcher.received.front().value(orv::app::AppsProcessPrinterId).toString());
        EXPECT_EQ(0, terminated) << "done or stopped, without auto-close: the window stays";
    }
}
