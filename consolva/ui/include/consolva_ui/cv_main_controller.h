// The console's main controller: the launch (plug-ins, leftover capture
// files, the load of the managed printers), the first showing of the main
// window with the task store and the work folder, the printer walk after
// every load, the manual refresh, the saved selection, the menus and the
// printer-list files, the preferences panel, and the quit rules.
#pragma once

#include "consolva_ui/cv_console_menus.h"
#include "registry/rg_printer_manager.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;

namespace orv::app {
class AppsOperator;
class SleepClock;
} // namespace orv::app
namespace orv::taskstore {
class HistoryAccessor;
}

namespace orv::consolva {

class CustomOutlineView;
class DVKThreadProcs;
class MainSplitView;
class ManagementViewController;
class MeasurementViewController;
class PreferenceViewController;
class PrinterConnectViewController;
class PrinterNetServices;
class PrinterWalk;
class SleepObserver;

// The main window: closing it runs the quit rules first.
class ConsoleMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ConsoleMainWindow(std::function<bool()> shouldClose, QWidget* parent = nullptr)
        : QMainWindow(parent), shouldClose_(std::move(shouldClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> shouldClose_;
};

class ConsoleMainController : public QObject, public RegistryDelegate, public ConsoleMenuHost {
    Q_OBJECT
public:
    struct Options {
        // The bundle's Contents folder (companions, plug-ins, resources).
        QString contentsFolder;
        // Where the printer driver keeps the wizard's chart print jobs.
        std::string captureFolder;
        // The task store's root; the user's own when empty.
        std::string storeRoot;
        // Binds the plug-ins; true when both are bound (the launch alerts
        // "WID628" itself). The suite's plug-ins by default.
        std::function<bool()> bindPlugIns;
        // The clock of the device threads' pauses; the real one when null.
        app::SleepClock* deviceClock = nullptr;
        // Adjusts the device threads once made (tests: their clock and
        // reachability check).
        std::function<void(DVKThreadProcs&)> configureDeviceThreads;
    };

    ConsoleMainController(QVCAPrinterManager& registry, Options options, QObject* parent = nullptr);
    ~ConsoleMainController() override;

    // The launch sequence; false when the console must quit (a plug-in
    // could not be bound and the quit rules allow it).
    bool applicationDidFinishLaunching();
    // The quit rules; true when the console may end now.
    bool applicationShouldTerminate();
    // Saves the selection and the split view's layout, releases the plug-ins.
    void applicationWillTerminate();

    ConsoleMainWindow* mainWindow() const { return window_; }
    ConsoleMenus& menus() { return *menus_; }
    PrinterWalk* walk() const { return walk_.get(); }
    DVKThreadProcs* deviceThreads() const { return procs_.get(); }
    app::AppsOperator& apps() { return *apps_; }
    bool appLaunched() const { return appLaunched_; }
    QString workDirectory() const { return workDirectory_; }
    // The ids of the printers as the last load sorted them.
    const QStringList& printers() const { return printers_; }
    // Selects a printer (the outline's selection); empty for none.
    void selectPrinter(const QString& printerId);
    void updateLastSelectedPrinter();

    // ---- RegistryDelegate
    void showMainWindow(bool noWalk) override;
    void showPrinterManagementResult(bool deleted) override;
    void startPrinterInfomationUpdate() override;

    // ---- ConsoleMenuHost
    bool allMenusStatus() const override;
    bool printerMenuStatus() const override;
    int mode() const override;
    bool selectChanged() const override { return selectChanged_; }
    QString selectedPrinterId() const override;
    bool runnerBusy(const QString& printerId) const override;
    bool loadPrinterHasHistory(const QString& printerId) override;
    void selectMode(int mode) override;
    void quitAppFromMenu() override;
    void showMainHelp() override;
    void showPrefView() override;
    void showAboutView() override;
    void writeExternalPrinterList() override;
    void readExternalPrinterList() override;
    bool calibrationDetailBtnState() const override;
    int selectedIndexForPaperList() const override;
    int selectedHistoryRowCount() const override;
    int historyAllCount() const override;
    void toolMenuAction(int tag) override;
    void selectPaperListIndex(int filter) override;

    void setAllMenusSataus(bool on);
    void setPrinterMenuStatus(bool on);

signals:
    // The walk after a load has ended.
    void walkEnded();

private:
    void buildWindow();
    void rebuildOutline();
    void walkFinished();
    void openHelp();
    // Puts the calibration and measurement views into the view area (once
    // the task store and the device threads exist) and refreshes them.
    void installViews();
    void refreshViews();

    QVCAPrinterManager& registry_;
    Options options_;
    std::unique_ptr<app::AppsOperator> apps_;
    std::unique_ptr<PrinterConnectViewController> panel_;
    std::unique_ptr<DVKThreadProcs> procs_;
    std::unique_ptr<PrinterWalk> walk_;
    std::unique_ptr<PrinterNetServices> netServices_; // Bonjour printers' resolvers
    std::unique_ptr<taskstore::HistoryAccessor> history_;
    std::unique_ptr<SleepObserver> sleepObserver_;
    ConsoleMainWindow* window_ = nullptr;
    ConsoleMenus* menus_ = nullptr;
    MainSplitView* split_ = nullptr;
    CustomOutlineView* outline_ = nullptr;
    QStandardItemModel* outlineModel_ = nullptr;
    QButtonGroup* modeControl_ = nullptr;
    QStackedWidget* viewArea_ = nullptr;
    QPushButton* updateBtn_ = nullptr;
    ManagementViewController* management_ = nullptr;
    MeasurementViewController* measurement_ = nullptr;
    QPointer<PreferenceViewController> prefCon_;
    QPointer<QWidget> aboutCon_;

    QStringList printers_;
    QString workDirectory_;
    bool appLaunched_ = false;
    bool selectChanged_ = true;
    bool showCompleateMsg_ = false;
    bool plugInsBound_ = false;
};

} // namespace orv::consolva
