/*
 * Joins the management and measurement views to the rest of the console. The controller keeps both
 * in one stacked widget, and selectViewController decides which page shows. Signals from the apps
 * operator and posts from the notification centre come in through the constructor's connections.
 * Commands go out through short forwarding methods that do nothing, or answer 0 or false, while
 * the view they need is absent. Task lists are read from the history object for the task manager's
 * printer id and handed to the measurement view. setViews has to run before a page can be
 * selected.
 */
#include "consolva_ui/cv_view_switcher.h"

#include "consolva_ui/cv_app_state.h"
#include "consolva_ui/cv_local_notifications.h"

#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"
#include "ts_history_accessor.h"

#include <QStackedWidget>

namespace orv::consolva {

// Each connection has this object as its context or receiver, so Qt drops it when the controller
// is destroyed and no lambda runs on a dead object. The stack starts without a parent, which the
// destructor relies on.
SwitchViewMainController::SwitchViewMainController(QVCAPrinterManager& registry, QObject* parent)
    : QObject(parent), registry_(registry), appsObj_(std::make_unique<app::AppsOperator>()),
      box_(new QStackedWidget) {
    box_->setObjectName(QStringLiteral("oMainBoxView"));
    // The companions' notifications reach the views in the order the
    // operator gives them: a start, then a finish's measure before manager.
    connect(appsObj_.get(), &app::AppsOperator::changeMeasureResource, this, [this] {
        // Tested at each signal, not when connecting, because the operator exists before setViews
        // has supplied a view.
        if (measurement_) {
            measurement_->changeMeasureResource();
        }
    });
    connect(appsObj_.get(), &app::AppsOperator::changeManagerResource, this,
            [this](const QVariantMap& info) {
                if (management_) {
                    management_->changeManagerResource(info);
                }
            });
    connect(appsObj_.get(), &app::AppsOperator::changeHistory, this,
            &SwitchViewMainController::changeHistory);
    connect(&LocalNotificationCenter::defaultCenter(), &LocalNotificationCenter::posted, this,
            [this](const QString& name, QObject*, const QVariantMap&) {
                // Other names posted to the centre are ignored; a match takes the same route as
                // the operator's changeHistory signal.
                if (name == QLatin1String(kChangeHistoryNotification)) {
                    changeHistory();
                }
            });
}

SwitchViewMainController::~SwitchViewMainController() {
    // Placed in a window, the container (and the views in it) goes with it.
    if (box_ && !box_->parent()) {
        // With no parent, nothing else would free the stack. Its pages go too, since addWidget
        // made them its children.
        delete box_;
    }
}

// Either role may be null or have no view; the stack then just has fewer pages. QStackedWidget
// shows the first page added, so management comes up first when it has a view.
void SwitchViewMainController::setViews(ManagementViewRole* management,
                                        MeasurementViewRole* measurement) {
    management_ = management;
    measurement_ = measurement;
    if (management_ && management_->view()) {
        box_->addWidget(management_->view());
    }
    if (measurement_ && measurement_->view()) {
        box_->addWidget(measurement_->view());
    }
}

// An unknown id returns before anything changes. A known id whose view is absent still becomes
// currentView_ and emits menuInitialize, while the stack keeps its present page.
void SwitchViewMainController::selectViewController(int viewId) {
    QWidget* wanted = nullptr;
    if (viewId == kManagementView && management_) {
        wanted = management_->view();
    } else if (viewId == kMeasurementView && measurement_) {
        wanted = measurement_->view();
    } else if (viewId != kManagementView && viewId != kMeasurementView) {
        return;
    }
    currentView_ = viewId;
    if (wanted) {
        box_->setCurrentWidget(wanted);
    }
    // Comes last, so a directly connected listener already finds the new currentView_ and page.
    emit menuInitialize();
}

bool printerHasTaskLists(const QVCAPrinterManager& registry, const QString& printerId) {
    return !printerId.isEmpty() &&
           registry.connectionType(printerId) == QLatin1String(kPM_ConTypeNameSystem);
}

void SwitchViewMainController::initialTaskLists() {
    // Cleared up front because the lists are passed on even when nothing is read: without a
    // history object or a system-connected printer, the measurement view gets two empty lists, not
    // those of the previous printer.
    historyArray_.clear();
    favoriteArray_.clear();
    const QString id = TaskManager::sharedManager().PrinterId();
    if (historyObj_ && printerHasTaskLists(registry_, id)) {
        // History belongs to a printer id, favourites to a model name.
        const std::string printer = id.toStdString();
        const std::string model = registry_.printerDeviceName(id).toStdString();
        // Each reload comes before the Tasks call with the same key and flag: true with the
        // printer id for history, false with the model name for favourites.
        historyObj_->reloadPrinter(printer, true);
        historyObj_->reloadPrinter(model, false);
        historyObj_->Tasks(&printer, 0, true, &historyArray_);
        historyObj_->Tasks(&model, 0, false, &favoriteArray_);
    }
    if (measurement_) {
        measurement_->setTaskLists(favoriteArray_, historyArray_);
    }
}

void SwitchViewMainController::reloadDatas() {
    // The lists go first, so that the view's own reload finds the new ones in place.
    initialTaskLists();
    if (measurement_) {
        measurement_->reloadDatas();
    }
}

// The macro brings its own null test, braces and semicolon, so its uses need no semicolon. The
// argument is pasted after the arrow and must be a member call on the role.
#define TO_MANAGEMENT(call)                                                                        \
    if (management_) {                                                                             \
        management_->call;                                                                         \
    }
#define TO_MEASUREMENT(call)                                                                       \
    if (measurement_) {                                                                            \
        measurement_->call;                                                                        \
    }

void SwitchViewMainController::colorCheckInfoFromPrinter(bool useCache) {
    TO_MANAGEMENT(colorCheckInfoFromPrinter(useCache))
}
void SwitchViewMainController::measurementPrinterChange(bool useCache) {
    TO_MEASUREMENT(printerBasicInfoFromPrinter(useCache))
}
void SwitchViewMainController::setBtnState() {
    // The two tests are independent, so a missing management view does not keep the measurement
    // buttons from being set.
    TO_MANAGEMENT(setCalibrationBtnState())
    TO_MEASUREMENT(setMeasurementBtnState())
}
void SwitchViewMainController::updateForSelectedPaper() {
    TO_MANAGEMENT(update())
}
void SwitchViewMainController::showDetailCalibrationStatus() {
    TO_MANAGEMENT(calibrationHistoryDetail())
}
void SwitchViewMainController::updateLoadMediaInfo() {
    TO_MANAGEMENT(updateLoadMediaInfo())
}
void SwitchViewMainController::updateMediaList(bool force) {
    TO_MANAGEMENT(makeCalibrationPaperList(force))
}
void SwitchViewMainController::executeCalibration() {
    TO_MANAGEMENT(executeCalibration())
}
int SwitchViewMainController::selectedIndexForPaperList() const {
    // Without a management view the answer is 0, not a negative marker.
    return management_ ? management_->selectedIndexForPaperList() : 0;
}
void SwitchViewMainController::selectPaperListIndex(int index) {
    TO_MANAGEMENT(selectPaperListIndex(index))
}
bool SwitchViewMainController::calibrationDetailBtnState() const {
    return management_ && management_->calibrationDetailBtnState();
}
void SwitchViewMainController::setSchedule() {
    TO_MEASUREMENT(setSchedule())
}
void SwitchViewMainController::updateScheduleInfo() {
    TO_MEASUREMENT(setSchedulingIcon())
}
void SwitchViewMainController::executeColorCheck() {
    TO_MEASUREMENT(executeColorCheck())
}
void SwitchViewMainController::executeChartMeasure() {
    TO_MEASUREMENT(executeChartMeasure())
}
void SwitchViewMainController::showHistoryDetail() {
    TO_MEASUREMENT(showDetailTask())
}
void SwitchViewMainController::showMeasureData() {
    TO_MEASUREMENT(showMeasureData())
}
void SwitchViewMainController::showFavorite() {
    TO_MEASUREMENT(showFavorite())
}
void SwitchViewMainController::saveCsvdata(bool all) {
    TO_MEASUREMENT(saveCsvdata(all))
}
bool SwitchViewMainController::measureDataBtnState() const {
    return measurement_ && measurement_->measureDataBtnState();
}

int SwitchViewMainController::selectedRowCount() const {
    return measurement_ ? measurement_->tableSelectedRowCount() : 0;
}
int SwitchViewMainController::HistoryAllCount() const {
    return measurement_ ? measurement_->HistoryAllCount() : 0;
}

#undef TO_MANAGEMENT
#undef TO_MEASUREMENT

} // namespace orv::consolva
