// The progress window over the real run sequencer, the printer controller
// plug-in and a simulated printer with no paper loaded: the sequencer's
// printer question comes up on the main thread while the job thread waits,
// and the run ends as the user answers it, or as the user stops it from the
// window meanwhile. The window stores the outcome in the history. Pauses go
// to a virtual clock.
#include "ac_bdl_loader.h"
#include "ac_dvk_operator.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "run_color_verify.h"
#include "run_data_managers.h"
#include "scripted_interaction.h"
#include "simPrinter.h"
#include "test_support.h"
#include "ts_history_accessor.h"
#include "wizmora_ui/wz_progress_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

using namespace orv::wizard;
using namespace orv::wizmora;
using orv::app::localizedString;
using orv::test::Shown;

namespace {

constexpr int64_t kGoOn = orv::app::kAlertFirstButtonReturn;
constexpr int64_t kStop = orv::app::kAlertSecondButtonReturn;
const char* const kPrinter = "LMX-S5400-7";

// Idle and ready in every way but one: no paper loaded.
printersim::PollStep paperOut() {
    printersim::PollStep s;
    s.state = 5;
    s.reason = 0;
    s.detailCodes = std::vector<uint32_t>{0x02000000};
    s.inkLevels = std::vector<uint8_t>{80, 65, 55, 45, 70, 35, 25, 90};
    s.spectrophotometerState = 4;
    s.loadStatus = 0;
    s.jobs = std::vector<printersim::SimJob>{};
    return s;
}

struct ProgressSim : ::testing::Test {
    static void SetUpTestSuite() {
        orv::test::uiTestApplication(); // the built-in English texts
        loaded = BDLWRAP_initProcAddressFromBunlde(ORVANE_TEST_PONTREL);
    }
    static void TearDownTestSuite() { BDLWRAP_disposeProcAddressFromBunlde(); }

    void SetUp() override {
        ASSERT_TRUE(loaded) << "the printer controller plug-in binds all its exports";
        terminated = 0;
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        const orv::app::ExternalParamManager params;
        params.setAutoCloseForTlqCheck(false);
        params.setIsCompleateNotifyForMeasure(false);
        TaskDataManager::sharedDataManager().initializeMember();
        ImageDataManager::sharedDataManager().initializeMember();
        StatusDataManager::sharedDataManager().initializeMember();

        store = std::make_unique<orv::taskstore::HistoryAccessor>(
            orv::test::makeTempDir("store") + "/LmxQVCA", 100);
        auto workRoot = store->createWorkRootDirectory("/work");
        ASSERT_TRUE(workRoot.has_value());
        std::string work;
        ASSERT_TRUE(store->WorkDirectory(*workRoot, &work));
        ASSERT_TRUE(store->createTmpWorkDirectory(work, true));
        TaskDataManager& task = TaskDataManager::sharedDataManager();
        task.setCurrentWorkDirectory(work);
        task.setPrinterId(kPrinter);

        printersim::PrinterConfig config;
        config.address = orv::test::loopbackAddress(27);
        config.model.polls.advance = printersim::PollScript::Advance::Manual;
        config.model.polls.steps = {paperOut()};
        printer = std::make_unique<printersim::SimPrinter>(config);
        std::string error;
        ASSERT_TRUE(printer->start(&error)) << error;
        op = orv::app::DVKOperator::create();
        ASSERT_TRUE(op);
        const s_prnConnectionInfo info{"IPv4", config.address.c_str(), "", nullptr};
        ASSERT_EQ(op->createPrinterAddress(&info), kPrinterResultSuccess);

        progress = std::make_unique<ProgressViewController>();
        progress->setHistoryObject(store.get());
        progress->setDVKObject(op.get());
        progress->setSleepClock(&clock);
        progress->setThreadWatchInterval(std::chrono::milliseconds(1));
        progress->setTerminateHandler([this] { ++terminated; });
        progress->setRunFactory([this] { return makeSequencerRun(op.get(), nullptr, &clock); });
    }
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
    std::unique_ptr<orv::taskstore::HistoryAccessor> store;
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
        {"the user answers stop to the printer question", false, 1, true, "WID332"},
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
        StatusDataManager::sharedDataManager().setStartProceeding();
        progress->showProgressWindow();
        progress->executeProgress();
        ASSERT_TRUE(QTest::qWaitFor([&] { return progress->condition() == 1; }, 20000));

        QStringList expected{paperQuestion};
        if (c.stopFromWindow) {
            expected = QStringList{paperQuestion, localizedString("WID320")};
        }
        EXPECT_EQ(expected, ui.alertTexts());
        EXPECT_EQ(localizedString(c.headline),
                  progress->window()->findChild<QLabel*>("oExecLabel")->text());
        QList<orv::taskstore::TaskDict> tasks;
        const std::string id = kPrinter;
        ASSERT_TRUE(store->loadHistory());
        ASSERT_TRUE(store->reloadPrinter(id, true));
        ASSERT_TRUE(store->Tasks(&id, 0, true, &tasks));
        ASSERT_EQ(1, tasks.size());
        EXPECT_EQ(c.result, tasks.front().value("kT_TestResult").toInt());
        QTest::qWait(20);
        EXPECT_EQ(c.endsWithoutClick ? 1 : 0, terminated);
    }
}
