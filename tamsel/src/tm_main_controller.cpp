/*
 * Runs the application from launch to exit: it checks the arguments, loads the printer plug-in,
 * does the pre-checks on a thread of their own and then leads from the confirmation window to the
 * progress window. The pre-check thread writes its findings to the shared task data and posts its
 * result code to the GUI thread, where showMainWindow either quits or goes on. Every way out
 * passes through quit(), which calls the quit handler once. willTerminate then takes the objects
 * down in order of dependence and sends the finish record.
 */
#include "tamsel/tm_main_controller.h"

#include "ac_calib_record.h"
#include "ac_error_dialog.h"
#include "ac_exit_status.h"
#include "tamsel/tm_main_menu.h"

#include "ac_apps_operator.h"
#include "ac_bdl_loader.h"
#include "ac_dvk_operator.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "ac_plugin_launch.h"
#include "ac_sleep_clock.h"
#include "tamsel/tm_calib_codes.h"
#include "tamsel/tm_calibration.h"
#include "tamsel/tm_confirm_window.h"
#include "tamsel/tm_main_thread_host.h"
#include "tamsel/tm_progress_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace orv::tamsel {

using app::DVKOperator;
using app::localizedString;

namespace {

constexpr const char* kSystemInstalled = "System_Installed";
constexpr int32_t kAddressUnavailable = 28; // the device layer cannot address the printer

} // namespace

// Fills in only what the environment leaves open, so a caller can supply its own quit handler and
// clock.
MainController::MainController(TaskDataManager& task, RunnerEnvironment env, QObject* parent)
    : QObject(parent), task_(task), env_(std::move(env)) {
    if (!env_.quit) {
        env_.quit = [this] { app::exitApplication(exitStatus_); };
    }
    if (!env_.clock) {
        env_.clock = &app::systemSleepClock();
    }
}

MainController::~MainController() {
    // Covers the case where nobody called willTerminate before; terminated_ turns a second call
    // into a no-op.
    willTerminate();
}

bool MainController::willFinishLaunching(const QStringList& arguments) {
    if (!argumentCheck(arguments, &task_)) {
        app::alertWithKey("WID628", kDialogCritical);
        quitWith(app::kExitArgumentsRefused);
        return false;
    }
    launched_ = true;
    return true;
}

void MainController::quitWith(int status) {
    // Stored before quit(), because the default quit handler reads exitStatus_ when it is called.
    exitStatus_ = status;
    quit();
}

void MainController::quit() {
    // Cleared on every call, even a repeated one, so that shouldTerminate stops holding the
    // application back.
    closeFlag_ = false;
    if (!quitCalled_) {
        quitCalled_ = true;
        env_.quit();
    }
}

// Does the start-up that needs a running application, and leaves at the first step that fails.
// launched_ is false if the arguments were refused; the alert and the quit have then already
// happened.
void MainController::didFinishLaunching() {
    if (!launched_) {
        return;
    }
    quitListener_ = new app::QuitRequestListener(app::AppContext::current(), this);
    connect(quitListener_, &app::QuitRequestListener::quitRequested, this,
            &MainController::quitMainApp);
    if (task_.PrinterId.isEmpty()) {
        app::alertWithKey("WID628", kDialogCritical);
        quitWith(app::kExitArgumentsRefused);
        return;
    }
    const std::string plugin =
        env_.pluginPath.empty() ? BDLWRAP_defaultPluginPath() : env_.pluginPath;
    if (!app::launchPrinterControllerPlugIn(
            plugin, [](const QString& key) { app::alertWithKey(key, kDialogCritical); })) {
        quitWith(app::kExitStartFailed);
        return;
    }
    dvkOpe_ = DVKOperator::create();
    if (!dvkOpe_) {
        app::alertWithKey("WID628", kDialogCritical);
        quitWith(app::kExitStartFailed);
        return;
    }
    app::AppsOperator::announceRunning();
    if (app::AppsOperator::isTargetAppRunning(app::MainUIAppIdentifier)) {
        app::AppsOperator::postStarted(app::kProcessTypeCalibration, task_.PrinterId);
    }
    host_ = std::make_unique<MainThreadHost>();
    // Calibration keeps references to the operator, the task, the host and the clock, so these
    // must exist first and outlive it; willTerminate follows that order.
    calibrationObj_ = std::make_unique<Calibration>(*dvkOpe_, task_, *host_, *env_.clock);
    host_->setTimeOutListener([this] { calibrationObj_->setTimeOutFlag(); });

    connectionPanel_ = new QWidget(nullptr, Qt::Window);
    connectionPanel_->setObjectName("oDVKConnectionPanel");
    connectionPanel_->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* label = new QLabel(localizedString("WID062"), connectionPanel_);
    label->setObjectName("oDVKConnectionLabel");
    auto* spinner = new QProgressBar(connectionPanel_);
    spinner->setObjectName("oDVKConnectionProgress");
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    auto* layout = new QVBoxLayout(connectionPanel_);
    layout->addWidget(label);
    layout->addWidget(spinner);
    connectionPanel_->setMinimumWidth(320);
    connectionPanel_->adjustSize();
    if (const QScreen* screen = connectionPanel_->screen()) {
        connectionPanel_->move(screen->availableGeometry().center() -
                               connectionPanel_->rect().center());
    }
    connectionPanel_->show();

    // The pre-checks wait on the printer, so they run off the GUI thread to keep the connection
    // panel alive. The result comes back as a queued call, which makes showMainWindow run on the
    // GUI thread.
    preCheckThread_ = std::thread([this] {
        const int code = threadProc();
        QMetaObject::invokeMethod(
            this, [this, code] { showMainWindow(code); }, Qt::QueuedConnection);
    });
}

// Runs on the pre-check thread: addresses the printer, does the checks in order until one fails,
// and returns the code of that failure. Until it has returned, the GUI shows only the connection
// panel.
int MainController::threadProc() {
    // Named locals, because the connection info below holds bare pointers into them that must stay
    // valid until createPrinterAddress has returned.
    const QByteArray type = task_.ConnectType.toUtf8();
    const QByteArray name = task_.ConnectName.toUtf8();
    const QByteArray serial = task_.ConnectSerial.toUtf8();
    const bool systemQueue = task_.ConnectType == kSystemInstalled;
    QByteArray uri;
    if (systemQueue && env_.deviceUri) {
        uri = QByteArray::fromStdString(env_.deviceUri(task_.PrinterId.toStdString()));
    }
    const s_prnConnectionInfo info{type.constData(), name.constData(), serial.constData(),
                                   systemQueue ? uri.constData() : nullptr};

    QString printerName;
    if (systemQueue) {
        printerName = QString("%1(%2)").arg(task_.ConnectModel, task_.PrinterId);
    } else {
        task_.PortName = task_.ConnectType == "USB" ? QString("USB") : task_.ConnectName;
        printerName = QString("%1 [%2]").arg(task_.ConnectModel, task_.PortName);
    }

    int code = kCalibSuccess;
    const int32_t rc = dvkOpe_->createPrinterAddress(&info);
    if (rc == kAddressUnavailable) {
        code = kCalibAddressErr;
    } else if (rc != kPrinterResultSuccess) {
        code = kCalibConnectErr;
    } else {
        if (systemQueue) {
            task_.PortName = QString::fromStdString(dvkOpe_->printerConnectionName().value_or(""));
        }
        task_.PrinterName = printerName;
        task_.ParamKeyName = task_.ConnectModel;
        calibrationObj_->setSettings(
            CalibrationSettings::fromSettings(task_.ParamKeyName.toStdString()));
        code = calibrationObj_->checkPrinterStatus();
        // A calibration must find the medium that the arguments asked for. A color check takes
        // whatever medium is loaded.
        if (code == kCalibSuccess && task_.taskId != kTaskColorCheck &&
            intValueFromString(task_.ArgMediaId) != task_.UseMediaType) {
            code = kCalibPaperMismatch;
        }
        if (code == kCalibSuccess) {
            code = calibrationObj_->checkExecuteType();
        }
        if (code == kCalibSuccess) {
            code = calibrationObj_->checkCalibrationAdjust();
        }
        // Closes the session after failures too. Its own result is left out of account, so that it
        // cannot hide the code found above.
        calibrationObj_->finalizeCalibration();
    }
    // For these failures the record is replaced by a blank one that carries the matching list
    // state. Other codes keep whatever record the checks have stored.
    switch (code) {
    case kCalibConnectErr:
    case kCalibPrinterErr:
        task_.setCalibInfoData(app::blankCalibInfo(app::kListStateNotConnected));
        break;
    case kCalibAddressErr:
        task_.setCalibInfoData(app::blankCalibInfo(app::kListStateNoAddress));
        break;
    case kCalibTrayErr:
        task_.setCalibInfoData(app::blankCalibInfo(app::kListStateRead));
        break;
    default:
        break;
    }
    // Placed after the switch on purpose of order: a color check on the manual tray is refused,
    // but the record just read from the printer is kept, whereas a tray error from checkTray gets
    // a blank one.
    if (code == kCalibSuccess && task_.taskId == kTaskColorCheck && task_.IsManualTray) {
        code = kCalibTrayErr;
    }
    return code;
}

void MainController::showMainWindow(int code) {
    if (preCheckThread_.joinable()) {
        // The wait is short, since posting this call was the last thing the thread did. Joining
        // also guarantees that its writes to the task data are complete.
        preCheckThread_.join();
    }
    preCheckCode_ = code;
    if (connectionPanel_) {
        connectionPanel_->hide();
    }
    if (const auto alert = preCheckAlert(code, task_.taskId, task_.HasUnit)) {
        app::alertWithKey(alert->key, alert->type,
                          code == kCalibUnsupportedMedia ? task_.MediaName : QString());
    }
    emit preChecksDone(code);
    // The adjustment warning has had its alert above and may go on; any other code than success
    // ends the application.
    if (code != kCalibSuccess && code != kCalibAdjustWarn) {
        quitWith(app::kExitRunFailed);
        return;
    }
    confirmWindow_ =
        std::make_unique<ConfirmWindow>(ConfirmWindow::kindForTask(task_.taskId), task_);
    confirmWindow_->setExecuteHandler([this] { execute(); });
    confirmWindow_->setQuitHandler([this] { quit(); });
    installMenu(confirmWindow_.get());
    confirmWindow_->showWindow();
}

void MainController::execute() {
    // Must be set before the run thread starts, because checkAbort takes a false value as a
    // request to stop.
    task_.isProceeding = true;
    progressWindow_ = std::make_unique<ProgressWindow>(task_);
    progressWindow_->setCalibrationObject(calibrationObj_.get());
    progressWindow_->setDelegate([this] { cancelProgress(); });
    installMenu(progressWindow_.get());
    host_->setProgressListener([this](int p) { progressWindow_->updateProgress(p); });
    progressWindow_->showProgressWindow();
    progressWindow_->executeProgress();
}

void MainController::installMenu(QWidget* window) {
    installMainMenu(
        window, [this] { quitAppFromMenu(); },
        [] { app::HelpOperator::GotoHelpPage("top010000100.html", QString()); });
}

void MainController::cancelProgress() {
    quitWith(progressWindow_ && progressWindow_->runFailed() ? app::kExitRunFailed
                                                             : app::kExitSuccess);
}

// Handles a quit request from outside. With the confirmation window open it goes through that
// window's closeEvent, which may only cancel the panel; during a run the request is ignored.
void MainController::quitMainApp() {
    if (confirmWindow_ && confirmWindow_->isVisible()) {
        confirmWindow_->close();
        return;
    }
    if (!task_.isProceeding) {
        quit();
    }
}

void MainController::quitAppFromMenu() {
    if (!task_.isProceeding || !progressWindow_) {
        quit();
        return;
    }
    // A run goes on: ask first and stay until it has ended.
    progressWindow_->close();
    // Remembers that a quit is pending, so that shouldTerminate tries again later.
    closeFlag_ = true;
}

// With a quit pending, asks quitAppFromMenu again. If the run has ended, quit() clears closeFlag_
// and the answer is true; if it still goes on, the flag is set anew and the answer is false.
bool MainController::shouldTerminate() {
    if (closeFlag_) {
        quitAppFromMenu();
        return !closeFlag_;
    }
    return true;
}

// When no record is stored, for example after a lost connection during a run, a blank one takes
// its place, so the receiver gets a record in every case.
QByteArray MainController::finishRecord() const {
    return task_.calibInfoData().value_or(app::blankCalibInfo(app::kListStateRead));
}

// The order counts: both threads have to end before the objects they use go away, and the
// plug-in's functions are released only after the operator that calls them.
void MainController::willTerminate() {
    if (terminated_) {
        return;
    }
    terminated_ = true;
    if (preCheckThread_.joinable()) {
        preCheckThread_.join();
    }
    progressWindow_.reset(); // joins the run thread
    confirmWindow_.reset();
    // Created without a parent, so no other widget deletes it.
    delete connectionPanel_;
    connectionPanel_ = nullptr;
    calibrationObj_.reset();
    dvkOpe_.reset();
    host_.reset();
    BDLWRAP_disposeProcAddressFromBunlde();
    // Built after the threads have ended, so it holds the final state; the task data is only
    // referenced here and outlives the objects reset above.
    const QByteArray record = finishRecord();
    app::AppsOperator::postFinished(app::kProcessTypeCalibration, task_.PrinterId, &record);
}

} // namespace orv::tamsel
