// The printer detail sheet: what it shows for each read result, list state
// and status class, the colour-check threshold panel (range in whole
// hundredths, a value written only when edited) and the print monitor.
#include "console_ui_fixture.h"
#include "consolva_ui/cv_app_state.h"
#include "consolva_ui/cv_printer_detail.h"
#include "window_look.h"

#include "ac_bdl_loader.h"
#include "ac_dvk_operator.h"
#include "ac_sleep_clock.h"
#include "defaults/df_defaults.h"
#include "print_monitor_fixture.h"
#include "printmonitor/print_monitor_prefs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <mutex>

namespace orv::consolva::test {
namespace {

// The device side of a threshold write: the session opens, the written
// dictionary is kept and stored as the printer would.
struct Written {
    // Writes run in the thread procedures, possibly beside the test's own thread, so each append
    // takes this lock. The cases read the list without it, but only after waitForAll().
    std::mutex mutex;
    // One entry for each write, so the size tells a single write from none or a repeated one.
    std::vector<QVariantMap> dicts;
};

// Takes the place of the device connection: opening and closing the port report success with 0,
// and a threshold write is recorded and put into the registry. Without that last step the sheet
// would go on showing the old threshold after an accepted edit.
class RecordingMediator : public DVKMediator {
public:
    RecordingMediator(app::DVKOperator* op, const QString& id, QVCAPrinterManager& reg, Written& w)
        : DVKMediator(op, id, reg), id_(id), reg_(reg), w_(w) {}
    int32_t openAdminPort() override { return 0; }
    int32_t closeAdminPort() override { return 0; }
    int32_t setdeltaESetting(const QVariantMap& d, bool) override {
        std::lock_guard g(w_.mutex);
        w_.dicts.push_back(d);
        reg_.setPrinterDeltaeInformation(d, id_);
        return 0;
    }

private:
    QString id_;
    QVCAPrinterManager& reg_;
    Written& w_;
};

// Holds the objects behind one detail sheet. The sheet works on the registry and the thread
// procedures by reference, so they are built in that order and released in reverse. A case adds a
// printer, fills its registry entries and then calls setViewItems(), which brings them into the
// controls.
class PrinterDetail : public ConsoleUiTest {
protected:
    // The library is loaded once for the suite. The result is kept in a static member so that
    // every case can stop in SetUp() if loading failed.
    static void SetUpTestSuite() {
        loaded_ = BDLWRAP_initProcAddressFromBunlde(ORVANE_TEST_PONTREL);
    }
    static void TearDownTestSuite() { BDLWRAP_disposeProcAddressFromBunlde(); }

    void SetUp() override {
        ConsoleUiTest::SetUp();
        ASSERT_TRUE(loaded_);
        // A new folder for each case, named before the procedures are created, so no stored data
        // passes from one case to the next.
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        orv::test::installFakePrintMonitor(true);
        registry_ = makeRegistry();
        // The procedures call this function whenever they need a mediator, which is how the
        // recording one gets in. The virtual clock stands in for real waiting.
        procs_ = std::make_unique<DVKThreadProcs>(
            *registry_, &clock_,
            [this](app::DVKOperator* op, const QString& id, QVCAPrinterManager& reg) {
                return std::make_unique<RecordingMediator>(op, id, reg, written_);
            });
        sheet_ = std::make_unique<PrinterDetailController>(*registry_, *procs_);
    }
    void TearDown() override {
        // The base class tears down before the members would be destroyed on their own, so the
        // users are released here first: sheet, then procedures, then registry.
        sheet_.reset();
        procs_.reset();
        registry_.reset();
        ConsoleUiTest::TearDown();
    }

    // Adds a printer with basic and sensor data, makes it the current one and returns its id. An
    // empty threshold leaves the printer with no colour-difference setting at all.
    QString addPrinter(const char* type, bool unit, const QString& threshold = {}) {
        // Only a system-installed printer gets a queue name, which is what ties it to an entry in
        // the system's queue list.
        const QString id = registry_->appendManagementPrinter(
            {{kPM_FriendlyNameKey, QString(type) == "System_Installed" ? "Queue_A" : ""},
             {kPM_ConnectionTypeKey, type},
             {kPM_ModelNameKey, "Lmx T7200"},
             {kPM_SerialNumberKey, "SN1"},
             {kPM_ConnectionAddressKey, "127.0.0.1"}});
        registry_->setPrinterBasicInformation({{kPM_PbModelKey, "Lmx T7200"},
                                               {kPM_PbSerialKey, "SN1"},
                                               {kPM_PbLocationkey, "Hall 2"},
                                               {kPM_PbFirmStringKey, "1.05"},
                                               {kPM_PbUnitKey, unit}},
                                              id);
        // Stored even for a printer without the unit, so an empty sensor field on the sheet is the
        // sheet's decision and not a lack of data.
        registry_->setPrinterSensorInformation({{kPM_SenSerialKey, "U77"},
                                                {kPM_SenWtileKey, "W12"},
                                                {kPM_SenFirmStringKey, "3.1"},
                                                {kPM_SenLampngKey, "120"},
                                                {kPM_SenBackingKey, "WID521"}},
                                               id);
        if (!threshold.isEmpty()) {
            registry_->setPrinterDeltaeInformation(
                {{kPM_DeltaeTypeKey, 1}, {kPM_DeltaeThresoldKey, threshold}}, id);
        }
        // setViewItems() takes no printer id; the sheet works on the printer selected here.
        TaskManager::sharedManager().setPrinterId(id);
        return id;
    }
    QString field(const char* name) { return child<QLineEdit>(sheet_.get(), name)->text(); }
    bool enabled(const char* name) { return child<QPushButton>(sheet_.get(), name)->isEnabled(); }

    static inline bool loaded_ = false;
    std::unique_ptr<QVCAPrinterManager> registry_;
    app::VirtualSleepClock clock_;
    Written written_;
    std::unique_ptr<DVKThreadProcs> procs_;
    std::unique_ptr<PrinterDetailController> sheet_;
};

TEST_F(PrinterDetail, FillByReadResultListStateAndStatus) {
    struct Case {
        const char* what;
        const char* type;
        int32_t readResult;
        int32_t listState;
        std::optional<uint32_t> detailCode; // nothing: no status dictionary
        bool extendedWarning;
        bool unit;
        const char* icon; // "" none
        const char* message;
        bool monitor;
        bool colourCheck;
        bool values; // the value fields are filled
    };
    // Values are filled just where the read result is 0 and a status dictionary exists. The colour
    // check needs the unit as well: "ready without unit" fills the values but leaves that button
    // off. The monitor button is off only for list states 3 and 5.
    const Case cases[] = {
        {"connection error", "IPv4", 1, 1, 0, false, true, "Error.png", "WID057", true, false,
         false},
        {"another printer", "IPv4", 1, 3, 0, false, true, "Error.png", "WID057", false, false,
         false},
        {"no address", "IPv4", 3, 4, 0, false, true, "Error.png", "WID772", true, false, false},
        {"not IPv6", "IPv4", 1, 5, 0, false, true, "Error.png", "WID780", false, false, false},
        {"no status", "IPv4", 0, 0, std::nullopt, false, true, "Error.png", "WID057", true, false,
         false},
        {"printer error", "IPv4", 0, 0, 0x03000010u, false, true, "Error.png", "WID058", true, true,
         true},
        {"service call", "IPv4", 0, 0, 0x04000001u, false, false, "Error.png", "WID058", true,
         false, true},
        {"extended warning", "IPv4", 0, 0, 0x018A1001u, true, true, "Warning.png", "WID059\nWID401",
         true, true, true},
        {"warning", "USB", 0, 0, 0x01000002u, false, true, "Warning.png", "WID059", true, true,
         true},
        {"ready without unit", "IPv4", 0, 0, 0, false, false, "", "", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row has 2.50 stored, so an empty threshold field cannot come from a missing
        // setting.
        const QString id = addPrinter(c.type, c.unit, "2.50");
        // No dictionary is a state of its own: with code 0 the printer counts as ready, without a
        // dictionary the sheet shows WID057.
        if (c.detailCode) {
            registry_->setPrinterStatusCodeDict(
                {{kPM_StatusDetailKey, *c.detailCode}, {kPM_StatusonExtWarnKey, c.extendedWarning}},
                id);
        }
        registry_->setPrinterListState(c.listState, id);
        // Comes after the registry is filled, since the controls are set from it during this call.
        // The read result is passed in directly.
        sheet_->setViewItems("Lmx T7200 (127.0.0.1)", "IPv4 127.0.0.1", c.readResult);
        EXPECT_EQ(c.icon,
                  child<QLabel>(sheet_.get(), "oIconImgeView")->property("imageName").toString());
        // The extended warning adds a second line to the ordinary warning text, and both are
        // compared as one string.
        EXPECT_EQ(c.message,
                  child<QPlainTextEdit>(sheet_.get(), "oMeesageTextView")->toPlainText());
        EXPECT_EQ(c.monitor, enabled("oPMLaunchBtn"));
        EXPECT_EQ(c.colourCheck, enabled("oColorCheckBtn"));
        EXPECT_EQ("Lmx T7200 (127.0.0.1)", field("oPrinterNameTxtField"));
        // A USB printer shows a fixed text in place of the connection string passed in.
        EXPECT_EQ(QString(c.type) == "USB" ? "WID726" : "IPv4 127.0.0.1",
                  field("oPortNameTxtField"));
        EXPECT_EQ(c.values ? "1.05" : "", field("oFirmVersionTxtField"));
        // Having no unit has its own text, WID042; the field is empty only when the values are not
        // filled at all.
        EXPECT_EQ(c.values ? (c.unit ? "WID041" : "WID042") : "",
                  field("oSpectroAvailableTxtField"));
        // Sensor data and threshold only for a printer with its unit.
        EXPECT_EQ(c.values && c.unit ? "U77" : "", field("oUnitSerialTxtField"));
        // The stored "2.50" is shown with one decimal.
        EXPECT_EQ(c.values && c.unit ? "2.5" : "", field("oDeltaEThresoldTxtField"));
        EXPECT_EQ("WID013", sheet_->windowTitle());
        if (QString(c.what) == "extended warning") {
            sheet_->show();
            keepPicture(sheet_.get(), "printer_detail_warning");
            sheet_->hide();
        }
    }
}

TEST_F(PrinterDetail, ThresholdPanel) {
    struct Case {
        const char* what;
        const char* stored; // "" none
        const char* typed;  // nullptr: OK without an edit
        std::vector<QString> alerts;
        const char* written; // nullptr: nothing written
        const char* shownAfter;
    };
    // The ends 0.5 and 5.0 are accepted and written with two decimals; 0.4 and 5.1 give WID615 and
    // leave 2.50 in place. The last row is shown as 2.3, cut and not rounded, and OK without an
    // edit must not turn the stored 2.35 into 2.30.
    const Case cases[] = {
        {"no setting", "", nullptr, {"WID067"}, nullptr, ""},
        {"below the range", "2.50", "0.4", {"WID615"}, nullptr, "2.5"},
        {"top of the range", "2.50", "5.0", {}, "5.00", "5.0"},
        {"above the range", "2.50", "5.1", {"WID615"}, nullptr, "2.5"},
        {"bottom of the range", "2.50", "0.5", {}, "0.50", "0.5"},
        {"two decimals kept without an edit", "2.35", nullptr, {}, nullptr, "2.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Alerts and writes are counted per row, so both records start empty.
        ui_.clear();
        written_.dicts.clear();
        const QString id = addPrinter("IPv4", true, c.stored);
        // A ready status and list state 0, together with the unit, enable the colour-check button
        // that is clicked below.
        registry_->setPrinterStatusCodeDict({{kPM_StatusDetailKey, 0}}, id);
        registry_->setPrinterListState(0, id);
        sheet_->setViewItems("name", "conn", 0);
        bool panelShown = false;
        QString panelText;
        // Queued before the click, so that it runs once events are handled with the panel open. It
        // then does the user's part: looks, types, and leaves the panel.
        QTimer::singleShot(0, sheet_.get(), [&] {
            QDialog* panel = sheet_->deltaEPanel();
            panelShown = panel->isVisible();
            auto* f = panel->findChild<QLineEdit*>("oDeltaETxtField");
            panelText = f->text();
            if (c.typed) {
                // Selecting first makes the typed keys replace the old number. Real key events
                // matter because setText() does not count as a user's edit in a QLineEdit, and
                // only an edited value is to be written.
                f->selectAll();
                QTest::keyClicks(f, QString::fromLatin1(c.typed));
            }
            // The picture is taken between typing and OK, while the field still holds 0.4.
            if (QString(c.what) == "below the range") {
                keepPicture(panel, "threshold_panel");
                // One control holds the threshold, whole.
                EXPECT_EQ("", orv::test::lookFaults(panel).join("\n").toStdString());
                EXPECT_EQ(1, orv::test::controlsShowing(panel, QStringLiteral("0.4")).size());
            }
            QTest::mouseClick(panel->findChild<QPushButton*>("oDeltaEOKBtn"), Qt::LeftButton);
            if (panel->isVisible()) { // refused: leave through cancel
                QTest::mouseClick(panel->findChild<QPushButton*>("oDeltaECancelBtn"),
                                  Qt::LeftButton);
            }
        });
        QTest::mouseClick(child<QPushButton>(sheet_.get(), "oColorCheckBtn"), Qt::LeftButton);
        // The write is done by the thread procedures; before they finish, neither the recorded
        // dictionaries nor the sheet's field is final.
        procs_->waitForAll();
        // Compares the first character with the terminating zero, which is true for any non-empty
        // text. With no stored setting the sheet gives WID067 and no panel.
        EXPECT_EQ(*c.stored != 0, panelShown);
        if (*c.stored) {
            // Dropping the last digit gives the panel's text: "2.50" becomes "2.5" and "2.35"
            // becomes "2.3".
            EXPECT_EQ(QString(c.stored).chopped(1), panelText);
        }
        std::vector<QString> alerts;
        for (const Alert& a : this->alerts()) {
            alerts.push_back(a.key);
        }
        // The whole lists are compared, so an extra alert fails the row just as a missing one
        // does.
        EXPECT_EQ(c.alerts, alerts);
        if (c.written) {
            // An assertion, because the lines below index the first entry.
            ASSERT_EQ(1u, written_.dicts.size());
            EXPECT_EQ(c.written, written_.dicts[0].value(kPM_DeltaeThresoldKey).toString());
            EXPECT_EQ(1, written_.dicts[0].value(kPM_DeltaeTypeKey).toInt());
        } else {
            EXPECT_TRUE(written_.dicts.empty());
            if (*c.stored) {
                // After a refusal or an unedited OK the registry must still hold the exact
                // two-decimal text, whatever the field displays.
                EXPECT_EQ(c.stored,
                          registry_->PrinterDeltaeInformation(id).value(kPM_DeltaeThresoldKey));
            }
        }
        EXPECT_EQ(c.shownAfter, field("oDeltaEThresoldTxtField"));
    }
}

TEST_F(PrinterDetail, HundredthsOfTypedThresholds) {
    // The conversion alone, without the range: 0.4 gives 40 here although the panel refuses it.
    // One decimal is scaled up, so 2.5 gives 250. Three decimals, an empty text, letters and the
    // large negative number give no value.
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"2.35", 235},
        {"2.5", 250},
        {"5", 500},
        {"0.4", 40},
        {"", std::nullopt},
        {"-2147483648", std::nullopt},
        {"1.234", std::nullopt},
        {"x", std::nullopt},
    };
    for (const auto& [typed, hundredths] : cases) {
        EXPECT_EQ(hundredths, thresholdHundredths(QString::fromLatin1(typed))) << typed;
    }
}

TEST_F(PrinterDetail, PrintMonitorRecordsTheSelectedQueue) {
    // The queue list is set before the printer is added, so that the name Queue_A can be matched
    // to a system queue.
    queues_ = {{"Queue_A", "Queue_A", "lpd://127.0.0.1/Queue_A"}};
    const QString id = addPrinter("System_Installed", true);
    EXPECT_EQ("Queue_A", registry_->systemPrinterName(id));
    // Without the print monitor its button cannot act, and says why.
    app::installStringTable({});
    orv::test::installFakePrintMonitor(false);
    // The button is updated only when the sheet is filled, so each change to the installed program
    // is followed by another call.
    sheet_->setViewItems("name", "conn", 0);
    auto* monitor = child<QPushButton>(sheet_.get(), "oPMLaunchBtn");
    EXPECT_FALSE(monitor->isEnabled());
    EXPECT_EQ("The print monitor of the printer driver is not installed on this computer.",
              monitor->toolTip());
    orv::test::installFakePrintMonitor(true);
    sheet_->setViewItems("name", "conn", 0);
    EXPECT_TRUE(monitor->isEnabled());
    // The reason must disappear again once the button can act.
    EXPECT_TRUE(monitor->toolTip().isEmpty());
    QTest::mouseClick(child<QPushButton>(sheet_.get(), "oPMLaunchBtn"), Qt::LeftButton);
    // The click is checked through the setting it leaves in the print monitor's own domain. The
    // reference keeps the object alive while the plain pointer below looks into it.
    const pl::Ref<pl::Object> current =
        defaults::get(printmonitor::domain(), printmonitor::kCurrentPrinter);
    const auto* queue = pl::as<pl::String>(current.get());
    // Null if nothing was stored or the value is not a string; the next line would then have
    // nothing to read.
    ASSERT_NE(nullptr, queue);
    EXPECT_EQ("Queue_A", queue->value());
    // Launching the monitor also makes the console step back, once for the one click.
    EXPECT_EQ(1u, ui_.shown(orv::test::Shown::Kind::Deactivate).size());
}

} // namespace
} // namespace orv::consolva::test
