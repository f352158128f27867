#include "consolva_ui/cv_main_controller.h"

#include "consolva_ui/cv_management_view.h"
#include "consolva_ui/cv_measurement_view.h"
#include "consolva_ui/cv_view_support.h"

#include "ac_apps_operator.h"
#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_error_dialog.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_plugin_launch.h"
#include "ac_plugin_table.h"
#include "consolva_ui/cv_about.h"
#include "consolva_ui/cv_app_state.h"
#include "consolva_ui/cv_console_lifecycle.h"
#include "consolva_ui/cv_history_export.h"
#include "consolva_ui/cv_main_split_view.h"
#include "consolva_ui/cv_outline_view.h"
#include "consolva_ui/cv_preferences.h"
#include "consolva_ui/cv_printer_list_files.h"
#include "consolva_ui/cv_printer_net_services.h"
#include "consolva_ui/cv_printer_walk.h"
#include "registry/rg_connect_panel.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry/rg_keys.h"
#include "registry/rg_sleep_observer.h"
#include "ts_history_accessor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <thread>

namespace orv::consolva {
namespace {

using app::localizedString;

QString text(const char* key) {
    return localizedString(QLatin1String(key));
}

QPushButton* button(const char* name, const char* key, QWidget* parent) {
    auto* b = new QPushButton(key ? text(key) : QString(), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

void ConsoleMainWindow::closeEvent(QCloseEvent* event) {
    if (!shouldClose_ || shouldClose_()) {
        event->accept();
        QCoreApplication::quit();
    } else {
        event->ignore();
    }
}

ConsoleMainController::ConsoleMainController(QVCAPrinterManager& registry, Options options,
                                             QObject* parent)
    : QObject(parent), registry_(registry), options_(std::move(options)),
      apps_(std::make_unique<app::AppsOperator>()),
      panel_(std::make_unique<PrinterConnectViewController>()) {
    if (options_.captureFolder.empty()) {
        options_.captureFolder = kCaptureFolder;
    }
    buildWindow();
}

ConsoleMainController::~ConsoleMainController() {
    walk_.reset();
    procs_.reset(); // waits for its workers
    delete window_;
}

void ConsoleMainController::buildWindow() {
    window_ = new ConsoleMainWindow([this] { return applicationShouldTerminate(); });
    window_->setObjectName(QStringLiteral("oMainWindow"));
    const QString name = localizedString(QStringLiteral("CFBundleName"));
    window_->setWindowTitle(
        name == QLatin1String("CFBundleName") ? QCoreApplication::applicationName() : name);

    split_ = new MainSplitView(window_);
    split_->setObjectName(QStringLiteral("oSplitView"));

    // Left: the printer list with its buttons.
    auto* left = new QWidget(split_);
    auto* title = new QLabel(text("WID025"), left);
    title->setObjectName(QStringLiteral("oPrinterListTitle"));
    outline_ = new CustomOutlineView(left);
    outline_->setObjectName(QStringLiteral("oPrinterOutlineView"));
    outlineModel_ = new QStandardItemModel(outline_);
    outline_->setModel(outlineModel_);
    outline_->header()->hide();
    updateBtn_ = button("oPrinterListUpdateBtn", "WID088", left);
    auto* launchPm = button("oLaunchPMBtn", "WID016", left);
    auto* detail = button("oPrinterDetailBtn", "WID398", left);
    auto* help = button("oHelpBtn", nullptr, left);
    help->setText(QStringLiteral("?"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(title);
    leftLayout->addWidget(outline_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(updateBtn_);
    buttons->addWidget(launchPm);
    buttons->addWidget(detail);
    buttons->addStretch();
    buttons->addWidget(help);
    leftLayout->addLayout(buttons);

    // Right: the mode control above the view area.
    auto* right = new QWidget(split_);
    auto* mode = new QWidget(right);
    mode->setObjectName(QStringLiteral("oJobSegmentBtn"));
    modeControl_ = new QButtonGroup(mode);
    auto* modeLayout = new QHBoxLayout(mode);
    modeLayout->setSpacing(0);
    for (int i = 0; i < 2; ++i) {
        auto* segment = new QPushButton(text(i == 0 ? "WID085" : "WID053"), mode);
        segment->setCheckable(true);
        modeControl_->addButton(segment, i);
        modeLayout->addWidget(segment);
    }
    modeControl_->button(0)->setChecked(true);
    viewArea_ = new QStackedWidget(right);
    viewArea_->setObjectName(QStringLiteral("oViewArea"));
    for (int i = 0; i < 2; ++i) {
        auto* page = new QLabel(viewArea_);
        page->setAlignment(Qt::AlignCenter);
        viewArea_->addWidget(page);
    }
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(mode, 0, Qt::AlignHCenter);
    rightLayout->addWidget(viewArea_, 1);

    split_->addWidget(left);
    split_->addWidget(right);
    left->setMinimumWidth(MainSplitView::kLeftMinimum);
    right->setMinimumWidth(MainSplitView::kRightMinimum);
    split_->setSizes({MainSplitView::kLeftMinimum, MainSplitView::kRightMinimum});
    split_->loadLayout(app::ExternalParamManager());
    window_->setCentralWidget(split_);
    window_->resize(window_->sizeHint().expandedTo(QSize(MainSplitView::kLeftMinimum +
                                                             MainSplitView::kRightMinimum +
                                                             MainSplitView::kDividerThickness,
                                                         600)));

    auto* bar = new QMenuBar(window_);
    window_->setMenuBar(bar);
    menus_ = new ConsoleMenus(bar, registry_, *this);
    // The menus follow the switches whoever sets them (sheets, panels).
    connect(&StatusManager::sharedManager(), &StatusManager::statusChanged, menus_,
            &ConsoleMenus::validateMenus);
    StatusManager::sharedManager().setAllMenusSataus(false); // until the first showing

    connect(updateBtn_, &QPushButton::clicked, this,
            &ConsoleMainController::startPrinterInfomationUpdate);
    connect(help, &QPushButton::clicked, this, &ConsoleMainController::openHelp);
    connect(modeControl_, &QButtonGroup::idClicked, this, &ConsoleMainController::selectMode);
    connect(
        outline_->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& index) { selectPrinter(index.data(Qt::UserRole).toString()); });
    connect(outline_, &CustomOutlineView::changeRowInOutline, this, [this](int row) {
        if (!registry_.DVKUsing()) {
            outline_->setCurrentIndex(outline_->indexForRow(row));
        }
    });
}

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
    TaskManager::sharedManager().setTlqcheckAppPath(
        contents + QStringLiteral("/Wizmora/Wizmora.app/Contents/MacOS/Wizmora"));
    showCompleateMsg_ = false;
    registry_.loadPrinters(this);
    return true;
}

void ConsoleMainController::rebuildOutline() {
    outlineModel_->clear();
    for (const QString& id : printers_) {
        auto* item = new QStandardItem(registry_.displayPrinterName(id));
        item->setData(id, Qt::UserRole);
        item->setEditable(false);
        outlineModel_->appendRow(item);
    }
}

void ConsoleMainController::selectPrinter(const QString& printerId) {
    TaskManager& task = TaskManager::sharedManager();
    if (printerId != task.PrinterId()) {
        task.setPrinterId(printerId);
        selectChanged_ = true;
        menus_->forgetHistory();
    }
    for (int row = 0; row < outlineModel_->rowCount(); ++row) {
        if (outlineModel_->item(row)->data(Qt::UserRole).toString() == printerId) {
            if (outline_->currentIndex().row() != row) {
                outline_->setCurrentIndex(outlineModel_->index(row, 0));
            }
            break;
        }
    }
    if (printerId.isEmpty()) {
        outline_->clearSelection();
    }
    refreshViews();
    // Until the views are in, the view area names the printer.
    for (int i = 0; i < viewArea_->count(); ++i) {
        if (auto* page = qobject_cast<QLabel*>(viewArea_->widget(i))) {
            page->setText(printerId.isEmpty() ? QString()
                                              : registry_.displayPrinterName(printerId));
        }
    }
    menus_->validateMenus();
}

void ConsoleMainController::showMainWindow(bool noWalk) {
    printers_ = registry_.sortedPrinterIds();
    updateBtn_->setEnabled(true);
    rebuildOutline();
    if (printers_.isEmpty()) {
        selectPrinter({});
    }
    const app::ExternalParamManager settings;
    const QString savedName = QString::fromStdString(settings.lastSelectedPrinterName());
    const QString savedSerial = QString::fromStdString(settings.lastSelectedPrinterSN());
    const int index =
        PrinterWalk::printerListIndexWithDisplayName(registry_, printers_, savedName, savedSerial);
    if (!printers_.isEmpty()) {
        selectPrinter(printers_.at(index));
    }
    setAllMenusSataus(true);

    if (appLaunched_) {
        if (noWalk) {
            return;
        }
        selectChanged_ = true;
        walk_->start(printers_, index);
        return;
    }
    // The first showing.
    modeControl_->button(0)->setChecked(true);
    history_ =
        options_.storeRoot.empty()
            ? std::make_unique<taskstore::HistoryAccessor>()
            : std::make_unique<taskstore::HistoryAccessor>(
                  options_.storeRoot, app::ExternalParamManager().taskHistoryMaxPerPrinter());
    history_->loadHistory();
    history_->loadRegistered();
    if (auto root = history_->createWorkRootDirectory("/work")) {
        std::string work;
        if (history_->WorkDirectory(*root, &work) && history_->createTmpWorkDirectory(work, true)) {
            workDirectory_ = QString::fromStdString(work);
            TaskManager::sharedManager().setCurrentWorkDirectory(workDirectory_);
        }
    }
    window_->show();
    window_->raise();
    sleepObserver_ = std::make_unique<SleepObserver>();
    sleepObserver_->registTimer();
    selectChanged_ = true;
    procs_ = std::make_unique<DVKThreadProcs>(registry_, options_.deviceClock);
    if (options_.configureDeviceThreads) {
        options_.configureDeviceThreads(*procs_);
    }
    procs_->setPrinterConnectViewObject(panel_.get());
    panel_->setDVKThredProcs(procs_.get());
    registry_.setDVKProcObject(procs_.get());
    if (!netServices_) {
        netServices_ = std::make_unique<PrinterNetServices>(registry_, *procs_);
    }
    // A Bonjour printer is resolved before it is read: its addresses become
    // the printer's address and the worker learns the outcome.
    auto bonjourService = [this](app::DVKOperator&, const QString& id) {
        return netServices_->makeService(
            id, [this](int32_t state, const QString& name, const QStringList& ipv4) {
                if (!walk_) {
                    return;
                }
                if (state == kResolveDone) {
                    walk_->netServiceDidResolveAddress(name, ipv4);
                } else {
                    walk_->netServiceDidNotResolve();
                }
            });
    };
    walk_ = std::make_unique<PrinterWalk>(
        registry_, *procs_,
        PrinterWalk::Hooks{
            [this] { walkFinished(); }, [this] { walkFinished(); }, bonjourService, {}});
    installViews();
    outline_->setFocus();
    walk_->start(printers_, index);
}

void ConsoleMainController::installViews() {
    ConsoleViewContext context;
    context.registry = &registry_;
    context.procs = procs_.get();
    context.apps = apps_.get();
    context.history = history_.get();
    context.selectedPrinterId = [] { return TaskManager::sharedManager().PrinterId(); };
    context.selectedOutlineItem = [this] {
        return outlineItemOf(registry_, TaskManager::sharedManager().PrinterId());
    };
    context.setAllMenusStatus = [this](bool on) { setAllMenusSataus(on); };
    context.setPrinterMenuStatus = [this](bool on) { setPrinterMenuStatus(on); };
    context.workDirectory = workDirectory_;
    management_ = new ManagementViewController(context, viewArea_);
    measurement_ = new MeasurementViewController(context, viewArea_);
    management_->setMeasurementViewController(measurement_);
    measurement_->setManagementViewController(management_);
    management_->setBaseWindow(window_);
    measurement_->setBaseWindow(window_);
    const int shown = viewArea_->currentIndex();
    while (viewArea_->count() > 0) {
        QWidget* placeholder = viewArea_->widget(0);
        viewArea_->removeWidget(placeholder);
        placeholder->deleteLater();
    }
    viewArea_->addWidget(management_);
    viewArea_->addWidget(measurement_);
    viewArea_->setCurrentIndex(std::max(shown, 0));
    refreshViews();
}

void ConsoleMainController::refreshViews() {
    if (!management_ || !measurement_) {
        return;
    }
    management_->refreshFromRegistry();
    measurement_->refreshFromRegistry();
    measurement_->reloadTaskListsFromStore();
}

void ConsoleMainController::walkFinished() {
    appLaunched_ = true;
    procs_->closeProgressView();
    refreshViews();
    menus_->validateMenus();
    emit walkEnded();
}

void ConsoleMainController::startPrinterInfomationUpdate() {
    updateLastSelectedPrinter();
    setPrinterMenuStatus(false);
    updateBtn_->setEnabled(false);
    registry_.unloadPrinters();
    showCompleateMsg_ = false;
    printers_.clear();
    rebuildOutline();
    selectPrinter({});
    registry_.loadPrinters(this);
    setPrinterMenuStatus(true);
}

void ConsoleMainController::updateLastSelectedPrinter() {
    const app::ExternalParamManager settings;
    const QString selected = selectedPrinterId();
    if (selected.isEmpty()) {
        settings.setLastSelectedPrinterName({}, {});
        return;
    }
    settings.setLastSelectedPrinterName(registry_.displayPrinterName(selected).toStdString(),
                                        registry_.printerSerialNumber(selected).toStdString());
}

void ConsoleMainController::showPrinterManagementResult(bool deleted) {
    if (showCompleateMsg_) {
        app::ErrorMessageDialog::displayErrorMessage(text(deleted ? "WID754" : "WID747"), 0);
    }
    showCompleateMsg_ = true;
}

bool ConsoleMainController::applicationShouldTerminate() {
    QuitState state;
    state.companionRuns = [this](int kind) {
        const std::string& id = kind == 0 ? app::ColorVerifyIdentifier : app::ColCalibAppIdentifier;
        return app::AppsOperator::isTargetAppRunning(id) && apps_->ProcessCount(kind) > 0;
    };
    state.registry = &registry_;
    state.panel = panel_.get();
    state.workFolder = workDirectory_;
    return orv::consolva::applicationShouldTerminate(state);
}

void ConsoleMainController::applicationWillTerminate() {
    updateLastSelectedPrinter();
    split_->saveLayout(app::ExternalParamManager());
    if (plugInsBound_) {
        BDLWRAP_disposeProcAddressFromBunlde();
        LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
        plugInsBound_ = false;
    }
}

int ConsoleMainController::mode() const {
    return modeControl_->checkedId() == 1 ? 1 : 0;
}

bool ConsoleMainController::runnerBusy(const QString& printerId) const {
    return apps_->isExistProcess(printerId, 1);
}

bool ConsoleMainController::loadPrinterHasHistory(const QString& printerId) {
    if (!history_) {
        return false;
    }
    const std::string name = registry_.systemPrinterName(printerId).toStdString();
    history_->reloadPrinter(name, true);
    QList<taskstore::TaskDict> tasks;
    return history_->Tasks(&name, 0, true, &tasks) && !tasks.isEmpty();
}

void ConsoleMainController::selectMode(int mode) {
    modeControl_->button(mode == 1 ? 1 : 0)->setChecked(true);
    viewArea_->setCurrentIndex(mode == 1 ? 1 : 0);
    menus_->menuInitialize();
}

void ConsoleMainController::quitAppFromMenu() {
    window_->close();
}

void ConsoleMainController::showMainHelp() {
    app::HelpOperator::GotoHelpPage(QStringLiteral("top010000100.html"), {});
}

void ConsoleMainController::openHelp() {
    app::HelpOperator::GotoHelpPage(QStringLiteral("about/abt000098021.html"), {});
}

void ConsoleMainController::showPrefView() {
    if (prefCon_ && prefCon_->isPrefPanelShown()) {
        return;
    }
    delete prefCon_;
    prefCon_ = new PreferenceViewController(window_);
    prefCon_->setDelegate([] {});
    prefCon_->showPrefPanel();
}

void ConsoleMainController::showAboutView() {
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
    orv::consolva::writeExternalPrinterList(registry_, QDate::currentDate());
}

void ConsoleMainController::readExternalPrinterList() {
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

} // namespace orv::consolva

namespace orv::consolva {

bool ConsoleMainController::calibrationDetailBtnState() const {
    return management_ && management_->calibrationDetailBtnState();
}

int ConsoleMainController::selectedIndexForPaperList() const {
    return management_ ? management_->selectedIndexForPaperList() : 0;
}

void ConsoleMainController::selectPaperListIndex(int filter) {
    if (management_) {
        management_->selectPaperListIndex(filter);
    }
}

int ConsoleMainController::selectedHistoryRowCount() const {
    return measurement_ ? measurement_->tableSelectedRowCount() : 0;
}

int ConsoleMainController::historyAllCount() const {
    return measurement_ ? measurement_->HistoryAllCount() : 0;
}

// The tools items go to the view that owns the action.
void ConsoleMainController::toolMenuAction(int tag) {
    if (!management_ || !measurement_) {
        return;
    }
    QList<int> selectedRows;
    if (auto* table = measurement_->findChild<QAbstractItemView*>("oHistoryTableView")) {
        for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
            selectedRows << index.row();
        }
    }
    switch (tag) {
    case 201:
        management_->executeCalibration();
        break;
    case 206:
        management_->calibrationHistoryDetail();
        break;
    case 207:
        management_->update();
        break;
    case 301:
        measurement_->executeChartMeasure();
        break;
    case 302:
        measurement_->executeColorCheck();
        break;
    case 306:
        measurement_->showFavorite();
        break;
    case 307:
        measurement_->showDetailTask();
        break;
    case 308:
        if (selectedRows.size() == 1) {
            MeasureDataPanel panel(window_);
            panel.showMeasureData(measurement_->historyList().value(selectedRows.first()));
        }
        break;
    case 310:
    case 311:
        saveCsvData(measurement_->historyList(), selectedRows, tag == 311);
        break;
    case 312:
        measurement_->setSchedule();
        break;
    default:
        break;
    }
}

} // namespace orv::consolva
