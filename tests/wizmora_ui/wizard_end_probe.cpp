// The wizard program with a person's run set up in it: started with an
// ending word and then the wizard's own command line, it runs as the built
// wizard does (its main, its window, its quit path and SIGTERM handling,
// the built suite's bundle) and, once the main window shows, runs the
// measurement of the end-to-end runs' task against the printer of the
// queue, then ends it one way:
//   ok         OK in the progress window once the run has finished;
//   autoclose  the window's automatic close is on;
//   failed     the printer's question before the run is answered "stop";
//   sigterm    prints "finished" once the run has ended; SIGTERM comes
//              from the test;
//   quit       the Quit menu item as the run starts: the stop question is
//              answered "stop", then OK in the window.
// The process ends only as the wizard ends it.
#include "ac_error_dialog.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "run_data_managers.h"
#include "run_sim_support.h"
#include "scripted_interaction.h"
#include "suite_bundle.h"
#include "wizmora_ui/wz_main_controller.h"
#include "wizmora_ui/wz_page_shell.h"
#include "wizmora_ui/wz_progress_view.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace orv::wizard;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: wizard_end_probe ok|autoclose|failed|sigterm|quit <wizard args>\n");
        return 64;
    }
    const std::string ending = argv[1];
    std::string why;
    if (!orv::test::useSuiteProgram(orv::test::SuiteProgram::Wizard, &why)) {
        std::fprintf(stderr, "wizard_end_probe: %s\n", why.c_str());
        return 64;
    }
    orv::test::ScriptedInteraction ui;
    ui.onShown([](const orv::test::Shown& s) {
        std::printf("shown: %s\n", s.text.toUtf8().constData());
        std::fflush(stdout);
    });
    if (ending == "failed") {
        ui.answerAlerts({orv::app::kAlertSecondButtonReturn});
    }
    orv::app::VirtualSleepClock clock;

    // The wizard sees its own command line: the program path, then its
    // arguments.
    argv[1] = argv[0];
    return wizardMain(argc - 1, argv + 1, [&](MainController& c) {
        orv::app::ExternalParamManager params;
        params.setAutoCloseForTlqCheck(ending == "autoclose");
        params.setIsCompleateNotifyForMeasure(false);
        QObject::connect(&c, &MainController::mainWindowShown, &c, [&] {
            const std::string printer =
                orv::wizmora::TaskDataManager::sharedDataManager().PrinterId();
            orv::test::prepareRunTask(c.workFolder(), printer);
            ProgressViewController* progress = c.progress();
            progress->setSleepClock(&clock);
            progress->setRunFactory([&c, &clock] {
                return makeSequencerRun(c.deviceOperator(), c.chartMaker(), &clock);
            });
            auto* watch = new QTimer(progress);
            QObject::connect(watch, &QTimer::timeout, progress, [&, progress, watch] {
                if (progress->condition() != 1) {
                    return;
                }
                watch->stop();
                std::printf("finished\n");
                std::fflush(stdout);
                if (ending == "ok" || ending == "quit") {
                    QTest::mouseClick(progress->window()->findChild<QPushButton*>("oCancelBtn"),
                                      Qt::LeftButton);
                }
            });
            watch->start(50);
            c.shell()->startProgress();
            if (ending == "quit") {
                QTimer::singleShot(
                    0, &c, [&c] { c.mainWindow()->findChild<QAction*>("oQuitItem")->trigger(); });
            }
        });
    });
}
