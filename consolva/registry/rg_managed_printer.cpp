/*
 * Keeps a list of printer records in memory and moves it to and from a small versioned XML file.
 * c_printer_db owns the records; loading replaces them, saving writes them out, and both pass each
 * record through the same target filter on its connection type. The C functions at the end wrap
 * one instance behind a pointer, check it for null and turn the load and save results into codes
 * of their own. The backup pair adds an order: reading tries the main file before the backup, and
 * writing touches the backup only once the main file is written.
 */
#include "rg_managed_printer.h"

#include "fsutil/fs_file.h"
#include "ts_xml.h"

#include <QDomDocument>
#include <QDomElement>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace orv::consolva {
namespace {

namespace xml = orv::taskstore::xml;

// The loader compares this name and the version exactly, so changing either makes files already
// written unreadable.
constexpr char kRootName[] = "OrvaneLmxQVCAPrinters";
// Used for writing only. The loader takes the root's first element child whatever its name and
// asks just for the os attribute.
constexpr char kListName[] = "managed_printer";
constexpr char kPrinterName[] = "printer";
constexpr char kVersionAttr[] = "version";
constexpr char kVersion[] = "1.0";
constexpr char kOsAttr[] = "os";
// Written on every system: the format's readers elsewhere take only this.
constexpr char kOs[] = "MacOS";
constexpr char kTypeAttr[] = "connection_type";
constexpr char kNamePrinter[] = "printer_name";
constexpr char kNameModel[] = "model_name";
constexpr char kNameSerial[] = "serial_number";
constexpr char kNameAddress[] = "connection_address";

// Indexed by connection code, so the order has to follow the codes. These are the words stored in
// files: renaming one makes the loader drop the records that carry the old word.
constexpr const char* kFileSpellings[] = {"SystemInstalled", "USB",    "IPv4", "IPv6",
                                          "Bonjour",         "Unknown"};

// A target other than these two filters nothing out.
bool excluded(int32_t code, int target) {
    if (target == kTargetSystemOnly) {
        return code != kConnSystemInstalled;
    }
    if (target == kTargetNoSystem) {
        return code == kConnSystemInstalled;
    }
    return false;
}

// Comments, processing instructions and whitespace-only text carry nothing:
// an indented file and a compact one must read alike.
bool ignorable(const QDomNode& n) {
    if (n.isComment() || n.isProcessingInstruction()) {
        return true;
    }
    return n.isText() && n.nodeValue().trimmed().isEmpty();
}

// Gives a null element when the parent has no element child; callers test for it with isNull.
QDomElement firstElementChild(const QDomNode& parent) {
    for (QDomNode c = parent.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.isElement()) {
            return c.toElement();
        }
    }
    return {};
}

// A record from one `printer` element; false when it is to be dropped.
bool readPrinter(const QDomElement& e, int target, ManagedPrinter* out) {
    // False drops this one record and not the document. The output may be half filled by then, so
    // the caller uses it only on true.
    if (!e.hasAttribute(kTypeAttr)) {
        return false;
    }
    // An unlisted spelling gives -1 and drops the record. That includes Unknown, which the writer
    // uses for codes outside its table, so such a printer is written but not read back.
    const int32_t code = typeOfFileSpelling(e.attribute(kTypeAttr).toStdString());
    if (code < 0 || excluded(code, target)) {
        return false;
    }
    *out = ManagedPrinter{};
    out->connectionType = code;
    // Each row ties an element name to the array it fills, and found records that the element was
    // there, which an empty text alone could not show.
    struct Field {
        const char* name;
        char (*text)[kManagedTextSize];
        bool found;
    } fields[] = {{kNamePrinter, &out->printerName, false},
                  {kNameModel, &out->modelName, false},
                  {kNameSerial, &out->serialNumber, false},
                  {kNameAddress, &out->connectionAddress, false}};
    for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (ignorable(c)) {
            continue;
        }
        if (!c.isElement()) {
            return false; // text inside a printer is not ours
        }
        // The first element of a name wins. A repeated one, or one with a name not in the table,
        // matches no row and is passed over without dropping the record.
        for (auto& f : fields) {
            if (!f.found && c.nodeName() == QLatin1String(f.name)) {
                setManagedText(*f.text, xml::textOf(c).toUtf8().toStdString());
                f.found = true;
                break;
            }
        }
    }
    // All four elements have to be present, though each may be empty: an empty model_name element
    // passes, a missing one drops the printer.
    for (const auto& f : fields) {
        if (!f.found) {
            return false;
        }
    }
    return true;
}

} // namespace

// Cuts text that is too long at a UTF-8 character boundary, keeping one byte for the terminator.
// With room for two bytes, the bytes 61 C3 A9 start with n = 2; byte 2 is A9, a continuation, so n
// falls to 1; byte 1 is C3, a lead byte, so just 61 is kept.
void setManagedText(char (&field)[kManagedTextSize], std::string_view text) {
    size_t n = std::min(text.size(), kManagedTextSize - 1);
    if (n < text.size()) {
        // Step back over continuation bytes so the cut lands before a lead byte.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    std::memcpy(field, text.data(), n);
    // Clears the whole rest of the field. As n is at most the size less one, at least one zero
    // byte ends the text, and nothing of a longer earlier text stays behind.
    std::memset(field + n, 0, kManagedTextSize - n);
}

// Codes outside the table, negative ones included, are written as Unknown and never used as an
// index.
const char* fileSpellingOfType(int32_t code) {
    return (code >= 0 && code <= kConnBonjour) ? kFileSpellings[code]
                                               : kFileSpellings[kConnUnknown];
}

// The match is exact, case included. The loop stops at Bonjour, so Unknown is not recognised.
int32_t typeOfFileSpelling(std::string_view spelling) {
    for (int32_t c = kConnSystemInstalled; c <= kConnBonjour; ++c) {
        if (spelling == kFileSpellings[c]) {
            return c;
        }
    }
    return -1;
}

c_printer_db::~c_printer_db() {
    clear_printer();
}

int c_printer_db::get_size() const {
    return int(printers_.size());
}

// Replaces the list with copies, so the caller keeps its array. A null list or a count of zero or
// less just empties the instance.
void c_printer_db::set_printer_list(const ManagedPrinter* list, int count) {
    clear_printer();
    for (int i = 0; list && i < count; ++i) {
        printers_.push_back(std::make_unique<ManagedPrinter>(list[i]));
    }
}

// Copies at most capacity records in list order. The count given back is the number copied and not
// the number held, so a caller sizes its array with get_size first; a null array gives 0.
void c_printer_db::get_printer_list(ManagedPrinter* out, int capacity, int* outCount) const {
    int n = 0;
    for (const auto& p : printers_) {
        if (!out || n >= capacity) {
            break;
        }
        out[n++] = *p;
    }
    if (outCount) {
        *outCount = n;
    }
}

void c_printer_db::clear_printer() {
    printers_.clear();
}

// A missing or unparsable file returns before anything is cleared and leaves the present records
// alone. Once the document has parsed, the old records are gone, and a failure after that leaves
// the list empty.
int c_printer_db::prtdb_load_xml(const char* path, int target) {
    if (!path) {
        return kPrnDBMissing;
    }
    QDomDocument doc;
    const int parsed = xml::parseFile(path, &doc);
    if (parsed == xml::kMissing) {
        return kPrnDBMissing;
    }
    if (parsed != xml::kDone) {
        return kPrnDBBadDocument;
    }
    clear_printer();
    const QDomElement root = doc.documentElement();
    // A missing version attribute reads as empty text and fails here too. The comparison is by
    // text, so 1.00 does not pass for 1.0.
    if (root.isNull() || root.tagName() != QLatin1String(kRootName) ||
        root.attribute(kVersionAttr) != QLatin1String(kVersion)) {
        return kPrnDBBadDocument;
    }
    // The list is the root's first element child, whatever comes before it.
    const QDomElement list = firstElementChild(root);
    // A list without the os attribute is a bad document, while one naming another system gets its
    // own result, which PrnDBImport passes on to its caller.
    if (list.isNull() || !list.hasAttribute(kOsAttr)) {
        return kPrnDBBadDocument;
    }
    if (list.attribute(kOsAttr) != QLatin1String(kOs)) {
        return kPrnDBOtherSystem;
    }
    // Checks all children before reading one, so a foreign element or stray text refuses the
    // document with no records half loaded. Faults inside a printer element are left to
    // readPrinter, which drops that printer alone.
    for (QDomNode c = list.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (!ignorable(c) && (!c.isElement() || c.nodeName() != QLatin1String(kPrinterName))) {
            return kPrnDBBadDocument;
        }
    }
    for (QDomNode c = list.firstChild(); !c.isNull(); c = c.nextSibling()) {
        ManagedPrinter rec;
        if (c.isElement() && readPrinter(c.toElement(), target, &rec)) {
            printers_.push_back(std::make_unique<ManagedPrinter>(rec));
        }
    }
    // A list with no printers, or with all of them dropped or filtered out, still counts as a
    // successful load.
    return kPrnDBOk;
}

// Differs from prtdb_export_xml only in the modes for the file and its folders: private here,
// shared there.
int c_printer_db::prtdb_save_xml(const char* path, int target) const {
    return saveXml(path, target, fsutil::kPrivateFileMode, fsutil::kPrivateFolderMode);
}

int c_printer_db::prtdb_export_xml(const char* path, int target) const {
    return saveXml(path, target, fsutil::kSharedFileMode, fsutil::kSharedFolderMode);
}

int c_printer_db::saveXml(const char* path, int target, mode_t fileMode, mode_t folderMode) const {
    if (!path || !*path) {
        return kPrnDBWriteFailed;
    }
    QDomDocument doc = xml::newDocument(kRootName);
    QDomElement root = doc.documentElement();
    root.setAttribute(kVersionAttr, kVersion);
    QDomElement list = doc.createElement(kListName);
    list.setAttribute(kOsAttr, kOs);
    root.appendChild(list);
    // Filtered records are left out of the file but stay in memory, so the file can hold fewer
    // printers than get_size reports.
    for (const auto& p : printers_) {
        if (excluded(p->connectionType, target)) {
            continue;
        }
        QDomElement e = doc.createElement(kPrinterName);
        e.setAttribute(kTypeAttr, fileSpellingOfType(p->connectionType));
        xml::appendTextElement(doc, e, kNamePrinter, QString::fromUtf8(p->printerName));
        xml::appendTextElement(doc, e, kNameModel, QString::fromUtf8(p->modelName));
        xml::appendTextElement(doc, e, kNameSerial, QString::fromUtf8(p->serialNumber));
        xml::appendTextElement(doc, e, kNameAddress, QString::fromUtf8(p->connectionAddress));
        list.appendChild(e);
    }
    const std::string file(path);
    const size_t slash = file.rfind('/');
    // Makes the folder first, as the write needs it. For /a/b/p.xml that is /a/b; a bare p.xml has
    // no slash and /p.xml has it at position 0, so neither has a folder to make.
    if (slash != std::string::npos && slash > 0 &&
        !fsutil::makeDirs(file.substr(0, slash), folderMode)) {
        return kPrnDBWriteFailed;
    }
    return xml::writeAtomically(doc, file, fileMode) == xml::kDone ? kPrnDBOk : kPrnDBWriteFailed;
}

} // namespace orv::consolva

using orv::consolva::c_printer_db;
using orv::consolva::ManagedPrinter;
namespace cv = orv::consolva;

extern "C" {

// The caller owns the instance and gives it back through PrnDBDeletePrinterDBInstance, which
// deletes it together with its records.
c_printer_db* PrnDBCreatePrinterDBInstance() {
    return new c_printer_db;
}

int PrnDBDeletePrinterDBInstance(c_printer_db* db) {
    if (!db) {
        return cv::kPrnDBNoInstance;
    }
    delete db;
    return cv::kPrnDBOk;
}

// A null path answers false. errno is looked at only after stat has failed, since it means nothing
// after a success.
bool PrnDBBackupProbe(const char* path) {
    struct stat st {};
    // Only "does not exist" counts as absent: a file we may not see is there.
    return path && (stat(path, &st) == 0 || errno != ENOENT);
}

// The backup is tried after any failure of the main file, one from another system included. The
// result tells which file was read, so success is either of two codes and not kPrnDBOk.
int PrnDBBackupRead(c_printer_db* db, const char* mainPath, const char* backupPath, int target) {
    if (!db) {
        return cv::kPrnDBNoInstance;
    }
    if (db->prtdb_load_xml(mainPath, target) == cv::kPrnDBOk) {
        return cv::kPrnDBMainRead;
    }
    return db->prtdb_load_xml(backupPath, target) == cv::kPrnDBOk ? cv::kPrnDBBackupRead
                                                                  : cv::kPrnDBUnreadable;
}

int PrnDBBackupWrite(c_printer_db* db, const char* mainPath, const char* backupPath, int target) {
    if (!db) {
        return cv::kPrnDBNoInstance;
    }
    // The backup always holds the last good main file: never write it alone.
    if (db->prtdb_save_xml(mainPath, target) != cv::kPrnDBOk) {
        return cv::kPrnDBMainNotWritten;
    }
    // A backup that silently stays behind would later restore an old list
    // over a newer one without anybody knowing: its failure is reported.
    if (db->prtdb_save_xml(backupPath, target) != cv::kPrnDBOk) {
        return cv::kPrnDBBackupNotWritten;
    }
    return cv::kPrnDBMainWritten;
}

// Replaces the instance's records with the file's and does not merge them.
int PrnDBImport(c_printer_db* db, const char* path, int target) {
    if (!db) {
        return cv::kPrnDBNoInstance;
    }
    const int r = db->prtdb_load_xml(path, target);
    if (r == cv::kPrnDBOk) {
        return cv::kPrnDBImported;
    }
    return r == cv::kPrnDBOtherSystem ? cv::kPrnDBOtherSystem : cv::kPrnDBImportFailed;
}

int PrnDBExport(c_printer_db* db, const char* path, int target) {
    if (!db) {
        return cv::kPrnDBNoInstance;
    }
    return db->prtdb_export_xml(path, target) == cv::kPrnDBOk ? cv::kPrnDBExported
                                                              : cv::kPrnDBExportFailed;
}

// A null instance reads as an empty list, so 0 does not tell the two apart.
int PrnDBGetSize(c_printer_db* db) {
    return db ? db->get_size() : 0;
}

int PrnDBGetPrinterList(c_printer_db* db, ManagedPrinter* out, int capacity, int* outCount) {
    if (!db) {
        return cv::kPrnDBNoInstance;
    }
    db->get_printer_list(out, capacity, outCount);
    return cv::kPrnDBOk;
}

// Shares set_printer_list's handling of a null list: the instance is emptied and the result is
// still kPrnDBOk.
int PrnDBSetPrinterList(c_printer_db* db, const ManagedPrinter* list, int count) {
    if (!db) {
        return cv::kPrnDBNoInstance;
    }
    db->set_printer_list(list, count);
    return cv::kPrnDBOk;
}

} // extern "C"
