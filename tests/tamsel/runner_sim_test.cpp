// The runner's controller in-process against a simulated printer, the real
// printer controller plug-in and a private session bus: the command line
// refused, the pre-check outcomes, a calibration and a colour check run to
// their end through the windows, a quit request from the console's side,
// and the finish notification with its record. Pauses run on a virtual
// clock; alerts are scripted.
#include "ac_apps_operator.h"
#include "ac_bdl_loader.h"
#include "ac_calib_record.h"
#include "ac_dvk_operator.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "ac_notifications.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "qt_test_wait.h"
#include "scripted_interaction.h"
#include "simControlModel.h"
#include "simPrinter.h"
#include "suite_bundle.h"
#include "tamsel/tm_calib_codes.h"
#include "tamsel/tm_confirm_window.h"
#include "tamsel/tm_main_controller.h"
#include "tamsel/tm_progress_window.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

using namespace orv::tamsel;
using namespace orv::app;
using orv::app::DVKOperator;
using orv::test::ScriptedInteraction;

namespace {

// The same plug-in path serves the controller and the test's own binding in the calibration test,
// so both records come from one implementation.
const std::string kPontrel = ORVANE_TEST_PONTREL;
using Tweak = std::function<void(printersim::PrinterConfig&)>;

const QStringList kKeys = {"WID004", "WID008", "WID114", "WID115", "WID145", "WID146"};

// The list has 17 entries, the program name included. Tests change values by position: the mode is
// at index 12, the group at 14 and the paper at 16, so a new option placed before them shifts
// those indices.
QStringList argv(const QString& type, const QString& name, const QString& mode,
                 const QString& paper, const QString& serial = "SN-0042") {
    return {"Tamsel",  "-id",    "P-7",       "-type",          type,    "-name", name,
            "-serial", serial,   "-devmodel", "Orvane Model A", "-mode", mode,    "-group",
            "sa",      "-paper", paper};
}

using orv::test::waitFor;

// Catches the finish notifications this process posts.
struct FinishCatcher {
    // The lambda captures this. That holds because the sender is a member, so the connection ends
    // together with the catcher. Notifications arrive through the event loop, so finishes fills up
    // only while a test waits in something like waitFor.
    FinishCatcher() {
        QObject::connect(&listener, &orv::app::DistributedNotificationListener::received,
                         [this](const QString& name, const QVariantMap& info, qint64) {
                             // The bus is shared with other tests: only ours.
                             if (name.toStdString() ==
                                     orv::app::FinishTargetApplicationNotification &&
                                 info.value(orv::app::AppsProcessId).toLongLong() ==
                                     QCoreApplication::applicationPid()) {
                                 finishes.push_back(info);
                             }
                         });
    }
    orv::app::DistributedNotificationListener listener;
    std::vector<QVariantMap> finishes;
};

struct RunnerSim : ::testing::Test {
    // A fatal failure in here keeps the test body from running, but TearDown still runs. That is
    // why TearDown checks whether there is a printer.
    void SetUp() override {
        ORV_REQUIRE_SERVICE("dbus");
        orv::test::uiTestApplication(kKeys);
        catcher = std::make_unique<FinishCatcher>();
        std::string why;
        ASSERT_TRUE(orv::test::useSuiteProgram(orv::test::SuiteProgram::Runner, &why)) << why;
        // The variable is set for the whole process, and before a controller exists, so the
        // storage directory is in place when launch builds one.
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        const orv::app::ExternalParamManager params;
        // These settings are stored outside the fixture, so a value left by an earlier run could
        // still be in force. With auto-close on, the progress window would quit by itself and the
        // checks for 0 quits on the result would fail.
        params.setAutoCloseForTlqCalibration(false);
        params.setAutoCloseForTlqCheck(false);
    }
    // The controller goes first, while the printer it talks to still answers. The suite program is
    // dropped last, after everything that was started under it.
    void TearDown() override {
        controller.reset();
        if (printer) {
            printer->stop();
        }
        orv::test::stopUsingSuiteProgram();
    }

    // The tweak runs after the defaults are set, so it can override any of them, the address and
    // state included. The fatal assertion leaves only this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void startPrinter(const Tweak& tweak = {}) {
        printersim::PrinterConfig config;
        config.address = orv::test::loopbackAddress(9);
        config.model.device.state = 5;
        if (tweak) {
            tweak(config);
        }
        printer = std::make_unique<printersim::SimPrinter>(config);
        std::string error;
        ASSERT_TRUE(printer->start(&error)) << error;
    }

    // The controller launched with `args`; true when it got past the
    // command line.
    bool launch(const QStringList& args) {
        // The task data is made anew for each launch and has to exist first, because the
        // controller is constructed on it.
        task = std::make_unique<TaskDataManager>();
        RunnerEnvironment env;
        env.pluginPath = kPontrel;
        env.deviceUri = [](const std::string&) { return std::string(); };
        // Quitting only counts here and ends nothing. The test can therefore still look at the
        // windows afterwards and call finish() itself.
        env.quit = [this] { ++quits; };
        // The clock is passed as a plain pointer. It is declared before the controller in the
        // fixture, so it is destroyed after it.
        env.clock = &clock;
        controller = std::make_unique<MainController>(*task, env);
        // After a refusal the second launch step is skipped, but the controller stays alive, so
        // finish() can still make it post its notification.
        if (!controller->willFinishLaunching(args)) {
            return false;
        }
        controller->didFinishLaunching();
        return true;
    }

    // Ends the runner as the program does and hands back its finish.
    QVariantMap finish() {
        // The notification travels over the bus and comes back later, hence the wait. The wait
        // ends as soon as the list holds an entry, so a test with several passes must clear
        // finishes before each one or it would get the previous record. On a timeout the result is
        // an empty map, as back() on an empty vector is undefined.
        controller->willTerminate();
        EXPECT_TRUE(waitFor([&] { return !catcher->finishes.empty(); }));
        return catcher->finishes.empty() ? QVariantMap() : catcher->finishes.back();
    }

    ScriptedInteraction ui;
    orv::app::VirtualSleepClock clock;
    std::unique_ptr<FinishCatcher> catcher; // made once the application object exists
    std::unique_ptr<printersim::SimPrinter> printer;
    std::unique_ptr<TaskDataManager> task;
    std::unique_ptr<MainController> controller;
    int quits = 0;
};

} // namespace

TEST_F(RunnerSim, RefusedCommandLineQuitsAndStillFinishes) {
    const QStringList good = argv("IPv4", "127.0.0.9", "cal", "18");
    // Keeping 15 of the 17 entries drops "-paper" and its value, so the options that remain are
    // still in proper pairs.
    QStringList wrongCount = good.mid(0, 15);
    QStringList upperMode = good;
    // Index 12 is the value after "-mode". "cal" is accepted elsewhere in this file, so the
    // refusal shows that the case of the letters matters.
    upperMode[12] = "CAL";
    QStringList badGroup = good;
    badGroup[14] = "xx";
    for (const QStringList& args : {wrongCount, upperMode, badGroup}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        ui.clear();
        catcher->finishes.clear();
        quits = 0;
        EXPECT_FALSE(launch(args));
        ASSERT_EQ(ui.alertTexts(), QStringList{"WID628"});
        EXPECT_EQ(ui.shown()[0].type, 2);
        EXPECT_EQ(quits, 1);
        const QVariantMap info = finish();
        EXPECT_EQ(info.value(orv::app::AppsProcessType).toInt(), 1);
        // No pre-check ran, so there are no printer data to report. The finish must still carry a
        // record, and it is the blank one for 0.
        EXPECT_EQ(info.value(orv::app::AppsProcessCalibInfo).toByteArray(), blankCalibInfo(0));
    }
}

// A code other than 0 doesn't by itself end the runner: 11 still opens the confirmation window,
// with or without an alert. What every row keeps is that either the window is open and nothing has
// quit, or there is no visible window and exactly one quit. The paper is given in decimal on the
// command line and in hex in the simulator, so 18 is medium 0x12, and "18abc" is accepted as 18.
TEST_F(RunnerSim, PreCheckOutcomes) {
    const struct {
        const char* why;
        Tweak tweak;
        QString mode, paper, type, serial;
        int code;
        const char* alert; // "" none
        int alertType;
        int listState; // in the finish record, -1: the engine's record (0)
        bool window;
    } cases[] = {
        {"calibration", {}, "cal", "18", "IPv4", "SN-0042", 0, "", 0, 0, true},
        {"paper with trailing text", {}, "cal", "18abc", "IPv4", "SN-0042", 0, "", 0, 0, true},
        {"another medium asked for", {}, "cal", "41", "IPv4", "SN-0042", 15, "WID680", 0, 0, false},
        {"colour check ignores the paper", {}, "col", "abc", "IPv4", "SN-0042", 0, "", 0, 0, true},
        {"not the printer named", {}, "cal", "18", "IPv4", "SN-1", 3, "WID352", 2, 1, false},
        {"nothing loaded",
         [](auto& c) {
             // The loop takes each tray by reference, as changes to copies would leave the trays
             // loaded.
             for (auto& t : c.model.device.trays) {
                 t.loaded = 0;
             }
         },
         "cal", "18", "IPv4", "SN-0042", 4, "WID645", 2, 0, false},
        {"adjustment warning", [](auto& c) { c.model.control.calibrationAdjust = 1; }, "cal", "18",
         "IPv4", "SN-0042", 11, "WID379", 1, 0, true},
        {"adjustment, colour check: no alert",
         [](auto& c) { c.model.control.calibrationAdjust = 1; }, "col", "0", "IPv4", "SN-0042", 11,
         "", 0, 0, true},
        {"medium without any kind",
         [](auto& c) { printersim::setMediaInfoFlags(c.model.device, 0x12, 1, 0, 0); }, "cal", "18",
         "IPv4", "SN-0042", 9, "WID368", 2, 0, false},
        // An empty device URI: the plug-in cannot connect (8), so code 1.
        {"queue of an installed printer gone",
         {},
         "cal",
         "18",
         "System_Installed",
         "SN-0042",
         1,
         "WID352",
         2,
         1,
         false},
        {"colour check on a manual tray",
         [](auto& c) {
             // Replacing the whole list leaves the manual tray as the single one, so no other tray
             // can serve the colour check.
             c.model.device.trays = {{7, "Manual", 2, 7, 1, 0x0012, 0x0102, 2100, 2970, 0, 0}};
         },
         "col", "0", "IPv4", "SN-0042", 4, "WID353", 2, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each pass starts its printer on the same loopback address, so the previous one has to
        // release it first.
        if (printer) {
            printer->stop();
        }
        // The old controller must be gone before launch replaces the task data it was built on.
        controller.reset();
        ui.clear();
        catcher->finishes.clear();
        quits = 0;
        ASSERT_NO_FATAL_FAILURE(startPrinter(c.tweak));
        // The printer's address goes in as the name on the command line, which is why the printer
        // is started before the argument list is made.
        ASSERT_TRUE(launch(
            argv(c.type, QString::fromStdString(printer->address()), c.mode, c.paper, c.serial)));
        // The code is negative until the pre-check has ended. The wait can't test for a non-zero
        // value, since 0 is a valid outcome.
        ASSERT_TRUE(waitFor([&] { return controller->preCheckCode() >= 0; }));
        EXPECT_EQ(controller->preCheckCode(), c.code);
        if (*c.alert) {
            // The count is asserted first because the next lines index the lists. The text is
            // compared by its beginning, so an alert may carry more after its key.
            ASSERT_EQ(ui.alertTexts().size(), 1);
            EXPECT_TRUE(ui.alertTexts()[0].startsWith(c.alert)) << ui.alertTexts()[0].toStdString();
            EXPECT_EQ(ui.shown()[0].type, c.alertType);
        } else {
            EXPECT_TRUE(ui.alertTexts().isEmpty());
        }
        // The window may not exist at all in a refused case. The && makes a missing window and a
        // hidden one both count as false.
        EXPECT_EQ(controller->confirmWindow() && controller->confirmWindow()->isVisible(),
                  c.window);
        EXPECT_EQ(quits, c.window ? 0 : 1);
        EXPECT_FALSE(controller->connectionPanel()->isVisible());
        const QByteArray record = finish().value(orv::app::AppsProcessCalibInfo).toByteArray();
        // The size has to be right before an integer is read out of the record at a fixed offset.
        ASSERT_EQ(record.size(), 388);
        EXPECT_EQ(calibRecordInt(record, calib_record::kListState), c.listState);
    }
}

namespace {

// Every visible control lies inside its window.
void expectControlsInside(QWidget* window) {
    // findChildren goes down through all levels, so nested controls are checked as well. Hidden
    // widgets are skipped because they take no visible space, and those that are windows
    // themselves because they have their own place on the screen.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow()) {
            continue;
        }
        // A widget's own position is relative to its direct parent. Mapping its corner to the
        // window puts it in the same coordinates as window->rect(), which begins at 0, 0.
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window->rect().contains(r))
            << w->objectName().toStdString() << " lies outside its window";
    }
}

// The result of mkpath isn't looked at, because a directory that couldn't be made shows up as a
// failed save.
void keepPicture(QWidget* window, const QString& name) {
    const QString dir = qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/tamsel";
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + "/" + name + ".png")) << name.toStdString();
}

} // namespace

TEST_F(RunnerSim, CalibrationAndColourCheckRunThroughTheWindows) {
    const struct {
        QString mode;
        int kindItem;
        int executeType;
        const char* picture;
    } cases[] = {{"cal", 0, 145, "calibration"}, {"col", -1, 150, "colour-check"}};
    // With an empty table the built-in English texts appear, which is why this test expects whole
    // sentences where the others expect keys such as WID637.
    orv::app::installStringTable({}); // the windows as a person reads them
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        if (printer) {
            printer->stop();
        }
        controller.reset();
        ui.clear();
        catcher->finishes.clear();
        quits = 0;
        ASSERT_NO_FATAL_FAILURE(
            startPrinter([](auto& cfg) { cfg.model.control.progressStep = 50; }));
        ASSERT_TRUE(launch(argv("IPv4", QString::fromStdString(printer->address()), c.mode, "18")));
        ASSERT_TRUE(waitFor([&] { return controller->preCheckCode() >= 0; }));
        ConfirmWindow* confirm = controller->confirmWindow();
        ASSERT_TRUE(confirm && confirm->isVisible());
        expectControlsInside(confirm);
        keepPicture(confirm, QString("confirm-%1").arg(c.picture));
        // The answer is queued before the click that opens the check panel. The panel holds that
        // click until it is answered, and the timer fires inside the panel's own event loop.
        // Queued afterwards, it would never be reached. Capturing confirm by reference is fine,
        // since the timer fires before this scope is left.
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(confirm->checkPanel()->findChild<QPushButton*>("oPanelOKBtn"),
                              Qt::LeftButton);
        });
        QTest::mouseClick(confirm->findChild<QPushButton*>("oExecCalibrationBtn"), Qt::LeftButton);
        // The panel has been confirmed by the time the click returns, so the choice can be read
        // without a wait. The run itself goes on behind it.
        EXPECT_EQ(task->ExecuteTypeId, c.executeType);
        ProgressWindow* progress = controller->progressWindow();
        ASSERT_TRUE(progress);
        // condition() becomes 1 when the run has ended. Only then do the labels below hold their
        // final texts.
        ASSERT_TRUE(waitFor([&] { return progress->condition() == 1; }));
        EXPECT_TRUE(progress->isVisible());
        EXPECT_EQ(quits, 0) << "the window waits for the user";
        EXPECT_EQ(progress->findChild<QLabel*>("oTotalProgressTxtField")->text(), "100%");
        EXPECT_EQ(progress->findChild<QProgressBar*>("oTotalProgressBar")->value(), 100);
        if (c.mode == "col") {
            EXPECT_EQ(progress->findChild<QLabel*>("oStatusLabel")->text(),
                      "The colour check is finished.");
            EXPECT_EQ(progress->findChild<QLabel*>("oDeltaELabel")->text(), "Delta E: 1.20 OK");
        } else {
            EXPECT_EQ(progress->findChild<QLabel*>("oStatusLabel")->text(),
                      "The calibration is finished.");
        }
        expectControlsInside(progress);
        keepPicture(progress, QString("progress-%1").arg(c.picture));
        EXPECT_TRUE(ui.alertTexts().isEmpty());

        // The user closes the window: the runner quits with the printer's record.
        QTest::mouseClick(progress->findChild<QPushButton*>("oCancelBtn"), Qt::LeftButton);
        EXPECT_EQ(quits, 1);
        const QVariantMap info = finish();
        EXPECT_EQ(info.value(orv::app::AppsProcessType).toInt(), 1);
        EXPECT_EQ(info.value(orv::app::AppsProcessPrinterId).toString(), "P-7");
        const QByteArray record = info.value(orv::app::AppsProcessCalibInfo).toByteArray();

        // The same record made from the printer's own answers.
        ASSERT_TRUE(BDLWRAP_initProcAddressFromBunlde(kPontrel));
        {
            auto dvk = DVKOperator::create();
            ASSERT_TRUE(dvk);
            // The connection data hold a bare pointer into this string, so it needs a name that
            // lives as long as they do.
            const std::string address = printer->address();
            const s_prnConnectionInfo conn{"IPv4", address.c_str(), "", nullptr};
            ASSERT_EQ(dvk->createPrinterAddress(&conn), 0);
            s_calibration cal{};
            s_mit_media_info* table = nullptr;
            int32_t count = 0;
            // 0x12 is the 18 from the command line, now as a number.
            ASSERT_EQ(dvk->calibrationInfo(0x12, DVKOperator::langCode(), 1, true, &cal), 0);
            ASSERT_EQ(dvk->mitMediaInfo(&table, &count, true), 0);
            // The expected record is built from the table before disposeMitMediaInfo releases it.
            EXPECT_EQ(record, calibInfoToData(cal, table, count, 0x12));
            dvk->disposeMitMediaInfo();
            // The record keeps the two kinds of run apart: the type of a calibration is read at
            // byte 272, that of a colour check at byte 296.
            const int typeOffset = c.mode == "col" ? 296 : 272;
            EXPECT_EQ(calibRecordInt(record, size_t(typeOffset)), c.executeType);
        }
        // The block above has ended by now, so the operator that used the plug-in's functions is
        // destroyed before they are unbound.
        BDLWRAP_disposeProcAddressFromBunlde();
    }
}

TEST_F(RunnerSim, QuitFromTheConsoleClosesTheRunner) {
    ASSERT_NO_FATAL_FAILURE(startPrinter());
    ASSERT_TRUE(launch(argv("IPv4", QString::fromStdString(printer->address()), "cal", "18")));
    ASSERT_TRUE(waitFor([&] { return controller->preCheckCode() == 0; }));
    // The helper's path is registered before the helper starts, so its message can't arrive first.
    controller->quitListener()->addTrustedExecutable(NOTIFY_POSTER);
    // The console posts the quit and stays, so the runner can see who spoke.
    QProcess console;
    console.start(QStringLiteral(NOTIFY_POSTER), {"quit", "hold"});
    ASSERT_TRUE(console.waitForStarted(5000));
    // The outcome is kept and asserted only after the helper has been let go. A fatal assertion at
    // this point would leave the test with the helper still holding.
    const bool quit = waitFor([&] { return quits == 1; });
    console.closeWriteChannel();
    EXPECT_TRUE(console.waitForFinished(5000));
    ASSERT_TRUE(quit);
    EXPECT_FALSE(controller->confirmWindow()->isVisible());
    // The quit request only closed the window and counted a quit. The plug-in is unbound by
    // willTerminate, which finish() calls, so the next check depends on this line.
    finish();
    EXPECT_FALSE(BDLWRAP_acceptProcAddress()) << "the plug-in is unbound at the end";
}

TEST_F(RunnerSim, QuitDuringARunAsksAndStaysUntilTheRunHasEnded) {
    ASSERT_NO_FATAL_FAILURE(startPrinter([](auto& c) { c.model.control.progressStep = 10; }));
    ASSERT_TRUE(launch(argv("IPv4", QString::fromStdString(printer->address()), "cal", "18")));
    ASSERT_TRUE(waitFor([&] { return controller->preCheckCode() == 0; }));
    // At the run's second pause the user quits from the menu; the worker
    // goes on once the stop was confirmed.
    clock.setHook([&](size_t pause, std::chrono::milliseconds) {
        if (pause != 2) {
            return;
        }
        QMetaObject::invokeMethod(controller.get(), [&] {
            controller->progressWindow()->findChild<QAction*>("oQuitItem")->trigger();
        });
        // Holding the worker here keeps the run from ending before the user's answer. The sleeps
        // are real, since the virtual clock doesn't pass time. After 500 rounds of 10 ms, about 5
        // seconds, it goes on anyway, so a missing answer fails the test and doesn't hang it.
        for (int i = 0; i < 500 && task->isProceeding; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    ConfirmWindow* confirm = controller->confirmWindow();
    // As in the calibration test, the answer is queued first, because execAction doesn't return
    // until the panel has been closed.
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(confirm->checkPanel()->findChild<QPushButton*>("oPanelOKBtn"),
                          Qt::LeftButton);
    });
    confirm->execAction();
    ProgressWindow* progress = controller->progressWindow();
    ASSERT_TRUE(progress);
    ASSERT_TRUE(waitFor([&] { return progress->condition() == 1; }));
    // The quit was asked for while the run was going, so it could still take effect late. Waiting
    // past a tick in real time gives it the chance, and the checks below show it doesn't happen.
    QTest::qWait(400); // an observing tick
    EXPECT_EQ(ui.alertTexts(), QStringList{"WID387"}) << "the stop question first";
    EXPECT_EQ(quits, 0) << "the runner stays on the result";
    EXPECT_TRUE(progress->isVisible());
    // The text is that of a stopped calibration. No answer was scripted, so the default answer of
    // the scripted alerts counts as confirming the stop.
    EXPECT_EQ(progress->findChild<QLabel*>("oStatusLabel")->text(), "WID637");
    QTest::mouseClick(progress->findChild<QPushButton*>("oCancelBtn"), Qt::LeftButton);
    EXPECT_EQ(quits, 1);
}
