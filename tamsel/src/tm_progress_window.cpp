/*
 * Runs a calibration or colour check on a thread of its own and shows how it goes.
 * executeProgress() starts the thread; its result code comes back to the window's thread in
 * setEnableFinishBtn(), and condition_ then turns from 0 to 1. Together with finished_ and
 * closeEnabled_, that flag decides whether closing the window is immediate, delayed or refused.
 * The outcome is passed on through delegate_, after the auto-close choice has been saved.
 */
#include "tamsel/tm_progress_window.h"

#include "ac_calib_record.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_main_thread.h"
#include "ac_param_manager.h"
#include "ac_user_interaction.h"
#include "tamsel/tm_calib_codes.h"
#include "tamsel/tm_calibration.h"
#include "tamsel/tm_main_thread_host.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace orv::tamsel {

using app::localizedString;

ProgressWindow::ProgressWindow(TaskDataManager& task, QWidget* parent)
    : QWidget(parent, Qt::Window), task_(task) {
    setObjectName("oProgressWindow");
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName("oStatusLabel");
    statusLabel_->setWordWrap(true);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("oTotalProgressBar");
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    percentText_ = new QLabel(this);
    percentText_->setObjectName("oTotalProgressTxtField");
    percentText_->setMinimumWidth(48);
    percentText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    deltaELabel_ = new QLabel(this);
    deltaELabel_->setObjectName("oDeltaELabel");
    autoClose_ = new QCheckBox(localizedString("WID322"), this);
    autoClose_->setObjectName("oAutoCloseBtn");
    cancelBtn_ = new QPushButton(localizedString("WID008"), this);
    cancelBtn_->setObjectName("oCancelBtn");
    cancelBtn_->setAutoDefault(false);
    // One button serves both purposes: it cancels until setEnableFinishBtn() sets finished_, and
    // closes from then on.
    connect(cancelBtn_, &QPushButton::clicked, this, [this] {
        if (finished_) {
            closeAction();
        } else {
            cancelAction();
        }
    });

    auto* barRow = new QHBoxLayout;
    barRow->addWidget(bar_, 1);
    barRow->addWidget(percentText_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(autoClose_);
    buttons->addStretch(1);
    buttons->addWidget(cancelBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(statusLabel_);
    layout->addLayout(barRow);
    layout->addWidget(deltaELabel_);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    // Key loop: cancel button, check box, cancel button.
    setTabOrder(cancelBtn_, autoClose_);
}

ProgressWindow::~ProgressWindow() {
    // Destroying a joinable std::thread ends the program, and the thread uses this object up to
    // its last statement, so the destructor waits for the run.
    if (runThread_.joinable()) {
        runThread_.join();
    }
}

void ProgressWindow::showProgressWindow() {
    const int t = task_.ExecuteTypeId;
    const app::ExternalParamManager params;
    if (isCalibrationExecuteType(t)) {
        autoClose_->setChecked(params.isAutoCloseForTlqCalibration());
        setWindowTitle(localizedString("WID085") + " " + task_.PrinterName);
        statusLabel_->setText(localizedString("WID389"));
    } else if (isColorCheckExecuteType(t)) {
        autoClose_->setChecked(params.isAutoCloseForTlqCheck());
        setWindowTitle(localizedString("WID053") + " " + task_.PrinterName);
        statusLabel_->setText(localizedString("WID375"));
    }
    // The size must follow the texts just set, because centring depends on it: on a 1920x1040 area
    // a 420x200 window goes to (959-209, 519-99) = (750, 420).
    adjustSize();
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    show();
    cancelBtn_->setFocus();
}

void ProgressWindow::executeProgress() {
    bar_->setRange(0, 100);
    bar_->setValue(0);
    percentText_->setText(QString::asprintf("%d%%", 0));
    condition_ = 0;
    finished_ = false;
    // A body set beforehand is kept; this default needs engine_. A failed check skips execute()
    // but still reaches finalizeCalibration(), and the code returned is that of the check or the
    // run, not of the finalizing.
    if (!runBody_) {
        runBody_ = [this] {
            int code = engine_->checkExecute();
            if (code == kCalibSuccess) {
                code = engine_->execute();
            }
            engine_->finalizeCalibration();
            return code;
        };
    }
    // Assigning to a std::thread that is still joinable would end the program, so an earlier run
    // is joined first, even if it has already finished.
    if (runThread_.joinable()) {
        runThread_.join();
    }
    runThread_ = std::thread([this] {
        const int code = runBody_();
        // Widgets may be touched only in the window's thread, so the result is handed over there.
        // condition_ is set after the hand-over, as closeEvent() and checkThreadTimer() take 1 to
        // mean that the run is over.
        app::runInThreadOf(this, [this, code] { setEnableFinishBtn(code); });
        condition_ = 1;
    });
}

void ProgressWindow::updateProgress(int percent) {
    const int value = std::clamp(percent, 0, 100);
    bar_->setValue(value);
    percentText_->setText(QString::asprintf("%d%%", value));
    // From 99 on it is too late to cancel; 98 still allows it. setEnableFinishBtn() enables the
    // button again for closing.
    if (value > 98) {
        cancelBtn_->setEnabled(false);
    }
    // Paints at once instead of waiting for the event loop to get round to it.
    repaint();
}

// Holds the engine while the question is up and lets it go on whatever the answer. Agreeing only
// requests the stop by clearing isProceeding; the window changes to its final state when the run's
// code arrives. isProceeding is cleared before the hold is lifted, so the engine does not resume
// with the old value.
void ProgressWindow::cancelAction() {
    if (engine_) {
        engine_->setWaitAbort(true);
    }
    const QString key = task_.taskId == kTaskColorCheck ? "WID373" : "WID387";
    if (app::alertWithKey(key, kDialogStopQuestion) == 1000) {
        setCancelNotify();
        task_.isProceeding = false;
    }
    if (engine_) {
        engine_->setWaitAbort(false);
    }
}

void ProgressWindow::setCancelNotify() {
    const int t = task_.ExecuteTypeId;
    if (isCalibrationExecuteType(t)) {
        statusLabel_->setText(localizedString("WID636"));
    } else if (isColorCheckExecuteType(t)) {
        statusLabel_->setText(localizedString("WID634"));
    }
    cancelBtn_->setEnabled(false);
    // Until the run ends, closeEvent() now ignores further attempts, so the question is not asked
    // twice.
    closeEnabled_ = false;
    bar_->setRange(0, 0); // indeterminate
}

void ProgressWindow::playEndSound() {
    const app::ExternalParamManager params;
    const int t = task_.ExecuteTypeId;
    if (isCalibrationExecuteType(t) && params.isCompleateNotifyForCalibration(false)) {
        app::playSoundFile(QString::fromStdString(params.wavFilePathForCalibration(false)));
    } else if (isColorCheckExecuteType(t) && params.isCompleateNotifyForColorCheck(false)) {
        app::playSoundFile(QString::fromStdString(params.wavFilePathForColorCheck(false)));
    }
}

// Called in the window's thread with the run's code. Success and abort show their result and stay
// open unless auto-close is checked; any other code sets runFailed_ and calls delegate_ at once,
// whatever the check box says. The range is restored first because setCancelNotify() may have left
// it at 0 to 0, where 100 would not fit.
void ProgressWindow::setEnableFinishBtn(int code) {
    cancelBtn_->setText(localizedString("WID004"));
    bar_->setRange(0, 100);
    bar_->setValue(100);
    task_.isProceeding = false;
    cancelBtn_->setEnabled(true);
    closeEnabled_ = true;
    finished_ = true;

    const int t = task_.ExecuteTypeId;
    if (code == kCalibSuccess || code == kCalibAbort) {
        // Withdraws a close requested during the run, so checkThreadTimer() leaves the result on
        // screen.
        isCloseWindow_ = false;
        const bool ok = code == kCalibSuccess;
        if (isCalibrationExecuteType(t)) {
            percentText_->setText(QString::asprintf("%d%%", ok ? 100 : 0));
            statusLabel_->setText(localizedString(ok ? "WID390" : "WID637"));
        } else if (isColorCheckExecuteType(t)) {
            if (ok) {
                statusLabel_->setText(localizedString("WID378"));
                // All three values go into a single arg() call, so a percent sign followed by a
                // digit in one of them is not taken for a placeholder.
                deltaELabel_->setText(QString("%1%2 %3").arg(
                    localizedString("WID065"), task_.DeltaEValue,
                    localizedString(task_.ColorCheckAns ? "WID095" : "WID004")));
                percentText_->setText(QString::asprintf("%d%%", 100));
            } else {
                percentText_->setText(QString::asprintf("%d%%", 0));
                statusLabel_->setText(localizedString("WID635"));
            }
        }
        playEndSound();
        if (autoClose_->isChecked()) {
            saveAutoCloseState();
            if (delegate_) {
                delegate_();
            }
        }
    } else {
        runFailed_ = true;
        if (code == kCalibConnectErr) {
            // The connection was lost: the console is told so (list state 1),
            // as it is when the connection fails before the run.
            task_.setCalibInfoData(app::blankCalibInfo(app::kListStateNotConnected));
        }
        saveAutoCloseState();
        if (delegate_) {
            delegate_();
        }
    }
    cancelBtn_->setDefault(true);
    cancelBtn_->setFocus();
}

// Closes directly only when the result is shown and the thread has passed its last step. Otherwise
// the event is refused: during a cancel nothing more happens, and during a run the user is asked
// first, then a 300 ms timer watches for the end of the thread.
void ProgressWindow::closeEvent(QCloseEvent* event) {
    if (finished_ && condition_ == 1) {
        closeProgress();
        event->accept();
        return;
    }
    event->ignore();
    if (!closeEnabled_) {
        return;
    }
    if (condition_ == 0) {
        cancelAction();
    }
    if (!threadTimer_) {
        threadTimer_ = new QTimer(this);
        threadTimer_->setInterval(300);
        connect(threadTimer_, &QTimer::timeout, this, &ProgressWindow::checkThreadTimer);
    }
    threadTimer_->start();
    isCloseWindow_ = true;
}

void ProgressWindow::checkThreadTimer() {
    if (condition_ == 0) {
        return;
    }
    threadTimer_->stop();
    // The flag may have been reset by setEnableFinishBtn() since the timer started; then only the
    // polling stops. hide() is used because it does not go through closeEvent() again.
    if (isCloseWindow_) {
        closeProgress();
        hide();
    }
}

void ProgressWindow::closeAction() {
    closeProgress();
    hide();
}

void ProgressWindow::closeProgress() {
    task_.isProceeding = false;
    saveAutoCloseState();
    if (delegate_) {
        delegate_();
    }
}

// Calibration and colour check each keep their own setting; for any other execute type nothing is
// stored.
void ProgressWindow::saveAutoCloseState() {
    const app::ExternalParamManager params;
    const int t = task_.ExecuteTypeId;
    if (isCalibrationExecuteType(t)) {
        params.setAutoCloseForTlqCalibration(autoClose_->isChecked());
    } else if (isColorCheckExecuteType(t)) {
        params.setAutoCloseForTlqCheck(autoClose_->isChecked());
    }
}

} // namespace orv::tamsel
