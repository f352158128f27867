/*
 * Shows the window of a run and drives the run itself on a second thread. executeProgress starts
 * threadProcJob, which takes a ProgressRun through its steps and sends its notices through
 * onMainThread to updateProgress and setRemainTime, so the widgets are changed on the window's
 * thread. The two threads share run_ under runLock_ and condition_ under conditionLock_;
 * condition_ is 0 while the job thread works and becomes 1 as its last step. A close or finish
 * request during the run starts threadTimer_, whose check ends the application once condition_ has
 * changed.
 */
#include "wizmora_ui/wz_progress_view.h"

#include "ac_error_dialog.h"
#include "ac_exit_status.h"
#include "ac_localized.h"
#include "ac_main_thread.h"
#include "ac_param_manager.h"
#include "ac_user_interaction.h"
#include "run_color_verify.h"
#include "run_data_managers.h"
#include "run_path_string.h"
#include "run_verify_codes.h"
#include "ts_run_outcome.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace orv::wizard {

using app::localizedString;
using wizmora::StatusDataManager;
using wizmora::TaskDataManager;

namespace {

constexpr int32_t kStopQuestionType = 3;
// Result code that threadProcJob treats as a stop and not as a failure: it switches the mode off
// and reports an aborted run.
constexpr int32_t kRunAborted = 26;

QString remainText(int64_t seconds) {
    // Hours are not wrapped at a day. 3725 seconds gives 3725 / 3600 = 1, 3725 % 3600 / 60 = 2 and
    // 3725 % 60 = 5, so the text holds 01:02:05.
    const QString time =
        QString::asprintf("%02lld:%02lld:%02lld", (long long)(seconds / 3600),
                          (long long)(seconds % 3600 / 60), (long long)(seconds % 60));
    return app::keyedText(QStringLiteral("WID319"), time);
}

} // namespace

// The window itself: every close of it goes through the controller's close
// path, which asks first while a run is proceeding.
class ProgressViewController::Window : public QWidget {
public:
    explicit Window(ProgressViewController& owner) : QWidget(nullptr, Qt::Window), owner_(owner) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // An accepted close event would hide the window. Ignoring it keeps the window up until the
        // controller ends the application, so the outcome of the run can still be shown in it.
        event->ignore();
        owner_.closeEventReceived();
    }

private:
    ProgressViewController& owner_;
};

ProgressViewController::ProgressViewController(QObject* parent)
    : QObject(parent), window_(std::make_unique<Window>(*this)), clock_(&app::systemSleepClock()) {
    QWidget* w = window_.get();
    w->setObjectName("oProgressWindow");
    // The widgets made here are children of the window, which deletes them; the pointers kept in
    // the controller do not own them.
    oExecLabel_ = new QLabel(w);
    oExecLabel_->setObjectName("oExecLabel");
    QFont headline = oExecLabel_->font();
    headline.setBold(true);
    oExecLabel_->setFont(headline);
    oMeasureStatuslabel_ = new QLabel(w);
    oMeasureStatuslabel_->setObjectName("oMeasureStatuslabel");
    oMeasureProgressBar_ = new QProgressBar(w);
    oMeasureProgressBar_->setObjectName("oMeasureProgressBar");
    oMeasureProgressBar_->setRange(0, 100);
    oMeasureProgressBar_->setValue(0);
    oMeasureProgressBar_->setTextVisible(false);
    oRestTimeLabel_ = new QLabel(w);
    oRestTimeLabel_->setObjectName("oRestTimeLabel");
    oRestTimeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    oTotalStatusLabel_ = new QLabel(localizedString("WID315"), w);
    oTotalStatusLabel_->setObjectName("oTotalStatusLabel");
    oTotalProgressBar_ = new QProgressBar(w);
    oTotalProgressBar_->setObjectName("oTotalProgressBar");
    oTotalProgressBar_->setRange(0, 100);
    oTotalProgressBar_->setValue(0);
    oAutoCloseBtn_ = new QCheckBox(localizedString("WID322"), w);
    oAutoCloseBtn_->setObjectName("oAutoCloseBtn");
    oCancelBtn_ = new QPushButton(localizedString("WID008"), w);
    oCancelBtn_->setObjectName("oCancelBtn");
    oCancelBtn_->setAutoDefault(false);
    connect(oCancelBtn_, &QPushButton::clicked, this, [this] {
        // The button has one connection for both of its roles. finishButton_ is read at the click,
        // so updateProgress can switch the role during the run without connecting anything anew.
        if (finishButton_) {
            finishAction();
        } else {
            cancelAction();
        }
    });

    auto* phaseRow = new QHBoxLayout;
    phaseRow->addWidget(oMeasureStatuslabel_, 1);
    phaseRow->addWidget(oRestTimeLabel_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(oAutoCloseBtn_);
    buttons->addStretch(1);
    buttons->addWidget(oCancelBtn_);
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(oExecLabel_);
    layout->addLayout(phaseRow);
    layout->addWidget(oMeasureProgressBar_);
    layout->addSpacing(8);
    layout->addWidget(oTotalStatusLabel_);
    layout->addWidget(oTotalProgressBar_);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    w->setMinimumWidth(460);

    threadTimer_ = new QTimer(this);
    threadTimer_->setInterval(int(watchInterval_.count()));
    connect(threadTimer_, &QTimer::timeout, this, &ProgressViewController::checkThreadTimer);
}

ProgressViewController::~ProgressViewController() {
    threadTimer_->stop();
    if (jobThread_.joinable()) {
        // The job thread may be waiting for the main thread to show a notice:
        // keep serving it until the thread has ended.
        while (condition() == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // The thread sets condition_ after its last call to the main thread, so this join cannot
        // wait for a call that nobody serves any more. Joining before the loop above could block
        // both threads for good.
        jobThread_.join();
    }
}

QWidget* ProgressViewController::window() const {
    return window_.get();
}

void ProgressViewController::setNextBtnResponder() {
    QWidget::setTabOrder(oAutoCloseBtn_, oCancelBtn_);
    QWidget::setTabOrder(oCancelBtn_, oAutoCloseBtn_);
}

void ProgressViewController::setThreadWatchInterval(std::chrono::milliseconds interval) {
    watchInterval_ = interval;
    threadTimer_->setInterval(int(interval.count()));
}

void ProgressViewController::setSleepClock(app::SleepClock* clock) {
    // Null brings the system clock back. Another clock stays the caller's and must live as long as
    // the controller may sleep on it.
    clock_ = clock ? clock : &app::systemSleepClock();
}

int ProgressViewController::condition() const {
    QMutexLocker lock(&conditionLock_);
    return condition_;
}

bool ProgressViewController::isThreadWatchRunning() const {
    return threadTimer_->isActive();
}

// ------------------------------------------------------------------ window

void ProgressViewController::showProgressWindow() {
    oAutoCloseBtn_->setChecked(app::ExternalParamManager().isAutoCloseForTlqCheck());
    oExecLabel_->setText(localizedString("WID332"));
    QWidget* w = window_.get();
    w->adjustSize();
    if (const QScreen* screen = w->screen()) {
        // adjustSize must come first, because the window's own size enters here. On a 1920 x 1080
        // area with a 460 x 200 window the centres are (959, 539) and (229, 99), which puts the
        // window at (730, 440).
        w->move(screen->availableGeometry().center() - w->rect().center());
    }
    w->show();
    w->raise();
    w->activateWindow();
    // The first responder, but Return does not press it during the run.
    oCancelBtn_->setDefault(false);
    oCancelBtn_->setFocus();
}

void ProgressViewController::executeProgress() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    task.setTaskStartDate(QDateTime::currentDateTime());
    task.setInternalCgatsPath(
        wizmora::PathString::applicationDataDirectoryAppendingPathComponent("resultchart.txt"));
    restartPhaseAnimation();
    if (jobThread_.joinable()) {
        // Call executeProgress on the main thread only when no run is going on: a working job
        // thread may need the main thread, which would be stuck in this join.
        jobThread_.join(); // a run per window; an earlier thread has ended
    }
    {
        QMutexLocker lock(&conditionLock_);
        // Must be back to 0 before the new thread starts. A 1 left from an earlier run would let
        // checkThreadTimer and quitWhenRunEnds take the new run for ended.
        condition_ = 0;
    }
    isCloseWindow_ = false;
    finishRequested_ = false;
    jobThread_ = std::thread([this] { threadProcJob(); });
}

void ProgressViewController::restartPhaseAnimation() {
    oMeasureProgressBar_->setRange(0, 100);
    oMeasureProgressBar_->setRange(0, 0); // busy: no known length
}

void ProgressViewController::stopPhaseAnimation() {
    // A percentage can be shown only in this range, so the final states call this before they set
    // the bar to 100.
    oMeasureProgressBar_->setRange(0, 100);
}

void ProgressViewController::setTotalSteps(int64_t jobCount, bool label) {
    // Three jobs with a label make 2 * 3 + 2 + 1 = 9 steps of 100 / 9 = 11.1 percent. The total
    // starts at one whole step, 11, which status 3 puts on the bar. The constant 2 keeps the
    // divisor above zero even without jobs.
    totalJobCnt_ = 2 * jobCount + 2 + (label ? 1 : 0);
    printsLabel_ = label;
    totalProgressAddition_ = 100.0 / double(totalJobCnt_);
    totalProgressValue_ = int64_t(totalProgressAddition_);
}

void ProgressViewController::addTotalStep() {
    // Whole percents are added, so the fractions are lost: nine steps of 11 reach 99. Status 10
    // sets the bar to 100 itself, and the limit below keeps the value within the bar's range.
    totalProgressValue_ += int64_t(totalProgressAddition_);
    oTotalProgressBar_->setValue(int(std::min<int64_t>(totalProgressValue_, 100)));
}

void ProgressViewController::releaseJobBuilder() {
    // Status 13 may come twice (the failing step, then the run's end).
    QMutexLocker lock(&runLock_);
    // run_ is empty before the job thread has made the run and after it has dropped it. This is
    // reached on the main thread while the job thread waits in a notice, so the job thread must
    // not hold runLock_ when it sends one.
    if (run_) {
        run_->releaseJobBuilder();
    }
}

void ProgressViewController::becomeFinishButton(bool enabled) {
    finishButton_ = true;
    oCancelBtn_->setText(localizedString("WID004"));
    oCancelBtn_->setEnabled(enabled);
    oCancelBtn_->setDefault(true); // Return presses it
    oCancelBtn_->setFocus();
}

void ProgressViewController::playCompletionSound() {
    const app::ExternalParamManager params;
    if (params.isCompleateNotifyForMeasure(false)) {
        app::playSoundFile(QString::fromStdString(params.wavFilePathForMeasure(false)));
    }
}

void ProgressViewController::updateProgress(const QVariantMap& userInfo) {
    const int32_t code = userInfo.value(wizmora::kCvfStatusKey, 0).toInt();
    if (code < 1 || code > 13) {
        return; // no code, or none the window knows: nothing changes
    }
    const QString noTimeLeft = remainText(0);
    // Common start of a phase: new text, empty bar, no time left. resetRemain also forgets the
    // longest wait, so that setRemainTime measures the new phase on its own scale; animate shows
    // the busy bar for a phase without a percentage.
    auto phase = [&](const char* key, bool resetRemain, bool animate) {
        oMeasureStatuslabel_->setText(localizedString(key));
        if (resetRemain) {
            startRemainTime_ = 0;
        }
        oMeasureProgressBar_->setValue(0);
        oRestTimeLabel_->setText(noTimeLeft);
        animate ? restartPhaseAnimation() : stopPhaseAnimation();
    };
    switch (code) {
    case 1:
    case 2:
        oMeasureStatuslabel_->setText(localizedString(code == 1 ? "WID468" : "WID469"));
        if (code == 2) {
            oTotalProgressBar_->setValue(0);
        }
        oMeasureProgressBar_->setValue(0);
        oRestTimeLabel_->clear();
        restartPhaseAnimation();
        break;
    case 3:
        oTotalProgressBar_->setValue(int(std::min<int64_t>(totalProgressValue_, 100)));
        phase("WID316", true, false);
        break;
    case 4:
        addTotalStep();
        phase("WID317", true, false);
        break;
    case 5:
        addTotalStep();
        phase("WID470", true, true);
        break;
    case 6:
        phase("WID470", true, true);
        break;
    case 7:
        phase("WID318", true, true);
        break;
    case 8:
        phase("WID318", true, false);
        break;
    case 9:
        // setTotalSteps counted a step for the label only when one is printed, so the bar advances
        // here under the same condition.
        if (printsLabel_) {
            addTotalStep();
        }
        phase("WID471", false, true);
        break;
    case 10: {
        oMeasureStatuslabel_->setText(localizedString("WID472"));
        oExecLabel_->setText(localizedString("WID333"));
        stopPhaseAnimation();
        oTotalProgressBar_->setValue(100);
        oMeasureProgressBar_->setValue(100);
        oRestTimeLabel_->setText(noTimeLeft);
        releaseJobBuilder();
        // Enabled even after a stop request that came too late to stop
        // the run: the user must be able to finish.
        becomeFinishButton(true);
        lastResultStatus_ = 0;
        playCompletionSound();
        break;
    }
    case 11:
        oExecLabel_->setText(localizedString("WID334"));
        oMeasureProgressBar_->setValue(0);
        oCancelBtn_->setEnabled(false);
        restartPhaseAnimation();
        break;
    case 12: {
        oExecLabel_->setText(localizedString("WID335"));
        stopPhaseAnimation();
        oMeasureProgressBar_->setValue(100);
        lastResultStatus_ = 2;
        releaseJobBuilder();
        becomeFinishButton(true);
        playCompletionSound();
        break;
    }
    case 13: {
        // May run twice for one run. Each step here can be repeated without harm to the state: the
        // texts are set again, hidden widgets stay hidden and the result stays 1.
        showFailure();
        stopPhaseAnimation();
        lastResultStatus_ = 1;
        releaseJobBuilder();
        finishButton_ = true; // the Cancel button now ends the application
        break;
    }
    default:
        break;
    }
}

void ProgressViewController::showFailure() {
    // The bars and the time would only tell how far the run got: the window
    // says that it failed and why, in the words of the alert the run showed.
    oExecLabel_->setText(localizedString("WID343"));
    // threadProcJob stores failureCode_ before it sends the final status. An earlier notice from
    // the failing step may find no code yet; the one at the run's end then fills in the reason.
    const char* reason = taskstore::runFailureReasonKey(failureCode_.load());
    oMeasureStatuslabel_->setText(reason ? localizedString(reason) : QString());
    oMeasureStatuslabel_->setWordWrap(true);
    for (QWidget* progress : std::initializer_list<QWidget*>{
             oRestTimeLabel_, oMeasureProgressBar_, oTotalStatusLabel_, oTotalProgressBar_}) {
        progress->hide();
    }
}

void ProgressViewController::setRemainTime(const QVariantMap& userInfo) {
    bool ok = false;
    const int64_t r = userInfo.value(wizmora::kCvfRemainTimeKey).toLongLong(&ok);
    // A missing or unreadable value leaves ok false. Such a notice empties the bar and keeps the
    // time text as it was.
    if (!ok || r < 0) {
        oMeasureProgressBar_->setValue(0);
        return;
    }
    // startRemainTime_ is the longest wait seen since the last reset and serves as the full
    // length. After 200 seconds as the first value, 150 gives 100 - 150 * 100 / 200 = 25 percent
    // and 0 gives 100. A longer wait than before raises the scale and leaves the bar where it is.
    // The second branch catches a wait of 0 with no scale yet, which would otherwise divide by
    // zero.
    if (startRemainTime_ < r) {
        startRemainTime_ = r; // a new longest wait: the bar starts from here
    } else if (startRemainTime_ < 1) {
        oMeasureProgressBar_->setValue(100);
    } else {
        oMeasureProgressBar_->setValue(int(100 - r * 100 / startRemainTime_));
    }
    oRestTimeLabel_->setText(remainText(r));
}

// ------------------------------------------------------- cancel and close

void ProgressViewController::cancelAction() {
    // While the question is open the job thread holds at its next abort
    // check, so nothing irreversible starts behind the user's back.
    auto setWaitAbort = [this](bool waiting) {
        // Locked for each call and not across the question, since releaseJobBuilder and the job
        // thread need the same lock while the question is open. Without a run or a sequencer there
        // is nothing to hold.
        QMutexLocker lock(&runLock_);
        if (run_ && run_->sequencer()) {
            run_->sequencer()->setWaitAbort(waiting);
        }
    };
    setWaitAbort(true);
    const int64_t answer =
        app::ErrorMessageDialog::displayErrorMessage(localizedString("WID320"), kStopQuestionType);
    if (answer == app::kAlertFirstButtonReturn) {
        updateProgress({{wizmora::kCvfStatusKey, int32_t(wizmora::kRunStatusCancelRequested)}});
        // The stop is recorded before the hold is lifted below, so the job thread is not let go in
        // between with the run still marked as proceeding.
        StatusDataManager::sharedDataManager().setStopProceeding();
        cancelProgress();
    }
    setWaitAbort(false);
}

void ProgressViewController::cancelProgress() {
    if (StatusDataManager::sharedDataManager().isPJob()) {
        // The print system needs a moment to take the chart job back.
        clock_->sleepFor(std::chrono::seconds(1));
    }
    setThreadObservingTimer(true);
}

void ProgressViewController::closeEventReceived() {
    closeWindow();
}

void ProgressViewController::closeWindow() {
    // The question is asked only while there is a run to stop. Once the button finishes, or the
    // thread has ended, the close goes straight to the watch.
    if (StatusDataManager::sharedDataManager().isProceeding() && condition() == 0 &&
        !finishButton_) {
        cancelAction();
    }
    // Done whatever the answer was. After the run has ended, the next tick of the watch ends the
    // application. During a run that ends done or stopped, threadProcJob clears isCloseWindow_
    // again, so the request then lapses.
    setThreadObservingTimer(true);
    isCloseWindow_ = true;
}

void ProgressViewController::finishAction() {
    app::ExternalParamManager().setAutoCloseForTlqCheck(oAutoCloseBtn_->isChecked());
    StatusDataManager::sharedDataManager().setCloseWindowState(false);
    quitWhenRunEnds();
}

void ProgressViewController::quitWhenRunEnds() {
    finishRequested_ = true;
    // Never from under the job thread: the watch ends the application once
    // the thread has ended.
    if (condition() == 1) {
        endApplication();
    } else {
        setThreadObservingTimer(true);
    }
}

void ProgressViewController::setThreadObservingTimer(bool on) {
    if (on && !threadTimer_->isActive()) {
        threadTimer_->start();
    } else if (!on) {
        threadTimer_->stop();
    }
}

void ProgressViewController::checkThreadTimer() {
    if (condition() == 0) {
        return;
    }
    setThreadObservingTimer(false);
    // Without either flag the watch just stops. That is the case after a cancel: the window stays
    // with its result until the user finishes or closes it.
    if (isCloseWindow_ || finishRequested_) {
        StatusDataManager::sharedDataManager().setCloseWindowState(false);
        endApplication();
    }
}

void ProgressViewController::endApplication() {
    // Finish, the watch and a repeated click can all lead here; the flag lets the first one
    // through and drops the others.
    if (terminated_) {
        return;
    }
    terminated_ = true;
    if (terminate_) {
        terminate_();
    } else {
        app::exitApplication(app::kExitSuccess);
    }
}

// -------------------------------------------------------------- job thread

void ProgressViewController::onMainThread(const std::function<void()>& call) {
    // Callers pass lambdas that capture locals by reference and read results right after, as with
    // autoClose in threadProcJob, so this has to return after the call has run and not before.
    app::runInThreadOf(this, call);
}

void ProgressViewController::notifyWindow(int32_t status) {
    const QVariantMap info{{QString(wizmora::kCvfStatusKey), status}};
    onMainThread([&] { updateProgress(info); });
}

void ProgressViewController::threadProcJob() {
    onMainThread([this] { emit createPreviewTiff(this); });

    std::unique_ptr<ProgressRun> made =
        runFactory_ ? runFactory_() : makeSequencerRun(dvkObject_, chartObject_);
    // The notices are set before the first step and before run_ is published, so each step can
    // already report to the window.
    made->setNotices(
        {[this](const QVariantMap& info) { onMainThread([&] { updateProgress(info); }); },
         [this](const QVariantMap& info) { onMainThread([&] { setRemainTime(info); }); }});
    {
        QMutexLocker lock(&runLock_);
        run_ = std::move(made);
    }
    // Used without the lock from here on: only this thread fills and resets run_, so the reference
    // holds until the reset near the end.
    ProgressRun& run = *run_;

    int32_t rc = run.modeOnCheck();
    if (rc == 0) {
        run.makePrintImage();
        // The count is read after makePrintImage, and the totals are set before createJobFile,
        // ahead of the later steps that may send progress.
        const int64_t jobs = wizmora::ImageDataManager::sharedDataManager().JobCount();
        const bool label = TaskDataManager::sharedDataManager().PrintLabel();
        onMainThread([&] { setTotalSteps(jobs, label); });
        rc = run.createJobFile();
    }
    bool modeOn = false;
    if (rc == 0) {
        rc = run.modeOn();
        if (rc == 0) {
            modeOn = true;
            rc = run.execute();
        }
    }
    if (rc == 0 && TaskDataManager::sharedDataManager().PrintLabel()) {
        notifyWindow(wizmora::kRunStatusMakingLabel);
        rc = run.printLabel();
    }
    if (modeOn && rc == 0) {
        rc = run.modeOff(true, true);
    } else if (modeOn && rc == kRunAborted) {
        // A stop in execute or printLabel still needs the mode switched off. If that fails too,
        // its code replaces the stop: 26 followed by a modeOff result of 5 makes the run a failed
        // one with code 5, not an aborted one.
        const int32_t off = run.modeOff(false, true);
        if (off != 0) {
            rc = off;
        }
    }
    run.finalize();

    const int32_t final = rc == 0             ? wizmora::kRunStatusFinished
                          : rc == kRunAborted ? wizmora::kRunStatusAborted
                                              : wizmora::kRunStatusFailed;
    // Stored before notifyWindow, because showFailure reads it during that call.
    failureCode_ = final == wizmora::kRunStatusFailed ? rc : 0;
    notifyWindow(final);
    onMainThread([this] { saveHistoryFile(); });
    {
        QMutexLocker lock(&runLock_);
        run_.reset();
    }

    if (final == wizmora::kRunStatusFailed) {
        // A failed run ends the application without a click and whatever the auto-close box says.
        // condition_ is still 0 here, so finishAction starts the watch, which acts once this
        // thread is through.
        onMainThread([this] { finishAction(); });
    } else {
        // A close asked for during the run does not end a run that ended
        // done or stopped: the user sees its outcome first.
        isCloseWindow_ = false;
        bool autoClose = false;
        onMainThread([&] { autoClose = oAutoCloseBtn_->isChecked(); });
        if (autoClose) {
            onMainThread([this] { finishAction(); });
        }
    }
    StatusDataManager::sharedDataManager().setStopProceeding();
    QMutexLocker lock(&conditionLock_);
    // Must stay the last step. The destructor stops serving the main thread's events once it reads
    // 1, so a later onMainThread call could wait forever.
    condition_ = 1;
}

} // namespace orv::wizard
