// The wizard end to end, in-process and offscreen: started on a stand-in
// queue of the private scheduler whose simulated printer prints and
// measures, clicked through the intro, task selection, print settings (the
// shipped chart, label on), measurement settings and summary with the save
// panel answered, confirmed, and the run measured into the chosen CGATS
// file and stored in the history with its folder; a stand-in console hears
// start, finish and the stored run. Pauses go to a virtual clock.
#include "ac_apps_operator.h"
#include "ac_bdl_loader.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "ac_notifications.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "history_notices.h"
#include "run_data_managers.h"
#include "run_sim_support.h"
#include "scripted_interaction.h"
#include "suite_bundle.h"
#include "test_support.h"
#include "ts_history_accessor.h"
#include "wizard_printer.h"
#include "wizmora_ui/wz_config_check.h"
#include "wizmora_ui/wz_config_host.h"
#include "wizmora_ui/wz_main_controller.h"
#include "wizmora_ui/wz_page_navigation.h"
#include "wizmora_ui/wz_progress_view.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <lcms2.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace orv::wizard;
using orv::taskstore::HistoryAccessor;
namespace fs = std::filesystem;

namespace {

class WizardEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ORV_REQUIRE_SERVICE("cupsd");
        ORV_REQUIRE_SERVICE("dbus");
        orv::test::uiTestApplication();
        orv::wizmora::StatusDataManager::sharedDataManager().initializeMember();
        orv::wizmora::TaskDataManager::sharedDataManager().initializeMember();
        std::string why;
        ASSERT_TRUE(orv::test::useSuiteProgram(orv::test::SuiteProgram::Wizard, &why)) << why;
        why = wizardPrinter.start(35, "wz_e2e_", [](printersim::PrinterConfig& config) {
            config.model.jobs.jobs.clear();
            config.model.polls.advance = printersim::PollScript::Advance::Manual;
            config.model.polls.steps = {orv::test::readyToMeasure()};
            config.model.measure.printingState = 7;
        });
        ASSERT_TRUE(why.empty()) << why;
        queue = wizardPrinter.queue.get();
        storeRoot = orv::test::makeTempDir("store") + "/LmxQVCA";
        const orv::app::ExternalParamManager params;
        params.setDisplayWizardTopView(true);
        params.setAutoCloseForTlqCheck(false);
        params.setIsCompleateNotifyForMeasure(false);
        // A run that would wait for ever is stopped.
        clock.setHook([](size_t n, std::chrono::milliseconds) {
            if (n > 20000) {
                orv::wizmora::StatusDataManager::sharedDataManager().setProceeding(false);
            }
        });
    }
    void TearDown() override {
        controller.reset();
        BDLWRAP_disposeProcAddressFromBunlde();
        orv::test::stopUsingSuiteProgram();
    }

    MainController& launch() {
        WizardEnvironment env;
        env.taskStore = [this] { return std::make_unique<HistoryAccessor>(storeRoot, 100); };
        env.quit = [this] { ++quits; };
        controller = std::make_unique<MainController>(std::move(env));
        MainController& c = *controller;
        EXPECT_TRUE(c.willFinishLaunching(
            {"Wizmora", "-f", QString::fromStdString(queue->name()), "-m", "m", "-l", "Lab"}))
            << ui.alertTexts().join(", ").toStdString();
        c.didFinishLaunching();
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.isMainWindowShown() || quits > 0; }, 15000));
        // The run's pauses stay in the test.
        c.progress()->setSleepClock(&clock);
        c.progress()->setThreadWatchInterval(std::chrono::milliseconds(1));
        c.progress()->setRunFactory(
            [&c, this] { return makeSequencerRun(c.deviceOperator(), c.chartMaker(), &clock); });
        return c;
    }
    template <typename T>
    T* in(QWidget* parent, const char* name) {
        T* w = parent->findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    void next() {
        QTest::mouseClick(in<QPushButton>(controller->mainWindow(), "oNextBtn"), Qt::LeftButton);
    }
    QString page() {
        return in<QStackedWidget>(controller->mainWindow(), "oMainBoxView")
            ->currentWidget()
            ->objectName();
    }

    void clickThroughAndRun();
    // The summary page's values by their outlet names.
    std::map<QString, QString> summaryValues() {
        std::map<QString, QString> values;
        QWidget* summary = in<QWidget>(controller->mainWindow(), "oConfigCheckView");
        for (QLabel* l : summary->findChildren<QLabel*>()) {
            if (l->objectName().startsWith('o')) {
                values[l->objectName()] = l->text();
            }
        }
        return values;
    }
    // Ends the wizard as a confirmed quit does.
    void end() {
        orv::wizmora::StatusDataManager::sharedDataManager().setCloseWindowState(false);
        EXPECT_TRUE(controller->shouldTerminate());
        controller->willTerminate();
    }

    orv::test::ScriptedInteraction ui;
    orv::app::VirtualSleepClock clock;
    std::map<QString, QString> summaryOfTheRun;
    orv::test::WizardPrinter wizardPrinter;
    const orv::test::StandinQueue* queue = nullptr;
    std::string storeRoot;
    std::unique_ptr<MainController> controller;
    int quits = 0;
};

struct Heard {
    QString name;
    QVariantMap info;
};

} // namespace

// A new task clicked through to a measured, stored run, with a stand-in
// console listening; the checks of what it leaves.
void WizardEndToEnd::clickThroughAndRun() {
    std::vector<Heard> heard;
    orv::app::DistributedNotificationListener listener;
    QObject::connect(&listener, &orv::app::DistributedNotificationListener::received,
                     [&](const QString& name, const QVariantMap& info, qint64 pid) {
                         if (pid == getpid()) {
                             heard.push_back({name, info});
                         }
                     });
    QProcess console;
    console.start(QStringLiteral(NOTIFY_POSTER),
                  {"announce", QString::fromStdString(orv::app::MainUIAppIdentifier), "hold"});
    ASSERT_TRUE(console.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return orv::app::AppsOperator::isTargetAppRunning(orv::app::MainUIAppIdentifier); },
        15000));

    MainController& c = launch();
    ASSERT_TRUE(c.isMainWindowShown()) << ui.alertTexts().join(", ").toStdString();
    QWidget* window = c.mainWindow();
    EXPECT_EQ(page(), "oOrderInfoMeasureView");
    next();
    EXPECT_EQ(page(), "oTaskSelectionView");
    next(); // the new task
    ASSERT_EQ(page(), "oConfigHostView");
    ASSERT_EQ(c.configHost()->currentSubPage(), SwitchConfigViewController::kPrintSettings);

    // The shipped chart and a label.
    auto* charts = in<QComboBox>(window, "oChartPopupBtn");
    ASSERT_GE(charts->count(), 2);
    charts->setCurrentIndex(1);
    emit charts->activated(1);
    auto* label = in<QCheckBox>(window, "oPrintLabelChkBtn");
    if (!label->isChecked()) {
        QTest::mouseClick(label, Qt::LeftButton);
    }
    auto& task = orv::wizmora::TaskDataManager::sharedDataManager();
    const std::string chart = task.ChartPath();
    EXPECT_TRUE(fs::is_regular_file(chart)) << chart;
    next();
    ASSERT_EQ(c.configHost()->currentSubPage(), SwitchConfigViewController::kMeasureSettings)
        << ui.alertTexts().join(", ").toStdString();
    next();
    ASSERT_EQ(c.configHost()->currentSubPage(), SwitchConfigViewController::kSummary)
        << ui.alertTexts().join(", ").toStdString();
    summaryOfTheRun = summaryValues();
    const QString chartName = QString::fromStdString(fs::path(chart).filename().string());
    EXPECT_TRUE(std::any_of(summaryOfTheRun.begin(), summaryOfTheRun.end(), [&](const auto& v) {
        return v.second.contains(chartName);
    })) << "the summary names the chart";

    // The output panel: CGATS, its path from the save panel; then confirm.
    const QString chosen = QString::fromStdString(orv::test::makeTempDir("out") + "/measured.txt");
    ui.answerPanels({{QDialog::Accepted, chosen}});
    QDialog* out = c.configHost()->checkPage()->outputPanel();
    QDialog* check = c.configHost()->checkPage()->checkPanel();
    QTimer::singleShot(0, [&] {
        auto* type = in<QComboBox>(out, "oOutputTypePopupBtn");
        type->setCurrentIndex(0);
        emit type->activated(0);
        QTest::mouseClick(in<QPushButton>(out, "oOutputRefBtn"), Qt::LeftButton);
        QTimer::singleShot(0, [&] { check->accept(); });
        out->accept();
    });
    next();
    EXPECT_EQ(ui.shown(orv::test::Shown::Kind::SavePanel).size(), 1u);
    ASSERT_TRUE(c.shell()->isProgressView()) << ui.alertTexts().join(", ").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.progress()->condition() == 1; }, 120000));
    EXPECT_TRUE(ui.alertTexts().isEmpty()) << ui.alertTexts().join(", ").toStdString();

    // The measured values in the chosen file: every chart patch with its
    // colour as the chart gives it and a lightness that rises along the
    // chart's grey ramp (patches 1-12, black to white).
    EXPECT_EQ(task.SavedCgatsPath(), chosen.toStdString());
    cmsHANDLE given = cmsIT8LoadFromFile(nullptr, chart.c_str());
    cmsHANDLE measured = cmsIT8LoadFromFile(nullptr, chosen.toStdString().c_str());
    ASSERT_TRUE(given && measured);
    const int patches = int(cmsIT8GetPropertyDbl(given, "NUMBER_OF_SETS"));
    EXPECT_EQ(cmsIT8GetPropertyDbl(measured, "NUMBER_OF_SETS"), patches);
    ASSERT_GE(cmsIT8FindDataFormat(measured, "LAB_L"), 0);
    double lastL = -1;
    for (int r = 0; r < patches; ++r) {
        for (const char* f : {"RGB_R", "RGB_G", "RGB_B"}) {
            EXPECT_EQ(cmsIT8GetDataRowColDbl(measured, r, cmsIT8FindDataFormat(measured, f)),
                      cmsIT8GetDataRowColDbl(given, r, cmsIT8FindDataFormat(given, f)))
                << "patch " << r << " " << f;
        }
        const double L =
            cmsIT8GetDataRowColDbl(measured, r, cmsIT8FindDataFormat(measured, "LAB_L"));
        EXPECT_TRUE(L >= 0 && L <= 100) << "patch " << r << " L " << L;
        if (r < 12) {
            EXPECT_GT(L, lastL) << "patch " << r;
            lastL = L;
        }
    }
    cmsIT8Free(given);
    cmsIT8Free(measured);

    // The history entry and its folder.
    HistoryAccessor& store = *c.taskStore();
    store.loadHistory();
    const std::string id = queue->name();
    store.reloadPrinter(id, true);
    QList<orv::taskstore::TaskDict> tasks;
    store.Tasks(&id, 0, true, &tasks);
    ASSERT_EQ(tasks.size(), 1);
    const auto& entry = tasks.front();
    EXPECT_EQ(entry.value("kT_ExecMode").toInt(), 0);
    EXPECT_EQ(entry.value("kT_TestResult").toInt(), 0);
    EXPECT_LT(entry.value("kT_TaskStartDate").toDateTime(),
              entry.value("kT_TaskEndDate").toDateTime());
    EXPECT_EQ(entry.value("kT_ChartPath").toString().toStdString(), chart);
    EXPECT_TRUE(entry.value("kT_ApplyLabel").toBool());
    const fs::path folder =
        fs::path(entry.value("kT_LogPath").toString().toStdString()).parent_path();
    // The store keeps the task file under the folder's own name and hands
    // the result file out with its folder.
    EXPECT_EQ(entry.value("kT_InternalResult").toString().toStdString(),
              (folder / "resultchart.txt").string());
    for (const std::string& name : {folder.filename().string() + ".xml",
                                    std::string("resultchart.txt"), std::string("preview.tif")}) {
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << folder / name;
    }

    // Ending the wizard: no work folder; start, one stored run, finish.
    const std::string work = c.workFolder();
    end();
    EXPECT_FALSE(fs::exists(work));
    const auto count = [&](const std::string& name) {
        return std::count_if(heard.begin(), heard.end(),
                             [&](const Heard& h) { return h.name.toStdString() == name; });
    };
    // Waited for first, then counted: a late finish and a second one fail
    // apart.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return count(orv::app::FinishTargetApplicationNotification) >= 1; }, 15000));
    EXPECT_EQ(count(orv::app::FinishTargetApplicationNotification), 1);
    EXPECT_EQ(count(orv::app::StartTargetApplicationNotification), 1);
    EXPECT_EQ(count(orv::app::CreateHistoryTargetApplicationNotification), 1);
    console.closeWriteChannel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return console.state() == QProcess::NotRunning; }, 5000));
}

TEST_F(WizardEndToEnd, ClickedThroughRunMeasuredStoredAndAnnounced) {
    clickThroughAndRun();
}

// The stored run picked again on the history tab reaches the summary with
// its settings; a favourite registered there is offered on the favourite
// tab.
TEST_F(WizardEndToEnd, StoredRunPickedAgainAndKeptAsFavourite) {
    ASSERT_NO_FATAL_FAILURE(clickThroughAndRun());
    // A second start of the wizard, on the same store.
    quits = 0;
    controller.reset();
    BDLWRAP_disposeProcAddressFromBunlde();
    orv::wizmora::StatusDataManager::sharedDataManager().initializeMember();
    orv::wizmora::TaskDataManager::sharedDataManager().initializeMember();
    ui.clear();
    const std::map<QString, QString> stored = summaryOfTheRun;
    ASSERT_FALSE(stored.empty());

    MainController& c = launch();
    ASSERT_TRUE(c.isMainWindowShown()) << ui.alertTexts().join(", ").toStdString();
    QWidget* window = c.mainWindow();
    next(); // past the intro
    ASSERT_EQ(page(), "oTaskSelectionView");
    in<QTabWidget>(window, "oTaskSelectTabView")->setCurrentIndex(1);
    auto* history = in<QTableView>(window, "oHistoryTblView");
    ASSERT_EQ(history->model()->rowCount(), 1);
    next();
    ASSERT_EQ(page(), "oConfigHostView");
    next();
    next();
    ASSERT_EQ(c.configHost()->currentSubPage(), SwitchConfigViewController::kSummary)
        << ui.alertTexts().join(", ").toStdString();
    EXPECT_EQ(summaryValues(), stored);

    QDialog* panel = c.configHost()->checkPage()->favoritePanel();
    QTimer::singleShot(0, [&] {
        in<QLineEdit>(panel, "oFavoriteNameTxtField")->setText("Weekly check");
        in<QPlainTextEdit>(panel, "oFavoriteCommentTxtView")->setPlainText("Big Roll, glossy");
        panel->accept();
    });
    QTest::mouseClick(in<QPushButton>(window, "oRegFavoriteBtn"), Qt::LeftButton);
    EXPECT_TRUE(ui.alertTexts().isEmpty()) << ui.alertTexts().join(", ").toStdString();

    // Back to the task page: the favourite follows the new-task entry.
    for (int i = 0; i < 3 && page() != "oTaskSelectionView"; ++i) {
        QTest::mouseClick(in<QPushButton>(window, "oBackBtn"), Qt::LeftButton);
    }
    ASSERT_EQ(page(), "oTaskSelectionView");
    auto* favorites = in<QTableView>(window, "oFavoriteTblView");
    ASSERT_EQ(favorites->model()->rowCount(), 2);
    EXPECT_EQ(favorites->model()->index(0, 0).data().toString(),
              orv::app::localizedString("WID169"));
    EXPECT_EQ(favorites->model()->index(1, 0).data().toString(), "Weekly check");
    end();
}
