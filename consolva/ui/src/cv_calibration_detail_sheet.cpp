/*
 * Shows one medium's calibration record read-only in a window-modal sheet: the paper, its
 * calibration and its colour check. The constructor builds the fields once; setViewItems fills
 * them from the record's map and showPanel opens the sheet. The type and result numbers in the map
 * decide which fields get a text and which are emptied, because the same fields serve one record
 * after another. Closing, by the button or by reject, runs through closeCalibrationDetailPanel,
 * which also calls the context's allMenus(true).
 */
#include "consolva_ui/cv_calibration_detail_sheet.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_string_utils.h"
#include "consolva_ui/cv_view_support.h"
#include "registry/rg_keys.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orv::consolva {

using app::localizedString;

namespace {

// A read-only value field whose text is cut at the end of the line.
QLineEdit* valueField(const char* name, QWidget* parent) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setReadOnly(true);
    f->setFrame(false);
    f->setMinimumWidth(220);
    return f;
}

void setTextColour(QLineEdit* field, const QColor& colour) {
    // Works on a copy of the field's palette and changes the text role alone, so the background
    // and selection colours stay as they were.
    QPalette p = field->palette();
    p.setColor(QPalette::Text, colour);
    field->setPalette(p);
}

} // namespace

CalibrationDetailViewController::CalibrationDetailViewController(const ConsoleViewContext& context,
                                                                 QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("oCalibInfoDetailPanel"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QFormLayout;
    paperKind_ = valueField("oPaperKindTxtField", this);
    top->addRow(widText("WID143"), paperKind_);
    layout->addLayout(top);

    auto* calib = new QGroupBox(widText("WID085"), this);
    calib->setObjectName(QStringLiteral("oCalibrationBox"));
    auto* cf = new QFormLayout(calib);
    calibType_ = valueField("oCalibTypeTxtField", calib);
    calibPattern_ = valueField("oCalibPatternSizeTxtField", calib);
    calibMedia_ = valueField("oCalibMediaTxtField", calib);
    calibDate_ = valueField("oCalibDateTxtField", calib);
    calibBacking_ = valueField("oCalibBackingTxtField", calib);
    calibTime_ = valueField("oCalibTimeTxtField", calib);
    calibTime_->hide(); // always empty: kept for the layout of the record
    oCalibTimeLevel_ = new QProgressBar(calib);
    oCalibTimeLevel_->setObjectName(QStringLiteral("oCalibTimeLevel"));
    oCalibTimeLevel_->setRange(0, 100);
    oCalibTimeLevel_->setTextVisible(false);
    cf->addRow(widText("WID144"), calibType_);
    cf->addRow(widText("WID147"), calibPattern_);
    cf->addRow(widText("WID148"), calibMedia_);
    cf->addRow(widText("WID149"), calibDate_);
    cf->addRow(widText("WID151"), calibBacking_);
    cf->addRow(widText("WID413"), oCalibTimeLevel_);
    layout->addWidget(calib);

    auto* cchk = new QGroupBox(widText("WID053"), this);
    cchk->setObjectName(QStringLiteral("oColorCheckBox"));
    auto* kf = new QFormLayout(cchk);
    cchkPattern_ = valueField("oCchkPatternSizeTxtField", cchk);
    cchkDate_ = valueField("oCchkDateTxtField", cchk);
    cchkBacking_ = valueField("oCchkBackingTxtField", cchk);
    cchkThreshold_ = valueField("oCchkDeltaEThrTxtField", cchk);
    cchkDeltaE_ = valueField("oCchkDeltaETxtField", cchk);
    kf->addRow(widText("WID147"), cchkPattern_);
    kf->addRow(widText("WID149"), cchkDate_);
    kf->addRow(widText("WID151"), cchkBacking_);
    kf->addRow(widText("WID152"), cchkThreshold_);
    kf->addRow(widText("WID065"), cchkDeltaE_);
    layout->addWidget(cchk);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("?"), this);
    help->setObjectName(QStringLiteral("oHelpBtn"));
    auto* close = new QPushButton(widText("WID004"), this);
    close->setObjectName(QStringLiteral("oCloseBtn"));
    // The default button answers the Return key, so the sheet can be dismissed without the mouse.
    close->setDefault(true);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The help button stands first in the row, but the Tab key is to go from the close button to
    // it.
    setTabOrder(close, help);
    connect(close, &QPushButton::clicked, this,
            &CalibrationDetailViewController::closeCalibrationDetailPanel);
    connect(help, &QPushButton::clicked, this, &CalibrationDetailViewController::openHelp);
}

void CalibrationDetailViewController::setViewItems(const QVariantMap& calibration,
                                                   const QString& commonMedia) {
    setWindowTitle(widText("WID412"));
    paperKind_->setText(calibration.value(kPM_CiPaperKindKey).toString());
    // Setting a text leaves the cursor at its end, which scrolls a long paper name so that its
    // beginning is hidden; position 0 brings the beginning back into view.
    paperKind_->setCursorPosition(0);
    setCalibrationInfoFromDictionary(calibration, commonMedia);
    setColorCheckFromDictionary(calibration);
}

void CalibrationDetailViewController::setCalibrationInfoFromDictionary(
    const QVariantMap& calibration, const QString& commonMedia) {
    calibTime_->clear();
    const int type = calibration.value(kPM_CiCalibTypeKey).toInt();
    const QString paperKind = calibration.value(kPM_CiPaperKindKey).toString();
    // Type 0 has no calibration to show. The fields and the bar are emptied before leaving, or the
    // values of the record shown before would remain.
    if (type == 0) {
        for (QLineEdit* f :
             {calibType_, calibPattern_, calibMedia_, calibDate_, calibBacking_, calibTime_}) {
            f->clear();
        }
        oCalibTimeLevel_->setValue(0);
        return;
    }
    const QString backing = calibration.value(kPM_CiCalibBackingkey).toString();
    // Types 1 and 2 differ only in the pattern text, and both show the backing and the record's
    // own paper. Types 3 and 4 have neither pattern nor backing, so those two fields are emptied.
    switch (type) {
    case 1:
    case 2:
        calibType_->setText(widText("WID145"));
        calibPattern_->setText(widText(type == 1 ? "WID131" : "WID115"));
        calibBacking_->setText(backing);
        calibMedia_->setText(paperKind);
        break;
    case 3:
    case 4:
        // The medium shown below depends on type and flag: a type 3 record with
        // kPM_CiIsCalibratedKey false shows commonMedia, with the flag true its own paper; type 4
        // shows its own paper whatever the flag says.
        calibType_->setText(widText("WID146"));
        calibPattern_->clear();
        calibBacking_->clear();
        // A multi-sensor calibration made on another medium is that medium's.
        calibMedia_->setText(type == 4 || calibration.value(kPM_CiIsCalibratedKey).toBool()
                                 ? paperKind
                                 : commonMedia);
        break;
    default:
        calibMedia_->clear();
        break;
    }
    calibDate_->setText(dateText(calibration.value(kPM_CiCalibDateKey)));
    const int dots = calibration.value(kPM_CiDotCountValueKey).toInt();
    // The bar falls as the dot count rises: 0 dots give 100, 30 give 70, and 100 or more give 0. A
    // record without a count reads as 0 and fills the bar; the clamp keeps the value inside the
    // range set in the constructor, since QProgressBar ignores values outside it.
    oCalibTimeLevel_->setValue(std::clamp(100 - dots, 0, 100));
}

void CalibrationDetailViewController::setColorCheckFromDictionary(const QVariantMap& calibration) {
    const int type = calibration.value(kPM_CiCchkTypeKey).toInt();
    bool checked = true;
    if (type == 1 || type == 2) {
        cchkPattern_->setText(widText(type == 1 ? "WID131" : "WID115"));
    } else if (type == 0 || type == 3 || type == 4) {
        // Types 0, 3 and 4 carry no colour check. The function does not return here, because the
        // remaining fields must first be emptied of an earlier record's values.
        cchkPattern_->clear();
        checked = false;
    }
    for (QLineEdit* f : {cchkDate_, cchkBacking_, cchkThreshold_, cchkDeltaE_}) {
        f->clear();
    }
    // Reset for each record: a flagged check turns this field red, and the colour would otherwise
    // carry over to the next medium.
    setTextColour(cchkDeltaE_, Qt::black);
    if (!checked) {
        return;
    }
    cchkDate_->setText(dateText(calibration.value(kPM_CiCchkDateKey)));
    const int result = calibration.value(kPM_CiCchkResultKey).toInt();
    // Results 0 and 5 have measured numbers to show; results 1 to 3 have a message instead. The
    // date is already set and stays in both cases.
    switch (result) {
    case 0:
    case 5: {
        cchkBacking_->setText(calibration.value(kPM_CiCchkBackingKey).toString());
        // Threshold and value are kept as the stored integers for the comparison below; the
        // formatted texts are only for display, so their rounding cannot affect it.
        const int threshold = calibration.value(kPM_CiCchkDeltaEThrKey).toInt();
        const int value = calibration.value(kPM_CiCchkDeltaEKey).toInt();
        cchkThreshold_->setText(app::stringWithHRMPDeltaEValue(threshold));
        const QString valueText = app::stringWithHRMPDeltaEValue(value);
        // The flag is tested before the numbers, so a flagged check is shown in red even when its
        // value lies within the threshold: value 20 against threshold 30 is still red.
        if (calibration.value(kPM_CiCchkExecGuidKey).toBool()) {
            setTextColour(cchkDeltaE_, Qt::red);
            cchkDeltaE_->setText(QStringLiteral("%1 %2").arg(valueText, widText("WID095")));
        } else if (value <= threshold) {
            cchkDeltaE_->setText(QStringLiteral("%1 %2").arg(valueText, widText("WID004")));
        } else {
            cchkDeltaE_->setText(widText("WID004"));
        }
        break;
    }
    case 1:
    case 2:
    case 3:
        // Takes back the pattern set above for types 1 and 2, as the message in the delta E field
        // replaces the whole measurement.
        cchkPattern_->clear();
        cchkDeltaE_->setText(widText(result == 1 ? "WID415" : result == 2 ? "WID416" : "WID417"));
        break;
    default:
        break;
    }
}

void CalibrationDetailViewController::showPanel(QWidget* window) {
    if (window && parentWidget() != window) {
        // setParent without flags would clear the window flags and embed the dialog in the window
        // as an ordinary child; handing over the present flags keeps it a dialog.
        setParent(window, windowFlags());
    }
    // Has to be set before the sheet is shown, because Qt does not apply a changed modality to a
    // window already visible.
    setWindowModality(Qt::WindowModal);
    findChild<QPushButton*>(QStringLiteral("oCloseBtn"))->setFocus();
    // Returns at once, unlike exec: the caller goes on running while the sheet is up, so what must
    // follow the closing cannot be placed after this call.
    open();
}

void CalibrationDetailViewController::closeCalibrationDetailPanel() {
    // Calls done directly and not reject, since reject is overridden to come back here and the two
    // would call each other without end.
    QDialog::done(QDialog::Accepted);
    context_.allMenus(true);
}

// The Escape key and the window's own close button arrive here. Without the override they would
// hide the sheet but skip the allMenus call.
void CalibrationDetailViewController::reject() {
    closeCalibrationDetailPanel();
}

void CalibrationDetailViewController::openHelp() {
    app::HelpOperator::GotoHelpPage(QStringLiteral("about/abt000098043.html"), QString());
}

} // namespace orv::consolva
