// The main window's printer outline and mode control: which rows may be
// selected (never a spacer, nothing while a device thread holds the gate),
// what a group row, a collapse and a refresh do to the selected printer,
// and the measurement segment offered and withdrawn with the printer.
#include "console_ui_fixture.h"
#include "consolva_ui/cv_app_state.h"
#include "consolva_ui/cv_local_notifications.h"
#include "consolva_ui/cv_main_shell.h"
#include "consolva_ui/cv_measurement_view.h"
#include "consolva_ui/cv_outline_view.h"
#include "consolva_ui/cv_printer_outline.h"
#include "consolva_ui/cv_view_roles.h"
#include "consolva_ui/cv_view_switcher.h"

#include "ac_sleep_clock.h"
#include "ts_history_accessor.h"

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <functional>
#include <thread>

namespace orv::consolva::test {
namespace {

// One type plays both view roles, so the fixture can hand one instance per role to the switcher.
// Each recorded call is kept as text together with its arguments, which lets a test compare a
// whole sequence with one QStringList. Role calls that are not overridden here leave no entry.
struct RecordingView : ManagementViewRole, MeasurementViewRole {
    explicit RecordingView(const char* name) : widget(new QWidget) {
        widget->setObjectName(QString::fromLatin1(name));
    }
    // The QPointer turns null when Qt destroys the widget first, so this delete then does nothing.
    // A widget that never got a parent is still owned here and is freed.
    ~RecordingView() override { delete widget.data(); } // gone with the window when placed
    QWidget* view() override { return widget.data(); }
    void colorCheckInfoFromPrinter(bool useCache) override {
        calls << QString("colorCheck %1").arg(useCache);
    }
    void printerBasicInfoFromPrinter(bool useCache) override {
        calls << QString("basicInfo %1").arg(useCache);
    }
    void setTaskLists(const QList<QVariantMap>& f, const QList<QVariantMap>& h) override {
        // Only the sizes are kept: two favourites and one run are recorded as "lists 2 1".
        calls << QString("lists %1 %2").arg(f.size()).arg(h.size());
    }
    QPointer<QWidget> widget;
    QStringList calls;
};

// Drives the real window, switcher and registry with simulated clicks and keys; only the two views
// behind the mode control are replaced by recorders. Tests first fill the registry, then call
// updateOutlineDataSource() or initOutlineDataSource() so that the rows exist, and then click by
// row.
class Outline : public ConsoleUiTest {
protected:
    void SetUp() override {
        ConsoleUiTest::SetUp();
        // Each key is its own text, so expected strings in the tests are keys such as "WID011" and
        // do not depend on a language.
        QHash<QString, QString> table;
        for (const QString& k : consoleKeys()) {
            table.insert(k, k);
        }
        table.insert("WID774", "%2 %1"); // display names begin with the address
        // The group's number replaces %1, so group titles read "WID675 1" and "WID675 2". The
        // tests find group rows by these texts.
        table.insert("WID675", "WID675 %1");
        app::installStringTable(table);
        // The task manager is shared by the whole process. Without this a printer selected by an
        // earlier test would still count as selected here.
        TaskManager::sharedManager().setPrinterId({});
        queues_ = {{"Queue_Q", "Queue_Q", "lpd://127.0.0.1/Queue_Q"}};
        registry_ = makeRegistry();
        procs_ = std::make_unique<DVKThreadProcs>(*registry_, &clock_);
        switcher_ = std::make_unique<SwitchViewMainController>(*registry_);
        managementView_ = std::make_unique<RecordingView>("management");
        measurementView_ = std::make_unique<RecordingView>("measurement");
        switcher_->setViews(managementView_.get(), measurementView_.get());
        main_ = std::make_unique<MainController>(*registry_, *procs_, *switcher_);
        main_->show();
        // Clicks and grabbed pictures need rows that are laid out in a visible window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
    }
    void TearDown() override {
        // The order matters: the window refers to the switcher, the thread procs and the registry,
        // so it goes first. The switcher was given plain pointers to the two views and goes before
        // them, and the registry, which the others refer to, goes last.
        main_.reset();
        switcher_.reset();
        managementView_.reset();
        measurementView_.reset();
        procs_.reset();
        registry_.reset();
        ConsoleUiTest::TearDown();
    }

    // Two groups of two, a stand-alone network printer and a print queue.
    void addPrinters() {
        struct P {
            const char* model;
            const char* address;
            const char* guid;
        };
        for (const P& p : {P{"Lmx T7200", "10.0.0.1", "G1"}, P{"Lmx S5400", "10.0.0.2", "G1"},
                           P{"Lmx T7200", "10.0.0.3", "G1"}, P{"Lmx S5400", "10.0.0.4", "G1"},
                           P{"Lmx P9600", "10.0.0.5", ""}}) {
            const QString id =
                registry_->appendManagementPrinter({{kPM_ConnectionTypeKey, "IPv4"},
                                                    {kPM_ModelNameKey, p.model},
                                                    {kPM_SerialNumberKey, "S"},
                                                    {kPM_ConnectionAddressKey, p.address}});
            registry_->setPrinterBasicInformation(
                {{kPM_PbModelKey, p.model}, {kPM_PbSerialKey, "S"}, {kPM_PbUnitKey, true}}, id);
            // State 0 is the "read" state. Other states would draw the row in grey, and some would
            // keep the buttons off.
            registry_->setPrinterListState(0, id);
            registry_->setPrinterLoadedMediaTypeEx(41, id);
            if (*p.guid) {
                // The record has the same media type, 41, that was just set as loaded, so it
                // describes the calibration of the media now in the printer.
                registry_->setPrinterCalibrationInformations(
                    QVariantList{QVariantMap{{kPM_CiMediaTypeKey, 41},
                                             {kPM_CiMediaGUIDKey, QByteArray(p.guid)},
                                             {kPM_CiPaperKindKey, "paper"},
                                             {kPM_CiIsCalibratedKey, true},
                                             {kPM_CiCalibTypeKey, 1},
                                             {kPM_CiDotCountValueKey, 5}}},
                    id);
            }
            ids_.insert(p.address, id);
        }
        // The friendly name matches the queue that SetUp() put into queues_, and the model is the
        // one of 10.0.0.5. Sharing the model lets a test tell apart what is looked up by model and
        // what is looked up by printer.
        ids_.insert("Q", registry_->appendManagementPrinter(
                             {{kPM_FriendlyNameKey, "Queue_Q"},
                              {kPM_ConnectionTypeKey, "System_Installed"},
                              {kPM_ModelNameKey, "Lmx P9600"},
                              {kPM_SerialNumberKey, "QS1"},
                              {kPM_ConnectionAddressKey, "lpd://127.0.0.1/Queue_Q"}}));
        registry_->setPrinterListState(0, ids_.value("Q"));
    }

    // Into `store`: two favourites of the model the network printer
    // "10.0.0.5" and the queue "Q" share, and one run of each printer.
    void keepTasks(taskstore::HistoryAccessor& store) {
        store.facade().setLockWait(std::chrono::milliseconds(0));
        const auto workRoot = store.createWorkRootDirectory("/work");
        ASSERT_TRUE(workRoot);
        std::string work;
        ASSERT_TRUE(store.WorkDirectory(*workRoot, &work));
        ASSERT_TRUE(store.createTmpWorkDirectory(work, true));
        // Stores one task in steps that build on each other: the task's XML is written to the work
        // directory, the task is taken from there into the history or the favourites, and that
        // list is saved. The ASSERT macros only leave this lambda, which is why each call is
        // wrapped in ASSERT_NO_FATAL_FAILURE.
        const auto keep = [&](const QString& printer, const QString& name, bool history) {
            const taskstore::TaskDict task{
                {"kT_FriendlyName", printer},
                {"kT_ModelName", registry_->printerDeviceName(printer)},
                {"kT_TaskName", name},
                {"kT_ExecMode", 0u},
                {"kT_TaskStartDate", QDateTime(QDate(2026, 3, 1), QTime(10, 0))},
                {"kT_TaskEndDate", QDateTime(QDate(2026, 3, 1), QTime(10, 20))},
                {"kT_InternalResult", "resultchart.txt"},
                {"kT_LogPath", QString::fromStdString(work + "/tasks.xml")}};
            ASSERT_TRUE(store.saveTaskXML(task));
            ASSERT_TRUE(store.addTaskFromTemp(task, history, false));
            ASSERT_TRUE(history ? store.saveHistory() : store.saveRegisterd());
        };
        const QString network = ids_.value("10.0.0.5");
        const QString queue = ids_.value("Q");
        // Both favourites are stored under the network printer's name, yet they are expected in
        // the queue's list as well, because favourites go by model. The runs below go by printer,
        // so each printer has one of its own.
        ASSERT_NO_FATAL_FAILURE(keep(network, "Favourite A", false));
        ASSERT_NO_FATAL_FAILURE(keep(network, "Favourite B", false));
        ASSERT_NO_FATAL_FAILURE(keep(network, "Run of the network printer", true));
        ASSERT_NO_FATAL_FAILURE(keep(queue, "Run of the queue", true));
    }

    // A stand-alone network printer of one model (its serial is its address)
    // in `listState`.
    QString addNetworkPrinter(const char* address, int32_t listState) {
        // No calibration is set, so such a printer gets a plain row outside any group. The
        // distinct serials also keep the printers of this one model apart.
        const QString id =
            registry_->appendManagementPrinter({{kPM_ConnectionTypeKey, "IPv4"},
                                                {kPM_ModelNameKey, "Lmx T7200"},
                                                {kPM_SerialNumberKey, address},
                                                {kPM_ConnectionAddressKey, address}});
        registry_->setPrinterListState(listState, id);
        ids_.insert(address, id);
        return id;
    }

    // The rows as shown: group titles, "_" for spacers, printers by address.
    QStringList rows() const {
        // Reads the rows back from the view, not from the registry, so a comparison covers order,
        // grouping and spacers at once.
        QStringList out;
        CustomOutlineView* view = main_->outlineView();
        for (int r = 0; r < view->numberOfRows(); ++r) {
            const QVariantMap item = view->indexForRow(r).data(kOutlineItemRole).toMap();
            if (PrinterOutlineModel::isSpacer(item)) {
                out << "_";
            } else if (PrinterOutlineModel::isGroup(item)) {
                out << item.value("parent").toString();
            } else {
                // A reverse lookup from printer id to address. An id that was never put into ids_
                // shows up as an empty string, which makes a comparison of the rows fail visibly.
                out << ids_.key(item.value(kPM_PrinterIdentifierKey).toString());
            }
        }
        return out;
    }
    // Gives the first match, or -1 when the name is not shown; for "_" that is only the first
    // spacer. A row number holds for the present layout only, so look it up again after a collapse
    // or refresh.
    int rowOf(const QString& name) const { return int(rows().indexOf(name)); }
    void click(int row) {
        CustomOutlineView* view = main_->outlineView();
        const QRect r = view->visualRect(view->indexForRow(row));
        // The event goes to the viewport, which is where an item view receives its mouse input, so
        // the view's own selection rules decide what happens. Setting the selection directly would
        // bypass them.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }
    QString selectedName() const {
        // The printer id comes from the task manager, while selectedRow() asks the view. Tests
        // check both, because a group row is selected in the view while no printer is.
        return ids_.key(TaskManager::sharedManager().PrinterId(), "(none)");
    }
    int selectedRow() const {
        return main_->outlineView()->rowForIndex(main_->outlineView()->selectedIndex());
    }
    // True only when both buttons are enabled; false means that at least one of them is off.
    bool printerButtons() const {
        return main_->findChild<QPushButton*>("oPrinterDetailBtn")->isEnabled() &&
               main_->findChild<QPushButton*>("oLaunchPMBtn")->isEnabled();
    }

    std::unique_ptr<QVCAPrinterManager> registry_;
    app::VirtualSleepClock clock_;
    std::unique_ptr<DVKThreadProcs> procs_;
    std::unique_ptr<RecordingView> managementView_;
    std::unique_ptr<RecordingView> measurementView_;
    std::unique_ptr<SwitchViewMainController> switcher_;
    std::unique_ptr<MainController> main_;
    QMap<QString, QString> ids_; // address (or "Q") -> printer id
};

// Walks through clicks on printers, spacers and a group row, and checks after each one that the
// view's row, the task manager's printer and the buttons agree.
TEST_F(Outline, SpacersRefusedAndGroupRowsClearThePrinter) {
    addPrinters();
    main_->updateOutlineDataSource();
    // Each group is followed by a spacer, and the stand-alone printers come last. Counted from 0,
    // the spacers are rows 3 and 7, the second group's title is row 4 and the queue is row 9; the
    // steps below use these numbers.
    ASSERT_EQ((QStringList{"WID675 1", "10.0.0.1", "10.0.0.3", "_", "WID675 2", "10.0.0.2",
                           "10.0.0.4", "_", "10.0.0.5", "Q"}),
              rows());
    keepPicture(main_.get(), "main_window_outline");
    struct Step {
        const char* clicked;
        int index; // of the clicked name among equal rows ("_" twice)
        const char* selected;
        int selectedRow;
        bool buttons;
    };
    // Each step starts from the selection the previous one left. The first spacer click must leave
    // row 2 selected, and the second must leave row 9, so the steps cannot be reordered without
    // changing what they expect.
    const Step steps[] = {
        {"10.0.0.3", 0, "10.0.0.3", 2, true},
        {"_", 0, "10.0.0.3", 2, true},       // refused
        {"WID675 2", 0, "(none)", 4, false}, // the group row clears the printer
        {"Q", 0, "Q", 9, true},
        {"_", 1, "Q", 9, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.clicked);
        int row = -1;
        const QStringList all = rows();
        for (int i = 0, seen = 0; i < all.size(); ++i) {
            // The counter moves only on a row with the wanted name, because && stops at the first
            // false part. For "_" with index 1, row 3 raises seen to 1 and row 7 is then taken.
            if (all[i] == s.clicked && seen++ == s.index) {
                row = i;
                break;
            }
        }
        ASSERT_GE(row, 0);
        click(row);
        EXPECT_EQ(s.selected, selectedName());
        EXPECT_EQ(s.selectedRow, selectedRow());
        EXPECT_EQ(s.buttons, printerButtons());
        // The printer information must be there exactly when a printer is selected; on a group row
        // it is expected to be empty.
        EXPECT_EQ(QString(s.selected) != "(none)",
                  TaskManager::sharedManager().PrinterInfomation().has_value());
    }
}

// A click or a double click below the last row leaves the printer selected
// (the double click selects the last selected row again) and reads nothing.
TEST_F(Outline, ClicksBelowTheRowsKeepTheSelectedPrinter) {
    addPrinters();
    main_->updateOutlineDataSource();
    click(rowOf("10.0.0.3"));
    ASSERT_EQ("10.0.0.3", selectedName());
    CustomOutlineView* view = main_->outlineView();
    const QRect last = view->visualRect(view->indexForRow(view->numberOfRows() - 1));
    const QPoint below(last.center().x(), last.bottom() + 20);
    // The two checks make sure the point is inside the viewport and on no row. Otherwise the
    // clicks would miss the view or hit a printer, and the test would prove nothing about the
    // empty area.
    ASSERT_LT(below.y(), view->viewport()->height());
    ASSERT_FALSE(view->indexAt(below).isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ("10.0.0.3", selectedName());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ("10.0.0.3", selectedName());
    EXPECT_EQ(rowOf("10.0.0.3"), selectedRow());
    // A free gate after the clicks shows that no device access is under way.
    EXPECT_FALSE(registry_->DVKUsing());
}

// Every icon the registry names for a printer row (with or without a
// measuring unit, with or without a calibration warning) is shipped: the row
// shows a drawn 16 x 16 image, and the four differ.
TEST_F(Outline, PrinterRowsShowTheirIcons) {
    struct Kind {
        const char* address;
        bool unit;
        QVariantMap calibration; // of the loaded media; none when empty
        const char* icon;
        const char* tip; // the row's tool tip: a warning says what it warns of
    };
    // The warning depends on both the unit and the calibration. A dot count of 10 with a unit
    // gives "SPWarning.png" and WID654, a count of 0 without a unit gives "PaperCalibration.png"
    // and WID655, and a printer without a calibration record gets a plain icon and no tip.
    const Kind kinds[] = {
        {"10.0.0.1", true, {}, "SP.png", ""},
        {"10.0.0.2",
         true,
         {{kPM_CiIsCalibratedKey, true},
          {kPM_CiDotCountValueKey, 10},
          {kPM_CiPaperKindKey, "Glossy"}},
         "SPWarning.png",
         "Glossy\nWID654"},
        {"10.0.0.3", false, {}, "PaperEmpty.png", ""},
        {"10.0.0.4",
         false,
         {{kPM_CiIsCalibratedKey, true},
          {kPM_CiDotCountValueKey, 0},
          {kPM_CiPaperKindKey, "Matte"}},
         "PaperCalibration.png",
         "Matte\nWID655"},
    };
    for (const Kind& k : kinds) {
        const QString id = addNetworkPrinter(k.address, 0);
        registry_->setPrinterBasicInformation(
            {{kPM_PbModelKey, "Lmx T7200"}, {kPM_PbSerialKey, k.address}, {kPM_PbUnitKey, k.unit}},
            id);
        registry_->setPrinterLoadedMediaTypeEx(41, id);
        if (!k.calibration.isEmpty()) {
            QVariantMap c = k.calibration;
            c.insert(kPM_CiMediaTypeKey, 41);
            // The address serves as GUID, so no two printers share one and none are grouped. This
            // keeps row n equal to kinds[n], which the loop below relies on.
            c.insert(kPM_CiMediaGUIDKey, QByteArray(k.address));
            registry_->setPrinterCalibrationInformations(QVariantList{c}, id);
        }
    }
    main_->updateOutlineDataSource();
    ASSERT_EQ((QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}), rows());
    keepPicture(main_->outlineView(), "outline_icons");
    QList<QImage> drawn;
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(kinds[row].icon);
        const QModelIndex index = main_->outlineView()->indexForRow(row);
        ASSERT_EQ(kinds[row].icon, index.data(kOutlineItemRole).toMap().value("iconname"));
        EXPECT_EQ(kinds[row].tip, index.data(Qt::ToolTipRole).toString());
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        ASSERT_FALSE(icon.isNull()) << "not shipped";
        const QImage image = icon.pixmap(16, 16).toImage();
        ASSERT_EQ(QSize(16, 16), image.size());
        int opaque = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Counts pixels that are more than half opaque. Of the 256 pixels more than 64, a
                // quarter, must be, so a transparent or nearly empty picture fails.
                opaque += qAlpha(image.pixel(x, y)) > 128;
            }
        }
        EXPECT_GT(opaque, 64) << "an image, not an empty square";
        // Each image is compared with those of the rows before it, so after four rows every pair
        // has been compared.
        EXPECT_FALSE(drawn.contains(image)) << "looks like another kind";
        drawn << image;
    }
}

// A printer whose list state is not "read" is drawn in grey; one that is
// another device (3) or lacks its IPv6 interface (5) also keeps the detail
// and print monitor buttons off when selected.
TEST_F(Outline, UnreadPrintersAreGreyAndUnusableOnesKeepTheirButtonsOff) {
    struct Kind {
        const char* address;
        int32_t listState;
        bool grey;
        bool buttons;
    };
    // The first printer takes the selection the refresh makes, which leaves the other rows
    // unselected and their text colour readable.
    const Kind kinds[] = {
        {"10.0.0.1", 0, false, true}, // selected by the refresh
        {"10.0.0.2", 0, false, true}, {"10.0.0.3", 1, true, true},
        {"10.0.0.4", 3, true, false}, {"10.0.0.5", 5, true, false},
    };
    for (const Kind& k : kinds) {
        addNetworkPrinter(k.address, k.listState);
    }
    main_->updateOutlineDataSource();
    ASSERT_EQ(0, selectedRow());
    CustomOutlineView* view = main_->outlineView();
    // The picture is taken once, before the loop clicks anything. Each click moves the highlight,
    // and a later picture would show the row under test with selected colours.
    const QImage drawn = view->viewport()->grab().toImage();
    for (int row = 0; row < int(std::size(kinds)); ++row) {
        const Kind& k = kinds[row];
        SCOPED_TRACE(k.address);
        ASSERT_EQ(k.address, rows()[row]);
        // The darkest ink of the row's text: black text, or grey (never
        // darker than mid grey); the selected row's text is white.
        const QRect r = view->visualRect(view->indexForRow(row));
        int darkest = 255;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // The first 20 pixels are skipped because the icon is drawn there, and its dark pixels
            // would be taken for text.
            for (int x = r.left() + 20; x <= r.right(); ++x) {
                darkest = std::min(darkest, qGray(drawn.pixel(x, y)));
            }
        }
        if (row > 0) {
            // Black text brings the darkest value close to 0, so it is not above 100; text in mid
            // grey stays near 128 and is. Row 0 is left out because its selected text is white.
            EXPECT_EQ(k.grey, darkest > 100) << "darkest " << darkest;
        }
        // Grey and unusable are separate things: the row in state 1 is grey but keeps its buttons,
        // while states 3 and 5 turn them off. In each state the printer itself can still be
        // selected.
        click(row);
        EXPECT_EQ(k.address, selectedName());
        EXPECT_EQ(k.buttons, printerButtons());
    }
}

// Covers both cases of a collapse: a group that does not hold the selected printer leaves the
// selection alone, and the group that does hold it takes the selection over, which clears the
// printer.
TEST_F(Outline, CollapsingTheSelectedPrintersGroupSelectsTheGroup) {
    addPrinters();
    main_->updateOutlineDataSource();
    CustomOutlineView* view = main_->outlineView();
    // Another group: the printer stays.
    click(rowOf("10.0.0.2"));
    view->collapse(view->indexForRow(rowOf("WID675 1")));
    EXPECT_EQ("10.0.0.2", selectedName());
    // The expected row is looked up after the collapse, because hiding rows above the printer can
    // change its number.
    EXPECT_EQ(rowOf("10.0.0.2"), selectedRow());
    view->expandAll();
    // Its own group: the group row.
    click(rowOf("10.0.0.3"));
    // Kept before the collapse so that the selection can be compared with this very group row
    // afterwards.
    const QModelIndex group = view->indexForRow(rowOf("WID675 1"));
    view->collapse(group);
    EXPECT_EQ(group, view->selectedIndex());
    EXPECT_EQ("(none)", selectedName());
    EXPECT_FALSE(printerButtons());
}

// A refresh looks for the printer selected before by display name and serial. The first part
// changes the queue's serial in the registry and refreshes; the second part sets the remembered
// name and serial directly.
TEST_F(Outline, RefreshFindsTheSelectedPrinterAgain) {
    addPrinters();
    main_->updateOutlineDataSource();
    click(rowOf("Q"));
    registry_->replaceObject("QS2", kPM_SerialNumberKey, ids_.value("Q"));
    main_->updateOutlineDataSource();
    EXPECT_EQ("Q", selectedName());
    EXPECT_EQ(rowOf("Q"), selectedRow());

    // The serial remembered from before no longer matches: a print queue is
    // found by its name alone, a network printer is not (the first row is
    // selected instead).
    struct Case {
        const char* printer;
        const char* rememberedSerial;
        const char* selectedAfter;
    };
    for (const Case& c : {Case{"Q", "QS1", "Q"}, Case{"10.0.0.5", "S0", "(none)"},
                          Case{"10.0.0.4", "S", "10.0.0.4"}}) {
        SCOPED_TRACE(c.printer);
        // First sets what to look for, then the next call does the search and the selecting.
        main_->selectPrinterWithName(registry_->displayPrinterName(ids_.value(c.printer)),
                                     c.rememberedSerial);
        main_->selectTargetPrinter(false);
        EXPECT_EQ(c.selectedAfter, selectedName());
        // Row 0 is the title "WID675 1", a group row, so falling back to it leaves no printer
        // selected.
        EXPECT_EQ(QString(c.selectedAfter) == "(none)" ? 0 : rowOf(c.selectedAfter), selectedRow());
    }
}

// While the gate is held, neither mouse nor keyboard may change the printer, and once it is
// released the keyboard works again from the old row.
TEST_F(Outline, NoSelectionWhileADeviceThreadHoldsTheGate) {
    addPrinters();
    main_->updateOutlineDataSource();
    click(rowOf("10.0.0.1"));
    ASSERT_EQ("10.0.0.1", selectedName());
    bool taken = false;
    // The gate is taken on another thread, as a device thread would do it. It stays taken after
    // the thread has ended, until setDVKUsing(false) below, and the join makes it certain that
    // `taken` is written before it is read.
    std::thread worker([&] { taken = registry_->takeDVKUsing(); });
    worker.join();
    ASSERT_TRUE(taken);
    click(rowOf("10.0.0.5"));
    EXPECT_EQ("10.0.0.1", selectedName()) << "mouse";
    QTest::keyClick(main_->outlineView(), Qt::Key_Down);
    QTest::keyClick(main_->outlineView(), Qt::Key_End);
    EXPECT_EQ("10.0.0.1", selectedName()) << "keyboard";
    EXPECT_EQ(rowOf("10.0.0.1"), selectedRow());
    registry_->setDVKUsing(false);
    QTest::keyClick(main_->outlineView(), Qt::Key_Down);
    EXPECT_EQ("10.0.0.3", selectedName());
}

// The mode control has a second segment, for measurement, only while canMeasure accepts the
// selected printer. When it is withdrawn with the measurement view up, the console has to go back
// to management.
TEST_F(Outline, MeasurementSegmentFollowsThePrinter) {
    addPrinters();
    main_->initOutlineDataSource();
    bool history = false;
    // A unit or a stored history is enough. `history` is captured by reference, so each case below
    // changes the answer just by setting the variable.
    main_->canMeasure = [&](const QString& id) {
        return registry_->PrinterHasSpectroPhotoMeter(id) || history;
    };
    QTabBar* mode = main_->modeControl();
    struct Case {
        const char* what;
        bool unit;
        bool hasHistory;
        bool measurementShown; // the measurement view is up before
        int segments;
        int view;
    };
    // The cases build on each other. "neither" needs the two segments that "history only" left, so
    // that it can open the measurement view before losing it; "unit again" then shows that the
    // segment comes back without the view being switched.
    const Case cases[] = {
        {"unit", true, false, false, 2, kManagementView},
        {"history only", false, true, false, 2, kManagementView},
        {"neither, back to management", false, false, true, 1, kManagementView},
        {"unit again", true, false, false, 2, kManagementView},
    };
    const QString id = ids_.value("10.0.0.1");
    click(rowOf("10.0.0.1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registry_->setPrinterBasicInformation(
            {{kPM_PbModelKey, "Lmx T7200"}, {kPM_PbSerialKey, "S"}, {kPM_PbUnitKey, c.unit}}, id);
        history = c.hasHistory;
        if (c.measurementShown) {
            ASSERT_EQ(2, mode->count());
            // Choosing the tab and showing the selected view are done one after the other; the
            // checks that follow confirm that the measurement view really is up before the segment
            // is taken away.
            mode->setCurrentIndex(1);
            main_->showSelectionView(true);
            ASSERT_EQ(kMeasurementView, switcher_->selectViewId());
            EXPECT_EQ(measurementView_->widget, switcher_->mainBoxView()->currentWidget());
        }
        main_->setColorMeasurementMainBtnState();
        EXPECT_EQ(c.segments, mode->count());
        EXPECT_EQ(c.view, switcher_->selectViewId());
        EXPECT_EQ(0, mode->currentIndex());
        if (c.segments == 2) {
            EXPECT_EQ("WID011", mode->tabText(1));
        }
    }
}

// The store holds favourites of the model that a network printer and a print
// queue share, and a history run of each printer: only the queue's lists
// reach the measurement view.
TEST_F(Outline, NetworkPrintersHaveNoTaskLists) {
    addPrinters();
    const QString network = ids_.value("10.0.0.5");
    const QString queue = ids_.value("Q");
    // Without a shared model the network printer would have no favourites anyway, and its empty
    // list would prove nothing.
    ASSERT_EQ(registry_->printerDeviceName(queue), registry_->printerDeviceName(network));

    taskstore::HistoryAccessor store(root_ + "/store/LmxQVCA", 100);
    ASSERT_NO_FATAL_FAILURE(keepTasks(store));
    switcher_->setHistoryObject(&store);
    main_->updateOutlineDataSource();

    struct Case {
        const char* printer;
        const char* lists;
        QStringList favorites;
        QStringList history;
    };
    // The network printer comes both before and after the queue, so lists left over from the queue
    // would show in the last case.
    const Case cases[] = {
        {"10.0.0.5", "lists 0 0", {}, {}},
        {"Q", "lists 2 1", {"Favourite A", "Favourite B"}, {"Run of the queue"}},
        {"10.0.0.5", "lists 0 0", {}, {}}, // the queue's lists are not kept
    };
    const auto names = [](const QList<QVariantMap>& tasks) {
        QStringList out;
        for (const QVariantMap& t : tasks) {
            out << t.value("kT_TaskName").toString();
        }
        // Sorted, so the comparison does not depend on the order in which the store returns the
        // tasks.
        out.sort();
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        click(rowOf(c.printer));
        // Cleared after the click, so only the call made by reloadDatas() is compared and not what
        // the selection itself caused.
        measurementView_->calls.clear();
        switcher_->reloadDatas();
        EXPECT_EQ(QStringList{c.lists}, measurementView_->calls);
        EXPECT_EQ(c.favorites, names(switcher_->favoriteArray()));
        EXPECT_EQ(c.history, names(switcher_->historyArray()));
    }
    // The store is local to this test, while the switcher lives until TearDown(), so its pointer
    // has to be cleared before the store goes.
    switcher_->setHistoryObject(nullptr);
}

// A task stored by a companion, or stored or removed by the console's own
// sheets, rebuilds the measurement view's lists once, through the switcher
// (the view wired to the switcher's companion list as in the console): the
// queue's lists, and none for a network printer.
TEST_F(Outline, HistoryNoticesRebuildTheMeasurementListsOnce) {
    addPrinters();
    taskstore::HistoryAccessor store(root_ + "/store/LmxQVCA", 100);
    ASSERT_NO_FATAL_FAILURE(keepTasks(store));
    // A switcher of its own, because the fixture's has the recording views and this test needs the
    // real measurement view. It is declared after the store and so destroyed before it.
    SwitchViewMainController switcher(*registry_);
    switcher.setHistoryObject(&store);
    ConsoleViewContext context;
    context.registry = registry_.get();
    context.apps = &switcher.appsObject();
    context.history = &store;
    // The view asks the task manager for the printer, so the loop below can change printers
    // without clicking in the outline.
    context.selectedPrinterId = [] { return TaskManager::sharedManager().PrinterId(); };
    auto* view = new MeasurementViewController(context); // the switcher's container owns it
    // Counts the two calls and passes them on to the real view, so the test sees both how often
    // the lists are rebuilt and what the table shows afterwards.
    struct CountingRole : MeasurementViewRole {
        explicit CountingRole(MeasurementViewController* v) : real(v) {}
        QWidget* view() override { return real.view(); }
        void setTaskLists(const QList<QVariantMap>& f, const QList<QVariantMap>& h) override {
            ++lists;
            real.setTaskLists(f, h);
        }
        void reloadDatas() override {
            ++reloads;
            real.reloadDatas();
        }
        MeasurementViewAdapter real;
        int lists = 0;
        int reloads = 0;
    } role(view);
    switcher.setViews(nullptr, &role);

    auto* table = child<QTableView>(view, "oHistoryTableView");
    ASSERT_NE(table, nullptr);
    QAbstractItemModel* rows = table->model();
    // The column is found by its header text, so the test does not depend on the order of the
    // columns.
    int nameColumn = -1;
    for (int c = 0; c < rows->columnCount(); ++c) {
        if (rows->headerData(c, Qt::Horizontal).toString() == app::localizedString("WID220")) {
            nameColumn = c;
        }
    }
    ASSERT_GE(nameColumn, 0);
    // The model is reset when its rows are filled anew, so the number of resets tells how often
    // that happened.
    QSignalSpy written(rows, &QAbstractItemModel::modelReset);

    // Raises the companion list's signal directly, so no companion has to run; the other function
    // posts the notification the console itself uses.
    const std::function<void()> fromCompanion = [&] { emit switcher.appsObject().changeHistory(); };
    const std::function<void()> fromConsole = [] {
        LocalNotificationCenter::defaultCenter().post(kChangeHistoryNotification, nullptr);
    };
    struct Case {
        const char* notice;
        const std::function<void()>& post;
        const char* printer;
        int favorites;
        int history;
    };
    const Case cases[] = {
        {"companion", fromCompanion, "Q", 2, 1},
        {"companion", fromCompanion, "10.0.0.5", 0, 0},
        {"console", fromConsole, "Q", 2, 1},
        {"console", fromConsole, "10.0.0.5", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.notice) + " " + c.printer);
        TaskManager::sharedManager().setPrinterId(ids_.value(c.printer));
        // The counters are cleared after the printer is changed and just before the notice, so
        // only the notice's own effects are counted.
        role.lists = role.reloads = 0;
        written.clear();
        c.post();
        // Runs deliveries that are still queued. A second rebuild waiting there would also happen
        // now and turn the expected 1 into 2.
        QCoreApplication::processEvents();
        EXPECT_EQ(1, role.lists);
        EXPECT_EQ(1, role.reloads);
        EXPECT_EQ(c.favorites, view->favoriteList().size());
        EXPECT_EQ(c.history, view->HistoryAllCount());
        EXPECT_EQ(c.history, rows->rowCount());
        EXPECT_EQ(1, written.size()) << "the runs' rows are filled once";
        // The rows must hold names and not just exist. For the network printer there are no rows,
        // so the loop does not run.
        for (int r = 0; r < rows->rowCount(); ++r) {
            EXPECT_FALSE(cellText(table, r, nameColumn).isEmpty()) << "row " << r;
        }
    }
}

// The title is the application name followed by the printer's display name and its location, or
// the application name alone when no printer is selected.
TEST_F(Outline, WindowTitleNamesThePrinterAndItsLocation) {
    addPrinters();
    main_->updateOutlineDataSource();
    const QString name = QApplication::applicationName();
    click(rowOf("10.0.0.1"));
    main_->setApplicationTitle();
    // The text ends in a space because the separator before the location is kept while the
    // location is still empty.
    EXPECT_EQ(name + " 10.0.0.1 Lmx T7200 ", main_->windowTitle()) << "no location read yet";
    registry_->setPrinterBasicInformation(
        {{kPM_PbModelKey, "Lmx T7200"}, {kPM_PbSerialKey, "S"}, {kPM_PbLocationkey, "Hall 2"}},
        ids_.value("10.0.0.1"));
    main_->setApplicationTitle();
    EXPECT_EQ(name + " 10.0.0.1 Lmx T7200 Hall 2", main_->windowTitle());
    // The title is not set by hand this time: the click on the group row must itself bring back
    // the bare application name.
    click(rowOf("WID675 1"));
    EXPECT_EQ(name, main_->windowTitle());
}

} // namespace
} // namespace orv::consolva::test
