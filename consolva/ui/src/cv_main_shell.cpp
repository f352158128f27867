/*
 * Shows the main window: a mode control on top, the printer outline on the left and the switcher's
 * view on the right. A click in the outline passes shouldSelect, which refuses it while a device
 * is being read and otherwise records the printer in TaskManager; selectTargetPrinter then brings
 * title, buttons and views into line. Code that has to move the selection regardless uses
 * selectBypassing. selectChanged_ links these steps: it is raised when another printer is chosen,
 * makes the next selectTargetPrinter read that printer, and is then cleared.
 */
#include "consolva_ui/cv_main_shell.h"
#include "consolva_ui/cv_view_support.h"

#include "consolva_ui/cv_app_state.h"
#include "consolva_ui/cv_cells.h"
#include "consolva_ui/cv_main_split_view.h"
#include "consolva_ui/cv_outline_view.h"
#include "consolva_ui/cv_printer_detail.h"
#include "consolva_ui/cv_printer_outline.h"
#include "consolva_ui/cv_view_switcher.h"

#include "ac_dvk_operator.h"
#include "ac_error_dialog.h"
#include "ac_exit_status.h"
#include "ac_localized.h"
#include "bundle/bd_bundle.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace orv::consolva {
namespace {

QString text(const char* key) {
    return app::localizedString(QString::fromLatin1(key));
}

// An item without this key gives an empty id, which the callers take to mean a row with no
// printer.
QString printerIdOf(const QVariantMap& item) {
    return item.value(QLatin1String(kPM_PrinterIdentifierKey)).toString();
}

// Judges by the state stored in the item, which may be older than the registry's;
// printerDetailInformations therefore checks both.
bool unusable(const QVariantMap& item) {
    const int state = item.value(QLatin1String(kPM_PrinterListStateKey)).toInt();
    return state == kListStateOtherDevice || state == kListStateNotIPv6Address;
}

} // namespace

MainController::MainController(QVCAPrinterManager& registry, DVKThreadProcs& procs,
                               SwitchViewMainController& switcher, QWidget* parent)
    : QMainWindow(parent), registry_(registry), procs_(procs), switcher_(switcher) {
    // The test used until an owner sets another. setColorMeasurementMainBtnState calls canMeasure
    // without checking it, so it must not be left empty.
    canMeasure = [this](const QString& id) {
        if (id.isEmpty()) {
            return false;
        }
        if (registry_.PrinterHasSpectroPhotoMeter(id)) {
            return true;
        }
        // The task lists are refreshed first, so that the history asked for next belongs to the
        // present state.
        switcher_.initialTaskLists();
        return !switcher_.historyArray().isEmpty();
    };
    buildWindow();
    // Both titles write to widgets that buildWindow creates, so they come after it.
    setControllTitle();
    setApplicationTitle();
}

MainController::~MainController() = default;

void MainController::buildWindow() {
    setObjectName(QStringLiteral("oMainWindow"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);

    // The mode control sits centred above the split view, placed by hand.
    modeBar_ = new QWidget(central);
    modeBar_->setFixedHeight(32);
    modeControl_ = new QTabBar(modeBar_);
    modeControl_->setObjectName(QStringLiteral("oJobSegmentBtn"));
    modeControl_->setExpanding(false);
    // The window starts with the management tab alone. setColorMeasurementMainBtnState adds the
    // second one when measuring is possible.
    modeControl_->addTab(text("WID010"));
    connect(modeControl_, &QTabBar::tabBarClicked, this, [this](int index) {
        // The signal also comes for a click on the current tab, which then refreshes its view. The
        // index is set first because showSelectionView reads it back from the control.
        modeControl_->setCurrentIndex(index);
        showSelectionView(true);
    });
    layout->addWidget(modeBar_);

    split_ = new MainSplitView(central);
    split_->setObjectName(QStringLiteral("oSplitView"));
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    listTitle_ = new QLabel(left);
    listTitle_->setObjectName(QStringLiteral("oPrinterListTitle"));
    outline_ = new CustomOutlineView(left);
    outline_->setObjectName(QStringLiteral("oPrinterOutlineView"));
    outline_->setItemDelegate(new ImageAndTextDelegate(outline_));
    model_ = new PrinterOutlineModel(registry_, this);
    outline_->setModel(model_);
    // Selections made through the view or through select() are put to shouldSelect first;
    // selectBypassing goes round it.
    selection_ = new GatedSelectionModel(
        model_, [this](const QModelIndex& index) { return shouldSelect(index); }, this);
    // Has to follow setModel, which gives the view a selection model of its own.
    outline_->setSelectionModel(selection_);
    updateBtn_ = new QPushButton(left);
    updateBtn_->setObjectName(QStringLiteral("oPrinterListUpdateBtn"));
    detailBtn_ = new QPushButton(left);
    detailBtn_->setObjectName(QStringLiteral("oPrinterDetailBtn"));
    monitorBtn_ = new QPushButton(left);
    monitorBtn_->setObjectName(QStringLiteral("oLaunchPMBtn"));
    auto* help = new QPushButton(QStringLiteral("?"), left);
    help->setObjectName(QStringLiteral("oHelpBtn"));
    // As wide as it is high, which makes the button square.
    help->setFixedWidth(help->sizeHint().height());
    // Two rows, so every button keeps its whole text in the narrowest list.
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(updateBtn_);
    listButtons->addStretch();
    listButtons->addWidget(help);
    auto* printerButtons = new QHBoxLayout;
    printerButtons->addWidget(detailBtn_);
    printerButtons->addWidget(monitorBtn_);
    printerButtons->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addLayout(listButtons);
    buttons->addLayout(printerButtons);
    leftLayout->addWidget(listTitle_);
    leftLayout->addWidget(outline_);
    leftLayout->addLayout(buttons);
    split_->addWidget(left);
    // The box comes from the switcher but sits in this window's splitter from here on.
    split_->addWidget(switcher_.mainBoxView());
    layout->addWidget(split_);
    setCentralWidget(central);
    resize(1200, 700);
    // Off until selectTargetPrinter finds a usable printer.
    setPrinterButtons(false);

    connect(split_, &MainSplitView::layoutChanged, this,
            &MainController::setColorMeasurementMainBtnFrame);
    connect(outline_, &CustomOutlineView::changeRowInOutline, this,
            &MainController::selectRowInOutline);
    connect(outline_, &CustomOutlineView::outlineAction, this,
            [this] { selectTargetPrinter(true); });
    connect(outline_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        // A spacer row has nothing to show, so a double click on it is ignored.
        if (!PrinterOutlineModel::isSpacer(model_->item(index))) {
            printerDetailInformations();
        }
    });
    connect(outline_, &QTreeView::collapsed, this, &MainController::itemDidCollapse);
    connect(detailBtn_, &QPushButton::clicked, this, &MainController::printerDetailInformations);
    connect(monitorBtn_, &QPushButton::clicked, this, &MainController::launchPM);
    connect(help, &QPushButton::clicked, this, &MainController::openHelp);
    connect(updateBtn_, &QPushButton::clicked, this, &MainController::printerListUpdateRequested);
    connect(&StatusManager::sharedManager(), &StatusManager::statusChanged, this,
            &MainController::setPrinterListUpdateBtnState);

    detail_ = new PrinterDetailController(registry_, procs_, this);
    detail_->setdelegate(this);
}

void MainController::setControllTitle() {
    listTitle_->setText(text("WID025"));
    updateBtn_->setText(text("WID088"));
    detailBtn_->setText(text("WID398"));
    monitorBtn_->setText(text("WID016"));
    modeControl_->setTabText(0, text("WID010"));
    if (modeControl_->count() > 1) {
        modeControl_->setTabText(1, text("WID011"));
    }
}

void MainController::setPrinterButtons(bool enabled) {
    detailBtn_->setEnabled(enabled);
    setPrintMonitorButtonState(monitorBtn_, enabled);
}

// ---- outline

void MainController::initOutlineDataSource() {
    rebuildOutline(registry_.startupPrinters());
}

void MainController::updateOutlineDataSource() {
    rebuildOutline(registry_.groupPrinters());
}

// Fills the outline anew and selects the same printer again. Name and serial are remembered
// instead of the index, because setItems makes the old indexes useless.
void MainController::rebuildOutline(const QList<QVariantMap>& items) {
    QString name;
    QString serial;
    const QModelIndex selected = selectedIndex();
    if (selected.isValid()) {
        const QString id = printerIdOf(model_->item(selected));
        name = registry_.displayPrinterName(id);
        serial = registry_.printerSerialNumber(id);
    }
    model_->setItems(items);
    expandAllItem();
    // The column never shrinks and always holds the widest name.
    int width = outline_->columnWidth(0);
    for (int row = 0; row < outline_->numberOfRows(); ++row) {
        const QString t = outline_->indexForRow(row).data(Qt::DisplayRole).toString();
        // With a column of 200 and names 180 and 100 wide, the first asks for 250 and the second
        // for 170, so the column ends at 250.
        width = std::max(width, outline_->fontMetrics().horizontalAdvance(t) + 70);
    }
    outline_->setColumnWidth(0, width);
    // The index is out of date by now and is not used to reach the model; isValid still tells
    // whether something was selected before the rebuild.
    if (selected.isValid()) {
        selectPrinterWithName(name, serial);
    } else {
        // Null strings skip the search and select the first row.
        selectPrinterWithName({}, {});
    }
    updateSelectPrinterInfo();
    setPrinterListUpdateBtnState();
}

void MainController::expandAllItem() {
    // itemDidCollapse keeps this flag false while it works, so that a rebuild during that time
    // does not open the group the user has just closed.
    if (isCollapse_) {
        outline_->expandAll();
    }
}

// Selects the first printer that matches name and serial, or the first row if none does. It
// bypasses shouldSelect, so it also works while a device is being read, and it does not raise
// selectChanged_; callers that want the printer read do that themselves.
void MainController::selectPrinterWithName(const QString& displayName, const QString& serial) {
    int found = -1;
    if (!displayName.isNull() && !serial.isNull()) {
        // Has no upper bound of its own: the loop ends at the first row that has no valid index.
        for (int row = 0;; ++row) {
            const QModelIndex index = outline_->indexForRow(row);
            if (!index.isValid()) {
                break;
            }
            const QString id = printerIdOf(model_->item(index));
            if (id.isEmpty() || registry_.displayPrinterName(id) != displayName) {
                continue;
            }
            // A print queue is found by its name alone: its serial may change.
            if (registry_.connectionType(id) != QLatin1String(kPM_ConTypeNameSystem) &&
                registry_.printerSerialNumber(id) != serial) {
                continue;
            }
            found = row;
            break;
        }
    }
    const QModelIndex index = outline_->indexForRow(found < 0 ? 0 : found);
    // Not even a first row: the outline is empty and no item is current.
    if (!index.isValid()) {
        curItemDict_.reset();
        return;
    }
    selection_->selectBypassing(index);
    outline_->scrollTo(index);
    curItemDict_ = model_->item(index);
    const QString id = printerIdOf(*curItemDict_);
    // A row without a printer leaves the id in TaskManager as it was. rebuildOutline clears it
    // right afterwards through updateSelectPrinterInfo.
    if (!id.isEmpty()) {
        TaskManager::sharedManager().setPrinterId(id);
    }
}

// Copies the outline's selection to TaskManager. A row without a printer clears both the id and
// the information, so the two stay in step.
void MainController::updateSelectPrinterInfo() {
    const QVariantMap item = model_->item(selectedIndex());
    const QString id = printerIdOf(item);
    TaskManager::sharedManager().setPrinterId(id);
    TaskManager::sharedManager().setPrinterInfomation(id.isEmpty() ? std::nullopt
                                                                   : std::optional(item));
}

QModelIndex MainController::selectedIndex() const {
    return outline_->selectedIndex();
}

// Decides on a selection and also records it: when it returns true, TaskManager already holds the
// new printer. A refusal leaves everything untouched.
bool MainController::shouldSelect(const QModelIndex& index) {
    const QVariantMap item = model_->item(index);
    if (!index.isValid() || PrinterOutlineModel::isSpacer(item)) {
        return false;
    }
    // The printer a device thread reads stays the selected one.
    if (registry_.DVKUsing()) {
        return false;
    }
    TaskManager& tasks = TaskManager::sharedManager();
    const QString id = printerIdOf(item);
    // Choosing the same printer again does not raise the flag, so it is not read a second time.
    if (id != tasks.PrinterId()) {
        selectChanged_ = true;
    }
    tasks.setPrinterId(id);
    tasks.setPrinterInfomation(id.isEmpty() ? std::nullopt : std::optional(item));
    return true;
}

// Brings the window into line with the selected row. A printer is read only if selectChanged_ is
// set; a row without a printer clears the title, the buttons and the media list.
void MainController::selectTargetPrinter(bool fromUser) {
    QModelIndex index = selectedIndex();
    if (!index.isValid()) {
        // With nothing selected, the row handled last is taken again, so the window does not lose
        // its printer.
        index = outline_->indexForRow(oldOutlineRow_);
        if (index.isValid()) {
            selection_->selectBypassing(index);
        }
    }
    QVariantMap item = model_->item(index);
    TaskManager& tasks = TaskManager::sharedManager();
    const QString id = printerIdOf(item);
    tasks.setPrinterId(id);
    if (!id.isEmpty()) {
        tasks.setPrinterInfomation(item);
        setPrinterButtons(!unusable(item));
        if (selectChanged_) {
            // A selection made under a modal panel (the walk's end) reads
            // without a panel of its own.
            const bool ownPanel = fromUser || !QApplication::activeModalWidget();
            // Only the view on screen reads the printer. The measurement view also reloads its
            // runs, because they belong to the printer too.
            if (switcher_.selectViewId() == kManagementView) {
                switcher_.colorCheckInfoFromPrinter(ownPanel);
            } else {
                switcher_.measurementPrinterChange(ownPanel);
                switcher_.reloadDatas();
            }
        }
    } else {
        tasks.setPrinterInfomation(std::nullopt);
        if (!fromUser) {
            // The rebuild makes the index and item fetched above invalid, so both are fetched
            // again.
            updateOutlineDataSource();
            index = selectedIndex();
            item = model_->item(index);
            // There is no printer to read, so a progress panel still on screen would have nothing
            // to wait for.
            if (QApplication::activeModalWidget()) {
                procs_.closeProgressView();
            }
        }
        setPrinterButtons(false);
        setApplicationTitle();
        switcher_.setBtnState();
        switcher_.updateScheduleInfo();
        switcher_.updateMediaList(true);
        setColorMeasurementMainBtnState();
    }
    curItemDict_ = item;
    // An index that is not in the outline may give a negative row; 0 then makes the first row the
    // one to fall back on.
    oldOutlineRow_ = std::max(0, outline_->rowForIndex(index));
    selectChanged_ = false;
}

void MainController::selectRowInOutline(int row) {
    // The selection below goes round shouldSelect, so its rule about a device being read is
    // checked here. For the same reason selectChanged_ is set by hand, which reads the printer
    // even if it was selected before.
    if (registry_.DVKUsing()) {
        return;
    }
    const QModelIndex index = outline_->indexForRow(row);
    if (!index.isValid()) {
        return;
    }
    selection_->selectBypassing(index);
    outline_->scrollTo(index);
    selectChanged_ = true;
    selectTargetPrinter(true);
}

// Keeps a sensible selection when a group closes. If the group holds the selected printer, the
// group's own row is selected; if another group closes, the printer is selected again. For a
// printer in group A, closing A selects row A, while closing B selects the printer.
void MainController::itemDidCollapse(const QModelIndex& collapsed) {
    isCollapse_ = false;
    // The group that holds the selected printer (none for a stand-alone one).
    QModelIndex printerRow;
    QString groupTitle;
    if (curItemDict_) {
        const QString id = printerIdOf(*curItemDict_);
        // Looks through the children of the top rows only, so a stand-alone printer is not found,
        // groupTitle stays empty and the selection is left alone.
        for (int r = 0; r < model_->rowCount() && !printerRow.isValid(); ++r) {
            const QModelIndex group = model_->index(r, 0);
            for (int c = 0; c < model_->rowCount(group); ++c) {
                const QModelIndex child = model_->index(c, 0, group);
                if (!id.isEmpty() && printerIdOf(model_->item(child)) == id) {
                    printerRow = child;
                    groupTitle = model_->item(group).value(QStringLiteral("parent")).toString();
                    break;
                }
            }
        }
    }
    if (!groupTitle.isEmpty()) {
        if (printerRow.parent() == collapsed) {
            selection_->selectBypassing(collapsed);
            // Remembered so that selectTargetPrinter has this row to fall back on.
            oldOutlineRow_ = outline_->rowForIndex(collapsed);
        } else {
            selection_->selectBypassing(printerRow);
        }
        selectTargetPrinter(true);
    }
    isCollapse_ = true;
}

void MainController::printerDetailInformations() {
    const QString id = TaskManager::sharedManager().PrinterId();
    if (id.isEmpty() || !curItemDict_ || unusable(*curItemDict_)) {
        return;
    }
    // The item may have been filled before the printer changed, so the registry is asked for the
    // state as it is now.
    const int32_t state = registry_.PrinterListState(id);
    if (state == kListStateOtherDevice || state == kListStateNotIPv6Address) {
        return;
    }
    auto data = deviceProcData(procs_, id, this, true);
    // Without the data no procedure can start, so this returns before the menus are switched off.
    if (!data) {
        return;
    }
    StatusManager::sharedManager().setAllMenusSataus(false);
    procs_.start(DVKThreadProcs::Procedure::ShowPrintInfomation, std::move(data));
}

// Takes the result of reading the printer, refreshes title, buttons and views with it and then
// opens the detail panel. The panel is filled before it opens, and the menus stay off while it
// comes up.
void MainController::showPrinterDetailPanel(int32_t result) {
    const QString id = printerIdOf(model_->item(selectedIndex()));
    setApplicationTitle();
    switcher_.setBtnState();
    switcher_.updateMediaList(false);
    switcher_.updateLoadMediaInfo();
    switcher_.updateScheduleInfo();
    StatusManager::sharedManager().setAllMenusSataus(false);
    detail_->setdelegate(this);
    detail_->setViewItems(registry_.displayPrinterName(id), registry_.connectionName(id), result);
    detail_->setWindowModality(Qt::WindowModal);
    detail_->open();
}

void MainController::launchPM() {
    detail_->launchPM();
}

// Goes through the gate, unlike selectPrinterWithName, and reports whether the printer could be
// selected.
bool MainController::selectPrinterWithId(const QString& printerId) {
    for (int row = 0; row < outline_->numberOfRows(); ++row) {
        const QModelIndex index = outline_->indexForRow(row);
        // An empty id is refused here; otherwise it would match the first row that has no printer.
        if (printerId.isEmpty() || printerIdOf(model_->item(index)) != printerId) {
            continue;
        }
        selection_->select(index, QItemSelectionModel::ClearAndSelect);
        // select() does not tell whether the gate agreed, so the selection is read back.
        if (selectedIndex() != index) {
            return false; // refused
        }
        outline_->scrollTo(index);
        selectTargetPrinter(true);
        return true;
    }
    return false;
}

void MainController::openHelp() {
    app::HelpOperator::GotoHelpPage(QStringLiteral("about/abt000098021.html"), {});
}

// ---- mode control, title and buttons

void MainController::showSelectionView(bool fromControl) {
    if (!fromControl) {
        switcher_.selectViewController(kManagementView);
        switcher_.updateLoadMediaInfo();
        switcher_.updateMediaList(true);
        return;
    }
    if (modeControl_->currentIndex() == kMeasurementView) {
        switcher_.selectViewController(kMeasurementView);
        switcher_.measurementPrinterChange(true);
        switcher_.reloadDatas();
    } else {
        switcher_.selectViewController(kManagementView);
        switcher_.colorCheckInfoFromPrinter(true);
    }
}

void MainController::selectSegment(int segment) {
    // With the management tab alone, segment 1 is out of range and the view stays as it is.
    if (segment < 0 || segment >= modeControl_->count()) {
        return;
    }
    modeControl_->setCurrentIndex(segment);
    // Setting the index in code does not send tabBarClicked, so the view has to be switched here.
    showSelectionView(true);
}

int MainController::mode() const {
    return modeControl_->currentIndex() == kMeasurementView ? kMeasurementView : kManagementView;
}

void MainController::setColorMeasurementMainBtnState() {
    const bool can = canMeasure(TaskManager::sharedManager().PrinterId());
    // Acts only when the number of tabs does not fit the answer, so repeated calls do not switch
    // views. Taking the measurement tab away also leads back to the management view, which would
    // otherwise not match the control.
    if (!can && modeControl_->count() == 2) {
        modeControl_->removeTab(1);
        modeControl_->setCurrentIndex(0);
        showSelectionView(false);
    } else if (can && modeControl_->count() == 1) {
        modeControl_->addTab(text("WID011"));
    }
    setColorMeasurementMainBtnFrame();
}

void MainController::setColorMeasurementMainBtnFrame() {
    // The control's width depends on its tabs, so it is brought up to date before the position is
    // worked out.
    modeControl_->adjustSize();
    // In a window 1200 wide, two tabs of together 200 start at 600 - 100 = 500, which is centred.
    // One tab of 100 starts at 600 - 25 = 575, a quarter of its width left of the middle.
    const double factor = (modeControl_->count() == 2 && appLaunched_) ? -0.5 : -0.25;
    // The bar spans the window; its own width may not be laid out yet.
    const int x = int(width() / 2.0 + modeControl_->width() * factor);
    modeControl_->move(x, modeControl_->y());
    split_->update();
}

void MainController::setAppLaunched(bool launched) {
    appLaunched_ = launched;
    setColorMeasurementMainBtnFrame();
}

void MainController::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // Needs the width of the splitter, so it waits for the first show. Later shows leave the
        // divider where it is.
        const int total = split_->width() - MainSplitView::kDividerThickness;
        split_->setSizes({MainSplitView::kLeftMinimum, total - MainSplitView::kLeftMinimum});
    }
}

void MainController::closeEvent(QCloseEvent* event) {
    // Without a hook the window closes like any other. With one, agreement ends the whole
    // application and a refusal keeps the window open.
    if (!windowShouldClose) {
        QMainWindow::closeEvent(event);
        return;
    }
    if (windowShouldClose()) {
        event->accept();
        app::exitApplication(app::kExitSuccess);
    } else {
        event->ignore();
    }
}

void MainController::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The mode control is placed by hand, so no layout moves it when the width changes.
    setColorMeasurementMainBtnFrame();
}

void MainController::setApplicationTitle() {
    const std::optional<bundle::Bundle> b = bundle::mainBundle();
    QString name = b ? app::localizedTextOrItself(QString::fromStdString(b->name())) : QString();
    // Used when there is no bundle or when its name is empty.
    if (name.isEmpty()) {
        name = QApplication::applicationName();
    }
    const QString id = TaskManager::sharedManager().PrinterId();
    if (id.isEmpty()) {
        setWindowTitle(name);
        return;
    }
    const QString location =
        registry_.PrinterBasicInformation(id).value(QLatin1String(kPM_PbLocationkey)).toString();
    // All three values are put in at once, so a "%2" inside a printer's name stays as it is. The
    // name "Console", the printer "Hall" and the location "Floor 2" give "Console Hall Floor 2".
    setWindowTitle(
        QStringLiteral("%1 %2 %3").arg(name, registry_.displayPrinterName(id), location));
}

// Only switches the printer buttons off, never on; they come back through selectTargetPrinter. The
// views are refreshed whatever the state is.
void MainController::setBtnStateOnDisablePrinter() {
    const QString id = TaskManager::sharedManager().PrinterId();
    if (!id.isEmpty()) {
        const int32_t state = registry_.PrinterListState(id);
        if (state == kListStateOtherDevice || state == kListStateNotIPv6Address) {
            setPrinterButtons(false);
        }
    }
    switcher_.setBtnState();
    switcher_.updateMediaList(false);
    switcher_.updateLoadMediaInfo();
    switcher_.updateScheduleInfo();
}

void MainController::setPrinterListUpdateBtnState() {
    // Runs at every status change and after a rebuild, so the button matches the menu switch even
    // if the change came from elsewhere.
    updateBtn_->setEnabled(StatusManager::sharedManager().PrinterMenuStatus());
}

} // namespace orv::consolva
