// The built wizard as the console starts it: a child process under the
// offscreen platform with the console's argument list, against a private
// scheduler's stand-in queue and a simulated printer, while a stand-in
// console owns the console's name. It posts its start; SIGTERM ends it
// through its terminate path: the finish is posted and no work folder stays.
#include "ac_apps_operator.h"
#include "ac_identifiers.h"
#include "ac_notifications.h"
#include "qt_test_process.h"
#include "qt_test_wait.h"
#include "start_up_refusal.h"
#include "test_support.h"
#include "ts_history_accessor.h"
#include "wizard_printer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

QCoreApplication& app() {
    return orv::test::processApplication<QCoreApplication>();
}

using orv::test::waitFor;

} // namespace

TEST(WizardSmoke, StartsThenSigtermFinishesAndLeavesNoWorkFolder) {
    ORV_REQUIRE_SERVICE("cupsd");
    ORV_REQUIRE_SERVICE("dbus");
    app();
    orv::test::WizardPrinter wizardPrinter;
    const std::string why = wizardPrinter.start(3, "wz_smoke_");
    ASSERT_TRUE(why.empty()) << why;
    const orv::test::StandinQueue& queue = *wizardPrinter.queue;

    struct Heard {
        QString name;
        QVariantMap info;
    };
    std::vector<Heard> heard;
    orv::app::DistributedNotificationListener listener;
    QObject::connect(&listener, &orv::app::DistributedNotificationListener::received,
                     [&](const QString& name, const QVariantMap& info, qint64) {
                         heard.push_back({name, info});
                     });
    QProcess console;
    console.start(QStringLiteral(NOTIFY_POSTER),
                  {"announce", QString::fromStdString(orv::app::MainUIAppIdentifier), "hold"});
    ASSERT_TRUE(console.waitForStarted(5000));
    ASSERT_TRUE(waitFor(
        [] { return orv::app::AppsOperator::isTargetAppRunning(orv::app::MainUIAppIdentifier); }));

    QProcess wizard;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ORVANE_DVK_STORAGE", QString::fromStdString(orv::test::makeTempDir("dvk")));
    wizard.setProcessEnvironment(env);
    wizard.setProcessChannelMode(QProcess::ForwardedChannels);
    wizard.start(QStringLiteral(WIZMORA_PROGRAM),
                 {"-f", QString::fromStdString(queue.name()), "-m", "m", "-l", "Lab"});
    ASSERT_TRUE(wizard.waitForStarted(5000));
    const qint64 pid = wizard.processId();
    auto from = [&](const std::string& name) -> const Heard* {
        for (const auto& h : heard) {
            if (h.info.value(orv::app::AppsProcessId).toLongLong() == pid &&
                h.name.toStdString() == name) {
                return &h;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return from(orv::app::StartTargetApplicationNotification); }));
    const Heard* start = from(orv::app::StartTargetApplicationNotification);
    EXPECT_EQ(start->info.value(orv::app::AppsProcessType).toInt(), 0);
    EXPECT_EQ(start->info.value(orv::app::AppsProcessPrinterId).toString().toStdString(),
              queue.name());
    // The work folder exists once the wizard is up.
    const fs::path workRoot = orv::taskstore::HistoryAccessor::storeRoot() + "/work";
    ASSERT_TRUE(waitFor([&] {
        std::error_code ec;
        return fs::is_directory(workRoot, ec) && !fs::is_empty(workRoot, ec);
    }));

    // And it has asked the printer for its media list (the window shows
    // once that has been read); SIGTERM may come before or after.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& e : wizardPrinter.printer->events()) {
            if (e.kind == printersim::SimEvent::Kind::Request) {
                return true;
            }
        }
        return false;
    }));
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(waitFor([&] { return from(orv::app::FinishTargetApplicationNotification); }));
    EXPECT_EQ(from(orv::app::FinishTargetApplicationNotification)
                  ->info.value(orv::app::AppsProcessPrinterId)
                  .toString()
                  .toStdString(),
              queue.name());
    ASSERT_TRUE(waitFor([&] { return wizard.state() == QProcess::NotRunning; }));
    EXPECT_EQ(wizard.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(wizard.exitCode(), 0);
    EXPECT_TRUE(fs::is_empty(workRoot)) << "the wizard's work folder is gone";
    console.closeWriteChannel();
    EXPECT_TRUE(waitFor([&] { return console.state() == QProcess::NotRunning; }));
}

// Started without its arguments the wizard refuses with an alert before its
// event loop runs; a SIGTERM while that is up (a logout) ends it.
TEST(WizardSmoke, SigtermEndsTheStartUpRefusal) {
    app();
    EXPECT_TRUE(orv::test::sigtermEndsStartUpRefusal(QStringLiteral(WIZMORA_PROGRAM)));
}
