// The runner's application controller: reads (or refuses) the command line,
// binds the printer controller plug-in, tells the console that a runner
// started, runs the pre-checks on a worker thread under the connection
// panel, shows their alert, opens the confirmation window, starts the
// progress window, keeps the quit rules and posts the finish notification
// with the calibration record.
#pragma once

#include "tamsel/tm_task_data.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <thread>

class QWidget;

namespace orv::app {
class DVKOperator;
class QuitRequestListener;
class SleepClock;
} // namespace orv::app

namespace orv::tamsel {

class Calibration;
class ConfirmWindow;
class MainThreadHost;
class ProgressWindow;

// What the controller takes from its surroundings; tests replace parts.
struct RunnerEnvironment {
    // The printer controller plug-in's bundle; empty: the suite's own.
    std::string pluginPath;
    // Device URI of the system print queue `printerId`; "" when there is none.
    std::function<std::string(const std::string& printerId)> deviceUri;
    // Ends the event loop; by default app::exitApplication, which no window
    // can refuse.
    std::function<void()> quit;
    // Pauses of the engine; null: the system clock.
    app::SleepClock* clock = nullptr;
};

class MainController : public QObject {
    Q_OBJECT
public:
    explicit MainController(TaskDataManager& task, RunnerEnvironment env = {},
                            QObject* parent = nullptr);
    ~MainController() override;

    // Launching: false after "WID628" when the command line is refused (the
    // runner then quits; the finish is still posted).
    bool willFinishLaunching(const QStringList& arguments);
    // The start-up steps and the pre-check thread.
    void didFinishLaunching();

    // The pre-checks' result on the main thread: alert, then the
    // confirmation window or the end.
    void showMainWindow(int code);
    // A confirmation window's OK: the progress window and the run.
    void execute();
    // The progress window's end.
    void cancelProgress();
    // The quit item, a quit request from the console, SIGTERM.
    void quitAppFromMenu();
    // Whether the runner may end now; otherwise it asks first.
    bool shouldTerminate();
    // Threads ended, engine, operator and plug-in released, then the finish
    // notification. Runs once.
    void willTerminate();

    // The finish record as it would be posted now.
    QByteArray finishRecord() const;
    // For tests.
    QWidget* connectionPanel() const { return connectionPanel_; }
    ConfirmWindow* confirmWindow() const { return confirmWindow_.get(); }
    ProgressWindow* progressWindow() const { return progressWindow_.get(); }
    int preCheckCode() const { return preCheckCode_; }
    bool quitRequested() const { return quitCalled_; }
    app::QuitRequestListener* quitListener() const { return quitListener_; }
    // The program's exit status (app::ExitStatus) by the way it ends.
    int exitStatus() const { return exitStatus_; }

signals:
    void preChecksDone(int code);

private:
    void quit();
    // Ends with `status` (a refusal or failure).
    void quitWith(int status);
    // The main menu in `window` (quit, help).
    void installMenu(QWidget* window);
    int threadProc();
    void quitMainApp();

    TaskDataManager& task_;
    RunnerEnvironment env_;
    bool closeFlag_ = true;
    bool launched_ = false;
    bool terminated_ = false;
    bool quitCalled_ = false;
    int preCheckCode_ = -1;
    int exitStatus_ = 0;

    std::unique_ptr<app::DVKOperator> dvkOpe_;
    std::unique_ptr<MainThreadHost> host_;
    std::unique_ptr<Calibration> calibrationObj_;
    std::unique_ptr<ConfirmWindow> confirmWindow_;
    std::unique_ptr<ProgressWindow> progressWindow_;
    QWidget* connectionPanel_ = nullptr;
    app::QuitRequestListener* quitListener_ = nullptr;
    std::thread preCheckThread_;
};

} // namespace orv::tamsel
