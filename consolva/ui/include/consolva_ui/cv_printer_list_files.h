// The printer-list submenu's files: the managed-printer list exported to a
// file of the user's choice and a list file imported into the registry.
#pragma once

#include <QDate>
#include <QString>

namespace orv::consolva {

class QVCAPrinterManager;
class RegistryDelegate;

// "Lmx_QVCA_Printers_YYYYMMDD.xml" for `day`.
QString printerListFileName(const QDate& day);

// Tells the user what the export holds, asks for the file and has the
// registry write the managed printers there (print-queue printers left out);
// the registry's result code, or -1 when the save panel was cancelled.
int writeExternalPrinterList(QVCAPrinterManager& registry, const QDate& today);

// Asks for a list file and, once the user confirms, hands it to the
// registry, which merges it and reports the outcome; false when the user
// cancelled either question.
bool readExternalPrinterList(QVCAPrinterManager& registry, RegistryDelegate* delegate);

} // namespace orv::consolva
