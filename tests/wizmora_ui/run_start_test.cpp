// A run started from the summary page: the output and confirmation panels
// answered, the page shell's start opens the progress window, and the run
// it starts finds the chosen result file and format in the task data.
#include "ac_param_manager.h"
#include "config_fixture.h"
#include "run_color_verify.h"
#include "ts_history_accessor.h"
#include "wizmora_ui/wz_config_check.h"
#include "wizmora_ui/wz_page_shell.h"
#include "wizmora_ui/wz_progress_view.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

using namespace orv::wizard;
using orv::wizard::test::ConfigPages;
using orv::wizard::test::in;
using orv::wizmora::TaskDataManager;

namespace {

// A run whose every step succeeds at once; it notes what the task data
// holds when the window makes it.
struct RecordingRun final : ProgressRun {
    void setNotices(Notices) override {}
    int32_t modeOnCheck() override { return 0; }
    void makePrintImage() override {}
    int32_t createJobFile() override { return 0; }
    int32_t modeOn() override { return 0; }
    int32_t execute() override { return 0; }
    int32_t printLabel() override { return 0; }
    int32_t modeOff(bool, bool) override { return 0; }
    void finalize() override {}
    void releaseJobBuilder() override {}
    orv::wizmora::ColorVerify* sequencer() override { return &verify; }
    orv::wizmora::ColorVerify verify;
};

} // namespace

TEST_F(ConfigPages, RunFromTheSummaryReachesTheProgressWindow) {
    const orv::app::ExternalParamManager params;
    params.setAutoCloseForTlqCheck(false);
    params.setIsCompleateNotifyForMeasure(false);
    orv::taskstore::HistoryAccessor store(orv::test::makeTempDir("store") + "/LmxQVCA", 100);
    auto workRoot = store.createWorkRootDirectory("/work");
    ASSERT_TRUE(workRoot.has_value());
    std::string runWork;
    ASSERT_TRUE(store.WorkDirectory(*workRoot, &runWork));
    ASSERT_TRUE(store.createTmpWorkDirectory(runWork, true));
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    task.setCurrentWorkDirectory(runWork);
    task.setPrinterId("P-28");
    task.setPrinterModel("Lmx T7200");
    task.setPrinterNameForUI("Proof Printer 1");

    ProgressViewController progress;
    progress.setHistoryObject(&store);
    progress.setThreadWatchInterval(std::chrono::milliseconds(1));
    int terminated = 0;
    progress.setTerminateHandler([&] { ++terminated; });
    std::string pathAtStart;
    int formatAtStart = -1;
    progress.setRunFactory([&] {
        pathAtStart = task.SavedCgatsPath();
        formatAtStart = task.SavedCgatsFormat();
        return std::make_unique<RecordingRun>();
    });

    orv::wizard::test::BlankPage intro, tasks;
    auto host = makeHost();
    QWidget main;
    auto* box = new QStackedWidget(&main);
    SwitchViewMainController shell(box, &intro, &tasks, host.get());
    shell.setProgressController(&progress);
    host->setRunStarter([&] { shell.startProgress(); });
    main.show();
    shell.selectViewController(kConfigurationPage, SwitchConfigViewController::kSummary);

    const QString chosen = QString::fromStdString(orv::test::makeTempDir("out") + "/result.csv");
    QDialog* out = host->checkPage()->outputPanel();
    QDialog* check = host->checkPage()->checkPanel();
    orv::test::ScriptedInteraction ui;
    // The path is typed and Return pressed, in the output panel and in the
    // confirmation: Return answers OK and Start, not Cancel.
    QTimer::singleShot(0, [&] {
        QComboBox* type = in<QComboBox>(out, "oOutputTypePopupBtn");
        type->setCurrentIndex(1);
        emit type->activated(1);
        auto* field = in<QLineEdit>(out, "oOutputPathTxtField");
        QTest::keyClicks(field, chosen);
        QTimer::singleShot(0, [&] {
            QTest::keyClick(check->focusWidget() ? check->focusWidget() : check, Qt::Key_Return);
        });
        QTest::keyClick(field, Qt::Key_Return);
    });
    shell.nextAction();

    EXPECT_TRUE(ui.alertTexts().isEmpty()) << ui.alertTexts().join(",").toStdString();
    EXPECT_TRUE(shell.isProgressView());
    EXPECT_TRUE(progress.window()->isVisible());
    EXPECT_FALSE(main.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.condition() == 1; }, 10000));
    EXPECT_EQ(chosen.toStdString(), pathAtStart);
    EXPECT_EQ(1, formatAtStart);
}
