// The calibration detail sheet: the last calibration and the last colour
// check of one medium of the selected printer, from one of the registry's
// calibration dictionaries. It only displays; closing it turns the
// console's menus back on.
#pragma once

#include "consolva_ui/cv_view_context.h"

#include <QDialog>
#include <QVariantMap>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace orv::consolva {

class CalibrationDetailViewController : public QDialog {
    Q_OBJECT
public:
    explicit CalibrationDetailViewController(const ConsoleViewContext& context,
                                             QWidget* parent = nullptr);

    // Fills every field from `calibration` (registry keys); `commonMedia` is
    // the name of the medium whose calibration this one shares.
    void setViewItems(const QVariantMap& calibration, const QString& commonMedia);
    // Shows the sheet over `window` (window-modal, not waited for).
    void showPanel(QWidget* window);
    void closeCalibrationDetailPanel();
    void openHelp();

private:
    void setCalibrationInfoFromDictionary(const QVariantMap& calibration,
                                          const QString& commonMedia);
    void setColorCheckFromDictionary(const QVariantMap& calibration);
    void reject() override; // the close box closes like the button

    ConsoleViewContext context_;
    QLineEdit* paperKind_ = nullptr;
    QLineEdit* calibType_ = nullptr;
    QLineEdit* calibPattern_ = nullptr;
    QLineEdit* calibMedia_ = nullptr;
    QLineEdit* calibDate_ = nullptr;
    QLineEdit* calibBacking_ = nullptr;
    QLineEdit* calibTime_ = nullptr;
    QProgressBar* oCalibTimeLevel_ = nullptr;
    QLineEdit* cchkPattern_ = nullptr;
    QLineEdit* cchkDate_ = nullptr;
    QLineEdit* cchkBacking_ = nullptr;
    QLineEdit* cchkThreshold_ = nullptr;
    QLineEdit* cchkDeltaE_ = nullptr;
};

} // namespace orv::consolva
