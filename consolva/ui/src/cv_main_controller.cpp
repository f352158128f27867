/*
 * Builds the console's window, menus, view switcher and device threads, and carries them from
 * launch to quit. Launch binds the plug-ins and starts the registry's printer load; showMainWindow
 * then fills the outline and, until the first walk over the printers has ended, also opens the run
 * history, creates the two views and starts that walk. The walk's end sets appLaunched_, which
 * turns later showings into refreshes. Menu commands are handed on to the window, the switcher or
 * the registry. Which printer is selected is kept in TaskManager, not here.
 */
#include "consolva_ui/cv_main_controller.h"

#include "consolva_ui/cv_about.h"
#include "consolva_ui/cv_app_state.h"
#include "consolva_ui/cv_console_lifecycle.h"
#include "consolva_ui/cv_main_shell.h"
#include "consolva_ui/cv_main_split_view.h"
#include "consolva_ui/cv_management_view.h"
#include "consolva_ui/cv_measurement_view.h"
#include "consolva_ui/cv_outline_view.h"
#include "consolva_ui/cv_preferences.h"
#include "consolva_ui/cv_printer_list_files.h"
#include "consolva_ui/cv_printer_net_services.h"
#include "consolva_ui/cv_printer_walk.h"
#include "consolva_ui/cv_registry_host.h"
#include "consolva_ui/cv_search_printer.h"
#include "consolva_ui/cv_view_roles.h"
#include "consolva_ui/cv_view_support.h"
#include "consolva_ui/cv_view_switcher.h"

#include "ac_apps_operator.h"
#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_connect_panel.h"
#include "ac_error_dialog.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_plugin_launch.h"
#include "ac_plugin_table.h"
#include "defaults/df_local_folders.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry/rg_keys.h"
#include "registry/rg_sleep_observer.h"
#include "ts_history_accessor.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QItemSelectionModel>
#include <QMenuBar>
#include <QTabBar>

namespace orv::consolva {
namespace {

QString text(const char* key) {
    return app::localizedString(QLatin1String(key));
}

} // namespace

// The order of construction matters. The window keeps references to the device threads and the
// switcher, so both exist before it, and the menus come after it because they are built on its
// menu bar.
ConsoleMainController::ConsoleMainController(QVCAPrinterManager& registry, Options options,
                                             QObject* parent)
    : QObject(parent), registry_(registry), options_(std::move(options)),
      panel_(std::make_unique<PrinterConnectViewController>()) {
    if (options_.captureFolder.empty()) {
        options_.captureFolder = defaults::captureFolder();
    }
    // The registry's alerts are the console's; its device work drives the
    // console's connecting panel (below).
    registry_.setHost(&consoleRegistryHost());
    // The window's outline, detail sheet and views all start device work
    // through the console's one set of device threads.
    procs_ = std::make_unique<DVKThreadProcs>(registry_, options_.deviceClock);
    // Runs before the panel and the window are given the threads, so nothing has been started
    // through them yet.
    if (options_.configureDeviceThreads) {
        options_.configureDeviceThreads(*procs_);
    }
    // The panel and the threads are each handed a plain pointer to the other; both stay owned by
    // this controller.
    procs_->setPrinterConnectViewObject(panel_.get());
    panel_->setDVKThredProcs(procs_.get());
    switcher_ = std::make_unique<SwitchViewMainController>(registry_);
    window_ = new MainController(registry_, *procs_, *switcher_);
    // Closing the window counts as quitting: MainController::closeEvent asks this and exits the
    // application when it returns true.
    window_->windowShouldClose = [this] { return applicationShouldTerminate(); };
    connect(window_, &MainController::printerListUpdateRequested, this,
            &ConsoleMainController::startPrinterInfomationUpdate);
    window_->splitView()->loadLayout(app::ExternalParamManager());

    menus_ = new ConsoleMenus(window_->menuBar(), registry_, *this);
    // The measurement segment is offered when the menus would offer the
    // measurement mode: a unit, or stored runs.
    window_->canMeasure = [this](const QString&) {
        // Takes the place of the test MainController installs for itself. The printer id is
        // ignored because both menu checks work without one.
        return menus_->checkUnitAvailable() || menus_->printerHasMeasurementHistory();
    };
    // The menus follow the switches whoever sets them (sheets, panels), and
    // the shown view.
    connect(&StatusManager::sharedManager(), &StatusManager::statusChanged, menus_,
            &ConsoleMenus::validateMenus);
    connect(switcher_.get(), &SwitchViewMainController::menuInitialize, menus_,
            &ConsoleMenus::menuInitialize);
    // Items that depend on the selected printer follow the outline at once
    // (their key equivalents work without a menu being opened).
    connect(window_->outlineView()->selectionModel(), &QItemSelectionModel::selectionChanged,
            menus_, &ConsoleMenus::validateMenus);
    // A stored run may change what the printer can do.
    connect(&switcher_->appsObject(), &app::AppsOperator::changeHistory, menus_,
            &ConsoleMenus::forgetHistory);
    // Runs a companion finished while the console was in the background
    // show when it comes back.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        // Only needed while the measurement view is showing, since switching to it with the mode
        // control reloads the runs anyway.
        if (s == Qt::ApplicationActive && switcher_->selectViewId() == kMeasurementView) {
            switcher_->reloadDatas();
        }
    });
    StatusManager::sharedManager().setAllMenusSataus(false); // until the first showing
}

ConsoleMainController::~ConsoleMainController() {
    // The device work ends first: the procedure under way calls back into
    // the walk, the views and the panel until it has ended.
    stopDeviceWork();
    procs_->shutdown();
    // The walk was built on the device threads, so it goes before them.
    walk_.reset();
    procs_.reset();
    registry_.setDVKProcObject(nullptr);
    searchCon_.reset(); // its sheets live in the window while shown on it
    // The window has no parent, so it is deleted here by hand. It keeps a reference to the
    // switcher, which therefore goes after it.
    delete window_;     // with the views and panels in it
    switcher_.reset();
}

app::AppsOperator& ConsoleMainController::apps() {
    return switcher_->appsObject();
}

// Returns false only when the plug-ins could not be bound and the quit that follows was granted.
// If the quit is refused, the launch goes on without them, and plugInsBound_ stays false so that
// applicationWillTerminate does not release what was not bound.
bool ConsoleMainController::applicationDidFinishLaunching() {
    // 1 and 2: the colour data and printer controller plug-ins.
    plugInsBound_ =
        options_.bindPlugIns
            ? options_.bindPlugIns()
            : (app::launchColourDataPlugIn(app::wizardPlugInBundlePath("Brisol")) &&
               app::launchPrinterControllerPlugIn(app::wizardPlugInBundlePath("Pontrel")));
    if (!plugInsBound_ && applicationShouldTerminate()) {
        return false;
    }
    // 3: capture files of wizards that have gone.
    removeLeftoverCaptureFiles(options_.captureFolder, processRuns);
    // 4: the wizard's program; 5: load the printers.
    const QString contents = options_.contentsFolder.isEmpty()
                                 ? QString::fromStdString(app::AppContext::current().bundlePath) +
                                       QStringLiteral("/Contents")
                                 : options_.contentsFolder;
    // The program is looked for inside the console's own contents folder; options_.contentsFolder
    // replaces that folder when it is set.
    TaskManager::sharedManager().setTlqcheckAppPath(
        contents + QStringLiteral("/Wizmora/Wizmora.app/Contents/MacOS/Wizmora"));
    // Keeps the first result after the launch quiet: showPrinterManagementResult shows no message
    // while this is false, then sets it for the next one.
    showCompleateMsg_ = false;
    registry_.loadPrinters(this);
    return true;
}

bool ConsoleMainController::selectPrinter(const QString& printerId) {
    return window_->selectPrinterWithId(printerId);
}

// Before the first walk has ended, noWalk has no effect and the full setup below runs. Afterwards
// it limits the call to refreshing the outline and the selection.
void ConsoleMainController::showMainWindow(bool noWalk) {
    printers_ = registry_.sortedPrinterIds();
    window_->initOutlineDataSource();
    if (printers_.isEmpty()) {
        window_->selectTargetPrinter(false);
    }
    const app::ExternalParamManager settings;
    const QString savedName = QString::fromStdString(settings.lastSelectedPrinterName());
    const QString savedSerial = QString::fromStdString(settings.lastSelectedPrinterSN());
    // Falls back to the first row when the saved printer is gone, so the selection has to be read
    // back before it is compared with the saved one.
    window_->selectPrinterWithName(savedName, savedSerial);
    // Another printer than the saved one: the views rebuild their lists.
    const QString now = selectedPrinterId();
    // The serial of a print queue is left out of the comparison because it may change. With "Hall"
    // and serial A1 saved, a network printer "Hall" with serial B2 counts as another printer,
    // while a queue "Hall" with serial B2 counts as the same.
    const bool queue = registry_.connectionType(now) == QLatin1String(kPM_ConTypeNameSystem);
    if (registry_.displayPrinterName(now) != savedName ||
        (!queue && registry_.printerSerialNumber(now) != savedSerial)) {
        switcher_->updateMediaList(true);
        // Makes the next selectTargetPrinter read the printer instead of only updating buttons.
        window_->setSelectChanged(true);
    }
    setAllMenusSataus(true);
    // This is a position in printers_, the list the walk is given, and not a row of the outline,
    // which also holds rows without a printer.
    const int index =
        PrinterWalk::printerListIndexWithDisplayName(registry_, printers_, savedName, savedSerial);

    if (appLaunched_) {
        window_->updateOutlineDataSource();
        if (noWalk) {
            return;
        }
        window_->setSelectChanged(true);
        // walk_ needs no check here: appLaunched_ is set in walkFinished alone, which runs as a
        // hook of the walk.
        walk_->start(printers_, index);
        return;
    }
    // The first showing.
    window_->selectSegment(kManagementView);
    // The limit on runs per printer is read from the settings only when a store root is given;
    // otherwise the accessor uses its own defaults.
    history_ =
        options_.storeRoot.empty()
            ? std::make_unique<taskstore::HistoryAccessor>()
            : std::make_unique<taskstore::HistoryAccessor>(
                  options_.storeRoot, app::ExternalParamManager().taskHistoryMaxPerPrinter());
    history_->loadHistory();
    history_->loadRegistered();
    // Any step that fails leaves workDirectory_ as it was and the showing carries on, so a missing
    // work folder does not stop the console.
    if (auto root = history_->createWorkRootDirectory("/work")) {
        std::string work;
        if (history_->WorkDirectory(*root, &work) && history_->createTmpWorkDirectory(work, true)) {
            workDirectory_ = QString::fromStdString(work);
            TaskManager::sharedManager().setCurrentWorkDirectory(workDirectory_);
        }
    }
    switcher_->setHistoryObject(history_.get());
    // The views' context takes over history_ and workDirectory_ here, so both have to be set up
    // before this call.
    installViews();
    window_->show();
    window_->raise();
    sleepObserver_ = std::make_unique<SleepObserver>();
    sleepObserver_->registTimer();
    window_->setSelectChanged(true);
    registry_.setDVKProcObject(procs_.get());
    if (!netServices_) {
        netServices_ = std::make_unique<PrinterNetServices>(registry_, *procs_);
    }
    // A Bonjour printer is resolved before it is read: its addresses become
    // the printer's address and the worker learns the outcome.
    auto bonjourService = [this](app::DVKOperator& op, const QString& id) {
        return netServices_->makeService(
            op, id, [this](int32_t state, const QString& name, const QStringList& ipv4) {
                // An answer can arrive after the destructor has let go of the walk; it is dropped
                // then.
                if (!walk_) {
                    return;
                }
                // Any state other than kResolveDone is reported to the walk as a failure, so it
                // gets an answer in either case.
                if (state == kResolveDone) {
                    walk_->netServiceDidResolveAddress(name, ipv4);
                } else {
                    walk_->netServiceDidNotResolve();
                }
            });
    };
    // Two of the hooks lead to walkFinished, so the window is brought to the same state whichever
    // way the walk ends. The last hook is left empty.
    walk_ = std::make_unique<PrinterWalk>(
        registry_, *procs_,
        PrinterWalk::Hooks{
            [this] { walkFinished(); }, [this] { walkFinished(); }, bonjourService, {}});
    walk_->start(printers_, index);
    window_->outlineView()->setFocus();
    // Passing false shows the management view without reading the printer; that is left to the
    // walk and to walkFinished.
    window_->showSelectionView(false);
}

void ConsoleMainController::installViews() {
    ConsoleViewContext context;
    context.registry = &registry_;
    context.procs = procs_.get();
    context.apps = &switcher_->appsObject(); // the console's one companion list
    context.history = history_.get();
    // The selection is handed over as functions and not as values, so the views get the printer
    // selected at the moment they ask.
    context.selectedPrinterId = [] { return TaskManager::sharedManager().PrinterId(); };
    context.selectedOutlineItem = [this] {
        return outlineItemOf(registry_, TaskManager::sharedManager().PrinterId());
    };
    context.setAllMenusStatus = [this](bool on) { setAllMenusSataus(on); };
    context.setPrinterMenuStatus = [this](bool on) { setPrinterMenuStatus(on); };
    context.workDirectory = workDirectory_;
    management_ = new ManagementViewController(context);
    measurement_ = new MeasurementViewController(context);
    // Each view is told about the other before the switcher gets them, because from then on either
    // can be put to work.
    management_->setMeasurementViewController(measurement_);
    measurement_->setManagementViewController(management_);
    management_->setBaseWindow(window_);
    measurement_->setBaseWindow(window_);
    management_->setDelegate(window_);
    measurement_->setDelegate(window_);
    // The switcher talks to the views through these two adapters. It is given plain pointers, so
    // the adapters are kept as members here.
    managementRole_ = std::make_unique<ManagementViewAdapter>(management_);
    measurementRole_ = std::make_unique<MeasurementViewAdapter>(measurement_);
    switcher_->setViews(managementRole_.get(), measurementRole_.get());
}

// The walk's end: the mode control follows the printers now read, and the
// selected printer's view reads it (without a panel of its own while the
// walk's panel is up), then the walk's panel goes.
void ConsoleMainController::walkFinished() {
    appLaunched_ = true;
    // Comes before the mode control is updated because its position depends on this flag.
    window_->setAppLaunched(true);
    window_->setColorMeasurementMainBtnState();
    window_->selectTargetPrinter(false);
    // Closing the panel any earlier would leave no modal widget, and selectTargetPrinter would
    // then ask for a panel of its own.
    procs_->closeProgressView();
    menus_->validateMenus();
    emit walkEnded();
}

// Reloads the printers from nothing. The selection is saved first because its name and serial are
// looked up in the registry, which is emptied right after; showMainWindow finds the printer again
// by the saved pair.
void ConsoleMainController::startPrinterInfomationUpdate() {
    updateLastSelectedPrinter();
    // The window's update button follows this switch, so it is off while the list is unloaded and
    // the load is started.
    setPrinterMenuStatus(false);
    registry_.unloadPrinters();
    showCompleateMsg_ = false;
    printers_.clear();
    window_->updateOutlineDataSource();
    // With the outline empty this clears the selected printer, the title and the printer buttons.
    window_->selectTargetPrinter(false);
    registry_.loadPrinters(this);
    setPrinterMenuStatus(true);
}

void ConsoleMainController::updateLastSelectedPrinter() {
    const app::ExternalParamManager settings;
    const QString selected = selectedPrinterId();
    if (selected.isEmpty()) {
        // Clears the saved pair, so that a printer selected earlier is not brought back at the
        // next showing.
        settings.setLastSelectedPrinterName({}, {});
        return;
    }
    settings.setLastSelectedPrinterName(registry_.displayPrinterName(selected).toStdString(),
                                        registry_.printerSerialNumber(selected).toStdString());
}

// Reports that printers were added or deleted, unless the operation asked for silence. Launch,
// update and import set showCompleateMsg_ to false: the first call then shows nothing and sets it
// to true, and a second call would show the message.
void ConsoleMainController::showPrinterManagementResult(bool deleted) {
    if (showCompleateMsg_) {
        app::ErrorMessageDialog::displayErrorMessage(text(deleted ? "WID754" : "WID747"),
                                                     app::kDialogInformational);
    }
    showCompleateMsg_ = true;
}

// ---- adding, deleting and search options

SearchPrinterViewController& ConsoleMainController::searchCon() {
    // Created at first use and then kept, so the panel can be asked for repeatedly without losing
    // its state.
    if (!searchCon_) {
        searchCon_ = std::make_unique<SearchPrinterViewController>(registry_, procs_.get());
        searchCon_->setdelegate(this);
    }
    return *searchCon_;
}

PrinterSelectViewController& ConsoleMainController::selectCon() {
    if (!selectCon_) {
        // Belongs to the window and is deleted with it, which is why the destructor does not
        // mention it.
        selectCon_ = new PrinterSelectViewController(registry_, window_);
        selectCon_->setdelegate(this);
    }
    return *selectCon_;
}

void ConsoleMainController::addManagementPrinter(bool reset) {
    SearchPrinterViewController& search = searchCon();
    showCompleateMsg_ = true;
    updateLastSelectedPrinter();
    // The menus go off before the panel comes up; showMainWindow switches them on again.
    setAllMenusSataus(false);
    search.showRangeSelectionPanel(window_, reset);
}

// As with adding, the selection is saved before the list can change, so that showMainWindow can
// look for the same printer afterwards.
void ConsoleMainController::deleteManagementPrinter() {
    const QList<QVariantMap> rows = registry_.allPrinters(true);
    showCompleateMsg_ = true;
    setAllMenusSataus(false);
    updateLastSelectedPrinter();
    PrinterSelectViewController& panel = selectCon();
    panel.updateView(rows, kSelectDelete);
    panel.showPanel(window_);
}

void ConsoleMainController::showPrinterManagementOption() {
    SearchPrinterViewController& search = searchCon();
    setAllMenusSataus(false);
    search.showOptionPanel(window_);
}

void ConsoleMainController::showAddPrinterSelectionView(const QList<QVariantMap>& rows) {
    PrinterSelectViewController& panel = selectCon();
    panel.updateView(rows, kSelectAdd);
    // Before the window shows (a launch over the maximum) the panel runs
    // on its own and the choice is applied here.
    if (panel.showPanel(window_) == kSelectPanelStopped) {
        // The flag is passed turned round: during a launch showCompleateMsg_ is false, so the
        // registry gets true.
        registry_.appendSelectPrinter(!showCompleateMsg_);
    }
}

void ConsoleMainController::showImportPrinterSelectionView(const QList<QVariantMap>& rows) {
    PrinterSelectViewController& panel = selectCon();
    panel.updateView(rows, kSelectImport);
    // Same rule as for adding: the choice is applied here only if the panel reports that it has
    // already run to its end.
    if (panel.showPanel(window_) == kSelectPanelStopped) {
        registry_.joinImportPrinterAndSelectPrinter();
    }
}

// ---- quit

bool ConsoleMainController::applicationShouldTerminate() {
    // Collects what the quit decision needs and leaves the decision to the free function of the
    // same name.
    QuitState state;
    state.companionRuns = [this](int kind) {
        // Kind 0 is the verify program, any other kind the calibration program. A program that is
        // up while the switcher counts no process of its kind gives false, for example one started
        // outside the console.
        const std::string& id = kind == 0 ? app::ColorVerifyIdentifier : app::ColCalibAppIdentifier;
        return app::AppsOperator::isTargetAppRunning(id) && switcher_->ProcessCount(kind) > 0;
    };
    state.stopDeviceWork = [this] { stopDeviceWork(); };
    state.registry = &registry_;
    state.panel = panel_.get();
    state.workFolder = workDirectory_;
    // The full name is needed: inside the class the plain one would find this method.
    return orv::consolva::applicationShouldTerminate(state);
}

// Stops the walk before the threads it works through. walk_ is null until the first showing, so a
// quit during launch gets past it.
void ConsoleMainController::stopDeviceWork() {
    if (walk_) {
        walk_->stop();
    }
    procs_->stop();
}

void ConsoleMainController::applicationWillTerminate() {
    updateLastSelectedPrinter();
    window_->splitView()->saveLayout(app::ExternalParamManager());
    // The operators of device work still under way belong to the plug-in.
    stopDeviceWork();
    procs_->shutdown();
    // Only plug-ins that were bound are released, and clearing the flag keeps a second call from
    // releasing them again.
    if (plugInsBound_) {
        BDLWRAP_disposeProcAddressFromBunlde();
        LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
        plugInsBound_ = false;
    }
}

// ---- what the menus ask and hand on

int ConsoleMainController::mode() const {
    return window_->mode();
}

bool ConsoleMainController::selectChanged() const {
    return window_->selectChanged();
}

bool ConsoleMainController::runnerBusy(const QString& printerId) const {
    return switcher_->isExistCalibrationProcess(printerId);
}

// Runs are stored under the printer id the wizard was given.
bool ConsoleMainController::loadPrinterHasHistory(const QString& printerId) {
    if (!history_) {
        return false;
    }
    const std::string name = printerId.toStdString();
    history_->reloadPrinter(name, true);
    QList<taskstore::TaskDict> tasks;
    return history_->Tasks(&name, 0, true, &tasks) && !tasks.isEmpty();
}

void ConsoleMainController::selectMode(int mode) {
    // Any value other than kMeasurementView selects management. selectSegment ignores the request
    // if the measurement tab is not there.
    window_->selectSegment(mode == kMeasurementView ? kMeasurementView : kManagementView);
}

void ConsoleMainController::quitAppFromMenu() {
    // Goes through the window's closeEvent, so the menu asks the same quit question as the close
    // button.
    window_->close();
}

void ConsoleMainController::printerDetailInformations() {
    window_->printerDetailInformations();
}

void ConsoleMainController::launchPM() {
    window_->launchPM();
}

void ConsoleMainController::showMainHelp() {
    app::HelpOperator::GotoHelpPage(QStringLiteral("top010000100.html"), {});
}

void ConsoleMainController::showPrefView() {
    // A panel on screen is left alone. One that has been closed is replaced by a new one instead
    // of being shown again.
    if (prefCon_ && prefCon_->isPrefPanelShown()) {
        return;
    }
    delete prefCon_;
    prefCon_ = new PreferenceViewController(window_);
    prefCon_->setDelegate([] {});
    prefCon_->showPrefPanel();
}

void ConsoleMainController::showAboutView() {
    // The cast gives null when there is no panel yet, and the delete below then does nothing.
    auto* about = qobject_cast<AboutViewController*>(aboutCon_.data());
    if (about && about->isAboutPanelShown()) {
        return;
    }
    delete aboutCon_;
    about = new AboutViewController(window_);
    aboutCon_ = about;
    about->showAbout();
}

void ConsoleMainController::writeExternalPrinterList() {
    // The namespace is spelled out because the method's own name hides the free function.
    orv::consolva::writeExternalPrinterList(registry_, QDate::currentDate());
}

void ConsoleMainController::readExternalPrinterList() {
    // An import counts as a quiet operation, so its first result shows no message.
    showCompleateMsg_ = false;
    orv::consolva::readExternalPrinterList(registry_, this);
}

void ConsoleMainController::setAllMenusSataus(bool on) {
    StatusManager::sharedManager().setAllMenusSataus(on);
}

void ConsoleMainController::setPrinterMenuStatus(bool on) {
    StatusManager::sharedManager().setPrinterMenuStatus(on);
}

bool ConsoleMainController::allMenusStatus() const {
    return StatusManager::sharedManager().AllMenusStatus();
}

bool ConsoleMainController::printerMenuStatus() const {
    return StatusManager::sharedManager().PrinterMenuStatus();
}

QString ConsoleMainController::selectedPrinterId() const {
    return TaskManager::sharedManager().PrinterId();
}

bool ConsoleMainController::calibrationDetailBtnState() const {
    return switcher_->calibrationDetailBtnState();
}

int ConsoleMainController::selectedIndexForPaperList() const {
    return switcher_->selectedIndexForPaperList();
}

void ConsoleMainController::selectPaperListIndex(int filter) {
    switcher_->selectPaperListIndex(filter);
}

int ConsoleMainController::selectedHistoryRowCount() const {
    return switcher_->selectedRowCount();
}

bool ConsoleMainController::measureDataBtnState() const {
    return switcher_->measureDataBtnState();
}

int ConsoleMainController::historyAllCount() const {
    return switcher_->HistoryAllCount();
}

// The tools items go through the view switcher to the view that owns them.
void ConsoleMainController::toolMenuAction(int tag) {
    SwitchViewMainController& s = *switcher_;
    switch (tag) {
    case 201:
        s.executeCalibration();
        break;
    case 206:
        s.showDetailCalibrationStatus();
        break;
    case 207:
        s.updateForSelectedPaper();
        break;
    case 301:
        s.executeChartMeasure();
        break;
    case 302:
        s.executeColorCheck();
        break;
    case 306:
        s.showFavorite();
        break;
    case 307:
        s.showHistoryDetail();
        break;
    case 308:
        s.showMeasureData();
        break;
    case 310:
    case 311:
        // Both export items share this call and differ only in the flag: tag 310 passes false, tag
        // 311 passes true.
        s.saveCsvdata(tag == 311);
        break;
    case 312:
        s.setSchedule();
        break;
    default:
        break;
    }
}

} // namespace orv::consolva
