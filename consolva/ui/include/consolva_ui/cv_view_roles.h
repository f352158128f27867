// The console's two views as the view switcher reaches them: each role call
// goes to the view's own method of that name. The views hear the
// companions' starts and finishes from the switcher's operator themselves
// (it is the one their context names), so those role calls stay empty here.
#pragma once

#include "consolva_ui/cv_view_switcher.h"

#include <QPointer>

namespace orv::consolva {

class ManagementViewController;
class MeasurementViewController;

class ManagementViewAdapter final : public ManagementViewRole {
public:
    explicit ManagementViewAdapter(ManagementViewController* view);
    QWidget* view() override;
    void colorCheckInfoFromPrinter(bool useCache) override;
    void setCalibrationBtnState() override;
    void update() override;
    void calibrationHistoryDetail() override;
    void updateLoadMediaInfo() override;
    void makeCalibrationPaperList(bool force) override;
    void executeCalibration() override;
    int selectedIndexForPaperList() const override;
    void selectPaperListIndex(int index) override;
    bool calibrationDetailBtnState() const override;

private:
    QPointer<ManagementViewController> view_;
};

class MeasurementViewAdapter final : public MeasurementViewRole {
public:
    explicit MeasurementViewAdapter(MeasurementViewController* view);
    QWidget* view() override;
    void printerBasicInfoFromPrinter(bool useCache) override;
    void setMeasurementBtnState() override;
    void setSchedule() override;
    void setSchedulingIcon() override;
    void executeColorCheck() override;
    void executeChartMeasure() override;
    void showDetailTask() override;
    void showMeasureData() override;
    void showFavorite() override;
    void saveCsvdata(bool all) override;
    int tableSelectedRowCount() const override;
    bool measureDataBtnState() const override;
    int HistoryAllCount() const override;
    void setTaskLists(const QList<QVariantMap>& favorites,
                      const QList<QVariantMap>& history) override;
    void reloadDatas() override;

private:
    QPointer<MeasurementViewController> view_;
};

} // namespace orv::consolva
