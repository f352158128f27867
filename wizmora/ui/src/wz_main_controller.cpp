/*
 * Takes the wizard from its command line to its end. willFinishLaunching checks the arguments,
 * builds the pages, loads the plug-ins and makes the work folder; didFinishLaunching then starts a
 * thread that asks the printer for its media, and threadEnd, back on the main thread, completes
 * the setup and shows the window. A failed step goes through fail, and quit passes the request on
 * once however many paths reach it. willTerminate takes everything down in dependency order. The
 * close-window state in the shared status data decides whether a terminate request quits at once
 * or asks first.
 */
#include "wizmora_ui/wz_main_controller.h"

#include "ac_app_context.h"
#include "ac_apps_operator.h"
#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_companion_arguments.h"
#include "ac_dvk_operator.h"
#include "ac_error_dialog.h"
#include "ac_exit_status.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "ac_main_menu.h"
#include "ac_param_manager.h"
#include "ac_plugin_launch.h"
#include "cups_operator.h"
#include "job_operator.h"
#include "mivo_accessor.h"
#include "run_chart_create_manager.h"
#include "run_data_managers.h"
#include "run_image_manager.h"
#include "run_measurable_media.h"
#include "run_path_string.h"
#include "run_printer_data.h"
#include "ts_history_accessor.h"
#include "wizmora_ui/wz_config_host.h"
#include "wizmora_ui/wz_measure_config.h"
#include "wizmora_ui/wz_page_navigation.h"
#include "wizmora_ui/wz_page_shell.h"
#include "wizmora_ui/wz_print_config.h"
#include "wizmora_ui/wz_progress_view.h"
#include "wizmora_ui/wz_small_panels.h"
#include "wizmora_ui/wz_task_selection.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace orv::wizard {

using app::localizedString;

namespace {

constexpr const char* kSystemInstalled = "System_Installed";
constexpr const char* kMainHelpPage = "top010000100.html";
constexpr int32_t kRunResultFailed = 1; // the history's result of a failed run
constexpr const char* kWorkFolderNotMadeKey = "WZWorkFolderNotMade";

wizmora::StatusDataManager& status() {
    return wizmora::StatusDataManager::sharedDataManager();
}
wizmora::TaskDataManager& taskData() {
    return wizmora::TaskDataManager::sharedDataManager();
}

// Takes a message key instead of a text, so it can be passed as it is to the plug-in launchers as
// their alert callback.
void criticalAlert(const QString& key) {
    app::ErrorMessageDialog::displayErrorMessage(localizedString(key), app::kDialogCritical);
}

// The main window: its close button asks the controller first.
class MainWindow : public QWidget {
public:
    explicit MainWindow(std::function<bool()> shouldClose) : shouldClose_(std::move(shouldClose)) {
        setObjectName("oMainWindow");
    }

protected:
    // Calls to close() from code arrive here too, so the Cancel action and the console's quit
    // request get the same question as the close button.
    void closeEvent(QCloseEvent* event) override {
        if (shouldClose_()) {
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    std::function<bool()> shouldClose_;
};

// Deletes the run work folder: only a real folder (a link put in its place
// is left alone), and nothing reached through links inside it.
void removeWorkFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    // With an error code the filesystem calls report failure without throwing, which matters
    // because this also runs from the controller's destructor.
    std::error_code ec;
    // symlink_status examines the link itself, so a link to a folder does not count as a folder.
    // The name is empty when startup ended before a work folder was made.
    if (folder.empty() || !fs::is_directory(fs::symlink_status(folder, ec))) {
        return;
    }
    fs::remove_all(folder, ec);
}

} // namespace

MainController::MainController(WizardEnvironment env, QObject* parent)
    : QObject(parent), env_(std::move(env)) {
    if (!env_.quit) {
        // The exit status is read when the lambda runs, not when it is created, so it has to be
        // set before quit() is called.
        env_.quit = [this] { app::exitApplication(exitStatus_); };
    }
    buildMainWindow();
}

MainController::~MainController() {
    // Does nothing if willTerminate has already run.
    willTerminate();
}

void MainController::buildMainWindow() {
    mainWindow_ = std::make_unique<MainWindow>([this] { return windowShouldClose(); });
    mainBox_ = new QStackedWidget(mainWindow_.get());
    mainBox_->setObjectName("oMainBoxView");
    auto* bottom = new QWidget(mainWindow_.get());
    controls_ = std::make_unique<PageControls>(makePageControls(bottom));
    // The busy bar heads the bottom rows, so its right edge is the buttons'.
    prevProgress_ = makePrevProgressIndicator(bottom);
    // The cast relies on makePageControls giving the bottom widget a box layout; another kind of
    // layout there would make it invalid.
    static_cast<QBoxLayout*>(bottom->layout())->insertWidget(0, prevProgress_, 0, Qt::AlignRight);
    auto* layout = new QVBoxLayout(mainWindow_.get());
    layout->addWidget(mainBox_, 1);
    layout->addWidget(bottom);
    app::installMainMenu(
        mainWindow_.get(), [this] { quitAppFromMenu(); },
        [] { app::HelpOperator::GotoHelpPage(QString::fromLatin1(kMainHelpPage), QString()); });
    mainWindow_->resize(760, 640);

    intro_ = std::make_unique<OrderInfoMeasureViewController>();
    taskSelection_ = std::make_unique<TaskSelectionViewController>();
    progress_ = std::make_unique<ProgressViewController>();
    // The progress window ends the wizard through the terminate path, so the
    // console hears the finish and the work folder goes.
    progress_->setTerminateHandler([this] {
        // The result has to be turned into the exit status before the terminate request below,
        // because quitting reads it.
        if (progress_->lastResultStatus() == kRunResultFailed) {
            exitStatus_ = app::kExitRunFailed;
        }
        // Were the state still set, shouldTerminate would go to quitAppFromMenu instead of
        // quitting.
        status().setCloseWindowState(false);
        shouldTerminate();
    });
    connectPanel_ = makeConnectingPanel();
    connect(taskSelection_.get(), &TaskSelectionViewController::willChangeTitle, this,
            &MainController::setTaskTitle);
}

// Builds the pages that depend on the resources folder and wires them together. It returns false
// when the chart folder is missing, and the caller then quits without a second alert.
bool MainController::buildPages() {
    // The charts the print settings offer; without their folder the page
    // has already said "WID628".
    const QString charts =
        QString::fromStdString(app::AppContext::current().resourcesPath() + "/ReferenceFiles");
    configHost_ = std::make_unique<SwitchConfigViewController>(charts);
    if (!QFileInfo(charts).isDir()) {
        return false;
    }
    cups_ = jobs::makeLibCupsSeam();
    // A job operator is made for each request, while the CUPS access it refers to belongs to the
    // controller and has to outlive the configuration pages.
    configHost_->setChartImageMaker([this](const std::string& cgats, const std::string& folder,
                                           const std::string& prefix, bool isPrint,
                                           wizmora::ChartCreateManager* chart) {
        const std::vector<std::string> languages = app::ExternalParamManager().localizations();
        // The first listed localization decides the language; an empty list falls back to English.
        jobs::JobOperator jobs(*cups_, jobs::runFoldersOfWorkFolder(),
                               languages.empty() ? std::string("English") : languages.front());
        return jobs.makeChartTiffFromCGATS(cgats, folder, prefix, isPrint, chart);
    });
    // The shell works on plain pointers to pages the controller owns, so it has to be destroyed
    // before them.
    shell_ = std::make_unique<SwitchViewMainController>(
        mainBox_, intro_.get(), taskSelection_.get(), configHost_.get(), prevProgress_);
    shell_->setProgressController(progress_.get());
    connect(shell_.get(), &SwitchViewMainController::willChangeTitle, this,
            &MainController::setTaskTitle);
    // The summary page starts the run, but the shell owns the switch to the progress view, so the
    // request is passed across here.
    configHost_->setRunStarter([this] { shell_->startProgress(); });
    // A stored task chosen on the task page goes to the configuration
    // pages; a new one sends them back to their defaults.
    connect(taskSelection_.get(), &TaskSelectionViewController::setResourceFromHistoryData,
            configHost_.get(),
            [this](const QVariantMap& task) { configHost_->setAllResourceFromHistory(task); });
    connect(taskSelection_.get(), &TaskSelectionViewController::changeInitializedResource,
            configHost_.get(), [this] {
                configHost_->printPage()->setInitializedResource();
                configHost_->measurePage()->setInitializedResource();
            });
    // The progress page has no access to the preview, so it asks by signal for the picture to be
    // written to file.
    connect(progress_.get(), &ProgressViewController::createPreviewTiff, configHost_.get(),
            [this] { configHost_->createPreviewTiff(); });
    return true;
}

void MainController::setTaskTitle(const QString& name) {
    controls_->taskName->setText(
        app::keyedText(QStringLiteral("WID168"), name.isNull() ? QLatin1String("") : name));
}

// The two outputs are written only when the arguments are accepted; on false they keep their old
// values.
bool MainController::argumentCheck(const QStringList& arguments, std::string* printerId,
                                   std::string* location) {
    // The wizard measures charts; it is not started for a verification.
    const std::optional<app::WizardCommandLine> line = app::parseWizardArguments(arguments);
    if (!line || !line->chart) {
        return false;
    }
    *printerId = line->printerId.toStdString();
    *location = line->location.toStdString();
    return true;
}

// A null key means the user has already been told. The alert comes first, then the exit status,
// then the quit that reads it. quit() may return, so callers have to leave their own function
// right after this.
void MainController::fail(const char* alertKey, int exitStatus) {
    if (alertKey) {
        criticalAlert(QLatin1String(alertKey));
    }
    exitStatus_ = exitStatus;
    status().setCloseWindowState(false);
    quit();
}

void MainController::quit() {
    if (!quitCalled_) {
        // Set before the call, because quitting may close the main window, and windowShouldClose
        // must by then see that the decision is made.
        quitCalled_ = true;
        env_.quit();
    }
}

// Runs the start steps in order and stops at the first failure, with fail already called. Later
// steps use what earlier ones stored, such as the printer id, the queue data and the device
// operator, so they cannot be moved freely.
bool MainController::willFinishLaunching(const QStringList& arguments) {
    auto& task = taskData();
    // 1-2. The command line.
    status().setShownRegBtn(true);
    std::string location;
    if (!argumentCheck(arguments, &printerId_, &location)) {
        fail("WID628", app::kExitArgumentsRefused);
        return false;
    }
    task.setPrinterId(printerId_);
    task.setLocation(location);
    // From here on the start counts as launched: didFinishLaunching may start the media query, and
    // willTerminate may tell the console that the wizard has finished.
    launched_ = true;
    if (!buildPages()) {
        fail(nullptr, app::kExitStartFailed);
        return false;
    }
    // 3. The console learns of this wizard.
    app::AppsOperator::announceRunning();
    // Start and finish messages are posted only while the main application is running to receive
    // them.
    if (app::AppsOperator::isTargetAppRunning(app::MainUIAppIdentifier)) {
        app::AppsOperator::postStarted(app::kProcessTypeWizard, QString::fromStdString(printerId_));
    }
    // 4-5. Preferences.
    const app::ExternalParamManager params;
    isShowOrderInfo_ = params.isDisplayWizardTopView();
    task.setIsMilli(params.isMiliUnitType(false));
    // 6. The printer's print queue, before any plug-in is loaded.
    std::unique_ptr<wizmora::PrinterDataManager> queues =
        env_.printQueues ? env_.printQueues() : std::make_unique<wizmora::PrinterDataManager>();
    // The short name and the display name are both dereferenced below, so a printer without either
    // of them ends the start here.
    if (!queues || queues->PrintersAllInfo().empty() || !queues->PrinterName(printerId_) ||
        !queues->PrinterShortName(printerId_)) {
        fail("WID628", app::kExitStartFailed);
        return false;
    }
    task.setPrinterModel(*queues->PrinterShortName(printerId_));
    // Name and address are copied out now because the queue data moves into the task data just
    // below, and queues is empty afterwards.
    const std::string displayName = *queues->PrinterName(printerId_);
    const std::string deviceUri = queues->DeviceURI(printerId_).value_or("");
    task.setPrinterDataMgr(std::move(queues));
    // 7-9. The media information, the printer controller plug-in and the
    // device operator.
    mivoAccess_ = std::make_unique<mivo::MivoAccessor>();
    const std::string printerPlugin =
        env_.printerPluginPath.empty() ? BDLWRAP_defaultPluginPath() : env_.printerPluginPath;
    if (!app::launchPrinterControllerPlugIn(printerPlugin, criticalAlert)) {
        fail(nullptr, app::kExitStartFailed);
        return false;
    }
    dvkOpe_ = app::DVKOperator::create();
    if (!dvkOpe_) {
        fail("WID628", app::kExitStartFailed);
        return false;
    }
    // 10. The printer's address from its queue.
    const s_prnConnectionInfo info{kSystemInstalled, nullptr, nullptr, deviceUri.c_str()};
    // info only borrows the characters of deviceUri, so that string has to live until this call
    // returns.
    if (dvkOpe_->createPrinterAddress(&info) != kPrinterResultSuccess) {
        fail("WID352", app::kExitStartFailed);
        return false;
    }
    // 11. The console's quit request.
    quitListener_ = new app::QuitRequestListener(app::AppContext::current(), this);
    connect(quitListener_, &app::QuitRequestListener::quitRequested, this,
            &MainController::quitMainApp);
    // 12-13.
    if (printerId_.empty()) {
        fail("WID628", app::kExitArgumentsRefused);
        return false;
    }
    // Both receive a plain pointer; the controller keeps ownership and releases the operator after
    // them.
    shell_->setDVKObject(dvkOpe_.get());
    configHost_->setDVKObject(dvkOpe_.get());
    task.setPrinterNameForUI(displayName);
    task.setPrinterPort(dvkOpe_->printerConnectionName().value_or(""));
    // The three-argument form of arg() replaces all the markers in one pass, so a "%1" inside a
    // printer name or location stays as it is.
    mainWindow_->setWindowTitle(QStringLiteral("%1 : %2 %3")
                                    .arg(localizedString("WID154"),
                                         QString::fromStdString(displayName),
                                         QString::fromStdString(location)));
    // 14. The colour data plug-in (released again when it cannot be bound).
    const std::string colourPlugin =
        env_.colourPluginPath.empty() ? LMXCDLWRAP_defaultPluginPath() : env_.colourPluginPath;
    if (!app::launchColourDataPlugIn(colourPlugin, criticalAlert)) {
        fail(nullptr, app::kExitStartFailed);
        return false;
    }
    // 15. The task store and this run's work folder.
    historyAccess_ =
        env_.taskStore ? env_.taskStore() : std::make_unique<taskstore::HistoryAccessor>();
    historyAccess_->loadHistory();
    historyAccess_->loadRegistered();
    const auto workRoot = historyAccess_->createWorkRootDirectory("/work");
    std::string folder;
    // The conditions depend on each other from left to right: the folder name is filled in by
    // WorkDirectory only once the root exists, and the temporary folder is then made under that
    // name.
    if (!workRoot || !historyAccess_->WorkDirectory(*workRoot, &folder) ||
        !historyAccess_->createTmpWorkDirectory(folder, true)) {
        // Without it the chart images and job files would land in whatever
        // folder the process was started from.
        fail(kWorkFolderNotMadeKey, app::kExitStartFailed);
        return false;
    }
    // Stored only after the folder was made, because willTerminate deletes whatever is named here.
    workFolder_ = folder;
    task.setCurrentWorkDirectory(workFolder_);
    shell_->setHistoryObject(historyAccess_.get());
    configHost_->setHistoryObject(historyAccess_.get());
    taskSelection_->setHistoryObject(historyAccess_.get());
    // 16. The first page, behind the main window that threadEnd shows.
    navigator_ = std::make_unique<PageNavigator>(*controls_, shell_.get());
    navigator_->start(isShowOrderInfo_);
    return true;
}

// Does nothing if the start was refused or has already failed, so no thread is started for a
// wizard that is quitting.
void MainController::didFinishLaunching() {
    if (!launched_ || quitCalled_) {
        return;
    }
    // Cleared before the thread exists; set afterwards, it could overwrite the worker's own "done"
    // and leave willTerminate waiting for good.
    mediaThreadDone_ = false;
    mediaThread_ = std::thread([this] { threadProc(); });
}

// Runs on the media thread. It reaches the panel through setStatusFromWorker and leaves the
// remaining interface work to threadEnd on the main thread.
void MainController::threadProc() {
    connectPanel_->setStatusFromWorker(true);
    s_mit_media_info* list = nullptr;
    int32_t count = 0;
    std::vector<uint16_t> media;
    if (dvkOpe_->mitMediaInfo(&list, &count, true) == kPrinterResultSuccess) {
        media = wizmora::measurableMediaTypes(list, count);
    }
    // Stored after a failed query too. The list is then empty, which threadEnd treats as a failed
    // start.
    taskData().setMitMediaArray(media);
    connectPanel_->setStatusFromWorker(false);
    // The usable types are already copied into media, so the operator's own list can be released.
    dvkOpe_->disposeMitMediaInfo();
    mediaThreadDone_ = true;
    // The queued call runs in the controller's thread, after control returns to its event loop. It
    // is the worker's last act, so the join in threadEnd has little to wait for.
    QMetaObject::invokeMethod(
        this, [this] { threadEnd(); }, Qt::QueuedConnection);
}

void MainController::threadEnd() {
    if (mediaThread_.joinable()) {
        mediaThread_.join();
    }
    // If the user or a failure ended the wizard during the query, the window must not appear any
    // more.
    if (quitCalled_) {
        return;
    }
    auto& task = taskData();
    chartObject_ = wizmora::ChartCreateManager::create();
    imageObject_ = std::make_unique<wizmora::ImageManager>();
    QVariantList media;
    for (uint16_t id : task.MitMediaArray()) {
        media.append(uint(id));
    }
    const std::string lists = env_.mediaListFolder.empty()
                                  ? app::AppContext::current().resourcesPath()
                                  : env_.mediaListFolder;
    // An empty list means that the query failed or that the printer offers no measurable media;
    // both end with the same alert. The model data is not looked up in that case.
    if (media.isEmpty() ||
        !mivoAccess_->setModelAndList(QString::fromStdString(task.PrinterModel()),
                                      QString::fromStdString(lists), &media)) {
        fail("WID352", app::kExitStartFailed);
        return;
    }
    auto& layout = wizmora::ImageDataManager::sharedDataManager();
    // The layout data is reset first, and the printer's margins and minimum paper height are then
    // filled in from the media information.
    layout.initializeMember();
    layout.setPrinterMargin(*mivoAccess_);
    layout.setMinimumPaperHeight(*mivoAccess_);
    // The preview's resolution.
    layout.setResolution(60);
    configHost_->setMivoObject(mivoAccess_.get());
    configHost_->printPage()->setMediaListFolder(QString::fromStdString(lists));
    shell_->setChartObject(chartObject_.get());
    configHost_->setChartObject(chartObject_.get());
    // The first preview takes the same two steps as a full rebuild and runs before the window is
    // shown, so the window opens with the sizes and any chart image already in place.
    configHost_->createImage(chartObject_.get());
    configHost_->preview();
    mainWindowShown_ = true;
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
    emit mainWindowShown();
}

// Goes through the window's close event, so a request from the console can still be declined by
// the user.
void MainController::quitMainApp() {
    mainWindow_->close();
}

void MainController::quitAppFromMenu() {
    if (status().isProceeding()) {
        // A run goes on: the progress window asks whether to stop it.
        shell_->finishProgress();
        // While this is set, shouldTerminate comes back to this function instead of quitting. The
        // progress window's terminate handler clears it when the run is over.
        status().setCloseWindowState(true);
        return;
    }
    status().setCloseWindowState(false);
    // Nothing is asked before the pages exist or while the progress view is showing, since that
    // view has its own way to end the wizard.
    if (!shell_ || shell_->isProgressView()) {
        return;
    }
    if (app::ErrorMessageDialog::displayErrorMessage(
            localizedString("WID167"), app::kDialogQuestion) == app::kAlertFirstButtonReturn) {
        shouldTerminate();
    }
}

bool MainController::windowShouldClose() {
    // Once the wizard ends, the application closes its windows without
    // asking again (a terminate already decided, SIGTERM).
    if (quitCalled_ || status().isProceeding()) {
        return true;
    }
    if (app::ErrorMessageDialog::displayErrorMessage(
            localizedString("WID167"), app::kDialogQuestion) != app::kAlertFirstButtonReturn) {
        return false;
    }
    // Cleared first so that shouldTerminate quits directly; otherwise the user would be asked a
    // second time.
    status().setCloseWindowState(false);
    shouldTerminate();
    return true;
}

// Returns true when the wizard is really ending. With the close-window state set, the request goes
// to quitAppFromMenu, which clears the state when no run is going on, so its own call back here
// goes straight to quit.
bool MainController::shouldTerminate() {
    if (status().isCloseWindow()) {
        quitAppFromMenu();
        return false;
    }
    quit();
    return true;
}

// Takes the wizard down once, whether called directly or from the destructor. Users go before what
// they use: the pages hold plain pointers to the chart object and the device operator.
void MainController::willTerminate() {
    if (terminated_) {
        return;
    }
    terminated_ = true;
    // The media-list thread may still wait on the main thread for its
    // panel; let it finish before joining.
    while (mediaThread_.joinable() && !mediaThreadDone_) {
        // Each pass handles events for at most 10 milliseconds, which serves a worker waiting on
        // the main thread. A plain join here would leave both threads waiting for each other.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (mediaThread_.joinable()) {
        mediaThread_.join();
    }
    progress_.reset(); // joins a job thread still running
    // The navigator works on the shell, and the shell on the configuration pages, hence this
    // order.
    navigator_.reset();
    shell_.reset();
    configHost_.reset();
    chartObject_.reset();
    imageObject_.reset();
    dvkOpe_.reset();
    // The printer controller plug-in stays loaded until the process ends.
    LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
    // A wizard whose arguments were refused never announced itself, so it reports no finish
    // either.
    if (launched_ && app::AppsOperator::isTargetAppRunning(app::MainUIAppIdentifier)) {
        app::AppsOperator::postFinished(app::kProcessTypeWizard,
                                        QString::fromStdString(printerId_));
    }
    // Comes after the progress controller is gone, so no job thread is still writing into the
    // folder.
    removeWorkFolder(workFolder_);
    workFolder_.clear();
    taskData().releaseMemory();
}

} // namespace orv::wizard
