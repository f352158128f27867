// The console's views start the suite's real companions: the built wizard
// and calibration runner of build/suite, as child processes, for printers
// the console read from simulated printers on this test's own network. A
// print queue of the private scheduler (the stand-in driver pointing at a
// simulated printer) is the queue printer; another simulated printer is an
// IPv4 printer. Checked: each companion's argument vector as the kernel
// holds it, its pid handed to the companion list, that it talks to its
// printer, and, for a calibration the real runner carries out (its windows
// answered with the keyboard through its own display server), that the
// record it sends back is what the printer itself reports afterwards.
//
// The test process is the console here: it owns the console's bus name and
// adopts the companions (a child subreaper), so it can end and reap each.

#include "ac_apps_operator.h"
#include "ac_bdl_loader.h"
#include "ac_dvk_operator.h"
#include "ac_identifiers.h"
#include "console_ui_fixture.h"
#include "consolva_ui/cv_companion_launch.h"
#include "consolva_ui/cv_management_view.h"
#include "consolva_ui/cv_measurement_view.h"
#include "consolva_ui/cv_view_support.h"
#include "qt_test_wait.h"
#include "registry/rg_dvk_mediator.h"
#include "registry/rg_dvk_thread_procs.h"
#include "remote_keyboard.h"
#include "simPrinter.h"
#include "suite_bundle.h"
#include "wizard_printer.h"
#include "xvfb_display.h"

#include <QDBusConnection>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;
namespace fs = std::filesystem;

namespace {

// The processes whose parent is this process (the companions are adopted).
std::vector<pid_t> children() {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        QFile stat(QString::fromStdString(e.path().string() + "/stat"));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1].toInt() == getpid()) {
            out.push_back(pid_t(std::stoi(name)));
        }
    }
    return out;
}

// A process's argument vector as the kernel holds it.
QStringList commandLine(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    QStringList args;
    if (!f.open(QIODevice::ReadOnly)) {
        return args;
    }
    const QByteArray bytes = f.readAll();
    for (const QByteArray& a : bytes.split('\0')) {
        args << QString::fromUtf8(a);
    }
    args.removeLast(); // after the last NUL
    return args;
}

// Requests the simulated printer has answered so far.
size_t requestCount(const printersim::SimPrinter& printer) {
    size_t n = 0;
    for (const auto& e : printer.events()) {
        n += e.kind == printersim::SimEvent::Kind::Request ? 1 : 0;
    }
    return n;
}

class RealCompanions : public ConsoleUiTest {
protected:
    void SetUp() override {
        ORV_REQUIRE_SERVICE("cupsd");
        ORV_REQUIRE_SERVICE("dbus");
        ConsoleUiTest::SetUp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        // Companions started detached are adopted by this process.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        const std::string suite = orv::test::suiteProgramPath(orv::test::SuiteProgram::Console);
        ASSERT_TRUE(fs::is_directory(suite)) << suite << " (is the suite built?)";
        contents_ = QString::fromStdString(suite) + "/Contents";
        suite_ = app::AppContext{suite, app::MainUIAppIdentifier};
        // The companions tell a running console about themselves.
        ASSERT_TRUE(app::AppsOperator::announceRunning(suite_));
        ASSERT_TRUE(BDLWRAP_initProcAddressFromBunlde(ORVANE_TEST_PONTREL));
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);

        // The queue printer: the stand-in driver's queue of the private
        // scheduler, the registry reading the system's queues as the console does.
        const std::string why = queuePrinter_.start(2, "cv_e2e_", [](printersim::PrinterConfig& c) {
            c.model.device.location = "Room 2; $(touch x) & 'B'";
        });
        ASSERT_TRUE(why.empty()) << why;
        RegistryServices s = services();
        s.queues = nullptr;
        s.queueAddress = nullptr;
        reg_ = std::make_unique<QVCAPrinterManager>(s);

        apps_ = std::make_unique<app::AppsOperator>(suite_);
        ctx_.registry = reg_.get();
        ctx_.apps = apps_.get();
        ctx_.app = suite_;
        ctx_.selectedPrinterId = [this] { return selected_; };
        ctx_.selectedOutlineItem = [this] { return outlineItemOf(*reg_, selected_); };
        management_ = std::make_unique<ManagementViewController>(ctx_);
        measurement_ = std::make_unique<MeasurementViewController>(ctx_);
        management_->setMeasurementViewController(measurement_.get());
        measurement_->setManagementViewController(management_.get());
    }

    void TearDown() override {
        // No companion outlives the test: end, then reap, every adopted one.
        for (pid_t pid : children()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        EXPECT_TRUE(children().empty());
        management_.reset();
        measurement_.reset();
        apps_.reset();
        reg_.reset();
        runnerPrinter_.reset();
        BDLWRAP_disposeProcAddressFromBunlde();
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        ConsoleUiTest::TearDown();
    }

    // What the console's walk reads of a printer: identity, loaded medium,
    // calibration history; the printer is then usable (list state 0).
    static void readPrinter(QVCAPrinterManager& registry, const QString& id) {
        auto op = app::DVKOperator::create();
        ASSERT_TRUE(op);
        DVKThreadProcs procs(registry);
        ASSERT_TRUE(procs.createAddress(op.get(), id));
        DVKMediator m(op.get(), id, registry);
        ASSERT_EQ(m.openAdminPort(), kMediatorOk);
        EXPECT_EQ(m.printerBasicInfo(false), kMediatorOk);
        EXPECT_EQ(m.loadedMediaType(false), kMediatorOk);
        EXPECT_EQ(m.calibrationHistory(false), kMediatorOk);
        m.closeAdminPort();
        registry.setPrinterListState(0, id);
    }

    // An idle IPv4 printer with a roll loaded whose calibration is done at
    // the first poll, in the registry as the console's walk left it and
    // selected. Its scenario and managed-printer record.
    void startRunnerPrinter(printersim::PrinterConfig* config, QVariantMap* record) {
        config->address = orv::test::loopbackAddress(3);
        config->model.device.state = 5;
        config->model.control.progressStep = 100; // done at the first poll
        // A spectrophotometer calibration of the medium itself.
        config->model.control.recordedCalibrationTypes = {{145, 1}};
        runnerPrinter_ = std::make_unique<printersim::SimPrinter>(*config);
        std::string error;
        ASSERT_TRUE(runnerPrinter_->start(&error)) << error;
        const printersim::DeviceFacts& facts = config->model.device;
        *record = {{kPM_FriendlyNameKey, ""},
                   {kPM_ConnectionTypeKey, kPM_ConTypeNameIPv4},
                   {kPM_ModelNameKey, QString::fromStdString(facts.modelName)},
                   {kPM_SerialNumberKey, QString::fromStdString(facts.deviceNumber)},
                   {kPM_ConnectionAddressKey, QString::fromStdString(config->address)}};
        selected_ = reg_->appendManagementPrinter(*record);
        ASSERT_NO_FATAL_FAILURE(readPrinter(*reg_, selected_));
    }

    // The companion of `type` this view started: started detached, adopted
    // by this process, announced on the bus. Its pid.
    qint64 startedCompanion(int type) {
        qint64 pid = 0;
        EXPECT_TRUE(orv::test::waitFor([&] {
            for (const QVariantMap& d : apps_->appsDicts()) {
                if (d.value(app::AppsProcessType).toInt() == type) {
                    pid = d.value(app::AppsProcessId).toLongLong();
                }
            }
            return pid != 0;
        })) << "no start heard from the companion";
        const std::vector<pid_t> adopted = children();
        EXPECT_NE(std::find(adopted.begin(), adopted.end(), pid_t(pid)), adopted.end())
            << "not a process this console started";
        EXPECT_TRUE(apps_->isLaunchedProcess(pid)) << "pid not handed to the companion list";
        return pid;
    }

    // Ends a companion as a session logout does and reaps it: it posts its
    // finish on the way out.
    void endCompanion(qint64 pid) {
        ::kill(pid_t(pid), SIGTERM);
        int status = 0;
        const bool ended = orv::test::waitFor(
            [&] { return ::waitpid(pid_t(pid), &status, WNOHANG) == pid_t(pid); });
        EXPECT_TRUE(ended) << pid << " did not end on SIGTERM";
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    QString contents_;
    app::AppContext suite_;
    orv::test::WizardPrinter queuePrinter_;
    std::unique_ptr<printersim::SimPrinter> runnerPrinter_;
    std::unique_ptr<QVCAPrinterManager> reg_;
    QString selected_;
    std::unique_ptr<app::AppsOperator> apps_;
    ConsoleViewContext ctx_;
    std::unique_ptr<ManagementViewController> management_;
    std::unique_ptr<MeasurementViewController> measurement_;
};

TEST_F(RealCompanions, TheViewsStartTheWizardAndTheRunnerForAQueuePrinter) {
    const QString queue = QString::fromStdString(queuePrinter_.queue->name());
    selected_ = reg_->appendManagementPrinter({{kPM_FriendlyNameKey, queue},
                                               {kPM_ConnectionTypeKey, kPM_ConTypeNameSystem},
                                               {kPM_ModelNameKey, "Lmx T7200"}});
    ASSERT_EQ(selected_, queue);
    ASSERT_EQ(reg_->printerUri(queue),
              "lpd://" + QString::fromStdString(queuePrinter_.printer->address()) + "/")
        << "the queue as the private scheduler lists it";
    ASSERT_NO_FATAL_FAILURE(readPrinter(*reg_, queue));
    const QString location =
        reg_->PrinterBasicInformation(queue).value(kPM_PbLocationkey).toString();
    ASSERT_EQ(location, "Room 2; $(touch x) & 'B'");
    measurement_->refreshFromRegistry();
    management_->refreshFromRegistry();
    auto* chart = child<QPushButton>(measurement_.get(), "oChartMeasureBtn");
    auto* check = child<QPushButton>(measurement_.get(), "oExecColorCheckBtn");
    ASSERT_TRUE(chart->isEnabled() && check->isEnabled());

    // The wizard: exactly its six arguments; it reads the printer's media.
    size_t before = requestCount(*queuePrinter_.printer);
    QTest::mouseClick(chart, Qt::LeftButton);
    EXPECT_TRUE(ui_.alertTexts().isEmpty()) << ui_.alertTexts().join(',').toStdString();
    const qint64 wizard = startedCompanion(app::kProcessTypeWizard);
    ASSERT_GT(wizard, 0);
    EXPECT_EQ(commandLine(wizard),
              (QStringList{contents_ + "/Wizmora/Wizmora.app/Contents/MacOS/Wizmora", "-f", queue,
                           "-m", "m", "-l", location}));
    EXPECT_TRUE(orv::test::waitFor([&] { return requestCount(*queuePrinter_.printer) > before; }))
        << "the wizard never asked its printer";
    EXPECT_EQ(apps_->ProcessCount(app::kProcessTypeWizard), 1);

    // The runner for a colour check, while the wizard runs: its sixteen
    // arguments; its pre-check talks to the printer through the queue.
    before = requestCount(*queuePrinter_.printer);
    measurement_->setMeasurementBtnState();
    ASSERT_TRUE(check->isEnabled());
    QTest::mouseClick(check, Qt::LeftButton);
    const qint64 runner = startedCompanion(app::kProcessTypeCalibration);
    ASSERT_GT(runner, 0);
    EXPECT_EQ(commandLine(runner),
              (QStringList{contents_ + "/Tamsel/Tamsel.app/Contents/MacOS/Tamsel", "-id", queue,
                           "-type", "System_Installed", "-name", reg_->connectionName(queue),
                           "-serial", reg_->printerSerialNumber(queue), "-devmodel", "Lmx T7200",
                           "-mode", "col", "-group", "sa", "-paper",
                           QString::number(reg_->PrinterLoadedMediaTypeEx(queue))}));
    EXPECT_FALSE(reg_->connectionName(queue).isEmpty());
    EXPECT_EQ(reg_->printerSerialNumber(queue), "SN-0042") << "as the printer says";
    EXPECT_TRUE(orv::test::waitFor([&] { return requestCount(*queuePrinter_.printer) > before; }))
        << "the runner never asked its printer";

    // What the user sees while both run: no second start of either button.
    measurement_->setMeasurementBtnState();
    management_->setCalibrationBtnState();
    EXPECT_FALSE(check->isEnabled()) << "a runner runs for this printer";
    EXPECT_FALSE(child<QPushButton>(management_.get(), "oExecCalibrationBtn")->isEnabled());
    measurement_->resize(760, 420);
    management_->resize(760, 420);
    keepPicture(measurement_.get(), "measurement_view_companions_running");
    keepPicture(management_.get(), "management_view_companions_running");

    endCompanion(wizard);
    endCompanion(runner);
    EXPECT_TRUE(orv::test::waitFor([&] {
        return apps_->ProcessCount(app::kProcessTypeWizard) == 0 &&
               apps_->ProcessCount(app::kProcessTypeCalibration) == 0;
    }));
    measurement_->setMeasurementBtnState();
    EXPECT_TRUE(check->isEnabled()) << "free again once the runner ended";
}

TEST_F(RealCompanions, ACalibrationInTheRealRunnerReachesTheMediaListAsThePrinterHasIt) {
    printersim::PrinterConfig config;
    QVariantMap record;
    ASSERT_NO_FATAL_FAILURE(startRunnerPrinter(&config, &record));
    const printersim::DeviceFacts& facts = config.model.device;
    const int32_t loaded = reg_->PrinterLoadedMediaTypeEx(selected_);
    ASSERT_NE(loaded, 0);
    const auto held = reg_->PrinterCalibrationInformationWithMediaType(loaded, selected_);
    ASSERT_TRUE(held);
    management_->refreshFromRegistry();

    // The runner draws on a display server of its own, where the test
    // types what a user would: Return on its confirmation, on the check
    // panel and, at the end, on its progress window's close button.
    int finishes = 0;
    QObject::connect(apps_.get(), &app::AppsOperator::changeManagerResource,
                     [&](const QVariantMap& info) { finishes += info.isEmpty() ? 0 : 1; });
    const uint16_t port = orv::test::freePort();
    ASSERT_NE(port, 0);
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", QByteArray("vnc:size=1024x768:port=") + QByteArray::number(port));
    auto* calibrate = child<QPushButton>(management_.get(), "oExecCalibrationBtn");
    ASSERT_TRUE(calibrate->isEnabled());
    QTest::mouseClick(calibrate, Qt::LeftButton);
    qputenv("QT_QPA_PLATFORM", platform);
    const qint64 runner = startedCompanion(app::kProcessTypeCalibration);
    ASSERT_GT(runner, 0);
    EXPECT_EQ(commandLine(runner).mid(1),
              (QStringList{"-id", selected_, "-type", "IPv4", "-name",
                           QString::fromStdString(config.address), "-serial",
                           QString::fromStdString(facts.deviceNumber), "-devmodel",
                           QString::fromStdString(facts.modelName), "-mode", "cal", "-group", "sa",
                           "-paper", QString::number(loaded)}));

    orv::test::RemoteKeyboard keyboard;
    ASSERT_TRUE(keyboard.connect(port, 15000)) << "no display server of the runner";
    int status = 0;
    const bool ended = orv::test::waitFor(
        [&] {
            if (::waitpid(pid_t(runner), &status, WNOHANG) == pid_t(runner)) {
                return true;
            }
            keyboard.press(0xff0d);
            QTest::qWait(150);
            return false;
        },
        25000);
    ASSERT_TRUE(ended) << "the runner did not run to its end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "exited " << WIFEXITED(status) << " with " << WEXITSTATUS(status);
    ASSERT_TRUE(orv::test::waitFor([&] { return finishes == 1; })) << "no finish heard";
    EXPECT_EQ(apps_->ProcessCount(app::kProcessTypeCalibration), 0);

    // The record the runner sent is applied: the medium's row changed ...
    const auto applied = reg_->PrinterCalibrationInformationWithMediaType(loaded, selected_);
    ASSERT_TRUE(applied);
    EXPECT_NE(applied->value(kPM_CiCalibDateKey), held->value(kPM_CiCalibDateKey))
        << "the calibration the runner made is not in the registry";
    // ... to what the printer itself reports for the medium now, read
    // afresh and put into the registry's form by the same rules.
    auto fresh = makeRegistry();
    const QString again = fresh->appendManagementPrinter(record);
    ASSERT_NO_FATAL_FAILURE(readPrinter(*fresh, again));
    const auto entryData = fresh->PrinterCalibrationInformationWithMediaType(loaded, again);
    ASSERT_TRUE(entryData);
    s_calibration own{};
    {
        auto op = app::DVKOperator::create();
        DVKThreadProcs procs(*fresh);
        ASSERT_TRUE(op && procs.createAddress(op.get(), again));
        ASSERT_EQ(op->calibrationInfo(loaded, app::DVKOperator::langCode(), 1, true, &own),
                  kPrinterResultSuccess);
    }
    CalibrationEntryData entry;
    entry.guid = entryData->value(kPM_CiMediaGUIDKey).toByteArray();
    entry.targetDate = entryData->value(kPM_CiTargetCreateDateKey).toDateTime();
    entry.showPanel = entryData->value(kPM_CiIsShowPanelKey).toBool();
    entry.supportSPCalib = entryData->value(kPM_CiCanSPCalibKey).toBool();
    entry.supportMSCalib = entryData->value(kPM_CiCanMSCalibKey).toBool();
    QVariantMap reported =
        DVKMediator(nullptr, selected_, *reg_).calibrationInfoToDictionary(own, entry, false);
    // The registry's own bookkeeping of its rows, not the printer's.
    for (const char* k : {kPM_CiCalibDateSortKey, kPM_CiIsLoadedKey, kPM_CiTblStatusSortKey}) {
        if (applied->contains(k)) {
            reported.insert(k, applied->value(k));
        }
    }
    EXPECT_EQ(*applied, reported);
    EXPECT_EQ(reg_->PrinterLoadedMediaTypeEx(selected_), fresh->PrinterLoadedMediaTypeEx(again));
    EXPECT_EQ(reg_->PrinterListState(selected_), 0);
    EXPECT_TRUE(calibrate->isEnabled()) << "free again once the runner ended";
    // The user sees the new calibration date in the medium's row.
    auto* table = child<QTableView>(management_.get(), "oCalibrationTblView");
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(cellText(table, 0, 1), applied->value(kPM_CiPaperKindKey).toString());
    EXPECT_TRUE(cellText(table, 0, 3).contains("2026")) << cellText(table, 0, 3).toStdString();
    // A calibration just made is fresh: the printer's row warns of nothing
    // and the medium reads as calibrated (this fixture shows keys; the walk
    // reads the English sentence on a real display).
    const auto row = outlineItemOf(*reg_, selected_);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value(kPM_OutlineIconNameKey).toString(), "SP.png");
    EXPECT_EQ(cellText(table, 0, 2), "WID673");
    EXPECT_EQ(child<QPlainTextEdit>(management_.get(), "oCalibrationGuidTextView")->toPlainText(),
              "WID656");
    management_->resize(760, 420);
    keepPicture(management_.get(), "management_view_after_real_calibration");
}

// On an X display under Qt's xcb platform, as on a person's desktop, each
// companion started with the console's own argument list gets past its
// command-line check: it announces itself and asks its printer. The X
// platform takes "-name <value>" and "-nograb" as its own options; the
// runner's "-name" carries the printer's address, and a location is text
// the printer's owner typed.
TEST_F(RealCompanions, OnAnXDisplayTheCompanionsKeepTheConsolesArgumentsWhole) {
    orv::test::XvfbDisplay display;
    std::string why;
    ASSERT_TRUE(display.start(&why)) << why;
    struct Environment {
        QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        QByteArray display = qgetenv("DISPLAY");
        ~Environment() {
            qputenv("QT_QPA_PLATFORM", platform);
            display.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", display);
        }
    } restored;
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", QByteArray::fromStdString(display.name()));

    // The runner, as the management view's Calibration button starts it.
    printersim::PrinterConfig config;
    QVariantMap record;
    ASSERT_NO_FATAL_FAILURE(startRunnerPrinter(&config, &record));
    management_->refreshFromRegistry();
    size_t before = requestCount(*runnerPrinter_);
    auto* calibrate = child<QPushButton>(management_.get(), "oExecCalibrationBtn");
    ASSERT_TRUE(calibrate->isEnabled());
    QTest::mouseClick(calibrate, Qt::LeftButton);
    const qint64 runner = startedCompanion(app::kProcessTypeCalibration);
    ASSERT_GT(runner, 0) << "the runner refused the console's arguments";
    EXPECT_EQ(commandLine(runner).mid(5, 2),
              (QStringList{"-name", QString::fromStdString(config.address)}));
    EXPECT_TRUE(orv::test::waitFor([&] { return requestCount(*runnerPrinter_) > before; }))
        << "the runner never asked its printer";

    // The wizard, with the console's arguments for the queue printer.
    const QString queue = QString::fromStdString(queuePrinter_.queue->name());
    before = requestCount(*queuePrinter_.printer);
    const auto wizard = launchCompanion(wizardExecutablePath(contents_),
                                        wizardArguments(queue, "-nograb", true), apps_.get());
    ASSERT_TRUE(wizard);
    EXPECT_EQ(startedCompanion(app::kProcessTypeWizard), *wizard)
        << "the wizard refused the console's arguments";
    EXPECT_TRUE(orv::test::waitFor([&] { return requestCount(*queuePrinter_.printer) > before; }))
        << "the wizard never asked its printer";
    // Both end before their display server does.
    for (const qint64 pid : {runner, *wizard}) {
        ::kill(pid_t(pid), SIGKILL);
        ::waitpid(pid_t(pid), nullptr, 0);
    }
}

} // namespace
