// The managed-printer file as the registry sees it: where the main file and
// its backup live, keeping the two in step, and records as printer
// dictionaries. Made for one piece of work and dropped after it.
#pragma once

#include "rg_managed_printer.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <mutex>
#include <string>
#include <utility>

namespace orv::consolva {

class PrinterDBAccessor {
public:
    PrinterDBAccessor();
    ~PrinterDBAccessor();
    PrinterDBAccessor(const PrinterDBAccessor&) = delete;
    PrinterDBAccessor& operator=(const PrinterDBAccessor&) = delete;

    // The managed list, main file first, then the backup; both are created
    // (empty) when neither exists. PrnDB codes 7, 8, 9 or 11.
    int loadXMLWithInternal(bool all);
    // Writes the main file, then the backup: 10 or 11.
    int saveXMLToInternal(bool all);
    // An exported list (never system-installed printers): 12, 4 or 13.
    int loadXMLFromExternal(const QString& path);
    // 14 or 15.
    int saveXMLToExternal(const QString& path);

    // The records as dictionaries (file record keys); empty when none.
    QList<QVariantMap> PrintersList() const;
    // Replaces the records; null clears them, an empty list leaves them.
    void setPrintersList(const QList<QVariantMap>* list);
    // Registry connection type name to code.
    static QVariantMap ConnectionTypeDict();
    // The registry name of a code ("Unknown" outside 0-5).
    static QString connectionTypeName(int32_t code);

    // ".../Orvane/LmxQVCA/ManagedPrinters" or its "Backup" folder.
    static std::string WorkDir(bool backup);
    static std::string mainFilePath();
    static std::string backupFilePath();

    // Renames the main file and, with `withBackup`, the backup, where
    // present, to "<name>.unreadable-<yyyyMMdd-HHmmss>" (a "-<n>" added when
    // that name is taken) so a rewrite cannot destroy the only copies of a
    // list that could not be read. The new paths.
    static std::vector<std::string> moveUnreadableFilesAside(const QDateTime& now,
                                                             bool withBackup = true);

private:
    mutable std::mutex lock_;
    c_printer_db* dbHandle_;
};

} // namespace orv::consolva
