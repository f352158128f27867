// The wizard's progress window and the job thread of the one measurement run.
//
// The page shell shows the window and starts the run once the user confirms
// the summary page. The job thread drives the run's steps; every status and
// remaining-time notice reaches the window on the main thread while the job
// thread waits, so the window shows each phase before the run goes on. When
// the run ends the window stores it in the history, announces it to the
// console and ends the application: at once after a failure, otherwise when
// the user clicks the finish button or asked for an automatic close.
//
// The application only ever ends after the job thread has ended: the main
// thread learns that through a condition (0 running, 1 ended) watched by a
// repeating timer, never by waiting for the thread.
#pragma once

#include "ac_sleep_clock.h"

#include <QMutex>
#include <QObject>
#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace orv::app {
class DVKOperator;
}
namespace orv::taskstore {
class HistoryAccessor;
}
namespace orv::wizmora {
class ChartCreateManager;
class ColorVerify;
} // namespace orv::wizmora

namespace orv::wizard {

// The run as the job thread drives it, one call per step of the sequence.
// Each call that answers a code answers the run's error code (0 success, 26
// the user stopped the run). The default (SequencerRun) is the run
// sequencer with the job builder; a test may hand in its own.
class ProgressRun {
public:
    // How the run's notices reach the window; called on the job thread,
    // each returns once the window has shown the notice.
    struct Notices {
        std::function<void(const QVariantMap&)> status;
        std::function<void(const QVariantMap&)> remainTime;
    };

    virtual ~ProgressRun() = default;
    // Where the run sends its status and remaining-time notices.
    virtual void setNotices(Notices notices) = 0;
    virtual int32_t modeOnCheck() = 0;
    // The print resolution, the job builder and the chart images; the
    // layout data then holds the run's job count.
    virtual void makePrintImage() = 0;
    virtual int32_t createJobFile() = 0;
    virtual int32_t modeOn() = 0;
    virtual int32_t execute() = 0;
    // The label image, the label job and its print.
    virtual int32_t printLabel() = 0;
    virtual int32_t modeOff(bool post, bool report) = 0;
    virtual void finalize() = 0;
    // Drops the job builder; harmless when there is none (any more).
    virtual void releaseJobBuilder() = 0;
    // The sequencer whose abort check the cancel question holds; null when
    // there is none.
    virtual wizmora::ColorVerify* sequencer() = 0;
};

// The run sequencer over the printer's device operator, with a job builder
// over the print system and the chart maker. None of the three is owned;
// null `clock` is the system clock.
std::unique_ptr<ProgressRun> makeSequencerRun(app::DVKOperator* dvk,
                                              wizmora::ChartCreateManager* chart,
                                              app::SleepClock* clock = nullptr);

class ProgressViewController : public QObject {
    Q_OBJECT
public:
    explicit ProgressViewController(QObject* parent = nullptr);
    // Waits for a job thread still running (it ends by itself).
    ~ProgressViewController() override;

    // The window, `oProgressWindow`, owned here.
    QWidget* window() const;

    // Set by the page shell before the run (none owned).
    void setDVKObject(app::DVKOperator* dvk) { dvkObject_ = dvk; }
    void setChart(wizmora::ChartCreateManager* chart) { chartObject_ = chart; }
    void setHistoryObject(taskstore::HistoryAccessor* history) { historyObject_ = history; }
    // Whom the window's cancel path tells; the shell sets itself.
    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    QObject* delegate() const { return delegate_; }
    // Makes the auto-close box and the Cancel button each other's next key.
    void setNextBtnResponder();

    // ---- seams (tests, the program)
    // Makes the run when executeProgress starts it; the sequencer run over
    // the objects above unless set.
    using RunFactory = std::function<std::unique_ptr<ProgressRun>()>;
    void setRunFactory(RunFactory factory) { runFactory_ = std::move(factory); }
    // Ends the application; app::exitApplication unless set.
    void setTerminateHandler(std::function<void()> terminate) { terminate_ = std::move(terminate); }
    // The thread watch's period (0.3 s unless set).
    void setThreadWatchInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds threadWatchInterval() const { return watchInterval_; }
    // Pauses of the main thread (the wait before the thread watch after a
    // cancel while chart pages print) and of the store retries.
    void setSleepClock(app::SleepClock* clock);

    // ---- the window
    void showProgressWindow();
    // Starts the run on its job thread.
    void executeProgress();
    // Cancel button during the run: the stop question.
    void cancelAction();
    // The wait for the job thread after a confirmed stop.
    void cancelProgress();
    // The window's close button, and any close of the window: asks first
    // while a run is proceeding, then ends the application once the job
    // thread has ended (unless the run ended done or stopped meanwhile).
    void closeWindow();
    // The finish button: stores the auto-close choice and ends the
    // application once the job thread has ended.
    void finishAction();
    // Ends the application once the job thread has ended (at once when
    // none runs).
    void quitWhenRunEnds();

    // ---- notices (main thread)
    void updateProgress(const QVariantMap& userInfo);
    void setRemainTime(const QVariantMap& userInfo);
    // Stores the run in the history and tells the console.
    void saveHistoryFile();
    // The total bar of `jobCount` roll jobs (and a label): 2 steps a job,
    // 2 more and 1 for the label; the bar starts one step in.
    void setTotalSteps(int64_t jobCount, bool label);

    // ---- state
    // 0 while the job thread runs, 1 once it has ended.
    int condition() const;
    bool isThreadWatchRunning() const;
    bool isCloseWindowMarked() const { return isCloseWindow_.load(); }
    // 0 done, 1 failed, 2 stopped.
    int32_t lastResultStatus() const { return lastResultStatus_; }
    // The run error code of a failed run (0 for any other outcome).
    int32_t failureCode() const { return failureCode_.load(); }
    int64_t totalJobCount() const { return totalJobCnt_; }
    int64_t totalProgressValue() const { return totalProgressValue_; }
    // How the last history store went (empty before one).
    QString lastStoreOutcome() const { return lastStoreOutcome_; }

signals:
    // Asks the configuration host to rebuild its preview image; emitted on
    // the main thread while the job thread waits.
    void createPreviewTiff(ProgressViewController* sender);

private:
    void threadProcJob();
    void addTotalStep();
    void restartPhaseAnimation();
    void stopPhaseAnimation();
    void releaseJobBuilder();
    void becomeFinishButton(bool enabled);
    void showFailure();
    void playCompletionSound();
    // Runs `call` on the main thread and waits for it (direct when already there).
    void onMainThread(const std::function<void()>& call);
    void notifyWindow(int32_t status);
    void setThreadObservingTimer(bool on);
    void checkThreadTimer();
    void endApplication();
    void closeEventReceived();

    class Window;
    std::unique_ptr<Window> window_;
    QLabel* oExecLabel_;
    QLabel* oTotalStatusLabel_;
    QLabel* oMeasureStatuslabel_;
    QLabel* oRestTimeLabel_;
    QProgressBar* oTotalProgressBar_;
    QProgressBar* oMeasureProgressBar_;
    QPushButton* oCancelBtn_;
    QCheckBox* oAutoCloseBtn_;
    QTimer* threadTimer_;

    QObject* delegate_ = nullptr;
    app::DVKOperator* dvkObject_ = nullptr;
    wizmora::ChartCreateManager* chartObject_ = nullptr;
    taskstore::HistoryAccessor* historyObject_ = nullptr;
    RunFactory runFactory_;
    std::function<void()> terminate_;
    app::SleepClock* clock_;
    std::chrono::milliseconds watchInterval_{300};

    // The run being driven; made and dropped on the job thread, reached
    // from the main thread only for its sequencer's wait-abort flag.
    std::unique_ptr<ProgressRun> run_;
    mutable QMutex runLock_;
    std::thread jobThread_;

    int64_t totalJobCnt_ = 0;
    int64_t totalProgressValue_ = 0;
    double totalProgressAddition_ = 0;
    int64_t startRemainTime_ = 0;
    int32_t lastResultStatus_ = 0;
    // Set by the job thread before it posts the run's end.
    std::atomic<int32_t> failureCode_{0};
    bool printsLabel_ = false;
    bool finishButton_ = false;
    QString lastStoreOutcome_;

    mutable QMutex conditionLock_;
    int condition_ = 1;
    // End the application once the job thread has ended; the job thread
    // clears it when the run ends done or stopped.
    std::atomic<bool> isCloseWindow_{false};
    // The finish button or the automatic close asked for the end.
    std::atomic<bool> finishRequested_{false};
    bool terminated_ = false;
};

} // namespace orv::wizard
