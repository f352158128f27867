// The wizard's application controller: reads (or refuses) the command line
// the console starts it with, tells the console it runs, binds both
// plug-ins, opens the printer, prepares the task store and the run's work
// folder, reads the printer's media list on a worker thread under the
// connecting panel, then shows the main window whose Next and Back step
// through the pages. At the end it joins its threads, releases what it made,
// tells the console it finished and deletes the work folder it made.
#pragma once

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QProgressBar;
class QStackedWidget;
class QWidget;

namespace orv::app {
class DVKOperator;
class PrinterConnectViewController;
class QuitRequestListener;
} // namespace orv::app
namespace orv::jobs {
class CupsSeam;
}
namespace orv::mivo {
class MivoAccessor;
}
namespace orv::taskstore {
class HistoryAccessor;
}
namespace orv::wizmora {
class ChartCreateManager;
class ImageManager;
class PrinterDataManager;
} // namespace orv::wizmora

namespace orv::wizard {

using app::PrinterConnectViewController;

class OrderInfoMeasureViewController;
class PageNavigator;
class ProgressViewController;
class SwitchConfigViewController;
class SwitchViewMainController;
class TaskSelectionViewController;
class WizardPage;
struct PageControls;

// What the controller takes from its surroundings; tests replace parts.
struct WizardEnvironment {
    // The plug-ins' bundles; empty: the suite's own.
    std::string printerPluginPath;
    std::string colourPluginPath;
    // The maker's print queues; null: the system's.
    std::function<std::unique_ptr<wizmora::PrinterDataManager>()> printQueues;
    // The task store; null: the user's.
    std::function<std::unique_ptr<taskstore::HistoryAccessor>()> taskStore;
    // The folder of the media lists; empty: the program's resources.
    std::string mediaListFolder;
    // Ends the event loop; by default app::exitApplication, which no window
    // can refuse.
    std::function<void()> quit;
};

class MainController : public QObject {
    Q_OBJECT
public:
    explicit MainController(WizardEnvironment env = {}, QObject* parent = nullptr);
    ~MainController() override;

    // Exactly "-f" <printer id> "-m" "m" "-l" <location> after the program
    // path; the id and location are handed out.
    static bool argumentCheck(const QStringList& arguments, std::string* printerId,
                              std::string* location);

    // The start-up steps up to the first page; false after the alert when
    // one fails (the wizard then quits).
    bool willFinishLaunching(const QStringList& arguments);
    // Reads the printer's media list on its thread; the main window shows
    // once it has ended (threadEnd).
    void didFinishLaunching();
    // After the media list: the chart maker, the layout engine, the media
    // information, then the main window.
    void threadEnd();

    // The Quit menu item: asks first, or goes through the progress window
    // while a run goes on.
    void quitAppFromMenu();
    // The main window's close button: true when it may close.
    bool windowShouldClose();
    // A request to end the wizard (Quit confirmed, SIGTERM, the progress
    // window's end); false when it was turned into a question instead.
    bool shouldTerminate();
    // Threads joined, objects and the colour data plug-in released, the
    // finish notification (when the console runs) and the work folder
    // deleted. Runs once.
    void willTerminate();

    // For tests and the program.
    QWidget* mainWindow() const { return mainWindow_.get(); }
    SwitchViewMainController* shell() const { return shell_.get(); }
    SwitchConfigViewController* configHost() const { return configHost_.get(); }
    PageNavigator* navigator() const { return navigator_.get(); }
    TaskSelectionViewController* taskSelection() const { return taskSelection_.get(); }
    ProgressViewController* progress() const { return progress_.get(); }
    PrinterConnectViewController* connectPanel() const { return connectPanel_.get(); }
    taskstore::HistoryAccessor* taskStore() const { return historyAccess_.get(); }
    app::DVKOperator* deviceOperator() const { return dvkOpe_.get(); }
    wizmora::ChartCreateManager* chartMaker() const { return chartObject_.get(); }
    const std::string& workFolder() const { return workFolder_; }
    bool quitRequested() const { return quitCalled_; }
    // The program's exit status (app::ExitStatus) by the way it ends.
    int exitStatus() const { return exitStatus_; }
    // Whether threadEnd has shown the main window.
    bool isMainWindowShown() const { return mainWindowShown_; }

signals:
    // The main window is up (threadEnd has run).
    void mainWindowShown();

private:
    void buildMainWindow();
    // The page shell over the three pages; false when the charts' folder is
    // missing (the print settings page has said so).
    bool buildPages();
    // Shows `alertKey` (when given) and ends with `exitStatus`.
    void fail(const char* alertKey, int exitStatus);
    void quit();
    void threadProc();
    void quitMainApp();
    void setTaskTitle(const QString& name);

    WizardEnvironment env_;
    bool launched_ = false;
    bool terminated_ = false;
    bool quitCalled_ = false;
    int exitStatus_ = 0;
    bool mainWindowShown_ = false;
    bool isShowOrderInfo_ = true;
    std::string printerId_;
    std::string workFolder_; // the run work folder this wizard made

    std::unique_ptr<QWidget> mainWindow_;
    QStackedWidget* mainBox_ = nullptr;
    QProgressBar* prevProgress_ = nullptr;
    std::unique_ptr<PageControls> controls_;
    std::unique_ptr<OrderInfoMeasureViewController> intro_;
    std::unique_ptr<TaskSelectionViewController> taskSelection_;
    std::unique_ptr<SwitchConfigViewController> configHost_;
    std::unique_ptr<jobs::CupsSeam> cups_;
    std::unique_ptr<SwitchViewMainController> shell_;
    std::unique_ptr<PageNavigator> navigator_;
    std::unique_ptr<ProgressViewController> progress_;
    std::unique_ptr<PrinterConnectViewController> connectPanel_;

    std::unique_ptr<mivo::MivoAccessor> mivoAccess_;
    std::unique_ptr<app::DVKOperator> dvkOpe_;
    std::unique_ptr<taskstore::HistoryAccessor> historyAccess_;
    std::unique_ptr<wizmora::ChartCreateManager> chartObject_;
    std::unique_ptr<wizmora::ImageManager> imageObject_;
    app::QuitRequestListener* quitListener_ = nullptr;

    std::thread mediaThread_;
    std::atomic<bool> mediaThreadDone_{false};
};

// The wizard program: QApplication, the controller, SIGTERM, the event loop.
// `launched` (for tests that drive the real program) is called with the
// controller once its launch has succeeded, before the event loop runs.
int wizardMain(int argc, char** argv, const std::function<void(MainController&)>& launched = {});

} // namespace orv::wizard
