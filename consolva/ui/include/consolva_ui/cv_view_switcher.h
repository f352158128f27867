// The right side of the console's main window: the management view or the
// measurement view, one at a time, and the view switcher that swaps them,
// passes the main window's actions to the view that owns them, owns the
// console's one list of running companions and gives the measurement view
// its task lists.
#pragma once

#include "ac_apps_operator.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <QVariantMap>

class QWidget;

namespace orv::taskstore {
class HistoryAccessor;
}

namespace orv::consolva {

class QVCAPrinterManager;

// What the switcher asks of the management view; a view implements what it
// has, the rest does nothing.
class ManagementViewRole {
public:
    virtual ~ManagementViewRole() = default;
    virtual QWidget* view() = 0;
    virtual void colorCheckInfoFromPrinter(bool /*useCache*/) {}
    virtual void setCalibrationBtnState() {}
    virtual void update() {}
    virtual void calibrationHistoryDetail() {}
    virtual void updateLoadMediaInfo() {}
    virtual void makeCalibrationPaperList(bool /*force*/) {}
    virtual void executeCalibration() {}
    virtual int selectedIndexForPaperList() const { return 0; }
    virtual void selectPaperListIndex(int) {}
    virtual bool calibrationDetailBtnState() const { return false; }
    // A companion started or finished (with the runner's record when it
    // finished).
    virtual void changeManagerResource(const QVariantMap& /*info*/) {}
};

// What the switcher asks of the measurement view.
class MeasurementViewRole {
public:
    virtual ~MeasurementViewRole() = default;
    virtual QWidget* view() = 0;
    virtual void printerBasicInfoFromPrinter(bool /*useCache*/) {}
    virtual void setMeasurementBtnState() {}
    virtual void setSchedule() {}
    virtual void setSchedulingIcon() {}
    virtual void executeColorCheck() {}
    virtual void executeChartMeasure() {}
    virtual void showDetailTask() {}
    virtual void showMeasureData() {}
    virtual void showFavorite() {}
    virtual void saveCsvdata(bool /*all*/) {}
    virtual int tableSelectedRowCount() const { return 0; }
    virtual int HistoryAllCount() const { return 0; }
    virtual bool measureDataBtnState() const { return false; }
    // The favourites of the printer's model and the printer's history;
    // both empty for a printer without lists.
    virtual void setTaskLists(const QList<QVariantMap>& /*favorites*/,
                              const QList<QVariantMap>& /*history*/) {}
    virtual void reloadDatas() {}
    // A companion started or finished: the buttons follow.
    virtual void changeMeasureResource() {}
};

enum ConsoleViewId { kManagementView = 0, kMeasurementView = 1 };

// Whether printer `printerId` has task lists (a history under its id,
// favourites under its model): only a print queue of this computer has;
// a printer reached over the network, or none, has neither.
bool printerHasTaskLists(const QVCAPrinterManager& registry, const QString& printerId);

class SwitchViewMainController : public QObject {
    Q_OBJECT
public:
    SwitchViewMainController(QVCAPrinterManager& registry, QObject* parent = nullptr);
    ~SwitchViewMainController() override;

    // The two views. Their widgets go into the container, which owns them
    // from then on (the view controllers keep only the behaviour).
    void setViews(ManagementViewRole* management, MeasurementViewRole* measurement);
    void setHistoryObject(taskstore::HistoryAccessor* history) { historyObj_ = history; }
    // The container the shown view is placed in (`oMainBoxView`).
    QStackedWidget* mainBoxView() const { return box_; }
    app::AppsOperator& appsObject() { return *appsObj_; }

    void selectViewController(int viewId);
    int selectViewId() const { return currentView_; }

    // Rebuilds the measurement view's lists: the printer's history and its
    // model's favourites, only for a printer that has lists.
    void initialTaskLists();
    void reloadDatas();
    const QList<QVariantMap>& historyArray() const { return historyArray_; }
    const QList<QVariantMap>& favoriteArray() const { return favoriteArray_; }

    int ProcessCount(int processType) { return appsObj_->ProcessCount(processType); }
    bool isExistCalibrationProcess(const QString& printerId) {
        return appsObj_->isExistProcess(printerId, 1);
    }

    // Forwarding to the view that owns each action.
    void colorCheckInfoFromPrinter(bool useCache);
    void measurementPrinterChange(bool useCache);
    void setBtnState();
    void updateForSelectedPaper();
    void showDetailCalibrationStatus();
    void updateLoadMediaInfo();
    void updateMediaList(bool force);
    void executeCalibration();
    int selectedIndexForPaperList() const;
    void selectPaperListIndex(int index);
    bool calibrationDetailBtnState() const;
    void setSchedule();
    void updateScheduleInfo();
    void executeColorCheck();
    void executeChartMeasure();
    void showHistoryDetail();
    void showMeasureData();
    void showFavorite();
    void saveCsvdata(bool all);
    int selectedRowCount() const;
    int HistoryAllCount() const;
    // Whether the selected history run has measured data to export.
    bool measureDataBtnState() const;

public slots:
    // A task was stored or removed, by a companion or by the console's own
    // sheets: the one place the measurement view's lists are rebuilt from.
    void changeHistory() { reloadDatas(); }

signals:
    // The shown view changed: the menus are rebuilt.
    void menuInitialize();

private:
    QVCAPrinterManager& registry_;
    std::unique_ptr<app::AppsOperator> appsObj_;
    taskstore::HistoryAccessor* historyObj_ = nullptr;
    ManagementViewRole* management_ = nullptr;
    MeasurementViewRole* measurement_ = nullptr;
    // Made here, owned by the window it is placed in (when placed).
    QPointer<QStackedWidget> box_;
    int currentView_ = kManagementView;
    QList<QVariantMap> historyArray_;
    QList<QVariantMap> favoriteArray_;
};

} // namespace orv::consolva
