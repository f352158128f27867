// The printer-list submenu's export and import: the dated file name, the
// notice before the save panel, the exported file without print-queue
// printers, the result alerts, and the import's panel and question.
#include "ac_error_dialog.h"
#include "ac_param_manager.h"
#include "consolva_ui/cv_printer_list_files.h"
#include "registry/rg_managed_printer.h"
#include "registry/rg_printer_db_accessor.h"
#include "registry_fixture.h"

#include <fstream>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;
using orv::test::Shown;

namespace {

// Counts the reload requests, which lets the import test tell an import that went through from one
// that was given up.
struct Reloads : RegistryDelegate {
    void startPrinterInfomationUpdate() override { ++updates; }
    int updates = 0;
};

// Model and serial are the same in each record made here, so two records differ by connection
// type, name and address alone.
ManagedPrinter rec(int32_t type, const std::string& name, const std::string& address) {
    ManagedPrinter r;
    r.connectionType = type;
    setManagedText(r.printerName, name);
    setManagedText(r.modelName, "Lmx T7200");
    setManagedText(r.serialNumber, "SN");
    setManagedText(r.connectionAddress, address);
    return r;
}

// ASSERT_EQ returns from this helper, not from its caller: a failed save marks the test as failed,
// but the calling code still runs on.
void writeList(const std::string& path, const std::vector<ManagedPrinter>& list) {
    c_printer_db db;
    db.set_printer_list(list.data(), int(list.size()));
    ASSERT_EQ(db.prtdb_save_xml(path.c_str(), kTargetAll), kPrnDBOk);
}

class PrinterListFiles : public RegistryTest {
protected:
    // The order matters: the synchronisation setting and the printer file must be in place before
    // the registry is made and loaded. The count of 2 proves that both records arrived, and the
    // final clear lets a test start with no recorded alerts or panels.
    void SetUp() override {
        RegistryTest::SetUp();
        app::ExternalParamManager({bundle_, app::MainUIAppIdentifier})
            .setSynchronizeWithSystemPrinter(false);
        writeList(PrinterDBAccessor::mainFilePath(),
                  {rec(kConnSystemInstalled, "Queue_A", "lpd://127.0.0.9/Queue_A"),
                   rec(kConnIPv4, "Lmx T7200", "10.0.0.1")});
        // Has the same name and address as the system-installed record written above.
        queues_ = {{"Queue_A", "A", "lpd://127.0.0.9/Queue_A"}};
        reg = makeRegistry();
        reg->loadPrinters(&reloads);
        ASSERT_EQ(2, reg->count());
        ui_.clear();
    }
    QStringList alertKeys() const { return ui_.alertTexts(); }

    std::unique_ptr<QVCAPrinterManager> reg;
    Reloads reloads;
};

TEST_F(PrinterListFiles, ExportNameIsTheLocalDatePadded) {
    EXPECT_EQ("Lmx_QVCA_Printers_20250303.xml", printerListFileName(QDate(2025, 3, 3)));
    EXPECT_EQ("Lmx_QVCA_Printers_20261231.xml", printerListFileName(QDate(2026, 12, 31)));
}

TEST_F(PrinterListFiles, ExportWritesTheListWithoutQueuePrinters) {
    const QString out = QString::fromStdString(root_ + "/list.xml");
    ui_.answerPanels({{QDialog::Accepted, out}});
    EXPECT_EQ(kRegistryOk, writeExternalPrinterList(*reg, QDate(2025, 3, 3)));
    EXPECT_EQ((QStringList{"WID757", "WID759"}), alertKeys());
    const auto panels = ui_.shown(Shown::Kind::SavePanel);
    ASSERT_EQ(1u, panels.size());
    EXPECT_EQ("Lmx_QVCA_Printers_20250303.xml", panels[0].anchor);
    // The notice comes before the panel.
    EXPECT_EQ(Shown::Kind::Alert, ui_.shown()[0].kind);

    PrinterDBAccessor check;
    ASSERT_EQ(kPrnDBImported, check.loadXMLFromExternal(out));
    ASSERT_EQ(1, check.PrintersList().size());
    EXPECT_EQ("10.0.0.1", check.PrintersList()[0].value(kPM_ConnectionAddressKey).toString());
}

TEST_F(PrinterListFiles, ExportCancelledOrUnwritable) {
    ui_.answerPanels({{QDialog::Rejected, {}}});
    // Giving up in the save panel has its own result, -1, and raises no result alert after the
    // notice.
    EXPECT_EQ(-1, writeExternalPrinterList(*reg, QDate(2025, 3, 3)));
    EXPECT_EQ((QStringList{"WID757"}), alertKeys());

    ui_.clear();
    // A folder in the way of the file.
    ui_.answerPanels({{QDialog::Accepted, QString::fromStdString(root_)}});
    EXPECT_NE(kRegistryOk, writeExternalPrinterList(*reg, QDate(2025, 3, 3)));
    EXPECT_EQ((QStringList{"WID757", "WID760"}), alertKeys());
    EXPECT_EQ(2, reg->count()) << "the managed list is unchanged";
}

// Two ways to refuse come first: the cancelled panel, and the second button of the question after
// a file was chosen. Both must leave the count at 2 and ask for no reload.
TEST_F(PrinterListFiles, ImportAsksFirstThenMergesAndReloads) {
    const std::string list = root_ + "/import.xml";
    writeList(list, {rec(kConnIPv4, "Lmx T7200", "10.0.0.2")});

    ui_.answerPanels({{QDialog::Rejected, {}}});
    EXPECT_FALSE(readExternalPrinterList(*reg, &reloads));
    ui_.answerPanels({{QDialog::Accepted, QString::fromStdString(list)}});
    ui_.answerAlerts({app::kAlertSecondButtonReturn});
    EXPECT_FALSE(readExternalPrinterList(*reg, &reloads));
    EXPECT_EQ(0, reloads.updates);
    EXPECT_EQ(2, reg->count());

    // Drops what the refused attempts recorded, so that index 0 below means the question of this
    // import. No answer is queued for it, and the import is still expected to go ahead.
    ui_.clear();
    ui_.answerPanels({{QDialog::Accepted, QString::fromStdString(list)}});
    EXPECT_TRUE(readExternalPrinterList(*reg, &reloads));
    EXPECT_EQ((QStringList{"WID761", "WID762"}), alertKeys());
    EXPECT_EQ(3, ui_.shown(Shown::Kind::Alert)[0].type);
    EXPECT_EQ((QStringList{"xml"}), ui_.shown(Shown::Kind::OpenPanel)[0].buttons);
    EXPECT_EQ(1, reloads.updates);
}

} // namespace
