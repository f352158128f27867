// The built console as a user starts it: it claims the console's bus name,
// a second start for the same user ends at once and leaves the first alone,
// and SIGTERM ends the first through its quit rules, freeing the name. A
// SIGTERM while it reads printers that never answer ends it once the read
// under way has timed out, cleanly, without reading the others.
#include "ac_apps_operator.h"
#include "ac_exit_status.h"
#include "ac_identifiers.h"
#include "qt_test_process.h"
#include "qt_test_wait.h"
#include "simPrinter.h"
#include "suite_bundle.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace {

QCoreApplication& app() {
    return orv::test::processApplication<QCoreApplication>();
}

using orv::test::waitFor;

QString consoleProgram() {
    return QString::fromStdString(orv::test::suiteProgramPath(orv::test::SuiteProgram::Console) +
                                  "/Contents/MacOS/Consolva");
}

// The console's printer list under `dataHome`: network printers of the
// shipped model at `addresses`.
void writePrinterList(const std::string& dataHome, const std::vector<std::string>& addresses) {
    const std::string folder = dataHome + "/com.orvane/Orvane/LmxQVCA/ManagedPrinters";
    std::filesystem::create_directories(folder);
    std::ofstream out(folder + "/managed_printers.xml");
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<OrvaneLmxQVCAPrinters version=\"1.0\">\n <managed_printer os=\"MacOS\">\n";
    for (size_t i = 0; i < addresses.size(); ++i) {
        out << "  <printer connection_type=\"IPv4\">\n"
            << "   <printer_name>Lmx T7200 " << i + 1 << "</printer_name>\n"
            << "   <model_name>Lmx T7200</model_name>\n"
            << "   <serial_number>SN-" << i + 1 << "</serial_number>\n"
            << "   <connection_address>" << addresses[i] << "</connection_address>\n"
            << "  </printer>\n";
    }
    out << " </managed_printer>\n</OrvaneLmxQVCAPrinters>\n";
}

bool anyRequest(const printersim::SimPrinter& p) {
    for (const auto& e : p.events()) {
        if (e.kind == printersim::SimEvent::Kind::Request) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(ConsoleSmoke, OnePerUserAndEndsOnSigterm) {
    ORV_REQUIRE_SERVICE("dbus");
    app();
    using orv::app::AppsOperator;
    const QString program = consoleProgram();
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
    EXPECT_EQ(orv::app::kExitAlreadyRunning, second.exitCode());
    EXPECT_TRUE(second.readAllStandardError().contains("another console runs"));
    EXPECT_EQ(QProcess::Running, first.state()) << "the first console stays";

    first.terminate(); // SIGTERM
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(QProcess::NormalExit, first.exitStatus());
    EXPECT_EQ(0, first.exitCode());
    EXPECT_TRUE(
        waitFor([] { return !AppsOperator::isTargetAppRunning(orv::app::MainUIAppIdentifier); }));
}

TEST(ConsoleSmoke, SigtermDuringTheWalkEndsAfterTheReadUnderWay) {
    ORV_REQUIRE_SERVICE("dbus");
    app();
    using orv::app::AppsOperator;
    ASSERT_TRUE(
        waitFor([] { return !AppsOperator::isTargetAppRunning(orv::app::MainUIAppIdentifier); }));
    // Three printers that take every request and answer none.
    std::vector<std::unique_ptr<printersim::SimPrinter>> printers;
    std::vector<std::string> addresses;
    for (int host : {21, 22, 23}) {
        printersim::PrinterConfig config;
        config.address = orv::test::loopbackAddress(host);
        config.faults = {{.kind = printersim::FaultRule::Kind::DropReply, .count = -1}};
        printers.push_back(std::make_unique<printersim::SimPrinter>(config));
        std::string why;
        ASSERT_TRUE(printers.back()->start(&why)) << why;
        addresses.push_back(config.address);
    }
    const std::string data = orv::test::makeTempDir("data");
    writePrinterList(data, addresses);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", QString::fromStdString(data));
    env.insert("ORVANE_DVK_STORAGE", QString::fromStdString(orv::test::makeTempDir("dvk")));
    // Each unanswered exchange gives up after a second.
    env.insert("ORVANE_HRMP_TIMING", "100,50");
    QProcess console;
    console.setProcessEnvironment(env);
    console.start(consoleProgram(), {});
    ASSERT_TRUE(console.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] {
        for (const auto& p : printers) {
            if (anyRequest(*p)) {
                return true;
            }
        }
        return false;
    })) << console.readAllStandardError().toStdString();
    std::vector<bool> readBefore;
    for (const auto& p : printers) {
        readBefore.push_back(anyRequest(*p));
    }
    ASSERT_EQ(1, std::count(readBefore.begin(), readBefore.end(), true));

    console.terminate(); // SIGTERM
    // Reading all three takes the unfixed console minutes; the one read
    // under way takes seconds.
    ASSERT_TRUE(console.waitForFinished(60000)) << "still reading";
    const std::string errors = console.readAllStandardError().toStdString();
    EXPECT_EQ(QProcess::NormalExit, console.exitStatus());
    EXPECT_EQ(0, console.exitCode()) << errors;
    EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
    EXPECT_EQ(std::string::npos, errors.find("runtime error")) << errors;
    for (size_t i = 0; i < printers.size(); ++i) {
        EXPECT_EQ(readBefore[i], anyRequest(*printers[i])) << "printer " << i + 1;
    }
    for (auto& p : printers) {
        p->stop();
    }
}
