/*
 * Lets the user save the registered printers to an XML file or import them from one. Each
 * direction asks for a path first, leaves the registry alone if the user cancels, and then hands
 * the path to the registry, which does the file work.
 */
#include "consolva_ui/cv_printer_list_files.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_text_fields.h"
#include "rg_printer_manager.h"

#include <QFileDialog>

namespace orv::consolva {
namespace {

int64_t alert(const char* key, int32_t type) {
    return app::ErrorMessageDialog::displayErrorMessage(app::localizedString(QLatin1String(key)),
                                                        type);
}

} // namespace

// Pads with zeros so names sort by date: 7 March 2024 gives Lmx_QVCA_Printers_20240307.xml.
QString printerListFileName(const QDate& day) {
    return QStringLiteral("Lmx_QVCA_Printers_%1%2%3.xml")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

int writeExternalPrinterList(QVCAPrinterManager& registry, const QDate& today) {
    alert("WID757", app::kDialogInformational);
    QFileDialog panel;
    panel.setAcceptMode(QFileDialog::AcceptSave);
    QString chosen;
    if (app::runModalWithPath(panel, QString(), printerListFileName(today), &chosen) !=
            QDialog::Accepted ||
        chosen.isEmpty()) {
        // Cancelling returns -1 without a second alert; otherwise the registry's own result is
        // returned.
        return -1;
    }
    const int32_t result =
        registry.updateDataBase(registry.sortedPrinterIds(), nullptr, false, &chosen);
    alert(result == kRegistryOk ? "WID759" : "WID760",
          result == kRegistryOk ? app::kDialogInformational : app::kDialogCritical);
    return result;
}

bool readExternalPrinterList(QVCAPrinterManager& registry, RegistryDelegate* delegate) {
    QFileDialog panel;
    panel.setFileMode(QFileDialog::ExistingFile);
    QString chosen;
    if (app::runModalWithExts(panel, {QStringLiteral("xml")}, QString(), &chosen) !=
            QDialog::Accepted ||
        chosen.isEmpty()) {
        return false;
    }
    // Only the second button stops the import; another answer lets it go on.
    if (alert("WID761", app::kDialogQuestion) == app::kAlertSecondButtonReturn) {
        return false;
    }
    registry.importPrinters(chosen, delegate);
    // Means that the import was requested. Its result is not examined here.
    return true;
}

} // namespace orv::consolva
