/*
 * Shows what the registry holds about the selected printer in a read-only dialog and lets the user
 * change its Delta E threshold in a second dialog. The constructor builds both windows with most
 * captions empty. setViewItems then asks TaskManager for the printer id, chooses icon and message
 * from the list state and status code, and fills or clears the fields. A threshold change runs
 * from showDeltaEPanel, which remembers the text it displayed, to deltaEToPrinter, which checks
 * the input and starts a SetDeltaE job.
 */
#include "consolva_ui/cv_printer_detail.h"
#include "consolva_ui/cv_view_support.h"

#include "consolva_ui/cv_app_state.h"

#include "ac_dvk_operator.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_text_fields.h"
#include "ac_user_interaction.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

namespace orv::consolva {
namespace {

QString text(const char* key) {
    return app::localizedString(QString::fromLatin1(key));
}

QPushButton* button(QWidget* parent, const char* name, const QString& title) {
    auto* b = new QPushButton(title, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a QDialog an auto-default button takes over the Enter key when it gets the focus. With
    // that off, Enter keeps going to the button marked with setDefault.
    b->setAutoDefault(false);
    return b;
}

QLabel* label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The status dictionary's detail code top byte.
constexpr uint32_t kDetailClassMask = 0xFF000000u;
// These are compared with the masked code, so the lower 24 bits do not matter: 0x03000012 is
// reduced to 0x03000000 and counts as an error.
constexpr uint32_t kDetailWarning = 0x01000000u;
constexpr uint32_t kDetailError = 0x03000000u;
constexpr uint32_t kDetailFatal = 0x04000000u;

} // namespace

// Reads a threshold as whole hundredths without floating point: "2.35" gives 235, "2.3" gives 230,
// "2" and "2." give 200. Empty text, a sign, a comma or a third decimal gives nullopt.
std::optional<int32_t> thresholdHundredths(const QString& value) {
    // Six integer digits at most keep the largest result at 999999 * 100 + 99 = 99999999, which
    // fits in int32_t.
    static const QRegularExpression re(QStringLiteral(R"(^([0-9]{1,6})(?:\.([0-9]{0,2}))?$)"));
    const auto m = re.match(value);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // An absent decimal group is captured as an empty string, so the loop adds two zeros. Without
    // the padding the "3" of "2.3" would count as 3 hundredths instead of 30.
    QString decimals = m.captured(2);
    while (decimals.size() < 2) {
        decimals += QLatin1Char('0');
    }
    return m.captured(1).toInt() * 100 + decimals.toInt();
}

PrinterDetailController::PrinterDetailController(QVCAPrinterManager& registry,
                                                 DVKThreadProcs& procs, QWidget* parent)
    : QDialog(parent), registry_(registry), procs_(procs) {
    buildSheet();
    buildDeltaEPanel();
}

// deltaEPanel_ has no parent, so Qt does not delete it together with this dialog.
PrinterDetailController::~PrinterDetailController() {
    delete deltaEPanel_;
}

// Creates the widgets as children of this dialog, which therefore owns them. The label names are
// the keys that setLabelItems looks up, so a name changed here must change in its table too, odd
// spelling included.
void PrinterDetailController::buildSheet() {
    setObjectName(QStringLiteral("oPrinterDetailPanel"));
    icon_ = label(this, "oIconImgeView");
    icon_->setFixedSize(32, 32);
    message_ = new QPlainTextEdit(this);
    message_->setObjectName(QStringLiteral("oMeesageTextView"));
    message_->setReadOnly(true);
    message_->setMaximumHeight(60);

    auto* form = new QFormLayout;
    // Adds one caption and value row and returns the value field. The order of these calls is the
    // order of the rows on screen.
    auto field = [this, form](const char* name, const char* labelName) {
        auto* f = new QLineEdit(this);
        f->setObjectName(QString::fromLatin1(name));
        f->setReadOnly(true);
        form->addRow(label(this, labelName), f);
        return f;
    };
    // A row made of a single widget spans both form columns, which sets a heading apart from the
    // value rows.
    auto heading = [this, form](const char* name) { form->addRow(label(this, name)); };
    heading("oPrinterLabel");
    printerName_ = field("oPrinterNameTxtField", "oPrinterNameLabel");
    deviceName_ = field("oDeviceNameTxtField", "oDeviceNameLabel");
    portName_ = field("oPortNameTxtField", "oPortNameLabel");
    location_ = field("oPrinterLocationTxtField", "oPrinterLocationLabel");
    firmware_ = field("oFirmVersionTxtField", "oFirmVersionLabel");
    serial_ = field("oSerialTxtField", "oSerialLabel");
    guidance_ = field("oCalibGuidanceTxtField", "oCalibGuidanceLabel");
    unitAvailable_ = field("oSpectroAvailableTxtField", "oSpectroAvailableLabel");
    heading("oSpectroUnitLabel");
    unitSerial_ = field("oUnitSerialTxtField", "oUnitSerialLabel");
    whiteTile_ = field("oWhiteTileSerialTxtField", "oWhiteTileSerialLabel");
    unitFirmware_ = field("oUnitFirmTxtField", "oUnitFirmLabel");
    lamp_ = field("oLampTimeTxtField", "oLampTimeLabel");
    backing_ = field("oBackingTxtField", "oBackingLabel");
    heading("oColorCheckLabel");
    threshold_ = field("oDeltaEThresoldTxtField", "oDeltaEThresoldLabel");

    closeBtn_ = button(this, "oCloseBtn", {});
    pmBtn_ = button(this, "oPMLaunchBtn", {});
    colorCheckBtn_ = button(this, "oColorCheckBtn", {});
    auto* help = button(this, "oHelpBtn", QStringLiteral("?"));
    closeBtn_->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(icon_, 0, Qt::AlignTop);
    auto* messageBox = new QVBoxLayout;
    messageBox->addWidget(label(this, "oMessageLabel"));
    messageBox->addWidget(message_);
    top->addLayout(messageBox);
    auto* thresholdRow = new QHBoxLayout;
    thresholdRow->addStretch();
    thresholdRow->addWidget(colorCheckBtn_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addWidget(pmBtn_);
    buttons->addStretch();
    buttons->addWidget(closeBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(form);
    layout->addLayout(thresholdRow);
    layout->addLayout(buttons);
    // Each call links one pair, giving the tab sequence close, colour check, help, PM launch.
    QWidget::setTabOrder(closeBtn_, colorCheckBtn_);
    QWidget::setTabOrder(colorCheckBtn_, help);
    QWidget::setTabOrder(help, pmBtn_);

    // Close goes through the overridden reject, the same path Escape takes, so both also close the
    // threshold panel and switch the menus.
    connect(closeBtn_, &QPushButton::clicked, this, &PrinterDetailController::reject);
    connect(pmBtn_, &QPushButton::clicked, this, &PrinterDetailController::launchPM);
    connect(colorCheckBtn_, &QPushButton::clicked, this, &PrinterDetailController::showDeltaEPanel);
    connect(help, &QPushButton::clicked, this, [] {
        app::HelpOperator::GotoHelpPage(QStringLiteral("about/abt000098036.html"), QString());
    });
}

void PrinterDetailController::buildDeltaEPanel() {
    // Created without a parent, so it is a window of its own. For the same reason findChild on
    // this dialog does not reach its labels, and showDeltaEPanel sets their texts itself.
    deltaEPanel_ = new QDialog;
    deltaEPanel_->setObjectName(QStringLiteral("oDeltaEPanel"));
    auto* explanation = label(deltaEPanel_, "oDeltaEExpLabel");
    explanation->setWordWrap(true);
    auto* fieldLabel = label(deltaEPanel_, "oDeltaELabel");
    deltaERange_ = label(deltaEPanel_, "oDeltaERangeLabel");
    deltaEStepper_ = new app::NumberStepper(deltaEPanel_);
    // One step is ten hundredths, matching the single decimal that displayDeltaEValue leaves in
    // the text.
    deltaEStepper_->setSingleStep(0.1);
    deltaEField_ = deltaEStepper_->field();
    deltaEField_->setObjectName(QStringLiteral("oDeltaETxtField"));
    deltaEField_->setFormat(QStringLiteral("#.0"), 3, 1);
    auto* ok = button(deltaEPanel_, "oDeltaEOKBtn", {});
    auto* cancel = button(deltaEPanel_, "oDeltaECancelBtn", {});
    ok->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(fieldLabel);
    row->addWidget(deltaEStepper_);
    row->addWidget(deltaERange_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(deltaEPanel_);
    layout->addWidget(explanation);
    layout->addLayout(row);
    layout->addLayout(buttons);
    QWidget::setTabOrder(deltaEStepper_, ok);
    QWidget::setTabOrder(ok, cancel);

    connect(ok, &QPushButton::clicked, this, &PrinterDetailController::deltaEToPrinter);
    connect(cancel, &QPushButton::clicked, this, &PrinterDetailController::closeDeltaEPanel);
    // The signal comes both from Escape and from done(Rejected) in closeDeltaEPanel, so either way
    // of closing makes the detail dialog the active window again.
    connect(deltaEPanel_, &QDialog::rejected, this, [this] { activateWindow(); });
}

// Fetches the captions again at each setViewItems call. Labels are found by object name because
// buildSheet keeps no pointers to them; a name that is not found is skipped and its label stays
// empty.
void PrinterDetailController::setLabelItems() {
    setWindowTitle(text("WID013"));
    struct Title {
        const char* name;
        const char* key;
    };
    static const Title kTitles[] = {
        {"oPrinterLabel", "WID031"},          {"oPrinterNameLabel", "WID032"},
        {"oDeviceNameLabel", "WID033"},       {"oPortNameLabel", "WID034"},
        {"oPrinterLocationLabel", "WID035"},  {"oFirmVersionLabel", "WID036"},
        {"oSerialLabel", "WID037"},           {"oCalibGuidanceLabel", "WID601"},
        {"oSpectroAvailableLabel", "WID040"}, {"oSpectroUnitLabel", "WID043"},
        {"oUnitSerialLabel", "WID037"},       {"oWhiteTileSerialLabel", "WID044"},
        {"oUnitFirmLabel", "WID045"},         {"oLampTimeLabel", "WID049"},
        {"oBackingLabel", "WID050"},          {"oColorCheckLabel", "WID053"},
        {"oDeltaEThresoldLabel", "WID054"},   {"oMessageLabel", "WID056"},
    };
    for (const Title& t : kTitles) {
        if (auto* l = findChild<QLabel*>(QString::fromLatin1(t.name))) {
            l->setText(text(t.key));
        }
    }
    colorCheckBtn_->setText(text("WID055"));
    pmBtn_->setText(text("WID016"));
    closeBtn_->setText(text("WID004"));
}

// Null removes the icon. The image name is also stored as a property, since the pixmap itself
// comes from the widget style and does not tell which name was asked for.
void PrinterDetailController::setIcon(const char* imageName) {
    icon_->setProperty("imageName", imageName ? QString::fromLatin1(imageName) : QString());
    if (!imageName) {
        icon_->clear();
        return;
    }
    // QByteArray compares the characters, not the pointers. A name other than "Error.png" gets the
    // warning symbol.
    const bool error = QByteArray(imageName) == "Error.png";
    icon_->setPixmap(
        style()
            ->standardIcon(error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning)
            .pixmap(32, 32));
}

// Leaves out printerName_ and portName_, which setViewItems has already filled and which stay
// visible when the printer could not be read.
void PrinterDetailController::clearValues() {
    for (QLineEdit* f : {deviceName_, location_, firmware_, serial_, guidance_, unitAvailable_,
                         unitSerial_, whiteTile_, unitFirmware_, lamp_, backing_, threshold_}) {
        f->clear();
    }
}

// Refreshes the whole dialog for the current printer. The two names come from the caller and are
// shown as given, while the rest is looked up by the id from TaskManager, so both must refer to
// the same printer.
void PrinterDetailController::setViewItems(const QString& displayName, const QString& connectName,
                                           int32_t readResult) {
    const QString id = TaskManager::sharedManager().PrinterId();
    const QVariantMap status = registry_.PrinterStatusCodeDict(id);
    const int32_t listState = registry_.PrinterListState(id);
    // A first setting from the list state; the failure branch and setBasicInformations below can
    // replace it.
    colorCheckBtn_->setEnabled(listState == kListStateRead);
    printerName_->setText(displayName);
    portName_->setText(registry_.connectionType(id) == QLatin1String(kPM_ConTypeNameUSB)
                           ? text("WID726")
                           : connectName);
    // Set to true first, so that a false left from an earlier printer does not persist. Two of the
    // list states below set it back to false.
    setPrintMonitorButtonState(pmBtn_, true);

    // An empty status dictionary is treated like a failed read, because there is no detail code to
    // judge the printer by.
    if (readResult == kProcConnectError || readResult == kProcNotAttempted || status.isEmpty()) {
        setIcon("Error.png");
        // The general message, used unless the list state names an address problem. Another device
        // in the printer's place keeps this text and only loses the PM button.
        const char* key = "WID057";
        if (listState == kListStateOtherDevice) {
            setPrintMonitorButtonState(pmBtn_, false);
        } else if (listState == kListStateNoAddress) {
            key = "WID772";
        } else if (listState == kListStateNotIPv6Address) {
            key = "WID780";
            setPrintMonitorButtonState(pmBtn_, false);
        }
        message_->setPlainText(text(key));
        // Without this the values of the printer shown before would remain next to the error
        // message.
        clearValues();
        colorCheckBtn_->setEnabled(false);
    } else {
        const uint32_t detail = status.value(kPM_StatusDetailKey).toUInt() & kDetailClassMask;
        // Errors and fatal errors share one message. A class that is neither of these nor a
        // warning, such as 0x00 or 0x02, falls to the last branch and shows no icon or text.
        if (detail == kDetailError || detail == kDetailFatal) {
            setIcon("Error.png");
            message_->setPlainText(text("WID058"));
        } else if (detail == kDetailWarning) {
            setIcon("Warning.png");
            QString m = text("WID059");
            // The extra warning is added as a second line, and only within the warning class.
            if (status.value(kPM_StatusonExtWarnKey).toBool()) {
                m += QLatin1Char('\n') + text("WID401");
            }
            message_->setPlainText(m);
        } else {
            setIcon(nullptr);
            message_->clear();
        }
        // These run after an error or warning status too, since the registry data can still be
        // shown then.
        setBasicInformations(id);
        setCalibrationNotify(id);
        setSensorInfomations(id);
        setDeltaEThresoldValue(id);
    }
    setLabelItems();
    closeBtn_->setFocus();
}

// Fills the general fields, or clears them when the registry has no basic information. In the
// empty case the colour check button keeps the state setViewItems gave it.
void PrinterDetailController::setBasicInformations(const QString& id) {
    const QVariantMap basic = registry_.PrinterBasicInformation(id);
    if (basic.isEmpty()) {
        for (QLineEdit* f : {deviceName_, location_, firmware_, serial_, unitAvailable_}) {
            f->clear();
        }
        return;
    }
    deviceName_->setText(basic.value(kPM_PbModelKey).toString());
    location_->setText(basic.value(kPM_PbLocationkey).toString());
    firmware_->setText(basic.value(kPM_PbFirmStringKey).toString());
    serial_->setText(basic.value(kPM_PbSerialKey).toString());
    const bool unit = basic.value(kPM_PbUnitKey).toBool();
    // Replaces the choice made from the list state: once basic information exists, the unit flag
    // alone decides.
    colorCheckBtn_->setEnabled(unit);
    unitAvailable_->setText(text(unit ? "WID041" : "WID042"));
}

// Looks up the calibration of the media type now loaded and turns its "notify_" flag into one of
// two texts. With no calibration record the field is left blank rather than showing either text.
void PrinterDetailController::setCalibrationNotify(const QString& id) {
    const auto calibration = registry_.PrinterCalibrationInformationWithMediaType(
        registry_.PrinterLoadedMediaTypeEx(id), id);
    if (!calibration) {
        guidance_->clear();
        return;
    }
    guidance_->setText(
        text(calibration->value(QStringLiteral("notify_")).toBool() ? "WID602" : "WID603"));
}

void PrinterDetailController::setSensorInfomations(const QString& id) {
    const QVariantMap sensor = registry_.PrinterSensorInformation(id);
    // Both conditions are needed: sensor data for a printer that reports no spectrophotometer is
    // not shown, and all five fields become empty.
    const bool shown = !sensor.isEmpty() && registry_.PrinterHasSpectroPhotoMeter(id);
    unitSerial_->setText(shown ? sensor.value(kPM_SenSerialKey).toString() : QString());
    whiteTile_->setText(shown ? sensor.value(kPM_SenWtileKey).toString() : QString());
    unitFirmware_->setText(shown ? sensor.value(kPM_SenFirmStringKey).toString() : QString());
    lamp_->setText(shown ? sensor.value(kPM_SenLampngKey).toString() : QString());
    backing_->setText(shown ? sensor.value(kPM_SenBackingKey).toString() : QString());
}

// Passes false for the default, so a threshold that is not stored appears blank here instead of as
// 2.0.
void PrinterDetailController::setDeltaEThresoldValue(const QString& id) {
    threshold_->setText(registry_.PrinterHasSpectroPhotoMeter(id) ? displayDeltaEValue(id, false)
                                                                  : QString());
}

// Returns the stored threshold text without its last character, so "2.35" becomes "2.3". With no
// stored threshold the result is "2.0" if retDefault is set, otherwise empty.
QString PrinterDetailController::displayDeltaEValue(const QString& printerId,
                                                    bool retDefault) const {
    const QVariantMap deltaE = registry_.PrinterDeltaeInformation(printerId);
    QString value;
    if (deltaE.contains(kPM_DeltaeThresoldKey)) {
        value = deltaE.value(kPM_DeltaeThresoldKey).toString();
    } else {
        // Both substitutes carry one extra character for the chop below: "2.00" ends as "2.0" and
        // the single space as an empty string.
        value = retDefault ? QStringLiteral("2.00") : QStringLiteral(" ");
    }
    value.chop(1);
    return value;
}

// Prepares the threshold panel and runs it modally. It needs a Delta E dictionary from the
// registry, because deltaEToPrinter sends a changed copy of that dictionary.
void PrinterDetailController::showDeltaEPanel() {
    const QString id = TaskManager::sharedManager().PrinterId();
    if (registry_.PrinterDeltaeInformation(id).isEmpty()) {
        deltaEError();
        return;
    }
    const app::ExternalParamManager settings;
    // The limits are in hundredths: 150 is shown as "1.5" in the range text and passed to the
    // stepper as 1.5.
    const int32_t min = settings.deltaEThresoldMin();
    const int32_t max = settings.deltaEThresoldMax();
    deltaEPanel_->setWindowTitle(text("WID063"));
    deltaEPanel_->findChild<QLabel*>(QStringLiteral("oDeltaEExpLabel"))->setText(text("WID064"));
    deltaEPanel_->findChild<QLabel*>(QStringLiteral("oDeltaELabel"))->setText(text("WID065"));
    deltaERange_->setText(
        formatLocalized("WID631", {QString(), QString::number(double(float(min) / 100.0f), 'f', 1),
                                   QString::number(double(float(max) / 100.0f), 'f', 1)}));
    deltaEPanel_->findChild<QPushButton*>(QStringLiteral("oDeltaECancelBtn"))
        ->setText(text("WID008"));
    deltaEPanel_->findChild<QPushButton*>(QStringLiteral("oDeltaEOKBtn"))->setText(text("WID004"));
    deltaEStepper_->setRange(double(min) / 100.0, double(max) / 100.0);
    // Kept so that deltaEToPrinter can tell an edited field from an untouched one. It must be the
    // same text that goes into the field.
    shownThreshold_ = displayDeltaEValue(id, true);
    deltaEField_->setText(shownThreshold_);
    deltaEField_->setStepperValue(shownThreshold_);
    deltaEField_->setFocus();
    deltaEPanel_->setWindowModality(Qt::ApplicationModal);
    // Blocks until the panel is closed, so texts, range and value have to be set before this call.
    deltaEPanel_->exec();
}

bool PrinterDetailController::checkDeltaEValue() const {
    // Whole hundredths on both sides: no rounding of a float decides it.
    const auto value = thresholdHundredths(deltaEField_->formmatedStringValue());
    const app::ExternalParamManager settings;
    // Both limits are allowed values. Text that could not be parsed fails at the first test,
    // before the optional is dereferenced.
    return value && *value >= settings.deltaEThresoldMin() &&
           *value <= settings.deltaEThresoldMax();
}

// Handles OK in three ways: unchanged text just closes the panel, a bad value warns and leaves it
// open for correction, and a good value closes it and starts the job.
void PrinterDetailController::deltaEToPrinter() {
    if (deltaEField_->text() == shownThreshold_) {
        // Nothing edited: a stored value with two decimals (2.35 shown as
        // 2.3) must not be rewritten from its shortened form.
        closeDeltaEPanel();
        return;
    }
    if (!checkDeltaEValue()) {
        app::ErrorMessageDialog::displayErrorMessage(text("WID615"), app::kDialogWarning);
        deltaEField_->setFocus();
        return;
    }
    closeDeltaEPanel();
    const QString id = TaskManager::sharedManager().PrinterId();
    // Starts from the full dictionary so that the other Delta E entries are sent along unchanged.
    QVariantMap deltaE = registry_.PrinterDeltaeInformation(id);
    // The appended zero restores the second decimal that displayDeltaEValue cuts off: "2.4" is
    // sent as "2.40" and later shown as "2.4" again.
    deltaE.insert(kPM_DeltaeThresoldKey, deltaEField_->formmatedStringValue() + QLatin1Char('0'));
    auto data = deviceProcData(procs_, id, this, true, deltaE);
    if (!data) {
        deltaEError();
        return;
    }
    procs_.start(DVKThreadProcs::Procedure::SetDeltaE, std::move(data));
}

// Can be called whether or not the panel is open; reject relies on that. done ends the exec loop
// in showDeltaEPanel and emits rejected, which a plain hide would not do.
void PrinterDetailController::closeDeltaEPanel() {
    if (deltaEPanel_->isVisible()) {
        deltaEPanel_->done(QDialog::Rejected);
    }
    deltaEPanel_->hide();
    raise();
    update();
}

// Reads only the threshold again and leaves the other fields as they are.
void PrinterDetailController::updateDeltaEValue() {
    setDeltaEThresoldValue(TaskManager::sharedManager().PrinterId());
}

// Shared by two failures: no Delta E dictionary when the panel is requested, and no job data when
// the new value is to be sent.
void PrinterDetailController::deltaEError() {
    app::ErrorMessageDialog::displayErrorMessage(text("WID067"), app::kDialogCritical);
}

void PrinterDetailController::setBtnStateOnDisablePrinter() {
    if (delegate_) {
        delegate_->setBtnStateOnDisablePrinter();
    }
}

// The panel goes first, since it is a separate window and would not disappear with this one. The
// menus are switched on last, after the dialog has closed.
void PrinterDetailController::reject() {
    closeDeltaEPanel();
    QDialog::reject();
    StatusManager::sharedManager().setAllMenusSataus(true);
}

// Passes the printer's connection data to the operator, launches the monitor and then deactivates
// this application. Without an operator nothing happens.
void PrinterDetailController::launchPM() {
    const QString id = TaskManager::sharedManager().PrinterId();
    auto op = app::DVKOperator::create();
    if (!op) {
        return;
    }
    // The struct below takes bare pointers into these byte arrays, so they must stay alive as
    // named locals until createPrinterAddress returns.
    const QByteArray type = registry_.connectionType(id).toUtf8();
    const QByteArray object = registry_.printerObjectName(id).toUtf8();
    const QByteArray serial = registry_.printerSerialNumber(id).toUtf8();
    // Only a system connection has a URI and a queue name. For other types the URI pointer is null
    // and the queue string is empty.
    const bool system = type == kPM_ConTypeNameSystem;
    const QByteArray uri = system ? registry_.printerUri(id).toUtf8() : QByteArray();
    const std::string queue =
        system ? registry_.systemPrinterName(id).toStdString() : std::string();
    const s_prnConnectionInfo info{type.constData(), object.constData(), serial.constData(),
                                   system ? uri.constData() : nullptr};
    op->createPrinterAddress(&info);
    op->launchValkore(queue);
    app::deactivateApplication();
}

} // namespace orv::consolva
