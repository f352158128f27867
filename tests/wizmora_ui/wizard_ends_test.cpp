// Every way a measurement run in the wizard ends, with the wizard's own
// ending: the wizard program runs as a process (on a private X display
// under Qt's xcb platform, and offscreen) with a run set up in it against
// a printer behind a queue of the private scheduler, while a stand-in
// console holds the console's name. Each end must end the process with its
// exit status, post the finish the console waits for and leave no work
// folder.
#include "ac_apps_operator.h"
#include "ac_exit_status.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "ac_notifications.h"
#include "qt_test_process.h"
#include "qt_test_wait.h"
#include "run_sim_support.h"
#include "standin_console.h"
#include "test_support.h"
#include "ts_history_accessor.h"
#include "wizard_printer.h"
#include "xvfb_display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <csignal>
#include <filesystem>

namespace fs = std::filesystem;
using orv::test::waitFor;

TEST(WizardEnds, EveryEndOfARunEndsTheProcess) {
    ORV_REQUIRE_SERVICE("cupsd");
    ORV_REQUIRE_SERVICE("dbus");
    orv::test::processApplication<QCoreApplication>();
    orv::test::XvfbDisplay display;
    std::string why;
    ASSERT_TRUE(display.start(&why)) << why;

    // The pid is the one carried in the notification's info; a missing entry reads as 0, which
    // matches no started wizard.
    struct Heard {
        QString name;
        qint64 pid;
    };
    // Declared before the listener, so it outlives the handler that holds it by reference. It
    // keeps growing across rows.
    std::vector<Heard> heard;
    orv::app::DistributedNotificationListener listener;
    QObject::connect(&listener, &orv::app::DistributedNotificationListener::received,
                     [&](const QString& name, const QVariantMap& info, qint64) {
                         heard.push_back({name, info.value(orv::app::AppsProcessId).toLongLong()});
                     });
    QProcess console;
    ASSERT_TRUE(orv::test::startStandInConsole(console, QStringLiteral(NOTIFY_POSTER)));

    const struct {
        const char* ending;
        const char* platform;
        bool paperLoaded;  // without paper the printer asks first
        // A key for localizedString, not the text the probe prints.
        const char* asked; // the one question the person answers, if any
        int status;
    } cases[] = {
        {"ok", "xcb", true, nullptr, orv::app::kExitSuccess},
        {"ok", "offscreen", true, nullptr, orv::app::kExitSuccess},
        {"autoclose", "xcb", true, nullptr, orv::app::kExitSuccess},
        {"failed", "xcb", false, "WID353", orv::app::kExitRunFailed},
        {"failed", "offscreen", false, "WID353", orv::app::kExitRunFailed},
        {"sigterm", "xcb", true, nullptr, orv::app::kExitSuccess},
        {"quit", "xcb", true, "WID320", orv::app::kExitSuccess},
    };
    // Each row takes its own loopback host: the seven rows use 40 to 46.
    int host = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ending) + " on " + c.platform);
        // Scoped to the row: the queue name is the prefix plus this test's pid, so it repeats, and
        // the destructor drops the old queue before the next row makes its own.
        orv::test::WizardPrinter wizardPrinter;
        why = wizardPrinter.start(host++, "wz_ends_", [&](printersim::PrinterConfig& config) {
            config.model.jobs.jobs.clear();
            config.model.polls.advance = printersim::PollScript::Advance::Manual;
            printersim::PollStep ready = orv::test::readyToMeasure();
            ready.loadStatus = c.paperLoaded ? 1 : 0;
            config.model.polls.steps = {ready};
            config.model.measure.printingState = 7;
        });
        ASSERT_TRUE(why.empty()) << why;

        QProcess wizard;
        // Copied only after the printer's start(), which sets ORVANE_MAKER_ROOT and
        // ORVANE_DVK_STORAGE in this process for the child to inherit.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", c.platform);
        env.insert("DISPLAY", QString::fromStdString(display.name()));
        wizard.setProcessEnvironment(env);
        // Only standard error passes through; standard output stays readable here and free of log
        // lines, as it is compared exactly below.
        wizard.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QByteArray said;
        QObject::connect(&wizard, &QProcess::readyReadStandardOutput,
                         [&] { said += wizard.readAllStandardOutput(); });
        wizard.start(QStringLiteral(WIZARD_END_PROBE),
                     {c.ending, "-f", QString::fromStdString(wizardPrinter.queue->name()), "-m",
                      "m", "-l", "Lab"});
        ASSERT_TRUE(wizard.waitForStarted(5000));
        // Read while the child runs, since QProcess gives 0 once it has ended.
        const qint64 pid = wizard.processId();

        // In this row the probe clicks nothing, so the wizard waits with its run over until the
        // signal comes.
        if (std::string(c.ending) == "sigterm") {
            ASSERT_TRUE(waitFor([&] { return said.contains("finished\n"); }, 60000))
                << said.toStdString();
            ::kill(pid_t(pid), SIGTERM);
        }
        // The result is kept so that a stuck wizard is killed before the assertion leaves the
        // test.
        const bool ended = waitFor([&] { return wizard.state() == QProcess::NotRunning; }, 60000);
        if (!ended) {
            wizard.kill();
            wizard.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "the wizard did not end; it said:\n" << said.toStdString();
        EXPECT_TRUE(said.contains("finished\n")) << said.toStdString();
        const QByteArray questions =
            c.asked ? "shown: " + orv::app::localizedString(c.asked).toUtf8() + "\n" : "";
        // replace() edits `said` in place, so the check for "finished" has to come first. For
        // "failed", "shown: <text>\nfinished\n" shrinks to "shown: <text>\n"; a second or
        // unexpected question would break the match.
        EXPECT_EQ(said.replace("finished\n", ""), questions);
        EXPECT_EQ(wizard.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(wizard.exitCode(), c.status);
        // The notification travels apart from the process's end and may arrive later, hence the
        // wait. Matching the pid keeps an earlier row's finish from counting.
        EXPECT_TRUE(waitFor([&] {
            return std::any_of(heard.begin(), heard.end(), [&](const Heard& h) {
                return h.pid == pid &&
                       h.name.toStdString() == orv::app::FinishTargetApplicationNotification;
            });
        })) << "the console never hears the wizard finish";
        const fs::path workRoot = orv::taskstore::HistoryAccessor::storeRoot() + "/work";
        // The root itself may remain if empty; exists() goes first because is_empty() throws on a
        // missing path.
        EXPECT_TRUE(!fs::exists(workRoot) || fs::is_empty(workRoot)) << "a work folder stays";
    }
    // End of input is what lets the console go, so it holds its name until the last row is done.
    console.closeWriteChannel();
    EXPECT_TRUE(waitFor([&] { return console.state() == QProcess::NotRunning; }));
}
