/*
 * Wraps one PrnDB database handle and moves printer records between that handle, the XML files on
 * disk and Qt dictionaries. The load calls fill the handle, and PrintersList then turns its
 * records into dictionaries. setPrintersList goes the other way and changes the handle alone, so a
 * save call has to follow before the change reaches a file. The load, save and list methods hold
 * the accessor's mutex for their whole run, while the path and type-name helpers are static and
 * work without it.
 */
#include "rg_printer_db_accessor.h"

#include "defaults/df_defaults.h"
#include "rg_keys.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>

namespace orv::consolva {
namespace {

constexpr char kFileName[] = "managed_printers.xml";

// Code order 0-5: the registry's spelling of each connection type.
constexpr std::pair<int32_t, const char*> connect_types[] = {
    {kConnSystemInstalled, kPM_ConTypeNameSystem},
    {kConnUSB, kPM_ConTypeNameUSB},
    {kConnIPv4, kPM_ConTypeNameIPv4},
    {kConnIPv6, kPM_ConTypeNameIPv6},
    {kConnBonjour, kPM_ConTypeNameBonjour},
    {kConnUnknown, kPM_ConTypeNameUnknown},
};

} // namespace

PrinterDBAccessor::PrinterDBAccessor() : dbHandle_(PrnDBCreatePrinterDBInstance()) {}

// The handle lives exactly as long as the accessor, its single owner; a copied accessor would free
// it twice, which is why the header deletes copying.
PrinterDBAccessor::~PrinterDBAccessor() {
    PrnDBDeletePrinterDBInstance(dbHandle_);
}

std::string PrinterDBAccessor::WorkDir(bool backup) {
    std::string dir = defaults::applicationSupportFolder() + "/Orvane/LmxQVCA/ManagedPrinters";
    return backup ? dir + "/Backup" : dir;
}

std::string PrinterDBAccessor::mainFilePath() {
    return WorkDir(false) + "/" + kFileName;
}

std::string PrinterDBAccessor::backupFilePath() {
    return WorkDir(true) + "/" + kFileName;
}

int PrinterDBAccessor::loadXMLWithInternal(bool all) {
    std::lock_guard g(lock_);
    const int target = all ? kTargetAll : kTargetSystemOnly;
    const std::string mainPath = mainFilePath();
    const std::string backupPath = backupFilePath();
    // One existing copy is enough to go straight to the read, which is given both paths. Only when
    // neither probe succeeds is a pair of files written from the handle first, so that the read
    // below has something to open.
    if (PrnDBBackupProbe(mainPath.c_str()) || PrnDBBackupProbe(backupPath.c_str())) {
        return PrnDBBackupRead(dbHandle_, mainPath.c_str(), backupPath.c_str(), target);
    }
    const int w = PrnDBBackupWrite(dbHandle_, mainPath.c_str(), backupPath.c_str(), target);
    // Any result other than a written main file becomes the result of the load, and no read is
    // attempted.
    if (w != kPrnDBMainWritten) {
        return w;
    }
    return PrnDBBackupRead(dbHandle_, mainPath.c_str(), backupPath.c_str(), target);
}

int PrinterDBAccessor::saveXMLToInternal(bool all) {
    std::lock_guard g(lock_);
    // With all false this asks for kTargetNoSystem, while loadXMLWithInternal asks for
    // kTargetSystemOnly, so the flag does not select the same records in both directions.
    return PrnDBBackupWrite(dbHandle_, mainFilePath().c_str(), backupFilePath().c_str(),
                            all ? kTargetAll : kTargetNoSystem);
}

int PrinterDBAccessor::loadXMLFromExternal(const QString& path) {
    std::lock_guard g(lock_);
    return PrnDBImport(dbHandle_, path.toUtf8().constData(), kTargetNoSystem);
}

int PrinterDBAccessor::saveXMLToExternal(const QString& path) {
    std::lock_guard g(lock_);
    return PrnDBExport(dbHandle_, path.toUtf8().constData(), kTargetNoSystem);
}

QString PrinterDBAccessor::connectionTypeName(int32_t code) {
    for (const auto& [c, name] : connect_types) {
        if (c == code) {
            return QString::fromLatin1(name);
        }
    }
    return QString::fromLatin1(kPM_ConTypeNameUnknown);
}

QVariantMap PrinterDBAccessor::ConnectionTypeDict() {
    QVariantMap m;
    for (const auto& [c, name] : connect_types) {
        m.insert(QString::fromLatin1(name), c);
    }
    return m;
}

QList<QVariantMap> PrinterDBAccessor::PrintersList() const {
    std::lock_guard g(lock_);
    const int n = PrnDBGetSize(dbHandle_);
    // A negative size gives an empty buffer; cast directly to size_t it would ask for a huge one.
    // The loop below is bounded by got, not n, so just the records reported as filled become rows.
    std::vector<ManagedPrinter> records(size_t(std::max(n, 0)));
    int got = 0;
    PrnDBGetPrinterList(dbHandle_, records.data(), n, &got);
    QList<QVariantMap> out;
    for (int i = 0; i < got; ++i) {
        const ManagedPrinter& r = records[size_t(i)];
        out.append(QVariantMap{
            {kPM_FriendlyNameKey, QString::fromUtf8(r.printerName)},
            {kPM_ModelNameKey, QString::fromUtf8(r.modelName)},
            {kPM_SerialNumberKey, QString::fromUtf8(r.serialNumber)},
            {kPM_ConnectionTypeKey, connectionTypeName(r.connectionType)},
            {kPM_ConnectionAddressKey, QString::fromUtf8(r.connectionAddress)},
        });
    }
    return out;
}

void PrinterDBAccessor::setPrintersList(const QList<QVariantMap>* list) {
    std::lock_guard g(lock_);
    if (!list) {
        PrnDBSetPrinterList(dbHandle_, nullptr, 0);
        return;
    }
    if (list->isEmpty()) {
        return;
    }
    const QVariantMap types = ConnectionTypeDict();
    std::vector<ManagedPrinter> records(size_t(list->size()));
    for (qsizetype i = 0; i < list->size(); ++i) {
        const QVariantMap& d = list->at(i);
        ManagedPrinter& r = records[size_t(i)];
        const QString type = d.value(kPM_ConnectionTypeKey).toString();
        // A missing or unknown type is stored as 0 like any missing field.
        r.connectionType = types.contains(type) ? types.value(type).toInt() : 0;
        setManagedText(r.printerName, d.value(kPM_FriendlyNameKey).toString().toStdString());
        setManagedText(r.modelName, d.value(kPM_ModelNameKey).toString().toStdString());
        setManagedText(r.serialNumber, d.value(kPM_SerialNumberKey).toString().toStdString());
        setManagedText(r.connectionAddress,
                       d.value(kPM_ConnectionAddressKey).toString().toStdString());
    }
    PrnDBSetPrinterList(dbHandle_, records.data(), int(records.size()));
}

std::vector<std::string> PrinterDBAccessor::moveUnreadableFilesAside(const QDateTime& now,
                                                                     bool withBackup) {
    // UTC keeps the names in time order even when the local clock is set back for daylight saving.
    const std::string suffix =
        ".unreadable-" + now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    std::vector<std::string> paths{mainFilePath()};
    if (withBackup) {
        paths.push_back(backupFilePath());
    }
    std::vector<std::string> moved;
    for (const std::string& path : paths) {
        if (!QFile::exists(QString::fromStdString(path))) {
            continue;
        }
        // Never over a file kept earlier in the same second.
        std::string target = path + suffix;
        // At most 99 names are tried: the plain one, then "-1" to "-98". RENAME_NOREPLACE makes
        // the kernel refuse an existing target as part of the rename itself, so no other process
        // can slip a file in between a check and the move.
        for (int n = 1; n < 100; ++n) {
            if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
                0) {
                moved.push_back(target);
                break;
            }
            // Only a taken name is worth another try. Any other error leaves the file where it was
            // and out of the result, so the caller can tell from the returned paths what was
            // really moved.
            if (errno != EEXIST) {
                break;
            }
            target = path + suffix + "-" + std::to_string(n);
        }
    }
    return moved;
}

} // namespace orv::consolva
