// The console in-process, offscreen, as the program runs it: the plug-ins
// of the built suite, a managed file of three simulated printers on this
// test's own loopback network, the walk after the launch (every printer
// once, from the saved printer, never two sessions at once), the main
// window as drawn, a refresh, and the quit with its work folder.
#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "consolva_ui/cv_main_controller.h"
#include "consolva_ui/cv_main_shell.h"
#include "consolva_ui/cv_main_split_view.h"
#include "consolva_ui/cv_printer_walk.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry/rg_managed_printer.h"
#include "registry/rg_printer_db_accessor.h"
#include "registry_fixture.h"
#include "simPrinter.h"
#include "suite_bundle.h"

#include <QAbstractItemView>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <thread>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

class Console : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        orv::test::uiTestApplication();
        std::string why;
        ASSERT_TRUE(orv::test::useSuiteProgram(orv::test::SuiteProgram::Console, &why)) << why;
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        clock_.setHook([](size_t, app::SleepClock::Duration d) {
            if (d == 100ms) {
                std::this_thread::sleep_for(1ms); // the gate poll yields
            }
        });
        app::ExternalParamManager({bundle_, app::MainUIAppIdentifier})
            .setSynchronizeWithSystemPrinter(false);
        std::vector<ManagedPrinter> list;
        for (int host : {21, 22, 23}) {
            printersim::PrinterConfig c;
            c.address = orv::test::loopbackAddress(host);
            const std::string serial = "SN" + std::to_string(host);
            c.model.attributes[101][1056] = pascalBytes("Lmx T7200", {0, 3});
            c.model.attributes[101][1071] = pascalBytes(serial);
            printers_.push_back(std::make_unique<printersim::SimPrinter>(c));
            std::string error;
            ASSERT_TRUE(printers_.back()->start(&error)) << error;
            ManagedPrinter r;
            r.connectionType = kConnIPv4;
            setManagedText(r.printerName, "Lmx T7200");
            setManagedText(r.modelName, "Lmx T7200");
            setManagedText(r.serialNumber, serial);
            setManagedText(r.connectionAddress, c.address);
            list.push_back(r);
        }
        c_printer_db db;
        db.set_printer_list(list.data(), int(list.size()));
        ASSERT_EQ(kPrnDBOk,
                  db.prtdb_save_xml(PrinterDBAccessor::mainFilePath().c_str(), kTargetAll));
    }
    void TearDown() override {
        controller_.reset();
        registry_.reset();
        for (auto& p : printers_) {
            p->stop();
        }
        BDLWRAP_disposeProcAddressFromBunlde();
        LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
        orv::test::stopUsingSuiteProgram();
        RegistryTest::TearDown();
    }

    void makeConsole() {
        registry_ = makeRegistry();
        ConsoleMainController::Options o;
        o.captureFolder = orv::test::makeTempDir("capture");
        o.storeRoot = orv::test::makeTempDir("store") + "/LmxQVCA";
        o.deviceClock = &clock_;
        // The simulated printers answer no echo requests.
        o.configureDeviceThreads = [](DVKThreadProcs& procs) {
            procs.setReachability([](auto*, auto*, const QString&) { return true; });
        };
        controller_ = std::make_unique<ConsoleMainController>(*registry_, o);
    }
    bool waitForWalk() {
        if (controller_->walk() && !controller_->walk()->walking() && controller_->appLaunched()) {
            return true;
        }
        QEventLoop loop;
        bool ended = false;
        QObject::connect(controller_.get(), &ConsoleMainController::walkEnded, &loop, [&] {
            ended = true;
            // The walk's own sessions: the shown view reads the selected
            // printer once more after it.
            walkSessions_ = sessions();
            loop.quit();
        });
        QTimer::singleShot(60s, &loop, &QEventLoop::quit); // a hung walk fails the test
        loop.exec();
        controller_->deviceThreads()->waitForAll();
        return ended;
    }
    // Each printer's first and last request.
    std::vector<std::pair<Clock::time_point, Clock::time_point>> sessions() const {
        std::vector<std::pair<Clock::time_point, Clock::time_point>> out;
        for (const auto& p : printers_) {
            std::vector<Clock::time_point> at;
            for (const auto& e : p->events()) {
                if (e.kind == printersim::SimEvent::Kind::Request) {
                    at.push_back(e.at);
                }
            }
            if (at.empty()) {
                out.emplace_back();
            } else {
                out.emplace_back(*std::min_element(at.begin(), at.end()),
                                 *std::max_element(at.begin(), at.end()));
            }
        }
        return out;
    }

    app::VirtualSleepClock clock_;
    std::vector<std::unique_ptr<printersim::SimPrinter>> printers_;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> walkSessions_;
    std::unique_ptr<QVCAPrinterManager> registry_;
    std::unique_ptr<ConsoleMainController> controller_;
};

TEST_F(Console, LaunchWalksEveryPrinterOnceFromTheSavedOne) {
    // The saved selection names the second printer of the sorted list.
    {
        auto scratch = makeRegistry();
        RegistryDelegate none;
        scratch->loadPrinters(&none);
        const QStringList ids = scratch->sortedPrinterIds();
        ASSERT_EQ(3, ids.size());
        app::ExternalParamManager().setLastSelectedPrinterName(
            scratch->displayPrinterName(ids[1]).toStdString(),
            scratch->printerSerialNumber(ids[1]).toStdString());
    }
    makeConsole();
    ASSERT_TRUE(controller_->applicationDidFinishLaunching());
    ASSERT_TRUE(waitForWalk());
    const QStringList ids = controller_->printers();
    ASSERT_EQ(3, ids.size());
    EXPECT_EQ(ids[1], controller_->selectedPrinterId());

    // Every printer read, one session at a time, starting at the saved one.
    const auto spans = walkSessions_;
    std::vector<std::pair<Clock::time_point, int>> starts;
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(Clock::time_point{}, spans[i].first) << "printer " << i << " never read";
        starts.emplace_back(spans[i].first, i);
    }
    std::sort(starts.begin(), starts.end());
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_LT(spans[starts[i - 1].second].second, spans[starts[i].second].first)
            << "sessions overlap";
    }
    // The walk's order by address: the saved printer, then round the list.
    QStringList readOrder;
    for (const auto& s : starts) {
        readOrder << QString::fromStdString(orv::test::loopbackAddress(21 + s.second));
    }
    QStringList expected;
    for (int i : {1, 2, 0}) {
        expected
            << registry_->printerInformationFromKey(kPM_ConnectionAddressKey, ids[i]).toString();
    }
    EXPECT_EQ(expected, readOrder);
    for (const QString& id : ids) {
        EXPECT_EQ(kListStateRead, registry_->PrinterListState(id));
    }
    EXPECT_TRUE(controller_->allMenusStatus());
    EXPECT_FALSE(controller_->workDirectory().isEmpty());
    EXPECT_TRUE(QDir(controller_->workDirectory()).exists());

    // The main window as drawn after the walk.
    QMainWindow* window = controller_->mainWindow();
    ASSERT_TRUE(window->isVisible());
    auto* split = window->findChild<MainSplitView*>("oSplitView");
    ASSERT_TRUE(split);
    window->resize(split->minimumSizeHint().expandedTo(QSize(960, 600)));
    QCoreApplication::processEvents();
    const QImage shot = window->grab().toImage();
    // Kept for a look after the run.
    const QString dir = qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/consolva_ui";
    QDir().mkpath(dir);
    const std::string png = (dir + "/console_after_walk.png").toStdString();
    shot.save(QString::fromStdString(png));
    EXPECT_GE(shot.width(), split->minimumSizeHint().width()) << png;
    EXPECT_GE(shot.height(), split->minimumSizeHint().height()) << png;
    bool oneColour = true;
    for (int y = 0; y < shot.height() && oneColour; y += 7) {
        for (int x = 0; x < shot.width() && oneColour; x += 7) {
            oneColour = shot.pixel(x, y) == shot.pixel(0, 0);
        }
    }
    EXPECT_FALSE(oneColour) << png;
    auto* outline = window->findChild<QAbstractItemView*>("oPrinterOutlineView");
    ASSERT_TRUE(outline);
    ASSERT_EQ(3, outline->model()->rowCount());
    for (int row = 0; row < 3; ++row) {
        const QRect r = outline->visualRect(outline->model()->index(row, 0));
        EXPECT_TRUE(r.isValid() && outline->viewport()->rect().intersects(r)) << "row " << row;
    }
    QWidget* mode = window->findChild<QWidget*>("oJobSegmentBtn");
    ASSERT_TRUE(mode);
    EXPECT_TRUE(mode->isVisible());
    EXPECT_TRUE(window->rect().contains(QRect(mode->mapTo(window, QPoint()), mode->size())));

    // A refresh reads every printer again (under new ids), from the selection.
    const QString savedName = registry_->displayPrinterName(ids[1]);
    for (auto& p : printers_) {
        p->clearEvents();
    }
    controller_->startPrinterInfomationUpdate();
    ASSERT_TRUE(waitForWalk());
    for (const auto& s : sessions()) {
        EXPECT_NE(Clock::time_point{}, s.first);
    }

    // The quit: allowed with no companion; the work folder goes.
    const QString work = controller_->workDirectory();
    EXPECT_TRUE(controller_->applicationShouldTerminate());
    EXPECT_FALSE(QDir(work).exists());
    EXPECT_EQ(savedName, registry_->displayPrinterName(controller_->selectedPrinterId()));
    controller_->applicationWillTerminate();
    EXPECT_EQ(savedName.toStdString(), app::ExternalParamManager().lastSelectedPrinterName());
}

TEST_F(Console, NoPrintersNoWalk) {
    c_printer_db db;
    ASSERT_EQ(kPrnDBOk, db.prtdb_save_xml(PrinterDBAccessor::mainFilePath().c_str(), kTargetAll));
    makeConsole();
    ASSERT_TRUE(controller_->applicationDidFinishLaunching());
    ASSERT_TRUE(waitForWalk());
    EXPECT_TRUE(controller_->printers().isEmpty());
    EXPECT_TRUE(controller_->selectedPrinterId().isEmpty());
    for (const auto& s : sessions()) {
        EXPECT_EQ(Clock::time_point{}, s.first) << "no printer read";
    }
}

} // namespace
