// The built console as a user starts it: it claims the console's bus name,
// a second start for the same user ends at once and leaves the first alone,
// and SIGTERM ends the first through its quit rules, freeing the name.
#include "ac_apps_operator.h"
#include "ac_identifiers.h"
#include "qt_test_process.h"
#include "qt_test_wait.h"
#include "suite_bundle.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <functional>

namespace {

QCoreApplication& app() {
    return orv::test::processApplication<QCoreApplication>();
}

using orv::test::waitFor;

} // namespace

TEST(ConsoleSmoke, OnePerUserAndEndsOnSigterm) {
    ORV_REQUIRE_SERVICE("dbus");
    app();
    using orv::app::AppsOperator;
    const QString program = QString::fromStdString(
        orv::test::suiteProgramPath(orv::test::SuiteProgram::Console) + "/Contents/MacOS/Consolva");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    ASSERT_TRUE(
        waitFor([] { return !AppsOperator::isTargetAppRunning(orv::app::MainUIAppIdentifier); }));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // An empty printer list: nothing to read, nothing to wait for.
    env.insert("XDG_DATA_HOME", QString::fromStdString(orv::test::makeTempDir("data")));
    env.insert("ORVANE_DVK_STORAGE", QString::fromStdString(orv::test::makeTempDir("dvk")));
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(waitFor([] {
        return AppsOperator::isTargetAppRunning(orv::app::MainUIAppIdentifier);
    })) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(QProcess::NormalExit, second.exitStatus());
    EXPECT_EQ(0, second.exitCode());
    EXPECT_TRUE(second.readAllStandardError().contains("another console runs"));
    EXPECT_EQ(QProcess::Running, first.state()) << "the first console stays";

    first.terminate(); // SIGTERM
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(QProcess::NormalExit, first.exitStatus());
    EXPECT_EQ(0, first.exitCode());
    EXPECT_TRUE(
        waitFor([] { return !AppsOperator::isTargetAppRunning(orv::app::MainUIAppIdentifier); }));
}
