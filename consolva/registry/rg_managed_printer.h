// The managed-printer file: one fixed-size record per printer, the record
// list with its XML reader and writer, and the flat PrnDB functions the
// accessor calls. The same reader and writer serve exported printer lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace orv::consolva {

// Connection type codes of a record (file spellings "SystemInstalled",
// "USB", "IPv4", "IPv6", "Bonjour", "Unknown").
enum ConnectionType : int32_t {
    kConnSystemInstalled = 0,
    kConnUSB = 1,
    kConnIPv4 = 2,
    kConnIPv6 = 3,
    kConnBonjour = 4,
    kConnUnknown = 5,
};

// Which records a load or save handles.
enum TargetType : int32_t {
    kTargetAll = 0,
    kTargetSystemOnly = 1, // only system-installed printers
    kTargetNoSystem = 2,   // all but system-installed printers
};

// Result codes of the storage layer.
enum PrnDBCode : int32_t {
    kPrnDBOk = 0,
    kPrnDBWriteFailed = 1,
    kPrnDBBadDocument = 2,
    kPrnDBOtherSystem = 4,
    kPrnDBMissing = 5,
    kPrnDBNoInstance = 6,
    kPrnDBMainRead = 7,
    kPrnDBBackupRead = 8,
    kPrnDBUnreadable = 9,
    kPrnDBMainWritten = 10,
    kPrnDBMainNotWritten = 11,
    kPrnDBImported = 12,
    kPrnDBImportFailed = 13,
    kPrnDBExported = 14,
    kPrnDBExportFailed = 15,
    kPrnDBBackupNotWritten = 16, // main file written, its backup not
};

inline constexpr size_t kManagedTextSize = 1024; // NUL included

// One printer, copied by value; texts are NUL-terminated UTF-8.
struct ManagedPrinter {
    int32_t connectionType = kConnUnknown;
    char printerName[kManagedTextSize] = {};
    char modelName[kManagedTextSize] = {};
    char serialNumber[kManagedTextSize] = {};
    char connectionAddress[kManagedTextSize] = {};
};

// Stores `text` in `field`, cut to at most 1023 bytes so that the cut never
// splits a UTF-8 character (a split one would not convert back to text).
void setManagedText(char (&field)[kManagedTextSize], std::string_view text);

// The file spelling of a code ("Unknown" outside 0-4) and the code of a file
// spelling (-1 for anything the reader does not take).
const char* fileSpellingOfType(int32_t code);
int32_t typeOfFileSpelling(std::string_view spelling);

// The ordered record list; each record a copy the list owns.
class c_printer_db {
public:
    c_printer_db() = default;
    virtual ~c_printer_db();
    c_printer_db(const c_printer_db&) = delete;
    c_printer_db& operator=(const c_printer_db&) = delete;

    virtual int get_size() const;
    // Clears the list, then appends copies of the first `count` records.
    virtual void set_printer_list(const ManagedPrinter* list, int count);
    // Copies records in list order up to `capacity`; *outCount = copied.
    virtual void get_printer_list(ManagedPrinter* out, int capacity, int* outCount) const;
    // 0, 2 bad document, 4 written for another system, 5 missing.
    virtual int prtdb_load_xml(const char* path, int target);
    // 0, or 1 when the folder or the file could not be written. The file,
    // and any folder made for it, is the user's alone: the managed list and
    // its backup.
    virtual int prtdb_save_xml(const char* path, int target) const;
    // The same as a file handed on (an export): others may read it.
    int prtdb_export_xml(const char* path, int target) const;
    virtual void clear_printer();

private:
    int saveXml(const char* path, int target, mode_t fileMode, mode_t folderMode) const;

    std::vector<std::unique_ptr<ManagedPrinter>> printers_;
};

} // namespace orv::consolva

// The flat interface over one record list. Every function but the first and
// PrnDBBackupProbe answers 6 for a null instance (PrnDBGetSize 0).
extern "C" {
orv::consolva::c_printer_db* PrnDBCreatePrinterDBInstance();
int PrnDBDeletePrinterDBInstance(orv::consolva::c_printer_db* db);
// True unless the file status says the file does not exist.
bool PrnDBBackupProbe(const char* path);
// 7 main read, 8 backup read instead, 9 neither readable.
int PrnDBBackupRead(orv::consolva::c_printer_db* db, const char* mainPath, const char* backupPath,
                    int target);
// 10 main, then backup written; 16 main written but the backup not (it
// still holds the older list); 11 main not written and backup untouched.
int PrnDBBackupWrite(orv::consolva::c_printer_db* db, const char* mainPath, const char* backupPath,
                     int target);
// 12 imported, 4 another system's list, 13 failed.
int PrnDBImport(orv::consolva::c_printer_db* db, const char* path, int target);
// 14 exported, 15 failed.
int PrnDBExport(orv::consolva::c_printer_db* db, const char* path, int target);
int PrnDBGetSize(orv::consolva::c_printer_db* db);
int PrnDBGetPrinterList(orv::consolva::c_printer_db* db, orv::consolva::ManagedPrinter* out,
                        int capacity, int* outCount);
int PrnDBSetPrinterList(orv::consolva::c_printer_db* db, const orv::consolva::ManagedPrinter* list,
                        int count);
}
