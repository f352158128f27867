// The printer detail sheet: what the console knows about the selected
// printer (names, connection, firmware, serial, calibration guidance, the
// spectrophotometer unit, the colour-check threshold) with an icon and a
// message for its state; from it the print monitor opens and the
// colour-check threshold is set on the printer.
#pragma once

#include "registry/rg_dvk_thread_procs.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orv::app {
class NumberStepper;
class OnlyNumberTextField;
} // namespace orv::app

namespace orv::consolva {

class QVCAPrinterManager;

// The threshold text in hundredths ("2.35" -> 235); nothing when it is not
// a number of at most two decimals.
std::optional<int32_t> thresholdHundredths(const QString& text);

class PrinterDetailController : public QDialog, public DVKThreadSender {
    Q_OBJECT
public:
    // `procs` writes the threshold on a worker thread.
    PrinterDetailController(QVCAPrinterManager& registry, DVKThreadProcs& procs,
                            QWidget* parent = nullptr);
    ~PrinterDetailController() override;

    void setdelegate(DVKThreadSender* delegate) { delegate_ = delegate; }
    // Fills the sheet for the selected printer from the registry; `readResult`
    // is the detail read's result (1 or 3: nothing fresh was read).
    void setViewItems(const QString& displayName, const QString& connectName, int32_t readResult);

    // The threshold as shown: the stored text without its last character
    // (2.50 -> 2.5); without a stored setting "2.00" minus its last
    // character when a default is asked for, else empty.
    QString displayDeltaEValue(const QString& printerId, bool retDefault) const;

    // Opens the threshold panel (modal); without a stored setting only the
    // "WID067" alert.
    void showDeltaEPanel();
    QDialog* deltaEPanel() const { return deltaEPanel_; }
    // The threshold panel's OK: checks the range and writes a changed value.
    void deltaEToPrinter();
    bool checkDeltaEValue() const;
    // Opens the print monitor for the selected printer.
    void launchPM();

    // Worker callbacks.
    void updateDeltaEValue() override;
    void deltaEError() override;
    void setBtnStateOnDisablePrinter() override;

protected:
    void reject() override; // the close box and Escape

private:
    void buildSheet();
    void buildDeltaEPanel();
    void setLabelItems();
    void setBasicInformations(const QString& id);
    void setCalibrationNotify(const QString& id);
    void setSensorInfomations(const QString& id);
    void setDeltaEThresoldValue(const QString& id);
    void clearValues();
    void setIcon(const char* imageName);
    void closeDeltaEPanel();

    QVCAPrinterManager& registry_;
    DVKThreadProcs& procs_;
    DVKThreadSender* delegate_ = nullptr;
    QString shownThreshold_; // the threshold field's text when the panel opened

    QLabel* icon_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    QLineEdit* printerName_ = nullptr;
    QLineEdit* deviceName_ = nullptr;
    QLineEdit* portName_ = nullptr;
    QLineEdit* location_ = nullptr;
    QLineEdit* firmware_ = nullptr;
    QLineEdit* serial_ = nullptr;
    QLineEdit* guidance_ = nullptr;
    QLineEdit* unitAvailable_ = nullptr;
    QLineEdit* unitSerial_ = nullptr;
    QLineEdit* whiteTile_ = nullptr;
    QLineEdit* unitFirmware_ = nullptr;
    QLineEdit* lamp_ = nullptr;
    QLineEdit* backing_ = nullptr;
    QLineEdit* threshold_ = nullptr;
    QPushButton* closeBtn_ = nullptr;
    QPushButton* pmBtn_ = nullptr;
    QPushButton* colorCheckBtn_ = nullptr;

    QDialog* deltaEPanel_ = nullptr;
    app::OnlyNumberTextField* deltaEField_ = nullptr;
    app::NumberStepper* deltaEStepper_ = nullptr;
    QLabel* deltaERange_ = nullptr;
};

} // namespace orv::consolva
