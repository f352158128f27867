/*
 * Passes calls from a role interface on to the management and measurement view controllers. Each
 * adapter holds a pointer it tests before use: commands to a view that is gone are dropped, and
 * queries answer with null, 0 or false. Callers can therefore keep an adapter longer than its
 * view, but they get no sign that a command was dropped.
 */
#include "consolva_ui/cv_view_roles.h"

#include "consolva_ui/cv_management_view.h"
#include "consolva_ui/cv_measurement_view.h"

namespace orv::consolva {

// A view already gone with its window answers nothing.
#define TO_VIEW(call)                                                                              \
    if (view_) {                                                                                   \
        view_->call;                                                                               \
    }

ManagementViewAdapter::ManagementViewAdapter(ManagementViewController* view) : view_(view) {}

// Gives null once the view is gone, so the caller has to test the result before using the widget.
QWidget* ManagementViewAdapter::view() {
    return view_.data();
}
void ManagementViewAdapter::colorCheckInfoFromPrinter(bool useCache) {
    // The macro adds the semicolon itself, so this becomes a test of view_ followed by
    // view_->colorCheckInfoFromPrinter(useCache).
    TO_VIEW(colorCheckInfoFromPrinter(useCache))
}
void ManagementViewAdapter::setCalibrationBtnState() {
    TO_VIEW(setCalibrationBtnState())
}
void ManagementViewAdapter::update() {
    TO_VIEW(update())
}
void ManagementViewAdapter::calibrationHistoryDetail() {
    TO_VIEW(calibrationHistoryDetail())
}
void ManagementViewAdapter::updateLoadMediaInfo() {
    TO_VIEW(updateLoadMediaInfo())
}
void ManagementViewAdapter::makeCalibrationPaperList(bool force) {
    TO_VIEW(makeCalibrationPaperList(force))
}
void ManagementViewAdapter::executeCalibration() {
    TO_VIEW(executeCalibration())
}
// The 0 given without a view looks the same as a real index of 0; view() can tell the two cases
// apart.
int ManagementViewAdapter::selectedIndexForPaperList() const {
    return view_ ? view_->selectedIndexForPaperList() : 0;
}
void ManagementViewAdapter::selectPaperListIndex(int index) {
    TO_VIEW(selectPaperListIndex(index))
}
// The test of view_ comes first, so the view is not asked once it is gone and the button state
// reads as off.
bool ManagementViewAdapter::calibrationDetailBtnState() const {
    return view_ && view_->calibrationDetailBtnState();
}

MeasurementViewAdapter::MeasurementViewAdapter(MeasurementViewController* view) : view_(view) {}

QWidget* MeasurementViewAdapter::view() {
    return view_.data();
}
void MeasurementViewAdapter::printerBasicInfoFromPrinter(bool useCache) {
    TO_VIEW(printerBasicInfoFromPrinter(useCache))
}
void MeasurementViewAdapter::setMeasurementBtnState() {
    TO_VIEW(setMeasurementBtnState())
}
void MeasurementViewAdapter::setSchedule() {
    TO_VIEW(setSchedule())
}
void MeasurementViewAdapter::setSchedulingIcon() {
    TO_VIEW(setSchedulingIcon())
}
void MeasurementViewAdapter::executeColorCheck() {
    TO_VIEW(executeColorCheck())
}
void MeasurementViewAdapter::executeChartMeasure() {
    TO_VIEW(executeChartMeasure())
}
void MeasurementViewAdapter::showDetailTask() {
    TO_VIEW(showDetailTask())
}
void MeasurementViewAdapter::showMeasureData() {
    TO_VIEW(showMeasureData())
}
void MeasurementViewAdapter::showFavorite() {
    TO_VIEW(showFavorite())
}
void MeasurementViewAdapter::saveCsvdata(bool all) {
    TO_VIEW(saveCsvdata(all))
}
// Without a view this reports no selected rows, the same answer as for an empty selection.
int MeasurementViewAdapter::tableSelectedRowCount() const {
    return view_ ? view_->tableSelectedRowCount() : 0;
}
bool MeasurementViewAdapter::measureDataBtnState() const {
    return view_ && view_->measureDataBtnState();
}

int MeasurementViewAdapter::HistoryAllCount() const {
    return view_ ? view_->HistoryAllCount() : 0;
}
// The lists are passed straight through and no copy is kept here, so lists sent without a view are
// lost.
void MeasurementViewAdapter::setTaskLists(const QList<QVariantMap>& favorites,
                                          const QList<QVariantMap>& history) {
    TO_VIEW(setTaskLists(favorites, history))
}
void MeasurementViewAdapter::reloadDatas() {
    TO_VIEW(reloadDatas())
}

#undef TO_VIEW

} // namespace orv::consolva
