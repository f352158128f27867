// The three programs' exit statuses as a caller reads them: each program
// of the built suite started as a process on a display of its own, where
// the test answers its alerts with the keyboard as a person would. A
// refusal or a failure ends with its own non-zero status, a job done with 0.
#include "ac_exit_status.h"
#include "qt_test_process.h"
#include "qt_test_wait.h"
#include "remote_keyboard.h"
#include "simPrinter.h"
#include "standin_console.h"
#include "suite_bundle.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

using orv::test::SuiteProgram;

namespace {

QString executable(SuiteProgram program, const char* name) {
    return QString::fromStdString(orv::test::suiteProgramPath(program)) + "/Contents/MacOS/" + name;
}

// The runner's arguments for a calibration on the printer at `address`
// with medium `paper` loaded.
QStringList runnerArguments(const std::string& address, const QString& paper) {
    return {"-id",       "P-1",
            "-type",     "IPv4",
            "-name",     QString::fromStdString(address),
            "-serial",   "SN-0042",
            "-devmodel", "Orvane Model A",
            "-mode",     "cal",
            "-group",    "sa",
            "-paper",    paper};
}

} // namespace

TEST(ExitStatus, RefusalsAndFailuresEndWithTheirOwnStatusAJobDoneWithZero) {
    ORV_REQUIRE_SERVICE("cupsd");
    ORV_REQUIRE_SERVICE("dbus");
    orv::test::processApplication<QCoreApplication>();
    const QString console = executable(SuiteProgram::Console, "Consolva");
    const QString wizard = executable(SuiteProgram::Wizard, "Wizmora");
    const QString runner = executable(SuiteProgram::Runner, "Tamsel");

    // An idle printer whose calibration is done at the first poll.
    printersim::PrinterConfig config;
    config.address = orv::test::loopbackAddress(3);
    config.model.device.state = 5;
    config.model.control.progressStep = 100;
    config.model.control.recordedCalibrationTypes = {{145, 1}};
    printersim::SimPrinter printer(config);
    std::string error;
    ASSERT_TRUE(printer.start(&error)) << error;
    const QString loaded = "18"; // the first roll
    QStringList fifteen = runnerArguments(config.address, loaded);
    fifteen.removeLast();
    fifteen.removeLast();

    const struct {
        const char* what;
        QString program;
        QStringList arguments;
        bool consoleRuns; // a console already holds the user's name
        int status;
    } cases[] = {
        {"the wizard refuses its command line",
         wizard,
         {"-f", "Q", "-m", "v", "-l", "Lab"},
         false,
         orv::app::kExitArgumentsRefused},
        {"the runner refuses its command line", runner, fifteen, false,
         orv::app::kExitArgumentsRefused},
        {"the wizard's printer is no print queue",
         wizard,
         {"-f", "no_such_queue", "-m", "m", "-l", "Lab"},
         false,
         orv::app::kExitStartFailed},
        {"the runner's printer has another medium loaded", runner,
         runnerArguments(config.address, "99"), false, orv::app::kExitRunFailed},
        {"a second console", console, {}, true, orv::app::kExitAlreadyRunning},
        {"the runner calibrates its printer", runner, runnerArguments(config.address, loaded),
         false, orv::app::kExitSuccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess holder;
        if (c.consoleRuns) {
            ASSERT_TRUE(orv::test::startStandInConsole(holder, QStringLiteral(NOTIFY_POSTER)));
        }
        const uint16_t port = orv::test::freePort();
        ASSERT_NE(port, 0);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", QStringLiteral("vnc:size=1024x768:port=%1").arg(port));
        env.insert("ORVANE_DVK_STORAGE", QString::fromStdString(orv::test::makeTempDir("dvk")));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(c.program, c.arguments);
        ASSERT_TRUE(program.waitForStarted(5000));

        // Return answers every alert and confirms every window, until the
        // program ends.
        orv::test::RemoteKeyboard keyboard;
        bool connected = false;
        const bool ended = orv::test::waitFor(
            [&] {
                if (program.state() == QProcess::NotRunning) {
                    return true;
                }
                if (!connected) {
                    connected = keyboard.connect(port, 200);
                } else {
                    keyboard.press(0xff0d);
                }
                QTest::qWait(150);
                return false;
            },
            60000);
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "the program did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status);
        if (c.consoleRuns) {
            holder.closeWriteChannel();
            EXPECT_TRUE(orv::test::waitFor([&] { return holder.state() == QProcess::NotRunning; }));
        }
    }
    printer.stop();
}
