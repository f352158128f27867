// The console end to end, in-process and offscreen as the program runs it,
// driven through its widgets and menu items: a copy of the built suite whose
// console executable is the notification poster (the companions believe a
// quit request from the console's place only), a queue printer of the
// private scheduler and two network printers, all simulated on this test's
// loopback network, an unreadable printer list beside a good backup.
//
// Walked: the launch alert and the list rewritten from the backup, the walk
// (every printer once, from the saved one, one session at a time), the main
// window as drawn, preferences read back by a second process, the printer
// list exported and imported, the history CSV, then the real wizard and
// runners started by the console (their argument vectors from /proc), what
// their running does to the menus, buttons and the quit, a wizard ended by
// a signal dropped, the runners told to quit and their finish records
// applied, and the quit with the work folder removed.
#include "ac_apps_operator.h"
#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_identifiers.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "console_ui_fixture.h"
#include "consolva_ui/cv_cells.h"
#include "consolva_ui/cv_main_controller.h"
#include "consolva_ui/cv_main_split_view.h"
#include "consolva_ui/cv_registry_host.h"
#include "qt_test_wait.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry/rg_managed_printer.h"
#include "registry/rg_printer_db_accessor.h"
#include "simPrinter.h"
#include "suite_bundle.h"
#include "ts_history_accessor.h"
#include "wizard_printer.h"

#include <QAbstractItemView>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using orv::test::waitFor;

namespace {

using Clock = std::chrono::steady_clock;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The argument vector of a running process, program first.
QStringList commandLineOf(qint64 pid) {
    QStringList out;
    const std::string bytes = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    for (const QByteArray& a : QByteArray::fromStdString(bytes).split('\0')) {
        out << QString::fromLocal8Bit(a);
    }
    if (!out.isEmpty()) {
        out.removeLast(); // after the last NUL
    }
    return out;
}

// The processes whose executable is `program`.
std::vector<qint64> processesOf(const QString& program) {
    std::vector<qint64> pids;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (!std::all_of(name.begin(), name.end(), ::isdigit)) {
            continue;
        }
        if (app::executableOfProcess(std::stoll(name)) == program) {
            pids.push_back(std::stoll(name));
        }
    }
    return pids;
}

// Each printer's first and last request.
std::pair<Clock::time_point, Clock::time_point> sessionOf(const printersim::SimPrinter& p) {
    std::vector<Clock::time_point> at;
    for (const auto& e : p.events()) {
        if (e.kind == printersim::SimEvent::Kind::Request) {
            at.push_back(e.at);
        }
    }
    if (at.empty()) {
        return {};
    }
    return {*std::min_element(at.begin(), at.end()), *std::max_element(at.begin(), at.end())};
}

class ConsoleEndToEnd : public ConsoleUiTest {
protected:
    void SetUp() override {
        ConsoleUiTest::SetUp();
        ORV_REQUIRE_SERVICE("cupsd");
        ORV_REQUIRE_SERVICE("dbus");
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_NO_FATAL_FAILURE(copySuite());
        std::string why;
        ASSERT_TRUE(orv::test::useSuiteProgram(orv::test::SuiteProgram::Console, &why)) << why;
        app_ = app::AppContext::current();
        ASSERT_EQ(suite_ + "/Consolva.app", app_.bundlePath);

        // The queue printer, then the two network printers.
        why = queuePrinter_.start(31, "cv_e2e_");
        ASSERT_TRUE(why.empty()) << why;
        for (int host : {32, 33}) {
            printersim::PrinterConfig c;
            c.address = orv::test::loopbackAddress(host);
            c.model.device.state = 5;
            c.model.attributes[101][1056] = pascalBytes("Lmx T7200", {0, 3});
            c.model.attributes[101][1071] = pascalBytes("SN" + std::to_string(host));
            network_.push_back(std::make_unique<printersim::SimPrinter>(c));
            ASSERT_TRUE(network_.back()->start(&why)) << why;
        }
        clock_.setHook([](size_t, app::SleepClock::Duration d) {
            if (d == 100ms) {
                std::this_thread::sleep_for(1ms); // the gate poll yields
            }
        });
        app::ExternalParamManager(app_).setSynchronizeWithSystemPrinter(false);
    }

    void TearDown() override {
        // Every companion of this test's copy of the suite ends with it.
        if (!contents_.isEmpty()) {
            for (const char* program : {"/Wizmora/Wizmora.app/Contents/MacOS/Wizmora",
                                        "/Tamsel/Tamsel.app/Contents/MacOS/Tamsel"}) {
                for (qint64 pid : processesOf(contents_ + program)) {
                    ::kill(pid_t(pid), SIGKILL);
                }
            }
        }
        controller_.reset();
        registry_.reset();
        for (auto& p : network_) {
            p->stop();
        }
        BDLWRAP_disposeProcAddressFromBunlde();
        LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
        orv::test::stopUsingSuiteProgram();
        if (!builtSuite_.empty()) {
            setenv("ORVANE_SUITE_DIR", builtSuite_.c_str(), 1);
        }
        ConsoleUiTest::TearDown();
    }

    // The built suite again under this test's folder, linked file by file,
    // the console's executable being the poster.
    void copySuite() {
        suite_ = root_ + "/suite";
        const char* built = std::getenv("ORVANE_SUITE_DIR");
        ASSERT_TRUE(built && *built);
        builtSuite_ = built;
        std::error_code ec;
        fs::create_directories(suite_);
        fs::copy(builtSuite_ + "/Consolva.app", suite_ + "/Consolva.app",
                 fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
        ASSERT_FALSE(ec) << ec.message();
        const std::string console = suite_ + "/Consolva.app/Contents/MacOS/Consolva";
        fs::remove(console);
        ASSERT_TRUE(fs::copy_file(NOTIFY_POSTER, console));
        setenv("ORVANE_SUITE_DIR", suite_.c_str(), 1);
        contents_ = QString::fromStdString(suite_ + "/Consolva.app/Contents");
    }

    // The managed list: the queue printer and the network printers.
    std::vector<ManagedPrinter> managedList() const {
        std::vector<ManagedPrinter> list;
        ManagedPrinter q;
        q.connectionType = kConnSystemInstalled;
        setManagedText(q.printerName, queuePrinter_.queue->name());
        setManagedText(q.modelName, "Lmx T7200");
        setManagedText(q.connectionAddress, "lpd://" + queuePrinter_.printer->address() + "/");
        list.push_back(q);
        for (const auto& p : network_) {
            ManagedPrinter r;
            r.connectionType = kConnIPv4;
            setManagedText(r.printerName, "Lmx T7200");
            setManagedText(r.modelName, "Lmx T7200");
            setManagedText(r.serialNumber, "SN" + p->address().substr(p->address().rfind('.') + 1));
            setManagedText(r.connectionAddress, p->address());
            list.push_back(r);
        }
        return list;
    }

    void makeConsole() {
        RegistryServices services = RegistryServices::forRunningConsole();
        services.app = app_;
        registry_ = std::make_unique<QVCAPrinterManager>(services);
        ConsoleMainController::Options o;
        o.captureFolder = orv::test::makeTempDir("capture");
        o.deviceClock = &clock_;
        // The simulated printers answer no echo requests.
        o.configureDeviceThreads = [](DVKThreadProcs& procs) {
            procs.setReachability([](auto*, auto*, const QString&) { return true; });
        };
        controller_ = std::make_unique<ConsoleMainController>(*registry_, o);
    }

    QWidget* mainWindow() const {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("oMainWindow")) {
                return w;
            }
        }
        return nullptr;
    }

    // The menu item of `tag`, its menu's enable rules and check marks
    // brought up to date as when the user opens it.
    QAction* menuItem(int tag) {
        QWidget* window = mainWindow();
        auto* bar = window ? window->findChild<QMenuBar*>() : nullptr;
        if (!bar) {
            return nullptr;
        }
        std::function<QAction*(const QList<QAction*>&)> find =
            [&](const QList<QAction*>& actions) -> QAction* {
            for (QAction* a : actions) {
                if (a->menu()) {
                    emit a->menu()->aboutToShow();
                    if (QAction* found = find(a->menu()->actions())) {
                        return found;
                    }
                }
                if (!a->isSeparator() && a->data().toInt() == tag) {
                    return a;
                }
            }
            return nullptr;
        };
        return find(bar->actions());
    }
    // Chooses the menu item of `tag` once it is enabled (a device read in
    // progress disables every item); false when it stays missing or disabled.
    bool choose(int tag) {
        if (!waitFor([&] { return enabled(tag); }, 5000)) {
            return false;
        }
        menuItem(tag)->trigger();
        return true;
    }
    bool enabled(int tag) {
        QAction* a = menuItem(tag);
        return a && a->isEnabled();
    }

    QAbstractItemView* outline() const {
        return mainWindow()->findChild<QAbstractItemView*>("oPrinterOutlineView");
    }
    // The outline row of `printerId`, found by its name as shown.
    QModelIndex outlineRowOf(const QString& printerId) const {
        const QAbstractItemModel* model = outline()->model();
        const QString name = registry_->displayPrinterName(printerId);
        std::function<QModelIndex(const QModelIndex&)> find =
            [&](const QModelIndex& parent) -> QModelIndex {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex i = model->index(r, 0, parent);
                if (i.data().toString() == name) {
                    return i;
                }
                if (QModelIndex inner = find(i); inner.isValid()) {
                    return inner;
                }
            }
            return {};
        };
        return find({});
    }

    // Selects `printerId` in the printer outline with a click on its row.
    bool selectPrinter(const QString& printerId) {
        QAbstractItemView* outline = this->outline();
        const QModelIndex index = outlineRowOf(printerId);
        if (!index.isValid()) {
            return false;
        }
        if (controller_->selectedPrinterId() == printerId) {
            return outline->selectionModel()->isSelected(index);
        }
        outline->scrollTo(index);
        const QRect row = outline->visualRect(index);
        if (!outline->viewport()->rect().contains(row.center())) {
            return false;
        }
        // The outline takes no click while a printer is being read.
        const bool selected = waitFor([&] {
            if (registry_->DVKUsing()) {
                return false;
            }
            QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, row.center());
            return outline->selectionModel()->isSelected(index);
        });
        return selected && controller_->selectedPrinterId() == printerId &&
               waitFor([&] { return !registry_->DVKUsing(); });
    }
    // Shows the management (0) or measurement (1) mode with a click on the
    // mode control.
    void selectMode(int mode) {
        auto* control = mainWindow()->findChild<QTabBar*>("oJobSegmentBtn");
        ASSERT_TRUE(control);
        ASSERT_GT(control->count(), mode) << "no such mode now";
        QTest::mouseClick(control, Qt::LeftButton, {}, control->tabRect(mode).center());
        QCoreApplication::processEvents();
        ASSERT_EQ(mode, control->currentIndex());
    }

    // Waits for the walk after a load and for the shown view's own read
    // of the selected printer after it; the walk's sessions are kept.
    bool waitForWalk() {
        std::optional<Clock::time_point> endedAt;
        auto c = QObject::connect(controller_.get(), &ConsoleMainController::walkEnded, [&] {
            endedAt = Clock::now();
            walkSessions_.clear();
            for (printersim::SimPrinter* p : printers()) {
                walkSessions_.push_back(sessionOf(*p));
            }
        });
        const bool done = waitFor(
            [&] {
                if (!endedAt || !walked()) {
                    return false;
                }
                const printersim::SimPrinter* shown = printerOf(controller_->selectedPrinterId());
                return shown && sessionOf(*shown).second > *endedAt;
            },
            60000);
        QObject::disconnect(c);
        return done;
    }

    // True once a walk has read every printer and let go of the device.
    bool walked() const {
        if (!registry_ || registry_->DVKUsing()) {
            return false;
        }
        const QStringList ids = registry_->sortedPrinterIds();
        return ids.size() == 3 && std::all_of(ids.begin(), ids.end(), [&](const QString& id) {
                   return !registry_->PrinterConnectionFlag(id) &&
                          registry_->PrinterListState(id) == kListStateRead;
               });
    }

    std::vector<printersim::SimPrinter*> printers() const {
        std::vector<printersim::SimPrinter*> out{queuePrinter_.printer.get()};
        for (const auto& p : network_) {
            out.push_back(p.get());
        }
        return out;
    }
    const printersim::SimPrinter* printerOf(const QString& printerId) const {
        const std::string where =
            registry_->printerInformationFromKey(kPM_ConnectionAddressKey, printerId)
                .toString()
                .toStdString();
        for (printersim::SimPrinter* p : printers()) {
            if (!printerId.isEmpty() && where.find(p->address()) != std::string::npos) {
                return p;
            }
        }
        return nullptr;
    }
    QString idAt(const std::string& address) const {
        for (const QString& id : registry_->sortedPrinterIds()) {
            const QString where =
                registry_->printerInformationFromKey(kPM_ConnectionAddressKey, id).toString();
            if (where.contains(QString::fromStdString(address))) {
                return id;
            }
        }
        return {};
    }

    // The companions the console started, once each has told it so.
    qint64 startedCompanion(const QString& program, size_t alreadyRunning) {
        std::vector<qint64> pids;
        EXPECT_TRUE(waitFor([&] {
            pids = processesOf(program);
            return pids.size() > alreadyRunning;
        }));
        for (qint64 pid : pids) {
            if (std::find(started_.begin(), started_.end(), pid) == started_.end()) {
                started_.push_back(pid);
                return pid;
            }
        }
        return 0;
    }

    // Runs of `printerId` stored in the history as the wizard stores them,
    // started on the given days of March 2025.
    static void storeRuns(const QString& printerId, std::initializer_list<int> days) {
        taskstore::HistoryAccessor store;
        auto workRoot = store.createWorkRootDirectory("/work");
        ASSERT_TRUE(workRoot);
        std::string work;
        ASSERT_TRUE(store.WorkDirectory(*workRoot, &work));
        ASSERT_TRUE(store.createTmpWorkDirectory(work, true));
        std::ofstream(work + "/resultchart.txt") << "result";
        for (int day : days) {
            taskstore::TaskDict run;
            run.insert("kT_LogPath", QString::fromStdString(work + "/tasks.xml"));
            run.insert("kT_FriendlyName", printerId);
            run.insert("kT_ModelName", "Lmx T7200");
            run.insert("kT_SerialNumber", "SN, queue");
            run.insert("kT_TaskName", "Weekly");
            run.insert("kT_ChartPath", "/charts/\"big\" chart.txt");
            run.insert("kT_TaskStartDate", QDateTime(QDate(2025, 3, day), QTime(9, 5, 0)));
            run.insert("kT_TaskEndDate", QDateTime(QDate(2025, 3, day), QTime(9, 25, 5)));
            run.insert("kT_InternalResult", "resultchart.txt");
            run.insert("kT_ExecMode", uint(day % 2));
            ASSERT_TRUE(store.addTaskFromTemp(run, true, false));
        }
        ASSERT_TRUE(store.saveHistory());
        fs::remove_all(work);
    }

    std::string builtSuite_;
    std::string suite_;
    QString contents_;
    app::AppContext app_;
    orv::test::WizardPrinter queuePrinter_;
    std::vector<std::unique_ptr<printersim::SimPrinter>> network_;
    app::VirtualSleepClock clock_;
    std::unique_ptr<QVCAPrinterManager> registry_;
    std::unique_ptr<ConsoleMainController> controller_;
    std::vector<qint64> started_;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> walkSessions_;
};

TEST_F(ConsoleEndToEnd, LaunchWalkFilesCompanionsAndQuit) {
    // The console owns its name, as the program does before it launches.
    ASSERT_TRUE(app::AppsOperator::announceRunning(app_));

    // ---- The list: unreadable, its backup good. The saved selection names
    // the second printer of the sorted list. Two runs in the queue
    // printer's history, stored under its queue id as the wizard stores them.
    const std::vector<ManagedPrinter> list = managedList();
    {
        c_printer_db db;
        db.set_printer_list(list.data(), int(list.size()));
        ASSERT_EQ(kPrnDBOk,
                  db.prtdb_save_xml(PrinterDBAccessor::backupFilePath().c_str(), kTargetAll));
        std::ofstream(PrinterDBAccessor::mainFilePath()) << "<broken";
    }
    const QString queueId = QString::fromStdString(queuePrinter_.queue->name());
    ASSERT_NO_FATAL_FAILURE(storeRuns(queueId, {3, 4}));
    {
        RegistryServices services = RegistryServices::forRunningConsole();
        services.app = app_;
        services.host = &consoleRegistryHost();
        QVCAPrinterManager scratch(services);
        RegistryDelegate none;
        ui_.clear();
        scratch.loadPrinters(&none);
        const QStringList ids = scratch.sortedPrinterIds();
        ASSERT_EQ(3, ids.size());
        app::ExternalParamManager(app_).setLastSelectedPrinterName(
            scratch.displayPrinterName(ids[1]).toStdString(),
            scratch.printerSerialNumber(ids[1]).toStdString());
        std::ofstream(PrinterDBAccessor::mainFilePath()) << "<broken";
    }

    // ---- Launch and walk.
    ui_.clear();
    makeConsole();
    ASSERT_TRUE(controller_->applicationDidFinishLaunching());
    ASSERT_TRUE(waitForWalk());
    // The alert names where the unreadable list was kept.
    ASSERT_EQ(1, ui_.alertTexts().size());
    EXPECT_TRUE(ui_.alertTexts()[0].startsWith(QString::fromStdString(
        "WID768 RGUnreadableKept " + PrinterDBAccessor::mainFilePath() + ".unreadable-")))
        << ui_.alertTexts()[0].toStdString();
    EXPECT_EQ(readFile(PrinterDBAccessor::backupFilePath()),
              readFile(PrinterDBAccessor::mainFilePath()))
        << "the list is rewritten equal to its backup";
    const QStringList ids = registry_->sortedPrinterIds();
    ASSERT_EQ(3, ids.size());
    {
        // One session at a time, starting at the saved printer, round the list.
        const auto all = printers();
        ASSERT_EQ(all.size(), walkSessions_.size());
        std::vector<std::pair<Clock::time_point, size_t>> starts;
        for (size_t i = 0; i < all.size(); ++i) {
            ASSERT_NE(Clock::time_point{}, walkSessions_[i].first)
                << all[i]->address() << " never read";
            starts.emplace_back(walkSessions_[i].first, i);
        }
        std::sort(starts.begin(), starts.end());
        for (size_t i = 1; i < starts.size(); ++i) {
            EXPECT_LT(walkSessions_[starts[i - 1].second].second, starts[i].first)
                << "sessions overlap";
        }
        QStringList order;
        for (const auto& s : starts) {
            order << idAt(all[s.second]->address());
        }
        EXPECT_EQ((QStringList{ids[1], ids[2], ids[0]}), order);
    }

    // ---- The main window after the walk.
    QWidget* window = mainWindow();
    ASSERT_TRUE(window && window->isVisible());
    {
        auto* split = window->findChild<MainSplitView*>("oSplitView");
        ASSERT_TRUE(split);
        window->resize(split->minimumSizeHint().expandedTo(QSize(960, 600)));
        QCoreApplication::processEvents();
        keepPicture(window, "console_e2e_after_walk");
        const QImage shot = window->grab().toImage();
        EXPECT_GE(shot.width(), split->minimumSizeHint().width());
        EXPECT_GE(shot.height(), split->minimumSizeHint().height());
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 5) {
            for (int x = 0; x < shot.width(); x += 5) {
                colours.insert(shot.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 8) << "drawn, not one colour";
        // Each printer's row drawn inside the list.
        for (const QString& id : ids) {
            const QModelIndex row = outlineRowOf(id);
            ASSERT_TRUE(row.isValid()) << id.toStdString();
            // Whole in height, its start in sight (long names scroll sideways).
            const QRect r = outline()->visualRect(row);
            const QRect view = outline()->viewport()->rect();
            EXPECT_TRUE(r.isValid() && r.top() >= view.top() && r.bottom() <= view.bottom() &&
                        view.contains(r.topLeft()))
                << "row of " << id.toStdString();
            // Read: its name is not greyed out.
            EXPECT_FALSE(row.data(kCellGreyRole).toBool()) << id.toStdString();
        }
        QWidget* mode = window->findChild<QWidget*>("oJobSegmentBtn");
        ASSERT_TRUE(mode && mode->isVisible());
        EXPECT_TRUE(window->rect().contains(QRect(mode->mapTo(window, QPoint()), mode->size())));
    }

    // ---- Preferences set in the panel, read back by another process.
    {
        ASSERT_TRUE(choose(102));
        QWidget* panel = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("oPrefPanel") && w->isVisible()) {
                panel = w;
            }
        }
        ASSERT_TRUE(panel);
        const auto units =
            panel->findChild<QWidget*>("oUnitRadioBtn")->findChildren<QRadioButton*>();
        ASSERT_EQ(2, units.size());
        units[1]->click(); // inches
        child<QAbstractButton>(panel, "oMeasureChkBtn")->setChecked(true);
        child<QLineEdit>(panel, "oDryingTimeTxtField")->setText("45");
        ASSERT_TRUE(panel->close());
        QProcess probe;
        probe.start(PREFERENCES_PROBE, {});
        ASSERT_TRUE(probe.waitForFinished(10000));
        const QStringList read = QString::fromUtf8(probe.readAllStandardOutput()).split('\n');
        EXPECT_TRUE(read.contains("UnitType=inch")) << read.join(' ').toStdString();
        EXPECT_TRUE(read.contains("CompletedNotifyMeasure=1")) << read.join(' ').toStdString();
        EXPECT_TRUE(read.contains("DryingFunMaxTime=45")) << read.join(' ').toStdString();
    }

    // ---- The printer list exported (no queue printer in it) and imported.
    const QString exported = QString::fromStdString(root_ + "/exported.xml");
    {
        ui_.clear();
        ui_.answerPanels({{QDialog::Accepted, exported}});
        ASSERT_TRUE(choose(603));
        EXPECT_EQ((QStringList{"WID757", "WID759"}), ui_.alertTexts());
        PrinterDBAccessor check;
        ASSERT_EQ(kPrnDBImported, check.loadXMLFromExternal(exported));
        QStringList addresses;
        for (const auto& d : check.PrintersList()) {
            addresses << d.value(kPM_ConnectionAddressKey).toString();
        }
        addresses.sort();
        EXPECT_EQ((QStringList{QString::fromStdString(network_[0]->address()),
                               QString::fromStdString(network_[1]->address())}),
                  addresses);

        ui_.clear();
        for (auto* p : printers()) {
            p->clearEvents();
        }
        ui_.answerPanels({{QDialog::Accepted, exported}});
        ui_.answerAlerts({1000});
        ASSERT_TRUE(choose(604));
        ASSERT_TRUE(waitForWalk());
        EXPECT_EQ((QStringList{"WID761", "WID762"}), ui_.alertTexts());
        EXPECT_EQ(3, registry_->sortedPrinterIds().size()) << "the same printers, once each";
        for (auto* p : printers()) {
            EXPECT_NE(Clock::time_point{}, sessionOf(*p).first) << p->address() << " read again";
        }
    }
    const QString printerA = idAt(network_[0]->address());
    const QString printerB = idAt(network_[1]->address());
    ASSERT_FALSE(printerA.isEmpty() || printerB.isEmpty());

    // ---- The queue printer's history: the measurement mode item knows of
    // it, and all its rows go to a CSV file equal to the golden one.
    {
        ASSERT_TRUE(selectPrinter(queueId));
        EXPECT_TRUE(controller_->menus().printerHasMeasurementHistory());
        ASSERT_NO_FATAL_FAILURE(selectMode(1));
        const QString csv = QString::fromStdString(root_ + "/history.csv");
        ui_.clear();
        ui_.answerPanels({{QDialog::Accepted, csv}});
        ASSERT_TRUE(choose(311));
        EXPECT_EQ((QStringList{"WID630"}), ui_.alertTexts());
        // The golden file names the queue "@QUEUE@": its name is this run's.
        QString golden = QString::fromStdString(readFile(GOLDEN_CSV));
        golden.replace("@QUEUE@", queueId);
        EXPECT_EQ(golden.toStdString(), readFile(csv.toStdString()))
            << "written: " << csv.toStdString();
        // A network printer has no history list, whatever is stored under its id.
        ASSERT_NO_FATAL_FAILURE(storeRuns(printerA, {5}));
        ASSERT_TRUE(selectPrinter(printerA));
        EXPECT_FALSE(controller_->menus().printerHasMeasurementHistory());
    }

    // ---- The wizard for the queue printer, from the tools menu.
    const QString wizard = contents_ + "/Wizmora/Wizmora.app/Contents/MacOS/Wizmora";
    const QString runner = contents_ + "/Tamsel/Tamsel.app/Contents/MacOS/Tamsel";
    {
        ASSERT_TRUE(selectPrinter(queueId));
        ASSERT_TRUE(choose(301));
        const qint64 pid = startedCompanion(wizard, 0);
        ASSERT_NE(0, pid);
        ASSERT_TRUE(waitFor([&] { return controller_->apps().ProcessCount(0) == 1; }));
        const QString location =
            registry_->PrinterBasicInformation(queueId).value(kPM_PbLocationkey).toString();
        EXPECT_EQ((QStringList{wizard, "-f", queueId, "-m", "m", "-l", location}),
                  commandLineOf(pid));
        // While it runs: no change of the printer list, and no quit.
        EXPECT_FALSE(enabled(113));
        EXPECT_FALSE(child<QPushButton>(window, "oPrinterListUpdateBtn")->isEnabled());
        ui_.clear();
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ((QStringList{"WID019"}), ui_.alertTexts());
        // Ended by a signal, it never says so: the next count drops it.
        ::kill(pid_t(pid), SIGKILL);
        ASSERT_TRUE(waitFor([&] { return processesOf(wizard).empty(); }));
        ASSERT_TRUE(selectPrinter(printerA));
        EXPECT_EQ(0, controller_->apps().ProcessCount(0));
        EXPECT_TRUE(waitFor([&] { return enabled(113); }, 5000));
    }

    // ---- A calibration on one network printer, a colour check on the other.
    const int32_t mediaA = registry_->PrinterLoadedMediaTypeEx(printerA);
    {
        ASSERT_NO_FATAL_FAILURE(selectMode(0));
        ASSERT_TRUE(choose(201));
        const qint64 cal = startedCompanion(runner, 0);
        ASSERT_NE(0, cal);
        ASSERT_TRUE(waitFor([&] { return controller_->apps().ProcessCount(1) == 1; }));
        EXPECT_EQ((QStringList{runner, "-id", printerA, "-type", "IPv4", "-name",
                               QString::fromStdString(network_[0]->address()), "-serial", "SN32",
                               "-devmodel", "Lmx T7200", "-mode", "cal", "-group", "sa", "-paper",
                               QString::number(mediaA)}),
                  commandLineOf(cal));
        EXPECT_FALSE(enabled(201)) << "a runner runs for this printer";

        ASSERT_TRUE(selectPrinter(printerB));
        ASSERT_NO_FATAL_FAILURE(selectMode(1));
        ASSERT_TRUE(choose(302));
        const qint64 col = startedCompanion(runner, 1);
        ASSERT_NE(0, col);
        ASSERT_TRUE(waitFor([&] { return controller_->apps().ProcessCount(1) == 2; }));
        EXPECT_EQ((QStringList{runner, "-id", printerB, "-type", "IPv4", "-name",
                               QString::fromStdString(network_[1]->address()), "-serial", "SN33",
                               "-devmodel", "Lmx T7200", "-mode", "col", "-group", "sa", "-paper",
                               QString::number(registry_->PrinterLoadedMediaTypeEx(printerB))}),
                  commandLineOf(col));
        EXPECT_FALSE(enabled(302));
        EXPECT_FALSE(enabled(113));
        ui_.clear();
        EXPECT_FALSE(window->close());
        EXPECT_EQ((QStringList{"WID020"}), ui_.alertTexts());
    }

    // ---- Told to quit from the console's place, the runners end and send
    // their records; the console takes the printer's state from them.
    registry_->setPrinterListState(kListStateNotConnected, printerA);
    registry_->setPrinterLoadedMediaTypeEx(0, printerA);
    {
        // The poster stays until the runners have gone: they look at who
        // sent the request when it arrives.
        QProcess poster;
        poster.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        poster.start(contents_ + "/MacOS/Consolva", {"quit", "hold"});
        ASSERT_TRUE(poster.waitForStarted(10000));
        const bool ended = waitFor([&] { return processesOf(runner).empty(); });
        poster.closeWriteChannel();
        EXPECT_TRUE(poster.waitForFinished(10000));
        ASSERT_TRUE(ended) << "the runners are still running";
        ASSERT_TRUE(waitFor([&] { return controller_->apps().ProcessCount(1) == 0; }));
        ASSERT_TRUE(
            waitFor([&] { return registry_->PrinterListState(printerA) == kListStateRead; }));
        EXPECT_EQ(mediaA, registry_->PrinterLoadedMediaTypeEx(printerA));
    }

    // ---- Nothing runs now: the console quits and its work folder goes.
    const QString work = controller_->workDirectory();
    ASSERT_TRUE(QDir(work).exists());
    ui_.clear();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(ui_.alertTexts().isEmpty());
    EXPECT_FALSE(QDir(work).exists());
}

} // namespace
