// The console's main controller: the launch (plug-ins, leftover capture
// files, the load of the managed printers), the first showing of the main
// window with the task store and the work folder, the printer walk after
// every load, the manual refresh, the saved selection, the menus and the
// printer-list files, the printer search, add and delete panels, the
// preferences panel, and the quit rules. Its main window (MainController)
// holds the outline, the mode control and the views.
#pragma once

#include "consolva_ui/cv_console_menus.h"
#include "consolva_ui/cv_printer_select.h"
#include "registry/rg_printer_manager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace orv::app {
class AppsOperator;
class PrinterConnectViewController;
class SleepClock;
} // namespace orv::app
namespace orv::taskstore {
class HistoryAccessor;
}

namespace orv::consolva {

using app::PrinterConnectViewController;

class DVKThreadProcs;
class MainController;
class ManagementViewController;
class ManagementViewRole;
class MeasurementViewController;
class MeasurementViewRole;
class PreferenceViewController;
class PrinterNetServices;
class PrinterWalk;
class SearchPrinterViewController;
class SleepObserver;
class SwitchViewMainController;

class ConsoleMainController : public QObject,
                              public RegistryDelegate,
                              public ConsoleMenuHost,
                              public PrinterSelectDelegate {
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

    // The main window: outline, mode control, buttons, detail sheet, views.
    MainController* mainWindow() const { return window_; }
    SwitchViewMainController& viewSwitcher() { return *switcher_; }
    ConsoleMenus& menus() { return *menus_; }
    PrinterWalk* walk() const { return walk_.get(); }
    DVKThreadProcs* deviceThreads() const { return procs_.get(); }
    // The console's one list of running companions (the view switcher's).
    app::AppsOperator& apps();
    ManagementViewController* managementView() const { return management_; }
    MeasurementViewController* measurementView() const { return measurement_; }
    // The search sheets and the selection panel, once first opened.
    SearchPrinterViewController* searchController() const { return searchCon_.get(); }
    PrinterSelectViewController* selectionPanel() const { return selectCon_; }
    bool appLaunched() const { return appLaunched_; }
    QString workDirectory() const { return workDirectory_; }
    // The ids of the printers as the last load sorted them.
    const QStringList& printers() const { return printers_; }
    // Selects a printer's outline row as a click would; false when it has
    // no row or the outline refused.
    bool selectPrinter(const QString& printerId);
    void updateLastSelectedPrinter();

    // ---- RegistryDelegate
    void showMainWindow(bool noWalk) override;
    void showPrinterManagementResult(bool deleted) override;
    void showAddPrinterSelectionView(const QList<QVariantMap>& rows) override;
    void showImportPrinterSelectionView(const QList<QVariantMap>& rows) override;
    void startPrinterInfomationUpdate() override;

    // ---- ConsoleMenuHost
    bool allMenusStatus() const override;
    bool printerMenuStatus() const override;
    int mode() const override;
    bool selectChanged() const override;
    QString selectedPrinterId() const override;
    bool runnerBusy(const QString& printerId) const override;
    bool loadPrinterHasHistory(const QString& printerId) override;
    void selectMode(int mode) override;
    void quitAppFromMenu() override;
    void printerDetailInformations() override;
    void launchPM() override;
    void showMainHelp() override;
    void showPrefView() override;
    void showAboutView() override;
    void addManagementPrinter() override { addManagementPrinter(true); }
    void deleteManagementPrinter() override;
    void writeExternalPrinterList() override;
    void readExternalPrinterList() override;
    void showPrinterManagementOption() override;
    bool calibrationDetailBtnState() const override;
    int selectedIndexForPaperList() const override;
    int selectedHistoryRowCount() const override;
    bool measureDataBtnState() const override;
    int historyAllCount() const override;
    void toolMenuAction(int tag) override;
    void selectPaperListIndex(int filter) override;

    // ---- PrinterSelectDelegate: the range sheet, reset or as it was
    // (the selection panel's "search again").
    void addManagementPrinter(bool reset) override;

    void setAllMenusSataus(bool on);
    void setPrinterMenuStatus(bool on);

signals:
    // The walk after a load has ended.
    void walkEnded();

private:
    void walkFinished();
    // Stops the walk and every further device procedure (the console ends).
    void stopDeviceWork();
    // Puts the calibration and measurement views into the view switcher
    // (once the task store and the device threads exist).
    void installViews();
    SearchPrinterViewController& searchCon();
    PrinterSelectViewController& selectCon();

    QVCAPrinterManager& registry_;
    Options options_;
    std::unique_ptr<PrinterConnectViewController> panel_;
    std::unique_ptr<DVKThreadProcs> procs_;
    std::unique_ptr<SwitchViewMainController> switcher_;
    std::unique_ptr<PrinterWalk> walk_;
    std::unique_ptr<PrinterNetServices> netServices_; // Bonjour printers' resolvers
    std::unique_ptr<taskstore::HistoryAccessor> history_;
    std::unique_ptr<SleepObserver> sleepObserver_;
    std::unique_ptr<ManagementViewRole> managementRole_;
    std::unique_ptr<MeasurementViewRole> measurementRole_;
    std::unique_ptr<SearchPrinterViewController> searchCon_;
    MainController* window_ = nullptr;
    ConsoleMenus* menus_ = nullptr;
    ManagementViewController* management_ = nullptr; // in the view switcher's container
    MeasurementViewController* measurement_ = nullptr;
    PrinterSelectViewController* selectCon_ = nullptr; // a child of the window
    QPointer<PreferenceViewController> prefCon_;
    QPointer<QWidget> aboutCon_;

    QStringList printers_;
    QString workDirectory_;
    bool appLaunched_ = false;
    bool showCompleateMsg_ = false;
    bool plugInsBound_ = false;
};

} // namespace orv::consolva
