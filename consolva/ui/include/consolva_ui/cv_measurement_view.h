// The console's measurement view: the selected printer's chart-measurement
// history, the buttons that start the measurement wizard and a colour
// check in the calibration runner, the colour-check schedule, and the
// favourites and history detail panels.
#pragma once

#include "consolva_ui/cv_view_context.h"
#include "consolva_ui/cv_view_support.h"
#include "registry/rg_dvk_thread_procs.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QTableView;

namespace orv::consolva {

class HistoryTableModel;
class ManagementViewController;
class RowSortProxy;
class ScheduleViewController;
class TaskDetailViewController;

class MeasurementViewController : public QWidget, public ForwardingSender {
    Q_OBJECT
public:
    explicit MeasurementViewController(const ConsoleViewContext& context,
                                       QWidget* parent = nullptr);
    ~MeasurementViewController() override;

    void setManagementViewController(ManagementViewController* view) { managementObj_ = view; }
    void setBaseWindow(QWidget* window) { mainWindow_ = window; }

    // Replaces the lists: nothing empties that list; both nothing changes
    // nothing else.
    void setTaskLists(const std::optional<QList<QVariantMap>>& favorites,
                      const std::optional<QList<QVariantMap>>& history);
    void reloadDatas();
    // Refreshes for the selected printer (from the registry when `useCache`
    // and it holds what is shown, else from the printer).
    void printerBasicInfoFromPrinter(bool useCache);
    void setColorCheckBtnDisable();
    // Shows what the registry holds for the selected printer, without
    // asking the printer.
    void refreshFromRegistry();
    void executeChartMeasure() { selectExecMode(true); }
    void selectExecMode(bool chartMeasurement);
    void executeColorCheck();
    void setSchedule();
    void showFavorite();
    // The measured data of the selected history run (a modal panel).
    void showMeasureData();
    // A CSV file of the selected history rows, or of all of them.
    void saveCsvdata(bool all);
    void showDetailTask();
    int tableSelectedRowCount() const;
    // One history run is selected and it has measured data: a failed or
    // stopped run has none.
    bool measureDataBtnState() const;
    int HistoryAllCount() const;
    // A companion started or ended.
    void changeResourceForProcessApp();

    // The history rows in display order.
    QList<QVariantMap> historyList() const;
    // The one selected history row; empty unless exactly one is selected.
    QVariantMap selectedTask() const;
    const QList<QVariantMap>& favoriteList() const { return favoriteList_; }
    ScheduleViewController* scheduleSheet() const { return scheObj_; }
    // The detail sheet last opened, while it is up.
    TaskDetailViewController* taskDetail() const;

    // DVKThreadSender: what the device threads report.
    void setMeasurementBtnState() override;
    void setSchedulingIcon() override;
    void showSchedulePanel() override;
    void printerConnectionErrorAlert() override;
    void sceheduleSetError() override;

private:
    // The window a sheet belongs to (and is deleted with): the main window,
    // else this view.
    QWidget* sheetParent() { return mainWindow_ ? mainWindow_ : this; }
    // Sorts the history by `column` (no row stays selected).
    void sortHistory(int column, Qt::SortOrder order);
    // The run of the table's current row; empty without one.
    QVariantMap currentTask() const;
    void selectHistoryTbl();

    ConsoleViewContext context_;
    ManagementViewController* managementObj_ = nullptr;
    QWidget* mainWindow_ = nullptr;
    ScheduleViewController* scheObj_ = nullptr;
    QPointer<TaskDetailViewController> taskDetail_;
    HistoryTableModel* history_ = nullptr;
    RowSortProxy* historyRows_ = nullptr;
    QList<QVariantMap> favoriteList_;

    QPushButton* oChartMeasureBtn_ = nullptr;
    QPushButton* oColorVerifyBtn_ = nullptr;
    QPushButton* oExecColorCheckBtn_ = nullptr;
    QPushButton* oMeasureDataBtn_ = nullptr;
    QPushButton* oRegTaskBtn_ = nullptr;
    QPushButton* oDetailBtn_ = nullptr;
    QLabel* oTaskHistoryLabel_ = nullptr;
    QLabel* oMeasureExpLabel_ = nullptr;
    QTableView* oHistoryTableView_ = nullptr;
    QLabel* oSchedulingImageView_ = nullptr;
};

} // namespace orv::consolva
