// The managed-printer file: records, the XML reader and writer, the backup
// rule of the flat functions and the accessor's dictionaries.
#include "registry/rg_keys.h"
#include "registry/rg_managed_printer.h"
#include "registry/rg_printer_db_accessor.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace orv::consolva;
namespace fs = std::filesystem;

namespace {

// Missing parent folders are made first, since ofstream creates a file but no folder. An existing
// file is replaced, and the stream closes with the statement, so a reader that follows sees the
// full text.
void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Binary mode keeps the bytes as stored, which the comparisons of main file and backup rely on. A
// missing file reads as an empty string.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Text goes in through setManagedText, which shortens what does not fit its field, so a record may
// hold less than the argument given.
ManagedPrinter record(int32_t type, const std::string& name, const std::string& model,
                      const std::string& serial, const std::string& address) {
    ManagedPrinter r;
    r.connectionType = type;
    setManagedText(r.printerName, name);
    setManagedText(r.modelName, model);
    setManagedText(r.serialNumber, serial);
    setManagedText(r.connectionAddress, address);
    return r;
}

std::vector<ManagedPrinter> records(c_printer_db& db) {
    // One slot more than the reported size keeps the buffer non-empty even for an empty list, and
    // leaves room for a surplus record to show. The count returned in n then trims the vector to
    // what was filled in.
    std::vector<ManagedPrinter> out(size_t(db.get_size()) + 1);
    int n = 0;
    db.get_printer_list(out.data(), int(out.size()), &n);
    out.resize(size_t(n));
    return out;
}

// The arguments are pasted in without escaping, so a caller can pass markup as a value:
// BadInputTable passes "&e;" as the name to get an entity reference into the document.
std::string printerXml(const std::string& type, const std::string& name = "n",
                       const std::string& address = "10.0.0.1") {
    return "<printer connection_type=\"" + type + "\"><printer_name>" + name +
           "</printer_name><model_name>Lmx T7200</model_name><serial_number>S1</serial_number>"
           "<connection_address>" +
           address + "</connection_address></printer>";
}

// The os and version arguments let a case break one header rule while the rest stays valid. The
// printers text is inserted as it is, so it may also hold elements that are not printers.
std::string fileXml(const std::string& printers, const std::string& os = "MacOS",
                    const std::string& version = "1.0") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OrvaneLmxQVCAPrinters version=\"" + version +
           "\"><managed_printer os=\"" + os + "\">" + printers +
           "</managed_printer></OrvaneLmxQVCAPrinters>";
}

// Each test gets its own folder, and XDG_DATA_HOME points below it, so the accessor's main and
// backup paths lead there and not to the user's own data. Code that asks for those paths must run
// after SetUp.
class ManagedFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = orv::test::makeTempDir("managed");
        setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    }
    std::string dir_;
};

TEST_F(ManagedFile, FiveTypesRoundTripAndUnknownIsDropped) {
    c_printer_db db;
    // The Unknown record stands last on purpose: when the reader drops it, the five others keep
    // their indexes and can be compared with the input one to one.
    const std::vector<ManagedPrinter> in = {
        record(kConnSystemInstalled, "Queue_1", "Lmx T7200", "A1", "lpd://127.0.0.1/"),
        record(kConnUSB, "Lmx S5400", "Lmx S5400", "B2", "usb-object"),
        record(kConnIPv4, "Lmx P9600", "Lmx P9600", "C3", "127.0.0.7"),
        record(kConnIPv6, "Lmx T7200", "Lmx T7200", "D4", "fe80::1"),
        record(kConnBonjour, "Lmx T7200", "Lmx T7200", "E5", "Lmx T7200 (Office)"),
        record(kConnUnknown, "Lmx T7200", "Lmx T7200", "F6", "somewhere"),
    };
    db.set_printer_list(in.data(), int(in.size()));
    const std::string path = dir_ + "/a/b/list.xml"; // a folder chain that does not exist
    ASSERT_EQ(db.prtdb_save_xml(path.c_str(), kTargetAll), kPrnDBOk);
    // The writer does put the Unknown record into the file, so the count of five below is the
    // reader's doing.
    EXPECT_NE(readText(path).find("connection_type=\"Unknown\""), std::string::npos);

    c_printer_db back;
    ASSERT_EQ(back.prtdb_load_xml(path.c_str(), kTargetAll), kPrnDBOk);
    const auto out = records(back);
    ASSERT_EQ(out.size(), 5u);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].connectionType, in[i].connectionType) << i;
        EXPECT_STREQ(out[i].printerName, in[i].printerName) << i;
        EXPECT_STREQ(out[i].modelName, in[i].modelName) << i;
        EXPECT_STREQ(out[i].serialNumber, in[i].serialNumber) << i;
        EXPECT_STREQ(out[i].connectionAddress, in[i].connectionAddress) << i;
    }
}

TEST_F(ManagedFile, IndentedCommentedAndCompactFilesReadAlike) {
    const std::string compact = fileXml(printerXml("IPv4") + printerXml("USB", "u", "usb"));
    // Comments stand at every level here, from before the root to between two fields, and the USB
    // printer lists its fields in reverse order. Neither these nor the white space may change the
    // result.
    const std::string indented =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- exported list -->\n"
        "<OrvaneLmxQVCAPrinters version=\"1.0\">\n  <!-- before the list -->\n"
        "  <managed_printer os=\"MacOS\">\n    <!-- first -->\n"
        "    <printer connection_type=\"IPv4\">\n      <printer_name>n</printer_name>\n"
        "      <!-- note -->\n      <model_name>Lmx T7200</model_name>\n"
        "      <serial_number>S1</serial_number>\n"
        "      <connection_address>10.0.0.1</connection_address>\n    </printer>\n"
        "    <printer connection_type=\"USB\">\n      "
        "<connection_address>usb</connection_address>\n"
        "      <serial_number>S1</serial_number>\n      <model_name>Lmx T7200</model_name>\n"
        "      <printer_name>u</printer_name>\n    </printer>\n  </managed_printer>\n"
        "</OrvaneLmxQVCAPrinters>\n";
    std::vector<std::vector<ManagedPrinter>> read;
    // Both texts go through the same path one after the other, and a new database for each keeps
    // records of the first read out of the second.
    for (const auto& text : {compact, indented}) {
        writeText(dir_ + "/f.xml", text);
        c_printer_db db;
        ASSERT_EQ(db.prtdb_load_xml((dir_ + "/f.xml").c_str(), kTargetAll), kPrnDBOk);
        read.push_back(records(db));
    }
    // The sizes are asserted before the loop because it indexes both lists up to 2.
    ASSERT_EQ(read[0].size(), 2u);
    ASSERT_EQ(read[1].size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read[0][i].connectionType, read[1][i].connectionType);
        EXPECT_STREQ(read[0][i].printerName, read[1][i].printerName);
        EXPECT_STREQ(read[0][i].connectionAddress, read[1][i].connectionAddress);
    }
    // What the writer produces (indented) reads back whole.
    c_printer_db db;
    db.set_printer_list(read[1].data(), 2);
    ASSERT_EQ(db.prtdb_save_xml((dir_ + "/w.xml").c_str(), kTargetAll), kPrnDBOk);
    c_printer_db again;
    ASSERT_EQ(again.prtdb_load_xml((dir_ + "/w.xml").c_str(), kTargetAll), kPrnDBOk);
    EXPECT_EQ(again.get_size(), 2);
}

TEST_F(ManagedFile, BadInputTable) {
    // White space after the root element is well-formed XML, so these 70 MiB leave the document
    // valid and make its size the only ground for refusal.
    const std::string big(70 * 1024 * 1024, ' ');
    // Faults are handled at two levels. One in the document, such as a wrong root, version or list
    // member, fails the load and leaves no records. One inside a single printer drops just that
    // printer and the load still succeeds: of the types Unknown, Serial, none and IPv4, only the
    // last survives, giving kPrnDBOk with 1 record.
    struct Case {
        const char* name;
        std::string text; // empty: no file
        int code;
        int records;
    } cases[] = {
        {"missing", "", kPrnDBMissing, 0},
        {"unparsable", "<OrvaneLmxQVCAPrinters version=\"1.0\"><managed", kPrnDBBadDocument, 0},
        {"wrong root", "<Other version=\"1.0\"><managed_printer os=\"MacOS\"/></Other>",
         kPrnDBBadDocument, 0},
        {"version 2.0", fileXml(printerXml("IPv4"), "MacOS", "2.0"), kPrnDBBadDocument, 0},
        {"no version",
         "<OrvaneLmxQVCAPrinters><managed_printer os=\"MacOS\"/></OrvaneLmxQVCAPrinters>",
         kPrnDBBadDocument, 0},
        {"no list element",
         "<OrvaneLmxQVCAPrinters version=\"1.0\"><!-- c --></OrvaneLmxQVCAPrinters>",
         kPrnDBBadDocument, 0},
        {"list without os",
         "<OrvaneLmxQVCAPrinters version=\"1.0\"><managed_printer/></OrvaneLmxQVCAPrinters>",
         kPrnDBBadDocument, 0},
        {"another system", fileXml(printerXml("IPv4"), "Linux"), kPrnDBOtherSystem, 0},
        {"a stranger in the list", fileXml(printerXml("IPv4") + "<other/>"), kPrnDBBadDocument, 0},
        {"entity", "<!DOCTYPE x [<!ENTITY e \"x\">]>" + fileXml(printerXml("IPv4", "&e;")),
         kPrnDBBadDocument, 0},
        {"too large", fileXml(printerXml("IPv4")) + big, kPrnDBBadDocument, 0},
        {"unknown and typeless dropped",
         fileXml(printerXml("Unknown") + printerXml("Serial") +
                 "<printer><printer_name>n</printer_name></printer>" + printerXml("IPv4")),
         kPrnDBOk, 1},
        {"missing address dropped",
         fileXml("<printer connection_type=\"IPv4\"><printer_name>n</printer_name><model_name>m"
                 "</model_name><serial_number>s</serial_number></printer>" +
                 printerXml("USB")),
         kPrnDBOk, 1},
        {"text inside a printer drops it",
         fileXml("<printer connection_type=\"IPv4\">stray<printer_name>n</printer_name><model_name>"
                 "m</model_name><serial_number>s</serial_number><connection_address>a"
                 "</connection_address></printer>"),
         kPrnDBOk, 0},
        {"empty list", fileXml(""), kPrnDBOk, 0},
    };
    for (const auto& c : cases) {
        const std::string path = dir_ + "/bad.xml";
        // Without this, a case with empty text would read the file of the case before it. Removing
        // a path that does not exist is no error.
        fs::remove(path);
        if (!c.text.empty()) {
            writeText(path, c.text);
        }
        c_printer_db db;
        EXPECT_EQ(db.prtdb_load_xml(path.c_str(), kTargetAll), c.code) << c.name;
        EXPECT_EQ(db.get_size(), c.records) << c.name;
    }
}

TEST_F(ManagedFile, FirstElementOfEachNameGivesTheField) {
    // The name's text equals the tag of another field, which would mislead a reader that searches
    // for words and not elements. The second model_name is ignored, and the unfamiliar extra
    // element does not cost the printer its place, unlike stray text.
    writeText(dir_ + "/f.xml",
              fileXml("<printer connection_type=\"IPv4\"><printer_name>model_name</printer_name>"
                      "<model_name>Lmx P9600</model_name><model_name>later</model_name>"
                      "<serial_number>s</serial_number><extra>x</extra>"
                      "<connection_address>a</connection_address></printer>"));
    c_printer_db db;
    ASSERT_EQ(db.prtdb_load_xml((dir_ + "/f.xml").c_str(), kTargetAll), kPrnDBOk);
    const auto r = records(db);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_STREQ(r[0].printerName, "model_name");
    EXPECT_STREQ(r[0].modelName, "Lmx P9600");
}

TEST_F(ManagedFile, LongMultibyteAddressIsCutOnACharacterBoundary) {
    std::string address;
    // Two bytes are added per round, so the address ends at 2000 bytes, or 1000 characters.
    while (address.size() < 2000) {
        address += "\xC3\xA9"; // é, two bytes: byte 1023 would split one
    }
    c_printer_db db;
    const ManagedPrinter in = record(kConnIPv4, "n", "m", "s", address);
    // A cut at 1023 bytes would keep 511 whole characters and half of the next. Stepping back to
    // the boundary leaves 511 * 2 = 1022 bytes.
    EXPECT_EQ(std::strlen(in.connectionAddress), 1022u);
    db.set_printer_list(&in, 1);
    const std::string path = dir_ + "/long.xml";
    ASSERT_EQ(db.prtdb_save_xml(path.c_str(), kTargetAll), kPrnDBOk);
    c_printer_db back;
    ASSERT_EQ(back.prtdb_load_xml(path.c_str(), kTargetAll), kPrnDBOk);
    const auto r = records(back);
    ASSERT_EQ(r.size(), 1u);
    // Only the shortening in record() may have taken place: saving and loading must not cut the
    // text again or alter its bytes.
    EXPECT_EQ(std::string(r[0].connectionAddress), address.substr(0, 1022));

    // Through the accessor's dictionaries the same cut applies.
    PrinterDBAccessor accessor;
    const QList<QVariantMap> list{{{kPM_ConnectionTypeKey, "IPv4"},
                                   {kPM_ConnectionAddressKey, QString::fromStdString(address)}}};
    accessor.setPrintersList(&list);
    const QString got = accessor.PrintersList().value(0).value(kPM_ConnectionAddressKey).toString();
    // The size is taken in UTF-8 because QString counts UTF-16 units and would report 511. Half a
    // character would have been decoded to the replacement character, which the next check rules
    // out.
    EXPECT_EQ(got.toUtf8().size(), 1022);
    EXPECT_FALSE(got.contains(QChar::ReplacementCharacter));
}

TEST_F(ManagedFile, BackupTable) {
    const std::string mainPath = PrinterDBAccessor::mainFilePath();
    const std::string backupPath = PrinterDBAccessor::backupFilePath();
    EXPECT_EQ(mainPath, dir_ + "/data/" ORVANE_VENDOR_PREFIX
                               "/Orvane/LmxQVCA/ManagedPrinters/managed_printers.xml");
    EXPECT_EQ(backupPath, dir_ + "/data/" ORVANE_VENDOR_PREFIX
                                 "/Orvane/LmxQVCA/ManagedPrinters/Backup/managed_printers.xml");
    // The two lists differ in length, one record against two, so the record count alone tells
    // which file was read.
    const std::string good = fileXml(printerXml("IPv4", "main"));
    const std::string backup = fileXml(printerXml("USB", "backup") + printerXml("USB", "b2"));
    struct Case {
        const char* name;
        std::string main; // empty: absent
        std::string backup;
        int code;
        int records;
    } cases[] = {
        {"main read", good, backup, kPrnDBMainRead, 1},
        {"main gone", "", backup, kPrnDBBackupRead, 2},
        {"main version 2.0", fileXml(printerXml("IPv4"), "MacOS", "2.0"), backup, kPrnDBBackupRead,
         2},
        {"main of another system", fileXml(printerXml("IPv4"), "Linux"), backup, kPrnDBBackupRead,
         2},
        {"both bad", "garbage", "<x/>", kPrnDBUnreadable, 0},
        {"none: both created empty", "", "", kPrnDBMainRead, 0},
    };
    for (const auto& c : cases) {
        // Clearing the folder makes an empty text in the table mean an absent file, not one left
        // by the previous case.
        fs::remove_all(PrinterDBAccessor::WorkDir(false));
        if (!c.main.empty()) {
            writeText(mainPath, c.main);
        }
        if (!c.backup.empty()) {
            writeText(backupPath, c.backup);
        }
        PrinterDBAccessor accessor;
        EXPECT_EQ(accessor.loadXMLWithInternal(true), c.code) << c.name;
        EXPECT_EQ(accessor.PrintersList().size(), c.records) << c.name;
        // The main file must exist if the case wrote it or if the load reports a main read. For
        // "main gone" neither holds, so it must still be absent: reading the backup does not
        // recreate the main file.
        EXPECT_TRUE(fs::exists(mainPath) == (!c.main.empty() || c.code == kPrnDBMainRead))
            << c.name;
    }
    // The files made at first start hold an empty list.
    EXPECT_NE(readText(mainPath).find("<managed_printer os=\"MacOS\"/>"), std::string::npos);
    EXPECT_EQ(readText(mainPath), readText(backupPath));

    // Unreadable files are set aside, never lost.
    fs::remove_all(PrinterDBAccessor::WorkDir(false));
    writeText(mainPath, "garbage");
    writeText(backupPath, "<x/>");
    // The time is passed in, which makes the new names predictable: 1 March 2026, 10:20:30 becomes
    // the suffix 20260301-102030. The main file comes first in the result, the backup second.
    const auto moved = PrinterDBAccessor::moveUnreadableFilesAside(
        QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30), Qt::UTC));
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0], mainPath + ".unreadable-20260301-102030");
    EXPECT_EQ(readText(moved[0]), "garbage");
    EXPECT_EQ(readText(moved[1]), "<x/>");
    // The old path must be free afterwards, so the file is moved and not just copied.
    EXPECT_FALSE(fs::exists(mainPath));
}

TEST_F(ManagedFile, FailedMainWriteLeavesTheBackupUntouched) {
    const std::string blocker = dir_ + "/blocker";
    writeText(blocker, "a regular file where a folder must be");
    const std::string backup = dir_ + "/backup/managed_printers.xml";
    // This content is not a valid list, which makes any rewrite of the backup easy to notice.
    writeText(backup, "old backup");
    c_printer_db db;
    const ManagedPrinter r = record(kConnIPv4, "n", "m", "s", "a");
    db.set_printer_list(&r, 1);
    // As root a read-only folder does not stop a write: a file in the path does.
    EXPECT_EQ(PrnDBBackupWrite(&db, (blocker + "/sub/managed_printers.xml").c_str(), backup.c_str(),
                               kTargetAll),
              kPrnDBMainNotWritten);
    // The backup is replaced only once the main file has been written. If that order were turned
    // round, a failed save could cost the last good copy.
    EXPECT_EQ(readText(backup), "old backup");
    // The same call with a main path that can be created, folder included, now replaces the old
    // backup, and both files end up byte for byte the same.
    EXPECT_EQ(PrnDBBackupWrite(&db, (dir_ + "/ok/m.xml").c_str(), backup.c_str(), kTargetAll),
              kPrnDBMainWritten);
    EXPECT_EQ(readText(backup), readText(dir_ + "/ok/m.xml"));
}

TEST_F(ManagedFile, ExportHoldsNoQueueAndOtherSystemsImportAsFour) {
    PrinterDBAccessor accessor;
    // The first entry is a system queue and the second a network printer, so the export has one
    // entry to leave out and one to keep.
    const QList<QVariantMap> list{
        {{kPM_FriendlyNameKey, "Queue_1"},
         {kPM_ConnectionTypeKey, kPM_ConTypeNameSystem},
         {kPM_ModelNameKey, "Lmx T7200"},
         {kPM_SerialNumberKey, "A"},
         {kPM_ConnectionAddressKey, "lpd://x/"}},
        {{kPM_FriendlyNameKey, "Lmx S5400"},
         {kPM_ConnectionTypeKey, kPM_ConTypeNameIPv4},
         {kPM_ModelNameKey, "Lmx S5400"},
         {kPM_SerialNumberKey, "B"},
         {kPM_ConnectionAddressKey, "127.0.0.9"}},
    };
    accessor.setPrintersList(&list);
    const QString path = QString::fromStdString(dir_ + "/export.xml");
    // Leaving out the queue is not an error: the export still reports success. The accessor's own
    // list may hold queues, the exported file may not.
    ASSERT_EQ(accessor.saveXMLToExternal(path), kPrnDBExported);
    EXPECT_EQ(readText(path.toStdString()).find("SystemInstalled"), std::string::npos);

    // A second accessor starts without the exported entries, so the single printer found in it
    // must have come from the file.
    PrinterDBAccessor importer;
    ASSERT_EQ(importer.loadXMLFromExternal(path), kPrnDBImported);
    ASSERT_EQ(importer.PrintersList().size(), 1);
    EXPECT_EQ(importer.PrintersList()[0].value(kPM_ConnectionTypeKey).toString(), "IPv4");

    // A readable list of another system gets a code of its own, so a caller can tell it from a
    // file that could not be imported, as with the absent one below.
    writeText(dir_ + "/linux.xml", fileXml(printerXml("IPv4"), "Linux"));
    EXPECT_EQ(importer.loadXMLFromExternal(QString::fromStdString(dir_ + "/linux.xml")),
              kPrnDBOtherSystem);
    EXPECT_EQ(importer.loadXMLFromExternal(QString::fromStdString(dir_ + "/none.xml")),
              kPrnDBImportFailed);
    // A regular file stands where the export path needs a folder, so the folder cannot be created
    // and the write fails, even for root.
    writeText(dir_ + "/file", "x");
    EXPECT_EQ(importer.saveXMLToExternal(QString::fromStdString(dir_ + "/file/x.xml")),
              kPrnDBExportFailed);
}

TEST_F(ManagedFile, NullInstanceAndListRules) {
    // The instance is checked before anything else, so the paths given here do not matter and need
    // not exist. PrnDBGetSize returns a count and not a code, so it answers 0 for a null instance.
    EXPECT_EQ(PrnDBBackupRead(nullptr, "a", "b", 0), kPrnDBNoInstance);
    EXPECT_EQ(PrnDBBackupWrite(nullptr, "a", "b", 0), kPrnDBNoInstance);
    EXPECT_EQ(PrnDBImport(nullptr, "a", 0), kPrnDBNoInstance);
    EXPECT_EQ(PrnDBExport(nullptr, "a", 0), kPrnDBNoInstance);
    EXPECT_EQ(PrnDBGetSize(nullptr), 0);
    EXPECT_EQ(PrnDBSetPrinterList(nullptr, nullptr, 0), kPrnDBNoInstance);
    EXPECT_EQ(PrnDBDeletePrinterDBInstance(nullptr), kPrnDBNoInstance);
    // The probe says no only when the path is plainly absent. Looking below a regular file fails
    // on POSIX with ENOTDIR and not ENOENT, and that counts as present.
    EXPECT_FALSE(PrnDBBackupProbe((dir_ + "/none").c_str()));
    writeText(dir_ + "/file", "x");
    EXPECT_TRUE(PrnDBBackupProbe((dir_ + "/file").c_str()));
    EXPECT_TRUE(PrnDBBackupProbe((dir_ + "/file/below").c_str())); // not "does not exist"

    // A null list clears, an empty one leaves the records.
    PrinterDBAccessor accessor;
    // Entries may be incomplete: this one has neither name, serial number nor address and is still
    // kept, whereas the XML reader drops a printer without an address.
    const QList<QVariantMap> one{{{kPM_ConnectionTypeKey, "USB"}, {kPM_ModelNameKey, "m"}}};
    accessor.setPrintersList(&one);
    const QList<QVariantMap> none;
    accessor.setPrintersList(&none);
    EXPECT_EQ(accessor.PrintersList().size(), 1);
    accessor.setPrintersList(nullptr);
    EXPECT_TRUE(accessor.PrintersList().isEmpty());
    EXPECT_EQ(PrinterDBAccessor::ConnectionTypeDict().value("System_Installed").toInt(), 0);
    EXPECT_EQ(PrinterDBAccessor::ConnectionTypeDict().value("Unknown").toInt(), 5);
}

} // namespace
