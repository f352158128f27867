/*
 * Shows and edits a printer's calibration schedule and sends the edited one to the device.
 * setViewItems fills the controls from a stored schedule, and the check box and radio rows then
 * decide which of them are enabled. On OK, packedSchedule validates the input, overlays it on what
 * the registry holds and returns a map, or nothing if the sheet should stay open.
 * executeDVKSetSchedule closes the sheet and hands the map to a dispatch callback if there is one,
 * otherwise to a worker procedure. Each way of closing passes through closeSchedulePanel, which
 * enables the menus again.
 */
#include "consolva_ui/cv_schedule_sheet.h"

#include "ac_dvk_operator.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_string_utils.h"
#include "ac_text_fields.h"
#include "consolva_ui/cv_menu_tables.h"
#include "consolva_ui/cv_view_support.h"
#include "registry/rg_dvk_mediator.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace orv::consolva {

using app::localizedString;

namespace {

// Row → timing written, and the row's title.
constexpr std::array<int32_t, kScheduleRowCount> kRowTiming{3, 2, 4, 5, 6};
// Runs parallel to kRowTiming: the entry at a position titles the row whose timing stands at the
// same position there.
constexpr std::array<const char*, kScheduleRowCount> kRowTitle{"WID408", "WID100", "WID121",
                                                               "WID109", "WID099"};
// Not among the row timings, so a stored schedule that is off matches no row and leaves the
// schedule box unticked.
constexpr int32_t kTimingOff = 1;
// These three are positions in the two tables above and also the radio button ids, so reordering
// the tables means changing them too.
constexpr int kRowWeekly = 2;
constexpr int kRowMonthly = 3;
constexpr int kRowNoTime = 4;
// Days above this do not occur in every month: the user is asked first.
constexpr int kDaysInEveryMonth = 28;

QLabel* label(const char* key, QWidget* parent) {
    return new QLabel(localizedString(QString::fromLatin1(key)), parent);
}

// The field's formatted value as a whole number; nothing for an empty field.
std::optional<int> fieldValue(const app::OnlyNumberTextField* field) {
    bool ok = false;
    const QString text = field->formmatedStringValue();
    // The marker for an empty field is tested before the conversion, which keeps "no entry" apart
    // from a typed 0.
    if (text == QLatin1String(app::OnlyNumberTextField::kNoValue)) {
        return std::nullopt;
    }
    const double v = text.toDouble(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return int(v);
}

} // namespace

// Row 0 gives 3 and row 4 gives 6; a row outside the table gives the "off" timing.
int32_t scheduleTimingOfRow(int row) {
    return row >= 0 && row < kScheduleRowCount ? kRowTiming[size_t(row)] : kTimingOff;
}

// The reverse of scheduleTimingOfRow. Timing 4 gives row 2, while 1 or 0 gives nothing.
std::optional<int> scheduleRowOfTiming(int32_t timing) {
    for (int row = 0; row < kScheduleRowCount; ++row) {
        if (kRowTiming[size_t(row)] == timing) {
            return row;
        }
    }
    return std::nullopt;
}

ScheduleViewController::ScheduleViewController(const ConsoleViewContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("oScheduleConfPanel"));
    setWindowTitle(localizedString(QStringLiteral("WID117")));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label("WID118", this));

    oExecScheduleCkBtn_ = new QCheckBox(localizedString(QStringLiteral("WID119")), this);
    oExecScheduleCkBtn_->setObjectName(QStringLiteral("oExecScheduleCkBtn"));
    layout->addWidget(oExecScheduleCkBtn_);

    auto* when = new QGroupBox(localizedString(QStringLiteral("WID092")), this);
    auto* grid = new QGridLayout(when);
    oSelectScheduleRadioBtn_ = new QWidget(when);
    oSelectScheduleRadioBtn_->setObjectName(QStringLiteral("oSelectScheduleRadioBtn"));
    auto* radios = new QVBoxLayout(oSelectScheduleRadioBtn_);
    rows_ = new QButtonGroup(this);
    for (int row = 0; row < kScheduleRowCount; ++row) {
        auto* b = new QRadioButton(localizedString(QString::fromLatin1(kRowTitle[size_t(row)])),
                                   oSelectScheduleRadioBtn_);
        b->setObjectName(QStringLiteral("oSelectScheduleRadioBtn_%1").arg(row));
        // The row number becomes the button id, which is what selectedRow() reads back.
        rows_->addButton(b, row);
        radios->addWidget(b);
    }
    grid->addWidget(oSelectScheduleRadioBtn_, 0, 0, 3, 1);

    auto* date = new QGroupBox(localizedString(QStringLiteral("WID120")), when);
    auto* dateRow = new QHBoxLayout(date);
    oOneWeekDayPopUpBtn_ = new QComboBox(date);
    oOneWeekDayPopUpBtn_->setObjectName(QStringLiteral("oOneWeekDayPopUpBtn"));
    makeMenu(oOneWeekDayPopUpBtn_, ONE_WEEK_DAY_MENU);
    oDaysPopUpBtn_ = new QComboBox(date);
    oDaysPopUpBtn_->setObjectName(QStringLiteral("oDaysPopUpBtn"));
    // Day n sits at index n - 1, a rule that setViewItems and packedSchedule both rely on.
    for (int day = 1; day <= 31; ++day) {
        oDaysPopUpBtn_->addItem(QString::number(day), day);
    }
    dateRow->addWidget(oOneWeekDayPopUpBtn_);
    dateRow->addWidget(oDaysPopUpBtn_);
    grid->addWidget(date, 0, 1);

    auto* time = new QGroupBox(localizedString(QStringLiteral("WID129")), when);
    auto* timeRow = new QHBoxLayout(time);
    auto makeTime = [&](const char* name, double max) {
        auto* stepper = new app::NumberStepper(time);
        stepper->setRange(0, max);
        auto* field = stepper->field();
        field->setObjectName(QString::fromLatin1(name));
        field->setFormat(QStringLiteral("#"), 2, 0);
        timeRow->addWidget(stepper);
        return std::pair{field, stepper};
    };
    // The helper adds to the layout as it runs, so the order of these calls places the hour, the
    // colon and the minute.
    std::tie(oHourTxtField_, hourStepper_) = makeTime("oHourTxtField", 23);
    timeRow->addWidget(new QLabel(QStringLiteral(":"), time));
    std::tie(oMinTxtField_, minStepper_) = makeTime("oMinTxtField", 59);
    timeRow->addStretch();
    grid->addWidget(time, 1, 1);
    layout->addWidget(when);

    auto* pattern = new QHBoxLayout;
    pattern->addWidget(label("WID113", this));
    oPatternSizePopup_ = new QComboBox(this);
    oPatternSizePopup_->setObjectName(QStringLiteral("oPatternSizePopup"));
    makeMenu(oPatternSizePopup_, PATTERN_SIZE_MENU);
    pattern->addWidget(oPatternSizePopup_);
    layout->addLayout(pattern);

    auto* calib = new QHBoxLayout;
    calib->addWidget(label("WID085", this));
    oExecCalibrationCkBtn_ = new QCheckBox(localizedString(QStringLiteral("WID132")), this);
    oExecCalibrationCkBtn_->setObjectName(QStringLiteral("oExecCalibrationCkBtn"));
    calib->addWidget(oExecCalibrationCkBtn_);
    layout->addLayout(calib);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("?"), this);
    help->setObjectName(QStringLiteral("oHelpBtn"));
    auto* cancel = new QPushButton(localizedString(QStringLiteral("WID008")), this);
    cancel->setObjectName(QStringLiteral("oCancelBtn"));
    auto* ok = new QPushButton(localizedString(QStringLiteral("WID004")), this);
    ok->setObjectName(QStringLiteral("oOKBtn"));
    ok->setDefault(true);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &ScheduleViewController::setScheduleToPrinter);
    connect(cancel, &QPushButton::clicked, this, &ScheduleViewController::closeSchedulePanel);
    connect(help, &QPushButton::clicked, this, &ScheduleViewController::openHelp);
    connect(oExecScheduleCkBtn_, &QCheckBox::toggled, this,
            &ScheduleViewController::execScheduleStateChange);
    // idClicked comes from user clicks alone and not from setChecked, so code that selects a row
    // has to refresh the controls itself.
    connect(rows_, &QButtonGroup::idClicked, this,
            &ScheduleViewController::scheduleRadioBtnSelected);

    setTabOrder(oExecScheduleCkBtn_, rows_->button(0));
    setTabOrder(rows_->button(0), oOneWeekDayPopUpBtn_);
    setTabOrder(oOneWeekDayPopUpBtn_, oDaysPopUpBtn_);
    setTabOrder(oDaysPopUpBtn_, hourStepper_);
    setTabOrder(hourStepper_, minStepper_);
    setTabOrder(minStepper_, oPatternSizePopup_);
    setTabOrder(oPatternSizePopup_, oExecCalibrationCkBtn_);
    setTabOrder(oExecCalibrationCkBtn_, help);
    setTabOrder(help, cancel);
    setTabOrder(cancel, ok);
    // Needs every control to exist. An empty map has timing 0, which matches no row, so the sheet
    // begins with the box unticked and its controls disabled.
    setViewItems({});
}

// Resets the controls to defaults, then applies the stored schedule, so nothing from an earlier
// printer remains where an entry is missing.
void ScheduleViewController::setViewItems(const QVariantMap& schedule) {
    rows_->button(0)->setChecked(true);
    oOneWeekDayPopUpBtn_->setCurrentIndex(0);
    oDaysPopUpBtn_->setCurrentIndex(0);
    hourStepper_->setValue(0);
    minStepper_->setValue(0);
    oHourTxtField_->setText(QStringLiteral("0"));
    oMinTxtField_->setText(QStringLiteral("0"));
    oPatternSizePopup_->setCurrentIndex(0);
    oExecCalibrationCkBtn_->setChecked(false);

    // An unknown timing shows as "no schedule" on the first row.
    const auto row = scheduleRowOfTiming(schedule.value(kPM_CcshTimingKey).toInt());
    // A toggled signal at this point would update the controls for the row selected before; the
    // explicit call at the end does it once, when everything is set.
    oExecScheduleCkBtn_->blockSignals(true);
    oExecScheduleCkBtn_->setChecked(row.has_value());
    oExecScheduleCkBtn_->blockSignals(false);
    rows_->button(row.value_or(0))->setChecked(true);

    const int week = schedule.value(kPM_CcshWeekKey).toInt();
    // Weekdays are stored as 1 to 7 and the menu counts from 0, so 3 selects index 2. Anything out
    // of range, such as the 0 of a missing entry, shows the first item.
    oOneWeekDayPopUpBtn_->setCurrentIndex(week >= 1 && week <= 7 ? week - 1 : 0);
    const int day = schedule.value(kPM_CcshDayKey).toInt();
    oDaysPopUpBtn_->setCurrentIndex(day >= 1 && day <= 31 ? day - 1 : 0);

    hourStepper_->setValue(schedule.value(kPM_CcshHourKey).toInt());
    minStepper_->setValue(schedule.value(kPM_CcshMinuteKey).toInt());
    // Brings the text fields in line with the steppers, since packedSchedule reads the fields and
    // not the steppers.
    oHourTxtField_->takeDoubleValueFrom(hourStepper_);
    oMinTxtField_->takeDoubleValueFrom(minStepper_);

    // Mode 2 is the second menu entry and any other value shows the first; packedSchedule writes
    // the reverse, 1 or 2.
    oPatternSizePopup_->setCurrentIndex(schedule.value(kPM_CcshModeKey).toInt() == 2 ? 1 : 0);
    oExecCalibrationCkBtn_->setChecked(schedule.value(kPM_CcshAutoKey).toBool());
    execScheduleStateChange();
}

void ScheduleViewController::showPanel(QWidget* window) {
    if (window && parentWidget() != window) {
        // The flags are passed along because setParent without them would make the dialog an
        // embedded child of the window.
        setParent(window, windowFlags());
    }
    setWindowModality(Qt::WindowModal);
    oExecScheduleCkBtn_->setFocus();
    // open() returns at once, so the outcome arrives through the button handlers.
    open();
}

void ScheduleViewController::setEnableControls(bool enable) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             oSelectScheduleRadioBtn_, oOneWeekDayPopUpBtn_, oDaysPopUpBtn_, hourStepper_,
             minStepper_, oPatternSizePopup_, oExecCalibrationCkBtn_}) {
        w->setEnabled(enable);
    }
}

void ScheduleViewController::execScheduleStateChange() {
    const bool on = oExecScheduleCkBtn_->isChecked();
    // Enables or disables everything first; the row's own rules come second and narrow that down.
    // In the other order, this call would undo them.
    setEnableControls(on);
    if (on) {
        scheduleRadioBtnSelected();
    }
}

// The weekday menu is usable for the weekly row alone and the day menu for the monthly row alone.
// Hour and minute are open to all rows but the last.
void ScheduleViewController::scheduleRadioBtnSelected() {
    const int row = selectedRow();
    const bool timed = row != kRowNoTime;
    oOneWeekDayPopUpBtn_->setEnabled(row == kRowWeekly);
    oDaysPopUpBtn_->setEnabled(row == kRowMonthly);
    hourStepper_->setEnabled(timed);
    minStepper_->setEnabled(timed);
}

int ScheduleViewController::selectedRow() const {
    const int id = rows_->checkedId();
    // QButtonGroup reports -1 when nothing is checked, which is read as the first row here.
    return id < 0 ? 0 : id;
}

// Returns the schedule to send, or nothing when the input is invalid or the user backs out of a
// late day. In both cases the caller leaves the sheet open.
std::optional<QVariantMap> ScheduleViewController::packedSchedule() {
    const auto hour = fieldValue(oHourTxtField_);
    const auto minute = fieldValue(oMinTxtField_);
    // The optional is tested before it is read. Hour and minute have to be valid whichever row is
    // chosen, even the one that does not use them.
    const bool hourOk = hour && *hour >= 0 && *hour <= 23;
    const bool minuteOk = minute && *minute >= 0 && *minute <= 59;
    if (!hourOk || !minuteOk) {
        app::ErrorMessageDialog::displayErrorMessage(localizedString(QStringLiteral("WID615")),
                                                     app::kDialogWarning);
        (hourOk ? oMinTxtField_ : oHourTxtField_)->setFocus();
        return std::nullopt;
    }

    // Start from what the printer holds, so fields this choice does not
    // touch keep their values.
    QVariantMap stored;
    if (context_.registry) {
        stored = context_.registry->PrinterCalibrationSchedule(context_.printerId());
    }
    s_cchk_schedule record{};
    app::HrmpDate date;
    date.weekday = stored.value(kPM_CcshWeekKey).toInt();
    date.day = stored.value(kPM_CcshDayKey).toInt();
    app::HrmpTime time{stored.value(kPM_CcshHourKey).toInt(),
                       stored.value(kPM_CcshMinuteKey).toInt()};
    record.execMode = stored.value(kPM_CcshModeKey).toInt();
    record.autoCalibration = stored.value(kPM_CcshAutoKey).toBool() ? 1 : 0;

    if (!oExecScheduleCkBtn_->isChecked()) {
        // Turning the schedule off changes the timing alone. A stored weekday 3 at 9:30 is sent
        // back with timing 1, still with weekday 3 and 9:30.
        record.execTiming = kTimingOff;
    } else {
        const int row = selectedRow();
        // The row without a time keeps the stored hour and minute, whatever the disabled fields
        // show.
        if (row != kRowNoTime) {
            time = {*hour, *minute};
        }
        if (row == kRowWeekly) {
            date.weekday = oOneWeekDayPopUpBtn_->currentIndex() + 1;
        } else if (row == kRowMonthly) {
            const int day = oDaysPopUpBtn_->currentIndex() + 1;
            // Day 28 passes without a question, while 29, 30 and 31 ask first. The first button
            // backs out here, and any other answer goes on with the chosen day.
            if (day > kDaysInEveryMonth &&
                app::ErrorMessageDialog::displayErrorMessage(
                    localizedString(QStringLiteral("WID409")), app::kDialogQuestion) ==
                    app::kAlertFirstButtonReturn) {
                return std::nullopt;
            }
            date.day = day;
        }
        record.execTiming = scheduleTimingOfRow(row);
        record.execMode = oPatternSizePopup_->currentIndex() == 0 ? 1 : 2;
        record.autoCalibration = oExecCalibrationCkBtn_->isChecked() ? 1 : 0;
    }
    // Date and time are packed only now, after the chosen row has had its say over the stored
    // values.
    record.date = app::encodeHrmpDateWord(date);
    record.time = app::encodeHrmpTimeWord(time);
    if (auto dict = DVKMediator::scheduleInfoToDictionary(record)) {
        return dict;
    }
    // A record without a timing text (a stored weekly schedule without its
    // weekday, turned off) still goes to the printer as packed.
    QVariantMap dict{{kPM_CcshTimingKey, record.execTiming},
                     {kPM_CcshDayKey, date.day},
                     {kPM_CcshWeekKey, date.weekday},
                     {kPM_CcshHourKey, time.hour},
                     {kPM_CcshMinuteKey, time.minute},
                     {kPM_CcshModeKey, record.execMode},
                     {kPM_CcshAutoKey, record.autoCalibration != 0}};
    return dict;
}

void ScheduleViewController::setScheduleToPrinter() {
    if (const auto schedule = packedSchedule()) {
        executeDVKSetSchedule(*schedule);
    }
}

void ScheduleViewController::executeDVKSetSchedule(const QVariantMap& schedule) {
    // The sheet closes before anything is sent, so it is already gone if no procedure data can be
    // made below.
    closeSchedulePanel();
    // A set callback takes over completely: neither the cancel flag nor the worker procedure is
    // touched.
    if (dispatch_) {
        dispatch_(schedule);
        return;
    }
    auto data = deviceProcData(context_, delegate_, true, schedule);
    if (!data) {
        return;
    }
    // Kept as the start-up read expects it: only that read looks at the
    // flag, and every walk clears it before it begins.
    context_.procs->setProcCancelFlag(true);
    context_.procs->start(DVKThreadProcs::Procedure::SetSchedule, std::move(data));
}

// The dialog result is Rejected on every path, OK included, so a caller cannot use it to learn
// whether a schedule was sent.
void ScheduleViewController::closeSchedulePanel() {
    QDialog::done(QDialog::Rejected);
    context_.allMenus(true);
}

// QDialog calls this for Escape and the close button; without the override those would close the
// sheet and leave the menus as they were. It cannot loop, because done() does not call reject().
void ScheduleViewController::reject() {
    closeSchedulePanel();
}

void ScheduleViewController::openHelp() {
    app::HelpOperator::GotoHelpPage(QStringLiteral("about/abt000098048.html"), QString());
}

} // namespace orv::consolva
