// A measurement run through the progress window, end to end: a task as the
// configuration pages leave it (a chart of two roll jobs), the
// window's own job thread and sequencer run, the chart print jobs captured
// through a private scheduler and the stand-in driver of a queue naming a
// shipped model, and a simulated printer that prints and measures what it
// receives. The run is stored in the history and announced to the console;
// a stop confirmed in the window is stored as stopped. Pauses go to a
// virtual clock.
#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_dvk_operator.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "history_notices.h"
#include "run_chart_create_manager.h"
#include "run_data_managers.h"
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

#include <array>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace orv::wizard;
using namespace orv::wizmora;
using orv::app::localizedString;

namespace {

constexpr int kPatches = 40; // two chart pages

std::array<uint8_t, 3> chartRgb(int i) {
    return {uint8_t(i * 6 % 256), uint8_t(255 - i * 5), uint8_t(40 + i)};
}

std::string writeChart(const std::string& path) {
    std::ofstream f(path);
    f << "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
         "NUMBER_OF_SETS "
      << kPatches << "\nBEGIN_DATA\n";
    for (int i = 0; i < kPatches; ++i) {
        const auto c = chartRgb(i);
        f << i + 1 << " " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]) << "\n";
    }
    f << "END_DATA\n";
    return path;
}

struct ProgressEndToEnd : ::testing::Test {
    static void SetUpTestSuite() {
        orv::test::uiTestApplication(); // the built-in English texts
        loaded = BDLWRAP_initProcAddressFromBunlde(ORVANE_TEST_PONTREL) &&
                 LMXCDLWRAP_initProcAddressFromCLDPlugin(ORVANE_TEST_BRISOL);
    }
    static void TearDownTestSuite() {
        LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
        BDLWRAP_disposeProcAddressFromBunlde();
    }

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
        store = std::make_unique<orv::taskstore::HistoryAccessor>(
            orv::test::makeTempDir("store") + "/LmxQVCA", 100);
        auto workRoot = store->createWorkRootDirectory("/work");
        ASSERT_TRUE(workRoot.has_value());
        std::string work;
        ASSERT_TRUE(store->WorkDirectory(*workRoot, &work));
        ASSERT_TRUE(store->createTmpWorkDirectory(work, true));
        prepareTask(work);

        printersim::PrinterConfig config;
        config.address = orv::test::loopbackAddress(34);
        config.jobPort = 0;
        config.model.jobs.jobs.clear();
        config.model.polls.advance = printersim::PollScript::Advance::Manual;
        printersim::PollStep ready;
        ready.state = 5;
        ready.detailCodes = std::vector<uint32_t>{0x02000000};
        ready.inkLevels = std::vector<uint8_t>{80, 65, 55, 45, 70, 35, 25, 90};
        ready.spectrophotometerState = 4;
        ready.loadStatus = 1;
        ready.jobs = std::vector<printersim::SimJob>{};
        config.model.polls.steps = {ready};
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
        progress->setHistoryObject(store.get());
        progress->setDVKObject(op.get());
        progress->setChart(chart.get());
        progress->setSleepClock(&clock);
        progress->setThreadWatchInterval(std::chrono::milliseconds(1));
        progress->setTerminateHandler([this] { ++terminated; });
        const std::string caches = queue->cachesFolder();
        progress->setRunFactory(
            [this, caches] { return makeSequencerRun(op.get(), chart.get(), &clock, caches); });
    }

    // The task a user would have set up on the configuration pages.
    void prepareTask(const std::string& work) {
        TaskDataManager& task = TaskDataManager::sharedDataManager();
        task.initializeMember();
        ImageDataManager::sharedDataManager().initializeMember();
        StatusDataManager::sharedDataManager().initializeMember();
        task.setCurrentWorkDirectory(work);
        task.setPrinterId(queue->name());
        task.setChartPath(writeChart(work + "/chart.txt"));
        std::vector<RgbPatch> rgb;
        for (int i = 0; i < kPatches; ++i) {
            const auto c = chartRgb(i);
            rgb.push_back({double(c[0]), double(c[1]), double(c[2])});
        }
        task.setRGBArray(rgb);
        task.setResolutionID(1); // 300 dpi
        task.setPatchType(0);
        task.setSavePaper(false);
        task.setFanMode(0);
        task.setDryPerChart(true); // every chart its own roll job
        task.setPrintLabel(false);
        task.setCutType(1);
        task.setLightSource(2);
        task.setSavedCgatsPath(work + "/out.txt");
        ImageDataManager& images = ImageDataManager::sharedDataManager();
        images.setRollWidth(1500);
        images.setChartHeight(600);
        images.setMaxJobHeight(18661);
        images.setMinimumPaperHeight(0);
        images.setPrinterMargin(PrinterMargin{});
    }

    std::vector<std::string> receivedJobs() const {
        std::vector<std::string> names;
        for (const auto& job : printer->receivedJobs()) {
            names.push_back(job.name);
        }
        return names;
    }
    bool inMeasurementMode() {
        bool on = false;
        printer->withModel(
            [&](printersim::PrinterModel& m) { on = printersim::controlState(m).measurementMode; });
        return on;
    }

    static inline bool loaded = false;
    std::optional<orv::test::StandinQueue> queue;
    orv::test::ScriptedInteraction ui;
    orv::app::VirtualSleepClock clock;
    std::unique_ptr<orv::taskstore::HistoryAccessor> store;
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
         // Two roll jobs: 6 steps of 16.
         {16, 32, 48, 64, 80, 100},
         {"Lmx P Job 0", "Lmx S Job 0", "Lmx P Job 1", "Lmx S Job 1"},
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
            if (c.stopAtFirstMeasurement && v == 32) {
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
            EXPECT_LT(receivedJobs().size(), 4u) << "the run stopped before its end";
        }
        EXPECT_FALSE(inMeasurementMode());
        EXPECT_EQ(localizedString("WID004"), cancel->text());

        QList<orv::taskstore::TaskDict> tasks;
        const std::string id = queue->name();
        ASSERT_TRUE(store->loadHistory());
        ASSERT_TRUE(store->reloadPrinter(id, true));
        ASSERT_TRUE(store->Tasks(&id, 0, true, &tasks));
        ASSERT_EQ(1, tasks.size());
        EXPECT_EQ(c.result, tasks.front().value("kT_TestResult").toInt());
        ASSERT_TRUE(QTest::qWaitFor([&] { return catcher.received.size() == 1; }, 5000));
        EXPECT_EQ(0, catcher.received.front().value(orv::app::AppsProcessType).toInt());
        EXPECT_EQ(QString::fromStdString(id),
                  catcher.received.front().value(orv::app::AppsProcessPrinterId).toString());
        EXPECT_EQ(0, terminated) << "done or stopped, without auto-close: the window stays";
    }
}
