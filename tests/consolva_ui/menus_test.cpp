// The console's main menu: titles from tag keys, the tools menu per mode,
// the printer-list submenu, check marks read afresh when a menu opens, the
// toggles that store their setting, and the enable rules.
#include "ac_param_manager.h"
#include "consolva_ui/cv_console_menus.h"
#include "print_monitor_fixture.h"
#include "registry_fixture.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;

namespace {

// Stands in for the console window. The tests set the fields, which the overrides hand to the
// menus as the window's state, and read back what the menus asked for: tools and filters hold the
// calls in order. Nothing is acted on, so a state the menus show after a trigger is their own
// doing.
struct Host : ConsoleMenuHost {
    bool r = true;
    bool printerMenu = true;
    int shownMode = 0;
    bool changed = false;
    QString printer;
    bool busy = false;
    bool detailBtn = false;
    int filter = 0;
    int selectedRows = 0;
    int allRows = 0;
    bool measuredData = false;
    bool hasHistory = false;
    int historyLoads = 0;
    std::vector<int> tools;
    std::vector<int> filters;

    bool allMenusStatus() const override { return r; }
    bool printerMenuStatus() const override { return printerMenu; }
    int mode() const override { return shownMode; }
    bool selectChanged() const override { return changed; }
    QString selectedPrinterId() const override { return printer; }
    bool runnerBusy(const QString&) const override { return busy; }
    bool calibrationDetailBtnState() const override { return detailBtn; }
    int selectedIndexForPaperList() const override { return filter; }
    int selectedHistoryRowCount() const override { return selectedRows; }
    bool measureDataBtnState() const override { return measuredData; }
    int historyAllCount() const override { return allRows; }
    bool loadPrinterHasHistory(const QString&) override {
        // Counted because loading a history is what the menus' cache is there to save.
        ++historyLoads;
        return hasHistory;
    }
    void toolMenuAction(int tag) override { tools.push_back(tag); }
    void selectPaperListIndex(int f) override { filters.push_back(f); }
};

class Menus : public RegistryTest {
protected:
    // The order matters: the menu bar is a widget and needs the application, and ConsoleMenus
    // takes its titles from the string table while it is built, so the table is installed before
    // it.
    void SetUp() override {
        RegistryTest::SetUp();
        orv::test::uiTestApplication();
        bar_ = std::make_unique<QMenuBar>();
        QHash<QString, QString> table = identityTable();
        // Each key gets itself as its text, so a title shows which key it was looked up by.
        for (const char* k : {"WIDM120M", "WIDM130M", "WIDM113M", "WIDM114M", "WIDM202M",
                              "WIDM301M", "WIDM308M", "WID700", "WID701"}) {
            table.insert(k, k);
        }
        // The placeholder is filled with the short application name, so the item reads "Quit
        // Consolva".
        table.insert("WIDM107M", "Quit %@");
        table.insert("SHORTAPPNAME", "Consolva");
        app::installStringTable(table);
        reg_ = makeRegistry();
        addPrinters();
        menus_ = std::make_unique<ConsoleMenus>(bar_.get(), *reg_, host_);
    }
    void TearDown() override {
        // The menus work on the bar, so they go first. The registry and the host are members
        // declared before menus_ and outlive it in any case.
        menus_.reset();
        bar_.reset();
        RegistryTest::TearDown();
    }
    // A network printer and a print queue, freshly loaded.
    void addPrinters() {
        // Starts from an empty list, so ids_[0] is the network printer and ids_[1] the queue after
        // each call. The network printer's id is new each time, so an id kept from before the call
        // no longer names it.
        reg_->unloadPrinters();
        ids_.clear();
        // A queue's friendly name is its id; a network printer gets a fresh one.
        for (const char* type : {kPM_ConTypeNameIPv4, kPM_ConTypeNameSystem}) {
            // Compared as a std::string, so that the characters count and not the addresses of two
            // C strings.
            const bool queue = type == std::string(kPM_ConTypeNameSystem);
            ids_ << reg_->appendManagementPrinter({{kPM_FriendlyNameKey, queue ? "Lab" : ""},
                                                   {kPM_ConnectionTypeKey, type},
                                                   {kPM_ModelNameKey, "Lmx T7200"},
                                                   {kPM_SerialNumberKey, "SN1"},
                                                   {kPM_ConnectionAddressKey, "10.0.0.1"}});
        }
    }
    // Model and serial number are those given in addPrinters, so the unit flag is all that
    // changes.
    void setUnit(const QString& id, bool unit) {
        reg_->setPrinterBasicInformation(
            {{kPM_PbUnitKey, unit}, {kPM_PbModelKey, "Lmx T7200"}, {kPM_PbSerialKey, "SN1"}}, id);
    }
    // An action without a tag, such as a separator, has no data and reads as 0. The zeros in the
    // expected lists are these, so the lists check the grouping as well.
    QList<int> toolTags() const {
        QList<int> tags;
        for (QAction* a : menus_->toolsMenu()->actions()) {
            tags << a->data().toInt();
        }
        return tags;
    }
    // Sends the signal Qt gives before a menu is shown, which is where the menus refresh
    // themselves; no menu has to pop up on screen.
    void open(QMenu* menu) { emit menu->aboutToShow(); }

    std::unique_ptr<QMenuBar> bar_;
    Host host_;
    std::unique_ptr<QVCAPrinterManager> reg_;
    std::unique_ptr<ConsoleMenus> menus_;
    QStringList ids_;
};

TEST_F(Menus, TitlesFromTagKeys) {
    EXPECT_EQ("Quit Consolva", menus_->action(ConsoleMenus::kQuit)->text());
    EXPECT_EQ("WIDM113M", menus_->action(ConsoleMenus::kUpdatePrinterList)->text());
    EXPECT_FALSE(menus_->action(ConsoleMenus::kHiddenItem)->isVisible());
    EXPECT_EQ("WID700", menus_->action(ConsoleMenus::kPrinterList)->text());
    EXPECT_EQ("WIDM120M", menus_->toolsMenu()->title());
    EXPECT_EQ("Consolva", bar_->actions()[0]->text()) << "the application menu keeps its title";
    QMenu* list = menus_->action(ConsoleMenus::kPrinterList)->menu();
    ASSERT_TRUE(list);
    QList<int> tags;
    for (QAction* a : list->actions()) {
        tags << a->data().toInt();
    }
    // The submenu's items in order, with a 0 wherever an untagged action parts two groups.
    EXPECT_EQ((QList<int>{601, 602, 0, 603, 604, 0, 605}), tags);
}

TEST_F(Menus, ToolsMenuFollowsTheModeAndMarks) {
    EXPECT_EQ((QList<int>{201, 0, 202, 0, 203, 204, 205, 0, 206, 207}), toolTags());
    EXPECT_TRUE(menus_->action(ConsoleMenus::kManagementMode)->isChecked());
    EXPECT_TRUE(menus_->action(203)->isChecked());

    host_.shownMode = 1;
    // A changed mode does not show by itself: the tools menu is built anew here.
    menus_->menuInitialize();
    EXPECT_EQ((QList<int>{301, 302, 0, 312, 0, 304, 305, 0, 306, 0, 307, 308, 309}), toolTags());
    EXPECT_FALSE(menus_->action(201)) << "the other mode's items are gone";
    EXPECT_TRUE(menus_->action(ConsoleMenus::kMeasurementMode)->isChecked());
    EXPECT_FALSE(menus_->action(ConsoleMenus::kManagementMode)->isChecked());
    // Index 12 is the last of the 13 entries just listed, tag 309, whose submenu holds the two CSV
    // exports.
    QMenu* csv = menus_->toolsMenu()->actions()[12]->menu();
    ASSERT_TRUE(csv);
    EXPECT_EQ(310, csv->actions()[0]->data().toInt());
    EXPECT_EQ(311, csv->actions()[1]->data().toInt());

    // Triggered items go to the views (once enabled).
    host_.printer = ids_[0];
    host_.allRows = 2;
    // The enabled states were worked out before the printer and the rows were set. Without this
    // call 306 and 311 would still be disabled, and triggering a disabled action does nothing.
    menus_->validateMenus();
    menus_->action(311)->trigger();
    menus_->action(306)->trigger();
    menus_->action(301)->trigger(); // no unit: disabled, nothing happens
    EXPECT_EQ((std::vector<int>{311, 306}), host_.tools);
}

TEST_F(Menus, TogglesStoreTheirSettingAndOutsideChangesShowOnOpening) {
    using Get = bool (app::ExternalParamManager::*)() const;
    using Set = bool (app::ExternalParamManager::*)(bool) const;
    // The getter and setter are called on a new manager each time, so what is compared is the
    // stored setting and not a value kept in an object. The mode says which tools menu holds the
    // item.
    const struct {
        int tag;
        int mode;
        Get get;
        Set set;
    } cases[] = {
        {202, 0, &app::ExternalParamManager::isAutoCloseForTlqCalibration,
         &app::ExternalParamManager::setAutoCloseForTlqCalibration},
        {304, 1, &app::ExternalParamManager::isDisplayWizardTopView,
         &app::ExternalParamManager::setDisplayWizardTopView},
        {305, 1, &app::ExternalParamManager::isAutoCloseForTlqCheck,
         &app::ExternalParamManager::setAutoCloseForTlqCheck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        host_.shownMode = c.mode;
        menus_->menuInitialize();
        QAction* item = menus_->action(c.tag);
        ASSERT_TRUE(item);
        const bool before = (app::ExternalParamManager().*c.get)();
        EXPECT_EQ(before, item->isChecked());
        item->trigger();
        EXPECT_EQ(!before, item->isChecked());
        EXPECT_EQ(!before, (app::ExternalParamManager().*c.get)());
        EXPECT_TRUE(host_.tools.empty()) << "a toggle is the menu's own";

        // Another program flips it back; the next opening of any menu shows it.
        (app::ExternalParamManager().*c.set)(before);
        // This is the application menu, not the tools menu that holds the item, so opening one
        // menu has to refresh the marks in the others too.
        open(bar_->actions()[0]->menu());
        EXPECT_EQ(before, item->isChecked());
    }
}

TEST_F(Menus, FilterItemsAreARadioChoice) {
    // Tags 203 to 205 stand for the filters 0 to 2, so 205 passes on 2. The host's own filter is
    // still 0 when the marks are checked, so the menu has moved the mark by itself.
    menus_->action(205)->trigger();
    EXPECT_EQ((std::vector<int>{2}), host_.filters);
    EXPECT_TRUE(menus_->action(205)->isChecked());
    EXPECT_FALSE(menus_->action(203)->isChecked());
    // On opening, the view's value wins over the mark set by the click: filter 1 is tag 204.
    host_.filter = 1; // the view changed it
    open(menus_->toolsMenu());
    EXPECT_TRUE(menus_->action(204)->isChecked());
    EXPECT_FALSE(menus_->action(205)->isChecked());
}

// Each case sets up one state and asks for one item twice: straight from the rule, then from the
// item after its menu has opened. A rule that the opening does not apply, or applies differently,
// fails the second check.
TEST_F(Menus, EnableRules) {
    // Printer 0 is a network printer, printer 1 a print queue.
    struct Case {
        const char* name;
        int tag;
        bool r;
        int printer; // -1 none
        int32_t listState;
        bool unit;
        bool busy;
        int selectedRows;
        int allRows;
        bool history;
        bool enabled;
        bool measuredData = false;     // the selected run has measured data
        bool monitorInstalled = false; // the printer driver's print monitor
    };
    // Cases come in pairs that differ in as little as possible. List states 0 and 1 leave a
    // printer usable, while 3 and 5 do not, even with a unit: "chart measurement, unit but state
    // 3" is disabled although the unit is there.
    const Case cases[] = {
        {"any item without R", 107, false, 0, 0, true, false, 0, 0, false, false},
        {"quit with R", 107, true, -1, 0, false, false, 0, 0, false, true},
        {"detail, no printer", 117, true, -1, 0, true, false, 0, 0, false, false},
        {"detail, usable", 117, true, 0, 0, true, false, 0, 0, false, true},
        {"detail, other device", 117, true, 0, 3, true, false, 0, 0, false, false},
        {"detail, not IPv6", 117, true, 0, 5, true, false, 0, 0, false, false},
        {"calibration, usable", 201, true, 0, 1, false, false, 0, 0, false, true},
        {"calibration, runner busy", 201, true, 0, 0, false, true, 0, 0, false, false},
        {"colour check, no unit", 302, true, 0, 0, false, false, 0, 0, false, false},
        {"colour check, unit", 302, true, 0, 0, true, false, 0, 0, false, true},
        {"colour check, runner busy", 302, true, 0, 0, true, true, 0, 0, false, false},
        {"chart measurement, unit but state 3", 301, true, 0, 3, true, false, 0, 0, false, false},
        {"schedule needs the unit", 312, true, 0, 0, false, false, 0, 0, false, false},
        {"favourites need a printer", 306, true, -1, 0, false, false, 0, 0, false, false},
        {"favourites, printer", 306, true, 0, 0, false, false, 0, 0, false, true},
        {"history detail, one row", 307, true, 0, 0, false, false, 1, 3, false, true},
        {"history detail, two rows", 307, true, 0, 0, false, false, 2, 3, false, false},
        {"selected CSV, none selected", 310, true, 0, 0, false, false, 0, 3, false, false},
        {"selected CSV, two selected", 310, true, 0, 0, false, false, 2, 3, false, true},
        {"all CSV, empty list", 311, true, 0, 0, false, false, 0, 0, false, false},
        {"all CSV, rows", 311, true, 0, 0, false, false, 0, 1, false, true},
        {"CSV export, empty history", 309, true, 0, 0, false, false, 0, 0, false, false},
        {"CSV export, rows", 309, true, 0, 0, false, false, 0, 2, false, true},
        {"measured data, a run without data", 308, true, 0, 0, false, false, 1, 3, false, false},
        {"measured data, a run with data", 308, true, 0, 0, false, false, 1, 3, false, true, true},
        {"print monitor, not installed", 118, true, 0, 0, false, false, 0, 0, false, false},
        {"print monitor, installed", 118, true, 0, 0, false, false, 0, 0, false, true, false, true},
        {"measurement mode, no unit, no history", 112, true, 1, 0, false, false, 0, 0, false,
         false},
        {"measurement mode, queue with history", 112, true, 1, 0, false, false, 0, 0, true, true},
        {"measurement mode, network printer's history not asked", 112, true, 0, 0, false, false, 0,
         0, true, false},
        {"measurement mode, unit", 112, true, 0, 0, true, false, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_.r = c.r;
        host_.printer = c.printer < 0 ? QString() : ids_[c.printer];
        host_.busy = c.busy;
        host_.selectedRows = c.selectedRows;
        host_.allRows = c.allRows;
        host_.hasHistory = c.history;
        host_.measuredData = c.measuredData;
        // Set in each case, also to "not installed", so that no case inherits the monitor of the
        // one before.
        orv::test::installFakePrintMonitor(c.monitorInstalled);
        // The history answer is kept per selection, so a case could otherwise be given the answer
        // of an earlier one.
        menus_->forgetHistory();
        addPrinters(); // list state 3 lasts until the next load
        // Set again because addPrinters has just renewed the ids; the one taken above may name a
        // printer that is gone.
        host_.printer = c.printer < 0 ? QString() : ids_[c.printer];
        for (const QString& id : ids_) {
            setUnit(id, c.unit);
            reg_->setPrinterListState(c.listState, id);
        }
        // Asked by tag, so the answer does not depend on whether the item is in the tools menu of
        // the mode now shown.
        EXPECT_EQ(c.enabled, menus_->validateMenuItem(c.tag));
        // The menus show the same when they open.
        host_.shownMode = c.tag >= 300 && c.tag < 400 ? 1 : 0;
        menus_->menuInitialize();
        open(menus_->toolsMenu());
        // A tag without an item in the menus has been tested by its rule alone.
        if (QAction* a = menus_->action(c.tag)) {
            EXPECT_EQ(c.enabled, a->isEnabled());
        }
    }
}

TEST_F(Menus, PrinterMenuFlagAndHistoryCache) {
    host_.printerMenu = false;
    // The update item and the printer list's items hang on the printer menu flag as well;
    // allMenusStatus is true here, so the flag alone disables them.
    for (int tag : {113, 601, 602, 603, 604, 605}) {
        EXPECT_FALSE(menus_->validateMenuItem(tag)) << tag;
    }
    host_.printerMenu = true;
    EXPECT_TRUE(menus_->validateMenuItem(603));

    host_.printer = ids_[1];
    host_.hasHistory = true;
    // Asked three times for the same queue, the history is loaded once; the later answers come
    // from the cache.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(menus_->printerHasMeasurementHistory());
    }
    EXPECT_EQ(1, host_.historyLoads) << "read once per selection";
    // The network printer is answered without a load, but selecting it drops the answer kept for
    // the queue. Going back therefore loads again: 1 + 0 + 1 = 2. A cache that remembered each
    // printer would stay at 1, and asking for the network printer too would make 3.
    host_.printer = ids_[0];
    menus_->printerHasMeasurementHistory();
    host_.printer = ids_[1];
    menus_->printerHasMeasurementHistory();
    EXPECT_EQ(2, host_.historyLoads) << "a network printer has no history; a new selection reads";
}

} // namespace
