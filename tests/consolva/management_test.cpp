// The registry's list management: loads with the backup rule and the queue
// sync, the printer maximum, add, delete, import and export, and the search
// through the one strict result decoder.
#include "ac_param_manager.h"
#include "registry/rg_managed_printer.h"
#include "registry/rg_printer_db_accessor.h"
#include "registry_fixture.h"
#include "ts_history_accessor.h"
#include "ts_store_retry.h"

#include <filesystem>
#include <fstream>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;
namespace fs = std::filesystem;

namespace {

// Stands in for the user interface. The two bool lists grow with each call, so a test sees how
// often and in what order the registry reported; the row lists keep just the latest offer. In
// results, false stands for an addition and true for a deletion.
struct Recorder : RegistryDelegate {
    void showMainWindow(bool show) override { mainWindow.push_back(show); }
    void showPrinterManagementResult(bool deleted) override { results.push_back(deleted); }
    void showAddPrinterSelectionView(const QList<QVariantMap>& rows) override { addRows = rows; }
    void showImportPrinterSelectionView(const QList<QVariantMap>& rows) override {
        importRows = rows;
    }
    void startPrinterInfomationUpdate() override { ++updates; }
    std::vector<bool> mainWindow;
    std::vector<bool> results;
    QList<QVariantMap> addRows;
    QList<QVariantMap> importRows;
    int updates = 0;
};

// The serial number is the same for all records, so tests tell them apart by connection type,
// name, model and address.
ManagedPrinter rec(int32_t type, const std::string& name, const std::string& address,
                   const std::string& model = "Lmx T7200") {
    ManagedPrinter r;
    r.connectionType = type;
    setManagedText(r.printerName, name);
    setManagedText(r.modelName, model);
    setManagedText(r.serialNumber, "SN");
    setManagedText(r.connectionAddress, address);
    return r;
}

// Writes through the database class and not through a registry, so a test can prepare the main
// list, the backup or an import file on its own. The ASSERT leaves just this helper when the save
// fails; the calling test goes on.
void writeList(const std::string& path, const std::vector<ManagedPrinter>& list) {
    c_printer_db db;
    db.set_printer_list(list.data(), int(list.size()));
    ASSERT_EQ(db.prtdb_save_xml(path.c_str(), kTargetAll), kPrnDBOk);
}

// n network printers at 127.0.0.1 ... in file order.
std::vector<ManagedPrinter> network(int n) {
    std::vector<ManagedPrinter> out;
    for (int i = 1; i <= n; ++i) {
        // The last part of the address is the position in the file: network(21) ends with
        // 10.0.0.21. Tests about the maximum use this to see which records were taken and which
        // were left over.
        out.push_back(rec(kConnIPv4, "Lmx T7200", "10.0.0." + std::to_string(i)));
    }
    return out;
}

// The managed file as read back: connection type name and address per record.
QStringList managedFile() {
    // A new accessor reads the disk, so the result does not depend on what a registry holds in
    // memory. The expected return code also makes each call a check that the main file itself is
    // readable and that the backup was not needed.
    PrinterDBAccessor a;
    EXPECT_EQ(a.loadXMLWithInternal(true), kPrnDBMainRead);
    QStringList out;
    for (const auto& d : a.PrintersList()) {
        out << d.value(kPM_ConnectionTypeKey).toString() + " " +
                   d.value(kPM_ConnectionAddressKey).toString();
    }
    return out;
}

// Reads without newline translation, so two files can be compared byte for byte. A file that
// cannot be opened gives an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

QStringList addresses(const QVCAPrinterManager& reg) {
    QStringList out;
    for (const auto& e : reg.snapshot()) {
        out << e.value(kPM_ConnectionAddressKey).toString();
    }
    out.sort();
    return out;
}

class Management : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // Settings are stored outside the registry object, so a sync setting left by one test
        // would change the next. With the domain removed, sync is on, which the first-start test
        // relies on.
        defaults::removeDomain(app::MainUIAppIdentifier);
    }
    // Changes the stored setting, not a registry. Tests call it before loadPrinters, the step
    // whose behaviour depends on it.
    void setSync(bool on) {
        app::ExternalParamManager({bundle_, app::MainUIAppIdentifier})
            .setSynchronizeWithSystemPrinter(on);
    }
    // Reads through a new manager, which shows what was stored and not just what the running
    // registry holds.
    bool storedSync() const {
        return app::ExternalParamManager({bundle_, app::MainUIAppIdentifier})
            .synchronizeWithSystemPrinter();
    }
    // The queues the search reports and the shared queue source lists.
    void withQueues(const std::vector<std::string>& names) {
        std::vector<Found> found;
        // Replaces the queues of an earlier call, so a test may call this once per case in a loop.
        queues_.clear();
        for (const auto& n : names) {
            const std::string uri = "lpd://127.0.0.9/" + n;
            found.push_back({n, kPM_ConTypeNameSystem, "Lmx T7200", uri});
            queues_.push_back({n, n + " queue", uri});
        }
        searchAnswer_ = archiveFound(found);
    }
    Recorder delegate_;
};

// No list file exists and sync is at its default, so what gets registered comes from the queue
// search alone. The queue name serves as the printer id, which is why the ids can be compared with
// fixed texts here.
TEST_F(Management, FirstStartWithSyncRegistersTheQueues) {
    withQueues({"Queue_A", "Queue_B"});
    auto reg = makeRegistry();
    ASSERT_TRUE(reg->synchronize());
    reg->loadPrinters(&delegate_);
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(reg->sortedPrinterIds(), (QStringList{"Queue_A", "Queue_B"}));
    EXPECT_EQ(reg->PrinterListState("Queue_A"), kListStateNotConnected);
    EXPECT_EQ(reg->systemPrinterName("Queue_B"), "Queue_B queue");
    // The load also writes what it registered, both to the main file and to the backup, so the
    // next start finds a list.
    EXPECT_EQ(managedFile(), (QStringList{"System_Installed lpd://127.0.0.9/Queue_A",
                                          "System_Installed lpd://127.0.0.9/Queue_B"}));
    EXPECT_TRUE(fs::exists(PrinterDBAccessor::backupFilePath()));
    // One search is enough for the sync. It asks for system queues with connect 0, while the
    // address search further down asks with connect 1.
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].range, kSearchKindSystemInstalled);
    EXPECT_EQ(requests_[0].connect, 0);
    EXPECT_EQ(supportedLists_[0],
              (std::vector<std::string>{"Lmx P9600", "Lmx S5400", "Lmx T7200"}));
    // The delegate is called once, with false, and the load is over. When the user first has to
    // choose queues, both come later, after the choice.
    EXPECT_EQ(delegate_.mainWindow, std::vector<bool>{false});
    EXPECT_FALSE(reg->isLoadProc());
}

// The maximum cuts by file order. There are 21 network printers, one USB printer and one queue, 23
// records in all; the first 20 are managed and the last three are left over. Those three must
// survive later writes, or a load would lose printers the user never deleted.
TEST_F(Management, SurplusRecordsAreNamedAtLoadAndKeptInTheFile) {
    app::installStringTable({}); // the alert as a person reads it
    setSync(false);
    std::vector<ManagedPrinter> list = network(21);
    list.push_back(rec(kConnUSB, "Lmx S5400", "usb-1", "Lmx S5400"));
    list.push_back(rec(kConnSystemInstalled, "Queue_Z", "lpd://127.0.0.9/Queue_Z"));
    writeList(PrinterDBAccessor::mainFilePath(), list);
    auto reg = makeRegistry();
    ASSERT_EQ(reg->maxCount(), 20u);
    reg->loadPrinters(&delegate_);
    EXPECT_EQ(reg->count(), 20);
    EXPECT_FALSE(addresses(*reg).contains("10.0.0.21"));
    EXPECT_TRUE(addresses(*reg).contains("10.0.0.20"));
    // The label depends on the connection type: a network printer is named with its address, a USB
    // printer with the word USB and a queue with its queue name. The order is that of the file.
    EXPECT_EQ(alerts(), (std::vector<Alert>{
                            {"Only 20 printers can be managed, so these printers of the list were "
                             "not loaded. They stay in the list: delete other printers and start "
                             "the console again to manage them.\n"
                             "Lmx T7200 (10.0.0.21)\nLmx S5400 (USB)\nLmx T7200(Queue_Z)",
                             app::kDialogWarning}}));

    // A later write keeps them; an exported list holds only what is managed.
    const QStringList surplus{"IPv4 10.0.0.21", "USB usb-1",
                              "System_Installed lpd://127.0.0.9/Queue_Z"};
    // Without an export path the managed file is written. The 20 managed printers come first and
    // the three others follow in their old order, so mid(20) must be exactly the surplus.
    EXPECT_EQ(reg->updateDataBase(reg->sortedPrinterIds(), nullptr, false, nullptr), kRegistryOk);
    EXPECT_EQ(managedFile().size(), 23);
    EXPECT_EQ(managedFile().mid(20), surplus);
    const QString exported = QString::fromStdString(root_ + "/exported.xml");
    // With a path the list goes to that file instead, and the records that were not loaded stay
    // out of it.
    EXPECT_EQ(reg->updateDataBase(reg->sortedPrinterIds(), nullptr, false, &exported), kRegistryOk);
    EXPECT_EQ(fileBytes(exported.toStdString()).find("usb-1"), std::string::npos);

    // With one managed printer gone, the next load manages the first of them.
    EXPECT_EQ(reg->updateDataBase(reg->sortedPrinterIds().mid(1), nullptr, false, nullptr),
              kRegistryOk);
    // A second registry is needed because the surplus is worked out while loading; the first one
    // still holds its 20 entries.
    auto next = makeRegistry();
    next->loadPrinters(&delegate_);
    EXPECT_EQ(next->count(), 20);
    EXPECT_TRUE(addresses(*next).contains("10.0.0.21"));
    EXPECT_EQ(next->notLoadedRecords().size(), 2);
}

// 18 listed printers and 3 queues make 21, one more than the maximum of 20. The registry does not
// choose which queue to drop: it turns sync off, keeps the 18 and offers all three queues to the
// user.
TEST_F(Management, SyncBeyondTheMaximumTurnsSyncOffAndOffersTheQueues) {
    writeList(PrinterDBAccessor::mainFilePath(), network(18));
    withQueues({"Queue_A", "Queue_B", "Queue_C"});
    auto reg = makeRegistry();
    reg->loadPrinters(&delegate_);
    EXPECT_EQ(alerts(), (std::vector<Alert>{{"WID767", app::kDialogWarning}}));
    EXPECT_FALSE(reg->synchronize());
    // The stored setting must be off too, or the next start would run into the same limit again.
    EXPECT_FALSE(storedSync());
    ASSERT_EQ(delegate_.addRows.size(), 3);
    EXPECT_EQ(delegate_.addRows[2].value(kPM_FriendlyNameKey).toString(), "Queue_C");
    EXPECT_EQ(delegate_.addRows[2].value(kPM_UnitAvailableKey), QVariant(true));
    // The load stays open while the user chooses. appendSelectPrinter ends it, and the main window
    // call comes only then.
    EXPECT_TRUE(reg->isLoadProc());
    EXPECT_EQ(reg->count(), 18);

    // The user picks two queues: they are registered and written with the 18.
    const QList<QVariantMap> chosen = delegate_.addRows.mid(0, 2);
    // The list is handed over by address, so it lives in a named variable until the registry has
    // worked through it.
    reg->setChangePrinterList(&chosen);
    // Called with true here, where the choice ends a load, and with false in the tests that add a
    // printer after a finished load. 18 and 2 give 20, which just fits.
    reg->appendSelectPrinter(true);
    EXPECT_EQ(reg->count(), 20);
    EXPECT_EQ(managedFile().size(), 20);
    EXPECT_EQ(managedFile().filter("System_Installed").size(), 2);
    EXPECT_EQ(delegate_.results, std::vector<bool>{false});
    EXPECT_EQ(delegate_.mainWindow, std::vector<bool>{false});
    EXPECT_FALSE(reg->isLoadProc());
}

// With sync off the list is the user's own, so a vanished queue is marked and not removed. Queue_A
// has no match in the queue source, Queue_B has one, and the USB printer does not depend on
// queues.
TEST_F(Management, QueueGoneWithSyncOffKeepsTheEntryInStateTwo) {
    setSync(false);
    writeList(PrinterDBAccessor::mainFilePath(),
              {rec(kConnSystemInstalled, "Queue_A", "lpd://127.0.0.9/Queue_A"),
               rec(kConnSystemInstalled, "Queue_B", "lpd://127.0.0.9/Queue_B"),
               rec(kConnUSB, "Lmx S5400", "usb-1", "Lmx S5400")});
    queues_ = {{"Queue_B", "B", "lpd://127.0.0.9/Queue_B"}};
    auto reg = makeRegistry();
    reg->loadPrinters(&delegate_);
    EXPECT_EQ(reg->count(), 3);
    EXPECT_EQ(reg->PrinterListState("Queue_A"), kListStateQueueGone);
    EXPECT_EQ(reg->PrinterListState("Queue_B"), kListStateNotConnected);
    // With sync off no search is made. The states come from the queue source alone.
    EXPECT_TRUE(requests_.empty());

    // Queue ids survive a reload, the others are made anew.
    const QStringList before = reg->printerIds();
    reg->loadPrinters(&delegate_);
    const QStringList after = reg->printerIds();
    EXPECT_TRUE(after.contains("Queue_A") && after.contains("Queue_B"));
    // Three ids before and three after share two: the queue names. The id of the USB printer is
    // new after each load, so code that keeps ids across a reload can rely on those of queues
    // only.
    EXPECT_EQ(QSet<QString>(before.begin(), before.end())
                  .intersect(QSet<QString>(after.begin(), after.end()))
                  .size(),
              2);
}

// Covers the fallback from the main file to the backup and from there to an empty list. The
// expected entries are 2 when the backup's two printers are used, 0 when nothing is readable, and
// 1 when nothing is readable but sync brings in Queue_A.
TEST_F(Management, UnreadableListsAreSetAsideAndTheBackupIsUsed) {
    struct Case {
        const char* name;
        bool sync;
        bool mainBad;
        bool backupBad;
        std::vector<Alert> alerts;
        int entries;
        int asideFiles;
    } cases[] = {
        {"main bad, backup used, sync off",
         false,
         true,
         false,
         {{"WID768", app::kDialogWarning}},
         2,
         1},
        {"both bad, sync off", false, true, true, {{"WID769", app::kDialogCritical}}, 0, 2},
        {"both bad, sync on", true, true, true, {{"WID769", app::kDialogCritical}}, 1, 2},
    };
    for (const auto& c : cases) {
        // Each case starts without files, or the renamed copies of the case before would be
        // counted again below.
        fs::remove_all(PrinterDBAccessor::WorkDir(false));
        ui_.clear();
        setSync(c.sync);
        withQueues({"Queue_A"});
        // This comes before the main file is written because the save creates the folders, which a
        // plain stream does not do.
        writeList(PrinterDBAccessor::backupFilePath(), network(2));
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the load reads it.
        std::ofstream(PrinterDBAccessor::mainFilePath()) << "not xml";
        if (c.backupBad) {
            std::ofstream(PrinterDBAccessor::backupFilePath()) << "<x/>";
        }
        auto reg = makeRegistry();
        reg->loadPrinters(&delegate_);
        std::vector<Alert> shown = alerts();
        for (Alert& a : shown) {
            // Cuts at the first space: a text that begins with "WID768" and goes on with the path
            // of the kept file becomes just "WID768". The path varies with the temporary folder
            // and could not stand in the table.
            a.key = a.key.section(' ', 0, 0); // the kept files follow the key's text
        }
        EXPECT_EQ(shown, c.alerts) << c.name;
        EXPECT_EQ(reg->count(), c.entries) << c.name;
        // The error stays noted even when the backup gave a full list, so a caller can tell this
        // load from a normal one.
        EXPECT_TRUE(reg->didLoadError()) << c.name;
        // The main file is rewritten from what is registered.
        EXPECT_EQ(managedFile().size(), c.entries) << c.name;
        int aside = 0;
        // The walk goes into subfolders because the backup folder lies inside the main one. With
        // both files bad it must find two renamed copies. The date in the name is that of the
        // fixture's clock.
        for (const auto& f : fs::recursive_directory_iterator(PrinterDBAccessor::WorkDir(false))) {
            aside += f.path().filename().string().find(".unreadable-20260301-102030") !=
                     std::string::npos;
        }
        EXPECT_EQ(aside, c.asideFiles) << c.name;
        // Left out when the backup was bad too: the single entry of the last case comes from the
        // queue search, so there is no backup to compare it with.
        if (c.entries > 0 && !c.backupBad) {
            // Rewritten from the backup it was read from: the same list.
            EXPECT_EQ(fileBytes(PrinterDBAccessor::mainFilePath()),
                      fileBytes(PrinterDBAccessor::backupFilePath()))
                << c.name;
        }
    }
}

// The file and the registry must not drift apart. If the list cannot be written, the entries in
// memory stay as they were, both for an addition and for a deletion.
TEST_F(Management, FailedWriteAlertsAndChangesNothing) {
    setSync(false);
    writeList(PrinterDBAccessor::mainFilePath(), network(2));
    auto reg = makeRegistry();
    reg->loadPrinters(&delegate_);
    ASSERT_EQ(reg->count(), 2);
    // A regular file where the folder was: the main write fails even as root.
    fs::remove_all(PrinterDBAccessor::WorkDir(false));
    std::ofstream(PrinterDBAccessor::WorkDir(false)) << "blocker";
    const QList<QVariantMap> rows{{{kPM_ConnectionTypeKey, "IPv4"},
                                   {kPM_ModelNameKey, "Lmx P9600"},
                                   {kPM_ConnectionAddressKey, "10.0.0.99"}}};
    reg->setChangePrinterList(&rows);
    reg->appendSelectPrinter(false);
    EXPECT_EQ(alerts(), (std::vector<Alert>{{"WID748", app::kDialogCritical}}));
    EXPECT_EQ(reg->count(), 2);
    // The delegate hears only of finished changes. After a failed write the alert is all the user
    // gets.
    EXPECT_TRUE(delegate_.results.empty());

    // Deleting fails the same way and keeps the entries.
    ui_.clear();
    // For a deletion the identifier alone picks the printer; the other keys are not needed.
    const QList<QVariantMap> gone{{{kPM_PrinterIdentifierKey, reg->printerIds()[0]}}};
    reg->setChangePrinterList(&gone);
    reg->deleteSelectPrinter();
    EXPECT_EQ(alerts(), (std::vector<Alert>{{"WID748", app::kDialogCritical}}));
    EXPECT_EQ(reg->count(), 2);
}

// A backup that cannot be written is reported: it would otherwise restore
// an older list some day without anybody knowing. The change itself holds.
TEST_F(Management, FailedBackupWriteIsReported) {
    app::installStringTable({});
    setSync(false);
    writeList(PrinterDBAccessor::mainFilePath(), network(1));
    auto reg = makeRegistry();
    reg->loadPrinters(&delegate_);
    ASSERT_EQ(reg->count(), 1);
    ASSERT_TRUE(alerts().empty());
    // A regular file where the backup folder was: its write fails even as root.
    fs::remove_all(PrinterDBAccessor::WorkDir(true));
    std::ofstream(PrinterDBAccessor::WorkDir(true)) << "blocker";
    const QString told = QString("The list of managed printers was saved, but its backup copy "
                                 "\"%1\" could not be written; the backup still holds an older "
                                 "list.")
                             .arg(QString::fromStdString(PrinterDBAccessor::backupFilePath()));

    // A printer is added: it is, and the user learns about the backup.
    const QList<QVariantMap> rows{{{kPM_ConnectionTypeKey, "IPv4"},
                                   {kPM_ModelNameKey, "Lmx P9600"},
                                   {kPM_ConnectionAddressKey, "10.0.0.99"}}};
    reg->setChangePrinterList(&rows);
    reg->appendSelectPrinter(false);
    // A warning and not a critical alert, as the list itself was saved. The new printer is in the
    // registry and in the main file, and the delegate is told of the addition as usual.
    EXPECT_EQ(alerts(), (std::vector<Alert>{{told, app::kDialogWarning}}));
    EXPECT_EQ(reg->count(), 2);
    EXPECT_EQ(managedFile(), (QStringList{"IPv4 10.0.0.1", "IPv4 10.0.0.99"}));
    EXPECT_EQ(delegate_.results, std::vector<bool>{false});
}

// An empty list is a valid result and not a failure. managedFile expects the main file to be read
// normally, so the deletion has to leave a well-formed file without records, not an empty or
// missing one.
TEST_F(Management, DeleteEveryPrinterWritesAnEmptyList) {
    setSync(false);
    writeList(PrinterDBAccessor::mainFilePath(), network(3));
    auto reg = makeRegistry();
    reg->loadPrinters(&delegate_);
    QList<QVariantMap> rows;
    for (const auto& id : reg->printerIds()) {
        rows.append({{kPM_PrinterIdentifierKey, id}});
    }
    reg->setChangePrinterList(&rows);
    reg->deleteSelectPrinter();
    EXPECT_EQ(reg->count(), 0);
    EXPECT_TRUE(managedFile().isEmpty());
    EXPECT_EQ(delegate_.results, std::vector<bool>{true});
}

// Queues belong to the computer they are installed on, so an export leaves them out and an import
// with sync off keeps those already there. The test checks both, and between them two imports that
// must change nothing.
TEST_F(Management, ExportAndImport) {
    setSync(false);
    writeList(PrinterDBAccessor::mainFilePath(),
              {rec(kConnSystemInstalled, "Queue_A", "lpd://127.0.0.9/Queue_A"),
               rec(kConnIPv4, "Lmx T7200", "10.0.0.1")});
    queues_ = {{"Queue_A", "A", "lpd://127.0.0.9/Queue_A"}};
    auto reg = makeRegistry();
    reg->loadPrinters(&delegate_);
    ASSERT_EQ(reg->count(), 2);

    const QString exported = QString::fromStdString(root_ + "/export.xml");
    EXPECT_EQ(reg->updateDataBase(reg->sortedPrinterIds(), nullptr, false, &exported), kRegistryOk);
    PrinterDBAccessor check;
    ASSERT_EQ(check.loadXMLFromExternal(exported), kPrnDBImported);
    EXPECT_EQ(check.PrintersList().size(), 1);
    std::ifstream in(exported.toStdString());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("SystemInstalled"), std::string::npos);

    // Another system's list changes nothing.
    const std::string foreign = root_ + "/foreign.xml";
    {
        // This is well-formed XML with a foreign system in its os attribute. It gets its own
        // alert, WID776, while a file that does not exist gets WID763.
        std::ofstream(foreign) << "<OrvaneLmxQVCAPrinters version=\"1.0\"><managed_printer "
                                  "os=\"Windows\"/></OrvaneLmxQVCAPrinters>";
    }
    const QStringList fileBefore = managedFile();
    const QStringList idsBefore = reg->sortedPrinterIds();
    reg->importPrinters(QString::fromStdString(foreign), &delegate_);
    EXPECT_EQ(alerts(), (std::vector<Alert>{{"WID776", app::kDialogCritical}}));
    EXPECT_EQ(managedFile(), fileBefore);
    // The ids of network printers are made anew by a load, so equal ids also show that no reload
    // took place.
    EXPECT_EQ(reg->sortedPrinterIds(), idsBefore);
    ui_.clear();
    reg->importPrinters(QString::fromStdString(root_ + "/none.xml"), &delegate_);
    EXPECT_EQ(alerts(), (std::vector<Alert>{{"WID763", app::kDialogCritical}}));

    // A good list with sync off keeps the queues and asks for a reload.
    ui_.clear();
    writeList(root_ + "/good.xml", {rec(kConnUSB, "Lmx S5400", "usb-9", "Lmx S5400"),
                                    rec(kConnIPv6, "Lmx P9600", "fe80::9", "Lmx P9600")});
    reg->importPrinters(QString::fromStdString(root_ + "/good.xml"), &delegate_);
    EXPECT_EQ(alerts(), (std::vector<Alert>{{"WID762", app::kDialogInformational}}));
    // The count is one after three imports, so the two failed ones did not ask for an update.
    EXPECT_EQ(delegate_.updates, 1);
    EXPECT_EQ(managedFile(), (QStringList{"System_Installed lpd://127.0.0.9/Queue_A", "USB usb-9",
                                          "IPv6 fe80::9"}));
}

// The maximum is lowered to 3, so that 2 queues and 2 imported printers, 4 in all, exceed it. The
// imported printers have precedence, and the user chooses which queues take the places left.
TEST_F(Management, ImportBeyondTheMaximumOffersTheQueues) {
    setSync(false);
    writeDefinitions(3);
    writeList(PrinterDBAccessor::mainFilePath(),
              {rec(kConnSystemInstalled, "Queue_A", "lpd://q/A"),
               rec(kConnSystemInstalled, "Queue_B", "lpd://q/B")});
    queues_ = {{"Queue_A", "A", "lpd://q/A"}, {"Queue_B", "B", "lpd://q/B"}};
    auto reg = makeRegistry();
    reg->loadPrinters(&delegate_);
    writeList(root_ + "/list.xml", network(2));
    reg->importPrinters(QString::fromStdString(root_ + "/list.xml"), &delegate_);
    EXPECT_EQ(alerts(), (std::vector<Alert>{{"WID767", app::kDialogWarning}}));
    // The imported printers are held back until the choice is made. Nothing is pending once the
    // join has written them, so the count then falls to 0.
    EXPECT_EQ(reg->importPrintersCount(), 2);
    ASSERT_EQ(delegate_.importRows.size(), 2);
    // Row 1 is Queue_B. With the two imported printers this makes 3, exactly the maximum; the
    // imported ones come first in the file and Queue_A is dropped.
    const QList<QVariantMap> chosen{delegate_.importRows[1]};
    reg->setChangePrinterList(&chosen);
    reg->joinImportPrinterAndSelectPrinter();
    EXPECT_EQ(managedFile(),
              (QStringList{"IPv4 10.0.0.1", "IPv4 10.0.0.2", "System_Installed lpd://q/B"}));
    EXPECT_EQ(reg->importPrintersCount(), 0);
    EXPECT_EQ(delegate_.updates, 1);
}

// The bytes of a search answer come from outside the registry, so they may be empty or damaged.
// The decoder must then give an empty list, and the gate that keeps searches and device threads
// apart must be open again afterwards.
TEST_F(Management, SearchDecodesWithTheStrictDecoderAndHoldsTheGate) {
    auto reg = makeRegistry();
    reg->setSearchRange(kSearchKindIPv4);
    reg->setSearchAddress(QStringLiteral("127.0.5.17"));

    // The unit flag arrives as a Boolean or as a number.
    auto array = pl::make<pl::Array>();
    // Writes the flag as the numbers 0 and 1, in this order, so the first result must read as
    // false and the second as true.
    for (int unit : {0, 1}) {
        auto d = pl::make<pl::Dictionary>();
        d->set(kPM_FriendlyNameKey, pl::str("Lmx T7200"));
        d->set(kPM_ConnectionTypeKey, pl::str("IPv4"));
        d->set(kPM_UnitAvailableKey, pl::num(unit));
        array->append(d);
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(archive::archiveArray(*array, &bytes));
    struct Case {
        const char* name;
        std::vector<uint8_t> answer;
        int found;
    } cases[] = {
        {"numbers", bytes, 2},
        {"booleans", archiveFound({{"a", "IPv4", "Lmx T7200", "127.0.5.17"}}), 1},
        {"no answer", {}, 0},
        {"garbage", {'b', 'p', 'l', 'i', 's', 't'}, 0},
    };
    for (const auto& c : cases) {
        searchAnswer_ = c.answer;
        const auto found = reg->executeSearchPrinters();
        EXPECT_EQ(found.size(), c.found) << c.name;
        for (int i = 0; i < found.size(); ++i) {
            // Callers see a Boolean whichever form arrived, so they need not handle a number.
            EXPECT_EQ(found[i].value(kPM_UnitAvailableKey).typeId(), QMetaType::Bool) << c.name;
        }
        if (std::string(c.name) == "numbers") {
            EXPECT_FALSE(found[0].value(kPM_UnitAvailableKey).toBool());
            EXPECT_TRUE(found[1].value(kPM_UnitAvailableKey).toBool());
        }
        // Checked after each case, since a gate left closed by a failed decode would block all
        // later searches.
        EXPECT_FALSE(reg->DVKUsing()) << c.name;
    }
    ASSERT_FALSE(requests_.empty());
    EXPECT_EQ(requests_.back().range, kSearchKindIPv4);
    EXPECT_EQ(requests_.back().connect, 1);
    EXPECT_EQ(std::vector<int>(requests_.back().ipv4Address, requests_.back().ipv4Address + 4),
              (std::vector<int>{127, 0, 5, 17}));

    // A device thread holds the gate: the search is refused and the gate stays.
    const size_t asked = requests_.size();
    // Takes the gate as a device thread would. The refused search must not open it on leaving, as
    // it did not take it, and the unchanged number of requests shows that it gave up before
    // asking.
    ASSERT_TRUE(reg->takeDVKUsing());
    EXPECT_TRUE(reg->executeSearchPrinters().isEmpty());
    EXPECT_TRUE(reg->DVKUsing());
    EXPECT_EQ(requests_.size(), asked);
    // Opened by its holder; otherwise the next search would be refused as well.
    reg->setDVKUsing(false);

    // Range 0 with the USB part skipped tells the user.
    reg->setSearchRange(kSearchRangeDefault);
    reg->setSearchAddress(QStringLiteral("not.an.address"));
    skipUSB_ = true;
    reg->executeSearchPrinters();
    EXPECT_EQ(alerts(), (std::vector<Alert>{{"WID720", app::kDialogInformational}}));
    EXPECT_EQ(std::vector<int>(requests_.back().ipv4Address, requests_.back().ipv4Address + 4),
              (std::vector<int>{0, 0, 0, 0}));
}

// A finished run in `work`, as the wizard hands it to the store.
taskstore::TaskDict storedRun(const std::string& work, const QString& printer, int day) {
    taskstore::TaskDict d;
    d.insert("kT_LogPath", QString::fromStdString(work + "/tasks.xml"));
    d.insert("kT_FriendlyName", printer);
    d.insert("kT_ModelName", "Lmx T7200");
    d.insert("kT_TaskName", QString("Run %1").arg(day));
    d.insert("kT_TaskStartDate", QDateTime(QDate(2026, 2, day), QTime(9, 0)));
    return d;
}

// One damaged file of the stores at a time: it is kept aside byte for byte,
// the user is told once where it went, and what does not depend on it goes
// on and is reported as done.
TEST_F(Management, DamagedFilesAreKeptAsideAndToldOnce) {
    app::installStringTable({}); // the texts as the user reads them
    enum class Kind { History, Favourites, PrinterList };
    struct Case {
        const char* name;
        Kind kind;
        const char* damaged; // the list whose file is damaged ("both": the printer
                             // list and its backup)
        std::string bytes;   // what the damaged file holds
        // With Q damaged, P keeps its first run and gains the new one: 2. With P damaged, only the
        // new run is left: 1. Favourites are kept by model, so both earlier runs are in the one
        // damaged file and again 1 remains.
        int listed;          // tasks or printers listed afterwards
    } cases[] = {
        {"another printer's history is garbage", Kind::History, "Q", "garbage", 2},
        {"another printer's history is empty", Kind::History, "Q", "", 2},
        {"the printer's own history is cut short", Kind::History, "P",
         "<printer><task_list><measure_task>", 1},
        {"the history is another document", Kind::History, "P", "<history/>", 1},
        {"the model's favourites are garbage", Kind::Favourites, "Lmx T7200", "\x01\x02", 1},
        {"the printer list is garbage, its backup readable", Kind::PrinterList, "main", "garbage",
         2},
        {"the printer list is empty, its backup readable", Kind::PrinterList, "main", "", 2},
        {"the printer list and its backup are unreadable", Kind::PrinterList, "both", "<x/>", 0},
    };
    const QString historyText("The measurement history of printer \"%1\" could not be read. The "
                              "damaged file was kept as \"%2\" and a new history was started "
                              "for this printer.");
    const QString favouritesText("The favourites of model \"%1\" could not be read. The damaged "
                                 "file was kept as \"%2\" and a new list of favourites was "
                                 "started.");
    const QString keptText(" The file that could not be read was kept as \"%1\".");
    const std::string dated = ".unreadable-20260301-102030"; // the fixture's clock
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.clear();
        std::vector<std::string> damaged; // the damaged files
        std::vector<std::string> kept;    // where they are to be kept
        QString told;                     // what the user is to read
        std::function<bool()> act;        // the next piece of work, and whether it was done
        std::function<int()> listed;

        // The task store: two programs one after the other, each as it starts.
        const std::string store = orv::test::makeTempDir("store") + "/LmxQVCA";
        std::unique_ptr<taskstore::HistoryAccessor> accessor;
        // Replacing the accessor stands for the start of another program: what the first one held
        // in memory is gone and both stores are loaded again.
        auto launch = [&] {
            accessor = std::make_unique<taskstore::HistoryAccessor>(store, 100);
            accessor->loadHistory();
            accessor->loadRegistered();
            return *accessor->createWorkRootDirectory("/work") + "/0001ABCD";
        };
        const bool history = c.kind == Kind::History;
        const std::string list = history ? "P" : "Lmx T7200";
        auto done = [&](const std::function<int(taskstore::HistoryManager&)>& request) {
            return taskstore::storeWithRetry(*accessor, request) == taskstore::StoreOutcome::Done;
        };
        // A run or favourite stored as the wizard and the console store them.
        auto storeOne = [&](const std::string& work, const QString& printer, int day) {
            // The work folder is made before each store because the task is added from there.
            EXPECT_TRUE(accessor->createTmpWorkDirectory(work, true));
            const taskstore::TaskDict d = storedRun(work, printer, day);
            // Two requests, each with its own retries. The save is tried only when the add
            // succeeded, and the whole counts as done only if both did.
            return done([&](taskstore::HistoryManager& f) {
                       return f.addTaskFromTemp(d, history, false);
                   }) &&
                   done([&](taskstore::HistoryManager& f) {
                       return history ? f.saveHistory() : f.saveRegisterd();
                   });
        };
        // The registry loading the managed printer list.
        auto registry = makeRegistry();

        if (c.kind == Kind::PrinterList) {
            setSync(false);
            fs::remove_all(PrinterDBAccessor::WorkDir(false));
            // Only the backup gets a good list. The main file is first created by the loop that
            // writes the damaged bytes.
            writeList(PrinterDBAccessor::backupFilePath(), network(2));
            damaged.push_back(PrinterDBAccessor::mainFilePath());
            if (std::string(c.damaged) == "both") {
                damaged.push_back(PrinterDBAccessor::backupFilePath());
            }
            told = damaged.size() == 1 ? "The list of managed printers could not be read. Its "
                                         "backup copy was used."
                                       : "Neither the list of managed printers nor its backup "
                                         "could be read.";
            for (const std::string& f : damaged) {
                kept.push_back(f + dated);
                told += keptText.arg(QString::fromStdString(kept.back()));
            }
            act = [&] {
                registry->loadPrinters(&delegate_);
                // The load returns nothing, so this branch just reports success; the alerts and
                // the count show how it went.
                return true;
            };
            listed = [&] { return registry->count(); };
        } else {
            const std::string work = launch();
            ASSERT_TRUE(storeOne(work, "P", 1));
            ASSERT_TRUE(storeOne(work, "Q", 2));
            damaged.push_back(store + (history ? "/history/" : "/registerd/") + c.damaged + "/" +
                              c.damaged + ".xml");
            ASSERT_TRUE(fs::exists(damaged[0]));
            // The task store adds ".bad" to the name, while the printer list adds a date and time.
            kept.push_back(damaged[0] + ".bad");
            told = (history ? historyText : favouritesText)
                       .arg(c.damaged, QString::fromStdString(kept[0]));
            // A later program stores a run.
            launch();
            // The work path is copied because it goes out of scope before act is called. The day
            // counts on from 3, so the second call stores another run and not the same one again.
            act = [&, work, day = 3]() mutable { return storeOne(work, "P", day++); };
            listed = [&] {
                QList<taskstore::TaskDict> tasks;
                // Loads the list again before counting, so the number does not rest on what the
                // accessor held before.
                EXPECT_TRUE(accessor->reloadPrinter(list, history));
                EXPECT_TRUE(accessor->Tasks(&list, 0, history, &tasks));
                return int(tasks.size());
            };
        }
        for (const std::string& f : damaged) {
            // Empty bytes leave a file of length zero, which is not the same case as a file that
            // does not exist.
            std::ofstream(f, std::ios::trunc) << c.bytes;
        }
        // Preparing the case must be silent, so that the alert checked below can only come from
        // act.
        ASSERT_TRUE(alerts().empty());

        EXPECT_TRUE(act()) << "the work is done, and reported so";
        for (const std::string& f : kept) {
            EXPECT_TRUE(fs::is_regular_file(f)) << f;
            EXPECT_EQ(fileBytes(f), c.bytes) << f;
        }
        // Only the loss of both the list and its backup is critical. In the other cases something
        // could be used or started anew, and a warning is enough.
        const int type = c.kind == Kind::PrinterList && damaged.size() == 2 ? app::kDialogCritical
                                                                            : app::kDialogWarning;
        EXPECT_EQ(alerts(), (std::vector<Alert>{{told, type}}));
        EXPECT_EQ(listed(), c.listed);

        // Told once: the next piece of work goes on without a word.
        ui_.clear();
        EXPECT_TRUE(act());
        EXPECT_TRUE(alerts().empty());
        for (const std::string& f : kept) {
            // The second piece of work must not write over the kept copy, which may be all the
            // user has left of the old data.
            EXPECT_EQ(fileBytes(f), c.bytes) << f;
        }
    }
}

} // namespace
