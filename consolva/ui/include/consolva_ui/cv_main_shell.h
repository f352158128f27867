// The console's main window as far as the printer outline, the selected
// printer and the mode control go: it builds the outline from the
// registry, turns a selection into the selected printer and tells the shown
// view, keeps the mode control, the window title and the printer buttons in
// step, reads a printer's details on a device thread and shows the detail
// sheet. Start-up, the printer walk and the menus build on it.
#pragma once

#include "consolva_ui/cv_view_context.h"
#include "registry/rg_dvk_thread_procs.h"

#include <QMainWindow>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTabBar;

namespace orv::consolva {

class CustomOutlineView;
class GatedSelectionModel;
class MainSplitView;
class PrinterDetailController;
class PrinterOutlineModel;
class QVCAPrinterManager;
class SwitchViewMainController;

// The views and the device threads reach the window through the same calls.
class MainController : public QMainWindow, public DVKThreadSender, public ConsoleViewDelegate {
    Q_OBJECT
public:
    MainController(QVCAPrinterManager& registry, DVKThreadProcs& procs,
                   SwitchViewMainController& switcher, QWidget* parent = nullptr);
    ~MainController() override;

    // ---- outline
    // The first showing: every printer as a stand-alone row.
    void initOutlineDataSource();
    // Later refreshes: groups, spacers and stand-alone printers.
    void updateOutlineDataSource() override;
    void selectPrinterWithName(const QString& displayName, const QString& serial);
    void expandAllItem();
    // Applies the selected row: the selected printer, the buttons and the
    // shown view. `fromUser` is false for a selection the program made.
    void selectTargetPrinter(bool fromUser);
    // The arrow keys' row (refused while a device thread holds the gate).
    void selectRowInOutline(int row);
    // Reads the selected printer's details on a device thread.
    void printerDetailInformations();
    void showPrinterDetailPanel(int32_t result) override;
    void launchPM();
    // Selects the row of printer `printerId` as a click would (refused
    // while a device thread holds the gate); false when it has no row or
    // the selection was refused.
    bool selectPrinterWithId(const QString& printerId);
    // The help button's page.
    void openHelp();

    // ---- mode control, title and buttons
    void showSelectionView(bool fromControl);
    // The mode items of the menu: selects that segment (when offered) and
    // shows its view as the control would.
    void selectSegment(int segment);
    // 0 management, 1 measurement: the mode control's selected segment.
    int mode() const;
    void setColorMeasurementMainBtnState() override;
    void setColorMeasurementMainBtnFrame();
    void setApplicationTitle() override;
    void setBtnStateOnDisablePrinter() override;
    void setPrinterListUpdateBtnState() override;
    void setControllTitle();
    // The first walk has ended: a two-segment control centres on its middle.
    void setAppLaunched(bool launched);

    // Whether the selected printer can measure (a unit, or stored history);
    // replaceable for programs that know more.
    std::function<bool(const QString& printerId)> canMeasure;

    CustomOutlineView* outlineView() const { return outline_; }
    PrinterOutlineModel* outlineModel() const { return model_; }
    QTabBar* modeControl() const { return modeControl_; }
    MainSplitView* splitView() const { return split_; }
    PrinterDetailController* detailController() const { return detail_; }
    bool selectChanged() const { return selectChanged_; }
    void setSelectChanged(bool changed) { selectChanged_ = changed; }

    // Asked before the window closes (the quit rules); when it allows,
    // the window closes and the application quits. Without it the window
    // just closes.
    std::function<bool()> windowShouldClose;

signals:
    // The update-printer-list button was pressed: the program reloads.
    void printerListUpdateRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    void rebuildOutline(const QList<QVariantMap>& items);
    bool shouldSelect(const QModelIndex& index);
    void updateSelectPrinterInfo();
    void itemDidCollapse(const QModelIndex& index);
    QModelIndex selectedIndex() const;
    void setPrinterButtons(bool enabled);

    QVCAPrinterManager& registry_;
    DVKThreadProcs& procs_;
    SwitchViewMainController& switcher_;

    MainSplitView* split_ = nullptr;
    CustomOutlineView* outline_ = nullptr;
    PrinterOutlineModel* model_ = nullptr;
    GatedSelectionModel* selection_ = nullptr;
    QLabel* listTitle_ = nullptr;
    QPushButton* updateBtn_ = nullptr;
    QPushButton* detailBtn_ = nullptr;
    QPushButton* monitorBtn_ = nullptr;
    QWidget* modeBar_ = nullptr;
    QTabBar* modeControl_ = nullptr;
    PrinterDetailController* detail_ = nullptr;

    std::optional<QVariantMap> curItemDict_;
    int oldOutlineRow_ = 0;
    bool selectChanged_ = false;
    bool isCollapse_ = true;
    bool appLaunched_ = false;
    bool shownOnce_ = false;
};

} // namespace orv::consolva
