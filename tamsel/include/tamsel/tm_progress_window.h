// The runner's progress window: starts the run thread (run-time checks, the
// run, the session closed), shows the progress the engine reports, asks
// before a stop, shows the result and hands the end of the runner back to
// its delegate. A close while the run goes on asks the stop question and
// then waits (a 0.3 s observing timer) for the run thread to end.
#pragma once

#include "tamsel/tm_task_data.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <thread>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace orv::tamsel {

class Calibration;

class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWindow(TaskDataManager& task, QWidget* parent = nullptr);
    // Waits for the run thread, which ends by itself.
    ~ProgressWindow() override;

    void setCalibrationObject(Calibration* engine) { engine_ = engine; }
    // The delegate's `cancelProgress`: the runner quits.
    void setDelegate(std::function<void()> cancelProgress) {
        delegate_ = std::move(cancelProgress);
    }
    // What the run thread runs; by default the engine's checks, run and
    // session close. Returns the run's code.
    void setRunBody(std::function<int()> body) { runBody_ = std::move(body); }

    void showProgressWindow();
    void executeProgress();
    // Progress notification (main thread).
    void updateProgress(int percent);
    // The cancel button during the run: the stop question.
    void cancelAction();
    // The end state for the run's `code` (main thread).
    void setEnableFinishBtn(int code);

    // 0 while the run thread works, 1 once it has ended.
    int condition() const { return condition_; }
    bool isCloseWindowPending() const { return isCloseWindow_; }
    // Whether the run ended with an error (neither done nor stopped).
    bool runFailed() const { return runFailed_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setCancelNotify();
    void closeAction();
    void closeProgress();
    void saveAutoCloseState();
    void checkThreadTimer();
    void playEndSound();

    TaskDataManager& task_;
    Calibration* engine_ = nullptr;
    std::function<void()> delegate_;
    std::function<int()> runBody_;

    QLabel* statusLabel_;
    QLabel* deltaELabel_;
    QProgressBar* bar_;
    QLabel* percentText_;
    QCheckBox* autoClose_;
    QPushButton* cancelBtn_;
    QTimer* threadTimer_ = nullptr;

    std::thread runThread_;
    std::atomic<int> condition_{1};
    bool isCloseWindow_ = false;
    bool closeEnabled_ = true;
    bool finished_ = false; // the window may really close
    bool runFailed_ = false;
};

} // namespace orv::tamsel
