/*
 * Runs a wizard page that sets how printed charts dry and how they are measured, with a
 * window-modal sheet for custom drying. Widget handlers write the sheet's choices into the shared
 * TaskDataManager as the user works, and TotalTimeStr then recomputes the drying time from the
 * task, the widgets and the chart's page layout. Opening the sheet takes a snapshot that Cancel
 * puts back, while OK checks the input and stores a DryOption. nextAction finally writes the
 * chosen option and the measurement choices to the task. The flags isChange_, isMeasureChanged_
 * and isHistory_ decide which later resets may overwrite what the user or a history record has
 * set.
 */
#include "wizmora_ui/wz_measure_config.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_text_fields.h"
#include "run_chart_create_manager.h"
#include "run_data_managers.h"
#include "run_image_manager.h"
#include "wizmora_ui/wz_config_host.h"
#include "wizmora_ui/wz_menu_tables.h"
#include "wz_page_helpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace orv::wizard {

using wizmora::ImageDataManager;
using wizmora::PrinterDataManager;
using wizmora::StatusDataManager;
using wizmora::TaskDataManager;

namespace {

// Rows that dry together in one block, used by dryingSeconds when the settings give no positive
// number for the patch size.
constexpr int32_t kBuiltInBlockNormal = 6;
constexpr int32_t kBuiltInBlockLarge = 2;

// The field's whole number; the settings manager's "no value" when empty.
int64_t fieldValue(const app::OnlyNumberTextField* field) {
    // The text goes through a double and is rounded down, so "12.7" would give 12. Empty text
    // fails to convert and gives INT32_MIN, which callers either raise to 0 with std::max or
    // refuse through a range check.
    bool ok = false;
    const double v = field->formmatedStringValue().toDouble(&ok);
    return ok ? int64_t(std::floor(v)) : INT32_MIN;
}

// min <= v <= max; otherwise "WID615" and the field gets the focus.
bool checkValueRange(int64_t v, int64_t min, int64_t max, QWidget* field) {
    if (v >= min && v <= max) {
        return true;
    }
    // Reached with INT32_MIN too, so a field left empty is refused like a number out of range when
    // the lower limit is 0.
    alertWithKey("WID615", app::kDialogWarning);
    field->setFocus();
    return false;
}

QRadioButton* radio(QWidget* parent, const char* name, const QString& text) {
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(name);
    return r;
}

} // namespace

// Builds the standard option from the printer's settings. Negative numbers are raised to 0 before
// the casts, because an unsigned cast would otherwise turn -1 into a huge time.
DryOption standardDryOption(const std::string& printerKey) {
    const app::ExternalParamManager params;
    DryOption o;
    o.patchType = params.dryingDefaultSize(printerKey) ? 1 : 0;
    o.fanMode = params.dryingDefaultMethod(printerKey) ? 1 : 0;
    o.fanTime = uint32_t(std::max(0, params.dryingDefaultTime(printerKey)));
    o.fanDuty = uint8_t(std::max(0, params.dryingDefaultDuty(printerKey)));
    o.fanDryPos = uint8_t(std::max(0, params.dryingDefaultPosition(printerKey)));
    // The setting is in minutes and the option in seconds: 5 becomes 300.
    o.fanTotalTime = uint32_t(std::max(0, params.dryingFunMaxTime(false))) * 60;
    o.naturalTime = 0;
    o.dryPerChart = false;
    return o;
}

// Adds up the drying time of a whole print. Natural drying counts one waiting time per page or per
// print job. Fan drying counts blocks of rows on each page, so an empty page list gives 0.
uint64_t dryingSeconds(const DryingEstimateInput& in) {
    if (!in.fan) {
        // With a natural time of 600 seconds, 4 pages and 2 jobs, drying per chart gives 2400
        // seconds and drying per job gives 1200.
        const uint64_t times = in.perChart ? in.rowsPerPage.size() : in.jobCount;
        return uint64_t(in.naturalTime) * times;
    }
    int32_t block = in.largePatch ? in.blockLarge : in.blockNormal;
    // Without this fallback a setting of 0 would divide by zero below.
    if (block <= 0) {
        block = in.largePatch ? kBuiltInBlockLarge : kBuiltInBlockNormal;
    }
    uint64_t total = 0;
    for (uint32_t rows : in.rowsPerPage) {
        // Rounds up, since a partly filled block needs a full fan time: 13 rows in blocks of 6
        // give (13 + 6 - 1) / 6 = 3 blocks. The 64-bit casts keep the sum from overflowing.
        const uint64_t blocks = (uint64_t(rows) + uint64_t(block) - 1) / uint64_t(block);
        uint64_t page = blocks * in.fanTime;
        if (in.shorten) {
            // The cap applies to each page and not to the total. With 3 blocks of 60 seconds and a
            // cap of 120, the page counts 120 instead of 180.
            page = std::min<uint64_t>(page, in.capSeconds);
        }
        total += page;
    }
    return total;
}

// Formats seconds as hours, minutes and seconds: 3725 gives "01:02:05". Hours are not wrapped at
// 24, so 100 hours show as three digits.
QString dryingTimeText(uint64_t seconds) {
    return QString::asprintf("%02llu:%02llu:%02llu", (unsigned long long)(seconds / 3600),
                             (unsigned long long)(seconds % 3600 / 60),
                             (unsigned long long)(seconds % 60));
}

// The order matters. The sheet takes view_ as its parent, so the view is built first, and
// selectDryMode(0) goes through backToStandard, which needs the widgets of both and the times in
// dryoption_.
MeasureConfigViewController::MeasureConfigViewController() {
    buildView();
    buildSheet();
    setDryOptionDefault();
    selectDryMode(0);
    setDryResourceEnable(true);
}

MeasureConfigViewController::~MeasureConfigViewController() {
    // The sheet and the page's widgets are children of view_, so Qt deletes them along with it.
    delete view_;
}

// Asked afresh on each call, so limits and block sizes follow the current printer. dryoption_ does
// not: it keeps its values until setDryOptionDefault runs again.
std::string MeasureConfigViewController::printerKey() const {
    return TaskDataManager::sharedDataManager().PrinterParamKey();
}

// Lays out the page row by row. The lambdas share the variable row by reference, and label leaves
// it unchanged, so the control placed next to a label is what moves the layout on.
void MeasureConfigViewController::buildView() {
    view_ = new QWidget;
    view_->setObjectName("oMeasureConfigView");
    auto* grid = new QGridLayout(view_);
    int row = 0;
    auto label = [&](const char* name, const char* key, int col = 0) {
        auto* l = new QLabel(app::localizedString(key), view_);
        l->setObjectName(name);
        grid->addWidget(l, row, col);
        return l;
    };
    label("oDryConfigLabel", "WID458");
    ++row;
    dryModeGroup_ = new QButtonGroup(view_);
    dryModeGroup_->setObjectName("oDryModeRadioBtn");
    auto* standard = radio(view_, "oDryModeStandardCell", app::localizedString("WID114"));
    auto* custom = radio(view_, "oDryModeCustomCell", app::localizedString("WID459"));
    // The ids 0 for standard and 1 for custom are the tags that selectDryMode tests, nextAction
    // stores as the environment mode and a history record brings back.
    dryModeGroup_->addButton(standard, 0);
    dryModeGroup_->addButton(custom, 1);
    grid->addWidget(standard, row, 0);
    grid->addWidget(custom, row, 1);
    customConfigBtn_ = new QPushButton(app::localizedString("WID055"), view_);
    customConfigBtn_->setObjectName("oCustomConfigBtn");
    grid->addWidget(customConfigBtn_, row++, 2);
    label("oTotalDryTimeLabel", "WID460");
    totalDryTimeField_ = new QLineEdit(view_);
    totalDryTimeField_->setObjectName("oTotalDryTimeTxtField");
    totalDryTimeField_->setReadOnly(true);
    grid->addWidget(totalDryTimeField_, row++, 1);
    shortenChk_ = new QCheckBox(app::localizedString("WID461"), view_);
    shortenChk_->setObjectName("oShortenDryingTimeChkBtn");
    grid->addWidget(shortenChk_, row++, 1);
    label("oMeasureConfigLabel", "WID278");
    ++row;
    auto popup = [&](const char* labelName, const char* key, const char* name, int table) {
        label(labelName, key);
        auto* p = new QComboBox(view_);
        p->setObjectName(name);
        makeMenu(p, table);
        grid->addWidget(p, row++, 1);
        // activated comes only from a choice by the user. Setting an index from code, as the
        // resets and the history do, therefore does not mark the page as changed.
        QObject::connect(p, &QComboBox::activated, this, [this] { isChange_ = true; });
        return p;
    };
    lightSourcePopup_ =
        popup("oLightSourceLabel", "WID214", "oLightSourcePopupBtn", LIGHT_SOURCE_MENU);
    observerPopup_ =
        popup("oObserverDegreeLabel", "WID215", "oObserverDegreePopupBtn", OBSERVER_ANGLE_MENU);
    uvCutPopup_ = popup("oUVCutLabel", "WID284", "oUVCutPopupBtn", UV_CUT_MENU);
    label("oColorimetryValueBox", "WID285");
    labChk_ = new QCheckBox(app::localizedString("WID286"), view_);
    labChk_->setObjectName("oColorimetryValueLabCell");
    labChk_->setChecked(true);
    xyzChk_ = new QCheckBox(app::localizedString("WID287"), view_);
    xyzChk_->setObjectName("oColorimetryValueXyzCell");
    grid->addWidget(labChk_, row, 1);
    grid->addWidget(xyzChk_, row++, 2);
    // The empty row after the last one takes up spare height, so the rows above stay together at
    // the top.
    grid->setRowStretch(row, 1);

    // idClicked and clicked are not sent by setChecked, so code may set these buttons without
    // starting the handlers.
    QObject::connect(dryModeGroup_, &QButtonGroup::idClicked, this,
                     [this](int tag) { selectDryMode(tag); });
    QObject::connect(customConfigBtn_, &QPushButton::clicked, this, [this] { showCustomPanel(); });
    QObject::connect(shortenChk_, &QCheckBox::clicked, this, [this] { setShortenDrytime(); });
    for (QCheckBox* c : {labChk_, xyzChk_}) {
        QObject::connect(c, &QCheckBox::clicked, this, [this] { isChange_ = true; });
    }
}

// Builds the custom sheet once. It stays hidden until showCustomPanel opens it, but its widgets
// hold the drying choices at all times, and the total on the page is computed from them as well.
void MeasureConfigViewController::buildSheet() {
    sheet_ = new QDialog(view_);
    sheet_->setObjectName("oCustomModePanel");
    sheet_->setWindowTitle(app::localizedString("WID458"));
    sheet_->setWindowModality(Qt::WindowModal);
    // Two columns: a row's title, then its controls packed to the left, so
    // the sheet stays narrower than the wizard's window.
    auto* grid = new QGridLayout(sheet_);
    int row = 0;
    auto label = [&](const char* name, const QString& text) {
        auto* l = new QLabel(text, sheet_);
        l->setObjectName(name);
        grid->addWidget(l, row, 0);
        return l;
    };
    // Puts the widgets in the second column of the current row and then moves to the next row, so
    // a row's title has to be added before this call.
    auto controls = [&](std::initializer_list<QWidget*> widgets) {
        auto* line = new QHBoxLayout;
        for (QWidget* w : widgets) {
            line->addWidget(w);
        }
        line->addStretch();
        grid->addLayout(line, row++, 1);
    };
    // Left-aligned at its own width: a radio button stretched across the
    // sheet takes a click only on its mark and text, not beside them.
    auto whole = [&](QWidget* w) { grid->addWidget(w, row++, 0, 1, 2, Qt::AlignLeft); };
    label("oCustomPatchSizeLabel", app::localizedString("WID130"));
    patchSizeGroup_ = new QButtonGroup(sheet_);
    auto* normal = radio(sheet_, "oCustomPatchSizeNormalCell", app::localizedString("WID131"));
    auto* large = radio(sheet_, "oCustomPatchSizeLargeCell", app::localizedString("WID115"));
    // The ids double as patch types: 0 for normal and 1 for large. They go to the task unchanged.
    patchSizeGroup_->addButton(normal, 0);
    patchSizeGroup_->addButton(large, 1);
    normal->setChecked(true);
    controls({normal, large});
    expPatternsLabel_ = new QLabel(app::localizedString("WID462"), sheet_);
    expPatternsLabel_->setObjectName("oCustomExpPatternsLabel");
    expPatternsLabel_->setWordWrap(true);
    grid->addWidget(expPatternsLabel_, row++, 1);
    auto* howToDry = new QLabel(app::localizedString("WID267"), sheet_);
    howToDry->setObjectName("oCustomHowToDryLabel");
    whole(howToDry);
    fanRadio_ = radio(sheet_, "oCustomFanRadioBtn", app::localizedString("WID268"));
    whole(fanRadio_);
    label("oCustomTimeLabel", app::localizedString("WID289"));
    fanTimeStepper_ = new app::NumberStepper(sheet_);
    // A provisional range. showCustomPanel replaces it with the printer's own limits each time the
    // sheet opens.
    fanTimeStepper_->setRange(0, 9999);
    // The field belongs to the stepper, so code that sets a time sets both, and changeFanTime
    // copies the stepper's value into the field.
    fanTimeField_ = fanTimeStepper_->field();
    fanTimeField_->setObjectName("oCustomFanTimeTxtField");
    fanTimeField_->setFormat("#", 4, 0);
    auto* range = new QLabel(app::localizedString("WID464"), sheet_);
    range->setObjectName("oCustomTimeRangeLabel");
    controls({fanTimeStepper_, range});
    sheetShortenChk_ = new QCheckBox(app::localizedString("WID461"), sheet_);
    sheetShortenChk_->setObjectName("oCustomShortTimeChkBtn");
    controls({sheetShortenChk_});
    label("oCustomWindLabel", app::localizedString("WID291"));
    windPopup_ = new QComboBox(sheet_);
    windPopup_->setObjectName("oCustomWindAmountPopupBtn");
    makeMenu(windPopup_, WIND_AMOUNT_MENU);
    controls({windPopup_});
    // Fan and natural drying exclude each other.
    auto* dryingKinds = new QButtonGroup(sheet_);
    naturalRadio_ = radio(sheet_, "oCustomNaturalDryRadioBtn", app::localizedString("WID269"));
    dryingKinds->addButton(fanRadio_);
    dryingKinds->addButton(naturalRadio_);
    whole(naturalRadio_);
    label("oCustomNaturalTimeLabel", app::localizedString("WID289"));
    hourField_ = new app::OnlyNumberTextField(sheet_);
    hourField_->setObjectName("oCustomNaturalHourTxtField");
    hourField_->setFormat("#", 2, 0);
    minField_ = new app::OnlyNumberTextField(sheet_);
    minField_->setObjectName("oCustomNaturalMinTxtField");
    minField_->setFormat("#", 2, 0);
    for (QLineEdit* f : {static_cast<QLineEdit*>(hourField_), static_cast<QLineEdit*>(minField_)}) {
        // Leaves room for three digits in fields formatted for two.
        f->setFixedWidth(app::fieldWidthFor(f, QStringLiteral("000")));
    }
    controls({hourField_, new QLabel(app::localizedString("WID296"), sheet_), minField_,
              new QLabel(app::localizedString("WID295"), sheet_)});
    perChartChk_ = new QCheckBox(app::localizedString("WID465"), sheet_);
    perChartChk_->setObjectName("oCustomDryEachChartChkBtn");
    controls({perChartChk_});
    label("oCustomDryPosLabel", app::localizedString("WID276"));
    dryPosGroup_ = new QButtonGroup(sheet_);
    auto* pos0 = radio(sheet_, "oCustomDryPosStandardCell", app::localizedString("WID114"));
    auto* pos1 = radio(sheet_, "oCustomDryPosOtherCell", app::localizedString("WID277"));
    dryPosGroup_->addButton(pos0, 0);
    dryPosGroup_->addButton(pos1, 1);
    pos0->setChecked(true);
    controls({pos0, pos1});
    label("oCustomTotalDryTimeLabel", app::localizedString("WID460"));
    sheetTotalField_ = new QLineEdit(sheet_);
    sheetTotalField_->setObjectName("oCustomTotalDryTimeTxtField");
    sheetTotalField_->setReadOnly(true);
    controls({sheetTotalField_});
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, sheet_);
        b->setObjectName(name);
        // Push buttons in a dialog are auto-default unless told otherwise, and pressing Enter in a
        // field would then click one of them.
        b->setAutoDefault(false);
        return b;
    };
    auto* back = button("oCustomBackBtn", app::localizedString("WID297"));
    auto* cancel = button("oCustomCancelBtn", app::localizedString("WID008"));
    auto* ok = button("oCustomOKBtn", app::localizedString("WID004"));
    auto* help = button("oCustomHelpBtn", "?");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addStretch();
    buttons->addWidget(help);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    grid->addLayout(buttons, row++, 0, 1, 2);

    QObject::connect(patchSizeGroup_, &QButtonGroup::idClicked, this,
                     [this] { selectPatchType(); });
    QObject::connect(fanRadio_, &QRadioButton::clicked, this, [this] { selectFan(); });
    QObject::connect(naturalRadio_, &QRadioButton::clicked, this, [this] { selectNaturalDry(); });
    // Keeps the page's check box equal to the sheet's. setShortenDrytime does the same in the
    // other direction, and the two do not call each other endlessly because setChecked sends no
    // clicked signal.
    QObject::connect(sheetShortenChk_, &QCheckBox::clicked, this, [this] {
        shortenChk_->setChecked(sheetShortenChk_->isChecked());
        changeShortTime();
    });
    QObject::connect(fanTimeStepper_, &app::NumberStepper::valueChanged, this,
                     [this] { changeFanTime(); });
    for (QLineEdit* f : {static_cast<QLineEdit*>(fanTimeField_),
                         static_cast<QLineEdit*>(hourField_), static_cast<QLineEdit*>(minField_)}) {
        // textEdited is sent for typing but not for setText, so filling the fields from code does
        // not write to the task through this handler.
        QObject::connect(f, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    }
    QObject::connect(perChartChk_, &QCheckBox::clicked, this, [this] { setSavingPaper(); });
    QObject::connect(back, &QPushButton::clicked, this, [this] { backToStandard(); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { cancelCustomMode(); });
    QObject::connect(ok, &QPushButton::clicked, this, [this] { setCustomMode(true); });
    QObject::connect(help, &QPushButton::clicked, this,
                     [] { app::HelpOperator::GotoHelpPage(kSheetHelpPage, {}); });
    // The close box counts as Cancel.
    QObject::connect(sheet_, &QDialog::rejected, this, [this] {
        // "closing" is true while the sheet is open and is set to false just before code closes
        // it. Only a dismissal by the user, such as the close box or Escape, therefore reaches
        // cancelCustomMode here. Without the flag, the reject in cancelCustomMode would run the
        // restore twice.
        if (sheet_->result() == QDialog::Rejected && sheet_->property("closing").toBool()) {
            cancelCustomMode();
        }
    });
}

int MeasureConfigViewController::dryModeTag() const {
    // checkedId is -1 when no button is checked, and that counts as standard.
    return dryModeGroup_->checkedId() < 0 ? 0 : dryModeGroup_->checkedId();
}

void MeasureConfigViewController::setDryOptionDefault() {
    dryoption_ = standardDryOption(printerKey());
}

// Selects fan or natural drying and enables the controls that belong to it. It touches widgets
// only, so callers still have to update the task.
void MeasureConfigViewController::setDryResourceEnable(bool fan) {
    fanRadio_->setChecked(fan);
    // In an exclusive group the checked button cannot be unchecked directly. When fan is false,
    // the line above has no effect on a checked fan button, and checking the natural one is what
    // clears it.
    naturalRadio_->setChecked(!fan);
    for (QWidget* w : std::initializer_list<QWidget*>{sheetTotalField_, fanTimeStepper_,
                                                      sheetShortenChk_, windPopup_}) {
        w->setEnabled(fan);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{perChartChk_, hourField_, minField_}) {
        w->setEnabled(!fan);
    }
}

// Switches between standard (0) and custom (1). Standard resets the sheet through backToStandard,
// while custom keeps the sheet's values and only enables the button that opens it.
void MeasureConfigViewController::selectDryMode(int tag) {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    if (QAbstractButton* b = dryModeGroup_->button(tag)) {
        b->setChecked(true);
    }
    // A patch type left from an earlier choice goes back to the default and the preview is
    // redrawn. A record being loaded skips this, so that its own patch type survives.
    if (task.PatchType() != 0 && !isHistory_) {
        task.setPatchType(dryoption_.patchType);
        if (host_) {
            host_->changePreview(true);
        }
    }
    if (tag == 1) {
        isCustomMode_ = true;
        customConfigBtn_->setEnabled(true);
    } else {
        isCustomMode_ = false;
        customConfigBtn_->setEnabled(false);
        task.setSavePaperCntlState(true);
        backToStandard();
    }
    changeSavePaper();
    totalDryTimeField_->setText(TotalTimeStr());
    // The history flag covers a single call. If it stayed set, later clicks by the user would skip
    // the patch type reset above.
    isHistory_ = false;
}

// Puts the sheet's widgets and the matching task values back to standard. It serves the sheet's
// own button as well as selectDryMode and setDefaultValuesAndResource, and it does not close the
// sheet.
void MeasureConfigViewController::backToStandard() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    patchSizeGroup_->button(0)->setChecked(true);
    sheetShortenChk_->setChecked(false);
    fanTimeStepper_->setValue(dryoption_.fanTime);
    fanTimeField_->setText(QString::number(dryoption_.fanTime));
    hourField_->setText("0");
    minField_->setText("0");
    // Picks the second wind entry when there is one, otherwise the first.
    windPopup_->setCurrentIndex(windPopup_->count() > 1 ? 1 : 0);
    dryPosGroup_->button(0)->setChecked(true);
    perChartChk_->setChecked(true);
    expPatternsLabel_->setText(app::localizedString("WID462"));
    task.setPatchType(0);
    task.setApplyFanMaxTime(false);
    task.setFanTime(dryoption_.fanTime);
    task.setFanMode(1);
    // Has to come before the total is refreshed, because TotalTimeStr reads the fan button to
    // choose between the two calculations.
    setDryResourceEnable(true);
    refreshSheetTotal();
}

void MeasureConfigViewController::refreshSheetTotal() {
    sheetTotalField_->setText(TotalTimeStr());
}

// Copies the sheet's fan choice, patch size, shortening and fan time to the task before refreshing
// the total. The order counts because TotalTimeStr takes the fan time from the task and not from
// the field.
void MeasureConfigViewController::changeFanType() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    task.setFanMode(fanRadio_->isChecked() ? 1 : 0);
    task.setPatchType(std::max(0, patchSizeGroup_->checkedId()));
    task.setApplyFanMaxTime(sheetShortenChk_->isChecked());
    // An empty field counts as 0 here. The real limits are checked only when the user presses OK.
    task.setFanTime(uint32_t(std::max<int64_t>(0, fieldValue(fanTimeField_))));
    refreshSheetTotal();
}

void MeasureConfigViewController::selectPatchType() {
    expPatternsLabel_->setText(
        app::localizedString(patchSizeGroup_->checkedId() == 1 ? "WID463" : "WID462"));
    changeFanType();
}

void MeasureConfigViewController::selectFan() {
    setDryResourceEnable(true);
    changeFanType();
}

void MeasureConfigViewController::selectNaturalDry() {
    // The buttons must change first, since setSavingPaper acts only while the fan button is off.
    setDryResourceEnable(false);
    setSavingPaper();
    changeFanType();
}

void MeasureConfigViewController::changeShortTime() {
    changeFanType();
}

void MeasureConfigViewController::changeFanTime() {
    fanTimeField_->takeDoubleValueFrom(fanTimeStepper_);
    TaskDataManager::sharedDataManager().setFanTime(
        uint32_t(std::max<int64_t>(0, fieldValue(fanTimeField_))));
    refreshSheetTotal();
}

// Follows each edit so that the total keeps up with typing. Half-typed or out-of-range numbers are
// accepted at this stage, and setCustomMode is where they are refused.
void MeasureConfigViewController::controlTextDidChange() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    if (fanRadio_->isChecked()) {
        task.setFanMode(1);
        task.setFanTime(uint32_t(std::max<int64_t>(0, fieldValue(fanTimeField_))));
    } else {
        task.setFanMode(0);
        const int64_t h = std::max<int64_t>(0, fieldValue(hourField_));
        const int64_t m = std::max<int64_t>(0, fieldValue(minField_));
        // Natural time is kept in seconds: 2 hours and 30 minutes give 7200 + 1800 = 9000.
        task.setNaturalDryTime(uint32_t(h * 3600 + m * 60));
    }
    task.setPatchType(std::max(0, patchSizeGroup_->checkedId()));
    task.setApplyFanMaxTime(sheetShortenChk_->isChecked());
    refreshSheetTotal();
}

// Natural drying that is not done per chart requires paper saving. If it is off in that case, the
// user is told and it is switched on.
void MeasureConfigViewController::setSavingPaper() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    if (!fanRadio_->isChecked() && !perChartChk_->isChecked() && !task.SavePaper()) {
        alertWithKey("WID298", app::kDialogInformational);
        task.setSavePaper(true);
    }
    refreshSheetTotal();
}

void MeasureConfigViewController::showCustomPanel() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    refreshSheetTotal();
    const app::ExternalParamManager params;
    fanTimeStepper_->setRange(params.dryingVentilationMin(printerKey()),
                              params.dryingVentilationMax(printerKey()));
    // Snapshot of the state before any edit. The sheet's handlers change the task at once, so
    // Cancel needs these values to undo them, and OK compares against them to see whether the
    // preview is out of date.
    beginning_.option.patchType = task.PatchType();
    beginning_.option.fanMode = task.FanMode();
    beginning_.option.fanTime = task.FanTime();
    beginning_.option.fanDuty = task.FanDuty();
    beginning_.option.naturalTime = task.NaturalDryTime();
    beginning_.option.dryPerChart = task.DryPerChart();
    beginning_.option.fanDryPos = task.DryPosition();
    beginning_.shorten = sheetShortenChk_->isChecked();
    beginning_.perChart = perChartChk_->isChecked();
    beginning_.savePaper = task.SavePaper();
    // Arms the rejected handler, so that dismissing the sheet counts as Cancel.
    sheet_->setProperty("closing", true);
    // Window-modal and not blocking: the page's caller goes on at once.
    sheet_->open();
}

// Checks the sheet's values and stores them as the custom option that nextAction uses. On a failed
// check it returns false before changing anything, and an open sheet stays open with the faulty
// field in focus. fromSheet is false when a history record is loaded, which leaves the preview
// alone.
bool MeasureConfigViewController::setCustomMode(bool fromSheet) {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    const app::ExternalParamManager params;
    const std::string key = printerKey();
    const bool fan = fanRadio_->isChecked();
    if (fan) {
        if (!checkValueRange(fieldValue(fanTimeField_), params.dryingVentilationMin(key),
                             params.dryingVentilationMax(key), fanTimeField_)) {
            return false;
        }
    } else {
        const int64_t h = fieldValue(hourField_);
        const int64_t m = fieldValue(minField_);
        if (!checkValueRange(h, 0, 24, hourField_) || !checkValueRange(m, 0, 59, minField_)) {
            return false;
        }
        // At the largest hour only one minute value is allowed. If the settings give 24 and 0,
        // then 24:00 passes and 24:01 is refused, although 1 is a valid minute by the check above.
        if (h == params.dryingNaturalMaxHour(key) && m != params.dryinggNaturalMinMinute(key)) {
            alertWithKey("WID615", app::kDialogWarning);
            hourField_->setFocus();
            return false;
        }
    }
    // A history record comes through here with the sheet hidden, and then there is nothing to
    // close.
    if (sheet_->isVisible()) {
        sheet_->setProperty("closing", false);
        sheet_->accept();
    }
    DryOption o;
    o.patchType = std::max(0, patchSizeGroup_->checkedId());
    o.fanDuty = uint8_t(std::max(0, windPopup_->currentIndex()));
    if (fan) {
        o.fanTime = uint32_t(fieldValue(fanTimeField_));
    } else {
        o.naturalTime = uint32_t(fieldValue(hourField_) * 3600 + fieldValue(minField_) * 60);
        // Written before TotalTimeStr runs below, because the total takes the natural time from
        // the task.
        task.setNaturalDryTime(o.naturalTime);
    }
    o.fanMode = fan ? 1 : 0;
    // A value of 0 means that no shortening was chosen; otherwise it is the maximum in seconds.
    o.fanTotalTime = sheetShortenChk_->isChecked()
                         ? uint32_t(std::max(0, params.dryingFunMaxTime(false))) * 60
                         : 0;
    o.dryPerChart = perChartChk_->isChecked();
    task.setApplyFanMaxTime(sheetShortenChk_->isChecked());
    o.fanDryPos = dryPosGroup_->checkedId() != 0 ? 1 : 0;
    customDryOpt_ = o;

    totalDryTimeField_->setText(TotalTimeStr());
    shortenChk_->setChecked(sheetShortenChk_->isChecked());
    task.setDryPosition(o.fanDryPos);
    task.setFanDuty(o.fanDuty);
    // Paper saving stays a free choice with the fan or when drying per chart. Natural drying per
    // job forces it on, the same rule that setSavingPaper keeps while the sheet is being edited.
    if (fan || perChartChk_->isChecked()) {
        task.setSavePaperCntlState(true);
    } else {
        task.setSavePaperCntlState(false);
        task.setSavePaper(true);
    }
    changeSavePaper();
    if (fromSheet && host_ &&
        (task.PatchType() != beginning_.option.patchType ||
         task.SavePaper() != beginning_.savePaper)) {
        host_->changePreview(true);
    }
    if (host_) {
        host_->updatePrintSize();
    }
    isChange_ = true;
    return true;
}

// Fills the sheet from an option without starting the click handlers. A wind index beyond the menu
// falls back to the first entry, and a position or patch type without a button leaves the current
// choice.
void MeasureConfigViewController::showSheetValues(const DryOption& o, bool shorten, bool perChart) {
    fanRadio_->setChecked(o.fanMode == 1);
    naturalRadio_->setChecked(o.fanMode == 0);
    fanTimeStepper_->setValue(o.fanTime);
    fanTimeField_->setText(QString::number(o.fanTime));
    windPopup_->setCurrentIndex(o.fanDuty < windPopup_->count() ? o.fanDuty : 0);
    sheetShortenChk_->setChecked(shorten);
    perChartChk_->setChecked(perChart);
    if (QAbstractButton* b = dryPosGroup_->button(o.fanDryPos)) {
        b->setChecked(true);
    }
    if (QAbstractButton* b = patchSizeGroup_->button(o.patchType)) {
        b->setChecked(true);
    }
    // Splits seconds into hours and whole minutes: 9000 gives 2 and 30. Any seconds left over are
    // not shown.
    hourField_->setText(QString::number(o.naturalTime / 3600));
    minField_->setText(QString::number(o.naturalTime % 3600 / 60));
}

// Puts the snapshot from showCustomPanel back into the task and the sheet. It needs that snapshot,
// so it makes sense only after the sheet has been opened.
void MeasureConfigViewController::cancelCustomMode() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    const DryOption& o = beginning_.option;
    task.setPatchType(o.patchType);
    task.setFanMode(o.fanMode);
    task.setFanTime(o.fanTime);
    task.setFanDuty(o.fanDuty);
    task.setNaturalDryTime(o.naturalTime);
    task.setDryPerChart(o.dryPerChart);
    task.setDryPosition(o.fanDryPos);
    showSheetValues(o, beginning_.shorten, beginning_.perChart);
    setDryResourceEnable(o.fanMode == 1);
    // The preview keeps its images: only the print size follows.
    if (host_) {
        host_->updatePrintSize();
    }
    // True for the Cancel button. After the close box the dialog is already hidden, and this part
    // is skipped.
    if (sheet_->isVisible()) {
        sheet_->setProperty("closing", false);
        sheet_->reject();
    }
}

void MeasureConfigViewController::setShortenDrytime() {
    // The sheet's box has to be set first, because TotalTimeStr reads that one and not the page's.
    sheetShortenChk_->setChecked(shortenChk_->isChecked());
    TaskDataManager::sharedDataManager().setApplyFanMaxTime(shortenChk_->isChecked());
    totalDryTimeField_->setText(TotalTimeStr());
}

void MeasureConfigViewController::changeSavePaper() {
    if (host_) {
        host_->changeSavePaperStatus();
    }
}

void MeasureConfigViewController::changeTotalTimeFromHistory() {
    // Computed once for both fields, since each call lays out the chart again.
    const QString text = TotalTimeStr();
    totalDryTimeField_->setText(text);
    sheetTotalField_->setText(text);
}

// Returns the number of rows on each page for the sheet's current choices and, if asked, the
// number of print jobs. Without a chart it returns an empty list and 0 jobs, which makes the total
// "00:00:00".
std::vector<uint32_t> MeasureConfigViewController::SplittedHNumArray(uint16_t* jobCount) {
    if (jobCount) {
        *jobCount = 0;
    }
    if (!chart_) {
        return {};
    }
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    // The position bar goes with the normal patch size, which is also assumed when no size button
    // is checked.
    const bool posBar = patchSizeGroup_->checkedId() <= 0;
    // Any resolution id the print settings may give has a value; an unknown
    // one counts as 300 dpi rather than 0, which the layout refuses.
    const uint16_t resolution = PrinterDataManager::ResolutionValue(task.ResolutionID());
    const cdlPAreaStruct area =
        wizmora::ImageManager().chartArea(chart_->patchCount(), resolution, posBar);

    // The layout calls run with the sheet's choices placed in the shared managers, and the old
    // values are put back afterwards. A return added in between would leave the print settings
    // changed by what is only an estimate.
    const uint16_t savedResolution = images.Resolution();
    const uint32_t savedPatchHeight = images.PatchHeight();
    const bool savedSavePaper = task.SavePaper();
    const uint8_t savedFanMode = task.FanMode();
    const bool savedPerChart = task.DryPerChart();
    images.setResolution(resolution);
    images.setPatchHeight(area.patchHeight);
    // Drying each chart separately and saving paper are treated as opposites for the estimate.
    task.setSavePaper(!perChartChk_->isChecked());
    task.setFanMode(fanRadio_->isChecked() ? 1 : 0);
    task.setDryPerChart(perChartChk_->isChecked());
    const std::vector<uint32_t> rows = chart_->HNumArray(area, posBar);
    chart_->calcPrintChartHeights(area, task.ChartPath(), posBar);
    const uint16_t jobs = wizmora::ImageManager().printJobCount(*chart_);
    images.setResolution(savedResolution);
    images.setPatchHeight(savedPatchHeight);
    task.setSavePaper(savedSavePaper);
    task.setFanMode(savedFanMode);
    task.setDryPerChart(savedPerChart);
    if (jobCount) {
        *jobCount = jobs;
    }
    return rows;
}

// Gathers the input for dryingSeconds from two places. Fan and natural times come from the task,
// while the kind of drying, patch size, shortening and per-chart choice come from the sheet's
// widgets. Handlers must therefore store a new time in the task before calling this.
QString MeasureConfigViewController::TotalTimeStr() {
    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    const app::ExternalParamManager params;
    DryingEstimateInput in;
    // Fills jobCount as well, which dryingSeconds needs for natural drying per job.
    in.rowsPerPage = SplittedHNumArray(&in.jobCount);
    in.largePatch = patchSizeGroup_->checkedId() == 1;
    in.fan = fanRadio_->isChecked();
    in.fanTime = task.FanTime();
    in.shorten = sheetShortenChk_->isChecked();
    in.capSeconds = uint32_t(std::max(0, params.dryingFunMaxTime(false))) * 60;
    in.naturalTime = task.NaturalDryTime();
    in.perChart = perChartChk_->isChecked();
    in.blockNormal = params.blockNomalValue(printerKey());
    in.blockLarge = params.blockLargeValue(printerKey());
    return dryingTimeText(dryingSeconds(in));
}

void MeasureConfigViewController::setMainWindowBtns(const QList<QAbstractButton*>& buttons) {
    mainWindowBtns_ = buttons;
}

void MeasureConfigViewController::setNextBtnResponder() {
    // Both entries are used below: the first gets the focus and starts the tab order, the second
    // ends it.
    if (mainWindowBtns_.size() < 2) {
        return;
    }
    QWidget* next = mainWindowBtns_.at(0);
    next->setFocus();
    setKeyViewLoop({next, dryModeGroup_->button(0), lightSourcePopup_, observerPopup_, uvCutPopup_,
                    labChk_, xyzChk_, mainWindowBtns_.at(1)});
}

// Commits the page to the task. Patch type and paper saving are not written here, because the
// handlers have stored them already.
void MeasureConfigViewController::nextAction() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    StatusDataManager& status = StatusDataManager::sharedDataManager();
    if (chart_ && task.CutType() > 1 && wizmora::ImageManager().isNeedCutInTask(*chart_)) {
        // The method returns nothing, so a refusal is recorded in this flag. It happens before any
        // setting is written, which leaves the task as it was.
        status.setErrOrder(true);
        alertWithKey("WID455", app::kDialogCritical);
        return;
    }
    status.setErrOrder(false);
    const int tag = dryModeTag();
    DryOption o;
    if (tag == 1) {
        // Custom mode may be selected without the sheet ever being confirmed, and the standard
        // option is used then.
        o = customDryOpt_.value_or(dryoption_);
    } else if (tag == 0) {
        o = dryoption_;
    }
    // Light sources are numbered from 1 in the task, so the first menu entry is stored as 1. The
    // history loader subtracts 1 again.
    task.setLightSource(lightSourcePopup_->currentIndex() + 1);
    task.setObserverDegree(observerPopup_->currentIndex());
    // The menu's first entry means on: index 0 is stored as 1 and the other as 0.
    task.setUVCut(uvCutPopup_->currentIndex() == 0 ? 1 : 0);
    task.setEnvMode(uint16_t(tag));
    task.setFanMode(o.fanMode);
    task.setFanTime(o.fanTime);
    task.setFanDuty(o.fanDuty);
    task.setDryPosition(o.fanDryPos);
    task.setTotalDryTime(o.fanTotalTime);
    task.setNaturalDryTime(o.naturalTime);
    task.setResultApplyLab(labChk_->isChecked());
    task.setResultApplyXYZ(xyzChk_->isChecked());
    task.setApplyFanMaxTime(sheetShortenChk_->isChecked());
    task.setDryPerChart(perChartChk_->isChecked());
    task.setResultApplySpectro(false);
    // From now on setDefaultValuesAndResource leaves the page alone, so the committed choices are
    // still there if it is called again.
    isChange_ = true;
}

void MeasureConfigViewController::backAction() {
    StatusDataManager::sharedDataManager().setErrOrder(false);
    // Makes a later default reset keep the light source, observer, UV and result choices, while
    // the drying values may still be reset.
    isMeasureChanged_ = true;
}

void MeasureConfigViewController::helpAction() {
    app::HelpOperator::GotoHelpPage(kHelpPage, {});
}

// Resets the page unless the user has changed or committed something. Drying values go back to
// dryoption_, so after a change of printer setDryOptionDefault has to run first.
void MeasureConfigViewController::setDefaultValuesAndResource() {
    if (isChange_) {
        return;
    }
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    task.setPatchType(dryoption_.patchType);
    task.setFanMode(dryoption_.fanMode);
    task.setFanTime(dryoption_.fanTime);
    task.setFanDuty(dryoption_.fanDuty);
    task.setDryPosition(dryoption_.fanDryPos);
    task.setTotalDryTime(dryoption_.fanTotalTime);
    task.setNaturalDryTime(dryoption_.naturalTime);
    task.setApplyFanMaxTime(false);
    // In custom mode the mode button stays as chosen, although the sheet's values are reset below.
    if (!isCustomMode_) {
        dryModeGroup_->button(0)->setChecked(true);
        customConfigBtn_->setEnabled(false);
    }
    backToStandard();
    totalDryTimeField_->setText(TotalTimeStr());
    fanTimeStepper_->setValue(dryoption_.fanTime);
    fanTimeField_->setText(QString::number(dryoption_.fanTime));
    if (!isMeasureChanged_) {
        shortenChk_->setChecked(false);
        lightSourcePopup_->setCurrentIndex(0);
        observerPopup_->setCurrentIndex(0);
        uvCutPopup_->setCurrentIndex(1);
        labChk_->setChecked(true);
        xyzChk_->setChecked(false);
    }
}

void MeasureConfigViewController::setInitializedResource() {
    // The flags are cleared first, because any one of them would make the reset below skip all or
    // part of its work.
    isChange_ = false;
    isCustomMode_ = false;
    isMeasureChanged_ = false;
    setDefaultValuesAndResource();
}

// Loads a saved task into the page. A missing key leaves its widget as it is, and a menu index
// outside the menu is ignored. The drying mode is applied last, because selecting it depends on
// the values filled in before.
void MeasureConfigViewController::setAllResourceFromHistory(const QVariantMap& d) {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    auto has = [&d](const char* key) { return d.contains(key); };
    if (has("kT_EnvMode")) {
        if (QAbstractButton* b = dryModeGroup_->button(d.value("kT_EnvMode").toInt())) {
            b->setChecked(true);
        }
    }
    if (has("kT_PatchLong")) {
        const int tag = d.value("kT_PatchLong").toBool() ? 1 : 0;
        patchSizeGroup_->button(tag)->setChecked(true);
        task.setPatchType(tag);
    }
    if (has("kT_UseDryFan")) {
        setDryResourceEnable(d.value("kT_UseDryFan").toBool());
    }
    if (has("kT_FanTime")) {
        const uint32_t v = d.value("kT_FanTime").toUInt();
        fanTimeStepper_->setValue(v);
        fanTimeField_->setText(QString::number(v));
        task.setFanTime(v);
    }
    if (has("kT_ApplyFanMaxTime")) {
        const bool v = d.value("kT_ApplyFanMaxTime").toBool();
        shortenChk_->setChecked(v);
        sheetShortenChk_->setChecked(v);
        task.setApplyFanMaxTime(v);
    }
    if (has("kT_FanDuty")) {
        const qint64 v = d.value("kT_FanDuty").toLongLong();
        // Compared as a 64-bit number before the cast to int, so an oversized value cannot wrap
        // round into a valid index.
        if (v >= 0 && v < windPopup_->count()) {
            windPopup_->setCurrentIndex(int(v));
        }
    }
    if (has("kT_NaturalTime")) {
        const qint64 s = std::max<qint64>(0, d.value("kT_NaturalTime").toLongLong());
        const qint64 h = s / 3600;
        const qint64 m = s % 3600 / 60;
        hourField_->setText(QString::number(h));
        minField_->setText(QString::number(m));
        // Stored from the hours and minutes shown, so that task and fields agree: 3725 seconds
        // appear as 1 and 2 and are stored as 3720.
        task.setNaturalDryTime(uint32_t(h * 3600 + m * 60));
    }
    if (has("kT_DryPerChart")) {
        perChartChk_->setChecked(d.value("kT_DryPerChart").toBool());
    }
    if (has("kT_DryPos")) {
        if (QAbstractButton* b = dryPosGroup_->button(d.value("kT_DryPos").toInt())) {
            b->setChecked(true);
        }
    }
    if (has("kT_Light")) {
        const qint64 v = d.value("kT_Light").toLongLong();
        if (v >= 1 && v <= lightSourcePopup_->count()) {
            lightSourcePopup_->setCurrentIndex(int(v - 1));
        }
    }
    if (has("kT_Degree")) {
        const qint64 v = d.value("kT_Degree").toLongLong();
        if (v >= 0 && v < observerPopup_->count()) {
            observerPopup_->setCurrentIndex(int(v));
        }
    }
    if (has("kT_Uvcut")) {
        uvCutPopup_->setCurrentIndex(d.value("kT_Uvcut").toBool() ? 0 : 1);
    }
    if (has("kT_ResultApplyLab")) {
        labChk_->setChecked(d.value("kT_ResultApplyLab").toBool());
    }
    if (has("kT_ResultApplyXyz")) {
        xyzChk_->setChecked(d.value("kT_ResultApplyXyz").toBool());
    }
    // Has to be set before selectDryMode, which would otherwise reset the record's patch type, and
    // which clears the flag again.
    isHistory_ = true;
    const int tag = dryModeTag();
    selectDryMode(tag);
    if (tag == 1) {
        // Turns the widgets just filled into the stored custom option, without which nextAction
        // would use an older one or the standard. Values outside the printer's limits bring up the
        // same warning as in the sheet and store nothing.
        setCustomMode(false);
    }
}

} // namespace orv::wizard
