// The colour-check schedule sheet: when the printer runs its automatic
// colour check (off, two fixed occasions, daily, weekly, monthly or the
// printer's own sixth timing), with the pattern size and whether a
// calibration follows. OK packs the choices over the printer's stored
// schedule and writes it on a device thread; the opening view is told the
// outcome through its DVKThreadSender callbacks.
#pragma once

#include "consolva_ui/cv_view_context.h"

#include <QDialog>
#include <QVariantMap>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;

namespace orv::app {
class NumberStepper;
class OnlyNumberTextField;
} // namespace orv::app

namespace orv::consolva {

class DVKThreadSender;

// Radio rows of the sheet and the timing each one writes.
inline constexpr int kScheduleRowCount = 5;
int32_t scheduleTimingOfRow(int row);
// The row of a stored timing; nothing for the off timing (1) and unknown ones.
std::optional<int> scheduleRowOfTiming(int32_t timing);

class ScheduleViewController : public QDialog {
    Q_OBJECT
public:
    explicit ScheduleViewController(const ConsoleViewContext& context, QWidget* parent = nullptr);

    // The view that opened the sheet; it hears how the write went.
    void setdelegate(DVKThreadSender* delegate) { delegate_ = delegate; }
    // Fills the controls from a stored schedule dictionary (registry keys).
    void setViewItems(const QVariantMap& schedule);
    // Shows the sheet over `window` (window-modal, not waited for).
    void showPanel(QWidget* window);

    void setEnableControls(bool enable);
    void execScheduleStateChange();
    void scheduleRadioBtnSelected();
    // OK: validates, packs and sends.
    void setScheduleToPrinter();
    void closeSchedulePanel();
    void openHelp();

    // What OK would write for the selected printer: the schedule
    // dictionary, or nothing when the sheet must stay open (refused time,
    // a declined day question). Shows the alerts on the way.
    std::optional<QVariantMap> packedSchedule();

    // Replaces the device write (tests that only look at the packed record).
    using Dispatch = std::function<void(const QVariantMap&)>;
    void setDispatch(Dispatch dispatch) { dispatch_ = std::move(dispatch); }

private:
    void executeDVKSetSchedule(const QVariantMap& schedule);
    int selectedRow() const;
    void reject() override; // the close box acts as Cancel

    ConsoleViewContext context_;
    DVKThreadSender* delegate_ = nullptr;
    Dispatch dispatch_;

    QCheckBox* oExecScheduleCkBtn_ = nullptr;
    QButtonGroup* rows_ = nullptr;
    QWidget* oSelectScheduleRadioBtn_ = nullptr;
    QComboBox* oOneWeekDayPopUpBtn_ = nullptr;
    QComboBox* oDaysPopUpBtn_ = nullptr;
    app::OnlyNumberTextField* oHourTxtField_ = nullptr;
    app::OnlyNumberTextField* oMinTxtField_ = nullptr;
    app::NumberStepper* hourStepper_ = nullptr;
    app::NumberStepper* minStepper_ = nullptr;
    QComboBox* oPatternSizePopup_ = nullptr;
    QCheckBox* oExecCalibrationCkBtn_ = nullptr;
};

} // namespace orv::consolva
