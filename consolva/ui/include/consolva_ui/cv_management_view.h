// The console's calibration view for the printer selected in the outline:
// the loaded medium with its guidance text and level, the printer's media
// with their calibration state (filtered and sorted), and the buttons that
// start a calibration in the runner, re-read the calibration history and
// open the calibration detail sheet. It applies the record a finished
// runner reports, through the mediator's own record checks.
#pragma once

#include "consolva_ui/cv_calibration_table.h"
#include "consolva_ui/cv_view_context.h"
#include "consolva_ui/cv_view_support.h"
#include "registry/rg_dvk_thread_procs.h"

#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace orv::consolva {

class CalibrationDetailViewController;
class MeasurementViewController;

// The guidance text of the selected printer's outline row (nothing
// selected: no row) and its list state.
QString calibrationGuidanceText(const std::optional<QVariantMap>& item, int listState);

class ManagementViewController : public QWidget, public ForwardingSender {
    Q_OBJECT
public:
    explicit ManagementViewController(const ConsoleViewContext& context, QWidget* parent = nullptr);
    ~ManagementViewController() override;

    void setMeasurementViewController(MeasurementViewController* view) { measurementObj_ = view; }
    void setBaseWindow(QWidget* window) { mainWindow_ = window; }

    void executeCalibration();
    void update();
    void colorCheckInfoFromPrinter(bool useStored);
    // Shows what the registry holds for the selected printer, without
    // asking the printer (the walk and the device threads read it).
    void refreshFromRegistry();
    void changePaperListFilter();
    void reloadcalibrationHistoryTableView();
    void selectPaperListWithName(const QString& paperKind);
    void calibrationHistoryDetail();
    void calibrationHistoryDetailWithMediaId(int mediaType);
    void setCalibrationBtnDisable();
    bool calibrationDetailBtnState() const;
    int selectedIndexForPaperList() const;
    void selectPaperListIndex(int index);
    void updateLoadMediaInfo();
    // The printer's colour-check schedule beside its titles; the row is
    // hidden while the registry holds no schedule for the printer.
    void updateScheduleInfo();
    // A companion started or ended; `info` is a finished runner's record
    // dictionary (empty otherwise).
    void changeResourceForProcessApp(const QVariantMap& info);

    // The rows shown, in display order.
    QVariantList paperList() const;
    CalibrationDetailViewController* detailSheet() const { return calibDetailObj_; }

    // DVKThreadSender: what the device threads report.
    void makeCalibrationPaperList(bool selectFirst) override;
    void setCalibrationBtnState() override;
    void setBtnStateOnDisablePrinter() override;
    void printerConnectionErrorAlert() override;

private:
    // The window a sheet belongs to (and is deleted with): the main window,
    // else this view.
    QWidget* sheetParent() { return mainWindow_ ? mainWindow_ : this; }
    void startProcedure(DVKThreadProcs::Procedure procedure, bool showProgress);
    // Sorts by `column` ascending, keeping the selected medium selected.
    void sortRows(int column);
    // The medium of the table's current row; empty without one.
    QVariantMap selectedRow() const;
    void showDetailFor(const QVariantMap& row);

    ConsoleViewContext context_;
    MeasurementViewController* measurementObj_ = nullptr;
    QWidget* mainWindow_ = nullptr;
    CalibrationDetailViewController* calibDetailObj_ = nullptr;
    CalibrationTableModel* model_ = nullptr;
    RowSortProxy* proxy_ = nullptr;

    QPushButton* oExecCalibrationBtn_ = nullptr;
    QPushButton* oUpdateBtn_ = nullptr;
    QPushButton* oCalibrationDetailBtn_ = nullptr;
    QPushButton* oSetScheduleBtn_ = nullptr;
    QTableView* oCalibrationTblView_ = nullptr;
    QComboBox* oPaperListFilterPopup_ = nullptr;
    QLineEdit* oMediaNameTxtField_ = nullptr;
    QPlainTextEdit* oCalibrationGuidTextView_ = nullptr;
    QProgressBar* oCalibrationGuidanceLevel_ = nullptr;
    QLabel* calibrationStateLabel_ = nullptr;
    QWidget* scheduleRow_ = nullptr;
    QLabel* scheduleDate_ = nullptr;
    QLabel* autoCalibration_ = nullptr;
    QLabel* patchSize_ = nullptr;
};

} // namespace orv::consolva
