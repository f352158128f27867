// The printer search sheets and the selection panel: the typed address and
// the range a confirmed sheet asks the registry for, the rows of found
// printers compared with the managed ones, and the rules of the execute
// button.
#include "console_ui_fixture.h"
#include "consolva_ui/cv_app_state.h"
#include "consolva_ui/cv_ipv4_text.h"
#include "consolva_ui/cv_printer_select.h"
#include "consolva_ui/cv_search_printer.h"

#include "ac_bdl_loader.h"
#include "ac_connect_panel.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "registry/rg_dvk_thread_procs.h"
#include "searchable_printer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace orv::consolva::test {
namespace {

// Builds a printer in the dictionary form that the registry takes and returns, with the connection
// type as text. The queue name is present but empty for printers without a queue.
QVariantMap printer(const char* type, const char* model, const char* serial, const char* address,
                    const char* queue = "", bool unit = false) {
    return {{kPM_ConnectionTypeKey, type}, {kPM_ModelNameKey, model},
            {kPM_SerialNumberKey, serial}, {kPM_ConnectionAddressKey, address},
            {kPM_FriendlyNameKey, queue},  {kPM_UnitAvailableKey, unit}};
}

class SearchPanels : public ConsoleUiTest {
protected:
    // The window is really shown because the panels depend on its visibility: the launch test
    // further down passes a hidden widget and gets a modal run instead.
    void SetUp() override {
        ConsoleUiTest::SetUp();
        windowHolder_ = std::make_unique<QMainWindow>();
        windowHolder_->resize(960, 600);
        windowHolder_->show();
    }
    // The window is destroyed before the base class tears down, the reverse of the order in which
    // they were set up.
    void TearDown() override {
        windowHolder_.reset();
        ConsoleUiTest::TearDown();
    }
    QMainWindow* window() const { return windowHolder_.get(); }
    // The keys of the alerts shown so far, in order.
    std::vector<QString> alertKeys() const {
        std::vector<QString> keys;
        for (const Alert& a : alerts()) {
            keys.push_back(a.key);
        }
        return keys;
    }
    std::unique_ptr<QMainWindow> windowHolder_;
};

// The reload count adds up over calls, while the rows are replaced by those of the latest call.
struct Recorder : RegistryDelegate {
    void startPrinterInfomationUpdate() override { ++updates; }
    void showAddPrinterSelectionView(const QList<QVariantMap>& rows) override { added = rows; }
    int updates = 0;
    QList<QVariantMap> added;
};

// Runs the range sheet once per table row, from opening it to pressing Search, and then checks
// what the registry was given. An accepted choice closes the sheet and enables the menus again; a
// refused one raises an alert and leaves the sheet open.
TEST_F(SearchPanels, TypedAddressAndRangeItems) {
    struct Case {
        int tag;
        const char* typed;
        int32_t range;        // what the registry is asked for; -1 none
        const char* address;  // nullptr: not changed
        const char* alertKey; // nullptr: no alert, the sheet ends
        // Answers the registry's question whether a USB search may run. It matters for tag 5: with
        // false, that choice is refused with WID721.
        bool usbFree = true;
    };
    const Case cases[] = {
        {1, " 192.168.1.20 ", 2, "192.168.1.20", nullptr},
        {1, "192.168.1", 2, "192.168.0.1", nullptr},
        {1, "0x7f.1", 2, "127.0.0.1", nullptr},
        {1, "010.0.0.1", 2, "8.0.0.1", nullptr},
        {1, "10.65535", 2, "10.0.255.255", nullptr},
        {1, "printer.example", -1, nullptr, "WID719"},
        {1, "1.2.3.4 x", -1, nullptr, "WID719"},
        {1, "1.2 .3.4", -1, nullptr, "WID719"},
        {1, "", -1, nullptr, "WID719"},
        {1, "256.1.1.1", -1, nullptr, "WID719"},
        {1, "1.2.3.4.5", -1, nullptr, "WID719"},
        {1, "08.1.1.1", -1, nullptr, "WID719"},
        {1, "0x.1", -1, nullptr, "WID719"},
        {0, "", 0, "255.255.255.255", nullptr},
        {2, "", 2, "255.255.255.255", nullptr},
        {5, "", 5, nullptr, nullptr},
        {5, "", -1, nullptr, "WID721", false},
        {6, "", 4, nullptr, nullptr},
        {7, "", 1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " '" << c.typed << "'");
        RegistryServices s = services();
        s.canUSBSearch = [&c] { return c.usbFree; };
        // A new registry for each row, so that a range or address left by one row cannot satisfy
        // the checks of the next.
        QVCAPrinterManager registry(s);
        SearchPrinterViewController search(registry, nullptr);
        search.showRangeSelectionPanel(window(), true);
        QDialog* sheet = search.rangePanel();
        ASSERT_TRUE(sheet->isVisible());
        EXPECT_FALSE(StatusManager::sharedManager().AllMenusStatus());
        auto* popup = child<QComboBox>(sheet, "oSearchRangePopUpBtn");
        auto* field = child<QLineEdit>(sheet, "oSearchAddressField");
        EXPECT_FALSE(field->isEnabled());
        popup->setCurrentIndex(popup->findData(c.tag));
        // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so the test
        // emits it itself to make the sheet react to the new range.
        emit popup->activated(popup->currentIndex());
        EXPECT_EQ(c.tag == 1, field->isEnabled());
        // This range shows the broadcast address in the field, which stays disabled; the same text
        // is expected as the search address afterwards.
        if (c.tag == 2) {
            EXPECT_EQ("255.255.255.255", field->text());
        }
        if (c.tag == 1) {
            // Real key events are used, and a disabled field ignores them, so the typing also
            // relies on the choice above having enabled the field.
            QTest::keyClicks(field, QString::fromLatin1(c.typed));
        }
        if (c.tag == 1 && QString::fromLatin1(c.typed) == " 192.168.1.20 ") {
            keepPicture(sheet, "search_range_sheet");
        }
        ui_.clear();
        QTest::mouseClick(child<QPushButton>(sheet, "oSearchBtn"), Qt::LeftButton);
        EXPECT_EQ(c.range, registry.searchRange());
        // An empty optional stands for an address that was not set, which is different from one
        // set to an empty text. The refused rows and the tags 5, 6 and 7 must leave it that way.
        EXPECT_EQ(c.address ? std::optional(QString::fromLatin1(c.address)) : std::nullopt,
                  registry.searchAddress());
        if (c.alertKey) {
            ASSERT_EQ(1u, alerts().size());
            EXPECT_EQ(c.alertKey, alerts()[0].key);
            // The alert for a USB search that may not run has type 1, the one for an unreadable
            // address type 0.
            EXPECT_EQ(c.tag == 5 ? 1 : 0, alerts()[0].type);
            EXPECT_TRUE(sheet->isVisible()) << "the sheet stays for another try";
        } else {
            EXPECT_TRUE(alerts().empty());
            EXPECT_FALSE(sheet->isVisible());
            EXPECT_TRUE(StatusManager::sharedManager().AllMenusStatus());
        }
    }
}

TEST_F(SearchPanels, CancelledRangeSheetSearchesNothing) {
    auto registry = makeRegistry();
    // A range is set beforehand so that the -1 below proves that Cancel resets it, and is not just
    // the value a new registry starts with.
    registry->setSearchRange(2);
    SearchPrinterViewController search(*registry, nullptr);
    search.showRangeSelectionPanel(window(), true);
    QTest::mouseClick(child<QPushButton>(search.rangePanel(), "oSearchCancelBtn"), Qt::LeftButton);
    EXPECT_EQ(-1, registry->searchRange());
    EXPECT_FALSE(search.rangePanel()->isVisible());
}

// A reload is due when the setting goes from off to on. Switching it off, or confirming it while
// it is already on, must not ask for one.
TEST_F(SearchPanels, SwitchingSynchronisationOnReloadsThePrinters) {
    struct Case {
        bool before;
        bool checked;
        int updates;
    };
    for (const Case& c : {Case{false, true, 1}, Case{true, false, 0}, Case{true, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.before << " -> " << c.checked);
        auto registry = makeRegistry();
        registry->setSynchronize(c.before);
        Recorder delegate;
        SearchPrinterViewController search(*registry, nullptr);
        search.setdelegate(&delegate);
        search.showOptionPanel(window());
        auto* box = child<QCheckBox>(search.optionPanel(), "oSynchronizeBtn");
        EXPECT_EQ(c.before, box->isChecked());
        box->setChecked(c.checked);
        QTest::mouseClick(child<QPushButton>(search.optionPanel(), "oSyncOKBtn"), Qt::LeftButton);
        EXPECT_EQ(c.checked, registry->synchronize());
        // Reads the setting through a parameter manager of its own, so the check covers the stored
        // value and not just the one held by the registry.
        EXPECT_EQ(c.checked,
                  app::ExternalParamManager(services().app).synchronizeWithSystemPrinter());
        EXPECT_EQ(c.updates, delegate.updates);
    }
}

// Feeds found printers to addRows and checks the resulting rows field by field. Afterwards it
// looks at the rows for deletion, which mark duplicates among the managed printers themselves.
TEST_F(SearchPanels, AddRowsComparedWithTheManagedPrinters) {
    auto registry = makeRegistry();
    registry->appendManagementPrinter(printer("IPv4", "Lmx T7200", "SN1", "10.0.0.1"));
    registry->appendManagementPrinter(printer("USB", "Lmx S5400", "SN2", "usb1"));
    registry->appendManagementPrinter(
        printer("System_Installed", "Lmx P9600", "SN9", "lpd://q/A", "Queue_A"));
    // The six cases in order: a new serial, a managed printer found over USB instead of IPv4, one
    // found over IPv4 instead of USB, an exact match, a managed queue reported without its serial,
    // and an unknown queue with a unit.
    const QList<QVariantMap> found = {
        printer("IPv4", "Lmx P9600", "SN3", "10.0.0.3"),
        printer("USB", "Lmx T7200", "SN1", "usb2"),
        printer("IPv4", "Lmx S5400", "SN2", "10.0.0.2"),
        printer("IPv4", "Lmx T7200", "SN1", "10.0.0.1"),
        printer("System_Installed", "Lmx P9600", "", "lpd://q/A", "Queue_A"),
        printer("System_Installed", "Lmx P9600", "", "lpd://q/B", "Queue_B", true),
    };
    struct Row {
        const char* name;
        bool checked;
        bool changeable;
        bool duplicate;
        const char* memo;
        const char* type;
    };
    // A row is fixed and checked when the same connection is managed already. Queue_A counts as
    // such although the found entry has no serial and the managed one has SN9. If just model and
    // serial agree, the row stays selectable and its memo names the connection already managed:
    // SN1 found at usb2 refers to 10.0.0.1. SN3 shares the model P9600 with the managed queue but
    // not the serial, so it gets no memo. The unit prefix WID734 is part of the display name and
    // therefore sorts after the names that begin with Lmx.
    const Row expected[] = {
        // Already managed first, by display name.
        {"Lmx P9600(Queue_A)", true, false, true, "WID732", "WID725"},
        {"Lmx T7200", true, false, true, "WID732", "WID727 10.0.0.1"},
        {"Lmx P9600", false, true, false, "", "WID727 10.0.0.3"},
        {"Lmx S5400", false, true, true, "WID733 WID726", "WID727 10.0.0.2"},
        {"Lmx T7200", false, true, true, "WID733 WID727 10.0.0.1", "WID726"},
        {"WID734 Lmx P9600(Queue_B)", false, true, false, "", "WID725"},
    };
    const QList<QVariantMap> rows = registry->addRows(found);
    ASSERT_EQ(std::size(expected), size_t(rows.size()));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const QVariantMap& r = rows[qsizetype(i)];
        EXPECT_EQ(expected[i].name, r.value(kPM_SelPrnListDispNameKey).toString());
        EXPECT_EQ(expected[i].checked, r.value(kPM_SelPrnListManagedKey).toBool());
        // The sort key is the opposite of the managed flag: false sorts before true, so an
        // ascending sort puts the managed rows on top.
        EXPECT_EQ(!expected[i].checked, r.value(kPM_SelPrnListManagedSortKey).toBool());
        EXPECT_EQ(expected[i].changeable, r.value(kPM_SelPrnListinChangeableKey).toBool());
        EXPECT_EQ(expected[i].duplicate, r.value(kPM_SelPrnListIsSamePrinterKey).toBool());
        EXPECT_EQ(expected[i].memo, r.value(kPM_SelPrnListMemoKey).toString());
        EXPECT_EQ(expected[i].type, r.value(kPM_SelPrnListDispTypeKey).toString());
    }
    // The delete rows mark a printer registered twice, not one without serial.
    registry->appendManagementPrinter(printer("IPv4", "Lmx S5400", "SN2", "10.0.0.2"));
    // This printer and the next share model and an empty serial. If two empty serials counted as
    // equal, they would be marked as well and the total would be 4 instead of 2.
    registry->appendManagementPrinter(printer("IPv4", "Lmx P9600", "", "10.0.0.7"));
    registry->appendManagementPrinter(printer("USB", "Lmx P9600", "", "usb7"));
    int marked = 0;
    // Rows for deletion start unchecked and can all be changed, unlike the add rows, where managed
    // printers are checked and fixed. Each carries an identifier.
    for (const QVariantMap& r : registry->allPrinters(true)) {
        EXPECT_FALSE(r.value(kPM_SelPrnListManagedKey).toBool());
        EXPECT_TRUE(r.value(kPM_SelPrnListinChangeableKey).toBool());
        EXPECT_FALSE(r.value(kPM_PrinterIdentifierKey).toString().isEmpty());
        if (r.value(kPM_SelPrnListMemoKey).toString() == "WID752") {
            ++marked;
            EXPECT_EQ("SN2", r.value(kPM_SerialNumberKey).toString());
        }
    }
    // The two entries with serial SN2, one on USB and one on IPv4, are both marked, not just the
    // one that was added later.
    EXPECT_EQ(2, marked);
}

// Presses Execute for one combination of mode, registered printers, setting and answers at a time.
// The checks then cover the questions asked, whether the panel stayed, the number of printers and
// the synchronisation setting.
TEST_F(SearchPanels, ExecuteRules) {
    struct Case {
        const char* what;
        int mode;
        int managed; // IPv4 printers registered before
        bool queue;  // a print queue registered too
        bool sync;
        int checkRows; // rows checked (from the top)
        std::vector<int64_t> answers;
        std::vector<QString> asked;
        bool stays;     // the panel is still up
        int countAfter; // registered printers afterwards
        bool syncAfter;
    };
    // The limit is 20 registered printers: 19 + 2 = 21 is refused with WID744 and adds neither of
    // the two, while 18 + 2 = 20 just fits. Deleting a queue while synchronisation is on asks
    // WID755. The first button, 1000, deletes it and turns synchronisation off, so 2 printers
    // become 1; the second, 1001, leaves both the printer and the setting as they were. Other
    // deletions ask WID756 and do not touch the setting.
    const std::vector<Case> cases = {
        {"19 + 2 over 20", kSelectAdd, 19, false, false, 2, {}, {"WID744"}, true, 19, false},
        {"18 + 2 fits", kSelectAdd, 18, false, false, 2, {}, {}, false, 20, false},
        {"delete a queue with sync on, first button",
         kSelectDelete,
         1,
         true,
         true,
         1,
         {1000},
         {"WID755"},
         false,
         1,
         false},
        {"delete a queue with sync on, second button",
         kSelectDelete,
         1,
         true,
         true,
         1,
         {1001},
         {"WID755"},
         true,
         2,
         true},
        {"delete without sync asks once",
         kSelectDelete,
         2,
         false,
         false,
         1,
         {1000},
         {"WID756"},
         false,
         1,
         false},
        {"delete refused", kSelectDelete, 2, false, false, 1, {1001}, {"WID756"}, true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.clear();
        auto registry = makeRegistry();
        Recorder delegate;
        registry->setDelegate(&delegate);
        // Set in every case, even to false, because the stored value checked at the end is read
        // apart from this registry object.
        registry->setSynchronize(c.sync);
        if (c.queue) {
            queues_ = {{"Queue_A", "A", "lpd://q/A"}};
            registry->appendManagementPrinter(
                printer("System_Installed", "Lmx P9600", "", "lpd://q/A", "Queue_A"));
        }
        for (int i = 0; i < c.managed; ++i) {
            // Serial and address both follow i, so no two of these printers count as duplicates.
            // The pointers from qPrintable are valid until the end of this statement, which is
            // enough because printer() copies the texts into the map.
            registry->appendManagementPrinter(printer("IPv4", "Lmx T7200",
                                                      qPrintable(QString("S%1").arg(i)),
                                                      qPrintable(QString("10.0.1.%1").arg(i))));
        }
        QList<QVariantMap> rows;
        if (c.mode == kSelectAdd) {
            rows = registry->addRows({printer("IPv4", "Lmx S5400", "N1", "10.0.2.1"),
                                      printer("IPv4", "Lmx S5400", "N2", "10.0.2.2")});
        } else {
            rows = registry->allPrinters(true);
            // Rows are checked from the top, so the queue has to be in row 0 for its question to
            // be asked. The stable partition moves it there and leaves the other rows in their
            // order.
            if (c.queue) { // the queue first
                std::stable_partition(rows.begin(), rows.end(), [](const QVariantMap& r) {
                    return r.value(kPM_ConnectionTypeKey).toString() == "System_Installed";
                });
            }
        }
        PrinterSelectViewController panel(*registry);
        panel.updateView(rows, c.mode);
        panel.showPanel(window());
        ASSERT_TRUE(panel.isVisible());
        for (int i = 0; i < c.checkRows; ++i) {
            // Sets the check state through the model, in column 0, as a click on the box in the
            // table would.
            panel.model()->setData(panel.model()->index(i, 0), Qt::Checked, Qt::CheckStateRole);
        }
        // The answers are queued before the click because the questions come up while Execute is
        // being handled.
        for (int64_t a : c.answers) {
            ui_.answerAlerts({a});
        }
        QTest::mouseClick(child<QPushButton>(&panel, "oExecuteBtn"), Qt::LeftButton);
        EXPECT_EQ(c.asked, alertKeys());
        EXPECT_EQ(c.stays, panel.isVisible());
        EXPECT_EQ(c.countAfter, registry->count());
        EXPECT_EQ(c.syncAfter, registry->synchronize());
        EXPECT_EQ(c.syncAfter,
                  app::ExternalParamManager(services().app).synchronizeWithSystemPrinter());
    }
}

// Row 0 is the managed printer, fixed and checked. The other two are a duplicate of it on USB and
// a new printer with a unit, one for each question that Execute can raise here.
TEST_F(SearchPanels, FixedRowsAndQuestionsOfTheAddPanel) {
    auto registry = makeRegistry();
    registry->appendManagementPrinter(printer("IPv4", "Lmx T7200", "SN1", "10.0.0.1"));
    const QList<QVariantMap> rows = registry->addRows({
        printer("IPv4", "Lmx T7200", "SN1", "10.0.0.1"),
        printer("USB", "Lmx T7200", "SN1", "usb1"),
        printer("IPv4", "Lmx S5400", "SN5", "10.0.0.5", "", true),
    });
    PrinterSelectViewController panel(*registry);
    panel.updateView(rows, kSelectAdd);
    panel.showPanel(window());
    auto* execute = child<QPushButton>(&panel, "oExecuteBtn");
    // The checked box of the managed printer does not count as a choice, so there is nothing to
    // execute yet.
    EXPECT_FALSE(execute->isEnabled()) << "nothing new chosen";
    // The managed printer's box stays.
    EXPECT_FALSE(
        panel.model()->setData(panel.model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    // Trying to clear the fixed box is refused by the model and explained by an alert of type 0.
    EXPECT_EQ((std::vector<Alert>{{"WID740", 0}}), alerts());
    QTest::mouseClick(child<QPushButton>(&panel, "oSelectAllBtn"), Qt::LeftButton);
    EXPECT_TRUE(execute->isEnabled());
    // One managed printer plus the two new rows just selected make 3.
    EXPECT_EQ(3, panel.managementPrinterCount());
    keepPicture(&panel, "printer_selection_add");
    ui_.clear();
    ui_.answerAlerts({1000, 1001}); // the duplicate is fine, the unit question keeps the panel
    QTest::mouseClick(execute, Qt::LeftButton);
    EXPECT_EQ((std::vector<Alert>{{"WID745", 3}, {"WID746", 3}}), alerts());
    EXPECT_TRUE(panel.isVisible());
    // The first question was answered with yes, yet nothing was registered: printers are added
    // after the last question, not one by one between them.
    EXPECT_EQ(1, registry->count());
}

// With no visible main window showPanel blocks in an event loop of its own and returns a stop code
// when the panel is closed.
TEST_F(SearchPanels, AtLaunchThePanelRunsModallyUntilStopped) {
    auto registry = makeRegistry();
    PrinterSelectViewController panel(*registry);
    panel.updateView({}, kSelectAdd);
    // With no rows to offer, the panel shows this text instead of the usual instruction.
    EXPECT_EQ("WID742", child<QLabel>(&panel, "oSelectInfomationLabel")->text());
    // The click has to be scheduled beforehand, since showPanel does not return until the panel
    // ends. The timer fires once its event loop is running.
    QTimer::singleShot(0, &panel, [&panel] {
        QTest::mouseClick(panel.findChild<QPushButton*>("oCancelSelectBtn"), Qt::LeftButton);
    });
    QWidget hidden; // no visible main window
    EXPECT_EQ(kSelectPanelStopped, panel.showPanel(&hidden));
    EXPECT_TRUE(StatusManager::sharedManager().AllMenusStatus());
}

// The search runs on a worker while the connecting panel stays up: painted,
// its busy bar moving and its Cancel pressable. Cancelled, it offers nothing
// and frees the device gate once the printers have answered.
TEST_F(SearchPanels, SearchRunsBehindAPanelThatCanBeCancelled) {
    // The checks below compare real texts and their widths, which the WID keys used by the other
    // tests could not stand for.
    app::installStringTable({}); // the shipped English texts
    searchAnswer_ = archiveFound({{"", "IPv4", "Lmx T7200", "10.0.0.5", "SN5"}});
    struct Offers : RegistryDelegate {
        void showAddPrinterSelectionView(const QList<QVariantMap>& rows) override {
            offered.push_back(int(rows.size()));
        }
        std::vector<int> offered;
    };
    const struct {
        const char* what;
        bool cancel;
        std::vector<int> offered; // rows of each add panel shown
    } cases[] = {{"searched to the end", false, {1}}, {"cancelled", true, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Shared by the worker and the main thread. They are declared before the registry and the
        // thread object, so they are destroyed after them, and the wait at the end of the loop
        // body keeps them alive until the search has ended.
        std::mutex m;
        std::condition_variable cv;
        bool started = false;
        bool release = false;
        RegistryServices s = services();
        // The capture copies the original search before the assignment replaces it. Calling
        // s.search inside the lambda instead would call the lambda itself without end.
        s.search = [&, plain = s.search](const s_searchInfo& request, bool* skipped) {
            std::unique_lock g(m);
            started = true;
            cv.notify_all();
            // The printers take their time; a search that blocks the
            // panel's thread gives up here rather than hang the test.
            cv.wait_for(g, std::chrono::seconds(20), [&] { return release; });
            // The plain search runs with the lock still held, which is why the main thread must
            // not need it again before the search has returned.
            return plain(request, skipped);
        };
        QVCAPrinterManager registry(s);
        registry.setSearchRange(kSearchRangeDefault);
        DVKThreadProcs procs(registry);
        app::PrinterConnectViewController panel;
        procs.setPrinterConnectViewObject(&panel);
        Offers console;
        bool looked = false;
        // Scheduled before searchPrinters, which blocks until the panel closes; the checks then
        // run inside the event loop of the panel.
        QTimer::singleShot(0, &panel, [&] {
            {
                // The block ends the lock before the checks. A std::mutex may not be locked twice
                // by one thread, and the release further down locks it again.
                std::unique_lock g(m);
                looked = cv.wait_for(g, std::chrono::seconds(10), [&] { return started; });
            }
            // The main thread serves the panel while the search runs.
            EXPECT_TRUE(panel.isVisible());
            auto* label = child<QLabel>(&panel, "oConnectLabel");
            auto* cancel = child<QPushButton>(&panel, "oCancelBtn");
            auto* bar = child<QProgressBar>(&panel, "oProgressBar");
            EXPECT_EQ("Searching for printers...", label->text());
            EXPECT_EQ("Printer", panel.windowTitle());
            EXPECT_GE(label->width(), label->sizeHint().width()) << "the text is not clipped";
            EXPECT_TRUE(cancel->isVisible() && cancel->isEnabled());
            EXPECT_EQ("Cancel", cancel->text());
            EXPECT_GE(cancel->width(), cancel->sizeHint().width());
            EXPECT_FALSE(cancel->geometry().intersects(label->geometry()));
            EXPECT_FALSE(cancel->geometry().intersects(bar->geometry()));
            // A QProgressBar whose minimum and maximum are both 0 shows a moving busy bar in place
            // of a percentage.
            EXPECT_EQ(0, bar->maximum()) << "busy";
            keepPicture(&panel, "connecting_panel_search");
            // If the search did not start within ten seconds, the panel is cancelled as well, so
            // that the test can go on and report the failure.
            if (c.cancel || !looked) {
                QTest::mouseClick(cancel, Qt::LeftButton);
            } else {
                std::lock_guard g(m);
                release = true;
                cv.notify_all();
            }
        });
        searchPrinters(registry, procs, &console);
        EXPECT_TRUE(looked) << "the search started while the panel was up";
        EXPECT_FALSE(panel.isVisible());
        EXPECT_EQ(c.offered, console.offered);
        {
            // After a cancel the worker is still waiting for its printers; this lets it finish. In
            // the other case the flag is already set and setting it again changes nothing.
            std::lock_guard g(m);
            release = true;
            cv.notify_all();
        }
        // Waits for at most 1000 * 10 ms, about ten seconds. QTest::qWait keeps processing events,
        // so whatever the ending search posts to the main thread can still arrive.
        for (int i = 0; i < 1000 && registry.DVKUsing(); ++i) {
            QTest::qWait(10);
        }
        EXPECT_FALSE(registry.DVKUsing()) << "the gate is freed when the search ends";
    }
}

// A typed address searched through the range sheet, answered by simulated
// printers through the printer controller plug-in of this build, up to the
// rows of the selection panel and the registered printer.
class TypedAddressSearch : public SearchPanels {
protected:
    // The plug-in is bound once for the whole suite. The result is kept in a static member, and
    // SetUp checks it for each test.
    static void SetUpTestSuite() {
        loaded_ = BDLWRAP_initProcAddressFromBunlde(ORVANE_TEST_PONTREL);
    }
    static void TearDownTestSuite() { BDLWRAP_disposeProcAddressFromBunlde(); }
    void SetUp() override {
        SearchPanels::SetUp();
        ASSERT_TRUE(loaded_) << "the printer controller plug-in binds all its exports";
        // Gives the test a storage folder of its own. It must be set before the first search, and
        // the last argument replaces a value that is already in the environment.
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
    }
    static inline bool loaded_ = false;
};

// What the console does with the found rows: the add panel on its window.
struct AddPanelOnWindow : RegistryDelegate {
    AddPanelOnWindow(QVCAPrinterManager& registry, QWidget* window)
        : panel(registry), window(window) {}
    void showAddPrinterSelectionView(const QList<QVariantMap>& rows) override {
        // Counted so that the test can tell a panel shown by this search from one left by the
        // search before.
        ++shown;
        panel.updateView(rows, kSelectAdd);
        panel.showPanel(window);
    }
    // A member and not a local of the callback, so the panel is still there when the test reads
    // its rows and presses its buttons.
    PrinterSelectViewController panel;
    QWidget* window;
    int shown = 0;
};

// One registry, one sheet and one add panel serve the three cases in turn, so each case starts
// with the printers that the one before it left.
TEST_F(TypedAddressSearch, FoundPrintersAreOfferedAndAdded) {
    auto managed =
        orv::test::startSearchPrinter(31, "Orvane Lmx T7200", "SN-0031", orv::test::kNoUnit);
    auto fresh =
        orv::test::startSearchPrinter(32, "Orvane Lmx S5400", "SN-0032", orv::test::kUnitPresent);
    auto other =
        orv::test::startSearchPrinter(33, "Orvane Lmx Z1", "SN-0033", orv::test::kUnitPresent);
    const QString managedAt = QString::fromStdString(orv::test::loopbackAddress(31));
    const QString freshAt = QString::fromStdString(orv::test::loopbackAddress(32));
    const QString otherAt = QString::fromStdString(orv::test::loopbackAddress(33));

    RegistryServices s = services();
    s.search = nullptr; // the running console's search through the plug-in
    s.canUSBSearch = nullptr;
    QVCAPrinterManager registry(s);
    registry.appendManagementPrinter(
        printer("IPv4", "Orvane Lmx T7200", "SN-0031", qPrintable(managedAt)));
    // Declared before the thread object that gets its address, and so destroyed after it.
    app::VirtualSleepClock clock;
    DVKThreadProcs procs(registry, &clock);
    app::PrinterConnectViewController connecting;
    procs.setPrinterConnectViewObject(&connecting);
    AddPanelOnWindow console(registry, window());
    SearchPrinterViewController search(registry, &procs);
    search.setdelegate(&console);

    struct Row {
        QString name, type, serial, memo;
        // The opposite of the changeable flag in the rows: a fixed row cannot be checked or
        // unchecked.
        bool checked, fixed;
    };
    struct Case {
        const char* what;
        QString typed;
        std::vector<Row> rows;
        const char* info;
        std::vector<int64_t> answers; // to the panel's questions
        std::vector<QString> asked;
        int countAfter;
    };
    // The first part in hexadecimal: the sheet's own reading of the address.
    const QString freshTyped = "0x7f" + freshAt.mid(freshAt.indexOf('.'));
    // The count goes from 1 to 2 with the second case and stays there. The third printer answers
    // too, but its model leads to an empty panel with the text WID742 rather than to a row.
    const Case cases[] = {
        {"the managed printer is fixed",
         managedAt,
         {{"Orvane Lmx T7200", "WID727 " + managedAt, "SN-0031", "WID732", true, true}},
         "WID741",
         {},
         {},
         1},
        {"a new printer with a unit is added after the question",
         freshTyped,
         {{"WID734 Orvane Lmx S5400", "WID727 " + freshAt, "SN-0032", "", false, false}},
         "WID741",
         {1000},
         {"WID746"},
         2},
        {"a model that is not managed", otherAt, {}, "WID742", {}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.clear();
        const int shownBefore = console.shown;
        search.showRangeSelectionPanel(window(), true);
        auto* popup = child<QComboBox>(search.rangePanel(), "oSearchRangePopUpBtn");
        popup->setCurrentIndex(popup->findData(1));
        emit popup->activated(popup->currentIndex());
        // The sheet is used again in each case and the keys are added to what the field holds, so
        // this relies on the field being empty at this point.
        QTest::keyClicks(child<QLineEdit>(search.rangePanel(), "oSearchAddressField"), c.typed);
        // The click is expected to carry the whole search through, up to the panel: the checks
        // that follow do not wait, and the device gate must already be free.
        QTest::mouseClick(child<QPushButton>(search.rangePanel(), "oSearchBtn"), Qt::LeftButton);
        EXPECT_FALSE(registry.DVKUsing());
        ASSERT_EQ(shownBefore + 1, console.shown) << "the search's rows reach the panel";
        PrinterSelectViewController& panel = console.panel;
        ASSERT_TRUE(panel.isVisible());
        EXPECT_EQ(c.info, child<QLabel>(&panel, "oSelectInfomationLabel")->text());
        const PrinterSelectModel* model = panel.model();
        // Asserted rather than expected, because the loop below uses the row number as an index
        // into the expected rows.
        ASSERT_EQ(int(c.rows.size()), model->rowCount());
        for (int r = 0; r < model->rowCount(); ++r) {
            const Row& want = c.rows[size_t(r)];
            const auto shown = [&](int column) {
                return model->data(model->index(r, column), Qt::DisplayRole).toString();
            };
            EXPECT_EQ(want.name, shown(PrinterSelectModel::kPrinterName));
            EXPECT_EQ(want.type, shown(PrinterSelectModel::kConnectionType));
            EXPECT_EQ(want.serial, shown(PrinterSelectModel::kSerialNumber));
            EXPECT_EQ(want.memo, shown(PrinterSelectModel::kComment));
            EXPECT_EQ(want.checked ? Qt::Checked : Qt::Unchecked,
                      model->data(model->index(r, 0), Qt::CheckStateRole).toInt());
            EXPECT_EQ(!want.fixed, model->rows()[r].value(kPM_SelPrnListinChangeableKey).toBool());
        }
        // Cases without answers have nothing to add, either because the row is fixed or because
        // there is none, and are closed with Cancel. In the other case Execute closes the panel
        // after the question is answered with yes.
        if (c.answers.empty()) {
            QTest::mouseClick(child<QPushButton>(&panel, "oCancelSelectBtn"), Qt::LeftButton);
        } else {
            keepPicture(&panel, "typed_address_search_result");
            QTest::mouseClick(child<QPushButton>(&panel, "oSelectAllBtn"), Qt::LeftButton);
            for (int64_t a : c.answers) {
                ui_.answerAlerts({a});
            }
            QTest::mouseClick(child<QPushButton>(&panel, "oExecuteBtn"), Qt::LeftButton);
        }
        EXPECT_EQ(c.asked, alertKeys());
        EXPECT_FALSE(panel.isVisible());
        EXPECT_EQ(c.countAfter, registry.count());
    }
    QStringList addresses;
    for (const QVariantMap& e : registry.snapshot()) {
        addresses << e.value(kPM_ConnectionAddressKey).toString() + " " +
                         e.value(kPM_ModelNameKey).toString();
    }
    // Sorted so that the comparison does not depend on the order in which the registry keeps its
    // printers.
    addresses.sort();
    EXPECT_EQ((QStringList{managedAt + " Orvane Lmx T7200", freshAt + " Orvane Lmx S5400"}),
              addresses);
}

} // namespace
} // namespace orv::consolva::test
