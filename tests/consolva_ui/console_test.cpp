// The console in-process, offscreen, as the program runs it: the plug-ins
// of the built suite, a managed file of three simulated printers on this
// test's own loopback network, the walk after the launch (every printer
// once, from the saved printer, never two sessions at once), the main
// window as drawn, a refresh, the quit with its work folder, and the About
// panel of the shipped console.
#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "bundle/bd_bundle.h"
#include "consolva_ui/cv_about.h"
#include "consolva_ui/cv_main_controller.h"
#include "consolva_ui/cv_main_shell.h"
#include "consolva_ui/cv_main_split_view.h"
#include "consolva_ui/cv_management_view.h"
#include "consolva_ui/cv_measurement_view.h"
#include "consolva_ui/cv_outline_view.h"
#include "consolva_ui/cv_printer_outline.h"
#include "consolva_ui/cv_printer_select.h"
#include "consolva_ui/cv_printer_walk.h"
#include "consolva_ui/cv_view_switcher.h"
#include "defaults/df_defaults.h"
#include "print_monitor_fixture.h"
#include "printmonitor/print_monitor_prefs.h"
#include "qt_test_wait.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry/rg_managed_printer.h"
#include "registry/rg_printer_db_accessor.h"
#include "registry_fixture.h"
#include "simPrinter.h"
#include "suite_bundle.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <thread>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Fixture that runs the console against simulated printers. SetUp writes a managed file naming
// three printers, makeConsole builds a registry and a controller over it, and waitForWalk spins an
// event loop until the controller reports the end of its walk. Tests then compare what the
// registry holds with the requests that the simulated printers recorded. Index i of printers_ must
// stand for host 21 + i, since simOf and the walk test turn one into the other.
class Console : public RegistryTest {
protected:
    // Builds no console yet: a test calls launch or makeConsole itself, so that it can first
    // change the saved selection, the managed file or the search answer. A fatal failure here
    // skips the test body, but TearDown still runs.
    void SetUp() override {
        RegistryTest::SetUp();
        orv::test::uiTestApplication();
        std::string why;
        ASSERT_TRUE(orv::test::useSuiteProgram(orv::test::SuiteProgram::Console, &why)) << why;
        // The last argument lets this replace a folder set by an earlier test in the same process.
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        // Waits of exactly 100 ms take one real millisecond, so a thread that polls in such steps
        // gives way to the threads it waits for instead of spinning. For other lengths the hook
        // returns at once.
        clock_.setHook([](size_t, app::SleepClock::Duration d) {
            if (d == 100ms) {
                std::this_thread::sleep_for(1ms); // the gate poll yields
            }
        });
        // With synchronisation off the launch keeps to the three printers of the managed file. The
        // test of the maximum turns it on again to bring in print queues.
        app::ExternalParamManager({bundle_, app::MainUIAppIdentifier})
            .setSynchronizeWithSystemPrinter(false);
        std::vector<ManagedPrinter> list;
        for (int host : {21, 22, 23}) {
            // A fatal assertion inside a helper leaves that helper alone; the wrapper carries the
            // failure up, so that SetUp stops as well.
            ASSERT_NO_FATAL_FAILURE(startPrinter(host));
            // The saved serial is the one startPrinter gives to the simulated printer, for example
            // "SN21" for host 21, so the file and the printer's answer agree.
            const std::string serial = "SN" + std::to_string(host);
            ManagedPrinter r;
            r.connectionType = kConnIPv4;
            setManagedText(r.printerName, "Lmx T7200");
            setManagedText(r.modelName, "Lmx T7200");
            setManagedText(r.serialNumber, serial);
            setManagedText(r.connectionAddress, orv::test::loopbackAddress(host));
            list.push_back(r);
        }
        c_printer_db db;
        db.set_printer_list(list.data(), int(list.size()));
        ASSERT_EQ(kPrnDBOk,
                  db.prtdb_save_xml(PrinterDBAccessor::mainFilePath().c_str(), kTargetAll));
    }
    // The order matters: the controller goes first because it works on the registry and on clock_,
    // and the printers stop once nothing is left to ask them. After a SetUp that failed early the
    // pointers are null and the printer list may be short, which resets and loop both accept.
    void TearDown() override {
        controller_.reset();
        registry_.reset();
        for (auto& p : printers_) {
            p->stop();
        }
        // The plug-ins' entry points are dropped after the controller and the registry, which
        // could still call through them, and before the suite program is given up.
        BDLWRAP_disposeProcAddressFromBunlde();
        LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
        orv::test::stopUsingSuiteProgram();
        RegistryTest::TearDown();
    }

    // A simulated "Lmx T7200" with serial "SN<host>" at the host's address.
    void startPrinter(int host) {
        // Printers must be started in host order from 21 up without gaps: host 24, started after
        // the three of SetUp, becomes printers_[3]. The printer joins the list before it starts,
        // so TearDown also stops one whose start failed.
        printersim::PrinterConfig c;
        c.address = orv::test::loopbackAddress(host);
        c.model.attributes[101][1056] = pascalBytes("Lmx T7200", {0, 3});
        c.model.attributes[101][1071] = pascalBytes("SN" + std::to_string(host));
        printers_.push_back(std::make_unique<printersim::SimPrinter>(c));
        std::string error;
        ASSERT_TRUE(printers_.back()->start(&error)) << error;
    }
    // The simulated printer behind a registry entry.
    printersim::SimPrinter* simOf(const QString& id) const {
        // Goes by connection address, because an id's place in the sorted list need not match the
        // place in printers_. The address of host 22, for instance, matches at i = 1 and gives
        // printers_[1].
        const std::string address =
            registry_->printerInformationFromKey(kPM_ConnectionAddressKey, id)
                .toString()
                .toStdString();
        for (size_t i = 0; i < printers_.size(); ++i) {
            if (orv::test::loopbackAddress(int(21 + i)) == address) {
                return printers_[i].get();
            }
        }
        // Records the failure but still returns a printer, so callers can use the result without a
        // null check; the test fails either way.
        ADD_FAILURE() << "no simulated printer at " << address;
        return printers_.front().get();
    }
    static size_t requestCount(const printersim::SimPrinter& p) {
        // One snapshot serves both ends of the count; two separate calls could hand the algorithm
        // iterators of different lists.
        const auto events = p.events();
        return size_t(std::count_if(events.begin(), events.end(), [](const auto& e) {
            return e.kind == printersim::SimEvent::Kind::Request;
        }));
    }
    // Tests call this just before an action, so a later requestCount speaks of that action and not
    // of the launch walk or an earlier round.
    void clearPrinterEvents() {
        for (auto& p : printers_) {
            p->clearEvents();
        }
    }
    // Launches the console and waits for the first walk's end.
    void launch() {
        // The assertions here end launch and not the test, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        makeConsole();
        ASSERT_TRUE(controller_->applicationDidFinishLaunching());
        ASSERT_TRUE(waitForWalk());
        // waitForWalk skips its own wait for the device threads when it finds the walk already
        // over; this call covers that case, so no read is under way when the test goes on.
        controller_->deviceThreads()->waitForAll();
    }
    QAction* menuItem(int tag) {
        QAction* a = controller_->menus().action(tag);
        EXPECT_NE(nullptr, a) << tag;
        // Validating brings the item's state up to date before the caller triggers it.
        controller_->menus().validateMenus();
        return a;
    }
    template <class T>
    T* shown(const char* name) {
        // Looks the widget up afresh on each poll, since a panel may be created only after a
        // device thread has answered. A widget that is missing, of another class or still hidden
        // when the wait gives up is reported as a failure and returned as null, so callers assert
        // on the result before using it.
        T* w = nullptr;
        orv::test::waitFor([&] {
            w = controller_->mainWindow()->findChild<T*>(QString::fromLatin1(name));
            return w && w->isVisible();
        });
        EXPECT_TRUE(w && w->isVisible()) << name << " not shown";
        return w && w->isVisible() ? w : nullptr;
    }

    // Builds the console without launching it, and gives it temporary folders for captures and
    // store. The registry has to exist first, as the controller is constructed on it.
    void makeConsole() {
        registry_ = makeRegistry();
        ConsoleMainController::Options o;
        o.captureFolder = orv::test::makeTempDir("capture");
        o.storeRoot = orv::test::makeTempDir("store") + "/LmxQVCA";
        o.deviceClock = &clock_;
        // The simulated printers answer no echo requests.
        o.configureDeviceThreads = [](DVKThreadProcs& procs) {
            // Every printer counts as reachable, so the device threads go on to open a session
            // instead of passing it over.
            procs.setReachability([](auto*, auto*, const QString&) { return true; });
        };
        controller_ = std::make_unique<ConsoleMainController>(*registry_, o);
    }
    bool waitForWalk() {
        // A walk may be over before anyone waits for it; its signal would then not come again and
        // the loop below would run into its time limit. On this path walkSessions_ keeps its
        // former value.
        if (controller_->walk() && !controller_->walk()->walking() && controller_->appLaunched()) {
            return true;
        }
        QEventLoop loop;
        bool ended = false;
        // The loop is the connection's context object, so the connection ends with this call.
        // Otherwise a later walk would run the handler on local variables that are gone.
        QObject::connect(controller_.get(), &ConsoleMainController::walkEnded, &loop, [&] {
            ended = true;
            // The walk's own sessions: the shown view reads the selected
            // printer once more after it.
            walkSessions_ = sessions();
            loop.quit();
        });
        // On a timeout the loop quits with ended still false, and the caller's ASSERT_TRUE turns
        // that into a failure.
        QTimer::singleShot(60s, &loop, &QEventLoop::quit); // a hung walk fails the test
        loop.exec();
        // The view's extra read may still be running when the signal comes; waiting here keeps its
        // requests from mixing with what the test does next.
        controller_->deviceThreads()->waitForAll();
        return ended;
    }
    // Each printer's first and last request.
    std::vector<std::pair<Clock::time_point, Clock::time_point>> sessions() const {
        // Holds one pair per printer, in the order of printers_. Taking the smallest and largest
        // time avoids relying on the order of the events: requests at 5, 9 and 7 give the pair (5,
        // 9).
        std::vector<std::pair<Clock::time_point, Clock::time_point>> out;
        for (const auto& p : printers_) {
            std::vector<Clock::time_point> at;
            for (const auto& e : p->events()) {
                if (e.kind == printersim::SimEvent::Kind::Request) {
                    at.push_back(e.at);
                }
            }
            if (at.empty()) {
                // A printer without requests gets two default time points, which tests compare
                // with Clock::time_point{} to tell that it was not read. The empty entry also
                // keeps the indexes in step with printers_.
                out.emplace_back();
            } else {
                out.emplace_back(*std::min_element(at.begin(), at.end()),
                                 *std::max_element(at.begin(), at.end()));
            }
        }
        return out;
    }

    // Declared first and so destroyed last, because the controller holds a pointer to it through
    // its options.
    app::VirtualSleepClock clock_;
    std::vector<std::unique_ptr<printersim::SimPrinter>> printers_;
    // Filled by the walkEnded handler in waitForWalk, before the shown view's extra read can
    // stretch a printer's span.
    std::vector<std::pair<Clock::time_point, Clock::time_point>> walkSessions_;
    // Declared before controller_, so that even without TearDown the controller would be destroyed
    // ahead of the registry it works on.
    std::unique_ptr<QVCAPrinterManager> registry_;
    std::unique_ptr<ConsoleMainController> controller_;
};

TEST_F(Console, LaunchWalksEveryPrinterOnceFromTheSavedOne) {
    // The saved selection names the second printer of the sorted list.
    {
        // A throwaway registry loads the same file to learn the sorted order. The selection is
        // stored as display name and serial number, not as an id, because ids are given anew when
        // the list is read again.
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
    // Pairs each first request with its printer's index, so that sorting by time gives the reading
    // order. With spans (8, 10), (1, 3) and (4, 6) the order becomes 1, 2, 0, and the checks below
    // are 3 < 4 and 6 < 8.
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
    // The saved printer is ids[1], so the walk goes on to ids[2] and wraps to ids[0]. Both lists
    // are compared as addresses because positions in ids and in printers_ need not agree.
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
    // Each side takes the larger of the two sizes: a minimum of 1000 by 500 would give 1000 by
    // 600. Handling the pending events lets the layout settle before the picture is taken.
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
    // Compares every seventh pixel both ways with the top left corner and stops at the first that
    // differs. A window that painted nothing would be one colour throughout and fail.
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
        // A row that is partly in view is enough; an invalid rectangle means the view does not
        // show the row at all.
        EXPECT_TRUE(r.isValid() && outline->viewport()->rect().intersects(r)) << "row " << row;
    }
    QWidget* mode = window->findChild<QWidget*>("oJobSegmentBtn");
    ASSERT_TRUE(mode);
    EXPECT_TRUE(mode->isVisible());
    // The control's position is mapped into window coordinates first, since its own geometry is
    // relative to its parent.
    EXPECT_TRUE(window->rect().contains(QRect(mode->mapTo(window, QPoint()), mode->size())));

    // What a user sees: the saved printer selected and named in the title,
    // both modes offered (the printers have a unit), the management view
    // beside the outline, every control whole and apart from the others.
    auto* main = controller_->mainWindow();
    EXPECT_EQ(ids[1], main->outlineModel()
                          ->item(main->outlineView()->selectedIndex())
                          .value(kPM_PrinterIdentifierKey)
                          .toString());
    EXPECT_TRUE(window->windowTitle().contains(registry_->displayPrinterName(ids[1])))
        << window->windowTitle().toStdString();
    EXPECT_EQ(2, main->modeControl()->count());
    auto* box = window->findChild<QStackedWidget*>("oMainBoxView");
    ASSERT_TRUE(box);
    EXPECT_EQ(controller_->managementView(), box->currentWidget());
    // A missing widget yields an empty rectangle, which the window does not contain, so it fails
    // the placement check below as well without stopping the test.
    const auto placed = [&](const char* name) {
        auto* w = window->findChild<QWidget*>(name);
        EXPECT_TRUE(w && w->isVisible()) << name;
        return w ? QRect(w->mapTo(window, QPoint()), w->size()) : QRect();
    };
    const std::vector<std::pair<const char*, QRect>> parts = {
        {"oPrinterOutlineView", placed("oPrinterOutlineView")},
        {"oJobSegmentBtn", placed("oJobSegmentBtn")},
        {"oMainBoxView", placed("oMainBoxView")},
        {"oPrinterListUpdateBtn", placed("oPrinterListUpdateBtn")},
        {"oPrinterDetailBtn", placed("oPrinterDetailBtn")},
        {"oLaunchPMBtn", placed("oLaunchPMBtn")},
        {"oHelpBtn", placed("oHelpBtn")},
    };
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(window->rect().contains(parts[i].second)) << parts[i].first;
        // Starting at i + 1 checks each pair once and no part against itself: seven parts make 21
        // pairs.
        for (size_t j = i + 1; j < parts.size(); ++j) {
            EXPECT_FALSE(parts[i].second.intersects(parts[j].second))
                << parts[i].first << " overlaps " << parts[j].first;
        }
    }
    for (const char* name : {"oPrinterListUpdateBtn", "oPrinterDetailBtn", "oLaunchPMBtn"}) {
        auto* b = window->findChild<QPushButton*>(name);
        // The button must be at least as wide as its text in its own font; a narrower one would
        // cut the label.
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << name << " cut";
    }

    // The update button reads every printer again (under new ids), from the
    // selection.
    const QString savedName = registry_->displayPrinterName(ids[1]);
    for (auto& p : printers_) {
        p->clearEvents();
    }
    auto* update = window->findChild<QPushButton*>("oPrinterListUpdateBtn");
    ASSERT_TRUE(update && update->isEnabled());
    QTest::mouseClick(update, Qt::LeftButton);
    ASSERT_TRUE(waitForWalk());
    for (const auto& s : sessions()) {
        EXPECT_NE(Clock::time_point{}, s.first);
    }

    // The quit: allowed with no companion; the work folder goes.
    const QString work = controller_->workDirectory();
    EXPECT_TRUE(controller_->applicationShouldTerminate());
    EXPECT_FALSE(QDir(work).exists());
    EXPECT_EQ(savedName, registry_->displayPrinterName(controller_->selectedPrinterId()));
    // Afterwards the name is read through a new ExternalParamManager, so the check sees what was
    // stored and not what the controller still holds.
    controller_->applicationWillTerminate();
    EXPECT_EQ(savedName.toStdString(), app::ExternalParamManager().lastSelectedPrinterName());
}

TEST_F(Console, NoPrintersNoWalk) {
    c_printer_db db;
    // An empty database replaces the file from SetUp. The three simulated printers keep running,
    // so a read of any of them would still show in sessions().
    ASSERT_EQ(kPrnDBOk, db.prtdb_save_xml(PrinterDBAccessor::mainFilePath().c_str(), kTargetAll));
    makeConsole();
    ASSERT_TRUE(controller_->applicationDidFinishLaunching());
    // The wait must succeed here too: with nothing to read the console still has to report its
    // walk as over.
    ASSERT_TRUE(waitForWalk());
    EXPECT_TRUE(controller_->printers().isEmpty());
    EXPECT_TRUE(controller_->selectedPrinterId().isEmpty());
    for (const auto& s : sessions()) {
        EXPECT_EQ(Clock::time_point{}, s.first) << "no printer read";
    }
}

// The printer-list menu's add, delete and option items: a search for a
// typed address answered with a fifth printer, chosen in the selection
// panel, added and read; then deleted again; the option sheet turning
// synchronisation on reloads the list and reads every printer again.
TEST_F(Console, PrinterListMenuAddsDeletesAndReloads) {
    // The range items are offered only with their texts.
    orv::test::uiTestApplication({"WID710", "WID711", "WID712", "WID715", "WID716", "WID717",
                                  "WID746", "WID747", "WID754", "WID756"});
    // Host 24 runs but is absent from the managed file, so the launch still finds three printers
    // and this one can come in through the search alone.
    ASSERT_NO_FATAL_FAILURE(startPrinter(24));
    const std::string added = orv::test::loopbackAddress(24);
    searchAnswer_ = archiveFound({{"", "IPv4", "Lmx T7200", added, "SN24"}});
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_EQ(3, controller_->printers().size());
    clearPrinterEvents();

    // 601: the range sheet, the typed address, the search.
    menuItem(601)->trigger();
    auto* range = shown<QDialog>("oRangeSelectionPanel");
    ASSERT_TRUE(range);
    auto* items = range->findChild<QComboBox*>("oSearchRangePopUpBtn");
    int typed = -1; // the item "a network printer at this address" (tag 1)
    for (int i = 0; i < items->count() && typed < 0; ++i) {
        // Finds the item by its tag and not by its place in the list; typed stays -1 when no item
        // carries tag 1, which the assertion below catches.
        typed = items->itemData(i).toInt() == 1 ? i : -1;
    }
    ASSERT_GE(typed, 0);
    items->setCurrentIndex(typed);
    // Setting the index from code does not make a combo box send activated, which Qt keeps for a
    // choice by the user, so the signal is sent by hand.
    emit items->activated(typed);
    // Typed with a space on either side; the registry is expected to hold the address without
    // them.
    QTest::keyClicks(range->findChild<QLineEdit*>("oSearchAddressField"),
                     " " + QString::fromStdString(added) + " ");
    // The answer is queued before the click because the alert comes up while the click is being
    // handled.
    ui_.answerAlerts({1000}); // "WID746": a printer with a unit over the network
    QTest::mouseClick(range->findChild<QPushButton*>("oSearchBtn"), Qt::LeftButton);
    EXPECT_EQ(QString::fromStdString(added), registry_->searchAddress().value_or(QString()));
    auto* panel = shown<PrinterSelectViewController>("oPrinterSelectionPanel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(kSelectAdd, panel->executeType());
    PrinterSelectModel* rows = panel->model();
    ASSERT_EQ(1, rows->rowCount());
    // Checking the action column marks the row for the panel's execute button; a false result
    // means that the model refused the change.
    ASSERT_TRUE(rows->setData(rows->index(0, PrinterSelectModel::kAction), Qt::Checked,
                              Qt::CheckStateRole));
    QTest::mouseClick(panel->findChild<QPushButton*>("oExecuteBtn"), Qt::LeftButton);
    ASSERT_TRUE(waitForWalk());
    controller_->deviceThreads()->waitForAll();
    EXPECT_EQ((QStringList{"WID746", "WID747"}), ui_.alertTexts());
    ASSERT_EQ(4, controller_->printers().size());
    QString addedId;
    for (const QString& id : controller_->printers()) {
        // The new entry is looked up by serial number, since its id is chosen by the registry and
        // not known in advance.
        if (registry_->printerSerialNumber(id) == "SN24") {
            addedId = id;
        }
    }
    ASSERT_FALSE(addedId.isEmpty());
    EXPECT_GT(requestCount(*printers_[3]), 0u) << "the added printer was never read";
    EXPECT_EQ(kListStateRead, registry_->PrinterListState(addedId));
    EXPECT_EQ(4, controller_->mainWindow()->outlineView()->numberOfRows());
    EXPECT_TRUE(controller_->allMenusStatus());

    // 602: the delete panel lists every printer; the added one goes.
    ui_.clear();
    menuItem(602)->trigger();
    panel = shown<PrinterSelectViewController>("oPrinterSelectionPanel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(kSelectDelete, panel->executeType());
    rows = panel->model();
    ASSERT_EQ(4, rows->rowCount());
    for (int r = 0; r < rows->rowCount(); ++r) {
        // Marks the row by serial number because the added printer's place in the list is not
        // fixed. The other three rows stay unmarked and must survive.
        if (rows->rows()[r].value(kPM_SerialNumberKey).toString() == "SN24") {
            ASSERT_TRUE(rows->setData(rows->index(r, PrinterSelectModel::kAction), Qt::Checked,
                                      Qt::CheckStateRole));
        }
    }
    ui_.answerAlerts({1000}); // "WID756": delete them?
    QTest::mouseClick(panel->findChild<QPushButton*>("oExecuteBtn"), Qt::LeftButton);
    ASSERT_TRUE(waitForWalk());
    EXPECT_EQ((QStringList{"WID756", "WID754"}), ui_.alertTexts());
    EXPECT_EQ(3, controller_->printers().size());
    EXPECT_EQ(3, controller_->mainWindow()->outlineView()->numberOfRows());
    EXPECT_FALSE(controller_->printers().contains(addedId));

    // 605: synchronisation switched on reloads the list: a new walk reads
    // every printer again.
    searchAnswer_.clear();
    clearPrinterEvents();
    menuItem(605)->trigger();
    auto* options = shown<QDialog>("oSearchOptionPanel");
    ASSERT_TRUE(options);
    auto* sync = options->findChild<QCheckBox*>("oSynchronizeBtn");
    EXPECT_FALSE(sync->isChecked());
    sync->setChecked(true);
    QTest::mouseClick(options->findChild<QPushButton*>("oSyncOKBtn"), Qt::LeftButton);
    ASSERT_TRUE(waitForWalk());
    controller_->deviceThreads()->waitForAll();
    EXPECT_TRUE(registry_->synchronize());
    // Read back through a new manager, which shows that the choice was stored and not just taken
    // over by the running registry.
    EXPECT_TRUE(app::ExternalParamManager({bundle_, app::MainUIAppIdentifier})
                    .synchronizeWithSystemPrinter());
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(requestCount(*printers_[i]), 0u) << "printer " << i << " not read again";
    }
}

// 117 and the detail button read the selected printer on a device thread and
// show what it answered; 118 and the print monitor button record the
// printer for the monitor and step the console back.
TEST_F(Console, PrinterDetailAndPrintMonitorFromMenuAndButtons) {
    orv::test::installFakePrintMonitor(true);
    ASSERT_NO_FATAL_FAILURE(launch());
    const QString id = controller_->selectedPrinterId();
    ASSERT_FALSE(id.isEmpty());
    printersim::SimPrinter* sim = simOf(id);
    MainController* window = controller_->mainWindow();

    // Both ways of opening the sheet go through the same checks, so menu item and button cannot
    // drift apart unnoticed.
    const std::function<void()> openers[] = {
        [&] { menuItem(117)->trigger(); },
        [&] {
            QTest::mouseClick(window->findChild<QPushButton*>("oPrinterDetailBtn"), Qt::LeftButton);
        },
    };
    for (const auto& open : openers) {
        clearPrinterEvents();
        open();
        auto* sheet = shown<QDialog>("oPrinterDetailPanel");
        ASSERT_TRUE(sheet);
        EXPECT_GT(requestCount(*sim), 0u) << "the details were not read from the printer";
        EXPECT_EQ(registry_->printerSerialNumber(id),
                  sheet->findChild<QLineEdit*>("oSerialTxtField")->text());
        EXPECT_EQ("Lmx T7200", sheet->findChild<QLineEdit*>("oDeviceNameTxtField")->text());
        EXPECT_FALSE(controller_->allMenusStatus()) << "menus stay off under the sheet";
        QTest::mouseClick(sheet->findChild<QPushButton*>("oCloseBtn"), Qt::LeftButton);
        // The sheet has to be gone before the next round, or shown() could find the old one still
        // visible and pass without a new one. The device threads are waited for before the menus
        // are expected back on.
        EXPECT_TRUE(orv::test::waitFor([&] { return !sheet->isVisible(); }));
        controller_->deviceThreads()->waitForAll();
        EXPECT_TRUE(controller_->allMenusStatus());
    }

    const std::function<void()> monitors[] = {
        [&] { menuItem(118)->trigger(); },
        [&] { QTest::mouseClick(window->findChild<QPushButton*>("oLaunchPMBtn"), Qt::LeftButton); },
    };
    // Recorded deactivations add up over the rounds, so the count must be 1 after the menu item
    // and 2 after the button.
    size_t expected = 0;
    for (const auto& monitor : monitors) {
        // Removing the stored printer first keeps the second round from passing on the value that
        // the first one left.
        defaults::remove(printmonitor::domain(), printmonitor::kCurrentPrinter);
        monitor();
        EXPECT_EQ(++expected, ui_.shown(orv::test::Shown::Kind::Deactivate).size());
        const pl::Ref<pl::Object> current =
            defaults::get(printmonitor::domain(), printmonitor::kCurrentPrinter);
        // This pointer refers into the object that current holds, so current must live until the
        // name has been compared.
        const auto* name = pl::as<pl::String>(current.get());
        ASSERT_NE(nullptr, name);
        EXPECT_EQ(registry_->printerObjectName(id).toStdString(), name->value());
    }
}

// Switching the mode shows the other view and lets it refresh the selected
// printer: from what the registry holds when that is complete, else from
// the printer through the device threads.
TEST_F(Console, ModeSwitchRefreshesTheViewThroughTheDeviceThreads) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const QString id = controller_->selectedPrinterId();
    ASSERT_FALSE(id.isEmpty());
    printersim::SimPrinter* sim = simOf(id);
    MainController* window = controller_->mainWindow();
    QTabBar* modes = window->modeControl();
    ASSERT_EQ(2, modes->count()) << "the printers have a unit: both modes are offered";
    auto* box = window->findChild<QStackedWidget*>("oMainBoxView");
    ASSERT_TRUE(box);
    EXPECT_EQ(controller_->managementView(), box->currentWidget());

    struct Case {
        const char* how;
        int mode;
        bool stored; // the registry holds all the view shows
    };
    // The order counts: the launch ends in the management view, and each case goes to the view not
    // shown, so each one is a real switch. The first two rely on the complete registry that the
    // walk left; the last two each remove what the coming view needs.
    const Case cases[] = {
        {"menu 112", kMeasurementView, true},
        {"click management", kManagementView, true},
        {"click measurement", kMeasurementView, false},
        {"menu 111", kManagementView, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        if (!c.stored && c.mode == kMeasurementView) {
            // Empties the part that the coming view shows: the schedule for measurement, the
            // calibration information for management. The printer must then be asked, and the
            // checks at the end of the loop show the gap filled again.
            registry_->setPrinterCalibrationSchedule({}, id);
        } else if (!c.stored) {
            registry_->setPrinterCalibrationInformations(std::nullopt, id);
        }
        clearPrinterEvents();
        if (QString(c.how).startsWith("menu")) {
            menuItem(c.mode == kMeasurementView ? 112 : 111)->trigger();
        } else {
            // The mode's value doubles as its tab index, and the click lands in the middle of that
            // tab.
            QTest::mouseClick(modes, Qt::LeftButton, {}, modes->tabRect(c.mode).center());
        }
        // The requests come from device threads, so both counts below, zero or more than zero,
        // mean something only once those threads are done.
        controller_->deviceThreads()->waitForAll();
        EXPECT_EQ(c.mode, controller_->mode());
        QWidget* view = c.mode == kMeasurementView
                            ? static_cast<QWidget*>(controller_->measurementView())
                            : static_cast<QWidget*>(controller_->managementView());
        EXPECT_EQ(view, box->currentWidget());
        EXPECT_TRUE(view->isVisible());
        if (c.mode == kMeasurementView && c.stored) {
            const QString dir =
                qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/consolva_ui";
            QDir().mkpath(dir);
            window->grab().save(dir + "/console_measurement_mode.png");
        }
        if (c.stored) {
            EXPECT_EQ(0u, requestCount(*sim)) << "nothing to ask the printer";
        } else {
            EXPECT_GT(requestCount(*sim), 0u) << "the printer was not asked";
        }
        EXPECT_FALSE(registry_->PrinterCalibrationSchedule(id).isEmpty());
        EXPECT_TRUE(registry_->PrinterAllCalibrationInfoGetted(id));
        // The tools menu follows the shown view.
        EXPECT_EQ(c.mode == kMeasurementView, controller_->menus().action(301) != nullptr);
    }
}

// The About command shows the shipped console's name, versions and notice
// in one panel: asked again while it is up, no second one appears.
TEST_F(Console, AboutShowsTheShippedConsoleOnce) {
    app::installStringTable({}); // the shipped texts (the next set-up puts the keys back)
    c_printer_db db;
    ASSERT_EQ(kPrnDBOk, db.prtdb_save_xml(PrinterDBAccessor::mainFilePath().c_str(), kTargetAll));
    makeConsole();
    ASSERT_TRUE(controller_->applicationDidFinishLaunching());
    ASSERT_TRUE(waitForWalk());
    const auto shownPanels = [] {
        QList<AboutViewController*> shown;
        // Searches the application's top-level widgets and counts visible panels only, so one that
        // was closed but not yet deleted does not pass for a second panel.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* about = qobject_cast<AboutViewController*>(w); about && about->isVisible()) {
                shown << about;
            }
        }
        return shown;
    };
    controller_->showAboutView();
    const QList<AboutViewController*> first = shownPanels();
    ASSERT_EQ(1, first.size());
    controller_->showAboutView();
    // The lists hold pointers, so equality means the very same panel and not merely one panel
    // again.
    EXPECT_EQ(first, shownPanels()) << "the panel that is up comes to the front";

    const auto bundle = bundle::mainBundle();
    ASSERT_TRUE(bundle);
    const auto text = [&](const char* label) {
        return first.front()->findChild<QLabel*>(label)->text();
    };
    EXPECT_EQ("Consolva", text("oApplicationNameLabel"));
    // The longer form puts version() first and shortVersion() in brackets: values of "7" and "1.2"
    // would read "Version 7 (1.2)".
    EXPECT_EQ(QString("Version %1 (%2)")
                  .arg(QString::fromStdString(bundle->version()),
                       QString::fromStdString(bundle->shortVersion())),
              text("oApplicationVersionLabel"));
    EXPECT_FALSE(text("oCopyrightLabel").isEmpty()) << "the bundle's notice";

    EXPECT_TRUE(first.front()->close());
    EXPECT_TRUE(shownPanels().isEmpty());
    controller_->showAboutView();
    EXPECT_EQ(1, shownPanels().size()) << "asked again after it closed";
}

// A launch that follows the print queues finds more printers than the
// console may manage: "WID767", then the add panel runs on its own before
// the window shows, and the console applies the choice made there (the
// chosen queue kept, the others left out) before the first walk.
TEST_F(Console, LaunchOverTheMaximumAppliesTheChoiceMadeInTheModalPanel) {
    orv::test::uiTestApplication({"WID767"});
    app::ExternalParamManager({bundle_, app::MainUIAppIdentifier})
        .setSynchronizeWithSystemPrinter(true);
    std::vector<Found> queues;
    for (int i = 1; i <= 18; ++i) { // 3 managed + 18 queues > 20
        const std::string name = "Queue_" + std::to_string(i);
        queues.push_back({name, "System_Installed", "Lmx T7200", "lpd://127.0.0.1/" + name,
                          "Q" + std::to_string(i)});
    }
    searchAnswer_ = archiveFound(queues);
    makeConsole();

    // The starting values are the opposite of what is expected below, so a panel that does not
    // appear fails the checks instead of passing them by default.
    int rowsOffered = -1;
    bool appModal = false;
    bool windowShown = true;
    QString chosen;
    QTimer answer;
    // The launch call does not return while the modal panel is up, so the answer has to come from
    // inside the panel's event loop. The timer fires there every 10 ms and does nothing until a
    // selection panel is the active modal widget.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<PrinterSelectViewController*>(QApplication::activeModalWidget());
        if (!panel) {
            return;
        }
        // Stopped before the panel is touched, so that events handled during the click cannot run
        // this answer a second time.
        answer.stop();
        rowsOffered = panel->model()->rowCount();
        appModal = panel->windowModality() == Qt::ApplicationModal;
        windowShown = controller_->mainWindow()->isVisible();
        PrinterSelectModel* rows = panel->model();
        // The name is read before the click, because the panel's rows may be gone once the choice
        // has been carried out.
        chosen = rows->rows().value(0).value(kPM_FriendlyNameKey).toString();
        rows->setData(rows->index(0, PrinterSelectModel::kAction), Qt::Checked, Qt::CheckStateRole);
        QTest::mouseClick(panel->findChild<QPushButton*>("oExecuteBtn"), Qt::LeftButton);
    });
    answer.start(10);
    ASSERT_TRUE(controller_->applicationDidFinishLaunching());
    ASSERT_TRUE(waitForWalk());
    controller_->deviceThreads()->waitForAll();

    EXPECT_EQ(QStringList{"WID767"}, ui_.alertTexts());
    EXPECT_EQ(18, rowsOffered);
    EXPECT_TRUE(appModal) << "no window to be a sheet of yet";
    EXPECT_FALSE(windowShown);
    ASSERT_FALSE(chosen.isEmpty());
    // Three managed printers and the one chosen queue make four; the other 17 queues stay out.
    EXPECT_EQ(4, controller_->printers().size());
    EXPECT_TRUE(controller_->printers().contains(chosen));
    EXPECT_FALSE(registry_->synchronize()) << "following the queues is turned off";
    EXPECT_TRUE(controller_->mainWindow()->isVisible());
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(requestCount(*printers_[i]), 0u) << "printer " << i << " not walked";
    }
}

} // namespace
