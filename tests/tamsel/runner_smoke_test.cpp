// The built runner as the console starts it: a child process under the
// offscreen platform, against a simulated printer, while a stand-in console
// owns the console's name. It posts its start; SIGTERM ends it through its
// terminate path, which posts the finish with a 388-byte record.
#include "ac_apps_operator.h"
#include "ac_identifiers.h"
#include "ac_notifications.h"
#include "qt_test_process.h"
#include "qt_test_wait.h"
#include "simPrinter.h"
#include "start_up_refusal.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <functional>

namespace {

QCoreApplication& app() {
    return orv::test::processApplication<QCoreApplication>();
}

using orv::test::waitFor;

} // namespace

TEST(RunnerSmoke, StartsOnlyWhileTheConsoleRunsAndFinishesOnSigtermAlways) {
    ORV_REQUIRE_SERVICE("dbus");
    app();
    printersim::PrinterConfig config;
    config.address = orv::test::loopbackAddress(11);
    config.model.device.state = 5;
    printersim::SimPrinter printer(config);
    std::string error;
    ASSERT_TRUE(printer.start(&error)) << error;

    struct Heard {
        QString name;
        QVariantMap info;
        qint64 pid;
    };
    std::vector<Heard> heard;
    orv::app::DistributedNotificationListener listener;
    QObject::connect(&listener, &orv::app::DistributedNotificationListener::received,
                     [&](const QString& name, const QVariantMap& info, qint64 pid) {
                         heard.push_back({name, info, pid});
                     });

    for (bool withConsole : {true, false}) {
        SCOPED_TRACE(withConsole ? "console runs" : "no console");
        heard.clear();
        QProcess console;
        if (withConsole) {
            console.start(
                QStringLiteral(NOTIFY_POSTER),
                {"announce", QString::fromStdString(orv::app::MainUIAppIdentifier), "hold"});
            ASSERT_TRUE(console.waitForStarted(5000));
            ASSERT_TRUE(waitFor([] {
                return orv::app::AppsOperator::isTargetAppRunning(orv::app::MainUIAppIdentifier);
            }));
        }

        // The last runner's name is gone before the next one starts.
        ASSERT_TRUE(waitFor([] {
            return !orv::app::AppsOperator::isTargetAppRunning(orv::app::ColCalibAppIdentifier);
        }));
        QProcess runner;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORVANE_DVK_STORAGE", QString::fromStdString(orv::test::makeTempDir("dvk")));
        runner.setProcessEnvironment(env);
        runner.setProcessChannelMode(QProcess::ForwardedChannels);
        runner.start(QStringLiteral(TAMSEL_PROGRAM),
                     {"-id", "P-9", "-type", "IPv4", "-name",
                      QString::fromStdString(config.address), "-serial", "SN-0042", "-devmodel",
                      "Orvane Model A", "-mode", "cal", "-group", "sa", "-paper", "18"});
        ASSERT_TRUE(runner.waitForStarted(5000));
        const qint64 pid = runner.processId();
        auto from = [&](const std::string& name) {
            for (const auto& h : heard) {
                // The dictionary names the process; the bus may no longer know
                // the sender of a finish posted just before the runner ended.
                if (h.info.value(orv::app::AppsProcessId).toLongLong() == pid &&
                    (h.pid == pid || h.pid == -1) && h.name.toStdString() == name) {
                    return &h;
                }
            }
            return static_cast<const Heard*>(nullptr);
        };
        // The runner is up once its own name is on the bus.
        ASSERT_TRUE(waitFor([] {
            return orv::app::AppsOperator::isTargetAppRunning(orv::app::ColCalibAppIdentifier);
        }));
        if (withConsole) {
            ASSERT_TRUE(
                waitFor([&] { return from(orv::app::StartTargetApplicationNotification); }));
            const Heard* start = from(orv::app::StartTargetApplicationNotification);
            EXPECT_EQ(start->info.value(orv::app::AppsProcessType).toInt(), 1);
            EXPECT_EQ(start->info.value(orv::app::AppsProcessPrinterId).toString(), "P-9");
        }

        ::kill(pid_t(pid), SIGTERM);
        ASSERT_TRUE(waitFor([&] { return from(orv::app::FinishTargetApplicationNotification); }));
        const Heard* finish = from(orv::app::FinishTargetApplicationNotification);
        EXPECT_EQ(finish->info.value(orv::app::AppsProcessType).toInt(), 1);
        EXPECT_EQ(finish->info.value(orv::app::AppsProcessPrinterId).toString(), "P-9");
        EXPECT_EQ(finish->info.value(orv::app::AppsProcessCalibInfo).toByteArray().size(), 388);
        ASSERT_TRUE(waitFor([&] { return runner.state() == QProcess::NotRunning; }));
        EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(runner.exitCode(), 0);

        EXPECT_EQ(from(orv::app::StartTargetApplicationNotification) != nullptr, withConsole);
        if (withConsole) {
            console.closeWriteChannel();
            EXPECT_TRUE(waitFor([&] { return console.state() == QProcess::NotRunning; }));
        }
    }
    printer.stop();
}

// Started without its arguments the runner refuses with an alert before its
// event loop runs; a SIGTERM while that is up (a logout) ends it through its
// own path, not the signal's default.
TEST(RunnerSmoke, SigtermEndsTheStartUpRefusal) {
    app();
    EXPECT_TRUE(orv::test::sigtermEndsStartUpRefusal(QStringLiteral(TAMSEL_PROGRAM)));
}
