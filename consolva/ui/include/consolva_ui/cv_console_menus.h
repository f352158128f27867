// The console's main menu: items identified by integer tags (kept in each
// QAction's data), titled from their tag keys ("WIDM<tag>M", "%@" the short
// application name), the tools menu rebuilt for the shown mode, the
// printer-list submenu, check marks read afresh from the settings whenever
// a menu opens, and the enable rules recomputed when a menu opens and when
// the console's state changes (Qt asks no item whether it is enabled).
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QAction;
class QMenu;
class QMenuBar;

namespace orv::consolva {

class QVCAPrinterManager;

// What the menus ask of the console and hand on to it. Every action
// defaults to nothing, every question to the most restrictive answer.
class ConsoleMenuHost {
public:
    virtual ~ConsoleMenuHost() = default;
    // The all-menus flag: no while a sheet, panel or device read owns the
    // interface.
    virtual bool allMenusStatus() const { return false; }
    virtual bool printerMenuStatus() const { return false; }
    // 0 management, 1 measurement.
    virtual int mode() const { return 0; }
    virtual bool selectChanged() const { return false; }
    // The selected printer's id; empty for none.
    virtual QString selectedPrinterId() const { return {}; }
    // A calibration runner registered for `printerId` runs.
    virtual bool runnerBusy(const QString& /*printerId*/) const { return false; }
    virtual bool calibrationDetailBtnState() const { return false; }
    virtual int selectedIndexForPaperList() const { return 0; }
    virtual int selectedHistoryRowCount() const { return 0; }
    virtual bool measureDataBtnState() const { return false; }
    virtual int historyAllCount() const { return 0; }
    // Whether the printer's measurement history holds runs (asked once per
    // selection; see ConsoleMenus::printerHasMeasurementHistory).
    virtual bool loadPrinterHasHistory(const QString& /*printerId*/) { return false; }

    // Actions by tag: tools items other than the toggles go to the view
    // switcher; the rest to the console.
    virtual void toolMenuAction(int /*tag*/) {}
    virtual void selectPaperListIndex(int /*filter*/) {}
    virtual void selectMode(int /*mode*/) {}
    virtual void quitAppFromMenu() {}
    virtual void startPrinterInfomationUpdate() {}
    virtual void printerDetailInformations() {}
    virtual void launchPM() {}
    virtual void showMainHelp() {}
    virtual void showPrefView() {}
    virtual void showAboutView() {}
    virtual void addManagementPrinter() {}
    virtual void deleteManagementPrinter() {}
    virtual void writeExternalPrinterList() {}
    virtual void readExternalPrinterList() {}
    virtual void showPrinterManagementOption() {}
};

class ConsoleMenus : public QObject {
    Q_OBJECT
public:
    // Main-menu tags the console knows.
    enum Tag {
        kAppMenu = 100,
        kAbout = 101,
        kPreferences = 102,
        kQuit = 107,
        kModeMenu = 110,
        kManagementMode = 111,
        kMeasurementMode = 112,
        kUpdatePrinterList = 113,
        kHiddenItem = 114,
        kPrinterDetail = 117,
        kPrintMonitor = 118,
        kPrinterList = 119,
        kToolsMenu = 120,
        kPrinterMenu = 130,
        kHelpMenu = 501,
        kHelp = 502,
    };

    // Builds the menu bar's menus into `bar` (not owned).
    ConsoleMenus(QMenuBar* bar, QVCAPrinterManager& registry, ConsoleMenuHost& host);

    // Titles, mode check marks, tools menu and printer-list submenu; run
    // after every change of the shown view.
    void menuInitialize();
    // Empties `menu` and fills it with the tools of `mode`.
    void setToolMenu(QMenu* menu, int mode);
    // The check marks of the tools menu, from the settings as they are now.
    void menuOpen();
    // Recomputes every item's enabled state (a menu opens, or the
    // console's state changed).
    void validateMenus();
    // The enable rule of `tag`.
    bool validateMenuItem(int tag);

    bool checkUnitAvailable() const;
    // Cached per selected printer; forgetHistory() drops the cache (a run
    // may have finished).
    bool printerHasMeasurementHistory();
    void forgetHistory() { historyCache_.reset(); }

    // The item of `tag` anywhere in the menu bar; null when absent.
    QAction* action(int tag) const;
    QMenu* toolsMenu() const { return toolsMenu_; }

    // Tools-menu actions.
    void setToolMenuAction(QAction* item);
    void setCalibFilterMenuAction(QAction* item);

private:
    QMenu* addTopMenu(int tag);
    QAction* addItem(QMenu* menu, int tag, const QString& key = {});
    void titleItem(QAction* item, const QString& key);
    void setPrinterListMenu(QAction* item);
    void connectMenu(QMenu* menu);
    bool printerUsable(const QString& id) const;

    QMenuBar* bar_;
    QVCAPrinterManager& registry_;
    ConsoleMenuHost& host_;
    QMenu* toolsMenu_ = nullptr;
    std::optional<std::pair<QString, bool>> historyCache_;
};

} // namespace orv::consolva
