/*
 * A modeless dialog with tabs for the unit, the completion sounds and the drying time. Showing it
 * loads the stored values into the widgets, the standard buttons put default values there, and
 * nothing is stored until the dialog closes. closeEvent runs closePanel, which stores the lot
 * through setAllPreferences and then calls the delegate; a drying time out of range keeps the
 * dialog open. The sound rows share one tag from 0 to 3, which indexes their names, widgets and
 * paths alike.
 */
#include "consolva_ui/cv_preferences.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_text_fields.h"
#include "ac_user_interaction.h"
#include "rg_printer_manager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <climits>

namespace orv::consolva {
namespace {

using app::localizedString;

QString text(const char* key) {
    return localizedString(QLatin1String(key));
}

// Outlet names and titles of the four notify rows, by tag.
struct RowNames {
    const char* check;
    const char* field;
    const char* browse;
    const char* test;
    const char* title;
};
// The order is that of the tags: colour check, calibration, measurement, verification. fillNotify
// lists its paths and switches in the same order, so a change here must be made there too.
constexpr RowNames kRowNames[4] = {
    {"oColorCheckChkBtn", "oColorCheckTxtField", "oRefColorCheckBtn", "oTestColorCheckBtn",
     "WID075"},
    {"oCalibChkBtn", "oCalibTxtField", "oRefCalibrationBtn", "oTestCalibrationBtn", "WID076"},
    {"oMeasureChkBtn", "oMeasureTxtField", "oRefMeasureBtn", "oTestMeasureBtn", "WID077"},
    {"oColorVerifyChkBtn", "oColorVerifyTxtField", "oRefVerifyBtn", "oTestVerifyBtn", "WID078"},
};

// Room for a sound's file name before the field grows with a longer one.
constexpr int kSoundNameCharacters = 16;

// These positions must match the order of the addTab calls in the constructor; focusTab and
// setAllPreferences pick tabs by them.
constexpr int kUnitTab = 0;
constexpr int kNotifyTab = 1;
constexpr int kMeasureTab = 2;

QPushButton* standardButton(const char* name, QWidget* parent) {
    auto* b = new QPushButton(text("WID073"), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

PreferenceViewController::PreferenceViewController(QWidget* parent)
    : QDialog(parent), tabs_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("oPrefPanel"));
    setWindowTitle(text("WID068"));
    setModal(false);
    tabs_->setObjectName(QStringLiteral("oPrefTabView"));
    // The panel carries no size tab: the custom paper size is the wizard's.
    tabs_->addTab(makeUnitTab(), text("WID070"));
    tabs_->widget(kUnitTab)->setProperty("identifier", QStringLiteral("t_unit"));
    tabs_->addTab(makeNotifyTab(), text("WID074"));
    tabs_->widget(kNotifyTab)->setProperty("identifier", QStringLiteral("t_notify"));
    tabs_->addTab(makeMeasureTab(), text("WID402"));
    tabs_->widget(kMeasureTab)->setProperty("identifier", QStringLiteral("t_measure"));
    // Connected only after the tabs are in. Adding the first one already changes the current tab,
    // and focusTab would then reach for widgets that do not exist yet.
    connect(tabs_, &QTabWidget::currentChanged, this, &PreferenceViewController::focusTab);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    // No tab change reaches focusTab for the first tab, so its focus is set by hand.
    mmRadio_->setFocus();
}

QWidget* PreferenceViewController::makeUnitTab() {
    // Made without a parent; addTab in the constructor takes the page over.
    auto* tab = new QWidget;
    auto* radio = new QWidget(tab);
    radio->setObjectName(QStringLiteral("oUnitRadioBtn"));
    mmRadio_ = new QRadioButton(text("WID071"), radio);
    inchRadio_ = new QRadioButton(text("WID072"), radio);
    auto* group = new QButtonGroup(radio);
    group->addButton(mmRadio_, 0);
    group->addButton(inchRadio_, 1);
    auto* radioLayout = new QVBoxLayout(radio);
    radioLayout->addWidget(mmRadio_);
    radioLayout->addWidget(inchRadio_);
    auto* std = standardButton("oUnitStdBtn", tab);
    connect(std, &QPushButton::clicked, this, &PreferenceViewController::setStandardForUnit);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(radio);
    layout->addWidget(std, 0, Qt::AlignRight);
    layout->addStretch();
    return tab;
}

QWidget* PreferenceViewController::makeNotifyTab() {
    auto* tab = new QWidget;
    auto* grid = new QGridLayout(tab);
    // The tag is captured by value in each connection, so every row's buttons keep acting on their
    // own row after the loop has ended.
    for (int tag = 0; tag < 4; ++tag) {
        const RowNames& n = kRowNames[tag];
        Row& r = rows_[tag];
        r.check = new QCheckBox(text(n.title), tab);
        r.name = new QLineEdit(tab);
        r.name->setReadOnly(true);
        app::keepTextWhole(r.name, kSoundNameCharacters);
        r.browse = new QPushButton(text("WID079"), tab);
        r.test = new QPushButton(text("WID080"), tab);
        r.check->setObjectName(QLatin1String(n.check));
        r.name->setObjectName(QLatin1String(n.field));
        r.browse->setObjectName(QLatin1String(n.browse));
        r.test->setObjectName(QLatin1String(n.test));
        grid->addWidget(r.check, tag, 0);
        grid->addWidget(r.name, tag, 1);
        grid->addWidget(r.browse, tag, 2);
        grid->addWidget(r.test, tag, 3);
        connect(r.check, &QCheckBox::toggled, this, [this, tag] { setIsSound(tag); });
        connect(r.browse, &QPushButton::clicked, this, [this, tag] { openSoundFile(tag); });
        connect(r.test, &QPushButton::clicked, this, [this, tag] { playTestSound(tag); });
    }
    // The verification row is not offered: its values are never stored.
    const Row& verify = rows_[kVerifyRow];
    for (QWidget* w : {static_cast<QWidget*>(verify.check), static_cast<QWidget*>(verify.name),
                       static_cast<QWidget*>(verify.browse), static_cast<QWidget*>(verify.test)}) {
        w->hide();
    }
    auto* std = standardButton("oNotifyStdBtn", tab);
    connect(std, &QPushButton::clicked, this, &PreferenceViewController::setStandardForNotify);
    grid->addWidget(std, 4, 3);
    grid->setRowStretch(5, 1);
    return tab;
}

QWidget* PreferenceViewController::makeMeasureTab() {
    auto* tab = new QWidget;
    const app::ExternalParamManager params;
    // The limits are read once, when the dialog is built. The stepper, the range label and the
    // check in setAllPreferences all use these same two values.
    dryingMin_ = params.dryingFunMaxTimeMin();
    dryingMax_ = params.dryingFunMaxTimeMax();
    dryingStepper_ = new app::NumberStepper(tab);
    dryingStepper_->setRange(dryingMin_, dryingMax_);
    dryingField_ = dryingStepper_->field();
    dryingField_->setObjectName(QStringLiteral("oDryingTimeTxtField"));
    dryingField_->setFormat(QStringLiteral("#"), 3, 0);
    auto* range = new QLabel(
        formatLocalized("WID405", {QString::number(dryingMin_), QString::number(dryingMax_)}), tab);
    range->setObjectName(QStringLiteral("oDryingTimeRangeLabel"));
    auto* std = standardButton("oDryingStdBtn", tab);
    connect(std, &QPushButton::clicked, this, &PreferenceViewController::setStandardForMeasure);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(new QLabel(text("WID403"), tab));
    auto* explanation = new QLabel(text("WID404"), tab);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto* row = new QHBoxLayout;
    row->addWidget(dryingStepper_);
    row->addWidget(range);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(std, 0, Qt::AlignRight);
    layout->addStretch();
    return tab;
}

// Loads the stored values on each call, which replaces whatever the widgets held. To bring an open
// dialog forward with its edits intact, isPrefPanelShown is the one to call.
void PreferenceViewController::showPrefPanel() {
    setResourceFromPlist();
    show();
    raise();
    activateWindow();
}

// Raises the dialog if it is open and says whether it was; the values in it are left alone.
bool PreferenceViewController::isPrefPanelShown() {
    if (!isVisible()) {
        return false;
    }
    raise();
    activateWindow();
    return true;
}

// Passing false to the parameter getters asks for the values in use; the standard buttons pass
// true to get the defaults.
void PreferenceViewController::setResourceFromPlist() {
    const app::ExternalParamManager params;
    (params.isMiliUnitType(false) ? mmRadio_ : inchRadio_)->setChecked(true);
    fillNotify(false);
    dryingField_->setText(QString::number(params.dryingFunMaxTime(false)));
    // The stepper keeps a value of its own, so it is set along with the text; otherwise the next
    // step would start from the old number.
    dryingField_->setStepperValue(dryingField_->text());
}

// Fills the four rows, the hidden one included, with either the stored values or the defaults.
void PreferenceViewController::fillNotify(bool defaults) {
    const app::ExternalParamManager p;
    const std::array<std::string, 4> paths = {
        p.wavFilePathForColorCheck(defaults), p.wavFilePathForCalibration(defaults),
        p.wavFilePathForMeasure(defaults), p.wavFilePathForVerify(defaults)};
    const std::array<bool, 4> on = {
        p.isCompleateNotifyForColorCheck(defaults), p.isCompleateNotifyForCalibration(defaults),
        p.isCompleateNotifyForMeasure(defaults), p.isCompleateNotifyForVerify(defaults)};
    for (int tag = 0; tag < 4; ++tag) {
        showSoundPath(tag, QString::fromStdString(paths[tag]));
        rows_[tag].check->setChecked(on[tag]);
        // toggled is emitted only when the state really changes, so the buttons of a row that
        // keeps its state are brought into line here.
        setIsSound(tag);
    }
}

// The field shows just the file name, as done.wav for a path ending in sounds/done.wav. The full
// path is therefore kept apart, and playing and storing both use that.
void PreferenceViewController::showSoundPath(int tag, const QString& path) {
    soundPathArray_[tag] = path;
    rows_[tag].name->setText(QFileInfo(path).fileName());
}

QString PreferenceViewController::soundPath(int tag) const {
    return tag >= 0 && tag < 4 ? soundPathArray_[tag] : QString();
}

// Changes only the choice on screen; it is stored when the dialog closes, as with the other two
// standard buttons.
void PreferenceViewController::setStandardForUnit() {
    (app::ExternalParamManager().isMiliUnitType(true) ? mmRadio_ : inchRadio_)->setChecked(true);
}

void PreferenceViewController::setStandardForNotify() {
    fillNotify(true);
}

void PreferenceViewController::setStandardForMeasure() {
    dryingField_->setText(QString::number(app::ExternalParamManager().dryingFunMaxTime(true)));
    dryingField_->setStepperValue(dryingField_->text());
}

// The browse and test buttons follow the check box. The path stays in place when the box is
// cleared and is still stored.
void PreferenceViewController::setIsSound(int tag) {
    if (tag < 0 || tag > 3) {
        return;
    }
    const bool on = rows_[tag].check->isChecked();
    rows_[tag].browse->setEnabled(on);
    rows_[tag].test->setEnabled(on);
}

void PreferenceViewController::openSoundFile(int tag) {
    if (tag < 0 || tag > 3) {
        return;
    }
    QFileDialog panel(this);
    panel.setFileMode(QFileDialog::ExistingFile);
    QString chosen;
    // Cancelling, or accepting without a file, leaves the earlier sound in the row.
    if (app::runModalWithExts(panel, {QStringLiteral("wav")}, QString(), &chosen) ==
            QDialog::Accepted &&
        !chosen.isEmpty()) {
        showSoundPath(tag, chosen);
    }
}

void PreferenceViewController::playTestSound(int tag) {
    if (tag < 0 || tag > 3) {
        return;
    }
    // Plays the path now held for the row, so a newly chosen sound can be tried before it is
    // stored.
    if (!app::playSoundFile(soundPathArray_[tag])) {
        app::ErrorMessageDialog::displayErrorMessage(text("WID081"), app::kDialogInformational);
    }
}

// The drying time is checked before anything is written, so a refused value leaves all the stored
// settings untouched. The user is then taken to the field in question.
bool PreferenceViewController::setAllPreferences() {
    bool ok = false;
    const int drying = dryingField_->formmatedStringValue().toInt(&ok);
    const int value = ok ? drying : INT_MIN; // an empty field fails the range check
    // Both ends are allowed: with limits of 1 and 60, the values 1 and 60 pass while 0 and 61 are
    // refused.
    if (value < dryingMin_ || value > dryingMax_) {
        app::ErrorMessageDialog::displayErrorMessage(text("WID615"), app::kDialogWarning);
        tabs_->setCurrentIndex(kMeasureTab);
        dryingField_->setFocus();
        return false;
    }
    // The getters and setters go through a fresh manager object; only three rows are written,
    // because the verification row is not offered.
    const app::ExternalParamManager p;
    p.setIsMiliUnitType(mmRadio_->isChecked());
    p.setIsCompleateNotifyForCalibration(rows_[kCalibrationRow].check->isChecked());
    p.setIsCompleateNotifyForColorCheck(rows_[kColorCheckRow].check->isChecked());
    p.setIsCompleateNotifyForMeasure(rows_[kMeasureRow].check->isChecked());
    p.setWavFilePathForCalibration(soundPathArray_[kCalibrationRow].toStdString());
    p.setWavFilePathForColorCheck(soundPathArray_[kColorCheckRow].toStdString());
    p.setWavFilePathForMeasure(soundPathArray_[kMeasureRow].toStdString());
    p.setDryingFunMaxTime(value);
    return true;
}

// Returns whether the dialog may close. Without a delegate it may, and nothing is stored. With
// one, the delegate is called only after the values have been stored, so it can read the new ones.
bool PreferenceViewController::closePanel() {
    if (!delegate_) {
        return true;
    }
    if (!setAllPreferences()) {
        return false;
    }
    delegate_();
    return true;
}

void PreferenceViewController::closeEvent(QCloseEvent* event) {
    if (closePanel()) {
        event->accept();
    } else {
        // Ignoring the event keeps the dialog open, with the drying time field ready to be
        // corrected.
        event->ignore();
    }
}

// Puts the focus on the first control of the new tab; for the unit tab that is the button now
// checked. Any index other than the first two leads to the drying time field.
void PreferenceViewController::focusTab(int index) {
    QWidget* first = index == kUnitTab
                         ? static_cast<QWidget*>(mmRadio_->isChecked() ? mmRadio_ : inchRadio_)
                     : index == kNotifyTab ? static_cast<QWidget*>(rows_[kColorCheckRow].check)
                                           : static_cast<QWidget*>(dryingField_);
    first->setFocus();
}

} // namespace orv::consolva
